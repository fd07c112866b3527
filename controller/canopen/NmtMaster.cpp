/*
 * Tracks the other nodes of each CAN line in a node table and sends them NMT commands when the
 * line is master. Commands set the state expected of a node, and received error control frames are
 * compared with it. Two cyclic scans look for expired deadlines: a passive heartbeat check, which
 * runs on every line, and the master's active supervision by guarding or heartbeat. Losses and
 * state changes go to the application through USR_PostNodeState. NMT_MasterFirstDuePass and
 * NMT_MasterSkipPasses let a caller leave out scan passes in which nothing would expire.
 */
#include "canopen/NmtMaster.h"

#include <cstring>

#include "canopen/CRTTimer.h"
#include "canopen/DLLInterface.h"
#include "canopen/NMTDispatch.h"
#include "canopen/NmtOwnNode.h"
#include "canopen/USRHooks.h"

namespace {

constexpr std::uint8_t kStateMask = 0x7F;
constexpr std::uint8_t kToggle = 0x80;
constexpr std::uint8_t kRowsPerCheck = 3;
constexpr std::uint8_t kEmergencyLength = 8;
constexpr std::uint8_t kManufacturerBytes = 5;

// Each scan has its own cursor, so the two move through the same rows independently.
struct MasterLine {
    CCANopenNodeEntry entries[NMT_NODE_TABLE_SIZE];
    std::uint8_t superviseIndex;   // 255 after clearing: the next step takes row 0
    std::uint8_t checkIndex;       // passive heartbeat check; not reset with the table
};

MasterLine g_lines[CRT_LINE_COUNT] = {};

MasterLine* lineOf(std::uint8_t line) { return line < CRT_LINE_COUNT ? &g_lines[line] : nullptr; }

std::uint16_t nmtMasterNow() { return CRT_Tick.load(std::memory_order_relaxed); }

// The node id alone is not enough: NMT_AddNode enters it before the emergency COB-ID is registered
// and sets the flag afterwards.
bool configured(const CCANopenNodeEntry& e) { return e.nodeId != 0 && (e.flags & NMT_ENTRY_CONFIGURED) != 0; }

CCANopenNodeEntry* find(MasterLine& m, std::uint8_t node)
{
    // Free rows have node id 0, so a search for 0 would otherwise return a free row.
    if (node == 0)
        return nullptr;
    for (CCANopenNodeEntry& e : m.entries) {
        if (e.nodeId == node)
            return &e;
    }
    return nullptr;
}

// The rows the two scans visit next: the passive check after row `row`, and
// the supervision step after row `row` (255 after clearing: row 0).
std::uint8_t nextCheckRow(std::uint8_t row) { return row + 1 >= NMT_NODE_TABLE_SIZE ? 0 : static_cast<std::uint8_t>(row + 1); }
std::uint8_t nextSupervisedRow(std::uint8_t row)
{
    // The inner cast makes 255 + 1 wrap to 0, so the first step after clearing takes row 0.
    // Without it 256 would go into the modulo, which need not give 0.
    return static_cast<std::uint8_t>(static_cast<std::uint8_t>(row + 1) % NMT_NODE_TABLE_SIZE);
}

// A heartbeat the passive check watches: heard once, not actively supervised.
bool passivelyWatched(const CCANopenNodeEntry& e)
{
    // Reporting a loss sets the state back to NMT_NODE_NOT_HEARD, so a silent node drops out here
    // and is reported once, until it is heard again.
    return configured(e) && (e.flags & NMT_ENTRY_HEARTBEAT) && !(e.flags & NMT_ENTRY_SUPERVISED) &&
           e.reportedState != NMT_NODE_NOT_HEARD;
}

// The kind of a row under active supervision: 0 when it is not.
std::uint8_t supervisedKind(const CCANopenNodeEntry& e)
{
    // The mask leaves out any other flags, so the comparisons see just these three. A row that
    // lacks the configured or the supervised flag gives 0.
    const std::uint8_t kind = e.flags & (NMT_ENTRY_HEARTBEAT | NMT_ENTRY_CONFIGURED | NMT_ENTRY_SUPERVISED);
    return kind == (NMT_ENTRY_CONFIGURED | NMT_ENTRY_SUPERVISED) ||
                   kind == (NMT_ENTRY_HEARTBEAT | NMT_ENTRY_CONFIGURED | NMT_ENTRY_SUPERVISED)
               ? kind
               : 0;
}

// One pass of the node table's two scans from the cursors given, as
// NMT_CheckHeartbeatConsumers and the supervision steps (on a master line)
// move them: kRowsPerCheck rows of the passive check, then supervisionRows
// rows of supervision. due(row, supervised) is asked of each row on the way;
// the pass stops at the first row it answers true for (answers true).
template <typename Due>
bool scanPass(const MasterLine& m, std::uint8_t& checkRow, std::uint8_t& supervisedRow, bool master,
              std::uint8_t supervisionRows, const Due& due)
{
    // The cursors are references and move before the row is examined. When the pass stops early
    // they stand on the row that was due.
    for (std::uint8_t k = 0; k < kRowsPerCheck; ++k) {
        checkRow = nextCheckRow(checkRow);
        if (due(m.entries[checkRow], false))
            return true;
    }
    // On a line that is not master the supervision cursor stays put, just as NMT_SuperviseNodes
    // returns there before moving it.
    for (std::uint8_t k = 0; master && k < supervisionRows; ++k) {
        supervisedRow = nextSupervisedRow(supervisedRow);
        if (due(m.entries[supervisedRow], true))
            return true;
    }
    return false;
}

void declareLost(std::uint8_t line, CCANopenNodeEntry& e)
{
    e.expectedState = NMT_STATE_PRE_OPERATIONAL;
    e.reportedState = NMT_NODE_NOT_HEARD;
    // Supervision ends with the loss, so it is posted once. NMT_StartSupervision has to be called
    // to watch the node actively again.
    e.flags = static_cast<std::uint8_t>(e.flags & ~NMT_ENTRY_SUPERVISED);
    USR_PostNodeState(line, NMT_NODE_LOST, e.nodeId);
}

// The answer check of the master: boot-up, heartbeat or guarding answer b of
// a configured node.
void checkNodeResponse(std::uint8_t line, CCANopenNodeEntry& e, std::uint8_t b)
{
    if (!configured(e))
        return;
    const bool guarded = (e.flags & NMT_ENTRY_HEARTBEAT) == 0;
    const bool supervised = (e.flags & NMT_ENTRY_SUPERVISED) != 0;
    if (b == NMT_NODE_BOOT_UP) {
        // For heartbeat nodes NMT_ReceiveErrorControl has already posted the boot-up, so posting
        // it here as well would report it twice.
        if (guarded)
            USR_PostNodeState(line, NMT_NODE_BOOT_UP, e.nodeId);
        if (!supervised)
            return;
        // The first boot-up of a guarded node is the expected sign of life: its guard time starts
        // afresh and no state is compared. Any other boot-up of a supervised node goes on to the
        // comparison below.
        if (guarded && e.reportedState == NMT_NODE_NOT_HEARD) {
            e.deadline = CRT_TickAfter(nmtMasterNow(), e.time);
            e.reportedState = NMT_NODE_BOOT_UP;
            e.changePending = 0;
            return;
        }
    }
    if (!supervised)
        return;
    e.reportedState = b;
    if ((b & kStateMask) == (e.expectedState & kStateMask)) {
        // For guarding the toggle bit must match too. After an accepted 0x05 the next answer has
        // to be 0x85, then 0x05 again. An accepted answer refills the life counter, while an
        // accepted heartbeat moves the deadline.
        if (b == e.expectedState) {
            if (guarded) {
                e.lifeCounter = e.lifeTimeFactor;
                e.expectedState ^= kToggle;
            } else {
                e.deadline = CRT_TickAfter(nmtMasterNow(), e.time);
            }
        }
        // A guarding answer with the wrong toggle counts for nothing.
    } else if (e.changePending == 0 || b == NMT_NODE_BOOT_UP) {
        // The node is in another state although no command is outstanding, or it has booted again.
        // Supervision ends and the application is told once.
        e.reportedState = NMT_NODE_NOT_HEARD;
        e.flags = static_cast<std::uint8_t>(e.flags & ~NMT_ENTRY_SUPERVISED);
        USR_PostNodeState(line, NMT_NODE_UNEXPECTED, e.nodeId);
    } else if (guarded) {
        // A command is outstanding and the node still answers with another state. That counts as a
        // sign of life, for guarding only if the toggle is right.
        if ((b & kToggle) == (e.expectedState & kToggle)) {
            e.lifeCounter = e.lifeTimeFactor;
            e.expectedState ^= kToggle;
        }
    } else {
        e.deadline = CRT_TickAfter(nmtMasterNow(), e.time);
    }
    // The allowance covers a single answer. After a start command to a pre-operational node one
    // more 0x7F is accepted, but if the following answer is still pre-operational it is reported
    // as unexpected.
    e.changePending = 0;
}

void applyStateForm(CCANopenNodeEntry& e, std::uint8_t state, bool keepToggle)
{
    e.changePending = 1;
    // A guarded node goes on alternating its toggle bit across a state change, so the expected one
    // is carried over: 0xFF becomes 0x85 on a start command.
    const std::uint8_t toggle = keepToggle ? static_cast<std::uint8_t>(e.expectedState & kToggle) : 0;
    e.expectedState = static_cast<std::uint8_t>(state | toggle);
}

// A reset node starts over, so the expected toggle returns to 0 and supervision is switched off
// until NMT_StartSupervision is called again.
void applyResetForm(CCANopenNodeEntry& e)
{
    e.expectedState = NMT_STATE_PRE_OPERATIONAL;
    e.reportedState = NMT_NODE_NOT_HEARD;
    e.flags = static_cast<std::uint8_t>(e.flags & ~NMT_ENTRY_SUPERVISED);
    e.changePending = 1;
}

// An NMT command to node (0 = all): the state form (expected state) or the
// reset form (state 0).
std::uint8_t nmtCommand(std::uint8_t line, std::uint8_t node, std::uint8_t specifier, std::uint8_t state)
{
    MasterLine* m = lineOf(line);
    if (!m || !NMT_IsMaster(line))
        return NMT_NOT_MASTER;
    const bool reset = state == 0;
    if (node == 0) {
        for (CCANopenNodeEntry& e : m->entries) {
            if (!configured(e))
                continue;
            if (reset)
                applyResetForm(e);
            else
                applyStateForm(e, state, (e.flags & NMT_ENTRY_HEARTBEAT) == 0);
        }
    } else {
        CCANopenNodeEntry* e = find(*m, node);
        if (!e) {
            // NMT_AddNode makes no row for the own node, so a missing row is accepted for that id
            // and refused for any other.
            if (node != NMT_GetNodeId(line))
                return NMT_REJECTED;
        } else if (!configured(*e)) {
            return NMT_REJECTED;
        } else if (reset) {
            applyResetForm(*e);
        } else {
            const bool guarding = (e->flags & (NMT_ENTRY_HEARTBEAT | NMT_ENTRY_CONFIGURED | NMT_ENTRY_SUPERVISED)) ==
                                  (NMT_ENTRY_CONFIGURED | NMT_ENTRY_SUPERVISED);
            // The toggle is carried over only while guarding runs. Otherwise the expected answer
            // starts with toggle 0.
            applyStateForm(*e, state, guarding);
        }
    }
    const std::uint8_t frame[2] = {specifier, node};
    // A command to the own id is carried out locally as well as sent. A command to all nodes (0)
    // goes only onto the bus from here.
    if (node != 0 && node == NMT_GetNodeId(line))
        NMT_ReceiveCommand(line, frame);
    // CO_FAILED concerns the sending alone: the rows changed above keep their new expected state.
    return DLL_SendFrame(line, NMT_COMMAND_COB_ID, 2, frame) == CAN_OK ? CO_DONE : CO_FAILED;
}

}  // namespace

