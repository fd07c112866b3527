// Fetching the update archive from the USB stick (a board folder) and the
// TFTP server (a test action in place of the recorded command): names and
// addresses from the parameters are checked before any command runs, and
// every command is an argument vector.

#include <gtest/gtest.h>

#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "base/CDataType.h"
#include "fakes/SwUpdateTestServices.h"
#include "framework/Framework.h"
#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "sim/SimCommand.h"
#include "swupdate/UpdateSources.h"
#include "testsupport/SimTestRoot.h"
#include "update/CGenericSoftwareUpdaterRecord.h"

namespace {

namespace fs = std::filesystem;

// Reads the bytes unchanged in binary mode. A file that cannot be opened gives an empty string, so
// a missing copy fails the comparison with the expected text.
std::string fileText(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Gives the fetch functions a plain updater record with only the parameter manager linked. The
// tests set parameters 23 to 25, call one function and compare the recorded commands with the
// expected argument vectors.
class UpdateSources : public ::testing::Test {
protected:
    void SetUp() override {
        root_.reset(new SimTestRoot("km09-sources"));
        ASSERT_EQ(1, frameworkInit());
        parameters_ = CParameterManager_Create();
        ASSERT_NE(nullptr, parameters_);
        updater_.itsCParameterManager = parameters_;
        simCommandLogClear();
        // The stick's mount point and the update folder must exist on the board before the tests
        // write files into them.
        fs::create_directories(simBoardPath("/mnt/usb-stick"));
        fs::create_directories(simBoardPath("./UpdateFiles"));
    }
    void TearDown() override {
        // Results and actions set for a command belong to the simulation, not to this object, so
        // they would carry over into the next test. The value -1 takes back a set result.
        simSetCommandResult("mount", -1);
        simSetCommandAction("tftp", nullptr);
        // These pointers come from the manager, so they are read before it goes. The parameters,
        // segments and regions are destroyed after it.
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
        root_.reset();
    }
    // Writes a text in the layout of a vector parameter: the characters from byte 0, the rest
    // zero, and the length in its own byte at kVectorLengthByte. Text longer than kVectorMaxLength
    // is cut, so a test of an over-long name needs a limit below that.
    void setText(std::uint16_t index, const std::string& text) {
        std::uint8_t value[kVectorSize] = {};
        std::memcpy(value, text.data(), std::min<std::size_t>(text.size(), kVectorMaxLength));
        value[kVectorLengthByte] = static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), kVectorMaxLength));
        ASSERT_EQ(0, CParameterManager_setValue(parameters_, index, 1, value, sizeof value)) << text;
    }
    // Keeps only the argument vectors, in the order in which the commands ran, so one comparison
    // covers the commands, their arguments and their sequence.
    std::vector<std::vector<std::string>> commands() {
        std::vector<std::vector<std::string>> out;
        for (const SimCommandRecord& record : simCommandLog()) {
            out.push_back(record.argv);
        }
        return out;
    }

    std::unique_ptr<SimTestRoot> root_;
    CParameterManager* parameters_ = nullptr;
    CGenericSoftwareUpdater updater_{};
};

TEST_F(UpdateSources, NamesAndAddressesFromOutsideArePlainOrRefused) {
    const struct {
        std::string name;
        std::size_t max;
        int plain;
    } names[] = {
        {"System.tar.bz2", kTftpArchiveNameMax, 1},
        {"Gen_96kW-2.1+b.tar.bz2", kTftpArchiveNameMax, 1},
        {std::string(48, 'a'), kTftpArchiveNameMax, 1},
        {std::string(49, 'a'), kTftpArchiveNameMax, 0},
        {std::string(150, 'a'), kUsbArchiveNameMax, 1},
        {std::string(151, 'a'), kUsbArchiveNameMax, 0},
        {"", kTftpArchiveNameMax, 0},
        {"sub/System.tar.bz2", kTftpArchiveNameMax, 0},
        {"../System.tar.bz2", kTftpArchiveNameMax, 0},
        {"..", kTftpArchiveNameMax, 0},
        {".hidden", kTftpArchiveNameMax, 0},
        {"-rf", kTftpArchiveNameMax, 0},
        {"x;reboot", kTftpArchiveNameMax, 0},
        {"x $(reboot)", kTftpArchiveNameMax, 0},
    };
    for (const auto& c : names) {
        EXPECT_EQ(c.plain, updateIsPlainFileName(c.name, c.max)) << c.name;
    }
    const struct {
        const char* text;
        int address;
    } addresses[] = {{"192.168.100.2", 1}, {"10.0.0.1", 1},       {"1.2.3", 0},   {"256.1.1.1", 0},
                     {"1.2.3.4 -c", 0},    {"1.2.3.4;reboot", 0}, {"::1", 0},     {"", 0},
                     {"server.local", 0}};
    for (const auto& c : addresses) {
        EXPECT_EQ(c.address, updateIsIPv4Address(c.text)) << c.text;
    }
}

