/*
 * Builds, reads and checks history file images without using the firmware's own file code, and
 * gives a test a temporary board folder. An image is a 24-byte header of six big-endian words
 * (CRC, version, capacity, record size, wrapped, next) followed by the records, and the CRC covers
 * what follows its own word. Anything that changes an image must therefore call fixCrc last. The
 * fixture brings the framework up before it sets the board root, and lets the tasks finish before
 * it deletes the folder.
 */
#include "HistoryTestSupport.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "sim/SimBoard.h"
#include "testsupport/TestBoardRoot.h"

namespace history_test {

std::uint32_t be32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t(b.at(at)) << 24) | (std::uint32_t(b.at(at + 1)) << 16) |
           (std::uint32_t(b.at(at + 2)) << 8) | std::uint32_t(b.at(at + 3));
}

void putBe32(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b.at(at) = std::uint8_t(v >> 24);
    b.at(at + 1) = std::uint8_t(v >> 16);
    b.at(at + 2) = std::uint8_t(v >> 8);
    b.at(at + 3) = std::uint8_t(v);
}

// Works from the top bit down, starting at 0xFFFF, so a count of 0 returns 0xFFFF. A single zero
// byte gives 0xE1F0.
std::uint16_t crc16(const std::uint8_t* data, std::size_t count) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        crc ^= std::uint16_t(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit) {
            // The cast drops the bit shifted out at the top, which keeps the register at 16 bits.
            crc = (crc & 0x8000) ? std::uint16_t((crc << 1) ^ 0x1021) : std::uint16_t(crc << 1);
        }
    }
    return crc;
}

Header header(const std::vector<std::uint8_t>& file) {
    return Header{be32(file, 0), be32(file, 4), be32(file, 8), be32(file, 12), be32(file, 16), be32(file, 20)};
}

// Record size, wrapped and next stay 0, so slot() finds no record in such an image.
std::vector<std::uint8_t> emptyFile(std::uint32_t version, std::uint32_t capacity) {
    std::vector<std::uint8_t> file(24, 0);
    putBe32(file, 4, version);
    putBe32(file, 8, capacity);
    fixCrc(file);
    return file;
}

void fixCrc(std::vector<std::uint8_t>& file) {
    if (file.size() >= 4) {
        putBe32(file, 0, crc16(file.data() + 4, file.size() - 4));
    }
}

::testing::AssertionResult crcMatches(const std::vector<std::uint8_t>& file) {
    if (file.size() < 24) {
        return ::testing::AssertionFailure() << "file of " << file.size() << " bytes";
    }
    std::uint32_t stored = be32(file, 0);
    // Widened to 32 bits, so a stored word with anything in its high half does not match.
    std::uint32_t computed = crc16(file.data() + 4, file.size() - 4);
    if (stored != computed) {
        return ::testing::AssertionFailure() << "CRC word " << std::hex << stored << ", contents give " << computed;
    }
    return ::testing::AssertionSuccess();
}

// The image must hold at least 16 bytes, otherwise reading the record size throws from at().
std::vector<std::uint8_t> slot(const std::vector<std::uint8_t>& file, std::uint32_t i) {
    std::uint32_t size = be32(file, 12);
    // Multiplied as size_t so that a large slot number does not wrap in 32 bits. With records of
    // 280 bytes slot 1 starts at 24 + 280 = 304.
    std::size_t at = 24 + std::size_t(i) * size;
    if (size == 0 || at + size > file.size()) {
        return {};
    }
    return std::vector<std::uint8_t>(file.begin() + static_cast<long>(at), file.begin() + static_cast<long>(at + size));
}

std::vector<std::uint8_t> pattern(std::uint32_t n, std::size_t size) {
    std::vector<std::uint8_t> entry(size);
    for (std::size_t i = 0; i < size; ++i) {
        // For n = 300 the byte at i = 4 is (2100 + 52 + 1) & 0xFF = 0x69. The n >> 8 term is there
        // because n * 7 alone repeats in the low byte after 256 numbers.
        entry[i] = std::uint8_t((n * 7 + i * 13 + (n >> 8)) & 0xFF);
    }
    // The number goes in front so that a reader can get it back with be32(entry, 0) and rebuild
    // the whole expected entry from it.
    if (size >= 4) {
        putBe32(entry, 0, n);
    }
    return entry;
}

std::vector<std::vector<std::uint8_t>> ringOf(CCircularBuffer* buffer, std::size_t entrySize) {
    std::vector<std::vector<std::uint8_t>> ring;
    // The lock is held while the entries are copied, so the result stays valid after the buffer
    // changes or is destroyed.
    CCircularBuffer_lock(buffer);
    RiCIterator it;
    for (void* entry = CCircularBuffer_getFirstItem(buffer, &it); !CCircularBuffer_isAtEnd(buffer, &it);
         entry = CCircularBuffer_getNextItem(buffer, &it)) {
        const auto* b = static_cast<const std::uint8_t*>(entry);
        ring.emplace_back(b, b + entrySize);
    }
    CCircularBuffer_unlock(buffer);
    return ring;
}

void store(CCircularBuffer* buffer, const std::vector<std::uint8_t>& entry) {
    // The block is handed over to the buffer and not freed here. Call settle() before looking for
    // the entry.
    void* block = frameworkAlloc(entry.size());
    std::memcpy(block, entry.data(), entry.size());
    CCircularBuffer_storeItem(buffer, block, static_cast<std::int32_t>(entry.size()));
}

}  // namespace history_test

void HistoryFileTest::SetUp() {
    ASSERT_EQ(1, frameworkInit());
    std::string pattern = testMakeTempFolder("km09-history");
    ASSERT_FALSE(pattern.empty());
    root = pattern;
    ASSERT_EQ(0, simBoardSetRoot(root));
}

void HistoryFileTest::TearDown() {
    // Queued events may still write below the root, so they are taken before the folder goes.
    settle();
    std::error_code ignored;
    std::filesystem::remove_all(root, ignored);
}

std::string HistoryFileTest::hostPath(const char* boardPath) const { return simBoardPath(boardPath); }

std::vector<std::uint8_t> HistoryFileTest::bytes(const char* boardPath) const {
    // A file that cannot be opened reads as an empty vector, which crcMatches reports as 0 bytes.
    std::ifstream in(hostPath(boardPath), std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
}

bool HistoryFileTest::exists(const char* boardPath) const { return std::filesystem::exists(hostPath(boardPath)); }

void HistoryFileTest::write(const char* boardPath, const std::vector<std::uint8_t>& b) const {
    std::ofstream out(hostPath(boardPath), std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(b.data()), static_cast<std::streamsize>(b.size()));
}

void HistoryFileTest::settle() const { ASSERT_EQ(1, frameworkWaitAllIdle(5000)); }

void HistoryFileTest::settle(CCircularBuffer* buffer) const {
    ASSERT_EQ(1, frameworkTaskWaitIdle(&buffer->ric_task, 5000));
}
