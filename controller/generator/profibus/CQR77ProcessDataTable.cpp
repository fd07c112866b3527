/*
 * Builds and serves the table of Profibus channels: one map each for analog inputs, analog outputs
 * and digital channels, keyed by channel number. Init reads the module count and two start values
 * from the parameter manager, then creates the records from row tables, reusing the module rows
 * for each module with shifted parameter numbers. The value getters copy a record into a struct,
 * and most input and digital setters repeat a write to a module channel across the modules. For
 * both, a missing record is reported and gives zeros or no write. The table owns the records in
 * its maps, and Cleanup destroys them.
 */
#include "generator/profibus/CQR77ProcessDataTable.h"

#include <cstdio>

#include "framework/FrameworkMemory.h"
#include "generator/OQR77Package.h"
#include "generator/profibus/CQR77ProcessDataTableRows.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "model/ParameterTypes.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"
#include "system/errors/ErrorHandlerTypes.h"

namespace {

using namespace pdrows;

// Channel numbers start with the system channels, followed by one block of stride channels per
// module. These two constants are the highest channels that broadcast writes singly.
constexpr int kAiLastSystemChannel = kAiSystemChannels - 1;
constexpr int kDioLastSystemChannel = kDioSystemChannels - 1;
// With made-up sizes of 8 system channels, a stride of 4 and 3 modules, module 1 has channels 8 to
// 11, module 2 starts at 12 and the last channel is 8 + 4 * 3 - 1 = 19. The examples further down
// use the same sizes.
constexpr std::uint16_t kDioLastChannel = kDioSystemChannels + kDioModuleStride * kMaxModules - 1;
constexpr std::uint16_t kDioFirstModuleChannel = kDioSystemChannels + kDioModuleStride;  // module 2's first

// Without an error handler the report is dropped silently. That is the state after
// cleanUpRelations, which sets the pointer to null.
void report(CQR77ProcessDataTable* me, ErrorClass errorClass, std::uint32_t number, std::uint32_t source) {
    if (me->itsCErrorHandler != nullptr) {
        CErrorHandler_reportError(me->itsCErrorHandler, errorClass, number, kProcessDataReportValue, source);
    }
}

// Shares its error number with the report in normaliseDigitalChannel; the source and the error
// class tell the two apart.
void reportNoRecord(CQR77ProcessDataTable* me) {
    report(me, kErrorClassAlarm, kErrorSoftwareFault, kProcessDataSourceNoRecord);
}

template <typename Record>
Record* lookUp(const RiCMap* map, int channel) {
    // The cast is unchecked, so each map must hold records of one type only and Record must be the
    // type that belongs to the map passed in. A channel without an entry gives null and no report.
    return static_cast<Record*>(frameworkMapLookUp(map, channel));
}

// Finds the record or reports the channel as missing.
template <typename Record>
Record* find(CQR77ProcessDataTable* me, const RiCMap* map, int channel) {
    // Use this where a missing channel is an error, and plain lookUp where the caller deals with
    // null itself.
    Record* record = lookUp<Record>(map, channel);
    if (record == nullptr) {
        reportNoRecord(me);
    }
    return record;
}

// A write of a module channel goes to the same position of every module;
// ownChannel: each record receives the low 8 bits of its own channel number.
template <typename Record>
void broadcast(CQR77ProcessDataTable* me, const RiCMap* map, int channel, int lastSystemChannel, int stride,
               std::int32_t value, void (*set)(Record*, std::int32_t), bool ownChannel) {
    // The addressed record has to exist even when the write goes on to several modules; if it is
    // missing, nothing is written at all.
    Record* record = find<Record>(me, map, channel);
    if (record == nullptr) {
        return;
    }
    // The count is the one read from the parameter, not the number of modules that were built, so
    // it still needs the range check below.
    const int count = me->moduleCount;
    // System channels exist once, and with a single module there is nothing to repeat. On this
    // path the value is stored as given, even when ownChannel is set.
    if (channel <= lastSystemChannel || count == 1) {
        set(record, value);
        return;
    }
    // The loop would otherwise run over modules that the channel layout has no room for. A count
    // of 0 also ends here, if a module record was found at all.
    if (count < 1 || count > kMaxModules) {
        report(me, kErrorClassAlarm, kErrorModuleCount, static_cast<std::uint32_t>(count));
        return;
    }
    // The targets count upward from channel, so it must be a channel of module 1. With the sizes
    // above and three modules, a write to channel 9 reaches 9, 13 and 17.
    for (int k = 0; k < count; ++k) {
        const std::uint16_t target = static_cast<std::uint16_t>(channel + stride * k);
        Record* each = lookUp<Record>(map, target);
        // A gap in one module, for example after a failed allocation in Init, is reported and
        // skipped so that the remaining modules still get the value.
        if (each == nullptr) {
            reportNoRecord(me);
            continue;
        }
        set(each, ownChannel ? static_cast<std::int32_t>(target & 0xFFu) : value);
    }
}

void setAi(CQR77ProcessDataTable* me, int channel, std::int32_t value,
           void (*set)(CQR77ProcessDataAnalogInput*, std::int32_t), bool ownChannel = false) {
    // Binds the analog input map to its own channel layout. Analog and digital channels have
    // separate system counts and strides, so mixing the two sets would send writes to the wrong
    // channels.
    broadcast(me, &me->analogInputs, channel, kAiLastSystemChannel, kAiModuleStride, value, set, ownChannel);
}

void setDio(CQR77ProcessDataTable* me, int channel, std::int32_t value,
            void (*set)(CQR77ProcessDataDigitalIO*, std::int32_t), bool ownChannel = false) {
    // The digital counterpart of setAi. The type of the setter passed in fixes the record type, so
    // a setter for another kind of record does not compile.
    broadcast(me, &me->digitalIOs, channel, kDioLastSystemChannel, kDioModuleStride, value, set, ownChannel);
}

void setAo(CQR77ProcessDataTable* me, int channel, std::int32_t value,
           void (*set)(CQR77ProcessDataAnalogOutput*, std::int32_t)) {
    // Analog outputs have no module blocks, so one write touches exactly one record.
    if (auto* record = find<CQR77ProcessDataAnalogOutput>(me, &me->analogOutputs, channel)) {
        set(record, value);
    }
}

// A 16-bit value read from a parameter at level 9; 0 (and the report) when
// the read fails.
std::uint16_t readStartValue(CQR77ProcessDataTable* me, std::uint16_t index, const char* name) {
    // The name is used only for the console message. The failure is also passed to the error
    // handler, and Init carries on with 0 as the start value.
    std::uint16_t value = 0;
    const int result = CParameterManager_getValueInternal(me->itsCParameterManager, index, kItemSubindex, &value,
                                                          sizeof value);
    if (result != eParamDone) {
        std::printf("parameter '%s' has any error %i\n", name, result);
        CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
        return 0;
    }
    return value;
}

void addAnalogInput(CQR77ProcessDataTable* me, int channel, std::uint16_t piStart, std::uint16_t prStart) {
    const AiRow* row = nullptr;
    std::uint16_t indexOffset = 0;
    std::uint16_t sourceOffset = 0;
    // A system channel has a row of its own and keeps both offsets at 0, so its numbers are
    // exactly those in the row.
    if (channel < kAiSystemChannels) {
        row = &kAiRows[channel];
    } else {
        // All modules share the rows of module 1. For the channel at position p of the second
        // module the division gives 1 and the remainder p, so the row is kAiSystemChannels + p and
        // the parameter numbers shift by one kModuleIndexOffset.
        const int module = (channel - kAiSystemChannels) / kAiModuleStride;  // 0 for module 1
        row = &kAiRows[kAiSystemChannels + (channel - kAiSystemChannels) % kAiModuleStride];
        indexOffset = static_cast<std::uint16_t>(kModuleIndexOffset * module);
        // The source number may move by a different step than the parameter numbers; the row says
        // which of the two applies. For module 1 both are 0.
        sourceOffset = row->sourceFollowsIndex ? indexOffset : static_cast<std::uint16_t>(kModuleSourceOffset * module);
    }
    // A row holds only its first parameter number, and the others follow it without gaps. For an
    // illustrative firstIndex of 100 and an indexOffset of 1000, at(14) is 1114.
    const auto at = [&](int item) { return static_cast<std::uint16_t>(row->firstIndex + indexOffset + item); };
    const std::uint16_t source = static_cast<std::uint16_t>(row->source + sourceOffset);
    // Only channels 0 and 2 start from a value read in Init; the others start at 0. The channel
    // numbers are written out here, so reordering the first rows of kAiRows means changing this
    // line too.
    const std::uint16_t actual = channel == 0 ? piStart : channel == 2 ? prStart : 0;
    CQR77ProcessDataAnalogInput* record = CQR77ProcessDataAnalogInput_Create(
        static_cast<std::uint8_t>(channel), at(0), at(1), at(2), at(3), at(4), at(5), at(6), at(7), at(8), at(9),
        at(10), at(11), at(12), at(13), at(14), row->minValue, row->maxValue, row->alarmLowerLimit,
        row->alarmUpperLimit, row->warningLowerLimit, row->warningUpperLimit, row->timeValue, kAiTimeFactor,
        row->flag, row->exponent, kAiFilfacRealValue, kAiFilfacDisplayValue, kAiQuadfacDisplayValue,
        row->channelIdent, row->factorPercent, source, source, source, source, 0, 0, actual, 0);
    // When the allocation fails the channel simply stays out of the map. Init does not stop, and
    // the gap shows up as a missing-record report on a later access.
    if (record != nullptr) {
        CQR77ProcessDataTable_addItsAnalogInput(me, channel, record);
    }
}

void addAnalogOutput(CQR77ProcessDataTable* me, int channel) {
    // The channel is used directly as the row number, so it must be below kAoChannels, as the loop
    // in Init ensures.
    const AoRow& row = kAoRows[channel];
    const auto at = [&](int item) { return static_cast<std::uint16_t>(row.firstIndex + item); };
    CQR77ProcessDataAnalogOutput* record =
        CQR77ProcessDataAnalogOutput_Create(static_cast<std::uint8_t>(channel), at(0), at(1), at(2), at(3), at(4),
                                            row.minValue, row.maxValue, row.exponent, row.channelIdent,
                                            row.correctionFactor);
    if (record != nullptr) {
        CQR77ProcessDataTable_addItsAnalogOutput(me, channel, record);
    }
}

void addDigitalIO(CQR77ProcessDataTable* me, int channel) {
    const DioRow* row = nullptr;
    std::uint16_t indexOffset = 0;
    // Rows are chosen as for the analog inputs, with the digital counts and stride. With the sizes
    // above, channel 14 gives module 1, the second one, and row 8 + 6 % 4 = 10.
    if (channel < kDioSystemChannels) {
        row = &kDioRows[channel];
    } else {
        const int module = (channel - kDioSystemChannels) / kDioModuleStride;
        row = &kDioRows[kDioSystemChannels + (channel - kDioSystemChannels) % kDioModuleStride];
        indexOffset = static_cast<std::uint16_t>(kModuleIndexOffset * module);
    }
    const auto at = [&](int item) { return static_cast<std::uint16_t>(row->firstIndex + indexOffset + item); };
    // items: CHANNEL_IDENT, FLAG, TIME_FACTOR, TIME_VALUE at first + 0..3
    CQR77ProcessDataDigitalIO* record =
        CQR77ProcessDataDigitalIO_Create(static_cast<std::uint8_t>(channel), at(0), at(3), at(2), at(1),
                                         row->channelIdent, row->timeValue, row->timeFactor, row->flag);
    if (record != nullptr) {
        CQR77ProcessDataTable_addItsDigitalIO(me, channel, record);
    }
}

template <typename Record>
void destroyAll(RiCMap* map, void (*destroy)(Record*)) {
    RiCMapIterator it;
    // The records are destroyed while the map still lists them, because its entries are what leads
    // to them; emptying the map first would leak them all. In between, the entries point to freed
    // memory, so nothing may look up a channel during this loop.
    for (frameworkMapIterFirst(map, &it); !frameworkMapIterAtEnd(&it); frameworkMapIterNext(&it)) {
        destroy(static_cast<Record*>(frameworkMapIterValue(&it)));
    }
    frameworkMapRemoveAll(map);
}

}  // namespace

