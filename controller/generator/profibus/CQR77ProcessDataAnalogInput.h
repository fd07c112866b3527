/*
 * Declares the record of one analog input and the functions that work on it. A user gets a record
 * from Create, or runs Init on memory of its own, then reads and writes values through the
 * accessors and looks up the matching parameter number with the getter of the same name ending in
 * Index. A record from Create ends with Destroy, one set up by Init alone ends with Cleanup. The
 * struct is fully visible, so nothing but convention keeps a caller from touching a value field
 * without the lock.
 */
#ifndef CQR77_PROCESS_DATA_ANALOG_INPUT_H
#define CQR77_PROCESS_DATA_ANALOG_INPUT_H

// One analog input of the Profibus process data: fifteen configuration
// values, four runtime values (one of them the actual value) and the
// numbers of the parameters that mirror them. Values are read and written
// under the record's lock, one value at a time; the channel and the
// parameter numbers are set at creation and read without the lock.

#include <cstdint>

#include "framework/RiCOS.h"

// The order of the fields differs from the argument order of Init, so the struct must not be
// filled from a positional list in that order. Each of the nineteen values has a partner field
// ending in Index with its parameter number. A new value needs a field here, a line in Init and
// its accessors. Records are handled by pointer, because a copy would duplicate the lock as well.
struct CQR77ProcessDataAnalogInput {
    // Minimum and maximum are independent fields; no function here enforces that the first is the
    // smaller.
    std::uint16_t minValue;
    std::uint16_t maxValue;
    // The four limits are plain stored words. The functions here neither compare them with the
    // actual value nor raise anything when one is passed.
    std::uint16_t alarmLowerLimit;
    std::uint16_t alarmUpperLimit;
    std::uint16_t warningLowerLimit;
    std::uint16_t warningUpperLimit;
    std::uint16_t timeValue;
    std::uint16_t timeFactor;
    std::uint16_t flag;
    // Signed, unlike the other values, so its type must stay std::int8_t for negative exponents to
    // read back correctly.
    std::int8_t exponent;
    // From here to factorPercent the values are single unsigned bytes, 0 to 255, although their
    // parameter numbers are 16 bits wide like the others.
    std::uint8_t filfacRealValue;
    std::uint8_t filfacDisplayValue;
    std::uint8_t quadfacDisplayValue;
    std::uint8_t channelIdent;
    std::uint8_t factorPercent;
    // The runtime fields stand in the order 1, 4, 2, actual value, while Init takes them as 1, 2,
    // actual value, 4. Assign them by name.
    std::uint32_t runtimeValue1;
    std::uint16_t runtimeValue4;
    std::uint32_t runtimeValue2;
    // The runtime value without a number in its name; it has its own parameter number in
    // actualValueIndex.
    std::uint16_t actualValue;
    // Init takes the channel as a std::uint8_t, so the upper 24 bits are zero. No accessor is
    // declared for it; it is read from the field itself.
    std::uint32_t channel;
    // The parameter numbers are not in the order of the values above, so a number cannot be found
    // by its offset from a value; use the Index getters.
    std::uint16_t alarmLowerLimitIndex;
    std::uint16_t alarmUpperLimitIndex;
    std::uint16_t runtimeValue1Index;
    std::uint16_t channelIdentIndex;
    std::uint16_t runtimeValue2Index;
    std::uint16_t actualValueIndex;
    std::uint16_t exponentIndex;
    std::uint16_t factorPercentIndex;
    std::uint16_t filfacDisplayValueIndex;
    std::uint16_t filfacRealValueIndex;
    std::uint16_t flagIndex;
    std::uint16_t maxValueIndex;
    std::uint16_t minValueIndex;
    std::uint16_t quadfacDisplayValueIndex;
    std::uint16_t runtimeValue4Index;
    std::uint16_t timeFactorIndex;
    std::uint16_t timeValueIndex;
    std::uint16_t warningLowerLimitIndex;
    std::uint16_t warningUpperLimitIndex;
    // One lock serves the whole record, so accesses to two different values also wait for each
    // other. It covers the values, not the channel or the parameter numbers.
    RiCOSMutex lock;
};

