// The network scan: node tables built from the nodes that answer on the
// line, the read-back of the master's and the slaves' configuration, the
// master's PDOs derived from the slaves' PDOs, and the verification of a
// loaded list.

#include <array>
#include <cstdio>

#include "canopen/CCANopenFront.h"
#include "update/CANopenNodeAccess.h"
#include "update/CCANopenAssignmentList.h"
#include "update/CCANopenMasterNode.h"
#include "update/CCANopenNetworkManager.h"
#include "update/CCANopenNetworkScan.h"
#include "update/CCANopenPdo.h"
#include "update/CCANopenSlaveNode.h"
#include "update/CSdoClient.h"

namespace {

// Builds the manager's node tables from what answers on the line and checks a loaded list against
// the real nodes. A scan drops the old nodes, resets communication, then reads each slave's
// identity, NMT settings and PDOs over SDO, and last the master's configuration, from which the
// master's PDOs are derived as mirror images of the slaves'. The readers clear their fields first
// and again on failure, so a node does not keep half-read values. Each failing step has its own
// negative code, and an object the node does not have is often no failure at all.
constexpr int kCANopenNetworkScanFailed = -1;
constexpr std::uint32_t kDataTypeVisibleString = 9;
constexpr std::uint32_t kAbortCommandNotValid = 0x05040001;
constexpr std::uint8_t kDeviceNameRoom = 15;
constexpr std::uint16_t kObjectDeviceType = 0x1000;
constexpr std::uint16_t kObjectDeviceTypeZQ = 0x5000;
constexpr std::uint16_t kObjectIdentity = 0x1018;
constexpr std::uint16_t kObjectStartup = 0x1F80;
constexpr std::uint16_t kObjectHeartbeat = 0x1017;
constexpr std::uint16_t kObjectCyclePeriod = 0x1006;
constexpr std::uint16_t kObjectStore = 0x1010;
constexpr std::uint16_t kObjectRestore = 0x1011;
constexpr std::uint16_t kObjectVerify = 0x1020;
constexpr std::uint16_t kObjectDeviceName = 0x1008;
// The entry count an existing verify object must report; another count is an error, while a
// missing object is accepted.
constexpr std::uint8_t kVerifyEntries = 2;
constexpr std::uint32_t kStartupKeepAliveMask = 0x7F;
constexpr std::uint32_t kStartupKeepAlive = 8;
// Assumed for a master without the startup object. Slaves use 0 in the same case.
constexpr std::uint32_t kStartupAbsent = 1;
constexpr std::uint16_t kReceiveCommunication = 0x1400;
constexpr std::uint16_t kReceiveMapping = 0x1600;
constexpr std::uint16_t kTransmitCommunication = 0x1800;
constexpr std::uint16_t kTransmitMapping = 0x1A00;
constexpr std::uint8_t kMaxMappings = 8;
constexpr std::uint8_t kEventTimerSubIndex = 5;
constexpr std::uint8_t kDerivedHighestSubIndex = 5;
// The number of sub-indexes used per network-variable object, 1 to 254, before the numbering moves
// on to the next object.
constexpr std::uint16_t kVariablesPerObject = 254;

// Network-variable objects of the master, by direction and size.
constexpr std::uint16_t kMasterIn8 = 0xA4C0;
constexpr std::uint16_t kMasterIn16 = 0xA580;
constexpr std::uint16_t kMasterIn32 = 0xA680;
constexpr std::uint16_t kMasterOut8 = 0xA040;
constexpr std::uint16_t kMasterOut16 = 0xA100;
constexpr std::uint16_t kMasterOut32 = 0xA200;

// Absent means the node answered that the object does not exist, Aborted that it refused for
// another reason, and Failed that the transfer did not come to a proper end.
enum class Read { Ok, Absent, Aborted, Failed };

// Sorts a transfer result. The abort code is the one the client kept from its last transfer, so
// this must be called before the client is used again.
Read classify(CSdoClient* client, int result) {
    if (result == kSdoClientDone) {
        return Read::Ok;
    }
    if (result == kSdoClientAborted) {
        return CSdoClient_getAbortCode(client) == kSdoAbortNoObject ? Read::Absent : Read::Aborted;
    }
    return Read::Failed;
}

// A read whose absence gives absentValue, another abort abortCode, another failure failCode.
int readOptionalU32(CSdoClient* client, std::uint16_t index, std::uint8_t sub, std::uint32_t absentValue,
                    int abortCode, int failCode, std::uint32_t* value) {
    // The read is an argument and so is finished before classify asks for the abort code.
    switch (classify(client, CANopenNode_readU32(client, index, sub, value))) {
    case Read::Ok:
        return 0;
    case Read::Absent:
        *value = absentValue;
        return 0;
    case Read::Aborted:
        return abortCode;
    case Read::Failed:
        break;
    }
    return failCode;
}

// As readOptionalU32, but a missing object gives 0.
int readOptionalU16(CSdoClient* client, std::uint16_t index, std::uint8_t sub, int abortCode, int failCode,
                    std::uint16_t* value) {
    switch (classify(client, CANopenNode_readU16(client, index, sub, value))) {
    case Read::Ok:
        return 0;
    case Read::Absent:
        *value = 0;
        return 0;
    case Read::Aborted:
        return abortCode;
    case Read::Failed:
        break;
    }
    return failCode;
}

// A missing object gives 0 here too, so a caller that must tell it from a real 0 passes absent.
// That flag is only ever set to true; the caller has to start it at false.
int readOptionalU8(CSdoClient* client, std::uint16_t index, std::uint8_t sub, int abortCode, int failCode,
                   std::uint8_t* value, bool* absent = nullptr) {
    switch (classify(client, CANopenNode_readU8(client, index, sub, value))) {
    case Read::Ok:
        return 0;
    case Read::Absent:
        *value = 0;
        if (absent != nullptr) {
            *absent = true;
        }
        return 0;
    case Read::Aborted:
        return abortCode;
    case Read::Failed:
        break;
    }
    return failCode;
}

// Resets the values that readConfiguration fills, but not the PDO lists, which are cleared
// separately.
void clearMasterFields(CCANopenMasterNode* master) {
    master->deviceType = 0;
    master->deviceTypeZQ = 0;
    master->vendorID = 0;
    master->productCode = 0;
    master->revisionNumber = 0;
    master->serialNumber = 0;
    master->startupConfiguration = 0;
    master->heartbeatTime = 0;
    master->syncCyclePeriod = 0;
}

void clearSlaveIdentity(CCANopenSlaveNode* slave) {
    slave->deviceType = 0;
    slave->deviceTypeZQ = 0;
    slave->vendorID = 0;
    slave->productCode = 0;
    slave->revisionNumber = 0;
    slave->serialNumber = 0;
}

// Leaves nmtOptional alone; readIdentity resets that one itself.
void clearSlaveNmt(CCANopenSlaveNode* slave) {
    slave->nmtKeepAlive = 0;
    slave->heartbeatTime = 0;
    slave->storeParameters = 0;
    slave->restoreDefaultParameters = 0;
    slave->verifyConfiguration = 0;
    slave->sdoBlockTransfer = 0;
}

void clearSlavePdos(CCANopenSlaveNode* slave) {
    CCANopenSlaveNode_clearReceivePdos(slave);
    CCANopenSlaveNode_clearTransmitPdos(slave);
}

// Codes of one direction of the PDO read-back.
struct PdoCodes {
    // The values are handed to the caller unchanged, so a code tells both the direction and the
    // step that failed: -1020 is the COB-ID of a receive PDO, -1120 that of a transmit PDO.
    int countAbort, countFail, create, cobId, type, eventTimer, mappingCount, mapping;
};
// The event timer has the code 0 because it is never read for receive PDOs.
constexpr PdoCodes kReceiveCodes{-1011, -1010, -1012, -1020, -1030, 0, -1040, -1050};
constexpr PdoCodes kTransmitCodes{-1111, -1110, -1112, -1120, -1130, -1140, -1150, -1160};

// Reads the PDOs of one direction into the slave's lists. On failure it returns at once and leaves
// the PDOs read so far in the list; readPdoConfiguration clears them.
int readPdos(CCANopenSlaveNode* slave, CSdoClient* client, std::uint16_t limit, bool transmit) {
    const PdoCodes& codes = transmit ? kTransmitCodes : kReceiveCodes;
    const std::uint16_t communicationBase = transmit ? kTransmitCommunication : kReceiveCommunication;
    const std::uint16_t mappingBase = transmit ? kTransmitMapping : kReceiveMapping;
    for (std::uint16_t i = 0; i < limit; ++i) {
        // Slot i has its communication object and its mapping object at the same offset: for
        // receive slot 2 these are 0x1402 and 0x1602, and the PDO gets number 3.
        const auto cp = static_cast<std::uint16_t>(communicationBase + i);
        const auto mp = static_cast<std::uint16_t>(mappingBase + i);
        std::uint8_t highest = 0;
        switch (classify(client, CANopenNode_readU8(client, cp, 0, &highest))) {
        case Read::Ok:
            break;
        case Read::Absent:
            // A gap does not end the search. Later slots are still read, and their PDOs keep the
            // number of their slot.
            continue;
        case Read::Aborted:
            return codes.countAbort;
        case Read::Failed:
            return codes.countFail;
        }
        CCANopenPdo* pdo = CCANopenPdo_Create(static_cast<std::uint16_t>(i + 1));
        if (pdo == nullptr) {
            return codes.create;
        }
        // Appended at once, so a failure below destroys it with the lists.
        if (transmit) {
            CCANopenSlaveNode_addTransmitPdo(slave, pdo);
        } else {
            CCANopenSlaveNode_addReceivePdo(slave, pdo);
        }
        CCANopenPdo_setHighestSubIndex(pdo, highest);
        // The highest sub-index tells which entries the node has. Asking for one beyond it would
        // be aborted, and here any abort ends the whole read-back.
        if (highest >= 1) {
            std::uint32_t cobId = 0;
            if (CANopenNode_readU32(client, cp, 1, &cobId) != 0) {
                return codes.cobId;
            }
            CCANopenPdo_setCobId(pdo, cobId);
        }
        if (highest > 1) {
            std::uint8_t type = 0;
            if (CANopenNode_readU8(client, cp, 2, &type) != 0) {
                return codes.type;
            }
            CCANopenPdo_setTransmissionType(pdo, type);
        }
        if (transmit && highest >= kEventTimerSubIndex) {
            std::uint16_t timer = 0;
            if (CANopenNode_readU16(client, cp, kEventTimerSubIndex, &timer) != 0) {
                return codes.eventTimer;
            }
            CCANopenPdo_setEventTimer(pdo, timer);
        }
        std::uint8_t count = 0;
        if (CANopenNode_readU8(client, mp, 0, &count) != 0) {
            return codes.mappingCount;
        }
        // The second bound limits the entries to eight whatever count the node reports. It also
        // ends the loop for a count of 255, where the 8-bit sub could never exceed count.
        for (std::uint8_t sub = 1; sub <= count && sub <= kMaxMappings; ++sub) {
            std::uint32_t entry = 0;
            if (CANopenNode_readU32(client, mp, sub, &entry) != 0) {
                return codes.mapping;
            }
            CCANopenPdo_setMapping(pdo, sub, entry);
        }
    }
    return 0;
}

// Counters of the network variables of one direction, by size.
struct VariableCounters {
    // The first object of each size; nextVariable counts on from there.
    std::uint16_t objects[3];  // 8, 16 and 32 bits
    // How many variables of each size are taken. The counts run on over all PDOs and slaves of a
    // direction, so no variable is given out twice.
    std::uint32_t used[3];
};

// The master's entry for a slave entry of sizeInBits; 0 when no network
// variable of that size exists.
std::uint32_t nextVariable(VariableCounters* counters, std::uint8_t sizeInBits) {
    int kind;
    switch (sizeInBits) {
    case 8:
        kind = 0;
        break;
    case 16:
        kind = 1;
        break;
    case 32:
        kind = 2;
        break;
    default:
        return 0;
    }
    // The first 8-bit input variable (c = 0) becomes 0xA4C00108. The one with c = 253 still fits
    // at sub-index 254, and c = 254 moves on to object 0xA4C1, sub-index 1, giving 0xA4C10108.
    const std::uint32_t c = counters->used[kind]++;
    const std::uint32_t object = counters->objects[kind] + c / kVariablesPerObject;
    const std::uint32_t subIndex = c % kVariablesPerObject + 1;
    // The usual mapping layout: index in the upper 16 bits, then the sub-index, and the size in
    // bits in the lowest byte. The object is never 0, so 0 is free to mean that nothing fits.
    return (object << 16) | (subIndex << 8) | sizeInBits;
}

// A master PDO mirroring the slave's; its unmappable entries are counted and reported.
CCANopenPdo* mirrorPdo(const CCANopenPdo* slavePdo, std::uint16_t number, VariableCounters* counters,
                       std::uint8_t nodeId, bool slaveTransmits, int* unmappable) {
    CCANopenPdo* pdo = CCANopenPdo_Create(number);
    if (pdo == nullptr) {
        return nullptr;
    }
    // With the same COB-ID the master receives the very frames the slave sends, or sends those the
    // slave receives.
    CCANopenPdo_setCobId(pdo, CCANopenPdo_getCobId(slavePdo));
    CCANopenPdo_setTransmissionType(pdo, CCANopenPdo_getTransmissionType(slavePdo));
    CCANopenPdo_setEventTimer(pdo, 0);
    CCANopenPdo_setHighestSubIndex(pdo, kDerivedHighestSubIndex);
    const std::uint8_t count = CCANopenPdo_getMappingCount(slavePdo);
    for (std::uint8_t sub = 1; sub <= count; ++sub) {
        const std::uint32_t entry = CCANopenPdo_getMapping(slavePdo, sub);
        // The low byte of a mapping entry is its length in bits; 0x60000108 asks for an 8-bit
        // variable.
        const auto size = static_cast<std::uint8_t>(entry & 0xFF);
        const std::uint32_t variable = nextVariable(counters, size);
        if (variable == 0) {
            ++*unmappable;
            std::printf("CCANopenNetworkManager_deriveMasterPdos: node %u %s %u entry %u (0x%08lX): %u bits fit "
                        "no network variable; the entry is left out\n",
                        static_cast<unsigned>(nodeId), slaveTransmits ? "TPDO" : "RPDO",
                        static_cast<unsigned>(CCANopenPdo_getNumber(slavePdo)), static_cast<unsigned>(sub),
                        static_cast<unsigned long>(entry), static_cast<unsigned>(size));
            continue;
        }
        // The variable goes to the slave's own sub-index, so each entry stands opposite its
        // counterpart in the slave's PDO.
        CCANopenPdo_setMapping(pdo, sub, variable);
    }
    return pdo;
}

// Takes tableLock itself, so it must not be called by code that already holds it.
void setNodeStateLocked(CCANopenNetworkManager* me, int id, std::int32_t state) {
    std::lock_guard<std::mutex> guard(me->tableLock);
    me->nodeState[id] = state;
}

}  // namespace

