// A simulated transfer of the demo backend in real time (500 ticks of 10 ms,
// from the start to its end signal) next to a bare single-shot QTimer
// re-armed 500 times at the same period: the wall time of each and the
// process's processor time while it runs, as a percentage of one core (an
// event loop that sleeps between its ticks stays near 0).
#include "Source_App/CComDemoBackend.h"

#include "BenchApplication.h"

#include <QEventLoop>
#include <QFile>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <ctime>
#include <functional>

namespace {

constexpr int kTransferTicks = CComDemoBackend::kTransferSteps;

double processCpuSeconds()
{
    timespec now{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &now);
    return double(now.tv_sec) + double(now.tv_nsec) * 1e-9;
}

// Runs `start` and the event loop until `ended` is called; records the
// wall time as the iteration's time and the processor share.
void measureLoop(benchmark::State& state, const std::function<void(const std::function<void()>&)>& start)
{
    double cpu = 0.0;
    double wall = 0.0;
    for (auto _ : state) {
        QEventLoop loop;
        const double cpu0 = processCpuSeconds();
        const auto t0 = std::chrono::steady_clock::now();
        start([&loop] { loop.quit(); });
        loop.exec();
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
        cpu += processCpuSeconds() - cpu0;
        wall += seconds;
        state.SetIterationTime(seconds);
    }
    state.counters["cpu_percent"] = wall > 0 ? 100.0 * cpu / wall : 0.0;
}

void BM_DemoTransfer500Ticks(benchmark::State& state)
{
    benchApplication();
    const QString file = QStringLiteral("demo-transfer-bench.bin");
    {
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly) || out.write(QByteArray(20000, 'x')) != 20000) {
            state.SkipWithError("cannot write the upload file");
            return;
        }
    }
    CComDemoBackend demo;
    measureLoop(state, [&](const std::function<void()>& ended) {
        QObject::disconnect(&demo, &CComAbstractBackend::signalFileTransferEnd, nullptr, nullptr);
        QObject::connect(&demo, &CComAbstractBackend::signalFileTransferEnd, &demo,
                         [ended](E_ComErrorCode) { ended(); });
        if (demo.uploadFile(file, QStringLiteral("remote")) != TOOL_ERROR_COM_NONE)
            state.SkipWithError("upload refused");
    });
    QFile::remove(file);
}
BENCHMARK(BM_DemoTransfer500Ticks)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

void BM_Floor_QTimer500Ticks(benchmark::State& state)
{
    benchApplication();
    QTimer timer;
    timer.setSingleShot(true);
    int ticks = 0;
    std::function<void()> ended;
    QObject::connect(&timer, &QTimer::timeout, [&] {
        if (++ticks < kTransferTicks)
            timer.start(CComDemoBackend::kTransferTickMs);
        else
            ended();
    });
    measureLoop(state, [&](const std::function<void()>& done) {
        ended = done;
        ticks = 0;
        timer.start(CComDemoBackend::kTransferTickMs);
    });
}
BENCHMARK(BM_Floor_QTimer500Ticks)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(2);

} // namespace
