/*
 * Runs the application's CANopen lines from two tasks. RootTask sets up the stack, then steps a
 * state machine for each line: start, check, bring-up and running, with side paths for resume and
 * recovery. Hooks called by the stack post mails to EventTask, which turns them into application
 * callbacks, state changes and restart requests. The timer's tick counts SYNC periods and raises
 * flags that RootTask answers with a SYNC command. Both tasks share USR_Lines; a flag or state is
 * written first and RootTask woken after. USR_InitLineData comes before USR_StartRootTask, and
 * USR_Terminate before USR_WaitTerminated.
 */
#include "canopen/USRMaster.h"

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <string>

#include "base/ByteOrder.h"
#include "canopen/CANDriver.h"
#include "canopen/CRTMainTask.h"
#include "canopen/CRTSdoRequest.h"
#include "canopen/CRTTimer.h"
#include "canopen/NmtOwnNode.h"
#include "canopen/SdoAccess.h"
#include "canopen/SdoErrorNumbers.h"
#include "canopen/USRHooks.h"

USR_LineData USR_Lines;
std::uint8_t OBD_ProcessImage[CRT_LINE_COUNT][kObdProcessImageSize];
// Parameter bound to each output variable, 0 for none. startUp clears the table, so bindings have
// to be entered after that.
std::uint16_t USR_NetVarBinding[CRT_LINE_COUNT][USR_NET_VAR_BINDINGS];

namespace {

constexpr std::uint16_t kRestartDelayMs = 2000;
constexpr std::uint16_t kSyncWindowMs = 5;
constexpr std::uint16_t kIndexCyclePeriod = 0x1006;
constexpr std::uint8_t kStatusTraffic = 0;
constexpr std::uint8_t kStatusBusError = 1;
constexpr std::uint8_t kStatusNoTraffic = 253;
constexpr std::uint16_t kMailboxSlots = 25;
constexpr std::uint16_t kEventSlots = 100;
// Bounded waits of RootTask for a confirmation: per send, and sends in all.
constexpr std::int32_t kConfirmationWaitMs = 1000;
constexpr int kConfirmationAttempts = 3;
// A start or resume that is not confirmed within this is sent again, at most
// kConfirmationAttempts times in all.
constexpr std::uint16_t kStartConfirmationMs = 5000;

// Line status flags acted upon.
constexpr std::uint16_t kStatusResetCommunication = 0x2000;
constexpr std::uint16_t kStatusResetNode = 0x4000;
constexpr std::uint16_t kStatusBusOff = 0x0004;
constexpr std::uint16_t kStatusShortPdo = 0x8000;

const std::uint8_t kRecoveryEmergency[8] = {0x81, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF};
const std::uint8_t kShortPdoEmergency[8] = {0x10, 0x82, 0x11, 0x00, 0x00, 0x00, 0x00, 0x00};

// Output blocks by offset: first offset, entry size.
struct USRMasterOutputBlock {
    std::uint16_t first;
    std::uint8_t size;
};
// Must stay in falling order of offset: USR_AccessCallback takes the first block that does not
// start above the offset, and uses the last row as the lower limit. Each block holds 1270 entries,
// so the one at 17780 ends at 17780 + 1270 x 1 = 19050, and the one at 30480 ends at 30480 + 1270
// x 4 = 35560, which is kOutputEnd.
const USRMasterOutputBlock kOutputBlocks[] = {
    {30480, 4}, {25400, 4}, {22860, 2}, {20320, 2}, {19050, 1}, {17780, 1},
};
constexpr std::uint16_t kOutputEnd = 35560;
constexpr std::uint16_t kBlockEntries = 1270;

// Input blocks by object: first object, offset, entry size.
struct InputBlock {
    std::uint16_t firstObject;
    std::uint16_t offset;
    std::uint8_t size;
};
// Each block spans 5 objects of 254 sub-indexes, 1270 entries, and the next offset follows from
// that: 2540 + 1270 x 2 = 5080. The last block ends at 12700 + 1270 x 4 = 17780, where the output
// blocks begin.
const InputBlock kInputBlocks[] = {
    {0xA000, 0, 1}, {0xA040, 1270, 1}, {0xA0C0, 2540, 2}, {0xA100, 5080, 2}, {0xA1C0, 7620, 4}, {0xA200, 12700, 4},
};
constexpr std::uint16_t kObjectsPerBlock = 5;
constexpr std::uint16_t kSubIndexesPerObject = 254;

// The line loop steps every kLinePassMs while a line has work at that
// grain (start, check, resume, recovery); otherwise it waits until woken
// (wakeRootTask: a SYNC due, a line event, a period change, termination),
// at most kRootIdleWaitMs.
constexpr auto kLinePassMs = std::chrono::milliseconds(1);
// Furthest the 1 ms mark may lag behind the clock before waitForLineWork drops the missed passes.
constexpr auto kMostLineCatchUp = std::chrono::milliseconds(4);
constexpr auto kRootIdleWaitMs = std::chrono::milliseconds(1000);
// EventTask's longest wait for an event before it looks at the termination flag
// (USR_Terminate wakes it at once).
constexpr std::int32_t kEventWaitMs = 1000;
constexpr std::int16_t kEventWakeUp = 0;

std::atomic<bool> g_terminate{false};

// Locks and signals of the task ends and of RootTask's wake-ups. They live
// as long as the process: RootTask may still wait on them while the process
// ends (a condition variable destroyed under a waiter would hang the exit).
struct MasterSync {
    std::mutex tasksLock;
    std::condition_variable tasksEnded;
    std::mutex rootWakeLock;
    std::condition_variable rootWakeSignal;
};
MasterSync& masterSync()
{
    static MasterSync* const sync = new MasterSync;
    return *sync;
}
int g_tasksRunning = 0;           // under the tasks lock
bool g_rootWakePending = false;   // under the root wake lock

// Called by the creator before CRT_CreateTask, not by the new task, so that USR_WaitTerminated
// cannot find a count of 0 while a task is still coming up. If the creation fails, the creator
// takes the count back with taskEnded.
void taskStarted()
{
    std::lock_guard<std::mutex> guard(masterSync().tasksLock);
    ++g_tasksRunning;
}

void taskEnded()
{
    std::lock_guard<std::mutex> guard(masterSync().tasksLock);
    --g_tasksRunning;
    masterSync().tasksEnded.notify_all();
}

// The flag keeps a wake-up that comes while RootTask is not waiting; the signal alone would be
// lost then. Callers write their state or request before the call, so that the woken pass sees it.
void wakeRootTask()
{
    {
        std::lock_guard<std::mutex> guard(masterSync().rootWakeLock);
        g_rootWakePending = true;
    }
    masterSync().rootWakeSignal.notify_all();
}
CRT_Task* g_rootTask = nullptr;
CRT_Task* g_eventTask = nullptr;
CRT_Mailbox* g_eventMailbox = nullptr;
CRT_Mailbox* g_rootResponse[CRT_LINE_COUNT] = {};
CRT_Mailbox* g_sdoMailbox[CRT_LINE_COUNT] = {};
CRT_Mailbox* g_eventResponse[CRT_LINE_COUNT] = {};
// One command per line, built by rootCommand and belonging to RootTask. While a start or resume
// waits for its confirmation the message has to stay as it is, because resendOrFail sends it again
// from here.
CCANopenCommandMessage g_rootCommand[CRT_LINE_COUNT];
CCANopenCommandMessage g_eventCommand[CRT_LINE_COUNT];
// Tick of the last send and number of sends so far of the start or resume in flight; resendOrFail
// works from both.
std::uint16_t g_sentAt[CRT_LINE_COUNT] = {};
int g_sends[CRT_LINE_COUNT] = {};
std::uint8_t g_eventSequence[CRT_LINE_COUNT][4] = {};
std::uint16_t g_errorWord = 0;
std::uint16_t g_failureCount = 0;

std::mutex g_traceLock;
// The first 64 states of each line, under g_traceLock; later ones are not recorded.
std::uint8_t g_trace[CRT_LINE_COUNT][64];
int g_traceCount[CRT_LINE_COUNT] = {};

std::uint16_t usrMasterNow() { return CRT_Tick.load(std::memory_order_relaxed); }

void setState(std::uint8_t line, std::uint8_t state)
{
    // The state is stored before the wake-up, since lineHasWork decides from it whether RootTask
    // polls the line or sleeps. Both tasks come through here, hence the lock around the trace.
    USR_Lines.lineState[line] = state;
    {
        std::lock_guard<std::mutex> guard(g_traceLock);
        if (g_traceCount[line] < 64)
            g_trace[line][g_traceCount[line]++] = state;
    }
    wakeRootTask();
}

void failAllLines()
{
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line)
        setState(line, USR_LINE_FAILED);
}

