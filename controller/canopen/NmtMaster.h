#ifndef NMT_MASTER_H
#define NMT_MASTER_H

// NMT master of a CAN line: the table of up to 127 slave nodes, NMT
// commands to one slave or to all, reception of the slaves' boot-up,
// heartbeat, guarding answers and emergencies, supervision by heartbeat
// consumption (active, or the passive check of every heartbeat node) or by
// node guarding, and the reports to the application (USR_PostNodeState,
// USR_PostEmergency). Runs in the stack's main task; nothing is locked.

#include <cstdint>

#include "canopen/CanopenBuild.h"

constexpr std::uint8_t NMT_NODE_TABLE_SIZE = 127;

// Entry flags.
constexpr std::uint8_t NMT_ENTRY_HEARTBEAT = 0x01;    // clear: node guarding
constexpr std::uint8_t NMT_ENTRY_CONFIGURED = 0x02;
constexpr std::uint8_t NMT_ENTRY_SUPERVISED = 0x04;

// Mode of NMT_AddNode that asks for node guarding (any other: heartbeat).
constexpr std::uint8_t NMT_MODE_GUARDING = 2;

// Node states reported with USR_PostNodeState.
constexpr std::uint8_t NMT_NODE_BOOT_UP = 0;
constexpr std::uint8_t NMT_NODE_LOST = 6;
constexpr std::uint8_t NMT_NODE_UNEXPECTED = 12;
// reportedState of a node lost or not heard yet.
constexpr std::uint8_t NMT_NODE_NOT_HEARD = 1;

// Answer of NMT_SuperviseNodes when a guard request could not be sent.
constexpr std::uint8_t NMT_GUARD_NOT_SENT = 250;

// Base of the emergency COB-IDs (+ node id).
constexpr std::uint16_t NMT_EMERGENCY_BASE = 0x080;

// One slave of the table.
struct CCANopenNodeEntry {
    std::uint8_t flags;
    std::uint8_t nodeId;          // 1..127; 0 = free
    std::uint16_t deadline;       // stack time: next guard request due / heartbeat overdue
    std::uint16_t time;           // guard or consumer heartbeat time, ms; 0 = no supervision
    std::uint8_t lifeCounter;     // guard periods left without a valid answer
    std::uint8_t lifeTimeFactor;
    std::uint8_t expectedState;   // bits 0-6 state, bit 7 toggle of the next guarding answer
    std::uint8_t changePending;   // 1 from an NMT command until the next answer
    std::uint8_t reportedState;   // last reported: 0, 4, 5, 127, or 1 lost / not heard
};

// Adds a slave: mode NMT_MODE_GUARDING = node guarding with guard time
// `time` and life-time factor `factor`, else heartbeat consumer with
// heartbeat time `time`; time 0 = known without supervision (only its
// emergencies are received). 0 added (the own node id: 0, nothing added);
// 1 table full or a COB-ID registration refused; 2 node 0, above 127 or
// already in the table.
std::uint8_t NMT_AddNode(std::uint8_t line, std::uint8_t node, std::uint16_t time, std::uint8_t factor,
                         std::uint8_t mode);

// NMT commands to node (0 = every configured node): 0 sent; 1 the frame was
// not sent (the table is updated); 2 node not in the table (nothing sent) or
// entry not configured; 252 the line is not NMT master. Naming the own node
// id commands the own node as well.
std::uint8_t NMT_StartNode(std::uint8_t line, std::uint8_t node);
std::uint8_t NMT_StopNode(std::uint8_t line, std::uint8_t node);
std::uint8_t NMT_EnterPreOperational(std::uint8_t line, std::uint8_t node);
std::uint8_t NMT_ResetNode(std::uint8_t line, std::uint8_t node);
std::uint8_t NMT_ResetCommunication(std::uint8_t line, std::uint8_t node);

// Active supervision of node (0 = all): 0; 2 not in the table, already
// supervised or the first guard request not sent; 252 not NMT master.
std::uint8_t NMT_StartSupervision(std::uint8_t line, std::uint8_t node);
std::uint8_t NMT_StopSupervision(std::uint8_t line, std::uint8_t node);

// Supervision step of one row: 0, the node id of a node just declared lost,
// or 250 (a guard request was not sent; the row is tried again at its next
// visit). The main task calls it three times per line per 10 ms.
std::uint8_t NMT_SuperviseNodes(std::uint8_t line);

// True while a node of the line's table is configured (guarded or its
// heartbeat watched): its time-outs need the periodic steps.
bool NMT_MasterBusy(std::uint8_t line);

// Passive heartbeat check of three rows (the NMT work step, every 10 ms):
// a heartbeat node heard once and overdue is reported lost once.
void NMT_CheckHeartbeatConsumers(std::uint8_t line);

// For a main task that sleeps through passes in which nothing is due: passes
// k = 0, 1, ... come at tick first + k x period, and each makes one passive
// heartbeat check and supervisionRows supervision steps on the line. The
// first pass that finds a row due (a loss to report, a guard request to
// send); limit when none of the passes before it does.
std::uint16_t NMT_MasterFirstDuePass(std::uint8_t line, std::uint16_t first, std::uint16_t period,
                                     std::uint8_t supervisionRows, std::uint16_t limit);

// Moves both row cursors of the line on as that many such passes would,
// without looking at the rows: only for passes NMT_MasterFirstDuePass found
// nothing due in.
void NMT_MasterSkipPasses(std::uint8_t line, std::uint16_t passes, std::uint8_t supervisionRows);

// Frame handlers of the dispatch: boot-up / heartbeat / guarding answer of
// the node in row `row` (b = first data byte), and an emergency of node k + 1.
std::uint8_t NMT_ReceiveErrorControl(std::uint8_t line, std::uint8_t row, std::uint8_t b);
std::uint8_t NMT_ReceiveEmergency(std::uint8_t line, std::uint8_t k, std::uint8_t length,
                                  const std::uint8_t* data);

// Empties the table (step 10 of the reset sequence): 0.
std::uint8_t NMT_ClearNodeTable(std::uint8_t line);

// The entry in row (0..126), or null.
const CCANopenNodeEntry* NMT_GetNodeEntry(std::uint8_t line, std::uint8_t row);
// The row of node, or -1.
int NMT_FindNode(std::uint8_t line, std::uint8_t node);

#endif
