// The software update's value records: the twelve texts of the file
// information, the progress report's defaults, its text per process type
// (with the component number of types 11 to 13), the value's low 32 bits,
// and both records as registered meta types.
#include "Source_App/CAppFileInformation.h"
#include "Source_App/CAppProgressInformation.h"
#include "Source_App/CAppUpdateSWCatalog.h"

#include "testsupport/TestTextCatalog.h"
#include "testsupport/QtPrinters.h"

#include <QVariant>

#include <gtest/gtest.h>

namespace {

using Getter = QString (CAppFileInformation::*)() const;
using Setter = void (CAppFileInformation::*)(const QString&);

// Member pointers let one loop reach a field through its getter and setter, so the tests can
// compare each field with the others. The name doubles as failure label and test value, so names
// must stay distinct: two equal ones would hide a mix-up between their fields.
const struct {
    const char* name;
    Getter get;
    Setter set;
} kFileInformationFields[] = {
    {"unpackerName", &CAppFileInformation::getUnpackerName, &CAppFileInformation::setUnpackerName},
    {"unpackerLibraryName", &CAppFileInformation::getUnpackerLibraryName, &CAppFileInformation::setUnpackerLibraryName},
    {"unpackerSecondLibraryName", &CAppFileInformation::getUnpackerSecondLibraryName,
     &CAppFileInformation::setUnpackerSecondLibraryName},
    {"archiveExtension", &CAppFileInformation::getArchiveExtension, &CAppFileInformation::setArchiveExtension},
    {"fileFilter", &CAppFileInformation::getFileFilter, &CAppFileInformation::setFileFilter},
    {"updateFilePath", &CAppFileInformation::getUpdateFilePath, &CAppFileInformation::setUpdateFilePath},
    {"unpackFolder", &CAppFileInformation::getUnpackFolder, &CAppFileInformation::setUnpackFolder},
    {"tarFolderName", &CAppFileInformation::getTarFolderName, &CAppFileInformation::setTarFolderName},
    {"unpackerResource", &CAppFileInformation::getUnpackerResource, &CAppFileInformation::setUnpackerResource},
    {"unpackerLibraryResource", &CAppFileInformation::getUnpackerLibraryResource,
     &CAppFileInformation::setUnpackerLibraryResource},
    {"unpackerSecondLibraryResource", &CAppFileInformation::getUnpackerSecondLibraryResource,
     &CAppFileInformation::setUnpackerSecondLibraryResource},
    {"updateDefinitionFileName", &CAppFileInformation::getUpdateDefinitionFileName,
     &CAppFileInformation::setUpdateDefinitionFileName},
};

TEST(SoftwareUpdateRecords, FileInformationKeepsTwelveSeparateTexts)
{
    const CAppFileInformation empty;
    for (const auto& field : kFileInformationFields) {
        EXPECT_TRUE((empty.*field.get)().isEmpty()) << field.name;
        // A default QString is empty and also null, while "" is empty but not null. The record
        // must therefore start with real empty texts, not untouched QStrings.
        EXPECT_FALSE((empty.*field.get)().isNull()) << field.name;
    }
    // Each field set alone changes only itself.
    for (const auto& field : kFileInformationFields) {
        // A fresh record for each field keeps values from an earlier pass from hiding a setter
        // that writes to a second field.
        CAppFileInformation info;
        (info.*field.set)(QString::fromLatin1(field.name) + "-value");
        // Comparing the getter pointers tells whether this is the field just set. With twelve
        // fields this makes 144 comparisons, and the other eleven getters must still return "".
        for (const auto& other : kFileInformationFields)
            EXPECT_EQ((info.*other.get)(), other.get == field.get ? QString::fromLatin1(field.name) + "-value" : "")
                << field.name << " / " << other.name;
    }
    // Copies, also through the meta type, carry all twelve.
    CAppFileInformation full;
    for (const auto& field : kFileInformationFields)
        (full.*field.set)(QString::fromLatin1(field.name));
    // QMetaType::type finds a name only once the type is registered, so registration comes first.
    // Equal ids show that the type is known under its plain class name.
    const int id = CAppFileInformation::registerMetaType();
    EXPECT_EQ(QMetaType::type("CAppFileInformation"), id);
    const CAppFileInformation copy = QVariant::fromValue(full).value<CAppFileInformation>();
    // Declared first and assigned afterwards, so that the assignment operator runs and not the
    // copy constructor.
    CAppFileInformation assigned;
    assigned = full;
    for (const auto& field : kFileInformationFields) {
        EXPECT_EQ((copy.*field.get)(), QString::fromLatin1(field.name));
        EXPECT_EQ((assigned.*field.get)(), QString::fromLatin1(field.name));
    }
}

class SoftwareUpdateProgress : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The range is wider than the types in use, so a key returned for an unexpected type also
        // gets a text and shows up as a wrong one. Types without a key return an empty one and are
        // skipped.
        for (int type = -5; type < 70; ++type) {
            const QString key = CAppProgressInformation::textKey(type);
            if (!key.isEmpty())
                testTextsSet(key, "text " + key);
        }
    }
    // The texts are set through free functions, outside the fixture object, so they must be
    // cleared for the tests that follow.
    void TearDown() override { testTextsClear(); }
};

