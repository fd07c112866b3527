// The window of the plant (scripts/start_generator.sh on a fresh board with
// free ports, Pulsaro_Vuvud started as its own process on the display and
// connected over TCP as operator with the control taken) while the
// generator gives no answer, driven from outside the program as a user and
// a screen reader do: clicks are real pointer events through the X server,
// reads go through the accessibility bus (plant_window_driver.py). A click
// delivered by the window system meets whatever the program does with its
// input while it waits on the link; a click made inside the program would
// not.
//
// Held generator (ctrl_generator stopped with SIGSTOP, its link open):
// - 45 s hold: a page click 25 s in shows its page within 1 s, a screen
//   reader's query 25 s in is answered within 1 s; Power on clicked 4 s
//   and 29 s in never reaches the generator (the RF-on request 111 stays 0
//   through 20 s after the release, the firmware never refuses an RF
//   request); in the 3 s after the release the page, the control and the
//   power buttons stay as they were (a click is never carried out later).
// - Disconnect clicked 33 s into a hold shows the start frame within 2 s.
// Stalled link (a proxy between window and firmware stops forwarding for
// 30 s, both ways; the firmware runs on and gets what was held afterwards):
// - Power on clicked during the stall never switches RF on after it.
// - Power on whose request reached the firmware just before the stall (its
//   answer held): the window says the generator may still carry it out,
//   and shows RF on once the generator answers again.
// Screenshots of every step in build/screenshots/plant-silence-held and
// plant-silence-stalled, the window's and the plant's output beside them.
#include "PlantProcess.h"

#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComAsipMasterProtocol.h"
#include "Source_Com/CComInterfaceConfiguration.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Com/ComParameterIndices.h"
#include "testsupport/LinkProxies.h"

#include <QDir>
#include <QFile>
#include <QGuiApplication>
#include <QPixmap>
#include <QRegularExpression>
#include <QScreen>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <dirent.h>
#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <fstream>
#include <memory>
#include <mutex>
#include <regex>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;
using std::chrono::milliseconds;

// The plant's start (factory set-up included), before the time scale.
constexpr int kPlantStartLimitMs = 240000;
// The driver's limit for a step that has no bound of its own.
constexpr int kDriverStepLimitMs = 90000;
// The bounds the window keeps during a silence.
constexpr int kPageChangeLimitMs = 1000;
constexpr int kQueryLimitMs = 1000;
constexpr int kDisconnectLimitMs = 2000;
// The time after the generator answers again in which nothing the user
// clicked during the silence may still be carried out, and the part of it
// in which the window's buttons must stay as they were.
constexpr int kNoReplayWatchMs = 20000;
constexpr int kUnchangedWatchMs = 3000;
// A Power on the firmware took shows as 111 = 1 within this time.
constexpr int kPowerSeenLimitMs = 10000;
// The firmware's line for an RF request that it refused.
const char kRefusedRfRequest[] = "RF request refused";

// 111 (the RF-on request) of the firmware at `port`, read through a
// connection of the test's own; -1 when not read.
qint64 rfOnRequest(std::uint16_t port)
{
    CComAsipEthernetMaster master;
    master.setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", port));
    if (master.connectToDevice() != TOOL_ERROR_COM_NONE)
        return -1;
    CComParamVal value;
    const bool read = comIsSuccess(master.readParameter(CComParamDef(kParamVuvud, 1, CComVariant::uint32), &value));
    master.disconnectFromDevice();
    return read ? qint64(value.getValue().toUint32()) : -1;
}

// The ctrl_generator process whose command line names `root`; 0 for none.
pid_t firmwareOf(const std::string& root)
{
    pid_t found = 0;
    if (DIR* proc = opendir("/proc")) {
        while (dirent* item = readdir(proc)) {
            char* end = nullptr;
            const long pid = std::strtol(item->d_name, &end, 10);
            if (end == item->d_name || *end != '\0')
                continue;
            std::ifstream name("/proc/" + std::string(item->d_name) + "/comm");
            std::string comm;
            std::getline(name, comm);
            std::ifstream line("/proc/" + std::string(item->d_name) + "/cmdline");
            std::stringstream words;
            words << line.rdbuf();
            if (comm == "ctrl_generator" && words.str().find(root) != std::string::npos)
                found = pid_t(pid);
        }
        closedir(proc);
    }
    return found;
}

