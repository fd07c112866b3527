// The software updater on a test board, driven through parameters 21 to 27
// as the PC drives it: the archive comes from the USB stick (a board
// folder), a TFTP server (a test action in place of the recorded command)
// or a service interface; a checked archive waits for the start command;
// the run replaces the program files in the program folder (with a backup)
// and flashes a simulated slave (KM_CANOPEN_SLAVE_SIM_TOOL with a boot
// loader). Bad input is refused before any command runs, an abort takes
// effect before the next component, and the wait for the safe state ends.

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <thread>
#include <vector>

#include "ArchiveTestSupport.h"
#include "RunBoardFixture.h"
#include "base/CDataType.h"
#include "base/ErrorNumbers.h"
#include "sim/SimBoard.h"
#include "sim/SimCommand.h"
#include "swupdate/CGenericSoftwareUpdaterStatechart.h"
#include "swupdate/CLocalTarBzUpdater.h"
#include "swupdate/UpdateSources.h"
#include "testsupport/StdoutCapture.h"
#include "testsupport/TimeScale.h"
#include "update/CGenericSoftwareUpdater.h"
#include "update/CGenericSoftwareUpdaterRecord.h"
#include "update/UpdateDefs.h"

namespace {

namespace fs = std::filesystem;

// Node number and sub-component number together name the image file that the tests read back, see
// slaveImage().
constexpr std::uint8_t kRunNode = 5;
constexpr std::uint8_t kRunHexSub = 1;
constexpr std::uint32_t kNewControllerVersion = 0x01020305;  // parameter 396 of the test dictionary: 0x01020304

// 0x0A01 and 0x100 return in kDspEntry as device type and product code, which ties the entry to
// this sub-component. 7 is the software version read before an update, and the entry brings 8.
const std::vector<RunSubComponent> kRunSlave = {{0x0A01, 0x100, 7, 44, 2}};

// Makes an Intel HEX image with 16 data bytes per record at consecutive addresses, closed by the
// end record. The bytes depend on record and position, so swapped or lost records change the text.
std::vector<std::string> runHexRecords(int dataRecords) {
    std::vector<std::string> out;
    for (int r = 0; r < dataRecords; ++r) {
        // The checksum covers length, address, type and data. The sum starts with the length 16
        // and both address bytes, and the type 00 adds nothing. For r = 1 the address is 0x0010,
        // so it starts at 16 + 0 + 16 = 32.
        unsigned sum = 16 + ((r * 16) >> 8 & 0xFF) + ((r * 16) & 0xFF);
        // A record needs 9 characters of head, 32 of data and 2 of checksum, 43 in all, so 64
        // leaves room for the terminating zero.
        char text[64];
        int at = std::snprintf(text, sizeof text, ":10%04X00", (r * 16) & 0xFFFF);
        for (int i = 0; i < 16; ++i) {
            const unsigned byte = static_cast<unsigned>((r * 17 + i * 3) & 0xFF);
            at += std::snprintf(text + at, sizeof text - static_cast<std::size_t>(at), "%02X", byte);
            sum += byte;
        }
        // The checksum is the two's complement of the sum's low byte. In record 0 the sum is 16 +
        // 360 = 376 = 0x178, which gives 0x100 - 0x78 = 0x88. The outer mask turns 0x100 into 00
        // when the low byte is zero.
        std::snprintf(text + at, sizeof text - static_cast<std::size_t>(at), "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
        out.push_back(text);
    }
    out.push_back(":00000001FF");
    return out;
}

// The line end is a parameter because the image goes into the archive with CR LF, while the
// slave's stored image is compared without any line ends.
std::string runJoined(const std::vector<std::string>& lines, const std::string& end) {
    std::string text;
    for (const std::string& line : lines) {
        text += line + end;
    }
    return text;
}

// The new version here must equal kNewControllerVersion, which the tests expect to read after a
// run. The file name must match the member that writeSystemArchive() packs.
const std::string kControllerEntry =
    "<Component DeviceTypeZQ=\"0\" ProductCode=\"4711\" requestedHardwareVersion=\"2\" newSoftwareVersion=\"0x01020305\" "
    "downloadFormat=\"localTarBz\" fileName=\"./UpdateFiles/ctrl.tar.bz2\"/>\n";
// Version 8 against the slave's 7 makes this component due for an update. The file is in the
// archive only when writeSystemArchive() is called with withDsp set.
const std::string kDspEntry =
    "<Component DeviceTypeZQ=\"0xA01\" ProductCode=\"0x100\" requestedHardwareVersion=\"2\" newSoftwareVersion=\"8\" "
    "downloadFormat=\"hex\" fileName=\"./UpdateFiles/dsp.hex\" timeoutForErase=\"3000\"/>\n";

// The default identity fits this board. Passing another attribute, or an empty text, makes a
// definition that must be refused as foreign, although the product code stays right. The
// integration level 3 is read back from its parameter after a finished run.
std::string runDefinition(const std::string& components, const std::string& system = "SystemDeviceTypeZQ=\"0\"") {
    return "<GenericUpdateInformation IntegrationLevel=\"3\" " + system + " SystemProductCode=\"4711\">\n" + components +
           "</GenericUpdateInformation>\n";
}

// A file that does not exist reads as an empty string. The abort test relies on this to show that
// the slave received no image.
std::string hostFileText(const std::string& hostPath) {
    std::ifstream in(hostPath, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

enum class RunSource { UsbStick, Tftp, ServiceInterface };

// Drives one real updater the way a user does: a command is written to a parameter, settle() waits
// for the updater's task, and state, events and errors are read back. The helpers that use ASSERT
// return only from themselves, so a test goes on after a failure inside them.
class UpdaterOnTheBoard : public RunBoard {
protected:
    // Puts the board, an old program and an idle updater in place. With a slave the line is opened
    // too, and the updater then finds two components instead of one.
    void begin(bool withSlave) {
        startBoard(withSlave ? kRunNode : 0, kRunSlave);
        // The updater looks at this variable when it is made. Without the value "0" it would
        // report a warning about the last start.
        setenv(kStartupResultVariable, "0", 1);
        CGenericSoftwareUpdater_setOperations(CGenericSoftwareUpdater_firmwareOperations());
        fs::create_directories(simBoardPath("/opt/ZQ/prog/bin"));
        fs::create_directories(simBoardPath("/opt/ZQ/prog/config"));
        SimTestRoot::writeFile("/opt/ZQ/prog/bin/ctrl_generator", "old program");
        fs::create_directories(simBoardPath("/mnt/usb-stick"));
        fs::create_directories(simBoardPath("/opt/ZQ/prog/UpdateFiles"));
        simCommandLogClear();
        run_ = CGenericSoftwareUpdater_newUpdater();
        ASSERT_NE(nullptr, run_);
        // The network manager has to be linked before the updater starts, since starting it leads
        // to the components being collected.
        run_->itsCCANopenNetworkManager = manager_;
        ASSERT_EQ(1, CGenericSoftwareUpdater_startUpdater(run_));
        settle();
        // Drops what was recorded during the start, so a test sees only the effects of its own
        // commands.
        serviceRecorder().clear();
    }
    void TearDown() override {
        if (run_ != nullptr) {
            // Tasks may still be working with the updater, so they must come to rest before it is
            // deleted.
            frameworkWaitAllIdle(scaledMs(10000));
            CGenericSoftwareUpdater_deleteUpdater(run_);
            run_ = nullptr;
        }
        // These settings are global and would reach the next test. The board is closed last,
        // because the updater uses its parameters and network manager until it is deleted.
        CGenericSoftwareUpdater_setOperations(nullptr);
        CGenericSoftwareUpdater_setSafeStateLink(nullptr);
        simSetCommandAction("tftp", nullptr);
        simSetCommandAction("sync", nullptr);
        simSetCommandResult("mount", -1);
        unsetenv(kStartupResultVariable);
        frameworkUseTestClock(0);
        RunBoard::TearDown();
    }
    // Waits until the updater has handled what was queued (a whole run included).
    void settle() { ASSERT_EQ(1, frameworkTaskWaitIdle(&run_->ric_task, scaledMs(60000))); }
    // Returns when the updater is idle again, so the state read next is the one it came to rest
    // in. It must not be used while the updater's task is held up, where writeU8() alone is
    // needed.
    void command(std::uint8_t value) {
        writeU8(kParamSwUpdateCommand, 1, value);
        settle();
    }
    std::uint8_t updateState() { return readU8(kParamSwUpdateState, 1); }
    void setText(std::uint16_t index, const std::string& text) {
        // Vector layout: text from byte 0, zeros behind it, and the length in its own byte.
        // Anything over kVectorMaxLength is cut.
        std::uint8_t value[kVectorSize] = {};
        std::memcpy(value, text.data(), std::min<std::size_t>(text.size(), kVectorMaxLength));
        value[kVectorLengthByte] = static_cast<std::uint8_t>(std::min<std::size_t>(text.size(), kVectorMaxLength));
        ASSERT_EQ(0, CParameterManager_setValue(parameters_, index, 1, value, sizeof value)) << text;
    }
    // A system archive at the host path: the definition, the controller's
    // program archive and the DSP image, or the members given.
    void writeSystemArchive(const std::string& hostPath, const std::string& definition, bool withDsp) {
        // The controller's program is an archive inside the archive. It is packed first into a
        // file of its own, and its bytes then become the member ctrl.tar.bz2.
        const std::string program = simBoardPath("/tmp/ctrl.tar.bz2");
        fs::create_directories(fs::path(program).parent_path());
        writeArchive(program, {{"bin", kFolder, ""}, {"bin/ctrl_generator", kFile, "new program"}});
        std::vector<Member> members = {{"UpdateFileDefinition.xml", kFile, definition},
                                       {"ctrl.tar.bz2", kFile, hostFileText(program)}};
        if (withDsp) {
            // 24 records carry 24 * 16 = 384 data bytes. The CR LF line ends are part of the test,
            // as they must not reach the slave.
            members.push_back({"dsp.hex", kFile, runJoined(runHexRecords(24), "\r\n")});
        }
        fs::create_directories(fs::path(hostPath).parent_path());
        writeArchive(hostPath, members);
    }
    // Brings the archive at the host path in from the source; the update
    // state afterwards.
    void deliver(RunSource source, const std::string& archive) {
        // Each source ends with the updater idle again, after the archive was checked and either
        // kept or refused. The caller looks at the state to tell which.
        switch (source) {
        case RunSource::UsbStick:
            fs::copy_file(archive, simBoardPath("/mnt/usb-stick/System.tar.bz2"), fs::copy_options::overwrite_existing);
            command(eUpdateCommandUsbStick);
            break;
        case RunSource::Tftp:
            fs::create_directories(simBoardPath("/srv/tftp"));
            fs::copy_file(archive, simBoardPath("/srv/tftp/System.tar.bz2"), fs::copy_options::overwrite_existing);
            simSetCommandAction("tftp", [](const std::vector<std::string>& argv) {
                // tftp -g -r NAME -l LOCAL SERVER
                std::error_code error;
                // The local path in argv[5] is relative to the program folder, so that folder is
                // put in front of it to find the place on the board. A failed copy gives a nonzero
                // result, as a failed transfer would.
                fs::copy_file(simBoardPath("/srv/tftp/" + argv.at(3)),
                              simBoardPath(std::string(kProgramFolder) + "/" + argv.at(5)),
                              fs::copy_options::overwrite_existing, error);
                return error ? 1 : 0;
            });
            command(eUpdateCommandTftp);
            break;
        case RunSource::ServiceInterface:
            // The order matters: the start brings the updater into its receiving state, the
            // archive is copied while it accepts one, and only the finish message makes it unpack
            // and check the file.
            CGenericSoftwareUpdater_serviceTransferStarted(run_);
            settle();
            ASSERT_EQ(eUpdateStateReceivingArchive, updateState());
            ASSERT_EQ(1, CGenericSoftwareUpdater_acceptsArchive(run_)) << "receiving: the archive is taken";
            fs::copy_file(archive, simBoardPath("/opt/ZQ/prog/UpdateFiles/System.tar.bz2"),
                          fs::copy_options::overwrite_existing);
            CGenericSoftwareUpdater_serviceTransferFinished(run_);
            settle();
            break;
        }
    }
    std::vector<std::uint32_t> errorNumbers() { return serviceRecorder().reportNumbers(); }
    std::vector<std::pair<std::uint32_t, std::int32_t>> events() { return serviceRecorder().eventList(); }
    std::vector<std::string> commandNames() {
        std::vector<std::string> names;
        for (const SimCommandRecord& record : simCommandLog()) {
            // An empty argument vector is listed as an empty name, since it has no first element
            // to read.
            names.push_back(record.argv.empty() ? "" : record.argv[0]);
        }
        return names;
    }
    std::vector<std::string> updateFiles() {
        std::vector<std::string> names;
        std::error_code error;
        // Lists only the top level, in no particular order. That is enough for the tests, which
        // expect no entry or a single one. A missing folder also gives an empty list.
        for (const auto& entry : fs::directory_iterator(simBoardPath("/opt/ZQ/prog/UpdateFiles"), error)) {
            names.push_back(entry.path().filename().string());
        }
        return names;
    }
    std::string programFile() { return hostFileText(simBoardPath("/opt/ZQ/prog/bin/ctrl_generator")); }
    // For node 5 and sub-component 1 the file is /sim/canopen/node5_1.image.
    std::string slaveImage() {
        return hostFileText(simBoardPath("/sim/canopen/node" + std::to_string(kRunNode) + "_" +
                                         std::to_string(kRunHexSub) + ".image"));
    }

    CGenericSoftwareUpdater* run_ = nullptr;
};

class UpdaterRunFromEachSource : public UpdaterOnTheBoard, public ::testing::WithParamInterface<RunSource> {};

TEST_P(UpdaterRunFromEachSource, ACheckedArchiveReplacesTheProgramAndFlashesTheSlave) {
    begin(true);
    EXPECT_EQ(eUpdateStateWaitingForArchive, updateState());
    // Component 1 is the controller and component 2 the slave's DSP. The same numbers are the
    // sub-indexes of the component parameters and the values of the component events below.
    EXPECT_EQ(2, readU8(kParamComponentCount, 1)) << "the controller and the slave's DSP";
    EXPECT_TRUE(updateFiles().empty());
    EXPECT_EQ(1, CGenericSoftwareUpdater_acceptsArchive(run_));

    const std::string archive = simBoardPath("/tmp/System.tar.bz2");
    writeSystemArchive(archive, runDefinition(kControllerEntry + kDspEntry), true);
    deliver(GetParam(), archive);
    ASSERT_EQ(eUpdateStateReadyToUpdate, updateState()) << ::testing::PrintToString(errorNumbers());
    // Both entries bring a version that differs from the one in place, so both components are
    // marked for the update before anything is started.
    EXPECT_EQ(1, readU8(kParamComponentUpdateIndication, 1));
    EXPECT_EQ(1, readU8(kParamComponentUpdateIndication, 2));
    EXPECT_EQ(0, CGenericSoftwareUpdater_acceptsArchive(run_)) << "a ready archive is not replaced unseen";
    EXPECT_EQ("old program", programFile()) << "nothing installed before the start command";

    std::string console;
    {
        // The capture ends with this block, so messages of failed checks further down reach the
        // console again.
        StdoutCapture capture;
        command(eUpdateCommandStart);
        // command() waits only for the updater's own task. The other tasks must be idle too before
        // the output is read.
        ASSERT_EQ(1, frameworkWaitAllIdle(scaledMs(10000)));
        console = capture.text();
    }
    EXPECT_EQ(eUpdateStateFinished, updateState());
    EXPECT_EQ("new program", programFile());
    EXPECT_EQ("old program", hostFileText(simBoardPath("/opt/ZQ/.prog.old/bin/ctrl_generator"))) << "the backup";
    // All 24 data records and the end record arrive in order, without the line ends they had in
    // the archive.
    EXPECT_EQ(runJoined(runHexRecords(24), ""), slaveImage()) << "every record reached the slave";
    EXPECT_EQ(3u, readU32(kParamIntegrationLevel, 1));
    EXPECT_EQ(kNewControllerVersion, readU32(kParamComponentActSwVersion, 1));
    EXPECT_EQ(8u, readU32(kParamComponentActSwVersion, 2));
    // Once the new versions are in place, neither component is marked any longer.
    EXPECT_EQ(0, readU8(kParamComponentUpdateIndication, 1));
    EXPECT_EQ(0, readU8(kParamComponentUpdateIndication, 2));
    EXPECT_NE(0u, readU32(kParamTotalDownloadAmount, 1));
    // The amount counted during the run must reach the total exactly. The check before it rules
    // out the trivial match of 0 with 0.
    EXPECT_EQ(readU32(kParamTotalDownloadAmount, 1), readU32(kParamCurrentDownloadAmount, 1)) << "progress adds up";
    // The end of a run is itself reported through the error handler, so a good run leaves exactly
    // this one entry.
    EXPECT_EQ(std::vector<std::uint32_t>{kErrorUpdateRunEnded}, errorNumbers());

    const std::int32_t source = GetParam() == RunSource::UsbStick ? eArchiveSourceUsbStick
                                : GetParam() == RunSource::Tftp   ? eArchiveSourceTftp
                                                                  : eArchiveSourceServiceInterface;
    // The first event carries the source that was used, and the component events carry the
    // component's number. The full list is compared, so the network restart has to come before the
    // run starts, and the DSP only after the controller has ended.
    const std::vector<std::pair<std::uint32_t, std::int32_t>> expected = {
        {eUpdateEventSourceTaken, source}, {eUpdateEventArchiveInPlace, 0},
        {eUpdateEventNetworkRestart, 0},   {eUpdateEventRunStarts, 0},
        {eUpdateEventComponentStarts, 1},  {eUpdateEventComponentEnded, 1},
        {eUpdateEventComponentStarts, 2},  {eUpdateEventComponentEnded, 2},
        {eUpdateEventRunEnded, 0}};
    EXPECT_EQ(expected, events());
    EXPECT_NE(std::string::npos, console.find("Update the System\n")) << console;
    // A row of ten backspaces shows that progress was printed over itself on one line.
    EXPECT_NE(std::string::npos, console.find("\b\b\b\b\b\b\b\b\b\b")) << console;
    EXPECT_NE(std::string::npos, console.find(" second(s) download time\n")) << console;
    EXPECT_NE(std::string::npos, console.find(" byte(s) per second\n")) << console;

    // Only an abort leaves the finished run; it empties the update folder.
    command(eUpdateCommandAbort);
    EXPECT_EQ(eUpdateStateWaitingForArchive, updateState());
    EXPECT_TRUE(updateFiles().empty());
}

// Runs the same test once for each source. The last argument supplies the suffix of the test's
// name, so a failure names the source, for example UsbStick, and not just a number.
INSTANTIATE_TEST_SUITE_P(Sources, UpdaterRunFromEachSource,
                         ::testing::Values(RunSource::UsbStick, RunSource::Tftp, RunSource::ServiceInterface),
                         [](const ::testing::TestParamInfo<RunSource>& info) {
                             return info.param == RunSource::UsbStick ? std::string("UsbStick")
                                    : info.param == RunSource::Tftp   ? std::string("Tftp")
                                                                      : std::string("ServiceInterface");
                         });

TEST_F(UpdaterOnTheBoard, BadArchivesAndNamesAreRefusedAndTheUpdaterResets) {
    begin(false);
    // A file outside the update folder whose text is compared after every case, to show that a
    // refused archive changed nothing there.
    SimTestRoot::writeFile("/opt/ZQ/prog/config/AccessCode.conf", "kept");
    std::string good;
    {
        const std::string path = simBoardPath("/tmp/good.tar.bz2");
        writeSystemArchive(path, runDefinition(kControllerEntry), false);
        // The bytes of a valid archive are kept in memory, and the incomplete case writes only the
        // first half of them.
        good = hostFileText(path);
    }
    const std::string usb = simBoardPath("/mnt/usb-stick/System.tar.bz2");
    const std::string definition = runDefinition(kControllerEntry);
    const std::string tooLong(kUsbArchiveNameMax + 1, 'a');
    // One bad input: prepare sets it up, command starts the fetch, and the error with its value
    // and source is what must be reported. The lambdas hold references to the strings above, which
    // therefore have to outlive the table.
    struct Case {
        const char* what;
        std::function<void()> prepare;
        std::uint8_t command;
        std::uint32_t error;
        std::uint32_t value, source;
        bool fetchCommands;  // mount, cp, tftp ran
    };
    const Case cases[] = {
        {"foreign archive",
         [&] { writeSystemArchive(usb, runDefinition(kControllerEntry, "SystemDeviceTypeZQ=\"99\""), false); },
         eUpdateCommandUsbStick, kErrorUpdateForeignSystem, 0, 0, true},
        {"archive without the system's identity",
         [&] { writeSystemArchive(usb, runDefinition(kControllerEntry, ""), false); }, eUpdateCommandUsbStick,
         kErrorUpdateForeignSystem, 0, 0, true},
        {"definition names a file the archive lacks",
         [&] { writeSystemArchive(usb, runDefinition(kControllerEntry + kDspEntry), false); },
         eUpdateCommandUsbStick, kErrorUpdateFileUnreadable, 1, 0xA01, true},
        {"no definition",
         [&] { writeArchive(usb, {{"ctrl.tar.bz2", kFile, "x"}}); }, eUpdateCommandUsbStick,
         kErrorUpdateDefinitionFile, 0, 0, true},
        {"member with '..'",
         [&] { writeArchive(usb, {{"UpdateFileDefinition.xml", kFile, definition}, {"../evil", kFile, "x"}}); },
         eUpdateCommandUsbStick, kErrorUpdateUnpackFailed, 0, 0, true},
        {"absolute member",
         [&] { writeArchive(usb, {{"UpdateFileDefinition.xml", kFile, definition}, {"/tmp/evil", kFile, "x"}}); },
         eUpdateCommandUsbStick, kErrorUpdateUnpackFailed, 0, 0, true},
        {"link member",
         [&] { writeArchive(usb, {{"config", kSymlink, "/etc"}, {"UpdateFileDefinition.xml", kFile, definition}}); },
         eUpdateCommandUsbStick, kErrorUpdateUnpackFailed, 0, 0, true},
        {"device member",
         [&] { writeArchive(usb, {{"UpdateFileDefinition.xml", kFile, definition}, {"null", kDevice, ""}}); },
         eUpdateCommandUsbStick, kErrorUpdateUnpackFailed, 0, 0, true},
        {"incomplete archive",
         [&] { std::ofstream(usb, std::ios::binary | std::ios::trunc).write(good.data(), good.size() / 2); },
         eUpdateCommandUsbStick, kErrorUpdateUnpackFailed, 0, 0, true},
        {"not bzip2",
         [&] { writeArchive(usb, {{"UpdateFileDefinition.xml", kFile, definition}}, true); },
         eUpdateCommandUsbStick, kErrorUpdateUnpackFailed, 0, 0, true},
        {"no USB stick", [&] { simSetCommandResult("mount", 32); }, eUpdateCommandUsbStick, kErrorUpdateFetchFailed, 0,
         0, true},
        {"USB name with '/'", [&] { setText(23, "stick/System.tar.bz2"); }, eUpdateCommandUsbStick,
         kErrorUpdateFetchFailed, 0, 0, false},
        {"USB name with '..'", [&] { setText(23, "../System.tar.bz2"); }, eUpdateCommandUsbStick,
         kErrorUpdateFetchFailed, 0, 0, false},
        {"USB name with a leading '-'", [&] { setText(23, "-rf"); }, eUpdateCommandUsbStick, kErrorUpdateFetchFailed,
         0, 0, false},
        {"USB name over-long", [&] { setText(23, tooLong); }, eUpdateCommandUsbStick, kErrorUpdateFetchFailed, 0, 0,
         false},
        {"TFTP name with '/'", [&] { setText(24, "/etc/passwd"); }, eUpdateCommandTftp, kErrorUpdateFetchFailed, 0, 0,
         false},
        {"TFTP name over-long", [&] { setText(24, std::string(kTftpArchiveNameMax + 1, 'b')); }, eUpdateCommandTftp,
         kErrorUpdateFetchFailed, 0, 0, false},
        {"TFTP server no IPv4 address", [&] { setText(25, "update.example"); }, eUpdateCommandTftp,
         kErrorUpdateFetchFailed, 0, 0, false},
        {"TFTP server with more", [&] { setText(25, "10.0.0.1;reboot"); }, eUpdateCommandTftp,
         kErrorUpdateFetchFailed, 0, 0, false},
    };
    // Names, server address and mount result are put back before each case, so a case differs from
    // a good run in one point only.
    for (const Case& c : cases) {
        setText(23, "System.tar.bz2");
        setText(24, "System.tar.bz2");
        setText(25, "192.168.100.2");
        simSetCommandResult("mount", -1);
        std::error_code ignored;
        // The archive of the case before is taken off the stick. The error is ignored because the
        // file may not be there.
        fs::remove(usb, ignored);
        c.prepare();
        // Cleared after prepare and right before the command, so reports and commands belong to
        // the command alone.
        serviceRecorder().clear();
        simCommandLogClear();
        command(c.command);
        EXPECT_EQ(eUpdateStateWaitingForArchive, updateState()) << c.what;
        // Looks for the expected report among those recorded and does not ask for it to be the
        // only one.
        EXPECT_TRUE(
            serviceRecorder().hasError(RecordedError{kErrorClassInformation, c.error, c.value, c.source, false}))
            << c.what << ": " << ::testing::PrintToString(errorNumbers());
        EXPECT_TRUE(updateFiles().empty()) << c.what << ": " << ::testing::PrintToString(updateFiles());
        EXPECT_EQ("old program", programFile()) << c.what;
        // The three paths are where the members "../evil" and "/tmp/evil" could end up, seen from
        // the update folder, from the program folder or as an absolute path.
        EXPECT_FALSE(fs::exists(simBoardPath("/opt/ZQ/prog/evil")) || fs::exists(simBoardPath("/opt/ZQ/evil")) ||
                     fs::exists(simBoardPath("/tmp/evil")))
            << c.what;
        EXPECT_EQ("kept", hostFileText(simBoardPath("/opt/ZQ/prog/config/AccessCode.conf"))) << c.what;
        const std::vector<std::string> names = commandNames();
        const bool fetched =
            std::count(names.begin(), names.end(), "mount") + std::count(names.begin(), names.end(), "tftp") > 0;
        // Refused names and addresses must stop before mount or tftp is run, while a bad archive
        // is recognized only after it was fetched.
        EXPECT_EQ(c.fetchCommands, fetched) << c.what << ": " << ::testing::PrintToString(names);
        if (std::string(c.what) == "no USB stick") {
            // The missing cp shows that the fetch stopped at the failed mount, and umount still
            // follows it.
            EXPECT_EQ((std::vector<std::string>{"modprobe", "mount", "umount"}), names) << "no copy without the stick";
        }
    }
    // Command 2 without an archive: unpacking fails on the emptied folder.
    serviceRecorder().clear();
    command(eUpdateCommandServiceInterface);
    EXPECT_EQ(eUpdateStateReceivingArchive, updateState());
    command(eUpdateCommandFileReceived);
    EXPECT_EQ(eUpdateStateWaitingForArchive, updateState());
    EXPECT_EQ(std::vector<std::uint32_t>{kErrorUpdateUnpackFailed}, errorNumbers());
}

TEST_F(UpdaterOnTheBoard, AnAbortEmptiesNoLaterRunAndStopsARunBeforeItsNextComponent) {
    begin(true);
    const std::string usb = simBoardPath("/mnt/usb-stick/System.tar.bz2");
    // An abort with nothing to abort is dropped, flag and all.
    command(eUpdateCommandAbort);
    // A flag left standing would stop the next run, although nobody asked for that run to be
    // aborted.
    EXPECT_EQ(0, run_->abortRequested.load());
    EXPECT_EQ(eUpdateStateWaitingForArchive, updateState());
    EXPECT_TRUE(errorNumbers().empty());

    // An abort during the run: written while the controller's program is
    // installed (its sync), it lets that component end and skips the DSP.
    writeSystemArchive(usb, runDefinition(kControllerEntry + kDspEntry), true);
    command(eUpdateCommandUsbStick);
    ASSERT_EQ(eUpdateStateReadyToUpdate, updateState());
    CParameterManager* parameters = parameters_;
    // The sync command serves as a hook into the running update. The state is read first, so an
    // abort is written only while the controller is being installed and not by a sync at any other
    // time.
    simSetCommandAction("sync", [parameters](const std::vector<std::string>&) {
        std::uint8_t state = 0;
        CParameterManager_getValue(parameters, kParamSwUpdateState, 1, &state, sizeof state);
        if (state == eUpdateStateController) {
            const std::uint8_t abort = eUpdateCommandAbort;
            // Writes the parameter directly and does not wait. Waiting here for the updater to
            // become idle would block, since the run goes on only after this action returns.
            CParameterManager_setValue(parameters, kParamSwUpdateCommand, 1, &abort, sizeof abort);
        }
        return 0;
    });
    serviceRecorder().clear();
    command(eUpdateCommandStart);
    ASSERT_EQ(1, frameworkWaitAllIdle(scaledMs(10000)));
    EXPECT_EQ("new program", programFile()) << "the component under way completes";
    EXPECT_EQ("", slaveImage()) << "the DSP is not touched";
    EXPECT_EQ(7u, readU32(kParamComponentActSwVersion, 2)) << "the DSP, collected anew, keeps its version";
    // The components are collected again after the reset, so the unchanged version alone would say
    // little. The events show that the DSP's update was never begun.
    for (const auto& event : events()) {
        EXPECT_FALSE(event.first == eUpdateEventComponentStarts && event.second == 2) << "no start for the DSP";
    }
    // The abort has two effects: the flag ends the run early, which gives the first report and the
    // end of the run, and the command itself, still queued, is handled afterwards and gives the
    // last report.
    EXPECT_EQ((std::vector<std::uint32_t>{kErrorUpdateAborted, kErrorUpdateRunEnded, kErrorUpdateAborted}),
              errorNumbers())
        << "the cut-short run is reported, then the queued abort resets";
    EXPECT_EQ(eUpdateStateWaitingForArchive, updateState());
    EXPECT_EQ(0, run_->abortRequested.load());
}

// A reset asked for before an upload from a service interface began, but
// taken by the updater only after the copy had begun: the uploaded archive
// stays and is checked.
TEST_F(UpdaterOnTheBoard, AResetQueuedBeforeAnUploadBeganKeepsTheUploadedArchive) {
    begin(false);
    const std::string archive = simBoardPath("/tmp/System.tar.bz2");
    writeSystemArchive(archive, runDefinition(kControllerEntry), false);
    // the updater's task held in the USB stick's mount while the rest is queued
    std::atomic<int> mounting{0};
    std::atomic<int> release{0};
    simSetCommandAction("mount", [&](const std::vector<std::string>&) {
        mounting = 1;
        while (release.load() == 0) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return 1;  // no stick
    });
    // Not command(), which would wait for a task that stays in the mount until release is set
    // further down.
    writeU8(kParamSwUpdateCommand, 1, eUpdateCommandUsbStick);
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(10000));
    // The wait has a time limit, so a fetch that never gets to the mount fails the test instead of
    // hanging it.
    while (mounting.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_NE(0, mounting.load()) << "the fetch reached the mount";
    writeU8(kParamSwUpdateCommand, 1, eUpdateCommandReset);  // queued behind the fetch
    CGenericSoftwareUpdater_serviceTransferStarted(run_);   // the upload begins: its copy comes in
    fs::copy_file(archive, simBoardPath("/opt/ZQ/prog/UpdateFiles/System.tar.bz2"),
                  fs::copy_options::overwrite_existing);
    // Set only after the copy is complete. The failed fetch and the queued reset are therefore
    // both handled with the uploaded archive already in the folder.
    release = 1;
    settle();
    // The action refers to local variables of this test, so it must be gone before they are.
    simSetCommandAction("mount", nullptr);
    // The upload's start is handled last, so the updater ends in the receiving state and not in
    // the waiting state a reset leads to.
    EXPECT_EQ(eUpdateStateReceivingArchive, updateState());
    EXPECT_EQ(std::vector<std::string>{"System.tar.bz2"}, updateFiles()) << "the resets kept the upload";
    CGenericSoftwareUpdater_serviceTransferFinished(run_);
    settle();
    EXPECT_EQ(eUpdateStateReadyToUpdate, updateState());

    // a reset asked for after the upload was taken removes it as before
    command(eUpdateCommandAbort);
    EXPECT_EQ(eUpdateStateWaitingForArchive, updateState());
    EXPECT_TRUE(updateFiles().empty());
}

// Plays the generator's side of the safe state. required says whether a safe state is needed,
// answer is 0 to accept a request and 1 to refuse it, and requests counts how often the updater
// asked.
struct SafeStateProbe {
    std::atomic<int> required{1};
    std::atomic<int> answer{0};
    std::atomic<int> requests{0};
};
SafeStateProbe gSafeStateProbe;
// The two functions capture nothing and reach the probe through the global, which is why a test
// has to set its fields afresh.
const UpdaterSafeStateLink kProbeLink = {[] { return gSafeStateProbe.required.load(); },
                                         [] {
                                             ++gSafeStateProbe.requests;
                                             return gSafeStateProbe.answer.load();
                                         }};

TEST_F(UpdaterOnTheBoard, TheWaitForTheSafeStateEndsWithItOrAfterItsTime) {
    begin(false);
    // From here time moves only when the test advances it, so the long wait takes no real time and
    // its end can be hit to the millisecond.
    frameworkUseTestClock(1);
    gSafeStateProbe.required = 1;
    gSafeStateProbe.requests = 0;
    CGenericSoftwareUpdater_setSafeStateLink(&kProbeLink);
    const std::string usb = simBoardPath("/mnt/usb-stick/System.tar.bz2");
    writeSystemArchive(usb, runDefinition(kControllerEntry), false);

    // refused: the archive stays ready
    gSafeStateProbe.answer = 1;
    command(eUpdateCommandUsbStick);
    ASSERT_EQ(eUpdateStateReadyToUpdate, updateState());
    serviceRecorder().clear();
    command(eUpdateCommandStart);
    // A refusal is no error: the checked archive is kept, and the same start command can be given
    // again without a new fetch.
    EXPECT_EQ(eUpdateStateReadyToUpdate, updateState());
    EXPECT_EQ((std::vector<std::pair<std::uint32_t, std::int32_t>>{{eUpdateEventSafeStateRefused, 0}}), events());

    // accepted, and the generator reports its safe state: the run goes on
    gSafeStateProbe.answer = 0;
    command(eUpdateCommandStart);
    EXPECT_EQ(eUpdateStateWaitingForSafeState, updateState());
    EXPECT_EQ("old program", programFile());
    // Stands for the message that the system is secured. The run continues from the wait, so no
    // second start command is needed.
    command(eUpdateCommandSystemSecured);
    EXPECT_EQ(eUpdateStateFinished, updateState());
    EXPECT_EQ("new program", programFile());
    // Passing the full waiting time after the run shows that the timer was stopped. A timer still
    // running would fire here.
    frameworkTestClockAdvance(kSafeStateWaitMs);
    settle();
    EXPECT_EQ(eUpdateStateFinished, updateState()) << "the wait's time ended with the wait";

    // accepted, but no safe state comes: the update is aborted after its time
    command(eUpdateCommandAbort);
    // The run above installed the new program. The old text is written back so that the last check
    // can tell whether the aborted update installed anything.
    SimTestRoot::writeFile("/opt/ZQ/prog/bin/ctrl_generator", "old program");
    command(eUpdateCommandUsbStick);
    ASSERT_EQ(eUpdateStateReadyToUpdate, updateState());
    command(eUpdateCommandStart);
    ASSERT_EQ(eUpdateStateWaitingForSafeState, updateState());
    serviceRecorder().clear();
    // Checks the limit from both sides: one millisecond before the end the updater still waits,
    // and the next one ends the wait.
    frameworkTestClockAdvance(kSafeStateWaitMs - 1);
    settle();
    EXPECT_EQ(eUpdateStateWaitingForSafeState, updateState());
    frameworkTestClockAdvance(1);
    settle();
    EXPECT_EQ(eUpdateStateWaitingForArchive, updateState());
    EXPECT_EQ(std::vector<std::uint32_t>{kErrorUpdateAborted}, errorNumbers());
    EXPECT_EQ("old program", programFile());
    // One request for each start command: the refused one, the accepted one and the one that ran
    // out of time. The secured message does not cause another.
    EXPECT_EQ(3, gSafeStateProbe.requests.load());
}

TEST_F(UpdaterOnTheBoard, TheLastStartsResultIsReportedWhenTheUpdaterIsMade) {
    begin(false);
    // "0" is the only value without a report. "1" and "2" count as a failed start, while any other
    // text tested and an unset variable are reported as unknown.
    const struct {
        const char* value;  // null: unset
        std::vector<std::uint32_t> errors;
    } cases[] = {{"0", {}},
                 {"1", {kErrorStartupResultFailed}},
                 {"2", {kErrorStartupResultFailed}},
                 {"9", {kErrorStartupResultUnknown}},
                 {nullptr, {kErrorStartupResultUnknown}}};
    for (const auto& c : cases) {
        if (c.value != nullptr) {
            setenv(kStartupResultVariable, c.value, 1);
        } else {
            unsetenv(kStartupResultVariable);
        }
        serviceRecorder().clear();
        // A second updater is made next to the fixture's and deleted without being started,
        // because the report is given as soon as it is created.
        CGenericSoftwareUpdater* other = CGenericSoftwareUpdater_newUpdater();
        ASSERT_NE(nullptr, other);
        CGenericSoftwareUpdater_deleteUpdater(other);
        EXPECT_EQ(c.errors, errorNumbers()) << (c.value ? c.value : "unset");
        // The comparison above looks only at the numbers, so the class is checked separately: the
        // result of the last start is a warning.
        for (const RecordedError& e : serviceRecorder().reports()) {
            EXPECT_EQ(kErrorClassWarning, e.errorClass);
        }
    }
}

}  // namespace
