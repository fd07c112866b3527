// The drop-down lists' combo boxes take wheel focus only while they hold
// the focus, and click focus after losing it.
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetComboBox.h"
#include "Source_Gui/CGuiCustomComboBox.h"

#include <QApplication>
#include <QFocusEvent>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Runs one sequence of focus events on either combo box class and checks the focus policy after
// each, then repeats the change with real focus moving between two boxes in a window. The
// synthetic steps need no window, because the events go straight to the box.
template <class Combo>
void comboFocusSteps()
{
    Combo combo;
    combo.addItems({"one", "two"});
    // The second FocusOut in a row checks that a repeated loss leaves the policy at ClickFocus.
    const struct {
        QEvent::Type event;
        Qt::FocusPolicy policy;
    } steps[] = {
        {QEvent::FocusIn, Qt::WheelFocus},
        {QEvent::FocusOut, Qt::ClickFocus},
        {QEvent::FocusOut, Qt::ClickFocus},
        {QEvent::FocusIn, Qt::WheelFocus},
    };
    for (const auto& step : steps) {
        QFocusEvent focus(step.event, Qt::MouseFocusReason);
        // sendEvent delivers before it returns, so the policy can be read at once.
        QApplication::sendEvent(&combo, &focus);
        EXPECT_EQ(combo.focusPolicy(), step.policy) << step.event;
    }
}

TEST(ComboFocusPolicy, CustomComboBoxOfTheDropDownList) { comboFocusSteps<CGuiCustomComboBox>(); }

TEST(ComboFocusPolicy, ComboBoxOfTheDesignedForms) { comboFocusSteps<C_UiWidgetComboBox>(); }

TEST(ComboFocusPolicy, RealFocusChangesInAWindow)
{
    QWidget window;
    auto* first = new CGuiCustomComboBox(&window);
    auto* second = new C_UiWidgetComboBox(&window);
    second->move(0, 40);
    window.show();
    // A widget gets keyboard focus only in the active window, so this must precede setFocus.
    QApplication::setActiveWindow(&window);
    first->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(first->hasFocus());
    EXPECT_EQ(first->focusPolicy(), Qt::WheelFocus);
    second->setFocus(Qt::MouseFocusReason);
    QApplication::processEvents();
    ASSERT_TRUE(second->hasFocus());
    EXPECT_EQ(first->focusPolicy(), Qt::ClickFocus);
    EXPECT_EQ(second->focusPolicy(), Qt::WheelFocus);
}
} // namespace
