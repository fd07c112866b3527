// The main window connected to the running ctrl_generator over its serial
// service interface (the far end <root>/dev/ttyPSC0.far of a temporary
// board, service protocol, 115200) while the firmware is held (SIGSTOP) for
// 30 s with its line open, as a hung generator would be:
// - the window stays connected and shows the silence as over TCP: the
//   status line "No answer from the generator since hh:mm:ss", the broken
//   link symbol, every value marked not current; never the disconnected
//   title beside a menu that still offers Disconnect, and no box;
// - released, the same window shows live values again, without a box;
// - Disconnect clicked (a real click through the X server) while the poll
//   waits on the silent line brings the start frame within 2 s, and nothing
//   of the connection is left;
// - Take control clicked (a real click) while an exchange waits on the line
//   is taken at once and refused with the reason (the wait), never as a
//   running file transfer, and never reaches the generator later.
// Screenshots in build/screenshots (serial_silent_*.png).
#include "FirmwareWindowFixture.h"
#include "MainWindowTestSupport.h"

#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Source_App/CAppManagement.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Com/ComExchangeInThread.h"
#include "Source_Gui/CGuiApplicationStatus.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "testsupport/TimeScale.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QLabel>
#include <QProcess>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <signal.h>

#include <atomic>
#include <chrono>
#include <thread>

using namespace mainwindowtest;

namespace {

using Clock = std::chrono::steady_clock;

qint64 msSince(Clock::time_point start)
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
}

// A left click at the widget's centre as a user clicks: xdotool sends it
// through the X server's XTEST input, on a thread of its own, so that the
// GUI thread goes on with what it does. `sentAt` is the time xdotool ended,
// after it had sent the click.
class RealClick
{
public:
    explicit RealClick(QWidget* target)
    {
        const QPoint centre = target->mapToGlobal(target->rect().center());
        const QStringList arguments{QStringLiteral("mousemove"), QStringLiteral("--sync"),
                                    QString::number(centre.x()), QString::number(centre.y()),
                                    QStringLiteral("click"), QStringLiteral("1")};
        m_thread = std::thread([this, arguments] {
            m_exitCode = QProcess::execute(QStringLiteral("xdotool"), arguments);
            m_sentAt = Clock::now();
            m_done = true;
        });
    }
    ~RealClick()
    {
        if (m_thread.joinable())
            m_thread.join();
    }
    bool sent() const { return m_done && m_exitCode == 0; }
    bool done() const { return m_done; }
    Clock::time_point sentAt() const { return m_sentAt; }

private:
    std::thread m_thread;
    std::atomic<bool> m_done{false};
    int m_exitCode = -1;
    Clock::time_point m_sentAt;
};

} // namespace

class SilentSerialGeneratorWindow : public FirmwareWindowFixture
{
protected:
    void TearDown() override
    {
        // a held firmware would not end on its stop signal
        if (generator && generator->started())
            kill(generator->pid(), SIGCONT);
        FirmwareWindowFixture::TearDown();
    }

    // "state.ini": the service protocol over the firmware's serial service
    // interface at 115200.
    void writeSerialInterface()
    {
        CAppConnectionSettings settings;
        settings.setSelectedInterface(CAppConnectionSettings::e_si_Serial);
        settings.setComPort(QString::fromStdString(generator->serialFarEnd(0)));
        settings.setBaudRate(115200);
        settings.setSerialProtocol(0);
        settings.setBackendType(CAppConnectionSettings::e_bt_AsipSerial);
        ASSERT_EQ(writeInterfaceSettings(&settings), TOOL_ERROR_SETTINGS_NONE);
    }

