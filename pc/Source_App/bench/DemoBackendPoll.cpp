// One poll of a 500-parameter tab through the demo backend (every row made
// by an earlier poll), next to the same lookups in a bare
// QStandardItemModel of the same rows: each parameter's row found by its
// "id-subId" text and its nine cells read as texts.
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_App/CComDemoBackend.h"

#include "BenchApplication.h"

#include <QStandardItemModel>

#include <benchmark/benchmark.h>

#include <memory>

namespace {

// Times polling through CComDemoBackend against a linear search in a plain item model, both fed by
// the same definition list. The demo side wraps each definition in a parameter and a widget,
// passes the tab to the backend inside a version, and polls once before the timed loop. The model
// side fills its rows first and then times building the key, scanning and reading.
constexpr int kDemoBenchParameters = 500;

CComParamDefList demoBenchDefinitions()
{
    CComParamDefList definitions;
    // Ids run from 5000 to 5499 with sub-id 1, so each key is unique. Every third definition is a
    // float32, which makes 167 of the 500.
    for (int i = 0; i < kDemoBenchParameters; ++i)
        definitions.append(CComParamDef(5000 + i, 1, i % 3 == 0 ? CComVariant::float32 : CComVariant::sint32));
    return definitions;
}

void BM_DemoPoll500Parameters(benchmark::State& state)
{
    benchApplication();
    CAppStorageTab tab;
    tab.setId(0);
    for (const CComParamDef& definition : demoBenchDefinitions()) {
        auto* parameter = new CAppStorageParameter();
        parameter->definition() = definition;
        parameter->setMaxValue(1000.0);
        auto* widget = new CAppStorageWidget();
        widget->setKeyword(QStringLiteral("valueoutput"));
        widget->setParameter(parameter);
        tab.addWidget(widget);
    }
    CAppStorageSwVersion version;
    version.insertTab(&tab);
    // Declared after the tab and the version, so the backend is destroyed first, while the data it
    // was handed still exists.
    CComDemoBackend demo;
    demo.slotSetVisuData(&version);
    const CComParamDefList definitions = demoBenchDefinitions();
    CComParamValList first;
    demo.readParameterValues(definitions, &first);
    for (auto _ : state) {
        // A fresh list per iteration keeps the size check to the values of this poll.
        CComParamValList values;
        if (demo.readParameterValues(definitions, &values) != TOOL_ERROR_COM_NONE || values.size() != kDemoBenchParameters)
            state.SkipWithError("poll failed");
        benchmark::DoNotOptimize(values);
    }
}
BENCHMARK(BM_DemoPoll500Parameters)->Unit(benchmark::kMicrosecond);

void BM_Floor_BareModelLookups500(benchmark::State& state)
{
    benchApplication();
    QStandardItemModel model(0, CComDemoBackend::e_col_Count);
    const CComParamDefList definitions = demoBenchDefinitions();
    for (const CComParamDef& definition : definitions) {
        QList<QStandardItem*> cells;
        const QString key = CComDemoBackend::keyText(definition.getId(), definition.getSubId());
        // One text per column, in column order. The key has to land in e_col_IdSubId or the search
        // finds nothing, and the read loop dereferences an item in each column, where a model
        // returns null if none was set.
        for (const QString& text : {QString(), key, CComVariant::typeToString(definition.getDataType()),
                                    QStringLiteral("500"), QStringLiteral("0"), QStringLiteral("1000"),
                                    QStringLiteral("0"), QStringLiteral("0"), QString()})
            cells.append(new QStandardItem(text));
        // Inserting at the front reverses the order: definition 0 ends in row 499 and needs 500
        // comparisons, definition 499 needs one. A whole pass makes 125,250 comparisons. The model
        // takes ownership of the items.
        model.insertRow(0, cells);
    }
    for (auto _ : state) {
        int found = 0;
        for (const CComParamDef& definition : definitions) {
            const QString key = CComDemoBackend::keyText(definition.getId(), definition.getSubId());
            for (int row = 0; row < model.rowCount(); ++row) {
                if (model.item(row, CComDemoBackend::e_col_IdSubId)->data(Qt::DisplayRole).toString() != key)
                    continue;
                for (int column = 0; column < CComDemoBackend::e_col_Count; ++column)
                    benchmark::DoNotOptimize(model.item(row, column)->data(Qt::DisplayRole).toString());
                ++found;
                break;
            }
        }
        // The scan stops at the first match, so a full count means that each definition was found.
        if (found != kDemoBenchParameters)
            state.SkipWithError("lookup failed");
    }
}
BENCHMARK(BM_Floor_BareModelLookups500)->Unit(benchmark::kMicrosecond);

} // namespace
