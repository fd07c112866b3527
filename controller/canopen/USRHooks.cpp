#include "canopen/USRHooks.h"

#include <atomic>

namespace {

std::atomic<void (*)(std::uint16_t, void*)> g_runtimeError{nullptr};
std::atomic<std::uint16_t (*)(std::uint16_t)> g_timerTick{nullptr};
std::atomic<std::uint8_t (*)(std::uint8_t)> g_syncIndication{nullptr};
std::atomic<std::uint8_t (*)(std::uint8_t, std::uint16_t, std::uint8_t)> g_accessCallback{nullptr};
std::atomic<std::uint8_t (*)(std::uint8_t)> g_errorResetIndication{nullptr};
std::atomic<void (*)(std::uint8_t, std::uint16_t)> g_postLineStatus{nullptr};

}  // namespace

void USR_SetHooks(const USR_Hooks* hooks) {
    USR_Hooks none{};
    const USR_Hooks& h = hooks != nullptr ? *hooks : none;
    g_runtimeError = h.runtimeError;
    g_timerTick = h.timerTick;
    g_syncIndication = h.syncIndication;
    g_accessCallback = h.accessCallback;
    g_errorResetIndication = h.errorResetIndication;
    g_postLineStatus = h.postLineStatus;
}

void USR_RuntimeError(std::uint16_t bit, void* unused) {
    if (auto f = g_runtimeError.load()) {
        f(bit, unused);
    }
}

std::uint16_t USR_TimerTick(std::uint16_t arg) {
    auto f = g_timerTick.load();
    return f != nullptr ? f(arg) : arg;
}

std::uint8_t USR_SyncIndication(std::uint8_t line) {
    auto f = g_syncIndication.load();
    return f != nullptr ? f(line) : line;
}

std::uint8_t USR_ErrorResetIndication(std::uint8_t line) {
    auto f = g_errorResetIndication.load();
    return f != nullptr ? f(line) : line;
}

void USR_PostLineStatus(std::uint8_t line, std::uint16_t status) {
    if (auto f = g_postLineStatus.load()) {
        f(line, status);
    }
}

std::uint8_t OBD_AccessCallback(std::uint8_t line, std::uint16_t offset, std::uint8_t code) {
    auto f = g_accessCallback.load();
    return f != nullptr ? f(line, offset, code) : 0;
}
