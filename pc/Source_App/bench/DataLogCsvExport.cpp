// The CSV export of a data log of 1,000,000 rows x 8 channels (nanosecond
// stamps, a scale factor on every channel), next to a plain QFile write of
// the same bytes in 1 MB pieces; both report bytes per second.
#include "Source_App/CAppDataToCsvAdapter.h"

#include "BenchApplication.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <cmath>

namespace {

// Puts one generated log on disk as CSV through the adapter, then writes the same bytes raw for
// comparison. Both benchmarks share the static log from csvBenchLog and the factors from
// csvBenchFactors. The log is built on the first call, ahead of the timed loops, so its cost stays
// out of the figures. The second benchmark runs the export once untimed and reads the file back to
// get its content.
constexpr int kCsvBenchRows = 1000000;
constexpr int kCsvBenchChannels = 8;

const C_ComDataLog& csvBenchLog()
{
    static const C_ComDataLog log = [] {
        C_ComDataLog l;
        l.m_timeStamps.reserve(kCsvBenchRows);
        // The LL suffix is needed because the offset outgrows an int: row 999,999 lies
        // 99,999,900,000 ns after the first.
        for (int i = 0; i < kCsvBenchRows; ++i)
            l.m_timeStamps.append(1700000000000000000LL + 100000LL * i);
        for (int c = 0; c < kCsvBenchChannels; ++c) {
            C_ComDataLogChannel channel(CComParamDef(1000 + c, 1, CComVariant::float32));
            channel.m_samples.reserve(kCsvBenchRows);
            // Rounding before the division by 8 leaves multiples of 0.125, which a float holds
            // exactly. Channel 0 at i = 977 gives 841.47, rounded to 841, stored as 105.125.
            for (int i = 0; i < kCsvBenchRows; ++i)
                channel.m_samples.append(std::round(1000.0 * (c + 1) * std::sin(i / 977.0)) / 8.0);
            l.m_channels.append(channel);
        }
        return l;
    }();
    return log;
}

QSharedPointer<const CAppComDataLogToCsvInfo::ScaleFactorMap> csvBenchFactors()
{
    auto factors = QSharedPointer<CAppComDataLogToCsvInfo::ScaleFactorMap>::create();
    // The keys must equal the id and sub-id of the channels in csvBenchLog. The factors run from
    // 0.5 to 7.5 and none is 1.
    for (int c = 0; c < kCsvBenchChannels; ++c)
        factors->insert(qMakePair(qint32(1000 + c), quint32(1)), 0.5 + c);
    return factors;
}

void BM_CsvExportDataLog1Mx8(benchmark::State& state)
{
    benchApplication();
    const C_ComDataLog& log = csvBenchLog();
    QTemporaryDir folder;
    const CAppComDataLogToCsvInfo info(QFileInfo(folder.filePath("log.csv")), csvBenchFactors(), true);
    qint64 bytes = 0;
    for (auto _ : state) {
        if (!CAppDataToCsvAdapter::writeDataLog(&info, &log))
            state.SkipWithError("export failed");
        bytes += QFileInfo(folder.filePath("log.csv")).size();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_CsvExportDataLog1Mx8)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

void BM_Floor_QFileWriteOfTheCsvBytes(benchmark::State& state)
{
    benchApplication();
    QTemporaryDir folder;
    const CAppComDataLogToCsvInfo info(QFileInfo(folder.filePath("log.csv")), csvBenchFactors(), true);
    CAppDataToCsvAdapter::writeDataLog(&info, &csvBenchLog());
    QFile made(folder.filePath("log.csv"));
    made.open(QIODevice::ReadOnly);
    const QByteArray content = made.readAll();
    made.close();
    qint64 bytes = 0;
    for (auto _ : state) {
        QFile file(folder.filePath("plain.csv"));
        file.open(QIODevice::WriteOnly | QIODevice::Truncate);
        // The last piece is cut to what is left: 2,500,000 bytes would go out as 1,048,576,
        // 1,048,576 and 402,848.
        for (int at = 0; at < content.size(); at += 1 << 20)
            file.write(content.constData() + at, std::min(1 << 20, content.size() - at));
        file.close();
        bytes += content.size();
    }
    state.SetBytesProcessed(bytes);
}
BENCHMARK(BM_Floor_QFileWriteOfTheCsvBytes)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(3);

} // namespace
