#ifndef C_GENERIC_SOFTWARE_UPDATER_H
#define C_GENERIC_SOFTWARE_UPDATER_H

// The software updater of the controller and its CAN slaves, as the
// platform uses it. Whoever implements the updater (the firmware, a stand-in
// or a test's fake) fills a SoftwareUpdaterOperations table and installs it
// when the program starts (CGenericSoftwareUpdater_setOperations); the
// operations below call through it. Without a table, or with a null entry,
// an operation does nothing and answers "not done": no updater is created
// (null), none starts (0), the reset answers 0, there is no statechart;
// an archive from a service interface is taken (acceptsArchive answers 1).

struct CCANopenNetworkManager;
struct CGenericSoftwareUpdater;
struct RiCReactive;

// The updater's operations, as the functions of the same name below describe them.
struct SoftwareUpdaterOperations {
    CGenericSoftwareUpdater* (*create)(void);
    void (*destroy)(CGenericSoftwareUpdater* me);
    int (*startBehavior)(CGenericSoftwareUpdater* me);
    int (*resetUpdate)(CGenericSoftwareUpdater* me);
    void (*serviceTransferStarted)(CGenericSoftwareUpdater* me);
    void (*serviceTransferFinished)(CGenericSoftwareUpdater* me);
    RiCReactive* (*getItsReactive)(CGenericSoftwareUpdater* me);
    int (*acceptsArchive)(CGenericSoftwareUpdater* me);
    void (*linkNetworkManager)(CGenericSoftwareUpdater* me, CCANopenNetworkManager* manager);
};

// Installs the table (null removes it). The table must outlive its use;
// install it before the first updater is created.
void CGenericSoftwareUpdater_setOperations(const SoftwareUpdaterOperations* table);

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

// 1 when the updater takes an archive from a service interface now (it
// waits for one); -1 while it is busy with the last one (checking it or
// resetting), so that the service interface answers busy and the PC asks
// again; 0 when it would leave a received archive unused (an archive is
// checked and ready, or a run is on its way), so that the service interface
// refuses the transfer. Any thread.
int CGenericSoftwareUpdater_acceptsArchive(CGenericSoftwareUpdater* me);

// Hands the updater the network manager of CAN line 1, once the system has
// connected it; nothing for null or an updater that takes it itself.
void CGenericSoftwareUpdater_linkNetworkManager(CGenericSoftwareUpdater* me, CCANopenNetworkManager* manager);

// The updater, created and started on first use; null when out of memory.
CGenericSoftwareUpdater* CGenericSoftwareUpdater_getInstance(void);

#endif