// A forwarding TCP proxy on loopback between the window and the firmware
// that can stop forwarding, both ways, as a stalled link does: what either
// side sends meanwhile is kept and passed on, in order, when the link
// comes back (as TCP delivers it late).
class StallingProxy
{
public:
    explicit StallingProxy(std::uint16_t devicePort)
        : m_relay(devicePort, [this](const linkproxy::Ends& ends, bool fromPc, const char* data, int size) {
            return pass(ends, fromPc, data, size);
        })
    {
    }
    std::uint16_t port() const { return m_relay.port(); }
    // From now on nothing passes.
    void stall()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stalled = true;
    }
    // The next Power-on request passes to the firmware; then nothing.
    void stallAfterPowerOn()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_stallAfterPowerOn = true;
    }
    bool stalled() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_stalled;
    }
    // What was held passes, then everything again.
    void resume()
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        if (m_ends.pc >= 0) {
            linkproxy::writeAll(m_ends.device, m_heldFromPc);
            linkproxy::writeAll(m_ends.pc, m_heldFromDevice);
        }
        m_heldFromPc.clear();
        m_heldFromDevice.clear();
        m_stalled = false;
    }

private:
    // A write of 1 to the power button: length byte, 0x00, the service,
    // index (low byte first), subindex, 0x00 (a value follows), its type,
    // its bytes (low byte first).
    static bool isPowerOnRequest(const QByteArray& frame)
    {
        return frame.size() >= 9 && quint8(frame.at(2)) == CComAsipMasterProtocol::e_ServiceWrite &&
               (quint8(frame.at(3)) | (quint8(frame.at(4)) << 8)) == kParamVuvud && quint8(frame.at(8)) == 1;
    }
    bool pass(const linkproxy::Ends& ends, bool fromPc, const char* data, int size)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_ends = ends;
        if (!fromPc) {
            if (m_stalled) {
                m_heldFromDevice.append(data, size);
                return true;
            }
            return linkproxy::writeAll(ends.pc, data, size);
        }
        // the PC's requests one by one: the stall may begin right after one
        return linkproxy::takeUnits(m_fromPc, data, size, linkproxy::tcpFrameLength, [&](const QByteArray& frame) {
            if (m_stalled) {
                m_heldFromPc.append(frame);
                return true;
            }
            if (!linkproxy::writeAll(ends.device, frame))
                return false;
            if (m_stallAfterPowerOn && isPowerOnRequest(frame)) {
                m_stallAfterPowerOn = false;
                m_stalled = true;
            }
            return true;
        });
    }

    mutable std::mutex m_mutex;
    linkproxy::Ends m_ends;
    bool m_stalled = false;
    bool m_stallAfterPowerOn = false;
    QByteArray m_fromPc; // a request not complete yet
    QByteArray m_heldFromPc;
    QByteArray m_heldFromDevice;
    linkproxy::TcpLinkRelay m_relay; // last: its thread ends first
};

// The plant, the window as a process of its own on the display (connected
// to the firmware or to a stalling proxy before it) and the driver that
// clicks and reads it from outside.
class PlantWindowRun
{
public:
    explicit PlantWindowRun(const std::string& shots)
        : m_plant(m_folder.path().toStdString()), m_shotName(shots)
    {
    }
    ~PlantWindowRun()
    {
        release();
        m_driver.reset();
        if (m_window)
            kill(m_window->pid(), SIGTERM);
        if (m_window)
            m_window->wait(10000);
        m_windowEnded = true;
        if (m_windowReader.joinable())
            m_windowReader.join();
        saveOutput();
        m_plant.stop();
    }
    PlantWindowRun(const PlantWindowRun&) = delete;
    PlantWindowRun& operator=(const PlantWindowRun&) = delete;

