// A generated tab of 300 parameter widgets built through the tab creator
// and page builder (rows, empty cells, request lists, wiring) against the
// same 300 widgets made by the widget factory into one plain layout; and a
// 300-entry answer of the poll handed to the tab's widgets (every 500 ms
// for the shown tab) against a bare loop over the same list.
#include "Pkg_Ui/Pkg_UiTab/C_UiTabCreator.h"
#include "Pkg_Ui/Pkg_UiTab/C_UiTabPageBuilder.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabDynamic/C_UiTabDynamic.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"
#include "Source_App/CAppStorageVisuDef.h"

#include <QApplication>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>

namespace {
constexpr int kBenchWidgets = 300;

// Kept to the end of the process: Qt's thread storage outlives static
// destructors.
QApplication& tabBenchApplication()
{
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// A tab record of polled displays and inputs with mixed widths and limit
// changes, made once.
CAppStorageTab& benchRecord()
{
    static CAppStorageTab* record = [] {
        auto* tab = new CAppStorageTab();
        tab->setId(42);
        tab->setTitle(QStringLiteral("##!!Bench"));
        const char* const keywords[] = {"valueoutput", "inputfield", "bargraph", "textoutput", "enumoutput"};
        const char* const limits[] = {"", "cyclicupperlower", "upper", "", "lower"};
        for (int i = 0; i < kBenchWidgets; ++i) {
            auto* widget = new CAppStorageWidget();
            widget->setKeyword(QString::fromLatin1(keywords[i % 5]));
            widget->setPrefColSpan(1 + i % 2);
            auto* parameter = new CAppStorageParameter();
            parameter->setId(5000 + i);
            parameter->setSubId(1);
            parameter->setDataType(CComVariant::uint16);
            parameter->setDescription(QStringLiteral("parameter %1").arg(i));
            parameter->setDynamicLimitChange(QString::fromLatin1(limits[i % 5]));
            parameter->setWritable(true);
            widget->setParameter(parameter);
            tab->addWidget(widget);
        }
        return tab;
    }();
    return *record;
}

void BM_BuildTab300Widgets(benchmark::State& state)
{
    tabBenchApplication();
    CAppStorageTab& record = benchRecord();
    C_UiTabCreator creator;
    C_UiTabPageBuilder builder;
    for (auto _ : state) {
        std::unique_ptr<QObject> tab(creator.createTab(&builder, &record));
        benchmark::DoNotOptimize(tab.get());
    }
}
BENCHMARK(BM_BuildTab300Widgets)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor_FactoryWidgets300(benchmark::State& state)
{
    tabBenchApplication();
    CAppStorageTab& record = benchRecord();
    for (auto _ : state) {
        QWidget container;
        auto* layout = new QVBoxLayout(&container);
        for (int i = 0; i < record.getWidgetCount(); ++i)
            layout->addWidget(CGuiWidgetCreator::createWidget(record.getWidget(i)));
        benchmark::DoNotOptimize(container.children().size());
    }
}
BENCHMARK(BM_Floor_FactoryWidgets300)->Unit(benchmark::kMillisecond)->UseRealTime();

// The tab's values list as the poll answers it: every entry with a value.
CAppParamValList benchAnswer(C_UiTabDynamic& tab)
{
    CAppParamValList answer = tab.getRequestList();
    for (int i = 0; i < answer.count(); ++i)
        answer.paramValAt(i).setValue(CComVariant(qint32(i), CComVariant::uint16));
    return answer;
}

void BM_HandAnswer300ToWidgets(benchmark::State& state)
{
    tabBenchApplication();
    C_UiTabCreator creator;
    C_UiTabPageBuilder builder;
    std::unique_ptr<QObject> built(creator.createTab(&builder, &benchRecord()));
    auto* tab = qobject_cast<C_UiTabDynamic*>(built.get());
    const CAppParamValList answer = benchAnswer(*tab);
    for (auto _ : state)
        tab->processParameterInformation(answer);
    state.counters["entries"] = answer.count();
}
BENCHMARK(BM_HandAnswer300ToWidgets)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Floor_LoopOverAnswer300(benchmark::State& state)
{
    tabBenchApplication();
    C_UiTabCreator creator;
    C_UiTabPageBuilder builder;
    std::unique_ptr<QObject> built(creator.createTab(&builder, &benchRecord()));
    const CAppParamValList answer = benchAnswer(*qobject_cast<C_UiTabDynamic*>(built.get()));
    for (auto _ : state) {
        double sum = 0.0;
        for (int i = 0; i < answer.count(); ++i) {
            const CAppParamVal& entry = answer.getParamVal(i);
            sum += entry.getWidgetIndex() + entry.getValue().toFloat64();
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_Floor_LoopOverAnswer300)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
