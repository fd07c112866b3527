#ifndef SERIAL_LINE_SUPPORT_H
#define SERIAL_LINE_SUPPORT_H

// A serial link layer on the simulated board's first port with the real
// application layer and a recording service interface behind it; the test
// stands at the far end of the line (simSerialLineFd, or the bridged far
// terminal) and drives the 60 ms timers with the framework's test clock.

#include <gtest/gtest.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "ServiceTestSupport.h"
#include "adapter/CAdapter.h"
#include "base/CCrc16.h"
#include "adapter/serial/CTtyX.h"
#include "framework/Framework.h"
#include "interfaces/CSerialLinkLayer.h"
#include "sim/SimBoard.h"
#include "sim/SimSerial.h"
#include "testsupport/TestBoardRoot.h"

// The address byte of a slave address: bit 7 makes the number of ones odd.
inline std::uint8_t addressByte(std::uint8_t address) {
    return static_cast<std::uint8_t>(address | ((__builtin_popcount(address) & 1) == 0 ? 0x80 : 0x00));
}

// A request frame to the address byte as given, with the right CRC.
inline Bytes requestFrame(std::uint8_t addressByteValue, const Bytes& payload) {
    Bytes frame;
    frame.reserve(payload.size() + 6);
    frame.push_back(kSerialStartByte);
    frame.push_back(addressByteValue);
    frame.push_back(static_cast<std::uint8_t>(payload.size()));
    for (std::uint8_t byte : payload) {
        frame.push_back(byte);
    }
    std::uint16_t crc = CCrc16_init();
    for (std::uint8_t byte : frame) {
        crc = CCrc16_update(crc, byte);
    }
    crc = CCrc16_finalize(crc);
    frame.push_back(static_cast<std::uint8_t>(crc & 0xFF));
    frame.push_back(static_cast<std::uint8_t>(crc >> 8));
    frame.push_back(kSerialEndByte);
    return frame;
}

// The response frame the slave sends for a payload.
inline Bytes responseFrame(const Bytes& payload) {
    Bytes frame = requestFrame(kSerialMasterAddress, payload);
    return frame;
}

// Reads from fd until n bytes arrived or timeoutMs passed without a byte.
inline Bytes readBytes(int fd, std::size_t n, long timeoutMs = 2000) {
    Bytes data;
    while (data.size() < n) {
        pollfd ready{fd, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(timeoutMs)) != 1) {
            break;
        }
        std::uint8_t buffer[512];
        ssize_t result = read(fd, buffer, std::min(sizeof buffer, n - data.size()));
        if (result <= 0) {
            break;
        }
        data.insert(data.end(), buffer, buffer + result);
    }
    return data;
}

// Everything that arrives within quietMs.
inline Bytes readQuiet(int fd, long quietMs = 30) { return readBytes(fd, 4096, quietMs); }

inline bool waitUntil(const std::function<bool()>& condition, long timeoutMs = 5000) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A temporary board root; removed afterwards.
class SerialBoardRoot {
public:
    SerialBoardRoot() {
        std::string pattern = testMakeTempFolder("km09-serial");
        const char* made = pattern.empty() ? nullptr : pattern.c_str();
        dir_ = made != nullptr ? made : "";
        simBoardSetRoot(dir_);
    }
    ~SerialBoardRoot() {
        std::error_code ec;
        std::filesystem::remove_all(dir_, ec);
    }
    SerialBoardRoot(const SerialBoardRoot&) = delete;
    SerialBoardRoot& operator=(const SerialBoardRoot&) = delete;

private:
    std::string dir_;
};

// The chain on port 0. Settings are applied by the test (setSettings).
class SerialLineTest : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(1, frameworkInit());
        frameworkUseTestClock(useTestClock());
        adapter = CAdapter_Create(nullptr, 0);
        ASSERT_NE(nullptr, adapter);
        app = CServiceApplicationLayer_Create(ServiceIFC);
        ASSERT_NE(nullptr, app);
        link = CSerialLinkLayer_Create(0);
        ASSERT_NE(nullptr, link);
        CSerialLinkLayer_setItsCAdapter(link, adapter);
        CServiceApplicationLayer_setServiceInterface(app, fake.table());
        ASSERT_EQ(0, CServiceApplicationLayer_setLinkLayer(app, CSerialLinkLayer_getILinkLayer(link)));
        ASSERT_EQ(1, CServiceApplicationLayer_startBehavior(app));
        ASSERT_EQ(1, CSerialLinkLayer_startBehavior(link));
        line = simSerialLineFd(0);
        ASSERT_GE(line, 0);
    }
    void TearDown() override {
        CSerialLinkLayer_Destroy(link);
        CServiceApplicationLayer_Destroy(app);
        CAdapter_Destroy(adapter);
        frameworkUseTestClock(0);
    }
    virtual int useTestClock() { return 1; }

    // Applies settings and waits until the statechart has taken them.
    void settings(std::uint32_t baud, std::uint8_t fixed, std::int32_t rs485, std::uint8_t address,
                  std::uint8_t maxAddress) {
        ASSERT_EQ(0, CSerialLinkLayer_setSettings(link, baud, fixed, rs485, address, maxAddress));
        ASSERT_EQ(1, frameworkTaskWaitIdle(&link->task, 5000));
    }

    // Writes bytes to the line and waits until the statechart has taken them.
    void send(const Bytes& bytes, int fd = -1) {
        const unsigned long before = CSerialLinkLayer_getBytesReceived(link);
        const int target = fd >= 0 ? fd : line;
        ASSERT_EQ(static_cast<ssize_t>(bytes.size()), write(target, bytes.data(), bytes.size()));
        ASSERT_TRUE(waitUntil([&] { return CSerialLinkLayer_getBytesReceived(link) >= before + bytes.size(); }));
        ASSERT_EQ(1, frameworkTaskWaitIdle(&link->task, 5000));
    }

    // The speed of the last settings passed for the port.
    speed_t lastSpeed() {
        termios passed{};
        return simSerialLastSettings(0, &passed) == 1 ? cfgetospeed(&passed) : static_cast<speed_t>(0);
    }

    SerialBoardRoot root;
    RecordingServiceInterface fake;
    CAdapter* adapter = nullptr;
    CServiceApplicationLayer* app = nullptr;
    CSerialLinkLayer* link = nullptr;
    int line = -1;
};

#endif