// Sends the command without confirmation.
void sendUnconfirmed(CCANopenCommandMessage& m)
{
    // Without a response mailbox nobody waits for the result; a failed confirmation reaches the
    // postMessage hook instead.
    m.response = nullptr;
    CRT_SendCommand(&m);
}

// Clears the line's message so that nothing of the previous command is left in it; the caller adds
// the parameters and, where it wants an answer, the response mailbox.
CCANopenCommandMessage& rootCommand(std::uint8_t line, std::int16_t code)
{
    CCANopenCommandMessage& m = g_rootCommand[line];
    m = CCANopenCommandMessage{};
    m.command = code;
    m.line = line;
    return m;
}

// Sends command 18 and waits (bounded): the status byte, or 253 when no
// confirmation came; *confirmed the confirmation's result.
std::uint8_t queryLineStatus(std::uint8_t line, std::uint8_t* confirmed)
{
    CCANopenCommandMessage& m = rootCommand(line, CRT_CMD_LINE_STATUS);
    // Preset, so that an old status is not read as the answer. The answer is written through the
    // pointer below, which leads into a global, so it stays valid even if the answer comes after
    // the wait has ended.
    USR_Lines.lineStatus[line] = kStatusNoTraffic;
    m.p.query.out = &USR_Lines.lineStatus[line];
    // Holds RootTask for up to 3 sends of 1000 ms each, about 3 s, during which the other lines
    // are not stepped either.
    const std::uint8_t r = CRT_SendCommandAndWait(&m, g_rootResponse[line], kConfirmationWaitMs, kConfirmationAttempts);
    if (confirmed)
        *confirmed = r;
    return r == CO_DONE ? USR_Lines.lineStatus[line] : kStatusNoTraffic;
}

// The period of 0x1006 in ms, read under the dictionary lock without
// touching the line's access record (the main task's).
std::uint16_t readSyncPeriodMs(std::uint8_t line)
{
    OBD_AccessRecord record{};
    // A missing object, one without data or one that is not 4 bytes long counts as period 0, which
    // the callers take as no SYNC.
    if (OBD_SearchTable(OBD_GetTable(line, kObdCommTable), OBD_GetRowCount(line, kObdCommTable), kIndexCyclePeriod,
                        0, &record) != kSdoErrNone ||
        !record.data || record.size != 4)
        return 0;
    CRT_LockObd(line);
    const std::uint32_t us = getBe32(record.data);
    CRT_UnlockObd(line);
    // Whole milliseconds, rounded down: 1500 us gives 1, and 999 us gives 0 and so no SYNC. Longer
    // periods are cut to 65535 ms: 70000000 us would be 70000.
    const std::uint32_t ms = us / 1000;
    return static_cast<std::uint16_t>(ms > 0xFFFF ? 0xFFFF : ms);
}


// Looks (time-out 0) for the confirmation of the command in flight; 254 none yet.
std::uint8_t lookForConfirmation(std::uint8_t line, std::int16_t code)
{
    CCANopenCommandMessage c{};
    // Confirmations of other commands, such as a late one of a status query that timed out, are
    // taken out and dropped; otherwise they would stay ahead of the awaited one.
    while (CRT_ReceiveMail(g_rootResponse[line], &c, 0, sizeof c) == CRT_MAIL_RECEIVED) {
        if (c.command == code)
            return c.result;
    }
    return 254;
}

