/*
 * Builds two matching descriptions of the simulated CAN network from the device families' tables:
 * the XML assignment list for a given number of modules, and a text list of objects for each slave
 * node. Both take their PDOs from transmitPdos, so what a slave is said to send and what its
 * simulator sends have the same split and order. The text is put together in memory by functions
 * that return an empty string for an unknown module count or node; GeneratorConfigFiles_write is
 * the one place that touches the disk. No state is kept between calls.
 */
#include "generator/GeneratorConfigFiles.h"

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <sstream>
#include <system_error>
#include <vector>

#include "base/CDataType.h"
#include "generator/GeneratorDeviceFamilies.h"
#include "sim/SimDspLogging.h"
#include "update/CCANopenMasterNode.h"

namespace {

constexpr int kPdoBits = 64;
constexpr int kMaxTransmitPdos = 4;
// The base for the first to fourth transmit PDO of a slave; the node number is added. Node 10
// sends its first PDO as 0x18A.
constexpr std::uint32_t kTransmitPdoCobIdBase[kMaxTransmitPdos] = {0x180, 0x280, 0x380, 0x480};
constexpr unsigned kTransmissionType = 255;
constexpr std::uint16_t kReceivePdoObject = 0x1400;
constexpr std::uint16_t kTransmitPdoObject = 0x1800;
constexpr std::uint16_t kTransmitMappingObject = 0x1A00;
constexpr unsigned kHeartbeatMs = 500;
// Entries of the identity object: vendor, product code, revision, serial number.
constexpr unsigned kIdentityEntries = 4;
constexpr int kModuleKilowatts = 12;

// One PDO as both sides see it: cobId already contains the node number, and the order of values is
// the order of the mapping entries.
struct Pdo {
    std::uint32_t cobId;
    std::vector<GeneratorProcessValue> values;
};

// Process values are either UINT16 or SINT8, so whatever is not UINT16 takes 8 bits.
int bitsOf(const GeneratorProcessValue& value) { return value.dataType == UINT16 ? 16 : 8; }

// The values of a slave in transmit PDOs of at most 64 bits each, in order.
std::vector<Pdo> transmitPdos(const GeneratorSlave& slave) {
    std::vector<Pdo> pdos;
    // Starting as full makes the first value open the first PDO, and a slave without values gets
    // none.
    int used = kPdoBits;
    for (const GeneratorProcessValue& value : slave.values) {
        // Values are never reordered to fill gaps, so a value that does not fit opens the next
        // PDO. The master DSP's 12 values take 64, 64 and 16 bits in three PDOs. A module DSP's 17
        // take 64, 64, 56 and 32 bits: its third closes at 56 because another 16 would make 72. A
        // supply's four values fill one.
        if (used + bitsOf(value) > kPdoBits) {
            if (pdos.size() == kMaxTransmitPdos) {
                break;  // the families' values fit four PDOs; more is never sent
            }
            pdos.push_back({kTransmitPdoCobIdBase[pdos.size()] + slave.nodeId, {}});
            used = 0;
        }
        pdos.back().values.push_back(value);
        used += bitsOf(value);
    }
    return pdos;
}

std::string hex(unsigned value) {
    char text[16];
    std::snprintf(text, sizeof text, "0x%X", value);
    return text;
}

// The attribute lines of a start tag, each on its own line; the first
// after the element name, the others indented by indent.
void startTag(std::ostringstream& out, const std::string& tabs, const std::string& element,
              const std::vector<std::pair<std::string, std::string>>& attributes, bool empty = false) {
    // The width of "<", the name and one blank, so the attributes stand below each other: 7
    // columns for "slave".
    const std::string indent = tabs + std::string(element.size() + 2, ' ');
    for (std::size_t i = 0; i < attributes.size(); ++i) {
        out << (i == 0 ? tabs + "<" + element + " " : indent) << attributes[i].first << "=\"" << attributes[i].second
            << "\"";
        // Without the empty flag the element stays open, and the caller writes the end tag.
        if (i + 1 == attributes.size()) {
            out << (empty ? " />" : ">");
        }
        out << "\n";
    }
}

void mappingElement(std::ostringstream& out, unsigned subIndex, unsigned object, unsigned objectSub, unsigned bits) {
    startTag(out, "\t\t\t", "mapping",
             {{"subIndex", hex(subIndex)}, {"objectIndex", hex(object)}, {"objectSubIndex", hex(objectSub)},
              {"objectSizeInBits", std::to_string(bits)}},
             true);
}

// Writes the same PDO from either end. masterSide selects the process-image object (A580/A480) as
// the target of a value, otherwise the slave's own object (0x2000/0x2001); sizes and order are
// equal on both sides, as the bytes on the bus require.
void pdoElement(std::ostringstream& out, bool receive, unsigned number, const Pdo& pdo, bool masterSide) {
    const char* element = receive ? "receivePDO" : "transmitPDO";
    // number counts from 1 while the objects count from 0x1400 or 0x1800, hence the minus 1.
    startTag(out, "\t\t", element,
             {{"objectIndex", hex((receive ? kReceivePdoObject : kTransmitPdoObject) + number - 1)},
              {"cobIdentifier", [&] {
                   char text[16];
                   std::snprintf(text, sizeof text, "0x%03X", static_cast<unsigned>(pdo.cobId));
                   return std::string(text);
               }()},
              {"transmissionType", std::to_string(kTransmissionType)}});
    // Mapping entries start at subindex 1; subindex 0 of a CANopen mapping object holds their
    // number.
    unsigned subIndex = 1;
    for (const GeneratorProcessValue& value : pdo.values) {
        if (masterSide) {
            mappingElement(out, subIndex++, value.masterObject, value.masterSubindex, bitsOf(value));
        } else {
            mappingElement(out, subIndex++, value.slaveObject, value.slaveSubindex, bitsOf(value));
        }
    }
    out << "\t\t</" << element << ">\n";
}

// Turns a data type number into the type name written to the objects file; a type not listed is
// written as UNSIGNED8.
const char* coTypeName(int type) {
    switch (type) {
    case UINT8: return "UNSIGNED8";
    case UINT16: return "UNSIGNED16";
    case UINT32: return "UNSIGNED32";
    case SINT8: return "INTEGER8";
    default: return "UNSIGNED8";
    }
}

// The result points into the given vector, so the caller must keep that vector alive while using
// it.
const GeneratorSlave* findSlave(const std::vector<GeneratorSlave>& slaves, int nodeId) {
    for (const GeneratorSlave& slave : slaves) {
        if (slave.nodeId == nodeId) {
            return &slave;
        }
    }
    return nullptr;
}

}  // namespace

