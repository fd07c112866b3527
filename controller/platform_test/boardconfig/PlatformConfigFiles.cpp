/*
 * Derives the CANopen set-up of both CAN lines from the mapped rows of the platform's parameter
 * dictionary: an assignment list in XML and an object list for the simulated slave of each line.
 * Both texts start from rowsOf(), which sorts a line's rows by direction, and pdosOf(), which
 * packs them into PDOs. Because they share these steps, the PDO numbers, COB-IDs and object
 * indexes in one text match those in the other. PlatformConfigFiles_write() produces all the texts
 * and stores them; no state is kept between calls.
 */
#include "platform_test/boardconfig/PlatformConfigFiles.h"

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>
#include <utility>
#include <vector>

#include "base/CDataType.h"
#include "model/CParameter.h"
#include "platform_test/dictionary/PlatformParameterDictionary.h"
#include "update/CCANopenAssignmentList.h"
#include "update/CCANopenMasterNode.h"
#include "update/CCANopenPdo.h"

namespace {

constexpr int kPdoBits = 64;
constexpr int kPredefinedPdos = 4;
constexpr std::uint32_t kSlaveTransmitCobBase[kPredefinedPdos] = {0x180, 0x280, 0x380, 0x480};
constexpr std::uint32_t kSlaveReceiveCobBase[kPredefinedPdos] = {0x200, 0x300, 0x400, 0x500};
// PDOs past the fourth cannot use base plus node id, as those four bases are taken, so they are
// put at base + 0x40 and up.
constexpr std::uint32_t kExtraCobOffset = 0x40;  // above every node id of these lines
constexpr unsigned kTransmissionType = kCANopenPdoDefaultType;
constexpr unsigned kIdentityEntries = 4;  // vendor, product code, revision, serial number

// One value of a row bound on the line: the controller's (master) object and its size.
struct BoundValue {
    unsigned object;
    unsigned subindex;
    int dataType;  // UINT8, UINT16 or UINT32
};

// The order of the values is their order in the frame: pdoElement() numbers the mapping entries
// from it.
struct Pdo {
    std::uint32_t cobId;
    std::vector<BoundValue> values;
};

// What the dictionary binds on one line.
struct LineRows {
    std::vector<BoundValue> received;  // remote mode 1 on the controller's node: master receive PDOs
    std::vector<BoundValue> sent;      // remote mode 0 on the controller's node: master transmit PDOs
    std::vector<std::pair<BoundValue, std::string>> slaveObjects;  // rows on the slave: object and default
};

// The type name at the end of the mapping text is not kept, since sizes come from the row's own
// data type.
struct Mapping {
    unsigned line = 0;
    unsigned node = 0;
    unsigned object = 0;
    unsigned subindex = 0;
};

// "cop://line/node/object(hex)/subindex(hex)/TypeName"; false when it is not of that form.
bool parseMapping(const char* text, Mapping* out) {
    char type[32];
    return text != nullptr && std::sscanf(text, "cop://%u/%u/%x/%x/%31s", &out->line, &out->node, &out->object,
                                          &out->subindex, type) == 5;
}

std::uint8_t ownNodeOf(int line) {
    return line == kPlatformModuleCanLine ? kPlatformModuleSopNode : kPlatformProcessDataNode;
}

LineRows rowsOf(int line) {
    LineRows rows;
    const PlatformDictionaryTable table = PlatformParameterDictionary_table();
    for (std::size_t i = 0; i < table.count; ++i) {
        const ParameterDefinition& row = table.rows[i];
        Mapping mapping;
        // Rows without a mapping and rows of the other line are left out here, so one pass over
        // the table serves one line.
        if (!parseMapping(row.mapping, &mapping) || mapping.line != static_cast<unsigned>(line)) {
            continue;
        }
        const BoundValue value{mapping.object, mapping.subindex, row.dataType};
        // A node other than the controller's own is taken as the slave, whatever the row's remote
        // mode. Such rows become plain objects and enter no PDO; without a default they start at
        // "0".
        if (mapping.node != ownNodeOf(line)) {
            rows.slaveObjects.emplace_back(value, row.defaultValue == nullptr ? "0" : row.defaultValue);
        } else if (row.remoteMode == eRemoteNetworkVariable) {
            rows.received.push_back(value);
        } else {
            // Every remote mode other than eRemoteNetworkVariable ends up here, as a value the
            // controller sends.
            rows.sent.push_back(value);
        }
    }
    // PDOs are filled in this order, so sorting by object and then sub-index makes the layout
    // independent of the order of the dictionary's rows. Changing the comparison moves values to
    // other PDOs in both texts.
    auto byObject = [](const BoundValue& a, const BoundValue& b) {
        return a.object != b.object ? a.object < b.object : a.subindex < b.subindex;
    };
    std::sort(rows.received.begin(), rows.received.end(), byObject);
    std::sort(rows.sent.begin(), rows.sent.end(), byObject);
    return rows;
}

int bitsOf(int dataType) {
    switch (dataType) {
    case UINT8: return 8;
    case UINT16: return 16;
    // Any type other than UINT8 and UINT16 counts as 32 bits; coTypeName() makes the same choice
    // and must stay in step.
    default: return 32;
    }
}

std::uint32_t cobIdOf(const std::uint32_t (&bases)[kPredefinedPdos], std::size_t n, int node) {
    // The bases are used in turn. With the transmit bases and node 5, PDO 0 gets 0x185 and PDO 3
    // gets 0x485; PDO 4 starts the second round at 0x180 + 0x40 + 0 = 0x1C0, and PDO 8 the third
    // at 0x1C1. From PDO 4 on, the node id no longer enters.
    const std::uint32_t base = bases[n % kPredefinedPdos];
    return n < kPredefinedPdos ? base + static_cast<std::uint32_t>(node)
                               : base + kExtraCobOffset + static_cast<std::uint32_t>(n / kPredefinedPdos - 1);
}

// The values in PDOs of at most 64 bits, in order.
std::vector<Pdo> pdosOf(const std::vector<BoundValue>& values, const std::uint32_t (&bases)[kPredefinedPdos],
                        int node) {
    std::vector<Pdo> pdos;
    // Starting as if a PDO were full makes the first value open one, so back() below is not
    // reached on an empty vector. Without values the result has no PDOs.
    int used = kPdoBits;
    for (const BoundValue& value : values) {
        // A value is not split over two PDOs. After three UINT16 values (48 bits) a UINT32 would
        // make 80, so it opens the next PDO and 16 bits of the former stay unused.
        if (used + bitsOf(value.dataType) > kPdoBits) {
            // The size before the push is the zero-based number of the new PDO, which selects its
            // COB-ID.
            pdos.push_back({cobIdOf(bases, pdos.size(), node), {}});
            used = 0;
        }
        pdos.back().values.push_back(value);
        used += bitsOf(value.dataType);
    }
    return pdos;
}

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

std::string cobText(std::uint32_t cobId) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%03X", static_cast<unsigned>(cobId));
    return text;
}

