#ifndef CQR77_PROCESS_DATA_TABLE_H
#define CQR77_PROCESS_DATA_TABLE_H

// The Profibus process-data table: one record per analog input, analog
// output and digital channel that the PLC configures and reads. Built once
// from the number of 12 kW power modules (parameter 5112):
//   analog inputs   0..13 system channels, 14 + 19(m-1) .. 32 + 19(m-1) of module m
//   analog outputs  0..3
//   digital         0..7 system channels, 8m .. 8m + 7 of module m
// A count above 8 builds the system channels only and is reported once.
//
// Threads: the maps are filled by the Init before anyone else holds the
// table and only read afterwards, without a lock. Every value of a record
// is read or written under that record's own lock, one value at a time, so
// a snapshot may mix values from before and after a concurrent write. No
// operation holds two record locks. The table's own lock is taken by no
// operation. The table owns its records: Cleanup destroys them.

#include <cstdint>

#include "base/HistoryEventCodes.h"
#include "framework/Framework.h"
#include "framework/FrameworkMap.h"
#include "framework/RiCOS.h"
#include "generator/profibus/CQR77ProcessDataAnalogInput.h"
#include "generator/profibus/CQR77ProcessDataAnalogOutput.h"
#include "generator/profibus/CQR77ProcessDataDigitalIO.h"

struct CErrorHandler;
struct CLoggingManager;
struct CParameterManager;

// Error sources of the table's reports.
constexpr std::uint32_t kProcessDataSourceNoRecord = 74;          // alarm 61501: channel without a record
constexpr std::uint32_t kProcessDataSourceDigitalChannel = 9;     // warning 61501: normalise beyond channel 71
constexpr std::uint32_t kProcessDataReportValue = 1;
// Trace logged once the table is built: kProcessDataTableBuiltTrace (base/HistoryEventCatalog.def).

struct CQR77ProcessDataTable {
    RiCTask task;  // active object, never started; receives no events
    std::uint8_t interfaceId;
    RiCOSMutex lock;
    std::uint8_t moduleCount;
    RiCMap analogInputs;   // channel -> CQR77ProcessDataAnalogInput
    RiCMap analogOutputs;  // channel -> CQR77ProcessDataAnalogOutput
    RiCMap digitalIOs;     // channel -> CQR77ProcessDataDigitalIO
    CErrorHandler* itsCErrorHandler;
    CLoggingManager* itsCLoggingManager;
    CParameterManager* itsCParameterManager;
};

// The configuration block of an analog input, in item order.
struct CQR77ProcessDataEntry {
    std::uint16_t minValue, maxValue, alarmLowerLimit, alarmUpperLimit, warningLowerLimit, warningUpperLimit,
        timeValue, timeFactor, flag;
    std::int8_t exponent;
    std::uint8_t filfacRealValue, filfacDisplayValue, quadfacDisplayValue, channelIdent, factorPercent;
};
// The parameter indices of the fifteen items, in the order of CQR77ProcessDataEntry.
struct CQR77AnalogInputIndexes {
    std::uint16_t minValueIndex, maxValueIndex, alarmLowerLimitIndex, alarmUpperLimitIndex, warningLowerLimitIndex,
        warningUpperLimitIndex, timeValueIndex, timeFactorIndex, flagIndex, exponentIndex, filfacRealValueIndex,
        filfacDisplayValueIndex, quadfacDisplayValueIndex, channelIdentIndex, factorPercentIndex;
};
struct CQR77AnalogInputRuntime {
    std::uint32_t runtimeValue1;
    std::uint32_t runtimeValue2;
    std::uint16_t actualValue;
    std::uint16_t runtimeValue4;
};
struct CQR77AnalogOutputIndexes {
    std::uint16_t minValueIndex, maxValueIndex, exponentIndex, channelIdentIndex, correctionFactorIndex;
};
struct CQR77AnalogOutputValues {
    std::uint16_t minValue, maxValue;
    std::int8_t exponent;
    std::uint8_t channelIdent;
    std::uint16_t correctionFactor;
};
struct CQR77DigitalIOIndexes {
    std::uint16_t channelIdentIndex, flagIndex, timeFactorIndex, timeValueIndex;
};
struct CQR77DigitalIOValues {
    std::uint8_t channelIdent;
    std::uint16_t flag, timeFactor, timeValue;
};

// --- life ---------------------------------------------------------------------

