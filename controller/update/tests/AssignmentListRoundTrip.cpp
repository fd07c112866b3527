// The slave assignment list read and written back: the written file has the
// list's exact layout, reading it again gives the same node tables, and the
// PDO list pairs every slave PDO entry with the master's.

#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>

#include "AssignmentTestSupport.h"
#include "testsupport/SimTestRoot.h"

namespace {

// A fixed date handed to the writer, so that its output can be compared byte for byte with a
// stored file.
constexpr std::time_t kListDate = 1767323045;  // 2026-01-02 03:04:05 UTC
constexpr char kIn[] = "/opt/ZQ/prog/config/list.xml";
constexpr char kOut[] = "/opt/ZQ/prog/config/written.xml";

// Gives every test the golden list at kIn and a fixed time zone, and puts the process's own zone
// back afterwards.
class AssignmentListRoundTrip : public ::testing::Test {
protected:
    void SetUp() override {
        const char* tz = std::getenv("TZ");
        savedTz_ = tz ? tz : "";
        hadTz_ = tz != nullptr;
        // With the zone pinned to UTC, a date converted to local time gives the same text on every
        // machine. tzset makes the C library take up the changed variable.
        setenv("TZ", "UTC", 1);
        tzset();
        SimTestRoot::writeFile(kIn, readHostFile(testDataPath("assignment_golden.xml")));
    }
    // An unset TZ and an empty one are different settings, and savedTz_ is empty for both, so
    // hadTz_ decides between restoring and removing the variable.
    void TearDown() override {
        if (hadTz_)
            setenv("TZ", savedTz_.c_str(), 1);
        else
            unsetenv("TZ");
        tzset();
    }
    SimTestRoot root_;
    std::string savedTz_;
    bool hadTz_ = false;
};

TEST_F(AssignmentListRoundTrip, TheWrittenFileIsTheListByteForByte) {
    Tables tables;
    ASSERT_EQ(0, CCANopenNodeTables_loadAssignment(&tables, kIn));
    ASSERT_EQ(0, CCANopenNodeTables_writeAssignment(&tables, kOut, kListDate));
    // The golden file is input and expected output at once, so it must itself be in the writer's
    // layout and carry the date of kListDate.
    EXPECT_EQ(readHostFile(testDataPath("assignment_golden.xml")), SimTestRoot::readFile(kOut));
}

TEST_F(AssignmentListRoundTrip, ReadWriteReadGivesTheSameTables) {
    Tables first;
    ASSERT_EQ(0, CCANopenNodeTables_loadAssignment(&first, kIn));
    // What the list holds, read as the list's rules say.
    ASSERT_NE(nullptr, first.master());
    EXPECT_EQ(3, first.master()->nodeId);
    EXPECT_EQ(0x24u, first.master()->deviceTypeZQ);
    EXPECT_EQ(10000u, first.master()->syncCyclePeriod);
    ASSERT_NE(nullptr, first.slave(2));
    EXPECT_EQ(0x20191u, first.slave(2)->deviceType);
    EXPECT_EQ(1, first.slave(2)->nmtKeepAlive);
    EXPECT_EQ(500, first.slave(2)->heartbeatTime);
    EXPECT_EQ(1, first.slave(2)->pdoParameters);
    ASSERT_EQ(2, CCANopenSlaveNode_getTransmitPdoCount(first.slave(2)));
    const CCANopenPdo* tx = CCANopenSlaveNode_getTransmitPdo(first.slave(2), 0);
    EXPECT_EQ(1000, tx->eventTimer);
    EXPECT_EQ(5, tx->highestSubIndex);
    // The first transmit PDO has an event timer and reports 5 as its highest sub-index; this one
    // still has the initial 2, which shows that no event timer was read for it.
    EXPECT_EQ(2, CCANopenSlaveNode_getTransmitPdo(first.slave(2), 1)->highestSubIndex);
    EXPECT_EQ(3, CCANopenPdo_getMappingCount(CCANopenSlaveNode_getReceivePdo(first.slave(2), 0)));
    ASSERT_NE(nullptr, first.slave(5));
    // -1 stands for a mapping that is neither default nor modified; the writer spells it "static".
    EXPECT_EQ(-1, first.slave(5)->pdoMapping);
    EXPECT_EQ(255, first.slave(5)->storeParameters);
    EXPECT_EQ(nullptr, first.slave(3)) << "the master's id holds no slave";

    ASSERT_EQ(0, CCANopenNodeTables_writeAssignment(&first, kOut, kListDate));
    Tables second;
    ASSERT_EQ(0, CCANopenNodeTables_loadAssignment(&second, kOut));
    // Comparing the dumps covers the fields dumpTables prints, and a mismatch shows both texts in
    // full.
    EXPECT_EQ(dumpTables(first.t), dumpTables(second.t));
    // Two empty dumps would be equal too, so this keeps the comparison above from passing on
    // nothing.
    EXPECT_FALSE(dumpTables(first.t).empty());
}

TEST_F(AssignmentListRoundTrip, ThePdoListPairsSlaveEntriesWithTheMastersAndMarksThoseWithoutPartner) {
    Tables tables;
    ASSERT_EQ(0, CCANopenNodeTables_loadAssignment(&tables, kIn));
    ASSERT_EQ(0, CCANopenNodeTables_writePdoList(&tables, "/opt/ZQ/prog/config/pdolist.txt"));
    EXPECT_EQ(readHostFile(testDataPath("pdolist_golden.txt")),
              SimTestRoot::readFile("/opt/ZQ/prog/config/pdolist.txt"));

    // The list pairs slave entries with the master's, so tables without a master are refused with
    // -1.
    Tables noMaster;
    EXPECT_EQ(-1, CCANopenNodeTables_writePdoList(&noMaster, "/opt/ZQ/prog/config/none.txt"));
}

// Both writers report the failed open as a negated errno and do not create the folder.
TEST_F(AssignmentListRoundTrip, WritingIntoAMissingFolderAnswersTheSystemsError) {
    Tables tables;
    ASSERT_EQ(0, CCANopenNodeTables_loadAssignment(&tables, kIn));
    EXPECT_EQ(-ENOENT, CCANopenNodeTables_writeAssignment(&tables, "/no/such/folder/list.xml", kListDate));
    EXPECT_EQ(-ENOENT, CCANopenNodeTables_writePdoList(&tables, "/no/such/folder/pdo.txt"));
}

TEST_F(AssignmentListRoundTrip, AFailedLoadLeavesTheTablesInUseAndOnlyASuccessfulOneIsSwappedIn) {
    Tables inUse;
    ASSERT_EQ(0, CCANopenNodeTables_loadAssignment(&inUse, kIn));
    const std::string before = dumpTables(inUse.t);
    // Slave 9 is complete as a start tag before the text breaks off, so the reader has met a
    // usable node by the time the parse fails. The load must then clear it again.
    SimTestRoot::writeFile("/opt/ZQ/prog/config/bad.xml", "<network version=\"0.1\"><slave nodeId=\"9\">");
    SimTestRoot::writeFile("/opt/ZQ/prog/config/new.xml", "<network version=\"0.1\"><slave nodeId=\"9\"/></network>");

    Tables fresh;
    EXPECT_EQ(-1, CCANopenNodeTables_loadAssignment(&fresh, "/opt/ZQ/prog/config/bad.xml"));
    EXPECT_EQ(1, CCANopenNodeTables_isEmpty(&fresh)) << "the half-read slave 9 is gone";
    EXPECT_EQ(-ENOENT, CCANopenNodeTables_loadAssignment(&fresh, "/opt/ZQ/prog/config/missing.xml"));
    // The failed loads went into the other tables, so the ones in use still give the dump taken
    // before.
    EXPECT_EQ(before, dumpTables(inUse.t));

    ASSERT_EQ(0, CCANopenNodeTables_loadAssignment(&fresh, "/opt/ZQ/prog/config/new.xml"));
    // The swap exchanges the nodes and destroys none. The new ones are now in inUse, and the old
    // ones are cleared by the destructor of fresh.
    CCANopenNodeTables_swapNodes(&inUse, &fresh);
    EXPECT_NE(nullptr, inUse.slave(9));
    EXPECT_EQ(nullptr, inUse.master());
    EXPECT_EQ(before, dumpTables(fresh.t)) << "the old nodes, for the caller to destroy";
}

}  // namespace
