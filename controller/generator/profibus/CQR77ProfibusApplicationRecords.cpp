// The request kinds of the Profibus DP application: decoding of the
// master's request records and building of the response records (see
// CQR77ProfibusApplication.h). Data are little-endian; every access to a
// data area stays within its 80 bytes.

#include <cstring>

#include "base/ErrorNumbers.h"
#include "base/HistoryEntries.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/OQR77Package.h"
#include "generator/QR77SpiDefs.h"
#include "generator/GeneratorEvents.h"
#include "generator/QR77ControlModeLock.h"
#include "generator/profibus/CQR77ProcessDataTable.h"
#include "generator/profibus/CQR77ProfibusApplication.h"
#include "generator/profibus/CQR77ProfibusOutputHandler.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"

namespace {

// Low byte first: the bytes 34 12 (hex) give 0x1234.
std::uint16_t getLe16(const std::uint8_t* in) { return static_cast<std::uint16_t>(in[0] | (in[1] << 8)); }

// Each byte is widened to 32 unsigned bits before its shift. Without that, a top byte of 0x80 or
// more shifted by 24 would land in the sign bit of an int. The bytes 78 56 34 12 (hex) give
// 0x12345678.
std::uint32_t getLe32(const std::uint8_t* in) {
    return static_cast<std::uint32_t>(in[0]) | (static_cast<std::uint32_t>(in[1]) << 8) |
           (static_cast<std::uint32_t>(in[2]) << 16) | (static_cast<std::uint32_t>(in[3]) << 24);
}

void putLe16(std::uint8_t* out, std::uint16_t value) {
    out[0] = static_cast<std::uint8_t>(value);
    out[1] = static_cast<std::uint8_t>(value >> 8);
}

// Shifting instead of copying memory keeps the byte order independent of the host: 0x12345678 is
// written as 78 56 34 12.
void putLe32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Data byte k of a record.
std::uint8_t* data(std::uint8_t* record) { return record + kPbRecordData; }
const std::uint8_t* data(const std::uint8_t* record) { return record + kPbRecordData; }
int lengthOf(const std::uint8_t* record) { return record[kPbRecordLength]; }
// The length counts data bytes from data byte 0, so a reply whose last byte is r[6] has the length
// 7.
void setLength(std::uint8_t* record, int length) { record[kPbRecordLength] = static_cast<std::uint8_t>(length); }

// The request's L within the data area: items are taken below it.
bool lengthServed(const std::uint8_t* request) { return lengthOf(request) <= kPbRecordMaxData; }

// The replies of kinds 3, 4, 7 and 9 call this before they look at the job code, so bytes 2 and 3
// come back even for a job that is not known. The length is not changed here.
void echo23(const std::uint8_t* request, std::uint8_t* response) {
    data(response)[2] = data(request)[2];
    data(response)[3] = data(request)[3];
}

void reportAccess(CQR77ProfibusApplication* me, int result) {
    CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
}

// Returns 0 on success. A failure is already reported here, which is why the callers in this file
// drop the result. The value must point to at least length bytes.
int setParameter(CQR77ProfibusApplication* me, std::uint16_t index, const void* value, std::uint16_t length) {
    const int result = CParameterManager_setValue(me->itsCParameterManager, index, kParamSubindex, value, length);
    if (result != 0) {
        reportAccess(me, result);
    }
    return result;
}

// --- kind 3: one channel description item ---------------------------------------------------

enum class ItemVerdict { Taken, Ignored, Rejected };

// v is the raw four-byte value of the item. The masks cut it to the width of the field without
// sign extension: v = 0x0001FFF6 gives v16 = 65526, not -10, and v8 = 246.
ItemVerdict applyAiItem(CQR77ProcessDataTable* t, int ch, std::uint8_t code, std::uint32_t v) {
    const auto v16 = static_cast<std::int32_t>(v & 0xFFFF);
    const auto v8 = static_cast<std::int32_t>(v & 0xFF);
    switch (code) {
    // Ignored codes are accepted without effect. Unlike rejected ones, they do not appear in the
    // reject list of the reply.
    case 1: case 2: case 3: case 17: return ItemVerdict::Ignored;
    case 4: CQR77ProcessDataTable_setAnalogInputMinValue(t, ch, v16); break;
    case 5: CQR77ProcessDataTable_setAnalogInputMaxValue(t, ch, v16); break;
    case 6: CQR77ProcessDataTable_setAnalogInputAlarmLowerLimit(t, ch, v16); break;
    case 7: CQR77ProcessDataTable_setAnalogInputAlarmUpperLimit(t, ch, v16); break;
    case 8: CQR77ProcessDataTable_setAnalogInputWarningLowerLimit(t, ch, v16); break;
    case 9: CQR77ProcessDataTable_setAnalogInputWarningUpperLimit(t, ch, v16); break;
    case 10: CQR77ProcessDataTable_setAnalogInputTimeValue(t, ch, v16); break;
    case 11: CQR77ProcessDataTable_setAnalogInputTimeFactor(t, ch, v16); break;
    case 12: CQR77ProcessDataTable_setAnalogInputFlag(t, ch, v16); break;
    // The exponent is the one signed field here: the byte 0xFE is stored as -2.
    case 13: CQR77ProcessDataTable_setAnalogInputExponent(t, ch, static_cast<std::int8_t>(v & 0xFF)); break;
    case 14: CQR77ProcessDataTable_setAnalogInputFilfacRealValue(t, ch, v8); break;
    case 15: CQR77ProcessDataTable_setAnalogInputFilfacDisplayValue(t, ch, v8); break;
    case 16: CQR77ProcessDataTable_setAnalogInputQuadfacDisplayValue(t, ch, v8); break;
    case 18: CQR77ProcessDataTable_setAnalogInputFactorPercent(t, ch, v8); break;
    case 19: CQR77ProcessDataTable_setAnalogInputChannelIdent(t, ch, v8); break;
    default: return ItemVerdict::Rejected;
    }
    return ItemVerdict::Taken;
}

// The code numbers are separate for each channel type: 6 is the exponent here, but the lower alarm
// limit of an analog input. The function must therefore match the command of the request.
ItemVerdict applyAoItem(CQR77ProcessDataTable* t, int ch, std::uint8_t code, std::uint32_t v) {
    switch (code) {
    case 1: case 2: case 3: case 7: return ItemVerdict::Ignored;
    case 4: CQR77ProcessDataTable_setAnalogOutputMinValue(t, ch, static_cast<std::int32_t>(v & 0xFFFF)); break;
    case 5: CQR77ProcessDataTable_setAnalogOutputMaxValue(t, ch, static_cast<std::int32_t>(v & 0xFFFF)); break;
    case 6: CQR77ProcessDataTable_setAnalogOutputExponent(t, ch, static_cast<std::int8_t>(v & 0xFF)); break;
    case 8: CQR77ProcessDataTable_setAnalogOutputChannelIdent(t, ch, static_cast<std::int32_t>(v & 0xFF)); break;
    default: return ItemVerdict::Rejected;
    }
    return ItemVerdict::Taken;
}

// Same contract as the two functions above; the 16-bit fields and the 8-bit channel ident are
// passed on without a sign.
ItemVerdict applyDioItem(CQR77ProcessDataTable* t, int ch, std::uint8_t code, std::uint32_t v) {
    switch (code) {
    case 1: case 2: case 3: case 4: case 5: case 9: case 10: case 11: return ItemVerdict::Ignored;
    case 6: CQR77ProcessDataTable_setDigitalIOTimeValue(t, ch, static_cast<std::int32_t>(v & 0xFFFF)); break;
    case 7: CQR77ProcessDataTable_setDigitalIOTimeFactor(t, ch, static_cast<std::int32_t>(v & 0xFFFF)); break;
    case 8: CQR77ProcessDataTable_setDigitalIOFlag(t, ch, static_cast<std::int32_t>(v & 0xFFFF)); break;
    case 12: CQR77ProcessDataTable_setDigitalIOChannelIdent(t, ch, static_cast<std::int32_t>(v & 0xFF)); break;
    default: return ItemVerdict::Rejected;
    }
    return ItemVerdict::Taken;
}

// The value of an analog input for the master: actual value or spare value
// 2, negated when the channel's FLAG asks for it. 0 without a table.
std::uint16_t channelValue(CQR77ProfibusApplication* me, int channel, bool spare) {
    CQR77ProcessDataTable* table = me->itsCQR77ProcessDataTable;
    if (table == nullptr) {
        return 0;
    }
    const CQR77AnalogInputRuntime runtime = CQR77ProcessDataTable_getAnalogInputRuntime(table, channel);
    // The spare value is runtimeValue4 of the same runtime record, so one read of the table serves
    // both cases.
    std::uint16_t value = spare ? runtime.runtimeValue4 : runtime.actualValue;
    if ((CQR77ProcessDataTable_getAnalogInputValues(table, channel).flag & kPbNegateValueFlag) != 0) {
        // The cast wraps the negation to 16 bits: 5 becomes 0xFFFB, which is -5 in two's
        // complement. 0 and 0x8000 stay as they are.
        value = static_cast<std::uint16_t>(-value);
    }
    return value;
}

// The factor comes from the table, not from the copies that takeCorrectionFactor keeps in the
// application. A factor that has not reached the table is therefore not seen in the read-back. 0
// without a table.
std::uint16_t correctionFactorOf(CQR77ProfibusApplication* me, int channel) {
    return me->itsCQR77ProcessDataTable == nullptr
               ? 0
               : CQR77ProcessDataTable_getAnalogOutputValues(me->itsCQR77ProcessDataTable, channel).correctionFactor;
}

// Maps an item code to its index in storedItems8: the first run of codes gives 0 to 6 and the
// later pair starts at 7. -1 means the code is no stored byte. Decoding and read-back share this
// mapping, so a value is read from the slot it was written to.
int storedSlot8(std::uint8_t code) {
    if (code >= ePbItemStoredFirst && code < ePbItemStored16First) {
        return code - ePbItemStoredFirst;  // 0..6
    }
    if (code == ePbItemStored22 || code == ePbItemStored23) {
        return 7 + (code - ePbItemStored22);
    }
    return -1;
}

// The read-back value of a control item.
std::uint32_t controlReadBack(CQR77ProfibusApplication* me, std::uint8_t code) {
    // Stored bytes are handled first, so the switch below needs no cases for them.
    const int slot = storedSlot8(code);
    if (slot >= 0) {
        return me->storedItems8[slot];
    }
    switch (code) {
    case ePbItemNominalPI: return me->nominalValuePI;
    case ePbItemNominalPR: return me->nominalValuePR;
    case ePbItemNominalCh3: return me->nominalValueCh3;
    case ePbItemNominalCh4: return me->nominalValueCh4;
    case ePbItemSpareCh4: return channelValue(me, kPbSpareChannelItem2, true);
    case ePbItemSpareCh5: return channelValue(me, kPbSpareChannelItem3, true);
    case ePbItemCorrectionPI: return correctionFactorOf(me, 0);
    case ePbItemCorrectionPR: return correctionFactorOf(me, 1);
    case ePbItemCorrectionCh3: return correctionFactorOf(me, 2);
    case ePbItemCorrectionCh4: return correctionFactorOf(me, 3);
    case ePbItemStored16First: return me->storedItems16[0];
    case ePbItemStored16First + 1: return me->storedItems16[1];
    // This item keeps no value when it is received, only a flag is set, so the read-back is a
    // constant.
    case ePbItemNominalFromState: return kPbNominalFromStateReadBack;
    // The cast keeps the bit pattern, so a negative code returns as the same four bytes the master
    // sent.
    case ePbItemGeneratorType: return static_cast<std::uint32_t>(me->generatorTypeCode);
    case ePbItemModuleCount: return me->nrOf12kWModulesMaster.load();
    case ePbItemUnitNumber: return me->unitNumber;
    // An unknown code still gets a value, which keeps the items of the reply at the offsets of the
    // request.
    default: return kPbUnknownItemReadBack;
    }
}

// Control items 4, 6, 8, 10: the correction factor of analog output 0..3.
void takeCorrectionFactor(CQR77ProfibusApplication* me, std::uint16_t channel, std::uint16_t factor) {
    // The channel indexes both arrays without a check, so it must be 0 to 3; decodeControlRequest
    // passes constants. The order of the two arrays must stay the same.
    std::atomic<std::uint16_t>* values[] = {&me->correctionFactorPI, &me->correctionFactorPR,
                                            &me->correctionFactorCh3, &me->correctionFactorCh4};
    std::atomic<std::uint8_t>* received[] = {&me->correctionFactorPISet, &me->correctionFactorPRSet,
                                             &me->correctionFactorCh3Set, &me->correctionFactorCh4Set};
    // The factor is stored before its flag. With the default ordering of the atomics, a thread
    // that sees the flag set also sees this factor or a newer one.
    values[channel]->store(factor);
    received[channel]->store(1);
    // Until the system is up, the factor is only kept with its flag; the table and the output
    // handler are not touched from here.
    if (!QR77SystemState_isUp(me->systemState.load())) {
        return;
    }
    if (me->itsCQR77ProcessDataTable != nullptr) {
        CQR77ProcessDataTable_setAnalogOutputCorrectionFactor(me->itsCQR77ProcessDataTable, channel, factor);
    }
    if (me->itsCQR77ProfibusOutputHandler != nullptr) {
        evPbOutputWritten* event = evPbOutputWritten_Create(channel);
        // The address of the member is taken only from an event that exists; a failed create
        // passes null on.
        frameworkSendEvent(&me->itsCQR77ProfibusOutputHandler->ric_reactive,
                           event == nullptr ? nullptr : &event->ric_event, me);
    }
}

// A set point of the master (items 1, 5, 7, 9).
void takeNominalValue(CQR77ProfibusApplication* me, std::uint16_t* copy, std::uint16_t index, std::uint16_t value,
                      bool allowed) {
    // A refused set point changes neither the copy nor the parameter, so controlReadBack goes on
    // returning the last accepted value.
    if (!allowed) {
        CQR77ProfibusApplication_noteControlRefused(me);
        return;
    }
    *copy = value;
    // The copy is already set at this point and keeps the new value even when the write fails;
    // setParameter reports that failure.
    setParameter(me, index, &value, sizeof value);
}

bool generatorTypeKnown(std::int32_t code) {
    for (std::int32_t known : kPbGeneratorTypeCodes) {
        if (known == code) {
            return true;
        }
    }
    return false;
}

}  // namespace

