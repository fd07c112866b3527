/*
 * Keeps the log-on state of one interface: which access level is in force, how long it lasts and
 * which reference code the next log-on must answer. A caller sets the requested level and the
 * access code, then enterAccessCode evaluates them, changes the state and draws a fresh reference
 * code. Levels 4 and 5, and level 3 when it has a time-out, fall back to the default level through
 * a framework time-out that arrives in sessionDispatch. The session's mutex guards the state,
 * while the level and the reference code are atomics that readers fetch without it. No log-on is
 * evaluated before startBehavior has run.
 */
#include "interfaces/CAccessLevelSession.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "framework/FrameworkActiveObject.h"
#include "interfaces/CAccessCodeCalculator.h"
#include "interfaces/InterfaceDefs.h"
#include "model/CParameterManager.h"
#include "system/logging/CLoggingManager.h"
#include "system/services/OSystemServicesPackage.h"

namespace {

using Lock = std::lock_guard<std::mutex>;

// --- helpers; every one runs with the session's mutex held --------------------------

// The related parameter manager, else the package's if it exists (a
// session never makes one).
CParameterManager* parameterManager(CAccessLevelSession* me) {
    if (me->itsCParameterManager != nullptr) {
        return me->itsCParameterManager;
    }
    return static_cast<CParameterManager*>(packageSingletonGet(eSlotParameterManager));
}

// Records the level last requested, which need not be the level in force.
void logEvent(CAccessLevelSession* me, std::uint32_t code) {
    CLoggingManager_logEvent(me->itsCLoggingManager, code, me->interfaceId, me->requestedLevel);
}

// Maps a state to the time-out that runs in it; 0 means the state has none. The ids also index
// dueMs.
int timeoutOf(int state) {
    switch (state) {
    case eSessionLevel3Timed:
        return kSessionTimeoutLevel3;
    case eSessionLevel4:
        return kSessionTimeoutLevel4;
    case eSessionLevel5:
        return kSessionTimeoutLevel5;
    default:
        return 0;
    }
}

// The due time is noted as well as armed, so dispatchTimeout can tell a current time-out from a
// stale one.
void schedule(CAccessLevelSession* me, int timeoutId, long delayMs) {
    me->dueMs[timeoutId] = frameworkNowMs() + static_cast<std::uint64_t>(delayMs);
    frameworkScheduleTimeout(me->ric_reactive.task, delayMs, timeoutId, &me->ric_reactive);
}

// Zero in dueMs means that nothing is pending, so a time-out that is already queued is ignored
// when it arrives.
void cancel(CAccessLevelSession* me, int timeoutId) {
    me->dueMs[timeoutId] = 0;
    frameworkCancelTimeout(me->ric_reactive.task, timeoutId, &me->ric_reactive);
}

// Must run before the state is changed, because the time-out to cancel is found from the old
// state.
void leaveState(CAccessLevelSession* me) {
    const int timeoutId = timeoutOf(me->state);
    if (timeoutId != 0) {
        cancel(me, timeoutId);
    }
}

// The only place where state and published level change together. The release store pairs with the
// acquire load in getAccessLevel.
void enter(CAccessLevelSession* me, int state, int level) {
    me->state = state;
    me->accessLevel.store(level, std::memory_order_release);
}

// level3Timeout is in seconds: 90 arms a time-out of 90000 ms, while 0 selects the untimed state,
// in which level 3 does not expire.
void enterLevel3(CAccessLevelSession* me) {
    if (me->level3Timeout != 0) {
        enter(me, eSessionLevel3Timed, 3);
        schedule(me, kSessionTimeoutLevel3, static_cast<long>(me->level3Timeout) * 1000L);
    } else {
        enter(me, eSessionLevel3Untimed, 3);
    }
}

// Does not cancel a running time-out, so the caller must have left the old state or know that none
// is pending. Whatever is not 1 to 4 ends in level 5, therefore only checked levels may be passed
// in.
void enterLevel(CAccessLevelSession* me, int level) {
    switch (level) {
    case 1:
        enter(me, eSessionLevel1, 1);
        break;
    case 2:
        enter(me, eSessionLevel2, 2);
        break;
    case 3:
        enterLevel3(me);
        break;
    case 4:
        enter(me, eSessionLevel4, 4);
        schedule(me, kSessionTimeoutLevel4, kLevel4And5TimeoutMs);
        break;
    default:
        enter(me, eSessionLevel5, 5);
        schedule(me, kSessionTimeoutLevel5, kLevel4And5TimeoutMs);
        break;
    }
}

// Level 1 needs a successful read of exactly 1. With no parameter manager, a failed read or any
// other value, the session starts at level 2.
void enterDefaultLevel(CAccessLevelSession* me) {
    std::uint8_t startAsOperator = 0;
    CParameterManager* manager = parameterManager(me);
    const int result = manager == nullptr ? 1
                                          : CParameterManager_getValue(manager, kParamStartAsOperator, 1,
                                                                       &startAsOperator, sizeof startAsOperator);
    enterLevel(me, result == 0 && startAsOperator == 1 ? 1 : 2);
}

// Relies on the order of the state enum: states from eSessionLevel1 upwards take part in log-ons.
bool isActive(const CAccessLevelSession* me) { return me->state >= eSessionLevel1; }

// The password is read anew for each log-on, so a changed parameter counts at once. If it cannot
// be read, the log-on is refused.
bool passwordMatches(CAccessLevelSession* me) {
    std::uint16_t password = 0;
    CParameterManager* manager = parameterManager(me);
    if (manager == nullptr ||
        CParameterManager_getValueInternal(manager, kParamUserPassword, 1, &password, sizeof password) != 0) {
        return false;
    }
    return password == me->accessCode;
}

// Level 2 compares with the stored password and ignores the reference code; levels 3 to 5 ask the
// calculator, whose checks refuse when it is null.
bool codeAccepted(CAccessLevelSession* me, int level) {
    CAccessCodeCalculator* calculator = me->itsCAccessCodeCalculator;
    // Relaxed order is enough here, because the reference code is written only under the mutex
    // that the caller holds.
    const std::uint16_t reference = me->referenceCode.load(std::memory_order_relaxed);
    switch (level) {
    case 2:
        return passwordMatches(me);
    case 3:
        return CAccessCodeCalculator_checkLevel3Code(calculator, reference, me->accessCode) == 0;
    case 4:
        return CAccessCodeCalculator_checkLevel4Code(calculator, reference, me->accessCode) == 0;
    case 5:
        return CAccessCodeCalculator_checkLevel5Code(calculator, reference, me->accessCode) == 0;
    default:
        return false;
    }
}

// Passes the present code along so that the new one is sure to differ from it.
void drawReferenceCode(CAccessLevelSession* me) {
    const std::uint16_t previous = me->referenceCode.load(std::memory_order_relaxed);
    me->referenceCode.store(CAccessCodeCalculator_newChallenge(me->itsCAccessCodeCalculator, previous),
                            std::memory_order_release);
}

// The first refusals only count. From kLogOnRefusalsBeforeLock on, each further one starts a lock
// from now and doubles its length up to kLogOnLongestLockMs: after 4000 ms come 8000 ms, if the
// limit allows. The count is not reset when a lock runs out, so the next refusal locks again at
// once.
void countRefusal(CAccessLevelSession* me, std::uint64_t now) {
    ++me->refusalsInRow;
    if (me->refusalsInRow < kLogOnRefusalsBeforeLock) {
        return;
    }
    me->lockMs = me->lockMs == 0 ? kLogOnFirstLockMs : std::min(me->lockMs * 2, kLogOnLongestLockMs);
    me->lockedUntilMs = now + me->lockMs;
}

// Decides first, then leaves the old state, then enters the new one. A refused log-on also ends
// the level held so far and returns to the default level.
void evaluate(CAccessLevelSession* me) {
    const int level = me->requestedLevel;
    const std::uint64_t now = frameworkNowMs();
    // Only these levels can be locked or add to the refusals. The lowest level needs no code, and
    // a level outside the range is refused without being counted.
    const bool levelWithSecret = level >= kSessionPasswordLevel && level <= kSessionHighestLevel;
    bool accepted = level == kSessionLowestLevel;
    if (levelWithSecret) {
        // While a lock runs the code is not checked at all, so a right one is refused too, and
        // that refusal is counted and lengthens the lock.
        accepted = now >= me->lockedUntilMs && codeAccepted(me, level);
    }
    // Cancels the old level's time-out; otherwise it would stay armed beside the new state.
    leaveState(me);
    if (accepted) {
        logEvent(me, kEventLogOnAccepted);
        enterLevel(me, level);
        // Choosing the lowest level leaves the count and the lock as they are, so it cannot be
        // used to reset them.
        if (levelWithSecret) {
            me->refusalsInRow = 0;
            me->lockMs = 0;
            me->lockedUntilMs = 0;
        }
    } else {
        logEvent(me, kEventLogOnRefused);
        enterDefaultLevel(me);
        if (levelWithSecret) {
            countRefusal(me, now);
        }
    }
    // A code works once: the next evaluation needs the next challenge.
    drawReferenceCode(me);
}

// Gives a timed level its full time again; states without a time-out are left alone.
void restartTimeout(CAccessLevelSession* me) {
    switch (me->state) {
    case eSessionLevel3Timed:
        cancel(me, kSessionTimeoutLevel3);
        schedule(me, kSessionTimeoutLevel3, static_cast<long>(me->level3Timeout) * 1000L);
        break;
    case eSessionLevel4:
    // Entering the same level again arms the full time-out, so the old one has to be cancelled
    // first.
    case eSessionLevel5: {
        const int timeoutId = timeoutOf(me->state);
        cancel(me, timeoutId);
        enterLevel(me, me->state == eSessionLevel4 ? 4 : 5);
        break;
    }
    default:
        break;
    }
}

// Falls back to the default level when the time-out belongs to the present state and is really
// due. One from a state that has been left does not match timeoutOf and is not consumed.
int dispatchTimeout(CAccessLevelSession* me, int timeoutId) {
    if (timeoutId <= 0 || timeoutId != timeoutOf(me->state)) {
        return eventNotConsumed;
    }
    // A time-out that was already on its way when a retrigger moved it is stale.
    if (me->dueMs[timeoutId] == 0 || frameworkNowMs() < me->dueMs[timeoutId]) {
        return eventNotConsumed;
    }
    // Marks the time-out as used up; it has fired, so there is nothing to cancel in the framework.
    me->dueMs[timeoutId] = 0;
    // Only the end of level 3 is logged; levels 4 and 5 fall back without an entry.
    if (timeoutId == kSessionTimeoutLevel3) {
        logEvent(me, kEventLevel3FellBack);
    }
    enterDefaultLevel(me);
    return eventConsumed;
}

// Entry point for framework events, of which only time-outs matter. It takes the mutex itself,
// unlike the helpers above.
int sessionDispatch(void* owner, std::int16_t eventId) {
    auto* me = static_cast<CAccessLevelSession*>(owner);
    if (eventId != RiC_TIMEOUT_EVENT_ID) {
        return eventNotConsumed;
    }
    const int timeoutId = frameworkCurrentTimeoutId(&me->ric_reactive);
    Lock lock(me->mutex);
    return dispatchTimeout(me, timeoutId);
}

// Does nothing, because the first state is entered by startBehavior and not by the framework's
// initial transition.
void sessionInitial(void* /*owner*/) {}
const RiCReactiveVtbl kSessionVtbl =
    frameworkReactiveTable<sessionDispatch, sessionInitial, CAccessLevelSession_Destroy, CAccessLevelSession_Cleanup,
                           frameworkFreeConstructed<CAccessLevelSession>>;

}  // namespace