// --- life ---------------------------------------------------------------------

void CQR77ProcessDataTable_Init(CQR77ProcessDataTable* me, std::uint8_t interfaceId) {
    // The maps must be initialised before the add functions fill them further down, and the lock
    // before the table is used. Init expects fresh memory: running it again without a Cleanup
    // would lose the records already in the maps.
    frameworkTaskInit(&me->task);
    RiCOSMutex_init(&me->lock);
    frameworkMapInit(&me->analogInputs);
    frameworkMapInit(&me->analogOutputs);
    frameworkMapInit(&me->digitalIOs);

    // One module is the fallback if the read below fails. A 0 that is read successfully replaces
    // it and leaves the table with system channels only.
    me->moduleCount = 1;
    // The handler and the parameter manager have to be set before the reads that follow: report
    // stays silent without a handler, and readStartValue uses both pointers.
    me->itsCErrorHandler = CErrorHandler_getInstance();
    me->itsCParameterManager = CParameterManager_getInstance();
    me->itsCLoggingManager = CLoggingManager_getInstance();
    me->interfaceId = interfaceId;

    std::uint8_t count = 0;
    const int result = CParameterManager_getValue(me->itsCParameterManager, kParamNrOf12kWModules, kItemSubindex,
                                                  &count, sizeof count);
    if (result == eParamDone) {
        me->moduleCount = count;
    } else {
        std::printf("parameter 'nrOf12kWModules_FACTORY' has any error %i\n", result);
        CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
    }
    // Both start values must be read before the loop over the analog inputs, which stores them as
    // the first actual values of channels 0 and 2.
    const std::uint16_t piStart = readStartValue(me, kParamActualValuePI, "actualValuePI");
    const std::uint16_t prStart = readStartValue(me, kParamActualValuePR, "actualValuePR");

    // A count beyond the rows builds the system channels only: no setter
    // could configure module channels of such a table.
    unsigned int builtModules = me->moduleCount;
    // Only the local copy is set to 0. me->moduleCount keeps the count as read, and broadcast
    // tests it against the same limit.
    if (builtModules > static_cast<unsigned int>(kMaxModules)) {
        report(me, kErrorClassAlarm, kErrorModuleCount, me->moduleCount);
        builtModules = 0;
    }
    // The result is used as an exclusive upper bound, so channels 0 up to one less are created
    // without gaps in the numbering.
    const int analogInputs = OQR77Package_moduleChannelBase(builtModules);
    for (int channel = 0; channel < analogInputs; ++channel) {
        addAnalogInput(me, channel, piStart, prStart);
    }
    // The number of analog outputs is fixed and does not depend on the module count.
    for (int channel = 0; channel < kAoChannels; ++channel) {
        addAnalogOutput(me, channel);
    }
    const int digitalIOs = OQR77Package_moduleRecordBase(builtModules);
    for (int channel = 0; channel < digitalIOs; ++channel) {
        addDigitalIO(me, channel);
    }
    // Logged once all loops are through, whether or not every single record could be allocated.
    CLoggingManager_logEvent(me->itsCLoggingManager, kProcessDataTableBuiltTrace, 0, 0);
}

