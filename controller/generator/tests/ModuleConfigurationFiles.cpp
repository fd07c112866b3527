// The module configuration files and the simulated slaves' objects files:
// the assignment list of each generator power read back with Expat (nodes,
// master receive PDOs onto exactly the process-image subindexes of the
// fitted devices, slave transmit PDOs of the same COB-IDs and sizes), and
// every objects file loaded by the simulated slave's own reader, holding
// each object the node's SDO parameters reach.

#include <gtest/gtest.h>

#include <expat.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <map>
#include <set>
#include <string>
#include <tuple>
#include <vector>

#include "generator/GeneratorConfigFiles.h"
#include "generator/GeneratorParameterDictionary.h"
#include "sim/SimCanopenObjects.h"
#include "testsupport/TestBoardRoot.h"

namespace {

namespace fs = std::filesystem;

// One mapping line of a PDO. The bits field is what the pairing test compares between master and
// slave; object and subindex are checked on the master's side against the process image.
struct Entry {
    unsigned object;
    unsigned subindex;
    unsigned bits;
    bool operator==(const Entry& o) const { return object == o.object && subindex == o.subindex && bits == o.bits; }
};

// The entries keep document order, because the pairing test compares master and slave entry by
// entry at the same position.
struct Pdo {
    unsigned number = 0;
    unsigned cobId = 0;
    unsigned transmissionType = 0;
    std::vector<Entry> entries;
};

struct Node {
    bool master = false;
    std::vector<Pdo> receive;
    std::vector<Pdo> transmit;
};

// Both the result of a parse and the state the Expat callbacks share: depth counts the open
// elements, node is the id of the last master or slave element, and pdo is the one that mapping
// elements are added to.
struct Parsed {
    std::string version;
    std::map<unsigned, Node> nodes;
    int depth = 0;
    unsigned node = 0;
    // Points into a node's receive or transmit vector, so it holds only until the next push_back
    // there. Mapping elements arrive before the next PDO begins, which keeps it valid while it is
    // used.
    Pdo* pdo = nullptr;
};

// Takes hexadecimal only with a lower-case 0x prefix and everything else as decimal, so "0x1400"
// gives 5120 and "010" gives 10, not the octal 8.
unsigned number(const char* text) {
    return static_cast<unsigned>(std::strtoul(text, nullptr, std::strncmp(text, "0x", 2) == 0 ? 16 : 10));
}

// Expat passes the attributes as name, value, name, value and ends the array with a null pointer,
// hence the step of two. Returns null when the name is absent.
const char* attribute(const XML_Char** attributes, const char* name) {
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        if (std::strcmp(attributes[i], name) == 0) {
            return attributes[i + 1];
        }
    }
    return nullptr;
}

// An element counts only at its own depth: network at 0, master or slave at 1, the PDOs at 2,
// mapping at 3. Other elements store nothing but still raise the depth, so that onEnd's decrement
// balances.
void XMLCALL onStart(void* data, const XML_Char* name, const XML_Char** attributes) {
    auto* p = static_cast<Parsed*>(data);
    const std::string element = name;
    if (p->depth == 0 && element == "network") {
        p->version = attribute(attributes, "version") ? attribute(attributes, "version") : "";
    } else if (p->depth == 1 && (element == "master" || element == "slave")) {
        p->node = number(attribute(attributes, "nodeId"));
        // Has to come before the operator[] below, which creates the node and would make the count
        // 1 every time.
        EXPECT_EQ(0u, p->nodes.count(p->node)) << "node " << p->node << " twice";
        p->nodes[p->node].master = element == "master";
    } else if (p->depth == 2 && (element == "receivePDO" || element == "transmitPDO")) {
        const bool receive = element == "receivePDO";
        std::vector<Pdo>& list = receive ? p->nodes[p->node].receive : p->nodes[p->node].transmit;
        Pdo pdo;
        // Turns the communication object's index into a PDO number counted from 1: 0x1400 - 0x13FF
        // = 1 for receive, 0x1800 - 0x17FF = 1 for transmit.
        pdo.number = number(attribute(attributes, "objectIndex")) - (receive ? 0x13FF : 0x17FF);
        pdo.cobId = number(attribute(attributes, "cobIdentifier"));
        pdo.transmissionType = number(attribute(attributes, "transmissionType"));
        list.push_back(pdo);
        p->pdo = &list.back();
    } else if (p->depth == 3 && element == "mapping") {
        // The mapping subindexes must run 1, 2, 3 without a gap: with two entries stored, the next
        // must carry 3.
        EXPECT_EQ(p->pdo->entries.size() + 1, number(attribute(attributes, "subIndex")));
        p->pdo->entries.push_back({number(attribute(attributes, "objectIndex")),
                                   number(attribute(attributes, "objectSubIndex")),
                                   number(attribute(attributes, "objectSizeInBits"))});
    }
    ++p->depth;
}

