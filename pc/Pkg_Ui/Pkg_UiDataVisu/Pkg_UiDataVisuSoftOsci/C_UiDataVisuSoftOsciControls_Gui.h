// C_UiDataVisuSoftOsciControls_Gui: the soft-oscilloscope controls panel,
// the widget of C_UiDataVisuSoftOsciControls_Abstr with its designed form
// (C_UiDataVisuSoftOsciControls_Gui_ui.ui): the auto-trigger toggle (its
// text names the action a click takes), the manual-trigger and
// force-refresh buttons, the state caption and the progress bar, whose
// format shows the state text. The panel holds no logic: the tab sets every
// text, value, visibility and enabled state, and learns of the user's
// clicks through the three signals. Every getter reads the widget.
//
// The panel builds its form on itself and hands the form's outer layout to
// its parent widget (the plotter screen's place for view controls), which
// then holds the group box; a parent that is no widget or already has a
// layout is reported and the form stays on the panel. GUI thread only.
#pragma once

#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuSoftOsci/C_UiDataVisuSoftOsciControls_Abstr.h"

#include <QWidget>

namespace Ui {
class C_UiDataVisuSoftOsciControls_Gui_ui;
}

class C_UiDataVisuSoftOsciControls_Gui : public QWidget, public C_UiDataVisuSoftOsciControls_Abstr
{
    Q_OBJECT
    Q_INTERFACES(C_UiDataVisuSoftOsciControls_Abstr)
public:
    explicit C_UiDataVisuSoftOsciControls_Gui(QObject* parent = nullptr);
    ~C_UiDataVisuSoftOsciControls_Gui() override;

    // The progress bar's format.
    void setStateText(const QString& text) override;
    QString getStateText() const override;
    void setProgBarTransferValue(int value) override;
    int getProgBarTransferValue() const override;
    // Blocks the toggle's signals, sets its checked state and its text
    // (the DISABLE key when checked, the ENABLE key otherwise).
    void setBtnEnblTriggerChecked(bool checked) override;
    bool isBtnEnblTriggerChecked() const override;
    void setBtnEnblTriggerEnabled(bool enabled) override;
    void setBtnTriggerManualVisible(bool visible) override;
    void setBtnForceRefreshVisible(bool visible) override;
    void setBtnForceRefreshEnabled(bool enabled) override;
    // Qt's visible state: false while the panel's place or the tab is hidden.
    bool isBtnForceRefreshVisible() const override;
    // The six texts of the form again, through the text handler.
    void retranslate() override;
    void connectSignals() override;

signals:
    // The user toggled the auto-trigger toggle (its new checked state).
    void signalEnableAutoTrigger(bool enable);
    void signalBtnTriggerManualClicked();
    void signalBtnForceRefreshClicked();

private:
    // The toggle's text of `key`, also its accessible name.
    void showToggleText(const char* key);
    Ui::C_UiDataVisuSoftOsciControls_Gui_ui* m_pUi;
};
