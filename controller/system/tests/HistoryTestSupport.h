#ifndef HISTORY_TEST_SUPPORT_H
#define HISTORY_TEST_SUPPORT_H

// A fresh board root per test for the history files, and what the tests need
// to look at a history file on their own: big-endian words, an independent
// CRC-16/CCITT-FALSE, the header fields and the bytes of a new empty file.

#include <cstdint>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "system/logging/CCircularBuffer.h"
#include "framework/Framework.h"
#include "system/logging/HistoryDefs.h"

namespace history_test {

std::uint32_t be32(const std::vector<std::uint8_t>& bytes, std::size_t at);
void putBe32(std::vector<std::uint8_t>& bytes, std::size_t at, std::uint32_t value);
// CRC-16/CCITT-FALSE bit by bit, independent of the firmware's routine.
std::uint16_t crc16(const std::uint8_t* data, std::size_t count);

struct Header {
    std::uint32_t crc, version, capacity, recordSize, wrapped, next;
};
Header header(const std::vector<std::uint8_t>& file);

// The exact bytes of a new empty file.
std::vector<std::uint8_t> emptyFile(std::uint32_t version, std::uint32_t capacity);
// Sets the CRC word of a file image to match its contents.
void fixCrc(std::vector<std::uint8_t>& file);
// True when the CRC word of the file matches its contents (high half 0).
::testing::AssertionResult crcMatches(const std::vector<std::uint8_t>& file);
// Slot i of a file image with the header's record size; empty when the
// file does not hold it.
std::vector<std::uint8_t> slot(const std::vector<std::uint8_t>& file, std::uint32_t i);

// A distinctive entry of `size` bytes for number n.
std::vector<std::uint8_t> pattern(std::uint32_t n, std::size_t size);
// The entries of a buffer, newest first (under its lock).
std::vector<std::vector<std::uint8_t>> ringOf(CCircularBuffer* buffer, std::size_t entrySize);
// Queues a copy of the bytes to the buffer's thread.
void store(CCircularBuffer* buffer, const std::vector<std::uint8_t>& entry);

}  // namespace history_test

// A temporary board root with the framework up; removed afterwards.
class HistoryFileTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Host path of a board path under the root.
    std::string hostPath(const char* boardPath) const;
    std::vector<std::uint8_t> bytes(const char* boardPath) const;
    bool exists(const char* boardPath) const;
    void write(const char* boardPath, const std::vector<std::uint8_t>& bytes) const;
    // Waits until every task has taken its queued events.
    void settle() const;
    // Waits until the buffer's thread has taken its queued events.
    void settle(CCircularBuffer* buffer) const;

    std::string root;
};

#endif