// The attribute lines of a start tag, each on its own line.
void startTag(std::ostringstream& out, const std::string& tabs, const std::string& element,
              const std::vector<std::pair<std::string, std::string>>& attributes, bool empty = false) {
    // The 2 stands for the "<" and the space after the element name, so that later attributes line
    // up under the first. The tag is opened and closed inside the loop: with no attributes nothing
    // is written.
    const std::string indent = tabs + std::string(element.size() + 2, ' ');
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        out << (i == 0 ? tabs + "<" + element + " " : indent) << attributes[i].first << "=\"" << attributes[i].second
            << "\"";
        if (i + 1 == attributes.size()) {
            out << (empty ? " />" : ">");
        }
        out << "\n";
    }
}

// masterSide: the values as the controller's objects; else as the slave's.
void pdoElement(std::ostringstream& out, bool receive, std::size_t n, const Pdo& pdo, bool masterSide) {
    // The direction is that of the node whose element is being written, so the same PDO is written
    // once as received and once as transmitted. It selects both the element name and the range of
    // communication objects, to which n is added.
    const char* element = receive ? "receivePDO" : "transmitPDO";
    const unsigned base = receive ? kCANopenRxPdoCommBase : kCANopenTxPdoCommBase;
    startTag(out, "\t\t", element,
             {{"objectIndex", hex(base + static_cast<unsigned>(n))},
              {"cobIdentifier", cobText(pdo.cobId)},
              {"transmissionType", std::to_string(kTransmissionType)}});
    // Mapping entries count from 1, because sub-index 0 of a mapping object holds their number.
    unsigned subIndex = 1;
    for (const BoundValue& value : pdo.values) {
        // The rows carry the controller's objects, and the slave keeps the same value a fixed
        // offset lower. With the 0x8000 named in the objects file's heading, 0xA000 at the master
        // is 0x2000 at the slave.
        const unsigned object = masterSide ? value.object : value.object - kPlatformSlaveObjectOffset;
        startTag(out, "\t\t\t", "mapping",
                 {{"subIndex", hex(subIndex++)}, {"objectIndex", hex(object)}, {"objectSubIndex", hex(value.subindex)},
                  {"objectSizeInBits", std::to_string(bitsOf(value.dataType))}},
                 true);
    }
    out << "\t\t</" << element << ">\n";
}

