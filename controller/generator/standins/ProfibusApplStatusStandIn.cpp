// Stand-in of the Profibus DP application status (see
// generator/standins/CQR77ProfibusApplStatus.h). Goes when the application
// status is built with the simulated PLC.

#include "generator/standins/CQR77ProfibusApplStatus.h"

#include <chrono>

#include "adapter/OHardware.h"
#include "adapter/core/AdapterTypes.h"
#include "base/ErrorNumbers.h"
#include "framework/FrameworkMemory.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/QR77ApplicationDefs.h"
#include "generator/profibus/CQR77ProcessDataTable.h"
#include "generator/profibus/CQR77ProfibusApplication.h"
#include "generator/profibus/CQR77ProfibusInputHandler.h"
#include "generator/profibus/CQR77ProfibusOutputHandler.h"
#include "model/CParameterManager.h"
#include "model/CUtilParameterAccessError.h"
#include "system/errors/CErrorHandler.h"
#include "system/services/OSystemServicesPackage.h"
#include "system/logging/CLoggingManager.h"

namespace {

void writeByte(std::uint16_t index, std::uint8_t value) {
    const int result = CParameterManager_setValue(CParameterManager_getInstance(), index, kParamSubindex, &value, 1);
    if (result != 0) {
        CUtil_reportParameterAccessError(result, CErrorHandler_getInstance());
    }
}

// Receive callback of the device, in its worker's thread: one package of
// the master's output data.
int onPackage(void* instance, void* data, int /*length*/) {
    // The package belongs to this callback and is freed unread; only its arrival matters.
    frameworkFree(data);
    auto* me = static_cast<CQR77ProfibusApplStatus*>(instance);
    {
        std::lock_guard<std::mutex> lock(*me->mutex);
        // Counted under the mutex, so the supervision cannot miss a package between testing its
        // condition and going to sleep.
        ++me->packages;
    }
    me->wake->notify_one();
    return 0;
}

int storeApplicationStatus(void* instance, std::uint8_t status) {
    static_cast<CQR77ProfibusApplStatus*>(instance)->applicationStatus = status;
    return 0;
}

// A failed read counts as not ready, so the download simply waits.
bool systemCanReady() {
    std::uint8_t status = 0;
    return CParameterManager_getValueInternal(CParameterManager_getInstance(), kParamApplStatusSystemCan,
                                              kParamSubindex, &status, 1) == 0 &&
           status == kApplStatusReady;
}

// The supervision's thread: connection state from the packages' arrival and
// the download once the system-CAN application is ready.
void supervise(CQR77ProfibusApplStatus* me) {
    std::unique_lock<std::mutex> lock(*me->mutex);
    // Starting point for detecting arrivals: if 3 packages came before this thread ran, only the
    // fourth counts as new.
    unsigned long seen = me->packages;
    while (!me->stopping) {
        // Returns true on a new package and false after 10 s of silence. Packages that arrived
        // while the lock was released already differ from seen, so the wait then ends at once.
        const bool arrived =
            me->wake->wait_for(lock, std::chrono::milliseconds(kProfibusStandInConnectionTimeoutMs),
                               [&] { return me->stopping || me->packages != seen; });
        if (me->stopping) {
            break;
        }
        // Several packages since the last pass are taken together as one arrival.
        seen = me->packages;
        std::uint8_t connected = arrived ? kProfibusConnected : 0;
        const bool connectionChanged = connected != me->connected;
        me->connected = connected;
        // mdf keeps its value when the connection is lost, so a reconnection does not repeat the
        // download.
        const bool download = connected != 0 && me->mdf != kPbMdfDone;
        // Parameters are written without the lock, so that onPackage is not held up in the
        // device's thread meanwhile.
        lock.unlock();
        if (connectionChanged) {
            writeByte(kParamProfibusConnectionStatus, connected);
        }
        // If the system-CAN application is not ready yet, mdf stays as it is and the next pass
        // with a package tries again.
        if (download && systemCanReady()) {
            writeByte(kParamPbMdfStatus, kPbMdfRunning);
            writeByte(kParamPbMdfStatus, kPbMdfDone);
            lock.lock();
            me->mdf = kPbMdfDone;
            // The lock is already held again, as the loop condition and the wait require.
            continue;
        }
        lock.lock();
    }
}

}  // namespace

CQR77ProfibusApplStatus* CQR77ProfibusApplStatus_Create(CQR77SafeModeHandler* safeModeHandler, RiCTask* /*task*/) {
    auto* me = static_cast<CQR77ProfibusApplStatus*>(frameworkAlloc(sizeof(CQR77ProfibusApplStatus)));
    if (me == nullptr) {
        return nullptr;
    }
    me->itsCQR77SafeModeHandler = safeModeHandler;
    frameworkListInit(&me->callbacks);
    // 0 would count as an open descriptor in startBehavior and Destroy, so closed has to be
    // negative.
    me->fd = -1;
    // The struct comes from a plain allocation that runs no constructors, so mutex and condition
    // variable are created separately and deleted in Destroy.
    me->mutex = new std::mutex;
    me->wake = new std::condition_variable;
    return me;
}

