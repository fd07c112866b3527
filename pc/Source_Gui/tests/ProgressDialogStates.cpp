// The progress window offscreen: values across the bar's range and outside
// it (with the reports they make, -1 never), a range of one value, the
// Finish and Cancel buttons in each state, the cursor, window flags, size
// and margins read back as values, building twice, Finish and closing, and
// the reset.
#include "Source_Gui/CGuiDialogProgressBar.h"

#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/GuiErrorRaise.h"

#include "testsupport/TestTextCatalog.h"

#include <QLayout>
#include <QSignalSpy>

#include <gtest/gtest.h>

#include <climits>
#include <string>
#include <vector>

namespace {

// Drives CGuiDialogProgressBar through its slots and reads the result from the widgets, found by
// object name or type. The fixture fills the text catalogue and swaps in an error reporter that
// stores each report as a ProgressReport; both are undone in TearDown(). A test builds the dialog
// with make(), sends values to slotShowProgress() and compares the description, bar, buttons,
// cursor or stored reports. A value in range but below the maximum leaves the run waiting, while
// the maximum or a value outside the range ends it and frees Finish.
struct ProgressReport {
    QString file;
    QString function;
    qint64 line;
    int code;
    QString text;
};

// The reporter lambda captures nothing and reaches the list through this function. Being static,
// the list lives on between tests, hence the clear() in SetUp().
std::vector<ProgressReport>& progressReports()
{
    static std::vector<ProgressReport> reports;
    return reports;
}

class ProgressDialogStates : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const struct {
            const char* key;
            const char* text;
        } texts[] = {
            {"TOOL_WINDOW_TITLE_SW_UPDATE", "Software update"},
            {"TOOL_COMMON_FINISH", "Finish"},
            {"TOOL_BUTTON_CANCEL", "Cancel"},
            {"TOOL_EMPTY_STRING", " "},
            {"TOOL_COMMON_ERROR", "Error"},
            {"TOOL_PROCESS_TYPE_FINISHED", "Finished"},
            {"TOOL_PROCESS_TYPE_WAITING", "Waiting"},
        };
        // A fatal failure here makes googletest skip the test body, so no test runs with half a
        // catalogue.
        for (const auto& t : texts)
            ASSERT_TRUE(testTextsSet(t.key, t.text));
        progressReports().clear();
        previous = guiSetErrorReporter([](const QString& file, const QString& function, qint64 line, int code,
                                          const QString& text) {
            progressReports().push_back({file, function, line, code, text});
        });
        owner.setGeometry(120, 140, 640, 480);
    }
    void TearDown() override
    {
        guiSetErrorReporter(previous);
        testTextsClear();
    }

    QPushButton* finish() const { return dialog->findChild<QPushButton*>("m_pPushButtonFinish"); }
    QPushButton* cancel() const { return dialog->findChild<QPushButton*>("m_pPushButtonCancel"); }
    // Sought by type, as the bar carries no object name; a second progress bar in the dialog would
    // make this ambiguous.
    QProgressBar* bar() const { return dialog->findChild<QProgressBar*>(); }
    QString description() const { return dialog->findChild<QLabel*>("m_pTextDescription")->text(); }
    // With build false the widgets don't exist until initGuiComponents() is called, so finish(),
    // cancel() and bar() give null until then.
    std::unique_ptr<CGuiDialogProgressBar> make(bool build = true)
    {
        return std::make_unique<CGuiDialogProgressBar>(&owner, build);
    }

    GuiErrorReporter previous = nullptr;
    QWidget owner;
    // Declared after owner so that it is destroyed first. In the other order a parent that owns
    // the dialog would delete it, and this pointer would then delete it again.
    std::unique_ptr<CGuiDialogProgressBar> dialog;
};

