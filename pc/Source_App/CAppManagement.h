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
// Silence: a generator that stops answering while the link stays open is
// announced once kNoAnswerLimitMs after its last answer, and again when it
// answers; the poll's time-outs (389, serial 515) are told that way, not as a
// box each. Every exchange the device answers counts (the backend's answer
// clock: the poll's, a user's, a history or recording download's in the GUI
// thread or in the transfer thread), nothing the backend answers without
// one. A value list or the device-status parameter whose own read times out
// is emitted with its entries carrying the time-out, which marks their
// widgets not current. During a silence the poll looks for it with one
// short status read (kProbeWaitMs), and the user's commands are not sent (refuseCommand).
//
// Waits: an exchange waits in a loop that takes all events (ComLinkWait).
// A command clicked meanwhile is not sent (code 10), the poll falls due
// again later, a change of page runs at once; a reset asked for meanwhile
// (Disconnect, the program's end) aborts the waits (their links close) and
// runs once the waiting frames have unwound.
//
// Failures are reported through CMessageHandler::handleException with the
// source "Source_App\CAppManagement".
#pragma once

#include "Source_App/CAppConnectionSettings.h"
#include "Source_App/CAppDynTabRequests.h"
#include "Source_App/CAppFileInformation.h"
#include "Source_App/CAppParamVal.h"
#include "Source_App/CAppProgressInformation.h"
#include "Source_App/CAppUpdateSWCatalog.h"
#include "Source_Com/CComAbstractBackend.h"
#include "Source_Com/CComDeviceIdentification.h"
#include "Source_Com/CComEvent.h"
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComMessage.h"
#include "Source_Gui/CAppStateDescriptor.h"
#include "Source_Gui/GuiUserRoles.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QFileInfo>
#include <QMutex>
#include <QPointer>
#include <QThread>
#include <QTimer>

#include <atomic>

class CAppSoftwareUpdate;
class CAppStorageSwVersion;
class CException;

class CAppManagement : public QThread
{
    Q_OBJECT
public:
    // Interval of the status poll while connected, in ms.
    static constexpr int kPollIntervalMs = 500;
    // The generator counts as not answering once none of the backend's
    // exchanges has been answered for this long, in ms: one read's own time
    // on the slowest link (over TCP 3 attempts of 5 s) and 3 s more, so that
    // a read answered at its last attempt is no silence. Until an answer comes the poll asks only the status, and the
    // window marks what it shows as not current (signalGeneratorAnswering).
    static constexpr int kNoAnswerLimitMs = 18000;
    // Interval of the watch over the time since the last answer, in ms.
    static constexpr int kAnswerWatchIntervalMs = 250;
    // While the generator does not answer, the poll looks for it with one
    // status read that waits this long for its answer (one attempt), in ms.
    static constexpr int kProbeWaitMs = 1000;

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
    // role read is reported and returned. A backend without user roles
    // (role read 8) gives the operator role.
    E_ComErrorCode getSystemInfo(CComAbstractBackend* backend, CComDeviceInfo& info);

    // The user role the device holds for this session; 16 without backend
    // or when the read fails (reported); the operator role for a backend
    // without user roles.
    int getCurrentUserRoleFromGenerator();

    // Copies of the two states.
    CAppStateDescriptor currentState() const { return *m_pStateCurrent; }
    CAppStateDescriptor requestedState() const { return *m_pStateRequested; }
    // The management's copy of the connection settings.
    CAppConnectionSettings connectionSettings() const { return *m_pConnectionSettings; }
    CComGeneratorStatus generatorStatus() const { return m_generatorStatus; }
    CAppSoftwareUpdate* softwareUpdate() const { return m_pSoftwareUpdate; }
    CAppStateDescriptor getStateDescriptor() const { return *m_pStateCurrent; }

