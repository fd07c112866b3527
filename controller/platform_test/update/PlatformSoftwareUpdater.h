#ifndef PLATFORM_SOFTWARE_UPDATER_H
#define PLATFORM_SOFTWARE_UPDATER_H

// ctrl_platform's software update manager: an active object (own task and
// queue) whose statechart takes an update attempt from its request through
// the archive's intake (USB stick, TFTP server or a service interface's
// "Bin.Application"), unpacks and checks it, and on the start command
// begins the run. The operator drives it through parameter 21
// (PlatformUpdateCommand) and follows it in parameter 22
// (PlatformUpdateStateValue); the event history gets the codes of
// eUpdateEvent... (base/HistoryEventCatalog.def).
//
// It shares the updater record, the definition reader, the archive intake,
// the checks and the statechart's common steps (swupdate/UpdaterStatechart.h,
// with this firmware's table) with the controller firmware's updater
// (update/, swupdate/), with the definition rules of this firmware: every attribute
// required, numbers as the controller's "0x%lx"/"%lu" read them, reports as
// alarms. Every command runs through the board's command runner as an
// argument vector: archive names of parameters 23 and 24 must be plain file
// names, the server of parameter 25 a dotted IPv4 address, or nothing runs.
// An archive is listed member by member and unpacked into a staging folder
// before its files move into ./UpdateFiles; no archive member may be
// absolute, hold "..", or be a link or device.
//
// Threads: the statechart, the intake, the checks and the run execute in
// the manager's task. The observer of parameter 21 runs in the writer's
// thread and only queues events (255 also sets abortRequested at once);
// the observer of parameter 35 (update/) finds its component under the
// record's lock. The service interface calls the transfer operations in
// its own thread; they only queue events.

#include <cstdint>

#include "model/ParameterTypes.h"
#include "platform_test/update/CUpdater.h"
#include "update/CGenericSoftwareUpdaterRecord.h"

struct CAccessCodeCalculator;

// Commands, the first byte of a value written to parameter 21.
enum PlatformUpdateCommand : std::uint8_t {
    ePlatformCommandServiceInterface = 1,  // the archive comes through a service interface
    ePlatformCommandFileReceived = 2,      // that archive is in place
    ePlatformCommandStart = 3,             // start the update run
    ePlatformCommandRequest = 4,           // begin an attempt
    ePlatformCommandUsbStick = 6,          // copy the archive from the USB stick
    ePlatformCommandTftp = 7,              // fetch the archive from the TFTP server
    ePlatformCommandAbort = 255
};

// Update states, the values of parameter 22.
enum PlatformUpdateStateValue : std::uint8_t {
    ePlatformStateWaitForUpdateSource = 2,
    ePlatformStateWaitForServiceTransfer = 3,
    ePlatformStateCheckingUpdate = 4,
    ePlatformStateIdle = 5,
    ePlatformStateUpdating = 6,
    ePlatformStateUpdateFinished = 7,
    ePlatformStateWaitForSystemSecured = 8,
    ePlatformStateReadyToUpdate = 9,
    ePlatformStateStartingUpdate = 10
};

// The statechart's states (the record's state); the state tests use these.
enum PlatformUpdaterState : std::int32_t {
    ePlatformUpdaterNoState = 0,
    ePlatformUpdaterReadyToUpdate = 1,
    ePlatformUpdaterWaitForSystemSecured = 2,
    ePlatformUpdaterIdle = 3,
    ePlatformUpdaterUpdateFinished = 4,
    ePlatformUpdaterWaitForUpdateSource = 5,
    ePlatformUpdaterUpdating = 6,          // completion
    ePlatformUpdaterCheckingUpdate = 7,    // completion
    ePlatformUpdaterStartingUpdate = 8,    // waits for line 1 booted; completion without a network manager
    ePlatformUpdaterWaitForServiceTransfer = 9
};

// How long the manager waits for the system to be secured (ms), and the
// id of that time-out.
constexpr long kSystemSecuredWaitMs = 10000;
constexpr int kSystemSecuredTimeoutId = 1;

// Components of one run: the elements of parameters 31 to 38.
constexpr std::uint32_t kPlatformMaxComponents = 200;
// How long the start command waits for line 1 to report booted again after
// its restart (ms), and the id of that time-out.
constexpr long kNetworkBootedWaitMs = 60000;
constexpr int kNetworkBootedTimeoutId = 2;

