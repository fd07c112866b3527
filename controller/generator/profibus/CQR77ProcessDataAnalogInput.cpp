/*
 * Creates, frees and gives access to the record of one analog input. Create allocates the memory
 * and hands it to Init, which sets up the lock and then stores the starting values and parameter
 * numbers; Destroy goes the other way, Cleanup first and the memory last. In between, the value
 * getters and setters go through processDataGet and processDataSet under the record's single lock,
 * while the parameter numbers are read straight from the record. No value may be accessed before
 * Init or after Cleanup, because the lock is usable only between the two.
 */
#include "generator/profibus/CQR77ProcessDataAnalogInput.h"

#include "framework/FrameworkMemory.h"
#include "generator/profibus/ProcessDataLockedField.h"

// Writes the fields directly, without taking the lock, so the record must not be visible to
// another task until this returns. The fifteen configuration numbers and the nine word values form
// a run of 24 neighbouring std::uint16_t arguments, so two swapped arguments still compile; check
// the order at each call. The pointer is not tested here, Create does that before calling.
void CQR77ProcessDataAnalogInput_Init(CQR77ProcessDataAnalogInput* me, std::uint8_t channel, std::uint16_t minValueIndex, std::uint16_t maxValueIndex, std::uint16_t alarmLowerLimitIndex, std::uint16_t alarmUpperLimitIndex, std::uint16_t warningLowerLimitIndex, std::uint16_t warningUpperLimitIndex, std::uint16_t timeValueIndex, std::uint16_t timeFactorIndex, std::uint16_t flagIndex, std::uint16_t exponentIndex, std::uint16_t filfacRealValueIndex, std::uint16_t filfacDisplayValueIndex, std::uint16_t quadfacDisplayValueIndex, std::uint16_t channelIdentIndex, std::uint16_t factorPercentIndex, std::uint16_t minValue, std::uint16_t maxValue, std::uint16_t alarmLowerLimit, std::uint16_t alarmUpperLimit, std::uint16_t warningLowerLimit, std::uint16_t warningUpperLimit, std::uint16_t timeValue, std::uint16_t timeFactor, std::uint16_t flag, std::int8_t exponent, std::uint8_t filfacRealValue, std::uint8_t filfacDisplayValue, std::uint8_t quadfacDisplayValue, std::uint8_t channelIdent, std::uint8_t factorPercent, std::uint16_t runtimeValue1Index, std::uint16_t runtimeValue2Index, std::uint16_t actualValueIndex, std::uint16_t runtimeValue4Index, std::uint32_t runtimeValue1, std::uint32_t runtimeValue2, std::uint16_t actualValue, std::uint16_t runtimeValue4) {
    // Later value accesses depend on this lock. Running Init again on a record in use would set up
    // the lock anew while a task may hold it, so Cleanup has to come first.
    RiCOSMutex_init(&me->lock);
    // Widened from 8 to 32 bits, so the stored channel lies between 0 and 255.
    me->channel = channel;
    // The parameter numbers are kept exactly as given; they are not compared with each other, so
    // keeping them distinct is up to the caller.
    me->minValueIndex = minValueIndex;
    me->maxValueIndex = maxValueIndex;
    me->alarmLowerLimitIndex = alarmLowerLimitIndex;
    me->alarmUpperLimitIndex = alarmUpperLimitIndex;
    me->warningLowerLimitIndex = warningLowerLimitIndex;
    me->warningUpperLimitIndex = warningUpperLimitIndex;
    me->timeValueIndex = timeValueIndex;
    me->timeFactorIndex = timeFactorIndex;
    me->flagIndex = flagIndex;
    me->exponentIndex = exponentIndex;
    me->filfacRealValueIndex = filfacRealValueIndex;
    me->filfacDisplayValueIndex = filfacDisplayValueIndex;
    me->quadfacDisplayValueIndex = quadfacDisplayValueIndex;
    me->channelIdentIndex = channelIdentIndex;
    me->factorPercentIndex = factorPercentIndex;
    // The starting values arrive already at the width of their fields. The setters differ: they
    // take a std::int32_t and cut it down when storing.
    me->minValue = minValue;
    me->maxValue = maxValue;
    me->alarmLowerLimit = alarmLowerLimit;
    me->alarmUpperLimit = alarmUpperLimit;
    me->warningLowerLimit = warningLowerLimit;
    me->warningUpperLimit = warningUpperLimit;
    me->timeValue = timeValue;
    me->timeFactor = timeFactor;
    me->flag = flag;
    // The only signed value in the record; a starting exponent of -3 reads back as -3.
    me->exponent = exponent;
    me->filfacRealValue = filfacRealValue;
    me->filfacDisplayValue = filfacDisplayValue;
    me->quadfacDisplayValue = quadfacDisplayValue;
    me->channelIdent = channelIdent;
    me->factorPercent = factorPercent;
    // The source numbers follow the order 1, 2, actual value, 4: the actual value takes the place
    // where a third runtime value would be expected. The starting values below use the same order.
    me->runtimeValue1Index = runtimeValue1Index;
    me->runtimeValue2Index = runtimeValue2Index;
    me->actualValueIndex = actualValueIndex;
    me->runtimeValue4Index = runtimeValue4Index;
    // Runtime values 1 and 2 are 32 bits wide, the actual value and runtime value 4 only 16.
    me->runtimeValue1 = runtimeValue1;
    me->runtimeValue2 = runtimeValue2;
    me->actualValue = actualValue;
    me->runtimeValue4 = runtimeValue4;
}

