/*
 * Checks a slave against its expected identity, then writes PDO and heartbeat settings into it
 * over SDO, and puts the same settings out as XML. Each operation on the slave first gets the
 * node's SDO client, which is created on first use, and stops at the first required access that
 * fails. The list fields decide what is written, while the identity check itself fills in
 * applicationActive and the version fields. The work common to node records is left to the
 * CANopenNode functions.
 */
#include "update/CCANopenSlaveNode.h"

#include <new>

#include "base/ByteOrder.h"
#include "framework/FrameworkMemory.h"
#include "update/CANopenNodeAccess.h"
#include "update/CCANopenMasterNode.h"
#include "update/CCANopenPdo.h"
#include "update/CSdoClient.h"

namespace {

// Kept apart from the codes -2, -3 and -10 onwards, which name a failed object access.
constexpr int kNoClient = -1;
constexpr std::uint32_t kConsumerPeriods = 10;
constexpr std::uint32_t kLongestConsumerTime = 0xFFFF;

// Reads an UNSIGNED32 with a time-out of its own. The client's time-out stays
// as it is: other tasks (the error handler's slave reset) send through the
// same client meanwhile.
int readU32WithTimeout(CSdoClient* client, std::uint16_t timeout, std::uint16_t index, std::uint32_t* value) {
    std::uint8_t bytes[4] = {};
    std::uint8_t size = sizeof bytes;
    const int result =
        CSdoClient_readWithTimeout(client, timeout, index, 0, kCANopenTypeUnsigned32, 0, &size, bytes, sizeof bytes);
    // The bytes are decoded most significant first, so 00 02 01 92 gives 0x00020192. On a failure
    // the caller's value stays as it was.
    if (result == 0)
        *value = getBe32(bytes);
    return result;
}

}  // namespace

CCANopenSlaveNode* CCANopenSlaveNode_Create(std::uint8_t line, std::uint8_t nodeId) {
    void* memory = frameworkAlloc(sizeof(CCANopenSlaveNode));
    if (memory == nullptr)
        return nullptr;
    // The empty parentheses matter: they zero the fields that have no initialiser, which plain
    // allocated memory would not guarantee.
    auto* me = new (memory) CCANopenSlaveNode();
    me->line = line;
    me->nodeId = nodeId;
    me->applicationActive = 1;
    return me;
}

void CCANopenSlaveNode_Destroy(CCANopenSlaveNode* me) {
    if (me == nullptr)
        return;
    // Release needs the record still alive, so it runs before the destructor. The destructor is
    // called by hand because the object was built with placement new in framework memory.
    CANopenNode_release(me);
    me->~CCANopenSlaveNode();
    frameworkFree(me);
}

KM_CANOPEN_NODE_RECORD_OPERATIONS(CCANopenSlaveNode)

std::uint8_t CCANopenSlaveNode_getNodeId(const CCANopenSlaveNode* me) { return me->nodeId; }

// Generates a plain getter and setter per field, without range checks. The type must match the
// header's declaration: a setter with another parameter type would be a new overload and leave the
// declared one undefined.
#define KM_SLAVE_FIELD(Type, Name, field)                                                          \
    Type CCANopenSlaveNode_get##Name(const CCANopenSlaveNode* me) { return me->field; }           \
    void CCANopenSlaveNode_set##Name(CCANopenSlaveNode* me, Type value) { me->field = value; }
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

int CCANopenSlaveNode_ensureSdoClient(CCANopenSlaveNode* me) {
    // The getter does the work, creating the client if there is none yet; only its success is
    // reported here.
    return CCANopenSlaveNode_getSdoClient(me) == nullptr ? kNoClient : 0;
}

