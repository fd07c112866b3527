// C_UiDataVisuSoftOsciControls_Abstr: the interface through which the
// soft-oscilloscope tab drives its controls panel (auto-trigger toggle,
// manual trigger, force refresh, state text and transfer progress). A plain
// abstract class: retranslate is pure; the other operations have default
// bodies that keep the value in the interface, which the panel's widget
// (C_UiDataVisuSoftOsciControls_Gui) replaces with its own.
#pragma once

#include <QObject>
#include <QString>

class C_UiDataVisuSoftOsciControls_Abstr
{
public:
    C_UiDataVisuSoftOsciControls_Abstr();
    virtual ~C_UiDataVisuSoftOsciControls_Abstr();

    // The state text (shown inside the progress bar).
    virtual void setStateText(const QString& text);
    // A copy of the text kept by the interface (empty at first).
    virtual QString getStateText() const;
    // Transfer progress in percent.
    virtual void setProgBarTransferValue(int value);
    virtual int getProgBarTransferValue() const;
    virtual bool isBtnEnblTriggerChecked() const;
    virtual void setBtnEnblTriggerEnabled(bool enabled);
    // Checks or unchecks the auto-trigger toggle without announcing it.
    virtual void setBtnEnblTriggerChecked(bool checked);
    virtual void setBtnTriggerManualVisible(bool visible);
    virtual void setBtnForceRefreshVisible(bool visible);
    virtual bool isBtnForceRefreshVisible() const;
    virtual void setBtnForceRefreshEnabled(bool enabled);
    // Sets the panel's texts again (the state text becomes that of state 1).
    virtual void retranslate() = 0;
    virtual void connectSignals();

protected:
    bool m_autoTriggerChecked = false;
    QString m_stateText;
    int m_transferProgress = 0;
    bool m_reserved = false;
    bool m_manualTriggerVisible = false;
    bool m_forceRefreshVisible = false;
    bool m_forceRefreshEnabled = false;
};

// Lets qobject_cast and the panel's meta-cast answer the interface.
Q_DECLARE_INTERFACE(C_UiDataVisuSoftOsciControls_Abstr, "C_UiDataVisuSoftOsciControls_Abstr")