    // Reads one list from the device as its kind says (0 values, 1 and 3
    // lower limits, 2 and 4 upper limits) and merges the answer into a new
    // list (kind 0, the list's tab id); nothing is read while a file
    // transfer runs. A failed read is reported, a time-out (389, 515) only when
    // `reportTimeout` (a user's read; the poll stays quiet). `read` (may be
    // null) gets the read's result (success when nothing was read).
    CAppParamValList checkParameterInformation(const CAppParamValList& list, bool reportTimeout = false,
                                               E_ComErrorCode* read = nullptr);
    // One entry per value, in the answer's order: definition, value and
    // error code of the value, limits sint32 zero; tab id and widget index
    // of the registered entry with the same id and sub-index (the one at
    // the same position first, then the first one not yet taken), 0 and 0
    // when none has them.
    static CAppParamValList mergeParameterInformation(const CComParamValList& values,
                                                      const CAppParamValList& registered);
    // Appends to `merged` every registered entry that has no answer in it
    // (by tab id, widget index, id and sub-index), without a value and with
    // `code` as its error code: what a read that timed out left unanswered.
    static void addUnanswered(CAppParamValList* merged, const CAppParamValList& registered, E_ComErrorCode code);
    // Lower limits, upper limits and, when asked, values of every entry,
    // applied to the list; a serial read time-out (515) ends the reads.
    // Returns the last read's result.
    E_ComErrorCode readLimitsAndValues(CAppParamValList& list, bool withValues);
    // Reads the parameter at once (its value's type code, not the
    // definition's). A read that fails or cannot be made answers with the
    // requested id and sub-index, the error code and no value.
    CAppParamVal readParameterValueNow(const CAppParamVal& value);
    // Reads the device's identity and announces it (signalSendVersionDevice):
    // system id and integration level, the software version and every
    // program component the device reports.
    void getSystemDataBackend();

    // --- software update (called by the update's state machine) ----------
    // Starts the transfer of the update archive (the software update's file
    // record). Only a started transfer sets layer four to 807 (announced),
    // which pauses the status poll; a failure is reported and the state
    // stays (a busy answer, 66, is not reported: the update asks again).
    // Then lets the GUI thread process its pending events once.
    E_ComErrorCode startUploadSoftwareUpdate();
    // Aborts a running upload of the archive and waits for the transfer's
    // end (the transfer border).
    void abortUploadSoftwareUpdate();
    // Tells the device to start the update; a failure is reported.
    void startSoftwareUpdate();
    // Progress of the archive transfer into *progress; a failure is reported
    // and returned.
    E_ComErrorCode getDownloadProgressValue(int* progress);
    // Progress of the update in the device into *progress; a failure other
    // than a time-out (389, 515) is reported; the result returned.
    E_ComErrorCode getUpdateProgressValue(int* progress);
    // The backend's generator status into *status, without a report; 5
    // without backend.
    E_ComErrorCode readGeneratorStatus(CComGeneratorStatus* status);
    // The device's software-update state: 57 while not connected, 0 without
    // backend or when the read fails (no report).
    Q_INVOKABLE int readSoftwareUpdateState();
    // The device's software-update total amount; 0 without backend or when
    // the read fails (no report).
    Q_INVOKABLE quint32 readSoftwareUpdateTotalAmount();

