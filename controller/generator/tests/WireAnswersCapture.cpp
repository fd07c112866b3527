// One table of requests sent to the running program over every wire: the
// service port, the serial service interface, the customer port and the
// SDO server on the CAN line. Every request is answered. With
// KM_WIRE_CAPTURE=<file> each exchange is appended to the file as one line
// ("<wire> <request> -> <answer>", bytes in hex), so that two builds of the
// program (KM_CTRL_GENERATOR names the other one) can be compared byte for
// byte: scripts/wire_capture.sh.

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "GeneratorClients.h"
#include "base/CCrc16.h"
#include "interfaces/CSerialLinkLayer.h"
#include "sim/SimCanLine.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/SimTestRoot.h"

namespace {

using namespace generatortest;
using Clock = std::chrono::steady_clock;

constexpr std::uint32_t kBitRate = 125000;  // the switch of a fresh board
constexpr std::uint32_t kNodeGuardId = 0x700 + 1;
constexpr std::uint32_t kSdoRequestId = 0x600 + 1;
constexpr std::uint32_t kSdoAnswerId = 0x580 + 1;
constexpr std::uint8_t kSlaveAddress = 0x02;  // serial interfaces, odd parity included

std::string hex(const Bytes& bytes) {
    std::string text;
    char two[4];
    for (std::uint8_t b : bytes) {
        std::snprintf(two, sizeof two, "%02X", b);
        text += two;
    }
    return text.empty() ? "-" : text;
}

void capture(const std::string& wire, const Bytes& request, const Bytes& answer) {
    const char* file = std::getenv("KM_WIRE_CAPTURE");
    if (file != nullptr && file[0] != '\0') {
        std::ofstream(file, std::ios::app) << wire << ' ' << hex(request) << " -> " << hex(answer) << '\n';
    }
}

// Service-protocol read of one item: length, status 0, service 1, index,
// subindex, 0xFF.
Bytes serviceRead(std::uint16_t index, std::uint8_t subindex) {
    return {0x06, 0x00, 0x01, static_cast<std::uint8_t>(index & 0xFF), static_cast<std::uint8_t>(index >> 8), subindex,
            0xFF};
}

// The service requests of the table: reads of identity, network, counter and
// state parameters, unknown indices and subindices, two items at once, a
// write without an access level, an unknown service, a wrong type code.
const std::vector<Bytes>& serviceRequests() {
    static const std::vector<Bytes> requests = [] {
        std::vector<Bytes> all;
        const std::uint16_t indices[] = {1, 2, 5, 8, 15, 21, 22, 26, 27, 77, 99, 105, 106, 396, 400, 407, 411, 459, 621};
        for (std::uint16_t index : indices) {
            all.push_back(serviceRead(index, 1));
        }
        all.push_back(serviceRead(8, 0));
        all.push_back(serviceRead(105, 99));
        all.push_back(serviceRead(9999, 1));
        all.push_back({0x0A, 0x00, 0x01, 0x08, 0x00, 0x01, 0xFF, 0x69, 0x00, 0x01, 0xFF});
        all.push_back({0x0B, 0x00, 0x02, 0x69, 0x00, 0x01, 0x00, 0x06, 0xE8, 0x03, 0x00, 0x00});
        all.push_back({0x0B, 0x00, 0x02, 0x63, 0x00, 0x01, 0x00, 0x04, 0x02, 0x00, 0x00, 0x00});
        all.push_back({0x06, 0x00, 0x7F, 0x69, 0x00, 0x01, 0xFF});
        all.push_back({0x08, 0x00, 0x02, 0x69, 0x00, 0x01, 0x00, 0x63, 0x01});
        return all;
    }();
    return requests;
}

// Customer-protocol requests: reads, error status, a write and a reset
// without control, an unknown command.
const std::vector<Bytes> kCustomerRequests = {
    {0x04, 0x01, 0x08, 0x00, 0x01}, {0x04, 0x01, 0x69, 0x00, 0x01}, {0x04, 0x01, 0x9B, 0x01, 0x01},
    {0x04, 0x01, 0x0F, 0x27, 0x01}, {0x01, 0x03},
    {0x07, 0x02, 0x99, 0x01, 0x01, 0x06, 0xE8, 0x03},
    {0x01, 0x04}, {0x01, 0x09},
};

// SDO requests to node 1: uploads of the communication objects, an unknown
// object, a download of the heartbeat time and its upload.
struct SdoRequest {
    std::uint8_t command;
    std::uint16_t index;
    std::uint8_t subindex;
    std::uint16_t value;
};
const SdoRequest kSdoRequests[] = {
    {0x40, 0x1000, 0, 0}, {0x40, 0x1001, 0, 0}, {0x40, 0x1005, 0, 0}, {0x40, 0x1008, 0, 0},
    {0x40, 0x1017, 0, 0}, {0x40, 0x1018, 0, 0}, {0x40, 0x1018, 1, 0}, {0x40, 0x1018, 2, 0},
    {0x40, 0x1018, 3, 0}, {0x40, 0x1018, 4, 0}, {0x40, 0x1200, 1, 0}, {0x40, 0x5FFF, 0, 0},
    {0x2B, 0x1017, 0, 100}, {0x40, 0x1017, 0, 0},
};

// The serial frame of a service payload: start, slave address, payload,
// CRC-16 low byte first, end.
Bytes serialFrame(const Bytes& payload) {
    Bytes frame = {kSerialStartByte, kSlaveAddress};
    frame.insert(frame.end(), payload.begin(), payload.end());
    std::uint16_t crc = CCrc16_init();
    for (std::uint8_t b : frame) {
        crc = CCrc16_update(crc, b);
    }
    crc = CCrc16_finalize(crc);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(kSerialEndByte);
    return frame;
}

// A serial exchange: the acknowledge and the answer frame as they came.
Bytes serialExchange(int fd, const Bytes& frame) {
    if (write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
        return {};
    }
    Bytes got = readBytes(fd, 1);
    if (got.empty() || got[0] != kSerialAck) {
        Bytes rest = readBytes(fd, 1, 200);  // a NAK carries its code
        got.insert(got.end(), rest.begin(), rest.end());
        return got;
    }
    Bytes head = readBytes(fd, 3);
    got.insert(got.end(), head.begin(), head.end());
    if (head.size() == 3) {
        Bytes tail = readBytes(fd, static_cast<std::size_t>(head[2]) + 3);
        got.insert(got.end(), tail.begin(), tail.end());
    }
    return got;
}

Bytes sdoExchange(SimCanEndpoint* peer, const SdoRequest& request) {
    SimCanFrame frame{};
    frame.id = kSdoRequestId;
    frame.dlc = 8;
    frame.data[0] = request.command;
    frame.data[1] = static_cast<std::uint8_t>(request.index & 0xFF);
    frame.data[2] = static_cast<std::uint8_t>(request.index >> 8);
    frame.data[3] = request.subindex;
    frame.data[4] = static_cast<std::uint8_t>(request.value & 0xFF);
    frame.data[5] = static_cast<std::uint8_t>(request.value >> 8);
    if (SimCanEndpoint_send(peer, &frame) != 0) {
        return {};
    }
    const auto end = Clock::now() + std::chrono::seconds(5);
    SimCanFrame got{};
    while (Clock::now() < end) {
        if (SimCanEndpoint_receive(peer, &got, 100) == 1 && got.id == kSdoAnswerId) {
            return Bytes(got.data, got.data + got.dlc);
        }
    }
    return {};
}

// The master's boot-up (0x701, 0x00): its SDO server is up.
bool waitForBootUp(SimCanEndpoint* peer) {
    const auto end = Clock::now() + std::chrono::seconds(10);
    SimCanFrame got{};
    while (Clock::now() < end) {
        if (SimCanEndpoint_receive(peer, &got, 100) == 1 && got.id == kNodeGuardId && got.dlc == 1 &&
            got.data[0] == 0x00) {
            return true;
        }
    }
    return false;
}

class WireAnswersCapture : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        hub = SimCanHub_start("can0", -1, kBitRate, &error);
        ASSERT_NE(hub, nullptr) << error;
        peer = SimCanEndpoint_open("can0", "peer");
        ASSERT_NE(peer, nullptr);
        SimCanEndpoint_setBitRate(peer, kBitRate);
        SimCanEndpoint_setStarted(peer, 1);
        generator = std::make_unique<CtrlGeneratorProcess>(
            std::vector<std::string>{"--root", board.dir(), "--service-port", "0", "--customer-port", "0"},
            std::vector<std::string>{"KM09_MOUNTED_NFS=1"});
        ASSERT_TRUE(generator->started());
        servicePort = generator->servicePort();
        ASSERT_NE(servicePort, 0) << generator->text();
        customerPort = generator->customerPort();
        ASSERT_NE(customerPort, 0) << generator->text();
    }
    void TearDown() override {
        generator.reset();
        if (peer != nullptr) {
            SimCanEndpoint_close(peer);
        }
        if (hub != nullptr) {
            SimCanHub_stop(hub);
        }
    }
    SimTestRoot board;
    SimCanHub* hub = nullptr;
    SimCanEndpoint* peer = nullptr;
    std::unique_ptr<CtrlGeneratorProcess> generator;
    std::uint16_t servicePort = 0;
    std::uint16_t customerPort = 0;
};

