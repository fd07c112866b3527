#ifndef C_GENERIC_SOFTWARE_UPDATER_H
#define C_GENERIC_SOFTWARE_UPDATER_H

// The software updater of the controller and its CAN slaves, as the
// platform uses it. The updater implements these operations.

struct CGenericSoftwareUpdater;
struct RiCReactive;

// A new updater, not started (the argument is not used); null when out of
// memory.
CGenericSoftwareUpdater* CGenericSoftwareUpdater_Create(int unused);
// Stops the updater's thread and frees it. Null does nothing.
void CGenericSoftwareUpdater_Destroy(CGenericSoftwareUpdater* me);
// Starts the updater's statechart and its thread. 1 started.
int CGenericSoftwareUpdater_startBehavior(CGenericSoftwareUpdater* me);
// Queues the updater's reset: from its idle state it removes the unpacked
// update data and clears the published component information. The answer
// is not used.
int CGenericSoftwareUpdater_resetUpdate(CGenericSoftwareUpdater* me);

// An application archive is arriving through a service interface: queues
// evUpdateSourceServiceInterface to the updater; nothing for null.
void CGenericSoftwareUpdater_serviceTransferStarted(CGenericSoftwareUpdater* me);
// The archive that arrived through a service interface is in place as
// "/opt/ZQ/prog/UpdateFiles/System.tar.bz2" (under the board root): queues
// evUpdateFileReceived to the updater; nothing for null.
void CGenericSoftwareUpdater_serviceTransferFinished(CGenericSoftwareUpdater* me);

// The updater's statechart, to which others queue its events (the system
// start-up object queues evUpdateSystemSecured); null for null.
RiCReactive* CGenericSoftwareUpdater_getItsReactive(CGenericSoftwareUpdater* me);

// The updater, created and started on first use; null when out of memory.
CGenericSoftwareUpdater* CGenericSoftwareUpdater_getInstance(void);

#endif
