#ifndef CANOPEN_TESTS_SDO_NODES_H
#define CANOPEN_TESTS_SDO_NODES_H

// Two nodes on one user-space CAN line: both lines of the two-line stack
// join "can0", line 0 as node 127 (the client side), line 1 as node 5 (the
// server side), each with its dictionary, SDO channels and frame dispatch;
// a peer endpoint on "can0" sends and sees exact frames. Frames are
// dispatched by hand (pump). Line 1's dictionary serves a few extra test
// entries (strings of 7, 10, 15 bytes, a write-only number, oversized
// entries) in front of the real dictionary.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <vector>

#include "canopen/SdoAccess.h"
#include "canopen/SdoClient.h"
#include "canopen/SdoServer.h"
#include "sim/SimCanLine.h"
#include "testsupport/SimTestRoot.h"

constexpr std::uint8_t kClientLine = 0;
constexpr std::uint8_t kServerLine = 1;
constexpr std::uint8_t kClientNode = 127;
constexpr std::uint8_t kServerNode = 5;

// Extra entries of the server line.
constexpr std::uint16_t kTestStrings = 0x2100;     // sub 1: VISIBLE_STRING 7, 2: OCTET_STRING 10, 3: VISIBLE_STRING 15
constexpr std::uint16_t kTestWriteOnly = 0x2101;   // UNSIGNED32, write only
constexpr std::uint16_t kTestSixteen = 0x2102;     // OCTET_STRING 16, read/write
constexpr std::uint16_t kTestTwenty = 0x2103;      // VISIBLE_STRING 20, read only

// Bytes of a test entry of the server line (null when not one).
std::uint8_t* sdoTestEntry(std::uint16_t index, std::uint8_t sub);

class SdoNodes : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Dispatches frames of both lines until pred holds or timeoutMs passed:
    // whether pred held.
    bool pump(const std::function<bool()>& pred, int timeoutMs = 2000);
    // Dispatches whatever arrives within ms.
    void settle(int ms = 30);

    void peerSend(std::uint32_t id, std::vector<std::uint8_t> data);
    // Next frame the peer saw with the COB-ID (others skipped); false when none.
    bool peerReceive(std::uint32_t id, SimCanFrame* frame, int timeoutMs = 1000);
    // Every frame the peer sees within ms (dispatching meanwhile).
    std::vector<SimCanFrame> peerFrames(int ms = 50);
    void drainPeer();

    // Runs a client transfer of line 0 to its end: the poll's result.
    std::uint8_t finishClient(std::uint8_t* sizeOut = nullptr, int timeoutMs = 3000);
    // Runs an access to its end by calling SDO_ProcessRequest: the results of every call.
    std::vector<std::uint8_t> runAccess(const CCANopenSdoTransfer& access, int timeoutMs = 3000);

    // Passes of the stack's timer (1 ms each).
    void advanceTicks(int ms);

    SimTestRoot root_;
    SimCanHub* hub_ = nullptr;
    SimCanEndpoint* peer_ = nullptr;
    std::vector<std::uint8_t> images_[2];
};

#endif