// Arguments: the channel; the fifteen parameter numbers in configuration
// order; the nine word values; exponent and the five byte values; the four
// source numbers (runtime values 1, 2, actual value, runtime value 4); the
// four starting runtime values, each at the width of its field.
void CQR77ProcessDataAnalogInput_Init(
    CQR77ProcessDataAnalogInput* me, std::uint8_t channel, std::uint16_t minValueIndex, std::uint16_t maxValueIndex,
    std::uint16_t alarmLowerLimitIndex, std::uint16_t alarmUpperLimitIndex, std::uint16_t warningLowerLimitIndex,
    std::uint16_t warningUpperLimitIndex, std::uint16_t timeValueIndex, std::uint16_t timeFactorIndex,
    std::uint16_t flagIndex, std::uint16_t exponentIndex, std::uint16_t filfacRealValueIndex,
    std::uint16_t filfacDisplayValueIndex, std::uint16_t quadfacDisplayValueIndex, std::uint16_t channelIdentIndex,
    std::uint16_t factorPercentIndex, std::uint16_t minValue, std::uint16_t maxValue, std::uint16_t alarmLowerLimit,
    std::uint16_t alarmUpperLimit, std::uint16_t warningLowerLimit, std::uint16_t warningUpperLimit,
    std::uint16_t timeValue, std::uint16_t timeFactor, std::uint16_t flag, std::int8_t exponent,
    std::uint8_t filfacRealValue, std::uint8_t filfacDisplayValue, std::uint8_t quadfacDisplayValue,
    std::uint8_t channelIdent, std::uint8_t factorPercent, std::uint16_t runtimeValue1Index,
    std::uint16_t runtimeValue2Index, std::uint16_t actualValueIndex, std::uint16_t runtimeValue4Index,
    std::uint32_t runtimeValue1, std::uint32_t runtimeValue2, std::uint16_t actualValue, std::uint16_t runtimeValue4);
// A zero-filled record run through the Init; null when out of memory.
CQR77ProcessDataAnalogInput* CQR77ProcessDataAnalogInput_Create(
    std::uint8_t channel, std::uint16_t minValueIndex, std::uint16_t maxValueIndex, std::uint16_t alarmLowerLimitIndex,
    std::uint16_t alarmUpperLimitIndex, std::uint16_t warningLowerLimitIndex, std::uint16_t warningUpperLimitIndex,
    std::uint16_t timeValueIndex, std::uint16_t timeFactorIndex, std::uint16_t flagIndex, std::uint16_t exponentIndex,
    std::uint16_t filfacRealValueIndex, std::uint16_t filfacDisplayValueIndex, std::uint16_t quadfacDisplayValueIndex,
    std::uint16_t channelIdentIndex, std::uint16_t factorPercentIndex, std::uint16_t minValue, std::uint16_t maxValue,
    std::uint16_t alarmLowerLimit, std::uint16_t alarmUpperLimit, std::uint16_t warningLowerLimit,
    std::uint16_t warningUpperLimit, std::uint16_t timeValue, std::uint16_t timeFactor, std::uint16_t flag,
    std::int8_t exponent, std::uint8_t filfacRealValue, std::uint8_t filfacDisplayValue,
    std::uint8_t quadfacDisplayValue, std::uint8_t channelIdent, std::uint8_t factorPercent,
    std::uint16_t runtimeValue1Index, std::uint16_t runtimeValue2Index, std::uint16_t actualValueIndex,
    std::uint16_t runtimeValue4Index, std::uint32_t runtimeValue1, std::uint32_t runtimeValue2,
    std::uint16_t actualValue, std::uint16_t runtimeValue4);
// Releases the record's lock.
void CQR77ProcessDataAnalogInput_Cleanup(CQR77ProcessDataAnalogInput* me);
// Cleanup and free; null is ignored.
void CQR77ProcessDataAnalogInput_Destroy(CQR77ProcessDataAnalogInput* me);

