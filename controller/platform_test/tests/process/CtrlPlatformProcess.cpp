// ctrl_platform as it runs on the board: both CAN lines up with the
// controller's node ids, both TCP ports accepting, the identity that the
// test application publishes read over the service port, and the end on
// SIGTERM and SIGINT with the closing texts in their order, status 0 and
// the program's two one-second waits.

#include <signal.h>

#include <chrono>
#include <cstring>
#include <map>
#include <regex>

#include "PlatformProcessFixture.h"
#include "platform_test/testapp/CTestApplication.h"
#include "testsupport/TimeScale.h"

namespace {

using namespace platformprocess;

constexpr std::uint8_t kServiceRead = 1;
constexpr int kLineWaitMs = 15000;

// A read of index.subindex: the answer item after the service number.
Bytes readItem(int fd, std::uint16_t index, std::uint8_t subindex) {
    const Bytes answer = serviceExchange(fd, {0x00, kServiceRead, static_cast<std::uint8_t>(index & 0xFF),
                                              static_cast<std::uint8_t>(index >> 8), subindex, 0xFF});
    return answer.size() < 2 ? Bytes() : Bytes(answer.begin() + 1, answer.end());
}

// An UNSIGNED32 or INTEGER32 read's value (low byte first on the wire); -1
// when the read failed.
long long read32(int fd, std::uint16_t index) {
    const Bytes item = readItem(fd, index, 1);
    // index (2), subindex, result, type, value (4)
    if (item.size() != 9 || item[3] != 0) {
        return -1;
    }
    return static_cast<long long>(item[5] | (item[6] << 8) | (item[7] << 16) | (static_cast<std::uint32_t>(item[8]) << 24));
}

class CtrlPlatformProcess : public PlatformProcessTest {};

TEST_F(CtrlPlatformProcess, BringsUpBothLinesBothPortsAndItsIdentity) {
    startLines();
    startProgram();
    waitForPorts();

    // the controller's boot-up on each line, as its CAN tester set the line
    for (std::size_t i = 0; i < lines.watchers.size(); ++i) {
        SCOPED_TRACE(kLines[i].name);
        bool bootUp = false;
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kLineWaitMs);
        while (!bootUp && std::chrono::steady_clock::now() < end) {
            SimCanFrame frame{};
            if (SimCanEndpoint_receive(lines.watchers[i], &frame, 100) == 1) {
                bootUp = frame.id == kBootUpBase + static_cast<std::uint32_t>(kLines[i].controllerNode) &&
                         frame.dlc == 1 && frame.data[0] == 0;
            }
        }
        EXPECT_TRUE(bootUp) << program->text();
    }

    const int customer = connectTo(customerPort);
    EXPECT_GE(customer, 0);
    if (customer >= 0) {
        close(customer);
    }
    const int service = connectTo(servicePort);
    ASSERT_GE(service, 0);
    EXPECT_EQ(static_cast<long long>(kTestAppSoftwareVersion), read32(service, kTestAppParamSoftwareVersion));
    EXPECT_EQ(static_cast<long long>(kTestAppBuildNumber), read32(service, kTestAppParamBuildNumber));
    EXPECT_EQ(static_cast<long long>(kTestAppDeviceIdentification), read32(service, kTestAppParamDeviceIdentification));
    // 396 as the bytes 1, 2, 3, 4 from the most significant one
    const Bytes version = readItem(service, kTestAppParamSoftwareVersion, 1);
    ASSERT_EQ(9u, version.size());
    EXPECT_EQ((Bytes{0x04, 0x03, 0x02, 0x01}), Bytes(version.begin() + 5, version.end())) << "low byte first on the wire";
    // the build stamp in place of the dictionary's default: a text value
    const Bytes stamp = readItem(service, kTestAppParamBuildDate, 1);
    ASSERT_GE(stamp.size(), 6u);
    EXPECT_EQ(0, stamp[3]);
    const std::string text(stamp.begin() + 6, stamp.end());
    EXPECT_TRUE(std::regex_match(text, std::regex("[A-Z][a-z]{2} [ 0-9][0-9] [0-9]{4} [0-9]{2}:[0-9]{2}:[0-9]{2}")))
        << text;
    close(service);
    EXPECT_EQ(0, program->endWith(SIGTERM));
}

// The closing texts in their order.
const char* const kClosingTexts[] = {
    "received!!!\n",
    "\n\nReceived SIGTERM\n",
    "CLoggingManager: signalVuvudFail()",
    "CSoftwareWatchdog: deactivateWatchdog() [try to stop watchdog]",
    "\n\nReceived SIGTERM in Application\n\n",
    "\n\nExiting SIGTERM in Application \n\n",
    "\n\nReceived SIGTERM\n",
};

class CtrlPlatformEnd : public PlatformProcessTest, public ::testing::WithParamInterface<int> {};

TEST_P(CtrlPlatformEnd, PrintsTheClosingTextsInOrderAndEndsWithStatusZeroAfterTwoSeconds) {
    const int signalNumber = GetParam();
    startProgram();
    waitForPorts();
    ASSERT_TRUE(program->waitUntilCatching(signalNumber));
    const auto sent = std::chrono::steady_clock::now();
    EXPECT_EQ(0, program->endWith(signalNumber));
    const auto tookMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - sent).count();
    // one second in the start-up object's call-back, one in the handler
    EXPECT_GE(tookMs, 1900);
    EXPECT_LT(tookMs, 2000 + 2000 * testTimeScale());

    const std::string& text = program->text();
    const std::string first = "OSignalHandler_signalHandler: SIGTERM/SIGINT (" + std::to_string(signalNumber) + ")";
    std::size_t at = text.find(first);
    ASSERT_NE(std::string::npos, at) << text;
    for (const char* closing : kClosingTexts) {
        const std::size_t next = text.find(closing, at);
        ASSERT_NE(std::string::npos, next) << "\"" << closing << "\" after offset " << at << " in\n" << text;
        at = next + std::strlen(closing);
    }
    EXPECT_EQ(std::string::npos, text.find("unable to call killCallbackFkt")) << text;
    // the closed watchdog is not fed any more, and no pass reports it
    const std::string afterSignal = text.substr(text.find(first));
    for (const char* error : {"triggerWatchdog: Error", "CDFile_ioctl: Error", "deactivateWatchdog() ERROR"}) {
        EXPECT_EQ(std::string::npos, afterSignal.find(error)) << error << " at the end:\n" << afterSignal;
    }
}

INSTANTIATE_TEST_SUITE_P(Signals, CtrlPlatformEnd, ::testing::Values(SIGTERM, SIGINT),
                         [](const ::testing::TestParamInfo<int>& info) {
                             return std::string(info.param == SIGTERM ? "SIGTERM" : "SIGINT");
                         });

TEST_F(CtrlPlatformProcess, SigtermDuringTheStartEndsTheProgram) {
    startProgram();
    // as soon as the handler is in place: the services are still coming up
    ASSERT_TRUE(program->waitUntilCatching(SIGTERM));
    EXPECT_EQ(0, program->endWith(SIGTERM)) << program->text();
}

}  // namespace
