// scripts/factory_setup.sh (what scripts/run.sh runs on a fresh board) from
// this build: on a busy host every set-up passes; so it does when the
// firmware leaves a write unanswered, and when the board reboots before
// the firmware's port opens; a board that cannot store its parameters ends
// it with one line naming the cause; a set-up board's histories start empty
// of the set-up's own first start, and a fault after it is recorded.
#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Com/ComParameterIndices.h"

#include "AnswerWithholdingProxy.h"
#include "SetupScriptRun.h"
#include "firmware/PatientExchange.h"
#include "testsupport/CtrlGeneratorProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kFactorySetUpRuns = 20;
// Set-ups that run at once (the test's wall time stays short).
constexpr int kFactorySetUpsAtOnce = 4;
// One set-up's limit: the firmware's start and end, and the set-up's waits.
constexpr int kFactorySetUpLimitMs = 240000;
// The entries of the set-up's own first start: the identity check of the
// application (61501 place 64), the identity record (61308), the clock (60414).
constexpr int kFactorySetUpSoftwareFault = 61501;
constexpr int kFactorySetUpIdentityPlace = 64;
constexpr int kFactorySetUpIdentityMissing = 61308;
constexpr int kFactorySetUpClockImplausible = 60414;
// The supervision alarm of an interface, and the short supervision time
// that raises it.
constexpr int kFactorySetUpSupervisionAlarm = 61313;
constexpr quint16 kFactorySetUpShortSupervisionMs = 200;

std::string factorySetUpMark(const std::string& root) { return root + "/sim/factory-setup"; }

// The firmware's output of the set-up (its log), for the message of a
// failed one.
std::string factorySetUpLog(const std::string& root)
{
    QFile log(QString::fromStdString(root + "/sim/factory-setup.log"));
    if (!log.open(QIODevice::ReadOnly))
        return "(no firmware output)";
    QByteArray text = log.readAll();
    text.replace("\n\n", "\n");
    return "firmware output:\n" + text.toStdString();
}

// A loop that keeps a core busy until the object goes.
class BusyCores
{
public:
    explicit BusyCores(unsigned count)
    {
        for (unsigned i = 0; i < count; ++i) {
            m_threads.emplace_back([this] {
                volatile unsigned long spin = 0;
                while (!m_stop.load(std::memory_order_relaxed))
                    spin = spin + 1;
            });
        }
    }
    ~BusyCores()
    {
        m_stop.store(true);
        for (std::thread& thread : m_threads)
            thread.join();
    }

private:
    std::atomic<bool> m_stop{false};
    std::vector<std::thread> m_threads;
};

std::string historyText(const CComMessageList& list)
{
    std::string text;
    for (int i = 0; i < list.count(); ++i) {
        const CComMessage message = list.getMessage(unsigned(i));
        text += std::to_string(message.getMessageId()) + "/" + std::to_string(message.getAdditionalInfo()) + " ";
    }
    return text;
}

bool historyHolds(const CComMessageList& list, int id, int place = -1)
{
    for (int i = 0; i < list.count(); ++i) {
        const CComMessage message = list.getMessage(unsigned(i));
        if (message.getMessageId() == id && (place < 0 || message.getAdditionalInfo() == place))
            return true;
    }
    return false;
}

TEST(FactorySetUpOfAFreshBoard, TwentyFreshBoardsAreSetUpBesideABusyLoopPerCore)
{
    const unsigned cores = std::max(1u, std::thread::hardware_concurrency());
    const BusyCores busy(cores);
    const auto start = std::chrono::steady_clock::now();
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    std::vector<std::string> roots;
    for (int n = 0; n < kFactorySetUpRuns; ++n) {
        folders.push_back(std::make_unique<QTemporaryDir>());
        ASSERT_TRUE(folders.back()->isValid());
        roots.push_back(folders.back()->filePath("board").toStdString());
    }
    // a few set-ups at once, each with the board's syncs as a user's board has them
    std::vector<SetupScriptRun> runs(kFactorySetUpRuns);
    for (int first = 0; first < kFactorySetUpRuns; first += kFactorySetUpsAtOnce) {
        std::vector<std::thread> setUps;
        for (int n = first; n < std::min(first + kFactorySetUpsAtOnce, kFactorySetUpRuns); ++n) {
            setUps.emplace_back([&, n] {
                runs[std::size_t(n)] = runSetupScript(
                    setupScriptCommand("factory_setup.sh", roots[std::size_t(n)], {"KM09_BOARD_SYNC=1"}),
                    kFactorySetUpLimitMs);
            });
        }
        for (std::thread& setUp : setUps)
            setUp.join();
    }
    int passed = 0;
    for (int n = 0; n < kFactorySetUpRuns; ++n) {
        const SetupScriptRun& run = runs[std::size_t(n)];
        EXPECT_EQ(run.status, 0) << "set-up " << n + 1 << ":\n" << run.text() << factorySetUpLog(roots[std::size_t(n)]);
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(factorySetUpMark(roots[std::size_t(n)])))) << run.text();
        passed += run.status == 0;
    }
    const auto seconds = std::chrono::duration_cast<std::chrono::seconds>(std::chrono::steady_clock::now() - start);
    std::printf("%d of %d set-ups passed beside %u busy loops in %lld s\n", passed, kFactorySetUpRuns, cores,
                static_cast<long long>(seconds.count()));
    EXPECT_EQ(passed, kFactorySetUpRuns);
}

