// The ring file of a circular buffer: the bytes of a new file, the header
// and slots after each record (CRC renewed every time), the full sizes of the
// four history files, wrap-around, the reload newest-first after a restart,
// and entries the file does not take.
#include <cstdio>
#include <filesystem>
#include <memory>

#include "HistoryTestSupport.h"

using namespace history_test;

namespace {

constexpr char kFormatPath[] = "./log/EventHistory.log";
constexpr std::uint32_t kFormatCapacity = kEventHistoryCapacity;
constexpr std::size_t kFormatSize = kEventHistoryEntrySize;

// Lets BufferPtr destroy the buffer at the end of its scope, also when a failed ASSERT leaves the
// test early.
struct BufferDeleter {
    void operator()(CCircularBuffer* buffer) const { CCircularBuffer_Destroy(buffer); }
};
using BufferPtr = std::unique_ptr<CCircularBuffer, BufferDeleter>;

// Creates and starts a buffer. It does not check initialised, because a buffer without a usable
// file must start as well; the tests check that flag themselves.
BufferPtr startBuffer(std::uint32_t capacity, const char* path, std::uint32_t recordSize) {
    BufferPtr buffer(CCircularBuffer_Create(capacity, path, kHistoryFormatVersion, recordSize));
    EXPECT_NE(nullptr, buffer);
    EXPECT_EQ(1, CCircularBuffer_startBehavior(buffer.get()));
    return buffer;
}

}  // namespace

class CircularBufferFileFormat : public HistoryFileTest {};

TEST_F(CircularBufferFileFormat, NewFileIsHeaderOnlyWithCrcOverTwentyBytes) {
    BufferPtr buffer = startBuffer(kFormatCapacity, kFormatPath, kFormatSize);
    EXPECT_EQ(1, buffer->initialised);
    // Big-endian words: CRC (filled in below), version 1, capacity 200, record size 0, wrapped 0,
    // next slot 0. The record size stays 0 until the first record sets it.
    std::vector<std::uint8_t> expected = {0, 0, 0, 0, 0, 0, 0, 1, 0, 0, 0, 200, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0};
    putBe32(expected, 0, crc16(expected.data() + 4, 20));
    EXPECT_EQ(expected, bytes(kFormatPath));
    EXPECT_EQ(0u, CCircularBuffer_getCount(buffer.get()));
}

TEST_F(CircularBufferFileFormat, EveryRecordGoesToItsSlotAndRenewsTheCrc) {
    BufferPtr buffer = startBuffer(kFormatCapacity, kFormatPath, kFormatSize);
    std::vector<std::uint8_t> before = bytes(kFormatPath);
    // 30 records more than the capacity, so that the slots 0 to 29 are written a second time.
    for (std::uint32_t n = 0; n < kFormatCapacity + 30; ++n) {
        store(buffer.get(), pattern(n, kFormatSize));
        // Has to come before the file is read, since the buffer takes the record in its own
        // thread.
        settle(buffer.get());
        std::vector<std::uint8_t> file = bytes(kFormatPath);
        ASSERT_TRUE(crcMatches(file)) << "after record " << n;
        Header h = header(file);
        ASSERT_EQ(kFormatSize, h.recordSize);
        // Record 199 fills the last slot: next becomes 200 % 200 = 0 and wrapped turns 1 although
        // nothing is overwritten yet. Record 200 then goes to slot 0 and next becomes 1.
        ASSERT_EQ((n + 1) % kFormatCapacity, h.next) << n;
        ASSERT_EQ(n + 1 >= kFormatCapacity ? 1u : 0u, h.wrapped) << n;
        // The file grows by one slot per record up to the capacity and keeps its size from then
        // on.
        ASSERT_EQ(24 + kFormatSize * std::min<std::size_t>(n + 1, kFormatCapacity), file.size()) << n;
        ASSERT_EQ(pattern(n, kFormatSize), slot(file, n % kFormatCapacity)) << n;
        // nothing else changed: the other slots and the fixed header words
        for (std::uint32_t other = 0; other < std::min<std::uint32_t>(n, kFormatCapacity); ++other) {
            // The file before this record held min(n, capacity) slots, so only those can be
            // compared. The slot just written is left out because after the wrap it differs on
            // purpose: record 200 replaces record 0 in slot 0.
            if (other != n % kFormatCapacity) {
                ASSERT_EQ(slot(before, other), slot(file, other)) << "slot " << other << " after record " << n;
            }
        }
        ASSERT_EQ(1u, h.version);
        ASSERT_EQ(kFormatCapacity, h.capacity);
        // The next round compares with this state, so a change is reported at the very record that
        // caused it.
        before = file;
    }
}