// Turns a requested limit into the number of slots to probe. 0 stays 0 and skips the direction
// altogether; any other value is brought into the range from kCANopenPdoMinimumSlots to
// kCANopenPdoMaximumSlots.
std::uint16_t CCANopenSlaveNode_pdoSlotsToRead(std::uint16_t limit) {
    if (limit == 0) {
        return 0;
    }
    if (limit < kCANopenPdoMinimumSlots) {
        return kCANopenPdoMinimumSlots;
    }
    return limit > kCANopenPdoMaximumSlots ? kCANopenPdoMaximumSlots : limit;
}

// --- read-back of the nodes -----------------------------------------------------------------------

int CCANopenMasterNode_readConfiguration(CCANopenMasterNode* master) {
    if (master == nullptr) {
        return kCANopenNetworkScanFailed;
    }
    CSdoClient* client = CCANopenMasterNode_getSdoClient(master);
    if (client == nullptr) {
        return kCANopenNetworkScanFailed;
    }
    clearMasterFields(master);
    CCANopenMasterNode_clearReceivePdos(master);
    CCANopenMasterNode_clearTransmitPdos(master);
    // The lambda gives all the early returns one common exit, where a failure clears whatever was
    // read before it.
    const int code = [&]() -> int {
        if (CANopenNode_readU32(client, kObjectDeviceType, 0, &master->deviceType) != 0) {
            return -10;
        }
        // A device type of 0 makes the second type object worth asking for. If the master refuses
        // it, the field stays 0 and reading goes on; only a transfer that fails otherwise ends
        // with -20.
        if (master->deviceType == 0) {
            std::uint32_t value = 0;
            const int result = CANopenNode_readU32(client, kObjectDeviceTypeZQ, 0, &value);
            if (result == kSdoClientDone) {
                master->deviceTypeZQ = value;
            } else if (result != kSdoClientAborted) {
                return -20;
            }
        }
        std::uint32_t* identity[4] = {&master->vendorID, &master->productCode, &master->revisionNumber,
                                      &master->serialNumber};
        for (std::uint8_t sub = 1; sub <= 4; ++sub) {
            if (CANopenNode_readU32(client, kObjectIdentity, sub, identity[sub - 1]) != 0) {
                // Sub-indexes 1 to 4 give -30, -40, -50 and -60, the same codes that readIdentity
                // uses for a slave.
                return -20 - 10 * sub;
            }
        }
        const int startup =
            readOptionalU32(client, kObjectStartup, 0, kStartupAbsent, -71, -70, &master->startupConfiguration);
        if (startup != 0) {
            return startup;
        }
        std::uint16_t heartbeat = 0;
        // No absence is tolerated for the heartbeat and the cycle period: an abort counts as a
        // failure here.
        if (CANopenNode_readU16(client, kObjectHeartbeat, 0, &heartbeat) != 0) {
            return -80;
        }
        master->heartbeatTime = heartbeat;
        if (CANopenNode_readU32(client, kObjectCyclePeriod, 0, &master->syncCyclePeriod) != 0) {
            return -90;
        }
        return 0;
    }();
    if (code != 0) {
        clearMasterFields(master);
    }
    return code;
}

