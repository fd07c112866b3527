/*
 * Runs the slave's side of a toggle-byte handshake between the Profibus master's packages and the
 * DP application. Opening the device hands CQR77ProfibusLink_receiveCallback to the adapter; a
 * package that passes the filter goes through processPackage, whose event reaches step, and step
 * makes at most one state change per package. The steps edit one shared inputPackage and mark it
 * with sendPending, so a processed package causes at most one write. Init must leave the status
 * ready before startBehavior opens anything, and an application must be set before packages get
 * further than the supervision.
 */
#include "generator/profibus/CQR77ProfibusLink.h"

#include <cstdio>
#include <cstring>

#include "adapter/CAdapter.h"
#include "adapter/OHardware.h"
#include "base/ErrorNumbers.h"
#include "framework/FrameworkActiveObject.h"
#include "framework/FrameworkMemory.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/profibus/CQR77ProfibusApplication.h"
#include "generator/profibus/CQR77ProfibusLinkCallbackEntry.h"
#include "generator/profibus/CQR77ProfibusSupervision.h"
#include "generator/profibus/ProfibusApplicationDefs.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "system/errors/CErrorHandler.h"
#include "system/logging/CLoggingManager.h"

namespace {

// Offsets of the packages.
constexpr int kRunMarker = 0;
constexpr int kRequestToggle = 1;    // output: master's; input: slave's response toggle
constexpr int kResponseToggle = 2;   // output: master's; input: slave's request acknowledge
constexpr int kToggling = 3;
constexpr int kZero4 = 4;
constexpr int kCheck1 = 5;
constexpr int kCheck2 = 6;
constexpr int kRecord = 7;
constexpr int kResponseData = kRecord + kPbRecordData;         // 15
// Exclusive end: 15 + 80 = 95, so the data fill bytes 15..94 and clearing them cannot touch the
// state answer at 96.
constexpr int kResponseDataEnd = kResponseData + kPbRecordMaxData;  // 95
constexpr int kStateInfo = 96;
constexpr std::uint8_t kRunning = 0xFF;
constexpr std::uint8_t kTogglingMarker = 100;
constexpr std::uint8_t kResponseHeaderMarker = 0x40;
constexpr std::uint8_t kCheckSeed = 0xA5;
// Holds from the start of Init until the parameter is read, and stays in force when that read
// fails.
constexpr std::uint8_t kDefaultDiscard = 5;
constexpr std::uint32_t kDefaultSwitch = 3;
constexpr std::uint32_t kFirstStation = 3;
constexpr std::uint32_t kLastStation = 6;
constexpr std::int16_t kPackageReceivedId = kClassLocalEventBase;  // the link's own event

// Warnings raised through here differ only in their place number, so each call site needs its own
// place to be told apart.
void warn(CQR77ProfibusLink* me, std::uint32_t place) {
    CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassWarning, kErrorSoftwareFault, kSoftwareFaultValue,
                              place);
}

// Valid only while receiveCallback has a package at hand; outside that time the pointer is null.
std::uint8_t* out(CQR77ProfibusLink* me) { return me->currentPackage; }

// Only notes that the input package has to go out. processPackage does the write after the step,
// so several marks in one step still give one write.
void markSend(CQR77ProfibusLink* me) { me->sendPending = 1; }

void clearResponseData(CQR77ProfibusLink* me) {
    std::memset(me->inputPackage + kResponseData, 0, kResponseDataEnd - kResponseData);
}

// Flips the remembered master byte together with the acknowledge, so the same master value is not
// taken as a change twice. The complement turns all bits: 0x00 becomes 0xFF, and a start value of
// 0x12 becomes 0xED.
void toggleRequest(CQR77ProfibusLink* me) {
    me->masterRequestToggle = static_cast<std::uint8_t>(~me->masterRequestToggle);
    me->slaveRequestAck = static_cast<std::uint8_t>(~me->slaveRequestAck);
    me->inputPackage[kResponseToggle] = me->slaveRequestAck;
    me->inputPackage[kToggling] = kTogglingMarker;
    me->inputPackage[kZero4] = 0;
    markSend(me);
}

