/*
 * Checks the four adapter devices that read the board's rotary switches through a simulated
 * PCF8575 port expander. A test sets the port value or prepares the expander's files, then opens a
 * device through the adapter and reads it. Three of the devices give one four-bit field of the
 * complemented port value, the fourth gives the whole complemented word. Errors are checked by the
 * text on standard output, where the failing layers report innermost first. A device's expander
 * files stay open after a close, so a test that takes a file away must do it before that device is
 * first opened.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <string>

#include "AdapterTestSupport.h"
#include "adapter/spi/CQr77NodeIdProfiBus.h"
#include "sim/SimPcf8575.h"

namespace {

class RotarySwitchDevices : public AdapterTest {
protected:
    // Opens, reads (length 1, or 3 for the whole word), closes; the word read.
    int readOnce(int hardware, std::uint32_t* value, int length = 1) {
        // EXPECT is used because the ASSERT macros return without a value and so cannot stand in a
        // function that returns int; after a failed open the read and close still run.
        AdapterFd fd = CAdapter_open(adapter, hardware, "", nullptr, nullptr);
        EXPECT_GE(fd, 0);
        int result = CAdapter_read(adapter, fd, value, length);
        EXPECT_EQ(CAdapter_close(adapter, fd), 0);
        return result;
    }
};

// A closed contact pulls its port bit low, hence the complement. Of the complemented value, bits 0
// to 3 are the CAN selector, bits 4 to 7 the Profibus address and bits 8 to 11 the module count;
// the top four bits belong to no field. For 0xF0A5 the low half becomes 0x0F5A, which gives 10, 5
// and 15.
TEST_F(RotarySwitchDevices, FieldsAreDecodedFromTheComplementedPortValue) {
    struct Case {
        unsigned port;
        std::uint32_t profibus;
        std::uint32_t canSelector;
        std::uint32_t modules;
    };
    const Case cases[] = {
        {65535, 0, 0, 0},    // no contact closed
        {61605, 5, 10, 15},  // 0xF0A5
        {0, 15, 15, 15},     // every contact closed
        {0x0EFF, 0, 0, 1},   // the board's default: one module
        {simPcf8575PortForSwitches(8, 3, 12), 3, 12, 8},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.port);
        simPcf8575SetPort(c.port);
        // Starts outside the range 0 to 15, so a first read that stores nothing cannot pass for a
        // field value.
        std::uint32_t value = 0xDEADBEEF;
        {
            // The capture spans open, read and close, so the expected line must be the only output
            // of all three.
            StdoutCapture out;
            EXPECT_EQ(readOnce(kHwQr77NodeIdProfiBus, &value), 1);
            EXPECT_EQ(value, c.profibus);
            EXPECT_EQ(out.text(), "/CQr77NodIdProfiBus: ProfibusId = [" + std::to_string(c.profibus) + "]//\n");
        }
        {
            StdoutCapture out;
            EXPECT_EQ(readOnce(kHwQr77NodeIdSystemCan, &value), 1);
            EXPECT_EQ(value, c.canSelector);
            EXPECT_EQ(out.text(), "/CQr77NodeIdSystemCan: Baudrate = [" + std::to_string(c.canSelector) + "]//\n");
        }
        {
            StdoutCapture out;
            EXPECT_EQ(readOnce(kHwQr77NrOfModules, &value), 1);
            EXPECT_EQ(value, c.modules);
            EXPECT_EQ(out.text(), "/CQr77NrOfModules: Nr of 12kW Modules = [" + std::to_string(c.modules) + "]//\n");
        }
        {
            StdoutCapture out;
            // The whole-word device returns 0 on success where the field devices return 1, and it
            // prints nothing.
            EXPECT_EQ(readOnce(kHwQr77NodeIdDeviceCan, &value, 3), 0);
            // The port value is widened before the complement, so the upper 16 bits are expected
            // to be ones.
            EXPECT_EQ(value, ~static_cast<std::uint32_t>(c.port));
            EXPECT_EQ(out.text(), "");
        }
    }
}

TEST_F(RotarySwitchDevices, TheWholeWordIsStoredAsOne32BitWordWhateverTheLength) {
    simPcf8575SetPort(61605);
    unsigned char buffer[8];
    // The fill pattern makes a store beyond the first four bytes visible. The length passed below
    // is 1, yet a full 32-bit word is written, so a caller must always provide four bytes.
    std::fill(std::begin(buffer), std::end(buffer), 0xAA);
    StdoutCapture out;
    EXPECT_EQ(readOnce(kHwQr77NrOfModules, reinterpret_cast<std::uint32_t*>(buffer), 1), 1);
    std::uint32_t stored;
    std::memcpy(&stored, buffer, sizeof stored);
    EXPECT_EQ(stored, 15u);
    for (int i = 4; i < 8; ++i) {
        EXPECT_EQ(buffer[i], 0xAA);  // exactly four bytes
    }
}

TEST_F(RotarySwitchDevices, TheWholeWordNeedsLengthThree) {
    simPcf8575SetPort(61605);
    AdapterFd fd = CAdapter_open(adapter, kHwQr77NodeIdDeviceCan, "", nullptr, nullptr);
    ASSERT_GE(fd, 0);
    // The length is not a byte count: 4, the size of the word, is refused like the rest. A refused
    // read must leave the caller's value untouched.
    for (int length : {0, 1, 2, 4, -3}) {
        SCOPED_TRACE(length);
        std::uint32_t value = 0x12345678;
        StdoutCapture out;
        EXPECT_EQ(CAdapter_read(adapter, fd, &value, length), -1);
        EXPECT_EQ(out.text(), "CQr77NodeIdDeviceCan_read: Error: count must be 3\n");
        EXPECT_EQ(value, 0x12345678u);
    }
    std::uint32_t value = 0;
    EXPECT_EQ(CAdapter_read(adapter, fd, &value, 3), 0);
    // 61605 is 0xF0A5; complemented over 32 bits it is 0xFFFF0F5A.
    EXPECT_EQ(value, 0xFFFF0F5Au);
}

TEST_F(RotarySwitchDevices, EveryReadDrivesTheHighBitsLowAndReadsTheExpanderAnew) {
    AdapterFd fd = CAdapter_open(adapter, kHwQr77NrOfModules, "", nullptr, nullptr);
    ASSERT_GE(fd, 0);
    StdoutCapture out;
    std::uint32_t value = 0;
    simPcf8575SetPort(simPcf8575PortForSwitches(2, 0, 0));
    EXPECT_EQ(CAdapter_read(adapter, fd, &value, 1), 1);
    EXPECT_EQ(value, 2u);
    EXPECT_EQ(simPcf8575Written(), "4095");
    // 4095 is 0x0FFF: the top four port bits are driven low and the twelve switch bits high. The
    // length 6 is given explicitly because a string built from the literal alone would end at the
    // first zero byte.
    EXPECT_EQ(TestBoard::readFile(kSimPcf8575WritePath), std::string("4095\0\0", 6));
    // The port changes while the descriptor stays open, so a value cached at the open or at the
    // first read would still give 2. The written file must again hold six bytes, which shows that
    // the second write starts at the beginning instead of appending.
    simPcf8575SetPort(simPcf8575PortForSwitches(6, 0, 0));
    EXPECT_EQ(CAdapter_read(adapter, fd, &value, 1), 1);
    EXPECT_EQ(value, 6u);
    EXPECT_EQ(TestBoard::readFile(kSimPcf8575WritePath), std::string("4095\0\0", 6));
}

TEST_F(RotarySwitchDevices, EachDeviceKeepsItsDescriptorAcrossCloseAndOpen) {
    for (int hardware : {kHwQr77NodeIdProfiBus, kHwQr77NodeIdDeviceCan, kHwQr77NodeIdSystemCan, kHwQr77NrOfModules}) {
        SCOPED_TRACE(hardware);
        // Counted anew for each device, after those before it have left their descriptors in use.
        // The second open must add nothing: the total rises by 3, not 6, and stays there after the
        // last close.
        int before = descriptorsInUse();
        AdapterFd first = CAdapter_open(adapter, hardware, "", nullptr, nullptr);
        ASSERT_GE(first, 0);
        EXPECT_EQ(CAdapter_close(adapter, first), 0);
        EXPECT_EQ(CAdapter_open(adapter, hardware, "", nullptr, nullptr), first);
        EXPECT_EQ(CAdapter_close(adapter, first), 0);
        // its own descriptor and the expander's two files
        EXPECT_EQ(descriptorsInUse(), before + 3);
    }
}

// Write and lseek already fail when their operation is looked up, while getSize gets as far as the
// operation table and finds an empty entry there.
TEST_F(RotarySwitchDevices, TheDeviceOffersOnlyReadAndClose) {
    AdapterFd fd = CAdapter_open(adapter, kHwQr77NodeIdProfiBus, "", nullptr, nullptr);
    ASSERT_GE(fd, 0);
    StdoutCapture out;
    std::uint32_t value = 0;
    EXPECT_EQ(CAdapter_write(adapter, fd, &value, 4), -1);
    EXPECT_EQ(CAdapter_lseek(adapter, fd, 0, SEEK_SET), -1);
    EXPECT_EQ(CAdapter_getSize(adapter, fd), -1);
    EXPECT_EQ(out.text(),
              "CGeneric_write: Error: Cfd_getFileOp() failed\nCGeneric_lseek: Error: Cfd_getFileOp() failed\n"
              "CGeneric_getSize: Error: fileOp->getSize == NULL\n");
}

// Opening succeeds even though a file is missing; only the message tells of it, and the read then
// returns -1. A missing read file is tried again at the read, so its open error appears a second
// time, whereas a missing write file fails at the seek.
TEST_F(RotarySwitchDevices, AMissingExpanderFileShowsAtTheRead) {
    struct Case {
        const char* name;
        const char* removed;
        int hardware;
        int length;
        const char* openMessage;
        const char* readMessage;
    };
    // Each case uses a different device, because one that had been opened before would still hold
    // its expander files and not notice the removal.
    const Case cases[] = {
        {"read file, Profibus address", kSimPcf8575ReadPath, kHwQr77NodeIdProfiBus, 1,
         "CDFile_open: Error: open() failed\n",
         "CDFile_open: Error: open() failed\n"
         "CQr77RotarySwitch_read: Error: CPcf8575_read() failed\n"
         "CQr77NodeIdX_read: Error: CQr77RotarySwitch_read() failed\n"
         "CQr77NodeIdProfiBus_read: Error: CQr77RotarySwitch_read() failed\n"},
        {"read file, whole word", kSimPcf8575ReadPath, kHwQr77NodeIdDeviceCan, 3, "CDFile_open: Error: open() failed\n",
         "CDFile_open: Error: open() failed\n"
         "CQr77RotarySwitch_read: Error: CPcf8575_read() failed\n"
         "CQr77NodeIdX_read: Error: CQr77RotarySwitch_read() failed\n"},
        {"write file, module count", kSimPcf8575WritePath, kHwQr77NrOfModules, 1, "CDFile_open: Error: open() failed\n",
         "CDFile_lseek: Error: Cfd_getFileOp() failed\n"
         "CQr77RotarySwitch_read: Error: CPcf8575_write() failed\n"
         "CQr77NodeIdX_read: Error: CQr77RotarySwitch_read() failed\n"
         "CQr77NrOfModules_read: Error: CQr77RotarySwitch_read() failed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Must come before the removal, so that a file taken away by an earlier case is not
        // missing in this one too.
        simBoardPrepareModels();
        std::remove(simBoardPath(c.removed).c_str());
        AdapterFd fd;
        {
            StdoutCapture out;
            fd = CAdapter_open(adapter, c.hardware, "", nullptr, nullptr);
            EXPECT_GE(fd, 0);
            EXPECT_EQ(out.text(), c.openMessage);
        }
        std::uint32_t value = 0x5A5A5A5A;
        {
            StdoutCapture out;
            EXPECT_EQ(CAdapter_read(adapter, fd, &value, c.length), -1);
            EXPECT_EQ(out.text(), c.readMessage);
        }
        EXPECT_EQ(value, 0x5A5A5A5Au);
        CAdapter_close(adapter, fd);
    }
}

// An empty file taken as port value 0 would decode to 15 modules, a believable but false reading.
// The read has to fail and leave the value alone.
TEST_F(RotarySwitchDevices, AnEmptyPortFileIsAFailedReadNotAllSwitchesClosed) {
    TestBoard::writeFile(kSimPcf8575ReadPath, "");
    AdapterFd fd = CAdapter_open(adapter, kHwQr77NrOfModules, "", nullptr, nullptr);
    ASSERT_GE(fd, 0);
    std::uint32_t value = 0x5A5A5A5A;
    StdoutCapture out;
    EXPECT_EQ(CAdapter_read(adapter, fd, &value, 1), -1);
    EXPECT_EQ(value, 0x5A5A5A5Au);
    EXPECT_EQ(out.text(),
              "CQr77RotarySwitch_read: Error: CPcf8575_read() failed\n"
              "CQr77NodeIdX_read: Error: CQr77RotarySwitch_read() failed\n"
              "CQr77NrOfModules_read: Error: CQr77RotarySwitch_read() failed\n");
}

TEST_F(RotarySwitchDevices, MissingReaderIsReportedByEachOperation) {
    auto* device = static_cast<CQr77NodeIdProfiBus*>(CAdapter_getDevice(adapter, kHwQr77NodeIdProfiBus));
    CQr77NodeIdX* reader = device->itsCQr77NodeIdX;
    // The pointer is cleared by hand to reach the error paths and put back before the adapter is
    // torn down. The checks in between are EXPECTs, since a failing ASSERT would leave the test
    // with the pointer still null.
    device->itsCQr77NodeIdX = nullptr;
    StdoutCapture out;
    std::uint32_t value = 0;
    EXPECT_EQ(CQr77NodeIdProfiBus_open(device, "", 0), -1);
    EXPECT_EQ(CQr77NodeIdProfiBus_read(device, 0, &value, 1), -1);
    EXPECT_EQ(CQr77NodeIdProfiBus_close(device, 0), -1);
    device->itsCQr77NodeIdX = reader;
    EXPECT_EQ(out.text(),
              "CQr77NodeIdProfiBus_open: Error: CQr77NodeIdProfiBus_getItsCQr77NodeIdX() failed\n"
              "CQr77NodeIdProfiBus_read: Error: CQr77NodeIdProfiBus_getItsCQr77NodeIdX() failed\n"
              "CQr77NodeIdProfiBus_close: Error: CQr77NodeIdProfiBus_getItsCQr77NodeIdX() failed\n");
}

TEST_F(RotarySwitchDevices, DestroyingTheAdapterGivesEveryFileBack) {
    int baseline = settledDescriptorCount();
    // A separate adapter lets the test destroy it and count afterwards, while the fixture's own
    // stays alive. Each of the three devices holds two expander files, and each file takes one
    // descriptor plus two pipe ends: 3 * 2 * 3 = 18 above the baseline.
    CAdapter* own = CAdapter_Create(nullptr, 0);
    for (int hardware : {kHwQr77NodeIdProfiBus, kHwQr77NodeIdSystemCan, kHwQr77NrOfModules}) {
        StdoutCapture out;
        ASSERT_GE(CAdapter_open(own, hardware, "", nullptr, nullptr), 0);  // left open
    }
    // two files and a pipe each per expander file
    EXPECT_EQ(settledDescriptorCount(baseline + 3 * 6), baseline + 3 * 6);
    // The devices are still open here, so the destruction itself has to close the files and pipes.
    CAdapter_Destroy(own);
    EXPECT_EQ(settledDescriptorCount(baseline), baseline);
}

}  // namespace