std::uint8_t NMT_AddNode(std::uint8_t line, std::uint8_t node, std::uint16_t time, std::uint8_t factor,
                         std::uint8_t mode)
{
    MasterLine* m = lineOf(line);
    if (!m)
        return NMT_REJECTED;
    // The own node needs no supervision, so adding it succeeds without taking a row.
    if (node == NMT_GetNodeId(line))
        return CO_DONE;
    if (node == 0 || node > NMT_NODE_TABLE_SIZE || find(*m, node))
        return NMT_REJECTED;
    std::uint8_t row = 0;
    while (row < NMT_NODE_TABLE_SIZE && m->entries[row].nodeId != 0)
        ++row;
    if (row == NMT_NODE_TABLE_SIZE)
        return CO_FAILED;
    CCANopenNodeEntry& e = m->entries[row];
    // NMT_ClearNodeTable leaves the times, life counters and deadlines in place, so a reused row
    // is wiped first.
    e = CCANopenNodeEntry{};
    e.nodeId = node;
    // The handler code carries the node id less one, which NMT_ReceiveEmergency turns back: node 5
    // gets code 0xA004.
    if (DLL_RegisterCobId(line, static_cast<std::uint16_t>(NMT_EMERGENCY_BASE + node), kEmergencyLength,
                          DLL_KIND_PLAIN, static_cast<std::uint16_t>(DLL_HANDLER_EMERGENCY | (node - 1))) != 0)
        return CO_FAILED;
    e.flags = 0;
    e.expectedState = NMT_STATE_PRE_OPERATIONAL;
    e.reportedState = NMT_NODE_NOT_HEARD;
    // With time 0 no error control COB-ID is registered. The node can be commanded and its
    // emergencies arrive, but its state is not followed.
    if (time == 0) {
        e.flags = NMT_ENTRY_CONFIGURED;
        return CO_DONE;
    }
    e.time = time;
    e.lifeCounter = factor;
    e.lifeTimeFactor = factor;
    // Every mode other than NMT_MODE_GUARDING makes a heartbeat row.
    e.flags = mode == NMT_MODE_GUARDING ? NMT_ENTRY_CONFIGURED : NMT_ENTRY_CONFIGURED | NMT_ENTRY_HEARTBEAT;
    // This code carries the table row instead of the node id, so NMT_ReceiveErrorControl finds the
    // entry without a search. The entry must therefore stay in its row while the registration
    // lasts.
    if (DLL_RegisterCobId(line, static_cast<std::uint16_t>(NMT_ERROR_CONTROL_BASE + node), 1, DLL_KIND_PLAIN,
                          static_cast<std::uint16_t>(DLL_HANDLER_ERROR_CONTROL | row)) != 0)
        return CO_FAILED;
    return CO_DONE;
}

