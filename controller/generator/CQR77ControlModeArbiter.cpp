/*
 * Runs the generator's control parameters through one thread and turns them into a single control
 * word and two nominal values for the SPI link, then spreads the board's replies back over the
 * parameters. Init reads the starting values, and the initial transition registers the observers,
 * catches up on writes made in between, becomes Ready and starts the link. From then on an
 * observer call just queues an event, and the dispatcher re-reads the parameter, stores the result
 * in the arbiter's own fields and tells the link. The link is given addresses of those fields, so
 * the arbiter has to outlive the link's use of them.
 */
#include "generator/CQR77ControlModeArbiter.h"

#include <cstdio>

#include "base/ErrorNumbers.h"
#include "framework/FrameworkActiveObject.h"
#include "generator/CQR77SpiLink.h"
#include "generator/GeneratorEvents.h"
#include "generator/QR77SpiDefs.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "system/errors/CErrorHandler.h"

namespace {

// The class, number, 1 and place together identify the error, so a later withdrawal has to repeat
// the same four values.
void report(CQR77ControlModeArbiter* me, ErrorClass errorClass, std::uint32_t place) {
    CErrorHandler_reportError(me->itsCErrorHandler, errorClass, kErrorSoftwareFault, 1, place);
}

void accessError(CQR77ControlModeArbiter* me, int result) {
    CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
}

// Makes the generated event types fit the framework's send call. A failed creation gives a null
// event, which is passed on as null, because taking the address of ric_event through it would not
// be valid.
template <typename Event>
int qr77ControlModeArbiterQueue(RiCReactive* destination, Event* event, void* sender) {
    return frameworkSendEvent(destination, event == nullptr ? nullptr : &event->ric_event, sender);
}

// The release store pairs with an acquire load on the reading thread, so a reader gets a whole
// 16-bit value and also sees what was written before it.
void storeShared(std::uint16_t* field, std::uint16_t value) { __atomic_store_n(field, value, __ATOMIC_RELEASE); }

// One initial read at level 7 (2 bytes); prints and reports a failure.
bool initialRead(CQR77ControlModeArbiter* me, std::uint16_t index, const char* name, std::uint16_t* value) {
    const int result = CParameterManager_getValue(me->itsCParameterManager, index, 1, value, sizeof *value);
    if (result != 0) {
        std::printf("parameter '%s' has any error %i\n", name, result);
        accessError(me, result);
        return false;
    }
    return true;
}

// A read at level 9 when an event is handled; reported on failure.
bool readInternal(CQR77ControlModeArbiter* me, std::uint16_t index, std::uint16_t* value) {
    const int result = CParameterManager_getValueInternal(me->itsCParameterManager, index, 1, value, sizeof *value);
    if (result != 0) {
        accessError(me, result);
        return false;
    }
    return true;
}

// Merges the bits of one source into the control word, writes 5180 and
// hands the word to the link.
void changeSource(CQR77ControlModeArbiter* me, std::uint16_t index, std::uint16_t mask, std::uint16_t* bits) {
    // With a control word of 0x0401 and a logging command of 0x0008 (mask 0x0018), the old logging
    // bits are cleared and the new ones set: (0x0401 & ~0x0018) | 0x0008 = 0x0409. Bits outside
    // the mask in the parameter are dropped, so one source can't disturb another's bits. A failed
    // read leaves the word as it was.
    std::uint16_t value = 0;
    if (!readInternal(me, index, &value)) {
        return;
    }
    *bits = static_cast<std::uint16_t>(value & mask);
    const std::uint16_t word = static_cast<std::uint16_t>((me->controlWord & ~mask) | *bits);
    // Stored before the parameter write, so the field already holds the new word when the event
    // below points the link to it. If the write is refused the field keeps the new word, but no
    // event is sent.
    storeShared(&me->controlWord, word);
    const int result = CParameterManager_setValue(me->itsCParameterManager, kParamSpiControlModeTotal, 1, &word,
                                                  sizeof word);
    if (result != 0) {
        accessError(me, result);
        return;
    }
    if (me->itsCQR77SpiLink != nullptr) {
        // The event carries the address of the member and not of the local word, since the link
        // handles it later on its own thread, when this function has returned.
        qr77ControlModeArbiterQueue(&me->itsCQR77SpiLink->ric_reactive, evSetControlWord_Create(&me->controlWord), me);
    }
}

// Nominal values use all 16 bits and belong to one parameter each, so there is no mask and no
// merged parameter to write. The flag pi chooses just the event type; the caller must pass the
// field that matches it.
void changeNominal(CQR77ControlModeArbiter* me, std::uint16_t index, std::uint16_t* nominal, bool pi) {
    std::uint16_t value = 0;
    if (!readInternal(me, index, &value)) {
        return;
    }
    storeShared(nominal, value);
    if (me->itsCQR77SpiLink == nullptr) {
        return;
    }
    if (pi) {
        qr77ControlModeArbiterQueue(&me->itsCQR77SpiLink->ric_reactive, evSetNominalPI_Create(nominal), me);
    } else {
        qr77ControlModeArbiterQueue(&me->itsCQR77SpiLink->ric_reactive, evSetNominalPR_Create(nominal), me);
    }
}

// Writes a reply value when it differs from the value last written; the
// value counts as written only when the write succeeded. False when the
// write failed (reported).
bool writeWhenChanged(CQR77ControlModeArbiter* me, std::uint16_t index, std::uint16_t value, std::uint16_t* last) {
    // The last values start at 0 in Init, so a first reply of 0 counts as unchanged and causes no
    // write.
    if (value == *last) {
        return true;
    }
    const int result = CParameterManager_setValue(me->itsCParameterManager, index, 1, &value, sizeof value);
    // On failure *last keeps its old value, so the comparison at the top differs again with the
    // next reply and the write is repeated.
    if (result != 0) {
        accessError(me, result);
        return false;
    }
    *last = value;
    return true;
}

int qr77ControlModeArbiterDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CQR77ControlModeArbiter*>(owner);
    // Until the initial transition has stored Ready, events are turned away here, so no handler
    // runs on half-prepared state.
    if (me->rootState.load() != eArbiterReady) {
        return eventNotConsumed;
    }
    switch (id) {
    case evControlModeChanged_id:
        changeSource(me, kParamSpiControlMode, kSpiControlModeMask, &me->controlModeBits);
        return eventConsumed;
    case evControlModeLoggingCmdChanged_id:
        changeSource(me, kParamSpiLoggingCmd, kSpiLoggingCmdMask, &me->loggingCmdBits);
        return eventConsumed;
    case evControlModeSyncChanged_id:
        changeSource(me, kParamSpiSync, kSpiSyncMask, &me->syncBits);
        return eventConsumed;
    case evNominalValuePIChanged_id:
        changeNominal(me, kParamSpiNominalValuePI, &me->nominalPI, true);
        return eventConsumed;
    case evNominalValuePRChanged_id:
        changeNominal(me, kParamSpiNominalValuePR, &me->nominalPR, false);
        return eventConsumed;
    case evActualValuesReceived_id: {
        // The cast back to the full event type relies on ric_event being the start of the event.
        // The array holds the status word first, then the PI and the PR actual value; an event
        // without an array is consumed with no effect.
        auto* event = reinterpret_cast<evActualValuesReceived*>(frameworkCurrentEvent(&me->ric_reactive));
        if (event != nullptr && event->actualValues != nullptr) {
            CQR77ControlModeArbiter_updateActualValues(me, event->actualValues[0], event->actualValues[1],
                                                       event->actualValues[2]);
        }
        return eventConsumed;
    }
    default:
        return eventNotConsumed;
    }
}

