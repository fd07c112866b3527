// The road of a reported failure to the user, as a real window (under
// xvfb-run): a report made in a worker thread reaches the GUI thread through
// the message handler and ends in exactly one error box (as the main window
// shows it); which codes are shown and with which text; a burst of reports
// leaves one open box and no box objects behind. Saves a screenshot.
#include "Source_Gui/CGuiMessageBox.h"

#include "MessageWindowFixture.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QThread>
#include <QTimer>
#include <QtTest/QTest>

#include <algorithm>
#include <atomic>
#include <functional>
#include <memory>

namespace {

// Generous: only a stuck run reaches it.
constexpr int kRoadTimeoutMs = 60000;

std::atomic<qint64> g_roadNow{1000};
// Moves on at each look, so that no report counts as a repeat.
qint64 movingRoadSeconds() { return g_roadNow += 10; }

// Shows every message of the handler in an error box of one message-box
// object, in the GUI thread, as the main window does.
class RoadMainWindowStandIn : public QObject
{
public:
    RoadMainWindowStandIn() : boxes(true)
    {
        QObject::connect(CMessageHandler::getInstance(), &CMessageHandler::signalShowGuiMessage, this,
                         [this](CGuiMessage message) {
                             ++calls;
                             EXPECT_EQ(QThread::currentThread(), qApp->thread());
                             results.push_back(boxes.showMessageBoxError(nullptr, message, false));
                             if (onResult)
                                 onResult();
                         });
    }
    CGuiMessageBox boxes;
    int calls = 0;
    std::vector<int> results;
    std::function<void()> onResult;
};

class FailureReportBoxWindow : public MessageWindowFixture
{
protected:
    void SetUp() override
    {
        MessageWindowFixture::SetUp();
        g_roadNow = 1000;
        CMessageHandler::deleteInstance();
        CMessageHandler::setSecondsSource(&movingRoadSeconds);
        CMessageHandler::getInstance();
    }

    // Reports `count` failures of `code` from one worker thread.
    static void reportFromWorker(int code, int count)
    {
        std::unique_ptr<QThread> worker(QThread::create([code, count] {
            for (int i = 0; i < count; ++i)
                CMessageHandler::getInstance()->handleException(
                    CException("Source_App\\CAppManagement", "slotSendParameterValue", 880, code, "parameter 5102"),
                    nullptr, "", 3, true);
        }));
        worker->start();
        worker->wait();
    }

    // Runs the event loop until `done` holds or the time-out passes; `look`
    // runs every few milliseconds meanwhile, inside whatever box is open.
    static bool runUntil(const std::function<bool()>& done, const std::function<void()>& look)
    {
        QTimer poll;
        poll.setInterval(5);
        QObject::connect(&poll, &QTimer::timeout, [&] {
            if (look)
                look();
        });
        poll.start();
        QElapsedTimer clock;
        clock.start();
        while (!done() && clock.elapsed() < kRoadTimeoutMs)
            QApplication::processEvents(QEventLoop::AllEvents, 50);
        return done();
    }
};

TEST_F(FailureReportBoxWindow, WorkerReportShowsExactlyOneErrorBox)
{
    const struct {
        int code;
        bool shown;
        QString text;
        const char* screenshot;
    } cases[] = {
        // a program code whose low byte is 0 is a failure all the same
        {20736, true, "The parameter is read-only", "FailureReportBox"},
        // a code without key shows its number
        {20706, true, "#!:20706", ""},
        {20707, true, "Connection failed", ""},
        // the "none" codes of the communication layer and the muted ones
        {256, false, "", ""},
        {8448, false, "", ""},
        {5, false, "", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.code);
        RoadMainWindowStandIn window;
        QString title, text, details;
        int open = -1;
        bool answered = false;
        reportFromWorker(c.code, 1);
        if (!c.shown) {
            // the worker has ended: whatever it sent is queued by now
            for (int i = 0; i < 5; ++i)
                QApplication::processEvents();
            EXPECT_EQ(window.calls, 0);
            continue;
        }
        const bool done = runUntil([&] { return !window.results.empty(); },
                                   [&] {
                                       auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                                       if (!box || answered || !box->isVisible() || !windowtest::isOnScreen(box))
                                           return;
                                       answered = true;
                                       title = box->windowTitle();
                                       text = box->text();
                                       details = box->detailedText();
                                       open = visibleMessageBoxes();
                                       if (*c.screenshot && QTest::qWaitForWindowExposed(box))
                                           windowtest::saveScreenshot(box, QLatin1String(c.screenshot));
                                       QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
                                   });
        ASSERT_TRUE(done);
        EXPECT_EQ(window.calls, 1);
        EXPECT_EQ(window.results, std::vector<int>{int(QMessageBox::Ok)});
        EXPECT_EQ(open, 1);
        EXPECT_EQ(title, "Error (catalogue)");
        EXPECT_EQ(text.trimmed(), c.text);
        EXPECT_EQ(text.size(), qMax(100, c.text.size()));
        EXPECT_EQ(details, QStringLiteral("parameter 5102\n- file: Source_App\\CAppManagement \n- function: "
                                          "slotSendParameterValue \n- line: 880 \n- errorcode: 0x%1 ")
                               .arg(c.code, 4, 16, QLatin1Char('0')));
        EXPECT_EQ(messageBoxes().size(), 1u); // only the prepared box is left
    }
}

TEST_F(FailureReportBoxWindow, BurstOfReportsLeavesOneOpenBoxAndNoBoxObjects)
{
    constexpr int kBurst = 100;
    auto window = std::make_unique<RoadMainWindowStandIn>();
    int openAtLast = -1;
    size_t objectsAtLast = 0;
    bool answered = false;
    reportFromWorker(20707, kBurst);
    const bool done = runUntil([&] { return int(window->results.size()) == kBurst; },
                               [&] {
                                   auto* box = qobject_cast<QMessageBox*>(QApplication::activeModalWidget());
                                   if (answered || window->calls < kBurst || !box || !box->isVisible() || !windowtest::isOnScreen(box))
                                       return;
                                   answered = true;
                                   openAtLast = visibleMessageBoxes();
                                   objectsAtLast = messageBoxes().size();
                                   QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
                               });
    ASSERT_TRUE(done);
    EXPECT_EQ(window->calls, kBurst);
    // the open box and the prepared one
    EXPECT_EQ(openAtLast, 1);
    EXPECT_EQ(objectsAtLast, 2u);
    // every earlier call ended when its box was replaced; the last one was
    // acknowledged
    EXPECT_EQ(std::count(window->results.begin(), window->results.end(), 0), kBurst - 1);
    EXPECT_EQ(window->results.front(), int(QMessageBox::Ok));
    EXPECT_EQ(visibleMessageBoxes(), 0);
    EXPECT_EQ(messageBoxes().size(), 1u);
    window.reset();
    EXPECT_TRUE(messageBoxes().empty());
}

} // namespace
