/*
 * Adds a click signal and a hover cursor to QLabel, running the base handling first in each event.
 */
#include "Source_Gui/CGuiLabelSig.h"

CGuiLabelSig::CGuiLabelSig(QWidget* parent)
    : QLabel(parent)
{
}

void CGuiLabelSig::mousePressEvent(QMouseEvent* event)
{
    QLabel::mousePressEvent(event);
    emit clicked();
}

void CGuiLabelSig::enterEvent(QEvent* event)
{
    QLabel::enterEvent(event);
    // The flag is read only on entry, so setClickable called while the mouse is already over the
    // label shows at the next entry.
    if (m_clickable)
        setCursor(Qt::PointingHandCursor);
}

void CGuiLabelSig::leaveEvent(QEvent* event)
{
    QLabel::leaveEvent(event);
    setCursor(Qt::ArrowCursor);
}
