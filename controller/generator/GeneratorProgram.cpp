#include "GeneratorProgram.h"

#include "CQR77Application.h"
#include "OHardware.h"
#include "OQR77Package.h"
#include "OSignalHandler.h"
#include "OSystemServicesPackage.h"

namespace {

// The program's package initialisers, in their order.
void generatorPackageInit() {
    OHardware_init();
    OQR77Package_init();
    OSystemServicesPackage_init();
    OSignalHandler_init();
}

void* createRoot(RiCTask* task) { return CQR77Application_Create(task); }
int startRoot(void* root) { return CQR77Application_startBehavior(static_cast<CQR77Application*>(root)); }
void destroyRoot(void* root) { CQR77Application_Destroy(static_cast<CQR77Application*>(root)); }

const ControllerApplication kGenerator = {generatorPackageInit, createRoot, startRoot, destroyRoot};

}  // namespace

const ControllerApplication* GeneratorProgram_application(void) { return &kGenerator; }
