// The main window connected to the running ctrl_generator (a temporary
// board, the service port over TCP) while the firmware stops answering: the
// process is held (SIGSTOP) with its link open, as a hung generator would
// be, and released (SIGCONT) or killed. Within the management's bound the
// window says so in its application status (broken link, "No answer from
// the generator since hh:mm:ss"), greys every parameter widget, whose value
// fields' accessible descriptions say the value is not current, and shows
// the busy pointer; the poll's time-outs raise no box. Take control during
// the silence is not sent: the button stays unchecked at once and the
// status line says "Not sent: no answer from the generator since
// hh:mm:ss", without a box. Released, the marks go by themselves and stay away;
// killed, the window goes to the disconnected state. Disconnect clicked
// while the poll waits for the held generator reaches the start frame
// within a second. Screenshots in build/screenshots (silent_*.png).
#include "HeldFirmwareWindowFixture.h"
#include "MainWindowTestSupport.h"

#include "Pkg_Language/CGuiMessagePanel.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiValueLabel.h"
#include "Source_App/CAppManagement.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Com/ComExchangeInThread.h"
#include "Source_Gui/CGuiApplicationStatus.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "testsupport/TimeScale.h"

#include <QAccessible>
#include <QApplication>
#include <QCursor>
#include <QElapsedTimer>
#include <QGraphicsEffect>
#include <QLabel>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <signal.h>

#include <fstream>
#include <string>

using namespace mainwindowtest;

namespace {

// The pointer's shape the program set over its windows; -1 for none.
int overrideShape()
{
    const QCursor* cursor = QApplication::overrideCursor();
    return cursor ? int(cursor->shape()) : -1;
}

// The state letter of /proc/<pid>/stat ("T" held, "Z" ended and not yet
// reaped), or "gone": tells a link the PC closed from a generator that ended.
std::string processState(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(stat, line))
        return "gone";
    const std::size_t name = line.rfind(')');
    return name == std::string::npos || name + 2 >= line.size() ? line : line.substr(name + 2, 1);
}

} // namespace

class SilentGeneratorWindow : public HeldFirmwareWindowFixture
{
protected:
    // Connected as operator on the operate page, with its values polled.
    void connectAndShowOperatePage(ReportLog& reports)
    {
        ASSERT_NO_FATAL_FAILURE(writeEthernetInterface());
        ASSERT_NO_FATAL_FAILURE(connectAsOperator(reports));
        ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskOperate));
        ASSERT_TRUE(pcWaitFor([&] { return window->statusIndicator() != nullptr; }, 15000));
        QTest::qWait(1500); // a few polls
        ASSERT_FALSE(parameterWidgets().isEmpty());
    }

    // Parameter widgets marked not current (greyed).
    int markedWidgets() const
    {
        int marked = 0;
        for (CGuiAbstractWidget* widget : parameterWidgets()) {
            EXPECT_EQ(widget->isValueCurrent(), widget->graphicsEffect() == nullptr);
            marked += widget->isValueCurrent() ? 0 : 1;
        }
        return marked;
    }
    // What a screen reader reads as the description of the value labels of
    // the parameter widgets (the values with their units).
    QStringList valueDescriptions() const
    {
        QStringList descriptions;
        QList<CGuiValueLabel*> labels;
        for (CGuiAbstractWidget* widget : parameterWidgets())
            labels += widget->findChildren<CGuiValueLabel*>();
        for (CGuiValueLabel* label : labels) {
            if (QAccessibleInterface* face = QAccessible::queryAccessibleInterface(label))
                descriptions << face->text(QAccessible::Description);
        }
        return descriptions;
    }

    // Holds the firmware and waits for the window's no-answer state; the
    // time from the hold to it into *heldMs. The poll's exchange waits
    // inside the GUI thread's event loop: the time is taken as the window
    // shows the state (its screenshot too), not when the test's own wait
    // next looks.
    void holdUntilNoAnswer(ReportLog& reports, qint64* heldMs)
    {
        ASSERT_FALSE(window->showsNoAnswer());
        ASSERT_EQ(markedWidgets(), 0);
        ASSERT_EQ(overrideShape(), -1);
        QElapsedTimer held;
        qint64 shownAtMs = -1;
        const QMetaObject::Connection seen = QObject::connect(
            management.get(), &CAppManagement::signalGeneratorAnswering, window.get(), [&](bool answering, QDateTime) {
                if (answering || shownAtMs >= 0 || !window->showsNoAnswer())
                    return;
                shownAtMs = held.elapsed();
                // once the window has laid out the longer status line
                QTimer::singleShot(300, window.get(), [this] { windowShot("silent_2_no_answer"); });
            });
        ASSERT_EQ(kill(generator->pid(), SIGSTOP), 0);
        held.start();
        const int limit = CAppManagement::kNoAnswerLimitMs + int(scaledMs(3000));
        const bool shown = pcWaitFor([&] { return window->showsNoAnswer(); }, 3 * limit);
        QObject::disconnect(seen);
        ASSERT_TRUE(shown) << reports.describe() << "\nthe firmware's process: " << processState(generator->pid())
                           << "\nthe firmware's output:\n" << output();
        *heldMs = shownAtMs;
        EXPECT_LE(shownAtMs, limit) << "the silence is told within the bound";
        // counted from the last answer, less than a poll before the hold
        EXPECT_GE(shownAtMs, CAppManagement::kNoAnswerLimitMs - 2000) << "an answering generator is no silence";
    }
};