CQR77ProcessDataAnalogInput* CQR77ProcessDataAnalogInput_Create(std::uint8_t channel, std::uint16_t minValueIndex, std::uint16_t maxValueIndex, std::uint16_t alarmLowerLimitIndex, std::uint16_t alarmUpperLimitIndex, std::uint16_t warningLowerLimitIndex, std::uint16_t warningUpperLimitIndex, std::uint16_t timeValueIndex, std::uint16_t timeFactorIndex, std::uint16_t flagIndex, std::uint16_t exponentIndex, std::uint16_t filfacRealValueIndex, std::uint16_t filfacDisplayValueIndex, std::uint16_t quadfacDisplayValueIndex, std::uint16_t channelIdentIndex, std::uint16_t factorPercentIndex, std::uint16_t minValue, std::uint16_t maxValue, std::uint16_t alarmLowerLimit, std::uint16_t alarmUpperLimit, std::uint16_t warningLowerLimit, std::uint16_t warningUpperLimit, std::uint16_t timeValue, std::uint16_t timeFactor, std::uint16_t flag, std::int8_t exponent, std::uint8_t filfacRealValue, std::uint8_t filfacDisplayValue, std::uint8_t quadfacDisplayValue, std::uint8_t channelIdent, std::uint8_t factorPercent, std::uint16_t runtimeValue1Index, std::uint16_t runtimeValue2Index, std::uint16_t actualValueIndex, std::uint16_t runtimeValue4Index, std::uint32_t runtimeValue1, std::uint32_t runtimeValue2, std::uint16_t actualValue, std::uint16_t runtimeValue4) {
    // This is raw memory and no constructor runs on it, so a default initializer written in the
    // struct would have no effect. A new field gets its starting value in Init.
    auto* me = static_cast<CQR77ProcessDataAnalogInput*>(frameworkAlloc(sizeof(CQR77ProcessDataAnalogInput)));
    // When the allocation fails, Init is skipped, as it would write through the null pointer, and
    // the null is passed on to the caller.
    if (me != nullptr) {
        // The arguments are passed on in the order in which they came in. A new argument has to go
        // to the same place in this call, in both definitions and in both declarations.
        CQR77ProcessDataAnalogInput_Init(me, channel, minValueIndex, maxValueIndex, alarmLowerLimitIndex, alarmUpperLimitIndex, warningLowerLimitIndex, warningUpperLimitIndex, timeValueIndex, timeFactorIndex, flagIndex, exponentIndex, filfacRealValueIndex, filfacDisplayValueIndex, quadfacDisplayValueIndex, channelIdentIndex, factorPercentIndex, minValue, maxValue, alarmLowerLimit, alarmUpperLimit, warningLowerLimit, warningUpperLimit, timeValue, timeFactor, flag, exponent, filfacRealValue, filfacDisplayValue, quadfacDisplayValue, channelIdent, factorPercent, runtimeValue1Index, runtimeValue2Index, actualValueIndex, runtimeValue4Index, runtimeValue1, runtimeValue2, actualValue, runtimeValue4);
    }
    // The caller owns the record and gives it back through Destroy.
    return me;
}

