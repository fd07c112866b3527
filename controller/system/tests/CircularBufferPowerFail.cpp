// A power failure: entries taken meanwhile are read out at once but reach the
// file only after the failure is over, oldest first; when the process ends
// first, the file holds what it held when the failure was signalled.
#include "HistoryTestSupport.h"

using namespace history_test;

namespace {

constexpr char kPath[] = "./log/ErrorHistory.log";
constexpr std::uint32_t kCapacity = 5;  // small, so that the queue wraps the file
constexpr std::uint32_t kSize = kErrorHistoryEntrySize;

}  // namespace

class CircularBufferPowerFail : public HistoryFileTest {
protected:
    void SetUp() override {
        HistoryFileTest::SetUp();
        buffer = CCircularBuffer_Create(kCapacity, kPath, kHistoryFormatVersion, kSize);
        ASSERT_EQ(1, CCircularBuffer_startBehavior(buffer));
        for (std::uint32_t n = 0; n < 3; ++n) {
            store(buffer, pattern(n, kSize));
        }
        settle(buffer);
        before = bytes(kPath);
    }
    void TearDown() override {
        CCircularBuffer_Destroy(buffer);
        HistoryFileTest::TearDown();
    }

    CCircularBuffer* buffer = nullptr;
    std::vector<std::uint8_t> before;
};

TEST_F(CircularBufferPowerFail, EntriesWaitForTheEndOfTheFailureAndGoInOrder) {
    CCircularBuffer_signalVuvudFail(buffer);
    for (std::uint32_t n = 3; n < 7; ++n) {
        store(buffer, pattern(n, kSize));
    }
    settle(buffer);
    auto ring = ringOf(buffer, kSize);
    ASSERT_EQ(kCapacity, ring.size());
    EXPECT_EQ(pattern(6, kSize), ring.front()) << "read-outs see the entries at once";
    EXPECT_EQ(before, bytes(kPath)) << "the file waits";

    CCircularBuffer_unreportVuvudFail(buffer);
    std::vector<std::uint8_t> file = bytes(kPath);
    EXPECT_TRUE(crcMatches(file));
    EXPECT_EQ(2u, header(file).next);
    EXPECT_EQ(1u, header(file).wrapped);
    const std::uint32_t slotOf[] = {3, 4, 0, 1};  // entries 3..6 in arrival order
    for (std::uint32_t n = 3; n < 7; ++n) {
        EXPECT_EQ(pattern(n, kSize), slot(file, slotOf[n - 3])) << n;
    }
    EXPECT_EQ(pattern(2, kSize), slot(file, 2));

    // afterwards records go straight to the file again
    store(buffer, pattern(7, kSize));
    settle(buffer);
    EXPECT_EQ(pattern(7, kSize), slot(bytes(kPath), 2));
}

TEST_F(CircularBufferPowerFail, EndWithoutQueuedEntriesChangesNothing) {
    CCircularBuffer_signalVuvudFail(buffer);
    CCircularBuffer_unreportVuvudFail(buffer);
    EXPECT_EQ(before, bytes(kPath));
}

TEST_F(CircularBufferPowerFail, ProcessEndingFirstLeavesTheFileAsItWas) {
    CCircularBuffer_signalVuvudFail(buffer);
    store(buffer, pattern(3, kSize));
    store(buffer, pattern(4, kSize));
    settle(buffer);
    CCircularBuffer_Destroy(buffer);
    buffer = nullptr;
    EXPECT_EQ(before, bytes(kPath));

    buffer = CCircularBuffer_Create(kCapacity, kPath, kHistoryFormatVersion, kSize);
    ASSERT_EQ(1, CCircularBuffer_startBehavior(buffer));
    auto ring = ringOf(buffer, kSize);
    ASSERT_EQ(3u, ring.size());
    EXPECT_EQ(pattern(2, kSize), ring.front());
}