const char* coTypeName(int dataType) {
    switch (dataType) {
    case UINT8: return "UNSIGNED8";
    case UINT16: return "UNSIGNED16";
    default: return "UNSIGNED32";
    }
}

bool validLine(int line) { return line == kPlatformSystemCanLine || line == kPlatformModuleCanLine; }

}  // namespace

std::string PlatformConfigFiles_assignmentName(int line) {
    return line == kPlatformModuleCanLine ? "network2.xml" : "network.xml";
}

// Returns 0 for a line that is neither of the two.
int PlatformConfigFiles_slaveNode(int line) {
    if (!validLine(line)) {
        return 0;
    }
    return line == kPlatformModuleCanLine ? kPlatformModuleCanSlaveNode : kPlatformSystemCanSlaveNode;
}

// An unknown line gives an empty string, not an empty network.
std::string PlatformConfigFiles_assignmentList(int line) {
    if (!validLine(line)) {
        return std::string();
    }
    const int slave = PlatformConfigFiles_slaveNode(line);
    const LineRows rows = rowsOf(line);
    // What the master receives the slave transmits, so these PDOs take the slave's transmit
    // COB-IDs, and the sent values its receive ones. Both use the slave's node id, not the
    // controller's.
    const std::vector<Pdo> toMaster = pdosOf(rows.received, kSlaveTransmitCobBase, slave);
    const std::vector<Pdo> toSlave = pdosOf(rows.sent, kSlaveReceiveCobBase, slave);
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
    out << "<!-- CANopen Slave Assigment List (according to ZQ SystemCAN specification) -->\n";
    out << "<network line=\"" << line << "\"\n";
    // A fixed date keeps the text identical for as long as the dictionary is.
    out << "         date=\"2026-01-01 00:00:00 UTC\"\n";
    out << "         version=\"" << kCANopenAssignmentVersion << "\">\n";
    startTag(out, "\t", "master",
             {{"nodeId", std::to_string(ownNodeOf(line))}, {"deviceType", "0x0"}, {"deviceTypeZQ", "0x0"},
              {"vendorID", "0x0"}, {"productCode", "0x0"}, {"revisionNumber", "0x0"}, {"serialNumber", "0x0"},
              {"startupConfiguration", "0x0"}, {"heartbeatTime", "0"}, {"syncCyclePeriod", "0"}});
    for (std::size_t n = 0; n < toMaster.size(); ++n) {
        pdoElement(out, true, n, toMaster[n], true);
    }
    for (std::size_t n = 0; n < toSlave.size(); ++n) {
        pdoElement(out, false, n, toSlave[n], true);
    }
    out << "\t</master>\n";
    startTag(out, "\t", "slave",
             {{"nodeId", std::to_string(slave)}, {"deviceType", "0x0"}, {"deviceTypeZQ", "0x0"},
              {"vendorID", "0x0"}, {"productCode", "0x0"}, {"revisionNumber", "0x0"}, {"serialNumber", "0x0"},
              {"nmtOptional", "no"}, {"nmtKeepAlive", "no"},
              {"heartbeatTime", std::to_string(kPlatformSlaveHeartbeatMs)}, {"storeParameters", "0"},
              {"restoreDefaultParameters", "0"}, {"verifyConfiguration", "no"}, {"sdoBlockTransfer", "yes"},
              {"pdoParameters", "modified"}, {"pdoMapping", "modified"}});
    // The slave's part mirrors the master's: same PDOs, numbers and COB-IDs, with the direction
    // turned round and the objects shifted to the slave's. A PDO given to only one side would have
    // no partner.
    for (std::size_t n = 0; n < toSlave.size(); ++n) {
        pdoElement(out, true, n, toSlave[n], false);
    }
    for (std::size_t n = 0; n < toMaster.size(); ++n) {
        pdoElement(out, false, n, toMaster[n], false);
    }
    out << "\t</slave>\n";
    out << "</network>\n";
    return out.str();
}

