// The file work of a parameter configuration of 1,000 values: the saved
// document written, checked against the shipped schema and read back into
// typed values (the whole load but the device), next to the same XML
// written and read with a bare QXmlStreamWriter and QXmlStreamReader
// (attributes as prepared texts, no types, no schema); and the file work
// without the schema check, to show its share.
#include "Source_App/CAppParameterConfigurationHandling.h"
#include "Source_Com/CComDeviceIdentification.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include "BenchApplication.h"

#include <QCoreApplication>
#include <QFile>
#include <QTemporaryDir>
#include <QXmlStreamReader>
#include <QXmlStreamWriter>

#include <benchmark/benchmark.h>

#include <vector>

namespace {

constexpr int kCfgBenchValues = 1000;

// Mixes three value types in turn, so that reading and writing cover each of them: i = 0 gives
// uint32 1000, i = 1 gives sint16 -1, i = 2 gives float32 of about 0.536. The lowest signed value
// is about -1000, well within 16 bits. The ids run from 500 to 1499 without a repeat, the sub-ids
// from 1 to 4.
CComParamValList cfgBenchValues()
{
    CComParamValList values;
    for (int i = 0; i < kCfgBenchValues; ++i) {
        const CComVariant value = i % 3 == 0   ? CComVariant(quint32(1000 + i), CComVariant::uint32)
                                  : i % 3 == 1 ? CComVariant(qint32(-i), CComVariant::sint16)
                                               : CComVariant(0.25 + i / 7.0, CComVariant::float32);
        values.append(CComParamVal(500 + i, 1 + i % 4, value, 0, QString()));
    }
    return values;
}

// The same type and level that the bare benchmark writes as its attributes "2" and "3". One device
// serves both for writing and for reading back.
CComDeviceInfo cfgBenchDevice()
{
    CComDeviceInfo device;
    device.setDevType(2);
    device.setIl(3);
    return device;
}

// Common body of the two configuration benchmarks. The values, the device and the folder are made
// before the timed loop, so an iteration covers only opening, writing, the optional check and
// reading. Each iteration truncates and rewrites the same file.
void cfgBenchSaveAndLoad(benchmark::State& state, bool withSchema)
{
    benchApplication();
    QTemporaryDir folder;
    const QString path = folder.filePath("configuration.xml");
    const CComParamValList values = cfgBenchValues();
    const CComDeviceInfo device = cfgBenchDevice();
    for (auto _ : state) {
        QFile out(path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
        CAppParameterConfigurationHandling::writeDocument(&out, values, device);
        // Closing flushes the buffered output. The check and the read open the file by its path
        // and could otherwise find it incomplete.
        out.close();
        if (withSchema &&
            CAppParameterConfigurationHandling::validateFile(path, KM_PARAMETER_CONFIGURATION_XSD) != TOOL_ERROR_XML_NONE)
            state.SkipWithError("the saved file does not validate");
        QFile in(path);
        in.open(QIODevice::ReadOnly | QIODevice::Text);
        CComParamValList read;
        CAppParameterConfigurationHandling::readDocument(&in, device, &read);
        // Compares only the number of values, which is cheap enough for the timed loop; the values
        // themselves are not compared.
        if (read.size() != kCfgBenchValues)
            state.SkipWithError("values lost");
        // Keeps the compiler from dropping the read because its result is not used.
        benchmark::DoNotOptimize(read);
    }
    // Counts values, not files, so the reported rate is values per second and can be compared with
    // the bare benchmark.
    state.SetItemsProcessed(state.iterations() * kCfgBenchValues);
}

void BM_ConfigurationSaveAndLoad1000(benchmark::State& state) { cfgBenchSaveAndLoad(state, true); }

void BM_ConfigurationSaveAndLoadWithoutSchema1000(benchmark::State& state) { cfgBenchSaveAndLoad(state, false); }

void BM_BareXmlWriteAndRead1000(benchmark::State& state)
{
    benchApplication();
    QTemporaryDir folder;
    const QString path = folder.filePath("bare.xml");
    struct Texts {
        QString id, subId, type, value;
    };
    // Every text is formatted before the loop, so the bare benchmark times no conversion from
    // typed values.
    std::vector<Texts> texts;
    for (const CComParamVal& v : cfgBenchValues())
        texts.push_back({QString::number(v.getId()), QString::number(v.getSubId()), v.getValue().typeToString(),
                         CAppParameterConfigurationHandling::valueText(v.getValue())});
    for (auto _ : state) {
        QFile out(path);
        out.open(QIODevice::WriteOnly | QIODevice::Truncate | QIODevice::Text);
        {
            // The writer lives in a block of its own, so it is gone before the file it writes to
            // is closed.
            QXmlStreamWriter writer(&out);
            writer.setAutoFormatting(true);
            writer.setAutoFormattingIndent(4);
            writer.writeStartDocument("1.0");
            writer.writeStartElement("device");
            writer.writeAttribute("id", "2");
            writer.writeAttribute("integrationLevel", "3");
            for (const Texts& t : texts) {
                writer.writeEmptyElement("parameter");
                writer.writeAttribute("id", t.id);
                writer.writeAttribute("sub-id", t.subId);
                writer.writeAttribute("datatype", t.type);
                writer.writeAttribute("value", t.value);
            }
            writer.writeEndElement();
            writer.writeEndDocument();
        }
        out.close();
        QFile in(path);
        in.open(QIODevice::ReadOnly | QIODevice::Text);
        QXmlStreamReader reader(&in);
        std::vector<Texts> read;
        // atEnd also becomes true after a parse error, so a broken document ends the loop early
        // and shows up in the count below.
        while (!reader.atEnd()) {
            reader.readNext();
            if (reader.isStartElement() && reader.name() == QLatin1String("parameter")) {
                const QXmlStreamAttributes a = reader.attributes();
                // The attribute values are views into data held by the reader's attribute list;
                // toString makes copies that outlive it.
                read.push_back({a.value("id").toString(), a.value("sub-id").toString(),
                                a.value("datatype").toString(), a.value("value").toString()});
            }
        }
        if (read.size() != texts.size())
            state.SkipWithError("values lost");
        benchmark::DoNotOptimize(read);
    }
    state.SetItemsProcessed(state.iterations() * kCfgBenchValues);
}

// Registered from the least work to the most. The step from the first to the second is the cost of
// the typed handling, the step from the second to the third that of the schema check.
BENCHMARK(BM_BareXmlWriteAndRead1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigurationSaveAndLoadWithoutSchema1000)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ConfigurationSaveAndLoad1000)->Unit(benchmark::kMillisecond);

} // namespace
