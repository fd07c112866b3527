/*
 * Moves the CANopen node tables of one line between memory and files. Loading runs an XML file
 * through expat, whose start and end handlers track the nesting depth and keep the current slave
 * and PDO in a CCANopenAssignmentReader, so that nested PDO and mapping elements reach the right
 * owner. Writing goes the other way and produces either the same XML form or a semicolon-separated
 * list that pairs slave PDOs with master PDOs by COB-ID. The tables own their nodes, and a failed
 * load leaves them empty. The last function withdraws the assignment from a running master.
 */
#include "update/CCANopenAssignmentList.h"

#include <expat.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "canopen/CCANopenFront.h"
#include "sim/SimBoard.h"
#include "update/CCANopenMasterNode.h"
#include "update/CCANopenPdo.h"
#include "update/CCANopenSlaveNode.h"

namespace {

// Object index ranges of the CANopen PDO communication parameters, 512 PDOs in each direction;
// startPdo derives the PDO number from the offset to the first index.
constexpr std::uint16_t kRxPdoFirst = 0x1400;
constexpr std::uint16_t kRxPdoLast = 0x15FF;
constexpr std::uint16_t kTxPdoFirst = 0x1800;
constexpr std::uint16_t kTxPdoLast = 0x19FF;

// Number of elements already open when a start tag arrives, so the root element is seen at depth
// 0.
enum Depth { kDepthNetwork = 0, kDepthNode = 1, kDepthPdo = 2, kDepthMapping = 3 };

bool is(const char* a, const char* b) { return std::strcmp(a, b) == 0; }

// A number as "0x" and hexadecimal digits, else decimal digits; false when
// neither matches (the field then keeps its value). 32 bits wide.
bool readNumber(const char* text, std::uint32_t* value) {
    char* end = nullptr;
    if (text[0] == '0' && text[1] == 'x') {
        const unsigned long v = std::strtoul(text + 2, &end, 16);
        if (end != text + 2) {
            *value = static_cast<std::uint32_t>(v);
            return true;
        }
    }
    // Also reached by "0x" without hexadecimal digits, where base 10 stops at the x and yields 0.
    // Text after the digits is ignored, so "12ab" reads as 12.
    const unsigned long v = std::strtoul(text, &end, 10);
    if (end == text)
        return false;
    *value = static_cast<std::uint32_t>(v);
    return true;
}

template <typename T>
void readField(const char* text, T* field) {
    // Unreadable text leaves the default set at creation. A number wider than the field loses its
    // high bits: 0x1FF becomes 0xFF in an 8-bit field.
    std::uint32_t v = 0;
    if (readNumber(text, &v))
        *field = static_cast<T>(v);
}

// The comparison is exact and case-sensitive, so other texts, "1" and "True" among them, count as
// 0.
std::uint8_t readBoolean(const char* text) { return is(text, "yes") || is(text, "true") ? 1 : 0; }

bool isChanged(const char* text) { return is(text, "modified") || is(text, "changed"); }

// Missing the two known words is no error: unknown text falls back to static.
std::int32_t readPdoMapping(const char* text) {
    if (isChanged(text))
        return kCANopenPdoMappingModified;
    if (is(text, "default"))
        return kCANopenPdoMappingDefault;
    return kCANopenPdoMappingStatic;
}

// The node id of a master or slave element: 1..127, else 0.
std::uint8_t readNodeId(const char** attributes) {
    std::uint8_t nodeId = 0;
    // expat hands over names and values alternately, closed by a null pointer, hence the step of
    // two here and in the other attribute loops.
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        std::uint32_t v = 0;
        if (is(attributes[i], "nodeId") && readNumber(attributes[i + 1], &v) && v >= 1 && v <= kCANopenHighestNodeId)
            nodeId = static_cast<std::uint8_t>(v);
    }
    return nodeId;
}

