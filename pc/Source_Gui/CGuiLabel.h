// A label that emits clicked() when the left mouse button is released over
// it (the logo of the main window's top bar).
#pragma once

#include <QLabel>

class CGuiLabel : public QLabel
{
    Q_OBJECT
public:
    explicit CGuiLabel(QWidget* parent = nullptr);

signals:
    void clicked();

protected:
    // clicked() for a left-button release inside the label's own rectangle;
    // any other release does nothing.
    void mouseReleaseEvent(QMouseEvent* event) override;
};
