// Stand-in for the software updater until the CANopen network configuration
// and software update are built (see README.md): created and started, it
// never updates and takes no events.

#include "update/CGenericSoftwareUpdater.h"
#include "framework/FrameworkMemory.h"

struct CGenericSoftwareUpdater {
    int started;
};

CGenericSoftwareUpdater* CGenericSoftwareUpdater_Create(int /*unused*/) {
    return static_cast<CGenericSoftwareUpdater*>(frameworkAlloc(sizeof(CGenericSoftwareUpdater)));
}

void CGenericSoftwareUpdater_Destroy(CGenericSoftwareUpdater* me) { frameworkFree(me); }

int CGenericSoftwareUpdater_startBehavior(CGenericSoftwareUpdater* me) {
    if (me == nullptr) {
        return 0;
    }
    me->started = 1;
    return 1;
}

int CGenericSoftwareUpdater_resetUpdate(CGenericSoftwareUpdater* /*me*/) { return 0; }

// No statechart: events queued to the updater are destroyed unsent.
RiCReactive* CGenericSoftwareUpdater_getItsReactive(CGenericSoftwareUpdater* /*me*/) { return nullptr; }

// An archive from a service interface is accepted and left where it is.
void CGenericSoftwareUpdater_serviceTransferStarted(CGenericSoftwareUpdater* /*me*/) {}
void CGenericSoftwareUpdater_serviceTransferFinished(CGenericSoftwareUpdater* /*me*/) {}
