// The task pages: tab identifiers to tasks (negative ones included), page
// names and frames, the software-update page without tab widget, the list
// of identifiers, and the tab widget and page changer kept in step.
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "Pkg_SoftwareUpdate/CGuiFrameSoftwareUpdate.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabWidget/C_UiTabPageChanger.h"

#include <QFrame>
#include <QLineEdit>
#include <QTabWidget>
#include <QWidget>

#include <gtest/gtest.h>

#include <climits>
#include <memory>

namespace {

// Checks how task pages map identifiers, build their widgets and release them. The parameterized
// test looks up one identifier per case, and the plain tests after it build CGuiMainTaskInfo
// objects directly. Where widgets are needed, a bare 770 x 622 QWidget serves as parent, and the
// sizes and positions expected later are worked out from it. Tests that touch only the identifier
// list pass a null parent and get no widgets. The parent is declared before the page, so the page
// is destroyed first and its frame can be seen to go while the parent still lives.
struct TaskOfTabIdCase {
    int tabId;
    int task;
};

class TaskPagesTabIdTest : public ::testing::TestWithParam<TaskOfTabIdCase>
{
};

TEST_P(TaskPagesTabIdTest, MapsToItsTask)
{
    EXPECT_EQ(CGuiMainTaskInfo::getTaskOfTabId(GetParam().tabId), GetParam().task) << GetParam().tabId;
}

// The values sit at both ends of each range: 0 to 99 gives task 0, 400 to 499 gives 256, 500 to
// 899 gives 5, and from 900 up to INT_MAX it is 9. The case -1 matters because C++ division
// truncates toward zero: -1 / 100 is 0, so a plain division would put it in task 0 instead of 256.
INSTANTIATE_TEST_SUITE_P(TaskPages, TaskPagesTabIdTest,
                         ::testing::Values(TaskOfTabIdCase{0, 0}, TaskOfTabIdCase{99, 0}, TaskOfTabIdCase{100, 1},
                                           TaskOfTabIdCase{199, 1}, TaskOfTabIdCase{200, 2}, TaskOfTabIdCase{299, 2},
                                           TaskOfTabIdCase{300, 3}, TaskOfTabIdCase{399, 3},
                                           TaskOfTabIdCase{400, 256}, TaskOfTabIdCase{499, 256},
                                           TaskOfTabIdCase{500, 5}, TaskOfTabIdCase{899, 5},
                                           TaskOfTabIdCase{900, 9}, TaskOfTabIdCase{914, 9},
                                           TaskOfTabIdCase{INT_MAX, 9},
                                           // Negative identifiers belong to no task.
                                           TaskOfTabIdCase{-1, 256}, TaskOfTabIdCase{-100, 256},
                                           TaskOfTabIdCase{INT_MIN, 256}));

TEST(TaskPages, NamesByIndexAndInvalidOtherwise)
{
    const struct {
        int index;
        const char* name;
    } cases[] = {{0, "Operate"},           {1, "Configuration"},   {2, "Diagnosis"},   {3, "DataVisualization"},
                 {4, "Software Update"},   {5, "invalid tab"},     {7, "invalid tab"}, {-1, "invalid tab"}};
    for (const auto& c : cases)
        EXPECT_EQ(CGuiMainTaskInfo::getTaskName(c.index), QString::fromLatin1(c.name)) << c.index;
}

// A page is built and destroyed in each pass, so the frames never pile up in the parent.
TEST(TaskPages, EachPageHasItsFrameAndOnlyTheUpdatePageLacksTabs)
{
    QWidget stack;
    stack.resize(770, 622);
    for (int task = 0; task < CGuiMainTaskInfo::kTaskCount; ++task) {
        CGuiMainTaskInfo page(task, &stack);
        // This has to be an ASSERT, since the lines below dereference the frame.
        ASSERT_TRUE(page.m_pTaskFrame) << task;
        EXPECT_EQ(page.m_pTaskFrame->objectName(), "m_pFrame" + CGuiMainTaskInfo::getTaskName(task));
        EXPECT_EQ(page.m_pTaskFrame->size(), QSize(770, 622));
        EXPECT_EQ(page.m_pTaskFrame->frameShape(), QFrame::StyledPanel);
        // One flag drives the checks below: the update page must have the special frame and null
        // tab parts, any other page the reverse.
        const bool update = task == CGuiMainTaskInfo::kTaskSoftwareUpdate;
        EXPECT_EQ(qobject_cast<CGuiFrameSoftwareUpdate*>(page.m_pTaskFrame.data()) != nullptr, update);
        EXPECT_EQ(page.m_pTabWidget.isNull(), update) << task;
        EXPECT_EQ(page.m_pTabPageChanger.isNull(), update) << task;
        EXPECT_EQ(page.m_pLayout.isNull(), update) << task;
        if (!update) {
            // The changer sits at the top right: x is 770 - 166 = 604 and the width 160, so it
            // ends at 764 and leaves 6 pixels to the edge.
            EXPECT_EQ(page.m_pTabPageChanger->geometry(), QRect(770 - 166, 6, 160, 30));
            EXPECT_EQ(page.m_pTabWidget->parentWidget(), page.m_pTaskFrame.data());
            EXPECT_EQ(page.m_pTabWidget->focusPolicy(), Qt::NoFocus);
        }
    }
    EXPECT_TRUE(stack.findChildren<QFrame*>(QString(), Qt::FindDirectChildrenOnly).isEmpty())
        << "every page's frame went with its page";
}

// The identifier list works without widgets, so clearTabs() must cope with a null tab widget and
// page changer.
TEST(TaskPages, WithoutParentThereIsNoFrameAndClearingOnlyEmptiesTheList)
{
    CGuiMainTaskInfo page(CGuiMainTaskInfo::kTaskOperate, nullptr);
    EXPECT_TRUE(page.m_pTaskFrame.isNull());
    EXPECT_TRUE(page.m_pTabWidget.isNull());
    EXPECT_TRUE(page.m_pTabPageChanger.isNull());
    EXPECT_TRUE(page.m_pLayout.isNull());
    page.addTabId(5);
    page.clearTabs();
    EXPECT_TRUE(page.m_listTabIds.isEmpty());
}

TEST(TaskPages, IdentifierListKeepsRepeatsAndRemovesThemAll)
{
    CGuiMainTaskInfo page(CGuiMainTaskInfo::kTaskDiagnosis, nullptr);
    page.addTabId(911);
    page.addTabId(200);
    page.addTabId(911);
    EXPECT_TRUE(page.containsTabId(911));
    // The return value is the number of entries removed: both 911s here, and 0 once none is left.
    EXPECT_EQ(page.removeTabId(911), 2);
    EXPECT_FALSE(page.containsTabId(911));
    EXPECT_TRUE(page.containsTabId(200));
    EXPECT_EQ(page.removeTabId(911), 0);
}

TEST(TaskPages, TabWidgetAndPageChangerFollowEachOther)
{
    QWidget stack;
    stack.resize(770, 622);
    CGuiMainTaskInfo page(CGuiMainTaskInfo::kTaskConfiguration, &stack);
    QTabWidget* tabs = page.m_pTabWidget;
    C_UiTabPageChanger* changer = page.m_pTabPageChanger;
    for (int i = 0; i < 3; ++i)
        tabs->addTab(new QWidget, QString::number(i));
    // The tabs were added straight to the QTabWidget, so the test gives the changer its page count
    // itself.
    changer->setTabPageCount(3);

    tabs->setCurrentIndex(2);
    EXPECT_EQ(changer->getTabPageNumber(), 2);
    // Page numbers count from 0, but the field shows them from 1: index 2 reads "3".
    EXPECT_EQ(changer->findChild<QLineEdit*>("m_pLineEditActualValue")->text(), "3");

    // The signal is emitted by hand to test the other direction, from the changer to the tab
    // widget.
    emit changer->signalSetCurrentIndex(1);
    EXPECT_EQ(tabs->currentIndex(), 1);
    EXPECT_EQ(changer->getTabPageNumber(), 1);

    // Clearing removes the tabs without deleting them and counts no pages.
    QPointer<QWidget> first = tabs->widget(0);
    page.addTabId(100);
    page.clearTabs();
    EXPECT_EQ(tabs->count(), 0);
    EXPECT_EQ(changer->getTabPageCount(), 0);
    EXPECT_TRUE(page.m_listTabIds.isEmpty());
    // The QPointer would be null had clearTabs() deleted the page widget.
    ASSERT_FALSE(first.isNull());
    delete first.data();
}

TEST(TaskPages, RebuildingReplacesThePartsAndDestructionMarksNoTask)
{
    QWidget stack;
    stack.resize(770, 622);
    auto page = std::make_unique<CGuiMainTaskInfo>(CGuiMainTaskInfo::kTaskOperate, &stack);
    QPointer<QFrame> oldFrame = page->m_pTaskFrame;
    page->initTaskGuiComponents(&stack);
    // No events are processed after the rebuild, so the old frame must be deleted at once; a
    // deleteLater() would still leave it alive here.
    EXPECT_TRUE(oldFrame.isNull());
    ASSERT_TRUE(page->m_pTaskFrame);
    QPointer<QFrame> frame = page->m_pTaskFrame;
    // The parent outlives this reset, so the frame can only vanish through the page's own
    // destruction.
    page.reset();
    EXPECT_TRUE(frame.isNull());
}

} // namespace