std::string PlatformConfigFiles_objectsName(int line) {
    return "node" + std::to_string(PlatformConfigFiles_slaveNode(line)) + ".objects";
}

std::string PlatformConfigFiles_slaveObjects(int line) {
    if (!validLine(line)) {
        return std::string();
    }
    const int slave = PlatformConfigFiles_slaveNode(line);
    const LineRows rows = rowsOf(line);
    // object -> subindex -> line of the file
    std::map<unsigned, std::map<unsigned, std::string>> objects;
    // A second put() for the same object and sub-index replaces the first, so the order of the
    // calls below decides which line stays.
    auto put = [&objects](unsigned object, unsigned sub, const char* type, const char* access,
                          const std::string& value) {
        char text[96];
        std::snprintf(text, sizeof text, "0x%04X %u %s %s %s", object, sub, type, access, value.c_str());
        objects[object][sub] = text;
    };
    put(kCANopenObjDeviceType, 0, "UNSIGNED32", "ro", "0");
    put(kCANopenObjProducerHeartbeat, 0, "UNSIGNED16", "rw", std::to_string(kPlatformSlaveHeartbeatMs));
    // The identity the network manager checks: the ZQ device type and the
    // identity object, all taken as the node reports them (the list gives 0).
    put(kCANopenObjDeviceTypeZQ, 0, "UNSIGNED32", "ro", "0");
    // Only the entries are put here; sub-index 0 is added further down, once the highest entry is
    // known.
    for (unsigned sub = 1; sub <= kIdentityEntries; ++sub) {
        put(kCANopenObjIdentity, sub, "UNSIGNED32", "ro", "0");
    }
    put(kCANopenObjConsumerHeartbeat, 1, "UNSIGNED32", "rw", "0");
    for (const auto& entry : rows.slaveObjects) {
        put(entry.first.object, entry.first.subindex, coTypeName(entry.first.dataType), "rw", entry.second);
    }
    // Values carried in PDOs start at 0 on the slave, and their row's default is not used, unlike
    // the slave's own rows above.
    for (const std::vector<BoundValue>* values : {&rows.received, &rows.sent}) {
        for (const BoundValue& value : *values) {
            put(value.object - kPlatformSlaveObjectOffset, value.subindex, coTypeName(value.dataType), "rw", "0");
        }
    }
    // Sub-index 0 of an object with entries counts them.
    for (auto& entry : objects) {
        // Objects that already have a sub-index 0, such as the device type, keep it. For the
        // others the value is the highest sub-index: the identity object with entries 1 to 4 gets
        // 4, and entries 1 and 3 alone would give 3.
        if (entry.second.count(0) == 0) {
            char text[64];
            std::snprintf(text, sizeof text, "0x%04X 0 UNSIGNED8 ro %u", entry.first, entry.second.rbegin()->first);
            entry.second[0] = text;
        }
    }
    // The PDOs exist, invalid and unmapped: the network manager sets them up
    // from the assignment list.
    auto pdoObjects = [&put](unsigned communication, unsigned mapping, std::uint32_t cobId, bool transmit) {
        // The highest sub-index the object has: 5 for a transmit PDO, whose sub-index 4 is not
        // put, and 2 for a receive PDO, which has only the COB-ID and the transmission type.
        put(communication, 0, "UNSIGNED8", "ro", transmit ? "5" : "2");
        // The COB-ID is already the final one, but the invalid bit keeps the PDO switched off
        // until it is configured.
        put(communication, 1, "UNSIGNED32", "rw", hex(kCANopenPdoInvalid | cobId));
        put(communication, 2, "UNSIGNED8", "rw", std::to_string(kTransmissionType));
        if (transmit) {
            put(communication, 3, "UNSIGNED16", "rw", "0");
            put(communication, 5, "UNSIGNED16", "rw", "0");
        }
        // A count of 0 means nothing is mapped. All entries are still listed, so that each of them
        // exists when the mapping is written.
        put(mapping, 0, "UNSIGNED8", "rw", "0");
        for (unsigned sub = 1; sub <= kCANopenPdoMappings; ++sub) {
            put(mapping, sub, "UNSIGNED32", "rw", "0");
        }
    };
    // These must be the same pdosOf() calls as in PlatformConfigFiles_assignmentList(), or the
    // list would name PDOs this node does not have.
    const std::vector<Pdo> sends = pdosOf(rows.received, kSlaveTransmitCobBase, slave);
    for (std::size_t n = 0; n < sends.size(); ++n) {
        pdoObjects(kCANopenTxPdoCommBase + static_cast<unsigned>(n), kCANopenTxPdoMapBase + static_cast<unsigned>(n),
                   sends[n].cobId, true);
    }
    const std::vector<Pdo> receives = pdosOf(rows.sent, kSlaveReceiveCobBase, slave);
    for (std::size_t n = 0; n < receives.size(); ++n) {
        pdoObjects(kCANopenRxPdoCommBase + static_cast<unsigned>(n), kCANopenRxPdoMapBase + static_cast<unsigned>(n),
                   receives[n].cobId, false);
    }
    std::ostringstream out;
    out << "# canopen-slave-sim objects of node " << slave << " on CAN line " << line << " of ctrl_platform\n";
    out << "# values: the controller's process-image object - 0x8000, same sub-index and size\n";
    // The nested maps give ascending objects and, within each, ascending sub-indexes, whatever the
    // order of the put() calls.
    for (const auto& entry : objects) {
        for (const auto& text : entry.second) {
            out << text.second << "\n";
        }
    }
    return out.str();
}

