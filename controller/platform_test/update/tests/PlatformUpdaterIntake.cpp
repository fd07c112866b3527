// The archive's intake: from the USB stick (a board folder behind the
// recorded mount), from the TFTP server (a test action in place of the
// recorded tftp) and from a service interface; names and addresses refused
// before any command runs; archives that must not be unpacked.

#include "PlatformUpdaterFixture.h"
#include "base/ErrorNumbers.h"
#include "swupdate/UpdateArchive.h"
#include "testsupport/OversizedUpdateArchives.h"

namespace {

using PlatformUpdaterIntake = PlatformUpdaterTest;
using IntakeRecords = std::vector<PlatformUpdaterRecord>;
using IntakeCommands = std::vector<std::vector<std::string>>;

// This one path serves both as the board path the archive helpers write to and as the exact
// argument expected in the cp and tftp commands. Whatever name the archive had at its source, it
// arrives under this one.
const char kIntakeArchive[] = "./UpdateFiles/System.tar.bz2";

TEST_F(PlatformUpdaterIntake, FromTheUsbStickToReady) {
    startManager();
    // The stale file shows that the request empties the folder: exactly one rm, for this file, is
    // expected before a source is chosen.
    writeBoardFile("./UpdateFiles/left-over.bin", "old");
    // The name mixes a hyphen, underscore, dots, digits and a plus sign, all of which must be
    // accepted. It is the counterpart of the refused names further down.
    setText(23, "km09-set_1.2+b.tar.bz2");
    goodArchive("/mnt/usb-stick/km09-set_1.2+b.tar.bz2");
    // Drops what the preparation may have logged, so the next check sees the request's own
    // commands alone.
    takeCommands();
    ASSERT_EQ(0, command(ePlatformCommandRequest));
    EXPECT_EQ((IntakeCommands{{"rm", "-f", "./UpdateFiles/left-over.bin"}}), takeCommands());
    ASSERT_EQ(0, command(ePlatformCommandUsbStick));
    EXPECT_EQ(ePlatformStateReadyToUpdate, updateState());
    EXPECT_EQ((IntakeRecords{platformLog(eUpdateEventSourceTaken, eArchiveSourceUsbStick),
                       platformLog(eUpdateEventArchiveInPlace)}),
              takeRecords());
    // The list is compared whole and in order, so an extra command fails the test too. The umount
    // has to follow the cp, which still reads from the stick.
    EXPECT_EQ((IntakeCommands{{"modprobe", "vfat"},
                        {"mount", "/dev/sda1", "/mnt/usb-stick"},
                        {"cp", "/mnt/usb-stick/km09-set_1.2+b.tar.bz2", kIntakeArchive},
                        {"umount", "/mnt/usb-stick"},
                        {"sync"}}),
              takeCommands());
    EXPECT_TRUE(boardFileExists("./UpdateFiles/UpdateFileDefinition.xml"));
    EXPECT_TRUE(boardFileExists("./UpdateFiles/dsp.hex"));
    // Reading the manager's fields from the test's thread works here because command() returns
    // only after the manager's task is idle. One entry is expected, as goodArchive defines one
    // Component.
    ASSERT_EQ(1u, me_->definitionList.size());
    EXPECT_EQ(kUpdatePresenceComplete, me_->updateInformationFlags);
}

TEST_F(PlatformUpdaterIntake, AStickThatCannotBeMountedIsNotCopiedFromButUnmounted) {
    startManager();
    // The archive does lie in the mount folder, so a cp would find it. Its absence from the
    // commands therefore comes from the mount result alone. Parameter 23 keeps its default, which
    // is this file name.
    goodArchive("/mnt/usb-stick/System.tar.bz2");
    simSetCommandResult("mount", 32);
    ASSERT_EQ(0, command(ePlatformCommandRequest));
    takeCommands();
    ASSERT_EQ(0, command(ePlatformCommandUsbStick));
    EXPECT_EQ(ePlatformStateIdle, updateState());
    EXPECT_EQ((IntakeRecords{platformLog(eUpdateEventSourceTaken, eArchiveSourceUsbStick),
                       platformAlarm(kErrorUpdateFetchFailed), platformLog(eUpdateEventFetchFailed)}),
              takeRecords());
    // The umount is expected even though the mount failed, while cp and sync must both be missing.
    EXPECT_EQ((IntakeCommands{{"modprobe", "vfat"}, {"mount", "/dev/sda1", "/mnt/usb-stick"}, {"umount", "/mnt/usb-stick"}}),
              takeCommands());
}

TEST_F(PlatformUpdaterIntake, FromTheTftpServerToReady) {
    startManager();
    setText(24, "System-7.tar.bz2");
    setText(25, "10.0.0.7");
    goodArchive("/srv/tftp/System-7.tar.bz2");
    std::vector<std::string> seen;
    // The action holds a reference to the local vector, so tftp has to run before the test body
    // ends. command() waits for that, and seen can then be read without a lock.
    simSetCommandAction("tftp", [&seen](const std::vector<std::string>& argv) {
        seen = argv;
        // In the expected call argv[3] is the name after -r, System-7.tar.bz2, and argv[5] the
        // local path after -l. Overwriting is allowed because copy_file would otherwise throw if
        // the target already existed.
        std::filesystem::copy_file(simBoardPath("/srv/tftp/" + argv[3]), simBoardPath(argv[5]),
                                   std::filesystem::copy_options::overwrite_existing);
        return 0;
    });
    ASSERT_EQ(0, command(ePlatformCommandRequest));
    ASSERT_EQ(0, command(ePlatformCommandTftp));
    EXPECT_EQ(ePlatformStateReadyToUpdate, updateState());
    EXPECT_EQ((std::vector<std::string>{"tftp", "-g", "-r", "System-7.tar.bz2", "-l", kIntakeArchive, "10.0.0.7"}),
              seen);
    EXPECT_EQ((IntakeRecords{platformLog(eUpdateEventSourceTaken, eArchiveSourceTftp),
                       platformLog(eUpdateEventArchiveInPlace)}),
              takeRecords());
}

TEST_F(PlatformUpdaterIntake, FromAServiceInterfaceToReadyAndByCommandsAlike) {
    startManager();
    serviceArchive([] { goodArchive(kIntakeArchive); });
    EXPECT_EQ(ePlatformStateReadyToUpdate, updateState());
    EXPECT_EQ((IntakeRecords{platformLog(eUpdateEventSourceTaken, eArchiveSourceServiceInterface),
                       platformLog(eUpdateEventArchiveInPlace)}),
              takeRecords());
    // Once the finished transfer has been handled, no archive may still count as being in flight.
    EXPECT_EQ(0, me_->archiveInFlight.load());

    // commands 1 and 2 take whatever was put in place meanwhile
    ASSERT_EQ(0, command(ePlatformCommandAbort));
    ASSERT_EQ(0, command(ePlatformCommandRequest));
    ASSERT_EQ(0, command(ePlatformCommandServiceInterface));
    // The archive has to be written after the request, because the request removes the files it
    // finds in ./UpdateFiles.
    goodArchive(kIntakeArchive);
    // Takes away the record of the chosen source, so that the last check covers only what the
    // received file itself causes.
    takeRecords();
    ASSERT_EQ(0, command(ePlatformCommandFileReceived));
    EXPECT_EQ(ePlatformStateReadyToUpdate, updateState());
    EXPECT_EQ(IntakeRecords{platformLog(eUpdateEventArchiveInPlace)}, takeRecords());
}

TEST_F(PlatformUpdaterIntake, NamesAndAddressesFromOutsideAreRefusedBeforeAnyCommandRuns) {
    // setText cuts a text at kVectorMaxLength, so these two lengths reach the manager in full only
    // while that limit is at least 151.
    const std::string tooLongForUsb(151, 'a');
    const std::string tooLongForTftp(49, 'a');
    const struct {
        std::uint16_t index;  // 23 stick, 24 TFTP name, 25 server
        std::string text;
    } cases[] = {
        {23, "../etc/passwd"}, {23, "sub/System.tar.bz2"}, {23, "-rf"}, {23, "a;reboot"}, {23, "$(reboot)"},
        {23, "a b"}, {23, "a`id`"}, {23, "a|b"}, {23, ".."}, {23, ""}, {23, tooLongForUsb},
        {24, "../x"}, {24, "/x"}, {24, "-x"}, {24, "a&b"}, {24, "a>b"}, {24, tooLongForTftp},
        {25, "10.0.0"}, {25, "server.local"}, {25, "10.0.0.1;reboot"}, {25, "10.0.0.1 -x"}, {25, "::1"}, {25, ""},
    };
    startManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(std::to_string(c.index) + " '" + c.text + "'");
        // All three parameters get acceptable values before one is replaced, so each refusal has a
        // single cause. With {25, "::1"}, for instance, both file names are good and only the
        // address can be refused.
        setText(23, "System.tar.bz2");
        setText(24, "System.tar.bz2");
        setText(25, "10.0.0.1");
        setText(c.index, c.text);
        ASSERT_EQ(0, command(ePlatformCommandRequest));
        takeCommands();
        takeRecords();
        // Only index 23 belongs to the stick. Cases 24 and 25 both go through the TFTP command,
        // which uses the file name and the server together.
        const bool stick = c.index == 23;
        ASSERT_EQ(0, command(stick ? ePlatformCommandUsbStick : ePlatformCommandTftp));
        // Not even modprobe or umount may appear, unlike after a failed mount, where the cleanup
        // still runs.
        EXPECT_EQ(IntakeCommands{}, takeCommands());
        EXPECT_EQ(ePlatformStateIdle, updateState());
        // The source is logged before its name is checked, and the refusal then reports the same
        // alarm and event as a failed fetch.
        EXPECT_EQ((IntakeRecords{platformLog(eUpdateEventSourceTaken, stick ? eArchiveSourceUsbStick : eArchiveSourceTftp),
                           platformAlarm(kErrorUpdateFetchFailed), platformLog(eUpdateEventFetchFailed)}),
                  takeRecords());
    }
}