// Decides whether a node exists at all: the scan keeps a slave only if this returns 0. It also
// empties everything the two later readers fill, so it has to run before them.
int CCANopenSlaveNode_readIdentity(CCANopenSlaveNode* slave) {
    if (slave == nullptr || CCANopenSlaveNode_ensureSdoClient(slave) != 0) {
        return kCANopenNetworkScanFailed;
    }
    CSdoClient* client = CCANopenSlaveNode_getSdoClient(slave);
    clearSlaveIdentity(slave);
    slave->nmtOptional = 0;
    clearSlaveNmt(slave);
    slave->pdoParameters = 0;
    slave->pdoMapping = 0;
    clearSlavePdos(slave);
    int code = 0;
    if (CANopenNode_readU32(client, kObjectDeviceType, 0, &slave->deviceType) != 0) {
        code = -10;
    } else if (slave->deviceType == 0 && CANopenNode_readU32(client, kObjectDeviceTypeZQ, 0, &slave->deviceTypeZQ) != 0) {
        code = -20;
    } else if (CANopenNode_readU32(client, kObjectIdentity, 1, &slave->vendorID) != 0) {
        code = -30;
    } else if (CANopenNode_readU32(client, kObjectIdentity, 2, &slave->productCode) != 0) {
        code = -40;
    } else if (CANopenNode_readU32(client, kObjectIdentity, 3, &slave->revisionNumber) != 0) {
        code = -50;
    } else if (CANopenNode_readU32(client, kObjectIdentity, 4, &slave->serialNumber) != 0) {
        code = -60;
    }
    if (code != 0) {
        clearSlaveIdentity(slave);
    }
    return code;
}

