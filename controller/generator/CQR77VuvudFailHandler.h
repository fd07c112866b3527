#ifndef CQR77_VUVUD_FAIL_HANDLER_H
#define CQR77_VUVUD_FAIL_HANDLER_H

// Watches the controller's power-fail line. The power-fail interrupt
// (hardware 21) means the supply is failing: the handler tells the system
// start-up object (CSystemStartup_signalVuvudFail) and polls the level of
// the line (hardware 23, GPIO 207 as input) every millisecond. A poll that
// finds the line back at '1' before the third poll withdraws the power
// failure (CSystemStartup_unreportVuvudFail) and re-arms the handler for
// the next one; three polls that find it at '0' declare the shutdown, and
// the handler stays there. A poll whose read fails tells nothing: it is
// not counted, and polling goes on.
//
// Reactive object without a thread of its own: its statechart runs on the
// task given to Create, on the framework's main task when none is given.
// The receive callback runs in the interrupt device's thread and only sets
// vuvudOnReceived and queues evVuvudFailOn (once per power failure).
//
// Messages on standard output: "VuvudFail_ON detected!!!",
// "Status of VuvudFailLine: %u,     Count: %i" at each poll that read the
// line, "VuvudFail_OFF detected!!!", "VuvudFail_ShutDown detected!!!".

#include <atomic>
#include <cstdint>

#include "adapter/core/AdapterTypes.h"
#include "framework/Framework.h"

struct CAdapter;
struct CErrorHandler;
struct CLoggingManager;
struct CParameterManager;
struct CSystemStartup;

enum QR77VuvudFailState : int {
    eVuvudFailNone = 0,
    eVuvudFailOff = 1,       // supply normal
    eVuvudFailOn = 2,        // supply failing; polling
    eVuvudFailShutDown = 3   // final
};

constexpr long kVuvudFailPollMs = 1;
constexpr int kVuvudFailPollTimeoutId = 1;
constexpr std::int32_t kVuvudFailPollsToShutDown = 3;
constexpr const char kVuvudFailLineAddress[] = "in";

struct CQR77VuvudFailHandler {
    RiCReactive ric_reactive;
    std::int32_t pollCount;                     // polls that read the line since the failure began
    AdapterFd vuvudFailFd;                      // hardware 21
    AdapterFd vuvudFailLineFd;                  // hardware 23
    std::atomic<std::uint8_t> vuvudOffDetected;  // a poll found the line at '1'
    std::atomic<std::uint8_t> vuvudOnReceived;   // this failure's evVuvudFailOn is sent
    CAdapter* itsCAdapter;
    CErrorHandler* itsCErrorHandler;
    CParameterManager* itsCParameterManager;
    CSystemStartup* itsCSystemStartup;
    CLoggingManager* itsCLoggingManager;
    std::atomic<int> rootState;  // QR77VuvudFailState
};

// Allocates zero-filled memory, runs Init and marks the object for the
// framework; null when out of memory.
CQR77VuvudFailHandler* CQR77VuvudFailHandler_Create(RiCTask* task);
// Binds the statechart (null task: main task) and fetches the error
// handler, parameter manager, system start-up object and logging manager.
void CQR77VuvudFailHandler_Init(CQR77VuvudFailHandler* me, RiCTask* task);
// Unbinds the statechart (its poll timer cancelled) and closes the devices
// it opened. Call it on the statechart's task or while that task is idle.
void CQR77VuvudFailHandler_Cleanup(CQR77VuvudFailHandler* me);
// The end of the process: prints "BYE BYE...!!!", destroys the adapter
// facade (closing every device), prints "exiting...!!!" and ends the
// process with exit status 0. Null does nothing.
void CQR77VuvudFailHandler_Destroy(CQR77VuvudFailHandler* me);
// Default transition in the caller's thread: opens the devices, enters
// VuvudFailOff. 1 started; 0 when started before or null.
int CQR77VuvudFailHandler_startBehavior(CQR77VuvudFailHandler* me);

// Opens hardware 21 with the receive callback and hardware 23 as input.
// Without adapter facade: warning 61501 place 40, nothing opened; a device
// that does not open: warning 61501 place 95 (the other is still opened).
void CQR77VuvudFailHandler_openDevices(CQR77VuvudFailHandler* me);
// Receive callback of the interrupt device: the first interrupt of a power
// failure queues evVuvudFailOn, later ones nothing. Frees data; 0.
int CQR77VuvudFailHandler_receiveCallback(void* handler, void* data, int length);
// One poll of the line: '1' sets vuvudOffDetected and queues
// evVuvudFailOff. The level read ('0' or '1' as 0 or 1), or -1 when the
// read failed or gave no level (nothing printed, nothing queued); -1 also
// once the line was found at '1'.
int CQR77VuvudFailHandler_readVuvudFailLine(CQR77VuvudFailHandler* me);

QR77VuvudFailState CQR77VuvudFailHandler_getState(const CQR77VuvudFailHandler* me);

#endif