    // The current backend (null when none) and the identity of the connected
    // or selected device; read by other GUI classes, written in the GUI
    // thread only.
    static CComAbstractBackend* s_pBackend;
    static CComDeviceInfo s_connectedDeviceInfo;

signals:
    void signalStateChanged(CAppStateDescriptor state);
    void signalBackendChanged(CComAbstractBackend* backend);
    // The device's status as the poll read it; after a control or power
    // request that failed, the status last read (what the buttons show).
    void signalDeviceStatus(CComGeneratorStatus status);
    // The generator stopped answering (`answering` false; `lastAnswer` the
    // time of its last answer) or answers again (true). Once each way; a
    // reset ends a silence as answering.
    void signalGeneratorAnswering(bool answering, QDateTime lastAnswer);
    // A user's command was not sent (nothing went to the device): `code` 10
    // (the click came while an exchange waited for its answer) or 12 (the
    // generator does not answer); `notice` the sentence for the user ("Not
    // sent: no answer from the generator since 14:03:12"). Announced before
    // the command's slot returns, never as a box.
    void signalCommandNotSent(int code, QString notice);
    void signalSendProgressBarValue(CAppProgressInformation progress);
    void signalSendVersionDevice(CAppUpdateSWCatalog catalog);
    void signalSendVersionUpdate(CAppUpdateSWCatalog catalog);
    void signalSetDeviceId(CComDeviceInfo info);
    void signalDisableCurrentTabWidget();
    void signalStartSaveParam(qint32 _totalParamCount, bool _noErr);
    void signalStartWriteParam(bool _noErr);
    void signalReqAllDynTabs();
    void signalShowMessageList(CComMessageList messages);
    void signalShowDeviceStatus(CAppParamVal value);
    void signalNewParameterInformation(CAppParamValList values);
    void signalGetParamLimits(CAppParamValList limits);
    void signalReceivedParameterList(CComParamValList values, QObject* requester, int additionalParameter);
    void signalCheckResponseParam(CAppParamVal value);
    void signalSaveParamList(CAppParamValList values);
    void signalEndSaveParam(bool _noErr);
    void signalShowMessageHistory(CComMessageList messages);
    void signalShowEventLog(CComEventList events);
    // A parameter configuration was written to the file `path`, or the
    // `values` of the file `path` were written to the device.
    void signalParameterConfigurationSaved(const QString& path);
    void signalParameterConfigurationLoaded(const QString& path, int values);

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
    // holds; false when that fails or no backend exists. A backend without
    // user roles takes any role as the program's own (true). Layer three of
    // the current state becomes 302 (not announced).
    bool slotChangeUserRoleInDevice(E_UserRole role);
    // Starts the parameter dump (signalReqAllDynTabs) only with control held
    // and power off; otherwise signalStartSaveParam(0, false).
    void slotReqSaveAllParams();
    // signalStartWriteParam(control held and power off), with the transfer
    // busy flag set during the emission.
    void slotReqWriteParams();
    void slotFileTransferEnd(E_ComErrorCode code);

    // The parameter shown as device status; index -1: none.
    void slotRegisterDeviceStatusParameter(CAppParamVal value);
    // Each replaces its registered list (entries, tab id, kind); an empty
    // list ends the polling of its kind. The once lists are read at the
    // next poll only.
    void slotRegisterParameterValues(CAppParamValList values);
    void slotRegisterParameterLowerLimitsCyclic(CAppParamValList values);
    void slotRegisterParameterUpperLimitsCyclic(CAppParamValList values);
    void slotRegisterParameterLowerLimitsOnce(CAppParamValList values);
    void slotRegisterParameterUpperLimitsOnce(CAppParamValList values);
    // One poll cycle: status, device-status parameter, the registered lists
    // (not while a parameter transfer runs); re-armed 500 ms after its end
    // while connected. A value list or the device-status parameter whose
    // read times out is emitted all the same, each entry without an answer
    // carrying the time-out (the widgets keep their value, marked not
    // current), unless a silence has been announced meanwhile (the window
    // marks everything then); a limits list that times out is emitted with
    // what was answered.
    void slotCheckCyclicDeviceParams();
    // Reads each non-empty registered list with one call and emits it with
    // its kind (signalNewParameterInformation).
    void slotCheckParameterLists();
    // Lower and upper limits at once, answered by signalGetParamLimits.
    void slotReqParamLimits(CAppParamValList values);
    // Writes one value; a failure (time-out included) is reported. The
    // pointer shows the wait cursor meanwhile (so do control and power
    // requests).
    void slotSendParameterValue(CAppParamVal value);
    // Writes a list of values in one request; a failure is reported.
    void slotSendParameters(CComParamValList values);
    // Reads the values for the requester and answers it with
    // signalReceivedParameterList (sender and additional parameter).
    void slotGetParameters(CComParamDefList requestValues, int additionalParameter);
    // readParameterValueNow, answered by signalCheckResponseParam.
    void slotCheckParameterValue(CAppParamVal value);
    // The parameter dump: every tab's request list with limits and values,
    // one signalSaveParamList per tab between signalStartSaveParam and
    // signalEndSaveParam; a serial read time-out ends it with false.
    void slotSaveParamOfDynTabs(QList<CAppDynTabRequests*> tabs);