// Needs the deviceTypeZQ that readIdentity stored, for the judgement on block transfer at the end.
// Each step runs only while code is 0, so the first failure is the one returned.
int CCANopenSlaveNode_readNmtConfiguration(CCANopenSlaveNode* slave) {
    if (slave == nullptr || CCANopenSlaveNode_ensureSdoClient(slave) != 0) {
        return kCANopenNetworkScanFailed;
    }
    CSdoClient* client = CCANopenSlaveNode_getSdoClient(slave);
    clearSlaveNmt(slave);
    std::uint32_t startup = 0;
    int code = readOptionalU32(client, kObjectStartup, 0, 0, -71, -70, &startup);
    // Only the low seven bits are compared, so 8 and 0x88 both set the keep-alive, while 0x0C does
    // not. A missing object gives 0 and leaves it off.
    if (code == 0 && (startup & kStartupKeepAliveMask) == kStartupKeepAlive) {
        slave->nmtKeepAlive = 1;
    }
    if (code == 0) {
        code = readOptionalU16(client, kObjectHeartbeat, 0, -81, -80, &slave->heartbeatTime);
    }
    if (code == 0) {
        code = readOptionalU8(client, kObjectStore, 0, -91, -90, &slave->storeParameters);
    }
    if (code == 0) {
        code = readOptionalU8(client, kObjectRestore, 0, -101, -100, &slave->restoreDefaultParameters);
    }
    if (code == 0) {
        std::uint8_t entries = 0;
        bool absent = false;
        code = readOptionalU8(client, kObjectVerify, 0, -111, -110, &entries, &absent);
        // The absent flag is needed because a missing object also yields 0 entries, which would
        // otherwise be rejected as a wrong count.
        if (code == 0 && !absent && entries != kVerifyEntries) {
            code = -112;
        }
        slave->verifyConfiguration = 0;
    }
    if (code == 0) {
        char name[kDeviceNameRoom] = {};
        std::uint8_t size = kDeviceNameRoom;
        // The device name is read only as a trial with block transfer allowed; the text itself is
        // discarded.
        const int result = CSdoClient_read(client, kObjectDeviceName, 0, kDataTypeVisibleString, 1, &size, name,
                                           kDeviceNameRoom);
        if (result == kSdoClientDone) {
            slave->sdoBlockTransfer = 1;
        } else if (result == kSdoClientAborted) {
            // An abort does not yet rule out block transfer. It counts as supported if the node
            // did not reject the command itself and has a second device type; with a deviceTypeZQ
            // of 0, every abort gives 0.
            slave->sdoBlockTransfer =
                CSdoClient_getAbortCode(client) != kAbortCommandNotValid && slave->deviceTypeZQ != 0 ? 1 : 0;
        } else {
            code = -120;
        }
    }
    if (code != 0) {
        clearSlaveNmt(slave);
    }
    return code;
}

