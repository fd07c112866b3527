#ifndef CONTROLLER_MAIN_H
#define CONTROLLER_MAIN_H

// Process start-up shared by the controller programs. The process entry
// runs the application main in a joinable thread of its own (explicit
// scheduling, SCHED_OTHER) and waits for it. The application main
// initialises the framework, runs the program's package initialisers,
// creates the program's root object on the framework's main task, starts
// its behaviour and runs the framework's event loop; the process normally
// ends through SIGTERM or SIGINT (OSignalHandler.h), or with exit status
// kSimRebootExitStatus (SimCommand.h) when the board reboots.

#include "framework/Framework.h"

// What a program supplies: its package initialiser (which runs the package
// initialisers in the program's order) and its root object's operations.
struct ControllerApplication {
    void (*packageInit)(void);
    void* (*createRoot)(RiCTask* task);
    int (*startRoot)(void* root);
    void (*destroyRoot)(void* root);
};

// Turns on that "reboot" ends the process, runs the application main in its
// own thread and joins it: 0, or 1 when the thread could not be created.
int ControllerMain_processEntry(const ControllerApplication* application);

// The application main: 0, or 1 when the framework could not be initialised.
int ControllerMain_applicationMain(const ControllerApplication* application);

#endif
