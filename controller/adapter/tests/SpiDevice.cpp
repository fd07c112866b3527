/*
 * Checks the adapter's two SPI devices, the DSP and the SPI test device, against a simulated bus
 * and driver. A write goes from the adapter through the device's CSpiX object to the bus; a
 * responder makes up the answer, which reaches the receiver callback before the write returns.
 * Settings exist twice, in the CSpiX object and in the driver, and many cases compare both sides.
 * Expected messages are compared word for word, so the capture has to begin before the call that
 * prints. A CSpiX object opens only once in its life, so a case that needs several opens of one
 * device creates further adapters.
 */
#include <gtest/gtest.h>
#include <linux/spi/spidev.h>

#include <cstdint>
#include <string>
#include <thread>

#include "AdapterTestSupport.h"
#include "adapter/spi/CQr77Dsp.h"
#include "adapter/spi/CSpiTest.h"
#include "sim/SimSpi.h"

namespace {

// Twelve different bytes, so a lost or swapped one shows in the comparison. They make six whole
// words at the 16 bits per word that both devices set.
const std::string kFrame("\x5A\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0A\xA5", 12);

// A stand-in for the DSP board: answers each byte with its complement.
int complementResponder(void* /*context*/, const std::uint8_t* tx, std::uint8_t* rx, int length) {
    for (int i = 0; i < length; ++i) {
        // The operator ~ widens the byte to int, so the cast cuts it back: 0x5A becomes 0xA5, 0x01
        // becomes 0xFE.
        rx[i] = static_cast<std::uint8_t>(~tx[i]);
    }
    return 0;
}

// The -1 makes the whole transfer fail: the write then reports a failed ioctl, the bus does not
// count the transfer and the callback is not run.
int failingResponder(void*, const std::uint8_t*, std::uint8_t*, int) { return -1; }

// Builds the answer expected from complementResponder. It works on a copy, so kFrame can be used
// again for the next write.
std::string complement(const std::string& bytes) {
    std::string result = bytes;
    for (char& c : result) {
        c = static_cast<char>(~static_cast<unsigned char>(c));
    }
    return result;
}

class SpiDevice : public AdapterTest {
protected:
    // The adapter hands out devices as untyped pointers, so the cast depends on the hardware
    // number. Anything but kHwSpiTest is taken for the DSP; pass only these two numbers. It looks
    // into the fixture's adapter, not into one that a case creates itself.
    CSpiX* spiOf(int hardware) {
        void* device = CAdapter_getDevice(adapter, hardware);
        return hardware == kHwSpiTest ? CSpiTest_getItsCSpiX(static_cast<CSpiTest*>(device))
                                      : CQr77Dsp_getItsCSpiX(static_cast<CQr77Dsp*>(device));
    }
    // With a null receiver the device opens without a callback. Otherwise the callback gets the
    // receiver's address, so the receiver has to outlive the writes.
    AdapterFd openDsp(Receiver* receiver) {
        return CAdapter_open(adapter, kHwQr77Dsp, "", receiver == nullptr ? nullptr : Receiver::callback, receiver);
    }
    unsigned long transfers() { return simSpiTransferCount(nullptr); }
};

TEST_F(SpiDevice, OpenAppliesTheSettingsOfEachInstance) {
    struct Case {
        int hardware;
        std::uint8_t mode;
    };
    // The two devices share all settings but the mode, 0 against 2, so the mode tells whether the
    // right instance was configured.
    for (const Case& c : {Case{kHwSpiTest, 0}, Case{kHwQr77Dsp, 2}}) {
        SCOPED_TRACE(c.hardware);
        simSpiPrepare();
        StdoutCapture out;
        AdapterFd fd = CAdapter_open(adapter, c.hardware, "ignored address", nullptr, nullptr);
        ASSERT_GE(fd, 0);
        EXPECT_EQ(out.text(), "");
        SimSpiSettings driver = simSpiSettings();
        EXPECT_EQ(driver.mode, c.mode);
        EXPECT_EQ(driver.bitsPerWord, 16);
        EXPECT_EQ(driver.speedHz, 1000000u);
        EXPECT_EQ(driver.lsbFirst, 0);
        // The getters ask the driver again, so these checks cover the way back as well as the
        // values set by the open.
        CSpiX* spi = spiOf(c.hardware);
        EXPECT_EQ(CSpiX_getMode(spi), c.mode);
        EXPECT_EQ(CSpiX_getBitsPerWord(spi), 16);
        EXPECT_EQ(CSpiX_getSpeed(spi), 1000000u);
        EXPECT_EQ(CSpiX_getLsbFirst(spi), 0);
        EXPECT_EQ(CSpiX_getFullDuplex(spi), 1);
        EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    }
}

TEST_F(SpiDevice, NewObjectHoldsItsInitValuesWithoutTellingTheDriver) {
    CSpiX* spi = spiOf(kHwQr77Dsp);
    EXPECT_EQ(spi->bitsPerWord, 16);
    EXPECT_EQ(spi->fullDuplex, 1);
    EXPECT_EQ(spi->lsbFirst, 0);
    EXPECT_EQ(spi->mode, 2);
    EXPECT_EQ(spi->speed, 1000000u);
    // The object already holds 16 while the driver still has 8, so creating the object sent no
    // request. The settings reach the driver with the open.
    EXPECT_EQ(simSpiSettings().bitsPerWord, 8);  // the driver's own default
}

TEST_F(SpiDevice, WriteDeliversTheAnswerBeforeItReturns) {
    simSpiSetResponder(complementResponder, nullptr);
    Receiver receiver;
    AdapterFd fd = openDsp(&receiver);
    ASSERT_GE(fd, 0);
    StdoutCapture out;
    EXPECT_EQ(CAdapter_write(adapter, fd, kFrame.data(), 12), 12);
    // no waiting: the callback has run inside the write, in this thread
    ASSERT_EQ(receiver.count(), 1u);
    EXPECT_EQ(receiver.chunks()[0], complement(kFrame));
    // The same thread id is what separates this device from the simulated hardware, whose messages
    // come on another thread. A callback here runs inside the caller's write.
    EXPECT_EQ(receiver.threads()[0], std::this_thread::get_id());
    SimSpiTransfer last{};
    // The bus records the settings in force at the transfer itself, which proves more than reading
    // them back after the open.
    EXPECT_EQ(simSpiTransferCount(&last), 1u);
    EXPECT_EQ(last.length, 12);
    EXPECT_EQ(last.speedHz, 1000000u);
    EXPECT_EQ(last.bitsPerWord, 16);
    EXPECT_EQ(last.mode, 2);
    EXPECT_EQ(last.lsbFirst, 0);
    EXPECT_EQ(out.text(), "");
}

TEST_F(SpiDevice, TheDefaultResponderEchoesAndAnInstalledOneIsReplaceable) {
    Receiver receiver;
    AdapterFd fd = openDsp(&receiver);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(CAdapter_write(adapter, fd, kFrame.data(), 12), 12);
    simSpiSetResponder(complementResponder, nullptr);
    EXPECT_EQ(CAdapter_write(adapter, fd, kFrame.data(), 12), 12);
    // A null responder brings back the default echo, so the third answer equals the first.
    simSpiSetResponder(nullptr, nullptr);
    EXPECT_EQ(CAdapter_write(adapter, fd, kFrame.data(), 12), 12);
    EXPECT_EQ(receiver.chunks(), (std::vector<std::string>{kFrame, complement(kFrame), kFrame}));
}

// The transfer comes first and the missing callback is noticed afterwards, so -1 does not mean
// that nothing was sent. A callback set on the open descriptor is enough for the next write to
// succeed.
TEST_F(SpiDevice, WriteWithoutCallbackTransfersAndFailsThenTheNextWriteWorks) {
    AdapterFd fd = openDsp(nullptr);
    ASSERT_GE(fd, 0);
    {
        StdoutCapture out;
        EXPECT_EQ(CAdapter_write(adapter, fd, kFrame.data(), 12), -1);
        EXPECT_EQ(out.text(), "CSpiX_write: Error: unable to call CallbackFkt\n");
    }
    EXPECT_EQ(transfers(), 1u);  // the transfer itself took place
    Receiver receiver;
    ASSERT_EQ(CAdapter_setCallback(adapter, fd, Receiver::callback, &receiver), 0);
    EXPECT_EQ(CAdapter_write(adapter, fd, kFrame.data(), 12), 12);
    EXPECT_EQ(receiver.chunks(), std::vector<std::string>{kFrame});
}

TEST_F(SpiDevice, FailedWritesReturnMinusOneWithTheirMessage) {
    struct Case {
        const char* name;
        SimSpiResponder responder;
        int callbackAnswer;
        int length;
        const char* message;
        unsigned long transfers;  // counted by the bus
        std::size_t deliveries;
    };
    // The last two columns show how far a write got. A refusing callback comes after a finished
    // transfer, so both are 1. A length of 11 leaves half a 16-bit word (11 = 5 * 2 + 1) and fails
    // in the driver. Zero and negative lengths end before the bus, without a message.
    const Case cases[] = {
        {"callback refuses the block", nullptr, -1, 12, "CSpiX_write: Error: callback return -1\n", 1, 1},
        {"transfer fails", failingResponder, 0, 12, "CSpiX_write: Error: ioctl failed\n", 0, 0},
        {"not a whole number of 16-bit words", nullptr, 0, 11, "CSpiX_write: Error: ioctl failed\n", 0, 0},
        {"nothing to transfer", nullptr, 0, 0, "", 0, 0},
        {"negative length", nullptr, 0, -5, "", 0, 0},
    };
    Receiver receiver;
    AdapterFd fd = openDsp(&receiver);
    ASSERT_GE(fd, 0);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        simSpiSetResponder(c.responder, nullptr);
        receiver.setAnswer(c.callbackAnswer);
        // Both counters run on over all rows, so each row is judged by the difference from its
        // start.
        std::size_t before = receiver.count();
        unsigned long transfersBefore = transfers();
        {
            StdoutCapture out;
            // Standard error is caught only to keep it out of the test output; the message under
            // test goes to standard output.
            testing::internal::CaptureStderr();
            EXPECT_EQ(CAdapter_write(adapter, fd, kFrame.data(), c.length), -1);
            testing::internal::GetCapturedStderr();
            EXPECT_EQ(out.text(), c.message);
        }
        EXPECT_EQ(transfers() - transfersBefore, c.transfers);
        EXPECT_EQ(receiver.count() - before, c.deliveries);
    }
    // the device keeps working afterwards
    simSpiSetResponder(nullptr, nullptr);
    receiver.setAnswer(0);
    EXPECT_EQ(CAdapter_write(adapter, fd, kFrame.data(), 12), 12);
}