TEST_F(ProgressDialogStates, BuiltWindowAsValues)
{
    dialog = make();
    EXPECT_EQ(dialog->objectName(), "dialogProgressBar");
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->geometry(), QRect(50, 85, 400, 130));
    EXPECT_EQ(dialog->minimumSize(), QSize(400, 130));
    EXPECT_EQ(dialog->maximumSize(), QSize(400, 130));
    // 0x1001 as set; Qt adds the system menu hint that a title needs
    EXPECT_EQ(dialog->windowFlags() & ~Qt::WindowSystemMenuHint, Qt::Window | Qt::WindowTitleHint);
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(dialog->cursor().shape(), Qt::WaitCursor);
    EXPECT_EQ(dialog->windowTitle(), "Software update");
    EXPECT_EQ(dialog->layout()->contentsMargins(), QMargins(3, 3, 3, 3));
    auto* frame = dialog->findChild<QFrame*>("m_pFrameWidget");
    ASSERT_NE(frame, nullptr);
    EXPECT_EQ(frame->layout()->contentsMargins(), QMargins(3, 3, 3, 3));
    EXPECT_EQ(description(), " ");
    EXPECT_TRUE(dialog->findChild<QLabel*>("m_pTextDescription")->property("QLabelTextWhite").toBool());
    ASSERT_NE(bar(), nullptr);
    EXPECT_TRUE(bar()->objectName().isEmpty());
    EXPECT_EQ(bar()->minimum(), 0);
    EXPECT_EQ(bar()->maximum(), 100);
    EXPECT_EQ(bar()->value(), 0);
    EXPECT_EQ(bar()->alignment(), Qt::AlignCenter);
    EXPECT_EQ(bar()->focusPolicy(), Qt::NoFocus);
    EXPECT_FALSE(bar()->property("OverMaximum").toBool());
    // A named copy of the brush keeps the gradient alive for the checks below; gradient() is null
    // for a plain colour. The two end colours are those of the style sheet's OverMaximum rule.
    const QBrush chunk = bar()->palette().brush(QPalette::Inactive, QPalette::Highlight);
    ASSERT_NE(chunk.gradient(), nullptr);
    EXPECT_EQ(chunk.gradient()->stops().first().second, QColor(163, 0, 2));
    EXPECT_EQ(chunk.gradient()->stops().last().second, QColor(244, 55, 58));
    EXPECT_EQ(finish()->text(), "Finish");
    EXPECT_FALSE(finish()->isEnabled());
    EXPECT_TRUE(finish()->property("QPushButton").toBool());
    EXPECT_EQ(cancel()->text(), "Cancel");
    EXPECT_FALSE(cancel()->isEnabled());
    // isHidden() reads the button's own setting. isVisible() would be false for every child here,
    // since the window isn't shown.
    EXPECT_TRUE(cancel()->isHidden());
    for (QWidget* control : {static_cast<QWidget*>(finish()), static_cast<QWidget*>(cancel()),
                             static_cast<QWidget*>(bar())})
        EXPECT_FALSE(control->accessibleName().isEmpty());

    // building again changes nothing: no second set of widgets, no second
    // connection, the cursor as it was
    dialog->slotShowProgress(100);
    const int children = dialog->findChildren<QObject*>().size();
    dialog->initGuiComponents();
    EXPECT_EQ(dialog->findChildren<QObject*>().size(), children);
    EXPECT_EQ(dialog->cursor().shape(), Qt::ArrowCursor);
    QSignalSpy finished(dialog.get(), &CGuiDialogProgressBar::signalFinishedClicked);
    finish()->click();
    EXPECT_EQ(finished.size(), 1);
}

