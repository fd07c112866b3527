/*
 * Copies the system time parameter into the oscilloscope's time base, which keeps its old value
 * when the read fails.
 */
#include <cstring>

#include "generator/CQR77SoftOsziRemote.h"
#include "model/CParameterManager.h"
#include "system/startup/SystemStartupDefs.h"

int CQR77SoftOsziRemote_readTimeBase(CQR77SoftOsziRemote* me) {
    std::uint8_t now[kSystemTimeSize] = {};
    const int result = CParameterManager_getValue(me->itsCParameterManager, kParamSystemTime, 1, now, sizeof now);
    if (result == 0) {
        std::memcpy(&me->timeBase.seconds, now, sizeof me->timeBase.seconds);
        // Microseconds start at byte 8 of the value.
        std::memcpy(&me->timeBase.microseconds, now + 8, sizeof me->timeBase.microseconds);
    }
    return result;
}
