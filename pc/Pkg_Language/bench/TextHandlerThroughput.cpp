// The text handler over three languages of 5,000 texts each with their
// error catalogues: building it (the stored language selected) against
// header-only reads of the same six files, and getText per lookup against
// a bare QHash lookup of the same keys.
#include "Source_Gui/CGuiTextHandler.h"

#include "Pkg_Description/CAppReaderGeneratorErrorCatalog.h"
#include "Pkg_Description/CAppReaderLanguageCatalog.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppSettingsKeys.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QHash>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {
// Both lookup benchmarks wrap their index at this number, and keys() and each text catalogue hold
// exactly this many entries, so every lookup is a hit.
constexpr int kTexts = 5000;
constexpr int kMessages = 500;
// Language ids in hexadecimal, as the catalogue files carry them. The middle one, 407, is the 1031
// that Setup stores, since 0x407 = 4*256 + 7 = 1031.
const char* const kLocales[] = {"409", "407", "804"};

// The list is built on the first call and then shared by reference. Callers that take it before
// their loop therefore keep the formatting of the keys out of the measured time.
QStringList& keys()
{
    static QStringList all = [] {
        QStringList made;
        for (int i = 0; i < kTexts; ++i)
            made << QStringLiteral("LABEL_KEY_%1").arg(i);
        return made;
    }();
    return all;
}

// A current folder with the catalogues and the stored language 1031, and
// the application object the handler waits for.
struct Setup
{
    // The order matters: the folder member exists before this body runs, and the current folder is
    // switched before the first relative path is used, so all files land in the temporary folder.
    Setup()
    {
        // QCoreApplication keeps a reference to argc and uses argv for as long as it lives, so
        // both are static. The name is a writable array because argv takes non-const char
        // pointers.
        static int argc = 1;
        static char name[] = "bench";
        static char* argv[] = {name, nullptr};
        // Qt allows one application object per process. If one exists already, app stays null and
        // the existing one is used.
        if (!QCoreApplication::instance())
            app = std::make_unique<QCoreApplication>(argc, argv);
        QDir::setCurrent(folder.path());
        QDir().mkpath("TextCatalogFiles");
        QDir().mkpath("GeneratorErrorCodes");
        for (const char* locale : kLocales) {
            QByteArray text = "<TextCatalog version=\"1.0\">\n  <Locale description=\"Language\" "
                              "description_original=\"Language\" short=\"XX\" value=\"" + QByteArray(locale) + "\">\n";
            for (int i = 0; i < kTexts; ++i)
                text += "    <Text text_id=\"LABEL_KEY_" + QByteArray::number(i) + "\" text_content=\"Text number " +
                        QByteArray::number(i) + "\"/>\n";
            text += "  </Locale>\n</TextCatalog>\n";
            QByteArray errors = "<GeneratorErrorCodes version=\"1.0\" locale=\"" + QByteArray(locale) +
                                "\">\n  <Generator id=\"2\"><SoftwareVersion>\n";
            // Ids run from 60000 to 60499, each with text, effect, reason and a solution of two
            // steps.
            for (int i = 0; i < kMessages; ++i)
                errors += "    <Message id=\"" + QByteArray::number(60000 + i) + "\"><Text text=\"Message\"/>"
                          "<Effect text=\"effect\"/><Reason text=\"reason\"/><Solution><Text text=\"one\"/>"
                          "<Text text=\"two\"/></Solution></Message>\n";
            errors += "  </SoftwareVersion></Generator>\n</GeneratorErrorCodes>\n";
            const QString textPath = QStringLiteral("TextCatalogFiles/TextCatalog_%1.xml").arg(locale);
            const QString errorPath = QStringLiteral("GeneratorErrorCodes/GeneratorErrorCodes_%1.xml").arg(locale);
            // The file objects end with each turn of the loop, which flushes and closes them, so
            // the catalogues are complete on disk before a benchmark reads them.
            QFile textFile(textPath);
            textFile.open(QIODevice::WriteOnly);
            textFile.write(text);
            QFile errorFile(errorPath);
            errorFile.open(QIODevice::WriteOnly);
            errorFile.write(errors);
            files << textPath << errorPath;
        }
        writeSettingsValue(AppSettings::kLocaleId, AppSettings::kGroupLanguageSettings, 1031);
    }
    std::unique_ptr<QCoreApplication> app;
    QTemporaryDir folder;
    QStringList files;
};

// One Setup serves all benchmarks. Whichever calls this first pays for writing the files, and the
// callers do so ahead of their timed loop.
Setup& setup()
{
    static Setup made;
    return made;
}

void BM_TextHandlerThreeLanguages(benchmark::State& state)
{
    setup();
    for (auto _ : state) {
        // Without this, getInstance would hand back the handler of the turn before and nothing
        // would be loaded. Taking down the previous handler is thus part of the measured time.
        CGuiTextHandler::deleteInstance();
        CGuiTextHandler* handler = CGuiTextHandler::getInstance();
        // Text 1 and the language id are checked in every turn, so that a run in which the files
        // were not found reports an error instead of a very fast load.
        if (handler->getCurrLangId() != 1031 || handler->getText("LABEL_KEY_1") != "Text number 1")
            state.SkipWithError("catalogues not loaded");
    }
    CGuiTextHandler::deleteInstance();
}

void BM_HeaderOnlyFloor(benchmark::State& state)
{
    const QStringList& files = setup().files;
    for (auto _ : state) {
        for (const QString& path : files) {
            // The paths start with either "TextCatalogFiles" or "GeneratorErrorCodes", so the
            // first four letters are enough to choose the reader.
            if (path.startsWith("Text")) {
                CAppReaderLanguageCatalog reader;
                // The mode has to be set before the create call, which does the reading. The
                // unique_ptr then frees the result within the same timed turn.
                reader.setReadHeaderOnly(true);
                std::unique_ptr<CAppStorageLangTexts> catalog(reader.createLangCatalogFromFile(path));
            } else {
                CAppReaderDevErrorCatalog reader;
                reader.setReadHeaderOnly(true);
                std::unique_ptr<CAppStorageDevErrors> catalog(reader.createDevErrorCodesFromFile(path));
            }
        }
    }
}

void BM_GetText(benchmark::State& state)
{
    setup();
    CGuiTextHandler* handler = CGuiTextHandler::getInstance();
    const QStringList& all = keys();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(handler->getText(all.at(i)));
        // Steps through the keys in order and goes from 4999 back to 0, so successive lookups do
        // not repeat one key.
        i = (i + 1) % kTexts;
    }
    CGuiTextHandler::deleteInstance();
}

void BM_BareQHashFloor(benchmark::State& state)
{
    QHash<QString, QString> texts;
    // The table is filled before timing starts and has the same keys and text pattern as the
    // catalogues, which leaves the lookup itself as the difference from BM_GetText.
    for (int i = 0; i < kTexts; ++i)
        texts.insert(keys().at(i), QStringLiteral("Text number %1").arg(i));
    const QStringList& all = keys();
    int i = 0;
    for (auto _ : state) {
        benchmark::DoNotOptimize(texts.value(all.at(i)));
        i = (i + 1) % kTexts;
    }
}
} // namespace

BENCHMARK(BM_TextHandlerThreeLanguages)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderOnlyFloor)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GetText);
BENCHMARK(BM_BareQHashFloor);