TEST_F(ProgressDialogStates, ValuesAcrossAndOutsideTheRange)
{
    // Outside the range every value shows Error and enables Finish, but -1 alone makes no report:
    // in 0..100, -2 reports once and -1 not at all.
    const struct {
        qint32 minimum;
        qint32 maximum;
        qint32 value;
        const char* text;
        int bar;          // shown afterwards (an out-of-range value keeps what the range left)
        bool finish;
        int reports;      // out-of-range reports made
    } cases[] = {
        {0, 100, 0, "Waiting", 0, false, 0},
        {0, 100, 30, "Waiting", 30, false, 0},
        {0, 100, 99, "Waiting", 99, false, 0},
        {0, 100, 100, "Finished", 100, true, 0},
        {0, 100, 101, "Error", 0, true, 1},
        {0, 100, -1, "Error", 0, true, 0},
        {0, 100, -2, "Error", 0, true, 1},
        {0, 100, INT_MAX, "Error", 0, true, 1},
        {0, 100, INT_MIN, "Error", 0, true, 1},
        // one value: every value in range has finished
        {50, 50, 50, "Finished", 50, true, 0},
        {50, 50, 49, "Error", 49, true, 1}, // the new range reset the bar
        {50, 50, 51, "Error", 49, true, 1},
        // -1 inside the range is a value like any other
        {-10, 10, -1, "Waiting", -1, false, 0},
        {-10, 10, -11, "Error", 0, true, 1},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.minimum) + ".." + std::to_string(c.maximum) + " value " +
                     std::to_string(c.value));
        dialog = make();
        // QProgressBar resets itself when its value falls below the new range, and a reset puts
        // the value one under the minimum. Raising the minimum to 50 with the bar at 0 thus gives
        // 49, which the out-of-range rows for 50..50 then leave alone. In -10..10 the 0 still fits
        // and stays.
        dialog->setMinimum(c.minimum);
        dialog->setMaximum(c.maximum);
        // Drops whatever setting the range may have reported, so the count belongs to
        // slotShowProgress() alone.
        progressReports().clear();
        dialog->slotShowProgress(c.value);
        EXPECT_TRUE(dialog->isVisible());
        EXPECT_EQ(description(), c.text);
        EXPECT_EQ(bar()->value(), c.bar);
        EXPECT_EQ(finish()->isEnabled(), c.finish);
        EXPECT_EQ(dialog->cursor().shape(), c.finish ? Qt::ArrowCursor : Qt::WaitCursor);
        EXPECT_EQ(int(dialog->windowFlags()), 0x1801);
        ASSERT_EQ(int(progressReports().size()), c.reports);
        if (c.reports) {
            const ProgressReport& report = progressReports().front();
            EXPECT_EQ(report.file, "Source_Gui\\CGuiDialogProgressBar");
            EXPECT_EQ(report.function, "slotShowProgress");
            // A fixed part of the expected report: if the dialog passes another number, this one
            // has to change with it.
            EXPECT_EQ(report.line, 280);
            EXPECT_EQ(report.code, TOOL_ERROR_GUI_UNEXPECTED_VALUE);
            EXPECT_EQ(report.text, "Value for progress bar out of range: " + QString::number(c.value));
        }
    }
}

TEST_F(ProgressDialogStates, OutOfRangeKeepsTheBarAndEachValueReportsOnce)
{
    dialog = make();
    dialog->slotShowProgress(40);
    // Six values give four reports: both 101s count, so repeats aren't suppressed, and the two -1s
    // stay silent.
    for (qint32 value : {101, 101, -1, 250, -1, -7})
        dialog->slotShowProgress(value);
    EXPECT_EQ(bar()->value(), 40);
    std::vector<QString> texts;
    for (const ProgressReport& report : progressReports())
        texts.push_back(report.text);
    EXPECT_EQ(texts, (std::vector<QString>{"Value for progress bar out of range: 101",
                                           "Value for progress bar out of range: 101",
                                           "Value for progress bar out of range: 250",
                                           "Value for progress bar out of range: -7"}));
}

TEST_F(ProgressDialogStates, FinishAndCancelInEachState)
{
    // Whether Cancel is shown depends on setButtonEnabled() alone; to be clickable it also needs a
    // run in progress. At 100, 101 or -1 Finish takes over, and a Cancel in use stays visible but
    // disabled.
    const struct {
        bool cancelInUse;
        qint32 value;
        bool finish;
        bool cancelEnabled;
        bool cancelShown;
    } cases[] = {
        {false, 30, false, false, false},
        {false, 100, true, false, false},
        {false, 101, true, false, false},
        {true, 0, false, true, true},
        {true, 30, false, true, true},
        {true, 100, true, false, true},
        {true, 101, true, false, true},
        {true, -1, true, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.value) + (c.cancelInUse ? " with Cancel" : ""));
        dialog = make();
        dialog->setButtonEnabled(c.cancelInUse);
        dialog->slotShowProgress(c.value);
        EXPECT_EQ(finish()->isEnabled(), c.finish);
        EXPECT_EQ(cancel()->isEnabled(), c.cancelEnabled);
        EXPECT_EQ(!cancel()->isHidden(), c.cancelShown);
    }
}

