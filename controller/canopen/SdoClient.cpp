/*
 * Drives SDO transfers as a state machine on one channel record per line. A start call fills the
 * record and sends the first request; from then on SDO_ClientReceive chooses the next step from
 * the state and the response, while SDO_ClientPoll reports the end or aborts at the deadline.
 * States 0 to 6 equal the command specifier in the top three bits of the expected response, so one
 * comparison finds a response of the wrong kind. The data pointer and byte count in the record
 * move along with the transfer, and block downloads also move them back for repeats. A sub-block
 * that finds too few free transmit buffers is continued by SDO_ClientTick.
 */
#include "canopen/SdoClient.h"

#include <array>
#include <cstring>

#include "canopen/CRTTimer.h"
#include "canopen/DLLInterface.h"
#include "canopen/SdoAbortCodes.h"
#include "canopen/SdoCommon.h"
#include "canopen/USRHooks.h"

namespace {

// Everything the client keeps for one line. The channels of a line build their requests in the
// same tx buffer, so a frame has to be handed to send before the next one is prepared.
struct ClientLine {
    CCANopenSdoClientChannel channel[kSdoClientChannels];
    std::uint8_t tx[kSdoFrameBytes];
    // Index, from 0, of the channel that the next SDO_ClientTick looks at first.
    std::uint8_t firstServed;
};

std::array<ClientLine, CRT_LINE_COUNT>& sdoClientLines()
{
    // Built on first use. Zeroed records alone would not do: state 0 is kSdoClientUploadSegment,
    // so a channel would look busy and refuse every start.
    static std::array<ClientLine, CRT_LINE_COUNT> all = [] {
        std::array<ClientLine, CRT_LINE_COUNT> a{};
        for (auto& l : a)
            for (auto& c : l.channel) {
                c.state = kSdoClientIdle;
                c.timeout = kSdoClientDefaultTimeout;
            }
        return a;
    }();
    return all;
}

ClientLine* sdoClientLineOf(std::uint8_t line) { return line < CRT_LINE_COUNT ? &sdoClientLines()[line] : nullptr; }

// The channel of an interface number (1..); null when there is none.
CCANopenSdoClientChannel* channelOf(std::uint8_t line, std::uint8_t channel)
{
    ClientLine* l = sdoClientLineOf(line);
    if (!l || channel < 1 || channel > kSdoClientChannels)
        return nullptr;
    CCANopenSdoClientChannel& c = l->channel[channel - 1];
    // The parameter pointer is filled in on every lookup and nowhere else, so code that uses
    // c.params must have obtained the channel through channelOf first.
    c.params = SDO_GetClientChannelParams(line);
    return c.params ? &c : nullptr;
}

// Maps a result to the abort code sent to the server; results without a code of their own give 0.
std::uint32_t clientAbortCode(std::uint8_t result)
{
    switch (result) {
    case kSdoClientProtocol: return kSdoAbortCommand;
    case kSdoClientToggle: return kSdoAbortToggle;
    case kSdoClientSize: return kSdoAbortLength;
    case kSdoClientBlockSizeError: return kSdoAbortBlockSize;
    case kSdoClientSequence: return kSdoAbortSequence;
    case kSdoClientTimeout: return kSdoAbortTimeout;
    default: return 0;
    }
}

std::uint8_t send(std::uint8_t line, const CCANopenSdoClientChannel& c, const std::uint8_t* frame)
{
    return DLL_SendFrame(line, c.params->txCobId, kSdoFrameBytes, frame);
}

// Whether frame answers the initiate the channel waits for, but names
// another object than the channel's transfer.
bool isForeignInitiateResponse(const CCANopenSdoClientChannel& c, const std::uint8_t* frame)
{
    // blockPhase tells which block response is due: 0 the initiate, 2 a sub-block acknowledgement
    // (download only), 1 the end. Only initiate responses carry an index and subindex that can be
    // compared.
    const bool initiate = c.state == kSdoClientUploadInitiate || c.state == kSdoClientDownloadInitiate ||
                          ((c.state == kSdoClientBlockUpload || c.state == kSdoClientBlockDownload) && c.blockPhase == 0);
    if (!initiate || (frame[0] >> 5) != c.state)
        return false;
    if (c.state == kSdoClientBlockUpload && (frame[0] & 0x01) != 0)
        return false;   // a block upload's end carries no object
    // The index travels low byte first: bytes 00 12 give 0x1200.
    const std::uint16_t index = static_cast<std::uint16_t>(frame[1] | frame[2] << 8);
    return index != c.index || frame[3] != c.subIndex;
}

// Sends the abort frame: 0x80, the transfer's index and subindex, then the code low byte first. It
// leaves state and results alone, so the caller has to set them.
void sendAbort(std::uint8_t line, CCANopenSdoClientChannel& c, std::uint32_t code)
{
    if (c.params->txCobId == 0)
        return;
    std::uint8_t abort[kSdoFrameBytes] = {0x80};
    sdoPutMultiplexer(abort, c.index, c.subIndex);
    sdoPutLe32(abort + 4, code);
    send(line, c, abort);
}

// Failure of a transfer: the transfer ends (idle) with the result.
void endFailed(std::uint8_t line, CCANopenSdoClientChannel& c, std::uint8_t result)
{
    c.state = kSdoClientIdle;
    c.result = result;
    c.lastResult = result;
    USR_SdoIndication(line, 1, result, &c);
}

// count bytes of the caller's data into a frame's data field of room bytes.
void dataToFrame(const CCANopenSdoClientChannel& c, std::uint8_t* to, std::size_t room, std::size_t n)
{
    // c.count is passed along as the number of bytes left at c.data, so it may be reduced only
    // after this call.
    sdoConvert(c.dataType, to, room, c.data, c.count, n);
}

// n bytes of a frame's data field (room bytes) into the caller's buffer at
// data; the buffer has space bytes left.
void frameToData(const CCANopenSdoClientChannel& c, const std::uint8_t* from, std::size_t room, std::size_t n,
                 std::size_t space)
{
    sdoConvert(c.dataType, c.data, space, from, room, n);
}

// Resets the record for a new transfer and starts its deadline. Returns false when the channel has
// no COB-ID to send on or when the first byte of the server's COB-ID is 0x80, which marks the
// channel as off. Neither state nor capacity is set here; lastResult and abortCode keep the last
// failure.
bool start(CCANopenSdoClientChannel& c, std::uint16_t index, std::uint8_t subIndex,
           std::uint8_t dataType, std::uint8_t* buffer, std::uint8_t blockFlag)
{
    c.count = 0;
    c.data = buffer;
    c.result = kSdoClientOk;
    c.toggle = 0;
    c.blockFlag = blockFlag;
    c.index = index;
    c.subIndex = subIndex;
    c.dataType = dataType;
    c.announced = 0;
    c.deadline = CRT_TickAfter(CRT_Tick.load(), c.timeout);
    return c.params->txCobId != 0 && c.params->cobIdServerToClient[0] != 0x80;
}

// Sends as many segments of the current sub-block as transmit buffers allow and returns the state
// the channel must take: waiting for buffers, waiting for the acknowledgement, or idle after a
// failed send. The caller stores that state.
std::uint8_t sendSubBlock(std::uint8_t line, ClientLine& l, CCANopenSdoClientChannel& c)
{
    // Any state but waiting means a new sub-block, whose numbering starts again at 1. A continued
    // one goes on after the last number sent.
    if (c.state != kSdoClientSubBlockWaiting)
        c.lastSeqSent = 0;
    std::uint8_t free = 0;
    DLL_GetFreeTxBuffers(line, &free);
    if (free < 2)
        return kSdoClientSubBlockWaiting;
    // One transmit buffer is left free. With 4 free buffers, 35 bytes left (5 segments) and a
    // block size of 10, n is 3 and the channel waits; the next call goes on with segment 4.
    std::uint32_t budget = free - 1u;
    std::uint32_t left = (c.count + 6u) / 7u;
    // Segments the server still accepts before it acknowledges. The subtraction is guarded because
    // it would wrap if segsInBlock had passed blockSize.
    std::uint32_t room = c.blockSize > c.segsInBlock ? static_cast<std::uint32_t>(c.blockSize - c.segsInBlock) : 0;
    std::uint32_t n;
    std::uint8_t next;
    if (budget < left || room < left) {
        if (budget < room) {
            n = budget;
            next = kSdoClientSubBlockWaiting;
        } else {
            n = room;
            next = kSdoClientBlockDownload;
        }
    } else {
        n = left;
        next = kSdoClientBlockDownload;
    }
    std::uint8_t seq = c.lastSeqSent;
    for (std::uint32_t i = 1; i <= n; ++i) {
        seq = static_cast<std::uint8_t>(c.lastSeqSent + i);
        // segsBefore counts the segments of earlier sub-blocks, so adding seq gives the position
        // in the whole transfer. The last segment gets bit 7 set.
        const bool last = static_cast<std::uint8_t>((c.segsBefore & 0xFF) + seq) == c.segCount;
        std::memset(l.tx, 0, sizeof l.tx);
        l.tx[0] = static_cast<std::uint8_t>(seq | (last ? 0x80 : 0));
        dataToFrame(c, l.tx + 1, 7, last ? c.count : 7);
        if (send(line, c, l.tx) != 0) {
            endFailed(line, c, kSdoClientNotSent);
            return kSdoClientIdle;
        }
        // The last segment leaves data and count untouched. The end request needs its length, and
        // a repeat needs its start. For 20 bytes the segments carry 7, 7 and 6, and count stays at
        // 6.
        if (!last && c.count >= 7) {
            c.data += 7;
            c.count = static_cast<std::uint8_t>(c.count - 7);
        }
        ++c.segsInBlock;
    }
    c.lastSeqSent = seq;
    // Only a completed sub-block moves the totals on. The previous total is kept because an
    // acknowledgement of fewer segments has to count from there.
    if (next == kSdoClientBlockDownload) {
        c.segsBeforePrev = c.segsBefore;
        c.segsBefore = static_cast<std::uint16_t>(c.segsBefore + seq);
    }
    return next;
}

}  // namespace

