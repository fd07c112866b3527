/*
 * Runs the exchange with the board as a two-state statechart. The start event opens the device and
 * leads from Idle to Running, where each handled event cancels the timer, does its work and arms
 * the timer again. Requests are built from the pending values. The receive callback stores a
 * changed reply and queues an event, so checking and forwarding wait for a later dispatch instead
 * of running inside the write. The stored reply, the pending values and the failure counter have
 * no lock; they rely on being used on the link's thread. Observers have to be registered before
 * the start to hear the status.
 */
#include "generator/CQR77SpiLink.h"

#include <cstring>

#include "adapter/CAdapter.h"
#include "adapter/OHardware.h"
#include "base/ErrorNumbers.h"
#include "framework/FrameworkActiveObject.h"
#include "generator/CQR77ControlModeArbiter.h"
#include "generator/CQR77SpiSupervision.h"
#include "generator/GeneratorEvents.h"
#include "generator/QR77SpiDefs.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "system/errors/CErrorHandler.h"

namespace {

constexpr AdapterFd kQR77SpiLinkNoFd = -1;
constexpr char kNoAddress[] = "";

// evActualValuesReceived with the three words of one reply copied into it.
struct ActualValuesMessage {
    // Has to stay the first member, because destroyActualValues casts the event's address back to
    // the whole message.
    evActualValuesReceived event;
    std::uint16_t words[3];
};

// Releases the event and its three words together, as they share one allocation; the words
// therefore live exactly as long as the event that points to them.
void destroyActualValues(CModelEvent* event) {
    auto* message = reinterpret_cast<ActualValuesMessage*>(event);
    evActualValuesReceived_Cleanup(&message->event);
    frameworkFree(message);
}

void report(CQR77SpiLink* me, ErrorClass errorClass, std::uint32_t place) {
    CErrorHandler_reportError(me->itsCErrorHandler, errorClass, kErrorSoftwareFault, 1, place);
}

// The size handed over comes from the argument type, two bytes here and one in writeFlag, so the
// helper has to fit the parameter. A refused write is reported and then ignored, which keeps the
// exchange with the board going.
void writeWord(CQR77SpiLink* me, std::uint16_t index, std::uint16_t value) {
    const int result = CParameterManager_setValue(me->itsCParameterManager, index, 1, &value, sizeof value);
    if (result != 0) {
        CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
    }
}

void writeFlag(CQR77SpiLink* me, std::uint16_t index, std::uint8_t value) {
    const int result = CParameterManager_setValue(me->itsCParameterManager, index, 1, &value, sizeof value);
    if (result != 0) {
        CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
    }
}

template <typename Event>
int queue(RiCReactive* destination, Event* event, void* sender) {
    // The null test comes first because the address of a member must not be formed from a null
    // event.
    return frameworkSendEvent(destination, event == nullptr ? nullptr : &event->ric_event, sender);
}

// Events carry a pointer to the sender's variable, not a value, so this reads what the variable
// holds when the event is handled. If it goes from 5 to 7 while two events wait, both requests
// carry 7. The pointed-to variable has to outlive the event; a null pointer counts as 0.
std::uint16_t loadShared(const std::uint16_t* value) {
    return value == nullptr ? 0 : __atomic_load_n(value, __ATOMIC_ACQUIRE);
}

// Arms one timeout for the next periodic request. Callers in Running cancel the old timeout first,
// so two never run side by side and a steady flow of events keeps pushing the periodic request
// back.
void enterRunning(CQR77SpiLink* me) {
    me->rootState.store(eSpiLinkRunning);
    frameworkScheduleTimeout(&me->ric_task, kSpiRequestPeriodMs, kSpiLinkTimeoutId, &me->ric_reactive);
}

// Hands the three values over in one event, so the arbiter cannot see a status from one reply
// beside a PI from another. Without an arbiter or memory the values are dropped without a report,
// though they remain in the link's own fields.
void sendActualValues(CQR77SpiLink* me) {
    CQR77ControlModeArbiter* arbiter = me->itsCQR77ControlModeArbiter;
    if (arbiter == nullptr) {
        return;
    }
    auto* message = static_cast<ActualValuesMessage*>(frameworkAlloc(sizeof(ActualValuesMessage)));
    if (message == nullptr) {
        return;
    }
    message->words[0] = me->actualStatus;
    message->words[1] = me->actualPI;
    message->words[2] = me->actualPR;
    evActualValuesReceived_Init(&message->event, message->words);
    // Set before the send, because afterwards the message belongs to the receiving side and is not
    // touched here again.
    message->event.ric_event.destroy = destroyActualValues;
    frameworkSendEvent(&arbiter->ric_reactive, &message->event.ric_event, me);
}

// Idle accepts only the start event and Running does not accept it again, so the device is opened
// at most once through the statechart. Setpoint events that arrive in Idle are not consumed and
// their values are not kept; the start event brings its own.
int qr77SpiLinkDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CQR77SpiLink*>(owner);
    CModelEvent* event = frameworkCurrentEvent(&me->ric_reactive);
    switch (me->rootState.load()) {
    case eSpiLinkIdle:
        if (id == evSpiLinkStart_id) {
            auto* start = reinterpret_cast<evSpiLinkStart*>(event);
            CQR77SpiLink_open(me, loadShared(start->controlWord), loadShared(start->nominalPI),
                              loadShared(start->nominalPR));
            // Running is entered even when the opening failed; each later send then reports the
            // failed transfer.
            enterRunning(me);
            return eventConsumed;
        }
        return eventNotConsumed;
    case eSpiLinkRunning:
        switch (id) {
        case RiC_TIMEOUT_EVENT_ID:
            // Timeouts with another id are left unconsumed and do not disturb the request timer.
            if (frameworkCurrentTimeoutId(&me->ric_reactive) != kSpiLinkTimeoutId) {
                return eventNotConsumed;
            }
            frameworkCancelTimeout(&me->ric_task, kSpiLinkTimeoutId, &me->ric_reactive);
            CQR77SpiLink_sendFrame(me);
            enterRunning(me);
            return eventConsumed;
        case evSetControlWord_id:
            frameworkCancelTimeout(&me->ric_task, kSpiLinkTimeoutId, &me->ric_reactive);
            // Stored before the send so that this very request carries it; the other two pending
            // values go out again unchanged, since a request always holds all three.
            me->pendingControlWord = loadShared(reinterpret_cast<evSetControlWord*>(event)->controlWord);
            CQR77SpiLink_sendFrame(me);
            enterRunning(me);
            return eventConsumed;
        case evSetNominalPI_id:
            frameworkCancelTimeout(&me->ric_task, kSpiLinkTimeoutId, &me->ric_reactive);
            me->pendingNominalPI = loadShared(reinterpret_cast<evSetNominalPI*>(event)->nominalPI);
            CQR77SpiLink_sendFrame(me);
            enterRunning(me);
            return eventConsumed;
        case evSetNominalPR_id:
            frameworkCancelTimeout(&me->ric_task, kSpiLinkTimeoutId, &me->ric_reactive);
            me->pendingNominalPR = loadShared(reinterpret_cast<evSetNominalPR*>(event)->nominalPR);
            CQR77SpiLink_sendFrame(me);
            enterRunning(me);
            return eventConsumed;
        case evSpiFrameReceived_id:
            frameworkCancelTimeout(&me->ric_task, kSpiLinkTimeoutId, &me->ric_reactive);
            CQR77SpiLink_processFrame(me);
            enterRunning(me);
            return eventConsumed;
        default:
            return eventNotConsumed;
        }
    default:
        return eventNotConsumed;
    }
}