TEST_F(PlatformUpdaterIntake, ArchivesThatMustNotBeUnpackedAreRefusedWhole) {
    const std::string definition =
        platformUpdaterDefinition(kPlatformUpdaterHeader, platformUpdaterComponent("./UpdateFiles/dsp.hex"));
    // Each write function runs inside serviceArchive, between the transfer's start and its end. It
    // must not run earlier, since the request before the transfer clears the folder.
    const struct {
        const char* what;
        std::function<void()> write;
    } cases[] = {
        {"not an archive", [] { writeBoardFile(kIntakeArchive, "BZh91AY&SY this is no archive"); }},
        {"cut short",
         [] {
             // Starts from a valid archive and keeps its first 40 bytes, so the beginning is
             // genuine and the data ends too early.
             goodArchive(kIntakeArchive);
             std::filesystem::resize_file(simBoardPath(kIntakeArchive), 40);
         }},
        {"an absolute member",
         [&] {
             // The good definition comes first and the bad member second. Unpacking member by
             // member until the error would leave the definition behind, which the checks below
             // would notice.
             memberArchive(kIntakeArchive, {{"UpdateFileDefinition.xml", 'f', definition},
                                            {"/tmp/km09-escaped.txt", 'f', "x"}});
         }},
        {"a member with ..",
         [&] {
             // Seen from ./UpdateFiles, sub/../../km09-escaped.txt climbs one level above the
             // folder and ends at ./km09-escaped.txt, which is checked below.
             memberArchive(kIntakeArchive, {{"UpdateFileDefinition.xml", 'f', definition},
                                            {"sub/../../km09-escaped.txt", 'f', "x"}});
         }},
        {"a link member",
         [&] {
             // The link carries the very name that the definition gives for its component file, so
             // following it would take the content from outside the folder.
             memberArchive(kIntakeArchive, {{"UpdateFileDefinition.xml", 'f', definition},
                                            {"dsp.hex", 's', "/opt/ZQ/prog/config/AccessCode.conf"}});
         }},
    };
    startManager();
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        serviceArchive(c.write);
        EXPECT_EQ(ePlatformStateIdle, updateState());
        // The transfer itself succeeds, so the archive is logged as in place before the alarm. No
        // fetch failure may be reported.
        EXPECT_EQ((IntakeRecords{platformLog(eUpdateEventSourceTaken, eArchiveSourceServiceInterface),
                           platformLog(eUpdateEventArchiveInPlace), platformAlarm(kErrorUpdateUnpackFailed)}),
                  takeRecords());
        EXPECT_FALSE(boardFileExists("./UpdateFiles/UpdateFileDefinition.xml")) << "nothing of it unpacked";
        // boardFileExists looks at the link itself, so a link left behind is found even if its
        // target does not exist.
        EXPECT_FALSE(boardFileExists("./UpdateFiles/dsp.hex"));
        EXPECT_FALSE(boardFileExists("/tmp/km09-escaped.txt"));
        EXPECT_FALSE(boardFileExists("./km09-escaped.txt"));
        // The check above looks below the board's root; this one looks at the real /tmp of the
        // machine running the test, where an absolute member would land if its path were used
        // unmapped.
        EXPECT_FALSE(std::filesystem::exists("/tmp/km09-escaped.txt"));
    }
}

