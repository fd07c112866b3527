/*
 * Records the selected channels' values over time by polling, plots them and can write them to a
 * file at intervals. The poll timer requests the channels through the helper; the answer comes
 * back to slotReceivedParams, which stamps it and appends it to the shown log and to a second,
 * auto-save log. That second log is emptied after each successful write, while the shown one grows
 * until a reset. Every start and stop, whether by button, time limit, missing channels or reset,
 * goes through slotEnableTrending, which keeps timers, controls and the auto-save file in step.
 */
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuTrending/C_UiDataVisuTrendingTab.h"

#include "Pkg_Ui/Pkg_UiDataVisu/C_UiDataVisuHelper.h"
#include "Pkg_Ui/Pkg_UiDataVisu/C_UiObjectFactory.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotter.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreen_Abstr.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/DataVisuPlotterReport.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuTrending/C_UiDataVisuTrendingControls_Abstr.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppSettingsKeys.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include <QDateTime>
#include <QElapsedTimer>
#include <QTimer>

#include <limits>
#include <memory>

namespace {
const QString kTrendingTabSource = QStringLiteral("Pkg_Ui\\Pkg_UiDataVisu\\Pkg_UiDataVisuTrending\\C_UiDataVisuTrendingTab");
// The one result of readSettingsValue with which loadAutoSaveTime goes on; with any other the tab
// has no auto-save log.
constexpr int kTrendingSettingsNone = 20592;
constexpr int kTrendingValueOutOfRange = 20751;
constexpr qint64 kTrendingNsPerMs = 1000000LL;

qint64 trendingSystemWallNs()
{
    return QDateTime::currentMSecsSinceEpoch() * kTrendingNsPerMs;
}

// Counts from its own first call, so only differences between two readings mean anything. Unlike
// the wall clock it does not jump when the system time is set.
qint64 trendingSystemMonotonicNs()
{
    static QElapsedTimer timer = [] {
        QElapsedTimer started;
        started.start();
        return started;
    }();
    return timer.nsecsElapsed();
}

// Holds the replacement clock for all tabs of the process. Being a local static it exists from its
// first use, whatever the order of static initialisation. While it is empty the system clock is
// used.
C_UiDataVisuTrendingTab::NanoClock& trendingWallClock()
{
    static C_UiDataVisuTrendingTab::NanoClock clock;
    return clock;
}

C_UiDataVisuTrendingTab::NanoClock& trendingMonotonicClock()
{
    static C_UiDataVisuTrendingTab::NanoClock clock;
    return clock;
}

qint64 trendingWallNow()
{
    return trendingWallClock() ? trendingWallClock()() : trendingSystemWallNs();
}

qint64 trendingMonotonicNow()
{
    return trendingMonotonicClock() ? trendingMonotonicClock()() : trendingSystemMonotonicNs();
}
}

// Both clocks must count nanoseconds. An empty function brings back the system clock. A tab that
// has already stamped a sample keeps its start readings, so set the clocks before recording.
void C_UiDataVisuTrendingTab::setClocks(NanoClock wallNs, NanoClock monotonicNs)
{
    trendingWallClock() = std::move(wallNs);
    trendingMonotonicClock() = std::move(monotonicNs);
}

