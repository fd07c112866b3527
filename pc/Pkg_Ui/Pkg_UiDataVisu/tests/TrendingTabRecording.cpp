// The trending tab on a scripted, connected backend and a test clock: each
// tick reads the chosen channels and appends the answer to the data log and
// the auto-save log, then redraws; the time limit; the auto-save file made
// by the first save and appended to later, and written once more on Stop
// and Reset; and one table of bad input, each reported at most once and
// without losing a sample from the file.
#include "TrendingTabSupport.h"

#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotter.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterControlsCurve_Abstr.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreenNavigator.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreen_Gui.h"
#include "Source_Com/ComErrorCodes.h"

#include <qwt_plot_curve.h>

#include <QFile>
#include <QLabel>
#include <QTimer>
#include <QtGlobal>

#include <gtest/gtest.h>

#include <functional>

namespace {

// Drives a C_UiDataVisuTrendingTab by hand and compares its logs, curves, timers and CSV files
// with worked-out values. TrendTab stores the auto-save time before it builds the tab, so that
// time has to be given at construction. start() begins a recording, tick() moves both clocks and
// then invokes the poll slot, and autoSave() invokes the save slot; results are checked right
// after these calls. The timers are therefore judged by their interval and active flag, not by
// their firing. twoChannels() gives the request expected from a poll, channel 5103 before 5104.
CComParamDefList twoChannels()
{
    CComParamDefList channels;
    channels.append(CComParamDef(5103, 1, CComVariant::sint32));
    channels.append(CComParamDef(5104, 1, CComVariant::sint32));
    return channels;
}

TEST(TrendingTab, EachTickReadsTheChosenChannelsAppendsToBothLogsAndRedraws)
{
    TrendTab trend(2);
    trend.start();
    EXPECT_TRUE(trend.tab->isRecording());
    EXPECT_EQ(trend.tab->getPollTimer()->interval(), 500);
    for (int i = 0; i < 3; ++i) {
        trend.backend.set(5103, 1, 100 + i);
        trend.tick();
    }
    ASSERT_EQ(trend.backend.reads.size(), 3);
    EXPECT_EQ(trend.backend.reads.at(0), twoChannels());
    C_ComDataLog* log = trend.tab->getDataLog();
    ASSERT_EQ(log->m_timeStamps.size(), 3);
    ASSERT_EQ(log->m_channels.size(), 2);
    EXPECT_EQ(log->m_channels.at(0).m_samples, (QVector<double>{100, 101, 102}));
    EXPECT_EQ(log->m_channels.at(1).m_samples, (QVector<double>{7, 7, 7}));
    EXPECT_EQ(log->m_channels.at(0).m_paramDef.getDescription(), QStringLiteral("Forward power (W)"));
    // Stamps: the wall time of the first sample plus the monotonic time since.
    EXPECT_EQ(log->m_timeStamps.at(1) - log->m_timeStamps.at(0), 500000000LL);
    // tick() advances the clock before it polls, so the first sample is taken at start + 500 ms.
    // After three ticks the wall clock stands at start + 1500 ms, which is 1000 ms past that
    // stamp.
    EXPECT_EQ(log->m_timeStamps.at(0), trend.clock.wallNs - 1000000000LL);
    EXPECT_EQ(log->m_sampleRateNs, 500000000u);
    EXPECT_EQ(log->m_timeBase, C_UiDataVisuTrendingTab::kTimeBaseSeconds);
    EXPECT_EQ(log->getDisplayTimeUnit(), C_UiDataVisuTrendingTab::kTimeBaseSeconds);
    EXPECT_EQ(trend.tab->getAutoSaveDataLog()->m_timeStamps, log->m_timeStamps);
    // Redrawn: the first curve holds the three samples over 0, 0.5, 1 s.
    QwtPlotCurve* curve = trend.tab->getPlotter()->getCurve(0);
    ASSERT_NE(curve, nullptr);
    ASSERT_EQ(curve->dataSize(), 3u);
    EXPECT_DOUBLE_EQ(curve->sample(2).x(), 1.0);
    EXPECT_DOUBLE_EQ(curve->sample(2).y(), 102.0);
    EXPECT_TRUE(trend.reports.shown().empty());
}

TEST(TrendingTab, TheTimeLimitStopsTheRecordingAfterItsLastWholeSecond)
{
    TrendTab trend;
    trend.controls()->setTimeLimitChecked(true);
    trend.tab->slotTimeLimitChanged(10);
    trend.start();
    auto* remaining = trend.child<QLabel>("m_pLabelRecTime");
    trend.tick(1000);
    // The time left counts from the start, not from the first sample: one second has gone by at
    // the first tick, so 10 - 1 = 9 s remain.
    EXPECT_EQ(remaining->text(), QStringLiteral("00:00:09"));
    for (int s = 2; s <= 10; ++s)
        trend.tick(1000);
    EXPECT_EQ(remaining->text(), QStringLiteral("00:00:00"));
    EXPECT_TRUE(trend.tab->isRecording());
    trend.tick(1000); // 11 s: over the limit
    EXPECT_FALSE(trend.tab->isRecording());
    // The tick that finds the limit exceeded adds no sample, so 11 ticks leave 10 rows.
    EXPECT_EQ(trend.rows(), 10);
    // A limit of 0 leaves the one in force.
    trend.tab->slotTimeLimitChanged(0);
    EXPECT_EQ(trend.tab->getTimeLimit(), 10);
}

TEST(TrendingTab, TheAutoSaveFileIsMadeOnceThenAppendedAndStopAndResetWriteTheRest)
{
    TrendTab trend(2);
    EXPECT_EQ(trend.tab->getAutoSaveTimer()->interval(), 2000);
    EXPECT_TRUE(trend.controls()->isAutoSaveChecked());
    trend.start();
    EXPECT_TRUE(trend.tab->getAutoSaveTimer()->isActive());
    const QString file = trend.tab->getAutoSaveFileName();
    // The time in the name comes from the clock set in C_UiDataVisuHelper and not from wallNs, so
    // a test has to move the two separately.
    EXPECT_EQ(file, QStringLiteral("20240131_14-05_09DevId0_IL0_dataLog.csv"));
    for (int i = 0; i < 4; ++i)
        trend.tick();
    trend.autoSave();
    EXPECT_EQ(trend.place.csvFiles(), QStringList{file});
    // A successful save empties the auto-save log, so the next one appends only newer samples and
    // no row is written twice.
    EXPECT_TRUE(trend.tab->getAutoSaveDataLog()->m_timeStamps.isEmpty());
    for (int i = 0; i < 4; ++i)
        trend.tick();
    trend.autoSave();
    trend.tick();
    trend.tab->slotEnableTrending(false); // Stop writes the last sample too
    EXPECT_EQ(trend.place.csvFiles(), QStringList{file});
    const QList<QStringList> rows = trend.csvFrom(file);
    // One heading row and 4 + 4 + 1 samples; a heading repeated by an append would add to the
    // count.
    ASSERT_EQ(rows.size(), 1 + 9);
    EXPECT_EQ(rows.at(0).mid(2, 2), (QStringList{QStringLiteral("Forward power (W)"), QStringLiteral("Voltage (V)")}));
    EXPECT_EQ(rows.at(9).mid(2, 2), (QStringList{QStringLiteral("100"), QStringLiteral("7")}));
    EXPECT_TRUE(trend.tab->getAutoSaveFileName().isEmpty());
    EXPECT_FALSE(trend.tab->getAutoSaveTimer()->isActive());

    // A new recording gets a new file; Reset writes its samples, then empties.
    trend.clock.advanceMs(60000);
    // File names resolve to one second, so the helper's clock has to move on too, or the new
    // recording would get the name of the first. TrendClock's destructor removes this clock again.
    C_UiDataVisuHelper::setClock([] { return QDateTime(QDate(2024, 1, 31), QTime(14, 6, 10)); });
    trend.start();
    trend.tick();
    trend.tick();
    // Reset comes without a Stop before it, so it has to end the recording itself as well as write
    // the two samples not saved yet.
    trend.tab->slotReset();
    EXPECT_EQ(trend.place.csvFiles().size(), 2);
    EXPECT_EQ(trend.csvData(QStringLiteral("20240131_14-06_10DevId0_IL0_dataLog.csv")).size(), 2);
    EXPECT_EQ(trend.rows(), 0);
    EXPECT_TRUE(trend.tab->getDataLog()->m_channels.isEmpty());
    EXPECT_FALSE(trend.tab->isRecording());
}

TEST(TrendingTab, StopKeepsThePlotAndOnlyResetEmptiesIt)
{
    TrendTab trend;
    trend.start();
    trend.tick();
    trend.tab->slotEnableTrending(false);
    // Stop does not close the data log: the second start adds to it, so one sample from each
    // recording makes 2 rows.
    trend.start();
    trend.tick();
    EXPECT_EQ(trend.rows(), 2);
    trend.tab->slotReset();
    EXPECT_EQ(trend.rows(), 0);
}

TEST(TrendingTab, AfterResetThePlotRangeFollowsTheNewSamplesOnly)
{
    struct Shown {
        QRectF bounds;
        QRectF zoomBase;
        size_t points;
    };
    // Records one sample per value and leaves the recording running; steps of 500 ms put three
    // values at x = 0, 0.5 and 1.
    const auto record = [](TrendTab& trend, std::initializer_list<int> values) {
        trend.start();
        for (int value : values) {
            trend.backend.set(5103, 1, value);
            trend.tick();
        }
        QwtPlotCurve* curve = trend.tab->getPlotter()->getCurve(0);
        auto* screen = dynamic_cast<C_UiDataVisuPlotterScreen_Gui*>(trend.tab->getPlotter()->getScreen());
        return Shown{curve->boundingRect(), screen->navigator()->zoomBase(), curve->dataSize()};
    };
    Shown fresh;
    {
        // The scope ends the first fixture before the second is built: each one installs static
        // clocks and changes the current folder, and undoes both in its destructors.
        TrendTab trend;
        fresh = record(trend, {3, 5, 4});
    }
    TrendTab trend;
    // These two values span 190000, so a trace of them in the later range would stand out against
    // the new samples' span of 2.
    record(trend, {100000, -90000});
    trend.tab->slotReset();
    const Shown again = record(trend, {3, 5, 4});
    EXPECT_EQ(again.points, 3u);
    // x runs from 0 to 1 s and y from 3 to 5, giving width 1 and height 2. That x starts at 0 also
    // shows that time counts from the first sample after Reset.
    EXPECT_EQ(again.bounds, QRectF(0, 3, 1, 2));
    EXPECT_EQ(again.bounds, fresh.bounds);
    // Reset went back to a fresh view, fitted to the new samples alone:
    // nothing of the earlier ones widens it.
    EXPECT_EQ(again.zoomBase, fresh.zoomBase);
    EXPECT_TRUE(again.zoomBase.contains(again.bounds));
    EXPECT_LT(again.zoomBase.height(), 100000) << "the earlier samples' range";
}

TEST(TrendingTab, TheAutoSaveTimeIsStoredAndZeroStopsTheTimer)
{
    TrendTab trend(5);
    trend.start();
    ASSERT_TRUE(trend.tab->getAutoSaveTimer()->isActive());
    // The slot takes milliseconds while the setting is kept in seconds, so the 3000 below is read
    // back as 3.
    trend.tab->slotAutoSaveTimeChanged(0);
    EXPECT_FALSE(trend.tab->getAutoSaveTimer()->isActive());
    QVariant stored;
    readSettingsValue(AppSettings::kAutoSaveTimeS, AppSettings::kGroupTrendingSettings, &stored);
    EXPECT_EQ(stored.toInt(), 0);
    trend.tab->slotAutoSaveTimeChanged(3000); // on again during the recording
    EXPECT_TRUE(trend.tab->getAutoSaveTimer()->isActive());
    EXPECT_EQ(trend.tab->getAutoSaveTimer()->interval(), 3000);
    readSettingsValue(AppSettings::kAutoSaveTimeS, AppSettings::kGroupTrendingSettings, &stored);
    EXPECT_EQ(stored.toInt(), 3);
}

TEST(TrendingTab, BadInputIsHandledReportedAtMostOnceAndNoSampleIsLostFromTheFile)
{
    // One case of the table: a new TrendTab is built with autoSaveS, then arrange, start, act and
    // check run in that order. An empty arrange is skipped; act and check are called without a
    // test, so each row needs both.
    struct Row {
        const char* name;
        int autoSaveS;                                   // stored before the tab is built; -1 none
        std::function<void(TrendTab&)> arrange;          // before start
        std::function<void(TrendTab&)> act;              // after start
        std::function<void(TrendTab&)> check;
        size_t reports;
    };
    const Row rows[] = {
        {"no channel chosen: the first tick stops without a request", 2,
         [](TrendTab& t) {
             for (C_UiDataVisuPlotterControlsCurve_Abstr* c : t.tab->getPlotter()->getControls())
                 c->setCurrParam(CComParamDef(), false);
         },
         [](TrendTab& t) { t.tick(); },
         [](TrendTab& t) {
             EXPECT_FALSE(t.tab->isRecording());
             EXPECT_TRUE(t.backend.reads.isEmpty());
         },
         0},
        {"a zero limit keeps recording", -1,
         [](TrendTab& t) {
             t.controls()->setTimeLimitChecked(true);
             t.tab->slotTimeLimitChanged(0);
         },
         [](TrendTab& t) {
             for (int i = 0; i < 30; ++i)
                 t.tick(1000);
         },
         [](TrendTab& t) {
             EXPECT_TRUE(t.tab->isRecording());
             EXPECT_EQ(t.rows(), 30);
         },
         0},
        {"state.ini without the key: auto-save off", -1, nullptr, [](TrendTab& t) { t.tick(); },
         [](TrendTab& t) {
             EXPECT_EQ(t.tab->getAutoSaveTimer()->interval(), 0);
             EXPECT_FALSE(t.tab->getAutoSaveTimer()->isActive());
             EXPECT_FALSE(t.controls()->isAutoSaveChecked());
             EXPECT_TRUE(t.tab->getAutoSaveFileName().isEmpty());
         },
         0},
        {"a stored time above the field's maximum stays in force", 1000, nullptr, [](TrendTab& t) { t.tick(); },
         [](TrendTab& t) {
             // 1000 s become 1,000,000 ms for the timer, while the entry field ends at 600,000 ms.
             // The field's clipped value must not flow back into the timer.
             EXPECT_EQ(t.tab->getAutoSaveTimer()->interval(), 1000000);
             EXPECT_EQ(t.controls()->getAutoSaveTimeMs(), 600000);
         },
         0},
        {"no backend: no sample, the recording goes on", 2, [](TrendTab& t) { t.tab->slotSetPBackend(nullptr); },
         [](TrendTab& t) { t.tick(); },
         [](TrendTab& t) {
             EXPECT_TRUE(t.tab->isRecording());
             EXPECT_EQ(t.rows(), 0);
         },
         0},
        {"unconnected backend", 2, [](TrendTab& t) { t.backend.connection = DataVisuFakeBackend::e_Disconnected; },
         [](TrendTab& t) { t.tick(); }, [](TrendTab& t) { EXPECT_EQ(t.rows(), 0); }, 0},
        {"transferring backend", 2, [](TrendTab& t) { t.backend.transferActive = true; },
         [](TrendTab& t) { t.tick(); }, [](TrendTab& t) { EXPECT_EQ(t.rows(), 0); }, 0},
        {"a read time-out is silent", 2, [](TrendTab& t) { t.backend.readResult = static_cast<E_ComErrorCode>(389); },
         [](TrendTab& t) { t.tick(); }, [](TrendTab& t) { EXPECT_EQ(t.rows(), 0); }, 0},
        {"a read the link refuses as busy is silent", 2,
         [](TrendTab& t) { t.backend.readResult = TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS; },
         [](TrendTab& t) { t.tick(); }, [](TrendTab& t) { EXPECT_EQ(t.rows(), 0); }, 0},
        {"another read error is reported", 2,
         [](TrendTab& t) { t.backend.readResult = TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR; },
         [](TrendTab& t) { t.tick(); }, [](TrendTab& t) { EXPECT_EQ(t.rows(), 0); }, 1},
        {"an answer for another requester is ignored", 2, nullptr,
         [](TrendTab& t) {
             QObject other;
             CComParamValList values;
             values.append(CComParamVal(5103, 1, CComVariant(1, CComVariant::sint32), 0));
             t.tab->slotReceivedParams(values, &other);
         },
         [](TrendTab& t) {
             EXPECT_EQ(t.rows(), 0);
             EXPECT_TRUE(t.tab->getAutoSaveDataLog()->m_timeStamps.isEmpty());
         },
         0},
        {"an interval above 4294 ms: 64-bit period, the file's field saturated, reported once", 2, nullptr,
         [](TrendTab& t) {
             t.tab->slotIntrvlMsChanged(5000);
             t.tick(5000);
         },
         [](TrendTab& t) {
             // 5000 ms are 5,000,000,000 ns, above the 4,294,967,295 an unsigned 32-bit field can
             // hold. The tab keeps the full period, and the log's field stays at its maximum
             // instead of wrapping round to 705,032,704.
             EXPECT_EQ(t.tab->getSamplePeriodNs(), 5000000000LL);
             EXPECT_EQ(t.tab->getDataLog()->m_sampleRateNs, 4294967295u);
             EXPECT_EQ(t.tab->getPollTimer()->interval(), 5000);
         },
         1},
        {"auto-save set to 0 while running: timer stops, Stop still saves", 2, nullptr,
         [](TrendTab& t) {
             t.tick();
             // One sample is waiting when the timer stops and one more follows; Stop writes both,
             // hence 2 rows.
             t.tab->slotAutoSaveTimeChanged(0);
             t.tick();
             t.tab->slotEnableTrending(false);
         },
         [](TrendTab& t) {
             EXPECT_FALSE(t.tab->getAutoSaveTimer()->isActive());
             ASSERT_EQ(t.place.csvFiles().size(), 1);
             EXPECT_EQ(t.csvData(t.place.csvFiles().at(0)).size(), 2);
         },
         0},
        {"the PC clock steps back: stamps still ascend", 2, nullptr,
         [](TrendTab& t) {
             t.tick();
             // Only the wall clock goes back an hour. The monotonic one moves on, and stamps after
             // the first are built from it, so the step stays 500 ms.
             t.clock.wallNs -= 3600LL * 1000000000LL;
             t.tick();
         },
         [](TrendTab& t) {
             const QVector<qint64>& stamps = t.tab->getDataLog()->m_timeStamps;
             ASSERT_EQ(stamps.size(), 2);
             EXPECT_EQ(stamps.at(1) - stamps.at(0), 500000000LL);
         },
         0},
        {"a failed auto-save keeps its samples for the next write, reported once", 2, nullptr,
         [](TrendTab& t) {
             t.tick();
             QDir(t.place.folder.path()).mkdir(t.tab->getAutoSaveFileName()); // a folder where the file should go
             t.autoSave();
             t.tick();
             // With the empty folder gone the same name can be opened, and the next save writes
             // the kept sample and the new one. Stop then finds nothing left, so there are 2 rows
             // and not 3.
             QDir(t.place.folder.path()).rmdir(t.tab->getAutoSaveFileName());
             t.autoSave();
             t.tab->slotEnableTrending(false);
         },
         [](TrendTab& t) {
             ASSERT_EQ(t.place.csvFiles().size(), 1);
             EXPECT_EQ(t.csvData(t.place.csvFiles().at(0)).size(), 2);
         },
         1},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        TrendTab trend(row.autoSaveS);
        if (row.arrange)
            row.arrange(trend);
        trend.start();
        row.act(trend);
        row.check(trend);
        // A failed ASSERT inside a lambda leaves just that lambda, so the number of reports is
        // still compared.
        EXPECT_EQ(trend.reports.shown().size(), row.reports);
    }
}

TEST(TrendingTab, AnUnreadableStateIniLeavesNoAutoSaveButTheTabRecords)
{
    // Set up by hand, since TrendTab builds its tab in its constructor and leaves no moment to put
    // the folder in place. The order counts: the current folder and the clocks must be ready
    // before the tab is made.
    InTemporaryFolder place;
    TrendClock clock;
    DataVisuReports reports;
    // A folder in the place of the file: it cannot be read.
    ASSERT_TRUE(QDir().mkdir(QStringLiteral("state.ini")));
    C_UiDataVisuTrendingTab tab;
    EXPECT_NE(tab.getAutoSaveTimer(), nullptr);
    // Without readable settings there is no auto-save log although the timer object exists, so
    // code using the log has to allow for null.
    EXPECT_EQ(tab.getAutoSaveDataLog(), nullptr);
    tab.slotEnableTrending(true);
    EXPECT_TRUE(tab.isRecording());
    EXPECT_FALSE(tab.getAutoSaveTimer()->isActive());
    QMetaObject::invokeMethod(&tab, "slotAutoSave");
    tab.slotEnableTrending(false);
    EXPECT_TRUE(place.csvFiles().isEmpty());
}

} // namespace
