/*
 * Simulates the board's interlock and RF output. A write to the control mode or the status word is
 * turned into events, and these move two state regions, one for the interlock and one for RF,
 * which answer by setting or clearing their own bit in the status word. The post-write observer
 * just reads the value back and queues; the regions change later, when the events are dispatched.
 * A per-thread flag keeps the tester's own writes out of this loop. Observers are registered by
 * Init, but events have no effect until the regions have been entered.
 */
#include "generator/CQR77SafeModeTester.h"

#include <cstdio>

#include "base/ErrorNumbers.h"
#include "framework/FrameworkActiveObject.h"
#include "generator/GeneratorEvents.h"
#include "generator/QR77SafeModeDefs.h"
#include "generator/QR77SpiDefs.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "system/errors/CErrorHandler.h"

namespace {

// Set while this thread writes a parameter for the tester: the tester's own
// writes do not come back to it as events.
thread_local bool tWritingForTester = false;

template <typename Event>
void queue(CQR77SafeModeTester* me, Event* event) {
    // A null event is passed on as null, because taking the address of its ric_event member would
    // dereference it.
    frameworkSendEvent(&me->ric_reactive, event == nullptr ? nullptr : &event->ric_event, me);
}

std::uint16_t bitOf(int selector) {
    switch (selector) {
    case eTesterBitInterlock:
        return kSpiCloseInterlockRequest;  // the same bit 8 in 5102 and 5105
    case eTesterBitRf:
        return kSpiRfOnRequest;            // the same bit 2 in 5102 and 5105
    default:
        return 0;
    }
}

// Changes one bit and keeps the others. Just the lowest bit of bitValue counts, so 1 sets and 0
// clears; an unknown selector returns the value unchanged.
std::uint16_t withBit(std::uint16_t value, int selector, int bitValue) {
    const std::uint16_t bit = bitOf(selector);
    if (bit == 0) {
        return value;
    }
    return static_cast<std::uint16_t>((bitValue & 1) != 0 ? (value | bit) : (value & ~bit));
}

// Entering the regions: the interlock region first, then the RF region.
void enterSimulating(CQR77SafeModeTester* me) {
    // Clears both bits in the status word, so that it agrees with the open and off states entered
    // here whatever it held before.
    CQR77SafeModeTester_writeParameter(me, kParamSpiStatus, eTesterBitInterlock, 0);
    me->interlockState.store(eSimInterlockOpen);
    CQR77SafeModeTester_writeParameter(me, kParamSpiStatus, eTesterBitRf, 0);
    me->rfState.store(eSimRfOff);
}

// Reacts to a change only: a close request while already closed is not consumed and causes no
// write, so a control mode repeated with the same bits leaves the status word alone.
int dispatchInterlock(CQR77SafeModeTester* me, std::int16_t id) {
    if (me->interlockState.load() == eSimInterlockOpen && id == evTesterInterlockClose_id) {
        CQR77SafeModeTester_writeParameter(me, kParamSpiStatus, eTesterBitInterlock, 1);
        me->interlockState.store(eSimInterlockClosed);
        return eventConsumed;
    }
    if (me->interlockState.load() == eSimInterlockClosed && id == evTesterInterlockOpen_id) {
        CQR77SafeModeTester_writeParameter(me, kParamSpiStatus, eTesterBitInterlock, 0);
        me->interlockState.store(eSimInterlockOpen);
        return eventConsumed;
    }
    return eventNotConsumed;
}

int dispatchRf(CQR77SafeModeTester* me, std::int16_t id) {
    // An opening interlock takes RF down too, so RF does not stay on behind an open interlock even
    // when no evTesterMainsOff arrives.
    if (me->rfState.load() == eSimRfOn && (id == evTesterInterlockOpen_id || id == evTesterMainsOff_id)) {
        CQR77SafeModeTester_writeParameter(me, kParamSpiStatus, eTesterBitRf, 0);
        me->rfState.store(eSimRfOff);
        return eventConsumed;
    }
    // RF comes on only if the interlock is closed at the moment the event is dispatched. The
    // request is not remembered: one that comes too early is dropped, and RF needs a new
    // evTesterMainsOn.
    if (me->rfState.load() == eSimRfOff && id == evTesterMainsOn_id &&
        me->interlockState.load() == eSimInterlockClosed) {
        CQR77SafeModeTester_writeParameter(me, kParamSpiStatus, eTesterBitRf, 1);
        me->rfState.store(eSimRfOn);
        return eventConsumed;
    }
    return eventNotConsumed;
}

int qr77SafeModeTesterDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CQR77SafeModeTester*>(owner);
    // Not entered yet: events queued between Init and the start are left unconsumed, since only
    // enterSimulating leaves this state.
    if (me->interlockState.load() == eSimInterlockNone) {
        return eventNotConsumed;
    }
    // Both regions must see every event, hence two separate calls and no short-circuit. With the
    // interlock closed and RF on, one evTesterInterlockOpen first clears the interlock bit, then
    // the RF bit.
    const int interlock = dispatchInterlock(me, id);
    const int rf = dispatchRf(me, id);
    if (interlock == eventConsumed || rf == eventConsumed) {
        return eventConsumed;
    }
    // Neither region handles this event, so it gets here from any state. Both regions are left,
    // the alarm is reported, and the simulation starts again with interlock open and RF off.
    if (id == evSafeModeTesterError_id) {
        me->interlockState.store(eSimInterlockNone);
        me->rfState.store(eSimRfNone);
        CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorSafeModeTesterFault,
                                  kSafeModeTesterFaultValue, kSafeModeTesterFaultSource);
        enterSimulating(me);
        return eventConsumed;
    }
    return eventNotConsumed;
}

