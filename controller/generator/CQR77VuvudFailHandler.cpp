/*
 * Runs a small statechart that tells a short dip of the supply from a lasting power failure. The
 * interrupt callback queues an event; the dispatcher then reports the failure to the start-up
 * object and polls the line with a timer that is set anew for each poll. Every poll leaves and
 * re-enters VuvudFailOn, and each entry asks for a null transition that compares the poll count
 * with the limit. The two atomic flags are shared with the interrupt device's thread, while
 * pollCount is changed on the statechart's task. startBehavior has to run first, because its
 * initial transition opens the devices.
 */
#include "generator/CQR77VuvudFailHandler.h"

#include <cstdio>
#include <cstdlib>
#include <unistd.h>

#include "adapter/CAdapter.h"
#include "adapter/OHardware.h"
#include "base/ModelEvents.h"
#include "framework/FrameworkActiveObject.h"
#include "framework/FrameworkMemory.h"
#include "generator/GeneratorEvents.h"
#include "generator/GeneratorSupportDefs.h"
#include "model/CParameterManager.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"
#include "system/startup/CSystemStartup.h"

namespace {

constexpr AdapterFd kQR77VuvudFailHandlerNoFd = -1;

// Scheduling and cancelling have to name the same task, so both go through this one choice.
RiCTask* ownTask(CQR77VuvudFailHandler* me) {
    return me->ric_reactive.task != nullptr ? me->ric_reactive.task : frameworkMainTask();
}

void warn(CQR77VuvudFailHandler* me, std::uint32_t place) {
    CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassWarning, kErrorSoftwareFault, kSoftwareFaultValue,
                              place);
}

template <typename Event>
void sendSelf(CQR77VuvudFailHandler* me, Event* event) {
    if (event != nullptr) {
        frameworkSendEvent(&me->ric_reactive, &event->ric_event, me);
    }
}

void cancelPoll(CQR77VuvudFailHandler* me) {
    frameworkCancelTimeout(ownTask(me), kVuvudFailPollTimeoutId, &me->ric_reactive);
}

// Entering VuvudFailOn: the poll timer, and the completion transition pending.
void enterOn(CQR77VuvudFailHandler* me) {
    me->rootState.store(eVuvudFailOn);
    frameworkScheduleTimeout(ownTask(me), kVuvudFailPollMs, kVuvudFailPollTimeoutId, &me->ric_reactive);
    // The null event is offered after each entry, so the limit is tested once per poll. Below the
    // limit dispatchOn does not consume it and the state waits for its timer.
    frameworkNullTransitionPending(&me->ric_reactive);
}

// Undoes both halves of enterOn. Each way out of dispatchOn that changes or re-enters the state
// calls it first, so no poll timer outlives the state.
void leaveOn(CQR77VuvudFailHandler* me) {
    cancelPoll(me);
    frameworkNullTransitionTaken(&me->ric_reactive);
}

void printLine(const char* text) {
    std::printf("%s\n", text);
    // Flushed at once, so the line is out even when standard output is a buffered pipe or file.
    std::fflush(stdout);
}

int dispatchOn(CQR77VuvudFailHandler* me, std::int16_t id) {
    if (id == RiC_NULL_EVENT_ID) {
        // Entries with a count of 0, 1 or 2 stay here; the entry after the third counted poll goes
        // on to the shutdown. At 1 ms a poll that is about 3 ms after the failure began.
        if (me->pollCount != kVuvudFailPollsToShutDown) {
            return eventNotConsumed;
        }
        leaveOn(me);
        printLine("VuvudFail_ShutDown detected!!!");
        me->rootState.store(eVuvudFailShutDown);
        return eventConsumed;
    }
    if (id == evVuvudFailOff_id) {
        leaveOn(me);
        printLine("VuvudFail_OFF detected!!!");
        CSystemStartup_unreportVuvudFail(me->itsCSystemStartup);
        // re-armed: the next interrupt is the next power failure
        me->vuvudOffDetected.store(0);
        // Cleared after vuvudOffDetected, since from here the callback may queue a new failure.
        // That event waits for this same task and so meets the state VuvudFailOff set below.
        me->vuvudOnReceived.store(0);
        me->rootState.store(eVuvudFailOff);
        return eventConsumed;
    }
    if (id == RiC_TIMEOUT_EVENT_ID && frameworkCurrentTimeoutId(&me->ric_reactive) == kVuvudFailPollTimeoutId) {
        leaveOn(me);
        // Counted before the read, so the status line printed by the read shows the number of this
        // poll.
        ++me->pollCount;
        if (CQR77VuvudFailHandler_readVuvudFailLine(me) < 0 && me->vuvudOffDetected.load() == 0) {
            --me->pollCount;  // an unread line tells nothing
        }
        // Entering again sets the timer for the next poll and has the new count tested.
        enterOn(me);
        return eventConsumed;
    }
    return eventNotConsumed;
}