// Builds the table: reads the module count (5112; unreadable: one module,
// warning 61501) and the starting actual values of analog inputs 0 and 2
// (5103, 5104, 16 bits; unreadable: 0), creates every record, and logs
// kProcessDataTableBuiltTrace. A count above 8 builds the system channels
// only and reports alarm 61500 with the count as source.
void CQR77ProcessDataTable_Init(CQR77ProcessDataTable* me, std::uint8_t interfaceId);
// A zero-filled table run through the Init; null when out of memory.
CQR77ProcessDataTable* CQR77ProcessDataTable_Create(std::uint8_t interfaceId);
// Destroys the records, the maps, the lock and the task record.
void CQR77ProcessDataTable_Cleanup(CQR77ProcessDataTable* me);
// Cleanup and free; null is ignored.
void CQR77ProcessDataTable_Destroy(CQR77ProcessDataTable* me);
// Empties the three maps (the records stay) and clears the references.
void CQR77ProcessDataTable_cleanUpRelations(CQR77ProcessDataTable* me);

// --- reads: a channel without a record reports alarm 61501 (source 74) and
// yields zeros ---------------------------------------------------------------------

CQR77ProcessDataEntry CQR77ProcessDataTable_getAnalogInputValues(CQR77ProcessDataTable* me, int channel);
CQR77AnalogInputIndexes CQR77ProcessDataTable_getAnalogInputIndexes(CQR77ProcessDataTable* me, int channel);
CQR77AnalogInputRuntime CQR77ProcessDataTable_getAnalogInputRuntime(CQR77ProcessDataTable* me, int channel);
// The parameter that feeds the channel's actual value; 0 without a record.
std::uint16_t CQR77ProcessDataTable_getActualValueIndex(CQR77ProcessDataTable* me, int channel);
CQR77AnalogOutputIndexes CQR77ProcessDataTable_getAnalogOutputIndexes(CQR77ProcessDataTable* me, int channel);
CQR77AnalogOutputValues CQR77ProcessDataTable_getAnalogOutputValues(CQR77ProcessDataTable* me, int channel);
CQR77DigitalIOIndexes CQR77ProcessDataTable_getDigitalIOIndexes(CQR77ProcessDataTable* me, int channel);
CQR77DigitalIOValues CQR77ProcessDataTable_getDigitalIOValues(CQR77ProcessDataTable* me, int channel);

// --- writes: the value is cut to the item's width -------------------------------
// An analog input above 13 (digital channel above 7) is a module channel:
// the write goes to the same position of every module (stride 19, 8); with
// a module count outside 1..8 it is refused with alarm 61500 (source = the
// count). Channel ident writes to 2..8 modules give each record the low
// 8 bits of its own channel number. A channel without a record reports
// alarm 61501 (source 74); a missing module target is reported the same
// way and skipped, the others are written.

void CQR77ProcessDataTable_setAnalogInputMinValue(CQR77ProcessDataTable* me, int channel, std::int32_t value);
void CQR77ProcessDataTable_setAnalogInputMaxValue(CQR77ProcessDataTable* me, int channel, std::int32_t value);
void CQR77ProcessDataTable_setAnalogInputAlarmLowerLimit(CQR77ProcessDataTable* me, int channel, std::int32_t value);
void CQR77ProcessDataTable_setAnalogInputAlarmUpperLimit(CQR77ProcessDataTable* me, int channel, std::int32_t value);
void CQR77ProcessDataTable_setAnalogInputWarningLowerLimit(CQR77ProcessDataTable* me, int channel,
                                                          std::int32_t value);
void CQR77ProcessDataTable_setAnalogInputWarningUpperLimit(CQR77ProcessDataTable* me, int channel,
                                                          std::int32_t value);
void CQR77ProcessDataTable_setAnalogInputTimeValue(CQR77ProcessDataTable* me, int channel, std::int32_t value);
void CQR77ProcessDataTable_setAnalogInputTimeFactor(CQR77ProcessDataTable* me, int channel, std::int32_t value);
void CQR77ProcessDataTable_setAnalogInputFlag(CQR77ProcessDataTable* me, int channel, std::int32_t value);
void CQR77ProcessDataTable_setAnalogInputExponent(CQR77ProcessDataTable* me, int channel, std::int32_t value);
void CQR77ProcessDataTable_setAnalogInputFilfacRealValue(CQR77ProcessDataTable* me, int channel, std::int32_t value);
void CQR77ProcessDataTable_setAnalogInputFilfacDisplayValue(CQR77ProcessDataTable* me, int channel,
                                                           std::int32_t value);
void CQR77ProcessDataTable_setAnalogInputQuadfacDisplayValue(CQR77ProcessDataTable* me, int channel,
                                                            std::int32_t value);
void CQR77ProcessDataTable_setAnalogInputFactorPercent(CQR77ProcessDataTable* me, int channel, std::int32_t value);
void CQR77ProcessDataTable_setAnalogInputChannelIdent(CQR77ProcessDataTable* me, int channel, std::int32_t value);
// The one record, no broadcast.
void CQR77ProcessDataTable_setActualValue(CQR77ProcessDataTable* me, int channel, std::uint16_t value);
void CQR77ProcessDataTable_setAnalogOutputMinValue(CQR77ProcessDataTable* me, int channel, std::int32_t value);
void CQR77ProcessDataTable_setAnalogOutputMaxValue(CQR77ProcessDataTable* me, int channel, std::int32_t value);
void CQR77ProcessDataTable_setAnalogOutputExponent(CQR77ProcessDataTable* me, int channel, std::int32_t value);
void CQR77ProcessDataTable_setAnalogOutputChannelIdent(CQR77ProcessDataTable* me, int channel, std::int32_t value);
void CQR77ProcessDataTable_setAnalogOutputCorrectionFactor(CQR77ProcessDataTable* me, int channel,
                                                          std::int32_t value);
