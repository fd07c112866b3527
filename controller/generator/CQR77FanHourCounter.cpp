/*
 * Counts running time for each fan in steps of one timer tick and keeps the counts in parameters,
 * with a second copy written at longer intervals. Init restores the counts, and the start
 * registers the reset observers and arms the first tick. Each tick raises the counts, saves them
 * and arms the next one. A reset command written to a parameter is turned into an event, so that
 * after the start the counts are changed by event handlers alone and need no lock.
 */
#include "generator/CQR77FanHourCounter.h"

#include <cstdio>
#include <cstring>

#include "base/ErrorNumbers.h"
#include "framework/FrameworkActiveObject.h"
#include "generator/GeneratorEvents.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"

namespace {

constexpr std::uint8_t kSubindex = 1;

// The parameters of the fans lie next to each other, so fan 0..3 is simply added to the first
// index.
std::uint16_t counterIndex(int fan) { return static_cast<std::uint16_t>(kParamFanHourCounter + fan); }
std::uint16_t backupIndex(int fan) { return static_cast<std::uint16_t>(kParamFanHourCounterBackup + fan); }

// Reads a count at start; a failed read is reported and gives false.
bool readCount(CQR77FanHourCounter* me, std::uint16_t index, std::uint32_t* value) {
    const int result = CParameterManager_getValue(me->itsCParameterManager, index, kSubindex, value, sizeof *value);
    if (result != 0) {
        CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
        return false;
    }
    return true;
}

// Results of count writes are not looked at: the count in the object goes on.
void writeCount(CQR77FanHourCounter* me, std::uint16_t index, std::uint32_t value) {
    CParameterManager_setValue(me->itsCParameterManager, index, kSubindex, &value, sizeof value);
}

// Arms one tick. Counting goes on only because each handled tick calls this again.
void scheduleTick(CQR77FanHourCounter* me) {
    frameworkScheduleTimeout(&me->ric_task, kFanTickMs, kFanTimerId, &me->ric_reactive);
}

// The backup has to be zeroed too. Init takes a count of 0 as lost and reads the backup, so an old
// backup would bring the cleared hours back at the next start.
void resetFan(CQR77FanHourCounter* me, int fan) {
    me->counter[fan] = 0;
    writeCount(me, counterIndex(fan), 0);
    writeCount(me, backupIndex(fan), 0);
}

int qr77FanHourCounterDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CQR77FanHourCounter*>(owner);
    if (me->rootState.load() != eFanHourCounterCounting) {
        return eventNotConsumed;
    }
    switch (id) {
    case RiC_TIMEOUT_EVENT_ID:
        // A timeout with another id isn't this object's tick and is left unconsumed.
        if (frameworkCurrentTimeoutId(&me->ric_reactive) != kFanTimerId) {
            return eventNotConsumed;
        }
        // The cancel must come before the increment, which arms a new timeout with the same id;
        // the other way round, the new tick would be cancelled and counting would stop.
        frameworkCancelTimeout(&me->ric_task, kFanTimerId, &me->ric_reactive);
        CQR77FanHourCounter_incrementCounters(me);
        return eventConsumed;
    case evFan1HourCounterReset_id:
        CQR77FanHourCounter_resetFan1Counter(me);
        return eventConsumed;
    case evFan2HourCounterReset_id:
        CQR77FanHourCounter_resetFan2Counter(me);
        return eventConsumed;
    case evFan3HourCounterReset_id:
        CQR77FanHourCounter_resetFan3Counter(me);
        return eventConsumed;
    case evFan4HourCounterReset_id:
        CQR77FanHourCounter_resetFan4Counter(me);
        return eventConsumed;
    default:
        return eventNotConsumed;
    }
}

void qr77FanHourCounterInitialTransition(void* owner) {
    auto* me = static_cast<CQR77FanHourCounter*>(owner);
    // The state is stored before the tick is armed, so the first timeout finds the object counting
    // and isn't turned away.
    CQR77FanHourCounter_registerObservers(me);
    me->rootState.store(eFanHourCounterCounting);
    scheduleTick(me);
}

const RiCReactiveVtbl kQR77FanHourCounterVtbl =
    frameworkReactiveTable<qr77FanHourCounterDispatchEvent, qr77FanHourCounterInitialTransition,
                           CQR77FanHourCounter_Destroy, CQR77FanHourCounter_Cleanup>;

