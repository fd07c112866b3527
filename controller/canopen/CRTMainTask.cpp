#include "canopen/CRTMainTask.h"

#include <atomic>
#include <chrono>
#include <cstdio>
#include <mutex>
#include <set>
#include <string>
#include <thread>

#include "canopen/CANDriver.h"
#include "canopen/CRTSdoRequest.h"
#include "canopen/CRTTimer.h"
#include "canopen/DLLInterface.h"
#include "canopen/Emcy.h"
#include "canopen/NmtMaster.h"
#include "canopen/NmtOwnNode.h"
#include "canopen/Pdo.h"
#include "canopen/PdoTrigger.h"
#include "canopen/SdoClient.h"
#include "canopen/SdoServer.h"
#include "canopen/Sync.h"
#include "canopen/USRHooks.h"

std::atomic<std::uint32_t> CRT_LineState[CRT_LINE_COUNT] = {};

namespace {

constexpr std::int32_t kReceiveWaitMs = 10;
constexpr std::uint16_t kPeriodMs = 10;
// The most periods the task sleeps through while nothing falls due.
constexpr std::uint16_t kLongestQuietPasses = 100;
constexpr std::uint16_t kBudgetMs = 4;
constexpr std::uint8_t kSupervisionRowsPerLine = 3;
constexpr std::uint16_t kMainTaskStack = 8192;
constexpr std::uint8_t kMainTaskPriority = 50;
constexpr std::uint8_t kBadArgument = 12;

CRT_Mailbox* g_commandMailbox = nullptr;
CRT_Task* g_task = nullptr;
std::atomic<bool> g_started{false};
std::atomic<bool> g_stop{false};
std::atomic<bool> g_running{false};
std::mutex g_stopLock;   // one stop at a time

std::uint8_t g_commandCounter = 0;       // under CRT_StackSemaphore
std::uint8_t g_supervisionCounter = 0;
std::atomic<std::uint32_t> g_wakeUps{0};
std::atomic<std::uint32_t> g_passes{0};
std::atomic<bool> g_wakePending[CRT_LINE_COUNT] = {};

CCANopenCommandMessage g_stored[CRT_LINE_COUNT] = {};
CCANopenCommandMessage g_buffer{};
bool g_dispatched[CRT_LINE_COUNT] = {};

std::uint16_t g_supervisionBudget = 0;
std::uint8_t g_supervisionCursor = 0;
std::uint8_t g_supervisionSteps = 0;
std::uint16_t g_sdoBudget = 0;
std::uint8_t g_sdoCursor = 0;

std::uint16_t rtMainTaskNow() { return CRT_Tick.load(std::memory_order_relaxed); }

// A running line's NMT step answered r: a non-zero answer ends its running state.
void afterNmtStep(std::uint8_t line, std::uint8_t r)
{
    if (r == CO_DONE)
        return;
    if (r == CO_PENDING) {
        CRT_LineState[line] = CRT_LINE_RESET_PENDING;
        USR_PostLineEvent(line, CRT_LINE_EVENT_RESET);
    } else {
        CRT_LineState[line] = CRT_LINE_FAILED;
        USR_PostLineEvent(line, CRT_LINE_EVENT_FAILED);
    }
}

// Frames waiting behind a wake-up of the line (taken: cleared).
bool takeWakeUp(std::uint8_t line) { return g_wakePending[line].exchange(false); }

// Commands after which an SDO transfer of the line may have moved: a
// received frame (an answer of the server) or a new request.
bool movesSdo(std::int16_t command)
{
    return command == CRT_CMD_WAKE_UP || command == CRT_CMD_SDO_ACCESS || command == CRT_CMD_SDO_UPLOAD ||
           command == CRT_CMD_SDO_DOWNLOAD;
}

// The line's SDO requests step at once after a frame or a request: a new
// request sends its first frame and a finished transfer is confirmed now,
// not at the next period mark (otherwise every transfer of a chain waits for
// two periods). The period's own SDO work, with the time-outs of the
// transfers, stays as it is.
void sdoWorkAtOnce(std::uint8_t line)
{
    if (CRT_GetPendingSdo(line) == 0)
        return;
    while (CRT_SdoWorkStep(line) != 1) {
    }
}

void handleCommand(CCANopenCommandMessage& m)
{
    const std::uint8_t line = m.line;
    if (line >= CRT_LINE_COUNT) {
        CRT_Confirm(0, &m, CRT_REJECTED);
        return;
    }
    if (m.command == CRT_CMD_WAKE_UP) {
        takeWakeUp(line);
    } else if (m.command == CRT_CMD_START || m.command == CRT_CMD_RESTART ||
               CRT_LineState[line] != CRT_LINE_RUNNING) {
        CRT_LineControl(line, &m);
    } else {
        const std::uint8_t r = CRT_DispatchCommand(line, &m);
        CRT_Confirm(line, &m, r);
        g_dispatched[line] = true;
    }
    if (CRT_LineState[line] == CRT_LINE_RUNNING)
        afterNmtStep(line, NMT_Process(line, g_dispatched[line] ? NMT_PROCESS_CYCLIC : NMT_PROCESS_FRAMES));
    if (CRT_LineState[line] == CRT_LINE_RUNNING && movesSdo(m.command))
        sdoWorkAtOnce(line);
}

void supervision(std::uint16_t budgetEnd)
{
    if (g_supervisionBudget == 0)
        g_supervisionBudget = kSupervisionRowsPerLine * CRT_LINE_COUNT;
    do {
        const std::uint8_t line = g_supervisionCursor;
        if (CRT_LineState[line] == CRT_LINE_RUNNING && NMT_SuperviseNodes(line) == NMT_GUARD_NOT_SENT) {
            CCANopenCommandMessage m{};
            m.command = CRT_MSG_GUARD_NOT_SENT;
            m.result = NMT_GUARD_NOT_SENT;
            m.line = line;
            m.sequence = g_supervisionCounter++;
            USR_PostMessage(&m);
        }
        --g_supervisionBudget;
        if (++g_supervisionSteps == kSupervisionRowsPerLine) {
            g_supervisionSteps = 0;
            g_supervisionCursor = static_cast<std::uint8_t>((g_supervisionCursor + 1) % CRT_LINE_COUNT);
        }
    } while (!CRT_TickReached(rtMainTaskNow(), budgetEnd) && g_supervisionBudget != 0);
}

void sdoWork(std::uint16_t budgetEnd)
{
    if (g_sdoBudget == 0)
        g_sdoBudget = CRT_LINE_COUNT;
    do {
        const std::uint8_t line = g_sdoCursor;
        if (CRT_LineState[line] == CRT_LINE_RUNNING && CRT_GetPendingSdo(line) != 0) {
            while (CRT_SdoWorkStep(line) != 1) {
            }
        }
        --g_sdoBudget;
        g_sdoCursor = static_cast<std::uint8_t>((g_sdoCursor + 1) % CRT_LINE_COUNT);
    } while (!CRT_TickReached(rtMainTaskNow(), budgetEnd) && g_sdoBudget != 0);
}

// Polls every line that is not running until none has more work at once or
// the budget is used up.
void pollLines(std::uint16_t budgetEnd)
{
    for (;;) {
        bool more = false;
        for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
            if (CRT_LineState[line] != CRT_LINE_RUNNING) {
                g_buffer = CCANopenCommandMessage{};
                g_buffer.command = CRT_CMD_POLL;
                g_buffer.line = line;
                if (CRT_LineControl(line, &g_buffer) == CO_PENDING)
                    more = true;
            }
            if (CRT_TickReached(rtMainTaskNow(), budgetEnd))
                return;
        }
        if (!more)
            return;
    }
}