std::uint8_t NMT_StartNode(std::uint8_t line, std::uint8_t node)
{
    return nmtCommand(line, node, NMT_CS_START, NMT_STATE_OPERATIONAL);
}

std::uint8_t NMT_StopNode(std::uint8_t line, std::uint8_t node)
{
    return nmtCommand(line, node, NMT_CS_STOP, NMT_STATE_STOPPED);
}

std::uint8_t NMT_EnterPreOperational(std::uint8_t line, std::uint8_t node)
{
    return nmtCommand(line, node, NMT_CS_PRE_OPERATIONAL, NMT_STATE_PRE_OPERATIONAL);
}

std::uint8_t NMT_ResetNode(std::uint8_t line, std::uint8_t node)
{
    // State 0 selects the reset form in nmtCommand.
    return nmtCommand(line, node, NMT_CS_RESET_NODE, 0);
}

std::uint8_t NMT_ResetCommunication(std::uint8_t line, std::uint8_t node)
{
    return nmtCommand(line, node, NMT_CS_RESET_COMMUNICATION, 0);
}

namespace {

// The master data of the line for a change of the supervision of node (0:
// every node); null when there is nothing to change, with the answer in
// *answer: not master, or the own node (which is not supervised).
MasterLine* supervisionLine(std::uint8_t line, std::uint8_t node, std::uint8_t* answer)
{
    MasterLine* m = lineOf(line);
    if (!m || !NMT_IsMaster(line)) {
        *answer = NMT_NOT_MASTER;
        return nullptr;
    }
    if (node != 0 && node == NMT_GetNodeId(line)) {
        *answer = CO_DONE;
        return nullptr;
    }
    return m;
}

}  // namespace

