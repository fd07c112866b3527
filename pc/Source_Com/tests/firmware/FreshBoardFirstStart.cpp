// The road of scripts/run.sh without the PC window: scripts/start_generator.sh
// (what run.sh starts after building) on a fresh board root with free ports.
// The board is set up as a new generator leaves the factory, then started;
// once the system is ready its pending list is empty and the output has no
// error line. A fault caused afterwards still shows in the list.
#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Com/ComParameterIndices.h"

#include "PatientExchange.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TimeScale.h"

#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <chrono>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

// 5110: system state, 3 once ready.
constexpr int kFreshBoardSystemStatus = 5110;
constexpr quint8 kFreshBoardSystemReady = 3;
// 409: the supervision time of the connection in control, ms.
constexpr quint16 kFreshBoardShortSupervisionMs = 200;
// The supervision alarm of an interface.
constexpr int kFreshBoardSupervisionAlarm = 61313;

// The device's pending messages ("" when it reports none, as its status
// says); "read failed" when they cannot be read.
std::string freshBoardPending(CComAsipEthernetMaster& master)
{
    CComGeneratorStatus status;
    if (!comIsSuccess(master.readGeneratorStatus(&status)))
        return "read failed";
    CComMessageList list;
    if (status.getStatusBit6() && !comIsSuccess(master.readPendingMessages(4, &list)))
        return "read failed";
    std::string text;
    for (int i = 0; i < list.count(); ++i) {
        const CComMessage message = list.getMessage(unsigned(i));
        text += std::to_string(message.getMessageId()) + "/" + std::to_string(message.getAdditionalInfo()) + " ";
    }
    return text;
}

TEST(FreshBoardFirstStart, FactorySetUpBoardStartsWithoutPendingMessagesOrErrorLines)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string root = folder.filePath("board").toStdString();
    ChildProcess script({"/usr/bin/env", "-u", "DISPLAY", "-u", "WAYLAND_DISPLAY", "KM_BUILD_DIR=" KM_BUILD_DIR_PATH,
                         "KM09_BOARD_ROOT=" + root, "KM09_RUN_DIR=" + folder.filePath("run").toStdString(),
                         "KM09_SERVICE_PORT=0", "KM09_CUSTOMER_PORT=0",
                         "KM09_SDO_TIMEOUT_MS=" + std::to_string(scaledMs(2000)),
                         KM_SOURCE_DIR "/scripts/start_generator.sh"},
                        false, true);
    ASSERT_TRUE(script.started());
    std::vector<std::string> lines;
    std::vector<std::string> errorLines;
    const std::regex errorLine("error", std::regex::icase);
    const std::regex portLine("^CEthernetServiceHandler: listening on port ([0-9]+)$");
    // Lines until the port of the service interface (the set-up's own start
    // writes into its log file) and then until the system is ready.
    auto readUntil = [&](const std::regex& wanted, std::smatch* match, int timeoutMs) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        std::string line;
        while (std::chrono::steady_clock::now() < end) {
            if (!script.readLine(&line, 1000))
                continue;
            lines.push_back(line);
            if (std::regex_search(line, errorLine))
                errorLines.push_back(line);
            if (std::regex_search(lines.back(), *match, wanted))
                return true;
        }
        return false;
    };
    auto allLines = [&] {
        std::string text;
        for (const std::string& line : lines)
            text += line + "\n";
        return text;
    };
    std::smatch port;
    ASSERT_TRUE(readUntil(portLine, &port, int(scaledMs(120000)))) << allLines();
    const int servicePort = std::stoi(port[1].str());
    std::smatch ready;
    ASSERT_TRUE(readUntil(std::regex("CQR77Application: system ready"), &ready, int(scaledMs(60000)))) << allLines();

    CComAsipEthernetMaster master;
    master.setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", servicePort));
    givePatientExchangeTimeouts(&master);
    ASSERT_EQ(master.connectToDevice(), TOOL_ERROR_COM_NONE);
    CComParamVal state;
    ASSERT_EQ(master.readParameter(CComParamDef(kFreshBoardSystemStatus, 1, CComVariant::uint8), &state),
              TOOL_ERROR_COM_NONE);
    EXPECT_EQ(state.getValue().toUint8(), kFreshBoardSystemReady);
    EXPECT_EQ(freshBoardPending(master), "");
    EXPECT_TRUE(errorLines.empty()) << allLines();

    // A real fault still shows: the connection in control falls silent for
    // longer than its supervision time.
    ASSERT_EQ(master.takeControl(), TOOL_ERROR_COM_NONE);
    ASSERT_EQ(master.writeParameter(CComParamVal(kParamSupervisionTime, 1,
                                                 CComVariant(quint32(kFreshBoardShortSupervisionMs), CComVariant::uint16), 0)),
              TOOL_ERROR_COM_NONE);
    std::this_thread::sleep_for(std::chrono::milliseconds(scaledMs(4 * kFreshBoardShortSupervisionMs)));
    CComAsipEthernetMaster watcher;
    watcher.setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", servicePort));
    givePatientExchangeTimeouts(&watcher);
    ASSERT_EQ(watcher.connectToDevice(), TOOL_ERROR_COM_NONE);
    bool alarm = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(10000));
    while (!alarm && std::chrono::steady_clock::now() < end) {
        alarm = freshBoardPending(watcher).find(std::to_string(kFreshBoardSupervisionAlarm)) != std::string::npos;
    }
    EXPECT_TRUE(alarm);
    watcher.disconnectFromDevice();
    master.disconnectFromDevice();

    // SIGTERM ends the script (status 0) with the firmware and the simulators.
    kill(script.pid(), SIGTERM);
    EXPECT_EQ(script.wait(30000), 0);
}

} // namespace
