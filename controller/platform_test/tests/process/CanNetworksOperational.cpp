// ctrl_platform's two CAN testers on the board with a hub on each line.
// Without the slave assignment files both testers print their texts and
// settings in their order, both lines' managers announce 'initialized', and
// each line's load is asked for again with pauses that grow instead of a
// request every 50 or 100 ms. With the board files and the simulated slaves
// both networks go through 'initialized', 'configured' and 'booted' to
// 'started', each master boots at its own node id, a value a slave sends
// lands in its parameter, the signal generator's values reach both slaves
// each tick, and the parameter bound to a slave object is read at 'booted'.

#include <signal.h>

#include <chrono>
#include <filesystem>
#include <string>

#include "PlatformProcessFixture.h"
#include "interfaces/ServiceProtocol.h"
#include "testsupport/TimeScale.h"

namespace {

using namespace platformprocess;

constexpr int kCanNetWaitMs = 20000;
constexpr int kCanNetStartedWaitMs = 60000;
// The slave object 0x5000 behind GeneratorState (1003, read at 'booted'),
// set on the slave before the program starts.
constexpr unsigned kCanNetSlaveState = 4660;
constexpr std::uint16_t kCanNetParamGeneratorState = 1003;
constexpr std::uint16_t kCanNetParamDspMasterStatus = 2005;  // A580/01, the slave's 0x2580/01
constexpr unsigned kCanNetSentStatus = 4321;
constexpr long long kCanNetStatusMapping = 0x25800110;  // 0x2580 sub 1, 16 bits

// One value read over the service port (low byte first); -1 when the read failed.
long long canNetRead(int fd, std::uint16_t index) {
    const Bytes answer = serviceExchange(fd, {0x00, SERVICE_READ_PARAMETERS, static_cast<std::uint8_t>(index & 0xFF),
                                              static_cast<std::uint8_t>(index >> 8), 1, kServiceFlagNoValue});
    // service, index (2), subindex, result, type, value
    if (answer.size() < 7 || answer[4] != 0) {
        return -1;
    }
    long long value = 0;
    for (std::size_t i = answer.size(); i > 6; --i) {
        value = value << 8 | answer[i - 1];
    }
    return value;
}

std::size_t canNetCount(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

class CanNetworksOperational : public PlatformProcessTest {
protected:
    // Reads the program's output until the text appears count times.
    bool waitForCount(const std::string& part, std::size_t count, long ms) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(ms));
        while (canNetCount(program->text(), part) < count) {
            if (std::chrono::steady_clock::now() >= end) {
                return false;
            }
            program->waitForOutput(part + "\x01", 100);  // reads whatever comes within 100 ms
        }
        return true;
    }
};

TEST_F(CanNetworksOperational, WithoutTheAssignmentFilesTheLoadIsAskedForWithGrowingPauses) {
    startLines();
    startProgram();
    // the first refusal of each line: 'initialized' announced again
    ASSERT_TRUE(waitForCount("SystemCAN Network: 'initialized'", 4, kCanNetWaitMs)) << program->text();
    const char* const inOrder[] = {
        "=== CSystemCANTester_Init ===\n",
        "+++ CTesterFactory: CANopen -> new settings, BaudrateIndex = 2, NodeId = 1 +++\n",
        "=== CModuleCANTester_Init ===\n",
        "+++ CTesterFactory: CANopen -> new settings, BaudrateIndex = 2, NodeId = 7 +++\n",
        "SystemCAN Network: 'initialized'\n",
    };
    std::size_t at = 0;
    for (const char* part : inOrder) {
        const std::size_t found = program->text().find(part, at);
        ASSERT_NE(std::string::npos, found) << "'" << part << "' after position " << at << " in\n" << program->text();
        at = found;
    }
    const std::size_t first = canNetCount(program->text(), "SystemCAN Network: 'initialized'");
    // 6 s more: a request every 50 ms (line 1) and 100 ms (line 2) would
    // announce about 180 more; with growing pauses it is a few per line
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (std::chrono::steady_clock::now() < until) {
        program->waitForOutput("\x01", 200);
    }
    const std::size_t more = canNetCount(program->text(), "SystemCAN Network: 'initialized'") - first;
    EXPECT_GE(more, 2u) << "the loads are asked for again";
    EXPECT_LE(more, 24u) << program->text();
    EXPECT_EQ(0u, canNetCount(program->text(), "'configured'"));
    EXPECT_EQ(0, program->endWith(SIGTERM));
}