// Locked value accessors. A setter keeps the low 8, 16 or 32 bits of its
// argument, as wide as the field; the exponent reads back sign-extended.
std::uint16_t CQR77ProcessDataAnalogInput_getMinValue(CQR77ProcessDataAnalogInput* me);
// The setters take a std::int32_t whatever the width of the field and return nothing, so a caller
// is not told when a value was cut down. A caller that needs a range check does it before the
// call.
void CQR77ProcessDataAnalogInput_setMinValue(CQR77ProcessDataAnalogInput* me, std::int32_t value);
std::uint16_t CQR77ProcessDataAnalogInput_getMaxValue(CQR77ProcessDataAnalogInput* me);
// A pair such as minimum and maximum cannot be changed in one locked step; a reader that fetches
// both may get one old and one new value.
void CQR77ProcessDataAnalogInput_setMaxValue(CQR77ProcessDataAnalogInput* me, std::int32_t value);
std::uint16_t CQR77ProcessDataAnalogInput_getAlarmLowerLimit(CQR77ProcessDataAnalogInput* me);
void CQR77ProcessDataAnalogInput_setAlarmLowerLimit(CQR77ProcessDataAnalogInput* me, std::int32_t value);
std::uint16_t CQR77ProcessDataAnalogInput_getAlarmUpperLimit(CQR77ProcessDataAnalogInput* me);
void CQR77ProcessDataAnalogInput_setAlarmUpperLimit(CQR77ProcessDataAnalogInput* me, std::int32_t value);
std::uint16_t CQR77ProcessDataAnalogInput_getWarningLowerLimit(CQR77ProcessDataAnalogInput* me);
void CQR77ProcessDataAnalogInput_setWarningLowerLimit(CQR77ProcessDataAnalogInput* me, std::int32_t value);
std::uint16_t CQR77ProcessDataAnalogInput_getWarningUpperLimit(CQR77ProcessDataAnalogInput* me);
void CQR77ProcessDataAnalogInput_setWarningUpperLimit(CQR77ProcessDataAnalogInput* me, std::int32_t value);
std::uint16_t CQR77ProcessDataAnalogInput_getTimeValue(CQR77ProcessDataAnalogInput* me);
void CQR77ProcessDataAnalogInput_setTimeValue(CQR77ProcessDataAnalogInput* me, std::int32_t value);
std::uint16_t CQR77ProcessDataAnalogInput_getTimeFactor(CQR77ProcessDataAnalogInput* me);
void CQR77ProcessDataAnalogInput_setTimeFactor(CQR77ProcessDataAnalogInput* me, std::int32_t value);
std::uint16_t CQR77ProcessDataAnalogInput_getFlag(CQR77ProcessDataAnalogInput* me);
void CQR77ProcessDataAnalogInput_setFlag(CQR77ProcessDataAnalogInput* me, std::int32_t value);
std::int8_t CQR77ProcessDataAnalogInput_getExponent(CQR77ProcessDataAnalogInput* me);
// Values from -128 to 127 are kept as they are; 128 reads back as -128.
void CQR77ProcessDataAnalogInput_setExponent(CQR77ProcessDataAnalogInput* me, std::int32_t value);
std::uint8_t CQR77ProcessDataAnalogInput_getFilfacRealValue(CQR77ProcessDataAnalogInput* me);
// The byte setters keep the remainder modulo 256: 256 becomes 0 and -1 becomes 255.
void CQR77ProcessDataAnalogInput_setFilfacRealValue(CQR77ProcessDataAnalogInput* me, std::int32_t value);
std::uint8_t CQR77ProcessDataAnalogInput_getFilfacDisplayValue(CQR77ProcessDataAnalogInput* me);
void CQR77ProcessDataAnalogInput_setFilfacDisplayValue(CQR77ProcessDataAnalogInput* me, std::int32_t value);
std::uint8_t CQR77ProcessDataAnalogInput_getQuadfacDisplayValue(CQR77ProcessDataAnalogInput* me);
void CQR77ProcessDataAnalogInput_setQuadfacDisplayValue(CQR77ProcessDataAnalogInput* me, std::int32_t value);
std::uint8_t CQR77ProcessDataAnalogInput_getChannelIdent(CQR77ProcessDataAnalogInput* me);
void CQR77ProcessDataAnalogInput_setChannelIdent(CQR77ProcessDataAnalogInput* me, std::int32_t value);
std::uint8_t CQR77ProcessDataAnalogInput_getFactorPercent(CQR77ProcessDataAnalogInput* me);
void CQR77ProcessDataAnalogInput_setFactorPercent(CQR77ProcessDataAnalogInput* me, std::int32_t value);
// Returned unsigned at full width. Assigned to a std::int32_t, a reading above 2147483647 would
// turn negative.
std::uint32_t CQR77ProcessDataAnalogInput_getRuntimeValue1(CQR77ProcessDataAnalogInput* me);
// All 32 bits of the argument are kept, so a std::uint32_t converted to std::int32_t for the call
// reads back unchanged.
void CQR77ProcessDataAnalogInput_setRuntimeValue1(CQR77ProcessDataAnalogInput* me, std::int32_t value);
std::uint16_t CQR77ProcessDataAnalogInput_getRuntimeValue4(CQR77ProcessDataAnalogInput* me);
// Takes the same argument type as the setters of runtime values 1 and 2 but keeps only the low 16
// bits.
void CQR77ProcessDataAnalogInput_setRuntimeValue4(CQR77ProcessDataAnalogInput* me, std::int32_t value);
std::uint32_t CQR77ProcessDataAnalogInput_getRuntimeValue2(CQR77ProcessDataAnalogInput* me);
void CQR77ProcessDataAnalogInput_setRuntimeValue2(CQR77ProcessDataAnalogInput* me, std::int32_t value);
std::uint16_t CQR77ProcessDataAnalogInput_getActualValue(CQR77ProcessDataAnalogInput* me);
// Affects later readings of the actual value only; the other runtime values stay as they are.
void CQR77ProcessDataAnalogInput_setActualValue(CQR77ProcessDataAnalogInput* me, std::int32_t value);