int vuvudDispatch(void* owner, std::int16_t id) {
    auto* me = static_cast<CQR77VuvudFailHandler*>(owner);
    switch (me->rootState.load()) {
    case eVuvudFailOff:
        if (id != evVuvudFailOn_id) {
            return eventNotConsumed;
        }
        printLine("VuvudFail_ON detected!!!");
        CSystemStartup_signalVuvudFail(me->itsCSystemStartup);
        // Must precede enterOn: a count of 2 left by a withdrawn failure would otherwise reach the
        // shutdown after a single poll.
        me->pollCount = 0;
        enterOn(me);
        return eventConsumed;
    case eVuvudFailOn:
        return dispatchOn(me, id);
    default:
        return eventNotConsumed;  // VuvudFailShutDown is final
    }
}

void vuvudInitial(void* owner) {
    auto* me = static_cast<CQR77VuvudFailHandler*>(owner);
    CQR77VuvudFailHandler_openDevices(me);
    me->rootState.store(eVuvudFailOff);
}

const RiCReactiveVtbl kVuvudVtbl =
    frameworkReactiveTable<vuvudDispatch, vuvudInitial, CQR77VuvudFailHandler_Destroy, CQR77VuvudFailHandler_Cleanup>;

}  // namespace

CQR77VuvudFailHandler* CQR77VuvudFailHandler_Create(RiCTask* task) {
    auto* me = static_cast<CQR77VuvudFailHandler*>(frameworkAlloc(sizeof(CQR77VuvudFailHandler)));
    if (me != nullptr) {
        CQR77VuvudFailHandler_Init(me, task);
        frameworkSetStatusFlag(&me->ric_reactive, 1);
    }
    return me;
}

void CQR77VuvudFailHandler_Init(CQR77VuvudFailHandler* me, RiCTask* task) {
    frameworkReactiveInit(&me->ric_reactive, me, task, &kVuvudVtbl);
    me->pollCount = 0;
    // These zeros do not mean open devices. Cleanup closes descriptors only when itsCAdapter is
    // set, and that pointer is not set here: it is null from the zero-filled memory of Create
    // until openDevices stores it.
    me->vuvudFailFd = 0;
    me->vuvudFailLineFd = 0;
    me->vuvudOffDetected.store(0);
    me->vuvudOnReceived.store(0);
    me->rootState.store(eVuvudFailNone);
    me->itsCErrorHandler = CErrorHandler_getInstance();
    me->itsCParameterManager = CParameterManager_getInstance();
    me->itsCSystemStartup = CSystemStartup_getInstance();
    me->itsCLoggingManager = CLoggingManager_getInstance();
}

