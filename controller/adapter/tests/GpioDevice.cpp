/*
 * Opens, writes, reads and closes GPIO lines through the adapter's C interface and compares
 * results, printed messages and file contents with a simulated /sys/class/gpio tree. The fixture
 * resets that tree before each of its tests, because an open leaves traces in the export, unexport
 * and direction files. Adapter calls pass a direction text such as "out:low", while direct calls
 * of CGpioX_open pass the full string "252:out:low" with a newline. The two tests without the
 * fixture cover how that full string is taken apart.
 */
#include <gtest/gtest.h>

#include <cerrno>
#include <filesystem>
#include <string>

#include "AdapterTestSupport.h"
#include "adapter/watchdog/CGpioX.h"
#include "sim/SimGpio.h"

namespace {

class GpioDevice : public AdapterTest {
protected:
    void SetUp() override {
        AdapterTest::SetUp();
        simGpioReset();
    }

    // Every file of the tree, for checks that nothing was touched.
    static std::string tree() {
        std::string all = "export=" + simGpioExportText() + "|unexport=" + simGpioUnexportText();
        for (int line : kSimGpioLines) {
            // An entry reads like "|252:low," followed by the text of the value file, so one
            // string comparison covers both control files and the direction and value of the
            // listed lines.
            all += "|" + std::to_string(line) + ":" + simGpioDirection(line) + "," +
                   TestBoard::readFile(simGpioLinePath(line, "value"));
        }
        return all;
    }
};

struct OpenCase {
    // The hardware number alone selects the line; the address text carries only the direction.
    int hardware;
    int line;
    const char* address;
    const char* direction;  // what the direction file holds afterwards
};

TEST_F(GpioDevice, OpenExportsTheLineAndSetsItsDirection) {
    const OpenCase cases[] = {
        {kHwGpio252, 252, "out:low", "low"},
        {kHwGpio250, 250, "out:high", "high"},
        {kHwGpio207, 207, "in", "in"},
        {kHwGpio252, 252, "in", "in"},
    };
    for (const OpenCase& c : cases) {
        SCOPED_TRACE(c.address);
        // None of the cases expects "out", so the direction check below can only pass if the open
        // itself has written the file.
        TestBoard::writeFile(simGpioLinePath(c.line, "direction"), "out");
        AdapterFd fd = CAdapter_open(adapter, c.hardware, c.address, nullptr, nullptr);
        ASSERT_GE(fd, 0);
        // the line was left exported: unexported first, then exported again
        EXPECT_EQ(simGpioUnexportText(), std::to_string(c.line) + "\n");
        EXPECT_EQ(simGpioExportText(), std::to_string(c.line) + "\n");
        EXPECT_EQ(simGpioDirection(c.line), c.direction);
        // The open and the close write the same text to this file. Emptying it in between makes
        // sure that the check after the close sees the close's own write.
        TestBoard::writeFile("/sys/class/gpio/unexport", "");
        EXPECT_EQ(CAdapter_close(adapter, fd), 0);
        EXPECT_EQ(simGpioUnexportText(), std::to_string(c.line) + "\n");
    }
    // Four opens of three different lines give 3, because the second open of 252 adds no
    // descriptor.
    EXPECT_EQ(descriptorsInUse(), 3);  // each line keeps its descriptor for the next open
}

TEST_F(GpioDevice, LineThatDoesNotAppearAfterTheExportIsRefused) {
    // With the line gone it counts as not exported, so the open skips the unexport and goes
    // straight to the export. No gpio252 appears after that, and the open gives up.
    simGpioRemoveLine(252);
    StdoutCapture out;
    EXPECT_EQ(CAdapter_open(adapter, kHwGpio252, "out:low", nullptr, nullptr), -1);
    EXPECT_EQ(out.text(), "CGpioX_open: Error: can not map gpio252\n");
    EXPECT_EQ(simGpioExportText(), "252");  // a line not exported before: the number alone
    EXPECT_EQ(simGpioUnexportText(), "");
}

TEST_F(GpioDevice, BadDirectionTextsAreRefusedBeforeAnyFileIsTouched) {
    const std::string before = tree();
    // The address reaches CGpioX_open with the number in front and a newline behind. "out:lowish"
    // becomes 4 + 10 + 1 = 15 characters, which just fits, so it fails on its direction and the
    // message shows only that part. "out:high:and:more" becomes 22 characters, and the message
    // shows the whole string.
    const struct {
        const char* address;
        const char* message;
    } cases[] = {
        {"out", "CGpioX_open: Error: wrong addrstr:<out\n>\n"},
        {"OUT:LOW", "CGpioX_open: Error: wrong addrstr:<OUT:LOW\n>\n"},
        {"", "CGpioX_open: Error: wrong addrstr:<\n>\n"},
        {"in ", "CGpioX_open: Error: wrong addrstr:<in \n>\n"},
        {"out:low\n", "CGpioX_open: Error: wrong addrstr:<out:low\n\n>\n"},
        {"out:lowish", "CGpioX_open: Error: wrong addrstr:<out:lowish\n>\n"},
        // longer than the 15 characters an address may have
        {"out:high:and:more", "CGpioX_open: Error: wrong addrstr:<252:out:high:and:more\n>\n"},
    };
    for (const auto& c : cases) {
        StdoutCapture out;
        EXPECT_EQ(CAdapter_open(adapter, kHwGpio252, c.address, nullptr, nullptr), -1) << c.address;
        EXPECT_EQ(out.text(), c.message);
    }
    EXPECT_EQ(tree(), before);
    // A successful open would leave one descriptor per line here, even after its close.
    EXPECT_EQ(descriptorsInUse(), 0);
}

TEST_F(GpioDevice, WritesTakeOneCharacterZeroOrOne) {
    AdapterFd fd = CAdapter_open(adapter, kHwGpio250, "out:low", nullptr, nullptr);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(CAdapter_write(adapter, fd, "1", 1), 1);
    EXPECT_EQ(simGpioLevel(250), 1);
    EXPECT_EQ(CAdapter_write(adapter, fd, "0", 1), 1);
    EXPECT_EQ(simGpioLevel(250), 0);
    EXPECT_EQ(CAdapter_write(adapter, fd, "1", 1), 1);
    EXPECT_EQ(simGpioLevel(250), 1);

    const std::string before = tree();
    // The empty text with length 0 breaks both rules and gets the length message, so the length is
    // judged first. The null pointer comes with the correct length 1 and is refused for its value.
    const struct {
        const char* data;
        int length;
        const char* message;
    } cases[] = {
        {"2", 1, "CGpioX_write: Error: given value is wrong\n"},
        {"a", 1, "CGpioX_write: Error: given value is wrong\n"},
        {"10", 2, "CGpioX_write: Error: given length is wrong (not 1)\n"},
        {"", 0, "CGpioX_write: Error: given length is wrong (not 1)\n"},
        {"1", -1, "CGpioX_write: Error: given length is wrong (not 1)\n"},
        {nullptr, 1, "CGpioX_write: Error: given value is wrong\n"},
    };
    for (const auto& c : cases) {
        StdoutCapture out;
        EXPECT_EQ(CAdapter_write(adapter, fd, c.data, c.length), -1) << c.length;
        EXPECT_EQ(out.text(), c.message);
    }
    EXPECT_EQ(tree(), before);
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(GpioDevice, ReadAfterSeekingToZeroGivesTheLevel) {
    AdapterFd fd = CAdapter_open(adapter, kHwGpio207, "in", nullptr, nullptr);
    ASSERT_GE(fd, 0);
    // One descriptor has to see both changes, from 1 to 0 and from 0 to 1.
    for (int level : {1, 0, 1}) {
        simGpioSetLevel(207, level);
        // A read moves the file position on, so without the seek the second round would continue
        // behind the first character instead of getting the new level.
        EXPECT_EQ(CAdapter_lseek(adapter, fd, 0, SEEK_SET), 0);
        char value = 0;
        EXPECT_EQ(CAdapter_read(adapter, fd, &value, 1), 1);
        EXPECT_EQ(value, static_cast<char>('0' + level));
    }
    StdoutCapture out;
    // A position before the start of the file makes the seek fail. The size is refused for another
    // reason: this device provides no getSize operation.
    EXPECT_EQ(CAdapter_lseek(adapter, fd, -5, SEEK_SET), -1);
    EXPECT_EQ(CAdapter_getSize(adapter, fd), -1);
    EXPECT_EQ(out.text(), "CGpioX_lseek: Error: lseek failed\nCGeneric_getSize: Error: fileOp->getSize == NULL\n");
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

// The line's own open answers minus errno for a sysfs file that fails; the
// adapter turns every negative answer into -1.
TEST_F(GpioDevice, FailingSysfsFilesAnswerMinusErrno) {
    const struct {
        const char* remove;  // board path removed before the open
        // Only the unexport and export files pass on their errno; a missing direction or value
        // file gives a plain -1.
        int result;
        const char* message;
    } cases[] = {
        {"/sys/class/gpio/unexport", -ENOENT, "CGpioX_open: Error: open() unmap_gpio failed\n"},
        {"/sys/class/gpio/export", -ENOENT, "CGpioX_open: Error: open() export failed\n"},
        {"/sys/class/gpio/gpio252/direction", -1, "CGpioX_open: Error: can not map gpio252\n"},
        {"/sys/class/gpio/gpio252/value",
         -1, "CDFile_open: Error: open() failed\nCGpioX_open: Error: CDFile_open() failed\n"},
    };
    // A descriptor table of its own lets the test call CGpioX_open without the adapter. The line
    // is created on this table and therefore destroyed before it.
    Cfd* table = Cfd_Create();
    CGpioX* line = CGpioX_Create(table);
    ASSERT_NE(line, nullptr);
    for (const auto& c : cases) {
        // Brings back the file removed in the previous round, so that each case fails at one place
        // only.
        simGpioReset();
        std::filesystem::remove(simBoardPath(c.remove));
        {
            StdoutCapture out;
            EXPECT_EQ(CGpioX_open(line, "252:out:low\n", 0), c.result) << c.remove;
            EXPECT_EQ(out.text(), c.message);
        }
        StdoutCapture out;
        EXPECT_EQ(CAdapter_open(adapter, kHwGpio252, "out:low", nullptr, nullptr), -1) << c.remove;
    }
    simGpioReset();
    // After four failed opens the same object still has to open once the files are back.
    EXPECT_GE(CGpioX_open(line, "252:out:low\n", 0), 0);
    CGpioX_Destroy(line);
    Cfd_Destroy(table);
}

TEST_F(GpioDevice, CloseWithoutUnexportFileStillClosesTheValueFile) {
    AdapterFd fd = CAdapter_open(adapter, kHwGpio252, "out:low", nullptr, nullptr);
    ASSERT_GE(fd, 0);
    // Closing writes the line number to this file, so its absence makes the close fail at that
    // step.
    std::filesystem::remove(simBoardPath("/sys/class/gpio/unexport"));
    {
        StdoutCapture out;
        EXPECT_EQ(CAdapter_close(adapter, fd), -1);
        EXPECT_EQ(out.text(), "CGpioX_close: Error: open() failed\n");
    }
    // The descriptor still leads to CGpioX_write, but the value file behind it is closed, and so
    // the message comes from CDFile_write.
    StdoutCapture out;
    EXPECT_EQ(CAdapter_write(adapter, fd, "1", 1), -1);  // nothing open any more
    EXPECT_EQ(out.text(), "CDFile_write: Error no fd\nCGpioX_write: Error: Only -1 from 1 written!\n");
}

TEST(GpioAddress, PositionsOfTheColons) {
    // Both functions return the index of a colon, the first and the second one. In "252:out:low"
    // these are 3 and 7. A colon that is not there gives -1 and a message.
    const struct {
        const char* address;
        int number;
        int direction;
    } cases[] = {
        {"252:out:low\n", 3, 7},
        {"7:in\n", 1, -1},
        {"in", -1, -1},
        {":x:", 0, 2},
    };
    for (const auto& c : cases) {
        StdoutCapture out;
        EXPECT_EQ(CGpioX_getGpioAddrLength(c.address), c.number) << c.address;
        EXPECT_EQ(CGpioX_getGpioAddrDirectionLength(c.address), c.direction) << c.address;
        // The messages follow the order of the two calls, so "in", which has no colon at all,
        // prints both.
        std::string expected;
        if (c.number < 0) {
            expected += "CGpioX_getGpioAddrLength: Error: parsing of addr failed (no :)\n";
        }
        if (c.direction < 0) {
            expected += "CGpioX_getGpioAddrDirectionLength: Error: parsing of AddrDirection failed (no :)\n";
        }
        EXPECT_EQ(out.text(), expected);
    }
}

TEST(GpioAddress, OnlyDecimalLineNumbersReachAPath) {
    TestBoard board;
    Cfd* table = Cfd_Create();
    CGpioX* line = CGpioX_Create(table);
    ASSERT_NE(line, nullptr);
    simGpioReset();
    const std::string before = simGpioExportText() + simGpioUnexportText();
    // The first three have their colon but no plain decimal number in front of it. "252in" already
    // fails in the search for the colon and prints that function's message instead.
    const struct {
        const char* address;
        const char* message;
    } cases[] = {
        {"../252:in\n", "CGpioX_open: Error: wrong addrstr:<../252:in\n>\n"},
        {"x:in\n", "CGpioX_open: Error: wrong addrstr:<x:in\n>\n"},
        {":in\n", "CGpioX_open: Error: wrong addrstr:<:in\n>\n"},
        {"252in\n", "CGpioX_getGpioAddrLength: Error: parsing of addr failed (no :)\n"},
    };
    for (const auto& c : cases) {
        StdoutCapture out;
        EXPECT_EQ(CGpioX_open(line, c.address, 0), -1);
        EXPECT_EQ(out.text(), c.message);
    }
    EXPECT_EQ(simGpioExportText() + simGpioUnexportText(), before);
    EXPECT_EQ(Cfd_count(table), 0);
    CGpioX_Destroy(line);
    // Destroy has to accept null.
    CGpioX_Destroy(nullptr);
    Cfd_Destroy(table);
}

}  // namespace