// The reset event of fan 0..3, null when out of memory.
CModelEvent* resetEvent(int fan) {
    // Each fan has its own event type, so the choice can't be computed from the number. The null
    // checks keep a failed creation from being turned into a member address.
    switch (fan) {
    case 0: {
        auto* e = evFan1HourCounterReset_Create();
        return e == nullptr ? nullptr : &e->ric_event;
    }
    case 1: {
        auto* e = evFan2HourCounterReset_Create();
        return e == nullptr ? nullptr : &e->ric_event;
    }
    case 2: {
        auto* e = evFan3HourCounterReset_Create();
        return e == nullptr ? nullptr : &e->ric_event;
    }
    default: {
        auto* e = evFan4HourCounterReset_Create();
        return e == nullptr ? nullptr : &e->ric_event;
    }
    }
}

}  // namespace

CQR77FanHourCounter* CQR77FanHourCounter_Create(RiCTask* /*task*/) {
    return frameworkCreate(CQR77FanHourCounter_Init);
}

void CQR77FanHourCounter_Init(CQR77FanHourCounter* me) {
    frameworkTaskInitEx(&me->ric_task, "CQR77FanHourCounter", 0, 0, 0);
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kQR77FanHourCounterVtbl);
    std::memset(me->counter, 0, sizeof me->counter);
    me->rootState.store(eFanHourCounterNone);
    me->itsCErrorHandler = CErrorHandler_getInstance();
    me->itsCParameterManager = CParameterManager_getInstance();
    me->itsCLoggingManager = CLoggingManager_getInstance();
    // A failed read is reported and the loop goes on, so one bad parameter doesn't keep the other
    // fans from being restored.
    for (int fan = 0; fan < kFanCount; ++fan) {
        readCount(me, counterIndex(fan), &me->counter[fan]);
    }
    // a count lost from the SRAM segment comes back from its last full-hour backup
    for (int fan = 0; fan < kFanCount; ++fan) {
        // A count that is really 0 also comes here, which does no harm after a reset because the
        // backup is then 0 as well. A restored count lacks the ticks since its last backup.
        if (me->counter[fan] == 0) {
            readCount(me, backupIndex(fan), &me->counter[fan]);
        }
    }
    for (int fan = 0; fan < kFanCount; ++fan) {
        std::uint32_t backup = 0;
        // Only a warning: the count in use isn't changed. The place number tells the fan, so fan 2
        // reports the base place plus 2.
        if (readCount(me, backupIndex(fan), &backup) && backup > kFanPlausibleMinutes) {
            CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassWarning, kErrorSoftwareFault, 1,
                                      kFanPlaceImplausibleBackup + static_cast<std::uint32_t>(fan));
        }
    }
    CLoggingManager_logEvent(me->itsCLoggingManager, kFanHourCounterTraceCode, 0, 0);
}

void CQR77FanHourCounter_Cleanup(CQR77FanHourCounter* me) {
    // Event handling and the thread end first, as the handlers use the pointers cleared below.
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    me->itsCErrorHandler = nullptr;
    me->itsCLoggingManager = nullptr;
    me->itsCParameterManager = nullptr;
}

void CQR77FanHourCounter_Destroy(CQR77FanHourCounter* me) { frameworkDestroy(me, CQR77FanHourCounter_Cleanup); }

int CQR77FanHourCounter_startBehavior(CQR77FanHourCounter* me) {
    return me == nullptr ? 0 : frameworkStartOwnTask(&me->ric_reactive, &me->ric_task);
}

// One callback serves all the fans; it finds the fan from the parameter index.
void CQR77FanHourCounter_registerObservers(CQR77FanHourCounter* me) {
    for (int fan = 0; fan < kFanCount; ++fan) {
        CParameterManager_addPostWriteObserver(me->itsCParameterManager,
                                               static_cast<std::uint16_t>(kParamFanHourCounterReset + fan), me,
                                               CQR77FanHourCounter_callback_ParameterCatalog);
    }
}

