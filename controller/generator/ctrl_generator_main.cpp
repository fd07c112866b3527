// ctrl_generator: the generator's controller firmware, run on the simulated
// board. Usage:
//   ctrl_generator [--root DIR] [--service-port N] [--customer-port N]
// The board root is DIR, else $KM09_BOARD_ROOT, else ~/.km09-board; the
// program runs in its program directory there until SIGTERM or SIGINT (exit
// status 0), or until the board reboots (exit status kSimRebootExitStatus,
// 75: start it again, as scripts/run.sh does). The service protocol is
// served on TCP port N of --service-port (default 60001), the customer
// protocol on --customer-port (default 60002); 0 takes a free port, printed
// once bound ("CEthernetServiceHandler: listening on port P",
// "CEthernetHandler: listening on port P"). A serial client in another
// process opens the ports' far ends, DIR/dev/ttyPSC0.far to DIR/dev/ttyPSC2.far.
// The simulated master DSP board answers on the SPI bus; `dspboard --root DIR`
// steers it through DIR/sim/dspboard.sock. The simulated PLC exchanges one
// package per cycle with the Profibus slave while DIR/sim/plc holds "run"
// (or "run MS", the cycle time); `plc --root DIR` steers it through
// DIR/sim/plc.sock. Test aid: $KM09_SDO_TIMEOUT_MS (1 to 32767) is the SDO
// time-out in ms of its SDO clients and parameter transfers instead of the
// default (update/SdoTimeoutAid.h).

#include "generator/GeneratorProgram.h"
#include "interfaces/ControllerProgramEntry.h"
#include "sim/SimDspBoard.h"
#include "sim/SimPlc.h"

namespace {

// The master DSP board on the SPI bus, steered from outside by dspboard, and
// the customer's PLC on the Profibus (while <root>/sim/plc says "run"),
// steered from outside by plc.
void startGeneratorBoardDevices() {
    simDspBoardInstall();
    simDspBoardServe();
    simPlcStart();
    simPlcServe();
}

}  // namespace

int main(int argc, char** argv) {
    return ControllerProgram_main(argc, argv, startGeneratorBoardDevices, GeneratorProgram_application);
}