    // The plant started, the window connected (through a stalling proxy
    // when asked) with the control taken; what failed in `why`.
    bool start(bool throughProxy, std::string* why)
    {
        const QByteArray screenshots = qgetenv("KM_SCREENSHOT_DIR");
        if (!screenshots.isEmpty()) {
            m_shots = QString::fromLocal8Bit(screenshots) + "/" + QString::fromStdString(m_shotName);
            QDir(m_shots).removeRecursively();
            QDir().mkpath(m_shots);
        }
        if (!m_folder.isValid() || !m_plant.start(kPlantStartLimitMs)) {
            *why = "the plant did not come up:\n" + m_plant.output();
            return false;
        }
        m_firmware = firmwareOf(m_plant.root());
        if (m_firmware <= 0) {
            *why = "no ctrl_generator runs on " + m_plant.root();
            return false;
        }
        std::uint16_t port = m_plant.servicePort();
        if (throughProxy) {
            m_proxy = std::make_unique<StallingProxy>(port);
            port = m_proxy->port();
        }
        // the connection of the run folder's state.ini, to the proxy when there is one
        const QString settings = QString::fromStdString(m_plant.runFolder() + "/state.ini");
        QFile file(settings);
        if (!file.open(QIODevice::ReadOnly)) {
            *why = "no state.ini in the run folder";
            return false;
        }
        QString text = QString::fromUtf8(file.readAll());
        file.close();
        text.replace(QRegularExpression("--Port=[0-9]+"), QStringLiteral("--Port=%1").arg(port));
        if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0) {
            *why = "state.ini not written";
            return false;
        }
        file.close();

        // the driver first: it must see the window look for the accessibility bus
        // before anything starts that bus (see the driver)
        m_driver = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/python3", KM_PLANT_WINDOW_DRIVER}, true, false);
        std::string said;
        if (!m_driver->readLine(&said, int(scaledMs(kDriverStepLimitMs))) || said != "0 ok listening") {
            *why = "the driver does not watch the session bus: " + said;
            return false;
        }
        m_window = std::make_unique<ChildProcess>(
            std::vector<std::string>{"/usr/bin/env", "-C", m_plant.runFolder(), "-u", "KM09_VERBOSE",
                                     "QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1", "QT_ACCESSIBILITY=1",
                                     "KM09_BOARD_ROOT=" + m_plant.root(), KM_BUILD_DIR_PATH "/pc/Pulsaro_Vuvud"},
            false, true);
        if (!m_window->started()) {
            *why = "Pulsaro_Vuvud did not start";
            return false;
        }
        m_windowReader = std::thread([this] {
            std::string line;
            while (!m_windowEnded) {
                if (m_window->readLine(&line, 100)) {
                    std::lock_guard<std::mutex> lock(m_mutex);
                    m_windowLines += line + "\n";
                } else {
                    std::this_thread::sleep_for(milliseconds(20)); // the output may have ended
                }
            }
        });
        if (!m_driver->writeInput("window " + std::to_string(m_window->pid()) + "\n") ||
            !m_driver->readLine(&said, int(scaledMs(kDriverStepLimitMs))) || said != "0 ok ready") {
            *why = "the driver found no window: " + said;
            return false;
        }
        said = ask("connect " + std::to_string(scaledMs(60)), kDriverStepLimitMs);
        shot("connected");
        if (said.rfind("ok ", 0) != 0) {
            *why = "not connected: " + said + "\n" + ask("texts");
            return false;
        }
        said = ask("locate");
        if (said.find("|Take control|") == std::string::npos) {
            *why = "no Take control: " + said;
            return false;
        }
        ask("click Take control");
        const auto limit = Clock::now() + milliseconds(scaledMs(30000));
        while (ask("state").find("control=Release control(checked)") == std::string::npos) {
            if (Clock::now() > limit) {
                *why = "the control was not taken: " + ask("state");
                return false;
            }
            std::this_thread::sleep_for(milliseconds(100));
        }
        said = ask("locate");
        shot("control_taken");
        return true;
    }

    // One command to the driver and its answer.
    std::string ask(const std::string& command, int limitMs = kDriverStepLimitMs)
    {
        const std::string number = std::to_string(++m_asked) + " ";
        if (!m_driver || !m_driver->writeInput(number + command + "\n"))
            return "fail the driver does not run";
        const Clock::time_point end = Clock::now() + milliseconds(scaledMs(limitMs));
        std::string line;
        while (Clock::now() < end) {
            const auto left = std::chrono::duration_cast<milliseconds>(end - Clock::now()).count();
            if (!m_driver->readLine(&line, int(std::max<long>(1, left))))
                break;
            if (line.rfind(number, 0) == 0)
                return line.substr(number.size());
            // the late answer of a command the test stopped waiting for
        }
        return "fail no answer of the driver to " + command;
    }

    // A picture of the screen as the user sees it (taken through the X
    // server, whatever the program does).
    void shot(const std::string& name)
    {
        if (m_shots.isEmpty())
            return;
        const QString file =
            QStringLiteral("%1/%2_%3.png").arg(m_shots).arg(++m_shotCount, 2, 10, QLatin1Char('0')).arg(QString::fromStdString(name));
        EXPECT_TRUE(QGuiApplication::primaryScreen()->grabWindow(0).save(file, "PNG")) << name;
    }

    void hold()
    {
        ASSERT_EQ(kill(m_firmware, SIGSTOP), 0);
        m_held = true;
    }
    void release()
    {
        if (m_held)
            kill(m_firmware, SIGCONT);
        m_held = false;
    }

    PlantProcess& plant() { return m_plant; }
    StallingProxy* proxy() { return m_proxy.get(); }
    std::string windowOutput() const
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_windowLines;
    }

