// The checks of an unpacked definition: complete header and components
// (the first incomplete one refuses it), the component files (every entry
// is examined), this system's device type and product code; a definition
// lacking attributes after a complete one.

#include "PlatformUpdaterFixture.h"
#include "base/ErrorNumbers.h"

namespace {

using PlatformUpdaterChecks = PlatformUpdaterTest;
using CheckRecords = std::vector<PlatformUpdaterRecord>;

// The lambdas handed to serviceArchive write the archive to this path, and each intake in this
// file unpacks from it.
const char kIntakeArchiveForChecks[] = "./UpdateFiles/System.tar.bz2";

// These two records come ahead of whatever the checks report, so every expected list starts as a
// copy of them and the cases name only what follows.
const CheckRecords kCheckStart = {platformLog(eUpdateEventSourceTaken, eArchiveSourceServiceInterface),
                             platformLog(eUpdateEventArchiveInPlace)};

// Cuts one attribute out of a run of XML attributes, together with the space before it. The
// attribute must be present: if it is not, find gives npos and erase throws std::out_of_range.
std::string checksWithout(const std::string& text, const std::string& name) {
    // The leading space and the trailing equals sign and quote make the match a whole attribute
    // name, so a longer name that ends in the same letters is not hit.
    const std::size_t at = text.find(" " + name + "=\"");
    // The 3 skips the space, the equals sign and the opening quote, so the search finds the
    // closing quote. For the name a in the text ' a="b"', at is 0, the search starts at 4, end is
    // 5, and six characters are erased.
    const std::size_t end = text.find('"', at + name.size() + 3);
    std::string out = text;
    out.erase(at, end + 1 - at);
    return out;
}

// One manager runs through all the cases, so each must leave it able to take the next archive. The
// order of the checks shows in the records: an incomplete header hides the missing component file,
// whereas a missing file does not stop the device type from being checked as well.
TEST_F(PlatformUpdaterChecks, EachDefinitionEndsReadyOrWithItsReports) {
    const std::string header = kPlatformUpdaterHeader;
    // The last number of each component returns in the alarm about its file, such as 0xC03 for
    // none.hex, so different numbers show which component was reported.
    const std::string dsp = platformUpdaterComponent("./UpdateFiles/dsp.hex", 0xA01);
    const std::string fpga = platformUpdaterComponent("./UpdateFiles/fpga.bin", 0xB02, "bin");
    const std::string missing = platformUpdaterComponent("./UpdateFiles/none.hex", 0xC03);
    const std::string empty = platformUpdaterComponent("./UpdateFiles/empty.bin", 0xD04, "bin");
    // In the identity alarms the third value is 0xFFFF with a bit cleared for what is lacking:
    // 0xFF7F lacks 0x0080 and 0xFDFF lacks 0x0200. A changed attribute is first cut out and then
    // appended, as XML allows a name only once per element. A definition that cannot be read ends
    // with its alarm alone, without the check-failed entry.
    const struct {
        const char* what;
        std::string definition;
        std::uint8_t stateAfter;
        CheckRecords records;  // after the intake's two entries
    } cases[] = {
        {"complete", platformUpdaterDefinition(header, dsp + fpga), ePlatformStateReadyToUpdate, {}},
        {"header without GeneratorSystemId",
         platformUpdaterDefinition(checksWithout(header, "GeneratorSystemId"), missing), ePlatformStateIdle,
         {platformAlarm(kErrorUpdateIdentity, 1, 0xFF7F), platformLog(eUpdateEventCheckFailed)}},
        {"a SoftwareVersion that is no number",
         platformUpdaterDefinition(checksWithout(header, "SoftwareVersion") + " SoftwareVersion=\"v1\"", dsp),
         ePlatformStateIdle, {platformAlarm(kErrorUpdateIdentity, 1, 0xFFBF), platformLog(eUpdateEventCheckFailed)}},
        {"the first incomplete component",
         platformUpdaterDefinition(header, dsp + checksWithout(missing, "blockSize") +
                                               checksWithout(fpga, "downloadFormat")),
         ePlatformStateIdle, {platformAlarm(kErrorUpdateIdentity, 1, 0xFDFF), platformLog(eUpdateEventCheckFailed)}},
        {"an unknown download format",
         platformUpdaterDefinition(header, platformUpdaterComponent("./UpdateFiles/dsp.hex", 0xA01, "BIN")),
         ePlatformStateIdle, {platformAlarm(kErrorUpdateIdentity, 1, 0xFFBF), platformLog(eUpdateEventCheckFailed)}},
        {"a missing and an empty component file among good ones",
         platformUpdaterDefinition(header, dsp + missing + fpga + empty), ePlatformStateIdle,
         {platformAlarm(kErrorUpdateFileUnreadable, 1, 0xC03), platformAlarm(kErrorUpdateFileUnreadable, 1, 0xD04),
          platformLog(eUpdateEventCheckFailed)}},
        {"a component file outside the update folder",
         platformUpdaterDefinition(header, platformUpdaterComponent("/opt/ZQ/prog/config/AccessCode.conf", 0xE05)),
         ePlatformStateIdle,
         {platformAlarm(kErrorUpdateFileUnreadable, 1, 0xE05), platformLog(eUpdateEventCheckFailed)}},
        {"another device type, and a missing file",
         platformUpdaterDefinition(checksWithout(header, "SystemDeviceTypeZQ") + " SystemDeviceTypeZQ=\"0x97\"",
                                   missing),
         ePlatformStateIdle,
         {platformAlarm(kErrorUpdateFileUnreadable, 1, 0xC03), platformAlarm(kErrorUpdateForeignSystem, 0, 0x97),
          platformLog(eUpdateEventCheckFailed)}},
        {"another product code",
         platformUpdaterDefinition(checksWithout(header, "SystemProductCode") + " SystemProductCode=\"4712\"", dsp),
         ePlatformStateIdle, {platformAlarm(kErrorUpdateForeignSystem, 0, 0x96), platformLog(eUpdateEventCheckFailed)}},
        {"not well-formed", "<GenericUpdateInformation>", ePlatformStateIdle,
         {platformAlarm(kErrorUpdateDefinitionFile)}},
        {"no definition", "", ePlatformStateIdle, {platformAlarm(kErrorUpdateDefinitionFile)}},
    };
    startManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        serviceArchive([&c] {
            // none.hex is never packed and empty.bin has no bytes; those are the two ways a
            // component file fails here.
            std::vector<std::pair<std::string, std::string>> files = {
                {"dsp.hex", ":00000001FF\n"}, {"fpga.bin", std::string(64, '\x5A')}, {"empty.bin", ""}};
            // A case with empty definition text gets an archive without the XML file, not one
            // holding an empty file.
            if (!c.definition.empty()) {
                files.emplace_back("UpdateFileDefinition.xml", c.definition);
            }
            tarArchive(kIntakeArchiveForChecks, files);
        });
        EXPECT_EQ(c.stateAfter, updateState());
        CheckRecords expected = kCheckStart;
        expected.insert(expected.end(), c.records.begin(), c.records.end());
        EXPECT_EQ(expected, takeRecords());
        // Only the complete definition leaves the manager out of idle, so it is aborted here to
        // let the next case begin from idle.
        if (c.stateAfter == ePlatformStateReadyToUpdate) {
            ASSERT_EQ(0, command(ePlatformCommandAbort));
            // The abort leaves records of its own, which would otherwise turn up in the next
            // case's comparison.
            takeRecords();
        }
    }
}

