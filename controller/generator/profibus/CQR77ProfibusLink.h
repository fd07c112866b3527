#ifndef CQR77_PROFIBUS_LINK_H
#define CQR77_PROFIBUS_LINK_H

// The DP link: joins the Profibus DP application to the Profibus device.
// At its start it reads the station address from the rotary switches
// (hardware 15; 5108 gets the raw value, 3..6 are taken, else 3), opens the
// Profibus device (hardware 13) with its configuration string and receives
// one 100-byte package of DP output data per DP cycle on the device's
// worker thread. Of every N packages (N = 5113, 0 and 1: every one) the
// last is processed: the supervision is retriggered, one step of the
// toggle-byte handshake runs (request records reach the application,
// responses go back), the state information goes to the application and
// its answer into the input package, which is written to the device after
// each step that changed it.
//
// Packages (offsets): output 0 run marker (0xFF), 1 request toggle, 2
// response toggle, 5/6 check bytes, 7.. request record, 96..99 state
// information; input 0 run marker, 1 response toggle, 2 request
// acknowledge, 3 = 100 once toggling, 5/6 check bytes, 7.. response
// record, 96..99 state answer. Check bytes over the record's n = L + 8
// bytes: sum + n, and 0xA5 ^ every byte ^ n (mod 256). A record whose L is
// above 80 fails its check before any byte is summed.
//
// A start failure (no adapter, switch unreadable, 5108 not written, device
// not opened) reports status 2 to the callbacks; a failed Init does not
// start at all (status 2, no device). Cleanup closes the device before the
// link goes.
//
// Threads: the handshake and the dispatches into the application run on
// the device's worker thread, one package at a time; 5113's observer runs
// in the writer's thread and stores one byte (atomic).

#include <atomic>
#include <cstdint>

#include "adapter/core/AdapterTypes.h"
#include "framework/Framework.h"
#include "model/ParameterTypes.h"

struct CAdapter;
struct CErrorHandler;
struct CLoggingManager;
struct CParameterManager;
struct CQR77ProfibusApplication;
struct CQR77ProfibusSupervision;

enum ProfibusLinkState : std::int32_t {
    ePbLinkNone = 0,
    ePbLinkSyncWaitPackage,
    ePbLinkSyncWaitMasterReset,
    ePbLinkSyncWaitMasterRun,
    ePbLinkSyncConfirm,
    ePbLinkWaitRequest,
    ePbLinkRequestAnnounced,
    ePbLinkRequestAccepted,
    ePbLinkResponsePosted,
    ePbLinkResponseConfirmed
};

constexpr int kPbPackageSize = 100;

struct CQR77ProfibusLink {
    RiCTask ric_task;
    RiCReactive ric_reactive;
    std::atomic<std::uint8_t> linkStatus;  // 0 in Init, 1 ready, 2 failed
    AdapterFd profibusFd;                  // -1 while closed
    std::atomic<std::uint8_t> nrOfDiscardPBPackages;
    std::uint8_t packageCounter;
    std::uint8_t sendPending;
    std::uint8_t* currentPackage;
    std::uint8_t inputPackage[kPbPackageSize];
    std::uint8_t stateAnswer[4];
    std::uint8_t stateInfo[4];
    std::uint8_t slaveRequestAck;
    std::uint8_t masterRequestToggle;
    std::uint8_t slaveResponseToggle;
    std::uint8_t masterResponseToggle;
    std::uint8_t observerRegistered;
    CAdapter* itsCAdapter;
    RiCList callbacks;  // CQR77ProfibusLinkCallbackEntry, newest first
    CErrorHandler* itsCErrorHandler;
    std::atomic<CQR77ProfibusApplication*> itsCQR77ProfibusApplication;
    CQR77ProfibusSupervision* itsCQR77ProfibusSupervision;
    CLoggingManager* itsCLoggingManager;
    CParameterManager* itsCParameterManager;
    std::atomic<std::int32_t> rootState;  // ProfibusLinkState
};

// --- life ------------------------------------------------------------------------------

// Allocates and initialises (the task is not used); null when out of memory.
CQR77ProfibusLink* CQR77ProfibusLink_Create(RiCTask* task);
// Framework parts, the singletons, the supervision (created and started;
// none: alarm 61501 place 56, status 2), 5113 (unreadable: printed,
// reported, status 2); status 1 and trace 0x06000000 otherwise.
void CQR77ProfibusLink_Init(CQR77ProfibusLink* me);
// Closes the device, removes the observer, ends the statechart and the
// thread, empties the callback list and clears the relations (the
// application's reference too). The supervision is not destroyed.
void CQR77ProfibusLink_Cleanup(CQR77ProfibusLink* me);
void CQR77ProfibusLink_Destroy(CQR77ProfibusLink* me);
// After a good Init: opens the devices, registers the observer of 5113,
// tells the callbacks the status (2 when the start failed) and waits for
// the first package; 1 started. After a failed Init: the callbacks hear 2,
// nothing opens, 0.
int CQR77ProfibusLink_startBehavior(CQR77ProfibusLink* me);

// Adds (function, instance) at the head: 0; -1 and warning 61501 place 38
// when either is null or no entry can be made.
int CQR77ProfibusLink_registerCallback(CQR77ProfibusLink* me, void* instance, int (*function)(void*, std::uint8_t));
int CQR77ProfibusLink_notifyCallbacks(CQR77ProfibusLink* me, std::uint8_t status);

// Links the application both ways (the application stores the link first);
// the application held before loses its reference.
void CQR77ProfibusLink_setItsCQR77ProfibusApplication(CQR77ProfibusLink* me, CQR77ProfibusApplication* application);
CQR77ProfibusApplication* CQR77ProfibusLink_getItsCQR77ProfibusApplication(const CQR77ProfibusLink* me);
CQR77ProfibusSupervision* CQR77ProfibusLink_getItsCQR77ProfibusSupervision(const CQR77ProfibusLink* me);

// --- packages (device worker) --------------------------------------------------------

// The receive callback: takes the package in every case (frees it), 0.
int CQR77ProfibusLink_receiveCallback(void* link, void* package, int length);
// One handshake step, the state information and the write of a changed input package.
void CQR77ProfibusLink_processPackage(CQR77ProfibusLink* me);
// Station address and device; 1 opened, 0 a step failed (reported).
int CQR77ProfibusLink_openProfibus(CQR77ProfibusLink* me);
// The check bytes of the record at record (package byte 7): false, and
// nothing read, when its L is above 80.
bool CQR77ProfibusLink_checkBytes(const std::uint8_t* record, std::uint8_t* check1, std::uint8_t* check2);

// Post-write observer of 5113: the first byte is the new filter value. 0.
int CQR77ProfibusLink_callback_ParameterCatalog(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                                AccessLevel level, std::uint8_t interfaceId);

int CQR77ProfibusLink_isIn(const CQR77ProfibusLink* me, ProfibusLinkState state);

#endif
