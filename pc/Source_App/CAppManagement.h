// CAppManagement: the one object between the GUI and the device.
//
// It keeps the application state (CAppStateDescriptor: the requested state
// that the GUI writes and the current state that only the management writes
// and announces with signalStateChanged), adopts the backend that the
// backend factory announces, connects to and identifies the device, reacts
// to the backend's connection states and carries out control, power and
// user-role requests.
//
// Threads: the object is a QThread that lives in the GUI thread and is never
// moved. Its own thread only fires the 1 ms start step (delivered to the GUI
// thread, with the management as context) and runs an idle event loop, so
// every slot, timer and backend call of the management runs in the GUI
// thread, synchronously inside the emitting call. The owner starts the
// thread and quits and waits for it before deleting the object.
//
// State steps: every request goes through slotSetStateApplication, which
// only copies it and schedules the layer-one step (0 ms); several requests
// before the step runs are all answered with the last one. While the
// connection sequence runs (it lets the GUI thread process its events) a
// new layer-one step is put off until the sequence has ended.
//
// Failures are reported through CMessageHandler::handleException with the
// source "Source_App\CAppManagement".
#pragma once

#include "Source_App/CAppConnectionSettings.h"
#include "Source_App/CAppFileInformation.h"
#include "Source_App/CAppParamVal.h"
#include "Source_App/CAppProgressInformation.h"
#include "Source_App/CAppUpdateSWCatalog.h"
#include "Source_Com/CComAbstractBackend.h"
#include "Source_Com/CComDeviceIdentification.h"
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Gui/CAppStateDescriptor.h"
#include "Source_Gui/GuiUserRoles.h"

#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QTimer>

class CAppSoftwareUpdate;
class CAppStorageSwVersion;
class CException;

class CAppManagement : public QThread
{
    Q_OBJECT
public:
    // Interval of the status poll while connected, in ms.
    static constexpr int kPollIntervalMs = 500;

    // Requested state 1, 102; current state the default descriptor. A
    // failure while the owned objects are built or wired is reported and
    // the exception passed on: no half-built management is left.
    CAppManagement();
    // Resets (announces the reset state, releases control and disconnects a
    // backend that still exists, without deleting it: the factory does) and
    // forgets the backend. The owner ends the thread first.
    ~CAppManagement() override;

    // The main window (a CGuiMainWindow; not owned). Its
    // signalSelectedVisuData reaches each backend adopted later.
    void setMainWindow(QObject* mainWindow);

    // Reads the device's identity into `info`: the system data (type,
    // version, integration level, additional id, extended info), then the
    // user role. A failed system-data read is returned as it is; a failed
    // role read is reported and returned.
    E_ComErrorCode getSystemInfo(CComAbstractBackend* backend, CComDeviceInfo& info);

    // The user role the device holds for this session; 16 without backend
    // or when the read fails (reported).
    int getCurrentUserRoleFromGenerator();

    // Copies of the two states.
    CAppStateDescriptor currentState() const { return *m_pStateCurrent; }
    CAppStateDescriptor requestedState() const { return *m_pStateRequested; }
    // The management's copy of the connection settings.
    CAppConnectionSettings connectionSettings() const { return *m_pConnectionSettings; }
    CComGeneratorStatus generatorStatus() const { return m_generatorStatus; }
    CAppSoftwareUpdate* softwareUpdate() const { return m_pSoftwareUpdate; }

    // The current backend (null when none) and the identity of the connected
    // or selected device; read by other GUI classes, written in the GUI
    // thread only.
    static CComAbstractBackend* s_pBackend;
    static CComDeviceInfo s_connectedDeviceInfo;

signals:
    void signalStateChanged(CAppStateDescriptor state);
    void signalBackendChanged(CComAbstractBackend* backend);
    void signalDeviceStatus(CComGeneratorStatus status);
    void signalSendProgressBarValue(CAppProgressInformation progress);
    void signalSendVersionDevice(CAppUpdateSWCatalog catalog);
    void signalSendVersionUpdate(CAppUpdateSWCatalog catalog);
    void signalSetDeviceId(CComDeviceInfo info);
    void signalDisableCurrentTabWidget();
    void signalStartSaveParam(qint32 _totalParamCount, bool _noErr);
    void signalStartWriteParam(bool _noErr);
    void signalReqAllDynTabs();

public slots:
    // The GUI's one way to request a state: copies the request and schedules
    // the layer-one step; never runs it inside this call.
    void slotSetStateApplication(CAppStateDescriptor request);
    void slotSetConnectionSettings(CAppConnectionSettings settings);
    void slotSetSelectedDevInfo(CComDeviceInfo info);
    // Null: the old backend is disconnected from every receiver and deleted,
    // the poll stops. Otherwise the backend becomes the current one.
    void slotBackendChanged(CComAbstractBackend* newBackend);
    void slotConnStateChanged(CComAbstractBackend::E_ComConnectionState state);
    // Writes the role to the device when it differs from the one the device
    // holds; false when that fails or no backend exists. Layer three of the
    // current state becomes 302 (not announced).
    bool slotChangeUserRoleInDevice(E_UserRole role);
    // Starts the parameter dump (signalReqAllDynTabs) only with control held
    // and power off; otherwise signalStartSaveParam(0, false).
    void slotReqSaveAllParams();
    // signalStartWriteParam(control held and power off), with the transfer
    // busy flag set during the emission.
    void slotReqWriteParams();
    void slotFileTransferEnd(E_ComErrorCode code);

private slots:
    void slotChangeStateLayerOne();
    void slotChangeStateLayerTwoDisconnected();
    void slotChangeStateLayerTwoConnected();
    void slotChangeStateLayerThreeConnected();
    void slotChangeStateLayerFourOperate();
    void slotChangeStateLayerFourConfigure();
    void slotChangeStateLayerFourDiagnosis();
    void slotChangeStateLayerFourOscilloscope();
    void slotChangeStateLayerFourSoftwareUpdate();
    void slotSetInterfaceActive(bool interfaceStatus);
    void slotSetVuvud(bool vuvudStatus);
    void slotCheckDeviceStatus();

protected:
    // Fires the start step (1 ms, the management as context, so it runs in
    // the GUI thread), then runs the thread's event loop.
    void run() override;

private:
    void connectSignalsToSlots();
    void requestReset();
    void resetApplication();
    void handleConnectingToGenerator(int value);
    void startCyclicCheck();
    // Hands the report to the message handler (kind 3, translated title).
    void report(const QString& function, qint64 line, int code, const QString& text = QString());
    static void report(const CException& exception);
    bool controlHeldAndPowerOn() const;

    QMutex m_mutex; // guards the copies of requests and settings
    bool m_bParamTransferBusy = false;
    CComGeneratorStatus m_generatorStatus;
    CAppParamValList m_paramValues;
    CAppParamValList m_upperLimitsOnce;
    CAppParamValList m_upperLimitsCyclic;
    CAppParamValList m_lowerLimitsOnce;
    CAppParamValList m_lowerLimitsCyclic;
    QPointer<QObject> m_pMainWindow;
    CAppConnectionSettings* m_pConnectionSettings = nullptr;
    CAppSoftwareUpdate* m_pSoftwareUpdate = nullptr;
    CAppUpdateSWCatalog* m_pSwCatalog = nullptr;
    CAppStateDescriptor* m_pStateRequested = nullptr;
    CAppStateDescriptor* m_pStateCurrent = nullptr;
    bool m_bOnceListsPending = true;
    // True while the connection sequence runs.
    bool m_bConnecting = false;
    // The one status poll (single shot, re-armed by each cycle).
    QTimer m_pollTimer;
};
