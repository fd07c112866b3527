/*
 * Builds two simulated CAN lines around the real data link, each with its own hub and a peer
 * endpoint through which a test sends and receives. The data link reports received frames to a
 * callback that counts them per line, and tests wait on that count before they look at the result.
 * SetUp clears the counts before it installs the callback, and TearDown ends the receive tasks
 * before it takes sockets, peers and hubs away.
 */
#include "fakes/DataLinkFixture.h"

#include <chrono>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <thread>

#include "canopen/NMTDispatch.h"

namespace {

// Guards g_count, which the receive callback raises while the test thread reads it or waits on
// g_seen.
std::mutex g_lock;
std::condition_variable g_seen;
int g_count[2] = {};

void countIndication(std::uint8_t line) {
    std::lock_guard<std::mutex> guard(g_lock);
    // The mask keeps the index inside the two counters.
    ++g_count[line & 1];
    g_seen.notify_all();
}

}  // namespace

int rxIndications(std::uint8_t line) {
    std::lock_guard<std::mutex> guard(g_lock);
    return g_count[line & 1];
}

bool waitRxIndications(std::uint8_t line, int count, int timeoutMs) {
    std::unique_lock<std::mutex> guard(g_lock);
    // The count runs from SetUp, not from this call, so a number already reached returns at once.
    return g_seen.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return g_count[line & 1] >= count; });
}

std::uint8_t waitCanStatus(std::uint8_t line, std::uint8_t bits, int timeoutMs) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    std::uint8_t got = 0;
    // The status is asked at least once, even with a time-out of 0.
    do {
        got = DLL_GetCanStatus(line);
        if ((got & bits) == bits) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    } while (std::chrono::steady_clock::now() < end);
    return got;
}

std::vector<std::uint8_t> resetToEnd(std::uint8_t line, std::uint8_t mode) {
    std::vector<std::uint8_t> results;
    // Twenty calls are the limit; a last entry of CAN_NOT_FINISHED means the reset did not end.
    for (int i = 0; i < 20; ++i) {
        results.push_back(DLL_ResetController(line, mode));
        if (results.back() != CAN_NOT_FINISHED) break;
    }
    return results;
}

void DataLink::SetUp() {
    {
        std::lock_guard<std::mutex> guard(g_lock);
        g_count[0] = g_count[1] = 0;
    }
    unsetenv("KM09_CAN_BACKEND");
    ASSERT_EQ(DLL_InitLines(), 0);
    DLL_SetRxCallback(countIndication);
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        std::string name = "can" + std::to_string(line);
        std::string error;
        hubs_[line] = SimCanHub_start(name.c_str(), -1, kFixtureBitRate, &error);
        ASSERT_NE(hubs_[line], nullptr) << error;
        resetToEnd(line, DLL_RESET_FULL);
        ASSERT_EQ(DLL_SetBitRate(line, kFixtureBitRateIndex), 0);
        // The controller's endpoint must be on the hub at the fixture's bit rate before the peer
        // joins.
        ASSERT_EQ(SimCanHub_waitEndpoints(hubs_[line], "ctrl", 1, kFixtureBitRate, 3000), 1);
        peers_[line] = SimCanEndpoint_open(name.c_str(), "peer");
        ASSERT_NE(peers_[line], nullptr);
        SimCanEndpoint_setBitRate(peers_[line], kFixtureBitRate);
        SimCanEndpoint_setStarted(peers_[line], 1);
        while (DLL_GetCanStatus(line) != 0) {
        }
        DLL_Lines[line].warningState = 0;
    }
}

void DataLink::TearDown() {
    NMT_SetDispatchHandlers(nullptr);
    // The receive tasks end with the case: one left waiting for a hub the
    // case stopped would still touch the lines while the next case sets them up.
    DLL_CleanupLines();
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        CAN_CloseSocket(line);
        SimCanEndpoint_close(peers_[line]);
        SimCanHub_stop(hubs_[line]);
    }
}

void DataLink::peerSend(std::uint8_t line, std::uint32_t id, std::uint8_t dlc, const std::uint8_t* data) {
    SimCanFrame f{};
    f.id = id;
    f.dlc = dlc;
    // At most 8 bytes are copied, while the frame keeps the dlc as given; without data the payload
    // is zero.
    if (data != nullptr) std::memcpy(f.data, data, dlc > 8 ? 8 : dlc);
    ASSERT_EQ(SimCanEndpoint_send(peers_[line], &f), 0);
}

bool DataLink::peerReceive(std::uint8_t line, SimCanFrame* frame, int timeoutMs) {
    return SimCanEndpoint_receive(peers_[line], frame, timeoutMs) == 1;
}