void qr77SpiLinkInitialTransition(void* owner) {
    auto* me = static_cast<CQR77SpiLink*>(owner);
    // The announcement comes before Idle is entered, so an observer that asks for the state during
    // its callback does not find Idle yet.
    CQR77SpiLink_notifyCallbacks(me, me->status);
    me->rootState.store(eSpiLinkIdle);
}

const RiCReactiveVtbl kQR77SpiLinkVtbl =
    frameworkReactiveTable<qr77SpiLinkDispatchEvent, qr77SpiLinkInitialTransition, CQR77SpiLink_Destroy,
                           CQR77SpiLink_Cleanup>;

}  // namespace

CQR77SpiLink* CQR77SpiLink_Create(void) {
    return frameworkCreate(CQR77SpiLink_Init);
}

void CQR77SpiLink_Init(CQR77SpiLink* me) {
    frameworkTaskInitEx(&me->ric_task, "CQR77SpiLink", 0, 0, 0);
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kQR77SpiLinkVtbl);
    frameworkListInit(&me->callbacks);
    me->fd = kQR77SpiLinkNoFd;
    me->failureCounter = 0;
    // Zeros are also the starting point of the comparison in the receive callback: an all-zero
    // first reply counts as unchanged and is neither checked nor counted as a failure.
    std::memset(me->lastReply.bytes, 0, sizeof me->lastReply.bytes);
    std::memset(me->requestFrame.bytes, 0, sizeof me->requestFrame.bytes);
    me->rootState.store(eSpiLinkNone);
    me->requestsSent.store(0);
    me->itsCAdapter = nullptr;
    me->itsCQR77ControlModeArbiter = nullptr;
    me->itsCErrorHandler = CErrorHandler_getInstance();
    me->itsCParameterManager = CParameterManager_getInstance();
    me->itsCQR77SpiSupervision = CQR77SpiSupervision_Create();
    // A missing supervision is not fatal: the status byte records it for the observers and the
    // receive callback tests the pointer before using it.
    if (me->itsCQR77SpiSupervision != nullptr) {
        CQR77SpiSupervision_startBehavior(me->itsCQR77SpiSupervision);
        me->pendingControlWord = 0;
        me->pendingNominalPI = 0;
        me->pendingNominalPR = 0;
        me->actualStatus = 0;
        me->actualPI = 0;
        me->actualPR = 0;
        me->status = kSpiStatusReady;
    } else {
        report(me, kErrorClassAlarm, eSpiPlaceCreateSupervision);
        me->status = kSpiStatusFailed;
    }
}