// A start or resume waits for its confirmation; a lost one is sent again, at
// most kConfirmationAttempts times, then the line fails with a report.
bool resendOrFail(std::uint8_t line, const char* what)
{
    // The sum wraps in 16 bits like the tick itself: sent at 62000, the command is due again at
    // 67000 - 65536 = 1464.
    if (!CRT_TickReached(usrMasterNow(), static_cast<std::uint16_t>(g_sentAt[line] + kStartConfirmationMs)))
        return true;
    // lineStep counts the first send as 1. With no answer the command goes out again after about 5
    // s and 10 s, and at about 15 s the line fails.
    if (g_sends[line] >= kConfirmationAttempts) {
        std::printf("USR_RootTask: Error: no confirmation of the %s of line %u\n", what, line);
        std::fflush(stdout);
        setState(line, USR_LINE_FAILED);
        return false;
    }
    ++g_sends[line];
    g_sentAt[line] = usrMasterNow();
    CRT_SendCommand(&g_rootCommand[line]);
    return true;
}

void emptyMailbox(CRT_Mailbox* mbx, std::uint16_t size)
{
    // The buffer has the size of a command message, so size may not be larger than that. A null
    // mailbox is skipped.
    std::uint8_t buffer[sizeof(CCANopenCommandMessage)];
    while (mbx && CRT_ReceiveMail(mbx, buffer, 0, size) == CRT_MAIL_RECEIVED) {
    }
}

// Does one step of the line's state machine and returns; a state that waits for something is
// simply entered again on the next pass. Only RootTask calls it, so the steps of a line do not
// overlap. The status query and the SYNC command are the places where a step can block.
void lineStep(std::uint8_t line)
{
    USR_LineData& d = USR_Lines;
    // Taken before the state is looked at, so a request wins over whatever the line is doing and
    // also brings back a failed line. exchange clears it in the same operation, so one request
    // gives one restart. The switch below then already sees USR_LINE_RESTART_REQUESTED.
    if (d.restartRequest[line].exchange(0) == 1)
        setState(line, USR_LINE_RESTART_REQUESTED);
    switch (d.lineState[line].load()) {
    case USR_LINE_START: {
        CCANopenCommandMessage& m = rootCommand(line, CRT_CMD_START);
        m.response = g_rootResponse[line];
        m.p.start.nodeId = d.nodeId[line];
        m.p.start.options = d.lineFlags[line];
        m.p.start.bitRateIndex = d.bitRateIndex[line];
        m.p.start.processImage = OBD_ProcessImage[line];
        // Makes the bring-up read the SYNC period again after this start.
        d.syncReconfigure[line] = 1;
        // USR_LINE_CHECK looks at this deadline only once a bus error has set deadlineArmed.
        d.restartDeadline[line] = CRT_TickAfter(usrMasterNow(), kRestartDelayMs);
        g_sentAt[line] = usrMasterNow();
        g_sends[line] = 1;
        CRT_SendCommand(&m);
        setState(line, USR_LINE_STARTING);
        break;
    }
    case USR_LINE_STARTING: {
        const std::uint8_t r = lookForConfirmation(line, CRT_CMD_START);
        if (r == 254)
            resendOrFail(line, "network start");
        else
            setState(line, r == CO_DONE ? USR_LINE_CHECK : USR_LINE_FAILED);
        break;
    }
    case USR_LINE_CHECK: {
        const std::uint8_t status = queryLineStatus(line, nullptr);
        // A bus error moves the deadline 2000 ms ahead each time it is seen. Seen last at tick
        // 1000, with no traffic after that, the line is started again from tick 3000 on. Without
        // an earlier bus error a silent line is just asked again on the next pass, as it is for
        // any status not named here.
        if (status == kStatusBusError) {
            d.restartDeadline[line] = CRT_TickAfter(usrMasterNow(), kRestartDelayMs);
            d.deadlineArmed[line] = 1;
        } else if (status == kStatusNoTraffic) {
            if (d.deadlineArmed[line] && CRT_TickReached(usrMasterNow(), d.restartDeadline[line]))
                setState(line, USR_LINE_START);
        } else if (status == kStatusTraffic) {
            setState(line, USR_LINE_BRING_UP);
        }
        break;
    }
    case USR_LINE_BRING_UP:
        // Done once per start or reset: a line that comes back from a resume without a new
        // reconfigure request goes straight to running with its SYNC timing unchanged.
        if (d.syncReconfigure[line].exchange(0)) {
            const std::uint16_t period = readSyncPeriodMs(line);
            if (period != 0) {
                // Period and counter are set before syncActive, because USR_SyncTick skips an
                // inactive line and so starts counting with complete values.
                USR_SetSyncTiming(line, period);
                d.syncCounter[line] = 0;
                d.syncActive[line] = 1;
            } else {
                d.syncActive[line] = 0;
                // With syncActive at 0 the tick leaves the line alone, so this flag waits until a
                // window is opened; the running state sends a SYNC only when both are set.
                d.syncDue[line] = 1;
            }
            // The answer of USR_SyncIdle has changed, so the timer has to plan its next pass anew.
            USR_TimerReschedule();
            if (d.lineFlags[line] & USR_FLAG_MASTER) {
                CCANopenCommandMessage& m = rootCommand(line, CRT_CMD_NMT_STATE);
                m.p.nmt.nodeId = NMT_GetNodeId(line);
                m.p.nmt.subCode = 1;
                sendUnconfirmed(m);
            }
        }
        setState(line, USR_LINE_RUNNING);
        break;
    case USR_LINE_RUNNING:
        // While the window is open, only the SYNC is served and a changed period has to wait. With
        // a period of 100 the window is open from count 95 until the SYNC due at 100 goes out,
        // which keeps the dictionary read below out of the last 5 ms before it.
        if (d.syncWindowOpen[line]) {
            if (d.syncDue[line]) {
                // Both flags are cleared before the send, which can block for up to 1000 ms; a
                // SYNC that falls due meanwhile then stays noted. It is sent once, without a
                // repeat.
                d.syncDue[line] = 0;
                d.syncWindowOpen[line] = 0;
                CCANopenCommandMessage& m = rootCommand(line, CRT_CMD_SYNC);
                CRT_SendCommandAndWait(&m, g_rootResponse[line], kConfirmationWaitMs, 1);
            }
        } else if (d.syncReload[line].exchange(0)) {
            const std::uint16_t period = readSyncPeriodMs(line);
            if (period != 0) {
                USR_SetSyncTiming(line, period);
                // The counter runs on across a change of period, so it may already be past the new
                // window start: at count 60 with a new period of 50 the window starts at 45 and is
                // opened here.
                if (d.syncCounter[line] >= d.syncWindowStart[line])
                    d.syncWindowOpen[line] = 1;
                d.syncActive[line] = 1;
            } else {
                d.syncActive[line] = 0;
                d.syncWindowOpen[line] = 0;
            }
            USR_TimerReschedule();
        }
        break;
    case USR_LINE_RESUMING: {
        const std::uint8_t r = lookForConfirmation(line, CRT_CMD_RESUME);
        if (r == 254) {
            resendOrFail(line, "resume");
        } else if (r != CO_DONE && CRT_LineState[line].load() == CRT_LINE_RUNNING) {
            // Refused because the stack already runs the line again (a start
            // overtook the request): nothing to resume, the line is checked
            // as after a resume instead of being given up.
            setState(line, USR_LINE_CHECK);
        } else if (r != CO_DONE) {
            setState(line, USR_LINE_FAILED);
        } else {
            // Mail that was left from before the resume is thrown away before the line goes on.
            emptyMailbox(g_sdoMailbox[line], CRT_SDO_MESSAGE_SIZE);
            setState(line, USR_LINE_CHECK);
        }
        break;
    }
    case USR_LINE_RECOVERING:
        // Anything but 0 means that the recovery needs another pass, so the line stays in this
        // state.
        if (USR_RecoverLine(line) == 0)
            setState(line, USR_LINE_RUNNING);
        break;
    case USR_LINE_RESTART_REQUESTED:
        setState(line, USR_LINE_RESTART);
        // An old confirmation of a resume would otherwise be taken for the answer to the one that
        // the next step sends.
        emptyMailbox(g_rootResponse[line], sizeof(CCANopenCommandMessage));
        break;
    case USR_LINE_RESTART: {
        CCANopenCommandMessage& m = rootCommand(line, CRT_CMD_RESUME);
        m.response = g_rootResponse[line];
        g_sentAt[line] = usrMasterNow();
        g_sends[line] = 1;
        CRT_SendCommand(&m);
        setState(line, USR_LINE_RESUMING);
        break;
    }
    default:
        // A failed line is left alone; the other line goes on.
        break;
    }
}

