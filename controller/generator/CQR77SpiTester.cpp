/*
 * Steps through a test sequence by timers alone: after a start delay it sets the interlock and RF
 * request bits, then switches RF on and off in turn by parameter writes, with a test alarm after a
 * set number of cycles. The dispatch function calls rfOn and rfOff, which change the control word
 * through writeParameter, and enterRfOn holds the test for the alarm. An observer registered in
 * Init and taken back in Cleanup keeps the copies of control mode and status current from the
 * writers' threads, so these are atomic. startBehavior has to follow Init to arm the first timer.
 */
#include "generator/CQR77SpiTester.h"

#include <cstdio>

#include "base/ErrorNumbers.h"
#include "framework/FrameworkActiveObject.h"
#include "generator/QR77SpiDefs.h"
#include "model/CParameterManager.h"
#include "system/errors/CErrorHandler.h"

namespace {

// Observed in this order.
constexpr std::uint16_t kObservedParameters[] = {kParamSpiControlMode,  kParamSpiStatus,
                                                 kParamSpiActualValuePI, kParamSpiNominalValuePI,
                                                 kParamSpiActualValuePR, kParamSpiNominalValuePR};

constexpr int kSelectorInterlock = 0;
constexpr int kSelectorRf = 1;

void schedule(CQR77SpiTester* me, long ms, int id) {
    frameworkScheduleTimeout(me->ric_reactive.task, ms, id, &me->ric_reactive);
}
void cancel(CQR77SpiTester* me, int id) { frameworkCancelTimeout(me->ric_reactive.task, id, &me->ric_reactive); }

// The result is dropped, so a refused nominal value does not stop the sequence.
void writeNominal(CQR77SpiTester* me, std::uint16_t index, std::uint16_t value) {
    CParameterManager_setValue(me->itsCParameterManager, index, 1, &value, sizeof value);
}

// The nominal values go first, so that the RF request is written with them already in place.
void rfOn(CQR77SpiTester* me) {
    writeNominal(me, kParamSpiNominalValuePI, kSpiTesterNominalPI);
    writeNominal(me, kParamSpiNominalValuePR, kSpiTesterNominalPR);
    CQR77SpiTester_writeParameter(me, kParamSpiControlMode, kSelectorRf, 1);
}

// As in rfOn, the nominal values are written before the request bit. The interlock request stays
// as it is, so the next on step need not set it again.
void rfOff(CQR77SpiTester* me) {
    writeNominal(me, kParamSpiNominalValuePI, 0);
    writeNominal(me, kParamSpiNominalValuePR, 0);
    CQR77SpiTester_writeParameter(me, kParamSpiControlMode, kSelectorRf, 0);
}

// RfOn with its timer; its completion transition (the fifth cycle) at once.
void enterRfOn(CQR77SpiTester* me) {
    me->rootState.store(eSpiTesterRfOn);
    schedule(me, kSpiTesterStepMs, kSpiTesterRfOnTimeoutId);
    // The count rises at the end of each on step, so it reaches 5 with the fifth and this test
    // holds on the sixth entry. With the 4000 ms delay and 1000 ms steps that is 4000 + 5 * 2000 =
    // 14000 ms after the start, processing time left out.
    if (me->cycleCount.load() == kSpiTesterCyclesPerAlarm) {
        // Takes back the timer armed just above, because the nested enterRfOn arms one with the
        // same id.
        cancel(me, kSpiTesterRfOnTimeoutId);
        // Has to be cleared before the nested call: with 0 the test above fails there, so the
        // nesting ends after one level.
        me->cycleCount.store(0);
        CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorSpiTesterCycle,
                                  kSpiTesterAlarmValue, kSpiTesterAlarmSource);
        rfOn(me);
        enterRfOn(me);
    }
}