// The identity attributes master and slave entries share; false for any other name.
template <typename Node>
bool readIdentityAttribute(Node* node, const char* name, const char* text, void (*setDeviceType)(Node*, std::uint32_t),
                           void (*setDeviceTypeZQ)(Node*, std::uint32_t)) {
    std::uint32_t v = 0;
    if (is(name, "deviceType")) {
        if (readNumber(text, &v))
            setDeviceType(node, v);
    } else if (is(name, "deviceTypeZQ")) {
        if (readNumber(text, &v))
            setDeviceTypeZQ(node, v);
    } else if (is(name, "vendorID")) {
        readField(text, &node->vendorID);
    } else if (is(name, "productCode")) {
        readField(text, &node->productCode);
    } else if (is(name, "revisionNumber")) {
        readField(text, &node->revisionNumber);
    } else if (is(name, "serialNumber")) {
        readField(text, &node->serialNumber);
    } else {
        return false;
    }
    // True even when the number was unreadable: the name has been handled, so the caller must not
    // try it as one of its own.
    return true;
}

// A further master element replaces the earlier one. insideMaster is set before the node id is
// checked, so the PDOs of a skipped master find no master and are dropped instead of going to the
// previous slave.
void startMaster(CCANopenAssignmentReader* r, const char** attributes) {
    CCANopenNodeTables* t = r->tables;
    CCANopenMasterNode_Destroy(t->master);
    t->master = nullptr;
    r->insideMaster = 1;
    const std::uint8_t nodeId = readNodeId(attributes);
    if (nodeId == 0)
        return;
    CCANopenMasterNode* m = CCANopenMasterNode_Create(t->line, nodeId);
    if (m == nullptr)
        return;
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        const char* name = attributes[i];
        const char* text = attributes[i + 1];
        if (readIdentityAttribute(m, name, text, CCANopenMasterNode_setDeviceType,
                                  CCANopenMasterNode_setDeviceTypeZQ)) {
            continue;
        }
        if (is(name, "startupConfiguration")) {
            readField(text, &m->startupConfiguration);
        } else if (is(name, "heartbeatTime")) {
            readField(text, &m->heartbeatTime);
        } else if (is(name, "syncCyclePeriod")) {
            readField(text, &m->syncCyclePeriod);
        }
    }
    // Stored only now, so the early returns above leave the table without a master.
    t->master = m;
}

void startSlave(CCANopenAssignmentReader* r, const char** attributes) {
    CCANopenNodeTables* t = r->tables;
    // Cleared first, so that the PDOs of an entry skipped below are not added to the slave before
    // it.
    r->slave = nullptr;
    r->insideMaster = 0;
    const std::uint8_t nodeId = readNodeId(attributes);
    if (nodeId == 0)
        return;
    CCANopenSlaveNode* s = CCANopenSlaveNode_Create(t->line, nodeId);
    if (s == nullptr)
        return;
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        const char* name = attributes[i];
        const char* text = attributes[i + 1];
        if (readIdentityAttribute(s, name, text, CCANopenSlaveNode_setDeviceType,
                                  CCANopenSlaveNode_setDeviceTypeZQ)) {
            continue;
        }
        if (is(name, "nmtOptional")) {
            s->nmtOptional = readBoolean(text);
        } else if (is(name, "nmtKeepAlive")) {
            s->nmtKeepAlive = readBoolean(text);
        } else if (is(name, "heartbeatTime")) {
            readField(text, &s->heartbeatTime);
        } else if (is(name, "storeParameters")) {
            readField(text, &s->storeParameters);
        } else if (is(name, "restoreDefaultParameters")) {
            readField(text, &s->restoreDefaultParameters);
        } else if (is(name, "verifyConfiguration")) {
            s->verifyConfiguration = readBoolean(text);
        } else if (is(name, "sdoBlockTransfer")) {
            s->sdoBlockTransfer = readBoolean(text);
        } else if (is(name, "pdoParameters")) {
            s->pdoParameters = isChanged(text) ? 1 : 0;
        } else if (is(name, "pdoMapping")) {
            s->pdoMapping = readPdoMapping(text);
        }
    }
    // The slot is the node id, so a second entry with the same id replaces the first. The table
    // owns the node; r->slave only points to it for the PDO elements that follow.
    CCANopenSlaveNode_Destroy(t->slaves[nodeId]);
    t->slaves[nodeId] = s;
    r->slave = s;
}