// The parameters whose post-write observer the arbiter is, from its start
// until its Cleanup.
constexpr std::uint16_t kQR77ControlModeArbiterObservedParameters[] = {kParamSpiNominalValuePI, kParamSpiNominalValuePR,
                                                 kParamSpiControlMode, kParamSpiLoggingCmd, kParamSpiSync};

// A source written after the initial reads and before the observers were
// registered had nobody to tell: its value is read once more and, when it
// differs from what the arbiter holds, taken as the change it was. Else a
// logging start written meanwhile would never reach the board.
void catchUpOnUnobservedWrites(CQR77ControlModeArbiter* me) {
    struct Source {
        std::uint16_t index;
        std::uint16_t mask;
        std::uint16_t held;
    };
    // Each held value was masked when it was stored, so the fresh value has to be masked before
    // comparing. A logging command of 0x0108 gives 0x0108 & 0x0018 = 0x0008 and equals a held
    // 0x0008, so nothing is queued. The nominal values take 0xFFFF, which compares every bit.
    const Source sources[] = {{kParamSpiControlMode, kSpiControlModeMask, me->controlModeBits},
                              {kParamSpiLoggingCmd, kSpiLoggingCmdMask, me->loggingCmdBits},
                              {kParamSpiSync, kSpiSyncMask, me->syncBits},
                              {kParamSpiNominalValuePI, 0xFFFF, me->nominalPI},
                              {kParamSpiNominalValuePR, 0xFFFF, me->nominalPR}};
    for (const Source& source : sources) {
        std::uint16_t value = 0;
        // A write that falls between the registration and this read may queue its event twice. The
        // second one re-reads the same parameter and arrives at the same word, so the result does
        // not change.
        if (readInternal(me, source.index, &value) && (value & source.mask) != source.held) {
            // queues the change event as the observer does
            CQR77ControlModeArbiter_callback_ParameterCatalog(me, source.index, 1, nullptr, 0, 0);
        }
    }
}

