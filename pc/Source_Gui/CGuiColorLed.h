// A small framed colour field (15 x 8 pixels at most), as the control row
// of a plotted curve shows the curve's colour.
#pragma once

#include <QColor>
#include <QFrame>

class CGuiColorLed : public QFrame
{
public:
    // Light grey. `parent` becomes the parent widget only when it is a
    // widget; otherwise the LED has no parent.
    explicit CGuiColorLed(QObject* parent = nullptr);
    // No parent; shows `colour`.
    explicit CGuiColorLed(const QColor& colour);

    QColor getColor() const { return m_color; }
    // Stores the colour and makes it the background in every colour group.
    void setColor(const QColor& colour);

private:
    void initCommon();

    QColor m_color;
};
