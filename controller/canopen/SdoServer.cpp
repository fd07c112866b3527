/*
 * Answers SDO requests on a CAN line from the object dictionary. SDO_ServerReceive picks a handler
 * by channel state and command bits; the handler sends its answer from the line's shared tx frame,
 * or leaves abortPending set and SDO_ServerReceive sends the abort. Values pass through the
 * channel's 16-byte buffer: a download gathers there and is written to the dictionary once
 * complete, an upload is copied there before its first frame. An initiate request must come first,
 * since it sets the index, size and offset that later segments rely on. Block uploads short of
 * transmit buffers pause and go on from SDO_ServerTick.
 */
#include "canopen/SdoServer.h"

#include <array>
#include <cstring>

#include "canopen/CRTRuntime.h"
#include "canopen/DLLInterface.h"
#include "canopen/SdoAbortCodes.h"
#include "canopen/SdoCommon.h"

namespace {

SDO_Dictionary g_dictionary{&OBD_Lookup, &OBD_Write};

// What the channels of a line share. tx and errorNumber are reset for each request, so one request
// has to be handled to its end before the line's next one starts.
struct ServerLine {
    CCANopenSdoServerChannel channel[kSdoServerChannels];
    std::uint8_t tx[kSdoFrameBytes];
    std::uint8_t errorNumber;
    // Set before a handler runs and cleared where no abort is due, so a path that just returns
    // ends in an abort with errorNumber.
    bool abortPending;
    std::uint8_t result;
    std::uint8_t firstServed;
};

// Zeroed at start: the channels are idle and, with txCobId 0, off until a COB-ID is entered
// through SDO_GetServerChannel.
std::array<ServerLine, CRT_LINE_COUNT> g_sdoServerLines{};

ServerLine* sdoServerLineOf(std::uint8_t line) { return line < CRT_LINE_COUNT ? &g_sdoServerLines[line] : nullptr; }

std::uint16_t imageOffset(std::uint8_t line, const std::uint8_t* data)
{
    std::uintptr_t base = reinterpret_cast<std::uintptr_t>(OBD_GetProcessImage(line));
    return static_cast<std::uint16_t>(reinterpret_cast<std::uintptr_t>(data) - base);
}

// The callback gets only line, offset and code as arguments, so index, sub-index and data pointer
// must be in the line's context before the call. What the returned byte means depends on the code:
// an error number for kObdCallbackBeforeRead, an entry size for kObdCallbackEntrySize and
// kObdCallbackAfterRead.
std::uint8_t callCallback(std::uint8_t line, const CCANopenSdoServerChannel& c, const OBD_AccessRecord& r,
                          std::uint8_t code)
{
    OBD_CallbackContext* ctx = OBD_GetCallbackContext(line);
    ctx->index = static_cast<std::int16_t>(c.index);
    ctx->subIndex = c.subIndex;
    ctx->variable = r.data;
    return r.accessCallback(line, imageOffset(line, r.data), code);
}

std::uint8_t send(std::uint8_t line, const CCANopenSdoServerChannel& c, const std::uint8_t* frame)
{
    return DLL_SendFrame(line, c.txCobId, kSdoFrameBytes, frame);
}

// Sends the prepared response; a failed send leaves the channel idle (no abort).
void respond(std::uint8_t line, ServerLine& s, CCANopenSdoServerChannel& c)
{
    if (send(line, c, s.tx) != 0)
        c.state = kSdoServerIdle;
}

// Buffer bytes from the offset into a frame's data field of room bytes;
// bytes past the buffer stay 0.
void bufferToFrame(const CCANopenSdoServerChannel& c, std::uint8_t* to, std::size_t room)
{
    // Example with a byte string: at offset 14 two buffer bytes are left, so a 7-byte field gets
    // those two and its other five keep the zeros of the cleared tx.
    std::size_t avail = c.offset < kSdoServerBufferSize ? kSdoServerBufferSize - c.offset : 0;
    sdoConvert(c.dataType, to, room, c.buffer + (c.offset < kSdoServerBufferSize ? c.offset : 0), avail, room);
}

// n bytes of a frame's data field (of room bytes) into the buffer at the offset.
void frameToBuffer(CCANopenSdoServerChannel& c, const std::uint8_t* from, std::size_t room, std::size_t n)
{
    if (c.offset >= kSdoServerBufferSize)
        return;
    sdoConvert(c.dataType, c.buffer + c.offset, kSdoServerBufferSize - c.offset, from, room, n);
}

// Hands the complete value to the dictionary. The byte count goes into the callback context first
// because write has no length parameter. On failure abortPending stays set, so the dictionary's
// error number selects the abort code sent to the client.
std::uint8_t writeBuffer(std::uint8_t line, ServerLine& s, CCANopenSdoServerChannel& c, std::uint8_t byteCount)
{
    OBD_GetCallbackContext(line)->byteCount = byteCount;
    std::uint8_t e = g_dictionary.write(line, c.index, c.subIndex, c.buffer);
    s.result = e;
    s.errorNumber = e;
    if (e == kSdoErrNone)
        s.abortPending = false;
    return e;
}

void initiateDownload(std::uint8_t line, ServerLine& s, CCANopenSdoServerChannel& c, const std::uint8_t* f,
                      bool block)
{
    c.state = kSdoServerIdle;
    // Stored before any check so that an abort names the requested entry. Bytes 0x17 0x10 give
    // index 0x1017.
    c.index = static_cast<std::uint16_t>(f[1] | f[2] << 8);
    c.subIndex = f[3];
    g_dictionary.lookup(line, c.index, c.subIndex);
    OBD_AccessRecord& r = *OBD_GetAccessRecord(line);
    c.dataType = r.dataType;
    if (r.errorNumber == kSdoErrNone && r.size == 0 && r.accessCallback)
        r.size = callCallback(line, c, r, kObdCallbackEntrySize);
    if (r.errorNumber != kSdoErrNone) {
        s.errorNumber = r.errorNumber;
        return;
    }
    if ((r.access & kObdAccessWritable) == 0) {
        s.errorNumber = kSdoErrReadOnly;
        return;
    }
    // The buffer holds at most 15 bytes of an entry.
    if (r.size > kSdoServerMaxEntry) {
        s.errorNumber = kSdoErrLocalControl;
        return;
    }
    std::memset(c.buffer, 0, sizeof c.buffer);
    const std::uint8_t b0 = f[0];
    if (!block && (b0 & 0x02)) {   // expedited
        if (b0 & 0x01) {
            // Bits 2-3 count the unused data bytes: 0x2B has 2 there, so n = 4 - 2 = 2.
            std::uint8_t n = static_cast<std::uint8_t>(4 - ((b0 >> 2) & 3));
            std::uint8_t e = sdoSizeCheck(n, r.size, r.dataType);
            if (e != kSdoErrNone) {
                s.errorNumber = e;
                return;
            }
            r.size = n;
        } else if (r.size > 4) {
            // Without a size the frame's four bytes cannot fill the entry.
            s.errorNumber = kSdoErrLengthMismatch;
            return;
        }
        c.offset = 0;
        frameToBuffer(c, f + 4, 4, r.size);
        if (writeBuffer(line, s, c, r.size) == kSdoErrNone) {
            s.tx[0] = 0x60;
            sdoPutMultiplexer(s.tx, c.index, c.subIndex);
            respond(line, s, c);
        }
        return;
    }
    c.offset = 0;
    if (block) {
        c.state = kSdoServerBlockDownload;
        c.inSequence = 1;
        c.segsReceived = 0;
        c.expectedSeq = 1;
    } else {
        c.state = kSdoServerTransfer;
    }
    // Another lookup on the line can overwrite the access record between two frames, so it is kept
    // here and put back before a segment is handled or the value is written.
    c.savedLookup = r;
    const bool sized = block ? (b0 & 0x02) != 0 : (b0 & 0x01) != 0;
    std::uint8_t e = kSdoErrNone;
    if (sized) {
        c.size = sdoGetLe32(f + 4);
        e = c.size < 256 ? sdoSizeCheck(c.size, r.size, r.dataType) : kSdoErrLengthTooHigh;
    } else {
        // Without an announced size the entry's own size limits the segments; a block download
        // must then reach it exactly, as blockDownloadEnd compares the two.
        c.size = r.size;
    }
    // The first segment carries toggle 0, and a segment whose toggle equals the stored one is
    // refused, so the start value has to be 1.
    c.toggle = 1;
    if (e != kSdoErrNone) {
        s.errorNumber = e;
        return;
    }
    s.abortPending = false;
    s.tx[0] = block ? 0xA0 : 0x60;
    sdoPutMultiplexer(s.tx, c.index, c.subIndex);
    if (block)
        s.tx[4] = kSdoServerBlockSize;
    respond(line, s, c);
}

void downloadSegment(std::uint8_t line, ServerLine& s, CCANopenSdoServerChannel& c, const std::uint8_t* f)
{
    if (c.state != kSdoServerTransfer) {
        s.errorNumber = kSdoErrCommandSpecifier;
        return;
    }
    *OBD_GetAccessRecord(line) = c.savedLookup;
    const std::uint8_t b0 = f[0];
    // Bits 1-3 count the unused bytes of seven. A 15-byte string comes as 7, 7 and 1 bytes; its
    // last segment 0x0D has 6 there, so n = 1.
    std::uint8_t n = static_cast<std::uint8_t>(7 - ((b0 >> 1) & 7));
    std::uint8_t t = (b0 >> 4) & 1;
    if ((c.size & 0xFF) < static_cast<std::uint32_t>(c.offset) + n) {
        s.errorNumber = kSdoErrLengthTooHigh;
        return;
    }
    // An unchanged toggle marks a repeated segment; taking it would append its bytes twice.
    if (t == c.toggle) {
        s.errorNumber = kSdoErrToggleBit;
        return;
    }
    c.toggle = t;
    frameToBuffer(c, f + 1, 7, n);
    c.offset = static_cast<std::uint8_t>(c.offset + n);
    if (b0 & 0x01) {
        // The transfer is over whether or not the write below succeeds. The dictionary sees the
        // value only now, with the count really received.
        c.state = kSdoServerIdle;
        if (writeBuffer(line, s, c, c.offset) != kSdoErrNone)
            return;
    } else {
        s.abortPending = false;
    }
    s.tx[0] = static_cast<std::uint8_t>(0x20 | c.toggle << 4);
    respond(line, s, c);
}

void initiateUpload(std::uint8_t line, ServerLine& s, CCANopenSdoServerChannel& c, const std::uint8_t* f,
                    bool block)
{
    c.state = kSdoServerIdle;
    c.index = static_cast<std::uint16_t>(f[1] | f[2] << 8);
    c.subIndex = f[3];
    g_dictionary.lookup(line, c.index, c.subIndex);
    OBD_AccessRecord& r = *OBD_GetAccessRecord(line);
    c.dataType = r.dataType;
    if (r.errorNumber != kSdoErrNone) {
        s.errorNumber = r.errorNumber;
        return;
    }
    if ((r.access & kObdAccessReadable) == 0) {
        s.errorNumber = kSdoErrWriteOnly;
        return;
    }
    if (r.accessCallback) {
        // A nonzero answer refuses the read and becomes the abort's error number. The call
        // precedes the copy below, so data the callback refreshes is what the client gets.
        std::uint8_t e = callCallback(line, c, r, kObdCallbackBeforeRead);
        if (e != kSdoErrNone) {
            s.errorNumber = e;
            return;
        }
    }
    if (r.size >= kSdoServerBufferSize) {
        s.errorNumber = kSdoErrLocalControl;
        return;
    }
    if (r.size == 0 && r.accessCallback) {
        r.size = callCallback(line, c, r, kObdCallbackAfterRead);
        // The size the callback gives is checked like the entry's own.
        if (r.size >= kSdoServerBufferSize) {
            s.errorNumber = kSdoErrLocalControl;
            return;
        }
    }
    std::memset(c.buffer, 0, sizeof c.buffer);
    std::uint8_t w = sdoNumericWidth(r.dataType);
    std::uint8_t copy = w != 0 ? (w < r.size ? w : r.size) : (sdoIsByteString(r.dataType) ? r.size : 0);
    if (copy != 0 && r.data) {
        // The segments are all sent from this one copy, so a change of the entry during the
        // transfer cannot mix old and new bytes.
        CRT_LockObd(line);
        std::memcpy(c.buffer, r.data, copy);
        CRT_UnlockObd(line);
    }
    // In an upload size is what remains to be sent and shrinks with the segments, whereas a
    // download keeps the total there.
    c.size = r.size;
    c.offset = 0;
    if (block) {
        c.blockSize = f[4];
        if (c.blockSize == 0 || c.blockSize > 127) {
            s.errorNumber = kSdoErrBlockSize;
            return;
        }
        s.tx[0] = 0xC2;
        sdoPutMultiplexer(s.tx, c.index, c.subIndex);
        sdoPutLe32(s.tx + 4, c.size);
        if (send(line, c, s.tx) == 0) {
            c.state = kSdoServerTransfer;
            s.abortPending = false;
        } else {
            s.errorNumber = kSdoErrGeneral;
        }
        return;
    }
    sdoPutMultiplexer(s.tx, c.index, c.subIndex);
    if (c.size >= 1 && c.size <= 4) {
        s.abortPending = false;
        // Bits 2-3 tell the unused bytes: a 2-byte value gives 0x43 | 2 << 2 = 0x4B.
        s.tx[0] = static_cast<std::uint8_t>(0x43 | (4 - c.size) << 2);
        bufferToFrame(c, s.tx + 4, 4);
        respond(line, s, c);
        return;
    }
    if (c.size == 0) {
        s.errorNumber = kSdoErrGeneral;
        return;
    }
    c.state = kSdoServerTransfer;
    c.toggle = 1;
    s.abortPending = false;
    s.tx[0] = 0x41;
    sdoPutLe32(s.tx + 4, c.size);
    respond(line, s, c);
}

void uploadSegment(std::uint8_t line, ServerLine& s, CCANopenSdoServerChannel& c, const std::uint8_t* f)
{
    if (c.state != kSdoServerTransfer)
        return;   // the abort with the general error follows
    std::uint8_t t = (f[0] >> 4) & 1;
    if (t == c.toggle) {
        s.errorNumber = kSdoErrToggleBit;
        return;
    }
    c.toggle = t;
    bufferToFrame(c, s.tx + 1, 7);
    // At most seven bytes remain, so this is the last segment. A 15-byte string has 15, 8 and 1
    // left before its three segments; the third is headed 0x0D: toggle 0, 6 unused bytes, last
    // flag.
    if (c.size < 8) {
        s.tx[0] = static_cast<std::uint8_t>(t << 4 | (7 - c.size) << 1 | 1);
        if (send(line, c, s.tx) == 0) {
            c.state = kSdoServerIdle;
            s.abortPending = false;
        } else {
            s.errorNumber = kSdoErrLocalControl;
        }
        return;
    }
    s.tx[0] = static_cast<std::uint8_t>(t << 4);
    if (send(line, c, s.tx) == 0) {
        c.offset = static_cast<std::uint8_t>(c.offset + 7);
        c.size -= 7;
        s.abortPending = false;
    } else {
        s.errorNumber = kSdoErrLocalControl;
    }
}

// Sends as many segments of the current block as buffers and block size allow. The state then
// tells who continues: SDO_ServerTick for kSdoServerSubBlockWaiting, the client's acknowledge for
// kSdoServerBlockUploadAck. A resumed block goes on after lastSeqSent, a fresh one numbers from 1.
void sendSubBlock(std::uint8_t line, ServerLine& s, CCANopenSdoServerChannel& c)
{
    if (c.state != kSdoServerSubBlockWaiting)
        c.lastSeqSent = 0;
    std::uint8_t free = 0;
    DLL_GetFreeTxBuffers(line, &free);
    if (free < 2) {
        s.abortPending = false;
        c.state = kSdoServerSubBlockWaiting;
        return;
    }
    std::uint32_t budget = free - 1u;
    std::uint32_t left = (c.size + 6) / 7;
    std::uint32_t room = c.blockSize > c.segsInBlock ? static_cast<std::uint32_t>(c.blockSize - c.segsInBlock) : 0;
    std::uint32_t count;
    // Example: 15 bytes are 3 segments. With 3 free buffers and block size 3 the budget is 2, so
    // two go out and the state is waiting. The next call, given two free buffers, has left = 1 and
    // room = 1, sends the third and expects the acknowledge.
    if (budget < left || room < left) {
        if (budget < room) {
            count = budget;
            c.state = kSdoServerSubBlockWaiting;
        } else {
            count = room;
            c.state = kSdoServerBlockUploadAck;
        }
    } else {
        count = left;
        c.state = kSdoServerBlockUploadAck;
    }
    std::uint8_t seq = c.lastSeqSent;
    for (std::uint32_t i = 1; i <= count; ++i) {
        seq = static_cast<std::uint8_t>(c.lastSeqSent + i);
        const bool last = static_cast<std::uint8_t>((c.segsBefore & 0xFF) + seq) == c.segCount;
        std::memset(s.tx, 0, sizeof s.tx);
        s.tx[0] = static_cast<std::uint8_t>(seq | (last ? 0x80 : 0));
        bufferToFrame(c, s.tx + 1, 7);
        if (send(line, c, s.tx) != 0) {
            s.errorNumber = kSdoErrLocalControl;
            return;
        }
        // The last segment does not advance offset and size: blockUploadAck needs the rest in size
        // for the end frame, and allows for this when it goes back.
        if (!last) {
            c.offset = static_cast<std::uint8_t>(c.offset + 7);
            c.size = c.size >= 7 ? c.size - 7 : 0;
        }
        ++c.segsInBlock;
    }
    s.abortPending = false;
    c.lastSeqSent = seq;
    if (c.state == kSdoServerBlockUploadAck) {
        // Kept because a partial acknowledge counts from the start of this block.
        c.segsBeforePrev = c.segsBefore;
        c.segsBefore = static_cast<std::uint16_t>(c.segsBefore + seq);
    }
}

void blockUploadAck(std::uint8_t line, ServerLine& s, CCANopenSdoServerChannel& c, const std::uint8_t* f)
{
    if (c.state != kSdoServerBlockUploadAck) {
        s.errorNumber = kSdoErrCommandSpecifier;
        return;
    }
    c.blockSize = f[2];
    if (c.blockSize == 0 || c.blockSize > 127) {
        s.errorNumber = kSdoErrBlockSize;
        return;
    }
    c.segsInBlock = 0;
    const std::uint8_t a = f[1];
    const std::uint8_t l = c.lastSeqSent;
    if (a > l) {
        s.errorNumber = kSdoErrSequenceNumber;
        return;
    }
    if (a == l) {
        // The client has all segments, so the end frame tells the unused bytes of the last one.
        // With 1 byte left it is 0xC1 | 6 << 2 = 0xD9.
        if (c.segsBefore == c.segCount) {
            s.abortPending = false;
            std::uint8_t n = c.size <= 7 ? static_cast<std::uint8_t>(c.size) : 7;
            s.tx[0] = static_cast<std::uint8_t>(0xC1 | (7 - n) << 2);
            if (send(line, c, s.tx) == 0)
                c.state = kSdoServerBlockEnd;
            else
                c.state = kSdoServerIdle;
            return;
        }
        sendSubBlock(line, s, c);
        return;
    }
    // Segments after a were lost: go back to the first of them.
    std::uint32_t d = static_cast<std::uint32_t>(l - a);
    // Example: 15 bytes sent as segments 1 to 3 leave offset 14 and size 1. If only segment 1
    // arrived, d = 2 and back = 7, since the last segment did not move the offset. Offset becomes
    // 7, size 8 and segsBefore 1, and the new block sends the two missing segments as 1 and 2.
    std::uint32_t back = c.segsBefore == c.segCount ? 7 * d - 7 : 7 * d;
    if (back > c.offset)
        back = c.offset;
    c.offset = static_cast<std::uint8_t>(c.offset - back);
    c.size += back;
    c.segsBefore = static_cast<std::uint16_t>(c.segsBeforePrev + a);
    sendSubBlock(line, s, c);
}

void blockDownloadSegment(std::uint8_t line, ServerLine& s, CCANopenSdoServerChannel& c, const std::uint8_t* f)
{
    *OBD_GetAccessRecord(line) = c.savedLookup;
    if (c.offset >= c.size) {
        s.errorNumber = kSdoErrLocalControl;
        return;
    }
    ++c.segsReceived;
    const std::uint8_t seq = f[0] & 0x7F;
    if (c.inSequence) {
        if (seq == c.expectedSeq) {
            // Padding after the value is dropped: at offset 14 of 15 one byte is taken.
            std::uint32_t n = c.size - c.offset < 7 ? c.size - c.offset : 7;
            frameToBuffer(c, f + 1, 7, n);
            c.offset = static_cast<std::uint8_t>(c.offset + n);
        } else if (seq == 0) {
            s.errorNumber = kSdoErrSequenceNumber;
            return;
        } else {
            // A gap: expectedSeq steps back to the last number received in order, so after 1 and
            // then 3 it goes from 2 to 1. Further segments of the block are only counted, and the
            // acknowledge carries 1 so that the client repeats what followed.
            c.expectedSeq = static_cast<std::uint8_t>(c.expectedSeq - 1);
            c.inSequence = 0;
        }
    }
    s.abortPending = false;
    auto acknowledge = [&]() {
        std::memset(s.tx, 0, sizeof s.tx);
        s.tx[0] = 0xA2;
        s.tx[1] = c.expectedSeq;
        s.tx[2] = kSdoServerBlockSize;
        if (send(line, c, s.tx) != 0) {
            c.state = kSdoServerIdle;
            return false;
        }
        return true;
    };
    // Bit 7 marks the last segment, acknowledged even if the block is not full. After a gap the
    // channel stays in block download and expects the repeated segments numbered from 1 again,
    // with offset unchanged.
    if (f[0] & 0x80) {
        if (!acknowledge())
            return;
        if (c.inSequence) {
            c.state = kSdoServerBlockEnd;
        } else {
            c.expectedSeq = 1;
            c.inSequence = 1;
            c.segsReceived = 0;
        }
    } else if (c.segsReceived >= kSdoServerBlockSize) {
        if (!acknowledge())
            return;
        c.segsReceived = 0;
        c.expectedSeq = 1;
        c.inSequence = 1;
    } else if (c.inSequence) {
        ++c.expectedSeq;
    }
}

void blockDownloadEnd(std::uint8_t line, ServerLine& s, CCANopenSdoServerChannel& c)
{
    if (c.state != kSdoServerBlockEnd) {
        s.errorNumber = kSdoErrCommandSpecifier;
        return;
    }
    *OBD_GetAccessRecord(line) = c.savedLookup;
    if (c.offset != c.size) {
        s.errorNumber = kSdoErrLocalControl;
        return;
    }
    if (writeBuffer(line, s, c, c.offset) != kSdoErrNone)
        return;
    s.tx[0] = 0xA1;
    send(line, c, s.tx);
    c.state = kSdoServerIdle;
}

}  // namespace