// A board of its own with the firmware started on it as the set-up
// script starts it (free ports, the log-on constants, the last start good).
struct FactorySetUpBoard {
    QTemporaryDir folder;
    std::string root = folder.filePath("board").toStdString();
    std::unique_ptr<CtrlGeneratorProcess> firmware;

    bool start()
    {
        const QString config = QString::fromStdString(root + "/opt/ZQ/prog/config");
        const QString codes = config + "/AccessCode.conf";
        if (!folder.isValid() || !QDir().mkpath(config) ||
            !QFile::copy(KM_SOURCE_DIR "/controller/interfaces/config/AccessCode.conf", codes) ||
            !QFile::setPermissions(codes, QFile::ReadOwner | QFile::WriteOwner))
            return false;
        firmware = std::make_unique<CtrlGeneratorProcess>(
            std::vector<std::string>{"--root", root, "--service-port", "0", "--customer-port", "0"},
            std::vector<std::string>{"KM09STARTUPRESULT=0"});
        return firmware->started() && firmware->servicePort() != 0;
    }
};

// The identity of generator-config --identity: device type, product code, hardware version.
std::vector<std::string> factorySetUpIdentity()
{
    ChildProcess config({KM_BUILD_DIR_PATH "/controller/generator/generator-config", "--identity"});
    std::string line;
    if (!config.started() || !config.readLine(&line, int(scaledMs(10000))) || config.wait(10000) != 0)
        return {};
    std::vector<std::string> numbers;
    std::istringstream words(line);
    for (std::string word; words >> word;)
        numbers.push_back(word);
    return numbers;
}

// A write of the set-up whose answer the firmware does not send.
struct FactorySetUpUnansweredWrite {
    const char* step;
    int index;
};

// The set-up tool (what scripts/factory_setup.sh runs once the firmware's
// port is open) against a firmware that carries out one chosen write of the
// set-up but does not answer it, as when it took longer than its answer
// limit (900 ms) on a busy host: the tool follows the unanswered write with
// a check of its outcome, and the set-up passes, its values in place.
TEST(FactorySetUpOfAFreshBoard, SetUpPassesWhenTheFirmwareTakesLongerThanItsAnswerLimit)
{
    const FactorySetUpUnansweredWrite writes[] = {{"device type (1)", kParamDeviceTypeZq},
                                                  {"identity record (460)", kParamWriteDeviceId},
                                                  {"clock (337)", kParamSystemTime},
                                                  {"save (452)", kParamSaveParameters}};
    constexpr std::size_t count = sizeof writes / sizeof writes[0];
    const std::vector<std::string> identity = factorySetUpIdentity();
    ASSERT_EQ(identity.size(), 3u);
    const std::string serial = "7";
    // one board per row, all at once (each unanswered write costs the tool its answer wait)
    std::vector<std::unique_ptr<FactorySetUpBoard>> boards;
    std::vector<std::unique_ptr<AnswerWithholdingProxy>> proxies;
    for (const FactorySetUpUnansweredWrite& write : writes) {
        boards.push_back(std::make_unique<FactorySetUpBoard>());
        ASSERT_TRUE(boards.back()->start()) << write.step << ": "
                                            << (boards.back()->firmware ? boards.back()->firmware->text() : "");
        proxies.push_back(std::make_unique<AnswerWithholdingProxy>(boards.back()->firmware->servicePort(), write.index));
        ASSERT_NE(proxies.back()->port(), 0);
    }
    std::vector<SetupScriptRun> runs(count);
    std::vector<std::thread> setUps;
    for (std::size_t n = 0; n < count; ++n) {
        setUps.emplace_back([&, n] {
            runs[n] = runSetupScript(
                {KM_BUILD_DIR_PATH "/pc/Source_Com/generator-factory-setup", "127.0.0.1",
                 std::to_string(proxies[n]->port()), boards[n]->root + "/opt/ZQ/prog/config/AccessCode.conf",
                 identity[0], identity[1], identity[2], serial},
                kFactorySetUpLimitMs);
        });
    }
    for (std::thread& setUp : setUps)
        setUp.join();
    int withheld = 0;
    for (const auto& proxy : proxies)
        withheld += proxy->answerWithheld();
    // (the rest the firmware left unanswered itself, past its limit)
    std::printf("answers withheld: %d of %zu\n", withheld, count);
    for (std::size_t n = 0; n < count; ++n) {
        SCOPED_TRACE(writes[n].step);
        EXPECT_TRUE(proxies[n]->requestPassed()) << "the write went to the firmware";
        EXPECT_EQ(runs[n].status, 0) << runs[n].text() << boards[n]->firmware->text();
        // what the set-up wrote is in place
        CComAsipEthernetMaster master;
        master.setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", boards[n]->firmware->servicePort()));
        givePatientExchangeTimeouts(&master);
        ASSERT_EQ(master.connectToDevice(), TOOL_ERROR_COM_NONE);
        const struct {
            int index;
            std::string value;
        } held[] = {{kParamDeviceTypeZq, identity[0]},
                    {kParamProductCode, identity[1]},
                    {kParamHardwareVersion, identity[2]},
                    {kParamSerialNumber, serial}};
        for (const auto& item : held) {
            CComParamVal value;
            ASSERT_EQ(master.readParameter(CComParamDef(item.index, 1, CComVariant::uint32), &value), TOOL_ERROR_COM_NONE);
            EXPECT_EQ(std::to_string(value.getValue().toUint32()), item.value) << item.index;
        }
        master.disconnectFromDevice();
    }
}