// true while the line has work at the 1 ms grain of the line loop.
bool lineHasWork(std::uint8_t line)
{
    const USR_LineData& d = USR_Lines;
    if (d.restartRequest[line].load() != 0)
        return true;
    switch (d.lineState[line].load()) {
    case USR_LINE_RUNNING:
        // Has to match what lineStep does in the running state. A reload during an open window is
        // no work yet; counting it would keep RootTask polling every millisecond without a step to
        // take.
        return d.syncWindowOpen[line] ? d.syncDue[line].load() != 0 : d.syncReload[line].load() != 0;
    case USR_LINE_FAILED:
        return false;
    default:
        return true;
    }
}

// Waits for the next pass of the line loop: the next 1 ms mark (absolute)
// while a line has work at that grain, else until wakeRootTask.
void waitForLineWork(std::chrono::steady_clock::time_point& mark)
{
    bool busy = false;
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line)
        busy = busy || lineHasWork(line);
    std::unique_lock<std::mutex> lock(masterSync().rootWakeLock);
    if (busy) {
        const auto usrMasterNow = std::chrono::steady_clock::now();
        // The mark moves by exactly 1 ms, so a late pass is made up by shorter waits. With the
        // mark at 10 ms and the clock at 13, the new mark 11 has passed and the next step follows
        // at once; with the clock at 20 it is 9 ms behind, more than 4, and restarts at 20.
        mark += kLinePassMs;
        if (usrMasterNow - mark > kMostLineCatchUp)
            mark = usrMasterNow;
        // A wake-up does not shorten this wait, since the next pass is at most 1 ms away;
        // termination does.
        masterSync().rootWakeSignal.wait_until(lock, mark, [] { return g_terminate.load(); });
    } else {
        // A wake-up that came after lineHasWork was asked but before the lock was taken has left
        // its flag set, so this wait ends at once.
        masterSync().rootWakeSignal.wait_for(lock, kRootIdleWaitMs, [] { return g_rootWakePending || g_terminate.load(); });
        // The time spent idle is not to be made up with extra passes.
        mark = std::chrono::steady_clock::now();
    }
    // Cleared under the lock and before the lines are stepped: what was requested until now is
    // seen by this pass, and a later wake-up remains for the next wait.
    g_rootWakePending = false;
}

// Brings the stack up in a fixed order, with the timer last because its tick relies on the rest.
// Existing mailboxes are used again, so a second run does not create new ones. After a false
// return EventTask may already be running; it goes on until USR_Terminate.
bool startUp()
{
    if (DLL_InitLines() != 0) {
        std::printf("USR_RootTask: Error: DLL_InitLines() failed\n");
        return false;
    }
    std::memset(USR_NetVarBinding, 0, sizeof USR_NetVarBinding);
    CRT_Init();
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        const std::string name = "RootTaskCmdRespMbx_" + std::to_string(line);
        if (!g_rootResponse[line])
            g_rootResponse[line] = CRT_CreateMailbox(kMailboxSlots, sizeof(CCANopenCommandMessage), name.c_str());
        if (!g_rootResponse[line]) {
            std::printf("USR_RootTask: Error: mailbox %s not created\n", name.c_str());
            return false;
        }
    }
    if (!g_eventMailbox)
        g_eventMailbox = CRT_CreateMailbox(kEventSlots, sizeof(CCANopenCommandMessage), "EventMailbox");
    if (!g_eventMailbox) {
        std::printf("USR_RootTask: Error: mailbox EventMailbox not created\n");
        return false;
    }
    // A mailbox from an earlier run can still hold events or the wake-up mail of USR_Terminate. It
    // also has to exist before EventTask starts, which receives from it without a test.
    emptyMailbox(g_eventMailbox, sizeof(CCANopenCommandMessage));
    taskStarted();
    g_eventTask = CRT_CreateTask(USR_EventTask, 4096, CRT_LINE_COUNT == 1 ? 40 : 45, "EventTask");
    if (!g_eventTask) {
        taskEnded();
        std::printf("USR_RootTask: Error: EventTask not started\n");
        return false;
    }
    if (CRT_StartMainTask() != 0) {
        std::printf("USR_RootTask: Error: CRT_StartMainTask() failed\n");
        return false;
    }
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        const std::string name = "CSDO_Mailbox_USR_Process_" + std::to_string(line);
        if (!g_sdoMailbox[line])
            g_sdoMailbox[line] = CRT_CreateMailbox(kMailboxSlots, CRT_SDO_MESSAGE_SIZE, name.c_str());
        if (!g_sdoMailbox[line]) {
            std::printf("USR_RootTask: Error: mailbox %s not created\n", name.c_str());
            return false;
        }
    }
    if (USR_CheckStart() != 0) {
        std::printf("USR_RootTask: Error: start-up ended by the termination flag\n");
        return false;
    }
    if (!USR_StartTimer()) {
        std::printf("USR_RootTask: Error: USR_StartTimer() failed\n");
        return false;
    }
    return true;
}