// Creates a PDO for the current node. The index and the owner are checked before anything is
// allocated, so a skipped element leaves nothing to free; r->pdo stays null then, and its mappings
// are ignored too.
void startPdo(CCANopenAssignmentReader* r, const char** attributes, bool receive) {
    r->pdo = nullptr;
    const std::uint32_t first = receive ? kRxPdoFirst : kTxPdoFirst;
    const std::uint32_t last = receive ? kRxPdoLast : kTxPdoLast;
    std::uint16_t number = 0;
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        std::uint32_t v = 0;
        // Numbers count from 1: a receive PDO at 0x1402 gives 0x1402 - 0x1400 + 1 = 3. That leaves
        // 0 free to mean that no index in the range was found.
        if (is(attributes[i], "objectIndex") && readNumber(attributes[i + 1], &v) && v >= first && v <= last)
            number = static_cast<std::uint16_t>(v - first + 1);
    }
    if (number == 0)
        return;
    // At most one of the two is set, which lets the code below choose the owner by testing master
    // alone.
    CCANopenMasterNode* master = r->insideMaster ? r->tables->master : nullptr;
    CCANopenSlaveNode* slave = r->insideMaster ? nullptr : r->slave;
    if (master == nullptr && slave == nullptr)
        return;  // the PDO of a skipped entry belongs to no node
    CCANopenPdo* pdo = CCANopenPdo_Create(number);
    if (pdo == nullptr)
        return;
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        const char* name = attributes[i];
        const char* text = attributes[i + 1];
        if (is(name, "cobIdentifier")) {
            readField(text, &pdo->cobId);
        } else if (is(name, "transmissionType")) {
            readField(text, &pdo->transmissionType);
        } else if (!receive && is(name, "eventTimer")) {
            // Only a readable event timer raises highestSubIndex, so a PDO without one keeps the
            // value it was created with.
            std::uint32_t v = 0;
            if (readNumber(text, &v)) {
                pdo->eventTimer = static_cast<std::uint16_t>(v);
                pdo->highestSubIndex = kCANopenPdoEventTimerSubIndex;
            }
        }
    }
    if (master != nullptr) {
        if (receive)
            CCANopenMasterNode_addReceivePdo(master, pdo);
        else
            CCANopenMasterNode_addTransmitPdo(master, pdo);
    } else if (receive) {
        CCANopenSlaveNode_addReceivePdo(slave, pdo);
    } else {
        CCANopenSlaveNode_addTransmitPdo(slave, pdo);
    }
    // Remembered for the mapping elements nested in this PDO, which arrive in later callbacks.
    r->pdo = pdo;
}

// Attributes that are missing or unreadable count as 0. For subIndex that means the mapping is
// dropped, as valid entries start at 1.
void startMapping(CCANopenAssignmentReader* r, const char** attributes) {
    std::uint32_t subIndex = 0;
    std::uint32_t objectIndex = 0;
    std::uint32_t objectSubIndex = 0;
    std::uint32_t size = 0;
    for (int i = 0; attributes[i] != nullptr; i += 2) {
        const char* name = attributes[i];
        const char* text = attributes[i + 1];
        if (is(name, "subIndex"))
            readNumber(text, &subIndex);
        else if (is(name, "objectIndex"))
            readNumber(text, &objectIndex);
        else if (is(name, "objectSubIndex"))
            readNumber(text, &objectSubIndex);
        else if (is(name, "objectSizeInBits"))
            readNumber(text, &size);
    }
    if (r->pdo == nullptr || subIndex < 1 || subIndex > kCANopenPdoMappings)
        return;
    // Packs the entry as CANopen does: index in the upper 16 bits, then sub-index, then length in
    // bits. Index 0x6000, sub-index 1 and 8 bits give 0x60000108. The masks keep an oversized
    // value from spilling into its neighbour.
    const std::uint32_t value = (objectIndex << 16) + ((objectSubIndex & 0xFF) << 8) + (size & 0xFF);
    CCANopenPdo_setMapping(r->pdo, static_cast<std::uint8_t>(subIndex), value);
}