CQR77ProcessDataTable* CQR77ProcessDataTable_Create(std::uint8_t interfaceId) {
    auto* me = static_cast<CQR77ProcessDataTable*>(frameworkAlloc(sizeof(CQR77ProcessDataTable)));
    // Null means out of memory. Failed parameter reads do not make Create fail; the table then
    // works with the fallback values.
    if (me != nullptr) {
        CQR77ProcessDataTable_Init(me, interfaceId);
    }
    return me;
}

void CQR77ProcessDataTable_Cleanup(CQR77ProcessDataTable* me) {
    // The records go before the maps are cleaned up, since the maps hold the pointers needed to
    // destroy them. No other code may still use a record pointer it got from this table.
    destroyAll(&me->analogInputs, CQR77ProcessDataAnalogInput_Destroy);
    destroyAll(&me->analogOutputs, CQR77ProcessDataAnalogOutput_Destroy);
    destroyAll(&me->digitalIOs, CQR77ProcessDataDigitalIO_Destroy);
    CQR77ProcessDataTable_cleanUpRelations(me);
    frameworkMutexCleanup(&me->lock);
    frameworkTaskCleanup(&me->task);
    CQR77ProcessDataTable_cleanUpRelations(me);
}

void CQR77ProcessDataTable_Destroy(CQR77ProcessDataTable* me) {
    // Cleanup reaches into the table, so null skips it and goes straight to the free.
    if (me != nullptr) {
        CQR77ProcessDataTable_Cleanup(me);
    }
    frameworkFree(me);
}