// ---------------------------------------------------------------- hooks

void postEvent(std::uint8_t line, std::int16_t code, void (*fill)(CCANopenCommandMessage&, const void*),
               const void* data)
{
    // Events raised before startUp has created the mailbox, or for a line out of range, are
    // dropped.
    if (!g_eventMailbox || line >= CRT_LINE_COUNT)
        return;
    CCANopenCommandMessage m{};
    m.command = code;
    // The mask keeps the counter index within 0 to 3; each counter goes from 255 back to 0.
    m.sequence = g_eventSequence[line][(code - USR_EVENT_EMERGENCY) & 3]++;
    m.line = line;
    // The values are written into the message during the call, so data may point to the caller's
    // locals or to bytes that are valid for the call only.
    fill(m, data);
    CRT_SendMail(g_eventMailbox, &m, sizeof m);
}

// Bundles the arguments for the fill function, which is a plain function pointer and so cannot
// capture them.
struct EmergencyData {
    std::uint8_t node;
    std::uint16_t code;
    std::uint8_t reg;
    const std::uint8_t* bytes;
};

void hookPostEmergency(std::uint8_t line, std::uint8_t node, std::uint16_t code, std::uint8_t reg,
                       const std::uint8_t* bytes)
{
    const EmergencyData e{node, code, reg, bytes};
    postEvent(line, USR_EVENT_EMERGENCY,
              [](CCANopenCommandMessage& m, const void* p) {
                  const auto* e = static_cast<const EmergencyData*>(p);
                  // This layout is read back by dispatchEvent: node in byte 0, code in bytes 2 and
                  // 3 with the high byte first, register in 4, manufacturer bytes in 5 to 9.
                  // Without manufacturer bytes those five stay 0, as the message was cleared.
                  m.p.raw[0] = e->node;
                  putBe16(m.p.raw + 2, e->code);
                  m.p.raw[4] = e->reg;
                  if (e->bytes)
                      std::memcpy(m.p.raw + 5, e->bytes, 5);
              },
              &e);
}

void hookPostLineStatus(std::uint8_t line, std::uint16_t flags)
{
    postEvent(line, USR_EVENT_LINE_STATUS,
              [](CCANopenCommandMessage& m, const void* p) { putBe16(m.p.raw, *static_cast<const std::uint16_t*>(p)); },
              &flags);
}

void hookPostNodeState(std::uint8_t line, std::uint8_t state, std::uint8_t node)
{
    // Node first, although the hook gets the state first; dispatchEvent hands the bytes to the
    // callback in this order.
    const std::uint8_t bytes[2] = {node, state};
    postEvent(line, USR_EVENT_NODE_STATE,
              [](CCANopenCommandMessage& m, const void* p) { std::memcpy(m.p.raw, p, 2); }, bytes);
}

void hookPostLineEvent(std::uint8_t line, std::uint32_t value)
{
    postEvent(line, USR_EVENT_LINE_RESULT,
              [](CCANopenCommandMessage& m, const void* p) { putBe32(m.p.raw, *static_cast<const std::uint32_t*>(p)); },
              &value);
}

void hookPostMessage(const CCANopenCommandMessage* message)
{
    // The message keeps its own command code, and dispatchEvent ignores it unless that is one of
    // the event codes.
    if (g_eventMailbox && message)
        CRT_SendMail(g_eventMailbox, message, sizeof *message);
}

void hookRuntimeError(std::uint16_t bit, void*)
{
    // A failure reported before the semaphore exists is not recorded.
    if (!CRT_StackSemaphore)
        return;
    CRT_TakeSemaphore(CRT_StackSemaphore);
    // Bits add up, so a repeated failure shows only in the count.
    g_errorWord = static_cast<std::uint16_t>(g_errorWord | bit);
    ++g_failureCount;
    CRT_GiveSemaphore(CRT_StackSemaphore);
}

// ---------------------------------------------------------------- events

void handleLineStatus(std::uint8_t line, std::uint16_t flags)
{
    USR_LineData& d = USR_Lines;
    // The flags are independent, and one mail can carry several: 0x8004 starts the recovery and
    // also sends the emergency. After a reset the SYNC period is read again, by the reload if the
    // line is running and by the reconfigure at its next bring-up.
    if (flags & (kStatusResetCommunication | kStatusResetNode)) {
        d.syncReload[line] = 1;
        d.syncReconfigure[line] = 1;
        wakeRootTask();
    }
    // A failed line stays failed; bus-off does not bring it back.
    if ((flags & kStatusBusOff) && d.lineState[line] != USR_LINE_FAILED)
        setState(line, USR_LINE_RECOVERING);
    if (flags & kStatusShortPdo) {
        // This runs in EventTask, so it needs a message of its own: g_rootCommand may hold a start
        // or resume that RootTask will send again.
        CCANopenCommandMessage& m = g_eventCommand[line];
        m = CCANopenCommandMessage{};
        m.command = CRT_CMD_EMERGENCY;
        m.line = line;
        std::memcpy(m.p.emergency.data, kShortPdoEmergency, 8);
        sendUnconfirmed(m);
    }
    auto f = d.lineStatusCallback[line].load();
    void* instance = d.lineStatusInstance[line].load();
    // Function and instance must both be set; clearing either one switches the callback off.
    if (f && instance)
        f(instance, flags);
}

