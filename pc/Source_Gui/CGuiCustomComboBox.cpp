#include "Source_Gui/CGuiCustomComboBox.h"

CGuiCustomComboBox::CGuiCustomComboBox(QWidget* parent)
    : QComboBox(parent)
{
}

void CGuiCustomComboBox::focusInEvent(QFocusEvent* event)
{
    setFocusPolicy(Qt::WheelFocus);
    QComboBox::focusInEvent(event);
}

void CGuiCustomComboBox::focusOutEvent(QFocusEvent* event)
{
    setFocusPolicy(Qt::ClickFocus);
    QComboBox::focusOutEvent(event);
}