std::uint8_t NMT_StartSupervision(std::uint8_t line, std::uint8_t node)
{
    std::uint8_t refused = CO_DONE;
    MasterLine* m = supervisionLine(line, node, &refused);
    if (!m)
        return refused;
    if (node == 0) {
        for (CCANopenNodeEntry& e : m->entries) {
            if (!configured(e) || (e.flags & NMT_ENTRY_SUPERVISED))
                continue;
            // Marks a change as pending, so the first answer may show a state other than the
            // expected one without ending supervision.
            e.changePending = 1;
            e.deadline = CRT_TickAfter(nmtMasterNow(), e.time);
            // A guarded row with time 0 has no guard interval and stays unsupervised. For the
            // others no request is sent here; the first goes out when NMT_SuperviseNodes finds the
            // deadline reached.
            if ((e.flags & NMT_ENTRY_HEARTBEAT) || e.time != 0)
                e.flags |= NMT_ENTRY_SUPERVISED;
        }
        return CO_DONE;
    }
    CCANopenNodeEntry* e = find(*m, node);
    // Starting supervision of a single node twice is refused, whereas the call for all nodes
    // passes over those already supervised.
    if (!e || !configured(*e) || (e->flags & NMT_ENTRY_SUPERVISED))
        return NMT_REJECTED;
    e->changePending = 1;
    e->deadline = CRT_TickAfter(nmtMasterNow(), e->time);
    e->lifeCounter = e->lifeTimeFactor;
    if (e->flags & NMT_ENTRY_HEARTBEAT) {
        e->flags |= NMT_ENTRY_SUPERVISED;
        return CO_DONE;
    }
    if (e->time == 0) {
        e->flags = static_cast<std::uint8_t>(e->flags & ~NMT_ENTRY_SUPERVISED);
        return CO_DONE;
    }
    e->flags |= NMT_ENTRY_SUPERVISED;
    // Guarding of a single node begins with a request at once. If it cannot be sent the node stays
    // supervised, and NMT_SuperviseNodes asks again after the guard time.
    if (DLL_SendRemoteRequest(line, static_cast<std::uint16_t>(NMT_ERROR_CONTROL_BASE + node), 1) != CAN_OK)
        return NMT_REJECTED;
    return CO_DONE;
}

