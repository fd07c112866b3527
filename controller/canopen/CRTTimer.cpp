#include "canopen/CRTTimer.h"

#include <chrono>
#include <mutex>
#include <thread>

#include "canopen/USRHooks.h"

std::atomic<std::uint16_t> CRT_Tick{0};
std::atomic<std::uint16_t> CRT_InhibitElapsed[CRT_LINE_COUNT] = {};
std::atomic<std::uint16_t> CRT_EventElapsed[CRT_LINE_COUNT] = {};

namespace {
// Passes run on absolute deadlines one millisecond apart, so a sleep that
// runs long does not stretch the time base. After a stall longer than this
// the deadlines start again from now instead of catching up in a burst.
constexpr auto kTimerPass = std::chrono::milliseconds(1);
constexpr auto kMostCatchUp = std::chrono::milliseconds(4);

CRT_Task* g_timerTask = nullptr;
std::mutex g_timerStart;
std::atomic<bool> g_timerStop{false};
std::atomic<bool> g_timerRunning{false};
}  // namespace

void NMT_TimerTick(void) {
    CRT_Tick.fetch_add(1, std::memory_order_relaxed);
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        CRT_InhibitElapsed[line].fetch_add(1, std::memory_order_relaxed);
        CRT_EventElapsed[line].fetch_add(1, std::memory_order_relaxed);
    }
}

void USR_TimerPass(void) {
    NMT_TimerTick();
    USR_TimerTick(0);
}

void USR_TimerHandler(void) {
    auto due = std::chrono::steady_clock::now();
    while (!g_timerStop.load()) {
        USR_TimerPass();
        due += kTimerPass;
        const auto now = std::chrono::steady_clock::now();
        if (now - due > kMostCatchUp) {
            due = now;
        }
        std::this_thread::sleep_until(due);
    }
    g_timerRunning = false;
}

CRT_Task* USR_StartTimer(void) {
    std::lock_guard<std::mutex> guard(g_timerStart);
    if (g_timerTask == nullptr) {
        g_timerStop = false;
        g_timerRunning = true;
        g_timerTask = CRT_CreateTask(USR_TimerHandler, 4096, USR_TIMER_PRIORITY, "USR_TimerHandler");
        if (g_timerTask == nullptr) g_timerRunning = false;
    }
    return g_timerTask;
}

void USR_StopTimer(void) {
    std::lock_guard<std::mutex> guard(g_timerStart);
    if (g_timerTask == nullptr) return;
    g_timerStop = true;
    while (g_timerRunning.load()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    CRT_DeleteTask(g_timerTask);
    g_timerTask = nullptr;
}