TEST_F(SoftwareUpdateProgress, DefaultsAndValueRange)
{
    const CAppProgressInformation progress;
    EXPECT_EQ(progress.getProcessType(), 0);
    EXPECT_EQ(progress.getValue(), 0);
    EXPECT_EQ(progress.getMinimum(), 0);
    EXPECT_EQ(progress.getMaximum(), 100);
    EXPECT_EQ(progress.getComponentNumber(), 0);
    EXPECT_TRUE(progress.getText().isEmpty());
    EXPECT_FALSE(progress.getText().isNull());

    // The setter takes 64 bits and the record keeps the low 32, read as a signed number.
    // 0x100000005 loses its top part and leaves 5; 0x80000000 has only the sign bit set and
    // becomes -2147483648; -0x100000001 ends in 0xFFFFFFFF, which is -1.
    const struct {
        qint64 value;
        qint64 kept;
    } rows[] = {
        {0, 0},
        {100, 100},
        {-1, -1},
        {0x100000005LL, 5},
        {0x7FFFFFFFLL, 0x7FFFFFFFLL},
        {0x80000000LL, -2147483648LL},
        {-0x100000001LL, -1},
    };
    for (const auto& row : rows) {
        CAppProgressInformation p;
        p.setValue(row.value);
        EXPECT_EQ(p.getValue(), row.kept) << row.value;
    }
    // 70000 does not fit in 16 bits, so a narrower field for the maximum would show here.
    CAppProgressInformation range;
    range.setMinimum(-7);
    range.setMaximum(70000);
    EXPECT_EQ(range.getMinimum(), -7);
    EXPECT_EQ(range.getMaximum(), 70000);
}

