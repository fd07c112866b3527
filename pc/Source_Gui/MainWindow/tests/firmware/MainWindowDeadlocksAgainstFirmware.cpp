// The main window's error box against the running ctrl_generator on a
// temporary board, connected over the serial link as a user connects (start
// frame, Connect, log-on): a failure reported from inside an exchange with
// the device opens its box one turn later, once the exchange has ended, so
// that the event loop of the open box can run the poll over the same link.
// The trending tab's tick reads its channels through the link; the link's
// wait inside the locked exchange reports a read-count mismatch; the box
// stays open until a 500 ms poll has run. A watchdog aborts the program
// when the GUI thread stands still for 40 s (stretched by the time scale)
// from the click on Connect on.
// Over Ethernet a relay between the window's TCP link and the firmware
// holds back one answer of a poll and closes the connection while the
// exchange waits for it: the lost link is reported from inside the locked
// exchange, and its one box must let the reset of the link run.
#include "FirmwareWindowFixture.h"
#include "MainWindowTestSupport.h"

#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotter.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuTrending/C_UiDataVisuTrendingTab.h"
#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppSettings.h"
#include "Source_Com/CComAsipMaster.h"
#include "Source_Com/CComAsipSerialBackend.h"
#include "Source_Com/CComAsipSerialMaster.h"
#include "Source_Com/CComSerialLinkLayer.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Com/ComExchangeInThread.h"
#include "Source_Com/ComParameterIndices.h"
#include "Source_Com/ComSerialDriver.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/QtWarningExpectation.h"

#include <QEventLoop>
#include <QMessageBox>
#include <QPushButton>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <thread>

#include <memory>

using namespace mainwindowtest;

namespace {

// The serial port's clock, whose wait for input reports once, when armed:
// that wait runs inside the link's locked exchange.
class DeadlockReportingClock : public ComSerialClock
{
public:
    qint64 nowMs() override { return ComSerialClock::system()->nowMs(); }
    void waitReadable(int fd, int timeoutMs) override
    {
        if (armed) {
            armed = false;
            ++reported;
            CMessageHandler::getInstance()->handleException(
                CException(QStringLiteral("Source_Com\\CComSerialLinkLayer"), QStringLiteral("readData"), 1,
                           TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR, QStringLiteral("read count mismatch")),
                nullptr, "", 3, true);
        }
        ComSerialClock::system()->waitReadable(fd, timeoutMs);
    }
    bool armed = false;
    int reported = 0;
};

// A TCP relay on 127.0.0.1 in a thread of its own (the PC's exchange blocks
// the GUI thread): it passes bytes both ways; once armed, it drops the next
// answer of the device and closes both connections instead.
class CuttingRelay
{
public:
    explicit CuttingRelay(std::uint16_t target) : m_target(target)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = loopback(0);
        if (m_listen < 0 || ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof(address)) != 0 ||
            ::listen(m_listen, 4) != 0)
            return;
        socklen_t length = sizeof(address);
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this] { run(); });
    }
    ~CuttingRelay()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        if (m_listen >= 0)
            ::close(m_listen);
    }
    std::uint16_t port() const { return m_port; }
    std::atomic<bool> cutNextAnswer{false};
    std::atomic<int> cuts{0};

private:
    static sockaddr_in loopback(std::uint16_t port)
    {
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_port = htons(port);
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        return address;
    }
    static bool pass(int from, int to)
    {
        char buffer[4096];
        const ssize_t n = ::read(from, buffer, sizeof(buffer));
        return n > 0 && ::write(to, buffer, static_cast<size_t>(n)) == n;
    }
    void run()
    {
        while (!m_stop) {
            pollfd waiting{m_listen, POLLIN, 0};
            if (::poll(&waiting, 1, 50) <= 0)
                continue;
            const int client = ::accept(m_listen, nullptr, nullptr);
            if (client < 0)
                continue;
            const int device = ::socket(AF_INET, SOCK_STREAM, 0);
            sockaddr_in address = loopback(m_target);
            if (device >= 0 && ::connect(device, reinterpret_cast<sockaddr*>(&address), sizeof(address)) == 0)
                pump(client, device);
            if (device >= 0)
                ::close(device);
            ::close(client);
        }
    }
    void pump(int client, int device)
    {
        while (!m_stop) {
            pollfd both[2] = {{client, POLLIN, 0}, {device, POLLIN, 0}};
            if (::poll(both, 2, 50) <= 0)
                continue;
            if ((both[0].revents & (POLLIN | POLLHUP | POLLERR)) && !pass(client, device))
                return;
            if (both[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                if (cutNextAnswer.exchange(false)) {
                    ++cuts;
                    ::shutdown(client, SHUT_RDWR);
                    return;
                }
                if (!pass(device, client))
                    return;
            }
        }
    }

    std::uint16_t m_target;
    std::uint16_t m_port = 0;
    int m_listen = -1;
    std::atomic<bool> m_stop{false};
    std::thread m_thread;
};