// A table with either function missing counts as none, so the calls through g_dictionary need no
// null check.
void SDO_SetDictionary(const SDO_Dictionary* dictionary)
{
    if (dictionary && dictionary->lookup && dictionary->write)
        g_dictionary = *dictionary;
    else
        g_dictionary = SDO_Dictionary{&OBD_Lookup, &OBD_Write};
}

const SDO_Dictionary& SDO_GetDictionary() { return g_dictionary; }

CCANopenSdoServerChannel* SDO_GetServerChannel(std::uint8_t line, std::uint8_t channel)
{
    ServerLine* s = sdoServerLineOf(line);
    return s && channel < kSdoServerChannels ? &s->channel[channel] : nullptr;
}

std::uint8_t SDO_ServerReceive(std::uint8_t line, std::uint8_t channel, const std::uint8_t* frame)
{
    ServerLine* s = sdoServerLineOf(line);
    if (!s || channel >= kSdoServerChannels || !frame)
        return 0;
    CCANopenSdoServerChannel& c = s->channel[channel];
    if (c.txCobId == 0)
        return 0;
    // Used by handlers that return without a number of their own, such as uploadSegment outside a
    // transfer.
    s->errorNumber = kSdoErrGeneral;
    std::memset(s->tx, 0, sizeof s->tx);
    s->abortPending = true;
    bool downloadSegmentRequest = false;
    const std::uint8_t b0 = frame[0];
    // During a block download the first byte holds a sequence number, not a command, so it must
    // not reach the switch. 0x80 can still mean abort: as a segment it would be number 0, and
    // numbers start at 1.
    if (c.state == kSdoServerBlockDownload) {
        if (b0 == 0x80) {
            c.state = kSdoServerIdle;
            s->abortPending = false;
        } else {
            blockDownloadSegment(line, *s, c, frame);
        }
    } else {
        switch (b0 >> 5) {
        case 0:
            downloadSegmentRequest = true;
            downloadSegment(line, *s, c, frame);
            break;
        case 1: initiateDownload(line, *s, c, frame, false); break;
        case 2: initiateUpload(line, *s, c, frame, false); break;
        case 3: uploadSegment(line, *s, c, frame); break;
        case 4:
            c.state = kSdoServerIdle;
            s->abortPending = false;
            break;
        case 5:
            switch (b0 & 0x03) {
            case 0: initiateUpload(line, *s, c, frame, true); break;
            case 3:
                if (c.state != kSdoServerTransfer) {
                    s->errorNumber = kSdoErrCommandSpecifier;
                    break;
                }
                // Rounded up: 15 bytes give (15 + 6) / 7 = 3 segments.
                c.segCount = static_cast<std::uint8_t>((c.size + 6) / 7);
                c.segsInBlock = 0;
                c.segsBefore = 0;
                c.segsBeforePrev = 0;
                sendSubBlock(line, *s, c);
                break;
            case 2: blockUploadAck(line, *s, c, frame); break;
            default:
                if (c.state == kSdoServerBlockEnd) {
                    c.state = kSdoServerIdle;
                    s->abortPending = false;
                } else {
                    s->errorNumber = kSdoErrCommandSpecifier;
                }
                break;
            }
            break;
        case 6:
            if (b0 & 0x01)
                blockDownloadEnd(line, *s, c);
            else
                initiateDownload(line, *s, c, frame, true);
            break;
        default: s->errorNumber = kSdoErrCommandSpecifier; break;
        }
    }
    if (s->abortPending) {
        // A handler may have moved the state before it failed, as initiateDownload does when the
        // announced size does not fit.
        c.state = kSdoServerIdle;
        std::uint8_t abort[kSdoFrameBytes] = {0x80};
        sdoPutMultiplexer(abort, c.index, c.subIndex);
        sdoPutLe32(abort + 4, SDO_GetAbortCode(s->errorNumber));
        s->result = send(line, c, abort);
        if (downloadSegmentRequest)
            c.toggle = 1;
    }
    return s->result;
}