// fullSize is the 24-byte header plus capacity times recordSize, for the event history 24 + 200 *
// 20 = 4024. It is given as a literal, so a changed capacity or entry size fails the test instead
// of silently changing the file format.
struct HistoryFileCase {
    const char* path;
    std::uint32_t capacity;
    std::uint32_t recordSize;
    std::size_t fullSize;
};

class HistoryFileSizes : public HistoryFileTest, public ::testing::WithParamInterface<HistoryFileCase> {};

TEST_P(HistoryFileSizes, FullFileWrapsAndTheNextRecordReplacesTheOldest) {
    const HistoryFileCase& c = GetParam();
    BufferPtr buffer = startBuffer(c.capacity, c.path, c.recordSize);
    for (std::uint32_t n = 0; n < c.capacity; ++n) {
        store(buffer.get(), pattern(n, c.recordSize));
    }
    settle(buffer.get());
    std::vector<std::uint8_t> full = bytes(c.path);
    ASSERT_EQ(c.fullSize, full.size());
    EXPECT_TRUE(crcMatches(full));
    // Exactly full already counts as wrapped. Without the flag, next = 0 would look the same as in
    // a file with no records.
    EXPECT_EQ(1u, header(full).wrapped);
    EXPECT_EQ(0u, header(full).next);
    EXPECT_EQ(pattern(c.capacity - 1, c.recordSize), slot(full, c.capacity - 1));

    store(buffer.get(), pattern(c.capacity, c.recordSize));
    settle(buffer.get());
    std::vector<std::uint8_t> wrapped = bytes(c.path);
    EXPECT_EQ(c.fullSize, wrapped.size());
    EXPECT_TRUE(crcMatches(wrapped));
    // One record past the capacity goes to slot 0 and leaves the size unchanged; slot 1 still
    // holds record 1, which is now the oldest.
    EXPECT_EQ(1u, header(wrapped).next);
    EXPECT_EQ(pattern(c.capacity, c.recordSize), slot(wrapped, 0));
    EXPECT_EQ(pattern(1, c.recordSize), slot(wrapped, 1));

    // in memory the oldest entry made room: newest first, 0 is gone
    auto ring = ringOf(buffer.get(), c.recordSize);
    ASSERT_EQ(c.capacity, ring.size());
    EXPECT_EQ(pattern(c.capacity, c.recordSize), ring.front());
    EXPECT_EQ(pattern(1, c.recordSize), ring.back());
}

INSTANTIATE_TEST_SUITE_P(
    FourHistories, HistoryFileSizes,
    ::testing::Values(HistoryFileCase{kEventHistoryPath, kEventHistoryCapacity, kEventHistoryEntrySize, 4024},
                      HistoryFileCase{kErrorHistoryPath, kErrorHistoryCapacity, kErrorHistoryEntrySize, 24024},
                      HistoryFileCase{kParameterHistoryPath, kParameterHistoryCapacity, kParameterHistoryEntrySize,
                                      28024},
                      HistoryFileCase{kCyclicParameterHistoryPath, kCyclicParameterHistoryCapacity,
                                      kParameterHistoryEntrySize, 28024}));