CCANopenSdoClientChannel* SDO_GetClientChannel(std::uint8_t line, std::uint8_t channel)
{
    return channelOf(line, channel);
}

// Drops whatever transfer is running without sending an abort to the server or calling the hook.
std::uint8_t SDO_ClientResetChannel(std::uint8_t line, std::uint8_t channel)
{
    CCANopenSdoClientChannel* c = channelOf(line, channel);
    if (!c)
        return 12;
    c->state = kSdoClientIdle;
    c->timeout = kSdoClientDefaultTimeout;
    c->blockFlag = 0;
    return 0;
}

std::uint8_t SDO_ClientStartUpload(std::uint8_t line, std::uint8_t channel, std::uint16_t index,
                                   std::uint8_t subIndex, std::uint8_t capacity, std::uint8_t dataType,
                                   std::uint8_t* buffer, std::uint8_t blockFlag)
{
    CCANopenSdoClientChannel* c = channelOf(line, channel);
    if (!c)
        return 12;
    if (c->state != kSdoClientIdle || !sdoLineTalks(line))
        return 1;
    c->capacity = capacity;
    if (!start(*c, index, subIndex, dataType, buffer, blockFlag))
        return 12;
    std::uint8_t* tx = sdoClientLineOf(line)->tx;
    std::memset(tx, 0, kSdoFrameBytes);
    sdoPutMultiplexer(tx, index, subIndex);
    std::uint8_t next;
    // Block transfer is requested only for buffers of 5 bytes or more, as up to 4 bytes fit in a
    // single response. Byte 4 asks the server for sub-blocks of kSdoClientBlockSize segments, that
    // is 3 times 7 or 21 bytes.
    if (capacity >= 5 && blockFlag == 1) {
        tx[0] = 0xA0;
        tx[4] = kSdoClientBlockSize;
        next = kSdoClientBlockUpload;
        c->blockPhase = 0;
    } else {
        tx[0] = 0x40;
        next = kSdoClientUploadInitiate;
    }
    if (send(line, *c, tx) != 0)
        return 2;
    // The state changes only once the request is out, so a failed send leaves the channel idle and
    // free for another start.
    c->state = next;
    return 0;
}