TEST_F(SpiDevice, SettersRefuseValuesOutOfRangeAndKeepTheOldOnes) {
    AdapterFd fd = openDsp(nullptr);
    ASSERT_GE(fd, 0);
    CSpiX* spi = spiOf(kHwQr77Dsp);
    struct Case {
        const char* name;
        int (*set)(CSpiX*);
        const char* message;
    };
    // Each value lies just outside its range: mode 4 after 0 to 3, speed 99999 before 100000, bits
    // 0 and 33 around 1 to 32, and 2 after the flags' 0 and 1. The lambdas capture nothing, so
    // they convert to the plain function pointer in Case.
    const Case cases[] = {
        {"mode 4", [](CSpiX* s) { return CSpiX_setMode(s, 4); },
         "CSpiX_setMode: Error: mode should be between 1 and 3\n"},
        {"speed 99999", [](CSpiX* s) { return CSpiX_setSpeed(s, 99999); },
         "CSpiX_setSpeed: Error: speed should be greater then 99999\n"},
        {"bits 0", [](CSpiX* s) { return CSpiX_setBitsPerWord(s, 0); },
         "CSpiX_setBitsPerWord: Error: bitsPerWord should be between 1 and 32\n"},
        {"bits 33", [](CSpiX* s) { return CSpiX_setBitsPerWord(s, 33); },
         "CSpiX_setBitsPerWord: Error: bitsPerWord should be between 1 and 32\n"},
        {"lsb first 2", [](CSpiX* s) { return CSpiX_setLsbFirst(s, 2); },
         "CSpiX_setLsbFirst: Error: lsbFirst should be between 0 and 1\n"},
        {"full duplex 2", [](CSpiX* s) { return CSpiX_setFullDuplex(s, 2); },
         "CSpiX_setFullDuplex: Error: fullDuplex should be between 0 and 1\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        StdoutCapture out;
        EXPECT_EQ(c.set(spi), -1);
        EXPECT_EQ(out.text(), c.message);
        // Every field is checked in each row, so a setter that changes a neighbouring field is
        // found too.
        EXPECT_EQ(spi->mode, 2);
        EXPECT_EQ(spi->speed, 1000000u);
        EXPECT_EQ(spi->bitsPerWord, 16);
        EXPECT_EQ(spi->lsbFirst, 0);
        EXPECT_EQ(spi->fullDuplex, 1);
        SimSpiSettings driver = simSpiSettings();
        EXPECT_EQ(driver.mode, 2);
        EXPECT_EQ(driver.speedHz, 1000000u);
        EXPECT_EQ(driver.bitsPerWord, 16);
    }
}

// The counterpart of the refused values: the limits themselves are accepted. The driver is asked
// after most steps, because a later call overwrites the earlier value, as with 1 and then 32 bits.
TEST_F(SpiDevice, SettersTakeTheLimitsOfTheirRanges) {
    AdapterFd fd = openDsp(nullptr);
    ASSERT_GE(fd, 0);
    CSpiX* spi = spiOf(kHwQr77Dsp);
    StdoutCapture out;
    EXPECT_EQ(CSpiX_setMode(spi, 0), 0);
    EXPECT_EQ(simSpiSettings().mode, 0);
    EXPECT_EQ(CSpiX_setMode(spi, 3), 0);
    EXPECT_EQ(simSpiSettings().mode, 3);
    EXPECT_EQ(CSpiX_setSpeed(spi, 100000), 0);
    EXPECT_EQ(simSpiSettings().speedHz, 100000u);
    EXPECT_EQ(CSpiX_setBitsPerWord(spi, 1), 0);
    EXPECT_EQ(simSpiSettings().bitsPerWord, 1);
    EXPECT_EQ(CSpiX_setBitsPerWord(spi, 32), 0);
    EXPECT_EQ(simSpiSettings().bitsPerWord, 32);
    EXPECT_EQ(CSpiX_setLsbFirst(spi, 1), 0);
    EXPECT_EQ(simSpiSettings().lsbFirst, 1);
    EXPECT_EQ(CSpiX_setFullDuplex(spi, 0), 0);
    // The fields are read directly, because CSpiX_getMode() would store the driver's value first
    // and hide what the setter had left.
    EXPECT_EQ(spi->mode, 3);
    EXPECT_EQ(spi->speed, 100000u);
    EXPECT_EQ(spi->bitsPerWord, 32);
    EXPECT_EQ(spi->lsbFirst, 1);
    EXPECT_EQ(spi->fullDuplex, 0);
    EXPECT_EQ(out.text(), "");
}

// The open sends four settings in turn. If the driver refuses one, the setter writes the system
// error to standard error, the open adds its own line to standard output, and the descriptor is
// still handed out. Exactly one line is expected, so the other three settings must go through.
TEST_F(SpiDevice, ASettingTheDriverRefusesIsReportedAndTheOpenSucceeds) {
    struct Case {
        unsigned long request;
        const char* message;
        const char* perrorLine;
    };
    const Case cases[] = {
        {SPI_IOC_WR_MODE, "CQr77Dsp_open: Error: CSpiX_setMode() failed\n", "SPI_IOC_WR_MODE: Invalid argument"},
        {SPI_IOC_WR_BITS_PER_WORD, "CQr77Dsp_open: Error: CSpiX_setBitsPerWord() failed\n",
         "SPI_IOC_WR_BITS_PER_WORD: Invalid argument"},
        {SPI_IOC_WR_MAX_SPEED_HZ, "CQr77Dsp_open: Error: CSpiX_setSpeed() failed\n",
         "SPI_IOC_WR_MAX_SPEED_HZ: Invalid argument"},
        {SPI_IOC_WR_LSB_FIRST, "CQr77Dsp_open: Error: CSpiX_setLsbFirst() failed\n",
         "SPI_IOC_WR_LSB_FIRST: Invalid argument"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perrorLine);
        // an adapter of its own per case: an SPI object opens once in its life
        CAdapter* own = CAdapter_Create(nullptr, 0);
        simSpiPrepare();
        // The refusal has to be in place before the open, since the open is what sends the
        // settings.
        simSpiRefuseRequest(c.request, 1);
        StdoutCapture out;
        testing::internal::CaptureStderr();
        AdapterFd fd = CAdapter_open(own, kHwQr77Dsp, "", nullptr, nullptr);
        std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_GE(fd, 0);
        EXPECT_EQ(out.text(), c.message);
        EXPECT_NE(errors.find(c.perrorLine), std::string::npos) << errors;
        // spiOf() would return the object of the fixture's adapter, so the one belonging to this
        // row's adapter is looked up here.
        CSpiX* spi = CQr77Dsp_getItsCSpiX(static_cast<CQr77Dsp*>(CAdapter_getDevice(own, kHwQr77Dsp)));
        SimSpiSettings driver = simSpiSettings();
        if (c.request == SPI_IOC_WR_MODE) {
            EXPECT_EQ(driver.mode, 0);  // the driver's previous value stays in force
            EXPECT_EQ(spi->mode, 2);    // and the object keeps its old value
            // This getter has to come after the two checks above: it returns the driver's 0 and
            // overwrites the 2 in the object, which the next line confirms.
            EXPECT_EQ(CSpiX_getMode(spi), 0);
            EXPECT_EQ(spi->mode, 0);  // a read from the driver stores what it holds
        }
        CAdapter_Destroy(own);
    }
}

// When the driver cannot be read, a getter falls back to the value in the object and still returns
// it. The caller sees no failure in the result, only the line on standard error.
TEST_F(SpiDevice, GettersKeepTheStoredValueWhenTheDriverCannotBeRead) {
    AdapterFd fd = openDsp(nullptr);
    ASSERT_GE(fd, 0);
    CSpiX* spi = spiOf(kHwQr77Dsp);
    struct Case {
        unsigned long request;
        unsigned long (*get)(CSpiX*);
        unsigned long stored;
        const char* perrorLine;
    };
    // The getters return different types; the lambdas name unsigned long as their result so that
    // all of them fit the one function pointer type.
    const Case cases[] = {
        {SPI_IOC_RD_MODE, [](CSpiX* s) -> unsigned long { return CSpiX_getMode(s); }, 2, "SPI rd_mode"},
        {SPI_IOC_RD_BITS_PER_WORD, [](CSpiX* s) -> unsigned long { return CSpiX_getBitsPerWord(s); }, 16,
         "SPI bits_per_word"},
        {SPI_IOC_RD_LSB_FIRST, [](CSpiX* s) -> unsigned long { return CSpiX_getLsbFirst(s); }, 0, "SPI rd_lsb_fist"},
        {SPI_IOC_RD_MAX_SPEED_HZ, [](CSpiX* s) -> unsigned long { return CSpiX_getSpeed(s); }, 1000000,
         "SPI max_speed_hz"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.perrorLine);
        simSpiRefuseRequest(c.request, 1);
        testing::internal::CaptureStderr();
        EXPECT_EQ(c.get(spi), c.stored);
        std::string errors = testing::internal::GetCapturedStderr();
        EXPECT_NE(errors.find(std::string(c.perrorLine) + ": Invalid argument"), std::string::npos) << errors;
        // The refusal is lifted so that the next row meets only its own refused request.
        simSpiRefuseRequest(c.request, 0);
    }
}

TEST_F(SpiDevice, ASecondOpenIsRefusedAlsoAfterAClose) {
    for (int hardware : {kHwSpiTest, kHwQr77Dsp}) {
        SCOPED_TRACE(hardware);
        AdapterFd fd = CAdapter_open(adapter, hardware, "", nullptr, nullptr);
        ASSERT_GE(fd, 0);
        // The first round tries the second open while the descriptor is open, the next one after
        // its close. Both get the same message, because the close does not take back the object's
        // opened state.
        for (bool closed : {false, true}) {
            if (closed) {
                EXPECT_EQ(CAdapter_close(adapter, fd), 0);
            }
            StdoutCapture out;
            EXPECT_EQ(CAdapter_open(adapter, hardware, "", nullptr, nullptr), -1);
            EXPECT_EQ(out.text(), "CSpiX_open: Error: CSpi(X) allready opened!!!\n");
        }
    }
}

TEST_F(SpiDevice, LseekGetSizeAndIoctlAreRefused) {
    AdapterFd fd = openDsp(nullptr);
    ASSERT_GE(fd, 0);
    // Three calls fail but only two lines are expected: lseek returns -1 without a message.
    StdoutCapture out;
    EXPECT_EQ(CAdapter_lseek(adapter, fd, 0, SEEK_SET), -1);
    EXPECT_EQ(CAdapter_getSize(adapter, fd), -1);
    // Reading the mode is a request the SPI driver knows, yet the adapter passes no ioctl on for
    // this device. The settings are reached through the CSpiX functions.
    std::uint8_t mode = 0;
    EXPECT_EQ(CAdapter_ioctl(adapter, fd, SPI_IOC_RD_MODE, &mode), -1);
    EXPECT_EQ(out.text(),
              "CGeneric_getSize: Error: fileOp->getSize == NULL\nCGeneric_ioctl: Error: Cfd_getFileOp() failed\n");
}

TEST_F(SpiDevice, HalfDuplexSendsThenReceivesAsManyBytes) {
    Receiver receiver;
    AdapterFd fd = openDsp(&receiver);
    ASSERT_GE(fd, 0);
    // The object starts in full duplex, so the case switches it over. From then on a write sends
    // its 12 bytes and reads 12 back in separate steps, and still returns 12.
    ASSERT_EQ(CSpiX_setFullDuplex(spiOf(kHwQr77Dsp), 0), 0);
    EXPECT_EQ(CAdapter_write(adapter, fd, kFrame.data(), 12), 12);
    // the board's device file hands the sent bytes back; the bus saw no full-duplex transfer
    EXPECT_EQ(receiver.chunks(), std::vector<std::string>{kFrame});
    EXPECT_EQ(transfers(), 0u);
}

TEST_F(SpiDevice, CloseKeepsTheDescriptorAndLaterWritesFail) {
    // Taken before the open, so that the later counts show only what this device adds.
    int baseline = settledDescriptorCount();
    Receiver receiver;
    AdapterFd fd = openDsp(&receiver);
    ASSERT_GE(fd, 0);
    // Three more descriptors: one for the device file and two for the ends of the pipe.
    EXPECT_EQ(settledDescriptorCount(baseline + 3), baseline + 3);  // the device file and the base's pipe
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    EXPECT_EQ(settledDescriptorCount(baseline), baseline);
    // The system's descriptors are released, but the adapter's own entry stays in use. That is why
    // the write below still reaches the SPI object and fails there for want of a device file.
    EXPECT_EQ(descriptorsInUse(), 1);
    StdoutCapture out;
    testing::internal::CaptureStderr();
    EXPECT_EQ(CAdapter_write(adapter, fd, kFrame.data(), 12), -1);
    testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.text(), "CDFile_ioctl: Error no fd\nCSpiX_write: Error: ioctl failed\n");
    EXPECT_EQ(receiver.count(), 0u);
}