void qr77ControlModeArbiterInitialTransition(void* owner) {
    auto* me = static_cast<CQR77ControlModeArbiter*>(owner);
    // The observers have to be in place before the catch-up reads. In the other order, a write
    // landing between the read and the registration would go unnoticed.
    for (std::uint16_t index : kQR77ControlModeArbiterObservedParameters) {
        CParameterManager_addPostWriteObserver(me->itsCParameterManager, index, me,
                                               CQR77ControlModeArbiter_callback_ParameterCatalog);
    }
    // After a failed initial read some held values are still the zeros from Init, so comparing
    // against them would say nothing about a change.
    if (me->status == kSpiStatusReady) {
        catchUpOnUnobservedWrites(me);
    }
    // Callbacks have to be registered before the start to hear this announcement. It comes before
    // the Ready state is stored, so a callback that asks isReady still gets 0.
    CQR77ControlModeArbiter_notifyCallbacks(me, me->status);
    me->rootState.store(eArbiterReady);
    // Without a link at this moment no start event is sent; startSpiLink can send it later, once
    // the relation is set.
    if (me->itsCQR77SpiLink != nullptr) {
        CQR77ControlModeArbiter_startSpiLink(me);
    }
}

const RiCReactiveVtbl kQR77ControlModeArbiterVtbl =
    frameworkReactiveTable<qr77ControlModeArbiterDispatchEvent, qr77ControlModeArbiterInitialTransition,
                           CQR77ControlModeArbiter_Destroy, CQR77ControlModeArbiter_Cleanup>;

}  // namespace

CQR77ControlModeArbiter* CQR77ControlModeArbiter_Create(void) {
    return frameworkCreate(CQR77ControlModeArbiter_Init);
}