// The counterpart for the response direction: it moves the value expected from the master and the
// slave's own toggle in one go. It must follow buildResponse, because the new toggle is what
// announces the finished record.
void toggleResponse(CQR77ProfibusLink* me) {
    me->masterResponseToggle = static_cast<std::uint8_t>(~me->masterResponseToggle);
    me->slaveResponseToggle = static_cast<std::uint8_t>(~me->slaveResponseToggle);
    me->inputPackage[kRequestToggle] = me->slaveResponseToggle;
    me->inputPackage[kToggling] = kTogglingMarker;
    me->inputPackage[kZero4] = 0;
    markSend(me);
}

// 1 accepted (the application decoded it), 0 refused (status 16).
bool checkRequest(CQR77ProfibusLink* me) {
    std::uint8_t check1 = 0;
    std::uint8_t check2 = 0;
    // When the length is refused both check values stay 0, but the condition below stops at sized,
    // so they are never compared.
    const bool sized = CQR77ProfibusLink_checkBytes(out(me) + kRecord, &check1, &check2);
    // Has to come before the dispatch: the application receives the input record as its second
    // argument, and clearing later would wipe data it put there. On a refusal it keeps the
    // previous response's data from going out with the new status.
    clearResponseData(me);
    if (sized && out(me)[kCheck1] == check1 && out(me)[kCheck2] == check2) {
        CQR77ProfibusApplication* app = me->itsCQR77ProfibusApplication.load();
        if (app != nullptr) {
            CQR77ProfibusApplication_dispatchOutputDataReceived(app, out(me) + kRecord, me->inputPackage + kRecord);
        }
        return true;
    }
    // No response round follows a refusal; the status goes out with the request toggle that step
    // flips next.
    me->inputPackage[kRecord + kPbRecordStatus] = kPbResponseRefused;
    return false;
}

// Completes the input record in place: header from the request, data from the application, check
// bytes last. It reads the request from the package at hand, not from the one that was accepted,
// so the master's record must still stand there.
void buildResponse(CQR77ProfibusLink* me) {
    std::uint8_t* in = me->inputPackage + kRecord;
    const std::uint8_t* request = out(me) + kRecord;
    in[0] = 0;
    in[1] = request[1];
    in[2] = kResponseHeaderMarker;
    // Bytes 4 and 5 change places: a request with 0x12, 0x34 is answered with 0x34, 0x12.
    in[4] = request[5];
    in[5] = request[4];
    in[6] = request[6];
    CQR77ProfibusApplication* app = me->itsCQR77ProfibusApplication.load();
    // A status of exactly 1 in the record at this point skips the application's data request, and
    // the record goes out as it stands.
    if (in[kPbRecordStatus] != 1 && app != nullptr) {
        CQR77ProfibusApplication_dispatchInputDataRequest(app, out(me) + kRecord, in);
    }
    std::uint8_t check1 = 0;
    std::uint8_t check2 = 0;
    // checkBytes leaves its outputs alone when the length is above 80. With the length set to 0
    // the second call must succeed, over the 8 header bytes only.
    if (!CQR77ProfibusLink_checkBytes(in, &check1, &check2)) {
        in[kPbRecordStatus] = kPbResponseRefused;  // never sized so; sent without data
        in[kPbRecordLength] = 0;
        CQR77ProfibusLink_checkBytes(in, &check1, &check2);
    }
    // Stored last because they cover the header, status, length and data; a later change to the
    // record would no longer match them.
    me->inputPackage[kCheck1] = check1;
    me->inputPackage[kCheck2] = check2;
}

