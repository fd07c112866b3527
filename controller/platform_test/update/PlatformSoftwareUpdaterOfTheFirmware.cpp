// Installs ctrl_platform's software update manager when the program starts,
// so that every program linking this file (km_platform_updater) has it
// before main: its operations for the updater's getter, and the system
// object's safe-state callback for command 4.

#include "platform_test/update/PlatformSoftwareUpdater.h"
#include "system/startup/CSystemStartup.h"
#include "update/CGenericSoftwareUpdater.h"

namespace {

int callSafeStateCallback() { return CSystemStartup_callSafeStateCallback(CSystemStartup_getInstance()); }

const PlatformUpdaterLinks kPlatformUpdaterLinks = {callSafeStateCallback};

[[maybe_unused]] const bool kPlatformUpdaterInstalled =
    (CGenericSoftwareUpdater_setOperations(CGenericSoftwareUpdater_platformOperations()),
     CGenericSoftwareUpdater_setPlatformLinks(&kPlatformUpdaterLinks), true);

}  // namespace
