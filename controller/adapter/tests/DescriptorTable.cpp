/*
 * Exercises the descriptor table directly through its C functions, with no adapter or device on
 * top. The fixture gives each of its tests a newly created table, so expected numbers can be
 * written as constants counting from 0. The cleanup test stands outside the fixture because it has
 * to call the destroy itself and then look at what that closed.
 */
#include <gtest/gtest.h>

#include <set>
#include <thread>
#include <vector>

#include "AdapterTestSupport.h"
#include "adapter/core/Cfd.h"

namespace {

class DescriptorTable : public ::testing::Test {
protected:
    void SetUp() override { table = Cfd_Create(); ASSERT_NE(table, nullptr); }
    void TearDown() override { Cfd_Destroy(table); }
    Cfd* table = nullptr;
};

TEST_F(DescriptorTable, NumbersCountUpAndAreNotReusedRightAway) {
    EXPECT_EQ(Cfd_getNewFd(table), 0);
    EXPECT_EQ(Cfd_getNewFd(table), 1);
    EXPECT_EQ(Cfd_removeFd(table, 0), 0);
    // Number 0 is free again here, yet 2 is expected: the search goes on from the last number
    // handed out instead of taking the lowest free one. A caller still holding the old 0 therefore
    // does not at once reach somebody else's record.
    EXPECT_EQ(Cfd_getNewFd(table), 2);
    EXPECT_EQ(Cfd_getFileOp(table, 0), nullptr);
    ASSERT_NE(Cfd_getFileOp(table, 1), nullptr);
    EXPECT_EQ(Cfd_count(table), 2);
}

TEST_F(DescriptorTable, FreshRecordIsEmpty) {
    AdapterFd fd = Cfd_getNewFd(table);
    FileOp* op = Cfd_getFileOp(table, fd);
    ASSERT_NE(op, nullptr);
    EXPECT_EQ(op->instance, nullptr);
    EXPECT_EQ(op->callbackFkt, nullptr);
    EXPECT_EQ(op->callbackInstance, nullptr);
    EXPECT_EQ(op->read, nullptr);
    EXPECT_EQ(op->write, nullptr);
    EXPECT_EQ(op->close, nullptr);
    EXPECT_EQ(op->lseek, nullptr);
    EXPECT_EQ(op->ioctl, nullptr);
    EXPECT_EQ(op->getSize, nullptr);
    EXPECT_EQ(op->afterSetCallback, nullptr);
    EXPECT_EQ(op->fd, -1);
    EXPECT_EQ(op->state, -1);
    EXPECT_EQ(op->mutex.initialised, 1);
}

// Opening and closing files for every history record must not run the
// numbers out: after the highest number they start again at 0, skipping
// the numbers still in use.
TEST_F(DescriptorTable, NumbersWrapWithinTheRangeAndSkipThoseInUse) {
    AdapterFd kept = Cfd_getNewFd(table);  // 0 stays open all the time
    ASSERT_EQ(kept, 0);
    AdapterFd last = -1;
    // With 0 held, one pass over the range yields kCfdMaxFd numbers, so 3 * (kCfdMaxFd + 1)
    // allocations pass the wrap three times.
    for (int i = 0; i < 3 * (kCfdMaxFd + 1); ++i) {
        AdapterFd fd = Cfd_getNewFd(table);
        ASSERT_GE(fd, 1);
        ASSERT_LE(fd, kCfdMaxFd);
        ASSERT_NE(fd, last);
        ASSERT_EQ(Cfd_removeFd(table, fd), 0);
        last = fd;
    }
    EXPECT_EQ(Cfd_count(table), 1);
    EXPECT_NE(Cfd_getFileOp(table, kept), nullptr);
}

TEST_F(DescriptorTable, FullTableReportsNoFreeNumber) {
    for (int i = 0; i <= kCfdMaxFd; ++i) {
        ASSERT_EQ(Cfd_getNewFd(table), i);
    }
    {
        StdoutCapture out;
        EXPECT_EQ(Cfd_getNewFd(table), -1);
        EXPECT_EQ(out.text(), "Cfd_getNewFd: Error: no free fd found\n");
    }
    // A single free number in the middle of a full table: the search has to go on round the range
    // until it meets it.
    ASSERT_EQ(Cfd_removeFd(table, 12345), 0);
    EXPECT_EQ(Cfd_getNewFd(table), 12345);
}

TEST_F(DescriptorTable, UnknownNumbers) {
    StdoutCapture out;
    EXPECT_EQ(Cfd_getFileOp(table, 7), nullptr);
    EXPECT_EQ(Cfd_getFileOp(table, -1), nullptr);
    EXPECT_EQ(Cfd_removeFd(table, 7), -1);
    // One line for three failing calls: the two lookups answer null silently and only the remove
    // prints.
    EXPECT_EQ(out.text(), "Cfd_removeFd: Error: Cfd_getItsCfdList_Key() failed\n");
}

TEST_F(DescriptorTable, ConcurrentAllocationsNeverShareANumber) {
    constexpr int kThreads = 8;
    constexpr int kEach = 500;
    std::vector<std::vector<AdapterFd>> got(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&, t] {
            for (int i = 0; i < kEach; ++i) {
                // Each thread appends only to its own inner vector, and the outer one has its full
                // size before the threads start. The table is thus the only thing that the threads
                // change together.
                got[t].push_back(Cfd_getNewFd(table));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    std::set<AdapterFd> all;
    for (const auto& list : got) {
        all.insert(list.begin(), list.end());
    }
    // The set drops duplicates, so 8 * 500 = 4000 members remain only if no number was given
    // twice. A single failed call would also count as one distinct member, hence the separate
    // check for -1.
    EXPECT_EQ(all.size(), static_cast<std::size_t>(kThreads * kEach));
    EXPECT_EQ(all.count(-1), 0u);
}

TEST(DescriptorTableCleanup, ClosesWhatIsLeftThroughItsRecord) {
    // Static so that the lambda below can use it without a capture; a capturing lambda would not
    // convert to a plain function pointer. It is cleared first because its content outlives a run
    // of the test.
    static std::vector<AdapterFd> closed;
    closed.clear();
    Cfd* table = Cfd_Create();
    ASSERT_NE(table, nullptr);
    int instance = 0;
    for (int i = 0; i < 3; ++i) {
        FileOp* op = Cfd_getFileOp(table, Cfd_getNewFd(table));
        op->instance = &instance;
        op->close = [](void*, AdapterFd fd) {
            closed.push_back(fd);
            return 0;
        };
    }
    Cfd_getNewFd(table);  // a record without close is only removed
    Cfd_Destroy(table);
    EXPECT_EQ(closed, (std::vector<AdapterFd>{0, 1, 2}));
    Cfd_Destroy(nullptr);
}

}  // namespace
