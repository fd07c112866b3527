#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <string>
#include <thread>

#include "AdapterTestSupport.h"
#include "adapter/serial/CTtyS0.h"
#include "adapter/serial/CTtyX.h"
#include "sim/SimSerial.h"

namespace {

// Reads from a line until n bytes arrived or the time is up (ample for a
// busy host: only a fault uses it up).
std::string readLine(int line, std::size_t n, long timeoutMs = adapterWaitMs()) {
    std::string data;
    while (data.size() < n) {
        pollfd ready{line, POLLIN, 0};
        if (poll(&ready, 1, static_cast<int>(timeoutMs)) != 1) {
            break;
        }
        char buffer[512];
        ssize_t result = read(line, buffer, sizeof buffer);
        if (result <= 0) {
            break;
        }
        data.append(buffer, static_cast<std::size_t>(result));
    }
    return data;
}

// Waits (bounded, ample for a busy host) until the condition holds; polls
// it every millisecond.
bool waitUntil(const std::function<bool()>& condition, long timeoutMs = adapterWaitMs()) {
    auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > end) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

bool writeLine(int line, const std::string& data) {
    return write(line, data.data(), data.size()) == static_cast<ssize_t>(data.size());
}

// The board's serial ports on the simulated board's pty pairs; the test
// stands at the far end of each line.
class SerialPortDevice : public AdapterTest {
protected:
    void SetUp() override {
        AdapterTest::SetUp();
        baseline = settledDescriptorCount();
    }
    CTtyX* portObject() { return CTtyS0_getItsCTtyX(static_cast<CTtyS0*>(CAdapter_getDevice(adapter, kHwTtyS0))); }

