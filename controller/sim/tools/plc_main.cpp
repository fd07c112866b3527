// plc: steers the simulated PLC of a running firmware on the same board
// root. Usage:
//   plc [--root DIR] status | answer | stop | resume | help
//   plc [--root DIR] request|spoil KIND [BYTE...]     (hexadecimal bytes; spoil: a wrong check byte)
//   plc [--root DIR] length L KIND [BYTE...]    (the length byte as given, e.g. above 80)
//   plc [--root DIR] state B0 B1 B2 B3
// Prints the PLC's answer line; exit status 0 for "ok", 1 for a refused
// command, 2 for a usage error or when no firmware serves the board.

#include "sim/SimCommandSocket.h"
#include "sim/SimPlc.h"

int main(int argc, char** argv) {
    return simCommandToolMain(argc, argv, {"plc", kSimPlcSocket,
                                           "status|answer|stop|resume|help|request KIND [BYTE...]|state B0 B1 B2 B3"});
}
