// The combo box of the drop-down list widget: it takes the focus from the
// mouse wheel only while it already has it, so that scrolling a tab past
// it does not change its value; once it has lost the focus, only a click
// gives it back.
//
// Its popup (a window with a list view, scroll bars and scrollers, each
// styled by the application style sheet) is made when it is first opened:
// QComboBox makes it at the first style or font change, which every combo
// box gets when it is first styled, and a page holds hundreds of drop-down
// lists whose popups are mostly never opened.
#pragma once

#include <QComboBox>

class CGuiCustomComboBox : public QComboBox
{
    Q_OBJECT
public:
    explicit CGuiCustomComboBox(QWidget* parent = nullptr);

    // Whether the popup exists (it is made at its first opening).
    bool isPopupMade() const;

    // The popup takes the box's style and font first.
    void showPopup() override;

    QSize sizeHint() const override;
    QSize minimumSizeHint() const override;

protected:
    // Wheel focus, then the standard handling.
    void focusInEvent(QFocusEvent* event) override;
    // Click focus, then the standard handling.
    void focusOutEvent(QFocusEvent* event) override;
    // A style or font change of the first styling, while no size hint was
    // asked for and no popup exists, leaves the popup to its first opening
    // (any later change takes QComboBox's whole handling, which drops its
    // cached size hints).
    void changeEvent(QEvent* event) override;

private:
    bool m_popupStylePending = false;
    mutable bool m_hintsAsked = false;
};
