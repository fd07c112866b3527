/*
 * Keeps the settings of one digital channel, with the same life cycle for inputs and outputs.
 * Create allocates a record and passes its arguments on to Init, and Destroy undoes both steps in
 * reverse. The four values can change at run time and go through the locking helpers, while the
 * parameter numbers beside them are set in Init and then only read.
 */
#include "generator/profibus/CQR77ProcessDataDigitalIO.h"

#include "framework/FrameworkMemory.h"
#include "generator/profibus/ProcessDataLockedField.h"

// Indexes and values both run ident, time value, time factor, flag. That is neither the order of
// the struct nor the order of the parameter numbers, where the flag comes second, so callers have
// to map each item by hand. The lock is not held here; the record must still be private to the
// caller.
void CQR77ProcessDataDigitalIO_Init(CQR77ProcessDataDigitalIO* me, std::uint8_t channel, std::uint16_t channelIdentIndex, std::uint16_t timeValueIndex, std::uint16_t timeFactorIndex, std::uint16_t flagIndex, std::uint8_t channelIdent, std::uint16_t timeValue, std::uint16_t timeFactor, std::uint16_t flag) {
    RiCOSMutex_init(&me->lock);
    me->channel = channel;
    me->channelIdentIndex = channelIdentIndex;
    me->timeValueIndex = timeValueIndex;
    me->timeFactorIndex = timeFactorIndex;
    me->flagIndex = flagIndex;
    me->channelIdent = channelIdent;
    me->timeValue = timeValue;
    me->timeFactor = timeFactor;
    me->flag = flag;
}

CQR77ProcessDataDigitalIO* CQR77ProcessDataDigitalIO_Create(std::uint8_t channel, std::uint16_t channelIdentIndex, std::uint16_t timeValueIndex, std::uint16_t timeFactorIndex, std::uint16_t flagIndex, std::uint8_t channelIdent, std::uint16_t timeValue, std::uint16_t timeFactor, std::uint16_t flag) {
    auto* me = static_cast<CQR77ProcessDataDigitalIO*>(frameworkAlloc(sizeof(CQR77ProcessDataDigitalIO)));
    // On a failed allocation nothing is initialised and the caller has to test for null.
    if (me != nullptr) {
        CQR77ProcessDataDigitalIO_Init(me, channel, channelIdentIndex, timeValueIndex, timeFactorIndex, flagIndex, channelIdent, timeValue, timeFactor, flag);
    }
    return me;
}

void CQR77ProcessDataDigitalIO_Cleanup(CQR77ProcessDataDigitalIO* me) { frameworkMutexCleanup(&me->lock); }

void CQR77ProcessDataDigitalIO_Destroy(CQR77ProcessDataDigitalIO* me) {
    // The lock lies in the memory about to be freed, so it is released first.
    if (me != nullptr) {
        CQR77ProcessDataDigitalIO_Cleanup(me);
    }
    frameworkFree(me);
}

std::uint8_t CQR77ProcessDataDigitalIO_getChannelIdent(CQR77ProcessDataDigitalIO* me) { return processDataGet(me, &CQR77ProcessDataDigitalIO::channelIdent); }
// The field has 8 bits: 300 is stored as 44.
void CQR77ProcessDataDigitalIO_setChannelIdent(CQR77ProcessDataDigitalIO* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataDigitalIO::channelIdent, value); }
std::uint16_t CQR77ProcessDataDigitalIO_getFlag(CQR77ProcessDataDigitalIO* me) { return processDataGet(me, &CQR77ProcessDataDigitalIO::flag); }
// The field has 16 bits: 70000 is stored as 4464.
void CQR77ProcessDataDigitalIO_setFlag(CQR77ProcessDataDigitalIO* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataDigitalIO::flag, value); }
std::uint16_t CQR77ProcessDataDigitalIO_getTimeFactor(CQR77ProcessDataDigitalIO* me) { return processDataGet(me, &CQR77ProcessDataDigitalIO::timeFactor); }
void CQR77ProcessDataDigitalIO_setTimeFactor(CQR77ProcessDataDigitalIO* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataDigitalIO::timeFactor, value); }
std::uint16_t CQR77ProcessDataDigitalIO_getTimeValue(CQR77ProcessDataDigitalIO* me) { return processDataGet(me, &CQR77ProcessDataDigitalIO::timeValue); }
void CQR77ProcessDataDigitalIO_setTimeValue(CQR77ProcessDataDigitalIO* me, std::int32_t value) { processDataSet(me, &CQR77ProcessDataDigitalIO::timeValue, value); }

// Reading without the lock relies on the indexes staying as Init left them.
std::uint16_t CQR77ProcessDataDigitalIO_getChannelIdentIndex(const CQR77ProcessDataDigitalIO* me) { return me->channelIdentIndex; }
std::uint16_t CQR77ProcessDataDigitalIO_getFlagIndex(const CQR77ProcessDataDigitalIO* me) { return me->flagIndex; }
std::uint16_t CQR77ProcessDataDigitalIO_getTimeFactorIndex(const CQR77ProcessDataDigitalIO* me) { return me->timeFactorIndex; }
std::uint16_t CQR77ProcessDataDigitalIO_getTimeValueIndex(const CQR77ProcessDataDigitalIO* me) { return me->timeValueIndex; }