// --- the two entry points --------------------------------------------------------------------

void CQR77ProfibusApplication_decodeOutputData(CQR77ProfibusApplication* me, std::uint8_t* request,
                                               std::uint8_t* response) {
    const std::uint8_t kind = request[kPbRecordKind];
    // Kind 3 goes ahead of the length check because its decoder deals with an excessive length
    // itself: it drops the items but still answers. It may change the length in the request, which
    // is why the request is not const here.
    if (kind == ePbKindMdf) {
        CQR77ProfibusApplication_decodeMdfRequest(me, request, response);
        return;
    }
    // From here on the decoders walk the items by the length byte, so a length beyond the data
    // area is refused with an empty reply and nothing of the request is applied.
    if (!lengthServed(request)) {
        response[kPbRecordStatus] = kPbResponseRefused;
        setLength(response, 0);
        return;
    }
    // These three decoders get no response; their replies are built in answerInputDataRequest. An
    // unknown kind changes nothing.
    switch (kind) {
    case ePbKindTime: CQR77ProfibusApplication_decodeTimeRequest(me, request); break;
    case ePbKindAcknowledge: CQR77ProfibusApplication_decodeAcknowledgeRequest(me, request); break;
    case ePbKindControl: CQR77ProfibusApplication_decodeControlRequest(me, request); break;
    default: break;
    }
}

