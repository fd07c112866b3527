#ifndef OSIGNAL_HANDLER_H
#define OSIGNAL_HANDLER_H

// SIGTERM and SIGINT end the controller program. With a kill callback
// registered (function set, instance not 0) the program prints
// "OSignalHandler_signalHandler: SIGTERM/SIGINT (<n>) received!!!", calls the
// callback with its instance and ends one second later with status 0;
// without one it prints the same line and "OSignalHandler_signalHandler:
// Error: unable to call killCallbackFkt....exiting!!!" and ends at once with
// status 0.
//
// The handler itself only writes the signal number into a pipe (all it may
// safely do inside a signal handler); a thread of its own reads the pipe and
// does the printing, the callback, the wait and the exit.

#include "adapter/core/AdapterTypes.h"

// Clears the kill callback and its instance.
void OSignalHandler_init(void);
// Stores the kill callback and its instance (any thread).
void OSignalHandler_setKillCallback(KillCallbackFkt fkt, int instance);
// Starts the handling thread (once) and installs OSignalHandler_signalHandler
// for SIGTERM and SIGINT. 0 ok, -1 when the pipe, the thread or the
// installation failed.
int OSignalHandler_install(void);
// The handler installed for SIGTERM and SIGINT: hands the signal to the
// handling thread.
void OSignalHandler_signalHandler(int signalNumber);

#endif
