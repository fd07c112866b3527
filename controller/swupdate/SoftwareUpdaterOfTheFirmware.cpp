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

int safeStateRequired() { return CSystemStartup_needsSafeStateCallback(CSystemStartup_getInstance()); }

int requestSafeState() { return CSystemStartup_callSafeStateCallback(CSystemStartup_getInstance()); }

const UpdaterSafeStateLink kStartupSafeState = {safeStateRequired, requestSafeState};

[[maybe_unused]] const bool kInstalled = (CGenericSoftwareUpdater_setOperations(CGenericSoftwareUpdater_firmwareOperations()),
                                          CGenericSoftwareUpdater_setSafeStateLink(&kStartupSafeState), true);

}  // namespace