// How long a receive may wait for a command: never beyond the period mark.
// A timer pass takes a little more than a millisecond, so a full wait of
// 10 ms after every command or wake-up would usually end just short of the
// mark and leave the periodic work for the wait after it, making the period
// twice as long.
std::int32_t receiveWait(std::uint16_t periodMark)
{
    const std::int32_t left = CRT_TicksUntil(rtMainTaskNow(), periodMark);
    return left < 0 ? 0 : (left > kReceiveWaitMs ? kReceiveWaitMs : left);
}

// The periods from the one at periodMark on (passes at periodMark +
// k x kPeriodMs) whose steps would find nothing to do: no start, reset or
// recovery in progress, no SDO request or transfer, no frame waiting, and
// nothing of the lines' cyclic work falling due (heartbeats to produce or to
// find missing, guard requests, transmit PDOs, a line status to report).
// The task sleeps through them and moves the node tables' row scans on as
// their passes would have (skipQuietPasses), so a loss is still reported
// in the period it would be; a command or a frame wakes it at once.
std::uint16_t quietPasses(std::uint16_t periodMark)
{
    // A period whose budget ran out is finished first.
    if (g_supervisionBudget != 0 || g_supervisionSteps != 0 || g_sdoBudget != 0)
        return 0;
    std::uint16_t quiet = kLongestQuietPasses;
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT && quiet != 0; ++line) {
        const std::uint32_t state = CRT_LineState[line];
        if (state == CRT_LINE_IDLE || state == CRT_LINE_FAILED)
            continue;
        if (state != CRT_LINE_RUNNING && state != CRT_LINE_STOPPED)
            return 0;
        if (CRT_GetPendingSdo(line) != 0 || g_wakePending[line].load())
            return 0;
        if (state != CRT_LINE_RUNNING)
            continue;
        quiet = NMT_CyclicFirstDuePass(line, periodMark, kPeriodMs, quiet);
        quiet = NMT_MasterFirstDuePass(line, periodMark, kPeriodMs, kSupervisionRowsPerLine, quiet);
    }
    return quiet;
}

