/*
 * Keeps what the stack reports through its hook table so that a test can check it afterwards. The
 * hook functions write to file-level variables and the getters return copies, both under
 * g_hooksLock, so hooks may run on another thread than the test's. Those variables are shared by
 * the process: constructing a second RecordingHooks clears the records of the first.
 */
#include "fakes/RecordingHooks.h"

#include "canopen/USRHooks.h"

namespace {

std::mutex g_hooksLock;
std::vector<std::uint16_t> g_errors;
int g_ticks = 0;
std::vector<std::uint8_t> g_syncs;

void recordError(std::uint16_t bit, void*) {
    std::lock_guard<std::mutex> guard(g_hooksLock);
    g_errors.push_back(bit);
}

std::uint16_t recordTick(std::uint16_t arg) {
    std::lock_guard<std::mutex> guard(g_hooksLock);
    ++g_ticks;
    return arg;
}

std::uint8_t recordSync(std::uint8_t line) {
    std::lock_guard<std::mutex> guard(g_hooksLock);
    g_syncs.push_back(line);
    return line;
}

}  // namespace

RecordingHooks::RecordingHooks() {
    {
        // Cleared before the hooks are installed, so no call made to this instance's hooks is
        // wiped.
        std::lock_guard<std::mutex> guard(g_hooksLock);
        g_errors.clear();
        g_ticks = 0;
        g_syncs.clear();
    }
    USR_Hooks hooks{};
    hooks.runtimeError = recordError;
    hooks.timerTick = recordTick;
    hooks.syncIndication = recordSync;
    USR_SetHooks(&hooks);
}

RecordingHooks::~RecordingHooks() { USR_SetHooks(nullptr); }

std::vector<std::uint16_t> RecordingHooks::runtimeErrors() {
    std::lock_guard<std::mutex> guard(g_hooksLock);
    return g_errors;
}

int RecordingHooks::timerTicks() {
    std::lock_guard<std::mutex> guard(g_hooksLock);
    return g_ticks;
}

std::vector<std::uint8_t> RecordingHooks::syncIndications() {
    std::lock_guard<std::mutex> guard(g_hooksLock);
    return g_syncs;
}
