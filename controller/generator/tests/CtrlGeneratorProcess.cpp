#include <gtest/gtest.h>

#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "generator/GeneratorParameterDictionary.h"
#include "model/ParameterManagerDefs.h"
#include "sim/SimCanLine.h"
#include "sim/SimPcf8575.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/SimTestRoot.h"
#include "testsupport/TestBoardRoot.h"
#include "testsupport/TimeScale.h"

namespace {

namespace fs = std::filesystem;

// The program is up once its service port is bound.
const char kServing[] = "CEthernetServiceHandler: listening on port ";

using GeneratorProcess = CtrlGeneratorProcess;

class CtrlGenerator : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testMakeTempFolder("km09-generator");
        ASSERT_FALSE(pattern.empty());
        root = pattern;
    }
    void TearDown() override {
        std::error_code ec;
        fs::remove_all(root, ec);
    }
    std::string root;
};

TEST_F(CtrlGenerator, StartsOnTheBoardAndEndsCleanlyOnSigtermAndSigint) {
    struct Case {
        int signalNumber;
        std::string message;
    };
    const Case cases[] = {
        {SIGTERM, "OSignalHandler_signalHandler: SIGTERM/SIGINT (15) received!!!\n"},
        {SIGINT, "OSignalHandler_signalHandler: SIGTERM/SIGINT (2) received!!!\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.signalNumber);
        GeneratorProcess program({"--root", root, "--service-port", "0", "--customer-port", "0"}, {});
        ASSERT_TRUE(program.started());
        ASSERT_TRUE(program.waitForOutput(kServing)) << program.text();
        ASSERT_TRUE(program.waitUntilCatching(c.signalNumber));
        EXPECT_EQ(program.text().find("killCallback"), std::string::npos) << "the kill callback is registered";
        auto start = std::chrono::steady_clock::now();
        EXPECT_EQ(program.endWith(c.signalNumber), 0);
        double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        // The orderly stop and the handler's second of grace, within 2 s.
        EXPECT_LT(seconds, 2.0 * testTimeScale());
        const std::size_t received = program.text().find(c.message);
        EXPECT_NE(received, std::string::npos) << program.text();
        EXPECT_EQ(program.text().find("unable to call killCallbackFkt"), std::string::npos) << program.text();
    }
    EXPECT_TRUE(fs::is_directory(root + "/opt/ZQ/prog/param/flash"));
    EXPECT_TRUE(fs::exists(root + "/sys/bus/i2c/devices/0-0050/eeprom"));
}

// Reads a board file of the program's board root; empty when missing.
std::string boardText(const std::string& root, const std::string& boardPath) {
    std::ifstream in(root + boardPath);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    return text;
}

// The stand-in root brings the platform services up through the system
// start-up object (parameter manager, interface manager, error handler,
// logging manager, software watchdog, software updater, factory reset,
// operating-hour counter), then the RF-on time counter and the signal
// outputs; SIGTERM stops the program in order.
TEST_F(CtrlGenerator, StartsThePlatformServicesAndEndsCleanlyOnSigterm) {
    GeneratorProcess program({"--root", root, "--service-port", "0", "--customer-port", "0"}, {});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.waitForOutput("CSoftwareWatchdog: statechart [watchdog registered to adapter -> monitor system]"))
        << program.text();
    ASSERT_TRUE(program.waitUntilCatching(SIGTERM));
    // The event history holds "controller started" (header and one entry),
    // the error history the first reports (among them the identity alarm of
    // the blank external EEPROM); both status outputs are driven at their
    // resting level.
    const std::string log = root + "/opt/ZQ/prog/log/";
    bool up = false;
    for (int waited = 0; waited < 10000 && !up; ++waited) {
        std::error_code ec;
        up = fs::file_size(log + "EventHistory.log", ec) >= 44 && fs::file_size(log + "ErrorHistory.log", ec) >= 48 &&
             boardText(root, "/sys/class/gpio/gpio252/direction").rfind("in", 0) != 0 &&
             boardText(root, "/sys/class/gpio/gpio250/direction").rfind("in", 0) != 0 &&
             boardText(root, "/sys/class/gpio/gpio252/value").rfind("1", 0) == 0;
        if (!up) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_TRUE(up) << "histories written and status outputs driven";
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(program.endWith(SIGTERM), 0);
    EXPECT_LT(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count(), 2.0 * testTimeScale());
    EXPECT_NE(program.text().find("OSignalHandler_signalHandler: SIGTERM/SIGINT (15) received!!!\n"),
              std::string::npos)
        << program.text();
}

TEST_F(CtrlGenerator, TakesTheBoardRootFromTheEnvironment) {
    GeneratorProcess program({"--service-port", "0", "--customer-port", "0"}, {"KM09_BOARD_ROOT=" + root});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.waitForOutput(kServing)) << program.text();
    ASSERT_TRUE(program.waitUntilCatching(SIGTERM));
    EXPECT_EQ(program.endWith(SIGTERM), 0);
    EXPECT_TRUE(fs::exists(root + "/dev/rtc"));
}

