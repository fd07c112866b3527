/*
 * Keeps the COB-ID registrations, reply buffers, receive ring and status of each CAN line in
 * DLL_Lines and passes sending, resetting and starting on to the driver. A registration stores a
 * handler code and sets a filter bit. Received frames wait in the ring until DLL_GetNextFrame
 * hands out the head entry with its code, and that entry stays occupied until DLL_ReleaseFrame.
 * Remote requests are answered on the way from the reply buffers. The ring counters are guarded by
 * rxLock and the status fields by statusLock.
 */
#include "canopen/DLLInterface.h"

#include <cstring>

namespace {

bool lacking(std::uint8_t line) { return line >= CRT_LINE_COUNT; }

// The filter holds one bit per COB-ID: the low byte picks the array element, bits 8 to 10 the bit
// in it. COB-ID 0x181 is bit 1 (0x02) of element 0x81. That element also serves 0x081, 0x281 and
// so on up to 0x781, so the bit is changed with an atomic read-modify-write that keeps its
// neighbours.
void setFilter(DLL_LineData& d, std::uint16_t cobId, bool on) {
    std::uint8_t bit = static_cast<std::uint8_t>(1u << ((cobId >> 8) & 7));
    if (on) {
        d.filter[cobId & 0xFF].fetch_or(bit);
    } else {
        d.filter[cobId & 0xFF].fetch_and(static_cast<std::uint8_t>(~bit));
    }
}

}  // namespace

std::uint8_t DLL_RegisterCobId(std::uint8_t line, std::uint16_t cobId, std::uint8_t length, std::uint8_t kind,
                               std::uint16_t handlerCode) {
    if (lacking(line)) return CAN_FAILED;
    if (cobId >= DLL_COB_ID_COUNT) return CAN_REJECTED;
    if (kind == DLL_KIND_NOTHING) return CAN_OK;
    DLL_LineData& d = DLL_Lines[line];
    std::uint8_t buffer = DLL_NO_REPLY_BUFFER;
    // A free buffer is only looked up here. It is marked as taken further down, once the COB-ID
    // has proved to be new, so a refused registration uses up no buffer.
    if (kind == DLL_KIND_REMOTE_REPLY) {
        for (std::uint8_t n = 0; n < DLL_REPLY_BUFFERS; ++n) {
            if (!(d.replyAllocation & (1u << n))) {
                buffer = n;
                break;
            }
        }
        if (buffer == DLL_NO_REPLY_BUFFER) return CAN_FAILED;
    }
    if (DLL_IsRegistered(line, cobId)) return CAN_FAILED;
    if (kind == DLL_KIND_REMOTE_REPLY) {
        d.replyAllocation = static_cast<std::uint8_t>(d.replyAllocation | (1u << buffer));
        // Longer lengths are cut to the 8 bytes of a CAN frame. The data starts as zeros, which is
        // what a remote request gets until DLL_SetRemoteReplyData has stored something.
        d.reply[buffer].length = length > 8 ? 8 : length;
        std::memset(d.reply[buffer].data, 0, sizeof d.reply[buffer].data);
    }
    d.replyBuffer[cobId] = buffer;
    d.handlerCode[cobId] = handlerCode;
    // The filter bit comes last, so a COB-ID whose bit is set already has its handler code and
    // buffer number in place.
    setFilter(d, cobId, true);
    return CAN_OK;
}

std::uint8_t DLL_UnregisterCobId(std::uint8_t line, std::uint16_t cobId) {
    if (lacking(line)) return CAN_FAILED;
    if (cobId >= DLL_COB_ID_COUNT) return CAN_REJECTED;
    if (!DLL_IsRegistered(line, cobId)) return CAN_OK;
    DLL_LineData& d = DLL_Lines[line];
    std::uint8_t buffer = d.replyBuffer[cobId];
    // Plain registrations carry DLL_NO_REPLY_BUFFER and have no allocation bit to give back.
    if (buffer < DLL_REPLY_BUFFERS) {
        d.replyAllocation = static_cast<std::uint8_t>(d.replyAllocation & ~(1u << buffer));
    }
    d.replyBuffer[cobId] = DLL_NO_REPLY_BUFFER;
    setFilter(d, cobId, false);
    return CAN_OK;
}

std::uint8_t DLL_SetRemoteReplyData(std::uint8_t line, std::uint16_t cobId, std::uint8_t length,
                                    const std::uint8_t* data) {
    if (lacking(line)) return CAN_FAILED;
    if (cobId >= DLL_COB_ID_COUNT || !DLL_IsRegistered(line, cobId)) return CAN_REJECTED;
    DLL_LineData& d = DLL_Lines[line];
    std::uint8_t buffer = d.replyBuffer[cobId];
    // The length is fixed at registration: a buffer registered with 4 bytes takes exactly 4, and
    // one registered with 0 takes no data.
    if (buffer >= DLL_REPLY_BUFFERS || length == 0 || length != d.reply[buffer].length || data == nullptr) {
        return CAN_REJECTED;
    }
    std::memcpy(d.reply[buffer].data, data, length);
    return CAN_OK;
}

