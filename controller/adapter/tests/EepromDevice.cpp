/*
 * Runs the EEPROM devices through the adapter's calls against chip files below the test board's
 * root. The tests open a chip by its hardware number and compare the results with the chip file's
 * bytes, the descriptor numbers or the flags of the system descriptor. A close ends the access but
 * leaves the number with the device, so a later open of the same chip must return the same one.
 */
#include <gtest/gtest.h>

#include <fcntl.h>

#include <fstream>
#include <string>

#include "AdapterTestSupport.h"
#include "adapter/core/Cfd.h"
#include "sim/SimBoard.h"
#include "sim/SimEeprom.h"
#include "testsupport/ScopedEnvironment.h"

namespace {

using EepromDevice = AdapterTest;

// Fills the chip file with a pattern: byte i holds i mod 251.
void fillPattern(const char* boardPath) {
    std::string chip(kSimEepromSize, '\0');
    for (int i = 0; i < kSimEepromSize; ++i) {
        // 251 is prime, so the pattern never lines up with itself at a distance that is a power of
        // two. A read that is off by 256 or 4096 bytes therefore shows wrong values.
        chip[static_cast<std::size_t>(i)] = static_cast<char>(i % 251);
    }
    TestBoard::writeFile(boardPath, chip);
}

TEST_F(EepromDevice, EachHardwareNumberReachesItsChip) {
    struct Case {
        int hardware;
        const char* boardPath;
    };
    const Case cases[] = {{kHwEepromKM09, kSimEepromBoardPath}, {kHwEepromEXT, kSimEepromExtPath}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.hardware);
        fillPattern(c.boardPath);
        AdapterFd fd = CAdapter_open(adapter, c.hardware, "any address", nullptr, nullptr);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(CAdapter_lseek(adapter, fd, 4096, SEEK_SET), 4096);
        std::string bytes(2048, '\0');
        EXPECT_EQ(CAdapter_read(adapter, fd, bytes.data(), 2048), 2048);
        for (int i = 0; i < 2048; ++i) {
            // The cast keeps values from 128 up from turning negative where char is signed. The
            // first byte expected is 4096 % 251 = 80.
            ASSERT_EQ(static_cast<unsigned char>(bytes[static_cast<std::size_t>(i)]), (4096 + i) % 251);
        }
        EXPECT_EQ(CAdapter_lseek(adapter, fd, 6144, SEEK_SET), 6144);
        EXPECT_EQ(CAdapter_write(adapter, fd, "\xC7\xA5", 2), 2);
        EXPECT_EQ(CAdapter_close(adapter, fd), 0);
        std::string chip = TestBoard::readFile(c.boardPath);
        EXPECT_EQ(chip.substr(6144, 2), "\xC7\xA5");
        // The unchanged size shows that the two bytes were replaced in place, with the file
        // neither cut nor extended.
        EXPECT_EQ(chip.size(), static_cast<std::size_t>(kSimEepromSize));
    }
}

TEST_F(EepromDevice, EveryOpenReturnsTheSameDescriptor) {
    AdapterFd first = CAdapter_open(adapter, kHwEepromKM09, "", nullptr, nullptr);
    ASSERT_GE(first, 0);
    EXPECT_EQ(CAdapter_close(adapter, first), 0);
    AdapterFd other = CAdapter_open(adapter, kHwEepromEXT, "", nullptr, nullptr);
    // The first chip is closed at this point, but its number stays reserved, so the second chip
    // must get a different one.
    EXPECT_NE(other, first);
    EXPECT_EQ(CAdapter_open(adapter, kHwEepromKM09, "", nullptr, nullptr), first);
    EXPECT_EQ(CAdapter_close(adapter, first), 0);
    EXPECT_EQ(CAdapter_close(adapter, other), 0);
    EXPECT_EQ(descriptorsInUse(), 2);  // kept by the devices until the adapter ends
}

// The chip's writes are synchronous, as on the board, unless the board's
// syncs are off (the tests' environment): a synchronous write on a host disk
// that a build keeps busy can wait for seconds.
TEST_F(EepromDevice, WritesAreSynchronousUnlessTheBoardsSyncsAreOff) {
    ScopedEnvironment sync(kSimBoardSyncEnv);
    struct Case {
        const char* value;  // nullptr: unset
        bool synchronous;
    };
    const Case cases[] = {{nullptr, true}, {"1", true}, {"0", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
        // The value changes between opens on one adapter, so it has to take effect at each open
        // and not just once at the start.
        sync.set(c.value);
        AdapterFd fd = CAdapter_open(adapter, kHwEepromKM09, "", nullptr, nullptr);
        ASSERT_GE(fd, 0);
        // The adapter's number means nothing to fcntl; the system descriptor is in the table's
        // record.
        const int flags = fcntl(Cfd_getFileOp(CAdapter_getItsCfd(adapter), fd)->fd, F_GETFL);
        // The whole mask is compared because O_SYNC on Linux includes the O_DSYNC bit; a test for
        // non-zero would also accept O_DSYNC alone.
        EXPECT_EQ((flags & O_SYNC) == O_SYNC, c.synchronous);
        EXPECT_EQ(flags & O_ACCMODE, O_RDWR);
        EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    }
}

TEST_F(EepromDevice, MissingChipFailsAndKeepsNoFile) {
    std::filesystem::remove(simBoardPath(kSimEepromExtPath));
    int before = settledDescriptorCount();
    StdoutCapture out;
    EXPECT_EQ(CAdapter_open(adapter, kHwEepromEXT, "", nullptr, nullptr), -1);
    EXPECT_EQ(out.text(), "CDFile_open: Error: open() failed\n");
    EXPECT_EQ(settledDescriptorCount(before), before);
    // Puts the missing chip file back. The open that follows uses the same adapter, so a failed
    // open must not block a later one.
    simBoardPrepareModels();
    AdapterFd fd = CAdapter_open(adapter, kHwEepromEXT, "", nullptr, nullptr);
    EXPECT_GE(fd, 0);
    char byte = 0;
    EXPECT_EQ(CAdapter_read(adapter, fd, &byte, 1), 1);
    EXPECT_EQ(static_cast<unsigned char>(byte), 0xFF);  // a new chip
    CAdapter_close(adapter, fd);
}

}  // namespace