int CQR77ProfibusApplStatus_registerCallback(CQR77ProfibusApplStatus* me, void* context,
                                             QR77ApplStatusCallback function) {
    if (me == nullptr || CQR77ApplCallbackEntry_addToList(&me->callbacks, context, function) != 0) {
        CErrorHandler_reportError(CErrorHandler_peekInstance(), kErrorClassWarning, kErrorSoftwareFault,
                                  kSoftwareFaultValue, ePlaceRegisterCallback);
        return -1;
    }
    return 0;
}

int CQR77ProfibusApplStatus_startBehavior(CQR77ProfibusApplStatus* me) {
    // A set adapter or thread marks an earlier start. When creating the application failed, both
    // are still null and a further call tries again.
    if (me == nullptr || me->adapter != nullptr || me->supervision != nullptr) {
        return 0;
    }
    me->application = CQR77ProfibusApplication_Create(me->itsCQR77SafeModeHandler);
    if (me->application == nullptr) {
        CErrorHandler_reportError(CErrorHandler_getInstance(), kErrorClassAlarm, kErrorSoftwareFault,
                                  kSoftwareFaultValue, ePlaceCreateProfibusApplication);
        CQR77ApplCallbackEntry_notifyList(&me->callbacks, kApplStatusFailed);
        // 1 says that the start was carried out, not that it succeeded; failure shows in the alarm
        // and in the observers' status.
        return 1;
    }
    // Registered before the start, so that a status given during the start is already stored when
    // it is tested below.
    CQR77ProfibusApplication_registerCallback(me->application, me, storeApplicationStatus);
    CQR77ProfibusApplication_startBehavior(me->application);
    me->adapter = OHardware_getAdapter();
    if (me->adapter != nullptr) {
        // onPackage can run from this call on, before the supervision thread exists; the mutex and
        // condition variable it uses were made in Create.
        me->fd = CAdapter_open(me->adapter, kHwProfiBus, kProfibusStandInDeviceAddress, onPackage, me);
    }
    // Also covers a missing adapter, because fd then still holds -1.
    if (me->fd < 0) {
        CErrorHandler_reportError(CErrorHandler_getInstance(), kErrorClassAlarm, kErrorSoftwareFault,
                                  kSoftwareFaultValue, ePlaceCreateProfibusLink);
        CQR77ApplCallbackEntry_notifyList(&me->callbacks, kApplStatusFailed);
        return 1;
    }
    // The device stays open here without supervision, until Destroy closes it.
    if (me->applicationStatus != kApplStatusReady) {
        CQR77ApplCallbackEntry_notifyList(&me->callbacks, kApplStatusFailed);
        return 1;
    }
    me->supervision = new std::thread(supervise, me);
    writeByte(kParamApplicationStatusPb, kApplStatusReady);
    CLoggingManager_logEvent(CLoggingManager_getInstance(), kTraceProfibusApplStatusReady, 1, 0);
    CQR77ApplCallbackEntry_notifyList(&me->callbacks, kApplStatusReady);
    return 1;
}

void CQR77ProfibusApplStatus_Destroy(CQR77ProfibusApplStatus* me) {
    if (me == nullptr) {
        return;
    }
    // The thread is ended first because it works on me; the join must be outside the lock, which
    // the thread needs to leave its wait.
    if (me->supervision != nullptr) {
        {
            std::lock_guard<std::mutex> lock(*me->mutex);
            me->stopping = true;
        }
        me->wake->notify_one();
        me->supervision->join();
        delete me->supervision;
    }
    // Closed before the mutex and condition variable are deleted, since the receive callback uses
    // both.
    if (me->fd >= 0) {
        CAdapter_close(me->adapter, me->fd);
    }
    if (me->application != nullptr) {
        // The three pointers are fetched first because they cannot be read once the application is
        // destroyed.
        CQR77ProcessDataTable* table = me->application->itsCQR77ProcessDataTable;
        CQR77ProfibusOutputHandler* output = me->application->itsCQR77ProfibusOutputHandler;
        CQR77ProfibusInputHandler* input = me->application->itsCQR77ProfibusInputHandler;
        CQR77ProfibusApplication_Destroy(me->application);
        CQR77ProfibusOutputHandler_Destroy(output);
        CQR77ProfibusInputHandler_Destroy(input);
        CQR77ProcessDataTable_Destroy(table);
    }
    CQR77ApplCallbackEntry_clearList(&me->callbacks);
    frameworkListCleanup(&me->callbacks);
    delete me->wake;
    delete me->mutex;
    frameworkFree(me);
}
