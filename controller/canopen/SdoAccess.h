#ifndef SDO_ACCESS_H
#define SDO_ACCESS_H

// SDO access service: one read or write of an object, either in the
// master's own dictionary or, over the line's client channel, in a slave;
// assignment of the client channel to the slave node; registration of the
// SDO channels' COB-IDs at line start. Runs in the stack's main task.

#include <cstdint>

#include "canopen/CanopenBuild.h"
#include "canopen/CanopenResults.h"

// Parameter block of an SDO access.
struct CCANopenSdoTransfer {
    std::uint8_t node;          // 1..127; 0 = channel as configured; bit 7 = exclusive use for node
    std::uint8_t channel;       // 1 = client channel 1; 0x80 = own dictionary
    std::uint8_t direction;     // 1 download (write), 0 upload (read)
    std::uint16_t index;
    std::uint8_t subIndex;
    std::uint8_t size;          // download: bytes to write; upload: capacity of data
    std::uint8_t dataType;
    std::uint8_t* data;         // caller's buffer (controller byte order)
    std::uint16_t timeout;      // client time-out, ms
    std::uint8_t* sizeOut;      // bytes read; may be null
    std::uint8_t blockFlag;     // 1 = block transfer from 5 bytes on
};

constexpr std::uint8_t kSdoOwnDictionary = 0x80;
constexpr std::uint8_t kSdoDirectionUpload = 0;
constexpr std::uint8_t kSdoDirectionDownload = 1;
constexpr std::uint8_t kSdoExclusive = 0x80;
constexpr std::uint8_t kSdoNoNode = 255;

// Slot states.
constexpr std::uint8_t kSdoSlotIdle = 0;
constexpr std::uint8_t kSdoSlotWaiting = 1;
constexpr std::uint8_t kSdoSlotRunning = 2;

// The own node id of the line (set by the line start).
void SDO_SetOwnNodeId(std::uint8_t line, std::uint8_t nodeId);

// Next step of the access: 0 complete, CO_PENDING call again, else the failure
// (own dictionary: the error number; remote: 1, 2, 12 or 255).
std::uint8_t SDO_ProcessRequest(std::uint8_t line, const CCANopenSdoTransfer* access);

std::uint8_t SDO_AssignClientChannel(std::uint8_t line, std::uint8_t channel, std::uint8_t node);
std::uint8_t SDO_ReleaseClientChannel(std::uint8_t line, std::uint8_t channel, std::uint8_t node);
std::uint8_t SDO_ConfigureClientChannel(std::uint8_t line, std::uint8_t channel, std::uint8_t node);
std::uint8_t SDO_ResetRequests(std::uint8_t line);
std::uint8_t SDO_InitChannels(std::uint8_t line);
// Sets SDO_InitChannels back to its first step.
void SDO_ResetInitStep(std::uint8_t line);
std::uint8_t SDO_RegisterChannel(std::uint8_t line, std::uint8_t channel, bool isClient);

// Slot state of a line (slot 0 remote, 1 own dictionary), for the stack's
// status and for tests; the node the channel is assigned to, or 255.
std::uint8_t SDO_GetSlotState(std::uint8_t line, std::uint8_t slot);
std::int8_t SDO_GetAssignmentCount(std::uint8_t line);

#endif
