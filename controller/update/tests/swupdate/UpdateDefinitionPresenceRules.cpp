// The definition reader with the test firmware's rules: a presence bit per
// attribute read as valid, numbers as the controller's scanf reads them,
// and the header reset before every reading, beside the controller
// firmware's default rules where the two differ.

#include <cerrno>
#include <cstdint>
#include <string>

#include "UpdateTestSupport.h"
#include "update/CUpdateDefinitionEntry.h"
#include "update/UpdateDefs.h"

namespace {

constexpr char kPresencePath[] = "./UpdateFiles/UpdateFileDefinition.xml";

// Eight attributes in the order of their flag bits, date at bit 0 to GeneratorSystemId at bit 7.
// The flag values expected further down rest on this order.
const char kPresenceHeader[] =
    "date=\"2026-12-14\" author=\"km\" version=\"0.1\" IntegrationLevel=\"2,3\" SystemDeviceTypeZQ=\"0x96\" "
    "SystemProductCode=\"4711\" SoftwareVersion=\"0x01020304\" GeneratorSystemId=\"7,8\"";
// Holds all ten component attributes. The 70000 is larger than 16 bits on purpose, and the name
// lies inside ./UpdateFiles so that it is kept.
const char kPresenceComponent[] =
    "DeviceTypeZQ=\"0xA01\" ProductCode=\"256\" requestedHardwareVersion=\"2\" newSoftwareVersion=\"8\" "
    "timeoutForErase=\"70000\" timeoutForTransfer=\"500\" downloadFormat=\"hex\" "
    "fileName=\"./UpdateFiles/dsp.hex\" forceUpdate=\"0\" blockSize=\"64\"";

std::string presenceDocument(const std::string& header, const std::string& body) {
    return "<?xml version=\"1.0\"?>\n<GenericUpdateInformation " + header + ">\n" + body +
           "</GenericUpdateInformation>\n";
}

// A copy of text without the attribute name="..." .
std::string presenceWithout(const std::string& text, const std::string& name) {
    // Finds the first place where the name is followed by =\" and does not look at what stands
    // before it, so a name that ends a longer one earlier in the text would hit that one. The
    // attribute has to be present: without a match, erase throws.
    const std::size_t at = text.find(name + "=\"");
    // The search starts after the name, the equals sign and the opening quote. For
    // date=\"2026-12-14\" at 0 it starts at 6 and finds the closing quote at 16, and 17 characters
    // are erased.
    const std::size_t end = text.find('"', at + name.size() + 2);
    std::string out = text;
    out.erase(at, end + 1 - at);
    return out;
}

// Switches the updater to the test firmware's rules before anything is read. The rules are plain
// fields of the updater, so a test may change them between two readings.
class PresenceRulesDefinition : public UpdateLine {
protected:
    void SetUp() override {
        startUpdate(false);
        updater_->definitionRules.completeAttributes = 1;
        updater_->definitionRules.scanfNumbers = 1;
    }
    int read(const std::string& text) {
        SimTestRoot::writeFile(kPresencePath, text);
        return CGenericSoftwareUpdater_readUpdateDefinition(updater_, kPresencePath);
    }
    // Returns null when no entry was read, so a test can ASSERT on it before it looks at the
    // fields. The pointer belongs to the updater; the tests fetch it again after each reading.
    const CUpdateDefinitionEntry* first() {
        return updater_->definitionList.empty() ? nullptr : updater_->definitionList.front();
    }
};

TEST_F(PresenceRulesDefinition, NumberFormsFollowTheFirmwaresRule) {
    // The wider signed type is needed here: -1 cannot collide with 0xFFFFFFFF, which is a real
    // result of several rows.
    constexpr std::int64_t kNone = -1;  // not a number: field 0 and bit clear
    const struct {
        const char* text;
        // A value over 32 bits stops at the maximum, so 4294967296 gives 0xFFFFFFFF. Signs are
        // taken, and -2 wraps to 0xFFFFFFFE. The prefix 0x counts only at the very start, so \"
        // 0x10\" reads as the 0 before the x, while blanks after the prefix are skipped and \"0x
        // 1f\" gives 31.
        std::int64_t scanfRule;    // the test firmware
        // Larger values keep their low 32 bits: 4294967296 gives 0 and 0x123456789 gives
        // 0x23456789. The 23-digit number still ends in 0xFFFFFFFF. A sign, or a 0x without a
        // digit directly after it, makes the text no number. Leading blanks do no harm, even
        // before 0x.
        std::int64_t defaultRule;  // the controller firmware
    } cases[] = {
        {"0x1F", 31, 31},
        {"31", 31, 31},
        {"0X1F", 0, 0},
        {"", kNone, kNone},
        {"abc", kNone, kNone},
        {" 7", 7, 7},
        {"12abc", 12, 12},
        {"2,3", 2, 2},
        {"0xffffffff", 0xFFFFFFFF, 0xFFFFFFFF},
        {"4294967296", 0xFFFFFFFF, 0},
        {"0x123456789", 0xFFFFFFFF, 0x23456789},
        {"99999999999999999999999", 0xFFFFFFFF, 0xFFFFFFFF},
        {"-1", 0xFFFFFFFF, kNone},
        {"-2", 0xFFFFFFFE, kNone},
        {"+5", 5, kNone},
        {" 0x10", 0, 16},
        {"0xg", 0, kNone},
        {"0x 1f", 31, kNone},
    };
    // Both rules run in one updater with the same texts, so a difference in the result can come
    // only from this switch.
    for (std::uint8_t scanfNumbers : {1, 0}) {
        updater_->definitionRules.scanfNumbers = scanfNumbers;
        for (const auto& c : cases) {
            const std::int64_t expected = scanfNumbers != 0 ? c.scanfRule : c.defaultRule;
            ASSERT_EQ(0, read(presenceDocument("", std::string("<Component DeviceTypeZQ=\"") + c.text + "\"/>\n")));
            ASSERT_NE(nullptr, first());
            // Field and bit are checked together because a 0 alone is ambiguous: \"0X1F\" is a
            // valid 0 with its bit set, \"abc\" is a 0 with the bit clear.
            EXPECT_EQ(expected == kNone ? 0u : static_cast<std::uint32_t>(expected), first()->deviceTypeZQ)
                << "'" << c.text << "' scanf rule " << int(scanfNumbers);
            EXPECT_EQ(expected == kNone ? 0 : eComponentDeviceTypeZQ, first()->presenceMask & eComponentDeviceTypeZQ)
                << "'" << c.text << "' scanf rule " << int(scanfNumbers);
        }
    }
}

TEST_F(PresenceRulesDefinition, EachComponentAttributeHasItsBit) {
    ASSERT_EQ(0, read(presenceDocument(kPresenceHeader, std::string("<Component ") + kPresenceComponent + "/>\n")));
    ASSERT_NE(nullptr, first());
    EXPECT_EQ(kUpdatePresenceComplete, first()->presenceMask);
    // 70000 - 65536 = 4464. The value is cut and not refused, so the attribute's presence bit is
    // still set.
    EXPECT_EQ(4464u, first()->timeoutForErase) << "the low 16 bits of 70000";
    EXPECT_EQ(kUpdatePresenceComplete, updater_->updateInformationFlags);
    EXPECT_EQ(2u, updater_->integrationLevel) << "the leading number of a list";

    const struct {
        const char* attribute;
        std::uint16_t bit;
    } attributes[] = {
        {"DeviceTypeZQ", eComponentDeviceTypeZQ},
        {"ProductCode", eComponentProductCode},
        {"requestedHardwareVersion", eComponentRequestedHardwareVersion},
        {"newSoftwareVersion", eComponentNewSoftwareVersion},
        {"timeoutForErase", eComponentTimeoutForErase},
        {"timeoutForTransfer", eComponentTimeoutForTransfer},
        {"downloadFormat", eComponentDownloadFormat},
        {"fileName", eComponentFileName},
        {"forceUpdate", eComponentForceUpdate},
        {"blockSize", eComponentBlockSize},
    };
    for (const auto& a : attributes) {
        // Leaves out one attribute and keeps the other nine, so the mask must lose exactly that
        // attribute's bit. A bit assigned to the wrong attribute would show here, though the
        // complete document above would not reveal it.
        const std::string component = presenceWithout(kPresenceComponent, a.attribute);
        ASSERT_EQ(0, read(presenceDocument(kPresenceHeader, "<Component " + component + "/>\n"))) << a.attribute;
        ASSERT_NE(nullptr, first());
        EXPECT_EQ(kUpdatePresenceComplete & ~a.bit, first()->presenceMask) << a.attribute;
    }
}

TEST_F(PresenceRulesDefinition, KeywordsAndTextsSetTheirBitsByTheirOwnRules) {
    // Both attributes are taken out so that each case can supply its own; with the old ones left
    // in, the element would carry an attribute twice.
    const std::string base = presenceWithout(presenceWithout(kPresenceComponent, "downloadFormat"), "fileName");
    // 14 characters of path and 136 of name make 150, well over the 100 that are kept.
    const std::string longName = "./UpdateFiles/" + std::string(136, 'n');
    const struct {
        std::string attributes;
        // 0xFFBF is the full mask without 0x40, the bit of downloadFormat. An unknown, empty or
        // wrongly cased keyword clears it, while fileName keeps its bit whatever the name is.
        std::uint16_t mask;
        std::uint8_t format;
        const char* fileName;  // null: none
    } cases[] = {
        {"downloadFormat=\"bin\" fileName=\"UpdateFiles/f.bin\"", 0xFFFF, eDownloadBinary, "UpdateFiles/f.bin"},
        {"downloadFormat=\"localTarBz\" fileName=\"UpdateFiles/a\"", 0xFFFF, eDownloadLocalTarBz, "UpdateFiles/a"},
        {"downloadFormat=\"BIN\" fileName=\"UpdateFiles/f.bin\"", 0xFFBF, eDownloadNone, "UpdateFiles/f.bin"},
        {"downloadFormat=\"\" fileName=\"UpdateFiles/f.bin\"", 0xFFBF, eDownloadNone, "UpdateFiles/f.bin"},
        // an empty name is present; the check of the files then refuses it
        {"downloadFormat=\"hex\" fileName=\"\"", 0xFFFF, eDownloadIntelHex, nullptr},
        // a name outside ./UpdateFiles is present but kept as none
        {"downloadFormat=\"hex\" fileName=\"/etc/passwd\"", 0xFFFF, eDownloadIntelHex, nullptr},
        {"downloadFormat=\"hex\" fileName=\"" + longName + "\"", 0xFFFF, eDownloadIntelHex, nullptr},
    };
    for (const auto& c : cases) {
        ASSERT_EQ(0, read(presenceDocument(kPresenceHeader, "<Component " + base + " " + c.attributes + "/>\n")))
            << c.attributes;
        ASSERT_NE(nullptr, first());
        EXPECT_EQ(c.mask, first()->presenceMask) << c.attributes;
        EXPECT_EQ(c.format, first()->downloadFormat) << c.attributes;
        // This test has to come before the check for null: the long name's row also has null in
        // fileName, but its name is kept in shortened form.
        if (c.attributes.find(longName) != std::string::npos) {
            ASSERT_NE(nullptr, first()->fileName);
            EXPECT_EQ(longName.substr(0, kUpdateFileNameMax), first()->fileName) << "the first 100 characters";
        } else if (c.fileName == nullptr) {
            EXPECT_EQ(nullptr, first()->fileName) << c.attributes;
        } else {
            ASSERT_NE(nullptr, first()->fileName);
            EXPECT_STREQ(c.fileName, first()->fileName);
        }
    }
}

TEST_F(PresenceRulesDefinition, HeaderFlagsCountOnlyTheRootAndAreResetBeforeEachReading) {
    const struct {
        std::string header;
        // The upper byte is preset, so an empty header gives 0xFF00 and each attribute adds one
        // low bit. A number that cannot be read (\"abc\") leaves its bit clear, while a text
        // counts as soon as it is present, even when empty.
        std::uint16_t flags;
    } cases[] = {
        {kPresenceHeader, 0xFFFF},
        {presenceWithout(kPresenceHeader, "GeneratorSystemId"), 0xFF7F},
        {presenceWithout(kPresenceHeader, "date"), 0xFFFE},
        {presenceWithout(kPresenceHeader, "SystemDeviceTypeZQ"), 0xFFEF},
        {presenceWithout(kPresenceHeader, "SoftwareVersion") + " SoftwareVersion=\"abc\"", 0xFFBF},
        {presenceWithout(kPresenceHeader, "author") + " author=\"\"", 0xFFFF},
        {presenceWithout(kPresenceHeader, "version") + " version=\"7.5\"", 0xFFFF},
        {"", 0xFF00},
    };
    for (const auto& c : cases) {
        // a complete definition first: nothing of it may stay
        ASSERT_EQ(0, read(presenceDocument(kPresenceHeader, "")));
        // Makes sure that all flags were set just before. Without this, a missing reset would go
        // unnoticed in the reading that follows.
        ASSERT_EQ(kUpdatePresenceComplete, updater_->updateInformationFlags);
        ASSERT_EQ(0, read(presenceDocument(c.header, ""))) << c.header;
        EXPECT_EQ(c.flags, updater_->updateInformationFlags) << c.header;
    }
    ASSERT_EQ(0, read(presenceDocument("", "")));
    // The reset covers the values as well as the flags; the reading two steps earlier had the
    // complete header with 0x96 here.
    EXPECT_EQ(0u, updater_->systemDeviceTypeZQ) << "no value of the earlier file either";
    EXPECT_EQ(0u, updater_->integrationLevel);
}

TEST_F(PresenceRulesDefinition, NestingAndAnotherRootName) {
    // The first Component lies inside Group and is therefore too deep to count. The two at level 1
    // become entries, the last one without any attribute.
    ASSERT_EQ(0, read(presenceDocument(
                     "date=\"d\"", "<Group><Component DeviceTypeZQ=\"2\"/></Group>\n"
                                   "<GenericUpdateInformation author=\"a\" SystemProductCode=\"9\"/>\n"
                                   "<Component DeviceTypeZQ=\"3\"/><Component/>\n")));
    EXPECT_EQ(kUpdateHeaderFlagsPreset | eHeaderDate, updater_->updateInformationFlags)
        << "a nested header element leaves the header alone";
    EXPECT_EQ(0u, updater_->systemProductCode);
    ASSERT_EQ(2u, updater_->definitionList.size()) << "only Components at level 1";
    EXPECT_EQ(3u, updater_->definitionList[0]->deviceTypeZQ);
    EXPECT_EQ(kUpdateEntryMaskPreset, updater_->definitionList[1]->presenceMask) << "an empty Component is an entry";

    // With another root name the header attributes are ignored, date included, yet the components
    // directly below the root are read as usual.
    ASSERT_EQ(0, read("<Archive date=\"d\" SystemProductCode=\"5\"><Component " + std::string(kPresenceComponent) +
                      "/></Archive>"));
    EXPECT_EQ(kUpdateHeaderFlagsPreset, updater_->updateInformationFlags);
    ASSERT_EQ(1u, updater_->definitionList.size());
    EXPECT_EQ(kUpdatePresenceComplete, first()->presenceMask);
}

TEST_F(PresenceRulesDefinition, MissingEmptyAndDamagedFilesAndTheBlockEdges) {
    // Fills list and flags first, so that the failed opening has something to clear.
    ASSERT_EQ(0, read(presenceDocument(kPresenceHeader, std::string("<Component ") + kPresenceComponent + "/>\n")));
    // A file that cannot be opened gives the negative errno value, which callers can tell from the
    // -1 of a file that cannot be parsed.
    EXPECT_EQ(-ENOENT, CGenericSoftwareUpdater_readUpdateDefinition(updater_, "./UpdateFiles/none.xml"));
    EXPECT_TRUE(updater_->definitionList.empty());
    EXPECT_EQ(kUpdateHeaderFlagsPreset, updater_->updateInformationFlags);
    EXPECT_EQ(-1, read(""));
    EXPECT_EQ(-1, read(presenceDocument(kPresenceHeader, "<Component DeviceTypeZQ=\"1\"/>\n<Component>\n")));
    // The second Component is never closed, and the error comes at the root's end tag. Its entry
    // was already made at the start tag, so the list holds two. A caller must therefore go by the
    // return value and not by the length of the list.
    EXPECT_EQ(2u, updater_->definitionList.size()) << "entries before the error stay";

    // Sizes one below, at and one above the read block, and exactly two blocks, so that the end of
    // the file falls on and beside a block border.
    for (std::size_t size : {kUpdateDefinitionBlock - 1, kUpdateDefinitionBlock, kUpdateDefinitionBlock + 1,
                             2 * kUpdateDefinitionBlock}) {
        std::string text = presenceDocument(kPresenceHeader, std::string("<Component ") + kPresenceComponent + "/>\n");
        // The 7 is the length of the comment's own marks, four characters to open and three to
        // close. The size must not be smaller than the text plus 7, because the unsigned
        // subtraction would wrap.
        const std::string comment = "<!--" + std::string(size - text.size() - 7, 'x') + "-->";
        // Goes in before the root's end tag, so the components stand in the first part of the file
        // and the end tag comes last.
        text.insert(text.size() - std::string("</GenericUpdateInformation>\n").size(), comment);
        ASSERT_EQ(size, text.size());
        ASSERT_EQ(0, read(text)) << size;
        ASSERT_EQ(1u, updater_->definitionList.size()) << size;
        EXPECT_EQ(kUpdatePresenceComplete, first()->presenceMask) << size;
        EXPECT_EQ(kUpdatePresenceComplete, updater_->updateInformationFlags) << size;
    }
}

}  // namespace
