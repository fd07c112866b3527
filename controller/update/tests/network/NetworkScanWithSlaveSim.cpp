// The network scan against two simulated slaves: node tables from the
// answers, the master's PDOs mirrored onto the network variables, the list
// written and read back, and the limits of the PDO read-back.

#include "NetworkTestSupport.h"

#include "testsupport/StdoutCapture.h"
#include "update/CCANopenAssignmentList.h"
#include "update/CCANopenMasterNode.h"
#include "update/CCANopenNetworkScan.h"
#include "update/CCANopenPdo.h"
#include "update/CCANopenSlaveNode.h"

namespace {

// Transmit PDO 1 maps two 16-bit objects.
const char kTwoWords[] =
    "0x2000 0 UNSIGNED8 ro 2\n"
    "0x2000 1 UNSIGNED16 rw 0\n"
    "0x2000 2 UNSIGNED16 rw 0\n"
    "0x1A00 0 UNSIGNED8 rw 2\n"
    "0x1A00 1 UNSIGNED32 rw 0x20000110\n"
    "0x1A00 2 UNSIGNED32 rw 0x20000210\n";

// Transmit PDO 2 maps 24 bits of an object.
const char kThreeBytes[] =
    "0x2001 0 UNSIGNED32 rw 0\n"
    "0x1A01 0 UNSIGNED8 rw 1\n"
    "0x1A01 1 UNSIGNED32 rw 0x20010018\n";

// Packs a mapping entry as object, sub-index and bit length, so entry(0x2000, 1, 16) gives
// 0x20000110, the value kTwoWords holds at 0x1A00 sub 1. The casts come before the shifts because
// a 16-bit object such as 0xA580 promotes to signed int and would overflow when shifted by 16.
std::uint32_t entry(std::uint16_t object, std::uint8_t sub, std::uint8_t bits) {
    return (static_cast<std::uint32_t>(object) << 16) | (static_cast<std::uint32_t>(sub) << 8) | bits;
}

class NetworkScan : public NetworkLine {};

// Node 5 maps two words, node 6 the same two words and a 24-bit entry. The steps build on each
// other: the scan fills the manager's tables, the checks read them, the files are written from
// them, and the last step changes node 5 again.
TEST_F(NetworkScan, TwoSlavesGiveMirroredMasterPdosAndAListThatReadsBack) {
    start(true, {{5, slaveObjects("0x00000005", kTwoWords)},
                 {6, slaveObjects("0x00000006", std::string(kTwoWords) + kThreeBytes)}});
    // The capture must exist before the scan, because the line about the 24-bit entry is printed
    // while the master's PDOs are derived.
    StdoutCapture out;
    // The result counts the slaves found up to id 6. Ids 2 to 4 have no simulated node and must
    // not count.
    EXPECT_EQ(2, CCANopenNetworkManager_scanNetwork(manager_, kMasterId, 6, 4, 4));
    const std::string printed = out.text();
    for (int id : {2, 3, 4}) {
        EXPECT_EQ(eNodeUnassigned, nodeState(id)) << id;
        EXPECT_EQ(nullptr, CCANopenNetworkManager_getSlaveNode(manager_, static_cast<std::uint8_t>(id)));
    }
    EXPECT_EQ(eNodeConfigured, nodeState(5));
    EXPECT_EQ(eNodeConfigured, nodeState(6));

    CCANopenSlaveNode* five = CCANopenNetworkManager_getSlaveNode(manager_, 5);
    ASSERT_NE(nullptr, five);
    EXPECT_EQ(0x00020191u, CCANopenSlaveNode_getDeviceType(five));
    // The count is that of the slots read, not of the mapped PDOs: node 5 describes just 0x1A00
    // and still ends with four.
    EXPECT_EQ(4, CCANopenSlaveNode_getTransmitPdoCount(five));
    EXPECT_EQ(4, CCANopenSlaveNode_getReceivePdoCount(five)) << "four slots read";
    // PDOs are indexed from 0 but mapping entries from 1, so index 0 is transmit PDO 1 and entry 2
    // is its second word.
    const CCANopenPdo* tpdo1 = CCANopenSlaveNode_getTransmitPdo(five, 0);
    EXPECT_EQ(2, CCANopenPdo_getMappingCount(tpdo1));
    EXPECT_EQ(0x20000210u, CCANopenPdo_getMapping(tpdo1, 2));

    // The master receives every slave transmit PDO on its COB-ID, mapped on 0xA580.
    CCANopenMasterNode* master = CCANopenNetworkManager_getMasterNode(manager_);
    ASSERT_NE(nullptr, master);
    ASSERT_EQ(8, CCANopenMasterNode_getReceivePdoCount(master)) << "four transmit PDOs of each slave";
    EXPECT_EQ(8, CCANopenMasterNode_getTransmitPdoCount(master));
    // The master's PDOs follow the slaves in id order, four slots each: indexes 0 to 3 belong to
    // node 5 and 4 to 7 to node 6. Index 4 is therefore node 6's first transmit PDO and carries
    // number 5.
    const CCANopenPdo* fromFive = CCANopenMasterNode_getReceivePdo(master, 0);
    const CCANopenPdo* fromSix = CCANopenMasterNode_getReceivePdo(master, 4);
    EXPECT_EQ(1, CCANopenPdo_getNumber(fromFive));
    EXPECT_EQ(5, CCANopenPdo_getNumber(fromSix));
    EXPECT_EQ(CCANopenPdo_getCobId(tpdo1), CCANopenPdo_getCobId(fromFive));
    EXPECT_EQ(5, CCANopenPdo_getHighestSubIndex(fromFive));
    // The sub-index on 0xA580 runs on across the slaves: node 5's two words take 1 and 2, node 6's
    // take 3 and 4.
    EXPECT_EQ(entry(0xA580, 1, 16), CCANopenPdo_getMapping(fromFive, 1));
    EXPECT_EQ(entry(0xA580, 2, 16), CCANopenPdo_getMapping(fromFive, 2));
    EXPECT_EQ(entry(0xA580, 3, 16), CCANopenPdo_getMapping(fromSix, 1));
    EXPECT_EQ(entry(0xA580, 4, 16), CCANopenPdo_getMapping(fromSix, 2));

    // 24 bits fit no network variable: reported, and no entry on object 0.
    const CCANopenPdo* odd = CCANopenMasterNode_getReceivePdo(master, 5);
    // Index 5 is slot 2 of node 6. The PDO keeps its place in the list although its single entry
    // was refused, so the numbers of the PDOs after it do not shift.
    EXPECT_EQ(0, CCANopenPdo_getMappingCount(odd));
    EXPECT_EQ(0u, CCANopenPdo_getMapping(odd, 1));
    EXPECT_NE(std::string::npos, printed.find("node 6 TPDO 2 entry 1 (0x20010018): 24 bits fit no network variable"))
        << printed;

    // Written and read back: the same nodes.
    ASSERT_EQ(0, CCANopenNetworkManager_writeAssignment(manager_, "/opt/ZQ/prog/config/scanned.xml"));
    ASSERT_EQ(0, CCANopenNetworkManager_writePdoList(manager_, "/opt/ZQ/prog/config/scanned.csv"));
    CCANopenNodeTables back{};
    CCANopenNodeTables_init(&back, 1);
    ASSERT_EQ(0, CCANopenNodeTables_loadAssignment(&back, "/opt/ZQ/prog/config/scanned.xml"));
    ASSERT_NE(nullptr, back.master);
    EXPECT_EQ(kMasterId, CCANopenMasterNode_getNodeId(back.master));
    EXPECT_EQ(CCANopenMasterNode_getHeartbeatTime(master), CCANopenMasterNode_getHeartbeatTime(back.master));
    ASSERT_EQ(8, CCANopenMasterNode_getReceivePdoCount(back.master));
    EXPECT_EQ(entry(0xA580, 4, 16), CCANopenPdo_getMapping(CCANopenMasterNode_getReceivePdo(back.master, 4), 2));
    // Compares presence for the whole id range, so a node that the file lost or added shows up
    // under its id.
    for (int id = 1; id <= kHighestNodeId; ++id) {
        EXPECT_EQ(CCANopenNetworkManager_getSlaveNode(manager_, static_cast<std::uint8_t>(id)) != nullptr,
                  back.slaves[id] != nullptr)
            << id;
    }
    ASSERT_NE(nullptr, back.slaves[6]);
    EXPECT_EQ(CCANopenSlaveNode_getVendorID(five), CCANopenSlaveNode_getVendorID(back.slaves[5]));
    EXPECT_EQ(4, CCANopenSlaveNode_getTransmitPdoCount(back.slaves[6]));
    EXPECT_EQ(0x20000110u, CCANopenPdo_getMapping(CCANopenSlaveNode_getTransmitPdo(back.slaves[6], 0), 1));
    CCANopenNodeTables_clear(&back);
    const std::string list = SimTestRoot::readFile("/opt/ZQ/prog/config/scanned.csv");
    // The row names the variable, its sub-index, its width and the master's PDO, the same mapping
    // checked above on fromFive.
    EXPECT_NE(std::string::npos, list.find("\"A580\";\"1\";\"16\";\"RxPDO1\";")) << list;

    // The read-back limits: 2 reads four slots, 0 none.
    EXPECT_EQ(0, CCANopenSlaveNode_readPdoConfiguration(five, 2, 0));
    EXPECT_EQ(4, CCANopenSlaveNode_getReceivePdoCount(five));
    EXPECT_EQ(0, CCANopenSlaveNode_getTransmitPdoCount(five)) << "0 reads none";
}

// Needs no fixture, as the function works on the number alone. 0 stays 0, 1 to 3 are raised to 4,
// 4 to 512 pass unchanged and larger values are cut to 512, up to the highest 16-bit value.
TEST(NetworkScanLimits, SlotsReadPerDirection) {
    const std::pair<std::uint16_t, std::uint16_t> cases[] = {{0, 0},     {1, 4},     {2, 4},     {3, 4},
                                                             {4, 4},     {5, 5},     {511, 511}, {512, 512},
                                                             {513, 512}, {1000, 512}, {65535, 512}};
    for (const auto& c : cases) {
        EXPECT_EQ(c.second, CCANopenSlaveNode_pdoSlotsToRead(c.first)) << c.first;
    }
}

// Without a line the scan fails with -1 instead of reporting zero slaves, and it leaves no master
// behind, which the other two calls then answer in their own ways.
TEST_F(NetworkScan, WithoutLineFindsNothing) {
    start(false);
    EXPECT_EQ(-1, CCANopenNetworkManager_scanNetwork(manager_, kMasterId, 127, 4, 4));
    EXPECT_EQ(kVerifyNoMaster, CCANopenNetworkManager_verifyNetwork(manager_));
    EXPECT_EQ(-1, CCANopenNetworkManager_deriveMasterPdos(manager_));
}

TEST_F(NetworkScan, DerivedVariablesMoveToTheNextObjectAfter254Entries) {
    // No line is needed: the derivation works on the node tables, which the test fills by hand. It
    // succeeds here because a master is set.
    start(false);
    CCANopenMasterNode* master = CCANopenMasterNode_Create(1, kMasterId);
    CCANopenNetworkManager_setMasterNode(manager_, master);
    // 32 slaves with 8 words each: 256 words, the 255th on 0xA581 sub 1.
    for (int id = 2; id <= 33; ++id) {
        CCANopenSlaveNode* slave = CCANopenSlaveNode_Create(1, static_cast<std::uint8_t>(id));
        CCANopenPdo* pdo = CCANopenPdo_Create(1);
        for (std::uint8_t sub = 1; sub <= 8; ++sub) {
            CCANopenPdo_setMapping(pdo, sub, entry(0x2000, sub, 16));
        }
        CCANopenSlaveNode_addTransmitPdo(slave, pdo);
        CCANopenPdo* out = CCANopenPdo_Create(1);
        // One 8-bit and one 32-bit entry in the same PDO, to show that each width has its own
        // object and its own running sub-index.
        CCANopenPdo_setMapping(out, 1, entry(0x2100, 1, 8));
        CCANopenPdo_setMapping(out, 2, entry(0x2100, 2, 32));
        CCANopenSlaveNode_addReceivePdo(slave, out);
        CCANopenNetworkManager_addSlave(manager_, slave);
    }
    EXPECT_EQ(0, CCANopenNetworkManager_deriveMasterPdos(manager_));
    ASSERT_EQ(32, CCANopenMasterNode_getReceivePdoCount(master));
    // The first 31 slaves use 31 * 8 = 248 words, so entry 6 of the last slave is word 254, the
    // last on 0xA580. Entries 7 and 8 are words 255 and 256 and restart at sub 1 and 2 of 0xA581.
    EXPECT_EQ(entry(0xA580, 254, 16), CCANopenPdo_getMapping(CCANopenMasterNode_getReceivePdo(master, 31), 6));
    EXPECT_EQ(entry(0xA581, 1, 16), CCANopenPdo_getMapping(CCANopenMasterNode_getReceivePdo(master, 31), 7));
    EXPECT_EQ(entry(0xA581, 2, 16), CCANopenPdo_getMapping(CCANopenMasterNode_getReceivePdo(master, 31), 8));
    ASSERT_EQ(32, CCANopenMasterNode_getTransmitPdoCount(master));
    EXPECT_EQ(entry(0xA040, 1, 8), CCANopenPdo_getMapping(CCANopenMasterNode_getTransmitPdo(master, 0), 1));
    // The 32nd slave's 32-bit entry gets sub 32 on 0xA200; the 8-bit entries before it do not use
    // up numbers there.
    EXPECT_EQ(entry(0xA200, 32, 32), CCANopenPdo_getMapping(CCANopenMasterNode_getTransmitPdo(master, 31), 2));
    EXPECT_EQ(32, CCANopenPdo_getNumber(CCANopenMasterNode_getTransmitPdo(master, 31)));
}

}  // namespace
