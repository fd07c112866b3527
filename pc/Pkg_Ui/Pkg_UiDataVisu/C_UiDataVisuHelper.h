// C_UiDataVisuHelper: the link between a data-visualisation view (the
// soft-oscilloscope tab, the trending tab) and the device. Each view owns
// one helper (a Qt child of it), which turns the view's requests into calls
// on the current backend and hands the answers back as signals; it keeps
// the channel names, scale factors and channel definitions of the view's
// tab description and exports a data log as CSV.
//
// Every device operation checks backend and connection first: without a
// backend, or while the backend is not connected (state 2), nothing reaches
// the device and the operation answers 5 (not possible when disconnected):
//  - a parameter read is dropped without a message (periodic polling), as
//    are reads while a file transfer runs and reads that time out (389);
//  - a parameter write that fails is reported and answered with its
//    values, each carrying the result, through signalReceivedParams; every
//    write, answered or not, is told with signalSentParams;
//  - a data-log read is answered with signalReceivedDataLog(result);
//  - a transfer-progress read emits nothing.
//
// The recording is fetched into a file of its own in the program's data
// folder (<home>/AppData/Local/Pulsaro_Vuvud/SoftOszi_XXXXXX, a unique name,
// so no user file is overwritten and two program instances do not meet),
// which is removed once the backend has parsed it, whatever the result.
//
// GUI thread only: the backend's operations are synchronous, and every
// signal is emitted inside the slot that caused it.
#pragma once

#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"
#include "Source_Com/CComAbstractBackend.h"
#include "Source_Com/CComParamDef.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/ComErrorCodes.h"

#include <QDateTime>
#include <QMap>
#include <QObject>
#include <QPair>
#include <QPointer>
#include <QString>

#include <functional>

class CAppStorageTab;
class QWidget;

class C_UiDataVisuHelper : public QObject
{
    Q_OBJECT
public:
    // Key of the channel maps: (parameter id, sub-id); ordered by the id and
    // then by the sub-id without sign.
    using ChannelKey = QPair<qint32, quint32>;
    using ChannelNameMap = QMap<ChannelKey, QString>;
    using ScaleFactorMap = QMap<ChannelKey, double>;

    // Local name of the device's soft-oscilloscope data-transfer object; the
    // fetched file's name begins with it.
    static const QString kDataLogObjectName;

    // The save-file dialog of slotExportToFile: (parent, caption, proposed
    // path, filter) -> chosen file name, empty when cancelled. Unset:
    // QFileDialog::getSaveFileName. Tests answer it.
    using SaveFileChooser =
        std::function<QString(QWidget* parent, const QString& caption, const QString& proposed, const QString& filter)>;
    static void setSaveFileChooser(SaveFileChooser chooser);
    // The local date and time of the default file name. Unset: now.
    using Clock = std::function<QDateTime()>;
    static void setClock(Clock clock);

    // An empty data log, no backend, empty maps and list, microseconds.
    explicit C_UiDataVisuHelper(QObject* parent = nullptr);
    ~C_UiDataVisuHelper() override;

    // Takes names, scale factors, definitions and the time unit of the
    // description's widgets (names from text slots 0 and 1 of each
    // parameter: "name (unit)"); null empties names, factors and
    // definitions and keeps the time unit.
    void setChannelDefinitions(CAppStorageTab* tab);

    // "yyyyMMdd_hh-mm_ss" local time, then "DevId<type>_IL<level>" of the
    // connected device, then "_dataLog.csv".
    QString getDefaultFileName() const;

    // Writes the log as CSV through the program's CSV writer (device header
    // unless appending, samples multiplied by the scale factors, time column
    // in ns or us); an empty name becomes getDefaultFileName() in the
    // current folder. False without a log or when the write fails (the
    // failure is reported; an existing file is left as it was).
    bool writeDataLogToFile(C_ComDataLog* log, QString fileName, bool append);

    // The log that every data-log read fills (owned by the helper).
    C_ComDataLog* getDataLog() const { return m_pDataLog; }
    const ChannelNameMap& getChannelNames() const { return m_channelNames; }
    const ScaleFactorMap& getScaleFactors() const { return m_scaleFactors; }
    const CComParamDefList& getChannelDefinitions() const { return m_channelDefinitions; }
    bool isTimeStampsInNs() const { return m_timeStampsInNs; }
    CComAbstractBackend* getBackend() const { return m_pBackend; }

signals:
    // Values read, or a failed write's values with their results, and the
    // object that sent the request.
    void signalReceivedParams(CComParamValList values, QObject* requester);
    // The outcome of a write, after every one: the values as sent and the
    // write's result (success: the device answered and took them; otherwise
    // refused, unanswered, or not sent).
    void signalSentParams(CComParamValList values, E_ComErrorCode result, QObject* requester);
    // Result of a data-log read; on success getDataLog() holds the new data.
    void signalReceivedDataLog(E_ComErrorCode result);
    // Transfer progress in percent, as the backend reports it.
    void signalDataLogTransferStatus(int percent);

public slots:
    // The current backend (null: none); held weakly.
    virtual void slotSetPBackend(CComAbstractBackend* backend);
    virtual void slotRequestParams(CComParamDefList definitions);
    // Writes the values (the oscilloscope's arm and trigger among them) unless
    // the management's gate refuses the command: then every value carries
    // the refusal (10, 12), answered at once without a box.
    virtual void slotSendParams(CComParamValList values);
    // Asks for a file name (save dialog) and writes the log; false without a
    // log, when cancelled or when the write fails.
    virtual bool slotExportToFile(C_ComDataLog* log);
    void slotReqestDataLog();
    void slotReqDataLogTransferStatus();

private:
    // 0 when backend and connection allow device traffic, otherwise 5.
    E_ComErrorCode checkBackendConnected() const;
    void report(const QString& function, qint64 line, int code, const QString& text = QString()) const;

    C_ComDataLog* m_pDataLog;
    QPointer<CComAbstractBackend> m_pBackend;
    ChannelNameMap m_channelNames;
    ScaleFactorMap m_scaleFactors;
    CComParamDefList m_channelDefinitions;
    bool m_timeStampsInNs = false;
};