const RiCReactiveVtbl kQR77SafeModeTesterVtbl =
    frameworkReactiveTable<qr77SafeModeTesterDispatchEvent, enterSimulating, CQR77SafeModeTester_Destroy,
                           CQR77SafeModeTester_Cleanup>;

// Reads a 16-bit parameter at level 9 (the observer holds its lock).
int readInternal(CQR77SafeModeTester* me, std::uint16_t index, std::atomic<std::uint16_t>* copy) {
    std::uint16_t value = 0;
    const int result = CParameterManager_getValueInternal(me->itsCParameterManager, index, 1, &value, sizeof value);
    if (result == 0) {
        copy->store(value);
    }
    return result;
}

}  // namespace

CQR77SafeModeTester* CQR77SafeModeTester_Create(void* /*owner*/, CErrorHandler* errorHandler,
                                                CParameterManager* parameterManager, RiCTask* task) {
    return frameworkCreate(CQR77SafeModeTester_Init, errorHandler, parameterManager, task);
}

void CQR77SafeModeTester_Init(CQR77SafeModeTester* me, CErrorHandler* errorHandler,
                              CParameterManager* parameterManager, RiCTask* task) {
    frameworkReactiveInit(&me->ric_reactive, me, task, &kQR77SafeModeTesterVtbl);
    me->itsCErrorHandler = errorHandler;
    me->itsCParameterManager = parameterManager;
    // Copies and states get their start values before the observers are registered, because a
    // write from another thread may call the observer from then on.
    me->controlMode.store(0);
    me->status.store(0);
    me->interlockState.store(eSimInterlockNone);
    me->rfState.store(eSimRfNone);
    CParameterManager_addPostWriteObserver(parameterManager, kParamSpiControlMode, me,
                                           CQR77SafeModeTester_callback_ParameterCatalog);
    CParameterManager_addPostWriteObserver(parameterManager, kParamSpiStatus, me,
                                           CQR77SafeModeTester_callback_ParameterCatalog);
}

void CQR77SafeModeTester_Cleanup(CQR77SafeModeTester* me) {
    // The observers are taken back before the reactive part is cleaned up, as a callback queues
    // into it. The pointers are cleared last, so a repeated call skips the removal.
    if (me->itsCParameterManager != nullptr) {
        CParameterManager_removePostWriteObserver(me->itsCParameterManager, kParamSpiControlMode, me,
                                                  CQR77SafeModeTester_callback_ParameterCatalog);
        CParameterManager_removePostWriteObserver(me->itsCParameterManager, kParamSpiStatus, me,
                                                  CQR77SafeModeTester_callback_ParameterCatalog);
    }
    frameworkReactiveCleanup(&me->ric_reactive);
    me->itsCErrorHandler = nullptr;
    me->itsCParameterManager = nullptr;
}

void CQR77SafeModeTester_Destroy(CQR77SafeModeTester* me) { frameworkDestroy(me, CQR77SafeModeTester_Cleanup); }

int CQR77SafeModeTester_startBehavior(CQR77SafeModeTester* me) {
    return me == nullptr ? 0 : frameworkStartBehavior(&me->ric_reactive);
}

