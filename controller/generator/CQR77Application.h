#ifndef CQR77_APPLICATION_H
#define CQR77_APPLICATION_H

// The generator application's root: the top-level active object of
// ctrl_generator. Its default transition (in the caller's thread) reads the
// system CAN bit-rate switch, which configures CAN line 1 with the
// controller as node 1, and the module-count switch. Then, in its own
// thread, it creates and starts the generator's objects one after the other
// and stops at the first that cannot be created (alarm 61501 with that
// step's place; 5110 stays 2):
//
//   system start-up (observers, 5112, 5110 = 2), power-fail handler, RF-on
//   observer, fan hour counter, log control, status LED, application
//   identity, safe-mode handler, serial interfaces, Ethernet service and
//   customer interfaces, SPI application, system-CAN application, Profibus
//   DP application status.
//
// It then tests readiness on entry and once a second (timeout id 1): the SPI
// application, the system-CAN application and the Profibus DP application
// ready (status 1), the SPI and Profibus connections up (5131 = 1,
// 5116 = 1) and the module data downloaded (5130 = 2); then it writes
// 5110 = 3, logs 0x0100000A, prints "CQR77Application: system ready" and
// stays in Running. While the safe-mode lock is set (from the start of a
// safe shutdown until the error reset has unlocked it) 5110 is 4 instead,
// "CQR77Application: system ready, locked by safe mode": the generator
// refuses RF then, so no reader of 5110 takes it as ready; the safe-mode
// handler tells the root of each change of the lock (timeout id 3 brings it
// to the root's thread). When the system-CAN application, once ready, reports
// itself not ready (a power module's node left operation), the root writes
// 5110 = 2, takes back the RF-on request (5102 bit 2), prints
// "CQR77Application: system not ready (system CAN)" and waits for
// readiness again as above (timeout id 2 brings it to the root's thread).
//
// Before the interfaces start (they close the access-code calculator's hook
// registration) the root creates the power bridge (CQR77PowerBridge.h).
//
// The generator status byte 5115 is built afresh by the root's pre-read
// observer on every read (bits in QR77ApplicationDefs.h).
//
// Threads: the statechart runs in the root's thread; the status callbacks
// in the reporting object's thread; the post-write observers in the
// writer's; the 5115 build in the reader's, under the read's lock of 5115.
// The status bytes and connection copies are single atomic bytes.

#include <atomic>
#include <cstdint>

#include "adapter/CAdapter.h"
#include "framework/Framework.h"
#include "model/ParameterTypes.h"

struct CSystemStartup;
struct CLoggingManager;
struct CParameterManager;
struct CErrorHandler;
struct CQR77FanHourCounter;
struct CQR77StatusLed;
struct CQR77LoggingCtrl;
struct CQR77ProfibusApplStatus;
struct CQR77VuvudFailHandler;
struct CQR77RfOnObserver;
struct CQR77ApplicationInfo;
struct CQR77SafeModeHandler;
struct CQR77SpiApplication;
struct CQR77SystemCanApplication;
struct CQR77PowerBridge;

// States of the root, in the order of the start-up chain.
enum QR77ApplicationState : std::int32_t {
    eRootNone = 0,
    eRootStart,
    eRootGetSystemStartup,
    eRootCreateVuvudFailHandler,
    eRootCreateRfOnObserver,
    eRootCreateFanHourCounter,
    eRootCreateLoggingCtrl,
    eRootCreateStatusLed,
    eRootCreateApplicationInfo,
    eRootCreateSafeModeHandler,
    eRootCreateSerialInterfaces,
    eRootCreateEthernetInterfaces,
    eRootCreateSpiApplication,
    eRootCreateSystemCanApplication,
    eRootCreateProfibusApplStatus,
    eRootWaitForSystemReady,
    eRootRunning
};

