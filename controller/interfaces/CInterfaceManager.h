#ifndef C_INTERFACE_MANAGER_H
#define C_INTERFACE_MANAGER_H

// The interface manager: the registry of the interfaces through which
// parameters are reached from outside. Every interface registers once by
// name and gets an id (from 1, in the order of registration, never reused);
// the manager creates its access-level session and publishes the id count
// (401) and the name (402, element = id). It decides which one interface
// holds control access, arms the interface supervision for it and answers
// the access level of each interface.
//
// No thread of its own: the operations run in the callers' threads. One
// mutex orders the changes of the controlling interface and the id counter;
// the controlling interface is also an atomic, so that the question "is this
// interface in control" of every request needs no lock, and a retrigger
// takes the mutex only for the interface in control. Sessions are found
// without a lock in a table indexed by id, filled once per registration.
// Supervision commands are queued under the mutex, each after handing the
// supervision the controlling id.
//
// Event history: 0x10004 control granted (0, id), 0x10005 control released
// (0, id; 255 after a supervision time-out).

#include <atomic>
#include <cstdint>
#include <mutex>

#include "framework/Framework.h"
#include "interfaces/InterfaceDefs.h"
#include "model/ParameterTypes.h"

struct CAccessCodeCalculator;
struct CAccessLevelSession;
struct CErrorHandler;
struct CInterfaceSupervision;
struct CLoggingManager;
struct CParameterManager;
struct CEthernetServiceHandler;
struct CEthernetHandler;
struct CEthernetCustomerInterface;
struct CSerialComHandler;

struct CInterfaceManager {
    RiCReactive ric_reactive;                   // no statechart; on the default task
    std::uint8_t serialServiceStarted;          // set by the start-up steps
    std::uint8_t serialCustomerStarted;
    std::uint8_t ethernetServiceStarted;
    std::atomic<InterfaceId> controllingInterface;  // changed under mutex, read anywhere; 255 none
    std::mutex mutex;                           // controlling interface, next id, registry insertion
    InterfaceId nextInterfaceId;                // under mutex
    std::uint8_t ethernetCustomerStarted;
    std::uint16_t supervisionTime;              // ms, the manager's copy of 409; under mutex
    // Interface id -> its session (null: none); set once by the registration,
    // emptied by the cleanup.
    std::atomic<CAccessLevelSession*> sessions[256];
    CInterfaceSupervision* itsCInterfaceSupervision;  // owned
    CErrorHandler* itsErrorHandler;
    CAccessCodeCalculator* itsCAccessCodeCalculator;
    CLoggingManager* itsCLoggingManager;
    CParameterManager* itsParameterManager;     // null: the package's manager
    // Built by the start and the start-up steps, once each; owned, destroyed
    // by the cleanup (the handlers through destroyStartedHandlers, which the
    // first step that makes one sets, so the manager alone links none of them).
    CSerialComHandler* itsCSerialComHandler;
    CEthernetServiceHandler* itsCEthernetServiceHandler;
    CEthernetHandler* itsCEthernetHandler;
    CEthernetCustomerInterface* itsCEthernetCustomerInterface;
    void (*destroyStartedHandlers)(CInterfaceManager* me);
    std::uint8_t parametersServed;              // observers registered (by the first start)
};

// The interface manager, created and started on first use; null when out of memory.
CInterfaceManager* CInterfaceManager_getInstance(void);

// A new interface manager with its supervision running, not started; null
// when out of memory.
CInterfaceManager* CInterfaceManager_Create(void);
int CInterfaceManager_Init(CInterfaceManager* me);
// Destroys the sessions and the supervision, empties the registry.
void CInterfaceManager_Cleanup(CInterfaceManager* me);
// Cleanup, then free. Null does nothing.
void CInterfaceManager_Destroy(CInterfaceManager* me);
// Second start-up step: registers the customer protocol's interface
// "Ethernet" (the first registration of the process: id 1), serves the
// parameters 400-411 and checks 500-502 (observers, once), reads the
// supervision time (409), closes hook registration of the calculator, hands
// the supervision its time and id, gives parameter 406 the factory password
// default of the access-code settings and applies the Ethernet settings.
// The result is not used.
int CInterfaceManager_start(CInterfaceManager* me);

// Applies 500-502 to the network (at start): only when the environment
// variable KM09_MOUNTED_NFS begins with "0", else information kErrorEthernetNotApplied is
// reported once per command. The commands go to the board's command runner
// as argument vectors, each text only when it is a plain IPv4 address (an
// empty text is skipped; anything else is refused: console message and
// warning kErrorEthernetSettings).
void CInterfaceManager_applyEthernetConfigurationParameters(CInterfaceManager* me);