// The order matters: the plotter must exist before the controls, whose place is on its screen, and
// the signals are connected last, so that the values loaded here do not come back as user changes
// and get stored again.
C_UiDataVisuTrendingTab::C_UiDataVisuTrendingTab(QObject* parent)
    : C_UiTab(qobject_cast<QWidget*>(parent))
    , m_pHelper(new C_UiDataVisuHelper(this))
    , m_pPlotter(new C_UiDataVisuPlotter(this))
    , m_pDataLog(new C_ComDataLog())
    , m_pPollTimer(new QTimer(this))
{
    setDescription(QStringLiteral("Data Logging view"));
    setTitleKey(QStringLiteral("TOOL_DATA_LOGGER_TAB_TITLE"));

    QWidget* place = m_pPlotter->getScreen() ? m_pPlotter->getScreen()->getFrameControlsSpecific() : nullptr;
    // Without a shared factory a temporary one makes the controls; it is gone when the constructor
    // ends.
    std::unique_ptr<C_UiObjectFactory> ownFactory;
    C_UiObjectFactory* factory = C_UiObjectFactory::getInstance();
    if (!factory) {
        ownFactory = std::make_unique<C_UiObjectFactory>();
        factory = ownFactory.get();
    }
    QObject* controls = factory->createObject(C_UiObjectFactory::kKindTrendingControls, place);
    // An object that does not implement the interface is of no use and is deleted. Both pointers
    // are kept because the interface is no QObject, and connecting signals needs one.
    m_pControls = qobject_cast<C_UiDataVisuTrendingControls_Abstr*>(controls);
    if (m_pControls)
        m_pControlsObject = controls;
    else
        delete controls;

    if (m_pControls) {
        m_pPollTimer->setInterval(m_pControls->getIntervalMs());
        setSamplePeriod(m_pControls->getIntervalMs(), false);
        m_pAutoSaveTimer = new QTimer(this);
        // The auto-save log exists only when the settings could be read, so the null checks on it
        // elsewhere mean "auto-save not available". A time of 0 still creates it, so that the user
        // can switch auto-save on later.
        if (loadAutoSaveTime()) {
            m_pAutoSaveDataLog = new C_ComDataLog();
            const int interval = m_pAutoSaveTimer->interval();
            // Auto-save is on exactly when a time above 0 is stored; with
            // none the field keeps its default for the user to switch on.
            if (interval > 0)
                m_pControls->setAutoSaveTimeMs(interval);
            m_pControls->setAutoSaveChecked(interval > 0);
        }
    }
    connectSignals();
}

C_UiDataVisuTrendingTab::~C_UiDataVisuTrendingTab()
{
    // The plotter is a child object and is destroyed only after this body, so it must let go of
    // the log before the log is deleted.
    m_pPlotter->setDataLog(nullptr, false);
    delete m_pDataLog;
    delete m_pAutoSaveDataLog;
}

// Returns whether the settings could be read, not whether a time is stored. With no stored value
// the timer keeps its initial interval of 0, which means off. Example: a stored 30 gives 30000 ms.
bool C_UiDataVisuTrendingTab::loadAutoSaveTime()
{
    if (!m_pAutoSaveTimer)
        return false;
    QVariant value;
    const int result = readSettingsValue(AppSettings::kAutoSaveTimeS, AppSettings::kGroupTrendingSettings, &value);
    if (result != kTrendingSettingsNone)
        return false;
    if (value.isValid()) {
        bool number = false;
        const qint64 seconds = value.toLongLong(&number);
        // A negative or unreadable time is no auto-save; one too large for
        // the timer is the largest it takes.
        const qint64 ms = number && seconds > 0 ? qMin(seconds * 1000, qint64(std::numeric_limits<int>::max())) : 0;
        m_pAutoSaveTimer->setInterval(static_cast<int>(ms));
    }
    return true;
}

// Goes through a table in which a null sender marks a row that does not apply: without controls
// there is no polling and no auto-save. Each row carries its own line number, so a failed connect
// can be traced to its row.
void C_UiDataVisuTrendingTab::connectSignals()
{
    struct Connection {
        QObject* sender;
        const char* signal;
        QObject* receiver;
        const char* method;
        int line;
    };
    QObject* controls = m_pControlsObject;
    QObject* autoSaveTimer = controls ? m_pAutoSaveTimer : nullptr;
    const Connection connections[] = {
        {controls, SIGNAL(signalButtonEnblTrendingClicked(bool)), this, SLOT(slotEnableTrending(bool)), __LINE__},
        {controls, SIGNAL(signalCheckBoxLimitEnblChanged(int)), this, SLOT(slotTimeLimitEnabledChanged(int)), __LINE__},
        {controls, SIGNAL(signalLineEditLimitValueChanged(qint32)), this, SLOT(slotTimeLimitChanged(qint32)), __LINE__},
        {controls, SIGNAL(signalIntervalMsChanged(qint32)), this, SLOT(slotIntrvlMsChanged(qint32)), __LINE__},
        {controls, SIGNAL(signalButtonResetClicked()), this, SLOT(slotReset()), __LINE__},
        {controls ? m_pPollTimer : nullptr, SIGNAL(timeout()), this, SLOT(slotPollValues()), __LINE__},
        {autoSaveTimer, SIGNAL(timeout()), this, SLOT(slotAutoSave()), __LINE__},
        {autoSaveTimer ? controls : nullptr, SIGNAL(signalAutoSaveIntervalMsChanged(qint32)), this,
         SLOT(slotAutoSaveTimeChanged(qint32)), __LINE__},
        {m_pPlotter, SIGNAL(signalExportToFile(C_ComDataLog*)), m_pHelper, SLOT(slotExportToFile(C_ComDataLog*)),
         __LINE__},
        {this, SIGNAL(signalSendParams(CComParamValList)), m_pHelper, SLOT(slotSendParams(CComParamValList)),
         __LINE__},
        {this, SIGNAL(signalRequestParams(CComParamDefList)), m_pHelper, SLOT(slotRequestParams(CComParamDefList)),
         __LINE__},
        {m_pHelper, SIGNAL(signalReceivedParams(CComParamValList, QObject*)), this,
         SLOT(slotReceivedParams(CComParamValList, QObject*)), __LINE__},
    };
    for (const Connection& connection : connections) {
        if (!connection.sender)
            continue;
        if (!connect(connection.sender, connection.signal, connection.receiver, connection.method))
            dataVisuPlotterReport(kTrendingTabSource, QStringLiteral("connectSignals"), connection.line,
                                  TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION, QString());
    }
    // Trending data has no trigger.
    m_pPlotter->enableTriggerPoint(false);
}

