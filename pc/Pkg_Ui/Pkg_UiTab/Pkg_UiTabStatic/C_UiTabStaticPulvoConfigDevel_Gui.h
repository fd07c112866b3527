// C_UiTabStaticPulvoConfigDevel_Gui: the developer configuration tab (913),
// one check box per process-wide debug switch (Source_App/CAppDebugSwitches.h),
// stored in "state.ini" group "SpecialTabs" under the switch's key. The
// constructor loads every switch (a missing key is stored with the
// switch's default), so the stored states are in force from the start
// whether or not the tab is ever shown; a click sets the switch at once
// (an atomic, read by the debug writer's thread too) and stores it. A read
// that fails keeps the default, and a failed write (at start reported once)
// is reported to the message handler; a file that cannot be read is never
// written over. GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiTab/C_UiTab.h"

#include <QList>
#include <QString>

#include <atomic>

class QCheckBox;

namespace Ui {
class C_UiTabStaticPulvoConfigDevel_Gui_ui;
}

// One switch as the tab handles it.
struct S_DebugConfigEntry {
    QString key;                   // the settings key, "--..."
    std::atomic<bool>* flag;       // the process-wide switch
    QCheckBox* checkBox;           // of the form, or created by the tab
};

class C_UiTabStaticPulvoConfigDevel_Gui : public C_UiTab
{
    Q_OBJECT
public:
    explicit C_UiTabStaticPulvoConfigDevel_Gui(QWidget* parent = nullptr);
    ~C_UiTabStaticPulvoConfigDevel_Gui() override;

    // The entries in list order (the check boxes stay the tab's).
    const QList<S_DebugConfigEntry*>& getEntries() const { return m_entries; }

private slots:
    void slotDebugConfigCheckboxClicked(bool checked);

private:
    void prepareLook();
    void buildEntriesAndLoad();
    void connectSignalsToSlots();

    Ui::C_UiTabStaticPulvoConfigDevel_Gui_ui* m_pUi;
    QList<S_DebugConfigEntry*> m_entries;
};
