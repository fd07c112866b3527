// The trending controls panel: its form handed to the place that holds it,
// the time texts (hours not wrapped, so a limit survives being read back),
// the limit field with keys and Return, the interval and auto-save fields
// and the signals they give, and the auto-save check box that switches
// auto-save.
#include "DataVisuTestSupport.h"

#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuTrending/C_UiDataVisuTrendingControls_Gui.h"
#include "testsupport/TestTextCatalog.h"

#include <QCheckBox>
#include <QDoubleSpinBox>
#include <QGroupBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTest>

#include <gtest/gtest.h>

namespace {

// Builds the trending controls inside a host widget and drives them through setters, simulated
// clicks and keys, checking texts, getters and recorded signals. The tests reach the form's fields
// by object name through the host, since the form's layout sits there and not on the controls
// object. Each test creates its own panel, so values and check states start afresh. Times pass
// through as seconds for the limit and as milliseconds for interval and auto-save, although those
// two fields hold seconds.
struct TrendPanel {
    QWidget host;
    C_UiDataVisuTrendingControls_Gui* controls;
    TrendPanel()
    {
        // The texts are set before the panel is built, so that its buttons can pick them up during
        // construction.
        testTextsSet(QStringLiteral("TOOL_COMMON_START"), QStringLiteral("Start"));
        testTextsSet(QStringLiteral("TOOL_COMMON_STOP"), QStringLiteral("Stop"));
        // The host owns the controls as their parent and deletes them, so the raw pointer needs no
        // delete.
        controls = new C_UiDataVisuTrendingControls_Gui(&host);
        host.resize(400, 250);
    }
    template <class T>
    T* child(const char* name) const
    {
        // Searches the whole tree below the host; a wrong name or a type that doesn't match gives
        // null.
        return host.findChild<T*>(QString::fromLatin1(name));
    }
    QLineEdit* limit() const { return child<QLineEdit>("m_pLineEditTimeLimit"); }
    QDoubleSpinBox* interval() const { return child<QDoubleSpinBox>("m_pSpinBoxInterval"); }
    QDoubleSpinBox* autoSave() const { return child<QDoubleSpinBox>("m_pSpinBoxAutoSaveTime"); }
    QCheckBox* autoSaveBox() const { return child<QCheckBox>("m_pCheckBoxAutoSaveTime"); }
};

TEST(TrendingControls, TheFormGoesToItsPlaceWithItsStartStateAndEveryControlIsNamed)
{
    TrendPanel panel;
    EXPECT_NE(panel.host.layout(), nullptr);
    EXPECT_EQ(panel.controls->layout(), nullptr);
    // Stops the test here if the lookup fails, because the following lines dereference the field.
    ASSERT_NE(panel.limit(), nullptr);
    EXPECT_EQ(panel.limit()->text(), QStringLiteral("00:00:00"));
    EXPECT_FALSE(panel.limit()->isEnabled());
    EXPECT_EQ(panel.limit()->inputMask(), QStringLiteral("99:99:99"));
    EXPECT_EQ(panel.controls->getIntervalMs(), 500);
    EXPECT_TRUE(panel.controls->isIntervalEnabled());
    EXPECT_EQ(panel.controls->getAutoSaveTimeMs(), 60000);
    EXPECT_FALSE(panel.autoSave()->isEnabled());
    EXPECT_FALSE(panel.controls->isAutoSaveChecked());
    EXPECT_EQ(panel.child<QPushButton>("m_pButtonStart")->text(), QStringLiteral("Start"));
    EXPECT_TRUE(panel.child<QPushButton>("m_pButtonStart")->property("ToggleButton").toBool());
    EXPECT_TRUE(panel.child<QLabel>("m_pLabelRecTime")->property("QLabelOutput").toBool());
    for (QWidget* widget : panel.host.findChildren<QWidget*>()) {
        // A spin box contains a line edit of its own, which is left out here; only line edits
        // standing alone need an accessible name. Parent is never null, as findChildren() returns
        // descendants of the host.
        const bool control = widget->inherits("QAbstractButton") || widget->inherits("QAbstractSpinBox") ||
                             widget->inherits("QLabel") ||
                             (widget->inherits("QLineEdit") && !widget->parent()->inherits("QAbstractSpinBox"));
        if (!control)
            continue;
        EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
    }
}

TEST(TrendingControls, TimesAreShownWithHoursUnwrappedAndReadBackUnchanged)
{
    // Shown text and value read back are listed separately because out-of-range input is clamped:
    // 500000 s lies above 99:59:59 (359999 s) and comes back as the maximum, -5 comes back as 0.
    // Within the range the value survives, as with 3725 = 1 * 3600 + 2 * 60 + 5.
    const struct {
        qint32 seconds;
        const char* shown;
        qint32 readBack;
    } rows[] = {
        {0, "00:00:00", 0},
        {3725, "01:02:05", 3725},
        {86399, "23:59:59", 86399},
        {86400, "24:00:00", 86400},        // a day is no longer shown as 00:00:00
        {30 * 3600, "30:00:00", 30 * 3600}, // nor 30 h as 06:00:00
        {C_UiDataVisuTrendingControls_Gui::kMaxTimeS, "99:59:59", C_UiDataVisuTrendingControls_Gui::kMaxTimeS},
        {500000, "99:59:59", C_UiDataVisuTrendingControls_Gui::kMaxTimeS},
        {-5, "00:00:00", 0},
    };
    TrendPanel panel;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.seconds);
        panel.controls->setTimeLimit(row.seconds);
        EXPECT_EQ(panel.limit()->text(), QString::fromLatin1(row.shown));
        EXPECT_EQ(panel.controls->getTimeLimit(), row.readBack);
        // The remaining time goes to a label of its own but must follow the same format and limits
        // as the field.
        panel.controls->setRemainingTime(row.seconds);
        EXPECT_EQ(panel.child<QLabel>("m_pLabelRecTime")->text(), QString::fromLatin1(row.shown));
    }
}

