// Figures of the running stack (RootTask, EventTask, main task, timer task
// on the user-space line "can0"/"can1" of a temporary board root), each
// beside its baseline in the same run:
//   - a command round trip (send, main task, confirmation) against a bare
//     mailbox round trip between two threads;
//   - the period and jitter of the SYNC at 10 ms and of the heartbeat at
//     50 ms (wall clock at a peer endpoint) against their configured
//     periods, beside the passes of a timer loop on 1 ms relative sleeps
//     (the stack's earlier timer);
//   - the idle CPU time of the stack per line (lines running, no SYNC, no
//     traffic) against the same process with the stack stopped.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "base/ByteOrder.h"
#include "canopen/CANDriver.h"
#include "canopen/CRTMainTask.h"
#include "canopen/CRTSdoRequest.h"
#include "canopen/CRTTimer.h"
#include "canopen/NMTDispatch.h"
#include "canopen/NmtOwnNode.h"
#include "canopen/USRHooks.h"
#include "canopen/USRMaster.h"
#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"
#include "testsupport/TestBoardRoot.h"

namespace {

// Starts the complete stack once and measures it from outside: commands go in through mailboxes,
// and SYNC and heartbeat frames are timed at a peer endpoint on the hub. The benchmarks share that
// one stack and depend on their order of registration. Those that switch on a cyclic frame switch
// it off again, so that the idle measurement finds a quiet line, and the last one stops the stack
// for good.
constexpr std::uint32_t kBitRate = 125000;

// Sums the CPU time of all threads in the process, so the tasks of the stack are included although
// the calling thread sleeps.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The whole stack on both lines, started once for the run.
struct RunningStack {
    RunningStack()
    {
        std::string pattern = testMakeTempFolder("km09-stackbench");
        dir = pattern;
        simBoardSetRoot(dir);
        // The hubs exist before the root task starts, so the lines find their bus when the stack
        // opens them.
        for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line)
            hubs.push_back(SimCanHub_start(("can" + std::to_string(line)).c_str(), -1, kBitRate, nullptr));
        USR_InitLineData();
        USR_InstallHooks();
        USR_StartRootTask();
        for (int k = 0; k < 5000; ++k) {
            bool all = true;
            for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line)
                all = all && USR_Lines.lineState[line] == USR_LINE_RUNNING;
            if (all && NMT_GetOwnState(0) == NMT_STATE_OPERATIONAL) {
                ok = true;
                break;
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        response = CRT_CreateMailbox(4, sizeof(CCANopenCommandMessage), "bench response");
        sdo = CRT_CreateMailbox(4, CRT_SDO_MESSAGE_SIZE, "bench SDO");
    }
    ~RunningStack() { stop(); }
    // Called by the last benchmark and again by the destructor at process exit; the flag makes the
    // second call do nothing.
    void stop()
    {
        if (stopped)
            return;
        stopped = true;
        USR_Terminate();
        // The tasks must have ended before their sockets are closed and the hubs stopped, or they
        // would still be using them.
        USR_WaitTerminated();
        for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line)
            CAN_CloseSocket(line);
        for (SimCanHub* hub : hubs)
            SimCanHub_stop(hub);
        std::filesystem::remove_all(dir);
    }
    // A write into the own dictionary of line 0 through command 80.
    void localWrite(std::uint16_t index, std::uint32_t value, std::uint8_t size = 4)
    {
        // The value goes in with its high byte first: 50 with size 2 becomes 00 32, and 10000 with
        // size 4 becomes 00 00 27 10. Any size other than 2 takes the four-byte form.
        std::uint8_t bytes[4];
        if (size == 2)
            putBe16(bytes, static_cast<std::uint16_t>(value));
        else
            putBe32(bytes, value);
        CCANopenCommandMessage m{};
        m.command = CRT_CMD_SDO_ACCESS;
        CCANopenSdoTransfer& t = m.p.sdo.transfer;
        t.channel = kSdoOwnDictionary;
        t.direction = kSdoDirectionDownload;
        t.index = index;
        t.size = size;
        t.data = bytes;
        m.p.sdo.sdoResponse = sdo;
        // Two waits follow each other: one for the main task's confirmation of the command, then
        // one for the result of the transfer in the other mailbox. The transfer points at the
        // local bytes, so the method must not return while it is still being worked on.
        CRT_SendCommandAndWait(&m, response, 3000, 1);
        CCANopenSdoMessage c{};
        std::uint8_t result = 0;
        CRT_ReceiveSdoConfirmation(sdo, &c, 3000, &result);
    }
    std::string dir;
    std::vector<SimCanHub*> hubs;
    CRT_Mailbox* response = nullptr;
    CRT_Mailbox* sdo = nullptr;
    bool ok = false;
    bool stopped = false;
};