TEST_F(ProgressDialogStates, CancelOnlySignalsAndFinishClosesAndResetRestores)
{
    dialog = make();
    QSignalSpy cancelled(dialog.get(), &CGuiDialogProgressBar::signalCancelClicked);
    QSignalSpy finished(dialog.get(), &CGuiDialogProgressBar::signalFinishedClicked);
    dialog->setButtonEnabled(true);
    dialog->setTitle("Sending file");
    dialog->setText("Dump of the parameters");
    dialog->setButtonText("Close");
    EXPECT_EQ(dialog->windowTitle(), "Sending file");
    EXPECT_EQ(finish()->text(), "Close");
    dialog->slotShowProgress(30);
    // Cancel emits its signal and leaves the window open; hiding it is left to Finish or to
    // close().
    cancel()->click();
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_EQ(finished.size(), 0);
    EXPECT_TRUE(dialog->isVisible());

    dialog->slotShowProgress(100);
    finish()->click();
    EXPECT_EQ(finished.size(), 1);
    EXPECT_EQ(cancelled.size(), 1);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_FALSE(finish()->isEnabled());
    EXPECT_FALSE(cancel()->isEnabled());

    dialog->slotResetDialog();
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(dialog->windowTitle(), "Software update");
    EXPECT_EQ(finish()->text(), "Finish");
    EXPECT_EQ(description(), " ");
    EXPECT_FALSE(finish()->isEnabled());
    // The reset restores title, button text and description but keeps the bar's value, so 100
    // remains until the next value in range arrives.
    EXPECT_EQ(bar()->value(), 100);
    // the arrow stays for the next run
    dialog->slotShowProgress(10);
    EXPECT_EQ(dialog->cursor().shape(), Qt::ArrowCursor);
    EXPECT_EQ(description(), "Waiting");

    // closed another way: both buttons off, nothing sent
    dialog->slotShowProgress(100);
    dialog->close();
    EXPECT_FALSE(finish()->isEnabled());
    EXPECT_FALSE(cancel()->isEnabled());
    EXPECT_EQ(finished.size(), 1);
}

TEST_F(ProgressDialogStates, CancelButtonPutInAndOutOfUse)
{
    dialog = make();
    dialog->setButtonEnabled(false); // in force already
    EXPECT_TRUE(cancel()->isHidden());
    EXPECT_FALSE(dialog->isCancelEnabled());
    dialog->setButtonEnabled(true);
    EXPECT_TRUE(cancel()->isEnabled());
    EXPECT_FALSE(cancel()->isHidden());
    // Disabled behind the dialog's back, so a repeated call that did act would show itself by
    // enabling the button again.
    cancel()->setEnabled(false);
    dialog->setButtonEnabled(true); // in force already: nothing changes
    EXPECT_FALSE(cancel()->isEnabled());
    dialog->setButtonEnabled(false);
    EXPECT_FALSE(cancel()->isEnabled());
    EXPECT_TRUE(cancel()->isHidden());
    // before the widgets exist the choice is kept for them
    dialog = make(false);
    // There are no buttons to act on yet: the call only stores the choice, and initGuiComponents()
    // applies it.
    dialog->setButtonEnabled(true);
    dialog->initGuiComponents();
    EXPECT_TRUE(cancel()->isEnabled());
    EXPECT_FALSE(cancel()->isHidden());
}

TEST_F(ProgressDialogStates, WindowTakesItsParentsPlaceWhenShown)
{
    dialog = make();
    dialog->slotShowProgress(10);
    // Before it is shown the window sits at (50, 85), as the first test reads; showing it moves it
    // to the owner's corner at (120, 140) and keeps the size.
    EXPECT_EQ(dialog->pos(), owner.geometry().topLeft());
    EXPECT_EQ(dialog->size(), QSize(400, 130));
    EXPECT_EQ(dialog->windowModality(), Qt::ApplicationModal);
}

} // namespace
