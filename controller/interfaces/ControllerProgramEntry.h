#ifndef CONTROLLER_PROGRAM_ENTRY_H
#define CONTROLLER_PROGRAM_ENTRY_H

// The command line and board set-up both controller programs share:
//   <program> [--root DIR] [--service-port N] [--customer-port N]
// The board root is DIR, else $KM09_BOARD_ROOT, else ~/.km09-board; the
// program enters its program directory there, starts the serial ports' far
// ends (DIR/dev/ttyPSC0.far to DIR/dev/ttyPSC2.far) for a PC program in a
// process of its own, lets the program start its own simulated devices,
// and serves the service protocol on --service-port (default 60001) and the
// customer protocol on --customer-port (default 60002), both on every local
// address; 0 takes a free port, printed once bound. A port is 0..65535 in
// decimal digits; "--name VALUE" and "--name=VALUE" are both taken.

#include "adapter/ControllerMain.h"

// Starts what one program adds to the board before the application runs
// (may be null).
using ControllerBoardDevices = void (*)(void);

// Parses the command line, sets the board up and runs the application
// through ControllerMain_processEntry. Returns the process's exit status: 2
// with a usage line on stderr for a bad command line, 1 when the board root
// cannot be entered, else the application's.
int ControllerProgram_main(int argc, char** argv, ControllerBoardDevices devices,
                           const ControllerApplication* (*application)(void));

#endif