// Built on the first call, so the start-up falls into whichever benchmark asks first, outside its
// timed loop.
RunningStack& stack()
{
    static RunningStack running;
    return running;
}

void BM_CommandRoundTrip(benchmark::State& state)
{
    if (!stack().ok) {
        state.SkipWithError("stack did not start");
        return;
    }
    std::uint8_t flag = 0;
    for (auto _ : state) {
        CCANopenCommandMessage m{};
        m.command = CRT_CMD_IS_MASTER;
        // The main task writes its answer through this pointer, so flag has to live longer than
        // the wait for the confirmation.
        m.p.query.out = &flag;
        benchmark::DoNotOptimize(CRT_SendCommandAndWait(&m, stack().response, 1000, 1));
    }
}
BENCHMARK(BM_CommandRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

void BM_BareMailboxRoundTrip(benchmark::State& state)
{
    // Uses the message type of the command benchmark, so both round trips copy the same number of
    // bytes and the difference is the work of the main task.
    CRT_Mailbox* to = CRT_CreateMailbox(100, sizeof(CCANopenCommandMessage), "bench to");
    CRT_Mailbox* back = CRT_CreateMailbox(4, sizeof(CCANopenCommandMessage), "bench back");
    std::atomic<bool> done{false};
    std::thread echo([&] {
        CCANopenCommandMessage m{};
        while (!done) {
            // The short wait lets the thread look at done again when no more mail comes; without
            // it the join below could hang.
            if (CRT_ReceiveMail(to, &m, 10, sizeof m) == CRT_MAIL_RECEIVED)
                CRT_SendMail(back, &m, sizeof m);
        }
    });
    for (auto _ : state) {
        CCANopenCommandMessage m{};
        CRT_SendMail(to, &m, sizeof m);
        CRT_ReceiveMail(back, &m, 1000, sizeof m);
    }
    done = true;
    echo.join();
    // Only after the join, since the echo thread uses both mailboxes until it ends.
    CRT_DeleteMailbox(to);
    CRT_DeleteMailbox(back);
}
BENCHMARK(BM_BareMailboxRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);

// Reports the mean and the deviation over all n gaps, dividing by n: gaps of 9 and 11 ms give 10
// and 1. With no gaps both are 0 instead of a division by zero.
void meanAndDeviation(const std::vector<double>& gaps, benchmark::State& state, const char* mean, const char* sd)
{
    double sum = 0;
    for (double g : gaps)
        sum += g;
    const double m = gaps.empty() ? 0 : sum / static_cast<double>(gaps.size());
    double var = 0;
    for (double g : gaps)
        var += (g - m) * (g - m);
    state.counters[mean] = m;
    state.counters[sd] = gaps.empty() ? 0 : std::sqrt(var / static_cast<double>(gaps.size()));
}

void BM_SyncPeriodAt10ms(benchmark::State& state)
{
    if (!stack().ok) {
        state.SkipWithError("stack did not start");
        return;
    }
    SimCanEndpoint* peer = SimCanEndpoint_open("can0", "peer");
    SimCanEndpoint_setBitRate(peer, kBitRate);
    SimCanEndpoint_setStarted(peer, 1);
    // Bit 30 makes the node the producer and the low bits give identifier 0x080. The period
    // written next is in microseconds, so 10000 is 10 ms.
    stack().localWrite(0x1005, 0x40000080);
    stack().localWrite(0x1006, 10000);
    std::vector<double> gaps;
    for (auto _ : state) {
        SimCanFrame f{};
        auto last = std::chrono::steady_clock::now();
        int seen = -3;   // the first SYNCs may have queued up
        // Ends after 200 gaps, or earlier when the line stays silent for one wait. The test below
        // uses the old value of seen, so the SYNCs at -3, -2 and -1 give no gap, and 203 SYNCs are
        // needed, about 2 s.
        while (seen < 200 && SimCanEndpoint_receive(peer, &f, 1000) == 1) {
            // Other frames are passed over without touching last, so a gap runs from SYNC to SYNC.
            if (f.id != 0x080)
                continue;
            const auto now = std::chrono::steady_clock::now();
            if (seen++ >= 0)
                gaps.push_back(std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        }
    }
    // A period of 0 stops the SYNC, which would otherwise load the benchmarks that follow.
    stack().localWrite(0x1006, 0);
    SimCanEndpoint_close(peer);
    meanAndDeviation(gaps, state, "period_ms", "jitter_ms_sd");
}
BENCHMARK(BM_SyncPeriodAt10ms)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_HeartbeatPeriodAt50ms(benchmark::State& state)
{
    if (!stack().ok) {
        state.SkipWithError("stack did not start");
        return;
    }
    SimCanEndpoint* peer = SimCanEndpoint_open("can0", "peer");
    SimCanEndpoint_setBitRate(peer, kBitRate);
    SimCanEndpoint_setStarted(peer, 1);
    // The heartbeat time is an UNSIGNED16 in milliseconds, hence the size of 2 here and in the
    // write that ends it.
    stack().localWrite(0x1017, 50, 2);
    std::vector<double> gaps;
    // Heartbeats carry 0x700 plus the node number, which is read from the running stack.
    const std::uint32_t heartbeatId = 0x700u + NMT_GetNodeId(0);
    for (auto _ : state) {
        SimCanFrame f{};
        auto last = std::chrono::steady_clock::now();
        int seen = -2;   // the first heartbeat may still carry the start of the period
        while (seen < 60 && SimCanEndpoint_receive(peer, &f, 1000) == 1) {
            if (f.id != heartbeatId)
                continue;
            const auto now = std::chrono::steady_clock::now();
            // Skips the heartbeats at -2 and -1, so 62 frames give the 60 gaps.
            if (seen++ >= 0)
                gaps.push_back(std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        }
    }
    stack().localWrite(0x1017, 0, 2);
    SimCanEndpoint_close(peer);
    meanAndDeviation(gaps, state, "period_ms", "jitter_ms_sd");
}
BENCHMARK(BM_HeartbeatPeriodAt50ms)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_TimerPassPeriod(benchmark::State& state)
{
    // The timer task's loop: a pass, then a 1 ms sleep; ten passes make one
    // SYNC period.
    std::vector<double> gaps;
    for (auto _ : state) {
        auto last = std::chrono::steady_clock::now();
        for (int k = 0; k < 2000; ++k) {
            // The sleep is relative, so lateness adds up instead of being caught up: passes of 1.1
            // ms make a period of 11 ms out of ten.
            CRT_Sleep(1);
            const auto now = std::chrono::steady_clock::now();
            gaps.push_back(std::chrono::duration<double, std::milli>(now - last).count());
            last = now;
        }
    }
    std::vector<double> tens;
    // Sums separate groups of ten and drops an incomplete rest. The 2000 passes give 200 sums, as
    // many as the gaps of the SYNC benchmark.
    for (std::size_t k = 0; k + 10 <= gaps.size(); k += 10) {
        double sum = 0;
        for (std::size_t j = k; j < k + 10; ++j)
            sum += gaps[j];
        tens.push_back(sum);
    }
    meanAndDeviation(gaps, state, "pass_ms", "pass_jitter_ms_sd");
    double sum = 0;
    for (double t : tens)
        sum += t;
    double var = 0;
    // Divides without a test for empty, which holds because the single fixed iteration has filled
    // tens.
    const double m = sum / static_cast<double>(tens.size());
    for (double t : tens)
        var += (t - m) * (t - m);
    state.counters["ten_passes_ms"] = m;
    state.counters["ten_passes_jitter_ms_sd"] = std::sqrt(var / static_cast<double>(tens.size()));
}
BENCHMARK(BM_TimerPassPeriod)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

void BM_IdleCpuOfTheStack(benchmark::State& state)
{
    if (!stack().ok) {
        state.SkipWithError("stack did not start");
        return;
    }
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double cpu = cpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        // The result is this counter; the reported time is merely the 2 s sleep. With two lines,
        // 0.02 s of CPU time in 2 s is 1 percent of the process and 0.5 per line.
        state.counters["cpu_percent_per_line"] = 100.0 * cpu / wall / CRT_LINE_COUNT;
    }
}
BENCHMARK(BM_IdleCpuOfTheStack)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

// ok stays true after the stop, so a benchmark that uses the stack has to be registered before
// this one, or it would run against ended tasks.
void BM_IdleCpuWithoutTheStack(benchmark::State& state)
{
    // Runs last: ends the stack, then measures the same process idle.
    stack().stop();
    for (auto _ : state) {
        const double cpu0 = cpuSeconds();
        const auto wall0 = std::chrono::steady_clock::now();
        std::this_thread::sleep_for(std::chrono::seconds(2));
        const double cpu = cpuSeconds() - cpu0;
        const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - wall0).count();
        // Not divided by the number of lines, as this is the base load of the process itself.
        state.counters["cpu_percent"] = 100.0 * cpu / wall;
    }
}
BENCHMARK(BM_IdleCpuWithoutTheStack)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
