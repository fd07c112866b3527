// C_UiTabStaticPulvoConfigUser_Gui: the user configuration tab (912), one
// check box that chooses whether time stamps are shown converted from UTC to
// local time (the process-wide switch of CComVariant). The choice is stored
// in "state.ini", group "PulvoUserSettings", key "--ConvertUtcToLocal"
// (1 local, 0 UTC); the constructor loads it, so it is in force from the
// start whether or not the tab is ever shown. A state.ini that cannot be
// read keeps the built-in default (conversion on); a read or write that
// fails is reported to the message handler, and a file that cannot be read
// is never written over. GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiTab/C_UiTab.h"

namespace Ui {
class C_UiTabStaticPulvoConfigUser_Gui_ui;
}

class C_UiTabStaticPulvoConfigUser_Gui : public C_UiTab
{
    Q_OBJECT
public:
    explicit C_UiTabStaticPulvoConfigUser_Gui(QWidget* parent = nullptr);
    ~C_UiTabStaticPulvoConfigUser_Gui() override;

public slots:
    // The check box text (the title was translated when its key was set).
    void slotRetranslate() override;

private slots:
    // Applies the choice to the switch at once, then stores it.
    void slotEnableTimeConversionFromUtcToLocal(bool enable);

private:
    void loadStoredChoice();
    void connectSignalsToSlots();

    Ui::C_UiTabStaticPulvoConfigUser_Gui_ui* m_pUi;
};
