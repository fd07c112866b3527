// The controller's program update: archives are checked member by member
// before anything is written, unpacked into a staging folder and only then
// moved into the program folder; the backup follows the last start's result.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ArchiveTestSupport.h"
#include "adapter/OHardware.h"
#include "base/ErrorNumbers.h"
#include "base/ModelEvents.h"
#include "fakes/SwUpdateTestServices.h"
#include "framework/Framework.h"
#include "sim/SimBoard.h"
#include "sim/SimCommand.h"
#include "swupdate/CLocalTarBzUpdater.h"
#include "swupdate/UpdateArchive.h"
#include "testsupport/SimTestRoot.h"
#include "update/CUpdateProgress.h"
#include "update/UpdateDefs.h"

namespace {

namespace fs = std::filesystem;

// Every file below a host folder with its content.
std::map<std::string, std::string> snapshot(const std::string& folder) {
    // Keys are paths relative to the folder, such as "bin/ctrl_generator", so snapshots taken at
    // different times compare directly. Folders get no entry. A missing folder gives an empty map,
    // because errors go to the error code instead of being thrown, and an error ends the walk.
    std::map<std::string, std::string> files;
    std::error_code error;
    for (fs::recursive_directory_iterator it(folder, error), end; !error && it != end; it.increment(error)) {
        if (it->is_regular_file()) {
            std::ifstream in(it->path(), std::ios::binary);
            files[fs::relative(it->path(), folder).string()] =
                std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
        }
    }
    return files;
}

// Relative to the program folder, where the snapshots show it as "UpdateFiles/ctrl.tar.bz2".
constexpr char kArchive[] = "./UpdateFiles/ctrl.tar.bz2";

// "bin" has a folder entry of its own and "lib" has none, so the install must also create folders
// that only a file's name implies.
const std::vector<Member> kGoodProgram = {
    {"bin", kFolder, ""},
    {"bin/ctrl_generator", kFile, "new program"},
    {"lib/libnew.so", kFile, "new library"},
};

// Gives each test a fresh simulated board with an old program, a configuration file that archives
// do not hold, and an updater set to kArchive as component 1. The command log and the error
// recorder are emptied, so that what they hold afterwards comes from the test.
class ProgramUpdate : public ::testing::Test {
protected:
    void SetUp() override {
        root_.reset(new SimTestRoot("km09-progupdate"));
        fs::create_directories(simBoardPath("/opt/ZQ/prog/bin"));
        SimTestRoot::writeFile("/opt/ZQ/prog/bin/ctrl_generator", "old program");
        SimTestRoot::writeFile("/opt/ZQ/prog/config/AccessCode.conf", "kept");
        SimTestRoot::writeFile("/opt/ZQ/prog/UpdateFiles/UpdateFileDefinition.xml", "<x/>");
        simCommandLogClear();
        errorRecorder().clear();
        // Without a start-up result no backup is made; a test that wants one sets the variable
        // itself.
        unsetenv(kStartupResultVariable);
        updater_ = CLocalTarBzUpdater_Create();
        CLocalTarBzUpdater_setFileName(updater_, kArchive);
        CLocalTarBzUpdater_setComponentNumber(updater_, 1);
    }
    void TearDown() override {
        // The updater and the adapter go before the root, so that the board's folders still exist
        // while they shut down.
        CLocalTarBzUpdater_Destroy(updater_);
        unsetenv(kStartupResultVariable);
        OHardware_destroyAdapter();
        root_.reset();
    }
    std::string program() { return simBoardPath(kProgramFolder); }
    // The program name of each recorded command in order; a record without arguments gives an
    // empty name, so the count still matches the log.
    std::vector<std::string> commandNames() {
        std::vector<std::string> names;
        for (const SimCommandRecord& record : simCommandLog()) {
            names.push_back(record.argv.empty() ? "" : record.argv[0]);
        }
        return names;
    }