// After a sleep through quiet periods: the periods whose mark has come, up
// to `quiet` of them, pass without their steps; the row scans of the running
// lines move on as those steps would have moved them. Answers the mark of
// the next period.
std::uint16_t skipQuietPasses(std::uint16_t periodMark, std::uint16_t quiet)
{
    std::uint16_t passed = 0;
    while (passed < quiet && CRT_TickReached(rtMainTaskNow(), periodMark)) {
        ++passed;
        periodMark = CRT_TickAfter(periodMark, kPeriodMs);
    }
    if (passed == 0)
        return periodMark;
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        if (CRT_LineState[line] == CRT_LINE_RUNNING)
            NMT_MasterSkipPasses(line, passed, kSupervisionRowsPerLine);
    }
    return periodMark;
}

// How long a quiet task sleeps: until the mark of the first period with
// something due.
std::int32_t quietWait(std::uint16_t periodMark, std::uint16_t quiet)
{
    const std::int32_t left =
        CRT_TicksUntil(rtMainTaskNow(), CRT_TickAfter(periodMark, static_cast<std::uint16_t>(quiet * kPeriodMs)));
    return left < 0 ? 0 : left;
}

void mainTask()
{
    std::uint16_t periodMark = rtMainTaskNow();
    while (!g_stop.load()) {
        const std::uint16_t quiet = quietPasses(periodMark);
        const std::int32_t wait = quiet == 0 ? receiveWait(periodMark) : quietWait(periodMark, quiet);
        const std::uint8_t received =
            CRT_ReceiveMail(g_commandMailbox, &g_buffer, wait, sizeof(CCANopenCommandMessage));
        // Before the command: its own steps see the row scans where the
        // skipped periods left them.
        if (quiet != 0)
            periodMark = skipQuietPasses(periodMark, quiet);
        const std::uint16_t budgetEnd = CRT_TickAfter(rtMainTaskNow(), kBudgetMs);
        for (bool& d : g_dispatched)
            d = false;
        if (received == CRT_MAIL_RECEIVED)
            handleCommand(g_buffer);
        if (!CRT_TickReached(rtMainTaskNow(), periodMark))
            continue;
        periodMark = CRT_TickAfter(rtMainTaskNow(), kPeriodMs);
        ++g_passes;
        for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
            if (CRT_LineState[line] != CRT_LINE_RUNNING || g_dispatched[line])
                continue;
            // A wake-up lost in a full mailbox is made good here.
            const std::uint8_t flags =
                static_cast<std::uint8_t>(NMT_PROCESS_CYCLIC | (takeWakeUp(line) ? NMT_PROCESS_FRAMES : 0));
            afterNmtStep(line, NMT_Process(line, flags));
        }
        supervision(budgetEnd);
        sdoWork(budgetEnd);
        pollLines(budgetEnd);
    }
}

void mainTaskEntry()
{
    mainTask();
    g_running = false;
}

}  // namespace