class MainWindowDeadlocksAgainstFirmware : public FirmwareWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FirmwareWindowFixture::SetUp());
        // The log-on as operator; each error box stays open while boxOpen
        // runs (the event loop runs on meanwhile), then it is closed.
        reports.answer = [this](QWidget* modal) {
            if (auto* logon = qobject_cast<CGuiDialogUserRoleLogon*>(modal)) {
                QMetaObject::invokeMethod(logon, "slotBtnOkClicked");
                return true;
            }
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box)
                return false;
            if (box == openBox)
                return true;
            openBox = box;
            ++boxes;
            if (boxOpen)
                boxOpen();
            openBox = nullptr;
            return false;
        };
    }
    void TearDown() override
    {
        reports.answer = nullptr;
        FirmwareWindowFixture::TearDown();
    }

    // The window at its start frame with the connection of "state.ini",
    // Connect clicked, logged on: the operate page with polled values.
    bool connectWindow(const CAppConnectionSettings& settings)
    {
        if (writeInterfaceSettings(&settings) != TOOL_ERROR_SETTINGS_NONE)
            return false;
        window = std::make_unique<CGuiMainWindow>(management.get());
        management->setMainWindow(window.get());
        QObject::connect(factory.get(), &CAppBackendFactory::signalBackendChanged, management.get(),
                         &CAppManagement::slotBackendChanged);
        QObject::connect(factory.get(), &CAppBackendFactory::signalBackendChanged, management.get(),
                         &CAppManagement::signalBackendChanged);
        QObject::connect(window.get(), &CGuiMainWindow::signalBackendSelected, factory.get(),
                         &CAppBackendFactory::slotChangeBackend);
        QObject::connect(management.get(), &CAppManagement::signalDeviceStatus, window.get(),
                         [this](CComGeneratorStatus) { ++polls; });
        window->show();
        window->slotSetStateGui(disconnectedState(kStateLayerTwoInit));
        if (!pcWaitFor([&] { return atStartFrame(); }))
            return false;
        // Watched from the connect on: the firmware's start and the window's
        // first build are long single steps on a busy host, not the waits
        // these tests are about. So is the build of the operate page's tabs
        // after the log-on (over 30 s in a sanitizer build on a host loaded
        // five times over): a hang never ends, the limit leaves room for it.
        watchdog = std::make_unique<GuiThreadWatchdog>(kWatchdogSeconds);
        connectButton()->click();
        return pcWaitFor(
            [&] { return window->stateGui().getStateLayerThree() == kStateLayerThreeOperate && polls > 0; }, 30000);
    }
    QPushButton* connectButton() const
    {
        return window->frameStartup()->findChildren<QPushButton*>().value(CGuiFrameStartup::kButtonConnect);
    }
    bool atStartFrame() const
    {
        return window->stateGui().getStateLayerOne() == kStateLayerOneDisconnected &&
               window->stateGui().getStateLayerTwo() == kStateLayerTwoDisconnected && connectButton() &&
               connectButton()->isEnabled();
    }

    static constexpr int kWatchdogSeconds = 40;
    std::unique_ptr<GuiThreadWatchdog> watchdog;
    ReportLog reports;
    int polls = 0;
    int boxes = 0;
    QWidget* openBox = nullptr;
    std::function<void()> boxOpen;
};

