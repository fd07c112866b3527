// A binary recipe of 4,000 entries converted to CSV by the recipe
// translator on the GUI thread (Convert pressed: the file handler's read and
// write and the LED), against convRcpBinToCsv of libgpf.so alone on the same
// file, in one run.
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetRcpTranslator.h"
#include "RecipeTranslatorFiles.h"
#include "WidgetBenchApplication.h"

#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <dlfcn.h>

namespace {
constexpr int kEntries = 4000;

struct BenchRecipe {
    // Writes the recipe once, before either timed loop starts, so generating it is not measured.
    BenchRecipe()
    {
        source = dir.filePath(QStringLiteral("recipe4000.rcp"));
        rcptest::writeBytes(source, rcptest::recipeOf(kEntries).bytes());
    }
    QTemporaryDir dir;
    QString source;
};

BenchRecipe& benchRecipe()
{
    // Shared by both benchmarks, so they convert the same bytes; the temporary folder lasts as
    // long as this static object.
    static BenchRecipe recipe;
    return recipe;
}

void BM_RecipeTranslatorBinToCsv4000(benchmark::State& state)
{
    // Qt needs the application object before the translator's widgets are made.
    widgetBenchApplication();
    BenchRecipe& recipe = benchRecipe();
    auto translator = rcptest::makeTranslator(AppWidgetType::e_wt_rcpToCsvTranslator);
    translator->sourceEdit()->setText(recipe.source);
    translator->destinationEdit()->setText(recipe.dir.filePath(QStringLiteral("widget.csv")));
    for (auto _ : state) {
        translator->convertButton()->click();
        // The state is read straight after the click, so this check relies on the conversion
        // having ended when click() returns.
        if (!translator->getConvState()) {
            state.SkipWithError("the conversion failed");
            break;
        }
    }
}
BENCHMARK(BM_RecipeTranslatorBinToCsv4000)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Floor_GpfConvRcpBinToCsv4000(benchmark::State& state)
{
    BenchRecipe& recipe = benchRecipe();
    // RTLD_NOW resolves the library's symbols at load, which keeps lazy binding out of the timed
    // loop.
    void* library = dlopen(GPF_LIBRARY_FILE, RTLD_NOW | RTLD_LOCAL);
    using Convert = std::int32_t (*)(const char*, const char*);
    // dlsym knows no signature, so Convert must match the library's function by hand.
    auto* convert = library ? reinterpret_cast<Convert>(dlsym(library, "convRcpBinToCsv")) : nullptr;
    if (!convert) {
        state.SkipWithError("libgpf.so not loaded");
        return;
    }
    // Named arrays keep the encoded paths alive, since the loop passes only their raw pointers.
    const QByteArray source = QFile::encodeName(recipe.source);
    const QByteArray destination = QFile::encodeName(recipe.dir.filePath(QStringLiteral("library.csv")));
    for (auto _ : state) {
        if (convert(source.constData(), destination.constData()) != 0) {
            // SkipWithError does not leave the loop by itself, hence the break.
            state.SkipWithError("the conversion failed");
            break;
        }
    }
    // Unloaded only after the loop, because convert points into the library.
    dlclose(library);
}
BENCHMARK(BM_Floor_GpfConvRcpBinToCsv4000)->Unit(benchmark::kMillisecond)->UseRealTime();
} // namespace
