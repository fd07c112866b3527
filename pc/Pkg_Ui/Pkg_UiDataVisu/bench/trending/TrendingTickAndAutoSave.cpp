// The trending tab's hot paths, each next to its floor in the same run:
// - one tick (read of 8 channels from a scripted backend, append to both
//   logs, redraw of the plot) with 1,000, 10,000 and 172,800 rows already
//   recorded (172,800 rows: 24 h at the shortest interval of 0.5 s),
//   against the backend's read alone; at 172,800 rows also on the shown
//   tab with the paint of its plot; the memory per recorded row;
// - one auto-save of 600 s of samples (1,200 rows of 8 channels) appended
//   to the CSV file, against a plain QFile append of the same bytes.
#include "DataVisuFakeBackend.h"
#include "DataVisuTestSupport.h"

#include "Pkg_Ui/Pkg_UiDataVisu/C_UiDataVisuHelper.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotter.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterCurveData.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuTrending/C_UiDataVisuTrendingTab.h"
#include "Source_Gui/CGuiTextHandler.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QTimer>

#include <qwt_plot_curve.h>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

constexpr int kChannels = 8;
constexpr qint64 kIntervalNs = 500000000LL;
constexpr int kAutoSaveRows = 1200; // 600 s at 0.5 s

struct TrendBench {
    TrendBench()
    {
        for (int c = 0; c < kChannels; ++c) {
            description.addChannel(5140 + c, 1, CComVariant::sint32, QString(), QString());
            backend.set(5140 + c, 1, 100 + c);
        }
        tab = std::make_unique<C_UiDataVisuTrendingTab>();
        tab->setAppStorageTab(&description.tab);
        tab->slotSetPBackend(&backend);
        tab->slotEnableTrending(true);
        tab->getPollTimer()->stop(); // ticks by the benchmark
    }
    // `rows` recorded rows of every chosen channel.
    void fill(int rows)
    {
        C_ComDataLog* log = tab->getDataLog();
        log->m_channels.clear();
        log->m_timeStamps.clear();
        for (const CComParamDef& definition : tab->getPlotter()->getSelectedChannels()) {
            C_ComDataLogChannel channel(definition);
            channel.m_samples.fill(1.0, rows);
            log->m_channels.append(channel);
        }
        for (int i = 0; i < rows; ++i)
            log->m_timeStamps.append(1700000000000000000LL + i * kIntervalNs);
    }
    qint64 bytesHeld() const
    {
        const C_ComDataLog* log = tab->getDataLog();
        qint64 bytes = log->m_timeStamps.capacity() * qint64(sizeof(qint64));
        for (const C_ComDataLogChannel& channel : log->m_channels)
            bytes += channel.m_samples.capacity() * qint64(sizeof(double));
        // The plotter's curves read their points from the log; a curve with
        // point data of its own would hold an x and a y of every point.
        for (int slot = 0; slot < C_UiDataVisuPlotter::kSlotCount; ++slot) {
            QwtPlotCurve* curve = tab->getPlotter()->getCurve(slot);
            if (curve && !dynamic_cast<const C_UiDataVisuPlotterCurveData*>(curve->data()))
                bytes += qint64(curve->dataSize()) * 2 * qint64(sizeof(double));
        }
        return bytes;
    }

    DescriptionTab description{903};
    DataVisuFakeBackend backend;
    std::unique_ptr<C_UiDataVisuTrendingTab> tab;
};

