// The fingerprint check at scale: comparing 5,000 parameters of one set,
// against a bare loop that turns the same values into their texts and
// compares them; filling a 5,000-line master template, against one
// regular-expression pass over the same text.
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/FingerprintMasterFile.h"
#include "Source_App/CAppParameterComparison.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/CComVariant.h"

#include <QApplication>
#include <QRegularExpression>
#include <QStandardItem>

#include <benchmark/benchmark.h>

namespace {

// Both halves of the bench use this count: the parameter lists and the template lines run over ids
// 1000 to 5999, so a filled line finds its value in the list. The number also stands in the
// benchmark names, so change them together.
constexpr int kParameters = 5000;

// The application is made on the first call and is never deleted, so no destructor runs at process
// exit. QApplication keeps a reference to argc and uses argv for its whole life, which is why both
// are static.
QApplication& fingerprintBenchApplication()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// 5,000 values of mixed types; every hundredth differs on the device.
CComParamValList fingerprintBenchList(bool device)
{
    CComParamValList list;
    for (int i = 0; i < kParameters; ++i) {
        // The bool adds 1 on the device at i = 0, 100, 200 and so on, 50 values in all. At i = 100
        // the master holds uint32 100 and the device 101; at i = 300 the float goes from 42.857 to
        // 43.000, so the change also shows in a text of three decimals.
        const quint32 number = quint32(i) + (device && i % 100 == 0 ? 1 : 0);
        const CComVariant value = i % 3 == 0   ? CComVariant(double(number) / 7.0, CComVariant::float32)
                                  : i % 3 == 1 ? CComVariant(number, CComVariant::uint32)
                                               : CComVariant(qint32(number) - 2500, CComVariant::sint32);
        list.append(CComParamVal(1000 + i, 1, value, 0, QStringLiteral("parameter %1").arg(i)));
    }
    return list;
}

void BM_CompareFingerprint5000(benchmark::State& state)
{
    fingerprintBenchApplication();
    const CComParamValList master = fingerprintBenchList(false);
    const CComParamValList device = fingerprintBenchList(true);
    int rows = 0;
    for (auto _ : state) {
        // The result's rows hold heap items that the caller has to delete, so each pass frees
        // them; otherwise memory would grow with every iteration. That clean-up is part of the
        // measured time.
        const QList<S_CompareResultRow> result = CAppParameterComparison::getInstance()->compare(&master, device);
        rows = result.size();
        for (const S_CompareResultRow& row : result)
            qDeleteAll(row.items());
    }
    state.counters["rows"] = rows;
}
BENCHMARK(BM_CompareFingerprint5000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Floor_CompareTexts5000(benchmark::State& state)
{
    fingerprintBenchApplication();
    const CComParamValList master = fingerprintBenchList(false);
    const CComParamValList device = fingerprintBenchList(true);
    for (auto _ : state) {
        int differing = 0;
        // Pairing by index is enough because both lists are built in the same order, so the floor
        // pays for no search by id.
        for (int i = 0; i < master.size(); ++i)
            differing += CComVariant::toString(master.at(i).getValue(), 10, 1.0, 'f', 3) !=
                         CComVariant::toString(device.at(i).getValue(), 10, 1.0, 'f', 3);
        // Without this the compiler could drop the whole comparison, as its result is not used.
        benchmark::DoNotOptimize(differing);
    }
}
BENCHMARK(BM_Floor_CompareTexts5000)->Unit(benchmark::kMicrosecond)->UseRealTime();

QByteArray fingerprintBenchTemplate()
{
    QByteArray text = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!-- $${FILE_INFO_X} -->\n"
                      "<VisualizationDefinition version=\"1.0.0\">\n  <!--<VisuDef authCode=\"0\">-->\n";
    // arg() replaces every %1 at once, so i = 0 gives id 1000, description p1000 and the
    // placeholder PARAM_VALUE_1000_1.
    for (int i = 0; i < kParameters; ++i)
        text += QStringLiteral("      <Parameter datatype=\"uint32\" id=\"%1\" sub-id=\"1\" description=\"p%1\" "
                               "Value=\"$${PARAM_VALUE_%1_1}\"/>\n")
                    .arg(1000 + i)
                    .toUtf8();
    return text + "  <!--</VisuDef>-->\n</VisualizationDefinition>\n";
}

void BM_FillTemplate5000(benchmark::State& state)
{
    const QByteArray text = fingerprintBenchTemplate();
    // The table is made once outside the loop, so only the filling is timed.
    const FingerprintPlaceholderTable table =
        fingerprintPlaceholders(FingerprintIdentity(), fingerprintBenchList(true), CComParamValList());
    QByteArray filled;
    QString error;
    for (auto _ : state)
        benchmark::DoNotOptimize(fingerprintFillTemplate(text, table, QDate(2024, 3, 5), &filled, &error));
    state.counters["bytes"] = filled.size();
}
BENCHMARK(BM_FillTemplate5000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Floor_OneRegexPass5000(benchmark::State& state)
{
    const QString text = QString::fromUtf8(fingerprintBenchTemplate());
    const QRegularExpression pattern(QStringLiteral("\\$\\$\\{([^}]+)\\}"));
    for (auto _ : state) {
        // A pass finds 5,001 placeholders: one per parameter and the one in the head comment.
        int matches = 0;
        QRegularExpressionMatchIterator it = pattern.globalMatch(text);
        while (it.hasNext()) {
            it.next();
            ++matches;
        }
        benchmark::DoNotOptimize(matches);
    }
}
BENCHMARK(BM_Floor_OneRegexPass5000)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