void CQR77ProcessDataTable_cleanUpRelations(CQR77ProcessDataTable* me) {
    // Cleans up the maps but not the records in them, so destroyAll has to run first. The three
    // managers come from getInstance and are not owned here; only the pointers are dropped.
    frameworkMapCleanup(&me->analogInputs);
    frameworkMapCleanup(&me->analogOutputs);
    frameworkMapCleanup(&me->digitalIOs);
    me->itsCErrorHandler = nullptr;
    me->itsCLoggingManager = nullptr;
    me->itsCParameterManager = nullptr;
}

// --- reads ----------------------------------------------------------------------

CQR77ProcessDataEntry CQR77ProcessDataTable_getAnalogInputValues(CQR77ProcessDataTable* me, int channel) {
    // The struct starts out zeroed, so a missing channel returns all zeros. The result alone does
    // not tell that from a record full of zeros; the report does.
    CQR77ProcessDataEntry values{};
    auto* r = find<CQR77ProcessDataAnalogInput>(me, &me->analogInputs, channel);
    if (r != nullptr) {
        values.minValue = CQR77ProcessDataAnalogInput_getMinValue(r);
        values.maxValue = CQR77ProcessDataAnalogInput_getMaxValue(r);
        values.alarmLowerLimit = CQR77ProcessDataAnalogInput_getAlarmLowerLimit(r);
        values.alarmUpperLimit = CQR77ProcessDataAnalogInput_getAlarmUpperLimit(r);
        values.warningLowerLimit = CQR77ProcessDataAnalogInput_getWarningLowerLimit(r);
        values.warningUpperLimit = CQR77ProcessDataAnalogInput_getWarningUpperLimit(r);
        values.timeValue = CQR77ProcessDataAnalogInput_getTimeValue(r);
        values.timeFactor = CQR77ProcessDataAnalogInput_getTimeFactor(r);
        values.flag = CQR77ProcessDataAnalogInput_getFlag(r);
        values.exponent = CQR77ProcessDataAnalogInput_getExponent(r);
        values.filfacRealValue = CQR77ProcessDataAnalogInput_getFilfacRealValue(r);
        values.filfacDisplayValue = CQR77ProcessDataAnalogInput_getFilfacDisplayValue(r);
        values.quadfacDisplayValue = CQR77ProcessDataAnalogInput_getQuadfacDisplayValue(r);
        values.channelIdent = CQR77ProcessDataAnalogInput_getChannelIdent(r);
        values.factorPercent = CQR77ProcessDataAnalogInput_getFactorPercent(r);
    }
    return values;
}