    Receiver receiver;  // outlives the adapter: its reader may call it until the adapter is gone
    int baseline = 0;
};

struct SettingsCase {
    int hardware;
    const char* settings;
    int port;
    speed_t speed;
    tcflag_t dataBits;
    tcflag_t parity;     // PARENB, PARODD
    tcflag_t stopBits;   // CSTOPB or 0
    tcflag_t mode;       // CRTSCTS, kTtyRs485Flag or 0
    const char* messages;
};

TEST_F(SerialPortDevice, SettingsTextsGiveTheLineSettings) {
    const SettingsCase cases[] = {
        {kHwTtyS0, "115200:8N1", 0, B115200, CS8, 0, 0, 0, ""},
        {kHwTtyS2, "9600:7E2:CRTSCTS", 2, B9600, CS7, PARENB, CSTOPB, CRTSCTS, ""},
        {kHwTtyS1, "57600:8N1:CRS485", 1, B57600, CS8, 0, 0, kTtyRs485Flag, ""},
        {kHwTtyS1, "300:5O1", 1, B300, CS5, PARENB | PARODD, 0, 0, ""},
        {kHwTtyS0, "921600:6N2:FAST", 0, B921600, CS6, 0, CSTOPB, 0, ""},  // other mode text: nothing
        {kHwTtyS0, "12345:8N1", 0, B115200, CS8, 0, 0, 0,
         "setTtySettings: Error: unknown baudrate, setting to 115200!\n"},
        {kHwTtyS2, "19200:9X3", 2, B19200, CS8, 0, 0, 0,
         "setTtySettings: Error: unknown databits, setting to 8!\n"
         "setTtySettings: Error: unknown paritybit, setting to N!\n"},
        {kHwTtyS2, "abc:8N1", 2, B0, CS8, 0, 0, 0, ""},  // no digits: rate 0 hangs up
    };
    for (const SettingsCase& c : cases) {
        SCOPED_TRACE(c.settings);
        unsigned setsBefore = simSerialSetCount(c.port);
        StdoutCapture out;
        AdapterFd fd = CAdapter_open(adapter, c.hardware, c.settings, Receiver::callback, &receiver);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(out.text(), c.messages);
        EXPECT_EQ(simSerialSetCount(c.port), setsBefore + 1);

        // the record the driver passed
        termios passed{};
        ASSERT_EQ(simSerialLastSettings(c.port, &passed), 1);
        EXPECT_EQ(cfgetospeed(&passed), c.speed);
        EXPECT_EQ(cfgetispeed(&passed), c.speed);
        EXPECT_EQ(passed.c_cflag & CSIZE, c.dataBits);
        EXPECT_EQ(passed.c_cflag & (PARENB | PARODD), c.parity);
        EXPECT_EQ(passed.c_cflag & CSTOPB, c.stopBits);
        EXPECT_EQ(passed.c_cflag & (CRTSCTS | kTtyRs485Flag), c.mode);
        EXPECT_EQ(passed.c_cflag & (CREAD | CLOCAL), static_cast<tcflag_t>(CREAD | CLOCAL));
        EXPECT_EQ(passed.c_iflag, static_cast<tcflag_t>(IGNPAR));
        EXPECT_EQ(passed.c_oflag, 0u);
        EXPECT_EQ(passed.c_lflag, 0u);
        EXPECT_EQ(passed.c_cc[VMIN], 1);
        EXPECT_EQ(passed.c_cc[VTIME], 0);

        // what the pty itself keeps of it (no data bits, parity or RS-485 flag)
        termios held{};
        ASSERT_EQ(simSerialPortSettings(c.port, &held), 0);
        EXPECT_EQ(cfgetospeed(&held), c.speed);
        EXPECT_EQ(held.c_cflag & CSTOPB, c.stopBits);
        EXPECT_EQ(held.c_cflag & CRTSCTS, c.mode & CRTSCTS);
        EXPECT_EQ(held.c_lflag & (ICANON | ECHO | ISIG), 0u);
        EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    }
}

TEST_F(SerialPortDevice, DataOnTheLineArrivesThroughTheCallbackAndWritesReachTheLine) {
    AdapterFd fd = CAdapter_open(adapter, kHwTtyS1, "115200:8N1", Receiver::callback, &receiver);
    ASSERT_GE(fd, 0);
    int line = simSerialLineFd(1);
    ASSERT_GE(line, 0);
    std::string data(1000, '\0');
    for (std::size_t i = 0; i < data.size(); ++i) {
        data[i] = static_cast<char>(i * 13);  // every byte value: the input is raw
    }
    ASSERT_TRUE(writeLine(line, data));
    ASSERT_TRUE(waitUntil([&] { return receiver.joined().size() >= data.size(); }));
    EXPECT_EQ(receiver.joined(), data);
    for (const std::string& chunk : receiver.chunks()) {
        EXPECT_LE(chunk.size(), static_cast<std::size_t>(kAdapterReadChunk));
    }
    EXPECT_NE(receiver.threads()[0], std::this_thread::get_id());

    EXPECT_EQ(CAdapter_write(adapter, fd, "reply\r\n", 7), 7);
    EXPECT_EQ(readLine(line, 7), "reply\r\n");  // sent as it is
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    EXPECT_EQ(settledDescriptorCount(baseline), baseline);
}

TEST_F(SerialPortDevice, WithoutCallbackTheUserReadsThePort) {
    AdapterFd fd = CAdapter_open(adapter, kHwTtyS2, "9600:8N1", nullptr, nullptr);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(writeLine(simSerialLineFd(2), "poll"));
    char buffer[8] = {};
    EXPECT_EQ(CAdapter_read(adapter, fd, buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "poll");
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

// Settings texts come from parameters that users write: a text longer than
// the port address buffer was copied past its end; now it is refused.
TEST_F(SerialPortDevice, BadSettingsAreRefusedAndLeaveThePortClosed) {
    termios before{};
    ASSERT_EQ(simSerialPortSettings(0, &before), 0);
    struct Case {
        std::string settings;
        std::string messages;
    };
    const Case cases[] = {
        {"1000000:8N1",
         "setTtySettings: Error during addr parsing; ttyspeedstr to long\n"
         "CTtyX_open: Error: CTtyX_setTtySettings() failed\n"},
        {"9600:8N",
         "setTtySettings: Error during addr parsing; ttyparmstrlen not equal 3\n"
         "CTtyX_open: Error: CTtyX_setTtySettings() failed\n"},
        {"9600:8N1X",
         "setTtySettings: Error during addr parsing; ttyparmstrlen not equal 3\n"
         "CTtyX_open: Error: CTtyX_setTtySettings() failed\n"},
        {"9600",
         "setTtySettings: Error during addr parsing; ttyparmstrlen not equal 3\n"
         "CTtyX_open: Error: CTtyX_setTtySettings() failed\n"},
        {"", "setTtySettings: Error during addr parsing; ttyparmstrlen not equal 3\n"
             "CTtyX_open: Error: CTtyX_setTtySettings() failed\n"},
        {"115200:8N1:CRTSCTS:abcdef", "CTtyS0_open: Error during addr parsing; ttysettingsstr to long\n"},
        {std::string(4000, '9') + ":8N1", "CTtyS0_open: Error during addr parsing; ttysettingsstr to long\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.settings.substr(0, 40));
        StdoutCapture out;
        EXPECT_EQ(CAdapter_open(adapter, kHwTtyS0, c.settings.c_str(), Receiver::callback, &receiver), -1);
        EXPECT_EQ(out.text(), c.messages);
        EXPECT_EQ(settledDescriptorCount(baseline), baseline);  // neither the port nor the wake-up pipe stays open
        termios after{};
        ASSERT_EQ(simSerialPortSettings(0, &after), 0);  // the port keeps the settings it had
        EXPECT_EQ(cfgetospeed(&after), cfgetospeed(&before));
        EXPECT_EQ(after.c_cflag, before.c_cflag);
        EXPECT_EQ(after.c_lflag, before.c_lflag);
    }
    // the longest text that fits still opens
    AdapterFd fd = CAdapter_open(adapter, kHwTtyS0, "115200:8N1:CRTSCTS:abcde", Receiver::callback, &receiver);
    EXPECT_GE(fd, 0);
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(SerialPortDevice, SecondOpenWhileTheReaderRunsIsRefused) {
    AdapterFd fd = CAdapter_open(adapter, kHwTtyS0, "115200:8N1", Receiver::callback, &receiver);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(waitUntil([&] { return CDFile_isReading(CTtyX_getItsCDFile(portObject())); }));
    {
        StdoutCapture out;
        EXPECT_EQ(CAdapter_open(adapter, kHwTtyS0, "9600:8N1", Receiver::callback, &receiver), -1);
        EXPECT_EQ(out.text(), "CTtyX_open: Error: CTty(X) allready opened!!!\n");
    }
    // the first open still serves, at its own speed
    termios passed{};
    ASSERT_EQ(simSerialLastSettings(0, &passed), 1);
    EXPECT_EQ(cfgetospeed(&passed), static_cast<speed_t>(B115200));
    ASSERT_TRUE(writeLine(simSerialLineFd(0), "still here"));
    ASSERT_TRUE(waitUntil([&] { return receiver.joined().size() >= 10; }));
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    // after the close the port opens again, with the same descriptor
    EXPECT_EQ(CAdapter_open(adapter, kHwTtyS0, "9600:8N1", Receiver::callback, &receiver), fd);
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

// The port object's own close puts the settings found at the open back;
// a close through the adapter leaves the port as it was set.
TEST_F(SerialPortDevice, PortCloseRestoresTheSettingsFoundAtOpen) {
    int terminal = open(simBoardPath("/dev/ttyPSC0").c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(terminal, 0);
    termios found{};
    ASSERT_EQ(tcgetattr(terminal, &found), 0);
    cfsetospeed(&found, B4800);
    cfsetispeed(&found, B4800);
    ASSERT_EQ(tcsetattr(terminal, TCSANOW, &found), 0);
    close(terminal);

    CTtyX* port = portObject();
    AdapterFd fd = CTtyX_open(port, "S0:115200:8N1", 0);
    ASSERT_GE(fd, 0);
    termios held{};
    ASSERT_EQ(simSerialPortSettings(0, &held), 0);
    EXPECT_EQ(cfgetospeed(&held), static_cast<speed_t>(B115200));
    EXPECT_EQ(CTtyX_close(port, fd), 0);
    ASSERT_EQ(simSerialPortSettings(0, &held), 0);
    EXPECT_EQ(cfgetospeed(&held), static_cast<speed_t>(B4800));

    fd = CAdapter_open(adapter, kHwTtyS0, "57600:8N1", nullptr, nullptr);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    ASSERT_EQ(simSerialPortSettings(0, &held), 0);
    EXPECT_EQ(cfgetospeed(&held), static_cast<speed_t>(B57600));
}

TEST_F(SerialPortDevice, PortNamesOfThePortObject) {
    CTtyX* port = portObject();
    {
        StdoutCapture out;
        EXPECT_EQ(CTtyX_open(port, "S0123:9600:8N1", 0), -1);
        EXPECT_EQ(out.text(), "CTtyX_open: Error during addr parsing; ttystrlen to long\n");
    }
    {
        StdoutCapture out;
        EXPECT_EQ(CTtyX_open(port, "S9:9600:8N1", 0), -1);  // "/dev/ttyS9": not on this board
        EXPECT_EQ(out.text(), "CDFile_open: Error: open() failed\n");
    }
    // a name other than S0..S2 is taken as it is: "PSC1" is port 1's file
    AdapterFd fd = CTtyX_open(port, "PSC1:2400:8E1", 0);
    ASSERT_GE(fd, 0);
    termios passed{};
    ASSERT_EQ(simSerialLastSettings(1, &passed), 1);
    EXPECT_EQ(cfgetospeed(&passed), static_cast<speed_t>(B2400));
    EXPECT_EQ(passed.c_cflag & PARENB, static_cast<tcflag_t>(PARENB));
    EXPECT_EQ(CTtyX_close(port, fd), 0);
    EXPECT_EQ(settledDescriptorCount(baseline), baseline);
}

TEST_F(SerialPortDevice, OffersNeitherSizeNorIoctl) {
    AdapterFd fd = CAdapter_open(adapter, kHwTtyS2, "9600:8N1", nullptr, nullptr);
    ASSERT_GE(fd, 0);
    StdoutCapture out;
    int argument = 0;
    EXPECT_EQ(CAdapter_getSize(adapter, fd), -1);
    EXPECT_EQ(CAdapter_ioctl(adapter, fd, 1, &argument), -1);
    EXPECT_EQ(out.text(),
              "CGeneric_getSize: Error: fileOp->getSize == NULL\n"
              "CGeneric_ioctl: Error: Cfd_getFileOp() failed\n");
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(SerialPortDevice, DestroyingTheAdapterStopsARunningReader) {
    AdapterFd fd = CAdapter_open(adapter, kHwTtyS0, "115200:8N1", Receiver::callback, &receiver);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(waitUntil([&] { return CDFile_isReading(CTtyX_getItsCDFile(portObject())); }));
    CAdapter_Destroy(adapter);  // the reader waits in select: it is woken, not waited for
    adapter = nullptr;
    EXPECT_EQ(settledDescriptorCount(baseline), baseline);
    ASSERT_TRUE(writeLine(simSerialLineFd(0), "late"));
    EXPECT_EQ(receiver.count(), 0u);
}

}  // namespace
