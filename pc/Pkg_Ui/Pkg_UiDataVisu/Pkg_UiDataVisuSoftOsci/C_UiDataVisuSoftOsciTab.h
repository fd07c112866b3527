// C_UiDataVisuSoftOsciTab: the tab page of the generator's soft oscilloscope
// (static tab 904). While shown, it polls the controller's oscilloscope
// state every 500 ms (parameter 377: sub-index 1 the state, 2 the
// data-ready counter when sub-index 0 reports two elements), shows the state
// in its controls, sends the commands of parameter 379 (1 arm the automatic
// trigger, 2 disarm it, 3 trigger now), fetches a finished recording (the
// data-transfer object "SoftOszi") through its helper and hands it to its
// plotter, from which the user saves it as CSV.
//
// Whether the controller has the counter is asked once at construction and
// again with every poll until the device has answered a poll (a tab built
// before any connection would otherwise never learn it).
//
// A recording is fetched once per change of the data-ready counter, or,
// where the controller has no counter, at the first state-4 answer after a
// state 1 to 3, or after a "Trigger now" that the device took while it was
// armed (seen armed, or an Arm taken since): the next state 4 fetches, also
// when the recording was made before the next poll. The counter of an
// answer is taken before its state, so that a state-4 phase shorter than
// one poll still fetches. A failed fetch is reported once and shown as
// "communication error" at once and on every poll until the device takes
// an Arm or a later fetch succeeds. After "No recording" the tab keeps
// showing it in state 4 until the device is seen armed or triggered, takes
// a "Trigger now" while armed, or the counter shows a new recording.
//
// A command counts once the device has answered it OK (signalSentParams of
// the helper): a command refused or not answered changes nothing. The
// device carries out an Arm after its answer, so until it is seen carrying
// it out (state 1 to 3) its state 4 is the previous recording, never
// fetched as a new one.
//
// The tab talks to the device only through its C_UiDataVisuHelper; the
// backend reaches it through slotSetPBackend. GUI thread only: a fetch runs
// inside the call that started it.
#pragma once

#include "Pkg_Ui/Pkg_UiTab/C_UiTab.h"
#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"
#include "Source_Com/CComParamDef.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/ComErrorCodes.h"

#include <QMap>
#include <QPointer>
#include <QString>

class CComAbstractBackend;
class C_UiDataVisuHelper;
class C_UiDataVisuPlotter;
class C_UiDataVisuSoftOsciControls_Abstr;
class QTimer;

class C_UiDataVisuSoftOsciTab : public C_UiTab
{
    Q_OBJECT
public:
    // The device interface.
    static constexpr int kParamState = 377;
    static constexpr int kSubElementCount = 0;
    static constexpr int kSubState = 1;
    static constexpr int kSubDataReadyCounter = 2;
    static constexpr int kElementCountWithCounter = 2;
    static constexpr int kParamCommand = 379;
    static constexpr int kSubCommand = 1;
    static constexpr qint32 kCommandEnableAutoTrigger = 1;
    static constexpr qint32 kCommandDisableAutoTrigger = 2;
    static constexpr qint32 kCommandTriggerNow = 3;
    // States: 1 to 4 as the controller reports them, 5 and 6 the tab's own.
    static constexpr int kStateWaitForStart = 1;
    static constexpr int kStateWaitForTrigger = 2;
    static constexpr int kStateTriggered = 3;
    static constexpr int kStateDataReady = 4;
    static constexpr int kStateLoadingData = 5;
    static constexpr int kStateDataLoaded = 6;
    static constexpr int kPollingIntervalMs = 500;
    // Shown in place of the state while the last fetch is failed.
    static const QString kCommunicationErrorText;
    // Shown while the device has no recording to give for the trigger (an
    // empty dataset: the recording could not be made), until it is armed
    // or triggered again.
    static const QString kNoRecordingKey;

    // The tab's widget parent only when `parent` is a widget.
    explicit C_UiDataVisuSoftOsciTab(QObject* parent = nullptr);
    ~C_UiDataVisuSoftOsciTab() override;

