// Reading a large generated definition into the model against a bare token
// pass over the same bytes (the floor), and the description checksum
// against qChecksum of the same bytes; each at 1, 4 and 10 MB to show the
// cost grows linearly with the size.
#include "Pkg_Description/CAppReaderVisualizationDefinition.h"
#include "Pkg_Description/CAppXmlCrcGenerator.h"

#include <QBuffer>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>

#include <benchmark/benchmark.h>

#include <map>
#include <memory>

namespace {
// One tab of the shipped kind: inputs, outputs, an enumeration, a bit field.
QByteArray tabText(int id)
{
    QByteArray tab = "    <Tab id=\"" + QByteArray::number(id) + "\" title=\"LABEL_TAB\" AccessFlagsRead=\"0x17\">\n";
    // Eight input fields with parameter ids 5100 to 5107. The ids repeat in each tab; the tab id
    // is what differs from one tab to the next.
    for (int w = 0; w < 8; ++w) {
        tab += "      <Widget type=\"inputfield\" prefColSpan=\"2\">\n"
               "        <Parameter id=\"" + QByteArray::number(5100 + w) + "\" sub-id=\"1\" datatype=\"uint16\" "
               "description=\"QR77_SPI_NOMINAL_VALUE\" min=\"0\" max=\"0xFFFF\" step=\"1\" writable=\"true\">\n"
               "          <TextSlot position=\"0\" text_id=\"LABEL_NOMINAL\"/><TextSlot position=\"1\" text_id=\"UNIT_W\"/>\n"
               "          <Enum value=\"0\" text_id=\"LABEL_OFF\"/><Enum value=\"1\" text_id=\"LABEL_ON\"/>\n"
               "        </Parameter>\n      </Widget>\n";
    }
    tab += "      <Widget type=\"valueviewbitfield\"><Parameter id=\"5105\" sub-id=\"1\" datatype=\"uint16\"><Bitfield>\n";
    for (int s = 1; s <= 4; ++s)
        tab += "        <Slot><Bit position=\"" + QByteArray::number(s) + "\" color=\"red\"/><TextSlot position=\"0\" "
               "text_id=\"LABEL_BIT\"/></Slot>\n";
    tab += "      </Bitfield></Parameter></Widget>\n    </Tab>\n";
    return tab;
}

// A stamped definition of about `megabytes` MB in a file of its own.
struct Definition
{
    // Held by pointer so that a Definition can be moved into the map; the folder and its file then
    // last as long as the map entry.
    std::unique_ptr<QTemporaryDir> folder;
    QString path;
    // The file's content after stamping; its size is the byte count behind the reported
    // throughput.
    QByteArray bytes;
};

// Returns the definition for one size, building it on first use. The benchmarks call it before
// their timed loops, so building and stamping are not measured, and benchmarks with the same
// argument share one file.
const Definition& definitionOf(int megabytes)
{
    // A std::map keeps its elements in place when others are added, so references returned earlier
    // stay valid.
    static std::map<int, Definition> made;
    auto found = made.find(megabytes);
    if (found != made.end())
        return found->second;
    Definition definition;
    definition.folder = std::make_unique<QTemporaryDir>();
    definition.path = definition.folder->filePath(QStringLiteral("VisualizationDefinition.xml"));
    QByteArray text = "<?xml version=\"1.0\"?>\n<VisualizationDefinition version=\"1.0.0\">\n"
                      "  <Generator id=\"2\" description=\"bench\">\n"
                      "  <SoftwareVersion integrationLevel=\"0-3\">\n";
    // Whole tabs are added until the limit is reached, so the text ends slightly above it: for 1
    // the loop stops at the first size of 1,048,576 bytes or more.
    for (int id = 0; text.size() < megabytes * 1024 * 1024; ++id)
        text += tabText(id);
    text += "  </SoftwareVersion>\n  </Generator>\n</VisualizationDefinition>\n";
    QFile file(definition.path);
    file.open(QIODevice::WriteOnly);
    file.write(text);
    // Closed explicitly because the next step opens the same path again; bytes still in the buffer
    // would be missing from the checksum.
    file.close();
    QString key;
    quint16 checksum = 0;
    // With this option generateCrc writes the computed authCode into the root line, which
    // BM_GenerateCrc needs to get e_rc_CrcOk.
    int options = CAppXmlCrcGenerator::kOptionWrite;
    CAppXmlCrcGenerator::generateCrc(definition.path, QStringLiteral("VisualizationDefinition"), key, checksum, options);
    // Read back from disk because stamping has changed the root line, so the generated text no
    // longer matches the file.
    QFile stamped(definition.path);
    stamped.open(QIODevice::ReadOnly);
    definition.bytes = stamped.readAll();
    return made.emplace(megabytes, std::move(definition)).first->second;
}

void BM_ReadDefinitionIntoModel(benchmark::State& state)
{
    const Definition& definition = definitionOf(int(state.range(0)));
    for (auto _ : state) {
        CAppReaderVisuDef reader;
        CAppStorageVisuDef* model = reader.createVisuDefFromFile(definition.path);
        benchmark::DoNotOptimize(model);
        // Freed inside the loop, so the measured time covers building the model and tearing it
        // down, and memory does not grow with the iterations.
        releaseDescriptionModel(model);
    }
    // Total bytes over all iterations, from which the library reports bytes per second. This makes
    // the 1, 4 and 10 MB runs comparable: a constant rate means linear cost.
    state.SetBytesProcessed(state.iterations() * definition.bytes.size());
}

void BM_TokenPassFloor(benchmark::State& state)
{
    const Definition& definition = definitionOf(int(state.range(0)));
    for (auto _ : state) {
        QFile file(definition.path);
        file.open(QIODevice::ReadOnly | QIODevice::Text);
        QXmlStreamReader reader(&file);
        int tokens = 0;
        // atEnd also becomes true after a parse error, so the loop ends on malformed input too.
        while (!reader.atEnd()) {
            reader.readNext();
            ++tokens;
        }
        benchmark::DoNotOptimize(tokens);
    }
    state.SetBytesProcessed(state.iterations() * definition.bytes.size());
}

void BM_GenerateCrc(benchmark::State& state)
{
    const Definition& definition = definitionOf(int(state.range(0)));
    for (auto _ : state) {
        QString key;
        quint16 checksum = 0;
        // No write option: the file stays as it is and each iteration does the same work.
        int options = 0;
        const int result = CAppXmlCrcGenerator::generateCrc(definition.path, QStringLiteral("VisualizationDefinition"),
                                                            key, checksum, options);
        // Guards the measurement: a file that was not stamped properly would otherwise give a time
        // for a different outcome.
        if (result != CAppXmlCrcGenerator::e_rc_CrcOk)
            state.SkipWithError("generated definition not authentic");
        benchmark::DoNotOptimize(checksum);
    }
    state.SetBytesProcessed(state.iterations() * definition.bytes.size());
}

// Opens and reads the file in each iteration as well, so the difference to BM_GenerateCrc is the
// cost of finding lines, trimming and comparing, not of file access.
void BM_QChecksumFloor(benchmark::State& state)
{
    const Definition& definition = definitionOf(int(state.range(0)));
    for (auto _ : state) {
        QFile file(definition.path);
        file.open(QIODevice::ReadOnly);
        const QByteArray bytes = file.readAll();
        // DoNotOptimize keeps the compiler from dropping a checksum whose result is not used.
        benchmark::DoNotOptimize(qChecksum(bytes.constData(), uint(bytes.size())));
    }
    state.SetBytesProcessed(state.iterations() * definition.bytes.size());
}
}

BENCHMARK(BM_ReadDefinitionIntoModel)->Arg(1)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_TokenPassFloor)->Arg(1)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_GenerateCrc)->Arg(1)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_QChecksumFloor)->Arg(1)->Arg(4)->Arg(10)->Unit(benchmark::kMillisecond);
