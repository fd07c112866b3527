// CComDemoBackend: a simulated generator behind the program's device
// interface, for running the program without any device, cable or port.
//
// The simulated device is a table of parameters, one row per id and sub-id,
// held in a QStandardItemModel of nine columns that the demo configuration
// tab shows and lets the user edit. A row is made on the first read of a
// parameter, with a start value worked out from the description's limits or
// enumeration (slotSetVisuData takes the description), and on the first
// write; every later access reads the row's cells back, so an edit in the
// table changes what the next read returns. Cells hold raw values in base
// 10 (integers without decimals, floating-point numbers in their shortest
// exact form); how a value is shown in a base or scale is the view's
// business.
//
// A list write writes every value, fills the result list with each value
// and its own result, and returns the first failure. The demo never holds
// a port or a socket: the factory gives it no real interface.
//
// Transfers, the software update and the soft oscilloscope are simulated on
// single-shot timers: a transfer advances by a 500th of its size every
// 10 ms and ends with one signalFileTransferEnd (0 when complete, 20502
// when aborted, also by a disconnect, a reset or a new transfer); the
// update steps the update-state parameter 22 through 11, 12, 13 and 7
// every 200 ms, and from the archive's upload until that 7 has been read
// parameter 22 reports the update's own states (an upload that does not
// end whole puts it back to 2, and the device keeps its program); the
// update's end gives the device the integration level that the archive's
// update definition names; the data log comes from the demo file "SoftOszi" in the
// "DemoModeFiles" folder of the current folder. Message history and event
// log are fixed lists, filled on their first read.
//
// The backend, its model and its timers belong to the thread that made
// them (the GUI thread); every entry asserts that in debug builds, and no
// lock is taken. Destroying it stops its timers, clears the model, then
// emits signalDemoBackendDestroyed().
#pragma once

#include "Source_App/CAppStorageParameter.h"
#include "Source_Com/CComAbstractBackend.h"
#include "Source_Com/CComDeviceIdentification.h"
#include "Source_Com/CComInterfaceConfiguration.h"

#include <QAbstractSocket>
#include <QElapsedTimer>
#include <QHash>
#include <QMap>
#include <QPair>
#include <QPersistentModelIndex>
#include <QTimer>
#include <QVariant>

class QStandardItemModel;

// The working record of one simulated parameter, built from a model row.
struct S_DemoParamData {
    CAppStorageParameter parameter;
    double lowerLimit = 0.0;
    double upperLimit = 0.0;
    CComVariant value;
    int simulationType = 0;
    QVariant simulationParam;
};

class CComDemoBackend : public CComAbstractBackend
{
    Q_OBJECT
public:
    enum E_DemoColumn {
        e_col_Description = 0,
        e_col_IdSubId = 1,
        e_col_DataType = 2,
        e_col_Value = 3,
        e_col_Min = 4,
        e_col_Max = 5,
        e_col_Writable = 6,
        e_col_SimulationType = 7,
        e_col_SimulationParam = 8,
        e_col_Count = 9
    };

    // Parameters with built-in behaviour.
    static constexpr int kParamUpdateState = 22;
    static constexpr int kUpdateStateFinished = 7;
    static constexpr int kParamSoftOsciState = 377;
    static constexpr int kParamSoftOsciCommand = 379;
    static constexpr int kParamLimited = 10200;
    static constexpr int kLimitedMaximum = 1000;

    // The demo file, relative to the current folder, and the remote name
    // under which a download copies it.
    static const QString kDemoDataLogFile;
    static const QString kDemoDataLogName;
    // Size of a simulated download of any other remote file.
    static constexpr int kOtherDownloadBytes = 10000;
    // Every transfer advances in this many steps.
    static constexpr int kTransferSteps = 500;
    static constexpr int kTransferTickMs = 10;
    static constexpr int kUpdateStartMs = 250;
    static constexpr int kUpdateStepMs = 200;

    CComDemoBackend();
    ~CComDemoBackend() override;

    // Accepts the configuration and keeps nothing of it: 0.
    E_ComErrorCode setInterfaceConfiguration(const CComInterfaceEthernetConfiguration& configuration);
    // Copies every field but the software-version number text.
    void setDeviceInfo(const CComDeviceInfo& info);
    const CComDeviceInfo& deviceInfo() const { return m_deviceInfo; }

