// A power failure: entries taken meanwhile are read out at once but reach the
// file only after the failure is over, oldest first; when the process ends
// first, the file holds what it held when the failure was signalled.
#include "HistoryTestSupport.h"

using namespace history_test;

namespace {

constexpr char kPowerFailPath[] = "./log/ErrorHistory.log";
constexpr std::uint32_t kPowerFailCapacity = 5;  // small, so that the queue wraps the file
constexpr std::uint32_t kPowerFailSize = kErrorHistoryEntrySize;

}  // namespace

class CircularBufferPowerFail : public HistoryFileTest {
protected:
    void SetUp() override {
        HistoryFileTest::SetUp();
        buffer = CCircularBuffer_Create(kPowerFailCapacity, kPowerFailPath, kHistoryFormatVersion, kPowerFailSize);
        ASSERT_EQ(1, CCircularBuffer_startBehavior(buffer));
        for (std::uint32_t n = 0; n < 3; ++n) {
            store(buffer, pattern(n, kPowerFailSize));
        }
        settle(buffer);
        before = bytes(kPowerFailPath);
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
        store(buffer, pattern(n, kPowerFailSize));
    }
    settle(buffer);
    auto ring = ringOf(buffer, kPowerFailSize);
    ASSERT_EQ(kPowerFailCapacity, ring.size());
    EXPECT_EQ(pattern(6, kPowerFailSize), ring.front()) << "read-outs see the entries at once";
    EXPECT_EQ(before, bytes(kPowerFailPath)) << "the file waits";

    CCircularBuffer_unreportVuvudFail(buffer);
    std::vector<std::uint8_t> file = bytes(kPowerFailPath);
    EXPECT_TRUE(crcMatches(file));
    EXPECT_EQ(2u, header(file).next);
    EXPECT_EQ(1u, header(file).wrapped);
    const std::uint32_t slotOf[] = {3, 4, 0, 1};  // entries 3..6 in arrival order
    for (std::uint32_t n = 3; n < 7; ++n) {
        EXPECT_EQ(pattern(n, kPowerFailSize), slot(file, slotOf[n - 3])) << n;
    }
    EXPECT_EQ(pattern(2, kPowerFailSize), slot(file, 2));

    // afterwards records go straight to the file again
    store(buffer, pattern(7, kPowerFailSize));
    settle(buffer);
    EXPECT_EQ(pattern(7, kPowerFailSize), slot(bytes(kPowerFailPath), 2));
}

TEST_F(CircularBufferPowerFail, EndWithoutQueuedEntriesChangesNothing) {
    CCircularBuffer_signalVuvudFail(buffer);
    CCircularBuffer_unreportVuvudFail(buffer);
    EXPECT_EQ(before, bytes(kPowerFailPath));
}

TEST_F(CircularBufferPowerFail, ProcessEndingFirstLeavesTheFileAsItWas) {
    CCircularBuffer_signalVuvudFail(buffer);
    store(buffer, pattern(3, kPowerFailSize));
    store(buffer, pattern(4, kPowerFailSize));
    settle(buffer);
    CCircularBuffer_Destroy(buffer);
    buffer = nullptr;
    EXPECT_EQ(before, bytes(kPowerFailPath));

    buffer = CCircularBuffer_Create(kPowerFailCapacity, kPowerFailPath, kHistoryFormatVersion, kPowerFailSize);
    ASSERT_EQ(1, CCircularBuffer_startBehavior(buffer));
    auto ring = ringOf(buffer, kPowerFailSize);
    ASSERT_EQ(3u, ring.size());
    EXPECT_EQ(pattern(2, kPowerFailSize), ring.front());
}
