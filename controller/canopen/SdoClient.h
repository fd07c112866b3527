#ifndef SDO_CLIENT_H
#define SDO_CLIENT_H

// SDO client: reads and writes objects of a slave over the line's client
// channel (channel 1; 0 inside the tables). Expedited, segmented and block
// transfers (block without CRC) of up to 255 bytes. A transfer is started by
// a call, advanced by the server's responses (SDO_ClientReceive from the
// frame dispatch) and ended or timed out by SDO_ClientPoll. Everything runs
// in the stack's main task; the caller's buffer must stay valid until the
// poll reports the end.

#include <cstdint>

#include "canopen/CanopenBuild.h"
#include "canopen/CanopenResults.h"
#include "canopen/SdoChannelParams.h"

constexpr std::uint8_t kSdoClientChannels = 1;    // per line
constexpr std::uint16_t kSdoClientDefaultTimeout = 500;
constexpr std::uint8_t kSdoClientBlockSize = 3;

// Channel states.
constexpr std::uint8_t kSdoClientUploadSegment = 0;
constexpr std::uint8_t kSdoClientDownloadSegment = 1;
constexpr std::uint8_t kSdoClientUploadInitiate = 2;
constexpr std::uint8_t kSdoClientDownloadInitiate = 3;
constexpr std::uint8_t kSdoClientBlockDownload = 5;
constexpr std::uint8_t kSdoClientBlockUpload = 6;
constexpr std::uint8_t kSdoClientBlockUploadSegments = 96;
constexpr std::uint8_t kSdoClientSubBlockWaiting = 112;
constexpr std::uint8_t kSdoClientAborting = 128;
constexpr std::uint8_t kSdoClientIdle = 255;

// Client result codes.
constexpr std::uint8_t kSdoClientOk = 0;
constexpr std::uint8_t kSdoClientUnknownChannel = 1;
constexpr std::uint8_t kSdoClientProtocol = 2;
constexpr std::uint8_t kSdoClientToggle = 3;
constexpr std::uint8_t kSdoClientSize = 5;
constexpr std::uint8_t kSdoClientNotSent = 6;
constexpr std::uint8_t kSdoClientServerAbort = 7;
constexpr std::uint8_t kSdoClientTimeout = 8;
constexpr std::uint8_t kSdoClientBlockSizeError = 9;
constexpr std::uint8_t kSdoClientSequence = 10;

struct CCANopenSdoClientChannel {
    std::uint8_t capacity;
    std::uint8_t count;
    std::uint8_t* data;
    std::uint8_t result;
    std::uint8_t toggle;
    std::uint16_t deadline;
    std::uint16_t timeout;
    std::uint16_t index;
    std::uint8_t subIndex;
    std::uint8_t dataType;
    std::uint8_t state;
    std::uint8_t announced;
    // txCobId, the two COB-IDs and the server node id are the dictionary's
    // storage of object 0x1280 (SdoChannelParams.h).
    SDO_ClientChannelParams* params;
    std::uint32_t abortCode;
    std::uint8_t lastResult;
    std::uint8_t blockPhase;
    std::uint8_t blockFlag;
    std::uint8_t blockSize;
    std::uint8_t lastSeqSent;
    std::uint16_t segsBefore;
    std::uint16_t segsBeforePrev;
    std::uint8_t segsInBlock;
    std::uint8_t segCount;
    std::uint8_t inSequence;
    std::uint8_t segsReceived;
    std::uint8_t expectedSeq;
    std::uint8_t blockReceived;
};

// Starts reading an object: 0 request sent, 1 channel busy or line not
// pre-operational/operational, 2 not sent, 12 bad channel or channel off.
std::uint8_t SDO_ClientStartUpload(std::uint8_t line, std::uint8_t channel, std::uint16_t index,
                                   std::uint8_t subIndex, std::uint8_t capacity, std::uint8_t dataType,
                                   std::uint8_t* buffer, std::uint8_t blockFlag);

// Starts writing size (1..255) bytes of data (controller byte order): as
// SDO_ClientStartUpload; size 0 is refused with 12.
std::uint8_t SDO_ClientStartDownload(std::uint8_t line, std::uint8_t channel, std::uint16_t index,
                                     std::uint8_t subIndex, std::uint8_t size, std::uint8_t dataType,
                                     std::uint8_t* data, std::uint8_t blockFlag);

// CO_PENDING running; 0 done (*sizeOut := bytes received); 1 failed (see
// SDO_ClientGetAbortInfo) or line not talking; 255 timed out now (abort
// 0x05040000 sent); 12 bad channel.
std::uint8_t SDO_ClientPoll(std::uint8_t line, std::uint8_t channel, std::uint8_t* sizeOut);

// Time-out of later transfers, ms 0..32767; negative values: 12.
std::uint8_t SDO_ClientSetTimeout(std::uint8_t line, std::uint8_t channel, std::int16_t ms);

std::uint8_t SDO_ClientGetAbortInfo(std::uint8_t line, std::uint8_t channel, std::uint32_t* codeOut,
                                    std::uint8_t* resultOut);

// Response frame (8 bytes) of the channel (handler code's low byte).
std::uint8_t SDO_ClientReceive(std::uint8_t line, std::uint8_t channel, const std::uint8_t* frame);

void SDO_ClientTick(std::uint8_t line);

// True while a client channel of the line is in a transfer.
bool SDO_ClientBusy(std::uint8_t line);
void SDO_ClientSendSubBlock(std::uint8_t line, std::uint8_t channel);

// Makes the channel idle with the time-out of a line start and no block
// transfer; 12 for a bad channel.
std::uint8_t SDO_ClientResetChannel(std::uint8_t line, std::uint8_t channel);

// The channel record (channel counted from 1); null when the build lacks it.
CCANopenSdoClientChannel* SDO_GetClientChannel(std::uint8_t line, std::uint8_t channel);

#endif
