#ifndef C_GENERIC_SOFTWARE_UPDATER_STATECHART_H
#define C_GENERIC_SOFTWARE_UPDATER_STATECHART_H

// The controller firmware's software updater: an active object (own task
// and queue) whose statechart takes the archive from the USB stick, the
// TFTP server or a service interface, checks and unpacks it, publishes the
// components it offers and, on the start command, has the generator brought
// into its safe state and runs one component updater per flagged component:
// the controller's program archive first, then the DSP boards' Intel-HEX
// images, then the CPLD/FPGA binary images.
//
// The user drives it through parameter 21 (UpdateCommand) and watches
// parameter 22 (UpdateStateValue); an abort (255) stops a run before its
// next component. The updater also waits at most kSafeStateWaitMs for the
// safe state, then aborts (61101). An abort that no state takes is dropped
// together with its flag, and a run starts with the flag cleared, so that
// no old abort can empty a later run; a run cut short by an abort reports
// 61101 besides 61110.
//
// The steps it shares with the test firmware's updater are in
// UpdaterStatechart.h; this file holds its states and transitions.
//
// Threads: the statechart, the fetch and check steps and the whole run
// execute in the updater's task; the observers of parameters 21 and 35 run
// in the writer's thread and only queue events (255 also sets
// abortRequested at once). The progress tracker's callback, so the writes of
// parameter 27 and the console lines, runs in the tracker's task.

#include <cstdint>

#include "model/ParameterTypes.h"

struct CGenericSoftwareUpdater;

// The statechart's states; the state tests use these numbers.
enum UpdaterState : std::int32_t {
    eUpdaterNoState = 0,
    eUpdaterReadyToUpdate = 1,
    eUpdaterUpdateFinished = 2,
    eUpdaterWaitingForArchive = 3,
    eUpdaterUpdating = 4,            // transient
    eUpdaterCheckingArchive = 5,     // transient
    eUpdaterRestartingNetwork = 6,   // transient
    eUpdaterResetting = 7,           // transient
    eUpdaterWaitingForSafeState = 8,
    eUpdaterReceivingArchive = 9
};

// Longest wait for the generator's safe state after the start command (ms).
constexpr long kSafeStateWaitMs = 60000;

// How the updater reaches the generator's safe state: whether it must ask
// for it and the request (0: accepted; the start-up object then queues
// evUpdateSystemSecured; non-zero: refused, the run does not start, "the
// generator cannot be brought into its safe state, update refused" is
// printed and the archive stays ready). The firmware installs the start-up
// object's: every run asks, whatever an earlier safe mode left in the
// start-up object's flag, and it is refused while no safe-mode handler has
// registered its callback.
struct UpdaterSafeStateLink {
    int (*isRequired)(void);
    int (*request)(void);
};
// Installs the link (null: no safe state is ever required). Install it
// before the first start command.
void CGenericSoftwareUpdater_setSafeStateLink(const UpdaterSafeStateLink* link);

// A new updater (the record, its task and statechart, the update data with
// the singletons); reports 61300 or 61301 by KM09STARTUPRESULT. Null when
// out of memory or without a task.
CGenericSoftwareUpdater* CGenericSoftwareUpdater_newUpdater(void);
// Stops the task, removes the observers and the configured callback and
// frees the updater. Null does nothing.
void CGenericSoftwareUpdater_deleteUpdater(CGenericSoftwareUpdater* me);
// Initial transition (callbacks registered, reset) and the task's start. 1 started.
int CGenericSoftwareUpdater_startUpdater(CGenericSoftwareUpdater* me);
// Queues an event without payload to the updater. 1 queued.
int CGenericSoftwareUpdater_queueEvent(CGenericSoftwareUpdater* me, std::int16_t eventId);
// The table of the operations above, as CGenericSoftwareUpdater_setOperations takes it.
const struct SoftwareUpdaterOperations* CGenericSoftwareUpdater_firmwareOperations(void);

// The statechart's state (UpdaterState); any thread.
std::int32_t CGenericSoftwareUpdater_getState(const CGenericSoftwareUpdater* me);
// 1 when the updater waits for an archive (WaitingForArchive,
// ReceivingArchive); -1 while it is busy with one (an archive from a service
// interface in place but its event not yet taken, starting, Resetting,
// CheckingArchive); 0 otherwise. As CGenericSoftwareUpdater_acceptsArchive.
int CGenericSoftwareUpdater_isTakingArchive(CGenericSoftwareUpdater* me);

// Post-write observer of parameter 21 (context: the updater): queues the
// command's event; 255 also sets abortRequested. 0.
int CGenericSoftwareUpdater_commandCallback(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                            AccessLevel level, std::uint8_t interfaceId);
// Configured callback of the line-1 network manager: queues evUpdateSourceLocal.
void CGenericSoftwareUpdater_networkConfiguredCallback(void* instance);
// The progress tracker's callback (context: the updater): console lines,
// and the transferred bytes into parameter 27.
void CGenericSoftwareUpdater_progressCallback(void* context, std::int32_t type, std::uint32_t value);

// 1 when the generator must be brought into its safe state before a run.
int CGenericSoftwareUpdater_isSafeStateRequired(CGenericSoftwareUpdater* me);
// Asks for the safe state. 0 accepted.
int CGenericSoftwareUpdater_requestSafeState(CGenericSoftwareUpdater* me);
// The update run, in the updater's task (see above).
void CGenericSoftwareUpdater_updateAllComponents(CGenericSoftwareUpdater* me);

#endif