// Returns null when memory or the framework part cannot be had. The session then still waits in
// eSessionNotStarted for startBehavior.
CAccessLevelSession* CAccessLevelSession_Create(std::int32_t interfaceId, const std::uint8_t* interfaceName,
                                                RiCTask* task) {
    void* memory = frameworkAlloc(sizeof(CAccessLevelSession));
    if (memory == nullptr) {
        return nullptr;
    }
    auto* me = new (memory) CAccessLevelSession();
    if (CAccessLevelSession_Init(me, interfaceId, interfaceName, task) == 0) {
        // Init failed at its first step, before any link was set, so the object is freed without
        // Cleanup.
        frameworkFreeConstructed<CAccessLevelSession>(me);
        return nullptr;
    }
    frameworkSetStatusFlag(&me->ric_reactive, 1);
    return me;
}

int CAccessLevelSession_Init(CAccessLevelSession* me, std::int32_t interfaceId, const std::uint8_t* interfaceName,
                             RiCTask* task) {
    // Comes first, so a failure returns 0 before any session field is written.
    if (frameworkReactiveInit(&me->ric_reactive, me, task, &kSessionVtbl) != 1) {
        return 0;
    }
    Lock lock(me->mutex);
    me->accessLevel.store(kSessionLowestLevel);
    me->accessCode = 0;
    me->interfaceId = interfaceId;
    std::memset(me->interfaceName, 0, sizeof me->interfaceName);
    if (interfaceName != nullptr) {
        // Copies the full size of the field whatever the name's length, so a caller that passes a
        // name must provide at least that many bytes.
        std::memcpy(me->interfaceName, interfaceName, sizeof me->interfaceName);
    }
    me->requestedLevel = kSessionLowestLevel;
    // 0 means that no reference code has been drawn yet, since newChallenge never returns 0.
    me->referenceCode.store(0);
    me->level3Timeout = kLevel3TimeoutSeconds;
    me->fixedLevel = 0;
    me->itsCAccessCodeCalculator = CAccessCodeCalculator_getInstance();
    me->itsCLoggingManager = CLoggingManager_getInstance();
    // Null makes parameterManager look up the package's manager on each use.
    me->itsCParameterManager = nullptr;
    me->state = eSessionNotStarted;
    me->refusalsInRow = 0;
    me->lockedUntilMs = 0;
    me->lockMs = 0;
    std::fill(std::begin(me->dueMs), std::end(me->dueMs), 0);
    return 1;
}

