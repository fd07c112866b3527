// C_UiTabStaticMessageHistory (tab 901): the device's message history,
// read on demand: its refresh button, and showing the tab while it is
// enabled, raise signalStaticTabButtonAction, which the application
// management answers with the history (signalShowMessageHistory) inside
// the emit. A history equal to the one shown is not rebuilt. GUI thread
// only.
#pragma once

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/CGuiAbstractTabStaticMessage.h"

class C_UiTabStaticMessageHistory : public CGuiAbstractTabStaticMessage
{
    Q_OBJECT
public:
    // The tab identifier the main window gives it.
    static constexpr int kTabId = 901;

    explicit C_UiTabStaticMessageHistory(QWidget* parent = nullptr);
    ~C_UiTabStaticMessageHistory() override;

public slots:
    // The base's, then the refresh and save button texts.
    void slotRetranslate() override;

protected:
    // Asks for the history when the tab is enabled.
    void showEvent(QShowEvent* event) override;
};