std::uint8_t SDO_ClientStartDownload(std::uint8_t line, std::uint8_t channel, std::uint16_t index,
                                     std::uint8_t subIndex, std::uint8_t size, std::uint8_t dataType,
                                     std::uint8_t* data, std::uint8_t blockFlag)
{
    CCANopenSdoClientChannel* c = channelOf(line, channel);
    if (!c)
        return 12;
    if (c->state != kSdoClientIdle || !sdoLineTalks(line))
        return 1;
    if (size == 0 || !data)
        return 12;
    if (!start(*c, index, subIndex, dataType, data, blockFlag))
        return 12;
    // Has to follow start, which clears count, and come before dataToFrame, which reads it.
    c->count = size;
    std::uint8_t* tx = sdoClientLineOf(line)->tx;
    std::memset(tx, 0, kSdoFrameBytes);
    sdoPutMultiplexer(tx, index, subIndex);
    std::uint8_t next = kSdoClientDownloadInitiate;
    if (size <= 4) {
        // Expedited write: bits 2 and 3 hold the number of unused data bytes. For 2 bytes the
        // command is 0x23 | 2 << 2 = 0x2B. Setting count to 0 afterwards makes the server's
        // response end the transfer.
        tx[0] = static_cast<std::uint8_t>(0x23 | (4 - size) << 2);
        dataToFrame(*c, tx + 4, 4, size);
        c->count = 0;
    } else if (blockFlag == 1) {
        tx[0] = 0xC2;
        // The size field is 32 bits, low byte first; the buffer was zeroed and size is below 256,
        // so one byte is enough.
        tx[4] = size;
        next = kSdoClientBlockDownload;
        c->blockPhase = 0;
    } else {
        tx[0] = 0x21;
        tx[4] = size;
    }
    if (send(line, *c, tx) != 0)
        return 2;
    c->state = next;
    return 0;
}