int qr77SpiTesterDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CQR77SpiTester*>(owner);
    // The sequence moves on by timers alone; other events change nothing.
    if (id != RiC_TIMEOUT_EVENT_ID) {
        return eventNotConsumed;
    }
    const int timeoutId = frameworkCurrentTimeoutId(&me->ric_reactive);
    switch (me->rootState.load()) {
    case eSpiTesterWaiting:
        if (timeoutId != kSpiTesterStartTimeoutId) {
            return eventNotConsumed;
        }
        // From here on, ClosingInterlock and SwitchingRfOn are passed within this one dispatch and
        // without a timer, so another thread asking getState can see them only for a moment.
        CQR77SpiTester_writeParameter(me, kParamSpiControlMode, kSelectorInterlock, 1);
        me->rootState.store(eSpiTesterClosingInterlock);
        // completion: the RF-on request
        CQR77SpiTester_writeParameter(me, kParamSpiControlMode, kSelectorRf, 1);
        me->rootState.store(eSpiTesterSwitchingRfOn);
        // completion: RF on with its nominal values
        rfOn(me);
        enterRfOn(me);
        return eventConsumed;
    case eSpiTesterRfOn:
        // An expiry that belongs to another step is turned away, so it can neither count a cycle
        // nor switch RF off early.
        if (timeoutId != kSpiTesterRfOnTimeoutId) {
            return eventNotConsumed;
        }
        // Counted when the on step ends, while the alarm test waits for the off step to pass as
        // well. getCycleCount therefore shows 5 during the fifth off step and 0 once the alarm is
        // raised.
        me->cycleCount.fetch_add(1);
        rfOff(me);
        me->rootState.store(eSpiTesterRfOff);
        schedule(me, kSpiTesterStepMs, kSpiTesterRfOffTimeoutId);
        return eventConsumed;
    case eSpiTesterRfOff:
        if (timeoutId != kSpiTesterRfOffTimeoutId) {
            return eventNotConsumed;
        }
        rfOn(me);
        enterRfOn(me);
        return eventConsumed;
    default:
        return eventNotConsumed;
    }
}

void qr77SpiTesterInitialTransition(void* owner) {
    auto* me = static_cast<CQR77SpiTester*>(owner);
    schedule(me, kSpiTesterStartDelayMs, kSpiTesterStartTimeoutId);
    me->rootState.store(eSpiTesterWaiting);
}

const RiCReactiveVtbl kQR77SpiTesterVtbl =
    frameworkReactiveTable<qr77SpiTesterDispatchEvent, qr77SpiTesterInitialTransition, CQR77SpiTester_Destroy,
                           CQR77SpiTester_Cleanup>;

}  // namespace

CQR77SpiTester* CQR77SpiTester_Create(void* /*unused*/, CErrorHandler* errorHandler,
                                      CParameterManager* parameterManager, RiCTask* task) {
    return frameworkCreate(CQR77SpiTester_Init, errorHandler, parameterManager, task);
}

void CQR77SpiTester_Init(CQR77SpiTester* me, CErrorHandler* errorHandler, CParameterManager* parameterManager,
                         RiCTask* task) {
    frameworkReactiveInit(&me->ric_reactive, me, task, &kQR77SpiTesterVtbl);
    // The relations and the cleared copies must be in place before the loop below: a callback may
    // come from another thread as soon as the first observer is registered, and it uses the
    // parameter manager and stores into the copies.
    me->itsCErrorHandler = errorHandler;
    me->itsCParameterManager = parameterManager;
    me->controlMode.store(0);
    me->status.store(0);
    me->cycleCount.store(0);
    me->rootState.store(eSpiTesterNone);
    for (std::uint16_t index : kObservedParameters) {
        CParameterManager_addPostWriteObserver(parameterManager, index, me, CQR77SpiTester_callback_ParameterCatalog);
    }
}

void CQR77SpiTester_Cleanup(CQR77SpiTester* me) {
    // The pointer is null once a Cleanup has run, and the removal is then skipped. Observers go
    // first because their callback uses the pointer cleared below; index, context and function are
    // the ones given at registration.
    if (me->itsCParameterManager != nullptr) {
        for (std::uint16_t index : kObservedParameters) {
            CParameterManager_removePostWriteObserver(me->itsCParameterManager, index, me,
                                                      CQR77SpiTester_callback_ParameterCatalog);
        }
    }
    frameworkReactiveCleanup(&me->ric_reactive);
    me->itsCErrorHandler = nullptr;
    me->itsCParameterManager = nullptr;
}