std::uint8_t CRT_StartMainTask(void)
{
    if (g_started.load())
        return CO_DONE;
    CRT_Init();
    g_commandCounter = 0;
    g_supervisionCounter = 0;
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        CRT_LineState[line] = CRT_LINE_IDLE;
        g_wakePending[line] = false;
        g_stored[line] = CCANopenCommandMessage{};
    }
    CRT_ClearSdoRows();
    NMT_InstallStackServices();
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        if (!CRT_ObdSemaphore[line]) {
            const std::string name = "OBDSemaphore_" + std::to_string(line);
            CRT_ObdSemaphore[line] = CRT_CreateSemaphore(CRT_SEMAPHORE_BINARY, name.c_str());
            if (!CRT_ObdSemaphore[line])
                return CRT_REJECTED;
        }
    }
    if (!g_commandMailbox) {
        g_commandMailbox = CRT_CreateMailbox(CRT_COMMAND_SLOTS, sizeof(CCANopenCommandMessage), "CommandMailbox");
        if (!g_commandMailbox)
            return CRT_REJECTED;
    }
    // Messages left from an earlier run of the task.
    CCANopenCommandMessage stale{};
    while (CRT_ReceiveMail(g_commandMailbox, &stale, 0, sizeof stale) == CRT_MAIL_RECEIVED) {
    }
    g_stop = false;
    g_running = true;
    g_task = CRT_CreateTask(mainTaskEntry, kMainTaskStack, kMainTaskPriority, "CRTMainTask");
    if (!g_task) {
        g_running = false;
        return CRT_REJECTED;
    }
    g_started = true;
    DLL_SetRxCallback(CRT_RxIndication);
    return CO_DONE;
}

void CRT_StopMainTask(void)
{
    // Two callers at once (two root tasks ending together) stop the task
    // once: the second finds it stopped and its record freed already.
    std::lock_guard<std::mutex> guard(g_stopLock);
    if (!g_started.load())
        return;
    DLL_SetRxCallback(nullptr);
    g_stop = true;
    while (g_running.load())
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    CRT_DeleteTask(g_task);
    g_task = nullptr;
    g_started = false;
}

void CRT_SendCommand(CCANopenCommandMessage* message)
{
    if (!message || !g_commandMailbox)
        return;
    CRT_TakeSemaphore(CRT_StackSemaphore);
    message->sequence = g_commandCounter++;
    CRT_GiveSemaphore(CRT_StackSemaphore);
    CRT_SendMail(g_commandMailbox, message, sizeof(CCANopenCommandMessage));
}

void CRT_SendResponse(const CCANopenCommandMessage* message, CRT_Mailbox* mailbox)
{
    if (message && mailbox)
        CRT_SendMail(mailbox, message, sizeof(CCANopenCommandMessage));
}

void CRT_Confirm(std::uint8_t, CCANopenCommandMessage* message, std::uint8_t result)
{
    message->result = result;
    // An SDO request refused before it reached the SDO work (the line not
    // running, a bad line) is confirmed where its requester waits for it, as
    // any other end of the request: otherwise the requester's transfer would
    // stay open for good and hold its place until it gives it up.
    CRT_Mailbox* sdoMailbox = message->command == CRT_CMD_SDO_ACCESS ? message->p.sdo.sdoResponse
                              : message->command == CRT_CMD_SDO_UPLOAD || message->command == CRT_CMD_SDO_DOWNLOAD
                                  ? message->p.client.sdoResponse
                                  : nullptr;
    if (sdoMailbox && result != CO_DONE && result != CO_PENDING) {
        CCANopenSdoMessage refusal{};
        refusal.command = message->command;
        refusal.sequence = message->sequence;
        refusal.result = result;
        refusal.line = message->line;
        refusal.channel = message->command == CRT_CMD_SDO_ACCESS ? message->p.sdo.transfer.channel
                                                                 : message->p.client.channel;
        refusal.reason = CRT_SDO_REASON_LINE_STOPPED;
        CRT_SendMail(sdoMailbox, &refusal, CRT_SDO_MESSAGE_SIZE);
        return;
    }
    if (message->response)
        CRT_SendResponse(message, message->response);
    else if (result != CO_DONE && result != CO_PENDING)
        USR_PostMessage(message);
}

void CRT_RxIndication(std::uint8_t line)
{
    if (line >= CRT_LINE_COUNT || g_wakePending[line].exchange(true))
        return;
    CCANopenCommandMessage wake{};
    wake.command = CRT_CMD_WAKE_UP;
    wake.line = line;
    ++g_wakeUps;
    CRT_SendCommand(&wake);
}

