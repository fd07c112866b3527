// Parsing a data log of 1,000,000 samples x 8 channels, next to one pass
// that only sums the same bytes.
#include "testsupport/DataLogWriter.h"

#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"
#include "Source_Com/CComAsipMaster.h"

#include <benchmark/benchmark.h>

namespace {

const QByteArray& bigLog()
{
    // The log is built once, at the first call, and shared by both benchmarks. Both call this
    // before their timed loop, so building it is not measured.
    static const QByteArray bytes = [] {
        DataLogWriter w;
        w.channels = {{1, 1, 3}, {2, 1, 4}, {3, 1, 5}, {4, 1, 6}, {5, 1, 7}, {6, 1, 8}, {7, 1, 17}, {8, 1, 2}};
        const int samples = 1000000;
        w.header(samples);
        // Reserves the header already written plus all rows, so that appending a million samples
        // does not keep moving the buffer.
        w.bytes.reserve(w.bytes.size() + samples * w.rowBytes());
        // Time stamps advance with i: sample 1234 gets 1700000001 and 234000.
        for (int i = 0; i < samples; ++i)
            w.sample(1700000000 + i / 1000, quint32((i % 1000) * 1000), {double(i % 300), double(i), double(i % 200),
                                                                        double(i % 60000), double(i), i * 0.5, i * 0.25,
                                                                        double(i % 100)});
        return w.bytes;
    }();
    return bytes;
}

void BM_ParseDataLog_1M_x8(benchmark::State& state)
{
    const QByteArray& bytes = bigLog();
    for (auto _ : state) {
        // A fresh log in each pass makes the parser allocate its storage every time, as for a
        // first parse.
        C_ComDataLog log;
        if (CComAsipMaster::parseDataLog(bytes, &log) != 0) {
            state.SkipWithError("parse failed");
            // SkipWithError only marks the run as failed; the loop has to be left explicitly.
            break;
        }
        benchmark::DoNotOptimize(log.m_timeStamps.data());
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_ParseDataLog_1M_x8)->Unit(benchmark::kMillisecond)->Iterations(3);

// Reads every byte once without interpreting it, a floor to compare the parser's byte rate with.
void BM_SumSameBytes(benchmark::State& state)
{
    const QByteArray& bytes = bigLog();
    for (auto _ : state) {
        quint64 sum = 0;
        const char* data = bytes.constData();
        for (int i = 0; i < bytes.size(); ++i)
            sum += static_cast<quint8>(data[i]);
        benchmark::DoNotOptimize(sum);
    }
    state.SetBytesProcessed(state.iterations() * bytes.size());
}
BENCHMARK(BM_SumSameBytes)->Unit(benchmark::kMillisecond)->Iterations(3);

} // namespace
