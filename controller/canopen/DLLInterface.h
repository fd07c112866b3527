#ifndef DLL_INTERFACE_H
#define DLL_INTERFACE_H

// CAN interface of the CANopen stack: the per-line operations through which
// the protocol services register the COB-IDs they receive (each with a
// 16-bit handler code naming service and object), answer remote requests
// from reply buffers, send frames and read the line status. Every
// operation takes the line index first; a line the build does not have
// gets the answer given beside the operation and nothing is touched.
// Called from the stack's main task.

#include <cstdint>

#include "canopen/CANDriver.h"

// Handler code: top four bits the service, low twelve bits its number.
constexpr std::uint16_t DLL_HANDLER_RPDO = 0x0000;          // receive PDO, PDO number
constexpr std::uint16_t DLL_HANDLER_TPDO_REMOTE = 0x1000;   // transmit PDO, remote-requestable
constexpr std::uint16_t DLL_HANDLER_SYNC = 0x2000;          // SYNC consumer
constexpr std::uint16_t DLL_HANDLER_SDO_SERVER = 0x4000;    // request to server channel
constexpr std::uint16_t DLL_HANDLER_SDO_CLIENT = 0x5000;    // response to client channel
constexpr std::uint16_t DLL_HANDLER_ERROR_CONTROL = 0x8000; // boot-up/heartbeat/guarding, node-table row
constexpr std::uint16_t DLL_HANDLER_EMERGENCY = 0xA000;     // emergency, node id - 1

// Registration kinds.
constexpr std::uint8_t DLL_KIND_PLAIN = 0;
constexpr std::uint8_t DLL_KIND_REMOTE_REPLY = 1;  // with a reply buffer
constexpr std::uint8_t DLL_KIND_NOTHING = 2;

// Controller reset modes.
constexpr std::uint8_t DLL_RESET_FULL = 0;
constexpr std::uint8_t DLL_RESET_SHORT = 1;

// Registers a COB-ID for reception with its handler code; kind 1 also takes
// a reply buffer of the given length (0..8). 0 registered (or kind 2);
// 1 already registered (the first registration stays) or no free reply
// buffer; 2 COB-ID >= 2048. Line lacking: 1.
std::uint8_t DLL_RegisterCobId(std::uint8_t line, std::uint16_t cobId, std::uint8_t length, std::uint8_t kind,
                               std::uint16_t handlerCode);

// Withdraws a registration and frees its reply buffer. 0 (also when not
// registered); 2 COB-ID >= 2048. Line lacking: 1.
std::uint8_t DLL_UnregisterCobId(std::uint8_t line, std::uint16_t cobId);

// Stores the answer to remote requests for the COB-ID. 0 stored; 2 COB-ID
// >= 2048, not registered, without reply buffer, length 0 or not the
// registered length (the buffer stays as it was). Line lacking: 1.
std::uint8_t DLL_SetRemoteReplyData(std::uint8_t line, std::uint16_t cobId, std::uint8_t length,
                                    const std::uint8_t* data);

// The 8 data bytes of the frame at the head of the ring with its handler
// code and data length, or null. A remote request for a COB-ID with a
// reply buffer is answered here: sent, it comes back with length 0; when
// the answer cannot be sent (bus-off) the request is dropped and null
// answered. Frames of COB-IDs no longer registered are dropped (null).
// Line lacking: null.
const std::uint8_t* DLL_GetNextFrame(std::uint8_t line, std::uint16_t* handlerCode, std::uint8_t* length);

// Frees the head entry of the ring.
void DLL_ReleaseFrame(std::uint8_t line);

// CAN_Send: 0 sent, 4 bus-off. Line lacking: 1.
std::uint8_t DLL_SendFrame(std::uint8_t line, std::uint16_t cobId, std::uint8_t length, const std::uint8_t* data);

// CAN_SendRemote: a remote frame of that data length. Line lacking: 1.
std::uint8_t DLL_SendRemoteRequest(std::uint8_t line, std::uint16_t cobId, std::uint8_t length);

// Reads and clears the line status (CAN_STATUS_...): a reported warning
// (0x08) is followed by a report of the return to error active (0x10).
// Line lacking: 1.
std::uint8_t DLL_GetCanStatus(std::uint8_t line);

// True while DLL_GetCanStatus has a status to report (line lacking: true).
bool DLL_CanStatusPending(std::uint8_t line);

// 1 when a frame was received or sent since the last controller reset.
// Line lacking: 0.
std::uint8_t DLL_GetBusActivity(std::uint8_t line);

// One step of the stepwise reset (mode DLL_RESET_FULL or DLL_RESET_SHORT):
// 0 done, 255 call again, 1 failure. Line lacking: 1.
std::uint8_t DLL_ResetController(std::uint8_t line, std::uint8_t mode);

// CAN_SetBitRate: 0 set, 1 driver failure, 2 index not usable. Line lacking: 1.
std::uint8_t DLL_SetBitRate(std::uint8_t line, std::uint8_t bitRateIndex);

// CAN_Start: 0 started, 1 failure. Line lacking: 1.
std::uint8_t DLL_StartController(std::uint8_t line);

// 0 usable; 1 above 8 or not usable. Line lacking: 1.
std::uint8_t DLL_CheckBitRateIndex(std::uint8_t line, std::uint8_t bitRateIndex);

// Free transmit buffers: always 40.
void DLL_GetFreeTxBuffers(std::uint8_t line, std::uint8_t* count);

// Hands the line's SocketCAN record to the driver.
void DLL_SetCanInterface(std::uint8_t line, CAN_LineRecord* record);

// The receive loop of the line (body of its receive task).
void DLL_RxLoop(std::uint8_t line);

#endif