void CQR77ProfibusApplication_answerInputDataRequest(CQR77ProfibusApplication* me, const std::uint8_t* request,
                                                     std::uint8_t* response) {
    const std::uint8_t kind = request[kPbRecordKind];
    // Kind 3 is exempt because its answer copies two fixed bytes and does not use the length. The
    // other kinds are refused in the same way as in decodeOutputData.
    if (kind != ePbKindMdf && !lengthServed(request)) {
        response[kPbRecordStatus] = kPbResponseRefused;
        setLength(response, 0);
        return;
    }
    switch (kind) {
    case ePbKindIdent: CQR77ProfibusApplication_answerIdentRequest(me, request, response); break;
    case ePbKindMdf: CQR77ProfibusApplication_answerMdfRequest(me, request, response); break;
    case ePbKindTime: CQR77ProfibusApplication_answerTimeRequest(me, request, response); break;
    case ePbKindErrorCodes: CQR77ProfibusApplication_answerErrorCodeRequest(me, request, response); break;
    case ePbKindAcknowledge: CQR77ProfibusApplication_answerAcknowledgeRequest(me, request, response); break;
    case ePbKindChannelValues: CQR77ProfibusApplication_answerChannelValueRequest(me, request, response); break;
    case ePbKindControl: CQR77ProfibusApplication_answerControlRequest(me, request, response); break;
    case ePbKindErrorDetail: CQR77ProfibusApplication_answerErrorDetailRequest(me, request, response); break;
    // For an unknown kind the response stays as it was passed in.
    default: break;
    }
}