// The statechart and the task are shut down before the relations, the list and the device they use
// are taken away. The supervision pointer is deliberately left in place, so destroySupervision can
// still follow a Cleanup; before a Destroy it has to be called first, because the link's memory is
// then freed.
void CQR77SpiLink_Cleanup(CQR77SpiLink* me) {
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    CQR77SpiLink_setItsCQR77ControlModeArbiter(me, nullptr);
    CQR77ApplCallbackEntry_clearList(&me->callbacks);
    frameworkListCleanup(&me->callbacks);
    // The device goes with the link, so that a link made afterwards can open it.
    if (me->itsCAdapter != nullptr && me->fd != kQR77SpiLinkNoFd) {
        // Needs both the adapter and the descriptor, hence the close before the two fields are
        // reset. With the descriptor back at -1, a second Cleanup does not close the device again.
        CAdapter_close(me->itsCAdapter, me->fd);
    }
    me->fd = kQR77SpiLinkNoFd;
    me->itsCAdapter = nullptr;
    me->itsCErrorHandler = nullptr;
    me->itsCParameterManager = nullptr;
}

void CQR77SpiLink_Destroy(CQR77SpiLink* me) { frameworkDestroy(me, CQR77SpiLink_Cleanup); }

void CQR77SpiLink_destroySupervision(CQR77SpiLink* me) {
    if (me == nullptr) {
        return;
    }
    CQR77SpiSupervision* supervision = me->itsCQR77SpiSupervision;
    // Cleared before the destruction so that the link no longer holds a pointer to an object being
    // destroyed, and a second call passes null on.
    me->itsCQR77SpiSupervision = nullptr;
    CQR77SpiSupervision_Destroy(supervision);
}

int CQR77SpiLink_startBehavior(CQR77SpiLink* me) {
    return me == nullptr ? 0 : frameworkStartOwnTask(&me->ric_reactive, &me->ric_task);
}

int CQR77SpiLink_registerCallback(CQR77SpiLink* me, void* context, QR77ApplStatusCallback function) {
    if (me == nullptr) {
        return -1;
    }
    if (CQR77ApplCallbackEntry_addToList(&me->callbacks, context, function) != 0) {
        report(me, kErrorClassWarning, eSpiPlaceRegisterCallback);
        return -1;
    }
    return 0;
}

int CQR77SpiLink_notifyCallbacks(CQR77SpiLink* me, std::uint8_t status) {
    return me == nullptr ? 0 : CQR77ApplCallbackEntry_notifyList(&me->callbacks, status);
}

