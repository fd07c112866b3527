// The task button panel: size and buttons per count, the state each click
// requests, checking by index with clamping, and what it refuses.
#include "Source_Gui/CGuiButtonPanel.h"

#include "testsupport/TestTextCatalog.h"

#include <QSignalSpy>
#include <QToolButton>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Checks the task button panel by creating a number of buttons, finding them as toolButton_0
// upwards, and comparing their checked and enabled flags with what the panel reports. The same
// index serves for the object name, the text, the requested state and the checked button, and -1
// means that none is checked. A user's click both moves the check mark and emits a state request,
// whereas setting the checked button from code only moves the mark. Buttons have to be created
// before any of this, since a new panel has none.
QToolButton* button(CGuiButtonPanel& panel, int i)
{
    return panel.findChild<QToolButton*>(QStringLiteral("toolButton_%1").arg(i));
}

TEST(TaskButtonPanel, CountsGiveButtonsAndPanelSize)
{
    // A request for 7 is cut to 5 and one for -3 gives none. Each button adds 46 pixels to a base
    // height of 6: one gives 52, three give 144 and five give 236.
    const struct {
        int wanted;
        int made;
        QSize size;  // invalid: no fixed size
    } cases[] = {
        {5, 5, QSize(150, 236)}, {7, 5, QSize(150, 236)}, {3, 3, QSize(150, 144)},
        {1, 1, QSize(150, 52)},  {0, 0, QSize()},        {-3, 0, QSize()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.wanted);
        CGuiButtonPanel panel;
        EXPECT_EQ(panel.createToolButtons(c.wanted), c.made);
        EXPECT_EQ(panel.getToolButtonCount(), c.made);
        EXPECT_EQ(panel.getMaxToolButtonCount(), 5);
        EXPECT_EQ(panel.findChildren<QToolButton*>().size(), c.made);
        if (c.size.isValid()) {
            EXPECT_EQ(panel.minimumSize(), c.size);
            EXPECT_EQ(panel.maximumSize(), c.size);
        }
        for (int i = 0; i < c.made; ++i) {
            QToolButton* b = button(panel, i);
            ASSERT_TRUE(b) << i;
            EXPECT_TRUE(b->isCheckable());
            EXPECT_EQ(b->isChecked(), i == 0);
            EXPECT_EQ(b->minimumSize(), QSize(138, 40));
            EXPECT_EQ(b->maximumSize(), QSize(138, 40));
            EXPECT_EQ(b->focusPolicy(), Qt::NoFocus);
            EXPECT_EQ(b->property("LeftMenu").toBool(), true);
        }
        // The first button starts out checked, and a panel without buttons reports -1.
        EXPECT_EQ(panel.getCheckedToolButton(), c.made > 0 ? 0 : -1);
    }
}

TEST(TaskButtonPanel, ButtonsShowTheirTasksTexts)
{
    testTextsClear();
    // Only this key has a text, so the other four buttons must show "#!:" and their key.
    testTextsSet("TOOL_TASK_DIAGNOSIS", "Diagnosis");
    CGuiButtonPanel panel;
    panel.createToolButtons(5);
    const char* texts[] = {"#!:TOOL_TASK_OPERATE", "#!:TOOL_TASK_CONFIGURATION", "Diagnosis",
                           "#!:TOOL_TASK_DATA_LOGGING", "#!:TOOL_TASK_SOFTWARE_UPDATE"};
    for (int i = 0; i < 5; ++i)
        EXPECT_EQ(button(panel, i)->text(), QString::fromLatin1(texts[i])) << i;
    testTextsSet("TOOL_TASK_OPERATE", "Operate");
    panel.retranslateTexts();
    EXPECT_EQ(button(panel, 0)->text(), "Operate");
    testTextsClear();
}

TEST(TaskButtonPanel, AClickChecksItsButtonAndRequestsItsTasksState)
{
    // Indexed by button and not in rising order: button 1 requests 340 and button 2 requests 330.
    const int expected[] = {310, 340, 330, 350, 320};
    CGuiButtonPanel panel;
    panel.createToolButtons(5);
    QSignalSpy spy(&panel, &CGuiButtonPanel::signalRequestStateChange);
    // Button 1 comes twice on purpose. Clicking the button that is already checked must request
    // its state again and leave it checked, not toggle it off.
    for (int i : {2, 4, 0, 3, 1, 1}) {
        SCOPED_TRACE(i);
        // Drops the earlier signals so that each click is counted alone.
        spy.clear();
        QTest::mouseClick(button(panel, i), Qt::LeftButton);
        ASSERT_EQ(spy.size(), 1);
        EXPECT_EQ(spy.at(0).at(0).toInt(), expected[i]);
        EXPECT_EQ(panel.getCheckedToolButton(), i);
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(button(panel, j)->isChecked(), j == i) << j;
    }
}

TEST(TaskButtonPanel, SetCheckedClampsAndEmitsNothing)
{
    // With five buttons the valid indexes are 0 to 4, so 9 and 5 become 4 and -1 becomes 0. The
    // index actually used is returned.
    const struct {
        int index;
        int used;
    } cases[] = {{9, 4}, {-1, 0}, {2, 2}, {4, 4}, {5, 4}, {0, 0}};
    CGuiButtonPanel panel;
    panel.createToolButtons(5);
    QSignalSpy spy(&panel, &CGuiButtonPanel::signalRequestStateChange);
    for (const auto& c : cases) {
        EXPECT_EQ(panel.setCheckedToolButton(c.index), c.used) << c.index;
        EXPECT_EQ(panel.getCheckedToolButton(), c.used);
        for (int j = 0; j < 5; ++j)
            EXPECT_EQ(button(panel, j)->isChecked(), j == c.used) << c.index << "/" << j;
    }
    EXPECT_EQ(spy.size(), 0);
    CGuiButtonPanel empty;
    // With no buttons there is nothing to clamp to, and the call returns -1.
    EXPECT_EQ(empty.setCheckedToolButton(0), -1);
}

TEST(TaskButtonPanel, EnablingOutsideTheButtonsChangesNothing)
{
    CGuiButtonPanel panel;
    panel.createToolButtons(5);
    for (int index : {5, -1, 100}) {
        // The return value is 0 here and also for the valid index 4 below, so only the enabled
        // flags tell whether anything changed.
        EXPECT_EQ(panel.setToolButtonEnabled(index, false), 0);
        for (int j = 0; j < 5; ++j)
            EXPECT_TRUE(button(panel, j)->isEnabled()) << index << "/" << j;
    }
    EXPECT_EQ(panel.setToolButtonEnabled(4, false), 0);
    EXPECT_FALSE(button(panel, 4)->isEnabled());
    EXPECT_TRUE(button(panel, 3)->isEnabled());
}

TEST(TaskButtonPanel, ASenderThatIsNoTaskButtonUnchecksAllAndRequestsNothing)
{
    CGuiButtonPanel panel;
    panel.createToolButtons(5);
    QToolButton stranger;
    QObject::connect(&stranger, &QToolButton::clicked, &panel, &CGuiButtonPanel::slotChangeToolButtonState);
    QSignalSpy spy(&panel, &CGuiButtonPanel::signalRequestStateChange);
    stranger.click();
    // Called directly and not through a signal, so sender() is null inside the slot. It has to
    // cope with that as it does with a foreign button.
    panel.slotChangeToolButtonState();  // no sender at all
    EXPECT_EQ(spy.size(), 0);
    EXPECT_EQ(panel.getCheckedToolButton(), -1);
}

} // namespace
