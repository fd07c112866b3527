// The bus communication logger: line format, masking of log-on values, the
// bounded file and the private folder.

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "adapter/OHardware.h"
#include "interfaces/CBusComLogger.h"
#include "sim/SimBoard.h"
#include "testsupport/TestBoardRoot.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Checks how a logger turns bus data into text lines, which bytes it hides, and how it treats its
// file. The line and mask tests call plain functions with byte tables. The file tests run a logger
// in a temporary board folder: logging is switched on with a size limit, which empties the file,
// then lines are added until logging is stopped or the limit is near. This helper formats at the
// fixed time of 12 s and 5 µs, printed as 12.000005, and passes a null mask when none is given.
std::string line(std::uint8_t direction, const Bytes& bytes, const Bytes& mask = {}) {
    char out[kBusLogLineCapacity + 1];
    const int length = CBusComLogger_formatLine(out, direction, 12, 5, bytes.data(),
                                                static_cast<std::uint16_t>(bytes.size()),
                                                mask.empty() ? nullptr : mask.data());
    return std::string(out, static_cast<std::size_t>(length));
}

TEST(BusLogLine, FormatTable) {
    struct Case {
        std::uint8_t direction;
        Bytes bytes;
        Bytes mask;
        const char* expected;
    } cases[] = {
        {1, {0x03, 0x00, 0x01, 0x64, 0x05}, {}, "in : 12.000005 : 03000164 05\n"},
        {1, {0x03, 0x00, 0x01, 0x64}, {}, "in : 12.000005 : 03000164\n"},
        {2, {}, {}, "out: 12.000005 : \n"},
        {3, {0xAB}, {}, "data on bus: 12.000005 : ab\n"},
        {7, {0x10}, {}, "unknown direction: 12.000005 : 10\n"},
        {0, {0x10}, {}, "unknown direction: 12.000005 : 10\n"},
        {1, {0x01, 0x02, 0x03, 0x04, 0x05}, {0, 0, 1, 1, 0}, "in : 12.000005 : 0102xxxx 05\n"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, line(c.direction, c.bytes, c.mask));
    }
}

TEST(BusLogLine, LongestSerialFrameFitsAndLongerBlocksAreCut) {
    const Bytes frame(261, 0xEE);
    const std::string full = line(2, frame);
    EXPECT_EQ(std::string::npos, full.find("eeeeeeee eeeeeeee", 700));  // nothing past the end
    EXPECT_EQ('\n', full.back());
    // 261 bytes need 522 hex digits and 65 separators, one after each full group of four ((261 -
    // 1) / 4 = 65). With the 18 characters of the frame around them the line has 605.
    EXPECT_EQ(261u * 2 + 65 + std::string("out: 12.000005 : \n").size(), full.size());
    const Bytes longer(1000, 0xEE);
    // A block of 1000 bytes gives the same line as 261, so the surplus is cut and the line still
    // ends with its newline.
    EXPECT_EQ(full, line(2, longer));
}

Bytes mask(const Bytes& payload) {
    // Filled with 0xFF, which is neither 0 nor 1, so a byte that the mask function leaves unset
    // shows up as a difference.
    Bytes out(payload.size(), 0xFF);
    CBusComLogger_maskServicePayload(payload.data(), payload.size(), out.data());
    return out;
}

