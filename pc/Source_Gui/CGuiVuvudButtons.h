// The power buttons of the main window's left menu: one to switch the
// generator's RF power on, one to switch it off. A click switches nothing
// itself: it emits signalChangeVuvudStatus (the main window passes it to the
// application management), and the device's real state comes back through
// setVuvudState. Exactly one of the two is checked; off at the start. The
// owner decides when the pair is enabled (setDisabledReason): disabled, both
// buttons look disabled (grey, the checked one with a grey frame) and their
// tool tips say why. GUI thread only.
#pragma once

#include <QPointer>
#include <QStringList>
#include <QToolButton>
#include <QVBoxLayout>
#include <QWidget>

class CGuiVuvudButtons : public QWidget
{
    Q_OBJECT
public:
    static constexpr int kButtonWidth = 138;
    static constexpr int kButtonHeight = 40;
    static constexpr int kSpacing = 6;

    // Builds the pair, connects it and sets the texts. A failed connection
    // raises 20707 (guiRaiseError: out of the constructor).
    explicit CGuiVuvudButtons(QWidget* parent = nullptr);
    ~CGuiVuvudButtons() override;

    // Shows the device's state: the on button checked exactly when `on`,
    // the off button otherwise. Emits nothing.
    void setVuvudState(bool on);
    // An empty reason enables the pair; any other disables it and becomes
    // the tool tip of both buttons.
    void setDisabledReason(const QString& reason);
    // The button texts from the text handler.
    void retranslate();
    // clicked() of both buttons to slotButtonClicked.
    void connectSignalsToSlots();

signals:
    // true: the user asks for power on; false: for power off.
    void signalChangeVuvudStatus(bool on);

public slots:
    // The on button asks for on, any other sender for off; the buttons
    // keep showing the device's state (a click checks neither).
    void slotButtonClicked();

private:
    QToolButton* makeButton(const char* name);

    QPointer<QVBoxLayout> m_pLayout;
    QStringList m_textKeys;
    QPointer<QToolButton> m_pVuvudOn;
    QPointer<QToolButton> m_pVuvudOff;
    bool m_on = false; // the device's state last shown
};
