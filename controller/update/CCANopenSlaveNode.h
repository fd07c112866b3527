#ifndef C_CANOPEN_SLAVE_NODE_H
#define C_CANOPEN_SLAVE_NODE_H

// A slave entry of a slave assignment list: one CAN slave (a power module's
// DSP board or high-voltage supply). It keeps the slave's expected identity
// and NMT, heartbeat and PDO settings, owns the slave's PDOs and an SDO
// client for the node, checks the slave's identity against its object
// dictionary and writes the PDO and heartbeat configuration into it. No
// lock of its own: the operations run in the network manager's thread.
//
// Operations answer 0, -1 when the SDO client cannot be created, or a
// negative code that names the object access that failed (see each).

#include <cstdint>
#include <cstdio>
#include <vector>

#include "update/CANopenNodeAccess.h"

// Objects of the slave's dictionary read by the identity check.
constexpr std::uint16_t kCANopenObjHardwareVersion = 0x5F50;
constexpr std::uint16_t kCANopenObjSoftwareVersion = 0x5F51;
constexpr std::uint16_t kCANopenObjBuildNumber = 0x5F52;
constexpr std::uint16_t kCANopenObjUpdateFlag = 0x5F53;

// The identity check's poll of an absent slave: reads of 0x1000 with this
// SDO time-out (a 200 ms wait each).
constexpr int kCANopenIdentityPolls = 20;
constexpr std::uint16_t kCANopenIdentityPollTimeout = 50;

// pdoMapping values.
constexpr std::int32_t kCANopenPdoMappingModified = 1;
constexpr std::int32_t kCANopenPdoMappingDefault = 0;
constexpr std::int32_t kCANopenPdoMappingStatic = -1;

// The node's place, expected identity (deviceTypeZQ without the top bit),
// PDO lists and SDO client are the CCANopenNodeRecord it begins with.
struct CCANopenSlaveNode : CCANopenNodeRecord {
    std::uint8_t nmtOptional;           // 1: may be missing
    std::uint8_t nmtKeepAlive;          // 1: not reset or stopped with the others
    std::uint16_t heartbeatTime;        // producer heartbeat, ms (0x1017)
    std::uint8_t storeParameters;       // kept for the list only
    std::uint8_t restoreDefaultParameters;  // kept for the list only
    std::uint8_t verifyConfiguration;   // kept for the list only
    std::uint8_t sdoBlockTransfer;      // kept for the list only
    std::int32_t pdoParameters;         // 1: PDO communication parameters are written
    std::int32_t pdoMapping;            // 1 modified: mappings written too; 0 default, -1 static
    std::uint32_t hardwareVersion;      // 0x5F50 as read by the identity check
    std::uint32_t softwareVersion;      // 0x5F51
    std::uint32_t buildNumber;          // 0x5F52
    std::uint8_t updateFlag;            // 0x5F53; 1: takes part in software updates
    std::int32_t applicationActive;     // 1 at creation; 0 when 0x5000 had its top bit set
};

// A new slave of (line, nodeId), everything else 0 or empty but
// applicationActive 1; null when out of memory.
CCANopenSlaveNode* CCANopenSlaveNode_Create(std::uint8_t line, std::uint8_t nodeId);
// Destroys both PDO lists and the SDO client, then frees. Null does nothing.
void CCANopenSlaveNode_Destroy(CCANopenSlaveNode* me);