// The manager: the shared updater record and what only this firmware keeps.
// componentCount of the record is the run's numberOfComponents (at most
// kPlatformMaxComponents); the run's updaters sit in the record's lists,
// each with its CUpdater at the same index here.
struct PlatformSoftwareUpdater : CGenericSoftwareUpdater {
    std::uint8_t networkManagerLinked;      // 1 once linkNetworkManager ran
    std::uint32_t previousIntegrationLevel; // parameter 15 when the last run started
    CAccessCodeCalculator* itsCAccessCodeCalculator;  // holds the update hook; not owned
    CUpdater localTarBzInterfaces[kUpdaterSlots];
    CUpdater intelHexInterfaces[kUpdaterSlots];
    CUpdater binaryInterfaces[kUpdaterSlots];
    std::uint8_t numberOfLocalTarBzUpdaters;  // updaters set up in this run; 0 again when it ends
    std::uint8_t numberOfIntelHexUpdaters;
    std::uint8_t numberOfBinaryUpdaters;
    CUpdater* itsCUpdater;                    // the updater of updateFile last; null outside a run
    std::uint32_t dueComponentsFailed;        // components due for update that were not updated (this run)
};

// What the manager asks of the system object, installed by the program
// (null entries and no table answer 0).
struct PlatformUpdaterLinks {
    // the system object's safe-state callback: non-zero refuses command 4
    int (*callSafeStateCallback)(void);
};
// Installs the links (null removes them); before the first command 4.
void CGenericSoftwareUpdater_setPlatformLinks(const PlatformUpdaterLinks* links);

// Sets up a constructed manager with its task (the task argument is not
// used): the update data with the singletons and this firmware's definition
// rules, the access-code calculator; KM09STARTUPRESULT reported (61300
// missing or unknown, 61301 a failed start; warnings); updateInformationFlags
// 0xFF00. The line-1 network manager stays unset until linked. 1 done, 0
// without a task.
int CGenericSoftwareUpdater_Init(PlatformSoftwareUpdater* me, int task);
// Stops the task and removes the observers and the update data.
void CGenericSoftwareUpdater_Cleanup(PlatformSoftwareUpdater* me);
// The initial transition: observers of 21 and 35 registered, idle, 22 = 5,
// abortRequested cleared.
void CGenericSoftwareUpdater_initialTransition(PlatformSoftwareUpdater* me);
// Handles one event of the update block (RiC_NULL_EVENT_ID for a
// completion, RiC_TIMEOUT_EVENT_ID for a time-out). 1 consumed, 0 not.
int CGenericSoftwareUpdater_dispatchEvent(PlatformSoftwareUpdater* me, std::int16_t eventId);
// The table of the manager's operations for CGenericSoftwareUpdater_setOperations:
// create (Init), destroy (Cleanup and free), start (initial transition in
// the caller's thread, then the task), the service transfer's events.
const struct SoftwareUpdaterOperations* CGenericSoftwareUpdater_platformOperations(void);

// Keeps the line-1 network manager, whose sequence the start command restarts.
void CGenericSoftwareUpdater_linkNetworkManager(PlatformSoftwareUpdater* me, CCANopenNetworkManager* manager);
// Queues an event without payload (ids of the update block). 1 queued.
int CGenericSoftwareUpdater_queuePlatformEvent(PlatformSoftwareUpdater* me, std::int16_t eventId);

// Post-write observer of parameter 21 (context: the manager): queues the
// command's event; 255 also sets abortRequested. 4 is refused (1, event
// 0x20007) while the safe-state callback answers non-zero. 0 otherwise.
int CGenericSoftwareUpdater_commandCallback(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                            AccessLevel level, std::uint8_t interfaceId);
// Stores the update state and writes it to parameter 22. The write's result.
int CGenericSoftwareUpdater_setUpdateState(PlatformSoftwareUpdater* me, std::uint8_t value);
// The update hook of the access-code calculator: non-zero when the system
// must be secured before a source is chosen; 0 without a hook.
int CGenericSoftwareUpdater_needsSystemSecuring(PlatformSoftwareUpdater* me);
// The system object's safe-state callback (PlatformUpdaterLinks); 0 without.
int CGenericSoftwareUpdater_callSafeStateCallback(PlatformSoftwareUpdater* me);
// The statechart's state (PlatformUpdaterState); any thread.
std::int32_t CGenericSoftwareUpdater_getPlatformState(const PlatformSoftwareUpdater* me);
// 1 when a service interface may write an archive now; -1 while the last
// one is not yet taken or is being checked (the PC asks again).
int CGenericSoftwareUpdater_takesServiceArchive(PlatformSoftwareUpdater* me);

// --- components of a run (all in the manager's task) -----------------------------------------