CQR77AnalogInputIndexes CQR77ProcessDataTable_getAnalogInputIndexes(CQR77ProcessDataTable* me, int channel) {
    // These are parameter numbers, not values. For a module channel they already include the
    // module's offset, because the record was created with the shifted numbers.
    CQR77AnalogInputIndexes indexes{};
    auto* r = find<CQR77ProcessDataAnalogInput>(me, &me->analogInputs, channel);
    if (r != nullptr) {
        indexes.minValueIndex = CQR77ProcessDataAnalogInput_getMinValueIndex(r);
        indexes.maxValueIndex = CQR77ProcessDataAnalogInput_getMaxValueIndex(r);
        indexes.alarmLowerLimitIndex = CQR77ProcessDataAnalogInput_getAlarmLowerLimitIndex(r);
        indexes.alarmUpperLimitIndex = CQR77ProcessDataAnalogInput_getAlarmUpperLimitIndex(r);
        indexes.warningLowerLimitIndex = CQR77ProcessDataAnalogInput_getWarningLowerLimitIndex(r);
        indexes.warningUpperLimitIndex = CQR77ProcessDataAnalogInput_getWarningUpperLimitIndex(r);
        indexes.timeValueIndex = CQR77ProcessDataAnalogInput_getTimeValueIndex(r);
        indexes.timeFactorIndex = CQR77ProcessDataAnalogInput_getTimeFactorIndex(r);
        indexes.flagIndex = CQR77ProcessDataAnalogInput_getFlagIndex(r);
        indexes.exponentIndex = CQR77ProcessDataAnalogInput_getExponentIndex(r);
        indexes.filfacRealValueIndex = CQR77ProcessDataAnalogInput_getFilfacRealValueIndex(r);
        indexes.filfacDisplayValueIndex = CQR77ProcessDataAnalogInput_getFilfacDisplayValueIndex(r);
        indexes.quadfacDisplayValueIndex = CQR77ProcessDataAnalogInput_getQuadfacDisplayValueIndex(r);
        indexes.channelIdentIndex = CQR77ProcessDataAnalogInput_getChannelIdentIndex(r);
        indexes.factorPercentIndex = CQR77ProcessDataAnalogInput_getFactorPercentIndex(r);
    }
    return indexes;
}

CQR77AnalogInputRuntime CQR77ProcessDataTable_getAnalogInputRuntime(CQR77ProcessDataTable* me, int channel) {
    CQR77AnalogInputRuntime runtime{};
    // The channel is taken as it is and not folded onto module 1, so each module's channel shows
    // its own runtime values.
    auto* r = find<CQR77ProcessDataAnalogInput>(me, &me->analogInputs, channel);
    if (r != nullptr) {
        runtime.runtimeValue1 = CQR77ProcessDataAnalogInput_getRuntimeValue1(r);
        runtime.runtimeValue2 = CQR77ProcessDataAnalogInput_getRuntimeValue2(r);
        runtime.actualValue = CQR77ProcessDataAnalogInput_getActualValue(r);
        runtime.runtimeValue4 = CQR77ProcessDataAnalogInput_getRuntimeValue4(r);
    }
    return runtime;
}

std::uint16_t CQR77ProcessDataTable_getActualValueIndex(CQR77ProcessDataTable* me, int channel) {
    auto* r = find<CQR77ProcessDataAnalogInput>(me, &me->analogInputs, channel);
    // The 0 stands for a missing record, which find has already reported.
    return r != nullptr ? CQR77ProcessDataAnalogInput_getActualValueIndex(r) : 0;
}

CQR77AnalogOutputIndexes CQR77ProcessDataTable_getAnalogOutputIndexes(CQR77ProcessDataTable* me, int channel) {
    CQR77AnalogOutputIndexes indexes{};
    auto* r = find<CQR77ProcessDataAnalogOutput>(me, &me->analogOutputs, channel);
    if (r != nullptr) {
        indexes.minValueIndex = CQR77ProcessDataAnalogOutput_getMinValueIndex(r);
        indexes.maxValueIndex = CQR77ProcessDataAnalogOutput_getMaxValueIndex(r);
        indexes.exponentIndex = CQR77ProcessDataAnalogOutput_getExponentIndex(r);
        indexes.channelIdentIndex = CQR77ProcessDataAnalogOutput_getChannelIdentIndex(r);
        indexes.correctionFactorIndex = CQR77ProcessDataAnalogOutput_getCorrectionFactorIndex(r);
    }
    return indexes;
}

CQR77AnalogOutputValues CQR77ProcessDataTable_getAnalogOutputValues(CQR77ProcessDataTable* me, int channel) {
    CQR77AnalogOutputValues values{};
    // Each getter takes the record's lock by itself, so the five values are five separate reads
    // and a write from another task can fall between two of them.
    auto* r = find<CQR77ProcessDataAnalogOutput>(me, &me->analogOutputs, channel);
    if (r != nullptr) {
        values.minValue = CQR77ProcessDataAnalogOutput_getMinValue(r);
        values.maxValue = CQR77ProcessDataAnalogOutput_getMaxValue(r);
        values.exponent = CQR77ProcessDataAnalogOutput_getExponent(r);
        values.channelIdent = CQR77ProcessDataAnalogOutput_getChannelIdent(r);
        values.correctionFactor = CQR77ProcessDataAnalogOutput_getCorrectionFactor(r);
    }
    return values;
}

