#ifndef OHARDWARE_H
#define OHARDWARE_H

// The process-wide device package: the kill callback handed to the adapter,
// the adapter singleton, the table of CAN lines and the CANopen front object
// of each line.
//
// The CANopen front is reached through a small seam (OHardware_setCanFrontOps):
// the CANopen master installs its create and start-line operations; until
// one is installed no line can be started and OHardware_getCanLine answers
// null for every line.

#include <cstdint>

#include "adapter/core/AdapterTypes.h"
#include "adapter/CAdapter.h"

struct CCANopenFront;

constexpr int kCanLineNameSize = 16;
constexpr std::uint8_t kCanLineCount = 2;
constexpr std::int32_t kCanLineDefaultBaudCode = 4;
constexpr std::uint8_t kCanLineDefaultNodeId = 127;

// One line of the CAN line table, the record the CANopen front's line start takes.
struct CanLineEntry {
    std::uint8_t channel;                 // 0 for line 1, 1 for line 2
    char interfaceName[kCanLineNameSize]; // SocketCAN interface, "can0"/"can1"
    std::int32_t baudCode;                // bit-rate index of the CANopen master
    std::uint8_t nodeId;                  // the master's node id, 1..127
};

// The CANopen front's operations that OHardware uses.
struct CanFrontOps {
    CCANopenFront* (*create)(const CanLineEntry* entry);  // the line's front, not yet started, or null
    int (*startLine)(CCANopenFront* front, const CanLineEntry* entry);  // 0 started
};

// Fills the package state: kill callback cleared, no adapter, no fronts,
// configuration unlocked, table "can0"/"can1" with baud code 4 and node id
// 127. Running it twice gives the same state.
void OHardware_init(void);
// Forgets the fronts of both lines (they are not destroyed), fills the line
// table with its defaults and unlocks it; OHardware_init does the same. For
// tests that start lines with front operations of their own.
void OHardware_resetCanLines(void);
// Stores the kill callback for the adapter; when the adapter exists also
// hands it to the signal handler.
void OHardware_setKillCallback(KillCallbackFkt fkt, int instance);
// The adapter, created on first use with the stored kill callback; null when
// its creation failed (the next call tries again).
CAdapter* OHardware_getAdapter(void);
// Destroys the adapter if it exists.
void OHardware_destroyAdapter(void);
// Chooses how the line configuration is locked: 0 (the default) one lock
// for both lines, as ctrl_generator has it: an accepted configuration or a
// started line locks both; 1 one lock per line, as ctrl_platform has it: an
// accepted configuration or a start locks that line only. Chosen at start;
// OHardware_init and OHardware_resetCanLines keep the choice.
void OHardware_selectCanLineLocking(int perLine);
// Sets baud code and node id (1..127) of line 1 or 2 once: 1 accepted, 0
// refused (bad line or node id, or the configuration is locked by an
// accepted call or a started line).
int OHardware_setCanLineConfig(std::uint8_t line, std::int32_t baudCode, std::uint8_t nodeId);
// The CANopen front of line 1 or 2, created and started on the first call;
// null for other lines, when no front can be created or when the first
// start failed (later calls then return the stored front).
CCANopenFront* OHardware_getCanLine(std::uint8_t line);
// A copy of the table entry of line 1 or 2 (0), or -1 for other lines.
int OHardware_getCanLineEntry(std::uint8_t line, CanLineEntry* entry);
// Installs the CANopen front's operations (null: none).
void OHardware_setCanFrontOps(const CanFrontOps* ops);

#endif
