// The software updater's operations go through the table its implementation
// installs; without a table, or with a null entry, they answer "not done".

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "update/CGenericSoftwareUpdater.h"

namespace {

// Global because the table holds plain function pointers: its lambdas cannot capture anything, so
// they need a place they can all reach to record their calls.
std::vector<std::string> gCalls;
int gUpdater;  // its address stands for the updater

// The pointer serves as an identity to pass along and compare. There is no updater behind it, so
// nothing may read through it.
CGenericSoftwareUpdater* updater() { return reinterpret_cast<CGenericSoftwareUpdater*>(&gUpdater); }

// The entries are given by position, so their order must match the members of
// SoftwareUpdaterOperations. The answers 1, 7 and 0 are chosen so that a swapped or skipped entry
// shows up; the 0 of acceptsArchive also differs from the 1 given without a table.
const SoftwareUpdaterOperations kRecording = {
    [] { gCalls.push_back("create"); return updater(); },
    [](CGenericSoftwareUpdater*) { gCalls.push_back("destroy"); },
    [](CGenericSoftwareUpdater*) { gCalls.push_back("start"); return 1; },
    [](CGenericSoftwareUpdater*) { gCalls.push_back("reset"); return 7; },
    [](CGenericSoftwareUpdater*) { gCalls.push_back("transferStarted"); },
    [](CGenericSoftwareUpdater*) { gCalls.push_back("transferFinished"); },
    [](CGenericSoftwareUpdater* me) { gCalls.push_back("reactive"); return reinterpret_cast<RiCReactive*>(me); },
    [](CGenericSoftwareUpdater*) { gCalls.push_back("acceptsArchive"); return 0; },
    [](CGenericSoftwareUpdater*, CCANopenNetworkManager*) { gCalls.push_back("linkNetworkManager"); },
};

// Every entry is null, which differs from having no table: the table is found, and each entry must
// be checked before it is called.
const SoftwareUpdaterOperations kEmpty = {};

class UpdaterOperations : public ::testing::Test {
protected:
    void SetUp() override { gCalls.clear(); }
    // The installed table is shared by the whole process, so it is taken out again to keep one
    // test's entries from being called in the next.
    void TearDown() override { CGenericSoftwareUpdater_setOperations(nullptr); }

    // Gathers the operations without a return value; their effect can be seen only in gCalls.
    // Destroy comes last, as it would for a real updater.
    static void callAll(CGenericSoftwareUpdater* me) {
        CGenericSoftwareUpdater_serviceTransferStarted(me);
        CGenericSoftwareUpdater_serviceTransferFinished(me);
        CGenericSoftwareUpdater_linkNetworkManager(me, reinterpret_cast<CCANopenNetworkManager*>(&gCalls));
        CGenericSoftwareUpdater_Destroy(me);
    }
};

TEST_F(UpdaterOperations, EachOperationCallsItsEntry) {
    CGenericSoftwareUpdater_setOperations(&kRecording);
    EXPECT_EQ(updater(), CGenericSoftwareUpdater_Create(0));
    EXPECT_EQ(1, CGenericSoftwareUpdater_startBehavior(updater()));
    EXPECT_EQ(7, CGenericSoftwareUpdater_resetUpdate(updater()));
    EXPECT_EQ(reinterpret_cast<RiCReactive*>(updater()), CGenericSoftwareUpdater_getItsReactive(updater()));
    EXPECT_EQ(0, CGenericSoftwareUpdater_acceptsArchive(updater()));
    callAll(updater());
    // Comparing the whole list checks the order as well, and that each operation reached its entry
    // exactly once.
    EXPECT_EQ((std::vector<std::string>{"create", "start", "reset", "reactive", "acceptsArchive", "transferStarted",
                                        "transferFinished", "linkNetworkManager", "destroy"}),
              gCalls);
}

TEST_F(UpdaterOperations, WithoutTableOrEntryNothingIsDone) {
    // The cast gives both list elements the same pointer type, without which the loop's type could
    // not be deduced.
    for (const SoftwareUpdaterOperations* table : {static_cast<const SoftwareUpdaterOperations*>(nullptr), &kEmpty}) {
        CGenericSoftwareUpdater_setOperations(table);
        EXPECT_EQ(nullptr, CGenericSoftwareUpdater_Create(0));
        EXPECT_EQ(0, CGenericSoftwareUpdater_startBehavior(updater()));
        EXPECT_EQ(0, CGenericSoftwareUpdater_resetUpdate(updater()));
        EXPECT_EQ(nullptr, CGenericSoftwareUpdater_getItsReactive(updater()));
        EXPECT_EQ(1, CGenericSoftwareUpdater_acceptsArchive(updater())) << "without an updater an archive is taken";
        callAll(updater());
        // With no entry to call, a null updater must pass through these operations without effect
        // too.
        callAll(nullptr);
    }
    EXPECT_TRUE(gCalls.empty());
}

TEST_F(UpdaterOperations, RemovingTheTableStopsTheCalls) {
    CGenericSoftwareUpdater_setOperations(&kRecording);
    CGenericSoftwareUpdater_serviceTransferStarted(updater());
    CGenericSoftwareUpdater_setOperations(nullptr);
    // This second call must leave no trace, so the list below holds the first one alone.
    CGenericSoftwareUpdater_serviceTransferStarted(updater());
    EXPECT_EQ(std::vector<std::string>{"transferStarted"}, gCalls);
}

}  // namespace