// One handshake step on the package at hand.
int step(CQR77ProfibusLink* me) {
    const std::uint8_t* o = out(me);
    const bool running = o[kRunMarker] == kRunning;
    const std::int32_t state = me->rootState.load();
    // Relies on the order of ProfibusLinkState: the states from ePbLinkWaitRequest on need a
    // running master. The package that shows the loss only resets the state; the slave's own run
    // marker is cleared with the next processed package.
    if (state >= ePbLinkWaitRequest && !running) {
        me->rootState.store(ePbLinkSyncWaitPackage);
        return eventConsumed;
    }
    switch (state) {
    // Entered at the start and after a lost run marker. It withdraws the slave's run marker
    // without looking at the package's content.
    case ePbLinkSyncWaitPackage:
        me->slaveRequestAck = 0;
        me->masterRequestToggle = 0;
        me->inputPackage[kRunMarker] = 0;
        me->inputPackage[kResponseToggle] = 0;
        markSend(me);
        me->rootState.store(ePbLinkSyncWaitMasterReset);
        break;
    case ePbLinkSyncWaitMasterReset:
        // The master must be seen not running first, so a run marker left over from an earlier
        // session cannot complete the sync.
        if (!running) {
            me->rootState.store(ePbLinkSyncWaitMasterRun);
        }
        break;
    case ePbLinkSyncWaitMasterRun:
        // Copied from each package while waiting, the one that shows the run marker included. The
        // first request is thus detected as a change from the master's last value, whatever that
        // value was.
        me->slaveRequestAck = o[kRequestToggle];
        me->masterRequestToggle = o[kRequestToggle];
        me->inputPackage[kResponseToggle] = o[kRequestToggle];
        markSend(me);
        if (running) {
            me->rootState.store(ePbLinkSyncConfirm);
        }
        break;
    case ePbLinkSyncConfirm:
        me->slaveResponseToggle = 0;
        // With 0xFF remembered, a response byte of 0x00 already counts as changed, so the first
        // accepted request can be answered on the next processed package.
        me->masterResponseToggle = 0xFF;
        me->inputPackage[kRequestToggle] = 0;
        me->inputPackage[kRunMarker] = kRunning;
        markSend(me);
        me->rootState.store(ePbLinkWaitRequest);
        break;
    case ePbLinkWaitRequest:
        // The first change only announces a request and is acknowledged; the record is not read
        // yet.
        if (o[kRequestToggle] != me->masterRequestToggle) {
            toggleRequest(me);
            me->rootState.store(ePbLinkRequestAnnounced);
        }
        break;
    case ePbLinkRequestAnnounced:
        if (o[kRequestToggle] != me->masterRequestToggle) {
            // The record is checked before the toggle, so the acknowledge and the result of the
            // check leave in the same write. A refused request goes straight back to waiting for a
            // new one.
            const bool accepted = checkRequest(me);
            toggleRequest(me);
            me->rootState.store(accepted ? ePbLinkRequestAccepted : ePbLinkWaitRequest);
        }
        break;
    case ePbLinkRequestAccepted:
        if (o[kResponseToggle] != me->masterResponseToggle) {
            // The response is built when the master's byte differs from the remembered one, not at
            // acceptance, so the application is asked for its data at that moment.
            buildResponse(me);
            toggleResponse(me);
            me->rootState.store(ePbLinkResponsePosted);
        }
        break;
    case ePbLinkResponsePosted:
        if (o[kResponseToggle] != me->masterResponseToggle) {
            toggleResponse(me);
            me->rootState.store(ePbLinkResponseConfirmed);
        }
        break;
    case ePbLinkResponseConfirmed:
        if (o[kResponseToggle] != me->masterResponseToggle) {
            // Does not mark a send: the cleared data leave with the next change of the input
            // package. The remembered response value stays 0xFF, ready for the next round.
            clearResponseData(me);
            me->rootState.store(ePbLinkWaitRequest);
        }
        break;
    default:
        return eventNotConsumed;  // before the start
    }
    return eventConsumed;
}

// Reacts to the link's own event only, and only with a package at hand, since step reads the
// package without a check of its own.
int qr77ProfibusLinkDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CQR77ProfibusLink*>(owner);
    return id == kPackageReceivedId && me->currentPackage != nullptr ? step(me) : eventNotConsumed;
}