int CCANopenSlaveNode_readPdoConfiguration(CCANopenSlaveNode* slave, std::uint16_t maxReceivePdos,
                                           std::uint16_t maxTransmitPdos) {
    if (slave == nullptr || CCANopenSlaveNode_ensureSdoClient(slave) != 0) {
        return kCANopenNetworkScanFailed;
    }
    CSdoClient* client = CCANopenSlaveNode_getSdoClient(slave);
    clearSlavePdos(slave);
    // Receive PDOs come first, and the transmit PDOs are read only if that succeeded. A failure in
    // either direction empties both lists, so a slave has its PDOs completely or not at all.
    int code = readPdos(slave, client, CCANopenSlaveNode_pdoSlotsToRead(maxReceivePdos), false);
    if (code == 0) {
        code = readPdos(slave, client, CCANopenSlaveNode_pdoSlotsToRead(maxTransmitPdos), true);
    }
    if (code != 0) {
        clearSlavePdos(slave);
    }
    return code;
}

// --- the scan ------------------------------------------------------------------------------------

int CCANopenNetworkManager_scanNetwork(CCANopenNetworkManager* me, std::uint8_t masterNodeId,
                                       std::uint8_t highestNodeId, std::uint8_t maxReceivePdos,
                                       std::uint8_t maxTransmitPdos) {
    if (me == nullptr) {
        return kCANopenNetworkScanFailed;
    }
    // The old assignment and nodes go before anything is tried, so that a node which no longer
    // answers cannot survive the scan.
    CCANopenNetworkManager_clearAssignment(me);
    CCANopenNetworkManager_deleteNodes(me);
    CCANopenFront* front = CCANopenNetworkManager_waitForLine(me);
    if (front == nullptr) {
        return kCANopenNetworkScanFailed;
    }
    CCANopenMasterNode* master = CCANopenMasterNode_Create(CCANopenNetworkManager_getLine(me), masterNodeId);
    if (master == nullptr) {
        return kCANopenNetworkScanFailed;
    }
    // From here on the manager holds the master, which is why the failure below does not destroy
    // it.
    CCANopenNetworkManager_setMasterNode(me, master);
    // Node 0 addresses every node in an NMT command. The pause gives them time to restart their
    // communication before the first SDO read.
    if (CCANopenFront_nmtCommand(front, kNmtCommandResetCommunication, 0, kPauseAfterResetAllMs) != 0) {
        return kCANopenNetworkScanFailed;
    }
    const int highest = highestNodeId > kHighestNodeId ? kHighestNodeId : highestNodeId;
    int found = 0;
    for (int id = 1; id <= highest; ++id) {
        // The master's id already has its node, so it must not be entered again as a slave.
        if (id == masterNodeId) {
            continue;
        }
        CCANopenSlaveNode* slave =
            CCANopenSlaveNode_Create(CCANopenNetworkManager_getLine(me), static_cast<std::uint8_t>(id));
        if (slave == nullptr) {
            continue;
        }
        // No answer simply means that no node has this id. The slave was not yet handed to the
        // manager, so it has to be destroyed here.
        if (CCANopenSlaveNode_readIdentity(slave) != 0) {
            CCANopenSlaveNode_Destroy(slave);
            setNodeStateLocked(me, id, eNodeUnassigned);
            continue;
        }
        // The results of this and the next read are not evaluated: a slave that identified itself
        // is kept even if they fail, and then has cleared NMT fields or empty PDO lists.
        CCANopenSlaveNode_readNmtConfiguration(slave);
        CCANopenSlaveNode_readPdoConfiguration(slave, maxReceivePdos, maxTransmitPdos);
        CCANopenNetworkManager_addSlave(me, slave);
        // Set only once the slave is in the table, because the supervision judges a configured
        // node as an assigned one.
        setNodeStateLocked(me, id, eNodeConfigured);
        ++found;
    }
    // This must come after the slaves are added, since the derivation walks through them, and also
    // because reading the configuration empties the master's PDO lists. If it fails, the master is
    // left without PDOs.
    if (CCANopenMasterNode_readConfiguration(master) == 0) {
        CCANopenNetworkManager_deriveMasterPdos(me);
    }
    return found;
}

