#ifndef CANOPEN_TESTS_DATA_LINK_FIXTURE_H
#define CANOPEN_TESTS_DATA_LINK_FIXTURE_H

// A CAN line of the stack on the user-space line: a temporary board root,
// hubs for "can0" and "can1" in this process, the lines reset to the end
// and set to 125 kbit/s, and a peer endpoint on each hub. The receive
// indications are counted per line.

#include <gtest/gtest.h>

#include <cstdint>
#include <string>

#include "canopen/CANDriver.h"
#include "canopen/DLLInterface.h"
#include "sim/SimCanLine.h"
#include "testsupport/SimTestRoot.h"

constexpr std::uint32_t kFixtureBitRate = 125000;
constexpr std::uint8_t kFixtureBitRateIndex = 4;

// Receive indications seen per line since the fixture started.
int rxIndications(std::uint8_t line);
// Waits until at least count indications of the line were seen. true when so.
bool waitRxIndications(std::uint8_t line, int count, int timeoutMs = 3000);

// Waits until DLL_GetCanStatus answers a value with all of the bits; returns
// the last answer.
std::uint8_t waitCanStatus(std::uint8_t line, std::uint8_t bits, int timeoutMs = 3000);

// Runs a full controller reset of the line to its end: the results of every call.
std::vector<std::uint8_t> resetToEnd(std::uint8_t line, std::uint8_t mode);

class DataLink : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Sends a frame from the peer of the line.
    void peerSend(std::uint8_t line, std::uint32_t id, std::uint8_t dlc, const std::uint8_t* data = nullptr);
    // Next frame the peer of the line received; false when none within timeoutMs.
    bool peerReceive(std::uint8_t line, SimCanFrame* frame, int timeoutMs = 2000);

    SimTestRoot root_;
    SimCanHub* hubs_[2] = {};
    SimCanEndpoint* peers_[2] = {};
};

#endif