// A build folder of this build's set-up tools whose ctrl_generator ends as
// the firmware ends when its board reboots (its line and status 75) on its
// first `reboots` boots (every boot for -1), before it opens its service
// port, and is this build's ctrl_generator on the boots after.
std::string factorySetUpRebootingBuild(const QTemporaryDir& folder, int reboots)
{
    const std::string build = folder.filePath("build").toStdString();
    const std::string generator = build + "/controller/generator";
    const std::string tools = build + "/pc/Source_Com";
    if (!QDir().mkpath(QString::fromStdString(generator)) || !QDir().mkpath(QString::fromStdString(tools)) ||
        !QFile::link(KM_BUILD_DIR_PATH "/controller/generator/generator-config",
                     QString::fromStdString(generator + "/generator-config")) ||
        !QFile::link(KM_BUILD_DIR_PATH "/pc/Source_Com/generator-factory-setup",
                     QString::fromStdString(tools + "/generator-factory-setup")))
        return "";
    const std::string boots = folder.filePath("boots").toStdString();
    QFile program(QString::fromStdString(generator + "/ctrl_generator"));
    if (!program.open(QIODevice::WriteOnly))
        return "";
    program.write(("#!/bin/sh\n"
                   "echo boot >> '" + boots + "'\n"
                   "if [ " + std::to_string(reboots) + " -lt 0 ] || [ \"$(wc -l < '" + boots + "')\" -le " +
                   std::to_string(reboots) + " ]; then\n"
                   "  echo 'simRunCommand: reboot: the board restarts, the program ends with 75'\n"
                   "  exit 75\n"
                   "fi\n"
                   "exec '" KM_BUILD_DIR_PATH "/controller/generator/ctrl_generator' \"$@\"\n")
                      .c_str());
    program.close();
    if (!program.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ExeOwner))
        return "";
    return build;
}

// A board whose watchdog restarts it before the firmware has opened its
// service port (a firmware starved of the processor on a busy host) boots
// again, as scripts/run.sh boots it again after a reboot; the set-up goes on
// on the boot that opens the port. A board that never opens it ends the
// set-up with one line.
TEST(FactorySetUpOfAFreshBoard, BoardThatRebootsBeforeItsServicePortOpensIsBootedAgain)
{
    const std::string rebooted = "run.sh: the board rebooted during its set-up; starting ctrl_generator again";
    const struct {
        int reboots;
        int status;
        int rebootedLines;
        const char* lastLine;
    } cases[] = {{1, 0, 1, nullptr},
                 {-1, 1, 10,
                  "run\\.sh: the factory set-up of .*/board failed: ctrl_generator ended before it opened its service "
                  "port \\(exit status 75, its last line: simRunCommand: reboot: the board restarts, the program ends "
                  "with 75\\), after 10 reboots of the board \\(firmware output: .*/sim/factory-setup\\.log\\)"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.reboots);
        QTemporaryDir folder;
        ASSERT_TRUE(folder.isValid());
        const std::string build = factorySetUpRebootingBuild(folder, c.reboots);
        ASSERT_FALSE(build.empty());
        const std::string root = folder.filePath("board").toStdString();
        const SetupScriptRun run =
            runSetupScript(setupScriptCommand("factory_setup.sh", root, {"KM_BUILD_DIR=" + build}), kFactorySetUpLimitMs);
        EXPECT_EQ(run.status, c.status) << run.text() << factorySetUpLog(root);
        EXPECT_EQ(QFileInfo::exists(QString::fromStdString(factorySetUpMark(root))), c.status == 0) << run.text();
        ASSERT_FALSE(run.lines.empty());
        EXPECT_EQ(std::count(run.lines.begin(), run.lines.end(), rebooted), c.rebootedLines) << run.text();
        if (c.lastLine != nullptr) {
            EXPECT_TRUE(std::regex_match(run.lines.back(), std::regex(c.lastLine))) << run.text();
        } else {
            ASSERT_EQ(run.lines.size(), std::size_t(1 + c.rebootedLines)) << run.text();
        }
    }
}