// --- kind 1 -----------------------------------------------------------------------------------------

void CQR77ProfibusApplication_answerIdentRequest(CQR77ProfibusApplication* me, const std::uint8_t* request,
                                                 std::uint8_t* response) {
    const std::uint8_t* d = data(request);
    std::uint8_t* r = data(response);
    // Bytes 1 and 2 are returned before the job code is looked at, so an unknown job gets them
    // too, but no length.
    r[1] = d[1];
    r[2] = d[2];
    switch (d[0]) {
    case 1:
        setLength(response, 4);
        r[0] = 1;
        // 2 stands for a pbMdfStatus of 0, 3 for any other status.
        r[3] = me->pbMdfStatus.load() == 0 ? 2 : 3;
        break;
    case 2: {
        const std::uint32_t version = me->softwareVersion.load();
        setLength(response, 8);
        r[0] = 2;
        // The bytes go out in the order 1, 2, 3, 0, not as a little-endian word: a version of
        // 0xAABBCCDD is sent as CC BB AA DD.
        r[3] = static_cast<std::uint8_t>(version >> 8);
        r[4] = static_cast<std::uint8_t>(version >> 16);
        r[5] = static_cast<std::uint8_t>(version >> 24);
        r[6] = static_cast<std::uint8_t>(version);
        break;
    }
    case 3:
        // Bytes r[3] to r[10] are within the length but are not written here, so they go out with
        // the content the response already had.
        setLength(response, 11);
        r[0] = 3;
        break;
    default:
        break;
    }
}

// --- kind 3 -----------------------------------------------------------------------------------------

void CQR77ProfibusApplication_decodeMdfRequest(CQR77ProfibusApplication* me, std::uint8_t* request,
                                               std::uint8_t* response) {
    std::uint8_t* d = data(request);
    std::uint8_t* r = data(response);
    // Other jobs leave the response untouched.
    if (d[0] != 1) {
        return;
    }
    if (!lengthServed(request)) {
        // With the length 0 the item loop below ends at once, while the command and channel bytes
        // are still evaluated and answered.
        setLength(request, 0);
    }
    const std::uint8_t command = d[4];
    const int channel = d[6];
    // The end command resets the errors and the process data table, tells the output handler and
    // logs the reset. It returns before the channel tables are chosen, so items in the same
    // request are not applied.
    if (command == kPbMdfCommandEnd) {
        r[0] = 1;
        r[4] = kPbMdfCommandEnd;
        r[6] = d[6];
        CErrorHandler_resetErrors(me->itsCErrorHandler);
        // The length covers r[0] to r[6]; no reject list follows.
        setLength(response, 7);
        if (me->itsCQR77ProcessDataTable != nullptr) {
            CQR77ProcessDataTable_reset(me->itsCQR77ProcessDataTable);
        }
        if (me->itsCQR77ProfibusOutputHandler != nullptr) {
            evPbErrorReset* event = evPbErrorReset_Create();
            frameworkSendEvent(&me->itsCQR77ProfibusOutputHandler->ric_reactive,
                               event == nullptr ? nullptr : &event->ric_event, me);
        }
        CLoggingManager_logEvent(me->itsCLoggingManager, kTracePbErrorReset, 1, 0);
        return;
    }
    // The command selects the function and the highest channel, so one loop serves the three
    // channel types.
    ItemVerdict (*apply)(CQR77ProcessDataTable*, int, std::uint8_t, std::uint32_t) = nullptr;
    int last = 0;
    switch (command) {
    case kPbMdfCommandAi: apply = applyAiItem; last = kPbMdfLastAiChannel; break;
    case kPbMdfCommandAo: apply = applyAoItem; last = kPbMdfLastAoChannel; break;
    case kPbMdfCommandDio: apply = applyDioItem; last = kPbMdfLastDioChannel; break;
    // An unknown command returns before the response is written.
    default: return;
    }
    r[4] = command;
    r[6] = static_cast<std::uint8_t>(channel);
    // A channel above the limit gets its command and channel back, but r[0] is not set to 1 and no
    // item is applied. This check keeps the channel in range for the setters.
    if (channel > last) {
        return;
    }
    r[0] = 1;
    int rejected = 0;
    CQR77ProcessDataTable* table = me->itsCQR77ProcessDataTable;
    // Items are applied while pbMdfStatus is 0 or when the system is up. Otherwise, as without a
    // table, they are skipped and the reply has no rejected codes.
    const bool open = me->pbMdfStatus.load() == 0 || QR77SystemState_isUp(me->systemState.load());
    if (open && table != nullptr) {
        const int length = lengthOf(request);
        // An item is a code byte followed by a four-byte value, the first at byte 7. The loop
        // condition needs the whole item within the length, so a cut-off item at the end is
        // ignored.
        for (int i = 7; i + kPbItemSize <= length; i += kPbItemSize) {
            if (apply(table, channel, d[i], getLe32(d + i + 1)) == ItemVerdict::Rejected) {
                // Rejected codes are packed one after another from r[7]. Each takes one byte where
                // its item took a whole item's space, so the list cannot outgrow the request. Two
                // rejected items give r[5] = 2 and a length of 9.
                r[7 + rejected] = d[i];
                ++rejected;
            }
        }
    }
    r[5] = static_cast<std::uint8_t>(rejected);
    setLength(response, 7 + rejected);
}