    // Connected as operator on the operate page, with its values polled.
    void connectAndShowOperatePage(ReportLog& reports)
    {
        ASSERT_NO_FATAL_FAILURE(writeSerialInterface());
        ASSERT_NO_FATAL_FAILURE(connectAsOperator(reports));
        ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskOperate));
        ASSERT_TRUE(pcWaitFor([&] { return window->statusIndicator() != nullptr; }, 15000));
        QObject::connect(management.get(), &CAppManagement::signalDeviceStatus, window.get(),
                         [this](CComGeneratorStatus) { ++polls; });
        ASSERT_TRUE(pcWaitFor([&] { return polls >= 3; }, 15000)) << reports.describe();
        ASSERT_FALSE(parameterWidgets().isEmpty());
        ASSERT_FALSE(window->showsNoAnswer());
        ASSERT_EQ(linkSymbol(), GUI_STATUS_ARROW_PASSIVE);
    }

    QList<CGuiAbstractWidget*> parameterWidgets() const { return window->findChildren<CGuiAbstractWidget*>(); }
    int markedWidgets() const
    {
        int marked = 0;
        for (CGuiAbstractWidget* widget : parameterWidgets())
            marked += widget->isValueCurrent() ? 0 : 1;
        return marked;
    }
    QLabel* statusLine() const { return window->applicationStatus()->label(1, 0); }
    QString linkSymbol() const
    {
        return CGuiApplicationStatus::shownPixmap(window->applicationStatus()->label(0, 1));
    }
    bool titleSaysDisconnected() const { return window->windowTitle().contains(QStringLiteral("disconnected")); }
    // The start frame as after a disconnect: the disconnected state, the
    // frame shown with Connect open, nothing of the connection offered.
    bool atStartFrame() const
    {
        return window->stateGui().getStateLayerOne() == kStateLayerOneDisconnected &&
               window->stateGui().getStateLayerTwo() == kStateLayerTwoDisconnected &&
               window->frameStartup()->isVisible() && titleSaysDisconnected() &&
               !window->disconnectButton()->isEnabled() && !window->controlButton()->isEnabled();
    }

    // Looks at the window every 50 ms, inside the exchanges' waits too (a
    // timer of the GUI thread), while it lives: a window that shows the
    // disconnected title or the start frame while its menu still offers
    // Disconnect is half disconnected; one that leaves the connected state
    // while `stayConnected` holds has dropped the link; a modal box of the
    // program is noted.
    struct Watch
    {
        explicit Watch(SilentSerialGeneratorWindow* test) : test(test)
        {
            QObject::connect(&timer, &QTimer::timeout, [this] { look(); });
            timer.start(50);
        }
        void look()
        {
            CGuiMainWindow* window = test->window.get();
            const bool offersDisconnect = window->disconnectButton()->isEnabled();
            if (offersDisconnect && (test->titleSaysDisconnected() || window->frameStartup()->isVisible()))
                halfDisconnected = true;
            if (stayConnected && window->stateGui().getStateLayerOne() != kStateLayerOneConnected)
                dropped = true;
            // (A device message box shows an alarm the generator raised: its
            // real state. The firmware's supervision raises one when it runs
            // on after the hold.)
            QWidget* modal = QApplication::activeModalWidget();
            if (modal && !modal->inherits("CGuiDialogMessage")) {
                boxes = true;
                QStringList texts;
                for (QLabel* label : modal->findChildren<QLabel*>())
                    texts << label->text();
                box = QStringLiteral("%1 \"%2\" %3")
                          .arg(modal->metaObject()->className(), modal->windowTitle(), texts.join(QStringLiteral(" | ")))
                          .toStdString();
            }
        }
        SilentSerialGeneratorWindow* test;
        QTimer timer;
        bool stayConnected = true;
        bool halfDisconnected = false;
        bool dropped = false;
        bool boxes = false;
        std::string box; // the last one seen
    };

    int polls = 0;
};