TEST_F(SpiDevice, AMissingDeviceFileFailsTheOpen) {
    std::remove(simBoardPath(kSimSpiPath).c_str());
    StdoutCapture out;
    EXPECT_EQ(CAdapter_open(adapter, kHwQr77Dsp, "", nullptr, nullptr), -1);
    EXPECT_EQ(out.text(), "CDFile_open: Error: open() failed\n");
}

// Takes one link between the objects away at a time and calls the layer above it directly. Each
// pointer is put back afterwards, so that the next step and the fixture's clean-up find complete
// objects.
TEST_F(SpiDevice, MissingPartsAreReportedByTheOpen) {
    auto* dsp = static_cast<CQr77Dsp*>(CAdapter_getDevice(adapter, kHwQr77Dsp));
    auto* test = static_cast<CSpiTest*>(CAdapter_getDevice(adapter, kHwSpiTest));
    CSpiX* spi = dsp->itsCSpiX;
    CDFile* file = spi->itsCDFile;
    StdoutCapture out;
    dsp->itsCSpiX = nullptr;
    EXPECT_EQ(CQr77Dsp_open(dsp, "", 0), -1);
    dsp->itsCSpiX = spi;
    CSpiX* testSpi = test->itsCSpiX;
    test->itsCSpiX = nullptr;
    EXPECT_EQ(CSpiTest_open(test, "", 0), -1);
    test->itsCSpiX = testSpi;
    // Without its device file object, each of the four CSpiX functions must return -1 with its own
    // message and not follow the null pointer.
    spi->itsCDFile = nullptr;
    char byte = 0;
    EXPECT_EQ(CSpiX_open(spi, "3.0", 0), -1);
    EXPECT_EQ(CSpiX_write(spi, 0, &byte, 1), -1);
    EXPECT_EQ(CSpiX_read(spi, 0, &byte, 1), -1);
    EXPECT_EQ(CSpiX_close(spi, 0), -1);
    spi->itsCDFile = file;
    // The text is compared as a whole, so it also fixes the order: one line for each of the six
    // calls, in the order made.
    EXPECT_EQ(out.text(),
              "CQr77Dsp_open: Error: CQr77Dsp_getItsCSpiX() failed\n"
              "CSpiTest_open: Error: CSpiTest_getItsCSpiX() failed\n"
              "CSpiX_open: Error: CSpiX_getItsCDFile() failed\n"
              "CSpiX_write: Error: CSpiX_getItsCDFile() failed\n"
              "CSpiX_read: Error: CSpiX_getItsCDFile() failed\n"
              "CSpiX_close: Error: CSpi_getItsCDFile() failed\n");
}

}  // namespace