    // The simulated parameter table (owned by the backend).
    QStandardItemModel* parameterModel() const { return m_pModel; }
    static QStringList columnHeaders();
    // "id-subId" in decimal: the text by which a row is found.
    static QString keyText(int id, int subId);

    // The record of a parameter read from its row; the default record
    // (parameter id -1) when there is none.
    S_DemoParamData getDemoParamData(int id, int subId) const;
    // Writes the record into the parameter's row, replacing it in place or
    // inserting it at the top.
    void setDemoParamData(int id, int subId, const S_DemoParamData& record);
    // Removes the parameter's row when exactly one row has its key.
    bool removeDemoParamData(int id, int subId);
    // The description parameters taken so far, by (id, sub-id).
    const QMap<QPair<int, uint>, CAppStorageParameter>& descriptionParameters() const { return m_description; }
    int getDataLogSimulationState() const { return m_dataLogState; }

    // Tests only: every simulated time (transfer tick, update steps,
    // soft-oscilloscope steps) multiplied by `scale` (1.0, the default,
    // keeps them; 0.1 runs ten times as fast).
    void setTimeScaleForTests(double scale);

    // The transfer total, its step and the update progress limits.
    qint64 getTransferTotal() const { return m_transferTotal; }
    int getTransferStep() const { return m_transferStep; }
    int getUpdateProgressMinimum() const { return m_updateProgressMin; }
    int getUpdateProgressMaximum() const { return m_updateProgressMax; }
    // A copy of the pending messages.
    void copyPendingMessages(CComMessageList* messages) const;

    // Fills `log` with a synthetic record of three channels (60000..60002,
    // 500 samples); each call continues the time axis of the previous one.
    void fillDemoDataLog(C_ComDataLog* log);

