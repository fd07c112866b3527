// 3,000 widgets of a tab built through the widget factory (headlines,
// empty cells and lines, error cells with their parameter copies, input
// fields, command, time-sync, toggle and single-bit buttons, bit fields of
// two bits in their three kinds and drop-down lists of three entries), each
// placed in one container and freed with it, against the same count of bare
// rows of a label and a line edit in a layout.
#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetCreator.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "testsupport/TestTextCatalog.h"
#include "WidgetBenchApplication.h"

#include <QDir>
#include <QHBoxLayout>
#include <QLabel>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QVBoxLayout>

#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {
constexpr int kWidgets = 3000;

// The tab's entries, made once: a mix of the kinds the factory builds.
struct BenchTab {
    BenchTab()
    {
        // The title's catalogue is written into a folder of the run's own.
        QDir::setCurrent(folder.path());
        testTextsSet(QStringLiteral("LABEL_BENCH_TITLE"), QStringLiteral("Settings"));
        title.setPosition(0);
        title.setTextId(QStringLiteral("LABEL_BENCH_TITLE"));
        const char* const keywords[] = {"headline",       "empty",          "emptyline",         "nosuchwidget",
                                        "inputfield",     "pushbutton",     "bitbutton",         "timesyncbutton",
                                        "togglebutton",   "valueviewbitfield", "binaryswitches", "checkboxfield",
                                        "dropdownlist"};
        const int kinds = int(sizeof keywords / sizeof keywords[0]);
        CAppStorageBitPtr bit(new CAppStorageBit());
        bit->setPosition(3);
        QList<CAppStorageSlotPtr> slotList;
        for (int b = 0; b < 2; ++b) {
            bits[b].setPosition(b + 1);
            CAppStorageSlotPtr slot(new CAppStorageSlot());
            slot->setBit(&bits[b]);
            slot->setTextSlot(&title);
            slotList.append(slot);
        }
        for (int i = 0; i < kWidgets; ++i) {
            auto entry = std::make_unique<CAppStorageWidget>();
            const QString keyword = QString::fromLatin1(keywords[i % kinds]);
            entry->setKeyword(keyword);
            entry->setTextSlot(&title);
            entry->setPrefColSpan(1 + i % 3);
            auto* parameter = new CAppStorageParameter();
            parameter->setId(5000 + i);
            parameter->setDataType(CComVariant::uint16);
            parameter->setDescription(QStringLiteral("parameter %1").arg(i));
            parameter->setBit(bit); // the single-bit button's bit
            if (keyword == QLatin1String("valueviewbitfield") || keyword == QLatin1String("binaryswitches") ||
                keyword == QLatin1String("checkboxfield"))
                parameter->setSlots(slotList);
            if (keyword == QLatin1String("dropdownlist")) {
                for (int value : {0, 1, 2}) {
                    parameter->enumOrder().append(value);
                    parameter->enumTexts().insert(value, QStringLiteral("LABEL_BENCH_TITLE"));
                }
            }
            entry->setParameter(parameter);
            entries.push_back(std::move(entry));
        }
    }
    QTemporaryDir folder;
    CAppStorageTextSlot title;
    CAppStorageBit bits[2];
    std::vector<std::unique_ptr<CAppStorageWidget>> entries;
};

void BM_FactoryWidgets3000(benchmark::State& state)
{
    widgetBenchApplication();
    static BenchTab tab;
    const quint64 refills = CGuiAbstractWidget::debugComboRefillCount();
    for (auto _ : state) {
        QWidget container;
        auto* layout = new QVBoxLayout(&container);
        for (const auto& entry : tab.entries) {
            CGuiAbstractWidget* widget = CGuiWidgetCreator::createWidget(entry.get());
            layout->addWidget(widget);
        }
        benchmark::DoNotOptimize(container.children().size());
    }
    state.counters["debug_combo_refills"] = double(CGuiAbstractWidget::debugComboRefillCount() - refills);
}
BENCHMARK(BM_FactoryWidgets3000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor_LabelLineEditRows3000(benchmark::State& state)
{
    widgetBenchApplication();
    for (auto _ : state) {
        QWidget container;
        auto* layout = new QVBoxLayout(&container);
        for (int i = 0; i < kWidgets; ++i) {
            auto* row = new QWidget();
            auto* rowLayout = new QHBoxLayout(row);
            rowLayout->addWidget(new QLabel(QStringLiteral("parameter %1").arg(i), row));
            rowLayout->addWidget(new QLineEdit(row));
            layout->addWidget(row);
        }
        benchmark::DoNotOptimize(container.children().size());
    }
}
BENCHMARK(BM_Floor_LabelLineEditRows3000)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