void XMLCALL onEnd(void* data, const XML_Char*) { --static_cast<Parsed*>(data)->depth; }

Parsed parse(const std::string& text) {
    Parsed parsed;
    XML_Parser parser = XML_ParserCreate(nullptr);
    XML_SetUserData(parser, &parsed);
    XML_SetElementHandler(parser, onStart, onEnd);
    // The last argument marks the text as complete, so a document that breaks off is an error too.
    // After a failure the test is marked failed and the nodes collected so far are still returned.
    EXPECT_EQ(XML_STATUS_OK, XML_Parse(parser, text.data(), static_cast<int>(text.size()), 1))
        << XML_ErrorString(XML_GetErrorCode(parser));
    XML_ParserFree(parser);
    return parsed;
}

// The process-image subindexes of a generator with n modules: the master
// DSP's A580 and A480 01..06, module m's A580 07+10(m-1).. and A480
// 07+7(m-1).., supply m's A580 57+4(m-1)..
std::set<std::pair<unsigned, unsigned>> fittedImage(int n) {
    std::set<std::pair<unsigned, unsigned>> image;
    for (unsigned s = 1; s <= 6; ++s) {
        image.insert({0xA580, s});
        image.insert({0xA480, s});
    }
    for (int m = 1; m <= n; ++m) {
        for (int k = 0; k < 10; ++k) {
            image.insert({0xA580, 0x07 + 10 * (m - 1) + k});
        }
        for (int k = 0; k < 7; ++k) {
            image.insert({0xA480, 0x07 + 7 * (m - 1) + k});
        }
        for (int p = 0; p < 4; ++p) {
            image.insert({0xA580, 0x57 + 4 * (m - 1) + p});
        }
    }
    return image;
}

TEST(ModuleConfigurationFiles, EachPowerAssignsItsNodesAndPairsEveryTransmitPdo) {
    for (int n = 1; n <= 8; ++n) {
        SCOPED_TRACE(n);
        EXPECT_EQ("qr77_" + std::to_string(12 * n) + "kw.xml", GeneratorConfigFiles_assignmentName(n));
        const Parsed parsed = parse(GeneratorConfigFiles_assignmentList(n));
        EXPECT_EQ("0.1", parsed.version);
        // Node 1 is the master and node 2 is there at every power; module m adds nodes 9 + m and
        // 19 + m, so n = 8 reaches 17 and 27.
        std::set<unsigned> expectedNodes = {1, 2};
        for (int m = 1; m <= n; ++m) {
            expectedNodes.insert(9 + m);
            expectedNodes.insert(19 + m);
        }
        std::set<unsigned> nodes;
        for (const auto& node : parsed.nodes) {
            nodes.insert(node.first);
            EXPECT_EQ(node.first == 1, node.second.master) << node.first;
        }
        EXPECT_EQ(expectedNodes, nodes);
        const Node& master = parsed.nodes.at(1);
        EXPECT_TRUE(master.transmit.empty());

        // master receive PDOs: numbered 1.., on exactly the fitted process image
        std::map<unsigned, const Pdo*> masterByCobId;
        std::set<std::pair<unsigned, unsigned>> image;
        unsigned expectedNumber = 1;
        for (const Pdo& pdo : master.receive) {
            EXPECT_EQ(expectedNumber++, pdo.number);
            EXPECT_EQ(0u, masterByCobId.count(pdo.cobId)) << std::hex << pdo.cobId;
            masterByCobId[pdo.cobId] = &pdo;
            unsigned bits = 0;
            for (const Entry& e : pdo.entries) {
                EXPECT_EQ(e.object == 0xA580 ? 16u : 8u, e.bits);
                // The insert reports false for a pair already present, so two PDOs writing the
                // same process-image subindex fail here.
                EXPECT_TRUE(image.insert({e.object, e.subindex}).second) << std::hex << e.object << "/" << e.subindex;
                bits += e.bits;
            }
            // A CAN frame carries at most 8 data bytes, for example four 16-bit entries.
            EXPECT_LE(bits, 64u);
        }
        EXPECT_EQ(fittedImage(n), image);

        // every slave transmit PDO has its master partner of the same COB-ID and sizes
        std::size_t paired = 0;
        for (const auto& node : parsed.nodes) {
            if (node.second.master) {
                continue;
            }
            EXPECT_TRUE(node.second.receive.empty());
            EXPECT_FALSE(node.second.transmit.empty()) << node.first;
            for (const Pdo& pdo : node.second.transmit) {
                // The low seven bits of the COB-ID hold the sender's node id: 0x18A & 0x7F = 10.
                EXPECT_EQ(node.first, pdo.cobId & 0x7F);
                // Must stop the test, since operator[] below would insert a null pointer for an
                // unknown COB-ID and the next line would dereference it.
                ASSERT_EQ(1u, masterByCobId.count(pdo.cobId)) << std::hex << pdo.cobId;
                const Pdo& partner = *masterByCobId[pdo.cobId];
                EXPECT_EQ(pdo.transmissionType, partner.transmissionType);
                ASSERT_EQ(partner.entries.size(), pdo.entries.size());
                for (std::size_t i = 0; i < pdo.entries.size(); ++i) {
                    EXPECT_EQ(partner.entries[i].bits, pdo.entries[i].bits);
                }
                ++paired;
            }
        }
        // Closes the other direction: a master receive PDO that no slave sends leaves paired below
        // the number of receive PDOs.
        EXPECT_EQ(master.receive.size(), paired);
    }
    EXPECT_TRUE(GeneratorConfigFiles_assignmentList(0).empty());
    EXPECT_TRUE(GeneratorConfigFiles_assignmentList(9).empty());
}