// The framework part is shut down before the links are cleared under the mutex.
void CAccessLevelSession_Cleanup(CAccessLevelSession* me) {
    frameworkReactiveCleanup(&me->ric_reactive);
    Lock lock(me->mutex);
    me->itsCAccessCodeCalculator = nullptr;
    me->itsCLoggingManager = nullptr;
    me->itsCParameterManager = nullptr;
}

void CAccessLevelSession_Destroy(CAccessLevelSession* me) {
    if (me == nullptr) {
        return;
    }
    CAccessLevelSession_Cleanup(me);
    frameworkFreeConstructed<CAccessLevelSession>(me);
}

// Only startBehavior reads the flag, so it has to be set before that call to have an effect.
// Values other than 0 and 1 are refused with 1.
int CAccessLevelSession_setFixedLevel(CAccessLevelSession* me, std::int32_t flag) {
    if (flag != 0 && flag != 1) {
        return 1;
    }
    Lock lock(me->mutex);
    me->fixedLevel = flag;
    return 0;
}

// Returns 1 on the first call and 0, without any change, on later ones.
int CAccessLevelSession_startBehavior(CAccessLevelSession* me) {
    Lock lock(me->mutex);
    if (me->state != eSessionNotStarted) {
        return 0;
    }
    // Drawn before the state changes, so an active session always has a reference code.
    drawReferenceCode(me);
    if (me->fixedLevel == 1) {
        // No time-out is armed here, and timeoutOf knows none for this state.
        enter(me, eSessionFixed, kSessionPasswordLevel);
    } else {
        enterDefaultLevel(me);
    }
    return 1;
}