void CQR77SpiTester_Destroy(CQR77SpiTester* me) { frameworkDestroy(me, CQR77SpiTester_Cleanup); }

int CQR77SpiTester_startBehavior(CQR77SpiTester* me) {
    return me == nullptr ? 0 : frameworkStartBehavior(&me->ric_reactive);
}

// The value handed over is ignored and the parameter read again, so the copy takes what the
// parameter manager holds at that moment as a full 16-bit word.
int CQR77SpiTester_callback_ParameterCatalog(void* context, std::uint16_t index, std::uint8_t /*subindex*/,
                                             void* /*value*/, AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CQR77SpiTester*>(context);
    std::uint16_t value = 0;
    switch (index) {
    case kParamSpiControlMode:
    case kParamSpiStatus:
        // When the read fails, the copy keeps its last value.
        if (CParameterManager_getValueInternal(me->itsCParameterManager, index, 1, &value, sizeof value) == 0) {
            (index == kParamSpiControlMode ? me->controlMode : me->status).store(value);
        }
        return 0;
    case kParamSpiActualValuePI:
    case kParamSpiNominalValuePI:
    case kParamSpiActualValuePR:
    case kParamSpiNominalValuePR:
        CParameterManager_getValueInternal(me->itsCParameterManager, index, 1, &value, sizeof value);
        return 0;
    default:
        // Init registers just the six indices handled above, so only a call or registration made
        // elsewhere gets here.
        std::printf("%s(%d)%s:\n\tUnknown parameter Id: %lu\n", "CQR77SpiTester", __LINE__,
                    "CQR77SpiTester_callback_ParameterCatalog", static_cast<unsigned long>(index));
        std::fflush(stdout);
        return 0;
    }
}

int CQR77SpiTester_writeParameter(CQR77SpiTester* me, std::uint16_t index, int selector, int bitValue) {
    std::atomic<std::uint16_t>* copy = nullptr;
    if (index == kParamSpiControlMode) {
        copy = &me->controlMode;
    } else if (index == kParamSpiStatus) {
        copy = &me->status;
    } else {
        std::printf("%s(%d)%s:\n\tUnknown parameter Id: %d\n", "CQR77SpiTester", __LINE__, "writeParameter",
                    static_cast<int>(index));
        return 0;
    }
    // Starting from the copy means that a read which fails without touching value leaves the last
    // known word as the base for the change.
    std::uint16_t value = copy->load();
    const int read = CParameterManager_getValue(me->itsCParameterManager, index, 1, &value, sizeof value);
    std::uint16_t bit = 0;
    if (selector == kSelectorInterlock) {
        bit = kSpiCloseInterlockRequest;  // bit 8 of 5102 and of 5105
    } else if (selector == kSelectorRf) {
        bit = kSpiRfOnRequest;            // bit 2 of 5102 and of 5105
    }
    if (bit != 0) {
        // Only the chosen bit changes. With a bit of 0x0004, 0x0100 becomes 0x0104 for bitValue 1,
        // and 0x0104 goes back to 0x0100 for 0; a bitValue of 2 counts as 0, since its lowest bit
        // is clear.
        value = static_cast<std::uint16_t>((bitValue & 1) != 0 ? (value | bit) : (value & ~bit));
    }
    // Stored before the write, because the post-write observer may refresh the same copy during
    // the call; a store afterwards could put an older word over the newer one.
    copy->store(value);
    const int written = CParameterManager_setValue(me->itsCParameterManager, index, 1, &value, sizeof value);
    if (written != 0) {
        return written;
    }
    return read;
}

// None is the answer for a null tester as well as for one that has not been started.
QR77SpiTesterState CQR77SpiTester_getState(const CQR77SpiTester* me) {
    return me == nullptr ? eSpiTesterNone : static_cast<QR77SpiTesterState>(me->rootState.load());
}

std::int32_t CQR77SpiTester_getCycleCount(const CQR77SpiTester* me) {
    return me == nullptr ? 0 : me->cycleCount.load();
}