// Building a std::string from a null pointer is undefined, so null is replaced first.
std::string boardPath(const char* path) { return simBoardPath(path == nullptr ? std::string() : std::string(path)); }

// Closes the file on each path and returns the earliest error: the caller's result, then the
// flush, then the close. The flush comes first because a full disk may only show when buffered
// data is written out, and its errno is saved before fclose can overwrite it.
int closeWritten(std::FILE* file, int result) {
    const bool flushed = std::fflush(file) == 0;
    const int error = errno;
    const bool closed = std::fclose(file) == 0;
    if (result != 0)
        return result;
    if (!flushed)
        return -error;
    return closed ? 0 : -errno;
}

}  // namespace

// For fresh tables only: the pointers are overwritten without being freed. Use clear on tables
// that have held nodes.
void CCANopenNodeTables_init(CCANopenNodeTables* me, std::uint8_t line) {
    me->line = line;
    me->master = nullptr;
    for (auto& slave : me->slaves)
        slave = nullptr;
}

void CCANopenNodeTables_clear(CCANopenNodeTables* me) {
    CCANopenMasterNode_Destroy(me->master);
    me->master = nullptr;
    for (auto& slave : me->slaves) {
        CCANopenSlaveNode_Destroy(slave);
        slave = nullptr;
    }
}

// Exchanges pointers only, so it cannot fail and frees nothing. The line numbers stay where they
// are, and nodes are created with the line of their table, so both tables should belong to the
// same line.
void CCANopenNodeTables_swapNodes(CCANopenNodeTables* a, CCANopenNodeTables* b) {
    std::swap(a->master, b->master);
    for (std::size_t i = 0; i < sizeof a->slaves / sizeof a->slaves[0]; ++i)
        std::swap(a->slaves[i], b->slaves[i]);
}

int CCANopenNodeTables_isEmpty(const CCANopenNodeTables* me) {
    if (me->master != nullptr)
        return 0;
    for (const auto* slave : me->slaves)
        if (slave != nullptr)
            return 0;
    return 1;
}

// An element counts only at its own depth; a slave element nested inside another node, for
// example, is ignored.
void CCANopenNetworkManager_onXmlStartElement(void* reader, const char* name, const char** attributes) {
    auto* r = static_cast<CCANopenAssignmentReader*>(reader);
    if (r->valid) {
        switch (r->depth) {
            // A different version is not a parse error: valid drops to 0, the remaining elements
            // are skipped, and the parse can still end with kCANopenAssignmentOk without having
            // read a node. A missing version attribute is accepted.
            case kDepthNetwork:
                if (is(name, "network"))
                    for (int i = 0; attributes[i] != nullptr; i += 2)
                        if (is(attributes[i], "version") && !is(attributes[i + 1], kCANopenAssignmentVersion))
                            r->valid = 0;
                break;
            case kDepthNode:
                if (is(name, "master"))
                    startMaster(r, attributes);
                else if (is(name, "slave"))
                    startSlave(r, attributes);
                break;
            case kDepthPdo:
                if (is(name, "receivePDO"))
                    startPdo(r, attributes, true);
                else if (is(name, "transmitPDO"))
                    startPdo(r, attributes, false);
                break;
            case kDepthMapping:
                if (is(name, "mapping"))
                    startMapping(r, attributes);
                break;
            default:
                break;
        }
    }
    // Counted for ignored elements as well, because the end handler decrements for every closing
    // tag.
    ++r->depth;
}

void CCANopenNetworkManager_onXmlEndElement(void* reader, const char* /*name*/) {
    auto* r = static_cast<CCANopenAssignmentReader*>(reader);
    --r->depth;
}

