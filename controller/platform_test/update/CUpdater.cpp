/*
 * Forwards the steps of the update run to one of three concrete updaters through tables of
 * function pointers. A CUpdater pairs an untyped updater pointer with a slot table, and the
 * entries of that table cast the pointer back to its own kind before calling the real function.
 * The pair must match: nothing checks that the pointer belongs to the table, only that neither is
 * null.
 */
#include "platform_test/update/CUpdater.h"

#include "swupdate/CLocalTarBzUpdater.h"
#include "update/CBinaryUpdater.h"
#include "update/CIntelHexUpdater.h"

namespace {

void releaseNothing(void* /*updater*/) {}

CLocalTarBzUpdater* asLocal(void* p) { return static_cast<CLocalTarBzUpdater*>(p); }
CIntelHexUpdater* asHex(void* p) { return static_cast<CIntelHexUpdater*>(p); }
CBinaryUpdater* asBinary(void* p) { return static_cast<CBinaryUpdater*>(p); }

// The initializer goes by position: release, finish, componentNumber, prepare, transfer. finish,
// prepare and transfer have the same signature, so swapped entries would still compile. For this
// kind, backing up the program serves as prepare and installing the archive as transfer.
const CUpdaterSlots kLocalTarBzSlots = {
    releaseNothing,
    [](void* p) { return CLocalTarBzUpdater_finish(asLocal(p)); },
    [](const void* p) { return CLocalTarBzUpdater_getComponentNumber(static_cast<const CLocalTarBzUpdater*>(p)); },
    [](void* p) { return CLocalTarBzUpdater_backupProgram(asLocal(p)); },
    [](void* p) { return CLocalTarBzUpdater_installArchive(asLocal(p)); },
};

const CUpdaterSlots kIntelHexSlots = {
    releaseNothing,
    [](void* p) { return CIntelHexUpdater_finish(asHex(p)); },
    [](const void* p) { return CIntelHexUpdater_getComponentNumber(static_cast<const CIntelHexUpdater*>(p)); },
    [](void* p) { return CIntelHexUpdater_prepare(asHex(p)); },
    [](void* p) { return CIntelHexUpdater_transfer(asHex(p)); },
};

const CUpdaterSlots kBinarySlots = {
    releaseNothing,
    [](void* p) { return CBinaryUpdater_finish(asBinary(p)); },
    [](const void* p) { return CBinaryUpdater_getComponentNumber(static_cast<const CBinaryUpdater*>(p)); },
    [](void* p) { return CBinaryUpdater_prepare(asBinary(p)); },
    [](void* p) { return CBinaryUpdater_transfer(asBinary(p)); },
};

// Both pointers must be set before a slot is read; a half-filled CUpdater counts as missing.
bool usable(const CUpdater* me) { return me != nullptr && me->updater != nullptr && me->slots != nullptr; }

}  // namespace

int CUpdater_prepare(CUpdater* me) {
    return usable(me) && me->slots->prepare != nullptr ? me->slots->prepare(me->updater) : 0;
}

int CUpdater_transfer(CUpdater* me) {
    return usable(me) && me->slots->transfer != nullptr ? me->slots->transfer(me->updater) : 0;
}

int CUpdater_finish(CUpdater* me) {
    return usable(me) && me->slots->finish != nullptr ? me->slots->finish(me->updater) : 0;
}

// Component numbers start at 1, so a 0 from here can only mean that there is no number to give.
std::uint8_t CUpdater_getComponentNumber(const CUpdater* me) {
    return usable(me) && me->slots->componentNumber != nullptr ? me->slots->componentNumber(me->updater) : 0;
}

void CUpdater_release(CUpdater* me) {
    if (usable(me) && me->slots->release != nullptr) {
        me->slots->release(me->updater);
    }
}

// The tables are static constants, so a CUpdater may keep these pointers as long as the program
// runs.
const CUpdaterSlots* CUpdater_localTarBzSlots(void) { return &kLocalTarBzSlots; }
const CUpdaterSlots* CUpdater_intelHexSlots(void) { return &kIntelHexSlots; }
const CUpdaterSlots* CUpdater_binarySlots(void) { return &kBinarySlots; }
