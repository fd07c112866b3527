/*
 * Shows one colour as the background of a small framed widget; both constructors share initCommon,
 * and setColor keeps the stored colour and the palette in step.
 */
#include "Source_Gui/CGuiColorLed.h"

#include <QPalette>

CGuiColorLed::CGuiColorLed(QObject* parent)
    : QFrame(qobject_cast<QWidget*>(parent))
    , m_color(Qt::lightGray)
{
    initCommon();
    setPalette(QPalette(m_color));
}

CGuiColorLed::CGuiColorLed(const QColor& colour)
    : QFrame(nullptr)
    , m_color(colour)
{
    initCommon();
    setColor(colour);
}

void CGuiColorLed::initCommon()
{
    setObjectName(QStringLiteral("ColorWidget"));
    setMaximumSize(15, 8);
    // Without this a child widget does not paint its palette's Window brush.
    setAutoFillBackground(true);
    setFrameShape(QFrame::Box);
}

void CGuiColorLed::setColor(const QColor& colour)
{
    m_color = colour;
    QPalette p = palette();
    p.setBrush(QPalette::All, QPalette::Window, QBrush(colour, Qt::SolidPattern));
    setPalette(p);
}
