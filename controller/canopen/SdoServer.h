#ifndef SDO_SERVER_H
#define SDO_SERVER_H

// SDO server: the controller's own dictionary on the CAN bus, one server
// channel per line (channel 0). Expedited, segmented and block transfers
// (block without CRC) of entries up to 15 bytes. Runs in the stack's main
// task: the frame dispatch hands every request to SDO_ServerReceive, the
// line's 10 ms work step calls SDO_ServerTick.

#include <cstdint>

#include "canopen/CanopenBuild.h"
#include "canopen/Obd.h"

constexpr std::uint8_t kSdoServerChannels = 1;      // per line
constexpr std::uint8_t kSdoServerBufferSize = 16;
constexpr std::uint8_t kSdoServerMaxEntry = 15;     // largest entry transferred
constexpr std::uint8_t kSdoServerBlockSize = 3;     // segments per block the server takes

// Channel states.
constexpr std::uint8_t kSdoServerIdle = 0;
constexpr std::uint8_t kSdoServerTransfer = 1;       // segmented transfer or block upload initiated
constexpr std::uint8_t kSdoServerBlockDownload = 9;
constexpr std::uint8_t kSdoServerBlockUploadAck = 10;
constexpr std::uint8_t kSdoServerBlockEnd = 11;
constexpr std::uint8_t kSdoServerSubBlockWaiting = 80;

struct CCANopenSdoServerChannel {
    std::uint32_t size;
    std::uint8_t buffer[kSdoServerBufferSize];
    std::uint16_t index;
    std::uint8_t subIndex;
    std::uint8_t dataType;
    std::uint8_t state;
    OBD_AccessRecord savedLookup;
    std::uint8_t blockSize;
    std::uint8_t lastSeqSent;
    std::uint16_t segsBefore;
    std::uint16_t segsBeforePrev;
    std::uint8_t segsInBlock;
    std::uint8_t segCount;
    std::uint8_t inSequence;
    std::uint8_t segsReceived;
    std::uint8_t expectedSeq;
    std::uint8_t toggle;
    std::uint8_t offset;
    std::uint16_t txCobId;        // responses; 0 = channel off
};

// Handles one request frame (8 bytes) of the channel: answers, aborts or
// ignores it. Answers the line's last result byte (last write or abort
// send); 0 at once when the channel is off.
std::uint8_t SDO_ServerReceive(std::uint8_t line, std::uint8_t channel, const std::uint8_t* frame);

// Continues block-upload sub-blocks that waited for transmit buffers.
void SDO_ServerTick(std::uint8_t line);

// True while a server channel of the line is in a transfer.
bool SDO_ServerBusy(std::uint8_t line);

// Sends the next (part of a) block-upload sub-block.
void SDO_ServerSendSubBlock(std::uint8_t line, std::uint8_t channel);

// The channel record; null for a line or channel the build lacks.
CCANopenSdoServerChannel* SDO_GetServerChannel(std::uint8_t line, std::uint8_t channel);

#endif