std::uint8_t NMT_StopSupervision(std::uint8_t line, std::uint8_t node)
{
    std::uint8_t refused = CO_DONE;
    MasterLine* m = supervisionLine(line, node, &refused);
    if (!m)
        return refused;
    if (node == 0) {
        for (CCANopenNodeEntry& e : m->entries) {
            if (configured(e))
                e.flags = static_cast<std::uint8_t>(e.flags & ~NMT_ENTRY_SUPERVISED);
        }
        return CO_DONE;
    }
    CCANopenNodeEntry* e = find(*m, node);
    if (!e)
        return NMT_REJECTED;
    // The row stays configured, so a heartbeat node that has been heard falls back to the passive
    // check.
    e->flags = static_cast<std::uint8_t>(e->flags & ~NMT_ENTRY_SUPERVISED);
    return CO_DONE;
}

// Handles one row per call, so a full round takes NMT_NODE_TABLE_SIZE calls and an expired
// deadline is noticed only when its row comes up. The answer is the id of a lost node,
// NMT_GUARD_NOT_SENT or CO_DONE.
std::uint8_t NMT_SuperviseNodes(std::uint8_t line)
{
    MasterLine* m = lineOf(line);
    if (!m || !NMT_IsMaster(line))
        return CO_DONE;
    m->superviseIndex = nextSupervisedRow(m->superviseIndex);
    CCANopenNodeEntry& e = m->entries[m->superviseIndex];
    const std::uint8_t kind = supervisedKind(e);
    if (kind == (NMT_ENTRY_CONFIGURED | NMT_ENTRY_SUPERVISED)) {
        if (!CRT_TickReached(nmtMasterNow(), e.deadline))
            return CO_DONE;
        // Counts the guard intervals without a valid answer. With a life time factor of 3, three
        // expired deadlines each send a new request and the fourth declares the node lost. The
        // decrement also happens at 0, so the counter is set back to 0 afterwards.
        if (e.lifeCounter-- == 0) {
            e.lifeCounter = 0;
            declareLost(line, e);
            return e.nodeId;
        }
        // When the request cannot be sent the deadline stays expired, so the next visit to this
        // row tries again at once and uses up another count.
        if (DLL_SendRemoteRequest(line, static_cast<std::uint16_t>(NMT_ERROR_CONTROL_BASE + e.nodeId), 1) !=
            CAN_OK)
            return NMT_GUARD_NOT_SENT;
        e.deadline = CRT_TickAfter(nmtMasterNow(), e.time);
        return CO_DONE;
    }
    if (kind == (NMT_ENTRY_HEARTBEAT | NMT_ENTRY_CONFIGURED | NMT_ENTRY_SUPERVISED)) {
        if (!CRT_TickReached(nmtMasterNow(), e.deadline))
            return CO_DONE;
        declareLost(line, e);
        return e.nodeId;
    }
    return CO_DONE;
}

