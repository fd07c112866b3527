#ifndef CANOPEN_NODE_ACCESS_H
#define CANOPEN_NODE_ACCESS_H

// What the master and slave records of a slave assignment list share: the
// node's place and expected identity, its PDO lists and its SDO client
// (CCANopenNodeRecord, with the operations both records answer through
// it), and the typed object access through that client: values in host
// order here, in the controller's byte order on the line; no block
// transfer. The access operations answer the client's result code (0 done).

#include <cstdint>
#include <cstdio>
#include <vector>

struct CSdoClient;
struct CCANopenPdo;

// CANopen data-type codes used by the node records.
constexpr std::uint32_t kCANopenTypeUnsigned8 = 5;
constexpr std::uint32_t kCANopenTypeUnsigned16 = 6;
constexpr std::uint32_t kCANopenTypeUnsigned32 = 7;

// The identity objects of a node's dictionary.
constexpr std::uint16_t kCANopenObjDeviceType = 0x1000;
constexpr std::uint16_t kCANopenObjDeviceTypeZQ = 0x5000;      // top bit: boot loader active
constexpr std::uint32_t kCANopenDeviceTypeZQBootLoader = 0x80000000;
constexpr std::uint16_t kCANopenObjIdentity = 0x1018;

int CANopenNode_readU8(CSdoClient* client, std::uint16_t index, std::uint8_t subIndex, std::uint8_t* value);
int CANopenNode_readU16(CSdoClient* client, std::uint16_t index, std::uint8_t subIndex, std::uint16_t* value);
int CANopenNode_readU32(CSdoClient* client, std::uint16_t index, std::uint8_t subIndex, std::uint32_t* value);
int CANopenNode_writeU8(CSdoClient* client, std::uint16_t index, std::uint8_t subIndex, std::uint8_t value);
int CANopenNode_writeU16(CSdoClient* client, std::uint16_t index, std::uint8_t subIndex, std::uint16_t value);
int CANopenNode_writeU32(CSdoClient* client, std::uint16_t index, std::uint8_t subIndex, std::uint32_t value);

// Writes one PDO's configuration: invalidate, the mapping when withMapping
// (count 0, entries 1..count, count), the event timer of a transmit PDO
// whose highest sub-index is 5, the transmission type, the COB-ID. 0, or -1
// at the first failure.
int CANopenNode_configurePdo(CSdoClient* client, const CCANopenPdo* pdo, int receive, int withMapping);

// Destroys every PDO of a list and empties it.
void CANopenNode_destroyPdos(std::vector<CCANopenPdo*>& list);
// Removes the PDO from the list (the caller gets it back): 0, or -1 when it
// is not in the list.
int CANopenNode_removePdo(std::vector<CCANopenPdo*>& list, CCANopenPdo* pdo);
// The i-th PDO of the list, null out of range.
CCANopenPdo* CANopenNode_pdoAt(const std::vector<CCANopenPdo*>& list, int i);

// The part of a node record that the master (CCANopenMasterNode.h) and the
// slaves (CCANopenSlaveNode.h) have alike; both records begin with it.
struct CCANopenNodeRecord {
    std::uint8_t line;                  // 255 until initialised
    std::uint8_t nodeId;                // 255 until initialised
    std::uint32_t deviceType;           // expected 0x1000; 0 = not given
    std::uint32_t deviceTypeZQ;         // expected 0x5000 without its top bit; 0 = not given
    std::uint32_t vendorID;             // expected 0x1018 sub 1..4; 0 = not given
    std::uint32_t productCode;
    std::uint32_t revisionNumber;
    std::uint32_t serialNumber;
    std::vector<CCANopenPdo*> receivePdos;   // owned, in list order
    CSdoClient* sdoClient;                   // owned; created on first use
    std::vector<CCANopenPdo*> transmitPdos;  // owned, in list order
};

// Destroys both PDO lists and the SDO client.
void CANopenNode_release(CCANopenNodeRecord* me);
// The record's SDO client, created for (line, nodeId) on first use; null
// when it cannot be created.
CSdoClient* CANopenNode_sdoClient(CCANopenNodeRecord* me);
// The expected device type (0x1000) is stored only while no 0x5000 type is
// expected, and the other way round.
void CANopenNode_setDeviceType(CCANopenNodeRecord* me, std::uint32_t value);
void CANopenNode_setDeviceTypeZQ(CCANopenNodeRecord* me, std::uint32_t value);