std::uint32_t CRT_GetWakeUpCount(void) { return g_wakeUps.load(); }

std::uint32_t CRT_GetPassCount(void) { return g_passes.load(); }

std::uint8_t CRT_LineControl(std::uint8_t line, CCANopenCommandMessage* m)
{
    if (line >= CRT_LINE_COUNT || !m)
        return 0;
    std::atomic<std::uint32_t>& state = CRT_LineState[line];
    CCANopenCommandMessage& stored = g_stored[line];
    if (m->command == CRT_CMD_START) {
        const auto& s = m->p.start;
        if (s.nodeId == 0 || s.nodeId > 127 || !s.processImage) {
            CRT_Confirm(line, m, CRT_REJECTED);
            return 0;
        }
        NMT_ClearResetPhase(line);
        state = CRT_LINE_STARTING;
        stored = *m;
    } else if (m->command == CRT_CMD_RESTART) {
        if (state != CRT_LINE_RUNNING && state != CRT_LINE_FAILED) {
            CRT_Confirm(line, m, CRT_REJECTED);
            return 0;
        }
        state = CRT_LINE_RESTARTING;
        stored = *m;
    }
    const bool poll = m->command == CRT_CMD_POLL;
    switch (state) {
    case CRT_LINE_IDLE:
        if (!poll)
            CRT_Confirm(line, m, CRT_REJECTED);
        return 0;
    case CRT_LINE_STARTING: {
        // Another command during the start is refused at once, so that its
        // sender is not left waiting.
        if (!poll && m->command != CRT_CMD_START)
            CRT_Confirm(line, m, CRT_REJECTED);
        const auto& s = stored.p.start;
        const std::uint8_t r = NMT_StartNetwork(line, s.options, s.processImage, s.nodeId, s.bitRateIndex);
        if (r == CO_PENDING)
            return CO_PENDING;
        if (r == CO_DONE) {
            stored.p.start.startResult = CRT_ResetSdoRows(line);
            state = CRT_LINE_RUNNING;
            CRT_Confirm(line, &stored, CO_DONE);
        } else {
            stored.p.start.startResult = r;
            state = CRT_LINE_STOPPED;
            CRT_Confirm(line, &stored, CRT_REJECTED);
        }
        return 0;
    }
    case CRT_LINE_RESET_PENDING:
        if (poll) {
            CRT_AbortSdoRows(line);
            return 0;
        }
        if (m->command == CRT_CMD_RESUME) {
            stored = *m;
            state = CRT_LINE_RESUMING;
            return CO_PENDING;
        }
        CRT_AbortSdoRows(line);
        CRT_Confirm(line, m, CRT_REJECTED);
        return 0;
    case CRT_LINE_RESUMING: {
        if (!poll)
            CRT_Confirm(line, m, CRT_REJECTED);
        const std::uint8_t r = NMT_Process(line, NMT_PROCESS_CYCLIC);
        if (r == CO_PENDING)
            return CO_PENDING;
        if (r == CO_DONE) {
            CRT_ResetSdoRows(line);
            state = CRT_LINE_RUNNING;
            CRT_Confirm(line, &stored, CO_DONE);
        } else {
            state = CRT_LINE_STOPPED;
            CRT_Confirm(line, &stored, CRT_REJECTED);
        }
        return 0;
    }
    case CRT_LINE_FAILED:
        if (!poll)
            CRT_Confirm(line, m, CRT_REJECTED);
        return 0;
    case CRT_LINE_RESTARTING: {
        if (!poll && m->command != CRT_CMD_RESTART) {
            CRT_Confirm(line, m, CRT_REJECTED);
            return 0;
        }
        // A controller that does not start again (its interface is still
        // down) leaves the line failed, not stopped: the bus-off recovery's
        // next restart is taken, so the line comes back with its interface.
        const std::uint8_t r = NMT_RestartController(line);
        if (r == CO_DONE) {
            state = CRT_LINE_RUNNING;
            CRT_Confirm(line, &stored, CO_DONE);
        } else if (r != CO_PENDING) {
            state = CRT_LINE_FAILED;
            CRT_Confirm(line, &stored, r);
        }
        return 0;
    }
    default:
        if (poll)
            CRT_AbortSdoRows(line);
        else
            CRT_Confirm(line, m, CRT_REJECTED);
        return 0;
    }
}