private:
    void saveOutput()
    {
        if (m_shots.isEmpty())
            return;
        QFile plant(m_shots + "/plant-output.txt");
        if (plant.open(QIODevice::WriteOnly))
            plant.write(QByteArray::fromStdString(m_plant.output()));
        QFile window(m_shots + "/window-output.txt");
        if (window.open(QIODevice::WriteOnly))
            window.write(QByteArray::fromStdString(windowOutput()));
    }

    QTemporaryDir m_folder;
    PlantProcess m_plant;
    std::string m_shotName;
    QString m_shots;
    int m_shotCount = 0;
    pid_t m_firmware = 0;
    bool m_held = false;
    std::unique_ptr<StallingProxy> m_proxy;
    std::unique_ptr<ChildProcess> m_window;
    std::thread m_windowReader;
    std::atomic<bool> m_windowEnded{false};
    mutable std::mutex m_mutex;
    std::string m_windowLines;
    std::unique_ptr<ChildProcess> m_driver;
    int m_asked = 0;
};

// The time in ms of the driver's "ok <ms> ..." answer; -1 for a failure.
long answeredMs(const std::string& said)
{
    std::smatch found;
    if (!std::regex_search(said, found, std::regex("^ok ([0-9]+)")))
        return -1;
    return std::stol(found[1]);
}

bool ok(const std::string& said) { return said.rfind("ok", 0) == 0; }

// A moment of the schedule, in ms after `start`.
void waitUntil(Clock::time_point start, int ms) { std::this_thread::sleep_until(start + milliseconds(ms)); }

// 111 read every 250 ms for `ms`: the reads that were not 0, with their time.
std::string rfRequestsDuring(std::uint16_t port, int ms)
{
    std::string seen;
    const Clock::time_point start = Clock::now();
    while (Clock::now() - start < milliseconds(ms)) {
        const qint64 value = rfOnRequest(port);
        if (value != 0)
            seen += "111=" + std::to_string(value) + " at " +
                    std::to_string(std::chrono::duration_cast<milliseconds>(Clock::now() - start).count()) + " ms; ";
        std::this_thread::sleep_for(milliseconds(250));
    }
    return seen;
}

// 111 reads `value` within kPowerSeenLimitMs.
bool rfRequestBecomes(std::uint16_t port, qint64 value)
{
    const Clock::time_point start = Clock::now();
    while (Clock::now() - start < milliseconds(scaledMs(kPowerSeenLimitMs))) {
        if (rfOnRequest(port) == value)
            return true;
        std::this_thread::sleep_for(milliseconds(100));
    }
    return false;
}

// The window's state line holds `fragment` within kPowerSeenLimitMs; the
// last state line read.
std::string windowShows(PlantWindowRun& run, const std::string& fragment)
{
    const Clock::time_point start = Clock::now();
    std::string state = run.ask("state");
    while (state.find(fragment) == std::string::npos &&
           Clock::now() - start < milliseconds(scaledMs(kPowerSeenLimitMs))) {
        std::this_thread::sleep_for(milliseconds(100));
        state = run.ask("state");
    }
    return state;
}

