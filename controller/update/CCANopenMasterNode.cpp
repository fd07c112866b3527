#include "update/CCANopenMasterNode.h"

#include <new>

#include "framework/FrameworkMemory.h"
#include "update/CANopenNodeAccess.h"
#include "update/CCANopenPdo.h"
#include "update/CSdoClient.h"

namespace {

constexpr int kCANopenMasterNodeNoClient = -1;

// Compares a read value with the expected one, or takes it over when none
// is expected: 0, or mismatch when they differ.
int canopenMasterNodeCompareOrTake(std::uint32_t* expected, std::uint32_t read, int mismatch) {
    if (*expected == 0) {
        *expected = read;
        return 0;
    }
    return *expected == read ? 0 : mismatch;
}

}  // namespace

CCANopenMasterNode* CCANopenMasterNode_Create(std::uint8_t line, std::uint8_t nodeId) {
    void* memory = frameworkAlloc(sizeof(CCANopenMasterNode));
    if (memory == nullptr)
        return nullptr;
    auto* me = new (memory) CCANopenMasterNode();
    me->line = line;
    me->nodeId = nodeId;
    return me;
}

void CCANopenMasterNode_Destroy(CCANopenMasterNode* me) {
    if (me == nullptr)
        return;
    CANopenNode_destroyPdos(me->receivePdos);
    CANopenNode_destroyPdos(me->transmitPdos);
    CSdoClient_Destroy(me->sdoClient);
    me->sdoClient = nullptr;
    me->~CCANopenMasterNode();
    frameworkFree(me);
}

std::uint8_t CCANopenMasterNode_getLine(const CCANopenMasterNode* me) { return me->line; }
void CCANopenMasterNode_setLine(CCANopenMasterNode* me, std::uint8_t line) { me->line = line; }
std::uint8_t CCANopenMasterNode_getNodeId(CCANopenMasterNode* me) { return me->nodeId; }
void CCANopenMasterNode_setNodeId(CCANopenMasterNode* me, std::uint8_t nodeId) { me->nodeId = nodeId; }
std::uint32_t CCANopenMasterNode_getDeviceType(const CCANopenMasterNode* me) { return me->deviceType; }
void CCANopenMasterNode_setDeviceType(CCANopenMasterNode* me, std::uint32_t value) {
    if (me->deviceTypeZQ == 0)
        me->deviceType = value;
}
std::uint32_t CCANopenMasterNode_getDeviceTypeZQ(const CCANopenMasterNode* me) { return me->deviceTypeZQ; }
void CCANopenMasterNode_setDeviceTypeZQ(CCANopenMasterNode* me, std::uint32_t value) {
    if (me->deviceType == 0)
        me->deviceTypeZQ = value;
}

#define KM_MASTER_FIELD(Name, field)                                                                    \
    std::uint32_t CCANopenMasterNode_get##Name(const CCANopenMasterNode* me) { return me->field; }     \
    void CCANopenMasterNode_set##Name(CCANopenMasterNode* me, std::uint32_t value) { me->field = value; }
KM_MASTER_FIELD(VendorID, vendorID)
KM_MASTER_FIELD(ProductCode, productCode)
KM_MASTER_FIELD(RevisionNumber, revisionNumber)
KM_MASTER_FIELD(SerialNumber, serialNumber)
KM_MASTER_FIELD(StartupConfiguration, startupConfiguration)
KM_MASTER_FIELD(HeartbeatTime, heartbeatTime)
KM_MASTER_FIELD(SyncCyclePeriod, syncCyclePeriod)
#undef KM_MASTER_FIELD

void CCANopenMasterNode_addReceivePdo(CCANopenMasterNode* me, CCANopenPdo* pdo) { me->receivePdos.push_back(pdo); }
int CCANopenMasterNode_removeReceivePdo(CCANopenMasterNode* me, CCANopenPdo* pdo) {
    return CANopenNode_removePdo(me->receivePdos, pdo);
}
int CCANopenMasterNode_getReceivePdoCount(const CCANopenMasterNode* me) { return static_cast<int>(me->receivePdos.size()); }
CCANopenPdo* CCANopenMasterNode_getReceivePdo(const CCANopenMasterNode* me, int i) {
    return CANopenNode_pdoAt(me->receivePdos, i);
}
void CCANopenMasterNode_clearReceivePdos(CCANopenMasterNode* me) { CANopenNode_destroyPdos(me->receivePdos); }
void CCANopenMasterNode_addTransmitPdo(CCANopenMasterNode* me, CCANopenPdo* pdo) { me->transmitPdos.push_back(pdo); }
int CCANopenMasterNode_removeTransmitPdo(CCANopenMasterNode* me, CCANopenPdo* pdo) {
    return CANopenNode_removePdo(me->transmitPdos, pdo);
}
int CCANopenMasterNode_getTransmitPdoCount(const CCANopenMasterNode* me) {
    return static_cast<int>(me->transmitPdos.size());
}
CCANopenPdo* CCANopenMasterNode_getTransmitPdo(const CCANopenMasterNode* me, int i) {
    return CANopenNode_pdoAt(me->transmitPdos, i);
}
void CCANopenMasterNode_clearTransmitPdos(CCANopenMasterNode* me) { CANopenNode_destroyPdos(me->transmitPdos); }