// A null description reaches the base class only; channels and scaling stay as they were. The
// helper must take the description first, because the names and channel lists below are read from
// it.
void C_UiDataVisuTrendingTab::setAppStorageTab(CAppStorageTab* storageTab)
{
    C_UiTab::setAppStorageTab(storageTab);
    if (!storageTab)
        return;
    m_pHelper->setChannelDefinitions(storageTab);
    m_pDataLog->setChannelNames(m_pHelper->getChannelNames());
    m_pDataLog->m_timeBase = kTimeBaseSeconds;
    if (m_pAutoSaveDataLog)
        m_pAutoSaveDataLog->m_timeBase = kTimeBaseSeconds;
    m_pPlotter->setChannelLists(m_pHelper->getChannelDefinitions());
    m_pPlotter->selectDefaultChannels(false);
    m_pPlotter->setScaleFactors(storageTab);
}

void C_UiDataVisuTrendingTab::slotSetPBackend(CComAbstractBackend* backend) { m_pHelper->slotSetPBackend(backend); }

void C_UiDataVisuTrendingTab::slotRetranslate()
{
    C_UiTab::slotRetranslate();
    if (m_pControls)
        m_pControls->retranslate();
    m_pPlotter->retranslate();
}

// The poll timer is the only record of whether the tab is recording; there is no separate flag to
// keep in step.
bool C_UiDataVisuTrendingTab::isRecording() const { return m_pPollTimer->isActive(); }

// Gives wall-clock time that always moves forward. The wall clock is read once, for the first
// stamp; later stamps add the monotonic time passed since, so setting the system clock cannot
// disturb a curve. Example: wall start 1000 and monotonic start 50 give 1030 at a reading of 80. A
// second stamp at the same reading becomes 1031, because two samples must not share a time.
qint64 C_UiDataVisuTrendingTab::nextTimeStamp()
{
    const qint64 monotonic = trendingMonotonicNow();
    if (!m_clockStarted) {
        m_clockStarted = true;
        m_wallStartNs = trendingWallNow();
        m_monotonicStartNs = monotonic;
    }
    qint64 stamp = m_wallStartNs + (monotonic - m_monotonicStartNs);
    if (stamp <= m_lastStampNs)
        stamp = m_lastStampNs + 1;
    m_lastStampNs = stamp;
    return stamp;
}

void C_UiDataVisuTrendingTab::restartElapsed() { m_elapsedStartNs = trendingMonotonicNow(); }

// Whole seconds, cut off: 2.9 s after the restart still gives 2.
qint64 C_UiDataVisuTrendingTab::elapsedSeconds() const
{
    return (trendingMonotonicNow() - m_elapsedStartNs) / 1000000000LL;
}

// The logs hold the period as 32-bit nanoseconds, so it is limited for them while the member keeps
// the true value. Example: 4294 ms still fits, but 5000 ms is 5000000000 ns and is stored as
// 4294967295. Only a change by the user is reported, so that the message does not return at every
// start.
void C_UiDataVisuTrendingTab::setSamplePeriod(qint64 milliseconds, bool reportTooLong)
{
    m_samplePeriodNs = milliseconds * kTrendingNsPerMs;
    constexpr qint64 kLargest = std::numeric_limits<quint32>::max();
    if (m_samplePeriodNs > kLargest && reportTooLong)
        dataVisuPlotterReport(kTrendingTabSource, QStringLiteral("slotIntrvlMsChanged"), __LINE__, kTrendingValueOutOfRange,
                              QStringLiteral("The interval of %1 ms is longer than the sample period that a data "
                                             "log file holds (4294967295 ns); the file states that period.")
                                  .arg(milliseconds));
    const quint32 stored = static_cast<quint32>(qBound(qint64(0), m_samplePeriodNs, kLargest));
    m_pDataLog->m_sampleRateNs = stored;
    if (m_pAutoSaveDataLog)
        m_pAutoSaveDataLog->m_sampleRateNs = stored;
}