// Gives the master one receive PDO for each transmit PDO of a slave and the reverse. It appends to
// the master's lists without clearing them, so they must be empty beforehand. The result is 0 or,
// as a negative number, how many mapping entries found no variable.
int CCANopenNetworkManager_deriveMasterPdos(CCANopenNetworkManager* me) {
    CCANopenMasterNode* master = CCANopenNetworkManager_getMasterNode(me);
    if (master == nullptr) {
        return kCANopenNetworkScanFailed;
    }
    const std::uint8_t masterId = CCANopenMasterNode_getNodeId(master);
    // PDO numbers run on across slaves: if node 2 sends two PDOs and node 5 one, the master's
    // receive PDOs are 1, 2 and 3.
    std::uint16_t r = 1;
    std::uint16_t t = 1;
    // Data the slaves send lands in the master's input variables, and data they receive comes from
    // its outputs, so each direction counts separately.
    VariableCounters in{{kMasterIn8, kMasterIn16, kMasterIn32}, {0, 0, 0}};
    VariableCounters out{{kMasterOut8, kMasterOut16, kMasterOut32}, {0, 0, 0}};
    int unmappable = 0;
    for (int id = 1; id <= kHighestNodeId; ++id) {
        if (id == masterId) {
            continue;
        }
        CCANopenSlaveNode* slave = CCANopenNetworkManager_getSlaveNode(me, static_cast<std::uint8_t>(id));
        if (slave == nullptr) {
            continue;
        }
        const auto nodeId = static_cast<std::uint8_t>(id);
        for (int i = 0; i < CCANopenSlaveNode_getTransmitPdoCount(slave); ++i) {
            CCANopenPdo* pdo = mirrorPdo(CCANopenSlaveNode_getTransmitPdo(slave, i), r, &in, nodeId, true, &unmappable);
            if (pdo != nullptr) {
                CCANopenMasterNode_addReceivePdo(master, pdo);
                // Counted only when a PDO was created, so a failed creation leaves no gap in the
                // numbers.
                ++r;
            }
        }
        for (int i = 0; i < CCANopenSlaveNode_getReceivePdoCount(slave); ++i) {
            CCANopenPdo* pdo = mirrorPdo(CCANopenSlaveNode_getReceivePdo(slave, i), t, &out, nodeId, false, &unmappable);
            if (pdo != nullptr) {
                CCANopenMasterNode_addTransmitPdo(master, pdo);
                ++t;
            }
        }
    }
    return -unmappable;
}

