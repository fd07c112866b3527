#include "update/CCANopenSlaveNode.h"

#include <new>

#include "base/ByteOrder.h"
#include "framework/FrameworkMemory.h"
#include "update/CANopenNodeAccess.h"
#include "update/CCANopenMasterNode.h"
#include "update/CCANopenPdo.h"
#include "update/CSdoClient.h"

namespace {

constexpr int kNoClient = -1;
constexpr std::uint32_t kConsumerPeriods = 10;
constexpr std::uint32_t kLongestConsumerTime = 0xFFFF;

int compareOrTake(std::uint32_t* expected, std::uint32_t read, int mismatch) {
    if (*expected == 0) {
        *expected = read;
        return 0;
    }
    return *expected == read ? 0 : mismatch;
}

// Reads an UNSIGNED32 with a time-out of its own. The client's time-out stays
// as it is: other tasks (the error handler's slave reset) send through the
// same client meanwhile.
int readU32WithTimeout(CSdoClient* client, std::uint16_t timeout, std::uint16_t index, std::uint32_t* value) {
    std::uint8_t bytes[4] = {};
    std::uint8_t size = sizeof bytes;
    const int result =
        CSdoClient_readWithTimeout(client, timeout, index, 0, kCANopenTypeUnsigned32, 0, &size, bytes, sizeof bytes);
    if (result == 0)
        *value = getBe32(bytes);
    return result;
}

}  // namespace

CCANopenSlaveNode* CCANopenSlaveNode_Create(std::uint8_t line, std::uint8_t nodeId) {
    void* memory = frameworkAlloc(sizeof(CCANopenSlaveNode));
    if (memory == nullptr)
        return nullptr;
    auto* me = new (memory) CCANopenSlaveNode();
    me->line = line;
    me->nodeId = nodeId;
    me->applicationActive = 1;
    return me;
}

void CCANopenSlaveNode_Destroy(CCANopenSlaveNode* me) {
    if (me == nullptr)
        return;
    CANopenNode_destroyPdos(me->receivePdos);
    CANopenNode_destroyPdos(me->transmitPdos);
    CSdoClient_Destroy(me->sdoClient);
    me->sdoClient = nullptr;
    me->~CCANopenSlaveNode();
    frameworkFree(me);
}

std::uint8_t CCANopenSlaveNode_getLine(const CCANopenSlaveNode* me) { return me->line; }
void CCANopenSlaveNode_setLine(CCANopenSlaveNode* me, std::uint8_t line) { me->line = line; }
std::uint8_t CCANopenSlaveNode_getNodeId(const CCANopenSlaveNode* me) { return me->nodeId; }
void CCANopenSlaveNode_setNodeId(CCANopenSlaveNode* me, std::uint8_t nodeId) { me->nodeId = nodeId; }
std::uint32_t CCANopenSlaveNode_getDeviceType(const CCANopenSlaveNode* me) { return me->deviceType; }
void CCANopenSlaveNode_setDeviceType(CCANopenSlaveNode* me, std::uint32_t value) {
    if (me->deviceTypeZQ == 0)
        me->deviceType = value;
}
std::uint32_t CCANopenSlaveNode_getDeviceTypeZQ(const CCANopenSlaveNode* me) { return me->deviceTypeZQ; }
void CCANopenSlaveNode_setDeviceTypeZQ(CCANopenSlaveNode* me, std::uint32_t value) {
    if (me->deviceType == 0)
        me->deviceTypeZQ = value;
}

#define KM_SLAVE_FIELD(Type, Name, field)                                                          \
    Type CCANopenSlaveNode_get##Name(const CCANopenSlaveNode* me) { return me->field; }           \
    void CCANopenSlaveNode_set##Name(CCANopenSlaveNode* me, Type value) { me->field = value; }
KM_SLAVE_FIELD(std::uint32_t, VendorID, vendorID)
KM_SLAVE_FIELD(std::uint32_t, ProductCode, productCode)
KM_SLAVE_FIELD(std::uint32_t, RevisionNumber, revisionNumber)
KM_SLAVE_FIELD(std::uint32_t, SerialNumber, serialNumber)
KM_SLAVE_FIELD(std::uint8_t, NmtOptional, nmtOptional)
KM_SLAVE_FIELD(std::uint8_t, NmtKeepAlive, nmtKeepAlive)
KM_SLAVE_FIELD(std::uint16_t, HeartbeatTime, heartbeatTime)
KM_SLAVE_FIELD(std::uint8_t, StoreParameters, storeParameters)
KM_SLAVE_FIELD(std::uint8_t, RestoreDefaultParameters, restoreDefaultParameters)
KM_SLAVE_FIELD(std::uint8_t, VerifyConfiguration, verifyConfiguration)
KM_SLAVE_FIELD(std::uint8_t, SdoBlockTransfer, sdoBlockTransfer)
KM_SLAVE_FIELD(std::int32_t, PdoParameters, pdoParameters)
KM_SLAVE_FIELD(std::int32_t, PdoMapping, pdoMapping)
KM_SLAVE_FIELD(std::uint32_t, HardwareVersion, hardwareVersion)
KM_SLAVE_FIELD(std::uint32_t, SoftwareVersion, softwareVersion)
KM_SLAVE_FIELD(std::uint32_t, BuildNumber, buildNumber)
KM_SLAVE_FIELD(std::uint8_t, UpdateFlag, updateFlag)
KM_SLAVE_FIELD(std::int32_t, ApplicationActive, applicationActive)
#undef KM_SLAVE_FIELD