// Leaves the file open for the caller, who still needs its error state.
int CCANopenNodeTables_parseAssignmentFile(std::FILE* file, CCANopenNodeTables* tables) {
    XML_Parser parser = XML_ParserCreate(nullptr);
    if (parser == nullptr)
        return kCANopenAssignmentParseError;
    CCANopenAssignmentReader reader{0, 1, 0, tables, nullptr, nullptr};
    XML_SetUserData(parser, &reader);
    XML_SetElementHandler(parser, CCANopenNetworkManager_onXmlStartElement, CCANopenNetworkManager_onXmlEndElement);
    int result = kCANopenAssignmentOk;
    static_assert(kCANopenAssignmentBlock <= 0x7FFFFFFF, "block fits XML_Parse's length");
    char block[kCANopenAssignmentBlock];
    for (;;) {
        const std::size_t n = std::fread(block, 1, sizeof block, file);
        if (n < sizeof block && std::ferror(file)) {
            result = kCANopenAssignmentParseError;
            break;
        }
        // A short block marks the end. A file of exactly two blocks therefore takes a third pass,
        // in which 0 bytes are handed over as the final piece; expat needs that to detect an
        // unfinished document.
        const int isFinal = n < sizeof block ? 1 : 0;
        if (XML_Parse(parser, block, static_cast<int>(n), isFinal) == XML_STATUS_ERROR) {
            result = kCANopenAssignmentParseError;
            break;
        }
        if (isFinal)
            break;
    }
    XML_ParserFree(parser);
    // Nodes read before the error are discarded, so the tables never hold part of a broken file.
    if (result != kCANopenAssignmentOk)
        CCANopenNodeTables_clear(tables);
    return result;
}

// The old nodes go before the file is opened, so the tables are empty after a failed open too.
// System errors come back as negative errno values.
int CCANopenNodeTables_loadAssignment(CCANopenNodeTables* tables, const char* path) {
    CCANopenNodeTables_clear(tables);
    std::FILE* file = std::fopen(boardPath(path).c_str(), "rb");
    if (file == nullptr)
        return -errno;
    // Reset so that a value found after a failed read does not stem from an earlier call; if the
    // read sets none, -EIO stands in.
    errno = 0;
    int result = CCANopenNodeTables_parseAssignmentFile(file, tables);
    // A file that opens but cannot be read (a folder, an I/O error) answers
    // the system's reason, as one that cannot be opened.
    if (result != kCANopenAssignmentOk && std::ferror(file))
        result = errno != 0 ? -errno : -EIO;
    std::fclose(file);
    return result;
}

int CCANopenNodeTables_writeAssignment(const CCANopenNodeTables* tables, const char* path, std::time_t now) {
    std::tm local{};
    localtime_r(&now, &local);
    char date[64] = "";
    std::strftime(date, sizeof date, "%Y-%m-%d %H:%M:%S %Z", &local);
    std::FILE* file = std::fopen(boardPath(path).c_str(), "wb");
    if (file == nullptr)
        return -errno;
    if (std::fprintf(file,
                     "<?xml version=\"1.0\" encoding=\"ISO-8859-1\"?>\n"
                     "<!-- CANopen Slave Assigment List (according to ZQ SystemCAN specification) -->\n"
                     "<network line=\"%u\"\n"
                     "         date=\"%s\"\n"
                     "         version=\"%s\">\n",
                     static_cast<unsigned>(tables->line), date, kCANopenAssignmentVersion) < 0)
        return closeWritten(file, -EIO);
    // Entries are written in ascending node id. If a slave occupies the master's id, the slave is
    // written and the master is not.
    for (std::uint8_t id = 1; id <= kCANopenHighestNodeId; ++id) {
        int code = 0;
        if (tables->slaves[id] != nullptr)
            code = CCANopenSlaveNode_writeXml(tables->slaves[id], file);
        else if (tables->master != nullptr && tables->master->nodeId == id)
            code = CCANopenMasterNode_writeXml(tables->master, file);
        if (code != 0)
            return closeWritten(file, code);
    }
    if (std::fprintf(file, "</network>\n") < 0)
        return closeWritten(file, -EIO);
    return closeWritten(file, 0);
}

