/*
 * Runs the DP cycles of the Profibus slave on a thread of its own and hands new master output to
 * the receive callback registered for the device's descriptor. Opening prepares the chip on the
 * caller's thread and then queues a start event; from there a small state machine on the worker's
 * thread runs one cycle for the start and one for each work event. A stop event ends this, and a
 * semaphore tells the waiting closer that it was taken. The device link must be set before
 * opening, because windows, module list, address and descriptor are read through it.
 */
#include "adapter/profibus/CProfiBusWork.h"

#include "adapter/core/AdapterPrint.h"
#include "adapter/profibus/CProfiBus.h"
#include "base/ModelEvents.h"
#include "adapter/profibus/Vpc3.h"
#include "framework/FrameworkActiveObject.h"

namespace {

void sendStart(CProfiBusWork* me) {
    evDevStart* start = evDevStart_Create();
    frameworkSendEvent(&me->reactive, start == nullptr ? nullptr : &start->ric_event, nullptr);
}

int dispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CProfiBusWork*>(owner);
    switch (id) {
    case evDevStart_id:
        // A start counts only from the stopped state, so a second one while running is refused and
        // causes no extra cycle.
        if (me->state != kProfiBusWorkStopped) {
            return eventNotConsumed;
        }
        CProfiBusWork_doWork(me);
        me->state = kProfiBusWorkRunning;
        return eventConsumed;
    case evDevDoWork_id:
        // Work events still queued when a stop is taken end here, so no cycle touches the chip
        // after the stop.
        if (me->state != kProfiBusWorkRunning) {
            return eventNotConsumed;
        }
        CProfiBusWork_doWork(me);
        return eventConsumed;
    case evDevStop_id:
        // taken in every state: a close waits for it
        me->state = kProfiBusWorkStopped;
        RiCOSSemaphore_signal(&me->stopDone);
        return eventConsumed;
    case evDevTerminate_id:
        me->state = kProfiBusWorkTerminated;
        frameworkSetTerminate(&me->reactive);
        return eventConsumed;
    default:
        return eventNotConsumed;
    }
}

// Leaves the terminated state set by Init; without this step the start event would be refused.
void initialTransition(void* owner) { static_cast<CProfiBusWork*>(owner)->state = kProfiBusWorkStopped; }

// No destroy: the device owns the worker and ends it with its own cleanup.
const RiCReactiveVtbl kVtbl =
    frameworkReactiveTable<dispatchEvent, initialTransition, nullptr, CProfiBusWork_Cleanup, nullptr>;

}  // namespace

CProfiBusWork* CProfiBusWork_Create(Cfd* table) {
    auto* me = static_cast<CProfiBusWork*>(frameworkAlloc(sizeof(CProfiBusWork)));
    if (me == nullptr) {
        return nullptr;
    }
    if (CProfiBusWork_Init(me, table) == 0) {
        frameworkFree(me);
        return nullptr;
    }
    return me;
}

int CProfiBusWork_Init(CProfiBusWork* me, Cfd* table) {
    me->itsCfd = table;
    me->itsCProfiBus = nullptr;
    me->state = kProfiBusWorkTerminated;
    if (RiCOSSemaphore_init(&me->stopDone, 0, 1) == 0) {
        return 0;
    }
    if (frameworkTaskInitEx(&me->task, "CProfiBusWork", 0, 0, 0) == 0) {
        RiCOSSemaphore_cleanup(&me->stopDone);
        return 0;
    }
    frameworkReactiveInit(&me->reactive, me, &me->task, &kVtbl);
    frameworkEventInit(&me->stopEvent, evDevStop_id, nullptr);
    // The stop event is embedded in the worker and reused for each close, so the framework must
    // not free it after dispatch.
    me->stopEvent.deleteAfterDispatch = 0;
    if (CProfiBusWork_startBehavior(me) != 1) {
        adapterPrint("%s: Error: CProfiBusWork_startBehavior() failed\n", "Init");
    }
    return 1;
}

void CProfiBusWork_Cleanup(CProfiBusWork* me) {
    // Teardown runs in the reverse order of Init, with the semaphore last because the stop handler
    // signals it.
    frameworkReactiveCleanup(&me->reactive);
    frameworkTaskCleanup(&me->task);
    RiCOSSemaphore_cleanup(&me->stopDone);
    me->itsCProfiBus = nullptr;
    me->itsCfd = nullptr;
}