TEST_F(SilentGeneratorWindow, AHeldGeneratorIsShownSilentWithinTheBoundAndItsValuesNotCurrentUntilItAnswers)
{
    ReportLog reports;
    ASSERT_NO_FATAL_FAILURE(connectAndShowOperatePage(reports));
    EXPECT_EQ(linkSymbol(), GUI_STATUS_ARROW_PASSIVE);
    windowShot("silent_1_answering");
    const int reportsBefore = reports.messages.size();

    qint64 heldMs = 0;
    ASSERT_NO_FATAL_FAILURE(holdUntilNoAnswer(reports, &heldMs));
    // One place says so: the broken link and the status line with the time.
    EXPECT_EQ(linkSymbol(), GUI_STATUS_ARROW_DISCONN);
    const QString line = statusLine()->text();
    EXPECT_TRUE(line.startsWith("No answer from the generator since ")) << line.toStdString();
    EXPECT_TRUE(QTime::fromString(line.section(' ', -1), "HH:mm:ss").isValid()) << line.toStdString();
    EXPECT_EQ(statusLine()->accessibleDescription(), line);
    // Every value shown is greyed, and read as not current.
    const int widgets = parameterWidgets().size();
    EXPECT_EQ(markedWidgets(), widgets);
    EXPECT_NE(window->messagePanel()->graphicsEffect(), nullptr);
    const QStringList described = valueDescriptions();
    ASSERT_FALSE(described.isEmpty());
    for (const QString& description : described)
        EXPECT_TRUE(description.contains("not current: no answer from the generator since")) << description.toStdString();
    EXPECT_EQ(overrideShape(), int(Qt::BusyCursor));
    // The poll's time-outs are told by the window, never as a box each.
    EXPECT_EQ(reports.messages.size(), reportsBefore) << reports.describe();

    // Take control while the generator is silent: not sent, told at once
    // in the status line (no box), the button as the device last said.
    QToolButton* control = window->controlButton();
    ASSERT_TRUE(control->isEnabled());
    ASSERT_FALSE(control->isChecked());
    QElapsedTimer request;
    request.start();
    QTest::mouseClick(control, Qt::LeftButton);
    const qint64 requestMs = request.elapsed();
    EXPECT_LT(requestMs, 500) << "refused at once, without an exchange";
    EXPECT_FALSE(control->isChecked()) << "control was not asked for";
    EXPECT_EQ(control->text(), "Take control");
    EXPECT_FALSE(window->generatorStatus().isControlActive());
    const QString noAnswerTime = line.section(' ', -1);
    EXPECT_EQ(statusLine()->text(), "Not sent: no answer from the generator since " + noAnswerTime);
    EXPECT_EQ(statusLine()->accessibleDescription(), statusLine()->text());
    EXPECT_EQ(management->lastRefusal(), int(TOOL_ERROR_COM_NOT_SENT_NO_ANSWER));
    EXPECT_EQ(overrideShape(), int(Qt::BusyCursor)) << "still waiting for the generator";
    EXPECT_TRUE(window->showsNoAnswer());
    windowShot("silent_3_take_control_not_sent");
    EXPECT_EQ(reports.messages.size(), reportsBefore) << reports.describe();
    windowShot("silent_4_still_silent");

    // Released: the marks go by themselves, and stay away.
    ASSERT_EQ(kill(generator->pid(), SIGCONT), 0);
    ASSERT_TRUE(pcWaitFor([&] { return !window->showsNoAnswer(); }, CAppManagement::kNoAnswerLimitMs))
        << reports.describe();
    EXPECT_EQ(markedWidgets(), 0);
    EXPECT_EQ(window->messagePanel()->graphicsEffect(), nullptr);
    EXPECT_EQ(overrideShape(), -1);
    QElapsedTimer after;
    after.start();
    while (after.elapsed() < 5000) {
        QTest::qWait(100);
        ASSERT_FALSE(window->showsNoAnswer()) << "marked again " << after.elapsed() << " ms after the answer";
        ASSERT_EQ(markedWidgets(), 0);
    }
    for (const QString& description : valueDescriptions())
        EXPECT_FALSE(description.contains("not current")) << description.toStdString();
    EXPECT_FALSE(statusLine()->text().contains("No answer")) << statusLine()->text().toStdString();
    EXPECT_EQ(statusLine()->accessibleDescription(), QString());
    EXPECT_NE(linkSymbol(), GUI_STATUS_ARROW_DISCONN);
    EXPECT_EQ(window->stateGui().getStateLayerOne(), kStateLayerOneConnected);
    // the button shows the device's real state: control was never granted
    EXPECT_FALSE(control->isChecked());
    EXPECT_FALSE(window->generatorStatus().isControlActive());
    EXPECT_EQ(reports.messages.size(), reportsBefore) << "no box at all: " << reports.describe();
    windowShot("silent_5_answering_again");
}