// Runs in the call of the writer, so it only queues the reset and doesn't touch the counts. It
// returns 1 when the reset could not be queued, otherwise 0, even for an unknown index or a failed
// clearing.
int CQR77FanHourCounter_callback_ParameterCatalog(void* context, std::uint16_t index, std::uint8_t subindex,
                                                  void* value, AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CQR77FanHourCounter*>(context);
    if (index < kParamFanHourCounterReset || index >= kParamFanHourCounterReset + kFanCount) {
        CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassWarning, kErrorSoftwareFault, 1,
                                  kFanPlaceUnknownObserver);
        return 0;
    }
    std::uint8_t command;
    // Copies the single command byte, so nothing is assumed about the type behind the pointer.
    std::memcpy(&command, value, sizeof command);
    // Any other value is ignored. This also ends the matter should the clearing write below lead
    // back into this observer.
    if (command != kFanResetCommand) {
        return 0;
    }
    const int fan = index - kParamFanHourCounterReset;
    // The outcome is kept and looked at later, so the command is cleared even if the event was not
    // queued; the same command can then be written again.
    const bool queued = frameworkSendEvent(&me->ric_reactive, resetEvent(fan), me) == 1;
    const std::uint8_t cleared = 0;
    const int result = CParameterManager_setValueInternal(me->itsCParameterManager, index, subindex, &cleared, 1);
    if (result != 0) {
        // the reset goes on; the command's stale 1 is reported by itself
        std::printf("parameter 'resetCode' has any error %i\n", result);
        CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
    }
    if (!queued) {
        CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassWarning, kErrorSoftwareFault, 1,
                                  kFanPlaceResetNotQueued);
        return 1;
    }
    return 0;
}

// All the counts are saved before any backup is written. The backup follows the count and not the
// time since start: with a divisor of 60, going from 119 to 120 writes it and 121 does not.
void CQR77FanHourCounter_incrementCounters(CQR77FanHourCounter* me) {
    for (int fan = 0; fan < kFanCount; ++fan) {
        ++me->counter[fan];
        writeCount(me, counterIndex(fan), me->counter[fan]);
    }
    for (int fan = 0; fan < kFanCount; ++fan) {
        if (me->counter[fan] % kFanBackupMinutes == 0) {
            writeCount(me, backupIndex(fan), me->counter[fan]);
        }
    }
    // Armed after the writes, so the time they take is added to the interval between ticks.
    scheduleTick(me);
}

// The names count fans from 1, the arrays and indexes from 0.
void CQR77FanHourCounter_resetFan1Counter(CQR77FanHourCounter* me) { resetFan(me, 0); }
void CQR77FanHourCounter_resetFan2Counter(CQR77FanHourCounter* me) { resetFan(me, 1); }
void CQR77FanHourCounter_resetFan3Counter(CQR77FanHourCounter* me) { resetFan(me, 2); }
void CQR77FanHourCounter_resetFan4Counter(CQR77FanHourCounter* me) { resetFan(me, 3); }

// Reads the atomic state, so it may be asked from another thread; a null object is in no state and
// gives 0.
int CQR77FanHourCounter_isIn(const CQR77FanHourCounter* me, FanHourCounterState state) {
    return me != nullptr && me->rootState.load() == state ? 1 : 0;
}

CErrorHandler* CQR77FanHourCounter_getItsCErrorHandler(const CQR77FanHourCounter* me) {
    return me->itsCErrorHandler;
}
// Replaces the pointer and nothing more: the object doesn't own the handler, and its Cleanup just
// drops the reference. The same holds for the two setters below, and me must not be null in these
// accessors.
void CQR77FanHourCounter_setItsCErrorHandler(CQR77FanHourCounter* me, CErrorHandler* handler) {
    me->itsCErrorHandler = handler;
}
CLoggingManager* CQR77FanHourCounter_getItsCLoggingManager(const CQR77FanHourCounter* me) {
    return me->itsCLoggingManager;
}
void CQR77FanHourCounter_setItsCLoggingManager(CQR77FanHourCounter* me, CLoggingManager* manager) {
    me->itsCLoggingManager = manager;
}
CParameterManager* CQR77FanHourCounter_getItsCParameterManager(const CQR77FanHourCounter* me) {
    return me->itsCParameterManager;
}
void CQR77FanHourCounter_setItsCParameterManager(CQR77FanHourCounter* me, CParameterManager* manager) {
    me->itsCParameterManager = manager;
}
