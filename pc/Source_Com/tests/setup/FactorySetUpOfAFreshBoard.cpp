// scripts/factory_setup.sh (what scripts/run.sh runs on a fresh board) from
// this build: on a busy host every set-up passes; a board that cannot store
// its parameters ends it with one line naming the cause; a set-up board's
// histories start empty of the set-up's own first start, and a fault after
// it is recorded.
#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Com/ComParameterIndices.h"

#include "SetupScriptRun.h"
#include "firmware/PatientExchange.h"
#include "testsupport/CtrlGeneratorProcess.h"

#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <cstdio>
#include <memory>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

constexpr int kFactorySetUpRuns = 20;
// The firmware held and let go, ms (its answer limit is 900 ms).
constexpr int kFactorySetUpHoldMs = 950;
constexpr int kFactorySetUpReleaseMs = 10;
// Set-ups with a held firmware (at once).
constexpr int kFactorySetUpsHeld = 3;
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

// The pid of the ctrl_generator running on the board root, 0 when none.
pid_t factorySetUpFirmware(const std::string& root)
{
    const std::string wanted = std::string("--root") + '\0' + root + '\0';
    for (const QString& entry : QDir("/proc").entryList(QDir::Dirs)) {
        bool number = false;
        const pid_t pid = pid_t(entry.toInt(&number));
        if (!number)
            continue;
        std::FILE* file = std::fopen(("/proc/" + entry.toStdString() + "/cmdline").c_str(), "rb");
        if (file == nullptr)
            continue;
        char buffer[4096];
        const std::size_t n = std::fread(buffer, 1, sizeof buffer, file);
        std::fclose(file);
        const std::string command(buffer, n);
        if (command.find("ctrl_generator") != std::string::npos && command.find(wanted) != std::string::npos)
            return pid;
    }
    return 0;
}

// One set-up on the root while its firmware is held (SIGSTOP) for longer
// than its answer limit of 900 ms again and again; the answers it did not
// send (its "responseFrame has timeout" lines) are counted.
SetupScriptRun factorySetUpHeld(const std::string& root, int* unanswered)
{
    std::atomic<bool> done{false};
    std::thread holder([&] {
        while (!done.load()) {
            const pid_t firmware = factorySetUpFirmware(root);
            if (firmware == 0) {
                std::this_thread::sleep_for(std::chrono::milliseconds(5));
                continue;
            }
            kill(firmware, SIGSTOP);
            std::this_thread::sleep_for(std::chrono::milliseconds(kFactorySetUpHoldMs));
            kill(firmware, SIGCONT);
            std::this_thread::sleep_for(std::chrono::milliseconds(kFactorySetUpReleaseMs));
        }
    });
    SetupScriptRun run = runSetupScript(setupScriptCommand("factory_setup.sh", root), kFactorySetUpLimitMs);
    done.store(true);
    holder.join();
    QFile log(QString::fromStdString(root + "/sim/factory-setup.log"));
    *unanswered = log.open(QIODevice::ReadOnly) ? int(log.readAll().count("responseFrame has timeout")) : -1;
    return run;
}

TEST(FactorySetUpOfAFreshBoard, SetUpPassesWhenTheFirmwareTakesLongerThanItsAnswerLimit)
{
    // A starved firmware on a busy host: a request it was carrying out when
    // held gets no answer at all.
    std::vector<std::unique_ptr<QTemporaryDir>> folders;
    std::vector<SetupScriptRun> runs(kFactorySetUpsHeld);
    std::vector<int> unanswered(kFactorySetUpsHeld, 0);
    std::vector<std::thread> setUps;
    for (int n = 0; n < kFactorySetUpsHeld; ++n) {
        folders.push_back(std::make_unique<QTemporaryDir>());
        ASSERT_TRUE(folders.back()->isValid());
        const std::string root = folders.back()->filePath("board").toStdString();
        setUps.emplace_back([&, n, root] { runs[std::size_t(n)] = factorySetUpHeld(root, &unanswered[std::size_t(n)]); });
    }
    for (std::thread& setUp : setUps)
        setUp.join();
    int total = 0;
    for (int n = 0; n < kFactorySetUpsHeld; ++n) {
        const std::string root = folders[std::size_t(n)]->filePath("board").toStdString();
        EXPECT_EQ(runs[std::size_t(n)].status, 0) << runs[std::size_t(n)].text() << factorySetUpLog(root);
        EXPECT_TRUE(QFileInfo::exists(QString::fromStdString(factorySetUpMark(root)))) << runs[std::size_t(n)].text();
        total += unanswered[std::size_t(n)];
    }
    std::printf("answers the firmware did not send: %d in %d set-ups\n", total, kFactorySetUpsHeld);
    // the road this test is for: requests the firmware did not answer (a
    // hold lands in a request's handling by chance, so in one set-up or
    // another)
    EXPECT_GT(total, 0) << "no set-up met an unanswered request";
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
