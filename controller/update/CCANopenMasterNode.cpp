/*
 * Works on the controller's own object dictionary through the node's SDO client. An operation that
 * needs the dictionary fetches the client first, answers -1 without one, and then makes its
 * accesses one after the other. Set-up and checking stop at the first failed access and return a
 * code for that step, whereas clearAssignment, disablePdos and stopSyncProducer ignore results and
 * go through their whole list. The PDO lists, expected identity and client live in the base
 * record, which has to be released before the object itself is destroyed.
 */
#include "update/CCANopenMasterNode.h"

#include <new>

#include "framework/FrameworkMemory.h"
#include "update/CANopenNodeAccess.h"
#include "update/CCANopenPdo.h"
#include "update/CSdoClient.h"

namespace {

// Lies apart from the access codes, which begin at -10. From configurePdos a -1 can also mean that
// a PDO write failed.
constexpr int kCANopenMasterNodeNoClient = -1;

}  // namespace

CCANopenMasterNode* CCANopenMasterNode_Create(std::uint8_t line, std::uint8_t nodeId) {
    void* memory = frameworkAlloc(sizeof(CCANopenMasterNode));
    if (memory == nullptr)
        return nullptr;
    // The empty parentheses value-initialise the record, so the numbers not set below start at 0
    // instead of holding whatever the allocated memory contained.
    auto* me = new (memory) CCANopenMasterNode();
    me->line = line;
    me->nodeId = nodeId;
    return me;
}

void CCANopenMasterNode_Destroy(CCANopenMasterNode* me) {
    if (me == nullptr)
        return;
    // The release needs the PDO lists and the client pointer intact, so it comes before the
    // destructor. The memory goes back through frameworkFree because Create took it from
    // frameworkAlloc with placement new.
    CANopenNode_release(me);
    me->~CCANopenMasterNode();
    frameworkFree(me);
}

// Operations resting on the CCANopenNodeRecord base are generated by this macro, so searching for
// their names finds no written-out body here.
KM_CANOPEN_NODE_RECORD_OPERATIONS(CCANopenMasterNode)

std::uint8_t CCANopenMasterNode_getNodeId(CCANopenMasterNode* me) { return me->nodeId; }

// Generates a getter and setter pair that moves the 32-bit value unchanged. A setter touches the
// record only; the dictionary changes when one of the operations below writes it.
#define KM_MASTER_FIELD(Name, field)                                                                    \
    std::uint32_t CCANopenMasterNode_get##Name(const CCANopenMasterNode* me) { return me->field; }     \
    void CCANopenMasterNode_set##Name(CCANopenMasterNode* me, std::uint32_t value) { me->field = value; }
KM_MASTER_FIELD(StartupConfiguration, startupConfiguration)
KM_MASTER_FIELD(HeartbeatTime, heartbeatTime)
KM_MASTER_FIELD(SyncCyclePeriod, syncCyclePeriod)
#undef KM_MASTER_FIELD

int CCANopenMasterNode_checkIdentity(CCANopenMasterNode* me) {
    CSdoClient* client = CCANopenMasterNode_getSdoClient(me);
    if (client == nullptr)
        return kCANopenMasterNodeNoClient;
    std::uint32_t value = 0;
    if (CANopenNode_readU32(client, kCANopenObjDeviceType, 0, &value) != 0)
        return -10;
    // An expected value of 0 is filled in from the dictionary here, so a first check can change
    // the record and later checks compare against what it learned.
    if (!CANopenNode_expect(&me->deviceType, value))
        return -11;
    value = 0;
    const int zq = CANopenNode_readU32(client, kCANopenObjDeviceTypeZQ, 0, &value);
    // An abort means the dictionary answered but refused the object, which is treated as a device
    // without it: the value becomes 0. Other errors end the check with -20.
    if (zq == kSdoClientAborted)
        value = 0;
    else if (zq != 0)
        return -20;
    // The boot loader bit is masked out before comparing, so a device whose other bits match
    // passes whether or not that bit is set.
    if (!CANopenNode_expect(&me->deviceTypeZQ, value & ~kCANopenDeviceTypeZQBootLoader))
        return -21;
    return CANopenNode_checkIdentityObject(me, client);
}

int CCANopenMasterNode_writeAssignment(CCANopenMasterNode* me, std::uint8_t nodeId, std::uint32_t assignment,
                                       std::uint32_t deviceType, std::uint32_t deviceTypeZQ,
                                       std::uint32_t vendorID, std::uint32_t productCode,
                                       std::uint32_t revisionNumber, std::uint32_t serialNumber) {
    CSdoClient* client = CCANopenMasterNode_getSdoClient(me);
    if (client == nullptr)
        return kCANopenMasterNodeNoClient;
    const struct {
        std::uint16_t index;
        std::uint32_t value;
    } entries[] = {
        {kCANopenObjSlaveAssignment, assignment},   {kCANopenObjExpectedDeviceType, deviceType},
        {kCANopenObjExpectedDeviceTypeZQ, deviceTypeZQ}, {kCANopenObjExpectedVendorId, vendorID},
        {kCANopenObjExpectedProductCode, productCode}, {kCANopenObjExpectedRevision, revisionNumber},
        {kCANopenObjExpectedSerial, serialNumber},
    };
    // The code follows the table position: -10 for the first entry, then 10 less for each write
    // that succeeded. A failure at the third entry, 0x5F84, therefore returns -30. Reordering the
    // table changes what the codes mean.
    int code = -10;
    for (const auto& entry : entries) {
        if (CANopenNode_writeU32(client, entry.index, nodeId, entry.value) != 0)
            return code;
        code -= 10;
    }
    return 0;
}

