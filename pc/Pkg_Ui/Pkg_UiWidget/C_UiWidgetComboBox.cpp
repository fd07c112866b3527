/*
 * Swaps the focus policy on each focus change; until the first one the policy is QComboBox's own
 * default.
 */
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetComboBox.h"

C_UiWidgetComboBox::C_UiWidgetComboBox(QWidget* parent)
    : QComboBox(parent)
{
}

void C_UiWidgetComboBox::focusInEvent(QFocusEvent* event)
{
    setFocusPolicy(Qt::WheelFocus);
    QComboBox::focusInEvent(event);
}

void C_UiWidgetComboBox::focusOutEvent(QFocusEvent* event)
{
    setFocusPolicy(Qt::ClickFocus);
    QComboBox::focusOutEvent(event);
}