std::string GeneratorConfigFiles_assignmentName(int modules) {
    return "qr77_" + std::to_string(kModuleKilowatts * modules) + "kw.xml";
}

std::string GeneratorConfigFiles_assignmentList(int modules) {
    const std::vector<GeneratorSlave> slaves = GeneratorDeviceFamilies_slaves(modules);
    // An empty slave list means that modules is outside 1..8.
    if (slaves.empty()) {
        return std::string();
    }
    std::ostringstream out;
    out << "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n";
    out << "<!-- CANopen Slave Assigment List (according to ZQ SystemCAN specification) -->\n";
    out << "<network line=\"" << static_cast<unsigned>(kSystemCanLine) << "\"\n";
    // A fixed date, so that the same tables always give the same text.
    out << "         date=\"2026-01-01 00:00:00 UTC\"\n";
    out << "         version=\"0.1\">\n";
    // The master: node 1, one receive PDO per slave transmit PDO, in node order.
    startTag(out, "\t", "master",
             {{"nodeId", std::to_string(kSystemCanMasterNode)}, {"deviceType", "0x0"}, {"deviceTypeZQ", "0x0"},
              {"vendorID", "0x0"}, {"productCode", "0x0"}, {"revisionNumber", "0x0"}, {"serialNumber", "0x0"},
              {"startupConfiguration", "0x0"}, {"heartbeatTime", "0"}, {"syncCyclePeriod", "0"}});
    // Runs on over all slaves, as the receive PDOs share one master. One module gives 3 + 4 + 1 =
    // 8 of them (0x1400..0x1407), eight modules give 3 + 32 + 8 = 43 (up to 0x142A).
    unsigned number = 1;
    for (const GeneratorSlave& slave : slaves) {
        for (const Pdo& pdo : transmitPdos(slave)) {
            pdoElement(out, true, number++, pdo, true);
        }
    }
    out << "\t</master>\n";
    for (const GeneratorSlave& slave : slaves) {
        startTag(out, "\t", "slave",
                 {{"nodeId", std::to_string(slave.nodeId)}, {"deviceType", "0x0"}, {"deviceTypeZQ", "0x0"},
                  {"vendorID", "0x0"}, {"productCode", "0x0"}, {"revisionNumber", "0x0"}, {"serialNumber", "0x0"},
                  {"nmtOptional", "no"}, {"nmtKeepAlive", "no"}, {"heartbeatTime", std::to_string(kHeartbeatMs)},
                  {"storeParameters", "0"}, {"restoreDefaultParameters", "0"}, {"verifyConfiguration", "no"},
                  {"sdoBlockTransfer", "yes"}, {"pdoParameters", "modified"}, {"pdoMapping", "modified"}});
        // Starts again at 1 for each slave, whose first transmit PDO is its own object 0x1800.
        unsigned pdoNumber = 1;
        for (const Pdo& pdo : transmitPdos(slave)) {
            pdoElement(out, false, pdoNumber++, pdo, false);
        }
        out << "\t</slave>\n";
    }
    out << "</network>\n";
    return out.str();
}