void CQR77ControlModeArbiter_Init(CQR77ControlModeArbiter* me) {
    // The task comes first because the reactive part is bound to it in the next call.
    frameworkTaskInitEx(&me->ric_task, "CQR77ControlModeArbiter", 0, 0, 0);
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kQR77ControlModeArbiterVtbl);
    frameworkListInit(&me->callbacks);
    me->rootState.store(eArbiterNone);
    me->controlWord = 0;
    me->controlModeBits = 0;
    me->loggingCmdBits = 0;
    me->syncBits = 0;
    me->nominalPI = 0;
    me->nominalPR = 0;
    me->lastActualPI = 0;
    me->lastActualPR = 0;
    me->statusTotal = 0;
    me->lastStatusBits = 0;
    me->lastLoggingCmdCnf = 0;
    me->lastLoggingTriggered = 0;
    me->lastSyncCnf = 0;
    me->boardAlarm = 0;
    me->itsCQR77SpiLink = nullptr;
    me->itsCErrorHandler = CErrorHandler_getInstance();
    me->itsCParameterManager = CParameterManager_getInstance();

    // Failure is assumed up front, so each early return below leaves the right status without
    // setting it again.
    me->status = kSpiStatusFailed;
    std::uint16_t mode = 0;
    std::uint16_t logging = 0;
    std::uint16_t sync = 0;
    // The reads stop at the first failure. If the sync read fails, for instance, the mode and
    // logging bits are already kept, but the control word remains 0 because the merge comes after
    // it.
    if (!initialRead(me, kParamSpiControlMode, "controlModeProfibus", &mode)) {
        return;
    }
    me->controlModeBits = static_cast<std::uint16_t>(mode & kSpiControlModeMask);
    if (!initialRead(me, kParamSpiLoggingCmd, "controlModeLoggingCmd", &logging)) {
        return;
    }
    me->loggingCmdBits = static_cast<std::uint16_t>(logging & kSpiLoggingCmdMask);
    if (!initialRead(me, kParamSpiSync, "controlModeSync", &sync)) {
        return;
    }
    me->syncBits = static_cast<std::uint16_t>(sync & kSpiSyncMask);
    // Plain OR is enough as each part has been masked: 0x0003 | 0x0010 | 0x0400 = 0x0413.
    storeShared(&me->controlWord, static_cast<std::uint16_t>(me->controlModeBits | me->loggingCmdBits | me->syncBits));
    std::uint16_t value = 0;
    if (!initialRead(me, kParamSpiNominalValuePI, "nominalValuePI", &value)) {
        return;
    }
    storeShared(&me->nominalPI, value);
    if (!initialRead(me, kParamSpiNominalValuePR, "nominalValuePR", &value)) {
        return;
    }
    storeShared(&me->nominalPR, value);
    // Reached only when all five reads succeeded.
    me->status = kSpiStatusReady;
}

void CQR77ControlModeArbiter_Cleanup(CQR77ControlModeArbiter* me) {
    // First, so that no writer queues to the arbiter while its task goes.
    CQR77ControlModeArbiter_unregisterObservers(me);
    // The event handling and the thread end before the link, the callbacks and the manager
    // pointers go, since the handlers use them.
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    CQR77ControlModeArbiter_setItsCQR77SpiLink(me, nullptr);
    CQR77ApplCallbackEntry_clearList(&me->callbacks);
    frameworkListCleanup(&me->callbacks);
    // Cleared last, because removing the observers needs the parameter manager. With the pointer
    // null, a further unregisterObservers returns at once.
    me->itsCErrorHandler = nullptr;
    me->itsCParameterManager = nullptr;
}

void CQR77ControlModeArbiter_Destroy(CQR77ControlModeArbiter* me) {
    frameworkDestroy(me, CQR77ControlModeArbiter_Cleanup);
}

void CQR77ControlModeArbiter_unregisterObservers(CQR77ControlModeArbiter* me) {
    if (me == nullptr || me->itsCParameterManager == nullptr) {
        return;
    }
    // Walks the same table as the registration, so a parameter added there is both observed and
    // released. The function and the context have to match those given when registering.
    for (std::uint16_t index : kQR77ControlModeArbiterObservedParameters) {
        CParameterManager_removePostWriteObserver(me->itsCParameterManager, index, me,
                                                  CQR77ControlModeArbiter_callback_ParameterCatalog);
    }
}