// An idle channel reports the stored result again on each call. For uploads *sizeOut is the number
// of bytes received. Reaching the deadline ends the transfer here, and polls after that return 1.
// While the line does not talk, the transfer is neither advanced nor timed out.
std::uint8_t SDO_ClientPoll(std::uint8_t line, std::uint8_t channel, std::uint8_t* sizeOut)
{
    CCANopenSdoClientChannel* c = channelOf(line, channel);
    if (!c)
        return 12;
    if (!sdoLineTalks(line))
        return 1;
    if (c->state == kSdoClientIdle) {
        if (c->result != kSdoClientOk)
            return 1;
        if (sizeOut)
            *sizeOut = c->count;
        return 0;
    }
    if (!CRT_TickReached(CRT_Tick.load(), c->deadline))
        return CO_PENDING;
    // The channel is made idle first, so an answer that arrives after the abort is dropped by
    // SDO_ClientReceive.
    c->state = kSdoClientIdle;
    sendAbort(line, *c, kSdoAbortTimeout);
    c->result = kSdoClientTimeout;
    c->lastResult = kSdoClientTimeout;
    c->abortCode = kSdoAbortTimeout;
    USR_SdoIndication(line, 1, kSdoClientTimeout, c);
    return 255;
}

std::uint8_t SDO_ClientSetTimeout(std::uint8_t line, std::uint8_t channel, std::int16_t ms)
{
    CCANopenSdoClientChannel* c = channelOf(line, channel);
    if (!c || ms < 0)
        return 12;
    // A deadline already set stays as it is. The new value counts from the next start or the next
    // response handled, even within a running transfer.
    c->timeout = static_cast<std::uint16_t>(ms);
    return 0;
}

