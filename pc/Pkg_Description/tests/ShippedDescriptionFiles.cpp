// The program's own data folder: the definition validates against the
// schema of its elements, reads into the golden model text, and the demo's
// soft-oscilloscope file parses into its channel and samples.
#include "DescriptionFixtures.h"

#include "Pkg_Description/CAppDescriptionDump.h"
#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"
#include "Source_Com/CComAsipMaster.h"

#include <QAbstractMessageHandler>
#include <QUrl>
#include <QXmlSchema>
#include <QXmlSchemaValidator>

#include <gtest/gtest.h>

using namespace descriptiontest;

namespace {
QString asset(const char* name) { return QStringLiteral(KM_DESCRIPTION_TEST_ASSETS "/") + QLatin1String(name); }

// Keeps the schema processor's messages for the failure output.
class SchemaMessages : public QAbstractMessageHandler
{
public:
    QStringList messages;

protected:
    void handleMessage(QtMsgType, const QString& description, const QUrl&, const QSourceLocation& location) override
    {
        messages.append(QStringLiteral("line %1: %2").arg(location.line()).arg(description));
    }
};

bool validates(const QString& path, QStringList* messages)
{
    SchemaMessages handler;
    QXmlSchema schema;
    schema.setMessageHandler(&handler);
    QFile schemaFile(asset("VisualizationDefinition.xsd"));
    if (!schemaFile.open(QIODevice::ReadOnly) || !schema.load(&schemaFile, QUrl::fromLocalFile(schemaFile.fileName()))) {
        *messages = handler.messages;
        messages->prepend(QStringLiteral("schema does not load"));
        return false;
    }
    QXmlSchemaValidator validator(schema);
    validator.setMessageHandler(&handler);
    QFile document(path);
    const bool valid = document.open(QIODevice::ReadOnly) && validator.validate(&document, QUrl::fromLocalFile(path));
    *messages = handler.messages;
    return valid;
}
}

TEST(ShippedDescriptionFiles, DataFolderInstallsIntoTheCurrentFolder)
{
    installShippedData();
    EXPECT_TRUE(QFile::exists(QStringLiteral("VisualizationDefinition/VisualizationDefinition.xml")));
    EXPECT_TRUE(QFile::exists(QStringLiteral("DemoModeFiles/SoftOszi")));
}

TEST(ShippedDescriptionFiles, DefinitionIsAsciiAndValidatesAgainstTheSchema)
{
    const QByteArray bytes = readAll(shippedDefinitionPath());
    ASSERT_FALSE(bytes.isEmpty());
    for (char c : bytes)
        ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "byte " << int(quint8(c));
    QStringList messages;
    EXPECT_TRUE(validates(shippedDefinitionPath(), &messages)) << messages.join('\n').toStdString();
}

// The schema is no rubber stamp: files the reader would misread fail it.
TEST(ShippedDescriptionFiles, SchemaRefusesMisspelledContent)
{
    struct Case
    {
        const char* what;
        QString from;
        QString to;
    } const cases[] = {
        {"unknown widget kind", QStringLiteral("type=\"valueoutput\""), QStringLiteral("type=\"valueOutput\"")},
        {"unknown data type", QStringLiteral("datatype=\"uint16\""), QStringLiteral("datatype=\"u16\"")},
        {"lower-case attribute name", QStringLiteral("AccessFlagsRead=\"0x17\""), QStringLiteral("accessFlagsRead=\"0x17\"")},
        {"mask above 7FFF", QStringLiteral("AccessFlagsRead=\"0x17\""), QStringLiteral("AccessFlagsRead=\"0xFFFF\"")},
        {"limit with upper-case prefix", QStringLiteral("max=\"65535\""), QStringLiteral("max=\"0XFFFF\"")},
        {"authCode above 16 bits", QStringLiteral("authCode=\""), QStringLiteral("authCode=\"9")},
        {"generator id range", QStringLiteral("Generator id=\"2\""), QStringLiteral("Generator id=\"2-3\"")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const QString path = writeFixture(QStringLiteral("schema.xml"), shippedWith(c.from, c.to));
        QStringList messages;
        EXPECT_FALSE(validates(path, &messages));
    }
}

TEST(ShippedDescriptionFiles, DefinitionReadsIntoTheGoldenModel)
{
    installShippedData();
    XmlBoxRecorder boxes;
    const ReadResult read = readDefinition(QStringLiteral("VisualizationDefinition/VisualizationDefinition.xml"));
    ASSERT_TRUE(read.model) << read.report.toStdString();
    EXPECT_TRUE(read.authentic);
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_EQ(dumpDescriptionModel(*read.model), QString::fromLatin1(readAll(asset("VisualizationDefinition.dump"))));

    const CAppStorageSwVersion* version = shippedVersion(read.model.get());
    ASSERT_TRUE(version);
    const CAppStorageDev* device = read.model->getDevices().value(QStringLiteral("2"));
    EXPECT_EQ(device->getSwVersions().keys(), (QList<int>{0, 1, 2, 3}));
    EXPECT_EQ(device->getDeviceType(), 2);
    EXPECT_FALSE(version->getTabs().contains(904));
    ASSERT_TRUE(version->getStatusIndicator());
    EXPECT_EQ(version->getStatusIndicator()->getParameter()->getId(), 5115);
}

TEST(ShippedDescriptionFiles, DemoSoftOsziParsesIntoItsChannelAndSamples)
{
    installShippedData();
    C_ComDataLog log;
    ASSERT_EQ(CComAsipMaster::parseDataLogFile(QStringLiteral("DemoModeFiles/SoftOszi"), &log), 0);
    ASSERT_EQ(log.m_channels.size(), 1);
    EXPECT_EQ(log.m_channels.at(0).m_paramDef.getId(), 5103);
    EXPECT_EQ(log.m_channels.at(0).m_paramDef.getSubId(), 1);
    EXPECT_EQ(log.m_channels.at(0).m_samples, (QVector<double>{0.0, 100.0, 200.0}));
    ASSERT_EQ(log.m_timeStamps.size(), 3);
    EXPECT_EQ(log.m_timeStamps.at(1) - log.m_timeStamps.at(0), 1000000000LL);
    EXPECT_EQ(log.m_sampleRateNs, 1000000u);
}