    E_ComConnectionState getConnectionState() override;
    E_ComErrorCode getUserRole(int* role) override;
    E_ComErrorCode setUserRole(int role) override;
    E_ComErrorCode connectDevice() override;
    E_ComErrorCode disconnectDevice() override;
    E_ComErrorCode readParameter(const CComParamDef& definition, CComParamVal* value) override;
    E_ComErrorCode readParameterValues(const CComParamDefList& definitions, CComParamValList* values) override;
    E_ComErrorCode readLowerLimits(const CComParamDefList& definitions, CComParamValList* values) override;
    E_ComErrorCode readUpperLimits(const CComParamDefList& definitions, CComParamValList* values) override;
    E_ComErrorCode writeParameter(const CComParamVal& value) override;
    E_ComErrorCode writeParameterValues(const CComParamValList& values, CComParamValList* results) override;
    E_ComErrorCode takeControl() override;
    E_ComErrorCode releaseControl() override;
    E_ComErrorCode getActiveInterface(quint8* interfaceId) override;
    E_ComErrorCode readGeneratorStatus(CComGeneratorStatus* status) override;
    E_ComErrorCode readSystemData(CComSystemData* data) override;
    // "SoftOszi" copies the demo file to `localPath` (replacing a file
    // there; 8502 without the demo file, 20510 when it cannot be written)
    // and transfers its size; any other name transfers 10000 bytes and
    // writes nothing.
    E_ComErrorCode downloadFile(const QString& remoteName, const QString& localPath) override;
    // Transfers the size of the local file; 267 when there is none.
    E_ComErrorCode uploadFile(const QString& localPath, const QString& remoteName) override;
    // Like uploadFile, and parameter 22 becomes 9 and the update progress 0;
    // the integration level of the archive's definition is kept for the
    // update's end.
    E_ComErrorCode updateSoftware(const QString& localPath) override;
    // 0..99 while a transfer runs, 100 once it is complete (or before any
    // transfer; emits signalFileTransferComplete()); -1 with the failure as
    // result after an abort or a failed transfer.
    E_ComErrorCode getFileTransferStatus(int* progress) override;
    // Ends a running transfer at once (signalFileTransferEnd with 20502);
    // nothing while none runs.
    void abortFileTransfer() override;
    bool isFileTransferActive() override;
    // Starts the update sequence after 250 ms; while one runs, ignored.
    E_ComErrorCode startSoftwareUpdate() override;
    E_ComErrorCode getSoftwareUpdateProgress(int* percent) override;
    E_ComErrorCode setVuvud(bool on) override;
    E_ComErrorCode writeCommandValue(quint8 value) override;
    E_ComErrorCode resetParameters() override;
    E_ComErrorCode saveParameters() override;
    // The pending messages become a copy of the message history.
    E_ComErrorCode readPendingMessages(int selector, CComMessageList* messages) override;
    // The fixed history, filled on the first read (its kind decides it).
    E_ComErrorCode readMessageHistory(int kind, CComMessageList* messages) override;
    E_ComErrorCode readEventHistory(CComEventList* events) override;
    // The demo file parsed into `log` (the name is not used), its trigger
    // one third into the record; 8502 without the demo file. Advances the
    // soft-oscilloscope simulation.
    E_ComErrorCode readDataLog(const QString& localPath, C_ComDataLog* log) override;
    E_ComErrorCode readCyclicParamLog(CComLoggedParameterList* log) override;
    // Empties the pending messages.
    E_ComErrorCode resetErrors() override;

signals:
    void signalFileTransferComplete();
    void signalFileTransferAborted();
    void signalDemoBackendDestroyed();

public slots:
    // One step of the update sequence (progress 1..100).
    void slotUpdateComponents();
    // Starts a transfer of the transfer total.
    void slotStartTransfer();
    // One tick of the running transfer.
    void slotUpdateTransferProgress();
    void slotDisplayError(QAbstractSocket::SocketError socketError);
    // Advances the soft-oscilloscope simulation: 1 -> 2 -> 3 -> 4 (waits),
    // 4 -> 5 -> 6 -> 1, a step every 2 s.
    void slotDataLogSimulationStateChange();
    void slotSetVisuData(CAppStorageSwVersion* data) override;
    // The start value of a new parameter: "Text value" for a vector, else
    // the middle enumeration entry or the middle of the limits.
    void slotGenerateRandomParameterValue(S_DemoParamData* _pDemoData);

private:
    void assertOwnThread() const;
    // The first row whose key cell reads `key`, or -1. Rows found are
    // remembered by key; the memory is dropped whenever a key cell changes
    // or the rows are reordered, so an edit in the table is never missed.
    int findRow(const QString& key) const;
    void forgetRows() const { m_rowOfKey.clear(); }
    E_ComErrorCode readLimits(const CComParamDefList& definitions, CComParamValList* values, bool lower);
    int scaledMs(int ms) const;
    // Arms the tick timer for the next tick's deadline, counted from the
    // transfer's start, so that late ticks do not add up.
    void armTransferTick();
    // Begins a transfer of `total` bytes, first ending a running one.
    void beginTransfer(qint64 total);
    // Ends the running transfer with `result` and signals its end once.
    void finishTransfer(E_ComErrorCode result);
    // A running transfer ends as aborted; the counters go to 0.
    void resetTransfer();

    CComDeviceInfo m_deviceInfo;
    bool m_power = false;
    bool m_control = false;
    bool m_statusBit6 = false;
    int m_updateStateReads = 0;
    E_ComConnectionState m_connectionState = e_NotConnected;
    QMap<QPair<int, uint>, CAppStorageParameter> m_description;
    QStandardItemModel* m_pModel;
    mutable QHash<QString, QPersistentModelIndex> m_rowOfKey;
    int m_dataLogState = 1;

    double m_timeScale = 1.0;
    qint64 m_transferTotal = 0;
    int m_transferStep = 255;
    qint64 m_transferRemaining = 0;
    qint64 m_transferred = 0;
    bool m_transferActive = false;
    bool m_endSignalled = false;
    bool m_completionGuard = false;
    E_ComErrorCode m_transferResult = TOOL_ERROR_COM_NONE;
    QTimer m_transferTimer;
    QElapsedTimer m_transferClock;
    qint64 m_transferTicks = 0;
    QTimer m_updateTimer;
    // From an update's upload until its end has been read.
    bool m_updateRunning = false;
    // The running transfer carries an update archive.
    bool m_updateUpload = false;
    // The level the device takes at the update's end; -1: it keeps its own.
    int m_archiveIntegrationLevel = -1;
    int m_updateProgressMin = 0;
    int m_updateProgressMax = 100;
    int m_updateProgress = 0;
    CComMessageList m_pendingMessages;
    CComMessageList m_messageHistory;
    CComEventList m_eventHistory;
};