// Gives the values of the last failure; a later successful transfer does not clear them.
std::uint8_t SDO_ClientGetAbortInfo(std::uint8_t line, std::uint8_t channel, std::uint32_t* codeOut,
                                    std::uint8_t* resultOut)
{
    CCANopenSdoClientChannel* c = channelOf(line, channel);
    if (!c)
        return 12;
    if (codeOut)
        *codeOut = c->abortCode;
    if (resultOut)
        *resultOut = c->lastResult;
    return 0;
}

// Does not check the state itself. SDO_ClientTick calls it only for a channel waiting for transmit
// buffers; from another state the numbering would restart at 1.
void SDO_ClientSendSubBlock(std::uint8_t line, std::uint8_t channel)
{
    CCANopenSdoClientChannel* c = channelOf(line, channel);
    if (!c)
        return;
    c->state = sendSubBlock(line, *sdoClientLineOf(line), *c);
}

bool SDO_ClientBusy(std::uint8_t line)
{
    const ClientLine* l = sdoClientLineOf(line);
    if (!l)
        return false;
    for (const CCANopenSdoClientChannel& c : l->channel) {
        if (c.state != kSdoClientIdle)
            return true;
    }
    return false;
}

// Continues waiting sub-blocks and moves the starting channel on by one per call, so that no
// channel always gets the free buffers first. The deadline is not renewed here; it runs from the
// last response.
void SDO_ClientTick(std::uint8_t line)
{
    ClientLine* l = sdoClientLineOf(line);
    if (!l)
        return;
    for (std::uint8_t i = 0; i < kSdoClientChannels; ++i) {
        std::uint8_t ch = static_cast<std::uint8_t>((l->firstServed + i) % kSdoClientChannels);
        if (channelOf(line, ch + 1) && l->channel[ch].state == kSdoClientSubBlockWaiting)
            SDO_ClientSendSubBlock(line, static_cast<std::uint8_t>(ch + 1));
    }
    l->firstServed = static_cast<std::uint8_t>((l->firstServed + 1) % kSdoClientChannels);
}