// How the discovery reaches the slaves of line 1 (each answers for node ids
// 1..127). Without a table it goes through the linked network manager: a
// slave node of the line, its update flag (0x5F53) and its SDO client.
struct PlatformSlaveReads {
    int (*isSlave)(PlatformSoftwareUpdater* me, std::uint8_t nodeId);    // 1: a slave node of the line
    int (*takesPart)(PlatformSoftwareUpdater* me, std::uint8_t nodeId);  // 1: that slave reports update support 1
    std::uint32_t (*nodeDeviceType)(PlatformSoftwareUpdater* me, std::uint8_t nodeId);
    // SDO uploads: 0 done, else the client's result (kSdoClientNoLine without a client)
    int (*readU8)(PlatformSoftwareUpdater* me, std::uint8_t nodeId, std::uint16_t index, std::uint8_t sub,
                  std::uint8_t* value);
    int (*readU32)(PlatformSoftwareUpdater* me, std::uint8_t nodeId, std::uint16_t index, std::uint8_t sub,
                   std::uint32_t* value);
};
// Installs the table (null: through the network manager). Tests only.
void CGenericSoftwareUpdater_setSlaveReads(const PlatformSlaveReads* table);

// Writes 0 to parameters 26, 27 and 30 and to 31..38 at sub-indexes
// 1..200, and destroys the records of the previous run.
void CGenericSoftwareUpdater_resetComponentParameters(PlatformSoftwareUpdater* me);
// The controller's record under the next number, published in 31..38 (38 =
// 1) and 30; null when out of memory or past 200 components (then 61107
// with the refused number as source, and a console line).
CUpdateComponent* CGenericSoftwareUpdater_getUpdatableComponentForMaster(PlatformSoftwareUpdater* me);
// The node's number of updatable components (0x5F60 sub 0); 0 without a
// network manager, for a node that is no slave or takes no part, or when
// the read fails (with a console line).
std::uint8_t CGenericSoftwareUpdater_getNrOfUpdatableComponents(PlatformSoftwareUpdater* me, std::uint8_t nodeId);
// The record of component subIndex of the node, from 0x5F60..0x5F64 (bit 31
// of 0x5F60 to parameter 38), published; null when the node is no slave,
// when any of the five reads fails (then not updatable: a console line and
// 61107 with the node id as source), out of memory or past 200 components.
CUpdateComponent* CGenericSoftwareUpdater_getUpdatableComponentForSlave(PlatformSoftwareUpdater* me,
                                                                        std::uint8_t nodeId, std::uint8_t subIndex);
// Matches the record with the first definition entry of its device type,
// product code and hardware version and takes the entry's data; the update
// indication becomes 0 for an equal version without forceUpdate, else 1 (a
// lower version reports warning 61104 first). 1 matched, 0 not (or null).
int CGenericSoftwareUpdater_updateComponentInformation(PlatformSoftwareUpdater* me, CUpdateComponent* component);
// The updater of a record marked for update with the format 3, 2 or 1,
// set up, put into the next slot of its list and registered with the run's
// tracker (parameter 26 then shows the total so far); null otherwise, also
// when the list is full (255 in one run).
CUpdater* CGenericSoftwareUpdater_getLocalTarBzUpdater(PlatformSoftwareUpdater* me, CUpdateComponent* component);
CUpdater* CGenericSoftwareUpdater_getIntelHexUpdater(PlatformSoftwareUpdater* me, CUpdateComponent* component);
CUpdater* CGenericSoftwareUpdater_getBinaryUpdater(PlatformSoftwareUpdater* me, CUpdateComponent* component);
// Destroys the updaters of the lists and sets their counts to 0.
void CGenericSoftwareUpdater_releaseUpdaters(PlatformSoftwareUpdater* me);

// --- the run --------------------------------------------------------------------------------

// The update run, in the manager's task: the controller's program, then
// for nodes 1..127 the DSP (sub-index 1) and the programmable logic
// (sub-indexes 2..n). Parameter 15 reads 0 while it lasts; afterwards the
// definition's integration level when every component due was updated,
// else the level it had before (61101 and a console line). The run's
// tracker is reset before any file registers; its updaters are destroyed
// when the run ends.
void CGenericSoftwareUpdater_updateAllComponents(PlatformSoftwareUpdater* me);
// Runs one updater for its record (the record of the updater's component
// number when null): 1 updated (parameter 33 = the new
// version, 35 = 0, event 0x2000b), 0 not (event 0x2000c; also when an abort
// was requested, and for null).
int CGenericSoftwareUpdater_updateFile(PlatformSoftwareUpdater* me, CUpdater* updater, CUpdateComponent* component);
// The tracker's callback (context: the manager), in the tracker's task:
// console lines by type, type 4 also to parameter 27.
void CGenericSoftwareUpdater_progressCallback(void* context, std::int32_t type, std::uint32_t value);
// The line-1 network manager's configured callback: line 1 booted again.
void CGenericSoftwareUpdater_networkBootedCallback(void* instance);
// Post-write observer of parameter 35 (context: the manager): queues the
// change to the manager's task, which sets the record's indication. 0.
int CGenericSoftwareUpdater_indicationWritten(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                              AccessLevel level, std::uint8_t interfaceId);

#endif