void CQR77ProfibusApplication_answerMdfRequest(CQR77ProfibusApplication* /*me*/, const std::uint8_t* request,
                                               std::uint8_t* response) {
    // The other bytes of the kind 3 reply are written by decodeMdfRequest while it takes the
    // items.
    echo23(request, response);
}

// --- kind 4 -----------------------------------------------------------------------------------------

void CQR77ProfibusApplication_decodeTimeRequest(CQR77ProfibusApplication* me, const std::uint8_t* request) {
    const std::uint8_t* d = data(request);
    if (d[0] != 1) {
        return;
    }
    const std::uint32_t t = getLe32(d + 4);
    // A time of 0 is passed over silently; a time outside the range is counted and logged.
    if (t == 0) {
        return;
    }
    // The earliest time is still accepted, the latest one is already refused.
    if (t < kPbClockEarliest || t >= kPbClockLatest) {
        me->clockRefusedCount.fetch_add(1);
        CLoggingManager_logEvent(me->itsCLoggingManager, kTracePbApplicationClockRefused, static_cast<std::int32_t>(t),
                                 0);
        return;
    }
    // Bytes behind the 64-bit seconds stay 0 and are written to the parameter with them.
    std::uint8_t value[kPbSystemTimeSize] = {};
    const std::int64_t seconds = t;
    std::memcpy(value, &seconds, sizeof seconds);  // host order, as the parameter holds it
    // The first accepted time is written without a comparison. The flag is cleared before the
    // write, so later times take the compare path even when this write fails.
    if (me->firstTimeSync != 0) {
        me->firstTimeSync = 0;
        setParameter(me, kParamPbSystemTime, value, sizeof value);
        return;
    }
    std::uint8_t current[kPbSystemTimeSize] = {};
    const int result = CParameterManager_getValue(me->itsCParameterManager, kParamPbSystemTime, kParamSubindex, current,
                                                  sizeof current);
    if (result != 0) {
        reportAccess(me, result);
        return;  // no time to compare with: the clock stays
    }
    std::int64_t now = 0;
    std::memcpy(&now, current, sizeof now);
    // Both times are signed 64-bit values, so the difference is right whether the clock is ahead
    // or behind.
    const std::int64_t difference = now - seconds;
    // A deviation up to and including the tolerance leaves the clock alone, so cyclic time
    // messages do not rewrite it each time.
    if (difference > kPbClockTolerance || difference < -kPbClockTolerance) {
        setParameter(me, kParamPbSystemTime, value, sizeof value);
    }
}

void CQR77ProfibusApplication_answerTimeRequest(CQR77ProfibusApplication* me, const std::uint8_t* request,
                                                std::uint8_t* response) {
    const std::uint8_t* d = data(request);
    std::uint8_t* r = data(response);
    echo23(request, response);
    // Job 2 gets a reply of the same length as job 1, with only r[0] and the echoed bytes written
    // here.
    if (d[0] == 2) {
        setLength(response, 14);
        r[0] = 2;
        return;
    }
    if (d[0] != 1) {
        return;
    }
    setLength(response, 14);
    r[0] = 1;
    const ErrorCounters counters = CErrorHandler_getErrorCounters(me->itsCErrorHandler);
    // The last known status serves as the start value and as the fallback when the parameter
    // cannot be read.
    std::uint16_t status = me->status.load();
    const int result = CParameterManager_getValueInternal(me->itsCParameterManager, kParamSpiStatus, kParamSubindex,
                                                          &status, sizeof status);
    if (result != 0) {
        reportAccess(me, result);
        // Loaded again because the failed read had the address of this variable.
        status = me->status.load();
    } else {
        me->status.store(status);
    }
    // The exchange reads and clears the flag in one step, so a report arriving in between is not
    // lost. A new warning is sent once as 2; after that the byte is 1 as long as the status bit or
    // the counter shows a warning.
    if (me->warningReported.exchange(0) != 0) {
        r[4] = 2;
    } else if ((status & kSpiStatusWarning) != 0 || counters.warningCount != 0) {
        r[4] = 1;
    }
    // Same scheme for alarms: 2 once, then 1 while an alarm is present.
    if (me->alarmReported.exchange(0) != 0) {
        r[5] = 2;
    } else if ((status & kSpiStatusAlarm) != 0 || counters.alarmCount != 0) {
        r[5] = 1;
        r[12] = me->pbOpStateGenShutOff;
    } else {
        // Without an alarm r[12] carries the normal operating state instead of the shut-off state
        // above.
        r[12] = me->pbOpStateGen;
    }
}