// A small archive that would unpack past the bounds, from the USB stick:
// refused with the unpacking alarm, never ready, and nothing of it stays
// besides the copied archive.
TEST_F(PlatformUpdaterIntake, ArchivesPastTheBoundsAreRefusedAndLeaveNothing) {
    const std::string definition =
        platformUpdaterDefinition(kPlatformUpdaterHeader, platformUpdaterComponent("./UpdateFiles/dsp.hex"));
    startManager();
    // The cases are built from the limit that the unpacking code's header defines, so they follow
    // when it changes.
    for (const OversizedArchiveCase& c : oversizedArchiveCases(kUpdateArchiveMemberBytesLimit)) {
        SCOPED_TRACE(c.what);
        ASSERT_TRUE(writeOversizedArchive(simBoardPath("/mnt/usb-stick/System.tar.bz2"), c, definition));
        takeRecords();
        ASSERT_EQ(0, command(ePlatformCommandRequest));
        ASSERT_EQ(0, command(ePlatformCommandUsbStick));
        EXPECT_EQ(ePlatformStateIdle, updateState());
        EXPECT_EQ((IntakeRecords{platformLog(eUpdateEventSourceTaken, eArchiveSourceUsbStick),
                                 platformLog(eUpdateEventArchiveInPlace), platformAlarm(kErrorUpdateUnpackFailed)}),
                  takeRecords());
        std::vector<std::string> left;
        // The walk is recursive and lists folders as well, so even an empty folder left by a
        // refused archive fails the comparison.
        for (const auto& entry : std::filesystem::recursive_directory_iterator(simBoardPath("./UpdateFiles"))) {
            left.push_back(entry.path().filename().string());
        }
        EXPECT_EQ(std::vector<std::string>{"System.tar.bz2"}, left);
        // This path lies outside the folder just listed and needs its own check.
        EXPECT_FALSE(std::filesystem::exists(simBoardPath("/opt/ZQ/.update.new")));
    }
}

}  // namespace
