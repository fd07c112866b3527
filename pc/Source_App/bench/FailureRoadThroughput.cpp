// Costs on the failure road and of the failureRoadApplication lists:
// - applying 1,000 answers to a 1,000-entry list against one hash look-up
//   pass over the same ids;
// - 100,000 qDebug lines from four threads through the debug writer
//   against the same lines written with fprintf to /dev/null: the cost per
//   line in the producing threads; the log files stay bounded.
#include "Source_Com/PcConstants.h"
#include "Source_App/CAppDebugWriter.h"
#include "Source_App/CAppParamVal.h"

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QHash>
#include <QTemporaryDir>
#include <QThread>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <thread>
#include <vector>

namespace {

// Holds two separate comparisons. For the first, requestList and answers build the same id pairs
// in opposite order, and the reply is either applied to the list or looked up in a hash built anew
// in each pass. For the second, four threads produce lines and the clock runs from before their
// creation until the last join. The debug writer works on a thread of its own, so its setup
// changes process-wide settings (HOME, console streams, message handler), which are put back at
// the end.
const int kEntries = 1000;

CAppParamValList requestList()
{
    CAppParamValList list;
    for (int i = 0; i < kEntries; ++i)
        list.append(CAppParamVal(100 + i, 1 + i % 3));
    return list;
}

CComParamValList answers()
{
    CComParamValList reply;
    // Filled from the back, so a matcher cannot gain by assuming equal positions: the answer for
    // entry 0 comes last. Sub-ids cycle through 1, 2 and 3 as in requestList; i = 4 gives id 104,
    // sub-id 2.
    for (int i = kEntries - 1; i >= 0; --i) {
        CComVariant value;
        value.setUint32(quint32(i));
        reply.append(CComParamVal(100 + i, 1 + i % 3, value, 8448));
    }
    return reply;
}

void BM_ApplyAnswer1000(benchmark::State& state)
{
    CAppParamValList list = requestList();
    const CComParamValList reply = answers();
    for (auto _ : state) {
        list.applyAnswer(reply, CAppParamValList::e_values, 0);
        // Makes the compiler treat the memory as read, so that the writes into the list are not
        // optimised away.
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

void BM_HashLookupPass1000(benchmark::State& state)
{
    const CAppParamValList list = requestList();
    const CComParamValList reply = answers();
    for (auto _ : state) {
        QHash<qint64, int> index;
        index.reserve(kEntries);
        for (int i = 0; i < list.count(); ++i) {
            const CAppParamVal& v = list.getParamVal(i);
            // Packs the id into the upper 32 bits and the sub-id into the lower ones. The quint32
            // cast keeps a negative sub-id from spreading its sign bits over the id. Id 104 with
            // sub-id 2 becomes 104 * 2^32 + 2.
            index.insert((qint64(v.getId()) << 32) | quint32(v.getSubId()), i);
        }
        int found = 0;
        // The default of -1 tells a missing key from index 0, which is a valid hit.
        for (const CComParamVal& v : reply)
            found += index.value((qint64(v.getId()) << 32) | quint32(v.getSubId()), -1) >= 0;
        benchmark::DoNotOptimize(found);
    }
    state.SetItemsProcessed(state.iterations() * kEntries);
}

const int kThreads = 4;
const int kLinesPerThread = 25000;

QCoreApplication* failureRoadApplication()
{
    // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so both
    // are static.
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QCoreApplication* app = new QCoreApplication(argc, argv);
    return app;
}

int countLines(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return 0;
    return file.readAll().count('\n');
}

void BM_QDebugLinesFourThreads(benchmark::State& state)
{
    failureRoadApplication();
    QTemporaryDir home;
    const QByteArray savedHome = qgetenv("HOME");
    // Set before the data folder is asked for and the writer is started, so that what they derive
    // from HOME lies in the temporary folder.
    qputenv("HOME", home.path().toLocal8Bit());
    QDir().mkpath(appDataFolderPath());
    FILE* devNull = std::fopen("/dev/null", "w");
    CAppDebugWriter::setConsoleStreams(devNull, devNull);
    CAppDebugWriter::startNewRun();
    CAppDebugWriter* writer = CAppDebugWriter::getInstance();
    QtMessageHandler previous = qInstallMessageHandler(appDebugMessageHandler);
    QThread thread;
    // The writer is deleted as its thread ends, so the pointer must not be used after the wait
    // below.
    QObject::connect(&thread, &QThread::finished, writer, &QObject::deleteLater);
    writer->moveToThread(&thread);
    thread.start();

    double producerSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::vector<std::thread> producers;
        for (int t = 0; t < kThreads; ++t)
            producers.emplace_back([t] {
                for (int i = 0; i < kLinesPerThread; ++i)
                    qDebug("producer %d line %d of the benchmark", t, i);
            });
        for (std::thread& p : producers)
            p.join();
        producerSeconds += timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
        QElapsedTimer drain;
        drain.start();
        // The empty call queues behind the events already posted to the writer and blocks until
        // its thread has run it. The wait goes into drain_ms, not into the iteration time, and the
        // next iteration starts without this backlog. Made from the writer's own thread it would
        // deadlock.
        QMetaObject::invokeMethod(writer, [] {}, Qt::BlockingQueuedConnection);
        state.counters["drain_ms"] = drain.nsecsElapsed() / 1e6;
    }
    // Wall time of all four producers together, divided by all lines: 0.6 s over 3 iterations is
    // 0.6e9 / 300,000 = 2,000 ns per line.
    state.counters["ns_per_line_producer"] =
        producerSeconds * 1e9 / (double(state.iterations()) * kThreads * kLinesPerThread);
    const QString base = appDataFolderPath() + '/' + DEBUG_FILE_NAME;
    state.counters["file1_lines"] = countLines(base + "_1.log");
    state.counters["file2_lines"] = countLines(base + "_2.log");
    state.SetItemsProcessed(state.iterations() * kThreads * kLinesPerThread);

    // The order matters: first no new messages reach the writer, then its thread ends, and after
    // that the streams it was given are reset and closed.
    qInstallMessageHandler(previous);
    thread.quit();
    thread.wait();
    CAppDebugWriter::setConsoleStreams(nullptr, nullptr);
    std::fclose(devNull);
    qputenv("HOME", savedHome);
}

void BM_FprintfLinesFourThreads(benchmark::State& state)
{
    FILE* devNull = std::fopen("/dev/null", "w");
    double producerSeconds = 0;
    for (auto _ : state) {
        QElapsedTimer timer;
        timer.start();
        std::vector<std::thread> producers;
        for (int t = 0; t < kThreads; ++t)
            producers.emplace_back([t, devNull] {
                for (int i = 0; i < kLinesPerThread; ++i) {
                    std::fprintf(devNull, "producer %d line %d of the benchmark\n", t, i);
                    // Flushing after each line forces a write per line; otherwise stdio would
                    // gather many lines into one.
                    std::fflush(devNull);
                }
            });
        for (std::thread& p : producers)
            p.join();
        producerSeconds += timer.nsecsElapsed() / 1e9;
        state.SetIterationTime(timer.nsecsElapsed() / 1e9);
    }
    state.counters["ns_per_line_producer"] =
        producerSeconds * 1e9 / (double(state.iterations()) * kThreads * kLinesPerThread);
    state.SetItemsProcessed(state.iterations() * kThreads * kLinesPerThread);
    std::fclose(devNull);
}

} // namespace

BENCHMARK(BM_ApplyAnswer1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HashLookupPass1000)->Unit(benchmark::kMillisecond);
// Manual time is used because the main thread mostly sleeps in join, so its own processor time
// would say little.
BENCHMARK(BM_QDebugLinesFourThreads)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FprintfLinesFourThreads)->Iterations(3)->UseManualTime()->Unit(benchmark::kMillisecond);
