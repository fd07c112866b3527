/*
 * Installs handlers for the frame dispatch and a SYNC hook that turn their calls into lines of
 * text, which a test reads back in order through calls(). The constructor clears the list,
 * restores the default state and answer, and then installs; the destructor removes both sets.
 * Everything recorded is global, so two objects alive at once would share the list, and the first
 * destroyed would remove the handlers for both.
 */
#include "fakes/RecordingDispatch.h"

#include <cstdio>
#include <mutex>

#include "canopen/NMTDispatch.h"
#include "canopen/USRHooks.h"

namespace {

// Guards g_calls only; the state and the PDO answer are set and read without it.
std::mutex g_dispatchLock;
std::vector<std::string> g_calls;
std::uint8_t g_dispatchState = NMT_STATE_OPERATIONAL;
std::uint8_t g_pdoAnswer = 0;

void note(const char* format, unsigned a, unsigned b, unsigned c) {
    char text[96];
    std::snprintf(text, sizeof text, format, a, b, c);
    std::lock_guard<std::mutex> guard(g_dispatchLock);
    g_calls.push_back(text);
}

// The state query is answered but not noted, so it does not appear among the calls.
std::uint8_t ownState(std::uint8_t) { return g_dispatchState; }
std::uint8_t pdoReceive(std::uint8_t line, std::uint16_t code, std::uint8_t length, const std::uint8_t*) {
    note("pdo %u 0x%04X len %u", line, code, length);
    return g_pdoAnswer;
}
std::uint8_t pdoOnSync(std::uint8_t line) {
    note("sync %u%.0u%.0u", line, 0, 0);
    return g_pdoAnswer;
}
std::uint8_t sdoServer(std::uint8_t line, std::uint8_t channel, const std::uint8_t* data) {
    note("sdo-server %u ch %u first 0x%02X", line, channel, data[0]);
    return 0;
}
std::uint8_t sdoClient(std::uint8_t line, std::uint8_t channel, const std::uint8_t* data) {
    note("sdo-client %u ch %u first 0x%02X", line, channel, data[0]);
    return 0;
}
std::uint8_t errorControl(std::uint8_t line, std::uint8_t row, std::uint8_t state) {
    note("hb %u row %u state %u", line, row, state);
    return 0;
}
std::uint8_t emergency(std::uint8_t line, std::uint8_t node, std::uint8_t length, const std::uint8_t*) {
    note("emcy %u node %u len %u", line, node, length);
    return 0;
}
std::uint8_t syncIndication(std::uint8_t line) {
    note("sync-indication %u%.0u%.0u", line, 0, 0);
    // Answers the line number, unlike the other handlers, so the result differs between lines.
    return line;
}

}  // namespace

RecordingDispatch::RecordingDispatch() {
    clear();
    g_dispatchState = NMT_STATE_OPERATIONAL;
    g_pdoAnswer = 0;
    NMT_DispatchHandlers h{ownState, pdoReceive, pdoOnSync, sdoServer, sdoClient, errorControl, emergency};
    NMT_SetDispatchHandlers(&h);
    USR_Hooks hooks{};
    hooks.syncIndication = syncIndication;
    USR_SetHooks(&hooks);
}

RecordingDispatch::~RecordingDispatch() {
    NMT_SetDispatchHandlers(nullptr);
    USR_SetHooks(nullptr);
}

void RecordingDispatch::setState(std::uint8_t state) { g_dispatchState = state; }
void RecordingDispatch::setPdoAnswer(std::uint8_t answer) { g_pdoAnswer = answer; }

std::vector<std::string> RecordingDispatch::calls() {
    // The list is copied under the lock, so later calls do not change what the test holds.
    std::lock_guard<std::mutex> guard(g_dispatchLock);
    return g_calls;
}

void RecordingDispatch::clear() {
    std::lock_guard<std::mutex> guard(g_dispatchLock);
    g_calls.clear();
}
