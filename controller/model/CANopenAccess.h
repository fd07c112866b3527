#ifndef CANOPEN_ACCESS_H
#define CANOPEN_ACCESS_H

// The CANopen fronts (canopen) and network managers (update) as parameters
// use them: SDO transfers of remote parameters, network variables of the
// process image, the state of a node. The record types of the SDO request
// and the value callback are defined here, below both; the canopen and
// update subsystems install their operations at start (their package
// initialisers), the model never includes their headers.
//
// The front of a line comes from the hardware package (OHardware_getCanLine,
// adapter/OHardware.h). Without a table the front calls are refused (-1,
// kSdoResultBadSlot, kCANopenAccessNoLine) and no network manager exists
// (null, node state 5).

#include <cstdint>

struct CCANopenFront;
struct CCANopenNetworkManager;
struct CCANopenMasterNode;

// SDO transfer request; the caller owns it and the front copies its fields.
struct CCANopenSdoRequest {
    std::uint8_t nodeId;
    std::uint16_t index;          // CANopen index
    std::uint8_t subindex;        // CANopen subindex
    std::int32_t direction;       // kSdoWrite or kSdoRead
    std::uint8_t flags;
    std::int32_t dataType;        // CANopen data-type code
    std::uint8_t* status;         // status byte of the transfer
    void* data;                   // written from here, read into here
    std::uint8_t size;            // bytes of data
    std::uint16_t timeout;
};

constexpr std::int32_t kSdoRead = 0;
constexpr std::int32_t kSdoWrite = 1;

// Results of CCANopenFront_sdoResult (and the front's last error after it).
constexpr int kSdoResultDone = 0;
constexpr int kSdoResultNotComplete = 10;   // not confirmed within the wait
constexpr int kSdoResultFailed = 11;
constexpr int kSdoResultTimedOut = 12;      // node or protocol time-out
constexpr int kSdoResultAborted = 13;       // aborted by the node
constexpr int kSdoResultBadSlot = 15;

// Answer of the front calls when no front table is installed.
constexpr int kCANopenAccessNoLine = 2;
// Node state answered for an unknown node.
constexpr std::uint8_t kCANopenNodeStateUnknown = 5;

// Receiver of the values of mapped network variables: called on the front's
// thread with the parameter index and the received value (length bytes).
typedef int (*CANopenValueCallback)(void* instance, std::uint16_t parameterIndex, const void* data,
                                    std::uint16_t length);

// The CANopen fronts (CCANopenFront.h), installed by canopen.
struct CANopenFrontServices {
    int (*sdoRequest)(CCANopenFront* me, const CCANopenSdoRequest* request);
    int (*sdoResult)(CCANopenFront* me, int slot, int waitMs, std::uint32_t* abortCode);
    int (*getLastError)(CCANopenFront* me);
    int (*writeNetworkVariable)(CCANopenFront* me, std::uint16_t index, std::uint8_t subindex,
                                std::uint16_t parameterIndex);
    int (*setValueCallback)(CCANopenFront* me, void* instance, CANopenValueCallback function);
    void (*lock)(CCANopenFront* me);
    void (*unlock)(CCANopenFront* me);
};

// The network managers (CCANopenNetworkManager.h), installed by update.
struct CANopenNetworkServices {
    CCANopenNetworkManager* (*getInstanceOfLine1)(void);
    CCANopenNetworkManager* (*getInstanceOfLine2)(void);
    CCANopenMasterNode* (*getMasterNode)(CCANopenNetworkManager* me);
    std::uint8_t (*getSlaveState)(CCANopenNetworkManager* me, std::uint8_t nodeId);
    std::uint8_t (*getMasterNodeId)(CCANopenMasterNode* me);  // CCANopenMasterNode_getNodeId
};

// Installs a table (null removes it). The table must outlive its use.
void CANopenAccess_setFronts(const CANopenFrontServices* table);
void CANopenAccess_setNetwork(const CANopenNetworkServices* table);

// Calls through the installed tables, with the answers above when a table is missing.
int CANopenAccess_sdoRequest(CCANopenFront* front, const CCANopenSdoRequest* request);
int CANopenAccess_sdoResult(CCANopenFront* front, int slot, int waitMs, std::uint32_t* abortCode);
int CANopenAccess_getLastError(CCANopenFront* front);
int CANopenAccess_writeNetworkVariable(CCANopenFront* front, std::uint16_t index, std::uint8_t subindex,
                                       std::uint16_t parameterIndex);
int CANopenAccess_setValueCallback(CCANopenFront* front, void* instance, CANopenValueCallback function);
void CANopenAccess_lock(CCANopenFront* front);
void CANopenAccess_unlock(CCANopenFront* front);
CCANopenNetworkManager* CANopenAccess_getNetworkManagerOfLine1(void);
CCANopenNetworkManager* CANopenAccess_getNetworkManagerOfLine2(void);
CCANopenMasterNode* CANopenAccess_getMasterNode(CCANopenNetworkManager* manager);
std::uint8_t CANopenAccess_getSlaveState(CCANopenNetworkManager* manager, std::uint8_t nodeId);
std::uint8_t CANopenAccess_getMasterNodeId(CCANopenMasterNode* master);

#endif