// Runs the start in a fixed order: device, observer, callbacks, state. The worker may deliver
// packages as soon as the device is open; until the state is stored at the end, step answers them
// as not consumed. A failed opening still registers the observer and enters the first sync state,
// but with the failed status.
void qr77ProfibusLinkInitialTransition(void* owner) {
    auto* me = static_cast<CQR77ProfibusLink*>(owner);
    const bool opened = CQR77ProfibusLink_openProfibus(me) == 1;
    CParameterManager_addPostWriteObserver(me->itsCParameterManager, kParamPbDiscardPackages, me,
                                           CQR77ProfibusLink_callback_ParameterCatalog);
    me->observerRegistered = 1;
    if (!opened) {
        me->linkStatus.store(kApplStatusFailed);
    }
    CQR77ProfibusLink_notifyCallbacks(me, me->linkStatus.load());
    me->rootState.store(ePbLinkSyncWaitPackage);
}

const RiCReactiveVtbl kQR77ProfibusLinkVtbl =
    frameworkReactiveTable<qr77ProfibusLinkDispatchEvent, qr77ProfibusLinkInitialTransition, CQR77ProfibusLink_Destroy,
                           CQR77ProfibusLink_Cleanup>;

}  // namespace

// --- life ------------------------------------------------------------------------------

CQR77ProfibusLink* CQR77ProfibusLink_Create(RiCTask* /*task*/) {
    return frameworkCreate(CQR77ProfibusLink_Init);
}

// The status starts at 0 and becomes ready only on the last steps. Each early return leaves it
// failed, which makes startBehavior refuse to open the device.
void CQR77ProfibusLink_Init(CQR77ProfibusLink* me) {
    frameworkTaskInitEx(&me->ric_task, "CQR77ProfibusLink", 0, 0, 0);
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kQR77ProfibusLinkVtbl);
    frameworkListInit(&me->callbacks);
    me->linkStatus.store(0);
    // Any negative value means closed; Cleanup tests for this before it closes.
    me->profibusFd = -1;
    me->nrOfDiscardPBPackages.store(kDefaultDiscard);
    me->packageCounter = 0;
    me->sendPending = 0;
    me->currentPackage = nullptr;
    me->rootState.store(ePbLinkNone);
    me->itsCErrorHandler = CErrorHandler_getInstance();
    me->itsCParameterManager = CParameterManager_getInstance();
    me->itsCLoggingManager = CLoggingManager_getInstance();
    me->itsCQR77ProfibusSupervision = CQR77ProfibusSupervision_Create(nullptr);
    if (me->itsCQR77ProfibusSupervision == nullptr) {
        CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassAlarm, kErrorSoftwareFault, kSoftwareFaultValue,
                                  ePbPlaceCreateSupervision);
        me->linkStatus.store(kApplStatusFailed);
        return;
    }
    CQR77ProfibusSupervision_startBehavior(me->itsCQR77ProfibusSupervision);
    std::uint8_t discard = 0;
    const int result = CParameterManager_getValue(me->itsCParameterManager, kParamPbDiscardPackages, kParamSubindex,
                                                  &discard, sizeof discard);
    if (result != 0) {
        std::printf("parameter 'nrOfDiscardPBPackages' has any error %i\n", result);
        CUtil_reportParameterAccessError(result, me->itsCErrorHandler);
        me->linkStatus.store(kApplStatusFailed);
        return;
    }
    me->nrOfDiscardPBPackages.store(discard);
    std::memset(me->inputPackage, 0, sizeof me->inputPackage);
    me->linkStatus.store(kApplStatusReady);
    CLoggingManager_logEvent(me->itsCLoggingManager, kTracePbLinkCreated, 0, 0);
}