void CCANopenSlaveNode_addReceivePdo(CCANopenSlaveNode* me, CCANopenPdo* pdo) { me->receivePdos.push_back(pdo); }
int CCANopenSlaveNode_removeReceivePdo(CCANopenSlaveNode* me, CCANopenPdo* pdo) {
    return CANopenNode_removePdo(me->receivePdos, pdo);
}
int CCANopenSlaveNode_getReceivePdoCount(const CCANopenSlaveNode* me) { return static_cast<int>(me->receivePdos.size()); }
CCANopenPdo* CCANopenSlaveNode_getReceivePdo(const CCANopenSlaveNode* me, int i) {
    return CANopenNode_pdoAt(me->receivePdos, i);
}
void CCANopenSlaveNode_clearReceivePdos(CCANopenSlaveNode* me) { CANopenNode_destroyPdos(me->receivePdos); }
void CCANopenSlaveNode_addTransmitPdo(CCANopenSlaveNode* me, CCANopenPdo* pdo) { me->transmitPdos.push_back(pdo); }
int CCANopenSlaveNode_removeTransmitPdo(CCANopenSlaveNode* me, CCANopenPdo* pdo) {
    return CANopenNode_removePdo(me->transmitPdos, pdo);
}
int CCANopenSlaveNode_getTransmitPdoCount(const CCANopenSlaveNode* me) {
    return static_cast<int>(me->transmitPdos.size());
}
CCANopenPdo* CCANopenSlaveNode_getTransmitPdo(const CCANopenSlaveNode* me, int i) {
    return CANopenNode_pdoAt(me->transmitPdos, i);
}
void CCANopenSlaveNode_clearTransmitPdos(CCANopenSlaveNode* me) { CANopenNode_destroyPdos(me->transmitPdos); }

CSdoClient* CCANopenSlaveNode_getSdoClient(CCANopenSlaveNode* me) {
    if (me->sdoClient == nullptr)
        me->sdoClient = CSdoClient_Create(me->line, me->nodeId);
    return me->sdoClient;
}

int CCANopenSlaveNode_ensureSdoClient(CCANopenSlaveNode* me) {
    return CCANopenSlaveNode_getSdoClient(me) == nullptr ? kNoClient : 0;
}

int CCANopenSlaveNode_checkIdentity(CCANopenSlaveNode* me) {
    CSdoClient* client = CCANopenSlaveNode_getSdoClient(me);
    if (client == nullptr)
        return kNoClient;
    std::uint32_t value = 0;
    {
        int answered = -1;
        for (int i = 0; i < kCANopenIdentityPolls && answered != 0; ++i)
            answered = readU32WithTimeout(client, kCANopenIdentityPollTimeout, kCANopenObjDeviceType, &value);
        if (answered != 0)
            return -10;
        if (compareOrTake(&me->deviceType, value, -11) != 0)
            return -11;
    }
    if (CANopenNode_readU32(client, kCANopenObjDeviceTypeZQ, 0, &value) != 0)
        return -20;
    if (compareOrTake(&me->deviceTypeZQ, value & ~kCANopenDeviceTypeZQBootLoader, -21) != 0)
        return -21;
    me->applicationActive = (value & kCANopenDeviceTypeZQBootLoader) == 0 ? 1 : 0;
    std::uint32_t* identity[4] = {&me->vendorID, &me->productCode, &me->revisionNumber, &me->serialNumber};
    for (int i = 0; i < 4; ++i) {
        const int failed = -30 - 10 * i;
        if (CANopenNode_readU32(client, kCANopenObjIdentity, static_cast<std::uint8_t>(i + 1), &value) != 0)
            return failed;
        if (compareOrTake(identity[i], value, failed - 1) != 0)
            return failed - 1;
    }
    // The versions are informative: a slave without them passes all the same.
    CANopenNode_readU32(client, kCANopenObjHardwareVersion, 0, &me->hardwareVersion);
    CANopenNode_readU32(client, kCANopenObjSoftwareVersion, 0, &me->softwareVersion);
    CANopenNode_readU32(client, kCANopenObjBuildNumber, 0, &me->buildNumber);
    CANopenNode_readU8(client, kCANopenObjUpdateFlag, 0, &me->updateFlag);
    return 0;
}