TEST(ModuleConfigurationFiles, ObjectsFilesLoadAndHoldEveryMappedObject) {
    TestBoardRoot root;
    const std::string config = root.dir() + "/opt/ZQ/prog/config";
    const std::string objects = root.dir() + "/sim";
    ASSERT_EQ(0, GeneratorConfigFiles_write(config, objects));
    for (int n = 1; n <= 8; ++n) {
        EXPECT_TRUE(fs::exists(config + "/" + GeneratorConfigFiles_assignmentName(n)));
    }
    // the objects every SDO row reaches, by node: (object, subindex) -> bytes
    std::map<int, std::map<std::pair<unsigned, unsigned>, std::size_t>> reached;
    const GeneratorDictionaryTable table = GeneratorParameterDictionary_table();
    for (std::size_t i = 0; i < table.count; ++i) {
        const ParameterDefinition& row = table.rows[i];
        unsigned line = 0, node = 0, object = 0, subindex = 0;
        char type[32] = {};
        if (row.mapping == nullptr || row.remoteMode != 0 ||
            std::sscanf(row.mapping, "cop://%u/%u/%x/%x/%31s", &line, &node, &object, &subindex, type) != 5) {
            continue;
        }
        const std::string name = type;
        // Any type name other than Unsigned32 and Unsigned16 counts as one byte.
        const std::size_t bytes = name == "Unsigned32" ? 4 : name == "Unsigned16" ? 2 : 1;
        reached[static_cast<int>(node)][{object, subindex}] = bytes;
    }
    std::vector<int> nodes = {2};
    for (int m = 1; m <= 8; ++m) {
        nodes.push_back(9 + m);
        nodes.push_back(19 + m);
    }
    // Seventeen nodes: 2, 10 to 17 and 20 to 27. A differing number of nodes reached by the table
    // ends the test before any file is loaded.
    ASSERT_EQ(nodes.size(), reached.size());
    for (int node : nodes) {
        SCOPED_TRACE(node);
        SimCoDictionary dictionary;
        std::string error;
        ASSERT_EQ(0, simCoLoadObjects(objects + "/" + GeneratorConfigFiles_objectsName(node), static_cast<std::uint8_t>(node),
                                      &dictionary, &error))
            << error;
        for (const auto& object : reached[node]) {
            const auto found = dictionary.find(simCoKey(static_cast<std::uint16_t>(object.first.first),
                                                        static_cast<std::uint8_t>(object.first.second)));
            // Ends the test on a missing object, because the size check below dereferences the
            // iterator.
            ASSERT_NE(dictionary.end(), found) << std::hex << object.first.first << "/" << object.first.second;
            EXPECT_EQ(object.second, simCoTypeSize(found->second.type));
        }
        // the first transmit PDO is enabled on its default COB-ID
        EXPECT_EQ(0x180u + node, simCoGetUnsigned(dictionary, 0x1800, 1));
    }
    // Node 3 is none of the seventeen slaves, so no objects text is made for it.
    EXPECT_TRUE(GeneratorConfigFiles_slaveObjects(3).empty());
}

}  // namespace