// Takes no lock, so it does not wait for a log-on that is being evaluated.
int CAccessLevelSession_getAccessLevel(CAccessLevelSession* me) {
    return me->accessLevel.load(std::memory_order_acquire);
}

std::uint16_t CAccessLevelSession_getReferenceCode(CAccessLevelSession* me) {
    return me->referenceCode.load(std::memory_order_acquire);
}

// Only stores the wish. The range is checked by evaluate when enterAccessCode is called.
void CAccessLevelSession_setRequestedLevel(CAccessLevelSession* me, std::int32_t level) {
    Lock lock(me->mutex);
    me->requestedLevel = level;
}

// Keeps the low 16 bits: 0x12345 becomes 0x2345. Like the level, the code has no effect until
// enterAccessCode.
void CAccessLevelSession_setAccessCode(CAccessLevelSession* me, std::uint32_t code) {
    Lock lock(me->mutex);
    me->accessCode = static_cast<std::uint16_t>(code & 0xFFFFu);
}

// Also ends the present log-on: a raised level goes back to the default level and its time-out is
// cancelled. The refusal count and the lock stay.
void CAccessLevelSession_newReferenceCode(CAccessLevelSession* me) {
    Lock lock(me->mutex);
    if (!isActive(me)) {
        return;
    }
    leaveState(me);
    drawReferenceCode(me);
    enterDefaultLevel(me);
}

// Uses the level and code stored last, so both must be set before this call. It is ignored while
// the session is not active.
void CAccessLevelSession_enterAccessCode(CAccessLevelSession* me) {
    Lock lock(me->mutex);
    if (isActive(me)) {
        evaluate(me);
    }
}

// Needs no isActive test, because restartTimeout acts only on timed states.
void CAccessLevelSession_retrigger(CAccessLevelSession* me) {
    Lock lock(me->mutex);
    restartTimeout(me);
}

int CAccessLevelSession_getState(CAccessLevelSession* me) {
    Lock lock(me->mutex);
    return me->state;
}

CAccessCodeCalculator* CAccessLevelSession_getItsCAccessCodeCalculator(const CAccessLevelSession* me) {
    return me->itsCAccessCodeCalculator;
}

// Null is allowed: levels 3 to 5 are then refused, and reference codes still come from the
// system's random numbers.
void CAccessLevelSession_setItsCAccessCodeCalculator(CAccessLevelSession* me, CAccessCodeCalculator* calculator) {
    Lock lock(me->mutex);
    me->itsCAccessCodeCalculator = calculator;
}

CLoggingManager* CAccessLevelSession_getItsCLoggingManager(const CAccessLevelSession* me) {
    return me->itsCLoggingManager;
}

void CAccessLevelSession_setItsCLoggingManager(CAccessLevelSession* me, CLoggingManager* loggingManager) {
    Lock lock(me->mutex);
    me->itsCLoggingManager = loggingManager;
}

// A manager set here takes precedence over the package's; null goes back to the package's.
void CAccessLevelSession_setItsCParameterManager(CAccessLevelSession* me, CParameterManager* parameterManager) {
    Lock lock(me->mutex);
    me->itsCParameterManager = parameterManager;
}