std::string GeneratorConfigFiles_objectsName(int nodeId) { return "node" + std::to_string(nodeId) + ".objects"; }

std::string GeneratorConfigFiles_slaveObjects(int nodeId) {
    // Built for the largest generator, so every possible node is found. A node's objects do not
    // depend on the number of modules.
    const std::vector<GeneratorSlave> slaves = GeneratorDeviceFamilies_slaves(kGeneratorMaxModules);
    const GeneratorSlave* slave = findSlave(slaves, nodeId);
    if (slave == nullptr) {
        return std::string();
    }
    // object -> subindex -> line
    std::map<unsigned, std::map<unsigned, std::string>> objects;
    // Stores one finished line under its object and subindex. A second put for the same pair
    // replaces the first.
    auto put = [&objects](unsigned object, unsigned sub, const char* type, const std::string& access,
                          const std::string& value) {
        char text[96];
        std::snprintf(text, sizeof text, "0x%04X %u %s %s %s", object, sub, type, access.c_str(), value.c_str());
        objects[object][sub] = text;
    };
    put(0x1000, 0, "UNSIGNED32", "ro", "0");
    put(0x1017, 0, "UNSIGNED16", "rw", std::to_string(kHeartbeatMs));
    // The identity the network manager checks before it configures a slave:
    // the ZQ device type (0x5000) and the identity object (vendor, product,
    // revision, serial number), all 0 as the assignment list gives them.
    put(kCANopenObjDeviceTypeZQ, 0, "UNSIGNED32", "ro", "0");
    for (unsigned sub = 1; sub <= kIdentityEntries; ++sub) {
        put(kCANopenObjIdentity, sub, "UNSIGNED32", "ro", "0");
    }
    // The consumer heartbeat entry in which the manager sets up the master's heartbeat.
    put(kCANopenObjConsumerHeartbeat, 1, "UNSIGNED32", "rw", "0");
    for (const GeneratorSlaveObject& object : slave->objects) {
        // a module DSP logs from power-up at its own cycle-time code
        const bool cycleTime = object.object == kSimDspLogCycleTimeObject && object.subindex == 0;
        put(object.object, object.subindex, coTypeName(object.canopenType), "rw",
            cycleTime ? std::to_string(kSimDspLogPowerOnCycleTimeCode) : "0");
    }
    for (const GeneratorProcessValue& value : slave->values) {
        put(value.slaveObject, value.slaveSubindex, coTypeName(value.dataType), "rw", "0");
    }
    // Sub-index 0 of an object with entries counts them.
    for (auto& entry : objects) {
        // Objects that already have a subindex 0, such as the single-value settings, keep it. A
        // calibration group on 0x5200 with subindexes 1..15 gets the line "0x5200 0 UNSIGNED8 ro
        // 15".
        if (entry.second.count(0) == 0) {
            const unsigned highest = entry.second.rbegin()->first;
            char text[64];
            std::snprintf(text, sizeof text, "0x%04X 0 UNSIGNED8 ro %u", entry.first, highest);
            entry.second[0] = text;
        }
    }
    const std::vector<Pdo> pdos = transmitPdos(*slave);
    for (std::size_t n = 0; n < pdos.size(); ++n) {
        const unsigned communication = kTransmitPdoObject + static_cast<unsigned>(n);
        const unsigned mapping = kTransmitMappingObject + static_cast<unsigned>(n);
        // The highest subindex used, not the number of entries: 1, 2, 3 and 5 are written and 4 is
        // left out.
        put(communication, 0, "UNSIGNED8", "ro", "5");
        // The node number stays symbolic here. With node 2 the first one gives 0x182, the COB-ID
        // the assignment list states for it.
        put(communication, 1, "UNSIGNED32", "rw", "$NODEID+" + hex(kTransmitPdoCobIdBase[n]));
        put(communication, 2, "UNSIGNED8", "rw", std::to_string(kTransmissionType));
        put(communication, 3, "UNSIGNED16", "rw", "0");
        put(communication, 5, "UNSIGNED16", "rw", "0");
        put(mapping, 0, "UNSIGNED8", "rw", std::to_string(pdos[n].values.size()));
        unsigned sub = 1;
        for (const GeneratorProcessValue& value : pdos[n].values) {
            // Object in the upper 16 bits, then 8 bits of subindex and 8 bits of length. The first
            // 16-bit value (0x2000, subindex 1) becomes 0x20000110, the first 8-bit one (0x2001,
            // subindex 1) 0x20010108.
            const unsigned entry = static_cast<unsigned>(value.slaveObject) << 16 |
                                   static_cast<unsigned>(value.slaveSubindex) << 8 |
                                   static_cast<unsigned>(bitsOf(value));
            put(mapping, sub++, "UNSIGNED32", "rw", hex(entry));
        }
    }
    std::ostringstream out;
    out << "# canopen-slave-sim objects of node " << nodeId << " (" << slave->family << ")\n";
    out << "# process values: UNSIGNED16 on 0x2000, INTEGER8 on 0x2001, sent by the transmit PDOs\n";
    // The maps are sorted, so lines come out by object and subindex whatever the order of the
    // puts.
    for (const auto& entry : objects) {
        for (const auto& line : entry.second) {
            out << line.second << "\n";
        }
    }
    return out.str();
}