// After a non-null answer the caller must call DLL_ReleaseFrame when it has finished with the
// data. After null it must not, because a dropped frame has already been released here and another
// release would discard the next one.
const std::uint8_t* DLL_GetNextFrame(std::uint8_t line, std::uint16_t* handlerCode, std::uint8_t* length) {
    if (lacking(line)) return nullptr;
    DLL_LineData& d = DLL_Lines[line];
    std::uint8_t readIndex;
    {
        std::lock_guard<std::mutex> guard(d.rxLock);
        // All entries free means that the ring is empty.
        if (d.ringFree >= DLL_RING_SIZE) return nullptr;
        readIndex = d.ringRead;
    }
    // The receive task never writes an occupied entry.
    DLL_RxEntry& e = d.ring[readIndex];
    if (e.cobId >= DLL_COB_ID_COUNT || !DLL_IsRegistered(line, e.cobId)) {
        DLL_ReleaseFrame(line);
        return nullptr;
    }
    std::uint16_t code = d.handlerCode[e.cobId];
    if (handlerCode != nullptr) *handlerCode = code;
    if (!(e.length & CAN_LENGTH_REMOTE)) {
        if (length != nullptr) *length = e.length & CAN_LENGTH_MASK;
        return e.data;
    }
    std::uint8_t buffer = d.replyBuffer[e.cobId];
    if (buffer < DLL_REPLY_BUFFERS &&
        DLL_SendFrame(line, e.cobId, d.reply[buffer].length, d.reply[buffer].data) == CAN_OK) {
        // The request has been answered, but it still goes to the caller, with length 0, and
        // occupies its entry until released.
        if (length != nullptr) *length = 0;
        return e.data;
    }
    // No reply buffer, or the answer cannot go out (bus-off): the request is
    // dropped so that the frames behind it are still dispatched.
    DLL_ReleaseFrame(line);
    return nullptr;
}

void DLL_ReleaseFrame(std::uint8_t line) {
    if (lacking(line)) return;
    DLL_LineData& d = DLL_Lines[line];
    std::lock_guard<std::mutex> guard(d.rxLock);
    // Releasing an empty ring changes nothing, so ringFree cannot exceed DLL_RING_SIZE.
    if (d.ringFree < DLL_RING_SIZE) {
        ++d.ringFree;
        d.ringRead = static_cast<std::uint8_t>(d.ringRead + 1 == DLL_RING_SIZE ? 0 : d.ringRead + 1);
    }
}

std::uint8_t DLL_SendFrame(std::uint8_t line, std::uint16_t cobId, std::uint8_t length, const std::uint8_t* data) {
    if (lacking(line)) return CAN_FAILED;
    return CAN_Send(line, cobId, length, data, 0);
}

std::uint8_t DLL_SendRemoteRequest(std::uint8_t line, std::uint16_t cobId, std::uint8_t length) {
    if (lacking(line)) return CAN_FAILED;
    return CAN_SendRemote(line, cobId, length, 0);
}

std::uint8_t DLL_GetCanStatus(std::uint8_t line) {
    if (lacking(line)) return CAN_FAILED;
    CAN_StatusHook(line);
    DLL_LineData& d = DLL_Lines[line];
    std::lock_guard<std::mutex> guard(d.statusLock);
    std::uint8_t s = d.status;
    std::uint8_t r;
    // With both bits set (0x18) only one is reported per call, chosen by warningState. From
    // warningState 0 the first call gives 0x08 and leaves 0x10, and the second gives 0x10 and
    // leaves 0. From warningState 1 the first call gives 0x10 and keeps 0x18, so the warning
    // follows on the next call.
    if ((s & CAN_STATUS_WARNING) && (s & CAN_STATUS_ACTIVE)) {
        r = static_cast<std::uint8_t>(d.warningState == 0 ? s & ~CAN_STATUS_ACTIVE : s & ~CAN_STATUS_WARNING);
    } else {
        r = s;
        d.status = 0;
    }
    if (r & CAN_STATUS_WARNING) {
        d.warningState = 1;
        // Queues the return to error active as the next report, replacing what was left in the
        // status.
        d.status = CAN_STATUS_ACTIVE;
    }
    if (r & CAN_STATUS_ACTIVE) {
        d.warningState = 0;
    }
    return r;
}

bool DLL_CanStatusPending(std::uint8_t line) {
    // True fits DLL_GetCanStatus, which answers the non-zero CAN_FAILED for such a line.
    if (lacking(line)) return true;
    DLL_LineData& d = DLL_Lines[line];
    std::lock_guard<std::mutex> guard(d.statusLock);
    return d.status != 0;
}

std::uint8_t DLL_GetBusActivity(std::uint8_t line) {
    if (lacking(line)) return 0;
    return DLL_Lines[line].busActivity.load() != 0 ? 1 : 0;
}

std::uint8_t DLL_ResetController(std::uint8_t line, std::uint8_t mode) {
    if (lacking(line)) return CAN_FAILED;
    // Every mode other than DLL_RESET_SHORT is passed on as a full reset.
    return CAN_ResetController(line, DLL_Lines[line].record, mode == DLL_RESET_SHORT ? 1 : 0);
}

std::uint8_t DLL_SetBitRate(std::uint8_t line, std::uint8_t bitRateIndex) {
    if (lacking(line)) return CAN_FAILED;
    return CAN_SetBitRate(line, bitRateIndex);
}

std::uint8_t DLL_StartController(std::uint8_t line) {
    if (lacking(line)) return CAN_FAILED;
    return CAN_Start(line);
}

std::uint8_t DLL_CheckBitRateIndex(std::uint8_t line, std::uint8_t bitRateIndex) {
    if (lacking(line)) return CAN_FAILED;
    // The range test must stand first, as it keeps the table from being read beyond its last row.
    return bitRateIndex < CAN_BIT_RATE_ROWS && CAN_BitRateTable[bitRateIndex].usable ? CAN_OK : CAN_FAILED;
}

void DLL_GetFreeTxBuffers(std::uint8_t /*line*/, std::uint8_t* count) {
    if (count != nullptr) *count = 40;
}

void DLL_SetCanInterface(std::uint8_t line, CAN_LineRecord* record) {
    if (lacking(line)) return;
    DLL_Lines[line].record = record;
}

void DLL_RxLoop(std::uint8_t line) {
    if (lacking(line)) return;
    CAN_RxLoop(line);
}
