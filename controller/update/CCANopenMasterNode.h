#ifndef C_CANOPEN_MASTER_NODE_H
#define C_CANOPEN_MASTER_NODE_H

// The master entry of a slave assignment list: the controller's own CANopen
// node on a line. It keeps the expected identity of the node, its NMT
// start-up value, heartbeat and SYNC period, owns the master's receive and
// transmit PDOs and an SDO client that addresses the controller's own
// object dictionary, and writes the NMT master's slave assignment, the
// master's PDOs, heartbeat and SYNC producer into that dictionary. No lock
// of its own: the operations run in the network manager's thread.
//
// Operations answer 0, -1 when the SDO client cannot be created, or a
// negative code that names the object access that failed (see each).

#include <cstdint>
#include <cstdio>
#include <vector>

#include "update/CANopenNodeAccess.h"

// Objects of the master's own dictionary.
constexpr std::uint16_t kCANopenObjSyncCobId = 0x1005;
constexpr std::uint16_t kCANopenObjCyclePeriod = 0x1006;
constexpr std::uint16_t kCANopenObjConsumerHeartbeat = 0x1016;
constexpr std::uint16_t kCANopenObjProducerHeartbeat = 0x1017;
constexpr std::uint16_t kCANopenObjSlaveAssignment = 0x1F81;
constexpr std::uint16_t kCANopenObjExpectedDeviceType = 0x1F84;
constexpr std::uint16_t kCANopenObjExpectedDeviceTypeZQ = 0x5F84;
constexpr std::uint16_t kCANopenObjExpectedVendorId = 0x1F85;
constexpr std::uint16_t kCANopenObjExpectedProductCode = 0x1F86;
constexpr std::uint16_t kCANopenObjExpectedRevision = 0x1F87;
constexpr std::uint16_t kCANopenObjExpectedSerial = 0x1F88;
constexpr std::uint32_t kCANopenSyncProducerCobId = 0x40000080;  // generate SYNC on 0x80

// Slave assignment values (0x1F81) the network manager writes.
constexpr std::uint32_t kCANopenAssignSlave = 10;
constexpr std::uint32_t kCANopenAssignSlaveKeepAlive = 26;
constexpr std::uint32_t kCANopenAssignNone = 0;

constexpr std::uint8_t kCANopenNodeUnset = 255;
constexpr std::uint8_t kCANopenHighestNodeId = 127;

// The node's place, expected identity, PDO lists and SDO client are the
// CCANopenNodeRecord it begins with.
struct CCANopenMasterNode : CCANopenNodeRecord {
    std::uint32_t startupConfiguration; // NMT start-up (0x1F80), kept for the list only
    std::uint32_t heartbeatTime;        // producer heartbeat, ms (written as 16 bits)
    std::uint32_t syncCyclePeriod;      // SYNC cycle period (0x1006), us
};

// A new master of (line, nodeId), everything else 0 or empty; null when out
// of memory.
CCANopenMasterNode* CCANopenMasterNode_Create(std::uint8_t line, std::uint8_t nodeId);
// Destroys both PDO lists and the SDO client, then frees. Null does nothing.
void CCANopenMasterNode_Destroy(CCANopenMasterNode* me);

std::uint8_t CCANopenMasterNode_getLine(const CCANopenMasterNode* me);
void CCANopenMasterNode_setLine(CCANopenMasterNode* me, std::uint8_t line);
std::uint8_t CCANopenMasterNode_getNodeId(CCANopenMasterNode* me);
void CCANopenMasterNode_setNodeId(CCANopenMasterNode* me, std::uint8_t nodeId);
std::uint32_t CCANopenMasterNode_getDeviceType(const CCANopenMasterNode* me);
// Stored only while deviceTypeZQ is 0.
void CCANopenMasterNode_setDeviceType(CCANopenMasterNode* me, std::uint32_t value);
std::uint32_t CCANopenMasterNode_getDeviceTypeZQ(const CCANopenMasterNode* me);
// Stored only while deviceType is 0.
void CCANopenMasterNode_setDeviceTypeZQ(CCANopenMasterNode* me, std::uint32_t value);
std::uint32_t CCANopenMasterNode_getVendorID(const CCANopenMasterNode* me);
void CCANopenMasterNode_setVendorID(CCANopenMasterNode* me, std::uint32_t value);
std::uint32_t CCANopenMasterNode_getProductCode(const CCANopenMasterNode* me);
void CCANopenMasterNode_setProductCode(CCANopenMasterNode* me, std::uint32_t value);
std::uint32_t CCANopenMasterNode_getRevisionNumber(const CCANopenMasterNode* me);
void CCANopenMasterNode_setRevisionNumber(CCANopenMasterNode* me, std::uint32_t value);
std::uint32_t CCANopenMasterNode_getSerialNumber(const CCANopenMasterNode* me);
void CCANopenMasterNode_setSerialNumber(CCANopenMasterNode* me, std::uint32_t value);
std::uint32_t CCANopenMasterNode_getStartupConfiguration(const CCANopenMasterNode* me);
void CCANopenMasterNode_setStartupConfiguration(CCANopenMasterNode* me, std::uint32_t value);
std::uint32_t CCANopenMasterNode_getHeartbeatTime(const CCANopenMasterNode* me);
void CCANopenMasterNode_setHeartbeatTime(CCANopenMasterNode* me, std::uint32_t value);
std::uint32_t CCANopenMasterNode_getSyncCyclePeriod(const CCANopenMasterNode* me);
void CCANopenMasterNode_setSyncCyclePeriod(CCANopenMasterNode* me, std::uint32_t value);