bool NMT_MasterBusy(std::uint8_t line)
{
    const MasterLine* m = lineOf(line);
    if (!m)
        return false;
    // Any configured row counts, whether or not it is supervised or the line is master.
    for (const CCANopenNodeEntry& e : m->entries) {
        if (configured(e))
            return true;
    }
    return false;
}

void NMT_CheckHeartbeatConsumers(std::uint8_t line)
{
    MasterLine* m = lineOf(line);
    if (!m)
        return;
    // Looks at three rows per call to keep each call short; the cursor carries on from there next
    // time. Mastership is not asked for, so any line can notice lost heartbeats.
    for (std::uint8_t k = 0; k < kRowsPerCheck; ++k) {
        m->checkIndex = nextCheckRow(m->checkIndex);
        CCANopenNodeEntry& e = m->entries[m->checkIndex];
        if (!passivelyWatched(e) || !CRT_TickReached(nmtMasterNow(), e.deadline))
            continue;
        USR_PostNodeState(line, NMT_NODE_LOST, e.nodeId);
        e.reportedState = NMT_NODE_NOT_HEARD;
    }
}

// Rehearses up to limit passes on copies of the cursors and changes nothing in the table. The
// answer is the index of the first pass that would meet an expired row, or limit when none would.
// The period and the number of supervision rows must match those of the real passes.
std::uint16_t NMT_MasterFirstDuePass(std::uint8_t line, std::uint16_t first, std::uint16_t period,
                                     std::uint8_t supervisionRows, std::uint16_t limit)
{
    const MasterLine* m = lineOf(line);
    // (with no pass left to look at, the table is not walked)
    if (!m || limit == 0)
        return limit;
    const bool master = NMT_IsMaster(line);
    bool anyWatched = false;
    // Without a watched row no pass can find anything, so the row-by-row rehearsal is left out.
    for (const CCANopenNodeEntry& e : m->entries) {
        if (passivelyWatched(e) || (master && supervisedKind(e) != 0)) {
            anyWatched = true;
            break;
        }
    }
    if (!anyWatched)
        return limit;
    // The passes as the scans would make them, row by row.
    std::uint8_t checkRow = m->checkIndex;
    std::uint8_t supervisedRow = m->superviseIndex;
    for (std::uint16_t pass = 0; pass < limit; ++pass) {
        // The tick is 16 bits wide and wraps like the real one: first 65530 with period 10 gives 4
        // for pass 1.
        const std::uint16_t tick = static_cast<std::uint16_t>(first + pass * period);
        const auto due = [tick](const CCANopenNodeEntry& e, bool supervised) {
            return (supervised ? supervisedKind(e) != 0 : passivelyWatched(e)) && CRT_TickReached(tick, e.deadline);
        };
        if (scanPass(*m, checkRow, supervisedRow, master, supervisionRows, due))
            return pass;
    }
    return limit;
}

void NMT_MasterSkipPasses(std::uint8_t line, std::uint16_t passes, std::uint8_t supervisionRows)
{
    MasterLine* m = lineOf(line);
    if (!m)
        return;
    const bool master = NMT_IsMaster(line);
    const auto nothingDue = [](const CCANopenNodeEntry&, bool) { return false; };
    // Moves the real cursors as the skipped passes would have done. Since nothing counts as due,
    // no pass stops early: 4 passes move the passive cursor 12 rows. The scans then go on at the
    // rows NMT_MasterFirstDuePass assumed.
    for (std::uint16_t pass = 0; pass < passes; ++pass)
        scanPass(*m, m->checkIndex, m->superviseIndex, master, supervisionRows, nothingDue);
}