// The order matters to callers, since the code tells how far the check came: device type, then
// 0x5000, then the identity object, then the versions. A later step is not reached after a
// mismatch, so the version fields then keep their earlier contents.
int CCANopenSlaveNode_checkIdentity(CCANopenSlaveNode* me) {
    CSdoClient* client = CCANopenSlaveNode_getSdoClient(me);
    if (client == nullptr)
        return kNoClient;
    std::uint32_t value = 0;
    {
        int answered = -1;
        // Ends at the first answer, so a slave that is present costs one read. The repeats give a
        // slave that is still starting time to appear; at the 200 ms per read given in the header,
        // an absent one takes about 4 s.
        for (int i = 0; i < kCANopenIdentityPolls && answered != 0; ++i)
            answered = readU32WithTimeout(client, kCANopenIdentityPollTimeout, kCANopenObjDeviceType, &value);
        if (answered != 0)
            return -10;
        if (!CANopenNode_expect(&me->deviceType, value))
            return -11;
    }
    if (CANopenNode_readU32(client, kCANopenObjDeviceTypeZQ, 0, &value) != 0)
        return -20;
    // The top bit is a state, not part of the type, so it is masked before comparing. A slave
    // answering 0x80000005 matches an expected 5 and gets applicationActive 0 below.
    if (!CANopenNode_expect(&me->deviceTypeZQ, value & ~kCANopenDeviceTypeZQBootLoader))
        return -21;
    // Set before the identity object is checked, so it is up to date even when that check fails;
    // after -10 to -21 it keeps its old value.
    me->applicationActive = (value & kCANopenDeviceTypeZQBootLoader) == 0 ? 1 : 0;
    const int identity = CANopenNode_checkIdentityObject(me, client);
    if (identity != 0)
        return identity;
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
    // Tested after the client is fetched, so a slave with nothing to write still answers -1 when
    // its client cannot be created.
    if (me->pdoParameters != 1)
        return 0;
    // Default and static mapping both pass 0: the communication parameters are written and the
    // mappings left alone.
    return CANopenNode_configurePdos(me, client, me->pdoMapping == kCANopenPdoMappingModified ? 1 : 0);
}

int CCANopenSlaveNode_configureHeartbeat(CCANopenSlaveNode* me, std::uint8_t masterNodeId,
                                         std::uint16_t consumerTime) {
    CSdoClient* client = CCANopenSlaveNode_getSdoClient(me);
    if (client == nullptr)
        return kNoClient;
    // Node id in bits 16 to 23, time in the low 16: master 127 with 10000 ms gives 0x007F2710.
    const std::uint32_t consumer = (static_cast<std::uint32_t>(masterNodeId) << 16) | consumerTime;
    // The consumer entry goes first; if it is refused, the slave's own heartbeat time is not
    // written.
    if (CANopenNode_writeU32(client, kCANopenObjConsumerHeartbeat, 1, consumer) != 0)
        return -2;
    if (CANopenNode_writeU16(client, kCANopenObjProducerHeartbeat, 0, me->heartbeatTime) != 0)
        return -3;
    return 0;
}

std::uint16_t CCANopenSlaveNode_consumerTimeOf(std::uint32_t producerMs) {
    // Computed in 64 bits so that the product cannot wrap before the comparison. 1000 ms gives
    // 10000; 7000 ms gives 70000, which is capped to 65535, where a bare cast would leave 4464.
    const std::uint64_t time = static_cast<std::uint64_t>(producerMs) * kConsumerPeriods;
    return static_cast<std::uint16_t>(time > kLongestConsumerTime ? kLongestConsumerTime : time);
}

int CCANopenSlaveNode_writeXml(const CCANopenSlaveNode* me, std::FILE* file) {
    static const char* const kElement = "slave";
    auto yesNo = [](std::uint8_t v) { return v ? "yes" : "no"; };
    // Goes by the sign, so any positive value reads as modified and any negative one as static.
    const char* mapping = me->pdoMapping > 0 ? "modified" : (me->pdoMapping < 0 ? "static" : "default");
    if (CANopenNode_writeXmlHead(me, file, kElement) != 0)
        return -1;
    // Each attribute line takes this width and an empty string for its padding, so a new attribute
    // needs that pair before its value. The last one also closes the start tag that the head left
    // open.
    const int in = CANopenNode_xmlIndent(kElement);
    if (std::fprintf(file,
                     "\t%*snmtOptional=\"%s\"\n"
                     "\t%*snmtKeepAlive=\"%s\"\n"
                     "\t%*sheartbeatTime=\"%u\"\n"
                     "\t%*sstoreParameters=\"%u\"\n"
                     "\t%*srestoreDefaultParameters=\"%u\"\n"
                     "\t%*sverifyConfiguration=\"%s\"\n"
                     "\t%*ssdoBlockTransfer=\"%s\"\n"
                     "\t%*spdoParameters=\"%s\"\n"
                     "\t%*spdoMapping=\"%s\">\n",
                     in, "", yesNo(me->nmtOptional), in, "", yesNo(me->nmtKeepAlive), in, "",
                     static_cast<unsigned>(me->heartbeatTime), in, "", static_cast<unsigned>(me->storeParameters),
                     in, "", static_cast<unsigned>(me->restoreDefaultParameters), in, "",
                     yesNo(me->verifyConfiguration), in, "", yesNo(me->sdoBlockTransfer), in, "",
                     me->pdoParameters ? "modified" : "default", in, "", mapping) < 0)
        return -1;
    return CANopenNode_writeXmlTail(me, file, kElement);
}