TEST_F(SilentGeneratorWindow, ALinkThatClosesDuringTheSilenceEndsInTheDisconnectedStateWithoutMarks)
{
    ReportLog reports;
    ASSERT_NO_FATAL_FAILURE(connectAndShowOperatePage(reports));
    qint64 heldMs = 0;
    ASSERT_NO_FATAL_FAILURE(holdUntilNoAnswer(reports, &heldMs));

    // The held process ends: its link closes, the window disconnects.
    ASSERT_EQ(kill(generator->pid(), SIGKILL), 0);
    ASSERT_TRUE(pcWaitFor(
        [&] { return window->stateGui().getStateLayerOne() == kStateLayerOneDisconnected; },
        CAppManagement::kNoAnswerLimitMs))
        << reports.describe();
    ASSERT_TRUE(pcWaitFor([&] { return window->frameStartup()->isVisible(); }));
    EXPECT_FALSE(window->showsNoAnswer());
    EXPECT_FALSE(window->applicationStatus()->showsNoAnswer());
    EXPECT_EQ(overrideShape(), -1);
    EXPECT_EQ(linkSymbol(), GUI_STATUS_ARROW_DISCONN);
    EXPECT_FALSE(statusLine()->text().contains("No answer")) << statusLine()->text().toStdString();
    windowShot("silent_6_link_closed");
}

TEST_F(SilentGeneratorWindow, DisconnectWhileThePollWaitsForTheHeldGeneratorReachesTheStartFrameAtOnce)
{
    ReportLog reports;
    ASSERT_NO_FATAL_FAILURE(connectAndShowOperatePage(reports));
    const int reportsBefore = reports.messages.size();
    ASSERT_EQ(kill(generator->pid(), SIGSTOP), 0);
    // Clicked 1.5 s into the hold, from the window's events while the
    // poll's status read waits for the generator (3 attempts of 5 s).
    bool clickedDuringAnExchange = false;
    QElapsedTimer sinceClick;
    QTimer::singleShot(1500, window.get(), [&] {
        clickedDuringAnExchange = comExchangeRunningInThisThread();
        sinceClick.start();
        QTest::mouseClick(window->disconnectButton(), Qt::LeftButton);
    });
    ASSERT_TRUE(pcWaitFor([&] { return sinceClick.isValid() && window->frameStartup()->isVisible(); }, 20000))
        << reports.describe();
    const qint64 tookMs = sinceClick.elapsed();
    windowShot("silent_7_disconnected_during_hold");
    EXPECT_TRUE(clickedDuringAnExchange);
    EXPECT_LT(tookMs, 1000) << "the start frame within a second of the click";
    EXPECT_EQ(window->stateGui().getStateLayerOne(), kStateLayerOneDisconnected);
    EXPECT_EQ(reports.messages.size(), reportsBefore) << "the user's own disconnect is no failure: "
                                                      << reports.describe();
    EXPECT_EQ(overrideShape(), -1);
}
