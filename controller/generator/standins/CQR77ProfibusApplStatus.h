#ifndef CQR77_PROFIBUS_APPL_STATUS_STANDIN_H
#define CQR77_PROFIBUS_APPL_STATUS_STANDIN_H

// Stand-in of the Profibus DP application status until it is built with
// the simulated PLC: the least that the application root needs. It creates
// the real DP application; the DP link and the connection supervision
// (profibus/CQR77ProfibusLink.h, CQR77ProfibusSupervision.h) are built but
// not used here yet. Goes when the application status comes.
//
// startBehavior creates and starts the Profibus DP application
// (profibus/CQR77ProfibusApplication.h, which registers the interface and
// creates the process-data table and the data handlers; not created: alarm
// 61501 place 54), then opens the Profibus device (hardware 13) with the
// link's module list and a receive callback. Both ready: 5127 = 1, trace
// 0x08000001, observers called with 1. Otherwise (device not opened: alarm
// 61501 place 55) the observers are called with 2.
// Then a supervision thread of its own follows the DP master's packages:
// the first package after silence writes 5116 = 1, 10 s without one writes
// 5116 = 0. While connected and once the system-CAN application is ready
// (5129 = 1), the module-data download is taken as done: 5130 = 1, then 2.
// The packages do not reach the DP application yet: no request of the
// master is decoded.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <thread>

#include "adapter/CAdapter.h"
#include "framework/Framework.h"
#include "generator/CQR77ApplCallbackEntry.h"

struct CQR77SafeModeHandler;
struct CQR77ProfibusApplication;

// The DP link's configuration of the Profibus device: station address 3,
// ident 0x0726, three modules (the second, 50 output and 50 input words,
// is the one the master configures).
constexpr const char kProfibusStandInDeviceAddress[] =
    "0x3:0x726:0x3:0x4:0xc1:0x01:0x01:0x06:0x3:0xC0:0x71:0x71:0x3:0xC0:0x8E:0x8E";
constexpr long kProfibusStandInConnectionTimeoutMs = 10000;

struct CQR77ProfibusApplStatus {
    CQR77SafeModeHandler* itsCQR77SafeModeHandler;
    RiCList callbacks;  // CQR77ApplCallbackEntry, newest first
    CQR77ProfibusApplication* application;  // lives until the process ends
    std::uint8_t applicationStatus;         // as its status callback gave it
    CAdapter* adapter;
    AdapterFd fd;       // -1 while closed
    std::mutex* mutex;  // guards the fields below
    std::condition_variable* wake;
    std::thread* supervision;
    unsigned long packages;  // received since start
    bool stopping;
    std::uint8_t connected;  // last 5116 written
    std::uint8_t mdf;        // last 5130 written
};

// Allocates and initialises; the task is not used. Null when out of memory.
CQR77ProfibusApplStatus* CQR77ProfibusApplStatus_Create(CQR77SafeModeHandler* safeModeHandler, RiCTask* task);
// Adds (function, context) at the head of the observers: 0; -1 and
// warning 61501 place 38 when either is null or no entry can be made.
int CQR77ProfibusApplStatus_registerCallback(CQR77ProfibusApplStatus* me, void* context,
                                             QR77ApplStatusCallback function);
// Opens the device and starts the supervision (see above). 1 started, 0
// when started before or null.
int CQR77ProfibusApplStatus_startBehavior(CQR77ProfibusApplStatus* me);
// Stops the supervision, closes the device, frees. Null does nothing.
void CQR77ProfibusApplStatus_Destroy(CQR77ProfibusApplStatus* me);

#endif