// Sends two archives through the same manager, a complete one and then one without the identity,
// to prove that values read from the first do not fill the gaps of the second.
TEST_F(PlatformUpdaterChecks, ADefinitionLackingAttributesAfterACompleteOneIsRefused) {
    startManager();
    const std::string dsp = platformUpdaterComponent("./UpdateFiles/dsp.hex");
    serviceArchive([&] {
        tarArchive(kIntakeArchiveForChecks, {{"UpdateFileDefinition.xml",
                                              platformUpdaterDefinition(kPlatformUpdaterHeader, dsp)},
                                             {"dsp.hex", ":00000001FF\n"}});
    });
    ASSERT_EQ(ePlatformStateReadyToUpdate, updateState());
    // The first definition must have been accepted before it is dropped, or there would be no old
    // values that could leak into the second.
    ASSERT_EQ(0, command(ePlatformCommandAbort));
    takeRecords();
    // only the identity is left out: nothing of the first file may stand in
    const std::string bare = "date=\"d\" author=\"a\" version=\"0.1\" IntegrationLevel=\"1\" SoftwareVersion=\"1\" "
                             "GeneratorSystemId=\"2\"";
    serviceArchive([&] {
        tarArchive(kIntakeArchiveForChecks,
                   {{"UpdateFileDefinition.xml", platformUpdaterDefinition(bare, dsp)}, {"dsp.hex", ":00000001FF\n"}});
    });
    EXPECT_EQ(ePlatformStateIdle, updateState());
    CheckRecords expected = kCheckStart;
    // 0xFFCF is 0xFFFF without 0x0030: two bits are cleared, and the attributes that are present
    // keep theirs.
    expected.push_back(platformAlarm(kErrorUpdateIdentity, 1, 0xFFCF));
    expected.push_back(platformLog(eUpdateEventCheckFailed));
    EXPECT_EQ(expected, takeRecords());
    // The stored device type must be back at 0 after the refusal and not hold the first
    // definition's value.
    EXPECT_EQ(0u, me_->systemDeviceTypeZQ);
}

}  // namespace
