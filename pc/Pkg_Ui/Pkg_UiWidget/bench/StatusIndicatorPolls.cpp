// The status indicator (the bit field's LED view of twelve bits) handed
// 1,000 polls of an unchanged status word, against 1,000 polls that change
// every bit, in one run; the LED pictures loaded are counted (none for the
// unchanged word) and the cost of one poll is kept beside them.
#include "Pkg_Ui/Pkg_UiWidget/CGuiStatusIndicator.h"
#include "Source_Gui/GuiResources.h"
#include "WidgetBenchApplication.h"


#include <benchmark/benchmark.h>

#include <memory>
#include <vector>

namespace {
constexpr int kPolls = 1000;
constexpr int kStatusBits = 12;

// A status word of twelve coloured bits, as the definition gives it.
struct PollBenchStatus {
    PollBenchStatus()
    {
        guiInitResources();
        parameter.setId(5115);
        parameter.setSubId(1);
        parameter.setDataType(CComVariant::uint16);
        QList<CAppStorageSlotPtr> slotList;
        const char* const colours[] = {"red", "orange", "green", "yellow", "blue", "white"};
        for (int i = 0; i < kStatusBits; ++i) {
            bits.push_back(std::make_unique<CAppStorageBit>());
            bits.back()->setPosition(i + 1);
            bits.back()->setColor(QString::fromLatin1(colours[i % 6]));
            CAppStorageSlotPtr slot(new CAppStorageSlot());
            slot->setBit(bits.back().get());
            slotList.append(slot);
        }
        parameter.setSlots(slotList);
    }
    CAppStorageParameter parameter;
    std::vector<std::unique_ptr<CAppStorageBit>> bits;
};

CAppParamVal pollRecord(quint32 word)
{
    return CAppParamVal(CComParamVal(5115, 1, CComVariant(word, CComVariant::uint16), 0));
}

void runPolls(benchmark::State& state, bool everyBit)
{
    widgetBenchApplication();
    static PollBenchStatus status;
    CGuiStatusIndicator indicator;
    indicator.initialize(&status.parameter);
    const CAppParamVal first = pollRecord(0x0A5Au);
    const CAppParamVal inverted = pollRecord(0x05A5u);
    indicator.slotShowParameterValue(first);
    const quint64 loadsBefore = C_UiWidgetModuleBitField_Gui::ledPictureLoadCount();
    quint64 polls = 0;
    for (auto _ : state) {
        for (int i = 0; i < kPolls; ++i)
            indicator.slotShowParameterValue(everyBit && (i % 2 == 0) ? inverted : first);
        polls += kPolls;
        benchmark::DoNotOptimize(indicator.lastValue());
    }
    const double loads = double(C_UiWidgetModuleBitField_Gui::ledPictureLoadCount() - loadsBefore);
    state.counters["led_loads_per_1000_polls"] = polls ? loads * kPolls / double(polls) : 0.0;
}

void BM_StatusPollsUnchanged1000(benchmark::State& state) { runPolls(state, false); }
BENCHMARK(BM_StatusPollsUnchanged1000)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StatusPollsEveryBitChanging1000(benchmark::State& state) { runPolls(state, true); }
BENCHMARK(BM_StatusPollsEveryBitChanging1000)->Unit(benchmark::kMicrosecond)->UseRealTime();
} // namespace
