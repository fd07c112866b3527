// A label that emits clicked() on every mouse press over it, and shows the
// pointing hand while the mouse is over it once it is marked clickable. The
// parameter widgets use it for their debug line.
#pragma once

#include <QLabel>

class CGuiLabelSig : public QLabel
{
    Q_OBJECT
public:
    // Not clickable.
    explicit CGuiLabelSig(QWidget* parent = nullptr);

    bool isClickable() const { return m_clickable; }
    // Only the cursor follows the flag; clicked() comes either way.
    void setClickable(bool clickable) { m_clickable = clickable; }

signals:
    void clicked();

protected:
    // The standard handling, then clicked(); any mouse button.
    void mousePressEvent(QMouseEvent* event) override;
    // The pointing hand when clickable.
    void enterEvent(QEvent* event) override;
    // The arrow in every case.
    void leaveEvent(QEvent* event) override;

private:
    bool m_clickable = false;
};
