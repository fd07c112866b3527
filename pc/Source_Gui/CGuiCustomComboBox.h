// The combo box of the drop-down list widget: it takes the focus from the
// mouse wheel only while it already has it, so that scrolling a tab past
// it does not change its value; once it has lost the focus, only a click
// gives it back.
#pragma once

#include <QComboBox>

class CGuiCustomComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit CGuiCustomComboBox(QWidget* parent = nullptr);

protected:
    // Wheel focus, then the standard handling.
    void focusInEvent(QFocusEvent* event) override;
    // Click focus, then the standard handling.
    void focusOutEvent(QFocusEvent* event) override;
};