// Whether a value read from the node is the expected one; an expected value
// of 0 takes the read one over (and passes).
bool CANopenNode_expect(std::uint32_t* expected, std::uint32_t read);
// The identity object 0x1018 sub 1..4 against vendorID, productCode,
// revisionNumber and serialNumber (CANopenNode_expect): 0, or for sub i
// -20 - 10 i when the read failed, -21 - 10 i when the value differs.
int CANopenNode_checkIdentityObject(CCANopenNodeRecord* me, CSdoClient* client);
// Writes the PDO configuration of both lists (CANopenNode_configurePdo),
// receive PDOs first: 0, or -1 at the first failure.
int CANopenNode_configurePdos(CCANopenNodeRecord* me, CSdoClient* client, int withMapping);

// The assignment list's element of the record: the opening tag with nodeId
// and the six identity attributes (deviceTypeZQ without its top bit), each
// attribute on a line of its own aligned under the first. The element's
// own attributes follow with CANopenNode_xmlIndent.
int CANopenNode_writeXmlHead(const CCANopenNodeRecord* me, std::FILE* file, const char* element);
// The indentation of an attribute line of the element.
int CANopenNode_xmlIndent(const char* element);
// The record's PDOs (receive first) and the closing tag of the element.
int CANopenNode_writeXmlTail(const CCANopenNodeRecord* me, std::FILE* file, const char* element);

// The operations that the master and slave records answer alike, defined
// for a record type that begins with CCANopenNodeRecord (Node_getLine ..
// Node_getSerialNumber and setters, the PDO lists, the SDO client).
#define KM_CANOPEN_NODE_RECORD_OPERATIONS(Node)                                                                \
    std::uint8_t Node##_getLine(const Node* me) { return me->line; }                                          \
    void Node##_setLine(Node* me, std::uint8_t line) { me->line = line; }                                     \
    void Node##_setNodeId(Node* me, std::uint8_t nodeId) { me->nodeId = nodeId; }                             \
    std::uint32_t Node##_getDeviceType(const Node* me) { return me->deviceType; }                             \
    void Node##_setDeviceType(Node* me, std::uint32_t value) { CANopenNode_setDeviceType(me, value); }        \
    std::uint32_t Node##_getDeviceTypeZQ(const Node* me) { return me->deviceTypeZQ; }                         \
    void Node##_setDeviceTypeZQ(Node* me, std::uint32_t value) { CANopenNode_setDeviceTypeZQ(me, value); }    \
    std::uint32_t Node##_getVendorID(const Node* me) { return me->vendorID; }                                 \
    void Node##_setVendorID(Node* me, std::uint32_t value) { me->vendorID = value; }                          \
    std::uint32_t Node##_getProductCode(const Node* me) { return me->productCode; }                           \
    void Node##_setProductCode(Node* me, std::uint32_t value) { me->productCode = value; }                    \
    std::uint32_t Node##_getRevisionNumber(const Node* me) { return me->revisionNumber; }                     \
    void Node##_setRevisionNumber(Node* me, std::uint32_t value) { me->revisionNumber = value; }              \
    std::uint32_t Node##_getSerialNumber(const Node* me) { return me->serialNumber; }                         \
    void Node##_setSerialNumber(Node* me, std::uint32_t value) { me->serialNumber = value; }                  \
    void Node##_addReceivePdo(Node* me, CCANopenPdo* pdo) { me->receivePdos.push_back(pdo); }                 \
    int Node##_removeReceivePdo(Node* me, CCANopenPdo* pdo) { return CANopenNode_removePdo(me->receivePdos, pdo); } \
    int Node##_getReceivePdoCount(const Node* me) { return static_cast<int>(me->receivePdos.size()); }        \
    CCANopenPdo* Node##_getReceivePdo(const Node* me, int i) { return CANopenNode_pdoAt(me->receivePdos, i); } \
    void Node##_clearReceivePdos(Node* me) { CANopenNode_destroyPdos(me->receivePdos); }                      \
    void Node##_addTransmitPdo(Node* me, CCANopenPdo* pdo) { me->transmitPdos.push_back(pdo); }               \
    int Node##_removeTransmitPdo(Node* me, CCANopenPdo* pdo) { return CANopenNode_removePdo(me->transmitPdos, pdo); } \
    int Node##_getTransmitPdoCount(const Node* me) { return static_cast<int>(me->transmitPdos.size()); }      \
    CCANopenPdo* Node##_getTransmitPdo(const Node* me, int i) { return CANopenNode_pdoAt(me->transmitPdos, i); } \
    void Node##_clearTransmitPdos(Node* me) { CANopenNode_destroyPdos(me->transmitPdos); }                    \
    CSdoClient* Node##_getSdoClient(Node* me) { return CANopenNode_sdoClient(me); }

#endif