// Runs in EventTask together with the callbacks it makes, so a slow callback holds up the events
// behind it.
void dispatchEvent(const CCANopenCommandMessage& m)
{
    const std::uint8_t line = m.line;
    // postEvent has checked the line already, but mails from hookPostMessage come here unchecked.
    if (line >= CRT_LINE_COUNT)
        return;
    USR_LineData& d = USR_Lines;
    switch (m.command) {
    case USR_EVENT_EMERGENCY: {
        // The record lives for the callback only; a receiver that needs it later has to copy it.
        USR_EmergencyRecord r{};
        r.errorCode = getBe16(m.p.raw + 2);
        r.errorRegister = m.p.raw[4];
        std::memcpy(r.manufacturer, m.p.raw + 5, 5);
        auto f = d.emergencyCallback[line].load();
        void* instance = d.emergencyInstance[line].load();
        if (f && instance)
            f(instance, m.p.raw[0], &r);
        break;
    }
    case USR_EVENT_LINE_STATUS:
        handleLineStatus(line, getBe16(m.p.raw));
        break;
    case USR_EVENT_NODE_STATE: {
        auto f = d.nodeStateCallback[line].load();
        void* instance = d.nodeStateInstance[line].load();
        if (f && instance)
            f(instance, m.p.raw[0], m.p.raw[1]);
        break;
    }
    case USR_EVENT_LINE_RESULT:
        if (getBe32(m.p.raw) == 0) {
            // Left as a request, which lineStep takes at the start of its next pass whatever state
            // the line is in.
            d.restartRequest[line] = 1;
            wakeRootTask();
        } else
            setState(line, USR_LINE_FAILED);
        break;
    default:
        break;
    }
}

}  // namespace

// ---------------------------------------------------------------- public

void USR_InitLineData(void)
{
    // To be called while no task is running. It also removes the registered callbacks and puts
    // node number, bit rate index, flags and interface name back to their defaults, so the
    // application's own settings have to follow it.
    USR_LineData& d = USR_Lines;
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        d.nodeId[line] = 127;
        d.bitRateIndex[line] = 4;
        std::snprintf(d.interfaceName[line], sizeof d.interfaceName[line], "can%u", line);
        d.lineFlags[line] = USR_FLAG_MASTER | USR_FLAG_SYNC_PRODUCER;
        d.lineState[line] = USR_LINE_START;
        d.restartRequest[line] = 0;
        d.lineStatus[line] = kStatusNoTraffic;
        d.restartDeadline[line] = 0;
        d.deadlineArmed[line] = 0;
        d.recoveryStep[line] = 0;
        d.recoveryFailed[line] = 0;
        d.recoveryDeadline[line] = 0;
        d.syncActive[line] = 0;
        d.syncCounter[line] = 0;
        d.syncPeriod[line] = 0;
        d.syncWindowStart[line] = 0;
        d.syncWindowOpen[line] = 0;
        d.syncDue[line] = 0;
        d.syncReload[line] = 0;
        d.syncReconfigure[line] = 0;
        d.valueCallback[line] = nullptr;
        d.valueInstance[line] = nullptr;
        d.emergencyCallback[line] = nullptr;
        d.emergencyInstance[line] = nullptr;
        d.nodeStateCallback[line] = nullptr;
        d.nodeStateInstance[line] = nullptr;
        d.lineStatusCallback[line] = nullptr;
        d.lineStatusInstance[line] = nullptr;
        d.readAccessCallback[line] = nullptr;
        d.readAccessInstance[line] = nullptr;
        d.writeAccessCallback[line] = nullptr;
        d.writeAccessInstance[line] = nullptr;
        std::lock_guard<std::mutex> guard(g_traceLock);
        g_traceCount[line] = 0;
        // The first state was stored above without setState, so it is entered in the trace by
        // hand.
        g_trace[line][g_traceCount[line]++] = USR_LINE_START;
    }
    // After an earlier USR_Terminate the next start would otherwise end at USR_CheckStart.
    g_terminate = false;
}

void USR_InstallHooks(void)
{
    // Fields not set below stay null and keep their defaults: SYNC indication, error history reset
    // and SDO indication.
    USR_Hooks hooks{};
    hooks.runtimeError = hookRuntimeError;
    // Tick and idle belong together: USR_SyncIdle plans the passes on which USR_SyncTick has
    // something to raise.
    hooks.timerTick = USR_SyncTick;
    hooks.timerIdle = USR_SyncIdle;
    hooks.accessCallback = USR_AccessCallback;
    hooks.postLineStatus = hookPostLineStatus;
    hooks.postNodeState = hookPostNodeState;
    hooks.postEmergency = hookPostEmergency;
    hooks.postLineEvent = hookPostLineEvent;
    hooks.postMessage = hookPostMessage;
    USR_SetHooks(&hooks);
}

void USR_RootTask(void)
{
    if (!startUp()) {
        // Reported above: every line fails instead of waiting for a start
        // that never comes.
        std::fflush(stdout);
        // The timer is the last step of startUp, so there is none to stop after a failure.
        failAllLines();
        CRT_StopMainTask();
        taskEnded();
        return;
    }
    auto mark = std::chrono::steady_clock::now();
    while (!g_terminate.load()) {
        waitForLineWork(mark);
        // The SYNC flags as the tick stands now.
        CRT_CatchUpTick();
        // The flag is tested again between lines because a single step can take seconds.
        for (std::uint8_t line = 0; line < CRT_LINE_COUNT && !g_terminate.load(); ++line)
            lineStep(line);
    }
    CRT_StopMainTask();
    USR_StopTimer();
    // Comes last: once the count is 0, USR_WaitTerminated deletes the tasks.
    taskEnded();
}

void USR_EventTask(void)
{
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        if (!g_eventResponse[line]) {
            const std::string name = "EventTaskCmdRespMbx_" + std::to_string(line);
            g_eventResponse[line] = CRT_CreateMailbox(kMailboxSlots, sizeof(CCANopenCommandMessage), name.c_str());
        }
    }
    CCANopenCommandMessage m{};
    // Events still in the mailbox at termination are not delivered; the next startUp empties it.
    while (!g_terminate.load()) {
        if (CRT_ReceiveMail(g_eventMailbox, &m, kEventWaitMs, sizeof m) == CRT_MAIL_RECEIVED)
            dispatchEvent(m);
    }
    taskEnded();
}

