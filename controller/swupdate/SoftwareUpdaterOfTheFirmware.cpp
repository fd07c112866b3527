// The controller firmware's software updater, installed when the program
// starts: its operations for the platform (CGenericSoftwareUpdater.h) and
// its way to the generator's safe state through the system start-up
// object. Only the programs that link this file's object (ctrl_generator
// and the tests that run it) have the updater; the test firmware brings
// its own.

#include "swupdate/CGenericSoftwareUpdaterStatechart.h"
#include "system/startup/CSystemStartup.h"
#include "update/CGenericSoftwareUpdater.h"

namespace {

// Every run asks for the safe state, also after an earlier safe mode (the
// start-up object's flag stays set once a safe mode was signalled, while
// RF may have been switched on again since).
int safeStateRequired() { return 1; }

// Refused (1) while no safe-mode handler has registered its callback: no one
// could take RF off.
int requestSafeState() {
    CSystemStartup* startup = CSystemStartup_getInstance();
    if (startup == nullptr || CSystemStartup_hasSafeStateCallback(startup) == 0) {
        return 1;
    }
    return CSystemStartup_callSafeStateCallback(startup);
}

const UpdaterSafeStateLink kStartupSafeState = {safeStateRequired, requestSafeState};

[[maybe_unused]] const bool kInstalled = (CGenericSoftwareUpdater_setOperations(CGenericSoftwareUpdater_firmwareOperations()),
                                          CGenericSoftwareUpdater_setSafeStateLink(&kStartupSafeState), true);

}  // namespace