TEST_F(SilentSerialGeneratorWindow, AHeldGeneratorIsShownSilentOnTheConnectedWindowAndLiveAgainOnItsAnswer)
{
    ReportLog reports;
    ASSERT_NO_FATAL_FAILURE(connectAndShowOperatePage(reports));
    windowShot("serial_silent_1_answering");
    const int reportsBefore = reports.messages.size();

    Watch watch(this);
    ASSERT_EQ(kill(generator->pid(), SIGSTOP), 0);
    QElapsedTimer held;
    held.start();
    const int limit = CAppManagement::kNoAnswerLimitMs + int(scaledMs(3000));
    ASSERT_TRUE(pcWaitFor([&] { return window->showsNoAnswer() || watch.dropped; }, 3 * limit))
        << reports.describe();
    ASSERT_FALSE(watch.dropped) << "the window dropped the link " << held.elapsed() << " ms into the silence";
    EXPECT_LE(held.elapsed(), limit) << "the silence is told within the bound";
    QTest::qWait(300); // the longer status line laid out
    windowShot("serial_silent_2_no_answer");
    // Told as over TCP: the status line with the time, the broken link,
    // every value marked.
    const QString line = statusLine()->text();
    EXPECT_TRUE(line.startsWith("No answer from the generator since ")) << line.toStdString();
    EXPECT_EQ(linkSymbol(), GUI_STATUS_ARROW_DISCONN);
    EXPECT_EQ(markedWidgets(), parameterWidgets().size());
    EXPECT_EQ(window->stateGui().getStateLayerOne(), kStateLayerOneConnected);
    EXPECT_FALSE(titleSaysDisconnected()) << window->windowTitle().toStdString();
    EXPECT_TRUE(window->disconnectButton()->isEnabled());

    // 30 s of silence in all.
    while (held.elapsed() < 30000 && !watch.dropped)
        QTest::qWait(100);
    EXPECT_FALSE(watch.dropped) << "the window dropped the link " << held.elapsed() << " ms into the silence";
    EXPECT_FALSE(watch.halfDisconnected) << "a half-disconnected window during the silence";
    EXPECT_FALSE(watch.boxes) << watch.box << "\n" << reports.describe();
    EXPECT_EQ(reports.messages.size(), reportsBefore) << "a box the user did not cause:\n" << reports.describe();
    EXPECT_TRUE(window->showsNoAnswer());

    // Released: live values on the same window.
    ASSERT_EQ(kill(generator->pid(), SIGCONT), 0);
    const int pollsBefore = polls;
    EXPECT_TRUE(pcWaitFor([&] { return !window->showsNoAnswer(); }, CAppManagement::kNoAnswerLimitMs))
        << reports.describe();
    EXPECT_TRUE(pcWaitFor([&] { return polls >= pollsBefore + 3; }, 15000)) << "the poll goes on";
    EXPECT_EQ(markedWidgets(), 0);
    EXPECT_NE(linkSymbol(), GUI_STATUS_ARROW_DISCONN);
    EXPECT_FALSE(statusLine()->text().contains("No answer")) << statusLine()->text().toStdString();
    EXPECT_EQ(window->stateGui().getStateLayerOne(), kStateLayerOneConnected);
    EXPECT_EQ(window->stateGui().getStateLayerThree(), kStateLayerThreeOperate);
    EXPECT_FALSE(titleSaysDisconnected()) << window->windowTitle().toStdString();
    // and nothing comes up afterwards
    QTest::qWait(3000);
    EXPECT_FALSE(window->showsNoAnswer());
    EXPECT_FALSE(watch.halfDisconnected);
    EXPECT_FALSE(watch.boxes) << watch.box << "\n" << reports.describe();
    EXPECT_EQ(reports.messages.size(), reportsBefore) << "a box the user did not cause:\n" << reports.describe();
    windowShot("serial_silent_3_answering_again");
}

TEST_F(SilentSerialGeneratorWindow, DisconnectClickedWhileThePollWaitsBringsTheStartFrameWithinTwoSeconds)
{
    ReportLog reports;
    ASSERT_NO_FATAL_FAILURE(connectAndShowOperatePage(reports));
    const int reportsBefore = reports.messages.size();

    Watch watch(this);
    ASSERT_EQ(kill(generator->pid(), SIGSTOP), 0);
    QElapsedTimer held;
    held.start();
    // The click goes out while an exchange of the poll waits on the silent
    // line, 3 s into the silence.
    std::unique_ptr<RealClick> click;
    QTimer chance;
    QObject::connect(&chance, &QTimer::timeout, [&] {
        if (!click && held.elapsed() >= 3000 && comExchangeRunningInThisThread())
            click = std::make_unique<RealClick>(window->disconnectButton());
    });
    chance.start(20);
    ASSERT_TRUE(pcWaitFor([&] { return click && click->done(); }, 20000));
    chance.stop();
    ASSERT_TRUE(click->sent()) << "xdotool failed";
    const Clock::time_point sentAt = click->sentAt();
    qint64 startFrameAfterMs = -1;
    ASSERT_TRUE(pcWaitFor([&] { return atStartFrame(); }, 30000))
        << "state " << window->stateGui().getStateLayerOne() << "/" << window->stateGui().getStateLayerTwo()
        << ", " << reports.describe();
    startFrameAfterMs = msSince(sentAt);
    RecordProperty("start_frame_after_ms", static_cast<int>(startFrameAfterMs));
    windowShot("serial_silent_4_disconnected");
    EXPECT_LE(startFrameAfterMs, scaledMs(2000)) << "the start frame came late";
    EXPECT_FALSE(watch.halfDisconnected) << "a half-disconnected window on the way";
    EXPECT_FALSE(window->showsNoAnswer());
    EXPECT_EQ(linkSymbol(), GUI_STATUS_ARROW_DISCONN);
    EXPECT_EQ(CAppManagement::s_pBackend ? CAppManagement::s_pBackend->getConnectionState()
                                         : CComAbstractBackend::e_NotConnected,
              CComAbstractBackend::e_NotConnected)
        << "the port was closed";

    // Released later: the window stays at its start frame, without a box.
    ASSERT_EQ(kill(generator->pid(), SIGCONT), 0);
    QTest::qWait(3000);
    EXPECT_TRUE(atStartFrame());
    EXPECT_FALSE(watch.boxes) << watch.box << "\n" << reports.describe();
    EXPECT_EQ(reports.messages.size(), reportsBefore) << "a box the user did not cause:\n" << reports.describe();
}