struct CQR77Application {
    RiCTask task;
    RiCReactive reactive;
    std::atomic<std::uint8_t> applStatusSystemCAN;  // last status of the system-CAN application (1 ready)
    std::atomic<std::uint8_t> applStatusPB;         // last status of the Profibus DP application (1 ready, 2 failed)
    std::atomic<std::uint8_t> applStatusSPI;        // last status of the SPI application (1 ready, 2 failed)
    std::int32_t switchFd;                          // descriptor while a rotary switch is read
    std::atomic<std::uint8_t> generatorStatus;      // the last built 5115
    std::uint8_t nrOfModules;                       // from the module-count switch; 1 by default
    std::atomic<std::uint8_t> profibusConnStatus;   // copy of 5116
    std::atomic<std::uint8_t> pbMdfStatus;          // copy of 5130
    std::atomic<std::uint8_t> spiConnStatus;        // copy of 5131
    std::atomic<std::uint8_t> systemState;          // 5110: 2 starting, 3 ready, 4 ready but locked by safe mode
    std::atomic<std::uint8_t> rfOnRefusal;          // QR77RfOnRefusal of the last RF-on request refused
    CAdapter* itsCAdapter;
    CSystemStartup* itsCSystemStartup;
    CQR77FanHourCounter* itsCQR77FanHourCounter;
    CQR77StatusLed* itsCQR77StatusLed;
    CQR77LoggingCtrl* itsCQR77LoggingCtrl;
    CQR77ProfibusApplStatus* itsCQR77ProfibusApplStatus;
    CQR77VuvudFailHandler* itsCQR77VuvudFailHandler;
    CQR77RfOnObserver* itsCQR77RfOnObserver;
    CQR77ApplicationInfo* itsCQR77ApplicationInfo;
    CQR77SafeModeHandler* itsCQR77SafeModeHandler;
    CQR77SpiApplication* itsCQR77SpiApplication;
    CQR77SystemCanApplication* itsCQR77SystemCanApplication;
    CLoggingManager* itsCLoggingManager;
    CQR77PowerBridge* itsCQR77PowerBridge;
    std::atomic<std::int32_t> rootState;  // QR77ApplicationState
};

// The controller's node id on the system CAN bus (line 1).
constexpr std::uint8_t kSystemCanMasterNodeId = 1;

// Allocates (zero-filled) and initialises the root; the task argument is not
// used (the root runs on its own thread). Null when out of memory.
CQR77Application* CQR77Application_Create(RiCTask* task);
// Default transition (switch reads) in the caller's thread, then the root's
// thread, which runs the start-up chain. 1 started; 0 started before or null.
int CQR77Application_startBehavior(CQR77Application* me);
// Stops the thread and forgets the relations (the related objects live on);
// then frees. Null does nothing.
void CQR77Application_Destroy(CQR77Application* me);

// Reads the system CAN bit-rate switch (hardware 17) and configures CAN
// line 1: positions 0, 1, 2, 3 give bit-rate codes 4, 3, 2, 0 (125, 250,
// 500, 1000 kbit/s), any other code 4; node id 1. Nothing is configured
// when the adapter or the switch cannot be read.
void CQR77Application_readSystemCanBaudrate(CQR77Application* me);
// Reads the module-count switch (hardware 22) into nrOfModules: positions 0
// and 9 are taken as 1, the others as they are; nrOfModules stays as it
// was when the switch cannot be read.
void CQR77Application_readNrOfModules(CQR77Application* me);
// The bit-rate code of a position of the system CAN bit-rate switch.
std::int32_t CQR77Application_canBitRateCode(std::uint32_t position);
// The module count of a position of the module-count switch.
std::uint8_t CQR77Application_moduleCount(std::uint32_t position);

// Status callbacks of the SPI application, the system-CAN application and
// the Profibus DP application status: store the byte. 0.
int CQR77Application_setApplStatusSystemCAN(void* root, std::uint8_t status);
int CQR77Application_setApplStatusPB(void* root, std::uint8_t status);
int CQR77Application_setApplStatusSPI(void* root, std::uint8_t status);
// The safe-mode handler's lock observer: the root, Running, writes 5110
// anew (3 or 4) in its own thread.
void CQR77Application_safeModeLockChanged(void* root);

