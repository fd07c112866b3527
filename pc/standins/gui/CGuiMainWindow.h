// Stand-in for the main window: what the application object and the
// application management need of it, without views. It connects itself to
// the management (state requests both ways, connection settings, the
// device identity, the control button, the power request) and to the
// message handler; messages are kept and written to the debug output one
// turn of the event loop after they arrive (never inside the report). It
// takes the connection settings from "state.ini" ("InterfaceSettings") at
// construction and hands them to the management.
// GUI thread only. Goes when the main window comes.
#pragma once

#include "Source_App/CAppConnectionSettings.h"
#include "Source_Com/CComDeviceIdentification.h"
#include "Source_Gui/CAppStateDescriptor.h"
#include "Source_Gui/CGuiMessage.h"

#include <QList>
#include <QMainWindow>

class CAppManagement;
class CAppStorageSwVersion;
class QToolButton;

class CGuiMainWindow : public QMainWindow
{
    Q_OBJECT
public:
    // Raises a CException (20707) when a connection to the management
    // cannot be made.
    explicit CGuiMainWindow(CAppManagement* management);
    ~CGuiMainWindow() override;

    // Asks the management for layer two `value` of the disconnected branch,
    // built from the last state received; for 108 and 109 the chosen
    // backend is announced first (signalBackendSelected).
    void slotRequestChangeStateLayerTwo(int value);
    // Asks for a state built from the last state received.
    void requestState(const CAppStateDescriptor& state) { emit signalRequestStateChange(state); }

    CAppStateDescriptor lastState() const { return m_lastState; }
    CComDeviceInfo deviceInfo() const { return m_deviceInfo; }
    CAppConnectionSettings connectionSettings() const { return m_connectionSettings; }
    QList<CGuiMessage> messages() const { return m_messages; }
    // The control tool button (checkable; toggled reaches the management).
    QToolButton* controlButton() const { return m_pControlButton; }

    // The next construction raises `code` (a program error of the window).
    static void failNextConstruction(int code) { s_failCode = code; }

signals:
    void signalBackendSelected(CAppConnectionSettings settings);
    void signalRequestStateChange(CAppStateDescriptor state);
    void signalSendConnectionSettings(CAppConnectionSettings settings);
    void signalSelectedVisuData(CAppStorageSwVersion* data);
    void signalChangeVuvudStatus(bool on);

public slots:
    void slotSetStateGui(CAppStateDescriptor state);
    void slotSetSelectedDevInfo(CComDeviceInfo info);
    void slotDisableCurrentTabWidget();
    void slotShowGuiMessage(CGuiMessage message);

private:
    void showPendingMessages();

    CAppStateDescriptor m_lastState;
    CComDeviceInfo m_deviceInfo;
    CAppConnectionSettings m_connectionSettings;
    QList<CGuiMessage> m_messages;
    QList<CGuiMessage> m_pending;
    QToolButton* m_pControlButton = nullptr;
    static int s_failCode;
};