// The order matters: the device is closed and the observer removed first, so neither can call into
// the link while its framework parts, list and relations are taken down.
void CQR77ProfibusLink_Cleanup(CQR77ProfibusLink* me) {
    if (me->profibusFd >= 0 && me->itsCAdapter != nullptr) {
        CAdapter_close(me->itsCAdapter, me->profibusFd);  // no callback after this
    }
    me->profibusFd = -1;
    if (me->observerRegistered != 0) {
        CParameterManager_removePostWriteObserver(me->itsCParameterManager, kParamPbDiscardPackages, me,
                                                  CQR77ProfibusLink_callback_ParameterCatalog);
        me->observerRegistered = 0;
    }
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    // The entries were created by registerCallback and belong to the link, so they are destroyed
    // here; the instances they point to are not.
    while (void* entry = frameworkListRemoveHead(&me->callbacks)) {
        CQR77ProfibusLinkCallbackEntry_Destroy(static_cast<CQR77ProfibusLinkCallbackEntry*>(entry));
    }
    frameworkListCleanup(&me->callbacks);
    CQR77ProfibusApplication* app = me->itsCQR77ProfibusApplication.exchange(nullptr);
    // The application may have been given another link meanwhile; its reference is cleared only
    // when it still points to this one.
    if (app != nullptr && CQR77ProfibusApplication_getItsCQR77ProfibusLink(app) == me) {
        app->itsCQR77ProfibusLink = nullptr;
    }
    me->itsCAdapter = nullptr;
    me->itsCErrorHandler = nullptr;
    me->itsCQR77ProfibusSupervision = nullptr;
    me->itsCLoggingManager = nullptr;
    me->itsCParameterManager = nullptr;
}

void CQR77ProfibusLink_Destroy(CQR77ProfibusLink* me) { frameworkDestroy(me, CQR77ProfibusLink_Cleanup); }

int CQR77ProfibusLink_startBehavior(CQR77ProfibusLink* me) {
    if (me == nullptr) {
        return 0;
    }
    if (me->linkStatus.load() != kApplStatusReady) {
        CQR77ProfibusLink_notifyCallbacks(me, kApplStatusFailed);  // nothing opens after a failed Init
        return 0;
    }
    const int result = frameworkStartBehavior(&me->ric_reactive);
    // The thread is started only when the statechart reports its start as done.
    if (result == 1) {
        frameworkTaskStart(&me->ric_task);
    }
    return result;
}

int CQR77ProfibusLink_registerCallback(CQR77ProfibusLink* me, void* instance, int (*function)(void*, std::uint8_t)) {
    // Null arguments are sorted out before an entry is made, so they and a failed creation share
    // one error path.
    CQR77ProfibusLinkCallbackEntry* entry = instance == nullptr || function == nullptr
                                                ? nullptr
                                                : CQR77ProfibusLinkCallbackEntry_Create(function, instance);
    if (entry == nullptr) {
        warn(me, ePbPlaceApplRegisterCallback);
        return -1;
    }
    frameworkListAddHead(&me->callbacks, entry);
    return 0;
}

// Goes from the newest entry to the oldest and stops at the first non-zero answer. With answers 0,
// 5 and a third entry behind them, the result is 5 and the third is not told the status. An empty
// list gives 0.
int CQR77ProfibusLink_notifyCallbacks(CQR77ProfibusLink* me, std::uint8_t status) {
    int answer = 0;
    RiCIterator it;
    for (frameworkListIterFirst(&me->callbacks, &it); !frameworkListIterAtEnd(&it); frameworkListIterNext(&it)) {
        auto* entry = static_cast<CQR77ProfibusLinkCallbackEntry*>(frameworkListIterValue(&it));
        answer = entry->callback(entry->instance, status);
        if (answer != 0) {
            break;
        }
    }
    return answer;
}

// Keeps both directions consistent: a link that held this application before lets go of it, and so
// does an application this link held. A null application only detaches; setting the same one again
// changes nothing.
void CQR77ProfibusLink_setItsCQR77ProfibusApplication(CQR77ProfibusLink* me, CQR77ProfibusApplication* application) {
    if (application != nullptr) {
        CQR77ProfibusLink* previous = application->itsCQR77ProfibusLink;
        if (previous != nullptr && previous != me) {
            previous->itsCQR77ProfibusApplication.store(nullptr);
        }
        // Set before the atomic store below, so the device's worker cannot load an application
        // that does not yet point back to this link.
        application->itsCQR77ProfibusLink = me;
    }
    CQR77ProfibusApplication* held = me->itsCQR77ProfibusApplication.load();
    if (held != nullptr && held != application) {
        held->itsCQR77ProfibusLink = nullptr;
    }
    me->itsCQR77ProfibusApplication.store(application);
}

