// C_UiDataVisuTrendingTab: the trending tab (static tab 903, "Data Logging
// view"). While a recording runs, every tick of its poll timer asks the
// device (through its C_UiDataVisuHelper) for the channels chosen in the
// plotter's curve controls; each answer becomes one sample row of the data
// log, which the plotter shows, and of the auto-save log, which is written
// as CSV to the recording's file every auto-save interval (the first write
// creates the file, later ones append).
//
// - Time stamps: nanoseconds since 1970, the wall time at the tab's first
//   sample plus a monotonic clock, so a step of the PC clock never makes
//   them go backwards; the time limit runs on the monotonic clock too.
// - The sample period is the interval in nanoseconds, computed in 64 bits;
//   the log's 32-bit field keeps at most 4294967295 ns, and an interval
//   above 4294 ms is reported once when it is set.
// - Auto-save: state.ini "TrendingSettings"/"--Auto_Save_Time_s" (whole
//   seconds; 0 = off). The controls' check box switches it and the time in
//   force is stored. A time of 0 stops the timer. A write that fails keeps
//   the samples for the next try (the helper reports the failure); Stop
//   and Reset write the samples gathered since the last auto-save.
// - Stop: the start button, Reset, an expired limit, or a tick without a
//   chosen channel.
//
// GUI thread only: a tick's read, append and redraw run inside the tick.
#pragma once

#include "Pkg_Ui/Pkg_UiTab/C_UiTab.h"
#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"
#include "Source_Com/CComParamDef.h"
#include "Source_Com/CComParamVal.h"

#include <QPointer>
#include <QString>

#include <functional>

class CComAbstractBackend;
class C_UiDataVisuHelper;
class C_UiDataVisuPlotter;
class C_UiDataVisuTrendingControls_Abstr;
class QTimer;

class C_UiDataVisuTrendingTab : public C_UiTab
{
    Q_OBJECT
public:
    // A clock in nanoseconds. Tests set their own; unset: the PC's wall
    // clock and a monotonic clock.
    using NanoClock = std::function<qint64()>;
    static void setClocks(NanoClock wallNs, NanoClock monotonicNs);

    // The time base the data log takes with the description: seconds.
    static constexpr qint64 kTimeBaseSeconds = 1000000000LL;

    // The tab's widget parent only when `parent` is a widget.
    explicit C_UiDataVisuTrendingTab(QObject* parent = nullptr);
    ~C_UiDataVisuTrendingTab() override;

    void setAppStorageTab(CAppStorageTab* storageTab) override;

    C_UiDataVisuHelper* getHelper() const { return m_pHelper; }
    C_UiDataVisuPlotter* getPlotter() const { return m_pPlotter; }
    C_UiDataVisuTrendingControls_Abstr* getControls() const { return m_pControls; }
    C_ComDataLog* getDataLog() const { return m_pDataLog; }
    C_ComDataLog* getAutoSaveDataLog() const { return m_pAutoSaveDataLog; }
    QTimer* getPollTimer() const { return m_pPollTimer; }
    QTimer* getAutoSaveTimer() const { return m_pAutoSaveTimer; }
    QString getAutoSaveFileName() const { return m_autoSaveFileName; }
    qint32 getTimeLimit() const { return m_timeLimit; }
    bool isRecording() const;
    // 64-bit sample period of the running interval (ns).
    qint64 getSamplePeriodNs() const { return m_samplePeriodNs; }

signals:
    void signalRecTimeMaxChanged(int _recTimeMax);
    void signalTimeLimitChanged(int _timeLimit);
    void signalTimeLimitEnabledChanged(bool _enabled);
    void signalTrendingActiveChanged(bool _active);
    void signalSendParams(CComParamValList values);
    void signalRequestParams(CComParamDefList definitions);
    void signalExportToFile(C_ComDataLog* log);

public slots:
    void slotReceivedParams(CComParamValList values, QObject* requester);
    void slotTimeLimitChanged(qint32 _timeLimit);
    void slotTimeLimitEnabledChanged(int _enabled);
    void slotEnableTrending(bool _active);
    void slotReset();
    void slotIntrvlMsChanged(qint32 milliseconds);
    void slotAutoSaveTimeChanged(qint32 milliseconds);
    void slotRetranslate() override;
    void slotSetPBackend(CComAbstractBackend* backend);

private slots:
    void slotPollValues();
    void slotAutoSave();

private:
    bool loadAutoSaveTime();
    void connectSignals();
    void setSamplePeriod(qint64 milliseconds, bool reportTooLong);
    // Nanoseconds since 1970 of now: start wall time plus monotonic time,
    // strictly after the previous stamp.
    qint64 nextTimeStamp();
    qint64 elapsedSeconds() const;
    void restartElapsed();
    // Writes the auto-save log if it holds samples; false when a write failed.
    bool saveAutoSaveLog();

    C_UiDataVisuHelper* m_pHelper;
    C_UiDataVisuPlotter* m_pPlotter;
    C_UiDataVisuTrendingControls_Abstr* m_pControls = nullptr;
    QPointer<QObject> m_pControlsObject;
    qint32 m_timeLimit = 0;
    C_ComDataLog* m_pDataLog;
    QTimer* m_pPollTimer;
    qint64 m_elapsedStartNs = 0;
    QTimer* m_pAutoSaveTimer = nullptr;
    C_ComDataLog* m_pAutoSaveDataLog = nullptr;
    bool m_autoSaveAppend = false;
    QString m_autoSaveFileName;
    qint64 m_samplePeriodNs = 0;
    qint64 m_wallStartNs = 0;
    qint64 m_monotonicStartNs = 0;
    bool m_clockStarted = false;
    qint64 m_lastStampNs = 0;
};
