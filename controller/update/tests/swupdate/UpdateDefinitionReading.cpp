// The reader of UpdateFileDefinition.xml: root attributes, Component
// entries, number forms, confinement of file names and bad files.

#include <cerrno>
#include <functional>

#include "UpdateTestSupport.h"
#include "update/CUpdateDefinitionEntry.h"
#include "update/UpdateDefs.h"

namespace {

// Board-side path given to both the writer and the reader under test, so every read() replaces the
// file of the one before.
constexpr char kPath[] = "./UpdateFiles/UpdateFileDefinition.xml";

// Both arguments go in verbatim, which lets a test pass malformed XML. The text ends with the
// closing root tag and a line feed; AFileOfExactlyOneBlockIsRead counts back over that tail to
// find its insert position.
std::string document(const std::string& rootAttributes, const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<GenericUpdateInformation version=\"0.1\" " + rootAttributes + ">\n" + body +
           "</GenericUpdateInformation>\n";
}

class UpdateDefinition : public UpdateLine {
protected:
    void SetUp() override { startUpdate(false); }
    // One updater takes file after file within a test, so an entry or root value left over from an
    // earlier read shows up in the next checks.
    int read(const std::string& text) {
        SimTestRoot::writeFile(kPath, text);
        return CGenericSoftwareUpdater_readUpdateDefinition(updater_, kPath);
    }
    // Null past the end of the list; a caller that dereferences the result needs the list size
    // checked before.
    const CUpdateDefinitionEntry* entry(std::size_t i) {
        return i < updater_->definitionList.size() ? updater_->definitionList[i] : nullptr;
    }
};

// The accessor widens fields of different types to 64 bits so that one table can hold them all.
// The expected number is the one left after the field's own narrowing.
struct FieldCase {
    const char* attributes;                                    // of one Component
    std::function<std::uint64_t(const CUpdateDefinitionEntry&)> field;
    std::uint64_t expected;
};

TEST_F(UpdateDefinition, ComponentAttributesTakeTheirNumberFormsAndWidths) {
    // Numbers too wide for their field lose the high bits: 70000 - 65536 = 4464 in 16 bits, 257 -
    // 256 = 1 in 8 bits. Parsing stops at the first character that does not fit, so "16,17" gives
    // 16 and "abc" gives 0. Format names are compared with their case, so "HEX" ends as
    // eDownloadNone.
    const FieldCase cases[] = {
        {"DeviceTypeZQ=\"0x10\"", [](const CUpdateDefinitionEntry& e) { return e.deviceTypeZQ; }, 16},
        {"DeviceTypeZQ=\"  0x1A\"", [](const CUpdateDefinitionEntry& e) { return e.deviceTypeZQ; }, 26},
        {"ProductCode=\"16,17\"", [](const CUpdateDefinitionEntry& e) { return e.productCode; }, 16},
        {"ProductCode=\"abc\"", [](const CUpdateDefinitionEntry& e) { return e.productCode; }, 0},
        {"requestedHardwareVersion=\"4294967295\"",
         [](const CUpdateDefinitionEntry& e) { return e.requestedHardwareVersion; }, 0xFFFFFFFFu},
        {"newSoftwareVersion=\"0x0102\"", [](const CUpdateDefinitionEntry& e) { return e.newSoftwareVersion; }, 258},
        {"timeoutForErase=\"70000\"", [](const CUpdateDefinitionEntry& e) { return e.timeoutForErase; }, 4464},
        {"timeoutForTransfer=\"0x2710\"", [](const CUpdateDefinitionEntry& e) { return e.timeoutForTransfer; }, 10000},
        {"forceUpdate=\"257\"", [](const CUpdateDefinitionEntry& e) { return e.forceUpdate; }, 1},
        {"blockSize=\"64\"", [](const CUpdateDefinitionEntry& e) { return e.blockSize; }, 64},
        {"downloadFormat=\"bin\"", [](const CUpdateDefinitionEntry& e) { return e.downloadFormat; }, eDownloadBinary},
        {"downloadFormat=\"hex\"", [](const CUpdateDefinitionEntry& e) { return e.downloadFormat; }, eDownloadIntelHex},
        {"downloadFormat=\"localTarBz\"", [](const CUpdateDefinitionEntry& e) { return e.downloadFormat; },
         eDownloadLocalTarBz},
        {"downloadFormat=\"HEX\"", [](const CUpdateDefinitionEntry& e) { return e.downloadFormat; }, eDownloadNone},
    };
    for (const FieldCase& c : cases) {
        ASSERT_EQ(0, read(document("", std::string("<Component ") + c.attributes + "/>\n"))) << c.attributes;
        // Exactly one entry also shows that the entry of the previous case was dropped. It must
        // hold before entry(0) is dereferenced below.
        ASSERT_EQ(1u, updater_->definitionList.size()) << c.attributes;
        EXPECT_EQ(c.expected, c.field(*entry(0))) << c.attributes;
    }
}

TEST_F(UpdateDefinition, RootAttributesAreTakenOnlyFromTheDocumentElement) {
    // Device types 1 and 3 are direct children of the root and count; 2 sits inside Other. The
    // inner GenericUpdateInformation has the root's name but not its place, so its 99 must not
    // replace 4711. The blank before 4711 is skipped.
    ASSERT_EQ(0, read(document("IntegrationLevel=\"0x10\" SystemDeviceTypeZQ=\"16,17\" SystemProductCode=\" 4711\"",
                               "<Component DeviceTypeZQ=\"1\"/>\n<Other><Component DeviceTypeZQ=\"2\"/></Other>\n"
                               "<GenericUpdateInformation SystemProductCode=\"99\"/>\n<Component DeviceTypeZQ=\"3\"/>\n")));
    EXPECT_EQ(16u, updater_->integrationLevel);
    EXPECT_EQ(16u, updater_->systemDeviceTypeZQ);
    EXPECT_EQ(4711u, updater_->systemProductCode);
    ASSERT_EQ(2u, updater_->definitionList.size()) << "the nested Component is passed over";
    EXPECT_EQ(1u, entry(0)->deviceTypeZQ);
    EXPECT_EQ(3u, entry(1)->deviceTypeZQ) << "file order kept";

    // Components of a root of another name still count, its attributes do not.
    ASSERT_EQ(0, read("<Archive SystemProductCode=\"5\"><Component DeviceTypeZQ=\"8\"/></Archive>"));
    ASSERT_EQ(1u, updater_->definitionList.size());
    // The read before this one did set a product code, so a zero here also shows that the flag is
    // cleared for each new file.
    EXPECT_EQ(0, updater_->hasSystemProductCode);
}

TEST_F(UpdateDefinition, FileNamesAreKeptOnlyBelowTheUpdateFolderAndCutTo100Characters) {
    // 14 characters of folder and 106 letters make 120, more than kUpdateFileNameMax, so the end
    // has to be cut off.
    const std::string longName = "./UpdateFiles/" + std::string(106, 'a');
    // A matching prefix is not enough: "./UpdateFiles/../../config/AccessCode.conf" starts in the
    // folder and then climbs out of it. The bare folder without a file name and a name with a
    // colon are refused too. The leading "./" is optional and is kept as written.
    const struct {
        std::string name;
        const char* kept;  // null: refused
    } cases[] = {
        {"./UpdateFiles/dsp.hex", "./UpdateFiles/dsp.hex"},
        {"UpdateFiles/fpga/image.bin", "UpdateFiles/fpga/image.bin"},
        {"/etc/passwd", nullptr},
        {"../UpdateFiles/x.hex", nullptr},
        {"./UpdateFiles/../../config/AccessCode.conf", nullptr},
        {"./config/AccessCode.conf", nullptr},
        {"./UpdateFiles/", nullptr},
        {"./UpdateFiles/x.bin:512", nullptr},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(0, read(document("", "<Component fileName=\"" + c.name + "\"/>\n"))) << c.name;
        ASSERT_EQ(1u, updater_->definitionList.size());
        // A refused name does not cost the Component its entry: the list still holds it, with a
        // null fileName.
        if (c.kept == nullptr) {
            EXPECT_EQ(nullptr, entry(0)->fileName) << c.name;
        } else {
            ASSERT_NE(nullptr, entry(0)->fileName) << c.name;
            EXPECT_STREQ(c.kept, entry(0)->fileName);
        }
    }
    ASSERT_EQ(0, read(document("", "<Component fileName=\"" + longName + "\"/>\n")));
    // The comparison below builds on a std::string and a plain pointer, which is undefined for
    // null, so the test has to stop here if the name was refused.
    ASSERT_NE(nullptr, entry(0)->fileName);
    EXPECT_EQ(longName.substr(0, kUpdateFileNameMax), entry(0)->fileName);
}

TEST_F(UpdateDefinition, BadAndMissingFilesFail) {
    // not well-formed: -1, the entries before the error stay
    EXPECT_EQ(-1, read(document("", "<Component DeviceTypeZQ=\"1\"/>\n<Component DeviceTypeZQ=\"2\">\n")));
    // Both start tags were complete before the root's end tag failed to match the open second
    // Component, so both entries are there.
    EXPECT_EQ(2u, updater_->definitionList.size());
    // Here the fault lies inside the second start tag itself, so that element never becomes an
    // entry and only the first remains.
    EXPECT_EQ(-1, read(document("", "<Component DeviceTypeZQ=\"1\"/>\n<Component DeviceTypeZQ=\"2\" DeviceTypeZQ=\"3\"/>\n")));
    EXPECT_EQ(1u, updater_->definitionList.size()) << "a repeated attribute is not well-formed";
    EXPECT_EQ(-1, read(""));
    // A file that cannot be found gives the negated errno value, which keeps it apart from the -1
    // of a file that is not well-formed.
    EXPECT_EQ(-ENOENT, CGenericSoftwareUpdater_readUpdateDefinition(updater_, "./UpdateFiles/none.xml"));
    // The repeated-attribute file left one entry; the empty and the missing file after it must
    // have cleared it.
    EXPECT_TRUE(updater_->definitionList.empty());
}

TEST_F(UpdateDefinition, AFileOfExactlyOneBlockIsRead) {
    std::string text = document("SystemProductCode=\"3\"", "<Component DeviceTypeZQ=\"5\"/>\n");
    // The 7 stands for the four characters of "<!--" and the three of "-->", so the padded text
    // comes to exactly kUpdateDefinitionBlock. The subtraction is unsigned: the unpadded document
    // must stay at least 7 characters below the block size, or the count wraps. The XML comment
    // goes before the closing root tag, inside the element.
    text.insert(text.size() - std::string("</GenericUpdateInformation>\n").size(),
                "<!--" + std::string(kUpdateDefinitionBlock - text.size() - 7, 'x') + "-->");
    // Guards the padding sum above; with another length the test would no longer meet the block
    // edge.
    ASSERT_EQ(kUpdateDefinitionBlock, text.size());
    ASSERT_EQ(0, read(text));
    EXPECT_EQ(1u, updater_->definitionList.size());
    EXPECT_EQ(3u, updater_->systemProductCode);
}

TEST_F(UpdateDefinition, TheSystemCheckNeedsBothAttributesOfThisFile) {
    // parameters 1 and 2 of the test dictionary: 0 and 4711
    ASSERT_EQ(0, read(document("SystemDeviceTypeZQ=\"0\" SystemProductCode=\"4711\"", "")));
    EXPECT_EQ(1, CGenericSoftwareUpdater_isDefinitionForThisSystem(updater_));
    // The device type still matches, but the product code is absent. If the 4711 of the file
    // before survived, the check below would wrongly pass.
    ASSERT_EQ(0, read(document("SystemDeviceTypeZQ=\"0\"", "")));
    EXPECT_EQ(0, updater_->systemProductCode) << "nothing of the earlier file is kept";
    EXPECT_EQ(0, CGenericSoftwareUpdater_isDefinitionForThisSystem(updater_));
    // Both attributes are present again and the product code is off by one, so only the comparison
    // of values can refuse it.
    ASSERT_EQ(0, read(document("SystemDeviceTypeZQ=\"0\" SystemProductCode=\"4712\"", "")));
    EXPECT_EQ(0, CGenericSoftwareUpdater_isDefinitionForThisSystem(updater_));
}

}  // namespace
