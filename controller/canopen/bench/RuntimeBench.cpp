// Mailbox post -> receive hand-off against a bare condition-variable
// hand-off, and the drift of the stack tick against the monotonic clock.

#include <benchmark/benchmark.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>
#include <thread>

#include "canopen/CRTRuntime.h"
#include "canopen/CRTTimer.h"

namespace {

struct Msg {
    std::uint8_t bytes[44];
};

// Round trip: post to a partner task's mailbox, the partner posts back.
void BM_MailboxPingPong(benchmark::State& state) {
    CRT_Mailbox* there = CRT_CreateMailbox(100, sizeof(Msg), "there");
    CRT_Mailbox* back = CRT_CreateMailbox(100, sizeof(Msg), "back");
    std::atomic<bool> stop{false};
    std::thread partner([&] {
        Msg m{};
        while (!stop) {
            if (CRT_ReceiveMail(there, &m, 100, sizeof m) == CRT_MAIL_RECEIVED) CRT_SendMail(back, &m, sizeof m);
        }
    });
    Msg m{};
    for (auto _ : state) {
        CRT_SendMail(there, &m, sizeof m);
        CRT_ReceiveMail(back, &m, -1, sizeof m);
    }
    stop = true;
    partner.join();
    CRT_DeleteMailbox(there);
    CRT_DeleteMailbox(back);
}
BENCHMARK(BM_MailboxPingPong)->UseRealTime();

struct Handoff {
    std::mutex lock;
    std::condition_variable cv;
    bool full = false;
    Msg msg{};
    void put(const Msg& m) {
        std::lock_guard<std::mutex> g(lock);
        msg = m;
        full = true;
        cv.notify_one();
    }
    bool take(Msg* m, int ms) {
        std::unique_lock<std::mutex> g(lock);
        if (!cv.wait_for(g, std::chrono::milliseconds(ms), [this] { return full; })) return false;
        *m = msg;
        full = false;
        return true;
    }
};

void BM_BareConditionVariablePingPong(benchmark::State& state) {
    Handoff there, back;
    std::atomic<bool> stop{false};
    std::thread partner([&] {
        Msg m{};
        while (!stop) {
            if (there.take(&m, 100)) back.put(m);
        }
    });
    Msg m{};
    for (auto _ : state) {
        there.put(m);
        back.take(&m, 100000);
    }
    stop = true;
    partner.join();
}
BENCHMARK(BM_BareConditionVariablePingPong)->UseRealTime();

// Runs the timer task for 2 s of the monotonic clock; the counter is the
// shortfall of CRT_Tick scaled to 10 s (ms behind per 10 s).
void BM_TickDriftPer10s(benchmark::State& state) {
    USR_StartTimer();
    double drift = 0;
    for (auto _ : state) {
        auto start = std::chrono::steady_clock::now();
        std::uint16_t t0 = CRT_Tick;
        std::this_thread::sleep_for(std::chrono::seconds(2));
        std::uint16_t t1 = CRT_Tick;
        double realMs = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count();
        double ticks = static_cast<std::uint16_t>(t1 - t0);
        drift = (realMs - ticks) * 5.0;
    }
    state.counters["ms_behind_per_10s"] = drift;
}
BENCHMARK(BM_TickDriftPer10s)->Iterations(1)->UseRealTime()->Unit(benchmark::kMillisecond);

}  // namespace
