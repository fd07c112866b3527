// The received update archive: unpacked through a staging folder only when
// every member passes, and checked against this system's identity and the
// files its definition names.

#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "adapter/OHardware.h"
#include "base/ErrorNumbers.h"
#include "fakes/SwUpdateTestServices.h"
#include "framework/Framework.h"
#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "sim/SimCommand.h"
#include "swupdate/UpdateArchive.h"
#include "swupdate/UpdateArchiveCheck.h"
#include "swupdate/UpdateSources.h"
#include "system/errors/CErrorHandler.h"
#include "testsupport/OversizedUpdateArchives.h"
#include "testsupport/SimTestRoot.h"
#include "testsupport/StdoutCapture.h"
#include "update/CGenericSoftwareUpdaterRecord.h"

namespace {

namespace fs = std::filesystem;

// Walks the folder recursively and returns paths relative to it. The names are sorted because
// directory iteration has no fixed order and the tests compare whole lists. The error_code forms
// make a missing folder yield an empty list instead of an exception.
std::vector<std::string> folderContent(const std::string& hostPath) {
    std::vector<std::string> names;
    std::error_code error;
    for (fs::recursive_directory_iterator it(hostPath, error), end; !error && it != end; it.increment(error)) {
        names.push_back(fs::relative(it->path(), hostPath).string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// The identity here, 0x96 and 4711, equals the defaults of parameters 1 and 2 in the test
// dictionary, so this definition counts as this system's own. The component types 0xA01 and 0xB02
// come back as the source of a report about their file.
const char kDefinition[] =
    "<GenericUpdateInformation SystemDeviceTypeZQ=\"0x96\" SystemProductCode=\"4711\">\n"
    "<Component DeviceTypeZQ=\"0xA01\" fileName=\"./UpdateFiles/dsp.hex\"/>\n"
    "<Component DeviceTypeZQ=\"0xB02\" fileName=\"./UpdateFiles/fpga.bin\"/>\n"
    "</GenericUpdateInformation>\n";

class UpdateArchiveChecking : public ::testing::Test {
protected:
    // Builds only what the archive functions use: a board folder, the parameters and a plain
    // updater record linked by hand, with no updater started. The error recorder and the command
    // log outlive a test, so both are emptied here.
    void SetUp() override {
        root_.reset(new SimTestRoot("km09-archivecheck"));
        ASSERT_EQ(1, frameworkInit());
        parameters_ = CParameterManager_Create();
        ASSERT_NE(nullptr, parameters_);
        updater_.itsCParameterManager = parameters_;
        // In this program the call returns the error recorder in the handler's type, so whatever
        // the updater reports can be read back through errorRecorder().
        updater_.itsCErrorHandler = CErrorHandler_getInstance();
        errorRecorder().clear();
        simCommandLogClear();
        fs::create_directories(simBoardPath("./UpdateFiles"));
    }
    void TearDown() override {
        CGenericSoftwareUpdater_clearComponentList(&updater_);
        // The segments and regions are reached through the manager, so their pointers are
        // collected before it is destroyed. They are destroyed after it, each one separately.
        CFileSegment* files[] = {CParameterManager_getPowerFailSegment(parameters_),
                                 CParameterManager_getSramSegment(parameters_),
                                 CParameterManager_getFlashSegment(parameters_)};
        CEepromSegment* regions[] = {CParameterManager_getEepromRegion1(parameters_),
                                     CParameterManager_getEepromRegion2(parameters_),
                                     CParameterManager_getEepromRegion3(parameters_)};
        CParameterManager_Destroy(parameters_);
        swUpdateTestDestroyParameters();
        for (CFileSegment* segment : files) {
            CFileSegment_Destroy(segment);
        }
        for (CEepromSegment* region : regions) {
            CEepromSegment_Destroy(region);
        }
        OHardware_destroyAdapter();
        root_.reset();
    }

    std::unique_ptr<SimTestRoot> root_;
    CParameterManager* parameters_ = nullptr;
    CGenericSoftwareUpdater updater_{};
};

TEST_F(UpdateArchiveChecking, AGoodArchiveUnpacksIntoTheUpdateFolder) {
    writeArchive(simBoardPath(kUpdateArchivePath), {{"UpdateFileDefinition.xml", kFile, kDefinition},
                                                    {"dsp.hex", kFile, ":00000001FF\n"},
                                                    {"fpga", kFolder, ""},
                                                    {"fpga/image.bin", kFile, "bits"}});
    ASSERT_EQ(0, CGenericSoftwareUpdater_extractArchive(&updater_));
    // The archive itself stays beside what was unpacked from it. The expected order is byte order,
    // which puts the capital S and U before the small letters, and a folder before its content.
    EXPECT_EQ((std::vector<std::string>{"System.tar.bz2", "UpdateFileDefinition.xml", "dsp.hex", "fpga",
                                        "fpga/image.bin"}),
              folderContent(simBoardPath("./UpdateFiles")));
    EXPECT_FALSE(fs::exists(simBoardPath(kUpdateStagingFolder)));
    EXPECT_TRUE(errorRecorder().list().empty());
}

// The archives with a bad member put a harmless definition in front of it. Code that unpacked
// while still checking would leave that first file behind, and the comparison of the folder before
// and after would show it.
TEST_F(UpdateArchiveChecking, DamagedArchivesAreRefusedBeforeAnythingIsWritten) {
    const struct {
        const char* what;
        std::vector<Member> members;
        bool gzip;
        bool write;
    } cases[] = {
        {"absolute member", {{"UpdateFileDefinition.xml", kFile, "x"}, {"/opt/ZQ/prog/ctrl", kFile, "x"}}, false, true},
        {"'..' member", {{"UpdateFileDefinition.xml", kFile, "x"}, {"../config/AccessCode.conf", kFile, "x"}}, false,
         true},
        {"link member", {{"UpdateFileDefinition.xml", kFile, "x"}, {"dsp.hex", kSymlink, "/etc/shadow"}}, false, true},
        {"device member", {{"UpdateFileDefinition.xml", kFile, "x"}, {"tty", kDevice, ""}}, false, true},
        {"gzip, not bzip2", {{"UpdateFileDefinition.xml", kFile, "x"}}, true, true},
        {"no archive", {}, false, false},
    };
    for (const auto& c : cases) {
        errorRecorder().clear();
        // The folder is made anew for each case. Without this the last case, which writes nothing,
        // would still find the archive of the case before it.
        fs::remove_all(simBoardPath("./UpdateFiles"));
        fs::create_directories(simBoardPath("./UpdateFiles"));
        if (c.write) {
            writeArchive(simBoardPath(kUpdateArchivePath), c.members, c.gzip);
        }
        // Taken after the archive is written, so the list holds the archive alone, or nothing in
        // the last case.
        const auto before = folderContent(simBoardPath("./UpdateFiles"));
        EXPECT_EQ(1, CGenericSoftwareUpdater_extractArchive(&updater_)) << c.what;
        EXPECT_EQ(before, folderContent(simBoardPath("./UpdateFiles"))) << c.what;
        EXPECT_FALSE(fs::exists(simBoardPath(kUpdateStagingFolder))) << c.what;
        // The whole list is compared, so a refusal must give exactly one report. The different
        // kinds of damage all share this one number.
        EXPECT_EQ((std::vector<ReportedError>{{kErrorClassInformation, kErrorUpdateUnpackFailed, 0, 0}}),
                  errorRecorder().list())
            << c.what;
    }
}

// The archive's bytes are bounded: the run is refused with its reason
// before a byte is unpacked, the archive as it came is all that stays, and
// the board's free space is what it was.
TEST_F(UpdateArchiveChecking, ArchivesPastTheBoundsAreRefusedWithTheirReasonAndLeaveNothing) {
    // Three members, each one byte below the member limit, must together pass the total limit.
    // With a member limit of 100, for example, the total limit would have to be below 3 * 99 =
    // 297. Otherwise the total could not be broken by three members that are each allowed.
    ASSERT_LT(kUpdateArchiveTotalBytesLimit, 3 * (kUpdateArchiveMemberBytesLimit - 1)) << "the cases' premise";
    for (const OversizedArchiveCase& c : oversizedArchiveCases(kUpdateArchiveMemberBytesLimit)) {
        SCOPED_TRACE(c.what);
        errorRecorder().clear();
        fs::remove_all(simBoardPath("./UpdateFiles"));
        fs::create_directories(simBoardPath("./UpdateFiles"));
        ASSERT_TRUE(writeOversizedArchive(simBoardPath(kUpdateArchivePath), c, kDefinition));
        // The packed file stays below 8 * 1024 * 1024 = 8388608 bytes, so a case does not depend
        // on a large upload to pass a bound.
        EXPECT_LT(fs::file_size(simBoardPath(kUpdateArchivePath)), 8u * 1024 * 1024) << "a small upload";
        // The error report has the same number for every failed unpacking. The reason appears only
        // in the printed text, so the output is captured around the call.
        StdoutCapture out;
        EXPECT_EQ(1, CGenericSoftwareUpdater_extractArchive(&updater_));
        const std::string printed = out.text();
        EXPECT_NE(std::string::npos, printed.find("archive not unpacked")) << printed;
        EXPECT_NE(std::string::npos, printed.find(c.reason)) << printed;
        EXPECT_EQ(std::vector<std::string>{"System.tar.bz2"}, folderContent(simBoardPath("./UpdateFiles")));
        EXPECT_FALSE(fs::exists(simBoardPath(kUpdateStagingFolder)));
        EXPECT_EQ((std::vector<ReportedError>{{kErrorClassInformation, kErrorUpdateUnpackFailed, 0, 0}}),
                  errorRecorder().list());
    }
}

TEST_F(UpdateArchiveChecking, TheDefinitionMustNameThisSystemAndFilesThatAreThere) {
    // Replaces the first "0x96", which is the system's device type in the opening element. The new
    // text has the same four characters, so nothing else in the definition moves.
    const std::string foreign = std::string(kDefinition).replace(std::string(kDefinition).find("0x96"), 4, "0x97");
    std::string withoutProduct = kDefinition;
    // The erased attribute is 25 characters long: a space, 17 for the name, the equals sign and 6
    // for the quoted 4711.
    withoutProduct.erase(withoutProduct.find(" SystemProductCode=\"4711\""), 25);
    const struct {
        const char* what;
        std::string definition;
        bool hex, bin;  // files present (the empty one has no byte)
        std::vector<ReportedError> errors;
    } cases[] = {
        {"all there", kDefinition, true, true, {}},
        {"binary file missing", kDefinition, true, false,
         {{kErrorClassInformation, kErrorUpdateFileUnreadable, 1, 0xB02}}},
        {"both missing", kDefinition, false, false,
         {{kErrorClassInformation, kErrorUpdateFileUnreadable, 1, 0xA01},
          {kErrorClassInformation, kErrorUpdateFileUnreadable, 1, 0xB02}}},
        {"another system", foreign, true, true, {{kErrorClassInformation, kErrorUpdateForeignSystem, 0, 0}}},
        {"no product code", withoutProduct, true, true, {{kErrorClassInformation, kErrorUpdateForeignSystem, 0, 0}}},
    };
    for (const auto& c : cases) {
        errorRecorder().clear();
        fs::remove_all(simBoardPath("./UpdateFiles"));
        fs::create_directories(simBoardPath("./UpdateFiles"));
        SimTestRoot::writeFile("./UpdateFiles/UpdateFileDefinition.xml", c.definition);
        // dsp.hex is written in every case, without a byte when c.hex is false, while fpga.bin is
        // left out altogether. An empty file and an absent one must therefore give the same
        // report.
        SimTestRoot::writeFile("./UpdateFiles/dsp.hex", c.hex ? ":00000001FF\n" : "");
        if (c.bin) {
            SimTestRoot::writeFile("./UpdateFiles/fpga.bin", "bits");
        }
        // Reading succeeds for a foreign definition too, since the identity is judged only in the
        // next call. The same updater reads all five definitions, so components left over from an
        // earlier case would show up as additional reports.
        ASSERT_EQ(0, CGenericSoftwareUpdater_readUpdateDefinition(&updater_, "./UpdateFiles/UpdateFileDefinition.xml"))
            << c.what;
        EXPECT_EQ(c.errors.empty() ? 0 : 1, CGenericSoftwareUpdater_checkSystemIdentity(&updater_)) << c.what;
        // With both files missing, two reports are expected in the definition's order, so the
        // check has to go on after the first bad file.
        EXPECT_EQ(c.errors, errorRecorder().list()) << c.what;
    }
}

}  // namespace