// The single place that starts and stops a recording. Stopping a recording that is not running is
// harmless to the timers, and callers such as slotReset rely on that.
void C_UiDataVisuTrendingTab::slotEnableTrending(bool _active)
{
    if (_active && !m_pControls)
        return; // no controls: the tab cannot record
    // The channels and the interval stay fixed while recording, so that one recording has one set
    // of curves and one period.
    m_pPlotter->enableChannelSelection(!_active);
    if (m_pControls) {
        m_pControls->setTrendingActive(_active);
        m_pControls->setIntervalEnabled(!_active);
    }
    if (_active) {
        const qint32 interval = m_pControls->getIntervalMs();
        // Needed although the constructor has set the period: the auto-save log did not exist then
        // and gets its period here.
        setSamplePeriod(interval, false);
        m_pPollTimer->start(interval);
        // The time limit counts from the start of the recording.
        restartElapsed();
    } else {
        m_pPollTimer->stop();
    }
    if (!m_pAutoSaveTimer)
        return;
    if (!_active) {
        // The samples since the last auto-save go into the file too.
        if (!m_autoSaveFileName.isEmpty())
            saveAutoSaveLog();
        m_autoSaveFileName.clear();
        m_autoSaveAppend = false;
        m_pAutoSaveTimer->stop();
        return;
    }
    // The first write of a recording starts its file; saveAutoSaveLog sets the flag for those that
    // follow.
    m_autoSaveAppend = false;
    if (!m_pAutoSaveDataLog)
        return;
    // A new file holds only the channels of its own recording.
    m_pAutoSaveDataLog->m_channels.clear();
    m_pAutoSaveDataLog->m_timeStamps.clear();
    m_autoSaveFileName.clear();
    // With auto-save off no name is chosen, but the log still collects samples, so that auto-save
    // can be switched on during the recording.
    if (m_pAutoSaveTimer->interval() > 0) {
        m_autoSaveFileName = m_pHelper->getDefaultFileName();
        m_pAutoSaveTimer->start();
    }
}

// One poll: checks whether the recording may go on, updates the remaining time and requests the
// values, which arrive in slotReceivedParams.
void C_UiDataVisuTrendingTab::slotPollValues()
{
    const qint64 elapsed = elapsedSeconds();
    const CComParamDefList channels = m_pPlotter->getSelectedChannels();
    const bool limitOn = m_pControls && m_pControls->isTimeLimitChecked();
    // The limit second itself still records. With a limit of 60, an elapsed 60 shows 0 remaining
    // and polls once more, and 61 stops. A limit of 0 means that none has been entered.
    const bool expired = limitOn && m_timeLimit != 0 && elapsed > m_timeLimit;
    if (channels.isEmpty() || expired) {
        slotEnableTrending(false);
        return;
    }
    if (limitOn && m_timeLimit != 0)
        m_pControls->setRemainingTime(static_cast<qint32>(m_timeLimit - elapsed));
    emit signalRequestParams(channels);
}

void C_UiDataVisuTrendingTab::slotReceivedParams(CComParamValList values, QObject* requester)
{
    // The helper's signal names who asked; answers to other requesters must not enter this
    // recording.
    if (requester != this)
        return;
    // One stamp serves both logs, so a sample has the same time on the plot and in the file.
    const qint64 stamp = nextTimeStamp();
    m_pDataLog->appendValues(values, false, true, stamp);
    m_pDataLog->setChannelNames(m_pHelper->getChannelNames());
    // The plotter is given the tab's own log again after each sample; ownership stays with the
    // tab.
    m_pPlotter->setDataLog(m_pDataLog, false);
    m_pPlotter->followCurves();
    if (m_pAutoSaveDataLog) {
        m_pAutoSaveDataLog->appendValues(values, false, true, stamp);
        m_pAutoSaveDataLog->setChannelNames(m_pHelper->getChannelNames());
    }
}

