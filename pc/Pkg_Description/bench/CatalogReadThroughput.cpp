// Reading three language catalogues of 5,000 texts each and their error
// catalogues in full, against header-only reads of the same files (the
// floor: what it costs to learn every file's language).
#include "Pkg_Description/CAppReaderGeneratorErrorCatalog.h"
#include "Pkg_Description/CAppReaderLanguageCatalog.h"

#include <QFile>
#include <QStringList>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <memory>

namespace {
// A full read must return exactly this many texts: the generated ids run from LABEL_KEY_0 to
// LABEL_KEY_4999 without repeats, so a lost text shows in the count.
constexpr int kTexts = 5000;
constexpr int kMessages = 500;
// Hexadecimal locale values as they stand in the files; 409, for example, is 1033.
const char* const kLocales[] = {"409", "407", "804"};

struct CatalogFiles
{
    QTemporaryDir folder;
    QStringList texts;
    QStringList errors;
};

// Builds the files on the first call and hands out the same set afterwards. readAll calls it ahead
// of its timed loop, so generating and writing them is not measured.
const CatalogFiles& catalogFiles()
{
    // Lives until the program ends; the temporary folder is then removed with its files.
    static const std::unique_ptr<CatalogFiles> files = [] {
        auto made = std::make_unique<CatalogFiles>();
        for (const char* locale : kLocales) {
            QByteArray text = "<TextCatalog version=\"1.0\">\n  <Locale description=\"Language\" "
                              "description_original=\"Language\" short=\"XX\" value=\"" + QByteArray(locale) + "\">\n";
            // The doubled backslash puts a backslash and the letter n into the file, not a line
            // break, so a full read has an escape to convert in each text.
            for (int i = 0; i < kTexts; ++i)
                text += "    <Text text_id=\"LABEL_KEY_" + QByteArray::number(i) + "\" text_content=\"Text number " +
                        QByteArray::number(i) + "\\nsecond line\"/>\n";
            text += "  </Locale>\n</TextCatalog>\n";
            QByteArray errors = "<GeneratorErrorCodes version=\"1.0\" locale=\"" + QByteArray(locale) +
                                "\">\n  <Generator id=\"2\"><SoftwareVersion>\n";
            for (int i = 0; i < kMessages; ++i)
                errors += "    <Message id=\"" + QByteArray::number(60000 + i) + "\"><Text text=\"Message\"/>"
                          "<Effect text=\"effect\"/><Reason text=\"reason\"/><Solution><Text text=\"one\"/>"
                          "<Text text=\"two\"/></Solution></Message>\n";
            errors += "  </SoftwareVersion></Generator>\n</GeneratorErrorCodes>\n";
            const QString textPath = made->folder.filePath(QStringLiteral("TextCatalog_%1.xml").arg(locale));
            const QString errorPath = made->folder.filePath(QStringLiteral("GeneratorErrorCodes_%1.xml").arg(locale));
            // Both QFile objects go out of scope at the end of this pass, which flushes and closes
            // them before a reader opens the paths.
            QFile textFile(textPath);
            textFile.open(QIODevice::WriteOnly);
            textFile.write(text);
            QFile errorFile(errorPath);
            errorFile.open(QIODevice::WriteOnly);
            errorFile.write(errors);
            made->texts.append(textPath);
            made->errors.append(errorPath);
        }
        return made;
    }();
    return *files;
}

// Shared body, so the two benchmarks differ in the flag alone. Readers and catalogues are created
// and freed inside the timed loop, and that cost is part of both results.
void readAll(benchmark::State& state, bool headerOnly)
{
    const CatalogFiles& files = catalogFiles();
    for (auto _ : state) {
        for (const QString& path : files.texts) {
            CAppReaderLanguageCatalog reader;
            reader.setReadHeaderOnly(headerOnly);
            std::unique_ptr<CAppStorageLangTexts> catalog(reader.createLangCatalogFromFile(path));
            // A header-only read brings no texts, so the count is compared for full reads alone; a
            // null catalogue is an error in both modes.
            if (!catalog || (!headerOnly && catalog->m_texts.size() != kTexts))
                state.SkipWithError("language catalogue not read");
        }
        for (const QString& path : files.errors) {
            CAppReaderDevErrorCatalog reader;
            reader.setReadHeaderOnly(headerOnly);
            std::unique_ptr<CAppStorageDevErrors> catalog(reader.createDevErrorCodesFromFile(path));
            if (!catalog)
                state.SkipWithError("error catalogue not read");
        }
    }
}

void BM_ReadThreeLanguagesInFull(benchmark::State& state) { readAll(state, false); }
void BM_HeaderOnlyFloor(benchmark::State& state) { readAll(state, true); }
}

BENCHMARK(BM_ReadThreeLanguagesInFull)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_HeaderOnlyFloor)->Unit(benchmark::kMillisecond);
