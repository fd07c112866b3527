// C_UiTabStaticPulvoConfigDemo_Gui: the demo configuration tab (914). It
// shows the demo backend's parameter table, where a developer sees and
// edits every simulated parameter, and the description of the selected
// device; the same table can be opened once more in one separate top-level
// window per process (mode 1).
//
// Backend and model are held in guarded pointers: when the demo backend
// announces its end, when a null backend is announced, or when either
// object goes, the tab drops both and its view shows no model. The model's
// row insertions (a new or rewritten parameter) select that row. Each new
// demo backend is connected once; the connections to an earlier one are
// dropped. Saving and undoing edits are not offered: the buttons stay
// hidden. GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiTab/C_UiTab.h"

#include <QModelIndex>
#include <QPointer>

class CComAbstractBackend;
class CComDemoBackend;
class QStandardItemModel;
class QTableView;

namespace Ui {
class C_UiTabStaticPulvoConfigDemo_Gui_ui;
}

class C_UiTabStaticPulvoConfigDemo_Gui : public C_UiTab
{
    Q_OBJECT
public:
    // mode 0: the page of the main window; 1: the separate window.
    C_UiTabStaticPulvoConfigDemo_Gui(int mode, QWidget* parent = nullptr);
    ~C_UiTabStaticPulvoConfigDemo_Gui() override;

    int mode() const { return m_mode; }
    CComDemoBackend* demoBackend() const;
    QStandardItemModel* model() const;
    QTableView* tableView() const;
    // The separate window of the process, or null.
    static C_UiTabStaticPulvoConfigDemo_Gui* separateWindow();

public slots:
    void slotBackendChanged(CComAbstractBackend* backend);
    void slotDemoBackendDestroyed();
    void slotSave();
    void slotRestore();
    void slotShowInSepWindow();

private slots:
    void slotModelDataChanged(const QModelIndex& parent, int first, int last);

private:
    void prepareLook();
    void connectSignalsToSlots();
    void reportConnectionFailure(const char* function, int line) const;
    void dropDemoBackend();

    int m_mode;
    QPointer<CComDemoBackend> m_pDemoBackend;
    QPointer<QStandardItemModel> m_pModel;
    Ui::C_UiTabStaticPulvoConfigDemo_Gui_ui* m_pUi;
};