// The sign of a click the window did not take (the status line's notice
// shows for 5 s): empty when shown, else what the window shows.
std::string notTakenSign(PlantWindowRun& run)
{
    const std::string texts = run.ask("menu", 4000);
    if (std::regex_search(texts, std::regex("the click was not taken|Not sent: no answer from the generator since")))
        return "";
    return texts;
}

// The part of the driver's state line that the user's clicks steer: title,
// page, control, power buttons; the windows apart from a device message
// (the generator's own alarm after it was held).
std::string steered(const std::string& state)
{
    return std::regex_replace(state, std::regex("dialog 'Device message details';?"), "");
}

// The window connected with the control and on the operate page, nothing
// left standing from a case before (said), RF off at the generator.
void readyForACase(PlantWindowRun& run)
{
    const std::string left = run.ask("dismiss");
    ASSERT_TRUE(ok(left)) << left;
    if (left != "ok ")
        std::printf("closed before the case: %s\n", left.c_str() + 3);
    const std::string state = run.ask("state");
    ASSERT_NE(state.find("control=Release control(checked)"), std::string::npos) << state;
    const std::string learnt = run.ask("learn Operate");
    ASSERT_TRUE(ok(learnt)) << learnt;
    if (rfOnRequest(run.plant().servicePort()) != 0) {
        std::printf("RF was requested before the case: Power off\n");
        ASSERT_TRUE(ok(run.ask("click Power off")));
        ASSERT_TRUE(rfRequestBecomes(run.plant().servicePort(), 0)) << run.ask("texts");
    }
    // (what the window last read of the generator)
    const std::string off = windowShows(run, "power off=checked");
    ASSERT_NE(off.find("power off=checked"), std::string::npos) << off;
}

// One plant for the cases of a suite (Suite names its screenshots' folder,
// kShots, and whether the window reaches the firmware through the proxy,
// kThroughProxy), started once; each case begins ready (readyForACase).
template <typename Suite>
class PlantWindowSuite : public ::testing::Test
{
protected:
    static void SetUpTestSuite()
    {
        s_run = new PlantWindowRun(Suite::kShots);
        s_ready = s_run->start(Suite::kThroughProxy, &s_why);
    }
    static void TearDownTestSuite()
    {
        delete s_run;
        s_run = nullptr;
    }
    void SetUp() override
    {
        ASSERT_TRUE(s_ready) << s_why;
        ASSERT_NO_FATAL_FAILURE(readyForACase(*s_run));
    }

    static PlantWindowRun* s_run;
    static bool s_ready;
    static std::string s_why;
};
template <typename Suite>
PlantWindowRun* PlantWindowSuite<Suite>::s_run = nullptr;
template <typename Suite>
bool PlantWindowSuite<Suite>::s_ready = false;
template <typename Suite>
std::string PlantWindowSuite<Suite>::s_why;

// --- held generator ----------------------------------------------------

class HeldGeneratorWindow : public PlantWindowSuite<HeldGeneratorWindow>
{
public:
    static constexpr const char* kShots = "plant-silence-held";
    static constexpr bool kThroughProxy = false;

protected:
    void TearDown() override { s_run->release(); }
};