TEST(TrendingControls, TheLimitTypedWithReturnIsAnnouncedInSecondsAndNeverAboveWhatItShows)
{
    // Digits are typed without colons, since the input mask skips its separators. "009999" gives
    // 99 * 60 + 99 = 6039 s, which is 01:40:39 in normal form. "999999" would add up to 362439 s
    // and is therefore capped at the maximum.
    const struct {
        const char* typed;
        qint32 seconds;
    } rows[] = {
        {"000130", 90},
        {"010000", 3600},
        {"009999", 99 * 60 + 99}, // minutes and seconds above 59 add up
        {"999999", C_UiDataVisuTrendingControls_Gui::kMaxTimeS},
        {"000000", 0},
    };
    TrendPanel panel;
    panel.host.show();
    QSignalSpy limits(panel.controls, &C_UiDataVisuTrendingControls_Gui::signalLineEditLimitValueChanged);
    // The limit field starts disabled; ticking the box enables it, without which the typed keys
    // would have no effect.
    QTest::mouseClick(panel.child<QCheckBox>("m_pCheckBoxTimeLimit"), Qt::LeftButton);
    ASSERT_TRUE(panel.limit()->isEnabled());
    EXPECT_TRUE(panel.child<QLabel>("m_pLabelRecTime")->isEnabled());
    for (const auto& row : rows) {
        SCOPED_TRACE(row.typed);
        // Emptied for each row, so that first() below belongs to this entry and not to the
        // previous one.
        limits.clear();
        panel.limit()->setFocus();
        // With everything selected, the new digits replace the previous row's text.
        panel.limit()->selectAll();
        QTest::keyClicks(panel.limit(), QString::fromLatin1(row.typed));
        QTest::keyClick(panel.limit(), Qt::Key_Return);
        // One entry may be announced more than once; only the first signal's value is checked.
        ASSERT_GE(limits.size(), 1);
        EXPECT_EQ(limits.first().at(0).toInt(), row.seconds);
        // What the tab shows again gives the same limit.
        panel.controls->setTimeLimit(row.seconds);
        EXPECT_EQ(panel.controls->readTimeLimit(), row.seconds);
    }
}