int CCANopenMasterNode_clearAssignment(CCANopenMasterNode* me, std::uint8_t nodeId) {
    CSdoClient* client = CCANopenMasterNode_getSdoClient(me);
    if (client == nullptr)
        return kCANopenMasterNodeNoClient;
    // A failed write does not end the loop, so one refused entry cannot leave the remaining ones
    // holding the old assignment.
    for (std::uint16_t index : {kCANopenObjSlaveAssignment, kCANopenObjExpectedDeviceType,
                                kCANopenObjExpectedDeviceTypeZQ, kCANopenObjExpectedVendorId,
                                kCANopenObjExpectedProductCode, kCANopenObjExpectedRevision, kCANopenObjExpectedSerial})
        CANopenNode_writeU32(client, index, nodeId, 0);
    return 0;
}

int CCANopenMasterNode_configurePdos(CCANopenMasterNode* me) {
    CSdoClient* client = CCANopenMasterNode_getSdoClient(me);
    if (client == nullptr)
        return kCANopenMasterNodeNoClient;
    return CANopenNode_configurePdos(me, client, 1);
}

int CCANopenMasterNode_disablePdos(CCANopenMasterNode* me) {
    CSdoClient* client = CCANopenMasterNode_getSdoClient(me);
    if (client == nullptr)
        return kCANopenMasterNodeNoClient;
    // PDO numbers count from 1 and the objects from the base, so PDO 3 is found at base + 2. The
    // PDO is made invalid through sub-index 1 before its mapping count is set to 0, since CANopen
    // wants a mapping changed only while the PDO is invalid.
    for (const CCANopenPdo* pdo : me->receivePdos) {
        CANopenNode_writeU32(client, kCANopenRxPdoCommBase + pdo->number - 1, 1, kCANopenPdoInvalid);
        CANopenNode_writeU8(client, kCANopenRxPdoMapBase + pdo->number - 1, 0, 0);
    }
    for (const CCANopenPdo* pdo : me->transmitPdos) {
        CANopenNode_writeU32(client, kCANopenTxPdoCommBase + pdo->number - 1, 1, kCANopenPdoInvalid);
        CANopenNode_writeU8(client, kCANopenTxPdoMapBase + pdo->number - 1, 0, 0);
    }
    return 0;
}

int CCANopenMasterNode_startSyncProducer(CCANopenMasterNode* me) {
    CSdoClient* client = CCANopenMasterNode_getSdoClient(me);
    if (client == nullptr)
        return kCANopenMasterNodeNoClient;
    // With the period at 0 first, switching on the producer below sends no SYNC yet; transmission
    // begins once setSyncPeriod writes a period.
    if (CANopenNode_writeU32(client, kCANopenObjCyclePeriod, 0, 0) != 0)
        return -10;
    if (CANopenNode_writeU32(client, kCANopenObjSyncCobId, 0, kCANopenSyncProducerCobId) != 0)
        return -20;
    return 0;
}

int CCANopenMasterNode_stopSyncProducer(CCANopenMasterNode* me) {
    CSdoClient* client = CCANopenMasterNode_getSdoClient(me);
    if (client == nullptr)
        return kCANopenMasterNodeNoClient;
    CANopenNode_writeU32(client, kCANopenObjCyclePeriod, 0, 0);
    CANopenNode_writeU32(client, kCANopenObjSyncCobId, 0, 0);
    return 0;
}

int CCANopenMasterNode_setSyncPeriod(CCANopenMasterNode* me, std::uint32_t period) {
    CSdoClient* client = CCANopenMasterNode_getSdoClient(me);
    if (client == nullptr)
        return kCANopenMasterNodeNoClient;
    return CANopenNode_writeU32(client, kCANopenObjCyclePeriod, 0, period) == 0 ? 0 : -10;
}

int CCANopenMasterNode_clearSyncPeriod(CCANopenMasterNode* me) { return CCANopenMasterNode_setSyncPeriod(me, 0); }

int CCANopenMasterNode_setHeartbeat(CCANopenMasterNode* me, std::uint16_t time) {
    CSdoClient* client = CCANopenMasterNode_getSdoClient(me);
    if (client == nullptr)
        return kCANopenMasterNodeNoClient;
    return CANopenNode_writeU16(client, kCANopenObjProducerHeartbeat, 0, time) == 0 ? 0 : -10;
}

int CCANopenMasterNode_clearHeartbeat(CCANopenMasterNode* me) { return CCANopenMasterNode_setHeartbeat(me, 0); }

int CCANopenMasterNode_writeXml(const CCANopenMasterNode* me, std::FILE* file) {
    static const char* const kElement = "master";
    if (CANopenNode_writeXmlHead(me, file, kElement) != 0)
        return -1;
    const int indent = CANopenNode_xmlIndent(kElement);
    // The last attribute also closes the start tag, so new attributes must go before it. Each %*s
    // prints an empty string padded to the indent, which lines the attributes up.
    if (std::fprintf(file,
                     "\t%*sstartupConfiguration=\"0x%lX\"\n"
                     "\t%*sheartbeatTime=\"%u\"\n"
                     "\t%*ssyncCyclePeriod=\"%lu\">\n",
                     indent, "", static_cast<unsigned long>(me->startupConfiguration), indent, "",
                     static_cast<unsigned>(me->heartbeatTime), indent, "",
                     static_cast<unsigned long>(me->syncCyclePeriod)) < 0)
        return -1;
    return CANopenNode_writeXmlTail(me, file, kElement);
}