void CProfiBusWork_Destroy(CProfiBusWork* me) { frameworkDestroy(me, CProfiBusWork_Cleanup); }

int CProfiBusWork_startBehavior(CProfiBusWork* me) {
    int started = frameworkStartBehavior(&me->reactive);
    if (started == 1) {
        frameworkTaskStart(&me->task);
    }
    return started;
}

int CProfiBusWork_open(CProfiBusWork* me) {
    CProfiBus* device = me->itsCProfiBus;
    if (device == nullptr) {
        return kAdapterError;
    }
    // The windows come first because the following steps work on the chip through them.
    Vpc3_setWindows(&device->chipWindow, &device->resetWindow);
    Vpc3_resetDataExchange();
    Vpc3_setModules(device->dpModulesPtr);
    std::uint8_t result =
        Vpc3_init(device->dpAddress, Vpc3_getConfigBuffer(), static_cast<std::uint16_t>(device->identNumber));
    if (result != kVpc3Ok) {
        // When the chip refuses the setup, neither the chip nor the state machine is started, so
        // the worker stays stopped.
        Vpc3_fatalError(kVpc3FatalFile, kVpc3FatalLineStart);
        return kAdapterError;
    }
    Vpc3_start();
    // Queued only after the chip has started, since handling this event runs the first cycle at
    // once.
    sendStart(me);
    return 0;
}

void CProfiBusWork_doWork(CProfiBusWork* me) {
    // Sampled before the cycle runs, so the delivery below depends on the flag as it stood on
    // entry.
    bool newOutput = (Vpc3_getFlags() & kVpc3FlagNewOutput) != 0;
    Vpc3_dpCycle();
    if (!newOutput) {
        return;
    }
    CProfiBus* device = CProfiBusWork_getItsCProfiBus(me);
    if (device == nullptr) {
        adapterPrint("%s: Error: CProfiBusWork_getItsCProfiBus failed\n", "CProfiBusWork_doWork");
        return;
    }
    FileOp* op = Cfd_getFileOp(me->itsCfd, device->fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", "CProfiBusWork_doWork");
        return;
    }
    // Held across the check and the call, so that code taking the same mutex cannot change the
    // callback or its instance in between.
    frameworkMutexLock(&op->mutex);
    // Output arriving while data exchange is not released is skipped without a message.
    if (Vpc3_getRelease() == 1) {
        if (op->callbackFkt != nullptr && op->callbackInstance != nullptr) {
            auto* data = static_cast<std::uint8_t*>(frameworkAlloc(kProfiBusDataSize));
            if (data == nullptr) {
                adapterPrint("%s: Error: malloc failed\n", "CProfiBusWork_doWork");
            } else {
                Vpc3_copyOutputs(data);
                // A result of 0 already means the block was taken; only a negative one leaves it
                // here to be freed.
                if (op->callbackFkt(op->callbackInstance, data, kProfiBusDataSize) < 0) {
                    adapterPrint("%s: Error: callback return -1\n", "CProfiBusWork_doWork");
                    frameworkFree(data);
                }
            }
        } else {
            adapterPrint("%s: Error: unable to call CallbackFkt\n", "CProfiBusWork_doWork");
        }
    }
    frameworkMutexUnlock(&op->mutex);
}

void CProfiBusWork_stop(CProfiBusWork* me) {
    // On the worker's own thread, waiting would deadlock, since that same thread would have to
    // dispatch the stop event; the state is set directly instead.
    if (frameworkIsOwnTask(&me->task)) {
        me->state = kProfiBusWorkStopped;
        return;
    }
    // Waits only if the event was accepted, as otherwise nothing would signal the semaphore.
    if (frameworkSendEvent(&me->reactive, &me->stopEvent, nullptr) == 1) {
        RiCOSSemaphore_wait(&me->stopDone, -1);
    }
}

CProfiBus* CProfiBusWork_getItsCProfiBus(const CProfiBusWork* me) { return me->itsCProfiBus; }
void CProfiBusWork_setItsCProfiBus(CProfiBusWork* me, CProfiBus* device) { me->itsCProfiBus = device; }
Cfd* CProfiBusWork_getItsCfd(const CProfiBusWork* me) { return me->itsCfd; }