TEST_F(HeldGeneratorWindow, ClicksDuringTheHoldAreTakenAtOnceAndNeverCarriedOutLater)
{
    PlantWindowRun& run = *s_run;
    const std::uint16_t port = run.plant().servicePort();
    // the pages the test clicks, and the power button's road to the generator
    const std::string configuration = run.ask("learn Configuration");
    ASSERT_TRUE(ok(configuration)) << configuration;
    ASSERT_TRUE(ok(run.ask("learn Operate")));
    ASSERT_TRUE(ok(run.ask("click Power on")));
    ASSERT_TRUE(rfRequestBecomes(port, 1)) << "Power on did not reach the generator\n" << run.ask("texts");
    const std::string on = windowShows(run, "power on=checked");
    ASSERT_NE(on.find("power on=checked"), std::string::npos) << on;
    run.shot("held_power_on_before");
    ASSERT_TRUE(ok(run.ask("click Power off")));
    ASSERT_TRUE(rfRequestBecomes(port, 0)) << "Power off did not reach the generator\n" << run.ask("texts");
    // the hold begins once the window shows what the generator did
    const std::string off = windowShows(run, "power off=checked");
    ASSERT_NE(off.find("power off=checked"), std::string::npos) << off;
    const std::size_t refusedBefore = run.plant().linesWith(kRefusedRfRequest).size();

    ASSERT_NO_FATAL_FAILURE(run.hold());
    const Clock::time_point held = Clock::now();
    run.shot("held_0s");
    waitUntil(held, 4000);
    const std::string powerOn4 = run.ask("click Power on");
    EXPECT_TRUE(ok(powerOn4)) << powerOn4;
    run.shot("held_4s_power_on_clicked");
    EXPECT_EQ(notTakenSign(run), "") << "no sign of the click 4 s into the hold";
    waitUntil(held, 25000);
    const std::string query = run.ask("query " + std::to_string(kQueryLimitMs));
    const std::string page = run.ask("clickpage Configuration " + std::to_string(kPageChangeLimitMs));
    run.shot("held_25s_page_clicked");
    std::printf("25 s into the hold: the query answered in %ld ms, the page shown %ld ms after the click\n",
                answeredMs(query), answeredMs(page));
    EXPECT_TRUE(ok(query)) << "a screen reader's query 25 s into the hold: " << query;
    EXPECT_LE(answeredMs(query), kQueryLimitMs) << query;
    EXPECT_TRUE(ok(page)) << "a page click 25 s into the hold: " << page;
    EXPECT_LE(answeredMs(page), kPageChangeLimitMs) << page;
    waitUntil(held, 29000);
    const std::string powerOn29 = run.ask("click Power on");
    EXPECT_TRUE(ok(powerOn29)) << powerOn29;
    run.shot("held_29s_power_on_clicked");
    EXPECT_EQ(notTakenSign(run), "") << "no sign of the click 29 s into the hold";
    waitUntil(held, 40000);
    const std::string before = run.ask("state");
    run.shot("held_40s");
    EXPECT_TRUE(ok(before)) << "the window's state 40 s into the hold: " << before;

    waitUntil(held, 45000);
    run.release();
    const Clock::time_point released = Clock::now();
    // in the 3 s after the release nothing the user steers changes (a read
    // begun then may end later, when the window is busy with the answers)
    std::vector<std::string> after;
    while (Clock::now() - released < milliseconds(kUnchangedWatchMs)) {
        after.push_back(run.ask("state"));
        std::this_thread::sleep_for(milliseconds(200));
    }
    run.shot("released_3s");
    for (const std::string& state : after)
        EXPECT_EQ(steered(state), steered(before)) << "after the release";
    // what the user clicked during the hold never reaches the generator
    const std::string requested = rfRequestsDuring(port, kNoReplayWatchMs - kUnchangedWatchMs);
    run.shot("released_20s");
    EXPECT_EQ(requested, "") << "Power on clicked during the hold reached the generator after it";
    EXPECT_EQ(run.plant().linesWith(kRefusedRfRequest).size(), refusedBefore)
        << "Power on clicked during the hold reached the generator after it:\n"
        << run.plant().output();
    const std::string end = run.ask("state");
    EXPECT_NE(end.find("power on=-"), std::string::npos) << end;
}

TEST_F(HeldGeneratorWindow, DisconnectDuringTheHoldShowsTheStartFrameAtOnce)
{
    PlantWindowRun& run = *s_run;
    ASSERT_EQ(run.ask("showing Connect"), "ok no") << "the start frame shows while connected";
    ASSERT_NO_FATAL_FAILURE(run.hold());
    const Clock::time_point held = Clock::now();
    run.shot("disconnect_held_0s");
    waitUntil(held, 33000);
    const std::string clicked = run.ask("click Disconnect");
    ASSERT_TRUE(ok(clicked)) << clicked;
    const std::string start = run.ask("shows Connect " + std::to_string(kDisconnectLimitMs));
    run.shot("disconnect_held_33s_clicked");
    std::printf("33 s into the hold: the start frame shown %ld ms after Disconnect\n", answeredMs(start));
    EXPECT_TRUE(ok(start)) << "Disconnect 33 s into the hold: " << start << "\n" << run.ask("state", 2000);
    EXPECT_LE(answeredMs(start), kDisconnectLimitMs) << start;
    run.release();
    const std::string after = run.ask("shows Connect 30000");
    run.shot("disconnect_released");
    EXPECT_TRUE(ok(after)) << after;
}

