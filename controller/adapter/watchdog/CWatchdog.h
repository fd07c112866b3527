#ifndef CWATCHDOG_H
#define CWATCHDOG_H

// Hardware 18: the board's watchdog "/dev/watchdog". Once opened, the device
// feeds the watchdog driver with a keep-alive request every 500 ms from its
// own thread until it is closed (a closed watchdog is no longer fed, and no
// pass reports the closed file), and it keeps a set of trigger clients
// (CWatchdogTC), one per caller key.
// When a keep-alive pass finds a client that has expired, it runs the shell
// command "reboot" (through the board's command runner).
//
// Client protocol through CAdapter_write(fd, key, count): the buffer pointer
// is the caller's key (compared only, never dereferenced) and the count says
// what to do:
//   count > 0   registers a client for the key with a time-out of count ms
//               (a client already registered under the key is ended and
//               replaced);
//   count 0     triggers the key's client;
//   count -1    removes the key's client;
//   count < -1  is refused.
// Read, lseek, size and ioctl are not offered on this device.

#include <atomic>
#include <cstdint>
#include <map>

#include "adapter/core/AdapterTypes.h"
#include "adapter/core/CDFile.h"
#include "adapter/watchdog/CWatchdogTC.h"
#include "adapter/core/Cfd.h"
#include "framework/Framework.h"
#include "sim/WatchdogIoctl.h"

constexpr const char kWatchdogDevicePath[] = "/dev/watchdog";
// Period of the keep-alive passes.
constexpr long kWatchdogKeepAlivePeriodMs = 500;

enum WatchdogState : int {
    eWatchdogNone = 0,
    eWatchdogStopped = 1,
    eWatchdogRunning = 2,
    eWatchdogTerminated = 3
};

struct CWatchdog {
    RiCTask task;
    RiCReactive reactive;
    RiCOSMutex mutex;                                       // guards triggerClients
    CDFile* itsCDFile;                                      // "/dev/watchdog" and the adapter fd
    std::map<std::uintptr_t, CWatchdogTC*>* triggerClients; // by key
    Cfd* itsCfd;
    int rootState;                                          // WatchdogState, the device's thread only
    std::atomic<bool> fileClosed;                           // closed by CWatchdog_close, until the next open
};

// Allocates and initialises (creates the CDFile and the mutex); null on failure.
CWatchdog* CWatchdog_Create(Cfd* table);
// Stops the keep-alive thread, ends every client, destroys the CDFile
// (releasing its descriptor) and frees. Null does nothing.
void CWatchdog_Destroy(CWatchdog* me);

// Opens "/dev/watchdog" read-write (the address is not used), fills the
// descriptor's record and starts the keep-alive passes. The descriptor, a
// negative result of the open, or -1 (no CDFile; its reader runs).
AdapterFd CWatchdog_open(CWatchdog* me, const char* address, int callbackFlag);
// The client protocol above. 0 done, -1 refused (a message names why).
int CWatchdog_write(void* instance, AdapterFd fd, const void* data, int count);
// Ends and removes every client, then closes the device file and stops the
// keep-alive passes (a new open starts them again). 0, or -1.
int CWatchdog_close(void* instance, AdapterFd fd);
// One keep-alive pass: the keep-alive request, then "reboot" when a client
// has expired.
void triggerWatchdog(CWatchdog* me);
// The CDFile's descriptor, or -1.
AdapterFd CWatchdog_getFd(CWatchdog* me);
CDFile* CWatchdog_getItsCDFile(const CWatchdog* me);
// Number of registered clients.
int CWatchdog_clientCount(CWatchdog* me);
// Takes the default transition and starts the thread; 1 when started or
// already running.
int CWatchdog_startBehavior(CWatchdog* me);

#endif