    // Hands the file record to the software-update object.
    void slotSetFileInformationSoftwareUpdate(CAppFileInformation information);

    // Messages and event log. The history ("Histo.Ind") and the event log
    // are read and answered with signalShowMessageHistory /
    // signalShowEventLog, after a failure too (with what was read); every
    // failure is reported, a time-out (389) included.
    void slotSendRequestMessageHistory();
    void slotSendRequestEventLog();
    // Resets the device's current messages; a failure is reported.
    void slotResetCurrentMessages();
    // Writes the list to the CSV file (the device in its header); the file
    // is complete when the call returns. The writer's CException (a file
    // that cannot be opened or written; the old file is kept) passes to the
    // emitter, which reports it: connect directly. A null list writes
    // nothing.
    void slotSaveMessageListToCsvFile(QFileInfo fileInfo, CComMessageList* messageList);
    void slotSaveEventListToCsvFile(QFileInfo fileInfo, CComEventList* eventList);

    // File transfer: starts the upload of the file (absolute path) to the
    // device object of its file name, or the download of that object into
    // the file; a failure to start is reported. The backend's transfer
    // thread does the rest.
    void slotUploadFileToDevice(QFileInfo fileInfo);
    void slotLoadFileFromDevice(QFileInfo fileInfo);
    // Writes the transfer's progress into *progressValue (0..99 running,
    // 100 ended, -1 none or failed). A failure throws a CException to the
    // emitter: connect directly.
    void slotGetFileTransferProgressValue(int* progressValue);

    // Parameter configuration files. Save: the values of the parameters of
    // the version's description marked for the configuration are read
    // (nothing is written when that read fails: reported) and written to a
    // chosen file. Load: a chosen file that passes its checks is written to
    // the device in one request; any failure of the file is reported and
    // leaves the device untouched. Success is told by
    // signalParameterConfigurationSaved / signalParameterConfigurationLoaded.
    void slotSaveParameterConfiguration(CAppStorageSwVersion* version);
    void slotLoadParameterConfiguration();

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
    // Control and power requests. A failure is reported and the status last
    // read is announced again (signalDeviceStatus), so that the buttons show
    // what the device last said, not the click.
    void slotSetInterfaceActive(bool interfaceStatus);
    void slotSetVuvud(bool vuvudStatus);
    void slotCheckDeviceStatus();
    void slotCheckDeviceStatusParamter();
    void slotCheckParameterValueWithoutTimer();
    // The watch's tick: takes the answers noted meanwhile (noteExchange); a
    // silence longer than kNoAnswerLimitMs is announced once. While the
    // poll does not ask (a file transfer, the update archive's transfer) no
    // silence is counted.
    void slotWatchAnswers();

public:
    // The code of the last command refused by the gate (10 or 12); 0 before.
    int lastRefusal() const { return m_lastRefusal; }
    // The gate for a command that a tab sends to the backend itself (the
    // oscilloscope's arm and trigger, its writes): 0 when it may be sent,
    // else the refusal (10 or 12), announced as for the window's commands.
    // 0 without a management. GUI thread only.
    static int refuseTabCommand();
    // Test seam: the time without an answer that makes a silence
    // (kNoAnswerLimitMs unless set).
    void setNoAnswerLimitMs(int milliseconds) { m_noAnswerLimitMs = milliseconds; }

protected:
    // Fires the start step (1 ms, the management as context, so it runs in
    // the GUI thread), then runs the thread's event loop.
    void run() override;

private:
    // Adds the device's software version and components to the catalogue at index.
    void addReportedComponents(int index);
    void connectSignalsToSlots();
    void requestReset();
    void resetApplication();
    void handleConnectingToGenerator(int value);
    void startCyclicCheck();
    // Hands the report to the message handler (kind 3, translated title).
    void report(const QString& function, qint64 line, int code, const QString& text = QString());
    static void report(const CException& exception);
    // A failed poll exchange: reported, unless it only repeats a lost link
    // that was reported already (then it goes to the debug log alone).
    void reportPollFailure(const CException& exception);
    bool controlHeldAndPowerOn() const;
    // The gate of the user's commands (control, power, writes, the error
    // reset, file transfers, a configuration load): true when the command
    // is not sent (an exchange waits in this thread, the click came from
    // its events; or the generator does not answer), which is announced by
    // signalCommandNotSent and the status last read (signalDeviceStatus).
    bool refuseCommand();
    // A command's failure: nothing for an aborted or refused exchange; a
    // time-out as 13 (sent, not answered: the generator may still carry it
    // out), with the link's code in the details; any other as it is.
    void reportCommandFailure(const QString& function, qint64 line, int code, const QString& text = QString());
    // Whether the requested step would use the link (anything but a change
    // of page while connected): such a step waits for a running exchange.
    bool stepUsesLink() const;
    // Take control refused by the device: another interface holds it. The
    // user is told which (400, its name in 402); a service, factory or
    // developer role is asked whether to take control over from it (400
    // written with this connection's interface), which the device grants
    // from access level 3 on. The result of the take-over, or `refusal`
    // (none once the refusal is reported here); `tookOver` tells whether
    // control was taken over.
    E_ComErrorCode handleControlRefused(E_ComErrorCode refusal, bool* tookOver);
    // The interface that holds control access as the user knows it ("the
    // Profibus interface (PLC)"); empty when nobody holds it or it is this
    // connection's own (`ownInterface`, 0 when unknown).
    QString controlHolderText(int ownInterface);
    // Takes the answers the backend's links noted since the last look (its
    // answer clock): a new one is the generator's last answer and ends a
    // silence. A result the backend gave without an exchange (a value the
    // program computes, a failure a master forgives) is none.
    void noteExchange();
    // Starts counting from now, without a silence.
    void restartAnswerWatch();
    // A silence announced is announced ended (the generator answers).
    void endSilence();
    // Layer one is neither reset nor disconnected.
    bool connectedLayer() const;
    // A file transfer runs, or its thread has not yet handed the link back.
    bool transferActive() const;