// PDO lists: append (the node takes the PDO over), remove (the caller gets
// it back; 0 removed, -1 not in the list), count, the i-th in list order
// (null out of range), destroy all.
void CCANopenMasterNode_addReceivePdo(CCANopenMasterNode* me, CCANopenPdo* pdo);
int CCANopenMasterNode_removeReceivePdo(CCANopenMasterNode* me, CCANopenPdo* pdo);
int CCANopenMasterNode_getReceivePdoCount(const CCANopenMasterNode* me);
CCANopenPdo* CCANopenMasterNode_getReceivePdo(const CCANopenMasterNode* me, int i);
void CCANopenMasterNode_clearReceivePdos(CCANopenMasterNode* me);
void CCANopenMasterNode_addTransmitPdo(CCANopenMasterNode* me, CCANopenPdo* pdo);
int CCANopenMasterNode_removeTransmitPdo(CCANopenMasterNode* me, CCANopenPdo* pdo);
int CCANopenMasterNode_getTransmitPdoCount(const CCANopenMasterNode* me);
CCANopenPdo* CCANopenMasterNode_getTransmitPdo(const CCANopenMasterNode* me, int i);
void CCANopenMasterNode_clearTransmitPdos(CCANopenMasterNode* me);

// The node's SDO client, created for (line, nodeId) on first use; null when
// it cannot be created.
CSdoClient* CCANopenMasterNode_getSdoClient(CCANopenMasterNode* me);

// Identity check against the controller's own dictionary: each expected
// value that is 0 is taken over from the dictionary, each other one must
// equal it. 0x1000: -10 failed, -11 differs; 0x5000 (without its top bit;
// an abort counts as 0): -20 failed, -21 differs; 0x1018 sub 1..4: -30/-31,
// -40/-41, -50/-51, -60/-61.
int CCANopenMasterNode_checkIdentity(CCANopenMasterNode* me);
// Writes the NMT master's assignment of nodeId (sub-index = nodeId) in this
// order, the first failure ending it: 0x1F81 = assignment (-10), 0x1F84
// (-20), 0x5F84 (-30), 0x1F85 (-40), 0x1F86 (-50), 0x1F87 (-60), 0x1F88 (-70).
int CCANopenMasterNode_writeAssignment(CCANopenMasterNode* me, std::uint8_t nodeId, std::uint32_t assignment,
                                       std::uint32_t deviceType, std::uint32_t deviceTypeZQ,
                                       std::uint32_t vendorID, std::uint32_t productCode,
                                       std::uint32_t revisionNumber, std::uint32_t serialNumber);
// Writes 0 to the same seven entries; results ignored (0, or -1 without client).
int CCANopenMasterNode_clearAssignment(CCANopenMasterNode* me, std::uint8_t nodeId);
// Writes the master's PDOs (communication and mapping), receive PDOs first;
// -1 at the first failure.
int CCANopenMasterNode_configurePdos(CCANopenMasterNode* me);
// Invalidates every PDO of the master and empties its mapping; results ignored.
int CCANopenMasterNode_disablePdos(CCANopenMasterNode* me);
// 0x1006 = 0 (-10), then 0x1005 = 0x40000080 (-20).
int CCANopenMasterNode_startSyncProducer(CCANopenMasterNode* me);
// 0x1006 = 0 and 0x1005 = 0; results ignored.
int CCANopenMasterNode_stopSyncProducer(CCANopenMasterNode* me);
// 0x1006 = period (-10).
int CCANopenMasterNode_setSyncPeriod(CCANopenMasterNode* me, std::uint32_t period);
// 0x1006 = 0 (-10).
int CCANopenMasterNode_clearSyncPeriod(CCANopenMasterNode* me);
// 0x1017 = time in ms (-10).
int CCANopenMasterNode_setHeartbeat(CCANopenMasterNode* me, std::uint16_t time);
// 0x1017 = 0 (-10).
int CCANopenMasterNode_clearHeartbeat(CCANopenMasterNode* me);

// Writes the "master" element of the slave assignment list with its PDOs.
// 0 written, -1 when the file refused it.
int CCANopenMasterNode_writeXml(const CCANopenMasterNode* me, std::FILE* file);

#endif
