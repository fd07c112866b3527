#ifndef C_UPDATER_H
#define C_UPDATER_H

// The common face of the three component updaters as the update run
// drives them (CLocalTarBzUpdater, CIntelHexUpdater, CBinaryUpdater): the
// updater object and a table of its steps. The manager keeps one CUpdater
// beside each updater it sets up and hands the run a pointer to it.

#include <cstdint>

// The steps of one kind of updater; release is empty for all three.
struct CUpdaterSlots {
    void (*release)(void* updater);
    int (*finish)(void* updater);
    std::uint8_t (*componentNumber)(const void* updater);
    int (*prepare)(void* updater);
    int (*transfer)(void* updater);
};

struct CUpdater {
    void* updater;                // the concrete updater; owned by the manager's list
    const CUpdaterSlots* slots;   // its steps
};

// Each calls the slot of the updater: 0 success, non-zero failure; 0 when
// the updater or the slot is missing.
int CUpdater_prepare(CUpdater* me);
int CUpdater_transfer(CUpdater* me);
int CUpdater_finish(CUpdater* me);
// The number of the updater's component (1..200); 0 when the updater or
// the slot is missing.
std::uint8_t CUpdater_getComponentNumber(const CUpdater* me);
// Calls the release slot (nothing for the three updaters).
void CUpdater_release(CUpdater* me);

// The slot tables of the three updaters.
const CUpdaterSlots* CUpdater_localTarBzSlots(void);
const CUpdaterSlots* CUpdater_intelHexSlots(void);
const CUpdaterSlots* CUpdater_binarySlots(void);

#endif