// Keeps the relation one to one. If link A holds arbiter X and link B is given X, A's reference
// becomes null, X points to B and B to X. The partner sides are changed through the one-sided
// setters, as the two-way ones would call each other back. Passing null dissolves the relation on
// both sides.
void CQR77SpiLink_setItsCQR77ControlModeArbiter(CQR77SpiLink* me, CQR77ControlModeArbiter* arbiter) {
    if (me == nullptr) {
        return;
    }
    if (me->itsCQR77ControlModeArbiter != nullptr && me->itsCQR77ControlModeArbiter != arbiter) {
        CQR77ControlModeArbiter__setItsCQR77SpiLink(me->itsCQR77ControlModeArbiter, nullptr);
    }
    if (arbiter != nullptr) {
        CQR77SpiLink* previous = CQR77ControlModeArbiter_getItsCQR77SpiLink(arbiter);
        if (previous != nullptr && previous != me) {
            CQR77SpiLink__setItsCQR77ControlModeArbiter(previous, nullptr);
        }
        CQR77ControlModeArbiter__setItsCQR77SpiLink(arbiter, me);
    }
    me->itsCQR77ControlModeArbiter = arbiter;
}

void CQR77SpiLink__setItsCQR77ControlModeArbiter(CQR77SpiLink* me, CQR77ControlModeArbiter* arbiter) {
    if (me != nullptr) {
        me->itsCQR77ControlModeArbiter = arbiter;
    }
}

CQR77ControlModeArbiter* CQR77SpiLink_getItsCQR77ControlModeArbiter(const CQR77SpiLink* me) {
    return me == nullptr ? nullptr : me->itsCQR77ControlModeArbiter;
}
CQR77SpiSupervision* CQR77SpiLink_getItsCQR77SpiSupervision(const CQR77SpiLink* me) {
    return me == nullptr ? nullptr : me->itsCQR77SpiSupervision;
}
CAdapter* CQR77SpiLink_getItsCAdapter(const CQR77SpiLink* me) { return me == nullptr ? nullptr : me->itsCAdapter; }
CErrorHandler* CQR77SpiLink_getItsCErrorHandler(const CQR77SpiLink* me) {
    return me == nullptr ? nullptr : me->itsCErrorHandler;
}
CParameterManager* CQR77SpiLink_getItsCParameterManager(const CQR77SpiLink* me) {
    return me == nullptr ? nullptr : me->itsCParameterManager;
}

// Runs inside CAdapter_write, while sendFrame is still waiting for its result, so it only stores
// and queues. The supervision is told about each valid reply, even one equal to the last; the
// check and the arbiter see only changes. A steady bad reply is therefore counted once, not every
// period.
int CQR77SpiLink_receiveCallback(void* link, void* data, int length) {
    auto* me = static_cast<CQR77SpiLink*>(link);
    // Only a reply the board can have sent shows that it is there: a
    // full-duplex transfer always brings bytes, zeros from an absent board too.
    if (me->itsCQR77SpiSupervision != nullptr && CQR77SpiFrame_isValidReply(data, length) == 1) {
        CQR77SpiSupervision_sendAlive(me->itsCQR77SpiSupervision, me);
    }
    // Without an arbiter nothing is stored, so the first reply after one is set is still compared
    // with the older contents.
    if (me->itsCQR77ControlModeArbiter != nullptr) {
        if (length != kSpiFrameLength) {
            report(me, kErrorClassWarning, eSpiPlaceReplyLength);
        } else if (std::memcmp(me->lastReply.bytes, data, kSpiFrameLength) != 0) {
            // The event carries no data; processFrame reads this buffer. If two different replies
            // arrive before the first event is handled, both events check the newer one.
            std::memcpy(me->lastReply.bytes, data, kSpiFrameLength);
            queue(&me->ric_reactive, evSpiFrameReceived_Create(), me);
        }
    }
    frameworkFree(data);
    return 0;
}