// --- stalled link ------------------------------------------------------

class StalledLinkWindow : public PlantWindowSuite<StalledLinkWindow>
{
public:
    static constexpr const char* kShots = "plant-silence-stalled";
    static constexpr bool kThroughProxy = true;

protected:
    void TearDown() override { s_run->proxy()->resume(); }
};

// The stall's length.
constexpr int kStallMs = 30000;

TEST_F(StalledLinkWindow, PowerOnClickedDuringTheStallNeverSwitchesRfOnAfterIt)
{
    PlantWindowRun& run = *s_run;
    const std::uint16_t port = run.plant().servicePort();
    run.proxy()->stall();
    const Clock::time_point stalled = Clock::now();
    for (const int at : {4000, 20000}) {
        waitUntil(stalled, at);
        const std::string clicked = run.ask("click Power on");
        EXPECT_TRUE(ok(clicked)) << clicked;
        run.shot("stalled_" + std::to_string(at / 1000) + "s_power_on_clicked");
        EXPECT_EQ(notTakenSign(run), "") << "no sign of the click " << at / 1000 << " s into the stall";
    }
    waitUntil(stalled, kStallMs);
    run.proxy()->resume();
    const std::string requested = rfRequestsDuring(port, kNoReplayWatchMs);
    run.shot("stall_ended_20s");
    EXPECT_EQ(requested, "") << "Power on clicked during the stall reached the generator after it\n"
                             << run.ask("texts");
    const std::string end = run.ask("state");
    EXPECT_NE(end.find("power on=-"), std::string::npos) << end;
}

TEST_F(StalledLinkWindow, APowerOnWithoutAnswerMayStillBeCarriedOutAndShowsOnceAnswered)
{
    PlantWindowRun& run = *s_run;
    const std::uint16_t port = run.plant().servicePort();
    run.proxy()->stallAfterPowerOn();
    const std::string clicked = run.ask("click Power on");
    ASSERT_TRUE(ok(clicked)) << clicked;
    const Clock::time_point start = Clock::now();
    while (!run.proxy()->stalled() && Clock::now() - start < milliseconds(scaledMs(kPowerSeenLimitMs)))
        std::this_thread::sleep_for(milliseconds(20));
    ASSERT_TRUE(run.proxy()->stalled()) << "no Power-on request went out";
    const Clock::time_point stalled = Clock::now();
    // the firmware took it: RF is requested at the generator
    EXPECT_TRUE(rfRequestBecomes(port, 1));
    // the window says that the generator may still carry it out
    std::string texts;
    bool told = false;
    const auto readUntil = stalled + milliseconds(kStallMs - 2000);
    while (!told && Clock::now() < readUntil) {
        // (a read of every text is many queries: on a busy host it takes
        // seconds; what counts here is what it says while the link stalls)
        const auto left = std::chrono::duration_cast<milliseconds>(readUntil - Clock::now()).count();
        texts = run.ask("texts", int(std::max<long long>(1000, left)));
        told = std::regex_search(texts, std::regex("may still", std::regex::icase));
        if (!told)
            std::this_thread::sleep_for(milliseconds(500));
    }
    run.shot("stalled_power_on_unanswered");
    EXPECT_TRUE(told) << "the window does not say that the Power on may still be carried out:\n" << texts;
    waitUntil(stalled, kStallMs);
    run.proxy()->resume();
    // the generator's real state once it answers again
    std::string state;
    const Clock::time_point resumed = Clock::now();
    do {
        std::this_thread::sleep_for(milliseconds(200));
        state = run.ask("state");
    } while (state.find("power on=checked") == std::string::npos &&
             Clock::now() - resumed < milliseconds(scaledMs(kPowerSeenLimitMs)));
    run.shot("stall_ended_rf_on");
    EXPECT_NE(state.find("power on=checked"), std::string::npos) << state << "\n" << run.ask("texts");
    // RF off again for what follows
    const std::string closed = run.ask("dismiss");
    EXPECT_TRUE(ok(closed)) << closed;
    const std::string off = run.ask("click Power off");
    EXPECT_TRUE(ok(off)) << off;
    EXPECT_TRUE(rfRequestBecomes(port, 0)) << run.ask("texts");
}

} // namespace