    QMutex m_mutex; // guards the copies of requests and settings
    bool m_bParamTransferBusy = false;
    CComGeneratorStatus m_generatorStatus;
    // The device offers no status read (the last one answered 532): the
    // program holds the control and shows the power it last switched.
    bool m_bStatusNotOffered = false;
    CAppParamVal m_deviceStatusParameter;
    CComParamDef m_singleCheckDef;
    CComParamVal m_singleCheckValue;
    // The last single check's result; 5 when it could not be made.
    E_ComErrorCode m_singleCheckResult = TOOL_ERROR_COM_NONE;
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
    // A request no step has taken yet. Every request posts a step, and a
    // request may replace one whose step is still queued: the first step to
    // run takes the newest request, the steps after it find none (a request
    // taken twice ran twice, the second time inside the first one's waits).
    std::atomic<bool> m_bRequestPending{true};
    bool m_bOnceListsPending = true;
    // True while the connection sequence runs.
    bool m_bConnecting = false;
    // The loss of the announced connection has been reported; cleared when
    // the next connection is announced. GUI thread only, no lock: it is set
    // by slotConnStateChanged and read by the poll's reportPollFailure, both
    // run in the management's own thread (the GUI thread, where it was
    // made; run() only turns a second event loop): the backend's signal is
    // connected automatically, so one emitted in a transfer's or a link's
    // thread is queued to this thread, and the poll timer is a member.
    bool m_bLinkLossReported = false;
    // The one poll of status and lists (single shot, re-armed at the end of
    // each cycle, stopped when the backend goes).
    QTimer m_pollTimer;
    // The last answer (ComAnswerClock::nowMs), its wall-clock time, the
    // backend's answers counted at the last look, and whether the silence
    // has been announced; the watch runs while the poll does.
    qint64 m_lastAnswerMs = 0;
    QDateTime m_lastAnswer;
    quint64 m_answersSeen = 0;
    bool m_bGeneratorSilent = false;
    int m_lastRefusal = 0;
    int m_noAnswerLimitMs = kNoAnswerLimitMs;
    QTimer m_answerWatch;
};