CQR77ProfibusApplication* CQR77ProfibusLink_getItsCQR77ProfibusApplication(const CQR77ProfibusLink* me) {
    return me->itsCQR77ProfibusApplication.load();
}

CQR77ProfibusSupervision* CQR77ProfibusLink_getItsCQR77ProfibusSupervision(const CQR77ProfibusLink* me) {
    return me->itsCQR77ProfibusSupervision;
}

// --- packages ----------------------------------------------------------------------------

int CQR77ProfibusLink_receiveCallback(void* link, void* package, int length) {
    auto* me = static_cast<CQR77ProfibusLink*>(link);
    me->packageCounter = static_cast<std::uint8_t>(me->packageCounter + 1);
    // With a filter value of 5 the counter runs 1, 2, 3, 4 (freed) and the fifth package is
    // processed. With 0 or 1 the test fails at once. If the value drops from 5 to 2 while the
    // counter stands at 4, the next package is processed. The counter cannot wrap, as it is reset
    // at 255 at the latest.
    if (me->packageCounter < me->nrOfDiscardPBPackages.load()) {
        frameworkFree(package);
        return 0;
    }
    me->packageCounter = 0;
    // Told before the application and the length are checked, so a package that is dropped below
    // still counts as received; one dropped by the filter does not.
    CQR77ProfibusSupervision_dataReceived(me->itsCQR77ProfibusSupervision, me);
    if (me->itsCQR77ProfibusApplication.load() == nullptr) {
        frameworkFree(package);
        return 0;
    }
    if (length != kPbPackageSize) {
        CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassWarning, kErrorProfibusPackageLength,
                                  kSoftwareFaultValue, static_cast<std::uint32_t>(length));
        frameworkFree(package);
        return 0;
    }
    // Borrowed for the duration of processPackage and cleared before the memory is freed, so no
    // later event can read a freed package.
    me->currentPackage = static_cast<std::uint8_t*>(package);
    CQR77ProfibusLink_processPackage(me);
    me->currentPackage = nullptr;
    frameworkFree(package);
    return 0;
}

void CQR77ProfibusLink_processPackage(CQR77ProfibusLink* me) {
    CModelEvent event;
    frameworkEventInit(&event, kPackageReceivedId, nullptr);
    // The event lives on this stack frame, so the framework must neither destroy nor delete it.
    event.destroy = nullptr;
    event.deleteAfterDispatch = 0;
    frameworkTakeTrigger(&me->ric_reactive, &event);
    // Happens for every processed package, also when the handshake did not move or the event was
    // not consumed.
    std::memcpy(me->stateInfo, me->currentPackage + kStateInfo, sizeof me->stateInfo);
    CQR77ProfibusApplication* app = me->itsCQR77ProfibusApplication.load();
    if (app != nullptr) {
        CQR77ProfibusApplication_dispatchStateInfo(app, me->stateInfo, me->stateAnswer);
    }
    std::memcpy(me->inputPackage + kStateInfo, me->stateAnswer, sizeof me->stateAnswer);
    // A new state answer does not set the mark by itself; it travels with the next handshake
    // change. The mark is cleared before the write, so a failed write is reported but not
    // repeated.
    if (me->sendPending != 0) {
        me->sendPending = 0;
        if (me->itsCAdapter == nullptr ||
            CAdapter_write(me->itsCAdapter, me->profibusFd, me->inputPackage, kPbPackageSize) < 0) {
            warn(me, ePbPlaceWritePackage);
        }
    }
}