// --- kind 5 -----------------------------------------------------------------------------------------

void CQR77ProfibusApplication_answerErrorCodeRequest(CQR77ProfibusApplication* me, const std::uint8_t* request,
                                                     std::uint8_t* response) {
    const std::uint8_t* d = data(request);
    std::uint8_t* r = data(response);
    ErrorClass errorClass = 0;
    if (d[0] == 1) {
        errorClass = kErrorClassAlarm;
    } else if (d[0] == 2) {
        errorClass = kErrorClassWarning;
    } else {
        return;
    }
    // The fixed part is six bytes: job, entry mark, position and count; the error codes start
    // behind it.
    int length = 6;
    setLength(response, length);
    r[0] = d[0];
    const ErrorCounters counters = CErrorHandler_getErrorCounters(me->itsCErrorHandler);
    // Without an error of the class the reply ends here with six bytes and r[1] is not set to 1.
    if ((errorClass == kErrorClassAlarm ? counters.alarmCount : counters.warningCount) == 0) {
        return;
    }
    r[1] = 1;
    CQR77ProfibusErrorReader* reader = &me->itsCQR77ProfibusErrorReader;
    bool take = true;
    // A position of 0 starts a new read: the old snapshot is closed and one for this class is
    // opened. Any other value continues where the reader stands, so a long list can be fetched
    // over several requests. The reader is shared with answerErrorDetailRequest, so a read started
    // there is moved on by a request here.
    if (getLe16(d + 2) == 0) {
        take = CQR77ProfibusErrorReader_close(reader) == 1 && CQR77ProfibusErrorReader_open(reader, errorClass) == 1;
    }
    ErrorHistoryRecord record{};
    // The order of the conditions matters: a failed open reads nothing, and the room is checked
    // before a record is fetched, so no record is taken from the reader and then dropped. Three
    // codes give a length of 6 + 3 * 4 = 18.
    while (take && length <= kPbErrorCodeLimit && CQR77ProfibusErrorReader_getNextRecord(reader, &record) == 1) {
        putLe32(r + length, record.errorCode);
        length += 4;
    }
    setLength(response, length);
    const std::uint16_t position = CQR77ProfibusErrorReader_getPosition(reader);
    const std::uint16_t count = CQR77ProfibusErrorReader_getCount(reader);
    // Position and count are sent less one. The test for 0 prevents a wrap to 65535; therefore
    // both 0 and 1 are sent as 0.
    putLe16(r + 2, position == 0 ? 0 : static_cast<std::uint16_t>(position - 1));
    putLe16(r + 4, count == 0 ? 0 : static_cast<std::uint16_t>(count - 1));
}

// --- kind 6 -----------------------------------------------------------------------------------------

void CQR77ProfibusApplication_decodeAcknowledgeRequest(CQR77ProfibusApplication* me, const std::uint8_t* request) {
    if (data(request)[0] == 1) {
        CQR77ProfibusApplication_acknowledge(me);
    }
}

void CQR77ProfibusApplication_answerAcknowledgeRequest(CQR77ProfibusApplication* /*me*/, const std::uint8_t* request,
                                                       std::uint8_t* response) {
    // The acknowledgement itself is run by decodeAcknowledgeRequest; this reply only confirms the
    // job.
    if (data(request)[0] == 1) {
        setLength(response, 1);
        data(response)[0] = 1;
    }
}

// --- kind 7 -----------------------------------------------------------------------------------------

void CQR77ProfibusApplication_answerChannelValueRequest(CQR77ProfibusApplication* me, const std::uint8_t* request,
                                                        std::uint8_t* response) {
    const std::uint8_t* d = data(request);
    std::uint8_t* r = data(response);
    // The number of channels follows from the factory module count, not from the count the master
    // sends.
    const int n = OQR77Package_moduleChannelBase(me->nrOf12kWModules_FACTORY);
    echo23(request, response);
    // Jobs 5 and 6 are laid out like 1 and 2 but carry the spare value.
    const bool spare = d[0] == 5 || d[0] == 6;
    if (me->itsCQR77ProcessDataTable == nullptr && (d[0] == 1 || d[0] == 2 || spare)) {
        r[0] = d[0];
        setLength(response, 0);  // no table: no values
        return;
    }
    if (d[0] == 1 || d[0] == 5) {
        r[0] = d[0];
        const int s = d[4];
        // A start at or behind the last channel is answered with n in both r[4] and r[5] and no
        // values. It also ensures that n - s is positive below.
        if (s >= n) {
            setLength(response, 6);
            r[4] = static_cast<std::uint8_t>(n);
            r[5] = static_cast<std::uint8_t>(n);
            return;
        }
        // The range ends at the last channel or at the largest number of values for one reply. If
        // the limit does not apply, n = 10 and s = 7 give last = 9, three values and a length of
        // 12.
        const int last = n - s > kPbMaxRangeValues ? s + kPbMaxRangeValues - 1 : n - 1;
        r[4] = static_cast<std::uint8_t>(last);
        for (int ch = s; ch <= last; ++ch) {
            putLe16(r + 6 + 2 * (ch - s), channelValue(me, ch, spare));
        }
        setLength(response, 6 + 2 * (last - s + 1));
        // With the total here and the last channel in r[4], the master can see whether a further
        // range remains.
        r[5] = static_cast<std::uint8_t>(n);
    } else if (d[0] == 2 || d[0] == 6) {
        r[0] = d[0];
        const int length = lengthOf(request);
        // The replies are written at the offsets of the request, so a request that is too long is
        // answered empty instead of in part.
        if (length - 3 > kPbErrorCodeLimit) {
            setLength(response, 0);
            return;
        }
        // An entry has three bytes: the channel and room for its value. The condition keeps the
        // whole entry within the length: for a length of 10 the entries start at 4 and 7.
        for (int j = 4; j <= length - 3; j += 3) {
            const int ch = d[j];
            // An unknown channel is skipped and its three reply bytes are not written. The
            // following entries keep their offsets.
            if (ch < n) {
                r[j] = static_cast<std::uint8_t>(ch);
                putLe16(r + j + 1, channelValue(me, ch, spare));
            }
        }
        setLength(response, length);
    }
}