TEST_F(CircularBufferFileFormat, RestartLoadsTheRingNewestFirst) {
    // newest is records - 1, and oldest is records - 200 or 0 if that is negative. For 437 records
    // the last one, 436, is in slot 36, next is 37, and slot 37 holds the oldest, 237.
    struct Case {
        std::uint32_t records;
        std::uint32_t newest;
        std::uint32_t oldest;
    };
    // not wrapped; exactly full; wrapped past slot 0 (the 201st record went
    // to slot 0, so the start reads slot 1 first)
    for (const Case& c : {Case{3, 2, 0}, Case{200, 199, 0}, Case{201, 200, 1}, Case{437, 436, 237}}) {
        SCOPED_TRACE(c.records);
        // Each case needs a new file; otherwise its records would be appended to the ring the
        // previous case left behind.
        std::remove(hostPath(kFormatPath).c_str());
        {
            // The inner scope destroys this buffer before the second one opens the same file, as a
            // restart would.
            BufferPtr buffer = startBuffer(kFormatCapacity, kFormatPath, kFormatSize);
            for (std::uint32_t n = 0; n < c.records; ++n) {
                store(buffer.get(), pattern(n, kFormatSize));
            }
            settle(buffer.get());
        }
        std::vector<std::uint8_t> written = bytes(kFormatPath);
        BufferPtr restarted = startBuffer(kFormatCapacity, kFormatPath, kFormatSize);
        EXPECT_EQ(1, restarted->initialised);
        auto ring = ringOf(restarted.get(), kFormatSize);
        // Number of entries that survive the restart: 3 for the first case and 200 for the others,
        // for example 436 - 237 + 1.
        std::uint32_t expectedCount = c.newest - c.oldest + 1;
        ASSERT_EQ(expectedCount, ring.size());
        EXPECT_EQ(expectedCount, CCircularBuffer_getCount(restarted.get()));
        for (std::uint32_t i = 0; i < ring.size(); ++i) {
            // Position 0 is the newest entry, so record numbers fall as i rises, across the point
            // where the slots wrap from 0 back to 199.
            ASSERT_EQ(pattern(c.newest - i, kFormatSize), ring[i]) << "position " << i;
        }
        EXPECT_EQ(written, bytes(kFormatPath)) << "loading leaves the file alone";
        // and goes on where the file stopped
        store(restarted.get(), pattern(c.records, kFormatSize));
        settle(restarted.get());
        std::vector<std::uint8_t> file = bytes(kFormatPath);
        EXPECT_TRUE(crcMatches(file));
        // The next slot must come from the loaded header: after 437 records, record 437 goes to
        // slot 37, and after 200 records, record 200 goes to slot 0.
        EXPECT_EQ(pattern(c.records, kFormatSize), slot(file, c.records % kFormatCapacity));
    }
}

TEST_F(CircularBufferFileFormat, EntriesTheFileDoesNotTakeStayInMemory) {
    BufferPtr buffer = startBuffer(kFormatCapacity, kFormatPath, kFormatSize);
    store(buffer.get(), pattern(1, kFormatSize));
    settle(buffer.get());
    // Reference state with one record, which also fixed the record size in the header.
    std::vector<std::uint8_t> file = bytes(kFormatPath);

    // another length than the file's record size: memory only
    store(buffer.get(), pattern(2, kFormatSize + 4));
    settle(buffer.get());
    EXPECT_EQ(2u, CCircularBuffer_getCount(buffer.get()));
    EXPECT_EQ(file, bytes(kFormatPath));

    // length 0 and no entry: ignored
    store(buffer.get(), pattern(3, kFormatSize));
    void* block = frameworkAlloc(kFormatSize);
    CCircularBuffer_storeItem(buffer.get(), block, 0);
    CCircularBuffer_addItem(buffer.get(), nullptr, kFormatSize, 1);
    settle(buffer.get());
    // Records 1, 2 and 3 are in memory, but next is 2 because record 2 was not written and took no
    // slot. Memory and file can therefore hold different numbers of entries.
    EXPECT_EQ(3u, CCircularBuffer_getCount(buffer.get()));
    EXPECT_EQ(2u, header(bytes(kFormatPath)).next);
}

TEST_F(CircularBufferFileFormat, FileRemovedWhileRunningIsCreatedAgainAtTheNextRecord) {
    BufferPtr buffer = startBuffer(kFormatCapacity, kFormatPath, kFormatSize);
    for (std::uint32_t n = 0; n < 5; ++n) {
        store(buffer.get(), pattern(n, kFormatSize));
    }
    settle(buffer.get());
    ASSERT_EQ(0, std::remove(hostPath(kFormatPath).c_str()));
    // The new file is not refilled from memory: it holds the header and record 5 alone, in slot 0,
    // while the count in memory goes on to 6.
    store(buffer.get(), pattern(5, kFormatSize));
    settle(buffer.get());
    std::vector<std::uint8_t> file = bytes(kFormatPath);
    EXPECT_TRUE(crcMatches(file));
    EXPECT_EQ(24 + kFormatSize, file.size());
    EXPECT_EQ(1u, header(file).next);
    EXPECT_EQ(pattern(5, kFormatSize), slot(file, 0));
    EXPECT_EQ(6u, CCircularBuffer_getCount(buffer.get()));
}

