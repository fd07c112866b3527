// Stand-in for ctrl_platform's own software update manager until it is built
// (see README.md): created and started, it stays idle: it
// never updates and takes no events. Its operations are installed when the
// program starts, so every program that links the stand-in has them.

#include <new>

#include "framework/FrameworkMemory.h"
#include "update/CGenericSoftwareUpdater.h"
#include "update/CGenericSoftwareUpdaterRecord.h"

namespace {

// The record without its definition and components: nothing is collected.
CGenericSoftwareUpdater* create() {
    void* memory = frameworkAlloc(sizeof(CGenericSoftwareUpdater));
    return memory == nullptr ? nullptr : new (memory) CGenericSoftwareUpdater();
}

void destroy(CGenericSoftwareUpdater* me) {
    if (me == nullptr) {
        return;
    }
    CGenericSoftwareUpdater_cleanupUpdateData(me);
    me->~CGenericSoftwareUpdater();
    frameworkFree(me);
}

int startBehavior(CGenericSoftwareUpdater* me) { return me == nullptr ? 0 : 1; }

int resetUpdate(CGenericSoftwareUpdater* /*me*/) { return 0; }

// No statechart: events queued to the updater are destroyed unsent.
RiCReactive* getItsReactive(CGenericSoftwareUpdater* /*me*/) { return nullptr; }

// An archive from a service interface is accepted and left where it is.
void serviceTransferStarted(CGenericSoftwareUpdater* /*me*/) {}
void serviceTransferFinished(CGenericSoftwareUpdater* /*me*/) {}

const SoftwareUpdaterOperations kStandIn = {create,        destroy,
                                            startBehavior, resetUpdate,
                                            serviceTransferStarted, serviceTransferFinished,
                                            getItsReactive, nullptr};

[[maybe_unused]] const bool kInstalled = (CGenericSoftwareUpdater_setOperations(&kStandIn), true);

}  // namespace