void CQR77VuvudFailHandler_Cleanup(CQR77VuvudFailHandler* me) {
    // Unbound before the devices are closed, so that no poll uses a closed descriptor.
    frameworkReactiveCleanup(&me->ric_reactive);
    if (me->itsCAdapter != nullptr) {
        // close waits for a running callback; none is made afterwards
        if (me->vuvudFailFd >= 0) {
            CAdapter_close(me->itsCAdapter, me->vuvudFailFd);
        }
        if (me->vuvudFailLineFd >= 0) {
            CAdapter_close(me->itsCAdapter, me->vuvudFailLineFd);
        }
    }
    me->vuvudFailFd = kQR77VuvudFailHandlerNoFd;
    me->vuvudFailLineFd = kQR77VuvudFailHandlerNoFd;
    me->itsCAdapter = nullptr;
    me->itsCErrorHandler = nullptr;
    me->itsCParameterManager = nullptr;
    me->itsCSystemStartup = nullptr;
    me->itsCLoggingManager = nullptr;
}

void CQR77VuvudFailHandler_Destroy(CQR77VuvudFailHandler* me) {
    if (me == nullptr) {
        return;
    }
    printLine("BYE BYE...!!!");
    OHardware_destroyAdapter();
    printLine("exiting...!!!");
    std::exit(0);
}

int CQR77VuvudFailHandler_startBehavior(CQR77VuvudFailHandler* me) {
    return me == nullptr ? 0 : frameworkStartBehavior(&me->ric_reactive);
}

void CQR77VuvudFailHandler_openDevices(CQR77VuvudFailHandler* me) {
    CAdapter* adapter = OHardware_getAdapter();
    if (adapter == nullptr) {
        warn(me, ePlaceNoAdapter);
        return;
    }
    me->itsCAdapter = adapter;
    // From here the callback can run in the device's thread, even before the line below is open;
    // it only queues an event for the statechart.
    me->vuvudFailFd = CAdapter_open(adapter, kHwVuvudFail, "", CQR77VuvudFailHandler_receiveCallback, me);
    if (me->vuvudFailFd == kQR77VuvudFailHandlerNoFd) {
        warn(me, ePlacePowerFailDevice);
    }
    me->vuvudFailLineFd = CAdapter_open(adapter, kHwGpio207, kVuvudFailLineAddress, nullptr, nullptr);
    if (me->vuvudFailLineFd == kQR77VuvudFailHandlerNoFd) {
        warn(me, ePlacePowerFailDevice);
    }
}

int CQR77VuvudFailHandler_receiveCallback(void* handler, void* data, int /*length*/) {
    // The callback owns the buffer and frees it before any test, so every path releases it.
    frameworkFree(data);
    auto* me = static_cast<CQR77VuvudFailHandler*>(handler);
    // The exchange tests and sets in one step: of several interrupts only the first sees 0.
    // dispatchOn sets it back to 0 when the failure is withdrawn.
    if (me != nullptr && me->vuvudOnReceived.exchange(1) == 0) {
        sendSelf(me, evVuvudFailOn_Create());
    }
    return 0;
}

int CQR77VuvudFailHandler_readVuvudFailLine(CQR77VuvudFailHandler* me) {
    // Refusing further reads once '1' was seen keeps evVuvudFailOff to one per failure.
    if (me->vuvudOffDetected.load() != 0 || me->itsCAdapter == nullptr || me->vuvudFailLineFd == kQR77VuvudFailHandlerNoFd) {
        return -1;
    }
    char level = 0;
    // Back to offset 0, because each poll reads the same single character again.
    if (CAdapter_lseek(me->itsCAdapter, me->vuvudFailLineFd, 0, SEEK_SET) < 0 ||
        CAdapter_read(me->itsCAdapter, me->vuvudFailLineFd, &level, 1) != 1 || (level != '0' && level != '1')) {
        return -1;
    }
    // The level is printed as its character code: 48 for '0', 49 for '1'.
    std::printf("\nStatus of VuvudFailLine: %u,     Count: %i\n\n", static_cast<unsigned>(level), me->pollCount);
    std::fflush(stdout);
    if (level == '1') {
        me->vuvudOffDetected.store(1);
        sendSelf(me, evVuvudFailOff_Create());
        return 1;
    }
    return 0;
}

QR77VuvudFailState CQR77VuvudFailHandler_getState(const CQR77VuvudFailHandler* me) {
    return static_cast<QR77VuvudFailState>(me->rootState.load());
}
