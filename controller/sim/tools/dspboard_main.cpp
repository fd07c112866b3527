// dspboard: steers the simulated master DSP board of a running firmware on
// the same board root. Usage:
//   dspboard [--root DIR] status
//   dspboard [--root DIR] alarm on|off | warning on|off | trigger
//   dspboard [--root DIR] fault none|absent|fail|checkword|header
//   dspboard [--root DIR] reset | help
// Prints the board's answer line; exit status 0 for "ok", 1 for a refused
// command, 2 for a usage error or when no firmware serves the board.

#include "sim/SimCommandSocket.h"
#include "sim/SimDspBoard.h"

int main(int argc, char** argv) {
    return simCommandToolMain(argc, argv,
                              {"dspboard", kSimDspBoardSocket,
                               "status|alarm on|off|warning on|off|trigger|fault none|absent|fail|checkword|header|"
                               "reset|help"});
}