CRT_Task* USR_StartRootTask(void)
{
    {
        std::lock_guard<std::mutex> guard(masterSync().rootWakeLock);
        // USR_Terminate of an earlier run may have left the wake-up set.
        g_rootWakePending = false;
    }
    taskStarted();
    CRT_Task* task = CRT_CreateTask(USR_RootTask, 8192, CRT_LINE_COUNT == 1 ? 30 : 40, "RootTask");
    g_rootTask = task;
    if (!task) {
        taskEnded();
        std::printf("USR_StartRootTask: Error: RootTask not started\n");
        std::fflush(stdout);
        // With no RootTask to step them, the lines are marked failed so that nobody waits for them
        // to run.
        failAllLines();
    }
    return task;
}

void USR_Terminate(void)
{
    // The flag is set before the tasks are woken, so that each finds it on waking. The call
    // returns at once; USR_WaitTerminated does the waiting.
    g_terminate = true;
    wakeRootTask();
    if (g_eventMailbox) {
        CCANopenCommandMessage wake{};
        // Serves only to end the wait of EventTask, which could otherwise last up to 1000 ms more.
        wake.command = kEventWakeUp;
        CRT_SendMail(g_eventMailbox, &wake, sizeof wake);
    }
}

void USR_WaitTerminated(void)
{
    {
        // Must not be called from RootTask or EventTask, which would then wait for their own end.
        // Without USR_Terminate before it, the wait does not end while a task is in its loop.
        std::unique_lock<std::mutex> lock(masterSync().tasksLock);
        masterSync().tasksEnded.wait(lock, [] { return g_tasksRunning <= 0; });
    }
    CRT_DeleteTask(g_rootTask);
    CRT_DeleteTask(g_eventTask);
    g_rootTask = nullptr;
    g_eventTask = nullptr;
}

bool USR_RootTaskExists(void) { return g_rootTask != nullptr; }

std::uint8_t USR_CheckStart(void) { return g_terminate.load() ? 2 : 0; }

// Does one step per call and keeps its place in recoveryStep: clear the failure mark, send the
// restart, wait for its confirmation and report an emergency, then query the status. Returns 0
// once the line carries traffic again, else CO_PENDING. An attempt without success within 2000 ms
// of the emergency starts over from step 0.
std::uint8_t USR_RecoverLine(std::uint8_t line)
{
    USR_LineData& d = USR_Lines;
    switch (d.recoveryStep[line]) {
    case 0:
        d.recoveryFailed[line] = 0;
        d.recoveryStep[line] = 1;
        return CO_PENDING;
    case 1: {
        CCANopenCommandMessage& m = rootCommand(line, CRT_CMD_RESTART);
        m.response = g_rootResponse[line];
        CRT_SendCommand(&m);
        d.recoveryStep[line] = 2;
        return CO_PENDING;
    }
    case 2: {
        // Any result of the restart will do here; the status query of the next step decides
        // whether it worked.
        if (lookForConfirmation(line, CRT_CMD_RESTART) == 254)
            return CO_PENDING;
        CCANopenCommandMessage& m = rootCommand(line, CRT_CMD_EMERGENCY);
        std::memcpy(m.p.emergency.data, kRecoveryEmergency, 8);
        sendUnconfirmed(m);
        d.recoveryDeadline[line] = CRT_TickAfter(usrMasterNow(), kRestartDelayMs);
        d.recoveryStep[line] = 3;
        return CO_PENDING;
    }
    default: {
        std::uint8_t confirmed = CO_PENDING;
        const std::uint8_t status = queryLineStatus(line, &confirmed);
        // One bus error spoils the whole attempt: if it is seen after 500 ms, traffic after 600 ms
        // is not accepted, and the sequence runs again once the 2000 ms are over.
        if (status == kStatusBusError)
            d.recoveryFailed[line] = 1;
        if (status == kStatusTraffic && !d.recoveryFailed[line] && confirmed == CO_DONE) {
            d.recoveryStep[line] = 0;
            return 0;
        }
        if (CRT_TickReached(usrMasterNow(), d.recoveryDeadline[line]))
            d.recoveryStep[line] = 0;
        return CO_PENDING;
    }
    }
}

// Counts one tick for each active line. With a period of 100 the window opens at count 95; at 100
// the SYNC becomes due, the count returns to 0 and RootTask is woken. Opening the window alone
// does not wake it.
std::uint16_t USR_SyncTick(std::uint16_t arg)
{
    USR_LineData& d = USR_Lines;
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        if (d.syncActive[line] != 1)
            continue;
        const std::uint16_t counter = static_cast<std::uint16_t>(d.syncCounter[line] + 1);
        d.syncCounter[line] = counter;
        if (counter >= d.syncWindowStart[line])
            d.syncWindowOpen[line] = 1;
        if (counter >= d.syncPeriod[line]) {
            d.syncDue[line] = 1;
            d.syncCounter[line] = 0;
            wakeRootTask();
        }
    }
    return arg;
}

// Gives the passes left until the nearest SYNC of any active line: with counts of 30 and 90 and a
// period of 100 on both, 70 and 10 are left and the result is 10. It plans for the SYNC itself,
// not for the opening of its window.
std::uint32_t USR_SyncIdle(void)
{
    const USR_LineData& d = USR_Lines;
    std::uint32_t idle = USR_TIMER_NOTHING_DUE;
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        if (d.syncActive[line] != 1)
            continue;
        const std::uint16_t counter = d.syncCounter[line];
        const std::uint16_t period = d.syncPeriod[line];
        // A shorter period may have been loaded when the count was already beyond it; the SYNC is
        // then due on the next pass, and the subtraction would go below 0.
        const std::uint32_t left = counter < period ? static_cast<std::uint32_t>(period - counter) : 1u;
        if (left < idle)
            idle = left;
    }
    return idle;
}

void USR_SetSyncTiming(std::uint8_t line, std::uint16_t periodMs)
{
    if (line >= CRT_LINE_COUNT)
        return;
    // A period of 100 gives a window start of 95. At 5 or less the start is 0, so each tick opens
    // the window. Counter and syncActive are left to the caller.
    USR_Lines.syncWindowStart[line] =
        periodMs > kSyncWindowMs ? static_cast<std::uint16_t>(periodMs - kSyncWindowMs) : 0;
    USR_Lines.syncPeriod[line] = periodMs;
}

