#ifndef C_SYSTEM_STARTUP_H
#define C_SYSTEM_STARTUP_H

// The system start-up object: brings up the controller's platform services
// and links them. Its creation (CSystemStartup_getInstance, in the thread
// of the first caller) obtains the parameter manager, interface manager,
// error handler, logging manager and software watchdog through their
// getters (each created and started on first use), wires them, switches
// the event history on, publishes the build identity and the kernel's
// version (parameters 13, 14, 16, 17, 18), checks the identity record in
// the external EEPROM (errors kErrorIdentityMismatch, kErrorIdentityEeprom) and the plausibility of the
// clock against the stored time (kErrorClockImplausible), registers the observers of 460
// (identity write), 337 (system time) and 396/5 (software update reset),
// and creates the factory-reset handler and the operating-hour counter.
// Later it starts the interfaces and links the CANopen network manager on
// request, fans power-failure notices out to the parameter store, the error
// handler and the logging manager, and holds the safe-state callback and
// the safe-mode flag for the software update. Numbers in
// SystemStartupDefs.h.

#include <atomic>
#include <cstdint>

#include "system/startup/CIdentityBlock.h"
#include "framework/Framework.h"
#include "model/ParameterTypes.h"

struct CAdapter;
struct CCANopenNetworkManager;
struct CErrorHandler;
struct CFactoryReset;
struct CGenericSoftwareUpdater;
struct CInterfaceManager;
struct CLoggingManager;
struct COperatingHourCounter;
struct CParameterManager;
struct CSoftwareWatchdog;

// Asks the generator's safe-mode handler for the safe state: 1 when the
// generator is safe, 0 when it was asked to get there.
typedef int (*SafeStateCallbackFkt)(void* context);

enum SystemStartupState : int { eSystemStartupNone = 0, eSystemStartupRunning = 1 };

// The program's call-back on SIGTERM and SIGINT (the instance as registered).
typedef void (*SigtermCallbackFkt)(int instance);

struct CSystemStartup {
    RiCTask ric_task;  // own thread, queue of 8
    RiCReactive ric_reactive;
    SafeStateCallbackFkt safeStateCallback;  // guarded by safeStateMutex
    std::uint8_t safeMode;                   // 1 once safe mode was signalled; never cleared
    void* safeStateContext;
    RiCOSMutex safeStateMutex;
    CAdapter* itsCAdapter;
    CIdentityBlock itsCIdentityBlock;
    CErrorHandler* itsCErrorHandler;
    CInterfaceManager* itsCInterfaceManager;
    CGenericSoftwareUpdater* itsCGenericSoftwareUpdater;
    CLoggingManager* itsCLoggingManager;
    CFactoryReset* itsCFactoryReset;
    COperatingHourCounter* itsCOperatingHourCounter;
    CParameterManager* itsCParameterManager;
    CSoftwareWatchdog* itsCSoftwareWatchdog;
    std::atomic<CCANopenNetworkManager*> itsCCANopenNetworkManager;
    std::atomic<CCANopenNetworkManager*> itsCCANopenNetworkManagerOfLine2;
    std::atomic<int> rootState;  // SystemStartupState
    std::atomic<SigtermCallbackFkt> sigtermCallback;  // set by the application, called on SIGTERM
    std::atomic<int> sigtermInstance;
};

// --- life cycle ------------------------------------------------------------------

// Allocates and runs Init (the task argument is not used: the object runs
// its own thread); the framework destroys it once its statechart ends.
// Null when out of memory.
CSystemStartup* CSystemStartup_Create(RiCTask* task);
// The start-up sequence described above, in the caller's thread.
void CSystemStartup_Init(CSystemStartup* me, RiCTask* task);
// Stops the thread, clears the relations and the identity block (the
// services themselves live on). Not from its own thread.
void CSystemStartup_Cleanup(CSystemStartup* me);
// Cleanup, then frees. Null does nothing.
void CSystemStartup_Destroy(CSystemStartup* me);
// Enters Running and starts the thread. 1 started.
int CSystemStartup_startBehavior(CSystemStartup* me);

// The start-up object, created (with the whole start-up sequence) and
// started on first use; null when out of memory.
CSystemStartup* CSystemStartup_getInstance(void);

// --- program end (ctrl_platform) -----------------------------------------------------

// What SIGTERM and SIGINT do, chosen at start before the object is
// created. kKillCallbackNone (the default): no kill call-back, the program
// ends at once. Otherwise the start-up object registers
// CSystemStartup_sigtermHandler as the process's kill call-back when it is
// created (before it first uses the adapter): kKillCallbackPowerFail
// (ctrl_platform) runs the power-fail steps and the application's call-back
// with the closing texts; kKillCallbackOrderlyStop (ctrl_generator) stops
// without texts of its own: the application's call-back, then no segment
// flush or history record is begun any more and those in progress are
// finished, and the software watchdog is deactivated.
enum SystemStartupKillCallback : int {
    kKillCallbackNone = 0,
    kKillCallbackPowerFail = 1,
    kKillCallbackOrderlyStop = 2
};
void CSystemStartup_selectKillCallback(int mode);
// The instance with which the kill call-back is registered.
constexpr int kSystemStartupKillInstance = 1;
// Stores the application's SIGTERM call-back and its instance (a later call
// replaces them; null clears). Nothing is called here.
void CSystemStartup_setSigtermCallback(CSystemStartup* me, SigtermCallbackFkt function, int instance);
// The kill call-back (the signal handling thread, never the signal
// handler itself); the orderly stop as CSystemStartup_selectKillCallback
// says, else: prints "\n\nReceived SIGTERM\n", signals the power
// failure with its log entry, deactivates the software watchdog, calls the
// application's call-back when one is set, waits 1 s and prints
// "\n\nReceived SIGTERM\n" again. The instance is not used: it acts on the
// start-up object that registered it; nothing when there is none.
void CSystemStartup_sigtermHandler(int instance);