std::uint8_t CCANopenSlaveNode_getLine(const CCANopenSlaveNode* me);
void CCANopenSlaveNode_setLine(CCANopenSlaveNode* me, std::uint8_t line);
std::uint8_t CCANopenSlaveNode_getNodeId(const CCANopenSlaveNode* me);
void CCANopenSlaveNode_setNodeId(CCANopenSlaveNode* me, std::uint8_t nodeId);
std::uint32_t CCANopenSlaveNode_getDeviceType(const CCANopenSlaveNode* me);
// Stored only while deviceTypeZQ is 0.
void CCANopenSlaveNode_setDeviceType(CCANopenSlaveNode* me, std::uint32_t value);
std::uint32_t CCANopenSlaveNode_getDeviceTypeZQ(const CCANopenSlaveNode* me);
// Stored only while deviceType is 0.
void CCANopenSlaveNode_setDeviceTypeZQ(CCANopenSlaveNode* me, std::uint32_t value);
std::uint32_t CCANopenSlaveNode_getVendorID(const CCANopenSlaveNode* me);
void CCANopenSlaveNode_setVendorID(CCANopenSlaveNode* me, std::uint32_t value);
std::uint32_t CCANopenSlaveNode_getProductCode(const CCANopenSlaveNode* me);
void CCANopenSlaveNode_setProductCode(CCANopenSlaveNode* me, std::uint32_t value);
std::uint32_t CCANopenSlaveNode_getRevisionNumber(const CCANopenSlaveNode* me);
void CCANopenSlaveNode_setRevisionNumber(CCANopenSlaveNode* me, std::uint32_t value);
std::uint32_t CCANopenSlaveNode_getSerialNumber(const CCANopenSlaveNode* me);
void CCANopenSlaveNode_setSerialNumber(CCANopenSlaveNode* me, std::uint32_t value);
std::uint8_t CCANopenSlaveNode_getNmtOptional(const CCANopenSlaveNode* me);
void CCANopenSlaveNode_setNmtOptional(CCANopenSlaveNode* me, std::uint8_t value);
std::uint8_t CCANopenSlaveNode_getNmtKeepAlive(const CCANopenSlaveNode* me);
void CCANopenSlaveNode_setNmtKeepAlive(CCANopenSlaveNode* me, std::uint8_t value);
std::uint16_t CCANopenSlaveNode_getHeartbeatTime(const CCANopenSlaveNode* me);
void CCANopenSlaveNode_setHeartbeatTime(CCANopenSlaveNode* me, std::uint16_t value);
std::uint8_t CCANopenSlaveNode_getStoreParameters(const CCANopenSlaveNode* me);
void CCANopenSlaveNode_setStoreParameters(CCANopenSlaveNode* me, std::uint8_t value);
std::uint8_t CCANopenSlaveNode_getRestoreDefaultParameters(const CCANopenSlaveNode* me);
void CCANopenSlaveNode_setRestoreDefaultParameters(CCANopenSlaveNode* me, std::uint8_t value);
std::uint8_t CCANopenSlaveNode_getVerifyConfiguration(const CCANopenSlaveNode* me);
void CCANopenSlaveNode_setVerifyConfiguration(CCANopenSlaveNode* me, std::uint8_t value);
std::uint8_t CCANopenSlaveNode_getSdoBlockTransfer(const CCANopenSlaveNode* me);
void CCANopenSlaveNode_setSdoBlockTransfer(CCANopenSlaveNode* me, std::uint8_t value);
std::int32_t CCANopenSlaveNode_getPdoParameters(const CCANopenSlaveNode* me);
void CCANopenSlaveNode_setPdoParameters(CCANopenSlaveNode* me, std::int32_t value);
std::int32_t CCANopenSlaveNode_getPdoMapping(const CCANopenSlaveNode* me);
void CCANopenSlaveNode_setPdoMapping(CCANopenSlaveNode* me, std::int32_t value);
std::uint32_t CCANopenSlaveNode_getHardwareVersion(const CCANopenSlaveNode* me);
void CCANopenSlaveNode_setHardwareVersion(CCANopenSlaveNode* me, std::uint32_t value);
std::uint32_t CCANopenSlaveNode_getSoftwareVersion(const CCANopenSlaveNode* me);
void CCANopenSlaveNode_setSoftwareVersion(CCANopenSlaveNode* me, std::uint32_t value);
std::uint32_t CCANopenSlaveNode_getBuildNumber(const CCANopenSlaveNode* me);
void CCANopenSlaveNode_setBuildNumber(CCANopenSlaveNode* me, std::uint32_t value);
std::uint8_t CCANopenSlaveNode_getUpdateFlag(const CCANopenSlaveNode* me);
void CCANopenSlaveNode_setUpdateFlag(CCANopenSlaveNode* me, std::uint8_t value);
std::int32_t CCANopenSlaveNode_getApplicationActive(const CCANopenSlaveNode* me);
void CCANopenSlaveNode_setApplicationActive(CCANopenSlaveNode* me, std::int32_t value);

// PDO lists, as the master's (CCANopenMasterNode.h).
void CCANopenSlaveNode_addReceivePdo(CCANopenSlaveNode* me, CCANopenPdo* pdo);
int CCANopenSlaveNode_removeReceivePdo(CCANopenSlaveNode* me, CCANopenPdo* pdo);
int CCANopenSlaveNode_getReceivePdoCount(const CCANopenSlaveNode* me);
CCANopenPdo* CCANopenSlaveNode_getReceivePdo(const CCANopenSlaveNode* me, int i);
void CCANopenSlaveNode_clearReceivePdos(CCANopenSlaveNode* me);
void CCANopenSlaveNode_addTransmitPdo(CCANopenSlaveNode* me, CCANopenPdo* pdo);
int CCANopenSlaveNode_removeTransmitPdo(CCANopenSlaveNode* me, CCANopenPdo* pdo);
int CCANopenSlaveNode_getTransmitPdoCount(const CCANopenSlaveNode* me);
CCANopenPdo* CCANopenSlaveNode_getTransmitPdo(const CCANopenSlaveNode* me, int i);
void CCANopenSlaveNode_clearTransmitPdos(CCANopenSlaveNode* me);

// The node's SDO client, created for (line, nodeId) on first use; null when
// it cannot be created.
CSdoClient* CCANopenSlaveNode_getSdoClient(CCANopenSlaveNode* me);
// 0 when the node has its SDO client (created now if need be), -1 when it
// cannot be created.
int CCANopenSlaveNode_ensureSdoClient(CCANopenSlaveNode* me);

// Identity check against the slave: up to 20 reads of 0x1000 with SDO
// time-out 50 (-10 when none answers, -11 differs), then 0x5000 (-20/-21;
// applicationActive from its top bit), 0x1018 sub 1..4 (-30/-31 .. -60/-61),
// then 0x5F50..0x5F53 into the version fields (failures ignored). Expected
// values of 0 are taken over. The client's time-out is restored on every path.
int CCANopenSlaveNode_checkIdentity(CCANopenSlaveNode* me);
// Writes the PDO configuration when pdoParameters is 1 (mappings too when
// pdoMapping is 1): receive PDOs first, -1 at the first failure. 0 without
// pdoParameters.
int CCANopenSlaveNode_configurePdos(CCANopenSlaveNode* me);
// 0x1016 sub 1 = masterNodeId x 65536 + consumerTime (-2), then 0x1017 = the
// slave's heartbeatTime (-3).
int CCANopenSlaveNode_configureHeartbeat(CCANopenSlaveNode* me, std::uint8_t masterNodeId,
                                         std::uint16_t consumerTime);

// The consumer time for a producer heartbeat of producerMs: ten producer
// periods, saturated at 0xFFFF ms (a longer time must not wrap to a short one).
std::uint16_t CCANopenSlaveNode_consumerTimeOf(std::uint32_t producerMs);

// Writes the "slave" element of the slave assignment list with its PDOs.
// 0 written, -1 when the file refused it.
int CCANopenSlaveNode_writeXml(const CCANopenSlaveNode* me, std::FILE* file);

#endif