int GeneratorConfigFiles_write(const std::string& configDir, const std::string& objectsDir) {
    std::error_code error;
    for (const std::string& dir : {configDir, objectsDir}) {
        // A folder that already exists is no error.
        std::filesystem::create_directories(dir, error);
        if (error) {
            std::fprintf(stderr, "GeneratorConfigFiles: cannot create %s: %s\n", dir.c_str(), error.message().c_str());
            return 1;
        }
    }
    auto writeFile = [](const std::string& path, const std::string& text) {
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out << text;
        // Closed before the test, so that a failure to write out the buffered rest is noticed too.
        out.close();
        if (!out) {
            std::fprintf(stderr, "GeneratorConfigFiles: cannot write %s\n", path.c_str());
            return false;
        }
        return true;
    };
    // The first failure ends the whole run; files written before it stay in place.
    for (int modules = 1; modules <= kGeneratorMaxModules; ++modules) {
        if (!writeFile(configDir + "/" + GeneratorConfigFiles_assignmentName(modules),
                       GeneratorConfigFiles_assignmentList(modules))) {
            return 1;
        }
    }
    // With the largest module count this covers the master DSP, eight module DSPs and eight
    // supplies, 17 nodes.
    for (const GeneratorSlave& slave : GeneratorDeviceFamilies_slaves(kGeneratorMaxModules)) {
        if (!writeFile(objectsDir + "/" + GeneratorConfigFiles_objectsName(slave.nodeId),
                       GeneratorConfigFiles_slaveObjects(slave.nodeId))) {
            return 1;
        }
    }
    return 0;
}