// Compares the real nodes with the loaded list, master first, and stops at the first difference.
// Rows are published as the check proceeds, so after a failure the member table holds the nodes
// that passed before it.
int CCANopenNetworkManager_verifyNetwork(CCANopenNetworkManager* me) {
    CCANopenMasterNode* master = CCANopenNetworkManager_getMasterNode(me);
    if (master == nullptr) {
        return kVerifyNoMaster;
    }
    int code = CCANopenMasterNode_checkIdentity(master);
    if (code != 0) {
        return code;
    }
    {
        std::lock_guard<std::mutex> guard(me->tableLock);
        // Starts the member table afresh, but only after the master has passed; if its check
        // fails, the old count stays.
        me->memberCount = 0;
    }
    // The order of the columns is fixed and the same for the slaves below. The vendor id comes
    // after the serial number, not before the product code as in the identity object.
    const std::uint32_t masterRow[9] = {CCANopenMasterNode_getDeviceType(master),
                                        CCANopenMasterNode_getDeviceTypeZQ(master),
                                        CCANopenMasterNode_getProductCode(master),
                                        CCANopenMasterNode_getRevisionNumber(master),
                                        CCANopenMasterNode_getSerialNumber(master),
                                        CCANopenMasterNode_getVendorID(master),
                                        0,
                                        0,
                                        0};
    CCANopenNetworkManager_publishRow(me, CCANopenMasterNode_getNodeId(master), masterRow);
    for (int id = 1; id <= kHighestNodeId; ++id) {
        CCANopenSlaveNode* slave = CCANopenNetworkManager_getSlaveNode(me, static_cast<std::uint8_t>(id));
        if (slave == nullptr) {
            continue;
        }
        code = CCANopenSlaveNode_checkIdentity(slave);
        if (code != 0) {
            // Shifts the code by a step for each node id, so the caller can tell which slave
            // failed: a code c of node 5 comes back as c minus five steps.
            return code - kStepMandatoryMissing * id;
        }
        const std::uint32_t row[9] = {CCANopenSlaveNode_getDeviceType(slave),
                                      CCANopenSlaveNode_getDeviceTypeZQ(slave),
                                      CCANopenSlaveNode_getProductCode(slave),
                                      CCANopenSlaveNode_getRevisionNumber(slave),
                                      CCANopenSlaveNode_getSerialNumber(slave),
                                      CCANopenSlaveNode_getVendorID(slave),
                                      0,
                                      0,
                                      0};
        CCANopenNetworkManager_publishRow(me, static_cast<std::uint8_t>(id), row);
        // Prepares the SDO client while the slave is known to match. A failure is shifted by the
        // node id in the same way, although the slave's row is already published.
        code = CCANopenSlaveNode_ensureSdoClient(slave);
        if (code != 0) {
            return code - kStepMandatoryMissing * id;
        }
    }
    return 0;
}