TEST_F(SilentSerialGeneratorWindow, TakeControlClickedWhileThePollWaitsIsRefusedAtOnceWithTheReasonAndNeverSentLater)
{
    ReportLog reports;
    ASSERT_NO_FATAL_FAILURE(connectAndShowOperatePage(reports));
    QToolButton* control = window->controlButton();
    ASSERT_TRUE(control->isEnabled());
    ASSERT_FALSE(control->isChecked());
    ASSERT_FALSE(window->generatorStatus().isControlActive());
    const int reportsBefore = reports.messages.size();
    // What the window tells of a command the management did not send.
    QStringList notices;
    QList<int> noticeCodes;
    QObject::connect(management.get(), &CAppManagement::signalCommandNotSent, window.get(),
                     [&](int code, QString notice) {
                         noticeCodes << code;
                         notices << notice;
                         // once the window has laid out the notice
                         QTimer::singleShot(300, window.get(), [this] { windowShot("serial_silent_5_click_refused"); });
                     });
    // When the window hands the click on to the management.
    Clock::time_point handledAt{};
    QObject::connect(control, &QToolButton::toggled, window.get(), [&](bool on) {
        if (on && handledAt == Clock::time_point{})
            handledAt = Clock::now();
    });

    ASSERT_EQ(kill(generator->pid(), SIGSTOP), 0);
    QElapsedTimer held;
    held.start();
    std::unique_ptr<RealClick> click;
    QString shownAfterClick;
    QTimer chance;
    QObject::connect(&chance, &QTimer::timeout, [&] {
        if (!click && held.elapsed() >= 3000 && comExchangeRunningInThisThread())
            click = std::make_unique<RealClick>(control);
    });
    chance.start(20);
    ASSERT_TRUE(pcWaitFor([&] { return click && click->done(); }, 20000));
    chance.stop();
    ASSERT_TRUE(click->sent()) << "xdotool failed";
    ASSERT_TRUE(pcWaitFor([&] { return handledAt != Clock::time_point{} && !notices.isEmpty(); }, 20000))
        << reports.describe();
    EXPECT_EQ(noticeCodes.value(0), int(TOOL_ERROR_COM_WAITING_FOR_ANSWER));
    EXPECT_EQ(notices.value(0), "Waiting for the generator's answer: the click was not taken.");
    EXPECT_EQ(reports.messages.size(), reportsBefore) << "a box for the refusal:\n" << reports.describe();
    const qint64 handledAfterMs =
        std::chrono::duration_cast<std::chrono::milliseconds>(handledAt - click->sentAt()).count();
    RecordProperty("click_handled_after_ms", static_cast<int>(handledAfterMs));
    EXPECT_LE(handledAfterMs, scaledMs(1000)) << "the click was kept for the end of the exchange";
    EXPECT_EQ(reports.count(TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS), 0) << reports.describe();
    EXPECT_TRUE(pcWaitFor([&] { return !control->isChecked(); }, 3000)) << "the button shows the device's state";

    // Released: the click never reaches the generator later.
    ASSERT_EQ(kill(generator->pid(), SIGCONT), 0);
    ASSERT_TRUE(pcWaitFor([&] { return !window->showsNoAnswer(); }, CAppManagement::kNoAnswerLimitMs));
    const int pollsAfter = polls;
    ASSERT_TRUE(pcWaitFor([&] { return polls >= pollsAfter + 4; }, 15000));
    EXPECT_FALSE(window->generatorStatus().isControlActive()) << "control was taken after the click";
    EXPECT_FALSE(control->isChecked());
    EXPECT_EQ(reports.count(TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS), 0) << reports.describe();
}