// Uses the value read back from the parameter manager, not the one passed in. Each accepted write
// queues two events, one for RF and one for the interlock, even if nothing changed; the regions
// sort out which matter. A failed read is reported and queues nothing.
int CQR77SafeModeTester_callback_ParameterCatalog(void* context, std::uint16_t index, std::uint8_t /*subindex*/,
                                                  void* /*value*/, AccessLevel /*level*/,
                                                  std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CQR77SafeModeTester*>(context);
    if (tWritingForTester && (index == kParamSpiControlMode || index == kParamSpiStatus)) {
        return 0;  // its own write: the state already shows it
    }
    if (index == kParamSpiControlMode) {
        const int result = readInternal(me, kParamSpiControlMode, &me->controlMode);
        if (result != 0) {
            CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
            return 0;
        }
        const std::uint16_t control = me->controlMode.load();
        // RF is queued before the interlock. When both bits are cleared, RF goes off first and the
        // interlock opens after it. When both are set while the interlock is open, evTesterMainsOn
        // is dropped, the interlock then closes, and RF comes on with a later write.
        if ((control & kSpiRfOnRequest) != 0) {
            queue(me, evTesterMainsOn_Create());
        } else {
            queue(me, evTesterMainsOff_Create());
        }
        if ((control & kSpiCloseInterlockRequest) != 0) {
            queue(me, evTesterInterlockClose_Create());
        } else {
            queue(me, evTesterInterlockOpen_Create());
        }
        return 0;
    }
    // A status word written by someone else steers the simulation in the same way, so the regions
    // follow it.
    if (index == kParamSpiStatus) {
        const int result = readInternal(me, kParamSpiStatus, &me->status);
        if (result != 0) {
            CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
            return 0;
        }
        const std::uint16_t status = me->status.load();
        if ((status & kSpiStatusRfOn) == 0) {
            queue(me, evTesterMainsOff_Create());
        } else {
            queue(me, evTesterMainsOn_Create());
        }
        if ((status & kSpiStatusInterlockClosed) == 0) {
            queue(me, evTesterInterlockOpen_Create());
        } else {
            queue(me, evTesterInterlockClose_Create());
        }
        return 0;
    }
    std::printf("%s(%d)%s:\n\tUnknown parameter Id: %lu\n", "CQR77SafeModeTester", __LINE__,
                "CQR77SafeModeTester_callback_ParameterCatalog", static_cast<unsigned long>(index));
    std::fflush(stdout);
    return 0;
}

int CQR77SafeModeTester_writeParameter(CQR77SafeModeTester* me, std::uint16_t index, int selector, int bitValue) {
    std::atomic<std::uint16_t>* copy = nullptr;
    if (index == kParamSpiControlMode) {
        copy = &me->controlMode;
    } else if (index == kParamSpiStatus) {
        copy = &me->status;
    } else {
        std::printf("%s(%d)%s:\n\tUnknown parameter Id: %d\n", "CQR77SafeModeTester", __LINE__, "writeParameter",
                    static_cast<int>(index));
        std::fflush(stdout);
        return 0;
    }
    std::uint16_t value = copy->load();
    // Starts from the current parameter value, so that bits set by others survive the change of
    // one bit. If the read fails nothing is written, and the error code is returned for the status
    // word only.
    int result = CParameterManager_getValue(me->itsCParameterManager, index, 1, &value, sizeof value);
    if (result != 0) {
        CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
        return index == kParamSpiStatus ? result : 0;
    }
    value = withBit(value, selector, bitValue);
    // The observer ignores this write and will not refresh the copy, so it is done here.
    copy->store(value);
    // Set just around the write, during which the observer is called in this thread. Writes from
    // other threads at the same time still become events, since the flag is per thread.
    tWritingForTester = true;
    result = CParameterManager_setValue(me->itsCParameterManager, index, 1, &value, sizeof value);
    tWritingForTester = false;
    if (result != 0) {
        CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
        return result;
    }
    return 0;
}

// May be called from any thread, but the two states are stored one after the other: while an
// opening is being handled, a reader can briefly see the interlock open and RF still on.
QR77SafeModeTesterInterlockState CQR77SafeModeTester_getInterlockState(const CQR77SafeModeTester* me) {
    return me == nullptr ? eSimInterlockNone : static_cast<QR77SafeModeTesterInterlockState>(me->interlockState.load());
}

QR77SafeModeTesterRfState CQR77SafeModeTester_getRfState(const CQR77SafeModeTester* me) {
    return me == nullptr ? eSimRfNone : static_cast<QR77SafeModeTesterRfState>(me->rfState.load());
}