void CQR77SpiLink_open(CQR77SpiLink* me, std::uint16_t controlWord, std::uint16_t nominalPI,
                       std::uint16_t nominalPR) {
    // Taken before the adapter is fetched, so the values are in place for the first request even
    // if the opening fails.
    me->pendingControlWord = controlWord;
    me->pendingNominalPI = nominalPI;
    me->pendingNominalPR = nominalPR;
    me->itsCAdapter = OHardware_getAdapter();
    if (me->itsCAdapter == nullptr) {
        report(me, kErrorClassWarning, eSpiPlaceNoAdapter);
        return;
    }
    // The link passes itself as context, which comes back as the first argument of the receive
    // callback; it must therefore stay alive until the device is closed.
    me->fd = CAdapter_open(me->itsCAdapter, kHwQr77Dsp, kNoAddress, CQR77SpiLink_receiveCallback, me);
    if (me->fd == kQR77SpiLinkNoFd) {
        report(me, kErrorClassWarning, eSpiPlaceOpenDevice);
    }
}

// Does not wait for or judge the reply: 0 means only that the write was accepted. A device that
// was never opened takes the same path as a failed write, and the values stay pending for the next
// period.
int CQR77SpiLink_sendFrame(CQR77SpiLink* me) {
    CQR77SpiFrame_buildRequest(&me->requestFrame, me->pendingControlWord, me->pendingNominalPI,
                               me->pendingNominalPR);
    const int written = me->itsCAdapter == nullptr || me->fd == kQR77SpiLinkNoFd
                            ? -1
                            : CAdapter_write(me->itsCAdapter, me->fd, me->requestFrame.bytes, kSpiFrameLength);
    if (written < 0) {
        report(me, kErrorClassAlarm, eSpiPlaceWrite);
        return -1;
    }
    me->requestsSent.fetch_add(1);
    writeWord(me, kParamSpiMasterHeader, CQR77SpiFrame_getWord(&me->requestFrame, eSpiWordHeader));
    writeWord(me, kParamSpiMasterChecksum, CQR77SpiFrame_getWord(&me->requestFrame, eSpiWordCheck));
    return 0;
}

// Both words are published before they are judged, so a bad reply can be looked at in the
// parameters. The check word is tested first because a damaged frame's header means nothing; in
// that case the protocol flag keeps its earlier value.
int CQR77SpiLink_checkFrame(CQR77SpiLink* me) {
    const CQR77SpiFrame* reply = &me->lastReply;
    writeWord(me, kParamSpiSlaveChecksum, CQR77SpiFrame_getWord(reply, eSpiWordCheck));
    writeWord(me, kParamSpiSlaveHeader, CQR77SpiFrame_getWord(reply, eSpiWordHeader));
    if (CQR77SpiFrame_checkWordValid(reply) != 1) {
        report(me, kErrorClassWarning, eSpiPlaceCheckWord);
        writeFlag(me, kParamSpiChecksumError, 1);
        return -1;
    }
    writeFlag(me, kParamSpiChecksumError, 0);
    if (CQR77SpiFrame_getWord(reply, eSpiWordHeader) != kSpiReplyHeader) {
        report(me, kErrorClassWarning, eSpiPlaceHeader);
        writeFlag(me, kParamSpiProtocolError, 1);
        return -1;
    }
    writeFlag(me, kParamSpiProtocolError, 0);
    return 0;
}

// The counter is compared before it is raised, so with a tolerance of n the alarm comes on failure
// n + 2, and that failure resets the count to 0. Good replies do not lower it: failures add up
// even when good replies lie between them.
void CQR77SpiLink_processFrame(CQR77SpiLink* me) {
    if (CQR77SpiLink_checkFrame(me) != 0) {
        if (me->failureCounter > kSpiFailedChecksTolerated) {
            me->failureCounter = 0;
            report(me, kErrorClassAlarm, eSpiPlaceFailedChecks);
        } else {
            ++me->failureCounter;
        }
        return;
    }
    // Reached only after a passed check, so these fields hold the last good reply and a bad one
    // leaves them as they were.
    me->actualStatus = CQR77SpiFrame_getWord(&me->lastReply, eSpiWordControl);
    me->actualPI = CQR77SpiFrame_getWord(&me->lastReply, eSpiWordValuePI);
    me->actualPR = CQR77SpiFrame_getWord(&me->lastReply, eSpiWordValuePR);
    sendActualValues(me);
}

int CQR77SpiLink_isIn(const CQR77SpiLink* me, QR77SpiLinkState state) {
    return me != nullptr && me->rootState.load() == state ? 1 : 0;
}

AdapterFd CQR77SpiLink_getFd(const CQR77SpiLink* me) { return me == nullptr ? kQR77SpiLinkNoFd : me->fd; }
