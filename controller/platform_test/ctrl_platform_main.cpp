// ctrl_platform: the test firmware of the controller board, run on the
// simulated board. Usage:
//   ctrl_platform [--root DIR] [--service-port N] [--customer-port N]
// The board root is DIR, else $KM09_BOARD_ROOT, else ~/.km09-board; the
// program runs in its program directory there. SIGTERM or SIGINT run the
// system start-up object's closing steps and the test application's
// call-back, and the program ends about 2 s later with exit status 0; when
// the board reboots it ends with exit status kSimRebootExitStatus (75:
// start it again, as scripts/run.sh does). It brings up both CAN lines,
// "can0" and "can1" (joining each line's hub or starting one), serves the
// service protocol on TCP port N of --service-port (default 60001) and the
// customer protocol on --customer-port (default 60002); 0 takes a free
// port, printed once bound ("CEthernetServiceHandler: listening on port
// P", "CEthernetHandler: listening on port P"). A serial client in another
// process opens the ports' far ends, DIR/dev/ttyPSC0.far to
// DIR/dev/ttyPSC2.far. Test aid: $KM09_SDO_TIMEOUT_MS (1 to 32767) is the
// SDO time-out in ms of its SDO clients and parameter transfers instead of
// the default (update/SdoTimeoutAid.h). On a terminal the panel's status
// line is rewritten in place (testapp/PanelConsole.h).

#include "interfaces/ControllerProgramEntry.h"
#include "platform_test/PlatformProgram.h"
#include "platform_test/testapp/PanelConsole.h"

int main(int argc, char** argv) {
    PanelConsole_install();
    return ControllerProgram_main(argc, argv, nullptr, PlatformProgram_application);
}