    std::unique_ptr<SimTestRoot> root_;
    CLocalTarBzUpdater* updater_ = nullptr;
};

TEST_F(ProgramUpdate, ACheckedArchiveReplacesTheProgramFiles) {
    writeArchive(simBoardPath(kArchive), kGoodProgram);
    ASSERT_EQ(0, CLocalTarBzUpdater_installArchive(updater_));
    // at() throws for a file that is missing, which fails the test just as wrong content does.
    const auto files = snapshot(program());
    EXPECT_EQ("new program", files.at("bin/ctrl_generator"));
    EXPECT_EQ("new library", files.at("lib/libnew.so"));
    EXPECT_EQ("kept", files.at("config/AccessCode.conf")) << "files the archive does not hold stay";
    // The staging folder must be gone after a success too, not only after a refusal.
    EXPECT_FALSE(fs::exists(simBoardPath(kProgramStagingFolder)));
    EXPECT_EQ((std::vector<std::string>{"sync"}), commandNames()) << "no tar, no shell";
    EXPECT_TRUE(errorRecorder().list().empty());
}

TEST_F(ProgramUpdate, RefusedOrBrokenArchivesLeaveTheProgramFolderAsItWas) {
    // Read before the table below is built, because the "cut short" case takes half of this size
    // as its length.
    std::string goodBytes;
    {
        writeArchive(simBoardPath(kArchive), kGoodProgram);
        std::ifstream in(simBoardPath(kArchive), std::ios::binary);
        goodBytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    // The cases with a forbidden member put a valid "bin/ctrl_generator" before it. An install
    // that wrote members while still checking would leave "x" in the program file, and the
    // comparison would show it.
    const struct {
        const char* what;
        std::vector<Member> members;
        bool gzip;
        std::size_t cutTo;  // 0: whole
    } cases[] = {
        {"absolute name", {{"bin/ctrl_generator", kFile, "x"}, {"/etc/passwd", kFile, "x"}}, false, 0},
        {"'..' name", {{"bin/ctrl_generator", kFile, "x"}, {"bin/../../.prog.old/x", kFile, "x"}}, false, 0},
        {"symbolic link", {{"bin/ctrl_generator", kFile, "x"}, {"lib", kSymlink, "/etc"}}, false, 0},
        {"hard link", {{"bin/ctrl_generator", kFile, "x"}, {"bin/other", kHardlink, "bin/ctrl_generator"}}, false, 0},
        {"device", {{"bin/ctrl_generator", kFile, "x"}, {"dev/null", kDevice, ""}}, false, 0},
        {"not bzip2", kGoodProgram, true, 0},
        {"cut short", kGoodProgram, false, goodBytes.size() / 2},
    };
    const auto before = snapshot(program());
    for (const auto& c : cases) {
        errorRecorder().clear();
        writeArchive(simBoardPath(kArchive), c.members, c.gzip);
        if (c.cutTo != 0) {
            // Overwrites the archive just written with the first half of the good one, so the
            // bzip2 stream begins correctly and then breaks off.
            std::ofstream(simBoardPath(kArchive), std::ios::binary | std::ios::trunc)
                .write(goodBytes.data(), static_cast<std::streamsize>(c.cutTo));
        }
        auto expected = before;
        // The archive lies inside the compared folder and differs from case to case, so its
        // present bytes are put into the expectation. They are read before the install, which must
        // therefore leave the archive unchanged as well.
        expected["UpdateFiles/ctrl.tar.bz2"] = snapshot(program())["UpdateFiles/ctrl.tar.bz2"];
        EXPECT_EQ(1, CLocalTarBzUpdater_installArchive(updater_)) << c.what;
        EXPECT_EQ(expected, snapshot(program())) << c.what;
        EXPECT_FALSE(fs::exists(simBoardPath(kProgramStagingFolder))) << c.what;
        // Comparing the whole list demands exactly one report per refusal, whatever the cause,
        // with both values 0.
        EXPECT_EQ((std::vector<ReportedError>{{kErrorClassInformation, kErrorUpdateTransferFailed, 0, 0}}),
                  errorRecorder().list())
            << c.what;
    }
}

TEST_F(ProgramUpdate, OnlyArchivesBelowTheUpdateFolderAreTaken) {
    // One name leaves the program folder, one is absolute, and one stays inside the program folder
    // but outside UpdateFiles.
    for (const char* name : {"../.prog.old/ctrl.tar.bz2", "/tmp/ctrl.tar.bz2", "./config/ctrl.tar.bz2"}) {
        errorRecorder().clear();
        SimTestRoot::writeFile("/opt/ZQ/prog/config/ctrl.tar.bz2", "");
        // A good archive really lies at the third name, so that refusal comes from its place and
        // not from a missing or broken file.
        writeArchive(simBoardPath("/opt/ZQ/prog/config/ctrl.tar.bz2"), kGoodProgram);
        CLocalTarBzUpdater_setFileName(updater_, name);
        EXPECT_EQ(1, CLocalTarBzUpdater_installArchive(updater_)) << name;
        EXPECT_EQ("old program", snapshot(program()).at("bin/ctrl_generator")) << name;
        EXPECT_EQ(1u, errorRecorder().list().size()) << name;
    }
}

TEST_F(ProgramUpdate, TheBackupFollowsTheLastStartsResult) {
    const struct {
        // "0 started" counts like "0", so text after the number does not prevent the backup, while
        // 1 and 2 do.
        const char* value;  // null: unset
        bool backup;
    } cases[] = {{"0", true}, {"0 started", true}, {"1", false}, {"2", false}, {"", false}, {nullptr, false}};
    for (const auto& c : cases) {
        std::error_code ignored;
        // Removes the backup of the previous case, so that a folder found afterwards was made by
        // this call.
        fs::remove_all(simBoardPath(kProgramBackupFolder), ignored);
        simCommandLogClear();
        if (c.value != nullptr) {
            setenv(kStartupResultVariable, c.value, 1);
        } else {
            unsetenv(kStartupResultVariable);
        }
        // Skipping the backup is a success as well: the result is 0 in all six cases, and only the
        // folder and the log tell them apart.
        EXPECT_EQ(0, CLocalTarBzUpdater_backupProgram(updater_)) << (c.value ? c.value : "unset");
        EXPECT_EQ(c.backup, fs::exists(simBoardPath(std::string(kProgramBackupFolder) + "/bin/ctrl_generator")))
            << (c.value ? c.value : "unset");
        if (c.backup) {
            const std::vector<SimCommandRecord> log = simCommandLog();
            // The copy is the second of three commands. Its sources are in byte order, which puts
            // the upper case "UpdateFiles" before "bin".
            ASSERT_EQ(3u, log.size());
            EXPECT_EQ((std::vector<std::string>{"cp", "-r", "-f", "/opt/ZQ/prog/UpdateFiles", "/opt/ZQ/prog/bin",
                                                "/opt/ZQ/prog/config", "/opt/ZQ/prog/log", "/opt/ZQ/prog/param",
                                                kProgramBackupFolder}),
                      log[1].argv)
                << "the glob expanded by the firmware, one argument per entry";
            EXPECT_EQ("kept", snapshot(simBoardPath(kProgramBackupFolder)).at("config/AccessCode.conf"));
        } else {
            EXPECT_TRUE(simCommandLog().empty());
        }
    }
    // A backup that cannot be written stops the component.
    std::error_code ignored;
    fs::remove_all(simBoardPath(kProgramBackupFolder), ignored);
    // A plain file at the folder's path keeps the backup folder from being created.
    SimTestRoot::writeFile(kProgramBackupFolder, "a file in the way");
    setenv(kStartupResultVariable, "0", 1);
    // Differs from the 1 given in SetUp, so the 4 in the report shows that the number is read from
    // the updater.
    CLocalTarBzUpdater_setComponentNumber(updater_, 4);
    EXPECT_EQ(1, CLocalTarBzUpdater_backupProgram(updater_));
    // The recorder has not been cleared since SetUp, so a list with this one entry also shows that
    // the six calls above reported nothing.
    EXPECT_EQ((std::vector<ReportedError>{{kErrorClassInformation, kErrorUpdatePrepareFailed, 0, 4}}),
              errorRecorder().list());
}

TEST_F(ProgramUpdate, TheArchiveSizeIsReportedAsOneTransfer) {
    writeArchive(simBoardPath(kArchive), kGoodProgram);
    const auto size = static_cast<std::uint32_t>(fs::file_size(simBoardPath(kArchive)));
    // The progress tracker runs in a task of its own, so the framework has to be up before it is
    // created.
    ASSERT_EQ(1, frameworkInit());
    CUpdateProgress* progress = CUpdateProgress_Create(0);
    ASSERT_NE(nullptr, progress);
    // The callback runs in the tracker's task while the test reads the list in its own thread,
    // hence the lock.
    struct Log {
        std::mutex lock;
        std::vector<std::pair<int, std::uint32_t>> calls;
    } log;
    // Set before the behavior starts, so that not even the first call is missed. The lambda
    // captures nothing and can serve as a plain function pointer; the log reaches it through the
    // context.
    CUpdateProgress_setCallback(progress, &log, [](void* context, std::int32_t type, std::uint32_t value) {
        auto* l = static_cast<Log*>(context);
        std::lock_guard<std::mutex> guard(l->lock);
        l->calls.emplace_back(type, value);
    });
    CUpdateProgress_startBehavior(progress);
    CLocalTarBzUpdater_setItsCUpdateProgress(updater_, progress);
    CLocalTarBzUpdater_register(updater_);
    // The size counts towards the total as soon as the updater is registered, before anything is
    // installed.
    EXPECT_EQ(size, CUpdateProgress_getTotalBytes(progress));
    CUpdateProgress_send(progress, evProgressStop_id);
    ASSERT_EQ(0, CLocalTarBzUpdater_installArchive(updater_));
    EXPECT_EQ(0, CLocalTarBzUpdater_finish(updater_));
    // The calls arrive through the tracker's queue, so the log is complete only once its task is
    // idle; the wait ends after 5000 ms at the latest.
    ASSERT_EQ(1, frameworkTaskWaitIdle(&progress->ric_task, 5000));
    {
        std::lock_guard<std::mutex> guard(log.lock);
        // Order and count both matter: the whole archive arrives as one step of done bytes, and
        // the component is counted after it.
        EXPECT_EQ((std::vector<std::pair<int, std::uint32_t>>{
                      {eProgressReset, 0}, {eProgressDoneBytes, size}, {eProgressUpdatedComponents, 1}}),
                  log.calls);
    }
    // Ends the tracker while log still exists, since its callback holds a pointer to it.
    CUpdateProgress_Destroy(progress);
}

}  // namespace
