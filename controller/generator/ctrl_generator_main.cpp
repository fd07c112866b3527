// ctrl_generator: the generator's controller firmware, run on the simulated
// board. Usage: ctrl_generator [--root DIR]
// The board root is DIR, else $KM09_BOARD_ROOT, else ~/.km09-board; the
// program runs in its program directory there until SIGTERM or SIGINT. A
// serial client in another process opens the ports' far ends,
// DIR/dev/ttyPSC0.far to DIR/dev/ttyPSC2.far.

#include <cstdio>
#include <cstring>
#include <string>

#include "canopen/OCANopenPackage.h"
#include "generator/CQR77Application.h"
#include "adapter/ControllerMain.h"
#include "adapter/OHardware.h"
#include "generator/OQR77Package.h"
#include "interfaces/OInterfacesPackage.h"
#include "adapter/core/OSignalHandler.h"
#include "system/OSystemServicesPackage.h"
#include "update/OUpdatePackage.h"
#include "sim/SimBoard.h"
#include "sim/SimSerial.h"

namespace {

// The program's package initialisers, in their order.
void generatorPackageInit() {
    OHardware_init();
    OQR77Package_init();
    OSystemServicesPackage_init();
    OSystemServicesPackage_installModelServices();
    OCANopenPackage_init();
    OUpdatePackage_init();
    OInterfacesPackage_init();
    OSignalHandler_init();
}

void* createRoot(RiCTask* task) { return CQR77Application_Create(task); }
int startRoot(void* root) { return CQR77Application_startBehavior(static_cast<CQR77Application*>(root)); }
void destroyRoot(void* root) { CQR77Application_Destroy(static_cast<CQR77Application*>(root)); }

const ControllerApplication kGenerator = {generatorPackageInit, createRoot, startRoot, destroyRoot};

bool argumentsValid(int argc, char** argv) {
    for (int i = 1; i < argc; ++i) {
        if (std::strcmp(argv[i], kSimBoardRootOption) == 0 && i + 1 < argc) {
            ++i;
        } else if (std::strncmp(argv[i], "--root=", 7) != 0) {
            return false;
        }
    }
    return true;
}

}  // namespace

int main(int argc, char** argv) {
    if (!argumentsValid(argc, argv)) {
        std::fprintf(stderr, "usage: %s [--root DIR]\n", argv[0]);
        return 2;
    }
    std::string root = simBoardResolveRoot(argc, argv);
    if (simBoardSetRoot(root) != 0 || simBoardEnterProgramDir() != 0) {
        return 1;
    }
    // the serial ports' far ends, for a PC program in a process of its own
    for (int port = 0; port < kSimSerialPortCount; ++port) {
        simSerialStartFarEnd(port);
    }
    std::setvbuf(stdout, nullptr, _IOLBF, 0);
    return ControllerMain_processEntry(&kGenerator);
}