void CQR77ProcessDataTable_setDigitalIOFlag(CQR77ProcessDataTable* me, int channel, std::int32_t value);
void CQR77ProcessDataTable_setDigitalIOTimeFactor(CQR77ProcessDataTable* me, int channel, std::int32_t value);
void CQR77ProcessDataTable_setDigitalIOTimeValue(CQR77ProcessDataTable* me, int channel, std::int32_t value);
void CQR77ProcessDataTable_setDigitalIOChannelIdent(CQR77ProcessDataTable* me, int channel, std::int32_t value);

// --- other ------------------------------------------------------------------------

// Does nothing (the PLC's error reset).
void CQR77ProcessDataTable_reset(CQR77ProcessDataTable* me);
// The digital channel's position in the first module block: 0..15 as they
// are, 16..71 -> 8 + (channel - 16) mod 8; above 71 warning 61501 (source 9)
// and 0.
std::uint8_t CQR77ProcessDataTable_normaliseDigitalChannel(CQR77ProcessDataTable* me, std::uint16_t channel);

// --- maps (get: the record or null; iter: the map itself) --------------------------

CQR77ProcessDataAnalogInput* CQR77ProcessDataTable_getItsAnalogInput(const CQR77ProcessDataTable* me, int channel);
void CQR77ProcessDataTable_addItsAnalogInput(CQR77ProcessDataTable* me, int channel,
                                             CQR77ProcessDataAnalogInput* record);
void CQR77ProcessDataTable_removeItsAnalogInput(CQR77ProcessDataTable* me, CQR77ProcessDataAnalogInput* record);
void CQR77ProcessDataTable_removeItsAnalogInputByKey(CQR77ProcessDataTable* me, int channel);
void CQR77ProcessDataTable_clearItsAnalogInput(CQR77ProcessDataTable* me);
RiCMap* CQR77ProcessDataTable_iterItsAnalogInput(CQR77ProcessDataTable* me);

CQR77ProcessDataAnalogOutput* CQR77ProcessDataTable_getItsAnalogOutput(const CQR77ProcessDataTable* me, int channel);
void CQR77ProcessDataTable_addItsAnalogOutput(CQR77ProcessDataTable* me, int channel,
                                              CQR77ProcessDataAnalogOutput* record);
void CQR77ProcessDataTable_removeItsAnalogOutput(CQR77ProcessDataTable* me, CQR77ProcessDataAnalogOutput* record);
void CQR77ProcessDataTable_removeItsAnalogOutputByKey(CQR77ProcessDataTable* me, int channel);
void CQR77ProcessDataTable_clearItsAnalogOutput(CQR77ProcessDataTable* me);
RiCMap* CQR77ProcessDataTable_iterItsAnalogOutput(CQR77ProcessDataTable* me);

CQR77ProcessDataDigitalIO* CQR77ProcessDataTable_getItsDigitalIO(const CQR77ProcessDataTable* me, int channel);
void CQR77ProcessDataTable_addItsDigitalIO(CQR77ProcessDataTable* me, int channel, CQR77ProcessDataDigitalIO* record);
void CQR77ProcessDataTable_removeItsDigitalIO(CQR77ProcessDataTable* me, CQR77ProcessDataDigitalIO* record);
void CQR77ProcessDataTable_removeItsDigitalIOByKey(CQR77ProcessDataTable* me, int channel);
void CQR77ProcessDataTable_clearItsDigitalIO(CQR77ProcessDataTable* me);
RiCMap* CQR77ProcessDataTable_iterItsDigitalIO(CQR77ProcessDataTable* me);

// --- relations (plain reads and writes) ------------------------------------------

CErrorHandler* CQR77ProcessDataTable_getItsCErrorHandler(const CQR77ProcessDataTable* me);
void CQR77ProcessDataTable_setItsCErrorHandler(CQR77ProcessDataTable* me, CErrorHandler* handler);
CLoggingManager* CQR77ProcessDataTable_getItsCLoggingManager(const CQR77ProcessDataTable* me);
void CQR77ProcessDataTable_setItsCLoggingManager(CQR77ProcessDataTable* me, CLoggingManager* manager);
CParameterManager* CQR77ProcessDataTable_getItsCParameterManager(const CQR77ProcessDataTable* me);
void CQR77ProcessDataTable_setItsCParameterManager(CQR77ProcessDataTable* me, CParameterManager* manager);

#endif