TEST_F(UpdateSources, TheUsbStickIsMountedCopiedFromAndUnmounted) {
    SimTestRoot::writeFile("/mnt/usb-stick/Gen-2.tar.bz2", "archive bytes");
    setText(23, "Gen-2.tar.bz2");
    EXPECT_EQ(0, CGenericSoftwareUpdater_fetchFromUsbStick(&updater_));
    EXPECT_EQ((std::vector<std::vector<std::string>>{{"modprobe", "vfat"},
                                                     {"mount", "/dev/sda1", "/mnt/usb-stick"},
                                                     {"cp", "/mnt/usb-stick/Gen-2.tar.bz2", kUpdateArchivePath},
                                                     {"umount", "/mnt/usb-stick"}}),
              commands());
    // The simulated cp moves real bytes inside the board folder, so this checks the result of the
    // copy as well as its arguments.
    EXPECT_EQ("archive bytes", fileText(simBoardPath(kUpdateArchivePath)));

    // No stick: nothing is copied, the stick is still unmounted.
    simCommandLogClear();
    simSetCommandResult("mount", 32);
    EXPECT_EQ(1, CGenericSoftwareUpdater_fetchFromUsbStick(&updater_));
    EXPECT_EQ((std::vector<std::vector<std::string>>{
                  {"modprobe", "vfat"}, {"mount", "/dev/sda1", "/mnt/usb-stick"}, {"umount", "/mnt/usb-stick"}}),
              commands());
}

TEST_F(UpdateSources, RefusedNamesAndAddressesRunNoCommand) {
    // The last name is one character over the limit of 150. It has to reach the parameter whole,
    // because a name cut to 150 would be accepted.
    for (const std::string& name : {std::string("../../etc/passwd"), std::string("-r /"), std::string(151, 'x')}) {
        simCommandLogClear();
        setText(23, name);
        EXPECT_EQ(1, CGenericSoftwareUpdater_fetchFromUsbStick(&updater_)) << name;
        EXPECT_TRUE(commands().empty()) << name;
    }
    // A good file name is set first, so the refusals in the loop can come only from the server
    // address. After the loop the roles are swapped.
    setText(24, "System.tar.bz2");
    for (const char* server : {"192.168.100.2 -c", "host", ""}) {
        simCommandLogClear();
        setText(25, server);
        EXPECT_EQ(1, CGenericSoftwareUpdater_fetchFromTftpServer(&updater_)) << server;
        EXPECT_TRUE(commands().empty()) << server;
    }
    setText(25, "10.0.0.2");
    simCommandLogClear();
    // Sixty characters are over the limit of 48. The first 48 alone would make a plain name, so a
    // fetch that shortened it would run tftp and fail the check for no commands.
    setText(24, std::string(60, 'n'));
    EXPECT_EQ(1, CGenericSoftwareUpdater_fetchFromTftpServer(&updater_)) << "refused, not cut to 48";
    EXPECT_TRUE(commands().empty());
}

TEST_F(UpdateSources, TheTftpFetchIsOneArgumentVector) {
    setText(24, "Gen-3.tar.bz2");
    setText(25, "10.0.0.2");
    // Plays the server: argv[3] is the remote name, argv[5] the local path and argv[6] the
    // address. The file it writes names two of them, and its place depends on the third, so the
    // text read back shows that each argument did its job.
    simSetCommandAction("tftp", [](const std::vector<std::string>& argv) {
        std::ofstream(simBoardPath(argv[5]), std::ios::binary) << "fetched " << argv[3] << " from " << argv[6];
        return 0;
    });
    EXPECT_EQ(0, CGenericSoftwareUpdater_fetchFromTftpServer(&updater_));
    EXPECT_EQ((std::vector<std::vector<std::string>>{
                  {"tftp", "-g", "-r", "Gen-3.tar.bz2", "-l", kUpdateArchivePath, "10.0.0.2"}}),
              commands());
    EXPECT_EQ("fetched Gen-3.tar.bz2 from 10.0.0.2", fileText(simBoardPath(kUpdateArchivePath)));
    // A nonzero exit of tftp must come back as a failed fetch.
    simSetCommandAction("tftp", [](const std::vector<std::string>&) { return 1; });
    EXPECT_EQ(1, CGenericSoftwareUpdater_fetchFromTftpServer(&updater_));
}

TEST_F(UpdateSources, EmptyingTheUpdateFolderRemovesItsFiles) {
    SimTestRoot::writeFile("./UpdateFiles/System.tar.bz2", "a");
    SimTestRoot::writeFile("./UpdateFiles/dsp.hex", "b");
    CGenericSoftwareUpdater_removeUpdateFiles(&updater_);
    // One rm receives both files as separate arguments with their board paths, so no shell pattern
    // is involved. When the folder is empty, no rm is run at all.
    EXPECT_EQ((std::vector<std::vector<std::string>>{
                  {"rm", "-f", "./UpdateFiles/System.tar.bz2", "./UpdateFiles/dsp.hex"}}),
              commands());
    EXPECT_TRUE(fs::is_empty(simBoardPath("./UpdateFiles")));
    simCommandLogClear();
    CGenericSoftwareUpdater_removeUpdateFiles(&updater_);
    EXPECT_TRUE(commands().empty()) << "nothing to remove";
}

}  // namespace