// Returns 0 when all is written and 1 at the first failure, after a message on stderr. Files
// written before the failure stay in place.
int PlatformConfigFiles_write(const std::string& configDir, const std::string& objectsDir) {
    std::error_code error;
    for (const std::string& dir : {configDir, objectsDir}) {
        std::filesystem::create_directories(dir, error);
        // A folder that already exists sets no error, so writing again into the same folders
        // replaces the files.
        if (error) {
            std::fprintf(stderr, "PlatformConfigFiles: cannot create %s: %s\n", dir.c_str(), error.message().c_str());
            return 1;
        }
    }
    auto writeFile = [](const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        // Closing before the check flushes the buffer, so a write that fails only then, as on a
        // full disk, is reported too.
        out.close();
        if (!out) {
            std::fprintf(stderr, "PlatformConfigFiles: cannot write %s\n", path.c_str());
            return false;
        }
        return true;
    };
    for (int line : {int{kPlatformSystemCanLine}, int{kPlatformModuleCanLine}}) {
        if (!writeFile(configDir + "/" + PlatformConfigFiles_assignmentName(line),
                       PlatformConfigFiles_assignmentList(line)) ||
            !writeFile(objectsDir + "/" + PlatformConfigFiles_objectsName(line),
                       PlatformConfigFiles_slaveObjects(line))) {
            return 1;
        }
    }
    return 0;
}