// Parameter numbers (no lock; fixed at creation).
std::uint16_t CQR77ProcessDataAnalogInput_getMinValueIndex(const CQR77ProcessDataAnalogInput* me);
// These getters return the number of a parameter, not its value, and both are often a
// std::uint16_t, so mixing up a getter with its Index partner compiles without complaint.
std::uint16_t CQR77ProcessDataAnalogInput_getMaxValueIndex(const CQR77ProcessDataAnalogInput* me);
std::uint16_t CQR77ProcessDataAnalogInput_getAlarmLowerLimitIndex(const CQR77ProcessDataAnalogInput* me);
std::uint16_t CQR77ProcessDataAnalogInput_getAlarmUpperLimitIndex(const CQR77ProcessDataAnalogInput* me);
std::uint16_t CQR77ProcessDataAnalogInput_getWarningLowerLimitIndex(const CQR77ProcessDataAnalogInput* me);
std::uint16_t CQR77ProcessDataAnalogInput_getWarningUpperLimitIndex(const CQR77ProcessDataAnalogInput* me);
std::uint16_t CQR77ProcessDataAnalogInput_getTimeValueIndex(const CQR77ProcessDataAnalogInput* me);
std::uint16_t CQR77ProcessDataAnalogInput_getTimeFactorIndex(const CQR77ProcessDataAnalogInput* me);
std::uint16_t CQR77ProcessDataAnalogInput_getFlagIndex(const CQR77ProcessDataAnalogInput* me);
std::uint16_t CQR77ProcessDataAnalogInput_getExponentIndex(const CQR77ProcessDataAnalogInput* me);
std::uint16_t CQR77ProcessDataAnalogInput_getFilfacRealValueIndex(const CQR77ProcessDataAnalogInput* me);
std::uint16_t CQR77ProcessDataAnalogInput_getFilfacDisplayValueIndex(const CQR77ProcessDataAnalogInput* me);
std::uint16_t CQR77ProcessDataAnalogInput_getQuadfacDisplayValueIndex(const CQR77ProcessDataAnalogInput* me);
std::uint16_t CQR77ProcessDataAnalogInput_getChannelIdentIndex(const CQR77ProcessDataAnalogInput* me);
std::uint16_t CQR77ProcessDataAnalogInput_getFactorPercentIndex(const CQR77ProcessDataAnalogInput* me);
// The four numbers from here on belong to the runtime values; the fifteen before them belong to
// the configuration.
std::uint16_t CQR77ProcessDataAnalogInput_getRuntimeValue1Index(const CQR77ProcessDataAnalogInput* me);
std::uint16_t CQR77ProcessDataAnalogInput_getRuntimeValue2Index(const CQR77ProcessDataAnalogInput* me);
std::uint16_t CQR77ProcessDataAnalogInput_getActualValueIndex(const CQR77ProcessDataAnalogInput* me);
std::uint16_t CQR77ProcessDataAnalogInput_getRuntimeValue4Index(const CQR77ProcessDataAnalogInput* me);

#endif