    // Stores the description; with one, the helper and the plotter take it
    // and the manual-trigger button shows only when the description has the
    // universal information "ShowButtonManualTrigger".
    void setAppStorageTab(CAppStorageTab* storageTab) override;
    // Run once by the constructor: plotter reset, state 1 shown, the counter
    // inquired.
    void activate() override;
    void setSoftOsciState(int state);

    // The translated text of a state (1 to 6); other numbers give the text
    // handler's answer for an empty key.
    static QString getStateText(int state);
    // The first state whose key equals `key`; 0 when none.
    static int getStateFromKey(const QString& key);
    // The process-wide values back to their start (reload armed, last
    // loaded counter 0, spinner at its first mark); for tests.
    static void resetProcessWideState();

    C_UiDataVisuHelper* getHelper() const { return m_pHelper; }
    C_UiDataVisuPlotter* getPlotter() const { return m_pPlotter; }
    C_UiDataVisuSoftOsciControls_Abstr* getControls() const { return m_pControls; }
    QTimer* getPollingTimer() const { return m_pPollingTimer; }
    int getDeviceState() const { return m_deviceState; }
    bool isCounterAvailable() const { return m_counterAvailable; }
    bool isTransferRunning() const { return m_transferRunning; }
    E_ComErrorCode getLastDataLogResult() const { return m_lastDataLogResult; }
    // The last fetch found no recording (not a communication error).
    bool isShowingNoRecording() const { return m_noRecording; }
    C_ComDataLog* getShownDataLog() const { return m_pShownDataLog; }

signals:
    void signalSendParams(CComParamValList values);
    void signalRequestParams(CComParamDefList definitions);
    void signalRequestDataLog();
    void signalReqDataLogTransferStatus();
    // Declared for the views' common wiring; saving goes from the plotter
    // to the helper directly.
    void signalExportToFile(C_ComDataLog* log);

public slots:
    void slotReceivedParams(CComParamValList values, QObject* requester);
    // The outcome of a write the tab sent (its commands of parameter 379).
    void slotSentParams(CComParamValList values, E_ComErrorCode result, QObject* requester);
    void slotReceivedDataLog(E_ComErrorCode result);
    void slotRetranslate() override;
    void slotDataLogTransferStatus(int percent);
    // Fetches the recording (also the force-refresh button).
    void slotReqDataLog();
    void slotSetPBackend(CComAbstractBackend* backend);

protected slots:
    void slotRequestAutoTriggerEnable(bool enable);
    void slotTriggerManualNow();
    void slotInquireHasDataReadyCnt();
    void slotInquireSoftOsciState();
    void slotPollingFunction();

protected:
    void showEvent(QShowEvent* event) override;
    void hideEvent(QHideEvent* event) override;

private:
    static void initStateTexts();
    static CComParamDef stateDefinition(int subIndex);
    void sendCommand(qint32 command);
    void connectSignals();
    void handleState(int state);
    void showCommunicationError();
    void showNoRecording();
    // The device took a trigger while armed: the next state 4 is a new
    // recording.
    void expectNewRecording();
    // Whether the device may be armed now: seen armed or triggered, or an
    // Arm taken since.
    bool mayBeArmed() const;

    C_UiDataVisuPlotter* m_pPlotter;
    C_UiDataVisuSoftOsciControls_Abstr* m_pControls = nullptr;
    QPointer<QObject> m_pControlsObject;
    C_ComDataLog* m_pShownDataLog = nullptr;
    C_UiDataVisuHelper* m_pHelper = nullptr;
    QTimer* m_pPollingTimer;
    bool m_transferRunning = false;
    bool m_counterAvailable = false;
    bool m_counterKnown = false;
    quint32 m_dataReadyCounter = 0;
    int m_deviceState = kStateWaitForStart;
    E_ComErrorCode m_lastDataLogResult = TOOL_ERROR_COM_NONE;
    bool m_noRecording = false;
    // An Arm the device took and has not yet been seen carrying out.
    bool m_armTaken = false;

    static QMap<int, QString> s_stateTexts;
    static bool s_reloadArmed;
    static quint32 s_lastLoadedCounter;
    static quint8 s_spinnerIndex;
};