TEST(BusLogMask, LogOnValuesAreMaskedOthersNot) {
    struct Case {
        const char* what;
        Bytes payload;
        Bytes expected;
    } cases[] = {
        {"write 405 UINT16", {0, 2, 0x95, 1, 1, 0, 6, 0xEF, 0xBE}, {0, 0, 0, 0, 0, 0, 0, 1, 1}},
        {"write 406 string", {0, 2, 0x96, 1, 1, 0, 95, 2, 'a', 'b'}, {0, 0, 0, 0, 0, 0, 0, 1, 1, 1}},
        {"read answer 404", {0x48, 1, 0x94, 1, 1, 0, 6, 0x34, 0x12}, {0, 0, 0, 0, 0, 0, 0, 1, 1}},
        {"read answer 332", {0x48, 1, 0x4C, 1, 1, 0, 6, 0x34, 0x12}, {0, 0, 0, 0, 0, 0, 0, 1, 1}},
        {"read answer 105", {0x48, 1, 0x69, 0, 1, 0, 4, 2, 0, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"read request 404", {0, 1, 0x94, 1, 1, 0xFF}, {0, 0, 0, 0, 0, 0}},
        {"second item secret",
         {0, 2, 0x88, 0x13, 1, 0, 5, 9, 0x95, 1, 2, 0, 6, 1, 2},
         {0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 1, 1}},
        {"prefix up to the first value byte", {0, 2, 0x95, 1, 1, 0, 6, 0xEF}, {0, 0, 0, 0, 0, 0, 0, 1}},
        {"unknown type of a secret: rest masked", {0, 2, 0x95, 1, 1, 0, 9, 1, 2}, {0, 0, 0, 0, 0, 0, 0, 1, 1}},
        {"limit answer 405", {0x48, 26, 0x95, 1, 1, 0, 6, 0, 0}, {0, 0, 0, 0, 0, 0, 0, 1, 1}},
        {"transfer service untouched", {0, 3, 1, 0, 0, 0, 95, 1, 'x'}, {0, 0, 0, 0, 0, 0, 0, 0, 0}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.expected, mask(c.payload)) << c.what;
    }
}

// Gives each test its own board root and a logger that is not switched on yet. The fixture owns
// the logger. A test that destroys it early must set the pointer to null, because TearDown hands
// the pointer to the destroy function again.
class BusLogFile : public ::testing::Test {
protected:
    void SetUp() override {
        std::string pattern = testMakeTempFolder("km09-buslog");
        ASSERT_FALSE(pattern.empty());
        dir_ = pattern;
        ASSERT_EQ(0, simBoardSetRoot(dir_));
        ASSERT_NE(nullptr, OHardware_getAdapter());
        logger = CBusComLogger_Create(path.c_str());
        ASSERT_NE(nullptr, logger);
    }
    void TearDown() override {
        CBusComLogger_Destroy(logger);
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    // The logger works with a path on the board; this is the same file as the host sees it below
    // the temporary root.
    std::string host() { return simBoardPath(path); }
    // Reads from disk at each call, so it shows what has really been written. A missing file reads
    // as an empty text.
    std::string text() {
        std::ifstream in(host(), std::ios::binary);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Passes on the logger's own result: the tests expect 0 also when logging is off, and 1 when
    // an active logger could not write the line.
    int log(const Bytes& bytes, std::uint8_t direction = 1) {
        return CBusComLogger_logData(logger, bytes.data(), static_cast<std::uint16_t>(bytes.size()), direction);
    }

    std::string dir_;
    std::string path = std::string(kBusLogFolder) + "/TestIfc.busLog";
    CBusComLogger* logger = nullptr;
};

TEST_F(BusLogFile, InactiveLoggerWritesNothing) {
    // Logging while switched off is not an error, and it does not create the file either.
    EXPECT_EQ(0, log({1, 2}));
    EXPECT_FALSE(std::filesystem::exists(host()));
}

TEST_F(BusLogFile, SwitchOnEmptiesOnceAndKeepsTheFirstLimit) {
    ASSERT_EQ(0, CBusComLogger_setLogging(logger, 1000));
    ASSERT_EQ(0, log({1, 2, 3}));
    const std::string first = text();
    ASSERT_FALSE(first.empty());
    // A second switch-on while logging succeeds but neither empties the file nor takes the new
    // limit. Logging must be stopped first for both to happen.
    EXPECT_EQ(0, CBusComLogger_setLogging(logger, 100000));  // already on: nothing changes
    EXPECT_EQ(first, text());
    EXPECT_EQ(1000u, logger->sizeLimit);
    EXPECT_EQ(0, CBusComLogger_stopLogging(logger));
    EXPECT_EQ(0, log({1}));
    EXPECT_EQ(first, text());
    // After a stop, switching on starts over: the old lines are gone and the new limit counts.
    EXPECT_EQ(0, CBusComLogger_setLogging(logger, 2000));
    EXPECT_EQ("", text());
    EXPECT_EQ(2000u, logger->sizeLimit);
    // the file is the logger's own
    struct stat info;
    ASSERT_EQ(0, ::stat(host().c_str(), &info));
    // The test did not create the file or the folder, so these rights, owner only, are set by the
    // logger.
    EXPECT_EQ(0600u, info.st_mode & 0777);
    ASSERT_EQ(0, ::stat(simBoardPath(kBusLogFolder).c_str(), &info));
    EXPECT_EQ(0700u, info.st_mode & 0777);
}

TEST_F(BusLogFile, TheLineThatWouldReachTheLimitIsDroppedAndLoggingStops) {
    ASSERT_EQ(0, CBusComLogger_setLogging(logger, 1000));
    int written = 0;
    // The call that meets the limit also returns 0 but writes nothing, so the loop ends through
    // isLogging and not through an error.
    while (CBusComLogger_isLogging(logger)) {
        ASSERT_EQ(0, log(Bytes(8, 0x11)));
        ++written;
        // Keeps the loop from running forever if the logger did not stop by itself.
        ASSERT_LT(written, 1000);
    }
    const std::size_t size = text().size();
    EXPECT_LT(size, 1000u);
    // The last call counted was the dropped one, so the file holds written - 1 lines.
    const std::size_t lineLength = size / static_cast<std::size_t>(written - 1);
    EXPECT_GE(size + lineLength, 1000u);  // one more would have reached the limit
    EXPECT_EQ(0, log(Bytes(8, 0x11)));
    EXPECT_EQ(size, text().size());
}

TEST_F(BusLogFile, EachLineIsInTheFileWhenTheCallReturnsAndStaysAfterStopAndEnd) {
    ASSERT_EQ(0, CBusComLogger_setLogging(logger, 100000));
    for (std::size_t i = 1; i <= 5; ++i) {
        ASSERT_EQ(0, log({static_cast<std::uint8_t>(i)}));
        // Reads the file while logging is still on. A line held back in a buffer would be missing
        // from the count.
        const std::string now = text();
        EXPECT_EQ(i, static_cast<std::size_t>(std::count(now.begin(), now.end(), '\n'))) << i;
    }
    const std::string five = text();
    EXPECT_EQ(0, CBusComLogger_stopLogging(logger));
    EXPECT_EQ(five, text());
    EXPECT_EQ(0, CBusComLogger_setLogging(logger, 100000));
    ASSERT_EQ(0, log({6}));
    // Switching on again emptied the file, so it holds the single line for byte 6, and that line
    // must outlive the logger.
    const std::string one = text();
    CBusComLogger_Destroy(logger);
    logger = nullptr;
    EXPECT_EQ(one, text());
    EXPECT_NE(std::string::npos, one.find(" : 06\n"));
}

TEST_F(BusLogFile, AFileRemovedWhileLoggingLosesTheLineAndLoggingStaysOn) {
    ASSERT_EQ(0, CBusComLogger_setLogging(logger, 100000));
    ASSERT_EQ(0, log({1}));
    ASSERT_EQ(0, ::unlink(host().c_str()));
    // The line is lost and reported with 1. The logger does not create the file anew, but it stays
    // switched on.
    EXPECT_EQ(1, log({2}));
    EXPECT_FALSE(std::filesystem::exists(host()));
    EXPECT_TRUE(CBusComLogger_isLogging(logger));
    // a plain file put there by someone else is not taken for the log either
    { std::ofstream(host()) << "not ours\n"; }
    // A file with the right name is not enough: the logger notices that it is not the one it made
    // and leaves the content alone.
    EXPECT_EQ(1, log({3}));
    EXPECT_EQ("not ours\n", text());
}

TEST_F(BusLogFile, ALinkAtTheFileNameIsReplacedNotFollowed) {
    const std::string victim = dir_ + "/victim";
    { std::ofstream(victim) << "keep me"; }
    // The folder is prepared with owner-only rights, since a more open one would be refused before
    // the link came into play.
    std::filesystem::create_directories(simBoardPath(kBusLogFolder));
    ::chmod(simBoardPath(kBusLogFolder).c_str(), 0700);
    ASSERT_EQ(0, ::symlink(victim.c_str(), host().c_str()));
    // Switching on puts a real file in place of the link, so the link's target keeps its text.
    ASSERT_EQ(0, CBusComLogger_setLogging(logger, 1000));
    ASSERT_EQ(0, log({1, 2}));
    std::ifstream in(victim);
    std::string kept;
    std::getline(in, kept);
    EXPECT_EQ("keep me", kept);
    EXPECT_FALSE(std::filesystem::is_symlink(host()));
    // a link placed while logging is not followed either: the line is lost
    ASSERT_EQ(0, ::unlink(host().c_str()));
    ASSERT_EQ(0, ::symlink(victim.c_str(), host().c_str()));
    EXPECT_EQ(1, log({3}));
    std::ifstream again(victim);
    std::getline(again, kept);
    EXPECT_EQ("keep me", kept);
}

TEST_F(BusLogFile, AFolderOpenToOthersOrALinkedFolderIsRefused) {
    const std::string folder = simBoardPath(kBusLogFolder);
    std::filesystem::create_directories(folder);
    ::chmod(folder.c_str(), 0777);
    EXPECT_EQ(1, CBusComLogger_setLogging(logger, 1000));
    EXPECT_FALSE(CBusComLogger_isLogging(logger));
    std::filesystem::remove_all(folder);
    const std::string elsewhere = dir_ + "/elsewhere";
    std::filesystem::create_directories(elsewhere);
    ::chmod(elsewhere.c_str(), 0700);
    // The link's target has the right permissions, so this refusal can come only from the folder
    // being a link.
    ASSERT_EQ(0, ::symlink(elsewhere.c_str(), folder.c_str()));
    EXPECT_EQ(1, CBusComLogger_setLogging(logger, 1000));
    EXPECT_TRUE(std::filesystem::is_empty(elsewhere));
}

}  // namespace
