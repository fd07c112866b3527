/*
 * Keeps the settings of one analog output channel in a plain struct, handled through free
 * functions that take the record as me. Create allocates and hands over to Init, which sets up the
 * lock before the fields; Destroy runs the other way, Cleanup first and then the free. The value
 * accessors pass a pointer to the wanted field to processDataGet or processDataSet, so the same
 * two helpers serve 8-bit and 16-bit fields. The index getters read fields that Init writes and
 * nothing else here changes.
 */
#include "generator/profibus/CQR77ProcessDataAnalogOutput.h"

#include "framework/FrameworkMemory.h"
#include "generator/profibus/ProcessDataLockedField.h"

// The fields are stored directly, without taking the lock, so the record must not be visible to
// other code until this returns. Indexes and values both run min, max, exponent, ident, correction
// factor; they are integers that convert into one another, so swapped arguments still compile.
void CQR77ProcessDataAnalogOutput_Init(CQR77ProcessDataAnalogOutput* me, std::uint8_t channel, std::uint16_t minValueIndex, std::uint16_t maxValueIndex, std::uint16_t exponentIndex, std::uint16_t channelIdentIndex, std::uint16_t correctionFactorIndex, std::uint16_t minValue, std::uint16_t maxValue, std::int8_t exponent, std::uint8_t channelIdent, std::uint16_t correctionFactor) {
    RiCOSMutex_init(&me->lock);
    me->channel = channel;
    me->minValueIndex = minValueIndex;
    me->maxValueIndex = maxValueIndex;
    me->exponentIndex = exponentIndex;
    me->channelIdentIndex = channelIdentIndex;
    me->correctionFactorIndex = correctionFactorIndex;
    me->minValue = minValue;
    me->maxValue = maxValue;
    me->exponent = exponent;
    me->channelIdent = channelIdent;
    me->correctionFactor = correctionFactor;
}

CQR77ProcessDataAnalogOutput* CQR77ProcessDataAnalogOutput_Create(std::uint8_t channel, std::uint16_t minValueIndex, std::uint16_t maxValueIndex, std::uint16_t exponentIndex, std::uint16_t channelIdentIndex, std::uint16_t correctionFactorIndex, std::uint16_t minValue, std::uint16_t maxValue, std::int8_t exponent, std::uint8_t channelIdent, std::uint16_t correctionFactor) {
    auto* me = static_cast<CQR77ProcessDataAnalogOutput*>(frameworkAlloc(sizeof(CQR77ProcessDataAnalogOutput)));
    // Init dereferences me, so a failed allocation skips it and reaches the caller as null.
    if (me != nullptr) {
        CQR77ProcessDataAnalogOutput_Init(me, channel, minValueIndex, maxValueIndex, exponentIndex, channelIdentIndex, correctionFactorIndex, minValue, maxValue, exponent, channelIdent, correctionFactor);
    }
    return me;
}

void CQR77ProcessDataAnalogOutput_Cleanup(CQR77ProcessDataAnalogOutput* me) { frameworkMutexCleanup(&me->lock); }

void CQR77ProcessDataAnalogOutput_Destroy(CQR77ProcessDataAnalogOutput* me) {
    // Cleanup needs a real record, and it has to run before the free because the lock is stored
    // inside the record.
    if (me != nullptr) {
        CQR77ProcessDataAnalogOutput_Cleanup(me);
    }
    frameworkFree(me);
}

std::uint16_t CQR77ProcessDataAnalogOutput_getMinValue(CQR77ProcessDataAnalogOutput* me) { return processDataGet(me, &CQR77ProcessDataAnalogOutput::minValue); }
// A value that is too wide is cut, not rejected: 74565 (0x12345) is stored as 9029 (0x2345), and
// -1 reads back as 65535.
void CQR77ProcessDataAnalogOutput_setMinValue(CQR77ProcessDataAnalogOutput* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataAnalogOutput::minValue, value); }
std::uint16_t CQR77ProcessDataAnalogOutput_getMaxValue(CQR77ProcessDataAnalogOutput* me) { return processDataGet(me, &CQR77ProcessDataAnalogOutput::maxValue); }
void CQR77ProcessDataAnalogOutput_setMaxValue(CQR77ProcessDataAnalogOutput* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataAnalogOutput::maxValue, value); }
std::int8_t CQR77ProcessDataAnalogOutput_getExponent(CQR77ProcessDataAnalogOutput* me) { return processDataGet(me, &CQR77ProcessDataAnalogOutput::exponent); }
// Only -128 to 127 survive unchanged in the signed 8 bits; 200 (0xC8) reads back as -56.
void CQR77ProcessDataAnalogOutput_setExponent(CQR77ProcessDataAnalogOutput* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataAnalogOutput::exponent, value); }
std::uint8_t CQR77ProcessDataAnalogOutput_getChannelIdent(CQR77ProcessDataAnalogOutput* me) { return processDataGet(me, &CQR77ProcessDataAnalogOutput::channelIdent); }
void CQR77ProcessDataAnalogOutput_setChannelIdent(CQR77ProcessDataAnalogOutput* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataAnalogOutput::channelIdent, value); }
std::uint16_t CQR77ProcessDataAnalogOutput_getCorrectionFactor(CQR77ProcessDataAnalogOutput* me) { return processDataGet(me, &CQR77ProcessDataAnalogOutput::correctionFactor); }
void CQR77ProcessDataAnalogOutput_setCorrectionFactor(CQR77ProcessDataAnalogOutput* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataAnalogOutput::correctionFactor, value); }

// These getters can do without the lock only as long as no function changes an index after Init.
std::uint16_t CQR77ProcessDataAnalogOutput_getMinValueIndex(const CQR77ProcessDataAnalogOutput* me) { return me->minValueIndex; }
std::uint16_t CQR77ProcessDataAnalogOutput_getMaxValueIndex(const CQR77ProcessDataAnalogOutput* me) { return me->maxValueIndex; }
std::uint16_t CQR77ProcessDataAnalogOutput_getExponentIndex(const CQR77ProcessDataAnalogOutput* me) { return me->exponentIndex; }
std::uint16_t CQR77ProcessDataAnalogOutput_getChannelIdentIndex(const CQR77ProcessDataAnalogOutput* me) { return me->channelIdentIndex; }
std::uint16_t CQR77ProcessDataAnalogOutput_getCorrectionFactorIndex(const CQR77ProcessDataAnalogOutput* me) { return me->correctionFactorIndex; }
