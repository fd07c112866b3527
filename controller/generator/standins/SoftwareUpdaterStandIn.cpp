// Stand-in for the software updater until the CANopen network configuration
// and software update are built (see README.md): created and started, it
// never updates and takes no events. Its operations are installed when the
// program starts, so every program that links the stand-in has them.

#include "update/CGenericSoftwareUpdater.h"
#include "framework/FrameworkMemory.h"

struct CGenericSoftwareUpdater {
    int started;
};

namespace {

CGenericSoftwareUpdater* create() {
    return static_cast<CGenericSoftwareUpdater*>(frameworkAlloc(sizeof(CGenericSoftwareUpdater)));
}

void destroy(CGenericSoftwareUpdater* me) { frameworkFree(me); }

int startBehavior(CGenericSoftwareUpdater* me) {
    if (me == nullptr) {
        return 0;
    }
    me->started = 1;
    return 1;
}

int resetUpdate(CGenericSoftwareUpdater* /*me*/) { return 0; }

// No statechart: events queued to the updater are destroyed unsent.
RiCReactive* getItsReactive(CGenericSoftwareUpdater* /*me*/) { return nullptr; }

// An archive from a service interface is accepted and left where it is.
void serviceTransferStarted(CGenericSoftwareUpdater* /*me*/) {}
void serviceTransferFinished(CGenericSoftwareUpdater* /*me*/) {}

const SoftwareUpdaterOperations kStandIn = {create,        destroy,
                                            startBehavior, resetUpdate,
                                            serviceTransferStarted, serviceTransferFinished,
                                            getItsReactive};

[[maybe_unused]] const bool kInstalled = (CGenericSoftwareUpdater_setOperations(&kStandIn), true);

}  // namespace