int CQR77ControlModeArbiter_startBehavior(CQR77ControlModeArbiter* me) {
    return me == nullptr ? 0 : frameworkStartOwnTask(&me->ric_reactive, &me->ric_task);
}

int CQR77ControlModeArbiter_registerCallback(CQR77ControlModeArbiter* me, void* context,
                                             QR77ApplStatusCallback function) {
    // There is nothing to report to here, as the error handler is reached through me.
    if (me == nullptr) {
        return -1;
    }
    if (CQR77ApplCallbackEntry_addToList(&me->callbacks, context, function) != 0) {
        report(me, kErrorClassWarning, eSpiPlaceRegisterCallback);
        return -1;
    }
    return 0;
}

int CQR77ControlModeArbiter_notifyCallbacks(CQR77ControlModeArbiter* me, std::uint8_t status) {
    return me == nullptr ? 0 : CQR77ApplCallbackEntry_notifyList(&me->callbacks, status);
}

void CQR77ControlModeArbiter_setItsCQR77SpiLink(CQR77ControlModeArbiter* me, CQR77SpiLink* link) {
    if (me == nullptr) {
        return;
    }
    // A new link is set through the link's own setter, which takes care of both sides. Only the
    // removal is done here.
    if (link != nullptr) {
        CQR77SpiLink_setItsCQR77ControlModeArbiter(link, me);
        return;
    }
    // The partner's side is cleared through its one-sided setter while the pointer is still known;
    // its two-way setter could lead back here.
    if (me->itsCQR77SpiLink != nullptr) {
        CQR77SpiLink__setItsCQR77ControlModeArbiter(me->itsCQR77SpiLink, nullptr);
    }
    me->itsCQR77SpiLink = nullptr;
}

void CQR77ControlModeArbiter__setItsCQR77SpiLink(CQR77ControlModeArbiter* me, CQR77SpiLink* link) {
    if (me != nullptr) {
        me->itsCQR77SpiLink = link;
    }
}

CQR77SpiLink* CQR77ControlModeArbiter_getItsCQR77SpiLink(const CQR77ControlModeArbiter* me) {
    return me == nullptr ? nullptr : me->itsCQR77SpiLink;
}
CErrorHandler* CQR77ControlModeArbiter_getItsCErrorHandler(const CQR77ControlModeArbiter* me) {
    return me == nullptr ? nullptr : me->itsCErrorHandler;
}
CParameterManager* CQR77ControlModeArbiter_getItsCParameterManager(const CQR77ControlModeArbiter* me) {
    return me == nullptr ? nullptr : me->itsCParameterManager;
}

// Runs in the call of whoever writes the parameter, so it must stay short and leave the arbiter's
// fields alone. The written value is ignored: several quick writes queue several events, and each
// handler takes the value that is current when it runs.
int CQR77ControlModeArbiter_callback_ParameterCatalog(void* arbiter, std::uint16_t index, std::uint8_t /*subindex*/,
                                                      void* /*value*/, AccessLevel /*level*/,
                                                      std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CQR77ControlModeArbiter*>(arbiter);
    switch (index) {
    case kParamSpiNominalValuePI:
        qr77ControlModeArbiterQueue(&me->ric_reactive, evNominalValuePIChanged_Create(), me);
        break;
    case kParamSpiNominalValuePR:
        qr77ControlModeArbiterQueue(&me->ric_reactive, evNominalValuePRChanged_Create(), me);
        break;
    case kParamSpiControlMode:
        qr77ControlModeArbiterQueue(&me->ric_reactive, evControlModeChanged_Create(), me);
        break;
    case kParamSpiLoggingCmd:
        qr77ControlModeArbiterQueue(&me->ric_reactive, evControlModeLoggingCmdChanged_Create(), me);
        break;
    case kParamSpiSync:
        qr77ControlModeArbiterQueue(&me->ric_reactive, evControlModeSyncChanged_Create(), me);
        break;
    default:
        report(me, kErrorClassWarning, eSpiPlaceUnknownObserver);
        break;
    }
    return 0;
}