CSdoClient* CCANopenMasterNode_getSdoClient(CCANopenMasterNode* me) {
    if (me->sdoClient == nullptr)
        me->sdoClient = CSdoClient_Create(me->line, me->nodeId);
    return me->sdoClient;
}

int CCANopenMasterNode_checkIdentity(CCANopenMasterNode* me) {
    CSdoClient* client = CCANopenMasterNode_getSdoClient(me);
    if (client == nullptr)
        return kCANopenMasterNodeNoClient;
    std::uint32_t value = 0;
    if (CANopenNode_readU32(client, kCANopenObjDeviceType, 0, &value) != 0)
        return -10;
    if (canopenMasterNodeCompareOrTake(&me->deviceType, value, -11) != 0)
        return -11;
    value = 0;
    const int zq = CANopenNode_readU32(client, kCANopenObjDeviceTypeZQ, 0, &value);
    if (zq == kSdoClientAborted)
        value = 0;
    else if (zq != 0)
        return -20;
    if (canopenMasterNodeCompareOrTake(&me->deviceTypeZQ, value & ~kCANopenDeviceTypeZQBootLoader, -21) != 0)
        return -21;
    std::uint32_t* identity[4] = {&me->vendorID, &me->productCode, &me->revisionNumber, &me->serialNumber};
    for (int i = 0; i < 4; ++i) {
        const int failed = -30 - 10 * i;
        if (CANopenNode_readU32(client, kCANopenObjIdentity, static_cast<std::uint8_t>(i + 1), &value) != 0)
            return failed;
        if (canopenMasterNodeCompareOrTake(identity[i], value, failed - 1) != 0)
            return failed - 1;
    }
    return 0;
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
    for (const CCANopenPdo* pdo : me->receivePdos)
        if (CANopenNode_configurePdo(client, pdo, 1, 1) != 0)
            return -1;
    for (const CCANopenPdo* pdo : me->transmitPdos)
        if (CANopenNode_configurePdo(client, pdo, 0, 1) != 0)
            return -1;
    return 0;
}

int CCANopenMasterNode_disablePdos(CCANopenMasterNode* me) {
    CSdoClient* client = CCANopenMasterNode_getSdoClient(me);
    if (client == nullptr)
        return kCANopenMasterNodeNoClient;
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
    const int n = std::fprintf(file,
                               "\t<master nodeId=\"%u\"\n"
                               "\t        deviceType=\"0x%lX\"\n"
                               "\t        deviceTypeZQ=\"0x%lX\"\n"
                               "\t        vendorID=\"0x%lX\"\n"
                               "\t        productCode=\"0x%lX\"\n"
                               "\t        revisionNumber=\"0x%lX\"\n"
                               "\t        serialNumber=\"0x%lX\"\n"
                               "\t        startupConfiguration=\"0x%lX\"\n"
                               "\t        heartbeatTime=\"%u\"\n"
                               "\t        syncCyclePeriod=\"%lu\">\n",
                               static_cast<unsigned>(me->nodeId), static_cast<unsigned long>(me->deviceType),
                               static_cast<unsigned long>(me->deviceTypeZQ & ~kCANopenDeviceTypeZQBootLoader),
                               static_cast<unsigned long>(me->vendorID), static_cast<unsigned long>(me->productCode),
                               static_cast<unsigned long>(me->revisionNumber),
                               static_cast<unsigned long>(me->serialNumber),
                               static_cast<unsigned long>(me->startupConfiguration),
                               static_cast<unsigned>(me->heartbeatTime),
                               static_cast<unsigned long>(me->syncCyclePeriod));
    if (n < 0)
        return -1;
    for (const CCANopenPdo* pdo : me->receivePdos)
        if (CCANopenPdo_writeXml(pdo, file, 1) != 0)
            return -1;
    for (const CCANopenPdo* pdo : me->transmitPdos)
        if (CCANopenPdo_writeXml(pdo, file, 0) != 0)
            return -1;
    return std::fprintf(file, "\t</master>\n") < 0 ? -1 : 0;
}