TEST(TrendingControls, IntervalAndAutoSaveFieldsAnnounceMilliseconds)
{
    TrendPanel panel;
    QSignalSpy intervals(panel.controls, &C_UiDataVisuTrendingControls_Gui::signalIntervalMsChanged);
    QSignalSpy autoSaves(panel.controls, &C_UiDataVisuTrendingControls_Gui::signalAutoSaveIntervalMsChanged);
    // The field holds seconds, the signal carries milliseconds: 2.5 becomes 2500. A value set from
    // code is announced just like a typed one.
    panel.interval()->setValue(2.5);
    ASSERT_EQ(intervals.size(), 1);
    EXPECT_EQ(intervals.at(0).at(0).toInt(), 2500);
    EXPECT_EQ(panel.controls->getIntervalMs(), 2500);
    panel.controls->setIntervalMs(10000000); // clamped to the field's 3600 s
    EXPECT_EQ(panel.controls->getIntervalMs(), 3600000);

    // Unchecked, the auto-save field changes nothing in force.
    panel.controls->setAutoSaveTimeMs(1000000);
    // 1000000 ms would be 1000 s, but the field ends at 600 s. The getter reports the field's time
    // even while the box is unchecked.
    EXPECT_EQ(panel.controls->getAutoSaveTimeMs(), 600000);
    EXPECT_TRUE(autoSaves.isEmpty());
    // The check box switches auto-save on with the field's time, off with 0.
    panel.host.show();
    QTest::mouseClick(panel.autoSaveBox(), Qt::LeftButton);
    EXPECT_TRUE(panel.controls->isAutoSaveChecked());
    EXPECT_TRUE(panel.autoSave()->isEnabled());
    panel.autoSave()->setValue(2.0);
    QTest::mouseClick(panel.autoSaveBox(), Qt::LeftButton);
    // Three signals in order: ticking the box gives the clamped 600000, the new value 2.0 gives
    // 2000, and unticking gives 0.
    ASSERT_EQ(autoSaves.size(), 3);
    EXPECT_EQ(autoSaves.at(0).at(0).toInt(), 600000);
    EXPECT_EQ(autoSaves.at(1).at(0).toInt(), 2000);
    EXPECT_EQ(autoSaves.at(2).at(0).toInt(), 0);
    EXPECT_FALSE(panel.autoSave()->isEnabled());
    // The tab sets the box without a signal.
    panel.controls->setAutoSaveChecked(true);
    EXPECT_TRUE(panel.autoSave()->isEnabled());
    EXPECT_EQ(autoSaves.size(), 3);
    // Disabling a check box leaves its tick in place, so isAutoSaveChecked() has to take the
    // enabled state into account as well.
    panel.autoSaveBox()->setEnabled(false);
    EXPECT_FALSE(panel.controls->isAutoSaveChecked());
}

TEST(TrendingControls, StartIsAnnouncedOnClicksOnlyAndNamesTheNextAction)
{
    TrendPanel panel;
    panel.host.show();
    QSignalSpy clicks(panel.controls, &C_UiDataVisuTrendingControls_Gui::signalButtonEnblTrendingClicked);
    QSignalSpy resets(panel.controls, &C_UiDataVisuTrendingControls_Gui::signalButtonResetClicked);
    auto* start = panel.child<QPushButton>("m_pButtonStart");
    // Set from code, the state changes the button's check mark and text but gives no click signal,
    // so the tab can mirror a state without triggering an action.
    panel.controls->setTrendingActive(true);
    EXPECT_TRUE(start->isChecked());
    EXPECT_EQ(start->text(), QStringLiteral("Stop"));
    EXPECT_TRUE(clicks.isEmpty());
    // Retranslating must choose the text by the current state; falling back to "Start" would
    // mislabel a running recording.
    panel.controls->retranslate();
    EXPECT_EQ(start->text(), QStringLiteral("Stop"));
    QTest::mouseClick(start, Qt::LeftButton);
    ASSERT_EQ(clicks.size(), 1);
    // The button was checked, so the click unchecks it and the signal carries the new state,
    // false.
    EXPECT_FALSE(clicks.at(0).at(0).toBool());
    QTest::mouseClick(panel.child<QPushButton>("m_pButtonReset"), Qt::LeftButton);
    EXPECT_EQ(resets.size(), 1);
}

} // namespace