// --- kind 9 -----------------------------------------------------------------------------------------

void CQR77ProfibusApplication_decodeControlRequest(CQR77ProfibusApplication* me, const std::uint8_t* request) {
    const std::uint8_t* d = data(request);
    if (d[0] != 2) {
        return;
    }
    // Asked once for the whole request. It governs the control mode and the four set points; the
    // other items are taken without it.
    const bool allowed = CQR77ProfibusApplication_mayControl(me) != 0;
    if (d[4] == kPbModeSetBit5 || d[4] == kPbModeClearBit5) {
        if (!allowed) {
            CQR77ProfibusApplication_noteControlRefused(me);
        } else {
            // The lock is held over read, change and write, so that another holder cannot change
            // the mode in between and have its change overwritten. The mutex is not recursive:
            // nothing called from this block may take it again.
            std::lock_guard<std::mutex> lock(QR77ControlModeLock_get());
            std::uint16_t current = 0;
            const int read = CParameterManager_getValue(me->itsCParameterManager, kParamSpiControlMode, kParamSubindex,
                                                        &current, sizeof current);
            // The parameter is read first so that its other bits survive the change. If the read
            // fails, the last known mode is used as the base.
            if (read == 0) {
                me->controlMode = current;
            } else {
                reportAccess(me, read);
            }
            if (d[4] == kPbModeSetBit5) {
                me->controlMode = static_cast<std::uint16_t>(me->controlMode | kPbControlExternalSetPoint);
            } else {
                // The cast brings the result back to 16 bits, as the complement is formed as an
                // int.
                me->controlMode = static_cast<std::uint16_t>(me->controlMode & ~kPbControlExternalSetPoint);
            }
            setParameter(me, kParamSpiControlMode, &me->controlMode, sizeof me->controlMode);
        }
    }
    const int length = lengthOf(request);
    // Items start at byte 5 here, not at 7 as in kind 3, because byte 4 is the mode. A cut-off
    // item at the end is ignored.
    for (int i = 5; i + kPbItemSize <= length; i += kPbItemSize) {
        const std::uint8_t code = d[i];
        const std::uint32_t value = getLe32(d + i + 1);
        const auto v16 = static_cast<std::uint16_t>(value);
        const int slot = storedSlot8(code);
        if (slot >= 0) {
            // Only the low byte is kept; in this file it serves the read-back in controlReadBack.
            me->storedItems8[slot] = static_cast<std::uint8_t>(value);
            continue;
        }
        switch (code) {
        case ePbItemNominalPI: takeNominalValue(me, &me->nominalValuePI, kParamSpiNominalValuePI, v16, allowed); break;
        case ePbItemNominalPR: takeNominalValue(me, &me->nominalValuePR, kParamSpiNominalValuePR, v16, allowed); break;
        case ePbItemNominalCh3: takeNominalValue(me, &me->nominalValueCh3, kParamPbNominalValueCh3, v16, allowed); break;
        case ePbItemNominalCh4: takeNominalValue(me, &me->nominalValueCh4, kParamPbNominalValueCh4, v16, allowed); break;
        case ePbItemCorrectionPI: takeCorrectionFactor(me, 0, v16); break;
        case ePbItemCorrectionPR: takeCorrectionFactor(me, 1, v16); break;
        case ePbItemCorrectionCh3: takeCorrectionFactor(me, 2, v16); break;
        case ePbItemCorrectionCh4: takeCorrectionFactor(me, 3, v16); break;
        case ePbItemStored16First: me->storedItems16[0] = v16; break;
        case ePbItemStored16First + 1: me->storedItems16[1] = v16; break;
        // The value of this item is not used; its arrival alone sets the flag.
        case ePbItemNominalFromState: me->nominalValueFromStateInfo = 1; break;
        case ePbItemGeneratorType:
            // The code is kept even when it is unknown; the warning carries the value as received.
            me->generatorTypeCode = static_cast<std::int32_t>(value);
            if (!generatorTypeKnown(me->generatorTypeCode)) {
                CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassWarning, kErrorGeneratorTypeCode,
                                          kSoftwareFaultValue, value);
            }
            break;
        case ePbItemModuleCount: {
            // Only the first module count is taken. Later ones are ignored while the flag is set,
            // even if they differ.
            if (me->moduleCountReceived.load() != 0) {
                break;
            }
            // Set before the comparison, so a count that does not match also uses up the one
            // attempt and its alarm is not repeated with each request.
            me->moduleCountReceived.store(1);
            // The low byte counts: a value of 0x0102 is taken as 2.
            const auto master = static_cast<std::uint8_t>(value);
            me->nrOf12kWModulesMaster.store(master);
            if (master != me->nrOf12kWModules_FACTORY) {
                // a count that differs reaches no DSP
                CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorModuleCountMismatch,
                                          kSoftwareFaultValue, master);
            } else {
                setParameter(me, kParamSystemDspNrOf12kWModules, &master, sizeof master);
            }
            break;
        }
        case ePbItemUnitNumber: me->unitNumber = static_cast<std::uint8_t>(value); break;
        default: break;
        }
    }
}