void C_UiDataVisuTrendingTab::slotTimeLimitChanged(qint32 _timeLimit)
{
    if (_timeLimit <= 0)
        return; // no limit entered: the previous one stays in force
    m_timeLimit = _timeLimit;
    // Writes the limit back in normal form: an entry of "00:00:90" arrives as 90 and is shown as
    // "00:01:30".
    if (m_pControls)
        m_pControls->setTimeLimit(m_timeLimit);
    // A new limit counts from now, not from the start of the recording.
    restartElapsed();
}

// Takes the check box state, where 0 is unchecked. Checking the box with no limit entered leaves
// the remaining time as it is. The count starts again either way, so a limit switched on late
// still grants its full time.
void C_UiDataVisuTrendingTab::slotTimeLimitEnabledChanged(int _enabled)
{
    if (m_pControls) {
        if (_enabled != 0 && m_timeLimit != 0)
            m_pControls->setRemainingTime(m_timeLimit);
        else if (_enabled == 0)
            m_pControls->setRemainingTime(0);
    }
    restartElapsed();
}

void C_UiDataVisuTrendingTab::slotIntrvlMsChanged(qint32 milliseconds)
{
    // An interval of 0 would make the timer fire on every pass of the event loop.
    if (milliseconds <= 0)
        return;
    m_pPollTimer->setInterval(milliseconds);
    setSamplePeriod(milliseconds, true);
}

// Stores the time and applies it at once, also during a recording; 0 switches auto-save off.
void C_UiDataVisuTrendingTab::slotAutoSaveTimeChanged(qint32 milliseconds)
{
    if (!m_pAutoSaveTimer)
        return;
    const qint32 ms = qMax(0, milliseconds);
    // The setting is kept in seconds, as loadAutoSaveTime reads it: 30000 ms is written as 30.
    writeSettingsValue(AppSettings::kAutoSaveTimeS, AppSettings::kGroupTrendingSettings, ms / 1000);
    m_pAutoSaveTimer->setInterval(ms);
    // The file name stays, so the samples that follow are still written to that file when the
    // recording stops.
    if (ms == 0) {
        // Off: no timer that fires on every pass of the event loop.
        m_pAutoSaveTimer->stop();
        return;
    }
    if (isRecording() && m_pAutoSaveDataLog) {
        // A name already in use is kept, so that switching auto-save off and on continues the same
        // file. With a new name the first write also holds the samples collected before auto-save
        // was switched on.
        if (m_autoSaveFileName.isEmpty())
            m_autoSaveFileName = m_pHelper->getDefaultFileName();
        m_pAutoSaveTimer->start();
    }
}

// Writes the waiting samples, then drops them, so that each write adds only new ones. Having
// nothing to write counts as success and creates no file.
bool C_UiDataVisuTrendingTab::saveAutoSaveLog()
{
    if (!m_pAutoSaveDataLog || m_pAutoSaveDataLog->m_timeStamps.isEmpty())
        return true;
    if (m_autoSaveFileName.isEmpty())
        m_autoSaveFileName = m_pHelper->getDefaultFileName();
    if (!m_pHelper->writeDataLogToFile(m_pAutoSaveDataLog, m_autoSaveFileName, m_autoSaveAppend))
        return false; // reported by the helper; the samples wait for the next write
    // Reached only after a successful write. After a failure the flag stays unchanged, so the next
    // attempt writes in the same way.
    m_autoSaveAppend = true;
    m_pAutoSaveDataLog->clearSamples();
    return true;
}

void C_UiDataVisuTrendingTab::slotAutoSave()
{
    if (!m_pAutoSaveDataLog)
        return;
    saveAutoSaveLog();
}

// Empties the recording and stops it. Samples still waiting are written first, because both logs
// are cleared below.
void C_UiDataVisuTrendingTab::slotReset()
{
    if (!m_autoSaveFileName.isEmpty())
        saveAutoSaveLog();
    // The shown log is emptied in place, not replaced, since the plotter may still point to it.
    m_pDataLog->m_channels.clear();
    m_pDataLog->m_timeStamps.clear();
    m_pPlotter->resetScreen();
    if (m_pAutoSaveDataLog) {
        m_pAutoSaveDataLog->m_channels.clear();
        m_pAutoSaveDataLog->m_timeStamps.clear();
    }
    // Comes last on purpose: the auto-save log is empty by now, so the write inside finds no
    // samples and only the file name, the flag and the timers are reset.
    slotEnableTrending(false);
}
