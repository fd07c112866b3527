// The shipped description files against the schemas of their elements
// (test assets written from what the readers take); the schemas refuse what
// a reader would misread. A program without windows: Qt's schema processor
// allocates much, which a windowed test program under the address
// sanitizer unwinds slowly.
#include "DescriptionFixtures.h"

#include <gtest/gtest.h>

using namespace descriptiontest;

namespace {
QString shippedFile(const char* relative) { return shippedDataDir() + QLatin1Char('/') + QLatin1String(relative); }
}

TEST(ShippedFilesValidate, DefinitionIsAsciiAndValidatesAgainstTheSchema)
{
    const QByteArray bytes = readAll(shippedDefinitionPath());
    ASSERT_FALSE(bytes.isEmpty());
    for (char c : bytes)
        ASSERT_TRUE(c == '\n' || (c >= 0x20 && c < 0x7F)) << "byte " << int(quint8(c));
    QStringList messages;
    EXPECT_TRUE(validates(shippedDefinitionPath(), "VisualizationDefinition.xsd", &messages)) << messages.join('\n').toStdString();
}

// The schema is no rubber stamp: files the reader would misread fail it.
TEST(ShippedFilesValidate, SchemaRefusesMisspelledContent)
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
        EXPECT_FALSE(validates(path, "VisualizationDefinition.xsd", &messages));
    }
}

TEST(ShippedFilesValidate, CataloguesValidateAgainstTheirSchemas)
{
    struct Case
    {
        const char* file;
        const char* schema;
    } const cases[] = {
        {"TextCatalogFiles/TextCatalog_EN.xml", "TextCatalog.xsd"},
        {"GeneratorErrorCodes/GeneratorErrorCodes_EN.xml", "GeneratorErrorCodes.xsd"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        QStringList messages;
        EXPECT_TRUE(validates(shippedFile(c.file), c.schema, &messages)) << messages.join('\n').toStdString();
    }
}