TEST_F(CircularBufferFileFormat, CrcMismatchBeforeAWriteReplacesTheFileWithoutTheEntry) {
    BufferPtr buffer = startBuffer(kFormatCapacity, kFormatPath, kFormatSize);
    for (std::uint32_t n = 0; n < 4; ++n) {
        store(buffer.get(), pattern(n, kFormatSize));
    }
    settle(buffer.get());
    std::vector<std::uint8_t> file = bytes(kFormatPath);
    file[2] ^= 0x40;  // the CRC word no longer fits
    write(kFormatPath, file);

    store(buffer.get(), pattern(4, kFormatSize));
    settle(buffer.get());
    // The record that meets the mismatch is lost to the file, as it gets a bare header only.
    // Memory still counts it: four earlier entries plus this one make 5.
    EXPECT_EQ(emptyFile(1, kFormatCapacity), bytes(kFormatPath));
    EXPECT_EQ(5u, CCircularBuffer_getCount(buffer.get()));

    store(buffer.get(), pattern(5, kFormatSize));
    settle(buffer.get());
    file = bytes(kFormatPath);
    EXPECT_TRUE(crcMatches(file));
    // Writing resumes with the following record at slot 0, so record 4 is in memory only.
    EXPECT_EQ(pattern(5, kFormatSize), slot(file, 0));
}

TEST_F(CircularBufferFileFormat, ChangedRecordBytesAreFoundAtTheNextStart) {
    {
        BufferPtr buffer = startBuffer(kFormatCapacity, kFormatPath, kFormatSize);
        for (std::uint32_t n = 0; n < 4; ++n) {
            store(buffer.get(), pattern(n, kFormatSize));
        }
        settle(buffer.get());
        std::vector<std::uint8_t> file = bytes(kFormatPath);
        // The fourth byte of the record in slot 0, just behind the 24-byte header.
        file[24 + 3] ^= 0x01;  // a record byte; size and CRC word stay
        write(kFormatPath, file);
        // One more record after the damage: this write must not renew the CRC in a way that makes
        // the changed byte pass at the next start.
        store(buffer.get(), pattern(4, kFormatSize));
        settle(buffer.get());
    }
    BufferPtr restarted = startBuffer(kFormatCapacity, kFormatPath, kFormatSize);
    // One changed byte costs the whole history: none of the records is loaded and the file starts
    // again as an empty one.
    EXPECT_EQ(0u, CCircularBuffer_getCount(restarted.get()));
    EXPECT_EQ(emptyFile(1, kFormatCapacity), bytes(kFormatPath));
}

TEST_F(CircularBufferFileFormat, TerminateEndsTheBufferInItsOwnThread) {
    // A plain pointer instead of BufferPtr, because the terminated buffer is destroyed by its own
    // thread and a deleter would destroy it a second time.
    CCircularBuffer* buffer = CCircularBuffer_Create(kFormatCapacity, kFormatPath, kHistoryFormatVersion, kFormatSize);
    ASSERT_EQ(1, CCircularBuffer_startBehavior(buffer));
    store(buffer, pattern(1, kFormatSize));
    CCircularBuffer_terminate(buffer);
    // Called without the buffer, which may already be gone. The record stored before the terminate
    // must still have reached the file.
    settle();
    std::vector<std::uint8_t> file = bytes(kFormatPath);
    EXPECT_EQ(pattern(1, kFormatSize), slot(file, 0));
}

TEST_F(CircularBufferFileFormat, WithoutAFileTheBufferWorksInMemory) {
    // the log directory is a file: nothing can be created below it
    std::filesystem::remove_all(hostPath("./log"));
    write("./log", {1, 2, 3});
    BufferPtr buffer = startBuffer(kFormatCapacity, kFormatPath, kFormatSize);
    // initialised tells that there is no usable file; startBuffer has still seen the behaviour
    // start with 1, and entries are kept newest first as usual.
    EXPECT_EQ(0, buffer->initialised);
    store(buffer.get(), pattern(1, kFormatSize));
    store(buffer.get(), pattern(2, kFormatSize));
    settle(buffer.get());
    auto ring = ringOf(buffer.get(), kFormatSize);
    ASSERT_EQ(2u, ring.size());
    EXPECT_EQ(pattern(2, kFormatSize), ring[0]);
}