std::uint8_t USR_AccessCallback(std::uint8_t line, std::uint16_t offset, std::uint8_t code)
{
    if (line >= CRT_LINE_COUNT)
        return 0;
    if (CRT_LINE_COUNT == 2 && (code == kObdCallbackBeforeRead || code == kObdCallbackBeforeWrite)) {
        // The test firmware hands network-variable accesses to its own callbacks.
        const bool read = code == kObdCallbackBeforeRead;
        auto f = read ? USR_Lines.readAccessCallback[line].load() : USR_Lines.writeAccessCallback[line].load();
        void* instance = read ? USR_Lines.readAccessInstance[line].load() : USR_Lines.writeAccessInstance[line].load();
        OBD_CallbackContext* c = OBD_GetCallbackContext(line);
        // Without a complete callback the access is allowed.
        if (!f || !instance || !c)
            return 0;
        const auto index = static_cast<std::uint16_t>(c->index);
        // A read hands over the place of the variable, a write the source of the new value.
        return static_cast<std::uint8_t>(f(instance, index, c->subIndex, read ? c->variable : c->source, c->byteCount,
                                           c->subIndex, c, index, OBD_ProcessImage[line]));
    }
    switch (code) {
    case kObdCallbackAfterRead:
    case kObdCallbackEntrySize:
        // These two accesses are refused with an error.
        return kSdoErrDeviceState;
    case kObdCallbackAfterWrite: {
        const OBD_CallbackContext* c = OBD_GetCallbackContext(line);
        if (c && static_cast<std::uint16_t>(c->index) == kIndexCyclePeriod) {
            // Only noted here; RootTask reads the new period when no SYNC window is open.
            USR_Lines.syncReload[line] = 1;
            wakeRootTask();
        }
        return 0;
    }
    case kObdCallbackPdoReceived:
        break;
    default:
        return 0;
    }
    if (offset < kOutputBlocks[5].first || offset >= kOutputEnd)
        return 0;
    for (std::size_t b = 0; b < sizeof kOutputBlocks / sizeof kOutputBlocks[0]; ++b) {
        const USRMasterOutputBlock& block = kOutputBlocks[b];
        if (offset < block.first)
            continue;
        // The offset is that of the variable's last byte.
        const std::uint16_t entry = static_cast<std::uint16_t>((offset - block.first) / block.size);
        // A 4-byte variable at 30484 is reported with offset 30487: (30487 - 30480) / 4 gives
        // entry 1, and 30480 + 1 x 4 leads back to 30484.
        const std::uint16_t start = static_cast<std::uint16_t>(block.first + entry * block.size);
        std::uint8_t value[4] = {};
        // Copied under the lock, so the value is of one piece and the callback below runs without
        // the lock held here.
        CRT_LockObd(line);
        std::memcpy(value, OBD_ProcessImage[line] + start, block.size);
        CRT_UnlockObd(line);
        // Bindings are kept in the order of the output blocks from 0xA480.
        const std::size_t order = sizeof kOutputBlocks / sizeof kOutputBlocks[0] - 1 - b;
        // The binding order is the reverse of the search order. Entry 1 of the block at 30480 has
        // b = 0 and order 5, hence index 5 x 1270 + 1 = 6351.
        const std::uint16_t parameter = USR_NetVarBinding[line][order * kBlockEntries + entry];
        auto f = USR_Lines.valueCallback[line].load();
        void* instance = USR_Lines.valueInstance[line].load();
        if (parameter != 0 && f && instance)
            f(instance, parameter, value, block.size);
        return 0;
    }
    return 0;
}

// Writes one of the own input variables in the process image and returns 0 or an SDO error code.
// The buffer is the caller's message for the notice to the stack; it is left untouched when the
// write is refused.
std::uint8_t USR_WriteOwnNetworkVariable(std::uint8_t line, CCANopenCommandMessage* buffer,
                                         const CCANopenSdoTransfer* t)
{
    if (line >= CRT_LINE_COUNT || !buffer || !t || !t->data)
        return kSdoErrGeneral;
    if (t->subIndex == 0)
        return kSdoErrReadOnly;
    if (t->subIndex == 255)
        return kSdoErrNoSubIndex;
    for (const InputBlock& block : kInputBlocks) {
        if (t->index < block.firstObject || t->index >= block.firstObject + kObjectsPerBlock)
            continue;
        // Object 0xA0C1, sub-index 3, is entry 1 x 254 + 3 - 1 = 256 and lies at 2540 + 256 x 2 =
        // 3052. The highest entry is 4 x 254 + 254 - 1 = 1269, the last of its block.
        const std::uint16_t entry =
            static_cast<std::uint16_t>((t->index - block.firstObject) * kSubIndexesPerObject + t->subIndex - 1);
        if (entry >= kBlockEntries)
            return kSdoErrNoSubIndex;
        // The write stays inside its variable.
        if (t->size != block.size)
            return kSdoErrLengthMismatch;
        std::uint8_t* place = OBD_ProcessImage[line] + block.offset + entry * block.size;
        CRT_LockObd(line);
        std::memcpy(place, t->data, block.size);
        CRT_UnlockObd(line);
        *buffer = CCANopenCommandMessage{};
        buffer->command = CRT_CMD_CELL_WRITTEN;
        buffer->line = line;
        // The stack is given the address, not the value, so the new value has to be in place
        // before this is sent.
        buffer->p.cell.cell = place;
        sendUnconfirmed(*buffer);
        return 0;
    }
    return kSdoErrNoObject;
}

int USR_GetStateTrace(std::uint8_t line, std::uint8_t* states, int capacity)
{
    if (line >= CRT_LINE_COUNT || !states)
        return 0;
    std::lock_guard<std::mutex> guard(g_traceLock);
    // Copies the oldest states first and returns how many; capacity has to be 0 or more.
    const int n = g_traceCount[line] < capacity ? g_traceCount[line] : capacity;
    std::memcpy(states, g_trace[line], static_cast<std::size_t>(n));
    return n;
}