void CQR77ControlModeArbiter_startSpiLink(CQR77ControlModeArbiter* me) {
    if (me == nullptr || me->itsCQR77SpiLink == nullptr) {
        return;
    }
    // All three addresses point into the arbiter, so later changes reach the link through the same
    // references.
    qr77ControlModeArbiterQueue(&me->itsCQR77SpiLink->ric_reactive, evSpiLinkStart_Create(&me->controlWord, &me->nominalPI, &me->nominalPR),
          me);
}

// As an example, status 0x0429 gives 0x0001 for 5105, 0x0008 for 5146, 0x0400 for 5147 and 0x0020
// for 5145, and bit 0 also raises the alarm.
void CQR77ControlModeArbiter_updateActualValues(CQR77ControlModeArbiter* me, std::uint16_t status,
                                                std::uint16_t actualPI, std::uint16_t actualPR) {
    // The || stops at the first failed write, so a refused PI value leaves the PR value and the
    // whole status for the next reply.
    if (!writeWhenChanged(me, kParamSpiActualValuePI, actualPI, &me->lastActualPI) ||
        !writeWhenChanged(me, kParamSpiActualValuePR, actualPR, &me->lastActualPR)) {
        return;
    }
    me->statusTotal = status;
    const int result =
        CParameterManager_setValue(me->itsCParameterManager, kParamSpiStatusTotal, 1, &status, sizeof status);
    if (result != 0) {
        accessError(me, result);
        return;
    }
    // The board's alarm is reported when it comes and withdrawn when it goes,
    // whatever becomes of the write of 5105.
    const std::uint8_t alarm = (status & kSpiStatusAlarm) != 0 ? 1 : 0;
    // Acts on the change and not on the level: status words with bit 0 as 1, 1, 0 report the alarm
    // once, keep silent, then withdraw it.
    if (alarm != me->boardAlarm) {
        me->boardAlarm = alarm;
        if (alarm != 0) {
            report(me, kErrorClassAlarm, eSpiPlaceBoardAlarm);
        } else {
            CErrorHandler_unreportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorSoftwareFault, 1,
                                        eSpiPlaceBoardAlarm);
        }
    }
    if (!writeWhenChanged(me, kParamSpiStatus, static_cast<std::uint16_t>(status & kSpiControlModeMask),
                          &me->lastStatusBits) ||
        !writeWhenChanged(me, kParamSpiLoggingCmdCnf, static_cast<std::uint16_t>(status & kSpiLoggingCmdMask),
                          &me->lastLoggingCmdCnf) ||
        !writeWhenChanged(me, kParamSpiSyncCnf, static_cast<std::uint16_t>(status & kSpiSyncMask), &me->lastSyncCnf)) {
        return;
    }
    // Nothing depends on this last write, so its result is not needed; a failure has been reported
    // and is retried with the next reply.
    writeWhenChanged(me, kParamSpiLoggingTriggered, static_cast<std::uint16_t>(status & kSpiLoggingTriggeredMask),
                     &me->lastLoggingTriggered);
}

// Callable from another thread, since the acquire load matches the release store on the arbiter's
// side.
std::uint16_t CQR77ControlModeArbiter_getControlWord(const CQR77ControlModeArbiter* me) {
    return me == nullptr ? 0 : __atomic_load_n(&me->controlWord, __ATOMIC_ACQUIRE);
}

int CQR77ControlModeArbiter_isReady(const CQR77ControlModeArbiter* me) {
    return me != nullptr && me->rootState.load() == eArbiterReady ? 1 : 0;
}