// Meant for a record that was set up with Init in the caller's own memory; it frees nothing and
// leaves the values as they are. The pointer must not be null.
void CQR77ProcessDataAnalogInput_Cleanup(CQR77ProcessDataAnalogInput* me) { frameworkMutexCleanup(&me->lock); }

// For records from Create only, since it also frees the memory. Other tasks must have stopped
// using the record by then, because both its lock and its storage go away.
void CQR77ProcessDataAnalogInput_Destroy(CQR77ProcessDataAnalogInput* me) {
    // Cleanup takes the address of the lock inside the record, so it may run only on a real
    // record.
    if (me != nullptr) {
        CQR77ProcessDataAnalogInput_Cleanup(me);
    }
    // Comes last because the lock lies inside this memory. It stands outside the test, so a null
    // pointer reaches the free call too.
    frameworkFree(me);
}

// The value accessors share one pattern: the member pointer tells the helper which field to use,
// and the field's type gives the width. The record is not const here, even for reading, because
// taking the lock changes it.
std::uint16_t CQR77ProcessDataAnalogInput_getMinValue(CQR77ProcessDataAnalogInput* me) { return processDataGet(me, &CQR77ProcessDataAnalogInput::minValue); }
// A value outside the field's range wraps: 70000 is stored as 4464 (70000 - 65536) and -1 as
// 65535.
void CQR77ProcessDataAnalogInput_setMinValue(CQR77ProcessDataAnalogInput* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataAnalogInput::minValue, value); }
std::uint16_t CQR77ProcessDataAnalogInput_getMaxValue(CQR77ProcessDataAnalogInput* me) { return processDataGet(me, &CQR77ProcessDataAnalogInput::maxValue); }
// Minimum and maximum are set by separate calls and are not compared. Between the two calls
// another task can read the new minimum together with the old maximum.
void CQR77ProcessDataAnalogInput_setMaxValue(CQR77ProcessDataAnalogInput* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataAnalogInput::maxValue, value); }
std::uint16_t CQR77ProcessDataAnalogInput_getAlarmLowerLimit(CQR77ProcessDataAnalogInput* me) { return processDataGet(me, &CQR77ProcessDataAnalogInput::alarmLowerLimit); }
// Stored without a comparison with the upper limit or with the warning limits, so the limits can
// be set in whichever order suits the caller.
void CQR77ProcessDataAnalogInput_setAlarmLowerLimit(CQR77ProcessDataAnalogInput* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataAnalogInput::alarmLowerLimit, value); }
std::uint16_t CQR77ProcessDataAnalogInput_getAlarmUpperLimit(CQR77ProcessDataAnalogInput* me) { return processDataGet(me, &CQR77ProcessDataAnalogInput::alarmUpperLimit); }
void CQR77ProcessDataAnalogInput_setAlarmUpperLimit(CQR77ProcessDataAnalogInput* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataAnalogInput::alarmUpperLimit, value); }
std::uint16_t CQR77ProcessDataAnalogInput_getWarningLowerLimit(CQR77ProcessDataAnalogInput* me) { return processDataGet(me, &CQR77ProcessDataAnalogInput::warningLowerLimit); }
void CQR77ProcessDataAnalogInput_setWarningLowerLimit(CQR77ProcessDataAnalogInput* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataAnalogInput::warningLowerLimit, value); }
std::uint16_t CQR77ProcessDataAnalogInput_getWarningUpperLimit(CQR77ProcessDataAnalogInput* me) { return processDataGet(me, &CQR77ProcessDataAnalogInput::warningUpperLimit); }
void CQR77ProcessDataAnalogInput_setWarningUpperLimit(CQR77ProcessDataAnalogInput* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataAnalogInput::warningUpperLimit, value); }
std::uint16_t CQR77ProcessDataAnalogInput_getTimeValue(CQR77ProcessDataAnalogInput* me) { return processDataGet(me, &CQR77ProcessDataAnalogInput::timeValue); }
void CQR77ProcessDataAnalogInput_setTimeValue(CQR77ProcessDataAnalogInput* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataAnalogInput::timeValue, value); }
std::uint16_t CQR77ProcessDataAnalogInput_getTimeFactor(CQR77ProcessDataAnalogInput* me) { return processDataGet(me, &CQR77ProcessDataAnalogInput::timeFactor); }
void CQR77ProcessDataAnalogInput_setTimeFactor(CQR77ProcessDataAnalogInput* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataAnalogInput::timeFactor, value); }
std::uint16_t CQR77ProcessDataAnalogInput_getFlag(CQR77ProcessDataAnalogInput* me) { return processDataGet(me, &CQR77ProcessDataAnalogInput::flag); }
// Replaces the whole word. Changing a single bit takes a get and a set, thus two separate locks,
// and a write by another task between them would be overwritten.
void CQR77ProcessDataAnalogInput_setFlag(CQR77ProcessDataAnalogInput* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataAnalogInput::flag, value); }
std::int8_t CQR77ProcessDataAnalogInput_getExponent(CQR77ProcessDataAnalogInput* me) { return processDataGet(me, &CQR77ProcessDataAnalogInput::exponent); }
// Keeps the low 8 bits as a signed number, range -128 to 127: -3 stays -3, but 200 (0xC8) reads
// back as -56.
void CQR77ProcessDataAnalogInput_setExponent(CQR77ProcessDataAnalogInput* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataAnalogInput::exponent, value); }
std::uint8_t CQR77ProcessDataAnalogInput_getFilfacRealValue(CQR77ProcessDataAnalogInput* me) { return processDataGet(me, &CQR77ProcessDataAnalogInput::filfacRealValue); }
// The byte values keep 0 to 255 unchanged; 300 is stored as 44 (300 - 256).
void CQR77ProcessDataAnalogInput_setFilfacRealValue(CQR77ProcessDataAnalogInput* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataAnalogInput::filfacRealValue, value); }
std::uint8_t CQR77ProcessDataAnalogInput_getFilfacDisplayValue(CQR77ProcessDataAnalogInput* me) { return processDataGet(me, &CQR77ProcessDataAnalogInput::filfacDisplayValue); }
void CQR77ProcessDataAnalogInput_setFilfacDisplayValue(CQR77ProcessDataAnalogInput* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataAnalogInput::filfacDisplayValue, value); }
std::uint8_t CQR77ProcessDataAnalogInput_getQuadfacDisplayValue(CQR77ProcessDataAnalogInput* me) { return processDataGet(me, &CQR77ProcessDataAnalogInput::quadfacDisplayValue); }
void CQR77ProcessDataAnalogInput_setQuadfacDisplayValue(CQR77ProcessDataAnalogInput* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataAnalogInput::quadfacDisplayValue, value); }
std::uint8_t CQR77ProcessDataAnalogInput_getChannelIdent(CQR77ProcessDataAnalogInput* me) { return processDataGet(me, &CQR77ProcessDataAnalogInput::channelIdent); }
// Changes only this configuration value. The record's channel field is separate and keeps the
// number given to Init.
void CQR77ProcessDataAnalogInput_setChannelIdent(CQR77ProcessDataAnalogInput* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataAnalogInput::channelIdent, value); }
std::uint8_t CQR77ProcessDataAnalogInput_getFactorPercent(CQR77ProcessDataAnalogInput* me) { return processDataGet(me, &CQR77ProcessDataAnalogInput::factorPercent); }
// There is no limit at 100: 150 is stored as 150, while 256 wraps to 0.
void CQR77ProcessDataAnalogInput_setFactorPercent(CQR77ProcessDataAnalogInput* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataAnalogInput::factorPercent, value); }
std::uint32_t CQR77ProcessDataAnalogInput_getRuntimeValue1(CQR77ProcessDataAnalogInput* me) { return processDataGet(me, &CQR77ProcessDataAnalogInput::runtimeValue1); }
// The field is unsigned but the argument is signed, so the upper half of the range is passed as
// negative numbers: -1294967296 is stored as 3000000000, and -1 as 4294967295.
void CQR77ProcessDataAnalogInput_setRuntimeValue1(CQR77ProcessDataAnalogInput* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataAnalogInput::runtimeValue1, value); }
std::uint16_t CQR77ProcessDataAnalogInput_getRuntimeValue4(CQR77ProcessDataAnalogInput* me) { return processDataGet(me, &CQR77ProcessDataAnalogInput::runtimeValue4); }
// Only 16 bits wide, unlike runtime values 1 and 2: 65536 is stored as 0.
void CQR77ProcessDataAnalogInput_setRuntimeValue4(CQR77ProcessDataAnalogInput* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataAnalogInput::runtimeValue4, value); }
std::uint32_t CQR77ProcessDataAnalogInput_getRuntimeValue2(CQR77ProcessDataAnalogInput* me) { return processDataGet(me, &CQR77ProcessDataAnalogInput::runtimeValue2); }
void CQR77ProcessDataAnalogInput_setRuntimeValue2(CQR77ProcessDataAnalogInput* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataAnalogInput::runtimeValue2, value); }
std::uint16_t CQR77ProcessDataAnalogInput_getActualValue(CQR77ProcessDataAnalogInput* me) { return processDataGet(me, &CQR77ProcessDataAnalogInput::actualValue); }
// Replaces the starting value given to Init. It is not checked against the minimum, the maximum or
// the limits in this record.
void CQR77ProcessDataAnalogInput_setActualValue(CQR77ProcessDataAnalogInput* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataAnalogInput::actualValue, value); }

