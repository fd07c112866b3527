/*
 * Implements the controls panel on its designed form. Setters and getters go straight to the
 * widgets, so the panel keeps no second copy of a value. User actions leave through signals
 * connected directly to those of the buttons, and texts are looked up by key in the text handler.
 */
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuSoftOsci/C_UiDataVisuSoftOsciControls_Gui.h"

#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/DataVisuPlotterReport.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QSignalBlocker>

#include <ui_C_UiDataVisuSoftOsciControls_Gui_ui.h>

namespace {
const QString kControlsSource =
    QStringLiteral("Pkg_Ui\\Pkg_UiDataVisu\\Pkg_UiDataVisuSoftOsci\\C_UiDataVisuSoftOsciControls_Gui");

QString textOf(const char* key)
{
    return CGuiTextHandler::getInstance()->getText(QString::fromLatin1(key));
}

// The caller passes its own line, so the report tells which of the three connections failed.
void reportConnection(qint64 line)
{
    dataVisuPlotterReport(kControlsSource, QStringLiteral("connectSignals"), line,
                          TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
}
}

// A parent that is no widget casts to null, so the panel then has no Qt parent and its creator
// must delete it.
C_UiDataVisuSoftOsciControls_Gui::C_UiDataVisuSoftOsciControls_Gui(QObject* parent)
    : QWidget(qobject_cast<QWidget*>(parent))
    , m_pUi(new Ui::C_UiDataVisuSoftOsciControls_Gui_ui())
{
    // The form must exist before the other steps, which use its widgets. Virtual calls made here
    // run this class's own versions.
    m_pUi->setupUi(this);
    retranslate();
    dataVisuHandOverLayout(this, parent, m_pUi->m_pLayoutVOuter, kControlsSource, __LINE__);
    connectSignals();
}

// Frees only the form object with its pointers; the widgets belong to their Qt parents.
C_UiDataVisuSoftOsciControls_Gui::~C_UiDataVisuSoftOsciControls_Gui() { delete m_pUi; }

void C_UiDataVisuSoftOsciControls_Gui::connectSignals()
{
    // A failed connection is reported and the next one is still tried. Calling this a second time
    // would double the connections, and one click would then be announced twice.
    if (!connect(m_pUi->m_pBtnEnblTrigger, SIGNAL(toggled(bool)), this, SIGNAL(signalEnableAutoTrigger(bool))))
        reportConnection(__LINE__);
    if (!connect(m_pUi->m_pBtnTriggerManual, SIGNAL(clicked()), this, SIGNAL(signalBtnTriggerManualClicked())))
        reportConnection(__LINE__);
    if (!connect(m_pUi->m_pBtnForceRefresh, SIGNAL(clicked()), this, SIGNAL(signalBtnForceRefreshClicked())))
        reportConnection(__LINE__);
}

// QProgressBar replaces %p, %v and %m in its format, so a state text containing them would show
// numbers there.
void C_UiDataVisuSoftOsciControls_Gui::setStateText(const QString& text) { m_pUi->m_pProgBarTransfer->setFormat(text); }

QString C_UiDataVisuSoftOsciControls_Gui::getStateText() const { return m_pUi->m_pProgBarTransfer->format(); }

void C_UiDataVisuSoftOsciControls_Gui::setProgBarTransferValue(int value)
{
    m_pUi->m_pProgBarTransfer->setValue(value);
}

int C_UiDataVisuSoftOsciControls_Gui::getProgBarTransferValue() const { return m_pUi->m_pProgBarTransfer->value(); }

void C_UiDataVisuSoftOsciControls_Gui::setBtnEnblTriggerChecked(bool checked)
{
    // The toggle's toggled signal is wired to signalEnableAutoTrigger. Without the blocker,
    // showing a device state would look like a user action and send a command back to the device.
    const QSignalBlocker blocker(m_pUi->m_pBtnEnblTrigger);
    m_pUi->m_pBtnEnblTrigger->setChecked(checked);
    showToggleText(checked ? "TOOL_DATA_VISU_OSCI_TRIGGER_DISABLE" : "TOOL_DATA_VISU_OSCI_TRIGGER_ENABLE");
}

void C_UiDataVisuSoftOsciControls_Gui::showToggleText(const char* key)
{
    // named as it reads: a screen reader says what a click does
    const QString shown = textOf(key);
    m_pUi->m_pBtnEnblTrigger->setText(shown);
    m_pUi->m_pBtnEnblTrigger->setAccessibleName(shown);
}

bool C_UiDataVisuSoftOsciControls_Gui::isBtnEnblTriggerChecked() const { return m_pUi->m_pBtnEnblTrigger->isChecked(); }

void C_UiDataVisuSoftOsciControls_Gui::setBtnEnblTriggerEnabled(bool enabled)
{
    m_pUi->m_pBtnEnblTrigger->setEnabled(enabled);
}

void C_UiDataVisuSoftOsciControls_Gui::setBtnTriggerManualVisible(bool visible)
{
    m_pUi->m_pBtnTriggerManual->setVisible(visible);
}

void C_UiDataVisuSoftOsciControls_Gui::setBtnForceRefreshVisible(bool visible)
{
    m_pUi->m_pBtnForceRefresh->setVisible(visible);
}

void C_UiDataVisuSoftOsciControls_Gui::setBtnForceRefreshEnabled(bool enabled)
{
    m_pUi->m_pBtnForceRefresh->setEnabled(enabled);
}

bool C_UiDataVisuSoftOsciControls_Gui::isBtnForceRefreshVisible() const
{
    return m_pUi->m_pBtnForceRefresh->isVisible();
}

// Changes texts only; checked state, visibility, enabled state and progress value stay. The toggle
// and the progress bar return to their starting texts until the tab sets them again.
void C_UiDataVisuSoftOsciControls_Gui::retranslate()
{
    m_pUi->m_pGroupControls->setTitle(textOf("TOOL_DATA_VISU_OSCI_GROUP_CONTROLS"));
    showToggleText("TOOL_DATA_VISU_OSCI_TRIGGER_ENABLE");
    m_pUi->m_pLabelState->setText(textOf("TOOL_DATA_VISU_OSCI_TRIGGER_STATE"));
    m_pUi->m_pProgBarTransfer->setFormat(textOf("TOOL_DATA_VISU_OSCI_STATE_WAIT_FOR_START"));
    m_pUi->m_pBtnTriggerManual->setText(textOf("TOOL_DATA_VISU_OSCI_TRIGGER_MANUAL_NOW"));
    m_pUi->m_pBtnForceRefresh->setText(textOf("TOOL_DATA_VISU_OSCI_FORCE_REFRESH"));
}
