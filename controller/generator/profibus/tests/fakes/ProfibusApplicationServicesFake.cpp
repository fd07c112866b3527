/*
 * Answers the service calls of the application under test from one shared FakeApplicationServices
 * object, which the test fills beforehand and inspects afterwards. Calls that query return values
 * from it, and calls that act raise a counter or store their arguments there. Control is the one
 * state that both sides change: a granted request stores the caller's id, a release stores 255,
 * and the controlling-interface query reads it back. Counters and snapshots both derive from
 * activeErrors, so they agree as long as the list is unchanged. Resetting between tests keeps one
 * test's records out of the next.
 */
#include "ProfibusApplicationServicesFake.h"

#include "framework/FrameworkList.h"
#include "generator/CQR77SafeModeHandler.h"
#include "interfaces/CInterfaceManager.h"
#include "model/CParameterManager.h"
#include "system/errors/CErrorHandler.h"
#include "system/errors/CErrorSnapshotItem.h"
#include "system/startup/CSoftwareWatchdog.h"

namespace {

// Only the addresses of these two integers are used, as non-null instance pointers; nothing may
// read an object through them.
int interfaceManagerHandle;
int watchdogHandle;

// Walks the whole list on each call, so a test's change to activeErrors shows in the next query.
// The addition is done in int and cast back to 16 bits.
std::uint16_t countOf(ErrorClass errorClass) {
    std::uint16_t count = 0;
    for (const FakeActiveError& error : fakeApplicationServices().activeErrors) {
        count = static_cast<std::uint16_t>(count + (error.errorClass == errorClass ? 1 : 0));
    }
    return count;
}

}  // namespace

FakeApplicationServices& fakeApplicationServices() {
    static FakeApplicationServices services;
    return services;
}

// Resets field by field because the atomics make the struct non-assignable. A field added to the
// struct needs its default repeated here.
void fakeApplicationServicesReset() {
    FakeApplicationServices& s = fakeApplicationServices();
    s.registeredName.clear();
    s.registeredVariant = -1;
    s.interfaceIdGiven = 9;
    s.controllingInterface.store(255);
    s.writeProtectFlags.store(0);
    s.activeErrors.clear();
    s.errorResets.store(0);
    s.safeModeResets.store(0);
    s.snapshotsTaken = 0;
    s.controlRequests.store(0);
    s.controlReleases.store(0);
    s.requestControlResult.store(0);
    s.watchdogResets.store(0);
    s.reportContext = nullptr;
    s.reportCallback = nullptr;
}

CInterfaceManager* CInterfaceManager_getInstance(void) {
    return reinterpret_cast<CInterfaceManager*>(&interfaceManagerHandle);
}

InterfaceId CInterfaceManager_registerInterface(CInterfaceManager*, const char* name, int fixedLevel) {
    // Copies the text, so the caller's buffer may go afterwards; name must not be null.
    fakeApplicationServices().registeredName = name;
    fakeApplicationServices().registeredVariant = fixedLevel;
    return fakeApplicationServices().interfaceIdGiven;
}

InterfaceId CInterfaceManager_getControllingInterface(CInterfaceManager*) {
    return fakeApplicationServices().controllingInterface.load();
}

ErrorCounters CErrorHandler_getErrorCounters(CErrorHandler*) {
    ErrorCounters counters{};
    counters.alarmCount = countOf(kErrorClassAlarm);
    counters.warningCount = countOf(kErrorClassWarning);
    counters.informationCount = countOf(kErrorClassInformation);
    // Alarms alone decide the state: two warnings and no alarm give warningCount 2 with
    // NoActiveReport.
    counters.errorState = counters.alarmCount != 0 ? ActiveAlarm : NoActiveReport;
    return counters;
}

// Gives a new list that this code keeps no pointer to. An unknown selector and a selection without
// matches both answer null, so the caller never gets an empty list.
RiCList* CErrorHandler_getErrorSnapshotList(CErrorHandler*, ErrorClass selector) {
    if (selector != kErrorClassWarning && selector != kErrorClassAlarm && selector != kErrorClassInformation &&
        selector != kErrorClassAll) {
        return nullptr;
    }
    RiCList* list = frameworkListCreate();
    for (const FakeActiveError& error : fakeApplicationServices().activeErrors) {
        if (selector == kErrorClassAll || error.errorClass == selector) {
            frameworkListAdd(list, CErrorSnapshotItem_Create(error.errorClass, error.number, error.value, error.source,
                                                             error.seconds, 0));
        }
    }
    if (frameworkListIsEmpty(list)) {
        frameworkListDestroy(list);
        return nullptr;
    }
    // Counts lists handed out, not calls: a query without a match leaves it unchanged.
    ++fakeApplicationServices().snapshotsTaken;
    return list;
}

int CErrorHandler_resetErrors(CErrorHandler*) {
    ++fakeApplicationServices().errorResets;
    return 0;
}

int CErrorHandler_addErrorReportCallback(CErrorHandler*, void* context, ErrorReportCallbackFkt function) {
    fakeApplicationServices().reportContext = context;
    fakeApplicationServices().reportCallback = function;
    return 0;
}

int CErrorHandler_removeErrorReportCallback(CErrorHandler*, void* context, ErrorReportCallbackFkt function) {
    // Context and function must both match the stored pair; otherwise the registration stays and
    // the answer is 1.
    if (fakeApplicationServices().reportContext != context || fakeApplicationServices().reportCallback != function) {
        return 1;
    }
    fakeApplicationServices().reportContext = nullptr;
    fakeApplicationServices().reportCallback = nullptr;
    return 0;
}

std::uint8_t CParameterManager_getWriteProtectFlags(CParameterManager*) {
    return fakeApplicationServices().writeProtectFlags.load();
}

int CQR77SafeModeHandler_requestErrorReset(CQR77SafeModeHandler*) {
    ++fakeApplicationServices().safeModeResets;
    return 0;
}

int CInterfaceManager_requestControl(CInterfaceManager*, InterfaceId interfaceId) {
    ++fakeApplicationServices().controlRequests;
    // Read once, so that the decision to store the id and the returned value agree even if the
    // test changes the setting meanwhile.
    const int result = fakeApplicationServices().requestControlResult.load();
    if (result == 0) {
        fakeApplicationServices().controllingInterface.store(interfaceId);
    }
    return result;
}

int CInterfaceManager_releaseControl(CInterfaceManager*, InterfaceId) {
    ++fakeApplicationServices().controlReleases;
    fakeApplicationServices().controllingInterface.store(255);
    return 0;
}

CSoftwareWatchdog* CSoftwareWatchdog_getInstance(void) { return reinterpret_cast<CSoftwareWatchdog*>(&watchdogHandle); }

int CSoftwareWatchdog_controlledSoftwareReset(CSoftwareWatchdog*) {
    ++fakeApplicationServices().watchdogResets;
    return 0;
}