std::uint8_t NMT_ReceiveErrorControl(std::uint8_t line, std::uint8_t row, std::uint8_t b)
{
    MasterLine* m = lineOf(line);
    if (!m || row >= NMT_NODE_TABLE_SIZE)
        return 0;
    CCANopenNodeEntry& e = m->entries[row];
    // This part also runs on a line that is not master. Guarded rows are evaluated only by
    // checkNodeResponse below.
    if (configured(e) && (e.flags & NMT_ENTRY_HEARTBEAT)) {
        if (b == NMT_NODE_BOOT_UP) {
            USR_PostNodeState(line, NMT_NODE_BOOT_UP, e.nodeId);
            e.reportedState = NMT_NODE_BOOT_UP;
            e.deadline = CRT_TickAfter(nmtMasterNow(), e.time);
        } else if (b == NMT_STATE_STOPPED || b == NMT_STATE_OPERATIONAL || b == NMT_STATE_PRE_OPERATIONAL) {
            // Heartbeats repeat the same state, so it is posted only when it differs from the last
            // one, while each of them moves the deadline. Other byte values leave the row as it
            // is.
            if (e.reportedState != b)
                USR_PostNodeState(line, b, e.nodeId);
            e.deadline = CRT_TickAfter(nmtMasterNow(), e.time);
            e.reportedState = b;
        }
    }
    // The master's comparison comes second, so for heartbeat rows it finds the reported state and
    // the deadline already updated.
    if (NMT_IsMaster(line))
        checkNodeResponse(line, e, b);
    return 0;
}

std::uint8_t NMT_ReceiveEmergency(std::uint8_t line, std::uint8_t k, std::uint8_t length, const std::uint8_t* data)
{
    if (!lineOf(line) || k >= NMT_NODE_TABLE_SIZE)
        return 0;
    const std::uint8_t node = static_cast<std::uint8_t>(k + 1);
    // An emergency frame without data is reported as a boot-up of the node.
    if (length == 0 || !data) {
        USR_PostNodeState(line, NMT_NODE_BOOT_UP, node);
        return 0;
    }
    // Bytes the frame did not carry are reported as 0.
    std::uint8_t bytes[kEmergencyLength] = {};
    std::memcpy(bytes, data, length < kEmergencyLength ? length : kEmergencyLength);
    // The error code travels low byte first: 10 81 becomes 0x8110. Byte 2 is the error register,
    // and bytes 3 to 7 are the manufacturer part.
    const std::uint16_t code = static_cast<std::uint16_t>(bytes[0] | bytes[1] << 8);
    std::uint8_t manufacturer[kManufacturerBytes];
    std::memcpy(manufacturer, bytes + 3, kManufacturerBytes);
    USR_PostEmergency(line, node, code, bytes[2], manufacturer);
    return 0;
}

std::uint8_t NMT_ClearNodeTable(std::uint8_t line)
{
    MasterLine* m = lineOf(line);
    if (!m)
        return 0;
    // Only the table is cleared; the COB-IDs registered by NMT_AddNode are not withdrawn here.
    for (CCANopenNodeEntry& e : m->entries) {
        e.flags = 0;
        e.nodeId = 0;
        e.changePending = 0;
        e.reportedState = NMT_NODE_NOT_HEARD;
        e.expectedState = NMT_STATE_PRE_OPERATIONAL;
    }
    m->superviseIndex = 255;
    return 0;
}

const CCANopenNodeEntry* NMT_GetNodeEntry(std::uint8_t line, std::uint8_t row)
{
    MasterLine* m = lineOf(line);
    // The pointer leads into the live table, so its contents change with later calls. A free row
    // is returned as well and shows node id 0.
    return m && row < NMT_NODE_TABLE_SIZE ? &m->entries[row] : nullptr;
}

int NMT_FindNode(std::uint8_t line, std::uint8_t node)
{
    MasterLine* m = lineOf(line);
    if (!m)
        return -1;
    const CCANopenNodeEntry* e = find(*m, node);
    // The distance from the start of the table is the row number, as NMT_GetNodeEntry takes it.
    return e ? static_cast<int>(e - m->entries) : -1;
}