// Handles one response: checks it against the state, moves the data, then sends the next request
// or ends the transfer. Here channel counts from 0, unlike in the other calls. The branches only
// set next, failure or prepared, and the common exit acts on them; a server abort returns at once.
std::uint8_t SDO_ClientReceive(std::uint8_t line, std::uint8_t channel, const std::uint8_t* frame)
{
    ClientLine* l = sdoClientLineOf(line);
    CCANopenSdoClientChannel* cp = channelOf(line, 1);
    if (!l || !cp || !frame)
        return 0;
    CCANopenSdoClientChannel& c = *cp;
    if (c.params->txCobId == 0)
        return 0;
    if (channel != 0) {
        USR_SdoIndication(line, 1, kSdoClientUnknownChannel, nullptr);
        return 0;
    }
    const std::uint8_t b0 = frame[0];
    // Without a transfer, and while an initiate is answered for another
    // object, the frame is the late answer of a transfer that timed out and
    // was aborted: it is dropped, and the transfer under way waits on for its
    // own answer until its deadline.
    if (c.state == kSdoClientIdle || isForeignInitiateResponse(c, frame))
        return 0;
    std::uint8_t* tx = l->tx;
    std::memset(tx, 0, kSdoFrameBytes);
    std::uint8_t next = c.state;
    std::uint8_t failure = kSdoClientOk;
    bool prepared = false;   // a request in tx is to be sent for next

    auto serverAbort = [&]() {
        c.state = kSdoClientIdle;
        c.result = kSdoClientServerAbort;
        c.lastResult = kSdoClientServerAbort;
        c.abortCode = sdoGetLe32(frame + 4);
        USR_SdoIndication(line, 1, kSdoClientServerAbort, &c);
    };

    // Next download segment (or the end) after a response.
    auto nextDownload = [&]() {
        if (c.count == 0) {
            next = kSdoClientIdle;
            return;
        }
        // Up to 7 bytes go out as the last segment, with the unused bytes in bits 1 to 3 and bit 0
        // set. For 10 bytes, 7 go out under command 0x00, then 3 under 0x10 | 4 << 1 | 1 = 0x19.
        // The zero count then makes the next response end the transfer.
        if (c.count < 8) {
            tx[0] = static_cast<std::uint8_t>(c.toggle | (7 - c.count) << 1 | 1);
            dataToFrame(c, tx + 1, 7, c.count);
            c.count = 0;
        } else {
            tx[0] = c.toggle;
            dataToFrame(c, tx + 1, 7, 7);
            c.data += 7;
            c.count = static_cast<std::uint8_t>(c.count - 7);
        }
        next = kSdoClientDownloadSegment;
        prepared = true;
    };

    // Size of a segmented or block upload announced by the server.
    auto announce = [&]() {
        std::uint32_t size = sdoGetLe32(frame + 4);
        if (size < 256) {
            c.announced = static_cast<std::uint8_t>(size);
        } else {
            // Counts are 8 bits wide, so a size of 256 or more cannot be held. Capacity 0 with
            // announced 1 makes the callers' capacity check fail with kSdoClientSize.
            c.capacity = 0;
            c.announced = 1;
        }
    };

    // Segments carry a sequence number in place of a command specifier, so they are handled before
    // the specifier check. Byte 0x80 would be number 0 with the last flag, which no segment uses,
    // and so it can only be an abort.
    if (c.state == kSdoClientBlockUploadSegments) {
        if (b0 == 0x80) {
            serverAbort();
            return 0;
        }
        if (c.blockReceived >= c.announced) {
            failure = kSdoClientSize;
        } else {
            ++c.segsReceived;
            const std::uint8_t seq = b0 & 0x7F;
            if (c.inSequence) {
                if (seq == c.expectedSeq) {
                    // The last segment may be padded, so no more is taken than the total still
                    // lacks: with 20 announced and 14 received, n is 6.
                    std::uint8_t n = static_cast<std::uint8_t>(c.announced - c.blockReceived < 7 ? c.announced - c.blockReceived : 7);
                    std::size_t space = c.capacity > c.blockReceived ? c.capacity - c.blockReceived : 0;
                    frameToData(c, frame + 1, 7, n, space);
                    c.data += n;
                    c.blockReceived = static_cast<std::uint8_t>(c.blockReceived + n);
                } else if (seq == 0) {
                    failure = kSdoClientSequence;
                } else {
                    // A gap sets expectedSeq back to the last segment stored, the number an
                    // acknowledgement reports. Further segments of the sub-block are counted but
                    // not stored.
                    c.expectedSeq = static_cast<std::uint8_t>(c.expectedSeq - 1);
                    c.inSequence = 0;
                }
            }
            if (failure == kSdoClientOk) {
                const bool lastSeg = (b0 & 0x80) != 0;
                if (lastSeg || c.segsReceived >= kSdoClientBlockSize) {
                    tx[0] = 0xA2;
                    tx[1] = c.expectedSeq;
                    tx[2] = kSdoClientBlockSize;
                    if (send(line, c, tx) != 0) {
                        endFailed(line, c, kSdoClientNotSent);
                        // endFailed has already made the channel idle, but the common exit writes
                        // next into the state, so next must say idle too.
                        next = kSdoClientIdle;
                    } else if (lastSeg && c.inSequence) {
                        next = kSdoClientBlockUpload;
                        c.blockPhase = 1;
                    } else {
                        // The next sub-block is numbered from 1 again. blockReceived and data
                        // stay, so storing goes on right after the last segment accepted.
                        c.expectedSeq = 1;
                        c.inSequence = 1;
                        c.segsReceived = 0;
                    }
                } else if (c.inSequence) {
                    ++c.expectedSeq;
                }
            }
        }
    } else if ((b0 >> 5) != c.state) {
        // An abort has specifier 4, which matches no state, so it always arrives in this branch.
        if (b0 == 0x80) {
            serverAbort();
            return 0;
        }
        failure = kSdoClientProtocol;
    } else {
        switch (c.state) {
        case kSdoClientDownloadSegment:
            // The toggle was flipped after the request went out, so a correct response carries the
            // opposite of c.toggle; an equal bit means a repeated or missed segment.
            if ((b0 & 0x10) == c.toggle) {
                failure = kSdoClientToggle;
                break;
            }
            nextDownload();
            break;
        case kSdoClientDownloadInitiate:
            nextDownload();
            break;
        case kSdoClientUploadInitiate:
            // Bit 1 marks data within the response itself. With bit 0 set, bits 2 and 3 count the
            // unused bytes: 0x4B gives 4 - 2 = 2 bytes. Without bit 0 all 4 count, so a smaller
            // buffer is refused.
            if (b0 & 0x02) {
                // Expedited: at most the frame's four bytes, never more than
                // the caller's buffer holds.
                std::uint8_t n = (b0 & 0x01) ? static_cast<std::uint8_t>(4 - ((b0 >> 2) & 3)) : 4;
                if (n > c.capacity) {
                    failure = kSdoClientSize;
                    break;
                }
                frameToData(c, frame + 4, 4, n, c.capacity);
                c.count = n;
                next = kSdoClientIdle;
                break;
            }
            if (b0 & 0x01)
                announce();
            else
                c.announced = 0;
            if (c.capacity < c.announced) {
                failure = kSdoClientSize;
                break;
            }
            tx[0] = static_cast<std::uint8_t>(0x60 | c.toggle);
            next = kSdoClientUploadSegment;
            prepared = true;
            break;
        case kSdoClientUploadSegment: {
            if ((b0 & 0x10) == c.toggle) {
                failure = kSdoClientToggle;
                break;
            }
            std::uint8_t n = static_cast<std::uint8_t>(7 - ((b0 >> 1) & 7));
            // Added in a wider type because 250 + 7 would wrap in 8 bits and pass the checks
            // below. Both limits are tested before anything is copied.
            unsigned total = static_cast<unsigned>(c.count) + n;
            if ((c.announced != 0 && total > c.announced) || total > c.capacity) {
                failure = kSdoClientSize;
                break;
            }
            frameToData(c, frame + 1, 7, n, static_cast<std::size_t>(c.capacity - c.count));
            c.data += n;
            c.count = static_cast<std::uint8_t>(total);
            if ((b0 & 0x01) == 0) {
                // More segments are requested only while bytes are still expected. A server that
                // has filled the announced size or the buffer without marking the last segment
                // fails with kSdoClientSize.
                if (c.count < c.announced || (c.announced == 0 && c.count < c.capacity)) {
                    tx[0] = static_cast<std::uint8_t>(0x60 | c.toggle);
                    next = kSdoClientUploadSegment;
                    prepared = true;
                } else {
                    failure = kSdoClientSize;
                }
            } else if (c.count == c.announced || c.announced == 0) {
                next = kSdoClientIdle;
            } else {
                failure = kSdoClientSize;
            }
            break;
        }
        case kSdoClientBlockDownload: {
            const std::uint8_t sub = b0 & 0x03;
            if (sub != c.blockPhase) {
                failure = kSdoClientProtocol;
                break;
            }
            if (sub == 0) {
                // Rounded up to whole segments: 20 bytes give (20 + 6) / 7 = 3.
                c.segCount = static_cast<std::uint8_t>((c.count + 6u) / 7u);
                c.segsInBlock = 0;
                c.segsBefore = 0;
                c.segsBeforePrev = 0;
                c.blockSize = frame[4];
                if (c.blockSize == 0 || c.blockSize > 127) {
                    failure = kSdoClientBlockSizeError;
                    break;
                }
                next = sendSubBlock(line, *l, c);
                c.blockPhase = 2;
            } else if (sub == 2) {
                c.blockSize = frame[2];
                if (c.blockSize == 0 || c.blockSize > 127) {
                    failure = kSdoClientBlockSizeError;
                    break;
                }
                c.segsInBlock = 0;
                const std::uint8_t a = frame[1];
                // Every segment of the sub-block arrived. If it held the last one, the end request
                // follows, with the unused bytes of that segment in bits 2 to 4: 6 bytes give 0xC1
                // | 1 << 2 = 0xC5. Otherwise the next sub-block is sent.
                if (a == c.lastSeqSent) {
                    if (c.segsBefore == c.segCount) {
                        tx[0] = static_cast<std::uint8_t>(0xC1 | (7 - (c.count <= 7 ? c.count : 7)) << 2);
                        if (send(line, c, tx) != 0) {
                            endFailed(line, c, kSdoClientNotSent);
                            next = kSdoClientIdle;
                        } else {
                            c.blockPhase = 1;
                            next = kSdoClientBlockDownload;
                        }
                    } else {
                        next = sendSubBlock(line, *l, c);
                    }
                } else if (a > c.lastSeqSent) {
                    failure = kSdoClientSequence;
                } else {
                    // Steps back over the d unconfirmed segments. The last segment never moved
                    // data, so it is not counted. With 20 bytes sent as 3 segments and only 1
                    // confirmed, d is 2 and back is 7: data returns from offset 14 to 7, count
                    // grows from 6 to 13, and segsBefore becomes 1.
                    unsigned d = static_cast<unsigned>(c.lastSeqSent - a);
                    unsigned back = c.segsBefore == c.segCount ? 7 * d - 7 : 7 * d;
                    c.data -= back;
                    c.count = static_cast<std::uint8_t>(c.count + back);
                    c.segsBefore = static_cast<std::uint16_t>(c.segsBeforePrev + a);
                    next = sendSubBlock(line, *l, c);
                }
            } else if (sub == 1) {
                next = kSdoClientIdle;
            } else {
                failure = kSdoClientProtocol;
            }
            break;
        }
        case kSdoClientBlockUpload: {
            const std::uint8_t sub = b0 & 0x01;
            if (sub != c.blockPhase) {
                failure = kSdoClientProtocol;
                break;
            }
            if (sub == 0) {
                if (b0 & 0x02)
                    announce();
                else
                    c.announced = c.capacity;
                if (c.capacity < c.announced) {
                    failure = kSdoClientSize;
                    break;
                }
                // Tells the server to start sending segments; the receive counters below are set
                // before any segment can be handled.
                tx[0] = 0xA3;
                if (send(line, c, tx) != 0) {
                    endFailed(line, c, kSdoClientNotSent);
                    next = kSdoClientIdle;
                    break;
                }
                c.inSequence = 1;
                c.segsReceived = 0;
                c.expectedSeq = 1;
                c.blockReceived = 0;
                next = kSdoClientBlockUploadSegments;
            } else if (c.blockReceived == c.announced) {
                // During the segments only blockReceived was counted; count is what SDO_ClientPoll
                // hands to the caller.
                c.count = c.blockReceived;
                tx[0] = 0xA1;
                if (send(line, c, tx) != 0)
                    endFailed(line, c, kSdoClientNotSent);
                next = kSdoClientIdle;
            } else {
                failure = kSdoClientSize;
            }
            break;
        }
        default:
            failure = kSdoClientProtocol;
            break;
        }
    }

    if (failure != kSdoClientOk) {
        // The hook sees the result and the state in which the transfer failed. Then the abort goes
        // out, and only after that is the channel idle and the abort information stored.
        c.result = failure;
        USR_SdoIndication(line, 1, failure, &c);
        c.state = kSdoClientAborting;
        std::uint32_t code = clientAbortCode(failure);
        sendAbort(line, c, code);
        c.state = kSdoClientIdle;
        c.lastResult = failure;
        c.abortCode = code;
    } else if (prepared) {
        if (send(line, c, tx) == 0) {
            c.state = next;
        } else {
            endFailed(line, c, kSdoClientNotSent);
        }
    } else {
        c.state = next;
    }
    // Runs after each response handled to this point, so the toggle alternates with every request
    // and the server gets the full time-out again for its next answer. Dropped frames return
    // earlier and change neither.
    c.toggle ^= 0x10;
    c.deadline = CRT_TickAfter(CRT_Tick.load(), c.timeout);
    return 0;
}
