/*
 * Supplies the fallback behaviour of the controls interface for a panel without widgets. Progress,
 * the toggle's checked state and the force-refresh visibility read back as last set, starting at 0
 * and false.
 */
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuSoftOsci/C_UiDataVisuSoftOsciControls_Abstr.h"

C_UiDataVisuSoftOsciControls_Abstr::C_UiDataVisuSoftOsciControls_Abstr() = default;

// Virtual, so deleting a panel through the interface pointer also runs the widget's destructor.
C_UiDataVisuSoftOsciControls_Abstr::~C_UiDataVisuSoftOsciControls_Abstr() = default;

void C_UiDataVisuSoftOsciControls_Abstr::setStateText(const QString&) {}

QString C_UiDataVisuSoftOsciControls_Abstr::getStateText() const { return m_stateText; }

// Stored as given, with no range check; the caller keeps it a percentage.
void C_UiDataVisuSoftOsciControls_Abstr::setProgBarTransferValue(int value) { m_transferProgress = value; }

int C_UiDataVisuSoftOsciControls_Abstr::getProgBarTransferValue() const { return m_transferProgress; }

bool C_UiDataVisuSoftOsciControls_Abstr::isBtnEnblTriggerChecked() const { return m_autoTriggerChecked; }

void C_UiDataVisuSoftOsciControls_Abstr::setBtnEnblTriggerEnabled(bool) {}

// Sets only a flag; this class is no QObject and has no signal to send.
void C_UiDataVisuSoftOsciControls_Abstr::setBtnEnblTriggerChecked(bool checked) { m_autoTriggerChecked = checked; }

void C_UiDataVisuSoftOsciControls_Abstr::setBtnTriggerManualVisible(bool visible) { m_manualTriggerVisible = visible; }

void C_UiDataVisuSoftOsciControls_Abstr::setBtnForceRefreshVisible(bool visible) { m_forceRefreshVisible = visible; }

bool C_UiDataVisuSoftOsciControls_Abstr::isBtnForceRefreshVisible() const { return m_forceRefreshVisible; }

void C_UiDataVisuSoftOsciControls_Abstr::setBtnForceRefreshEnabled(bool enabled) { m_forceRefreshEnabled = enabled; }

void C_UiDataVisuSoftOsciControls_Abstr::connectSignals() {}