// Writes one line per mapped object of each slave PDO: five columns for the master's side, the
// COB-ID, then six for the slave's side. Without a master it returns before touching the file.
int CCANopenNodeTables_writePdoList(const CCANopenNodeTables* tables, const char* path) {
    const CCANopenMasterNode* master = tables->master;
    if (master == nullptr)
        return kCANopenAssignmentNoMaster;
    std::FILE* file = std::fopen(boardPath(path).c_str(), "wb");
    if (file == nullptr)
        return -errno;
    auto partnerOf = [](const std::vector<CCANopenPdo*>& list, std::uint32_t cobId) -> const CCANopenPdo* {
        for (const CCANopenPdo* pdo : list)
            if (pdo->cobId == cobId)
                return pdo;
        return nullptr;
    };
    auto writeLines = [&](const CCANopenSlaveNode* slave, const CCANopenPdo* pdo, bool slaveTransmits) -> bool {
        // Directions cross over: what a slave transmits, the master receives. The first master PDO
        // with the same COB-ID is taken.
        const CCANopenPdo* partner =
            partnerOf(slaveTransmits ? master->receivePdos : master->transmitPdos, pdo->cobId);
        const std::uint8_t count = CCANopenPdo_getMappingCount(pdo);
        // Mapping entries count from 1, and a PDO without mappings writes no line.
        for (std::uint8_t i = 1; i <= count; ++i) {
            const std::uint32_t own = CCANopenPdo_getMapping(pdo, i);
            char head[64];
            if (partner != nullptr) {
                // Paired by position: entry i of the slave's PDO stands beside entry i of the
                // master's. The value is unpacked as startMapping packed it, so 0x60000108 prints
                // as "6000", "1" and "8".
                const std::uint32_t other = CCANopenPdo_getMapping(partner, i);
                std::snprintf(head, sizeof head, "\"%04X\";\"%u\";\"%u\";\"%s%u\";\"%u\";",
                              static_cast<unsigned>(other >> 16), static_cast<unsigned>((other >> 8) & 0xFF),
                              static_cast<unsigned>(other & 0xFF), slaveTransmits ? "RxPDO" : "TxPDO",
                              static_cast<unsigned>(partner->number), static_cast<unsigned>(partner->transmissionType));
            } else {
                // Fills the same five columns, so the slave's side stays in place when the master
                // has no matching PDO.
                std::snprintf(head, sizeof head, "\"0000\";\"0\";\"0\";\"NoPDO\";\"255\";");
            }
            if (std::fprintf(file, "%s\"%03lX\";\"%u\";\"%s%u\";\"%u\";\"%04X\";\"%u\";\"%u\"\n", head,
                             static_cast<unsigned long>(pdo->cobId), static_cast<unsigned>(slave->nodeId),
                             slaveTransmits ? "TxPDO" : "RxPDO", static_cast<unsigned>(pdo->number),
                             static_cast<unsigned>(pdo->transmissionType), static_cast<unsigned>(own >> 16),
                             static_cast<unsigned>((own >> 8) & 0xFF), static_cast<unsigned>(own & 0xFF)) < 0)
                return false;
        }
        return true;
    };
    for (std::uint8_t id = 1; id <= kCANopenHighestNodeId; ++id) {
        const CCANopenSlaveNode* slave = tables->slaves[id];
        if (slave == nullptr || id == master->nodeId)
            continue;
        for (const CCANopenPdo* pdo : slave->transmitPdos)
            if (!writeLines(slave, pdo, true))
                return closeWritten(file, -EIO);
        for (const CCANopenPdo* pdo : slave->receivePdos)
            if (!writeLines(slave, pdo, false))
                return closeWritten(file, -EIO);
    }
    return closeWritten(file, 0);
}

// Does nothing, and reports nothing, unless the table has a master and the front of its line is
// running.
void CCANopenNodeTables_clearMasterAssignment(CCANopenNodeTables* tables) {
    CCANopenMasterNode* master = tables->master;
    if (master == nullptr)
        return;
    CCANopenFront* front = OHardware_getCanLine(tables->line);
    if (front == nullptr || !CCANopenFront_isRunning(front))
        return;
    // Runs over all ids up to kCANopenHighestNodeId, not just those with a table entry, so
    // assignments of slaves absent from the tables are cleared as well. The master's own id stands
    // for its PDOs, which are disabled instead.
    for (std::uint8_t id = 1; id <= kCANopenHighestNodeId; ++id) {
        if (id == master->nodeId)
            CCANopenMasterNode_disablePdos(master);
        else
            CCANopenMasterNode_clearAssignment(master, id);
    }
}
