#include "generator/GeneratorProgram.h"

#include "adapter/OHardware.h"
#include "adapter/core/OSignalHandler.h"
#include "canopen/OCANopenPackage.h"
#include "framework/FrameworkActiveObject.h"
#include "generator/CQR77Application.h"
#include "generator/OQR77Package.h"
#include "interfaces/OInterfacesPackage.h"
#include "system/services/OSystemServicesPackage.h"
#include "system/startup/CSystemStartup.h"
#include "update/OUpdatePackage.h"
#include "update/SdoTimeoutAid.h"

namespace {

// The program's package initialisers, in their order.
void generatorPackageInit() {
    SdoTimeoutAid_take();
    OHardware_init();
    OQR77Package_init();
    OSystemServicesPackage_init();
    OSystemServicesPackage_installModelServices();
    OCANopenPackage_init();
    OUpdatePackage_init();
    OInterfacesPackage_init();
    OSignalHandler_init();
    // SIGTERM and SIGINT stop the generator in order (CQR77ProgramEnd.h);
    // the call-back is known before the root's first use of the adapter
    CSystemStartup_selectKillCallback(kKillCallbackOrderlyStop);
    OHardware_setKillCallback(CSystemStartup_sigtermHandler, kSystemStartupKillInstance);
}

void* createRoot(RiCTask* task) { return CQR77Application_Create(task); }

const ControllerApplication kGenerator = {generatorPackageInit, createRoot,
    frameworkOwnerCall<CQR77Application_startBehavior>, frameworkOwnerCall<CQR77Application_Destroy>};

}  // namespace

const ControllerApplication* GeneratorProgram_application(void) { return &kGenerator; }
