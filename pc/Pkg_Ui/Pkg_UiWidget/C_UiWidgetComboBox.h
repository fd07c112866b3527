// The combo box of the designed widget forms: like CGuiCustomComboBox, it
// takes the focus from the mouse wheel only while it already has it; after
// losing it, only a click gives it back.
#pragma once

#include <QComboBox>

class C_UiWidgetComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit C_UiWidgetComboBox(QWidget* parent = nullptr);

protected:
    // Wheel focus, then the standard handling.
    void focusInEvent(QFocusEvent* event) override;
    // Click focus, then the standard handling.
    void focusOutEvent(QFocusEvent* event) override;
};