// The parameter numbers have no setters and stay as Init stored them, so they can be read without
// the lock and through a const pointer.
std::uint16_t CQR77ProcessDataAnalogInput_getMinValueIndex(const CQR77ProcessDataAnalogInput* me) { return me->minValueIndex; }
std::uint16_t CQR77ProcessDataAnalogInput_getMaxValueIndex(const CQR77ProcessDataAnalogInput* me) { return me->maxValueIndex; }
std::uint16_t CQR77ProcessDataAnalogInput_getAlarmLowerLimitIndex(const CQR77ProcessDataAnalogInput* me) { return me->alarmLowerLimitIndex; }
std::uint16_t CQR77ProcessDataAnalogInput_getAlarmUpperLimitIndex(const CQR77ProcessDataAnalogInput* me) { return me->alarmUpperLimitIndex; }
std::uint16_t CQR77ProcessDataAnalogInput_getWarningLowerLimitIndex(const CQR77ProcessDataAnalogInput* me) { return me->warningLowerLimitIndex; }
std::uint16_t CQR77ProcessDataAnalogInput_getWarningUpperLimitIndex(const CQR77ProcessDataAnalogInput* me) { return me->warningUpperLimitIndex; }
std::uint16_t CQR77ProcessDataAnalogInput_getTimeValueIndex(const CQR77ProcessDataAnalogInput* me) { return me->timeValueIndex; }
std::uint16_t CQR77ProcessDataAnalogInput_getTimeFactorIndex(const CQR77ProcessDataAnalogInput* me) { return me->timeFactorIndex; }
std::uint16_t CQR77ProcessDataAnalogInput_getFlagIndex(const CQR77ProcessDataAnalogInput* me) { return me->flagIndex; }
std::uint16_t CQR77ProcessDataAnalogInput_getExponentIndex(const CQR77ProcessDataAnalogInput* me) { return me->exponentIndex; }
std::uint16_t CQR77ProcessDataAnalogInput_getFilfacRealValueIndex(const CQR77ProcessDataAnalogInput* me) { return me->filfacRealValueIndex; }
std::uint16_t CQR77ProcessDataAnalogInput_getFilfacDisplayValueIndex(const CQR77ProcessDataAnalogInput* me) { return me->filfacDisplayValueIndex; }
std::uint16_t CQR77ProcessDataAnalogInput_getQuadfacDisplayValueIndex(const CQR77ProcessDataAnalogInput* me) { return me->quadfacDisplayValueIndex; }
std::uint16_t CQR77ProcessDataAnalogInput_getChannelIdentIndex(const CQR77ProcessDataAnalogInput* me) { return me->channelIdentIndex; }
std::uint16_t CQR77ProcessDataAnalogInput_getFactorPercentIndex(const CQR77ProcessDataAnalogInput* me) { return me->factorPercentIndex; }
// The source numbers of the runtime values are read in the same way as the configuration numbers.
std::uint16_t CQR77ProcessDataAnalogInput_getRuntimeValue1Index(const CQR77ProcessDataAnalogInput* me) { return me->runtimeValue1Index; }
std::uint16_t CQR77ProcessDataAnalogInput_getRuntimeValue2Index(const CQR77ProcessDataAnalogInput* me) { return me->runtimeValue2Index; }
std::uint16_t CQR77ProcessDataAnalogInput_getActualValueIndex(const CQR77ProcessDataAnalogInput* me) { return me->actualValueIndex; }
std::uint16_t CQR77ProcessDataAnalogInput_getRuntimeValue4Index(const CQR77ProcessDataAnalogInput* me) { return me->runtimeValue4Index; }