// The root's parameter observer (context: the root): after writes of 5116,
// 5130 and 5131 it keeps the first byte; before a read of 5115 it builds the
// generator status byte and writes it at the internal level; any other index
// is warning 61501 place 33. Always 0.
int CQR77Application_callback_ParameterCatalog(void* root, std::uint16_t index, std::uint8_t subindex, void* value,
                                               AccessLevel level, std::uint8_t interfaceId);
// Registers that observer with the system start-up's parameter manager:
// pre-read on 5115, post-write on 5131, 5116 and 5130; and the RF-on gate
// below as pre-write observer on 5102.
void CQR77Application_registerObservers(CQR77Application* me);

// Why an RF-on request must be refused now:
// - while the safe-mode lock (write-protect flag 0x02) is set, that is from
//   the start of a safe shutdown until the error reset has unlocked it
//   again, whatever 5111 says (5111 only keeps the interlock closed);
// - while a software update run holds the generator in its safe state
//   (22: waiting for the safe state, run started, restarting the network,
//   updating a component);
// - before the system is ready (5110 = 2), while the DSP link is down (the
//   SPI application not ready or 5131 not connected) or the module data are
//   not loaded (the system-CAN application not ready, or the module-data
//   download not complete, 5130 not 2). The Profibus application's status
//   and the PLC connection (5116) refuse nothing by themselves: the
//   control-mode arbitration judges a missing PLC.
enum QR77RfOnRefusal : std::uint8_t {
    eRfOnAllowed = 0,
    eRfOnRefusedSafeMode = 1,
    eRfOnRefusedDspLinkDown = 2,
    eRfOnRefusedModuleDataNotLoaded = 3,
    eRfOnRefusedSoftwareUpdate = 4
};
QR77RfOnRefusal CQR77Application_rfOnRefusal(const CQR77Application* me);
// Pre-write observer of 5102 (context: the root), the RF-on gate: a write
// below the privileged level that has the RF-on request (bit 2) set is
// refused with 17 (write protected, as the write-protect flags refuse a
// write) while CQR77Application_rfOnRefusal names a reason; one line
// "CQR77Application: RF-on request refused (REASON)" when the reason
// changes. Every other write passes (0), so RF can always be switched off.
int CQR77Application_callback_ControlModeRequest(void* root, std::uint16_t index, std::uint8_t subindex, void* value,
                                                 AccessLevel level, std::uint8_t interfaceId);
// True when the SPI application, SPI connection, system-CAN application,
// Profibus DP application, Profibus connection are 1 and 5130 is 2.
bool CQR77Application_isSystemReady(const CQR77Application* me);

QR77ApplicationState CQR77Application_getState(const CQR77Application* me);
CAdapter* CQR77Application_getItsCAdapter(const CQR77Application* me);
CSystemStartup* CQR77Application_getItsCSystemStartup(const CQR77Application* me);
CQR77SafeModeHandler* CQR77Application_getItsCQR77SafeModeHandler(const CQR77Application* me);
CQR77SpiApplication* CQR77Application_getItsCQR77SpiApplication(const CQR77Application* me);
CQR77SystemCanApplication* CQR77Application_getItsCQR77SystemCanApplication(const CQR77Application* me);
CQR77ProfibusApplStatus* CQR77Application_getItsCQR77ProfibusApplStatus(const CQR77Application* me);
CQR77PowerBridge* CQR77Application_getItsCQR77PowerBridge(const CQR77Application* me);

// Test aid: the operation that creates the safe-mode handler (null restores
// CQR77SafeModeHandler_Create), so a test can make that creation step fail.
typedef CQR77SafeModeHandler* (*QR77SafeModeHandlerCreator)(CParameterManager* parameterManager,
                                                            CErrorHandler* errorHandler,
                                                            CSystemStartup* systemStartup, void* task);
void CQR77Application_setSafeModeHandlerCreator(QR77SafeModeHandlerCreator creator);

#endif
