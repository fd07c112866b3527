/*
 * Keeps one atomic function pointer for each application hook and forwards the stack's calls to
 * it. USR_SetHooks stores the pointers; the USR_ and OBD_ functions below load theirs on entry and
 * call it, or fall back to a default when it is null. Calls with a result fall back to a value
 * that lets the stack go on: the argument handed back, 0 for the access check, or a plan for the
 * timer.
 */
#include "canopen/USRHooks.h"

#include <atomic>

namespace {

// Null means no hook. The pointers are atomic because USR_SetHooks may run while another task
// calls through them.
std::atomic<void (*)(std::uint16_t, void*)> g_runtimeError{nullptr};
std::atomic<std::uint16_t (*)(std::uint16_t)> g_timerTick{nullptr};
std::atomic<std::uint32_t (*)(void)> g_timerIdle{nullptr};
std::atomic<std::uint8_t (*)(std::uint8_t)> g_syncIndication{nullptr};
std::atomic<std::uint8_t (*)(std::uint8_t, std::uint16_t, std::uint8_t)> g_accessCallback{nullptr};
std::atomic<std::uint8_t (*)(std::uint8_t)> g_errorResetIndication{nullptr};
std::atomic<void (*)(std::uint8_t, std::uint16_t)> g_postLineStatus{nullptr};
std::atomic<void (*)(std::uint8_t, std::uint8_t, std::uint8_t, void*)> g_sdoIndication{nullptr};
std::atomic<void (*)(std::uint8_t, std::uint8_t, std::uint8_t)> g_postNodeState{nullptr};
std::atomic<void (*)(std::uint8_t, std::uint8_t, std::uint16_t, std::uint8_t, const std::uint8_t*)> g_postEmergency{
    nullptr};
std::atomic<void (*)(std::uint8_t, std::uint32_t)> g_postLineEvent{nullptr};
std::atomic<void (*)(const CCANopenCommandMessage*)> g_postMessage{nullptr};

}  // namespace

void USR_SetHooks(const USR_Hooks* hooks) {
    USR_Hooks none{};
    const USR_Hooks& h = hooks != nullptr ? *hooks : none;
    // Each pointer is stored on its own, so a call from another task during these lines can meet a
    // new hook beside an old one.
    g_runtimeError = h.runtimeError;
    g_timerTick = h.timerTick;
    g_timerIdle = h.timerIdle;
    g_syncIndication = h.syncIndication;
    g_accessCallback = h.accessCallback;
    g_errorResetIndication = h.errorResetIndication;
    g_postLineStatus = h.postLineStatus;
    g_sdoIndication = h.sdoIndication;
    g_postNodeState = h.postNodeState;
    g_postEmergency = h.postEmergency;
    g_postLineEvent = h.postLineEvent;
    g_postMessage = h.postMessage;
}

void USR_RuntimeError(std::uint16_t bit, void* unused) {
    // The pointer is loaded once, so the test and the call use the same value even when
    // USR_SetHooks empties it in between.
    if (auto f = g_runtimeError.load()) {
        f(bit, unused);
    }
}

std::uint16_t USR_TimerTick(std::uint16_t arg) {
    auto f = g_timerTick.load();
    return f != nullptr ? f(arg) : arg;
}

std::uint32_t USR_TimerIdle(void) {
    if (auto f = g_timerIdle.load()) {
        return f();
    }
    // A tick hook without a plan of its own may act on any pass, so 1 asks for the next one.
    return g_timerTick.load() != nullptr ? 1 : USR_TIMER_NOTHING_DUE;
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

void USR_SdoIndication(std::uint8_t line, std::uint8_t kind, std::uint8_t result, void* pointer) {
    if (auto f = g_sdoIndication.load()) {
        f(line, kind, result, pointer);
    }
}

void USR_PostNodeState(std::uint8_t line, std::uint8_t state, std::uint8_t node) {
    if (auto f = g_postNodeState.load()) {
        f(line, state, node);
    }
}

void USR_PostEmergency(std::uint8_t line, std::uint8_t node, std::uint16_t errorCode, std::uint8_t errorRegister,
                       const std::uint8_t* manufacturer) {
    if (auto f = g_postEmergency.load()) {
        f(line, node, errorCode, errorRegister, manufacturer);
    }
}

void USR_PostLineEvent(std::uint8_t line, std::uint32_t value) {
    if (auto f = g_postLineEvent.load()) {
        f(line, value);
    }
}

void USR_PostMessage(const CCANopenCommandMessage* message) {
    if (auto f = g_postMessage.load()) {
        f(message);
    }
}