TEST_F(CtrlGenerator, RefusesUnknownArguments) {
    GeneratorProcess program({"--reboot-host"}, {"KM09_BOARD_ROOT=" + root});
    ASSERT_TRUE(program.started());
    EXPECT_EQ(program.endWith(0), 2);  // no signal: it ends by itself
    EXPECT_FALSE(fs::exists(root + "/dev"));
}

TEST_F(CtrlGenerator, RefusesPortOptionsWithoutAValidPort) {
    const std::vector<std::vector<std::string>> cases = {
        {"--service-port"},          {"--customer-port"},          {"--service-port", "65536"},
        {"--customer-port", "-1"},   {"--service-port", "60001x"}, {"--customer-port="},
        {"--service-port", ""},      {"--service-port", "0x10"},
    };
    for (const std::vector<std::string>& arguments : cases) {
        SCOPED_TRACE(arguments.back());
        GeneratorProcess program(arguments, {"KM09_BOARD_ROOT=" + root});
        ASSERT_TRUE(program.started());
        EXPECT_EQ(program.endWith(0), 2);
        EXPECT_FALSE(fs::exists(root + "/dev"));
    }
}

// The program builds its whole dictionary on its CAN line without dropping
// a row; only a table short of the full count would leave the warning that
// the dictionary is incomplete in the error history.
TEST_F(CtrlGenerator, BuildsItsWholeDictionaryWithoutDroppingARow) {
    GeneratorProcess program({"--root", root, "--service-port", "0", "--customer-port", "0"}, {});
    ASSERT_TRUE(program.started());
    ASSERT_TRUE(program.waitForOutput("CSoftwareWatchdog: statechart [watchdog registered to adapter -> monitor system]"))
        << program.text();
    ASSERT_TRUE(program.waitUntilCatching(SIGTERM));
    // error record: seconds, microseconds, class, number, value, source (big-endian)
    const std::uint32_t number = kErrorDictionaryIncomplete;
    const std::string warning = {0, 0, 0, 0, 0, 0, static_cast<char>(number >> 8), static_cast<char>(number & 0xFF),
                                 0, 0, 0, 0, 0, 0, 0, 0};
    const bool incomplete = GeneratorParameterDictionary_table().count < kGeneratorDictionaryEntries;
    bool reported = false;
    for (int waited = 0; waited < 5000 && incomplete && !reported; ++waited) {
        reported = boardText(root, "/opt/ZQ/prog/log/ErrorHistory.log").find(warning) != std::string::npos;
        if (!reported) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    }
    EXPECT_EQ(incomplete, reported);
    EXPECT_EQ(program.endWith(SIGTERM), 0);
    EXPECT_EQ(program.text().find("CParameterDictionary: Error"), std::string::npos) << program.text();
}

// The program brings up CAN line 1 by itself: the controller boots as node 1
// (boot-up 0x701) at the bit rate of the system CAN bit-rate switch.
TEST(CtrlGeneratorCanLine, ComesUpAsNode1AtTheBitRateOfTheSwitch) {
    struct Case {
        unsigned position;
        std::uint32_t bitRate;
    };
    const Case cases[] = {{0, 125000}, {2, 500000}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "switch position " << c.position);
        SimTestRoot board;
        TestBoardRoot::writeFile(kSimPcf8575ReadPath,
                                 std::to_string(simPcf8575PortForSwitches(1, 0, c.position)) + "\n");
        std::string error;
        SimCanHub* hub = SimCanHub_start("can0", -1, c.bitRate, &error);
        ASSERT_NE(hub, nullptr) << error;
        SimCanEndpoint* peer = SimCanEndpoint_open("can0", "peer");
        ASSERT_NE(peer, nullptr);
        SimCanEndpoint_setBitRate(peer, c.bitRate);
        SimCanEndpoint_setStarted(peer, 1);
        {
            GeneratorProcess program({"--root", board.dir(), "--service-port", "0", "--customer-port", "0"}, {});
            ASSERT_TRUE(program.started());
            bool bootUp = false;
            const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(8000));
            SimCanFrame frame{};
            while (!bootUp && std::chrono::steady_clock::now() < end) {
                bootUp = SimCanEndpoint_receive(peer, &frame, 100) == 1 && frame.id == 0x701 && frame.dlc == 1 &&
                         frame.data[0] == 0;
            }
            EXPECT_TRUE(bootUp) << program.text();
            ASSERT_TRUE(program.waitUntilCatching(SIGTERM));
            EXPECT_EQ(program.endWith(SIGTERM), 0);
        }
        SimCanEndpoint_close(peer);
        SimCanHub_stop(hub);
    }
}

}  // namespace
