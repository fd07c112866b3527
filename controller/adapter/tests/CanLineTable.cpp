/*
 * Tests the table of the two CAN lines: its default entries, the lock on its configuration, and
 * the creation and start of a line's front on first use. The fixture installs fake front
 * operations and initialises the table around each test. The fakes count the fronts made and keep
 * the entry each was started with, which the tests compare with what the table hands out. A test
 * that obtains a front deletes it itself.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "adapter/OHardware.h"

namespace {

// A stand-in for the CANopen master's front: the ctrl_generator build
// serves channel 0 only, so other channels fail to start (result 6).
struct FakeCanFront {
    // A copy, so it keeps the values of the start whatever later happens to the table's entry.
    CanLineEntry started;
    int starts;
};

int g_created = 0;
bool g_failCreate = false;

CCANopenFront* fakeCreate(const CanLineEntry* entry) {
    if (g_failCreate) {
        return nullptr;
    }
    // The entry must be filled in before a front is created, with the interface name matching the
    // channel.
    EXPECT_STREQ(entry->interfaceName, entry->channel == 0 ? "can0" : "can1");
    ++g_created;
    return reinterpret_cast<CCANopenFront*>(new FakeCanFront{});
}

int fakeStartLine(CCANopenFront* front, const CanLineEntry* entry) {
    auto* fake = reinterpret_cast<FakeCanFront*>(front);
    // Counted before the result is known, so a failed start counts as well.
    ++fake->starts;
    fake->started = *entry;
    return entry->channel == 0 ? 0 : 6;
}

class CanLineTable : public ::testing::Test {
protected:
    void SetUp() override {
        // These are globals shared by the tests of this fixture, so each test has to start them
        // afresh.
        g_created = 0;
        g_failCreate = false;
        OHardware_init();
        const CanFrontOps ops{fakeCreate, fakeStartLine};
        OHardware_setCanFrontOps(&ops);
    }
    void TearDown() override {
        OHardware_setCanFrontOps(nullptr);
        OHardware_init();
    }
};

TEST_F(CanLineTable, InitFillsTheSameTableEveryTime) {
    for (int round = 0; round < 2; ++round) {
        OHardware_init();
        for (std::uint8_t line : {1, 2}) {
            CanLineEntry entry{};
            ASSERT_EQ(OHardware_getCanLineEntry(line, &entry), 0);
            EXPECT_EQ(entry.channel, line - 1);
            EXPECT_STREQ(entry.interfaceName, line == 1 ? "can0" : "can1");
            EXPECT_EQ(entry.baudCode, 4);
            EXPECT_EQ(entry.nodeId, 127);
        }
        EXPECT_EQ(OHardware_setCanLineConfig(1, 4, 10), 1);  // unlocked again
    }
    CanLineEntry entry{};
    EXPECT_EQ(OHardware_getCanLineEntry(3, &entry), -1);
}

TEST_F(CanLineTable, OnlyTheFirstValidConfigurationIsTaken) {
    struct Case {
        std::uint8_t line;
        std::int32_t baud;
        std::uint8_t node;
        int result;
    };
    const Case cases[] = {
        {1, 4, 0, 0}, {1, 4, 128, 0}, {3, 4, 10, 0}, {0, 4, 10, 0},
        {1, 6, 10, 1},  // accepted: locks both lines
        {1, 4, 11, 0}, {2, 4, 12, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(OHardware_setCanLineConfig(c.line, c.baud, c.node), c.result)
            << int(c.line) << " " << int(c.node);
    }
    CanLineEntry entry{};
    OHardware_getCanLineEntry(1, &entry);
    EXPECT_EQ(entry.baudCode, 6);
    EXPECT_EQ(entry.nodeId, 10);
    OHardware_getCanLineEntry(2, &entry);
    EXPECT_EQ(entry.nodeId, 127);
}

TEST_F(CanLineTable, FirstGetCreatesAndStartsTheLineOnce) {
    EXPECT_EQ(OHardware_getCanLine(0), nullptr);
    EXPECT_EQ(OHardware_getCanLine(3), nullptr);
    // Line numbers out of range are turned away before a front is created.
    EXPECT_EQ(g_created, 0);

    CCANopenFront* front = OHardware_getCanLine(1);
    ASSERT_NE(front, nullptr);
    auto* fake = reinterpret_cast<FakeCanFront*>(front);
    EXPECT_EQ(fake->starts, 1);
    EXPECT_STREQ(fake->started.interfaceName, "can0");
    EXPECT_EQ(fake->started.nodeId, 127);
    // The second request returns the stored front and does not start it again.
    EXPECT_EQ(OHardware_getCanLine(1), front);
    EXPECT_EQ(fake->starts, 1);
    EXPECT_EQ(OHardware_setCanLineConfig(1, 4, 10), 0);  // a started line locks the table
    delete fake;
}

TEST_F(CanLineTable, AFailedStartAnswersNullOnceThenTheStoredFront) {
    EXPECT_EQ(OHardware_getCanLine(2), nullptr);
    EXPECT_EQ(g_created, 1);
    CCANopenFront* stored = OHardware_getCanLine(2);
    ASSERT_NE(stored, nullptr);
    EXPECT_EQ(reinterpret_cast<FakeCanFront*>(stored)->starts, 1);  // no second start
    EXPECT_EQ(g_created, 1);
    delete reinterpret_cast<FakeCanFront*>(stored);
}

TEST_F(CanLineTable, ResetForgetsTheFrontsAndRestoresTheTable) {
    EXPECT_EQ(OHardware_setCanLineConfig(1, 2, 10), 1);
    CCANopenFront* first = OHardware_getCanLine(1);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(reinterpret_cast<FakeCanFront*>(first)->started.nodeId, 10);
    // The reset drops the table's pointers but does not free the fronts; the first one remains
    // this test's to delete.
    OHardware_resetCanLines();
    CanLineEntry entry{};
    OHardware_getCanLineEntry(1, &entry);
    EXPECT_EQ(entry.baudCode, 4);
    EXPECT_EQ(entry.nodeId, 127);
    EXPECT_EQ(OHardware_setCanLineConfig(1, 3, 1), 1);  // unlocked
    CCANopenFront* second = OHardware_getCanLine(1);
    ASSERT_NE(second, nullptr);
    // Comparing addresses means something only because the first front is still alive; after a
    // delete, the allocator could hand out the same address again.
    EXPECT_NE(second, first);
    EXPECT_EQ(g_created, 2);
    EXPECT_EQ(reinterpret_cast<FakeCanFront*>(second)->started.nodeId, 1);
    EXPECT_EQ(reinterpret_cast<FakeCanFront*>(second)->started.baudCode, 3);
    delete reinterpret_cast<FakeCanFront*>(first);
    delete reinterpret_cast<FakeCanFront*>(second);
}

// A failed creation stores nothing and does not lock the line out, unlike a failed start, which
// keeps its front.
TEST_F(CanLineTable, NoFrontNoLine) {
    g_failCreate = true;
    EXPECT_EQ(OHardware_getCanLine(1), nullptr);
    g_failCreate = false;
    CCANopenFront* front = OHardware_getCanLine(1);  // the next call tries again
    ASSERT_NE(front, nullptr);
    delete reinterpret_cast<FakeCanFront*>(front);

    // The front just deleted is still stored until the table is initialised. Without this step the
    // last request would be answered from the store and not by the missing operations.
    OHardware_init();
    OHardware_setCanFrontOps(nullptr);
    EXPECT_EQ(OHardware_getCanLine(1), nullptr);
}

}  // namespace