CQR77DigitalIOIndexes CQR77ProcessDataTable_getDigitalIOIndexes(CQR77ProcessDataTable* me, int channel) {
    CQR77DigitalIOIndexes indexes{};
    // A channel number outside the table ends up here as a missing record; there is no separate
    // range check.
    auto* r = find<CQR77ProcessDataDigitalIO>(me, &me->digitalIOs, channel);
    if (r != nullptr) {
        indexes.channelIdentIndex = CQR77ProcessDataDigitalIO_getChannelIdentIndex(r);
        indexes.flagIndex = CQR77ProcessDataDigitalIO_getFlagIndex(r);
        indexes.timeFactorIndex = CQR77ProcessDataDigitalIO_getTimeFactorIndex(r);
        indexes.timeValueIndex = CQR77ProcessDataDigitalIO_getTimeValueIndex(r);
    }
    return indexes;
}

CQR77DigitalIOValues CQR77ProcessDataTable_getDigitalIOValues(CQR77ProcessDataTable* me, int channel) {
    CQR77DigitalIOValues values{};
    auto* r = find<CQR77ProcessDataDigitalIO>(me, &me->digitalIOs, channel);
    // As with the analog outputs, the lock covers one value at a time and not the struct as a
    // whole.
    if (r != nullptr) {
        values.channelIdent = CQR77ProcessDataDigitalIO_getChannelIdent(r);
        values.flag = CQR77ProcessDataDigitalIO_getFlag(r);
        values.timeFactor = CQR77ProcessDataDigitalIO_getTimeFactor(r);
        values.timeValue = CQR77ProcessDataDigitalIO_getTimeValue(r);
    }
    return values;
}

// --- writes ---------------------------------------------------------------------

void CQR77ProcessDataTable_setAnalogInputMinValue(CQR77ProcessDataTable* me, int channel, std::int32_t value) {
    // Like the other setters built on setAi, this takes a channel of module 1 and lets broadcast
    // reach the other modules. The value is passed on at its full 32 bits; any narrowing is left
    // to the record's setter.
    setAi(me, channel, value, CQR77ProcessDataAnalogInput_setMinValue);
}

void CQR77ProcessDataTable_setAnalogInputMaxValue(CQR77ProcessDataTable* me, int channel, std::int32_t value) {
    setAi(me, channel, value, CQR77ProcessDataAnalogInput_setMaxValue);
}

void CQR77ProcessDataTable_setAnalogInputAlarmLowerLimit(CQR77ProcessDataTable* me, int channel, std::int32_t value) {
    setAi(me, channel, value, CQR77ProcessDataAnalogInput_setAlarmLowerLimit);
}

void CQR77ProcessDataTable_setAnalogInputAlarmUpperLimit(CQR77ProcessDataTable* me, int channel, std::int32_t value) {
    setAi(me, channel, value, CQR77ProcessDataAnalogInput_setAlarmUpperLimit);
}

void CQR77ProcessDataTable_setAnalogInputWarningLowerLimit(CQR77ProcessDataTable* me, int channel, std::int32_t value) {
    setAi(me, channel, value, CQR77ProcessDataAnalogInput_setWarningLowerLimit);
}

void CQR77ProcessDataTable_setAnalogInputWarningUpperLimit(CQR77ProcessDataTable* me, int channel, std::int32_t value) {
    setAi(me, channel, value, CQR77ProcessDataAnalogInput_setWarningUpperLimit);
}

void CQR77ProcessDataTable_setAnalogInputTimeValue(CQR77ProcessDataTable* me, int channel, std::int32_t value) {
    setAi(me, channel, value, CQR77ProcessDataAnalogInput_setTimeValue);
}

void CQR77ProcessDataTable_setAnalogInputTimeFactor(CQR77ProcessDataTable* me, int channel, std::int32_t value) {
    setAi(me, channel, value, CQR77ProcessDataAnalogInput_setTimeFactor);
}

void CQR77ProcessDataTable_setAnalogInputFlag(CQR77ProcessDataTable* me, int channel, std::int32_t value) {
    setAi(me, channel, value, CQR77ProcessDataAnalogInput_setFlag);
}

void CQR77ProcessDataTable_setAnalogInputExponent(CQR77ProcessDataTable* me, int channel, std::int32_t value) {
    setAi(me, channel, value, CQR77ProcessDataAnalogInput_setExponent);
}

void CQR77ProcessDataTable_setAnalogInputFilfacRealValue(CQR77ProcessDataTable* me, int channel, std::int32_t value) {
    setAi(me, channel, value, CQR77ProcessDataAnalogInput_setFilfacRealValue);
}

void CQR77ProcessDataTable_setAnalogInputFilfacDisplayValue(CQR77ProcessDataTable* me, int channel, std::int32_t value) {
    setAi(me, channel, value, CQR77ProcessDataAnalogInput_setFilfacDisplayValue);
}

void CQR77ProcessDataTable_setAnalogInputQuadfacDisplayValue(CQR77ProcessDataTable* me, int channel, std::int32_t value) {
    setAi(me, channel, value, CQR77ProcessDataAnalogInput_setQuadfacDisplayValue);
}

void CQR77ProcessDataTable_setAnalogInputFactorPercent(CQR77ProcessDataTable* me, int channel, std::int32_t value) {
    setAi(me, channel, value, CQR77ProcessDataAnalogInput_setFactorPercent);
}