std::uint8_t CRT_DispatchCommand(std::uint8_t line, CCANopenCommandMessage* m)
{
    auto& p = m->p;
    switch (m->command) {
    case CRT_CMD_LINE_STATUS:
        NMT_GetLineStatus(line, p.query.out);
        return CO_DONE;
    case CRT_CMD_EMERGENCY:
        return EMCY_Write(line, p.emergency.data) == CO_DONE ? CO_DONE : CRT_REJECTED;
    case CRT_CMD_SYNC:
        return SYNC_Produce(line);
    case CRT_CMD_CELL_WRITTEN:
        PDO_TriggerByAddress(line, p.cell.cell);
        return CO_DONE;
    case CRT_CMD_NMT_RESET:
        if (p.nmt.subCode == 3)
            return NMT_ResetNode(line, p.nmt.nodeId);
        if (p.nmt.subCode == 4)
            return NMT_ResetCommunication(line, p.nmt.nodeId);
        return CRT_REJECTED;
    case CRT_CMD_NMT_STATE:
        switch (p.nmt.subCode) {
        case 0: return NMT_EnterPreOperational(line, p.nmt.nodeId);
        case 1: return NMT_StartNode(line, p.nmt.nodeId);
        case 2: return NMT_StopNode(line, p.nmt.nodeId);
        default: return CRT_REJECTED;
        }
    case CRT_CMD_ADD_NODE:
        return NMT_AddNode(line, p.addNode.nodeId, p.addNode.time, p.addNode.lifeTimeFactor, p.addNode.mode);
    case CRT_CMD_SUPERVISION:
        if (p.nmt.subCode == 0)
            return NMT_StartSupervision(line, p.nmt.nodeId);
        if (p.nmt.subCode == 1)
            return NMT_StopSupervision(line, p.nmt.nodeId);
        return CRT_REJECTED;
    case CRT_CMD_IS_MASTER:
        return NMT_GetMasterFlag(line, p.query.out);
    case CRT_CMD_SDO_UPLOAD:
    case CRT_CMD_SDO_DOWNLOAD:
        CRT_SdoClientCommand(line, m);
        return CO_DONE;
    case CRT_CMD_SDO_TIMEOUT:
        if (p.timeout.timeout >= 0x8000)
            return kBadArgument;
        return SDO_ClientSetTimeout(line, p.timeout.channel, static_cast<std::int16_t>(p.timeout.timeout));
    case CRT_CMD_SDO_ASSIGN:
        SDO_ConfigureClientChannel(line, p.assign.channel, p.assign.nodeId);
        return CO_DONE;
    case CRT_CMD_SDO_ACCESS:
        CRT_SdoRequest(line, m);
        return CO_PENDING;
    case CRT_CMD_RAW_FRAME:
        if (p.frame.length & CAN_LENGTH_REMOTE)
            DLL_SendRemoteRequest(line, p.frame.cobId, p.frame.length & CAN_LENGTH_MASK);
        else
            DLL_SendFrame(line, p.frame.cobId, p.frame.length & CAN_LENGTH_MASK, p.frame.data);
        return CO_DONE;
    default:
        return CRT_REJECTED;
    }
}

std::uint8_t CRT_SendCommandAndWait(CCANopenCommandMessage* message, CRT_Mailbox* response, std::int32_t timeoutMs,
                                    int attempts)
{
    if (!message || !response)
        return CRT_REJECTED;
    message->response = response;
    std::set<std::uint8_t> sent;
    for (int attempt = 0; attempt < attempts; ++attempt) {
        CRT_SendCommand(message);
        sent.insert(message->sequence);
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
            if (left.count() <= 0)
                break;
            CCANopenCommandMessage answer{};
            if (CRT_ReceiveMail(response, &answer, static_cast<std::int32_t>(left.count()), sizeof answer) !=
                CRT_MAIL_RECEIVED)
                break;
            if (answer.command == message->command && sent.count(answer.sequence) != 0) {
                *message = answer;
                return answer.result;
            }
        }
    }
    std::printf("CRT_SendCommandAndWait: Error: no confirmation of command %d on line %d after %d sends\n",
                message->command, message->line, attempts);
    return CO_PENDING;
}
