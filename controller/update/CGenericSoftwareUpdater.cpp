// The software updater's operations, through the table its implementation
// installs (CGenericSoftwareUpdater.h).

#include "update/CGenericSoftwareUpdater.h"

#include <atomic>

namespace {

// Holds the installed table's address and not a copy, so a change to an entry of that table takes
// effect at the next call. While it is null, each operation below falls back to its default.
std::atomic<const SoftwareUpdaterOperations*> gOperations{nullptr};

// The acquire pairs with the release in the setter: a thread that sees the new pointer also sees
// the entries filled in before the table was installed.
const SoftwareUpdaterOperations* operations() { return gOperations.load(std::memory_order_acquire); }

}  // namespace

void CGenericSoftwareUpdater_setOperations(const SoftwareUpdaterOperations* table) {
    gOperations.store(table, std::memory_order_release);
}

CGenericSoftwareUpdater* CGenericSoftwareUpdater_Create(int /*unused*/) {
    // The pointer is loaded once into a local, here and in the other operations, so that the null
    // checks and the call use the same table even when another thread installs a new one in
    // between.
    const SoftwareUpdaterOperations* table = operations();
    return table != nullptr && table->create != nullptr ? table->create() : nullptr;
}

void CGenericSoftwareUpdater_Destroy(CGenericSoftwareUpdater* me) {
    const SoftwareUpdaterOperations* table = operations();
    // A null me is passed on to the table's function, so that function must itself keep the
    // promise that null does nothing.
    if (table != nullptr && table->destroy != nullptr) {
        table->destroy(me);
    }
}

int CGenericSoftwareUpdater_startBehavior(CGenericSoftwareUpdater* me) {
    const SoftwareUpdaterOperations* table = operations();
    return table != nullptr && table->startBehavior != nullptr ? table->startBehavior(me) : 0;
}

int CGenericSoftwareUpdater_resetUpdate(CGenericSoftwareUpdater* me) {
    const SoftwareUpdaterOperations* table = operations();
    return table != nullptr && table->resetUpdate != nullptr ? table->resetUpdate(me) : 0;
}

void CGenericSoftwareUpdater_serviceTransferStarted(CGenericSoftwareUpdater* me) {
    const SoftwareUpdaterOperations* table = operations();
    if (table != nullptr && table->serviceTransferStarted != nullptr) {
        table->serviceTransferStarted(me);
    }
}

void CGenericSoftwareUpdater_serviceTransferFinished(CGenericSoftwareUpdater* me) {
    const SoftwareUpdaterOperations* table = operations();
    if (table != nullptr && table->serviceTransferFinished != nullptr) {
        table->serviceTransferFinished(me);
    }
}

RiCReactive* CGenericSoftwareUpdater_getItsReactive(CGenericSoftwareUpdater* me) {
    const SoftwareUpdaterOperations* table = operations();
    return table != nullptr && table->getItsReactive != nullptr ? table->getItsReactive(me) : nullptr;
}

int CGenericSoftwareUpdater_acceptsArchive(CGenericSoftwareUpdater* me) {
    const SoftwareUpdaterOperations* table = operations();
    return table != nullptr && table->acceptsArchive != nullptr ? table->acceptsArchive(me) : 1;
}

void CGenericSoftwareUpdater_linkNetworkManager(CGenericSoftwareUpdater* me, CCANopenNetworkManager* manager) {
    const SoftwareUpdaterOperations* table = operations();
    // Here me is checked before the call, unlike in the other operations; a null manager still
    // reaches the table's function.
    if (me != nullptr && table != nullptr && table->linkNetworkManager != nullptr) {
        table->linkNetworkManager(me, manager);
    }
}