// To be called only while a block upload is under way, since the channel's state is not checked
// for one.
void SDO_ServerSendSubBlock(std::uint8_t line, std::uint8_t channel)
{
    ServerLine* s = sdoServerLineOf(line);
    if (!s || channel >= kSdoServerChannels)
        return;
    sendSubBlock(line, *s, s->channel[channel]);
}

bool SDO_ServerBusy(std::uint8_t line)
{
    const ServerLine* s = sdoServerLineOf(line);
    if (!s)
        return false;
    for (const CCANopenSdoServerChannel& c : s->channel) {
        if (c.state != kSdoServerIdle)
            return true;
    }
    return false;
}

void SDO_ServerTick(std::uint8_t line)
{
    ServerLine* s = sdoServerLineOf(line);
    if (!s)
        return;
    // The start moves on by one channel each tick, so that none is always first to get the
    // transmit buffers; with one channel it stays 0.
    for (std::uint8_t i = 0; i < kSdoServerChannels; ++i) {
        std::uint8_t ch = static_cast<std::uint8_t>((s->firstServed + i) % kSdoServerChannels);
        if (s->channel[ch].state == kSdoServerSubBlockWaiting)
            sendSubBlock(line, *s, s->channel[ch]);
    }
    s->firstServed = static_cast<std::uint8_t>((s->firstServed + 1) % kSdoServerChannels);
}
