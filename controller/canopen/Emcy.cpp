/*
 * Produces the emergencies of a line and keeps its error register and a two-entry error history in
 * g_emcy. EMCY_Write sends first and records only what was not refused, then passes the error
 * register to the object dictionary. EMCY_ErrorFieldLookup points the line's access record at this
 * stored state. A COB-ID of 0 turns sending off, while EMCY_Write goes on recording.
 */
#include "canopen/Emcy.h"

#include <array>

#include "canopen/CanopenBuild.h"
#include "canopen/DLLInterface.h"
#include "canopen/Obd.h"
#include "canopen/SdoErrorNumbers.h"
#include "canopen/USRHooks.h"
#include "base/ByteOrder.h"

namespace {

constexpr std::uint32_t kEmcyCobIdInvalid = 0x80000000;

// The history is a ring: writePosition is the slot the next error goes into, and count stops at
// kEmcyHistoryLength.
struct EmcyLine {
    std::uint16_t cobId = 0;
    std::uint8_t errorRegister = 0;
    std::uint32_t history[kEmcyHistoryLength] = {0, 0};
    std::uint8_t writePosition = 0;
    std::uint8_t count = 0;
    std::uint8_t entryValue[4] = {0, 0, 0, 0};   // entry served by the last lookup
};

std::array<EmcyLine, CRT_LINE_COUNT> g_emcy;

} // namespace

void EMCY_SetCobId(std::uint8_t line, std::uint32_t value)
{
    if (line < CRT_LINE_COUNT)
        g_emcy[line].cobId = (value & kEmcyCobIdInvalid) ? 0 : static_cast<std::uint16_t>(value);
}

void EMCY_ClearCobId(std::uint8_t line)
{
    if (line < CRT_LINE_COUNT)
        g_emcy[line].cobId = 0;
}

std::uint16_t EMCY_GetCobId(std::uint8_t line)
{
    return line < CRT_LINE_COUNT ? g_emcy[line].cobId : 0;
}

std::uint8_t EMCY_Send(std::uint8_t line, const std::uint8_t* message)
{
    if (line >= CRT_LINE_COUNT || g_emcy[line].cobId == 0)
        return kEmcyRefused;
    if (DLL_SendFrame(line, g_emcy[line].cobId, kEmcyMessageSize, message) != 0)
        return kEmcyRefused;
    return CO_DONE;
}

std::uint8_t EMCY_Write(std::uint8_t line, const std::uint8_t* message)
{
    if (line >= CRT_LINE_COUNT || !message)
        return kEmcyRefused;
    EmcyLine& e = g_emcy[line];
    // Without a COB-ID nothing is sent and the error is still recorded.
    if (e.cobId != 0 && EMCY_Send(line, message) != CO_DONE)
        return kEmcyRefused;
    e.errorRegister = message[2];
    // Error code 0 updates the error register but makes no history entry.
    if (message[0] != 0 || message[1] != 0) {
        // The entry has the error code in its low half and the first two manufacturer bytes above
        // it. A message starting 10 81 11 05 00 is stored as 0x00058110.
        e.history[e.writePosition] = static_cast<std::uint32_t>(message[4]) << 24 |
                                     static_cast<std::uint32_t>(message[3]) << 16 |
                                     static_cast<std::uint32_t>(message[1]) << 8 | message[0];
        if (e.count < kEmcyHistoryLength)
            ++e.count;
        e.writePosition = static_cast<std::uint8_t>((e.writePosition + 1) % kEmcyHistoryLength);
    }
    OBD_StoreErrorRegister(line, e.errorRegister);
    return CO_DONE;
}

void EMCY_ResetHistory(std::uint8_t line, bool sendReset)
{
    if (line >= CRT_LINE_COUNT)
        return;
    EmcyLine& e = g_emcy[line];
    e.count = 0;
    e.writePosition = 0;
    e.history[0] = e.history[1] = 0;
    if (sendReset) {
        const std::uint8_t reset[kEmcyMessageSize] = {};
        // The result is not used: the application gets its indication even when emergencies are
        // off or the frame is refused.
        EMCY_Send(line, reset);
        USR_ErrorResetIndication(line);
    }
}

void EMCY_ErrorFieldLookup(std::uint8_t line, std::uint8_t subIndex)
{
    OBD_AccessRecord* r = OBD_GetAccessRecord(line);
    if (!r)
        return;
    if (subIndex > kEmcyHistoryLength) {
        // Only the error number is set here; the other fields of the record keep their earlier
        // values.
        r->errorNumber = kSdoErrNoSubIndex;
        return;
    }
    EmcyLine& e = g_emcy[line];
    r->errorNumber = kSdoErrNone;
    r->kind = kObdKindPlain;
    r->accessCallback = nullptr;
    r->row = nullptr;
    if (subIndex == 0) {
        r->dataType = kObdUnsigned8;
        r->access = kObdAccessReadable | kObdAccessWritable;
        r->size = 1;
        r->data = &e.count;
    } else {
        // Counts back from the next free slot; adding the length keeps the difference from going
        // below zero. After two errors writePosition is 0, so sub-index 1 reads slot 1, the
        // newest, and sub-index 2 reads slot 0.
        unsigned position = (e.writePosition + kEmcyHistoryLength - subIndex) % kEmcyHistoryLength;
        // The record keeps a pointer to these bytes, so they live in the line's data and not on
        // the stack. The next entry lookup on the same line overwrites them.
        putBe32(e.entryValue, e.history[position]);
        r->dataType = kObdUnsigned32;
        r->access = kObdAccessReadable;
        r->size = 4;
        r->data = e.entryValue;
    }
    r->object = r->data;
}

std::uint8_t EMCY_GetErrorRegister(std::uint8_t line)
{
    return line < CRT_LINE_COUNT ? g_emcy[line].errorRegister : 0;
}
