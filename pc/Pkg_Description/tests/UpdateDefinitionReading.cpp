// The update definition of an update archive: an archive made with Debian's
// tar and bzip2 unpacked and its definition found in the tar folder and
// read; the attribute lists with blanks and empty items; absent
// attributes; and the definitions that give no catalogue (malformed, cut
// short, wrong root), with the "XML Error" box for the broken ones.
#include "Pkg_Description/CAppReaderUpdateFile.h"
#include "Source_App/CAppFileInformation.h"
#include "Source_App/CAppUnpack.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include "DescriptionFixtures.h"
#include "testsupport/PcTestEnvironment.h"
#include "testsupport/QtPrinters.h"

#include <QDir>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>

using descriptiontest::XmlBoxRecorder;

namespace {

// Writes small update definitions into a temporary folder, reads them with CAppReaderUpdateFile
// and checks the catalogue that comes back. The first test takes the long way: it packs a folder
// with the external tar, lets CAppUnpack unpack it as CAppFileInformation directs, and reads the
// definition found there. The others write the XML directly, mostly as tables of rows that reuse
// one file name. Failures come in three forms that the tests keep apart: no catalogue with one
// box, no catalogue without a box, and an exception when the file cannot be opened.
const QString kLevel = CAppUpdateSWCatalog::kIntegrationLevel;
const QString kSystem = CAppUpdateSWCatalog::kGeneratorSystemId;

// The test framework builds a new fixture for each test, so every test gets its own folder, which
// QTemporaryDir removes afterwards with all that was written into it.
class UpdateDefinitionReading : public ::testing::Test
{
protected:
    // A fatal failure here keeps the test body from running with an unusable folder.
    void SetUp() override { ASSERT_TRUE(m_dir.isValid()); }

    // Replaces a file of the same name, which lets table rows reuse one path. The name may include
    // subfolders, but they must already exist, as QFile does not create them. The file is closed
    // on return, so the caller can read it at once.
    QString write(const QString& name, const QByteArray& content)
    {
        const QString path = m_dir.path() + QLatin1Char('/') + name;
        QFile file(path);
        EXPECT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
        return path;
    }

    // The caller owns the result, which is null when the definition gives no catalogue. Exceptions
    // of the reader pass through.
    std::unique_ptr<CAppUpdateSWCatalog> read(const QString& path)
    {
        CAppReaderUpdateFile reader;
        return std::unique_ptr<CAppUpdateSWCatalog>(reader.createUpdateFileInformationFromFile(path));
    }