TEST_F(SoftwareUpdateProgress, TextPerProcessType)
{
    const struct {
        int type;
        const char* key; // nullptr: no text of its own
    } rows[] = {
        {0, "TOOL_PROCESS_TYPE_WAITING"},
        {1, nullptr},
        {2, "TOOL_PROCESS_TYPE_WAIT_FIRMWARE"},
        {3, nullptr},
        {4, "TOOL_PROCESS_TYPE_EXTRACT"},
        {5, "TOOL_PROCESS_TYPE_SAFE_MODE"},
        {6, "TOOL_PROCESS_TYPE_UPDATE_STARTED"},
        {7, "TOOL_PROCESS_TYPE_UPDATE_FINISHED"},
        {8, nullptr},
        {9, "TOOL_PROCESS_TYPE_WAIT_USER_COMMAND"},
        {10, nullptr},
        {11, "TOOL_PROCESS_TYPE_UPDATE_MPC"},
        {12, "TOOL_PROCESS_TYPE_UPDATE_DSP"},
        {13, "TOOL_PROCESS_TYPE_UPDATE_CPLD"},
        {14, nullptr},
        {50, nullptr},
        {51, "TOOL_PROCESS_TYPE_START_SW_UPDATE"},
        {52, "TOOL_PROCESS_TYPE_CHECK_SW_UPDATE"},
        {53, "TOOL_PROCESS_TYPE_UPDATE_GENERATOR_SW"},
        {54, "TOOL_PROCESS_TYPE_SW_UPDATE_ERROR"},
        {55, "TOOL_PROCESS_TYPE_SW_UPDATE_SUCCESSFUL"},
        {56, nullptr},
        {57, "TOOL_PROCESS_TYPE_SW_UPDATE_DISCONNECTED"},
        {58, nullptr},
        {-1, nullptr},
    };
    for (const auto& row : rows) {
        for (int component : {0, 3}) {
            CAppProgressInformation progress;
            // The number is in place before the type is set, so the suffix comes out whether the
            // text is built on setting or on reading.
            progress.setComponentNumber(component);
            // Type 55 leaves a known text behind. A type without a key must change the number but
            // keep that text: after 55 and then 8, the type reads 8 and the text is still the
            // successful one.
            progress.setProcessType(55);
            progress.setProcessType(row.type);
            EXPECT_EQ(progress.getProcessType(), row.type);
            QString expected = "text " + QString::fromLatin1(row.key ? row.key : "TOOL_PROCESS_TYPE_SW_UPDATE_SUCCESSFUL");
            // Component 0 means no suffix. Type 12 with component 3 gives "text
            // TOOL_PROCESS_TYPE_UPDATE_DSP [3]", while type 7 with component 3 gets none. The
            // literal 3 matches the only non-zero component in the loop.
            if (row.key && row.type >= 11 && row.type <= 13 && component != 0)
                expected += " [3]";
            EXPECT_EQ(progress.getText(), expected) << row.type << " component " << component;
        }
    }
}

TEST_F(SoftwareUpdateProgress, RecordsTravelAsMetaTypes)
{
    CAppProgressInformation progress;
    // 200 would turn negative in a signed 8-bit field, so it also checks the width of the number
    // on its way through the variant.
    progress.setComponentNumber(200);
    progress.setProcessType(CAppProgressInformation::e_pt_UpdateDsp);
    progress.setValue(42);
    progress.setMaximum(500);
    const int id = CAppProgressInformation::registerMetaType();
    EXPECT_EQ(QMetaType::type("CAppProgressInformation"), id);
    const CAppProgressInformation copy = QVariant::fromValue(progress).value<CAppProgressInformation>();
    EXPECT_EQ(copy.getProcessType(), 12);
    EXPECT_EQ(copy.getText(), "text TOOL_PROCESS_TYPE_UPDATE_DSP [200]");
    EXPECT_EQ(copy.getValue(), 42);
    EXPECT_EQ(copy.getMaximum(), 500);
    EXPECT_EQ(copy.getComponentNumber(), 200);

    CAppUpdateSWCatalog catalog;
    // addVersion addresses a catalog by index, so one must exist first; the first one added has
    // index 0.
    catalog.addCatalog({});
    catalog.addVersion(0, CAppUpdateSWCatalog::kIntegrationLevel, "3");
    const int catalogId = CAppUpdateSWCatalog::registerMetaType();
    EXPECT_EQ(QMetaType::type("CAppUpdateSWCatalog"), catalogId);
    const CAppUpdateSWCatalog catalogCopy = QVariant::fromValue(catalog).value<CAppUpdateSWCatalog>();
    EXPECT_EQ(catalogCopy.getVersion(0, CAppUpdateSWCatalog::kIntegrationLevel), "3");
}

} // namespace
