/*
 * Delays the making of the popup by keeping early style and font changes from QComboBox, and moves
 * the focus policy with the focus. changeEvent notes a held-back change, and showPopup makes up
 * for it before the first opening.
 */
#include "Source_Gui/CGuiCustomComboBox.h"

#include <QEvent>

CGuiCustomComboBox::CGuiCustomComboBox(QWidget* parent)
    : QComboBox(parent)
{
}

bool CGuiCustomComboBox::isPopupMade() const
{
    // The popup is the box's only child window.
    for (const QObject* child : children()) {
        // A window among the children counts as the popup; the type check comes first because the
        // cast is unchecked.
        if (child->isWidgetType() && static_cast<const QWidget*>(child)->isWindow())
            return true;
    }
    return false;
}

void CGuiCustomComboBox::showPopup()
{
    if (m_popupStylePending) {
        m_popupStylePending = false;
        // Made now (view()), then given what QComboBox gives its popup at a
        // style and a font change.
        QEvent style(QEvent::StyleChange);
        QComboBox::changeEvent(&style);
        QEvent font(QEvent::FontChange);
        QComboBox::changeEvent(&font);
    }
    QComboBox::showPopup();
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

QSize CGuiCustomComboBox::sizeHint() const
{
    // Once a hint was asked for, QComboBox may have cached it, so later changes must reach its own
    // handler.
    m_hintsAsked = true;
    return QComboBox::sizeHint();
}

QSize CGuiCustomComboBox::minimumSizeHint() const
{
    m_hintsAsked = true;
    return QComboBox::minimumSizeHint();
}

void CGuiCustomComboBox::changeEvent(QEvent* event)
{
    const QEvent::Type type = event->type();
    const bool styling = type == QEvent::StyleChange || type == QEvent::FontChange;
    if (!styling || m_hintsAsked || testAttribute(Qt::WA_WState_Polished) || isPopupMade()) {
        QComboBox::changeEvent(event);
        return;
    }
    m_popupStylePending = true;
    // Calls QWidget's handler directly, skipping the QComboBox step that would make the popup.
    QWidget::changeEvent(event);
}