    QTemporaryDir m_dir{pcTestHome() + QStringLiteral("/definition-XXXXXX")};
};

TEST_F(UpdateDefinitionReading, ArchiveMadeWithTarGivesItsCatalogue)
{
    // The archive's content folder, packed by Debian's tar with bzip2.
    const QString content = m_dir.path() + "/content";
    // Creates the content folder and its subfolder in one go; both writes below need them.
    ASSERT_TRUE(QDir().mkpath(content + "/firmware"));
    write("content/UpdateFileDefinition.xml",
          "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
          "<!-- $Revision: 3 $ -->\n"
          "<GenericUpdateInformation version=\"0.1\" IntegrationLevel=\"1\" GeneratorSystemId=\"2\"\n"
          "    SystemDeviceTypeZQ=\"0x04000001\" SystemProductCode=\"0x00020001\">\n"
          "  <Component DeviceTypeZQ=\"0x04000001\" ProductCode=\"0x00020001\" newSoftwareVersion=\"0x0B080300\"\n"
          "      downloadFormat=\"localTarBz\" fileName=\"ctrl_generator.tar.bz2\"/>\n"
          "</GenericUpdateInformation>\n");
    // Filler instead of a real archive, as no check below looks inside it.
    write("content/firmware/ctrl_generator.tar.bz2", QByteArray(5000, 'x'));
    const QString archive = m_dir.path() + "/km09_update_0b.08.03.tar.bz2";
    QProcess tar;
    // With -C and "." the entries are stored relative to the content folder, so the definition
    // lies at the top of the archive and ends up directly in the tar folder.
    tar.start(QStringLiteral("tar"), {"-cjf", archive, "-C", content, "."});
    // Also false when tar could not be started, so a machine without it fails here and not later
    // at a missing archive.
    ASSERT_TRUE(tar.waitForFinished(60000));
    ASSERT_EQ(tar.exitCode(), 0) << tar.readAllStandardError().toStdString();

    CAppFileInformation info;
    info.setUpdateFilePath(archive);
    info.setUnpackFolder(m_dir.path() + "/Zqswu");
    // The leading slash matters: the path below is joined from the unpack folder and this name
    // without a separator, giving .../Zqswu/temp_tar/UpdateFileDefinition.xml.
    info.setTarFolderName("/temp_tar");
    info.setUpdateDefinitionFileName("UpdateFileDefinition.xml");
    CAppUnpack unpacker(info);
    ASSERT_NO_THROW(unpacker.unpack());

    const QString definition =
        info.getUnpackFolder() + info.getTarFolderName() + "/" + info.getUpdateDefinitionFileName();
    ASSERT_TRUE(QFile::exists(definition));
    XmlBoxRecorder boxes;
    const auto catalog = read(definition);
    ASSERT_TRUE(catalog);
    EXPECT_TRUE(boxes.shown().isEmpty());
    EXPECT_EQ(catalog->count(), 1);
    bool ok = false;
    EXPECT_EQ(catalog->getVersion(0, kLevel, &ok), "1");
    EXPECT_TRUE(ok);
    EXPECT_EQ(catalog->getVersion(0, kSystem, &ok), "2");
    EXPECT_TRUE(ok);
    // the archive's program component, for display beside the device's
    const QString component = CAppUpdateSWCatalog::componentKey(0x04000001, 0x00020001);
    // The list is compared in order, so the component's key must come before the system id and the
    // level.
    EXPECT_EQ(catalog->getCatalog(0).keys(), (QStringList{component, kSystem, kLevel}));
    // The number 0x0B080300 is shown byte by byte from the highest: 0B, 08, 03, 00.
    EXPECT_EQ(catalog->getVersion(0, component), "0B.08.03.00");
}

TEST_F(UpdateDefinitionReading, SoftwareVersionAndComponentsListedForDisplay)
{
    const struct {
        const char* name;
        QByteArray content;
        QMap<QString, QString> shown; // besides the system id and level
    } rows[] = {
        {"hexadecimal and decimal numbers",
         "<GenericUpdateInformation IntegrationLevel=\"1\" SoftwareVersion=\"16909060\">"
         "<Component DeviceTypeZQ=\"7\" ProductCode=\"0x10\" newSoftwareVersion=\"0x0B080300\"/>"
         "<Component DeviceTypeZQ=\"9\" ProductCode=\"3\" newSoftwareVersion=\"255\"/>"
         "</GenericUpdateInformation>",
         {{CAppUpdateSWCatalog::kSoftwareVersion, "01.02.03.04"},
          {CAppUpdateSWCatalog::componentKey(7, 16), "0B.08.03.00"},
          {CAppUpdateSWCatalog::componentKey(9, 3), "00.00.00.FF"}}},
        {"what is no number is left out",
         "<GenericUpdateInformation IntegrationLevel=\"1\" SoftwareVersion=\"new\">"
         "<Component DeviceTypeZQ=\"7\" ProductCode=\"x\" newSoftwareVersion=\"1\"/>"
         "<Component DeviceTypeZQ=\"7\" ProductCode=\"1\"/>"
         "</GenericUpdateInformation>",
         {}},
    };
    for (const auto& row : rows) {
        write("definition.xml", row.content);
        const auto catalog = read(m_dir.path() + "/definition.xml");
        ASSERT_TRUE(catalog) << row.name;
        QMap<QString, QString> shown;
        const CAppUpdateSWCatalog::ComponentMap map = catalog->getCatalog(0);
        for (auto it = map.cbegin(); it != map.cend(); ++it) {
            // The system id and level are set aside, and the rest must match the row exactly, so
            // an unexpected component fails too.
            if (it.key() != kSystem && it.key() != kLevel)
                shown.insert(it.key(), it.value().join(','));
        }
        EXPECT_EQ(shown, row.shown) << row.name;
    }
}

TEST_F(UpdateDefinitionReading, AttributeListsAndAbsentAttributes)
{
    // The list " 2, 3,,4 " splits at the commas, loses its blanks and its empty item, and leaves
    // 2, 3 and 4. The tab is written as &#9; because an XML parser turns a literal tab in an
    // attribute into a blank, which would then be trimmed; the reference keeps it a tab.
    const struct {
        const char* name;
        QByteArray attributes;
        QStringList levels;
        QStringList systems;
    } rows[] = {
        {"one value each", "IntegrationLevel=\"1\" GeneratorSystemId=\"2\"", {"1"}, {"2"}},
        {"blanks and empty items go", "IntegrationLevel=\" 2, 3,,4 \" GeneratorSystemId=\"2,,\"", {"2", "3", "4"},
         {"2"}},
        {"a tab stays part of its item", "IntegrationLevel=\"&#9;5,6\"", {"\t5", "6"}, {}},
        {"texts are not checked as numbers", "IntegrationLevel=\"0x05, abc\" GeneratorSystemId=\"Ab\"",
         {"0x05", "abc"}, {"Ab"}},
        {"repeats stay, in file order", "IntegrationLevel=\"3,1,3\"", {"3", "1", "3"}, {}},
        {"both absent", "version=\"0.1\"", {}, {}},
        {"only blanks and commas", "IntegrationLevel=\" , ,\" GeneratorSystemId=\"\"", {}, {}},
    };
    for (const auto& row : rows) {
        // Each row's attributes go into the same well-formed document with nested and unknown
        // elements, which must cause neither an error nor a box.
        const QString path = write("UpdateFileDefinition.xml",
                                   "<?xml version=\"1.0\"?>\n<GenericUpdateInformation " + row.attributes +
                                       ">\n  <Component a=\"1\"><Inner/></Component>\n  <Unknown><Deep><Deeper/>"
                                       "</Deep></Unknown>\n</GenericUpdateInformation>\n");
        XmlBoxRecorder boxes;
        const auto catalog = read(path);
        ASSERT_TRUE(catalog) << row.name;
        EXPECT_TRUE(boxes.shown().isEmpty()) << row.name;
        // Both components are present even when their attribute is absent.
        bool found = false;
        EXPECT_EQ(catalog->getVersions(0, kLevel, &found), row.levels) << row.name;
        EXPECT_TRUE(found) << row.name;
        EXPECT_EQ(catalog->getVersions(0, kSystem, &found), row.systems) << row.name;
        EXPECT_TRUE(found) << row.name;
        // Only the system id and the level: a Component without device type, product code and
        // version adds no entry.
        EXPECT_EQ(catalog->getCatalog(0).size(), 2) << row.name;
    }
}

TEST_F(UpdateDefinitionReading, BrokenDefinitionsGiveNoCatalogue)
{
    const QByteArray good = "<?xml version=\"1.0\"?>\n"
                            "<GenericUpdateInformation IntegrationLevel=\"1\" GeneratorSystemId=\"2\">\n"
                            "  <Component fileName=\"a.tar.bz2\"/>\n"
                            "</GenericUpdateInformation>\n";
    // The box column separates two kinds of failure: text that is not well-formed XML raises the
    // box, while well-formed XML whose outermost element has another name is refused silently. The
    // first row cuts 12 characters from the start of the component's tag, leaving "<Component f";
    // the second ends within the root's attributes. Content after a complete root still spoils the
    // whole definition.
    const struct {
        const char* name;
        QByteArray content;
        bool box;
    } rows[] = {
        {"cut short inside the root", good.left(good.indexOf("<Component") + 12), true},
        {"cut short in the root's start tag", good.left(good.indexOf("GeneratorSystemId")), true},
        {"unclosed element", "<GenericUpdateInformation IntegrationLevel=\"1\"><Component></GenericUpdateInformation>",
         true},
        {"mismatched end tag", "<GenericUpdateInformation IntegrationLevel=\"1\"></Generic>", true},
        {"text after the root", good + "<Second/>", true},
        {"empty file", QByteArray(), true},
        {"wrong root", "<UpdateInformation IntegrationLevel=\"1\" GeneratorSystemId=\"2\"/>", false},
        {"root in another root",
         "<Archive><GenericUpdateInformation IntegrationLevel=\"1\" GeneratorSystemId=\"2\"/></Archive>", false},
        {"case matters", "<genericUpdateInformation IntegrationLevel=\"1\"/>", false},
    };
    for (const auto& row : rows) {
        const QString path = write("UpdateFileDefinition.xml", row.content);
        // Created anew for each row, so the count below belongs to that row alone.
        XmlBoxRecorder boxes;
        EXPECT_FALSE(read(path)) << row.name;
        // Stops the test on a wrong count, because first() needs a non-empty list.
        ASSERT_EQ(boxes.shown().size(), row.box ? 1 : 0) << row.name;
        if (row.box) {
            EXPECT_EQ(boxes.shown().first().first, "XML Error") << row.name;
            // The box must name the path just as it was passed to the reader; the line number that
            // follows is not compared.
            EXPECT_TRUE(boxes.shown().first().second.startsWith("Error at " + path + " line ")) << row.name;
        }
    }
}

TEST_F(UpdateDefinitionReading, MissingFileRaisesTheOpenError)
{
    XmlBoxRecorder boxes;
    try {
        // The folder "absent" is never created, so the open fails before there is anything to
        // parse.
        read(m_dir.path() + "/absent/UpdateFileDefinition.xml");
        // Reached only when the read returns normally; without it, a reader that quietly gave null
        // would pass.
        ADD_FAILURE() << "no exception";
    } catch (const CException& failure) {
        EXPECT_EQ(failure.getErrorCode(), TOOL_ERROR_FILE_OPEN_ERROR);
    }
    EXPECT_TRUE(boxes.shown().isEmpty());
}

} // namespace