// Parameter observers (context: the manager). 404 reads and 405/407 writes
// are refused (4) at another interface's element; 400 may be written by an
// interface only with its own id or 255 (else 4), internally with a
// registered id or 255. Only an interface's own write of 407/405 is a
// log-on step; the firmware's writes (a parameter reset) leave the sessions
// as they are. 500-502 accept a text of at most 15 digits and
// points (1 refuses).
int CInterfaceManager_preReadActiveInterface(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                             AccessLevel level, std::uint8_t interfaceId);
int CInterfaceManager_preWriteActiveInterface(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                              AccessLevel level, std::uint8_t interfaceId);
int CInterfaceManager_postWriteActiveInterface(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                               AccessLevel level, std::uint8_t interfaceId);
int CInterfaceManager_preReadInterfaceRole(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                           AccessLevel level, std::uint8_t interfaceId);
int CInterfaceManager_preReadReferenceCode(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                           AccessLevel level, std::uint8_t interfaceId);
int CInterfaceManager_preWriteOwnElement(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                         AccessLevel level, std::uint8_t interfaceId);
int CInterfaceManager_postWriteRequestedRole(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                             AccessLevel level, std::uint8_t interfaceId);
int CInterfaceManager_postWriteAccessCode(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                          AccessLevel level, std::uint8_t interfaceId);
int CInterfaceManager_postWriteWatchdogTime(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                            AccessLevel level, std::uint8_t interfaceId);
int CInterfaceManager_preReadRoleOfInterface(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                             AccessLevel level, std::uint8_t interfaceId);
int CInterfaceManager_preReadInterfaceIdOfInterface(void* context, std::uint16_t index, std::uint8_t subindex,
                                                    void* value, AccessLevel level, std::uint8_t interfaceId);
int CInterfaceManager_preWriteEthernetSetting(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                              AccessLevel level, std::uint8_t interfaceId);
// Registration of those observers (by the start).
void CInterfaceManager_registerParameterObservers(CInterfaceManager* me);
void CInterfaceManager_registerEthernetObservers(CInterfaceManager* me);

// Relations, set once by the system start-up object (and by tests).
void CInterfaceManager_setItsParameterManager(CInterfaceManager* me, CParameterManager* parameterManager);
void CInterfaceManager_setItsErrorHandler(CInterfaceManager* me, CErrorHandler* errorHandler);
// Calculator and logging manager that sessions registered from now on use.
void CInterfaceManager_setItsCAccessCodeCalculator(CInterfaceManager* me, CAccessCodeCalculator* calculator);
void CInterfaceManager_setItsCLoggingManager(CInterfaceManager* me, CLoggingManager* loggingManager);
CInterfaceSupervision* CInterfaceManager_getItsCInterfaceSupervision(const CInterfaceManager* me);

// Registers an interface: the new id. fixedLevel 1 keeps its session at
// level 2 (the Profibus DP interface), 0 for every other interface; another
// value leaves the id without a session. 255 when all 254 ids are used.
InterfaceId CInterfaceManager_registerInterface(CInterfaceManager* me, const char* name, int fixedLevel);

// 0 when the interface holds control access afterwards, 1 when another one
// holds it.
int CInterfaceManager_requestControl(CInterfaceManager* me, InterfaceId interfaceId);
// 0 when the interface released control access or nobody held it; 1 when
// another interface holds it or the calculator's release hook refused.
int CInterfaceManager_releaseControl(CInterfaceManager* me, InterfaceId interfaceId);
// 1 when the interface does not hold control access, 0 when it does.
int CInterfaceManager_isNotInControl(CInterfaceManager* me, std::uint8_t interfaceId);
// The controlling interface, 255 when none.
InterfaceId CInterfaceManager_getControllingInterface(CInterfaceManager* me);
// Sets the controlling interface (255: nobody) and arms the supervision
// unless the value is 255.
void CInterfaceManager_setControllingInterface(CInterfaceManager* me, InterfaceId value);
// Supervision time in ms (0: no supervision) for the next arming.
void CInterfaceManager_setSupervisionTime(CInterfaceManager* me, std::uint16_t timeMs);

// The access level (1..5) of the interface's session; 1 for an id that is
// not registered.
int CInterfaceManager_getAccessLevel(CInterfaceManager* me, std::uint8_t interfaceId);
// Keeps the interface's access level and, for the interface in control,
// its control access alive.
void CInterfaceManager_retriggerSession(CInterfaceManager* me, InterfaceId interfaceId);
// The session registered under the id, or null.
CAccessLevelSession* CInterfaceManager_findSession(CInterfaceManager* me, InterfaceId interfaceId);

// The supervision's time-out: nobody holds control access any more (event
// 0x10005 with 255). Called in the supervision's thread.
int CInterfaceManager_supervisionTimeout(void* context);

// Start-up steps: build the serial service interface, the serial customer
// interface (both share one serial communication handler), the
// service-protocol server on TCP port 60001 and the customer-protocol server
// on TCP port 60002. 0 when the step built or started its part in this
// call; 1 otherwise (a step that completed earlier does nothing and returns
// 1; a step that failed may be called again).
int CInterfaceManager_startSerialServiceInterface(CInterfaceManager* me);
int CInterfaceManager_startSerialCustomerInterface(CInterfaceManager* me);
int CInterfaceManager_startEthernetServiceInterface(CInterfaceManager* me);
int CInterfaceManager_startEthernetCustomerInterface(CInterfaceManager* me);

#endif