// --- services for the generator application ----------------------------------------

// Starts the serial service interface and, when that succeeded, the serial
// customer interface; the last answer (0 done).
int CSystemStartup_createSerialInterfaces(CSystemStartup* me);
// Starts the service-protocol server on TCP port 60001 (0 done, 1 not).
int CSystemStartup_createEthernetServiceInterface(CSystemStartup* me);
// Starts the customer-protocol server on TCP port 60002 (0 done, 1 not).
int CSystemStartup_createEthernetCustomerInterface(CSystemStartup* me);
// Takes the CANopen network manager of line 1 (created and started on
// first use), stores it and links it to the error handler and to the
// software updater.
void CSystemStartup_connectNetworkManager(CSystemStartup* me);
// Takes the CANopen network manager of line 2 (created and started on first
// use), stores it and hands it to the error handler, which only keeps it.
void CSystemStartup_connectNetworkManagerOfLine2(CSystemStartup* me);

// --- power failure (caller's thread) ---------------------------------------------------

// Tells the parameter manager, the error handler and the logging manager, in
// this order, then queues evVuvudFailSignalQuiet to itself.
void CSystemStartup_signalVuvudFail(CSystemStartup* me);
// Tells the same three that the power failure is over.
void CSystemStartup_unreportVuvudFail(CSystemStartup* me);
// As signalVuvudFail, then logs event 2 and queues evVuvudFailSignal.
void CSystemStartup_signalVuvudFailAndLog(CSystemStartup* me);
// As unreportVuvudFail, then logs event 3.
void CSystemStartup_unreportVuvudFailAndLog(CSystemStartup* me);

// --- safe state and safe mode for the software update -------------------------------

void CSystemStartup_setSafeStateCallback(CSystemStartup* me, SafeStateCallbackFkt function, void* context);
// function(context) when both are set, else 0.
int CSystemStartup_callSafeStateCallback(CSystemStartup* me);
// 1 when function and context are set and safe mode was not signalled.
int CSystemStartup_needsSafeStateCallback(CSystemStartup* me);
// 1 when function and context are set, whatever the safe-mode flag says.
int CSystemStartup_hasSafeStateCallback(CSystemStartup* me);
// Safe mode := 1 (not in ctrl_platform); queues evUpdateSystemSecured to the
// software updater when one is linked.
void CSystemStartup_signalSafeMode(CSystemStartup* me);

// --- observers (context: the start-up object; thread of the accessor) ------------------

// Post-write 460: writes the identity record; non-zero reports kErrorIdentityEeprom,
// 0 withdraws it; answers the write's result.
int CSystemStartup_onWriteDeviceId(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                   AccessLevel level, std::uint8_t interfaceId);
// Post-write 337: sets the board's clock (date device) and stores the time
// in 338; 1 when the date device did not open, else the store's result.
int CSystemStartup_onWriteSystemTime(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                     AccessLevel level, std::uint8_t interfaceId);
// Pre-read 337: refreshes 337 from the clock; 1 when the date device did
// not open, else the store's result.
int CSystemStartup_onReadSystemTime(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                    AccessLevel level, std::uint8_t interfaceId);
// Post-write 396 and 5: resets the software update; 0.
int CSystemStartup_onWriteSoftwareVersion(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                          AccessLevel level, std::uint8_t interfaceId);

// --- relations ---------------------------------------------------------------------------

CErrorHandler* CSystemStartup_getErrorHandler(const CSystemStartup* me);
CParameterManager* CSystemStartup_getParameterManager(const CSystemStartup* me);
CInterfaceManager* CSystemStartup_getInterfaceManager(const CSystemStartup* me);
CLoggingManager* CSystemStartup_getLoggingManager(const CSystemStartup* me);
CSoftwareWatchdog* CSystemStartup_getSoftwareWatchdog(const CSystemStartup* me);
// The same software watchdog, by the name ctrl_platform's application uses.
CSoftwareWatchdog* CSystemStartup_getWatchdog(const CSystemStartup* me);
CGenericSoftwareUpdater* CSystemStartup_getSoftwareUpdater(const CSystemStartup* me);
CFactoryReset* CSystemStartup_getFactoryReset(const CSystemStartup* me);
COperatingHourCounter* CSystemStartup_getOperatingHourCounter(const CSystemStartup* me);
CCANopenNetworkManager* CSystemStartup_getNetworkManager(const CSystemStartup* me);
CCANopenNetworkManager* CSystemStartup_getNetworkManagerOfLine2(const CSystemStartup* me);
CIdentityBlock* CSystemStartup_getIdentityBlock(CSystemStartup* me);
SystemStartupState CSystemStartup_getState(const CSystemStartup* me);

#endif
