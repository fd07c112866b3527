// The automatic baud-rate search, driven by injected bursts: what a slower
// master's start byte sounds like at the listening rate makes the port
// reopen at that master's rate (seen in the settings the port was given and
// in the opening message); failed bursts cycle the rates.
#include "SerialLineSupport.h"

namespace {

const Bytes kReadRequest = {0x00, 0x01, 0x69, 0x00, 0x01, 0xFF};

class SerialBaudRateSearch : public SerialLineTest {
protected:
    void SetUp() override {
        SerialLineTest::SetUp();
        fake.setValue(105, 1, 4, {0x02, 0x00, 0x00, 0x00});
    }

    // A burst, then 60 ms of silence; the text printed meanwhile.
    std::string burst(const Bytes& bytes) {
        ::testing::internal::CaptureStdout();
        send(bytes);
        frameworkTestClockAdvance(kSerialByteTimeoutMs);
        frameworkTaskWaitIdle(&link->task, 5000);
        return ::testing::internal::GetCapturedStdout();
    }

    void expectAnswered() {
        send(requestFrame(0x02, kReadRequest));
        Bytes got = readBytes(line, 18);
        ASSERT_EQ(18u, got.size());
        EXPECT_EQ(kSerialAck, got[0]);
        frameworkTestClockAdvance(100);
    }
};

TEST_F(SerialBaudRateSearch, StartsAt115200AndFollowsAMasterAt57600) {
    settings(57600, 0, 0, 2, 2);
    EXPECT_EQ(static_cast<speed_t>(B115200), lastSpeed());
    std::string text = burst({0x98, 0xE6, 0x12, 0x34, 0x56});
    EXPECT_EQ(static_cast<speed_t>(B57600), lastSpeed());
    EXPECT_NE(std::string::npos,
              text.find("CSerialLinkLayer: statechart [opened ServiceIFC as RS232, baudRate(flex)=57600:8N1, "
                        "slaveAddress=0x2]"))
        << text;
    expectAnswered();
    // the rate found stays across frames
    EXPECT_EQ(static_cast<speed_t>(B57600), lastSpeed());
}

TEST_F(SerialBaudRateSearch, FourZeroBytesPointTo9600) {
    settings(115200, 0, 1, 3, 4);
    std::string text = burst({0x00, 0x00, 0x00, 0x00, 0x7F});
    EXPECT_EQ(static_cast<speed_t>(B9600), lastSpeed());
    EXPECT_NE(std::string::npos, text.find("[opened ServiceIFC as RS485, baudRate(flex)=9600:8N1, slaveAddress=0x3]"))
        << text;
    termios passed{};
    ASSERT_EQ(1, simSerialLastSettings(0, &passed));
    EXPECT_NE(0u, passed.c_cflag & kTtyRs485Flag);
}

TEST_F(SerialBaudRateSearch, AtFiftySevenSixZeroBytesThenE0PointTo9600) {
    settings(115200, 0, 0, 2, 2);
    burst({0x98, 0xE6});
    ASSERT_EQ(static_cast<speed_t>(B57600), lastSpeed());
    burst({0x00, 0xE0, 0xE0, 0xE0});
    EXPECT_EQ(static_cast<speed_t>(B9600), lastSpeed());
}

TEST_F(SerialBaudRateSearch, PatternsTooShortOrBrokenDoNotSwitch) {
    settings(115200, 0, 0, 2, 2);
    const unsigned opened = simSerialSetCount(0);
    burst({0x55});              // one stray byte at 115200 is forgiven
    burst({0x55});
    burst({0x98});              // one byte is no 57600 pattern
    EXPECT_EQ(opened, simSerialSetCount(0));
    expectAnswered();           // and resets the count of failed bursts
    burst({0x00, 0x00, 0x00});  // three zero bytes are not enough for 9600
    expectAnswered();
    burst({0x98, 0x11});        // second byte not 0xE6
    EXPECT_EQ(opened, simSerialSetCount(0));
}

// Without patterns every second failed burst moves on:
// 9600 -> 115200 -> 57600 -> 115200 -> 9600.
TEST_F(SerialBaudRateSearch, FailedBurstsCycleTheRates) {
    settings(115200, 0, 0, 2, 2);
    burst({0x00, 0x00, 0x00, 0x00});
    ASSERT_EQ(static_cast<speed_t>(B9600), lastSpeed());
    const speed_t cycle[] = {B115200, B57600, B115200, B9600};
    for (speed_t expected : cycle) {
        const unsigned opened = simSerialSetCount(0);
        burst({0x11, 0x22});
        EXPECT_EQ(opened, simSerialSetCount(0)) << "one failed burst changes nothing";
        burst({0x11, 0x22});
        EXPECT_EQ(static_cast<speed_t>(expected), lastSpeed());
    }
}

// A start byte followed by a bad address opens a failed burst without a guess.
TEST_F(SerialBaudRateSearch, AStartByteWithABadAddressCountsAsAFailedBurst) {
    settings(115200, 0, 0, 2, 2);
    burst({0xAA, 0x00, 0x00, 0x00, 0x00});  // zeros after 0xAA point nowhere
    EXPECT_EQ(static_cast<speed_t>(B115200), lastSpeed());
    burst({0xAA, 0x83, 0x11});
    EXPECT_EQ(static_cast<speed_t>(B57600), lastSpeed());
}

TEST_F(SerialBaudRateSearch, AFrameRightAfterABurstIsSwallowed) {
    settings(115200, 0, 0, 2, 2);
    send(cat({{0x11, 0x22}, requestFrame(0x02, kReadRequest)}));
    frameworkTestClockAdvance(kSerialByteTimeoutMs);
    EXPECT_EQ("", hex(readQuiet(line)));
    EXPECT_TRUE(fake.callsOf("read").empty());
}

TEST_F(SerialBaudRateSearch, ASettingsChangeRestartsAt115200) {
    settings(115200, 0, 0, 2, 2);
    burst({0x00, 0x00, 0x00, 0x00});
    ASSERT_EQ(static_cast<speed_t>(B9600), lastSpeed());
    settings(115200, 0, 1, 2, 2);
    EXPECT_EQ(static_cast<speed_t>(B115200), lastSpeed());
    // and a change to a fixed rate takes effect at once
    settings(38400, 1, 0, 2, 2);
    EXPECT_EQ(static_cast<speed_t>(B38400), lastSpeed());
    const unsigned opened = simSerialSetCount(0);
    burst({0x00, 0x00, 0x00, 0x00});
    EXPECT_EQ(opened, simSerialSetCount(0));
}

}  // namespace
