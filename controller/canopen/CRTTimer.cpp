#include "canopen/CRTTimer.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

#include "canopen/USRHooks.h"

CRT_TickCount CRT_Tick;
std::atomic<std::uint16_t> CRT_InhibitElapsed[CRT_LINE_COUNT] = {};
std::atomic<std::uint16_t> CRT_EventElapsed[CRT_LINE_COUNT] = {};

namespace {
using Clock = std::chrono::steady_clock;

constexpr auto kTimerPass = std::chrono::milliseconds(1);
// The longest sleep of the timer task while the application's tick needs
// nothing; reads of the tick catch up in between anyway.
constexpr std::uint32_t kLongestSleepPasses = 1000;

CRT_Task* g_timerTask = nullptr;
std::mutex g_timerStart;

// Locks and the sleep signal of the timer task. They live as long as the
// process: the task may still sleep on them while the process ends (a
// condition variable destroyed under a waiter would hang the exit).
struct TimerSync {
    std::mutex passLock;          // serialises the passes
    std::mutex sleepLock;         // the flags of the task below
    std::condition_variable sleepSignal;
};
TimerSync& timerSync() {
    static TimerSync* const sync = new TimerSync;
    return *sync;
}

// Clock-driven passes: pass k (counted from 1) is due at g_startNs + k ms;
// g_passesMade is written under the pass lock.
std::atomic<bool> g_clockDriven{false};
std::atomic<std::int64_t> g_startNs{0};
std::atomic<std::uint64_t> g_passesMade{0};
thread_local bool t_inPass = false;

// Sleep and end of the timer task, under the sleep lock.
bool g_timerStop = false;
bool g_reschedule = false;
bool g_timerRunning = false;

std::int64_t nowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

// Passes due by now since the start of clock-driven passes.
std::uint64_t passesDue() {
    const std::int64_t elapsed = nowNs() - g_startNs.load(std::memory_order_acquire);
    return elapsed <= 0 ? 0 : static_cast<std::uint64_t>(elapsed / 1000000);
}
}  // namespace

std::uint16_t CRT_TickCount::load(std::memory_order order) const {
    CRT_CatchUpTick();
    return count_.load(order);
}

void NMT_TimerTick(void) {
    CRT_Tick.fetch_add(1, std::memory_order_relaxed);
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        CRT_InhibitElapsed[line].fetch_add(1, std::memory_order_relaxed);
        CRT_EventElapsed[line].fetch_add(1, std::memory_order_relaxed);
    }
}

void USR_TimerPass(void) {
    const bool outer = !t_inPass;
    t_inPass = true;
    NMT_TimerTick();
    USR_TimerTick(0);
    if (outer) t_inPass = false;
}

void CRT_CatchUpTick(void) {
    if (t_inPass || !g_clockDriven.load(std::memory_order_acquire)) return;
    const std::uint64_t due = passesDue();
    if (due <= g_passesMade.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> guard(timerSync().passLock);
    if (!g_clockDriven.load()) return;
    while (g_passesMade.load(std::memory_order_relaxed) < due) {
        USR_TimerPass();
        g_passesMade.fetch_add(1, std::memory_order_release);
    }
}

void USR_TimerHandler(void) {
    {
        std::lock_guard<std::mutex> guard(timerSync().passLock);
        g_passesMade = 0;
        g_startNs = nowNs();
        g_clockDriven = true;
    }
    std::unique_lock<std::mutex> sleep(timerSync().sleepLock);
    while (!g_timerStop) {
        g_reschedule = false;
        sleep.unlock();
        CRT_CatchUpTick();
        std::uint32_t idle = USR_TimerIdle();
        if (idle == 0) idle = 1;
        if (idle > kLongestSleepPasses) idle = kLongestSleepPasses;
        const std::uint64_t wakeAt = g_passesMade.load() + idle;
        const Clock::time_point due{std::chrono::duration_cast<Clock::duration>(
            std::chrono::nanoseconds(g_startNs.load()) + kTimerPass * static_cast<std::int64_t>(wakeAt))};
        sleep.lock();
        timerSync().sleepSignal.wait_until(sleep, due, [] { return g_timerStop || g_reschedule; });
    }
    sleep.unlock();
    {
        std::lock_guard<std::mutex> guard(timerSync().passLock);
        g_clockDriven = false;
    }
    sleep.lock();
    g_timerRunning = false;
    timerSync().sleepSignal.notify_all();
}

void USR_TimerReschedule(void) {
    {
        std::lock_guard<std::mutex> guard(timerSync().sleepLock);
        g_reschedule = true;
    }
    timerSync().sleepSignal.notify_all();
}

CRT_Task* USR_StartTimer(void) {
    std::lock_guard<std::mutex> guard(g_timerStart);
    if (g_timerTask == nullptr) {
        {
            std::lock_guard<std::mutex> sleep(timerSync().sleepLock);
            g_timerStop = false;
            g_timerRunning = true;
        }
        g_timerTask = CRT_CreateTask(USR_TimerHandler, 4096, USR_TIMER_PRIORITY, "USR_TimerHandler");
        if (g_timerTask == nullptr) {
            std::lock_guard<std::mutex> sleep(timerSync().sleepLock);
            g_timerRunning = false;
        }
    }
    return g_timerTask;
}

void USR_StopTimer(void) {
    std::lock_guard<std::mutex> guard(g_timerStart);
    if (g_timerTask == nullptr) return;
    {
        std::unique_lock<std::mutex> sleep(timerSync().sleepLock);
        g_timerStop = true;
        timerSync().sleepSignal.notify_all();
        timerSync().sleepSignal.wait(sleep, [] { return !g_timerRunning; });
    }
    CRT_DeleteTask(g_timerTask);
    g_timerTask = nullptr;
}
