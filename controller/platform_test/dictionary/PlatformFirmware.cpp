/*
 * Makes the process-wide choices of the shared services in one run of selector calls, looking at
 * no result from them.
 */
#include "platform_test/dictionary/PlatformFirmware.h"

#include "adapter/OHardware.h"
#include "canopen/OCANopenPackage.h"
#include "model/CParameter.h"
#include "platform_test/dictionary/PlatformErrorTable.h"
#include "system/errors/CErrorDefinitionTable.h"
#include "system/startup/CSoftwareWatchdog.h"
#include "system/startup/CSystemStartup.h"

void PlatformFirmware_select(void) {
    CParameter_selectPlatformVariant(1);
    OHardware_selectCanLineLocking(1);
    // Array and row count belong together: the count is the array's own bound in
    // PlatformErrorTable.h.
    CErrorDefinitionTable_install(kPlatformErrorTable, kPlatformErrorTableRows);
    CSystemStartup_selectKillCallback(kKillCallbackPowerFail);
    OCANopenPackage_selectRootTaskByApplication(1);
    CSoftwareWatchdog_selectPlatformVariant(1);
}
