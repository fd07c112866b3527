// ctrl_platform's board files against its dictionary: each slave assignment
// list read back by the network manager's own reader carries, for every
// mapped row on the controller's node, exactly one master PDO entry on that
// object (receive for remote mode 1, transmit for mode 0) and the slave's
// counterpart of the same COB-ID and size on the slave's object; COB-IDs
// are unique on a line and PDOs hold at most 64 bits; every objects file
// loads with the simulated slave's reader and holds each object the list
// maps and each slave object a row names.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "model/CParameter.h"
#include "platform_test/boardconfig/PlatformConfigFiles.h"
#include "platform_test/dictionary/PlatformParameterDictionary.h"
#include "sim/SimCanopenObjects.h"
#include "testsupport/TestBoardRoot.h"
#include "update/CCANopenAssignmentList.h"
#include "update/CCANopenMasterNode.h"
#include "update/CCANopenPdo.h"
#include "update/CCANopenSlaveNode.h"

namespace {

// One CAN line as the tests see it. ownNode is the controller's node id and slaveNode the one
// slave expected there; listName and objectsName are file names inside the config and objects
// folders that SetUp writes. Values must agree with the platform's table, since rows are picked by
// line and sorted by node.
struct BoardFilesCase {
    int line;
    int ownNode;
    int slaveNode;
    const char* listName;
    const char* objectsName;
};

const BoardFilesCase kBoardFilesCases[] = {
    {1, 1, 2, "network.xml", "node2.objects"},
    {2, 7, 10, "network2.xml", "node10.objects"},
};

// (object, sub-index, bits)
using BoardFilesEntry = std::tuple<unsigned, unsigned, unsigned>;

struct BoardFilesRows {
    std::multiset<BoardFilesEntry> received;  // mode 1 on the controller's node
    std::multiset<BoardFilesEntry> sent;      // mode 0 on the controller's node
    std::set<std::pair<unsigned, unsigned>> onSlave;
};

// Width in bits of a mapped value by its data type: 5 gives 8, 6 gives 16, and anything else falls
// through to 32. A mapped row of another width needs its own case here, or its entry will not
// equal the one read from the PDO.
unsigned boardFilesBits(int dataType) { return dataType == 5 ? 8 : dataType == 6 ? 16 : 32; }

// Sorts the mapped rows of one line into what the controller's node receives, what it sends, and
// what lies on the slave's own node. The result is the expectation for both tests, taken from the
// dictionary and not from the written files.
BoardFilesRows boardFilesRowsOf(const BoardFilesCase& c) {
    BoardFilesRows rows;
    const PlatformDictionaryTable table = PlatformParameterDictionary_table();
    for (std::size_t i = 0; i < table.count; ++i) {
        unsigned line = 0, node = 0, object = 0, sub = 0;
        char type[32];
        const char* mapping = table.rows[i].mapping;
        if (mapping == nullptr ||
            std::sscanf(mapping, "cop://%u/%u/%x/%x/%31s", &line, &node, &object, &sub, type) != 5 ||
            static_cast<int>(line) != c.line) {
            continue;
        }
        const BoardFilesEntry entry{object, sub, boardFilesBits(table.rows[i].dataType)};
        if (static_cast<int>(node) != c.ownNode) {
            EXPECT_EQ(c.slaveNode, static_cast<int>(node)) << mapping;
            rows.onSlave.insert({object, sub});
        } else if (table.rows[i].remoteMode == eRemoteNetworkVariable) {
            rows.received.insert(entry);
        } else {
            rows.sent.insert(entry);
        }
    }
    return rows;
}

// Unpacks a PDO's mapping in its own order. Each word holds the object in the upper 16 bits, then
// eight bits of sub-index, then eight bits of length: 0xA0400108 is object 0xA040, sub-index 1, 8
// bits. Mapping entries count from 1.
std::vector<BoardFilesEntry> boardFilesEntriesOf(const CCANopenPdo* pdo) {
    std::vector<BoardFilesEntry> entries;
    for (std::uint8_t sub = 1; sub <= CCANopenPdo_getMappingCount(pdo); ++sub) {
        const std::uint32_t packed = CCANopenPdo_getMapping(pdo, sub);
        entries.emplace_back(packed >> 16, (packed >> 8) & 0xFF, packed & 0xFF);
    }
    return entries;
}

class PlatformBoardFilesFromRows : public ::testing::TestWithParam<BoardFilesCase> {
protected:
    // The files must be written before the list is opened, and the tables must be given their line
    // before the parser fills them. A failed assertion leaves SetUp early, yet TearDown still
    // runs; it then works on the tables as their initialiser left them.
    void SetUp() override {
        folder = testMakeTempFolder("km09-platform-files");
        ASSERT_FALSE(folder.empty());
        ASSERT_EQ(0, PlatformConfigFiles_write(folder + "/config", folder + "/objects"));
        CCANopenNodeTables_init(&tables, static_cast<std::uint8_t>(GetParam().line));
        std::FILE* file = std::fopen((folder + "/config/" + GetParam().listName).c_str(), "rb");
        ASSERT_NE(nullptr, file);
        ASSERT_EQ(0, CCANopenNodeTables_parseAssignmentFile(file, &tables));
        std::fclose(file);
    }
    void TearDown() override {
        CCANopenNodeTables_clear(&tables);
        // The error code overload keeps a failed removal from throwing out of TearDown.
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::string folder;
    CCANopenNodeTables tables{};
};

TEST_P(PlatformBoardFilesFromRows, EveryMappedRowHasItsPdoEntryOnBothSides) {
    const BoardFilesCase& c = GetParam();
    const BoardFilesRows rows = boardFilesRowsOf(c);
    ASSERT_NE(nullptr, tables.master);
    EXPECT_EQ(c.ownNode, CCANopenMasterNode_getNodeId(tables.master));
    for (int id = 1; id <= kCANopenHighestNodeId; ++id) {
        // Both directions are checked: the expected slave must be there, and each other node id
        // must have no slave.
        EXPECT_EQ(id == c.slaveNode, tables.slaves[id] != nullptr) << "node " << id;
    }
    CCANopenSlaveNode* slave = tables.slaves[c.slaveNode];
    ASSERT_NE(nullptr, slave);

    // The master's side: exactly the rows' objects, each once.
    std::multiset<BoardFilesEntry> received, sent;
    // Keeps each master PDO's entries under its COB-ID, so that the slave's half can be looked up
    // by the same identifier.
    std::map<std::uint32_t, std::vector<BoardFilesEntry>> masterByCob;
    std::set<std::uint32_t> cobIds;
    for (int i = 0; i < CCANopenMasterNode_getReceivePdoCount(tables.master); ++i) {
        const CCANopenPdo* pdo = CCANopenMasterNode_getReceivePdo(tables.master, i);
        unsigned bits = 0;
        for (const BoardFilesEntry& e : boardFilesEntriesOf(pdo)) {
            received.insert(e);
            bits += std::get<2>(e);
        }
        // A classic CAN frame carries eight bytes, so four 16-bit values fill a PDO and a fifth
        // entry would fail here.
        EXPECT_LE(bits, 64u);
        // The insertion reports false for a COB-ID already seen. The set is shared with the
        // transmit loop below, so a clash between a receive and a transmit PDO is caught as well
        // as one within a direction.
        EXPECT_TRUE(cobIds.insert(CCANopenPdo_getCobId(pdo)).second) << std::hex << CCANopenPdo_getCobId(pdo);
        masterByCob[CCANopenPdo_getCobId(pdo)] = boardFilesEntriesOf(pdo);
    }
    for (int i = 0; i < CCANopenMasterNode_getTransmitPdoCount(tables.master); ++i) {
        const CCANopenPdo* pdo = CCANopenMasterNode_getTransmitPdo(tables.master, i);
        unsigned bits = 0;
        for (const BoardFilesEntry& e : boardFilesEntriesOf(pdo)) {
            sent.insert(e);
            bits += std::get<2>(e);
        }
        EXPECT_LE(bits, 64u);
        EXPECT_TRUE(cobIds.insert(CCANopenPdo_getCobId(pdo)).second) << std::hex << CCANopenPdo_getCobId(pdo);
        masterByCob[CCANopenPdo_getCobId(pdo)] = boardFilesEntriesOf(pdo);
    }
    // Multisets keep duplicates, so an object mapped twice fails just like one that is missing.
    // Which PDO an entry sits in plays no part in this comparison.
    EXPECT_EQ(rows.received, received);
    EXPECT_EQ(rows.sent, sent);
    EXPECT_EQ(c.line == 1 ? 187u : 0u, received.size());
    EXPECT_EQ(c.line == 1 ? 21u : 8u, sent.size());

    // The slave's side: the same PDOs by COB-ID, on the objects 0x8000 below.
    std::size_t slavePdos = 0;
    for (const std::vector<CCANopenPdo*>* list : {&slave->receivePdos, &slave->transmitPdos}) {
        for (const CCANopenPdo* pdo : *list) {
            ++slavePdos;
            // This must stop the test before the lookup by operator[] below, which would add an
            // empty entry for an unknown COB-ID and so alter the final size comparison.
            ASSERT_EQ(1u, masterByCob.count(CCANopenPdo_getCobId(pdo))) << std::hex << CCANopenPdo_getCobId(pdo);
            std::vector<BoardFilesEntry> shifted;
            for (const BoardFilesEntry& e : boardFilesEntriesOf(pdo)) {
                // Adding the offset turns a slave object into the master's, for example 0x2040
                // into 0xA040. The vectors are then compared in order, so a swapped position
                // inside the PDO fails too.
                shifted.emplace_back(std::get<0>(e) + kPlatformSlaveObjectOffset, std::get<1>(e), std::get<2>(e));
            }
            EXPECT_EQ(masterByCob[CCANopenPdo_getCobId(pdo)], shifted);
        }
    }
    // Each slave PDO has found its master above; the equal count shows up a master PDO that has no
    // counterpart on the slave.
    EXPECT_EQ(masterByCob.size(), slavePdos);
}

TEST_P(PlatformBoardFilesFromRows, TheSlavesObjectsFileHoldsEveryObjectTheListMaps) {
    const BoardFilesCase& c = GetParam();
    SimCoDictionary objects;
    std::string error;
    ASSERT_EQ(0, simCoLoadObjects(folder + "/objects/" + c.objectsName, static_cast<std::uint8_t>(c.slaveNode),
                                  &objects, &error))
        << error;
    CCANopenSlaveNode* slave = tables.slaves[c.slaveNode];
    ASSERT_NE(nullptr, slave);
    std::size_t checked = 0;
    for (const std::vector<CCANopenPdo*>* list : {&slave->receivePdos, &slave->transmitPdos}) {
        const bool receive = list == &slave->receivePdos;
        for (const CCANopenPdo* pdo : *list) {
            // PDO numbers start at 1 while the object ranges start at their base, so PDO 1 has its
            // communication and mapping objects at the bases themselves and PDO 3 at base plus 2.
            const unsigned n = CCANopenPdo_getNumber(pdo) - 1;
            const unsigned comm = (receive ? kCANopenRxPdoCommBase : kCANopenTxPdoCommBase) + n;
            const unsigned map = (receive ? kCANopenRxPdoMapBase : kCANopenTxPdoMapBase) + n;
            EXPECT_EQ(1u, objects.count(simCoKey(comm, 1))) << std::hex << comm;
            for (std::uint8_t sub = 1; sub <= CCANopenPdo_getMappingCount(pdo); ++sub) {
                EXPECT_EQ(1u, objects.count(simCoKey(map, sub))) << std::hex << map;
                // Sub-index 1 is element 0 of the unpacked vector.
                const BoardFilesEntry e = boardFilesEntriesOf(pdo)[sub - 1];
                const auto found = objects.find(simCoKey(static_cast<std::uint16_t>(std::get<0>(e)),
                                                         static_cast<std::uint8_t>(std::get<1>(e))));
                // The test has to stop here on a missing object, because the next line reads
                // through the iterator.
                ASSERT_NE(objects.end(), found) << std::hex << std::get<0>(e) << "/" << std::get<1>(e);
                // The mapping gives bits and the objects file's type gives bytes: a 16-bit entry
                // needs a type of size 2.
                EXPECT_EQ(std::get<2>(e) / 8, simCoTypeSize(found->second.type));
                ++checked;
            }
        }
    }
    // Without this a slave with no mapped PDO entry would pass, as the loops would have checked
    // nothing.
    EXPECT_GT(checked, 0u);
    for (const auto& object : boardFilesRowsOf(c).onSlave) {
        EXPECT_EQ(1u, objects.count(simCoKey(static_cast<std::uint16_t>(object.first),
                                             static_cast<std::uint8_t>(object.second))))
            << std::hex << object.first;
    }
}

INSTANTIATE_TEST_SUITE_P(BothLines, PlatformBoardFilesFromRows, ::testing::ValuesIn(kBoardFilesCases),
                         [](const ::testing::TestParamInfo<BoardFilesCase>& info) {
                             return "Line" + std::to_string(info.param.line);
                         });

}  // namespace