void CQR77ProcessDataTable_setAnalogInputChannelIdent(CQR77ProcessDataTable* me, int channel, std::int32_t value) {
    // The ident must differ between modules, so copying one value would give them all the same.
    // With true, a broadcast stores each record's own channel number instead: a write to channel 9
    // with three modules stores 9, 13 and 17, whatever value holds.
    setAi(me, channel, value, CQR77ProcessDataAnalogInput_setChannelIdent, true);
}

void CQR77ProcessDataTable_setActualValue(CQR77ProcessDataTable* me, int channel, std::uint16_t value) {
    // Writes this one record and does not broadcast: an actual value belongs to a single channel,
    // while the settings above are shared by the modules.
    if (auto* record = find<CQR77ProcessDataAnalogInput>(me, &me->analogInputs, channel)) {
        CQR77ProcessDataAnalogInput_setActualValue(record, value);
    }
}

void CQR77ProcessDataTable_setAnalogOutputMinValue(CQR77ProcessDataTable* me, int channel, std::int32_t value) {
    // The analog output setters go through setAo, so a missing channel is reported and the write
    // is dropped.
    setAo(me, channel, value, CQR77ProcessDataAnalogOutput_setMinValue);
}

void CQR77ProcessDataTable_setAnalogOutputMaxValue(CQR77ProcessDataTable* me, int channel, std::int32_t value) {
    setAo(me, channel, value, CQR77ProcessDataAnalogOutput_setMaxValue);
}

void CQR77ProcessDataTable_setAnalogOutputExponent(CQR77ProcessDataTable* me, int channel, std::int32_t value) {
    setAo(me, channel, value, CQR77ProcessDataAnalogOutput_setExponent);
}

void CQR77ProcessDataTable_setAnalogOutputChannelIdent(CQR77ProcessDataTable* me, int channel, std::int32_t value) {
    setAo(me, channel, value, CQR77ProcessDataAnalogOutput_setChannelIdent);
}

void CQR77ProcessDataTable_setAnalogOutputCorrectionFactor(CQR77ProcessDataTable* me, int channel, std::int32_t value) {
    setAo(me, channel, value, CQR77ProcessDataAnalogOutput_setCorrectionFactor);
}

void CQR77ProcessDataTable_setDigitalIOFlag(CQR77ProcessDataTable* me, int channel, std::int32_t value) {
    // A module channel is broadcast with the digital stride, so the flag ends up the same at this
    // position in each module.
    setDio(me, channel, value, CQR77ProcessDataDigitalIO_setFlag);
}

void CQR77ProcessDataTable_setDigitalIOTimeFactor(CQR77ProcessDataTable* me, int channel, std::int32_t value) {
    setDio(me, channel, value, CQR77ProcessDataDigitalIO_setTimeFactor);
}

void CQR77ProcessDataTable_setDigitalIOTimeValue(CQR77ProcessDataTable* me, int channel, std::int32_t value) {
    setDio(me, channel, value, CQR77ProcessDataDigitalIO_setTimeValue);
}

void CQR77ProcessDataTable_setDigitalIOChannelIdent(CQR77ProcessDataTable* me, int channel, std::int32_t value) {
    // As for the analog inputs, a broadcast gives each module's record its own channel number. A
    // system channel or a single module stores value itself.
    setDio(me, channel, value, CQR77ProcessDataDigitalIO_setChannelIdent, true);
}

// --- other ------------------------------------------------------------------------

void CQR77ProcessDataTable_reset(CQR77ProcessDataTable*) {}

std::uint8_t CQR77ProcessDataTable_normaliseDigitalChannel(CQR77ProcessDataTable* me, std::uint16_t channel) {
    // System channels and those of module 1 are already in the wanted form and pass unchanged.
    if (channel < kDioFirstModuleChannel) {
        return static_cast<std::uint8_t>(channel);
    }
    // The 0 returned here is also what channel 0 returns, so the result alone does not show that
    // the number was too high.
    if (channel > kDioLastChannel) {
        report(me, kErrorClassWarning, kErrorSoftwareFault, kProcessDataSourceDigitalChannel);
        return 0;
    }
    // Folds a channel of a later module onto the same position in module 1. With the sizes above,
    // 14 becomes 8 + (14 - 12) % 4 = 10, and 17 becomes 8 + 5 % 4 = 9.
    return static_cast<std::uint8_t>(kDioSystemChannels + (channel - kDioFirstModuleChannel) % kDioModuleStride);
}

// --- maps -------------------------------------------------------------------------

CQR77ProcessDataAnalogInput* CQR77ProcessDataTable_getItsAnalogInput(const CQR77ProcessDataTable* me, int channel) {
    // Unlike the value getters this does not report a missing channel; the caller gets null. The
    // record still belongs to the table and is gone after Cleanup.
    return lookUp<CQR77ProcessDataAnalogInput>(&me->analogInputs, channel);
}

void CQR77ProcessDataTable_addItsAnalogInput(CQR77ProcessDataTable* me, int channel, CQR77ProcessDataAnalogInput* record) {
    // From here on the table owns the record and destroys it in Cleanup. Adding one record under
    // two channels would have it destroyed twice.
    if (record != nullptr) {
        frameworkMapAdd(&me->analogInputs, channel, record);
    }
}