void CQR77ProfibusApplication_answerControlRequest(CQR77ProfibusApplication* me, const std::uint8_t* request,
                                                   std::uint8_t* response) {
    const std::uint8_t* d = data(request);
    std::uint8_t* r = data(response);
    echo23(request, response);
    if (d[0] != 1 && d[0] != 2) {
        return;
    }
    r[0] = d[0];
    {
        // The same lock as in decodeControlRequest, so the mode is not read in the middle of a
        // change. The block releases it before the items are read back.
        std::lock_guard<std::mutex> lock(QR77ControlModeLock_get());
        // The byte is inverted: 0 when the bit is set, 1 when it is clear.
        r[4] = (me->controlMode & kPbControlExternalSetPoint) != 0 ? 0 : 1;
    }
    const int length = lengthOf(request);
    // Declared outside the loop because its final value is the length of the reply: 5 without
    // items, otherwise the end of the last whole item.
    int i = 5;
    for (; i + kPbItemSize <= length; i += kPbItemSize) {
        r[i] = d[i];
        // The value comes from the application, not from the request, so a refused set point is
        // answered with the one still in force.
        putLe32(r + i + 1, controlReadBack(me, d[i]));
    }
    setLength(response, i);
}

// --- kind 250 ---------------------------------------------------------------------------------------

void CQR77ProfibusApplication_answerErrorDetailRequest(CQR77ProfibusApplication* me, const std::uint8_t* request,
                                                       std::uint8_t* response) {
    const std::uint8_t* d = data(request);
    std::uint8_t* r = data(response);
    // Set first so that each early return below leaves an empty reply of four bytes.
    setLength(response, 4);
    const ErrorCounters counters = CErrorHandler_getErrorCounters(me->itsCErrorHandler);
    if (counters.alarmCount == 0 && counters.warningCount == 0) {
        return;
    }
    CQR77ProfibusErrorReader* reader = &me->itsCQR77ProfibusErrorReader;
    bool take = true;
    // Two zero bytes start a new read; anything else continues the snapshot that is open.
    if (d[0] == 0 && d[1] == 0) {
        ErrorClass errorClass = kErrorClassAll;
        // A request of exactly two bytes names no class and gets all of them; otherwise byte 2
        // must be one of the three known classes.
        if (lengthOf(request) != 2) {
            errorClass = d[2];
            take = errorClass == kErrorClassWarning || errorClass == kErrorClassAlarm ||
                   errorClass == kErrorClassInformation;
        }
        // An unknown class stops the chain before close and open, and open runs only after a
        // successful close.
        take = take && CQR77ProfibusErrorReader_close(reader) == 1 && CQR77ProfibusErrorReader_open(reader, errorClass) == 1;
        if (!take) {
            CQR77ProfibusErrorReader_close(reader);  // nothing of an earlier snapshot follows
        }
    }
    // This also catches a follow-up request for which no snapshot is open, or whose snapshot has
    // been read to its end.
    if (!take || reader->snapshot == nullptr || CQR77ProfibusErrorReader_isEndReached(reader) != 0) {
        return;
    }
    int entries = 0;
    ErrorHistoryRecord record{};
    // The limit is tested before a record is fetched, so the record that no longer fits stays in
    // the reader for the next request.
    while (entries < kPbDetailEntries && CQR77ProfibusErrorReader_getNextRecord(reader, &record) == 1) {
        std::uint8_t* e = r + kPbDetailFirstOffset + kPbDetailEntrySize * entries;
        putLe32(e, record.errorCode);
        // The time is sent as its low 32 bits. The fields fill bytes 0 to 24 of the entry, with
        // the unit number widened to four bytes.
        putLe32(e + 4, static_cast<std::uint32_t>(record.seconds));
        e[8] = kPbDetailEntryMarker;
        putLe32(e + 9, me->unitNumber);
        putLe32(e + 13, record.value);
        putLe32(e + 17, record.source);
        putLe32(e + 21, 0);
        ++entries;
    }
    // The first four bytes are written only when at least one record was read.
    if (entries == 0) {
        return;
    }
    putLe16(r, 1);
    // 2 tells the master that further records are waiting, 0 that the snapshot is used up.
    putLe16(r + 2, CQR77ProfibusErrorReader_isAtEnd(reader) == 0 ? 2 : 0);
    setLength(response, 4 + kPbDetailEntrySize * entries);
}
