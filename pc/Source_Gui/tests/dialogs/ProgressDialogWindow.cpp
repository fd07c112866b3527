// The progress window as a real window (under xvfb-run): running, finished,
// failed with and without a report, and with the Cancel button in use, each
// in a screenshot; frameless over its owner, application-modal, the cursor
// of each state, Finish closing it.
#include "Source_Gui/CGuiDialogProgressBar.h"

#include "Source_Gui/GuiErrorRaise.h"

#include "DialogWindowFixture.h"

#include <QLabel>
#include <QProgressBar>
#include <QPushButton>
#include <QSignalSpy>
#include <QtTest/QTest>

#include <vector>

namespace {

// The reporter lambda in SetUp() captures nothing, so it needs a list it can reach without an
// object. The list therefore outlives a single test and has to be cleared by its users.
std::vector<QString>& progressWindowReports()
{
    static std::vector<QString> reports;
    return reports;
}

class ProgressDialogWindow : public DialogWindowFixture
{
protected:
    void SetUp() override
    {
        // A fatal failure inside the base SetUp() returns from that function alone; the macro
        // makes this one return as well, so nothing below runs on a half-built fixture.
        ASSERT_NO_FATAL_FAILURE(DialogWindowFixture::SetUp());
        const struct {
            const char* key;
            const char* text;
        } texts[] = {
            {"TOOL_WINDOW_TITLE_SW_UPDATE", "Software update"},
            {"TOOL_DIALOG_FILE_SEND_TITLE", "Send file"},
            {"TOOL_COMMON_FINISH", "Finish"},
            {"TOOL_BUTTON_CANCEL", "Cancel"},
            {"TOOL_EMPTY_STRING", " "},
            {"TOOL_PROCESS_TYPE_FINISHED", "Finished"},
            {"TOOL_PROCESS_TYPE_WAITING", "Waiting"},
        };
        for (const auto& t : texts)
            testTextsSet(t.key, t.text);
        progressWindowReports().clear();
        // The call hands back the reporter it replaces; TearDown() puts that one back, so later
        // tests don't write into this list.
        previous = guiSetErrorReporter([](const QString&, const QString&, qint64, int, const QString& text) {
            progressWindowReports().push_back(text);
        });
        owner.setWindowTitle("Owner");
        // A position away from the screen's origin, so a dialog left at 0,0 can't pass the check
        // that it lies over its owner.
        owner.setGeometry(100, 120, 600, 400);
        owner.show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    }
    void TearDown() override
    {
        guiSetErrorReporter(previous);
        DialogWindowFixture::TearDown();
    }

    GuiErrorReporter previous = nullptr;
    QWidget owner;
};

TEST_F(ProgressDialogWindow, EachStateOnScreen)
{
    // Finish is on once progress has ended, whether at 100, past it or below zero. Of the two
    // error values, 101 is reported and -1 is not. Cancel is enabled while running (60) but not at
    // 100, where it stays visible.
    const struct {
        const char* shot;
        bool cancelInUse;
        qint32 value;
        const char* description;
        bool finish;
        bool cancel;
        Qt::CursorShape cursor;
        int reports;
    } states[] = {
        {"ProgressRunning", false, 30, "Waiting", false, false, Qt::WaitCursor, 0},
        {"ProgressFinished", false, 100, "Finished", true, false, Qt::ArrowCursor, 0},
        {"ProgressOutOfRange", false, 101, "Error", true, false, Qt::ArrowCursor, 1},
        {"ProgressEndedWithError", false, -1, "Error", true, false, Qt::ArrowCursor, 0},
        {"ProgressRunningWithCancel", true, 60, "Waiting", false, true, Qt::WaitCursor, 0},
        {"ProgressFinishedWithCancel", true, 100, "Finished", true, false, Qt::ArrowCursor, 0},
    };
    for (const auto& s : states) {
        SCOPED_TRACE(s.shot);
        progressWindowReports().clear();
        // A new dialog for each state, so no button, text or cursor carries over. Its destructor
        // also takes down the running states, which have no Finish click to close them.
        CGuiDialogProgressBar dialog(&owner, true);
        dialog.setTitle("Send file");
        dialog.setButtonEnabled(s.cancelInUse);
        // There is no show() in this test: the slot itself has to bring the window up, which the
        // wait below relies on.
        dialog.slotShowProgress(s.value);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&dialog));
        EXPECT_TRUE(dialog.isVisible());
        // Comparing the whole flag word also catches an extra window hint, which testing single
        // flags would miss.
        EXPECT_EQ(int(dialog.windowFlags()), 0x1801);
        EXPECT_EQ(QApplication::activeModalWidget(), &dialog);
        EXPECT_EQ(dialog.size(), QSize(400, 130));
        EXPECT_EQ(dialog.frameGeometry().topLeft(), owner.geometry().topLeft()) << "frameless, over its owner";
        EXPECT_EQ(dialog.findChild<QLabel*>("m_pTextDescription")->text(), s.description);
        EXPECT_EQ(dialog.findChild<QPushButton*>("m_pPushButtonFinish")->isEnabled(), s.finish);
        auto* cancel = dialog.findChild<QPushButton*>("m_pPushButtonCancel");
        EXPECT_EQ(cancel->isVisible(), s.cancelInUse);
        EXPECT_EQ(cancel->isEnabled(), s.cancel);
        EXPECT_EQ(dialog.cursor().shape(), s.cursor);
        EXPECT_EQ(int(progressWindowReports().size()), s.reports);
        windowtest::saveScreenshot(&dialog, s.shot);
        // A disabled button ignores clicks, so the closing is tried just for the ended states. The
        // spy must exist before the click to see the signal.
        if (s.finish) {
            QSignalSpy finished(&dialog, &CGuiDialogProgressBar::signalFinishedClicked);
            QTest::mouseClick(dialog.findChild<QPushButton*>("m_pPushButtonFinish"), Qt::LeftButton);
            EXPECT_EQ(finished.size(), 1);
            EXPECT_FALSE(dialog.isVisible());
        }
    }
}

} // namespace
