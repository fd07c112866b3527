// C_UiTabStaticPendingMessages (tab 900): the messages pending on the
// connected device, a new list with every device-status poll. Its action
// button resets the device's errors (signalStaticTabButtonAction, answered
// by the application management inside the emit) and then empties the
// table and forgets the received list, so the next poll's list is shown in
// full even when it equals the one before the reset. The reset button
// starts disabled and follows enableInputWidgets / disableInputWidgets.
// A failed connection of the reset button to the table's clearing is
// reported (20707), not raised. GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/CGuiAbstractTabStaticMessage.h"

class C_UiTabStaticPendingMessages : public CGuiAbstractTabStaticMessage
{
    Q_OBJECT
public:
    // The tab identifier the main window gives it.
    static constexpr int kTabId = 900;

    explicit C_UiTabStaticPendingMessages(QWidget* parent = nullptr);
    ~C_UiTabStaticPendingMessages() override;

    // The reset button follows these two.
    void disableInputWidgets() override;
    void enableInputWidgets() override;

public slots:
    // The base's, then the button texts.
    void slotRetranslate() override;

private slots:
    void slotResetButtonActivation();

private:
    void setButtonTexts();
};
