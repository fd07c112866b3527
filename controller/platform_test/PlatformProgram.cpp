#include "platform_test/PlatformProgram.h"

#include "adapter/OHardware.h"
#include "adapter/core/OSignalHandler.h"
#include "canopen/OCANopenPackage.h"
#include "framework/FrameworkActiveObject.h"
#include "interfaces/OInterfacesPackage.h"
#include "platform_test/dictionary/PlatformFirmware.h"
#include "platform_test/testapp/CTestApplication.h"
#include "system/services/OSystemServicesPackage.h"
#include "update/OUpdatePackage.h"
#include "update/SdoTimeoutAid.h"

namespace {

// The program's package initialisers, in their order: the platform's
// choices first, before any service (and the dictionary) is created; the
// device layer's package and the application's (both the hardware
// package), the system services, and the signal handler last.
void platformPackageInit() {
    SdoTimeoutAid_take();
    PlatformFirmware_select();
    OHardware_init();
    OHardware_init();
    OSystemServicesPackage_init();
    OSystemServicesPackage_installModelServices();
    OCANopenPackage_init();
    OUpdatePackage_init();
    OInterfacesPackage_init();
    OSignalHandler_init();
}

void* createRoot(RiCTask* task) { return CTestApplication_Create(task); }

const ControllerApplication kPlatform = {platformPackageInit, createRoot,
    frameworkOwnerCall<CTestApplication_startBehavior>, frameworkOwnerCall<CTestApplication_Destroy>};

}  // namespace

const ControllerApplication* PlatformProgram_application(void) { return &kPlatform; }
