/*
 * Checks how board paths become host paths under a temporary root, and how that root is chosen and
 * set up. Most tests hold a SimTestRoot, which sets the root that simBoardPath then reads, so it
 * has to exist before a path is mapped. The root, the working directory and the environment belong
 * to the whole process; tests that change the last two put them back. The resolution test creates
 * no root and compares the returned strings.
 */
#include <gtest/gtest.h>

#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <vector>

#include "sim/SimBoard.h"
#include "sim/SimEeprom.h"
#include "testsupport/SimTestRoot.h"

namespace {

struct MappingCase {
    const char* boardPath;
    const char* underRoot;  // expected host path relative to the root; null: unchanged
};

TEST(SimBoardPathMapping, MapsEveryBoardPathUnderTheRoot) {
    SimTestRoot board;
    // Relative paths start at /opt/ZQ/prog. Repeated slashes and "." are dropped, a trailing slash
    // is kept, and ".." stops at the root: of the seven in the hosts row three use up the program
    // directory and four have no effect. The null, zero and urandom devices stay those of the
    // host.
    const MappingCase cases[] = {
        {"/dev/rtc", "/dev/rtc"},
        {"/sys/bus/i2c/devices/0-0050/eeprom", "/sys/bus/i2c/devices/0-0050/eeprom"},
        {"/tmp/GenericReadFile", "/tmp/GenericReadFile"},
        {"/opt/ZQ/prog/config/network.xml", "/opt/ZQ/prog/config/network.xml"},
        {"/mnt/usb-stick/System.tar.bz2", "/mnt/usb-stick/System.tar.bz2"},
        {"./param/flash/CFlashSegment", "/opt/ZQ/prog/param/flash/CFlashSegment"},
        {"log/EventHistory.log", "/opt/ZQ/prog/log/EventHistory.log"},
        {"/opt/ZQ/prog/config/", "/opt/ZQ/prog/config/"},
        {"//tmp///a/./b", "/tmp/a/b"},
        {"/tmp/../etc/passwd", "/etc/passwd"},
        {"/../../../../etc/shadow", "/etc/shadow"},
        {"../../../../../../../etc/hosts", "/etc/hosts"},
        {"/", ""},
        {"/dev/null", nullptr},
        {"/dev/zero", nullptr},
        {"/dev/urandom", nullptr},
        {"", nullptr},
    };
    const std::string root = simBoardRoot();
    for (const MappingCase& c : cases) {
        SCOPED_TRACE(c.boardPath);
        std::string expected = c.underRoot == nullptr ? std::string(c.boardPath) : root + c.underRoot;
        EXPECT_EQ(simBoardPath(c.boardPath), expected);
    }
}

TEST(SimBoardPathMapping, RelativePathsDoNotDependOnTheWorkingDirectory) {
    SimTestRoot board;
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    std::string fromHere = simBoardPath("./log/x");
    ASSERT_EQ(chdir("/"), 0);
    std::string fromSlash = simBoardPath("./log/x");
    // The old directory is restored before the results are compared, so a failed comparison does
    // not leave later tests in "/".
    ASSERT_EQ(chdir(before), 0);
    EXPECT_EQ(fromHere, fromSlash);
    EXPECT_EQ(fromHere, simBoardProgramDir() + "/log/x");
}

TEST(SimBoardPathMapping, SettingTheRootCreatesTheBoardTreeAndKeepsEepromContent) {
    SimTestRoot board;
    for (const char* folder : {"/dev", "/sys", "/tmp", "/mnt/usb-stick", "/opt/ZQ/prog/param/flash",
                               "/opt/ZQ/prog/param/sram", "/opt/ZQ/prog/log", "/opt/ZQ/prog/UpdateFiles"}) {
        EXPECT_TRUE(std::filesystem::is_directory(simBoardPath(folder))) << folder;
    }
    std::string eeprom = simBoardPath(kSimEepromBoardPath);
    ASSERT_EQ(std::filesystem::file_size(eeprom), static_cast<std::uintmax_t>(kSimEepromSize));
    EXPECT_EQ(std::filesystem::file_size(simBoardPath(kSimEepromExtPath)),
              static_cast<std::uintmax_t>(kSimEepromSize));
    {
        std::ifstream in(eeprom, std::ios::binary);
        std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // No byte other than 0xFF is found, so a new EEPROM file reads as erased over its whole
        // length.
        EXPECT_EQ(content.find_first_not_of('\xFF'), std::string::npos);
    }
    {
        // Opening for both input and output keeps the existing content. The end of the block
        // closes the stream, so the byte is in the file before the root is set again.
        std::fstream io(eeprom, std::ios::binary | std::ios::in | std::ios::out);
        io.seekp(10);
        io.put('\x42');
    }
    ASSERT_EQ(simBoardSetRoot(board.dir()), 0);  // a restart of the board
    std::ifstream in(eeprom, std::ios::binary);
    in.seekg(10);
    EXPECT_EQ(in.get(), 0x42);
}

TEST(SimBoardPathMapping, EnteringTheProgramDirectory) {
    SimTestRoot board;
    char before[4096];
    ASSERT_NE(getcwd(before, sizeof before), nullptr);
    ASSERT_EQ(simBoardEnterProgramDir(), 0);
    char now[4096];
    ASSERT_NE(getcwd(now, sizeof now), nullptr);
    // getcwd gives a path free of symbolic links, so this equality needs a root path without them.
    EXPECT_EQ(std::string(now), simBoardProgramDir());
    ASSERT_EQ(chdir(before), 0);
}

TEST(SimBoardRootResolution, OptionBeforeEnvironmentBeforeDefault) {
    struct Case {
        std::vector<const char*> args;
        const char* environment;  // null: unset
        std::string expected;
    };
    // Both spellings of the option win over the environment, and the environment wins over the
    // default.
    const Case cases[] = {
        {{"prog", "--root", "/r/option"}, "/r/env", "/r/option"},
        {{"prog", "--root=/r/equals"}, "/r/env", "/r/equals"},
        {{"prog"}, "/r/env", "/r/env"},
        {{"prog"}, "", simBoardDefaultRoot()},
        {{"prog"}, nullptr, simBoardDefaultRoot()},
        {{"prog", "--root"}, "/r/env", ""},
    };
    const char* saved = std::getenv(kSimBoardRootEnv);
    // The value is copied because the setenv and unsetenv calls in the loop may invalidate the
    // pointer from getenv. Afterwards the pointer is just compared with null.
    std::string savedValue = saved != nullptr ? saved : "";
    for (const Case& c : cases) {
        if (c.environment == nullptr) {
            unsetenv(kSimBoardRootEnv);
        } else {
            setenv(kSimBoardRootEnv, c.environment, 1);
        }
        std::vector<char*> argv;
        for (const char* arg : c.args) {
            argv.push_back(const_cast<char*>(arg));
        }
        // Unlike the argv of main, this one has no closing null pointer, so the count is the sole
        // limit. The row ending in "--root" depends on it being respected.
        EXPECT_EQ(simBoardResolveRoot(static_cast<int>(argv.size()), argv.data()), c.expected);
    }
    if (saved != nullptr) {
        setenv(kSimBoardRootEnv, savedValue.c_str(), 1);
    } else {
        unsetenv(kSimBoardRootEnv);
    }
    EXPECT_NE(simBoardDefaultRoot().find("/.km09-board"), std::string::npos);
}

TEST(SimBoardRootResolution, RootThatCannotBeCreatedIsRefused) {
    SimTestRoot board;
    std::string file = simBoardPath("/tmp/plainfile");
    // The temporary stream closes at the end of the statement. The path is then a plain file,
    // below which no directory can be created.
    std::ofstream(file) << "x";
    EXPECT_EQ(simBoardSetRoot(file + "/below"), -1);
    EXPECT_EQ(simBoardSetRoot(""), -1);
    // The refused calls must leave the earlier root in force. Just the last path component is
    // compared: for a folder /tmp/abc that would be "/abc".
    EXPECT_EQ(simBoardRoot().find(board.dir().substr(board.dir().rfind('/'))) != std::string::npos, true);
}

}  // namespace