TEST_F(WireAnswersCapture, EveryRequestOfTheTableIsAnsweredOnEveryWire) {
    const int service = connectTo(servicePort);
    ASSERT_GE(service, 0);
    for (const Bytes& request : serviceRequests()) {
        const Bytes answer = frameExchange(service, request);
        capture("tcp", request, answer);
        EXPECT_FALSE(answer.empty()) << hex(request);
    }
    close(service);

    // the service interface opens its port on its own thread; the open
    // flushes what waits on the line
    ASSERT_TRUE(generator->waitForOutput("opened ServiceIFC as RS232")) << generator->text();
    const int serial = openFarEnd(board.dir() + "/dev/ttyPSC0.far");
    ASSERT_GE(serial, 0);
    for (const Bytes& request : serviceRequests()) {
        const Bytes frame = serialFrame(request);
        const Bytes answer = serialExchange(serial, frame);
        capture("serial", frame, answer);
        EXPECT_GT(answer.size(), 4u) << hex(frame);
    }
    close(serial);

    const int customer = connectTo(customerPort);
    ASSERT_GE(customer, 0);
    for (const Bytes& request : kCustomerRequests) {
        const Bytes answer = frameExchange(customer, request);
        capture("customer", request, answer);
        EXPECT_FALSE(answer.empty()) << hex(request);
    }
    close(customer);

    ASSERT_TRUE(waitForBootUp(peer)) << generator->text();
    for (const SdoRequest& request : kSdoRequests) {
        const Bytes answer = sdoExchange(peer, request);
        capture("can", {request.command, static_cast<std::uint8_t>(request.index & 0xFF),
                        static_cast<std::uint8_t>(request.index >> 8), request.subindex},
                answer);
        EXPECT_EQ(8u, answer.size()) << std::hex << request.index;
    }
}

}  // namespace