void trendingTick(benchmark::State& state, int rows, bool painted = false)
{
    TrendBench bench;
    bench.fill(rows);
    if (painted) {
        // The tab in a window of the main window's size, painted once with
        // all rows before the ticks start.
        bench.tab->resize(1200, 800);
        bench.tab->show();
        QMetaObject::invokeMethod(bench.tab.get(), "slotPollValues");
        QApplication::sendPostedEvents();
        QApplication::processEvents();
    }
    for (auto _ : state) {
        QMetaObject::invokeMethod(bench.tab.get(), "slotPollValues");
        if (painted) {
            QApplication::sendPostedEvents();
            QApplication::processEvents();
        }
    }
    const int recorded = bench.tab->getDataLog()->m_timeStamps.size();
    state.counters["bytes_per_row"] = static_cast<double>(bench.bytesHeld()) / recorded;
    state.counters["rows"] = recorded;
}
// One name per size: the bench table reads a figure by name.
void BM_TrendingTick1000Rows(benchmark::State& state) { trendingTick(state, 1000); }
BENCHMARK(BM_TrendingTick1000Rows)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_TrendingTick10000Rows(benchmark::State& state) { trendingTick(state, 10000); }
BENCHMARK(BM_TrendingTick10000Rows)->Unit(benchmark::kMillisecond)->UseRealTime();
void BM_TrendingTick172800Rows(benchmark::State& state) { trendingTick(state, 172800); }
BENCHMARK(BM_TrendingTick172800Rows)->Unit(benchmark::kMillisecond)->UseRealTime();
// The same tick on the shown tab, with the paint of its plot that it asks for.
void BM_TrendingTickPainted172800Rows(benchmark::State& state) { trendingTick(state, 172800, true); }
BENCHMARK(BM_TrendingTickPainted172800Rows)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor_TrendingReadAlone8Channels(benchmark::State& state)
{
    TrendBench bench;
    const CComParamDefList channels = bench.tab->getPlotter()->getSelectedChannels();
    for (auto _ : state) {
        CComParamValList answer;
        bench.backend.readParameterValues(channels, &answer);
        benchmark::DoNotOptimize(answer);
    }
}
BENCHMARK(BM_Floor_TrendingReadAlone8Channels)->Unit(benchmark::kMillisecond)->UseRealTime();

C_ComDataLog autoSaveRows()
{
    C_ComDataLog log;
    for (int c = 0; c < kChannels; ++c) {
        C_ComDataLogChannel channel(CComParamDef(5140 + c, 1, CComVariant::sint32));
        for (int i = 0; i < kAutoSaveRows; ++i)
            channel.m_samples.append(1000 + c * 10 + i % 97);
        log.m_channels.append(channel);
    }
    for (int i = 0; i < kAutoSaveRows; ++i)
        log.m_timeStamps.append(1700000000000000000LL + i * kIntervalNs);
    return log;
}

void BM_TrendingAutoSave600s(benchmark::State& state)
{
    C_UiDataVisuHelper helper;
    C_ComDataLog log = autoSaveRows();
    const QString file = QDir::current().filePath(QStringLiteral("autosave.csv"));
    QFile::remove(file);
    helper.writeDataLogToFile(&log, file, false);
    for (auto _ : state)
        benchmark::DoNotOptimize(helper.writeDataLogToFile(&log, file, true));
    QFile::remove(file);
}
BENCHMARK(BM_TrendingAutoSave600s)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor_PlainAppendOfTheAutoSaveBytes(benchmark::State& state)
{
    // The bytes one auto-save appends, as the tab's helper writes them.
    C_UiDataVisuHelper helper;
    C_ComDataLog log = autoSaveRows();
    const QString probe = QDir::current().filePath(QStringLiteral("probe.csv"));
    QFile::remove(probe);
    helper.writeDataLogToFile(&log, probe, true);
    QFile read(probe);
    read.open(QIODevice::ReadOnly);
    const QByteArray bytes = read.readAll();
    read.close();
    const QString file = QDir::current().filePath(QStringLiteral("plain.csv"));
    QFile::remove(file);
    for (auto _ : state) {
        QFile out(file);
        out.open(QIODevice::WriteOnly | QIODevice::Append);
        out.write(bytes);
        out.close();
    }
    QFile::remove(file);
    QFile::remove(probe);
}
BENCHMARK(BM_Floor_PlainAppendOfTheAutoSaveBytes)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    qputenv("HOME", folder.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QDir::setCurrent(folder.path());
    QApplication app(argc, argv);
    // The run's folder holds no text catalogues: the painted tick lets the
    // text handler's "Language error" arrive, which no one answers here.
    CGuiTextHandler::setWarningPresenter([](const QString&, const QString&) {});
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