// Cleanup finds records only through the maps, so a record taken out here has to be destroyed by
// whoever removed it.
void CQR77ProcessDataTable_removeItsAnalogInput(CQR77ProcessDataTable* me, CQR77ProcessDataAnalogInput* record) { frameworkMapRemoveValue(&me->analogInputs, record); }

void CQR77ProcessDataTable_removeItsAnalogInputByKey(CQR77ProcessDataTable* me, int channel) { frameworkMapRemoveKey(&me->analogInputs, channel); }

// Empties the map without destroying the records, which is why destroyAll does that itself before
// making the same call. Pointers still needed must be saved beforehand.
void CQR77ProcessDataTable_clearItsAnalogInput(CQR77ProcessDataTable* me) { frameworkMapRemoveAll(&me->analogInputs); }

// Hands out the table's own map, not a copy, so changes made through it change the table.
RiCMap* CQR77ProcessDataTable_iterItsAnalogInput(CQR77ProcessDataTable* me) { return &me->analogInputs; }

CQR77ProcessDataAnalogOutput* CQR77ProcessDataTable_getItsAnalogOutput(const CQR77ProcessDataTable* me, int channel) {
    return lookUp<CQR77ProcessDataAnalogOutput>(&me->analogOutputs, channel);
}

void CQR77ProcessDataTable_addItsAnalogOutput(CQR77ProcessDataTable* me, int channel, CQR77ProcessDataAnalogOutput* record) {
    // Null is ignored, so no entry can hide an allocation failure behind an existing channel
    // number.
    if (record != nullptr) {
        frameworkMapAdd(&me->analogOutputs, channel, record);
    }
}

void CQR77ProcessDataTable_removeItsAnalogOutput(CQR77ProcessDataTable* me, CQR77ProcessDataAnalogOutput* record) { frameworkMapRemoveValue(&me->analogOutputs, record); }

void CQR77ProcessDataTable_removeItsAnalogOutputByKey(CQR77ProcessDataTable* me, int channel) { frameworkMapRemoveKey(&me->analogOutputs, channel); }

// As with the analog inputs, the records themselves stay allocated and need another owner.
void CQR77ProcessDataTable_clearItsAnalogOutput(CQR77ProcessDataTable* me) { frameworkMapRemoveAll(&me->analogOutputs); }

RiCMap* CQR77ProcessDataTable_iterItsAnalogOutput(CQR77ProcessDataTable* me) { return &me->analogOutputs; }

CQR77ProcessDataDigitalIO* CQR77ProcessDataTable_getItsDigitalIO(const CQR77ProcessDataTable* me, int channel) {
    return lookUp<CQR77ProcessDataDigitalIO>(&me->digitalIOs, channel);
}

void CQR77ProcessDataTable_addItsDigitalIO(CQR77ProcessDataTable* me, int channel, CQR77ProcessDataDigitalIO* record) {
    // The same ownership rule holds as for the other two maps: what is added here is destroyed in
    // Cleanup.
    if (record != nullptr) {
        frameworkMapAdd(&me->digitalIOs, channel, record);
    }
}

void CQR77ProcessDataTable_removeItsDigitalIO(CQR77ProcessDataTable* me, CQR77ProcessDataDigitalIO* record) { frameworkMapRemoveValue(&me->digitalIOs, record); }

// Take the pointer with getItsDigitalIO before removing by key, or the record can no longer be
// reached through the table.
void CQR77ProcessDataTable_removeItsDigitalIOByKey(CQR77ProcessDataTable* me, int channel) { frameworkMapRemoveKey(&me->digitalIOs, channel); }

void CQR77ProcessDataTable_clearItsDigitalIO(CQR77ProcessDataTable* me) { frameworkMapRemoveAll(&me->digitalIOs); }

RiCMap* CQR77ProcessDataTable_iterItsDigitalIO(CQR77ProcessDataTable* me) { return &me->digitalIOs; }

// --- relations ----------------------------------------------------------------------

CErrorHandler* CQR77ProcessDataTable_getItsCErrorHandler(const CQR77ProcessDataTable* me) { return me->itsCErrorHandler; }

// Passing null switches off the table's own reports, because report checks the pointer each time.
void CQR77ProcessDataTable_setItsCErrorHandler(CQR77ProcessDataTable* me, CErrorHandler* value) { me->itsCErrorHandler = value; }

CLoggingManager* CQR77ProcessDataTable_getItsCLoggingManager(const CQR77ProcessDataTable* me) { return me->itsCLoggingManager; }

void CQR77ProcessDataTable_setItsCLoggingManager(CQR77ProcessDataTable* me, CLoggingManager* value) { me->itsCLoggingManager = value; }

CParameterManager* CQR77ProcessDataTable_getItsCParameterManager(const CQR77ProcessDataTable* me) { return me->itsCParameterManager; }

// Parameters are read only during Init, so a manager set later does not reload the module count or
// the start values.
void CQR77ProcessDataTable_setItsCParameterManager(CQR77ProcessDataTable* me, CParameterManager* value) { me->itsCParameterManager = value; }