TEST(FactorySetUpOfAFreshBoard, BoardThatCannotStoreItsParametersEndsWithOneLineNamingTheCause)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string root = folder.filePath("board").toStdString();
    // A folder (with something in it) where the flash segment's file goes:
    // the firmware starts, but no write puts the file in place, whoever runs it.
    ASSERT_TRUE(QDir().mkpath(QString::fromStdString(root + "/opt/ZQ/prog/param/flash/CFlashSegment.1/kept")));
    const SetupScriptRun run = runSetupScript(setupScriptCommand("factory_setup.sh", root), kFactorySetUpLimitMs);
    EXPECT_NE(run.status, 0) << run.text();
    EXPECT_FALSE(QFileInfo::exists(QString::fromStdString(factorySetUpMark(root))));
    ASSERT_EQ(run.lines.size(), 2u) << run.text();
    EXPECT_TRUE(std::regex_match(run.lines[0], std::regex("run\\.sh: a fresh board: setting it up as a new generator "
                                                          "leaves the factory \\(log: .*/sim/factory-setup\\.log\\)")))
        << run.text();
    EXPECT_TRUE(std::regex_match(run.lines[1],
                                 std::regex("run\\.sh: the factory set-up of .*/board failed: save failed: the generator "
                                            "could not write its flash file segment \\(60402\\) \\(firmware output: "
                                            ".*/sim/factory-setup\\.log\\)")))
        << run.text();
}

TEST(FactorySetUpOfAFreshBoard, HistoriesHoldNothingOfTheSetUpAndAFaultAfterItIsRecorded)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const std::string root = folder.filePath("board").toStdString();
    const SetupScriptRun setUp = runSetupScript(setupScriptCommand("factory_setup.sh", root), kFactorySetUpLimitMs);
    ASSERT_EQ(setUp.status, 0) << setUp.text();

    // The set-up board's first start as a user's (the last start was good).
    CtrlGeneratorProcess generator({"--root", root, "--service-port", "0", "--customer-port", "0"},
                                   {"KM09STARTUPRESULT=0"});
    ASSERT_TRUE(generator.started());
    const std::uint16_t port = generator.servicePort();
    ASSERT_NE(port, 0) << generator.text();
    CComAsipEthernetMaster master;
    master.setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", port));
    givePatientExchangeTimeouts(&master);
    ASSERT_EQ(master.connectToDevice(), TOOL_ERROR_COM_NONE);
    CComMessageList history;
    ASSERT_EQ(master.readMessageHistory(e_ComHistoryAll, &history), TOOL_ERROR_COM_NONE);
    EXPECT_FALSE(historyHolds(history, kFactorySetUpSoftwareFault, kFactorySetUpIdentityPlace)) << historyText(history);
    EXPECT_FALSE(historyHolds(history, kFactorySetUpIdentityMissing)) << historyText(history);
    EXPECT_FALSE(historyHolds(history, kFactorySetUpClockImplausible)) << historyText(history);

    // A real fault still shows: the connection in control falls silent for
    // longer than its supervision time.
    ASSERT_EQ(master.takeControl(), TOOL_ERROR_COM_NONE);
    ASSERT_EQ(master.writeParameter(CComParamVal(kParamSupervisionTime, 1,
                                                 CComVariant(quint32(kFactorySetUpShortSupervisionMs), CComVariant::uint16), 0)),
              TOOL_ERROR_COM_NONE);
    std::this_thread::sleep_for(std::chrono::milliseconds(scaledMs(4 * kFactorySetUpShortSupervisionMs)));
    CComAsipEthernetMaster watcher;
    watcher.setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", port));
    givePatientExchangeTimeouts(&watcher);
    ASSERT_EQ(watcher.connectToDevice(), TOOL_ERROR_COM_NONE);
    bool recorded = false;
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(10000));
    CComMessageList later;
    while (!recorded && std::chrono::steady_clock::now() < end) {
        later = CComMessageList();
        recorded = comIsSuccess(watcher.readMessageHistory(e_ComHistoryAll, &later)) &&
                   historyHolds(later, kFactorySetUpSupervisionAlarm);
    }
    EXPECT_TRUE(recorded) << historyText(later);
    watcher.disconnectFromDevice();
    master.disconnectFromDevice();
}

} // namespace
