#ifndef CQR77_PROCESS_DATA_ANALOG_OUTPUT_H
#define CQR77_PROCESS_DATA_ANALOG_OUTPUT_H

// One analog output (set-point channel) of the Profibus process data: five
// values and the numbers of the parameters that mirror them. Values are read
// and written under the record's lock; channel and parameter numbers are
// fixed at creation and read without it.

#include <cstdint>

#include "framework/RiCOS.h"

struct CQR77ProcessDataAnalogOutput {
    std::uint16_t minValue;
    std::uint16_t maxValue;
    std::int8_t exponent;
    std::uint8_t channelIdent;
    std::uint16_t correctionFactor;
    std::uint32_t channel;
    std::uint16_t channelIdentIndex;
    std::uint16_t correctionFactorIndex;
    std::uint16_t exponentIndex;
    std::uint16_t maxValueIndex;
    std::uint16_t minValueIndex;
    RiCOSMutex lock;
};

void CQR77ProcessDataAnalogOutput_Init(CQR77ProcessDataAnalogOutput* me, std::uint8_t channel, std::uint16_t minValueIndex, std::uint16_t maxValueIndex, std::uint16_t exponentIndex, std::uint16_t channelIdentIndex, std::uint16_t correctionFactorIndex, std::uint16_t minValue, std::uint16_t maxValue, std::int8_t exponent, std::uint8_t channelIdent, std::uint16_t correctionFactor);
// A zero-filled record run through the Init; null when out of memory.
CQR77ProcessDataAnalogOutput* CQR77ProcessDataAnalogOutput_Create(std::uint8_t channel, std::uint16_t minValueIndex, std::uint16_t maxValueIndex, std::uint16_t exponentIndex, std::uint16_t channelIdentIndex, std::uint16_t correctionFactorIndex, std::uint16_t minValue, std::uint16_t maxValue, std::int8_t exponent, std::uint8_t channelIdent, std::uint16_t correctionFactor);
// Releases the record's lock.
void CQR77ProcessDataAnalogOutput_Cleanup(CQR77ProcessDataAnalogOutput* me);
// Cleanup and free; null is ignored.
void CQR77ProcessDataAnalogOutput_Destroy(CQR77ProcessDataAnalogOutput* me);

// Locked value accessors; a setter keeps as many low bits as the field has,
// the exponent reads back sign-extended.
std::uint16_t CQR77ProcessDataAnalogOutput_getMinValue(CQR77ProcessDataAnalogOutput* me);
void CQR77ProcessDataAnalogOutput_setMinValue(CQR77ProcessDataAnalogOutput* me, std::int32_t value);
std::uint16_t CQR77ProcessDataAnalogOutput_getMaxValue(CQR77ProcessDataAnalogOutput* me);
void CQR77ProcessDataAnalogOutput_setMaxValue(CQR77ProcessDataAnalogOutput* me, std::int32_t value);
std::int8_t CQR77ProcessDataAnalogOutput_getExponent(CQR77ProcessDataAnalogOutput* me);
void CQR77ProcessDataAnalogOutput_setExponent(CQR77ProcessDataAnalogOutput* me, std::int32_t value);
std::uint8_t CQR77ProcessDataAnalogOutput_getChannelIdent(CQR77ProcessDataAnalogOutput* me);
void CQR77ProcessDataAnalogOutput_setChannelIdent(CQR77ProcessDataAnalogOutput* me, std::int32_t value);
std::uint16_t CQR77ProcessDataAnalogOutput_getCorrectionFactor(CQR77ProcessDataAnalogOutput* me);
void CQR77ProcessDataAnalogOutput_setCorrectionFactor(CQR77ProcessDataAnalogOutput* me, std::int32_t value);

// Parameter numbers (no lock; fixed at creation).
std::uint16_t CQR77ProcessDataAnalogOutput_getMinValueIndex(const CQR77ProcessDataAnalogOutput* me);
std::uint16_t CQR77ProcessDataAnalogOutput_getMaxValueIndex(const CQR77ProcessDataAnalogOutput* me);
std::uint16_t CQR77ProcessDataAnalogOutput_getExponentIndex(const CQR77ProcessDataAnalogOutput* me);
std::uint16_t CQR77ProcessDataAnalogOutput_getChannelIdentIndex(const CQR77ProcessDataAnalogOutput* me);
std::uint16_t CQR77ProcessDataAnalogOutput_getCorrectionFactorIndex(const CQR77ProcessDataAnalogOutput* me);

#endif