int CCANopenSlaveNode_configurePdos(CCANopenSlaveNode* me) {
    CSdoClient* client = CCANopenSlaveNode_getSdoClient(me);
    if (client == nullptr)
        return kNoClient;
    if (me->pdoParameters != 1)
        return 0;
    const int withMapping = me->pdoMapping == kCANopenPdoMappingModified ? 1 : 0;
    for (const CCANopenPdo* pdo : me->receivePdos)
        if (CANopenNode_configurePdo(client, pdo, 1, withMapping) != 0)
            return -1;
    for (const CCANopenPdo* pdo : me->transmitPdos)
        if (CANopenNode_configurePdo(client, pdo, 0, withMapping) != 0)
            return -1;
    return 0;
}

int CCANopenSlaveNode_configureHeartbeat(CCANopenSlaveNode* me, std::uint8_t masterNodeId,
                                         std::uint16_t consumerTime) {
    CSdoClient* client = CCANopenSlaveNode_getSdoClient(me);
    if (client == nullptr)
        return kNoClient;
    const std::uint32_t consumer = (static_cast<std::uint32_t>(masterNodeId) << 16) | consumerTime;
    if (CANopenNode_writeU32(client, kCANopenObjConsumerHeartbeat, 1, consumer) != 0)
        return -2;
    if (CANopenNode_writeU16(client, kCANopenObjProducerHeartbeat, 0, me->heartbeatTime) != 0)
        return -3;
    return 0;
}

std::uint16_t CCANopenSlaveNode_consumerTimeOf(std::uint32_t producerMs) {
    const std::uint64_t time = static_cast<std::uint64_t>(producerMs) * kConsumerPeriods;
    return static_cast<std::uint16_t>(time > kLongestConsumerTime ? kLongestConsumerTime : time);
}

int CCANopenSlaveNode_writeXml(const CCANopenSlaveNode* me, std::FILE* file) {
    auto yesNo = [](std::uint8_t v) { return v ? "yes" : "no"; };
    const char* mapping = me->pdoMapping > 0 ? "modified" : (me->pdoMapping < 0 ? "static" : "default");
    const int n = std::fprintf(
        file,
        "\t<slave nodeId=\"%u\"\n"
        "\t       deviceType=\"0x%lX\"\n"
        "\t       deviceTypeZQ=\"0x%lX\"\n"
        "\t       vendorID=\"0x%lX\"\n"
        "\t       productCode=\"0x%lX\"\n"
        "\t       revisionNumber=\"0x%lX\"\n"
        "\t       serialNumber=\"0x%lX\"\n"
        "\t       nmtOptional=\"%s\"\n"
        "\t       nmtKeepAlive=\"%s\"\n"
        "\t       heartbeatTime=\"%u\"\n"
        "\t       storeParameters=\"%u\"\n"
        "\t       restoreDefaultParameters=\"%u\"\n"
        "\t       verifyConfiguration=\"%s\"\n"
        "\t       sdoBlockTransfer=\"%s\"\n"
        "\t       pdoParameters=\"%s\"\n"
        "\t       pdoMapping=\"%s\">\n",
        static_cast<unsigned>(me->nodeId), static_cast<unsigned long>(me->deviceType),
        static_cast<unsigned long>(me->deviceTypeZQ & ~kCANopenDeviceTypeZQBootLoader),
        static_cast<unsigned long>(me->vendorID), static_cast<unsigned long>(me->productCode),
        static_cast<unsigned long>(me->revisionNumber), static_cast<unsigned long>(me->serialNumber),
        yesNo(me->nmtOptional), yesNo(me->nmtKeepAlive), static_cast<unsigned>(me->heartbeatTime),
        static_cast<unsigned>(me->storeParameters), static_cast<unsigned>(me->restoreDefaultParameters),
        yesNo(me->verifyConfiguration), yesNo(me->sdoBlockTransfer), me->pdoParameters ? "modified" : "default",
        mapping);
    if (n < 0)
        return -1;
    for (const CCANopenPdo* pdo : me->receivePdos)
        if (CCANopenPdo_writeXml(pdo, file, 1) != 0)
            return -1;
    for (const CCANopenPdo* pdo : me->transmitPdos)
        if (CCANopenPdo_writeXml(pdo, file, 0) != 0)
            return -1;
    return std::fprintf(file, "\t</slave>\n") < 0 ? -1 : 0;
}
