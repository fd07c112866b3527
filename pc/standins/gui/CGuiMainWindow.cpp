/*
 * Links the window to the management and the message handler in the constructor, then sends the
 * connection settings through the new links. State requests go out as signals, and the state held
 * here changes only when slotSetStateGui receives one. Messages collect in m_pending until a
 * zero-delay timer moves them to m_messages and the debug output.
 */
#include "standins/gui/CGuiMainWindow.h"

#include "Source_App/CAppManagement.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include <QTimer>
#include <QToolButton>
#include <QtDebug>

// Zero means that the next construction proceeds normally.
int CGuiMainWindow::s_failCode = 0;

namespace {

const QString kWindowSource = QStringLiteral("Pkg_Ui\\CGuiMainWindow");

QString stateText(const CAppStateDescriptor& s)
{
    return QString("%1 %2 %3 %4 %5 %6 %7 %8")
        .arg(s.getStateLayerOne())
        .arg(s.getStateLayerTwo())
        .arg(s.getStateLayerThree())
        .arg(s.getStateLayerFourOperate())
        .arg(s.getStateLayerFourConfigure())
        .arg(s.getStateLayerFourDiagnosis())
        .arg(s.getStateLayerFourOscilloscope())
        .arg(s.getStateLayerFourSoftwareUpdate());
}

} // namespace

CGuiMainWindow::CGuiMainWindow(CAppManagement* management) : QMainWindow(nullptr)
{
    if (s_failCode != 0) {
        const int code = s_failCode;
        // Cleared before the throw, so just one construction fails and the next one can succeed.
        s_failCode = 0;
        throw CException(kWindowSource, "CGuiMainWindow", __LINE__, code, QString());
    }
    m_pControlButton = new QToolButton(this);
    m_pControlButton->setCheckable(true);
    setCentralWidget(m_pControlButton);
    readInterfaceSettings(&m_connectionSettings);

    // Keeps the line of each connect beside its result; __LINE__ at the throw below would be the
    // same for every failure.
    struct Wire {
        bool made;
        int line;
    };
    // The initialisers run in order and all connections are tried before the first result is
    // checked. The SIGNAL/SLOT entries are matched by text at run time, so a changed signature
    // shows up here as false, not as a build error.
    const Wire wires[] = {
        {bool(connect(this, &CGuiMainWindow::signalRequestStateChange, management,
                      &CAppManagement::slotSetStateApplication)),
         __LINE__},
        {bool(connect(management, &CAppManagement::signalStateChanged, this, &CGuiMainWindow::slotSetStateGui)),
         __LINE__},
        {bool(connect(this, &CGuiMainWindow::signalSendConnectionSettings, management,
                      &CAppManagement::slotSetConnectionSettings)),
         __LINE__},
        {bool(connect(management, &CAppManagement::signalSetDeviceId, this, &CGuiMainWindow::slotSetSelectedDevInfo)),
         __LINE__},
        {bool(connect(management, &CAppManagement::signalDisableCurrentTabWidget, this,
                      &CGuiMainWindow::slotDisableCurrentTabWidget)),
         __LINE__},
        {bool(connect(m_pControlButton, SIGNAL(toggled(bool)), management, SLOT(slotSetInterfaceActive(bool)))),
         __LINE__},
        {bool(connect(this, SIGNAL(signalChangeVuvudStatus(bool)), management, SLOT(slotSetVuvud(bool)))), __LINE__},
        {bool(connect(CMessageHandler::getInstance(), &CMessageHandler::signalShowGuiMessage, this,
                      &CGuiMainWindow::slotShowGuiMessage)),
         __LINE__},
    };
    for (const Wire& wire : wires) {
        if (!wire.made)
            throw CException(kWindowSource, "CGuiMainWindow", wire.line, TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION,
                             QString());
    }
    // Has to follow the wiring: sent earlier, the settings would not reach the management.
    emit signalSendConnectionSettings(m_connectionSettings);
}

CGuiMainWindow::~CGuiMainWindow() = default;

void CGuiMainWindow::slotRequestChangeStateLayerTwo(int value)
{
    if (value == kStateLayerTwoConnectDevice || value == kStateLayerTwoConnectDemo) {
        // Working on a copy keeps the demo backend out of m_connectionSettings, so a later device
        // request sends the stored backend again.
        CAppConnectionSettings chosen = m_connectionSettings;
        if (value == kStateLayerTwoConnectDemo)
            chosen.setBackendType(CAppConnectionSettings::e_bt_Demo);
        // The settings go out before the state request below, so the management is told the
        // backend before it is asked to connect.
        emit signalSendConnectionSettings(chosen);
        emit signalBackendSelected(chosen);
    }
    // The request is a changed copy. If the management does not follow it, m_lastState still holds
    // the last state reported.
    CAppStateDescriptor request = m_lastState;
    request.setStateLayerOne(kStateLayerOneDisconnected);
    request.setStateLayerTwo(value);
    emit signalRequestStateChange(request);
}

void CGuiMainWindow::slotSetStateGui(CAppStateDescriptor state)
{
    m_lastState = state;
    qDebug("CGuiMainWindow: state %s", qPrintable(stateText(state)));
}

void CGuiMainWindow::slotSetSelectedDevInfo(CComDeviceInfo info) { m_deviceInfo = info; }

void CGuiMainWindow::slotDisableCurrentTabWidget() {}

void CGuiMainWindow::slotShowGuiMessage(CGuiMessage message)
{
    // Shown one turn of the event loop later, never inside the report.
    m_pending.append(message);
    // Only the message that makes the list non-empty starts a timer. Three messages in one turn
    // give sizes 1, 2 and 3, hence one timer and one call that shows all three.
    if (m_pending.size() == 1)
        QTimer::singleShot(0, this, &CGuiMainWindow::showPendingMessages);
}

void CGuiMainWindow::showPendingMessages()
{
    for (const CGuiMessage& message : qAsConst(m_pending)) {
        m_messages.append(message);
        qWarning("CGuiMainWindow: %s: %s %s", qPrintable(message.getTitle()), qPrintable(message.getText()),
                 qPrintable(message.getDetails().join(QString())));
    }
    // Without this the size would not return to 1 and no later message would start a timer.
    m_pending.clear();
}
