#include "canopen/CRTTimer.h"

#include <mutex>

#include "canopen/USRHooks.h"

std::atomic<std::uint16_t> CRT_Tick{0};
std::atomic<std::uint16_t> CRT_InhibitElapsed[CRT_LINE_COUNT] = {};
std::atomic<std::uint16_t> CRT_EventElapsed[CRT_LINE_COUNT] = {};

namespace {
CRT_Task* g_timerTask = nullptr;
std::mutex g_timerStart;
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
    for (;;) {
        USR_TimerPass();
        CRT_Sleep(1);
    }
}

CRT_Task* USR_StartTimer(void) {
    std::lock_guard<std::mutex> guard(g_timerStart);
    if (g_timerTask == nullptr) {
        g_timerTask = CRT_CreateTask(USR_TimerHandler, 4096, USR_TIMER_PRIORITY, "USR_TimerHandler");
    }
    return g_timerTask;
}