TEST_F(CanNetworksOperational, WithTheBoardFilesBothNetworksAreStartedAndCarryTheirValues) {
    startBoardLines();
    ASSERT_EQ(0u, slaveCommand(0, "set 2 0x5000 0 " + std::to_string(kCanNetSlaveState)).rfind("ok", 0));
    startProgram();
    ASSERT_TRUE(waitForCount("SystemCAN Network: 'started'", 2, kCanNetStartedWaitMs))
        << program->text() << lines.sdoLogTails();
    const std::string text = program->text();
    // each line announced its steps in order; the two lines' texts interleave
    const char* const inOrder[] = {
        "=== CSystemCANTester_Init ===\n",
        "+++ CTesterFactory: CANopen -> new settings, BaudrateIndex = 2, NodeId = 1 +++\n",
        "=== CModuleCANTester_Init ===\n",
        "+++ CTesterFactory: CANopen -> new settings, BaudrateIndex = 2, NodeId = 7 +++\n",
        "SystemCAN Network: 'initialized'\n",
    };
    std::size_t at = 0;
    for (const char* part : inOrder) {
        const std::size_t found = text.find(part, at);
        ASSERT_NE(std::string::npos, found) << "'" << part << "' after position " << at << " in\n" << text;
        at = found;
    }
    for (const char* state : {"'initialized'", "'configured'", "'booted'"}) {
        EXPECT_GE(canNetCount(text, std::string("SystemCAN Network: ") + state), 2u) << state;
    }
    const std::size_t secondStarted = text.rfind("SystemCAN Network: 'started'");
    EXPECT_LT(text.find("SystemCAN Network: 'booted'"), secondStarted);

    // each master's boot-up at its own node id, as canline dump shows it
    for (std::size_t i = 0; i < std::size(kLines); ++i) {
        bool bootUp = false;
        SimCanFrame frame{};
        while (!bootUp && SimCanEndpoint_receive(lines.watchers[i], &frame, 0) == 1) {
            bootUp = frame.id == kBootUpBase + static_cast<std::uint32_t>(kLines[i].controllerNode) &&
                     frame.dlc == 1 && frame.data[0] == 0;
        }
        EXPECT_TRUE(bootUp) << kLines[i].name;
    }

    waitForPorts();
    const int fd = connectTo(servicePort);
    ASSERT_GE(fd, 0);
    // the parameter bound to the slave's object, read at 'booted'
    EXPECT_EQ(static_cast<long long>(kCanNetSlaveState), canNetRead(fd, kCanNetParamGeneratorState));
    // a value the slave sends lands in its parameter: the transmit PDO that
    // the manager mapped onto the slave's 0x2580/01 sends it
    const int pdo = lines.transmitPdoMapping(0, kLines[0].slaveNode, kCanNetStatusMapping);
    ASSERT_NE(0, pdo) << "no transmit PDO of node 2 maps 0x2580/01";
    ASSERT_EQ(0u, slaveCommand(0, "set 2 0x2580 1 " + std::to_string(kCanNetSentStatus)).rfind("ok", 0));
    ASSERT_EQ(0u, slaveCommand(0, "tpdo 2 " + std::to_string(pdo)).rfind("ok", 0));
    long long status = -1;
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(5000));
    while ((status = canNetRead(fd, kCanNetParamDspMasterStatus)) != kCanNetSentStatus &&
           std::chrono::steady_clock::now() < until) {
        program->waitForOutput("\x01", 50);
    }
    EXPECT_EQ(static_cast<long long>(kCanNetSentStatus), status);
    close(fd);

    // the signal generator's counter (SOP_LED_CTRL, SOP_LED_CTRL2) reaches
    // both slaves' object 0x2040/1 (a transmit PDO of the master goes out
    // once the network is started, at the next tick) and moves on with the
    // ticks
    const std::string gets[] = {"get 2 0x2040 1", "get 10 0x2040 1"};
    for (std::size_t i = 0; i < 2; ++i) {
        long long values[2] = {0, 0};
        for (long long& value : values) {
            const auto tickEnd = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(5000));
            const long long before = values[0];
            while ((value = PlatformCanLines::slaveValue(slaveCommand(i, gets[i]))) == before &&
                   std::chrono::steady_clock::now() < tickEnd) {
                program->waitForOutput("\x01", 100);
            }
        }
        EXPECT_GT(values[0], 0) << kLines[i].name;
        EXPECT_NE(values[1], values[0]) << kLines[i].name;
    }
    EXPECT_EQ(0, program->endWith(SIGTERM));
}

TEST_F(CanNetworksOperational, AfterAFailedLoadTheFilesThatAppearAreLoadedAndBothNetworksStart) {
    startBoardLines();
    const std::string config = board + "/opt/ZQ/prog/config/";
    const std::string hidden = folder + "/";
    for (const char* name : {"network.xml", "network2.xml"}) {
        std::filesystem::rename(config + name, hidden + name);
    }
    startProgram();
    // each line's first load refused: 'initialized' announced again
    ASSERT_TRUE(waitForCount("SystemCAN Network: 'initialized'", 4, kCanNetWaitMs)) << program->text();
    for (const char* name : {"network.xml", "network2.xml"}) {
        std::filesystem::rename(hidden + name, config + name);
    }
    ASSERT_TRUE(waitForCount("SystemCAN Network: 'started'", 2, kCanNetStartedWaitMs))
        << program->text() << lines.sdoLogTails();
    EXPECT_EQ(0, program->endWith(SIGTERM));
}

// The slave of line 1 absent: its configuration is refused and asked for
// again with growing pauses, while line 2 is started all the same.
TEST_F(CanNetworksOperational, WithTheSlaveOfLineOneAbsentItsConfigurationIsRefusedAndLineTwoStarts) {
    startBoardLines(0);
    startProgram();
    ASSERT_TRUE(waitForCount("SystemCAN Network: 'started'", 1, kCanNetStartedWaitMs))
        << program->text() << lines.sdoLogTails();
    // line 1's first refusal: 'configured' announced a third time (the
    // not-executed texts go to standard error)
    ASSERT_TRUE(waitForCount("SystemCAN Network: 'configured'", 3, kCanNetStartedWaitMs)) << program->text();
    const std::size_t first = canNetCount(program->text(), "SystemCAN Network: 'configured'");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(6);
    while (std::chrono::steady_clock::now() < until) {
        program->waitForOutput("\x01", 200);
    }
    const std::string text = program->text();
    // a refused configuration is announced as 'configured' again; with
    // growing pauses a few in 6 s, not one every 50 ms
    const std::size_t more = canNetCount(text, "SystemCAN Network: 'configured'") - first;
    EXPECT_LE(more, 12u) << text;
    EXPECT_EQ(1u, canNetCount(text, "SystemCAN Network: 'started'")) << text;
    EXPECT_EQ(1u, canNetCount(text, "SystemCAN Network: 'booted'")) << text;
    EXPECT_EQ(0, program->endWith(SIGTERM));
}

}  // namespace