TEST_F(MainWindowDeadlocksAgainstFirmware, SerialTickReportInsideTheLockedExchangeOpensOneBoxWhileThePollRuns)
{
    ASSERT_TRUE(generator->waitForOutput("opened ServiceIFC as RS232")) << generator->text();
    ASSERT_TRUE(connectWindow(serialServiceInterface())) << generator->text();
    auto* serial = dynamic_cast<CComAsipSerialBackend*>(CAppManagement::s_pBackend);
    ASSERT_NE(serial, nullptr);
    DeadlockReportingClock clock;
    serial->master()->linkLayer()->setClock(&clock);
    // The link gives the clock back when the test ends, also on a failed
    // assertion.
    struct SystemClockAgain
    {
        CComSerialLinkLayer* link;
        ~SystemClockAgain() { link->setClock(nullptr); }
    } systemClockAgain{serial->master()->linkLayer()};

    // The trending tab records the two channels of its source tab; the read
    // of its third tick that finds the link free reports from inside the
    // exchange. (A tick that comes while another exchange waits on the line,
    // a poll on a slow host, finds the link taken: its read is dropped
    // without a message, and the next tick asks again.)
    auto* trending = qobject_cast<C_UiDataVisuTrendingTab*>(window->tabMap().value(CGuiMainWindow::kTabTrending));
    ASSERT_NE(trending, nullptr);
    ASSERT_EQ(trending->getPlotter()->getSelectedChannels().size(), 2);
    const auto logged = [trending] { return trending->getDataLog()->m_timeStamps.size(); };
    bool insideTick = false;
    bool boxInsideTick = false;
    bool linkTaken = false;
    int freeTicks = 0;
    int answeredTicks = 0;
    int loggedBefore = 0;
    int reportedBefore = 0;
    bool reportingTickAnswered = false;
    QTimer* tick = trending->getPollTimer();
    // Around the tab's own tick: armed before its read, left after it.
    QObject::disconnect(tick, SIGNAL(timeout()), trending, SLOT(slotPollValues()));
    QObject around; // the two hooks go with this test
    QObject::connect(tick, &QTimer::timeout, &around, [&] {
        linkTaken = comExchangeRunningInThisThread();
        loggedBefore = logged();
        reportedBefore = clock.reported;
        if (!linkTaken && ++freeTicks >= 3 && clock.reported == 0)
            clock.armed = true;
        insideTick = true;
    });
    QObject::connect(tick, SIGNAL(timeout()), trending, SLOT(slotPollValues()));
    QObject::connect(tick, &QTimer::timeout, &around, [&] {
        insideTick = false;
        clock.armed = false;
        const bool answered = logged() > loggedBefore;
        answeredTicks += !linkTaken && answered ? 1 : 0;
        if (clock.reported > reportedBefore)
            reportingTickAnswered = answered;
    });
    bool pollInsideBox = false;
    boxOpen = [&] {
        boxInsideTick = boxInsideTick || insideTick;
        const int before = polls;
        pollInsideBox = pcWaitFor([&] { return polls > before; }, 5000);
    };
    trending->slotEnableTrending(true);
    ASSERT_TRUE(tick->isActive());
    ASSERT_TRUE(pcWaitFor([&] { return clock.reported == 1 && boxes == 1 && !openBox; }, 20000))
        << "reported " << clock.reported << ", boxes " << boxes << "\n" << reports.describe();
    pcWaitFor([&] { return answeredTicks >= 4; }, 10000);
    trending->slotEnableTrending(false);
    pcWaitFor([] { return false; }, 300);
    serial->master()->linkLayer()->setClock(nullptr);

    EXPECT_EQ(reports.count(TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR), 1);
    EXPECT_EQ(reports.messages.size(), 1) << reports.describe();
    EXPECT_EQ(boxes, 1) << "one box for the report";
    EXPECT_FALSE(boxInsideTick) << "the box opened inside the exchange that reported";
    EXPECT_TRUE(pollInsideBox) << "the poll ran while the box was open";
    EXPECT_TRUE(reportingTickAnswered) << "the read of the tick that reported answered";
    EXPECT_EQ(answeredTicks, freeTicks) << "every tick's read that found the link free answered";
    EXPECT_GE(answeredTicks, 4) << "the ticks went on after the report";
    EXPECT_GE(logged(), 4);
    EXPECT_EQ(window->stateGui().getStateLayerOne(), kStateLayerOneConnected);
}

TEST_F(MainWindowDeadlocksAgainstFirmware, EthernetLinkClosedWhileAnExchangeWaitsOpensOneBoxAndTheResetRuns)
{
    CuttingRelay relay(generator->servicePort());
    ASSERT_NE(relay.port(), 0);
    CAppConnectionSettings settings;
    settings.setSelectedInterface(CAppConnectionSettings::e_si_Ethernet);
    settings.setIpAddress("127.0.0.1");
    settings.setPort(relay.port());
    settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
    ASSERT_TRUE(connectWindow(settings)) << generator->text();

    // Armed after the status read of the next poll: the next answer of the
    // device (the same cycle's next read, or the next poll's) is held back
    // and the link closed while the exchange waits for it. (Counted from
    // here: the polls run on while the log-on dialog is answered, a slow
    // run may see several of them before the window is connected.)
    const int armAt = polls + 1;
    QObject::connect(management.get(), &CAppManagement::signalDeviceStatus, window.get(), [&](CComGeneratorStatus) {
        if (polls == armAt)
            relay.cutNextAnswer = true;
    });
    // While the box is open the reset of the lost link runs: it closes the
    // link under the exchange's lock, which the report must have left. The
    // box is looked at in the first turn of its own loop, before any poll
    // that its loop runs can start an exchange below the look (the reset
    // waits for the end of an exchange in this thread); a box closed that
    // early is refused the focus by the X server.
    reports.closeOnceOnScreen = false;
    ExpectedQtWarning focusRefused(QStringLiteral("major code: 42 (SetInputFocus)"));
    bool resetInsideBox = false;
    boxOpen = [&] {
        resetInsideBox = pcWaitFor([&] { return atStartFrame(); }, 5000);
    };
    ASSERT_TRUE(pcWaitFor([&] { return relay.cuts == 1 && boxes == 1 && !openBox && atStartFrame(); }, 30000))
        << "cuts " << relay.cuts << ", boxes " << boxes << ", polls " << polls << " (armed at " << armAt << ")";
    pcWaitFor([] { return false; }, 500);

    EXPECT_EQ(reports.count(TOOL_ERROR_GUI_DISCONNECTED), 1);
    EXPECT_EQ(reports.count(TOOL_ERROR_ETHERNET_REMOTE_HOST_CLOSED), 0) << "the same loss reported twice";
    EXPECT_EQ(reports.messages.size(), 1) << reports.describe();
    EXPECT_EQ(boxes, 1) << "one box for one lost link";
    EXPECT_TRUE(resetInsideBox) << "the box opened inside the exchange that reported";
}

} // namespace
