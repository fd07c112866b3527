// The static message and event tabs: an unchanged 50-message pending list
// as every device-status poll brings it, against the whole-list comparison
// alone; rebuilding the table of 1,000 messages and of 10,000 events,
// against filling a bare QStandardItemModel with the same rows.
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticEventLog.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticPendingMessages.h"
#include "fakes/TabFakeMessageManagement.h"

#include <QApplication>
#include <QStandardItemModel>

#include <benchmark/benchmark.h>

namespace {

QApplication& staticBenchApplication()
{
    // QApplication refers to argc and argv as long as it lives, so they must not be locals of a
    // single call.
    static int argc = 1;
    static char name[] = "bench";
    static char* argv[] = {name, nullptr};
    static QApplication* app = new QApplication(argc, argv);
    return *app;
}

// The list depends on the count alone: two calls with 50 give equal lists in separate objects,
// which the unchanged-list benchmarks rely on. The second argument repeats after 40 messages, the
// third grows by one each time.
CComMessageList staticBenchMessages(int count)
{
    CComMessageList list;
    for (int i = 0; i < count; ++i)
        list.addMessage(tabFakeMessage(1 + i % 3, 61000 + i % 40, quint64(1000 + i), i % 8, i));
    return list;
}

// As with the messages, equal counts give equal lists. The first argument cycles through 60 values
// from 30000, the third through eight.
CComEventList staticBenchEvents(int count)
{
    CComEventList list;
    for (int i = 0; i < count; ++i)
        list.addEvent(tabFakeEvent(quint32(30000 + i % 60), quint64(1000 + i), quint32(i % 8), quint32(i)));
    return list;
}

void BM_UnchangedPendingList50(benchmark::State& state)
{
    staticBenchApplication();
    C_UiTabStaticPendingMessages tab;
    const CComMessageList list = staticBenchMessages(50);
    tab.slotShowMessages(list);
    // The count is taken after the first fill, so the counter below shows only builds caused by
    // the repeated lists; 0 means that no equal list rebuilt the table.
    const int builds = tab.buildCount();
    // A new list is made in each pass, as a poll would bring it, so it equals the shown one by
    // content and is not the same object.
    for (auto _ : state)
        tab.slotShowMessages(staticBenchMessages(50));
    state.counters["rebuilds"] = tab.buildCount() - builds;
}
BENCHMARK(BM_UnchangedPendingList50)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Floor_CompareList50(benchmark::State& state)
{
    staticBenchApplication();
    const CComMessageList shown = staticBenchMessages(50);
    // The list is made inside the loop here too, so both benchmarks carry the same cost and their
    // difference is the tab's own work.
    for (auto _ : state)
        benchmark::DoNotOptimize(CGuiAbstractTabStaticMessage::sameMessageList(staticBenchMessages(50), shown));
}
BENCHMARK(BM_Floor_CompareList50)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_RebuildMessages1000(benchmark::State& state)
{
    staticBenchApplication();
    C_UiTabStaticPendingMessages tab;
    tab.show();
    const CComMessageList list = staticBenchMessages(1000);
    // This fill comes before the timing, so the first measured pass also starts from a full table.
    tab.slotShowMessages(list);
    for (auto _ : state) {
        // The empty list has to come between, since a list equal to the shown one would count as
        // unchanged. A pass therefore times one clearing and one filling.
        tab.slotShowMessages(CComMessageList());
        tab.slotShowMessages(list);
    }
}
BENCHMARK(BM_RebuildMessages1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor_BareModelMessages1000(benchmark::State& state)
{
    staticBenchApplication();
    const CComMessageList list = staticBenchMessages(1000);
    // Six columns, matching the six items appended per message below.
    QStandardItemModel model(0, 6);
    for (auto _ : state) {
        // The model owns its items, so removing the rows deletes those of the pass before. On the
        // first pass there are none to remove.
        model.removeRows(0, model.rowCount());
        for (int i = 0; i < list.count(); ++i) {
            const CComMessage message = list.getMessage(unsigned(i));
            model.appendRow({new QStandardItem(message.getTimeStampText()),
                             new QStandardItem(QString::number(message.getMessageId())), new QStandardItem(),
                             new QStandardItem(CGuiAbstractTabStaticMessage::messageDescription(message)),
                             new QStandardItem(QString::number(message.getModuleId())),
                             new QStandardItem(QString::number(message.getAdditionalInfo()))});
        }
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_Floor_BareModelMessages1000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_RebuildEvents10000(benchmark::State& state)
{
    staticBenchApplication();
    C_UiTabStaticEventLog tab;
    tab.show();
    const CComEventList list = staticBenchEvents(10000);
    // One fill before the measured ones: the first time-stamp texts of a
    // run pay for the time zone's set-up.
    tab.slotShowEvents(list);
    // The same list is handed over again with no clearing between, unlike in the message
    // benchmark.
    for (auto _ : state)
        tab.slotShowEvents(list);
}
BENCHMARK(BM_RebuildEvents10000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor_BareModelEvents10000(benchmark::State& state)
{
    staticBenchApplication();
    const CComEventList list = staticBenchEvents(10000);
    // Five columns, one for each item of an event row.
    QStandardItemModel model(0, 5);
    for (auto _ : state) {
        model.removeRows(0, model.rowCount());
        for (int i = 0; i < list.count(); ++i) {
            const CComEvent event = list.getEvent(i);
            model.appendRow({new QStandardItem(event.getTimeStampText()),
                             new QStandardItem(QString::number(event.getEventId())),
                             new QStandardItem(C_UiTabStaticEventLog::eventDescription(event)),
                             new QStandardItem(QString::number(event.getModuleId())),
                             new QStandardItem(QString::number(event.getFunctionId()))});
        }
        // Using the row count keeps the filling from being optimised away.
        benchmark::DoNotOptimize(model.rowCount());
    }
}
BENCHMARK(BM_Floor_BareModelEvents10000)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
