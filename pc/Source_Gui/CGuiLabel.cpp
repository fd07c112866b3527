/*
 * Turns a left-button release into clicked(), leaving other mouse events to QLabel.
 */
#include "Source_Gui/CGuiLabel.h"

#include <QMouseEvent>

CGuiLabel::CGuiLabel(QWidget* parent)
    : QLabel(parent)
{
    setFocusPolicy(Qt::NoFocus);
}

void CGuiLabel::mouseReleaseEvent(QMouseEvent* event)
{
    // Qt sends the release to the widget that got the press even after the mouse has left it, so
    // dragging off the label cancels the click.
    if (rect().contains(event->pos()) && event->button() == Qt::LeftButton)
        emit clicked();
}