// Uses two devices one after the other: the switches are read and closed, then the Profibus device
// is opened with the station found. Each failure up to the switch's close leaves profibusFd
// negative, so Cleanup has nothing to close.
int CQR77ProfibusLink_openProfibus(CQR77ProfibusLink* me) {
    std::uint32_t value = kDefaultSwitch;
    me->itsCAdapter = OHardware_getAdapter();
    if (me->itsCAdapter == nullptr) {
        warn(me, ePbPlaceNoAdapter);
        return 0;
    }
    me->profibusFd = CAdapter_open(me->itsCAdapter, kHwQr77NodeIdProfiBus, "", nullptr, nullptr);
    if (me->profibusFd < 0) {
        warn(me, ePbPlaceOpenSwitch);
        return 0;
    }
    const AdapterFd switchFd = me->profibusFd;
    if (CAdapter_read(me->itsCAdapter, switchFd, &value, 1) < 0) {
        warn(me, ePbPlaceReadSwitch);
        CAdapter_close(me->itsCAdapter, switchFd);
        me->profibusFd = -1;
        return 0;
    }
    // The parameter gets the switch value before the range is applied: a reading of 9 is stored as
    // 9, while the station used below is 3.
    const auto raw = static_cast<std::uint16_t>(value);
    const int written = CParameterManager_setValue(me->itsCParameterManager, kParamPbAddress, kParamSubindex, &raw,
                                                   sizeof raw);
    if (written != 0) {
        CUtil_reportParameterAccessError(written, me->itsCErrorHandler);
        CAdapter_close(me->itsCAdapter, switchFd);
        me->profibusFd = -1;
        return 0;
    }
    // Only a warning: the value has already been read, so the start goes on.
    if (CAdapter_close(me->itsCAdapter, switchFd) < 0) {
        warn(me, ePbPlaceCloseSwitch);
    }
    // The switch's descriptor was kept in the same field; without this a later Cleanup could close
    // it a second time.
    me->profibusFd = -1;
    const std::uint32_t station = value >= kFirstStation && value <= kLastStation ? value : kFirstStation;
    char configuration[128];
    std::snprintf(configuration, sizeof configuration, kPbDeviceConfigurationFormat, station, kPbIdentNumber);
    // From this call on the adapter may call receiveCallback with this link, so whatever the
    // callback uses must be set up by now.
    me->profibusFd =
        CAdapter_open(me->itsCAdapter, kHwProfiBus, configuration, CQR77ProfibusLink_receiveCallback, me);
    if (me->profibusFd < 0) {
        warn(me, ePbPlaceOpenDevice);
        return 0;
    }
    return 1;
}

// Used in both directions, to verify a request and to sign a response. Example with L = 2, data
// 0x01 and 0x02 and the rest zero: n = 10, the sum is 10 + 2 + 1 + 2 = 0x0F and the XOR is 0xA5 ^
// 0x0A ^ 0x02 ^ 0x01 ^ 0x02 = 0xAE. The length byte counts as part of the record.
bool CQR77ProfibusLink_checkBytes(const std::uint8_t* record, std::uint8_t* check1, std::uint8_t* check2) {
    const int length = record[kPbRecordLength];
    if (length > kPbRecordMaxData) {
        return false;
    }
    const int n = length + kPbRecordData;
    // Both values start from n, so even an all-zero record of length 0 gives 0x08 and 0xAD instead
    // of zeros.
    std::uint8_t sum = static_cast<std::uint8_t>(n);
    std::uint8_t x = static_cast<std::uint8_t>(kCheckSeed ^ n);
    for (int i = 0; i < n; ++i) {
        sum = static_cast<std::uint8_t>(sum + record[i]);
        x = static_cast<std::uint8_t>(x ^ record[i]);
    }
    *check1 = sum;
    *check2 = x;
    return true;
}

int CQR77ProfibusLink_callback_ParameterCatalog(void* context, std::uint16_t /*index*/, std::uint8_t /*subindex*/,
                                                void* value, AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    // The receive callback loads the value for each package, so the new filter applies from the
    // next one without a restart; the running count is kept.
    static_cast<CQR77ProfibusLink*>(context)->nrOfDiscardPBPackages.store(*static_cast<const std::uint8_t*>(value));
    return 0;
}

int CQR77ProfibusLink_isIn(const CQR77ProfibusLink* me, ProfibusLinkState state) {
    // Compares for the exact state, so asking for one sync state does not cover the others; a null
    // link is in no state.
    return me != nullptr && me->rootState.load() == state ? 1 : 0;
}
