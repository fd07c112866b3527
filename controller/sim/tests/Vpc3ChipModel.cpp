/*
 * Drives the model of the VPC3 Profibus chip through the windows a driver would map: one for its
 * registers, one for its reset byte. Register access goes through the window's read8 and write8,
 * while events, telegrams and delays are fed in by simVpc3 calls. The chip's state is shared by
 * the whole process, so each test starts and ends with a power-on.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cerrno>
#include <string>

#include "sim/SimMemoryMap.h"
#include "testsupport/SimTestRoot.h"
#include "sim/SimUio.h"
#include "sim/SimVpc3.h"
#include "sim/Vpc3Registers.h"

namespace {

// Counts interrupts in place of the board's own hook; the context pointer leads back to the
// object, which must outlive its use as a hook.
struct HookCount {
    static void hook(void* context) { ++static_cast<HookCount*>(context)->raised; }
    int raised = 0;
};

class Vpc3ChipModel : public ::testing::Test {
protected:
    void SetUp() override {
        simVpc3PowerOn();
        simVpc3ChipWindow(&chip);
        simVpc3ResetWindow(&reset);
    }
    void TearDown() override {
        simVpc3PowerOn();
        simVpc3Prepare();  // the board's hook again
    }
    std::uint8_t read(std::uint32_t offset) { return chip.ops->read8(chip.model, offset); }
    void write(std::uint32_t offset, std::uint8_t value) { chip.ops->write8(chip.model, offset, value); }

    SimTestRoot root;
    SimWindow chip{};
    SimWindow reset{};
};

TEST_F(Vpc3ChipModel, TheBoardHasTheChipAsUio0WithItsWindows) {
    EXPECT_EQ(simUioFind(kSimVpc3UioName), kSimVpc3UioNumber);
    int fd = open(simBoardPath("/dev/uio0").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(fd, 0);
    SimWindow window{};
    // The result has three values: 1 for a modelled window, -1 with errno for an offset that has
    // none, and 0 for a device the model does not cover. The second page of uio0 is the reset
    // window.
    EXPECT_EQ(simMapWindow(fd, kSimVpc3ChipSize, 0, &window), 1);
    EXPECT_EQ(window.ops, chip.ops);
    EXPECT_EQ(window.size, kSimVpc3ChipSize);
    EXPECT_EQ(simMapWindow(fd, kSimVpc3ResetSize, kSimVpc3PageSize, &window), 1);
    EXPECT_EQ(window.ops, reset.ops);
    errno = 0;
    EXPECT_EQ(simMapWindow(fd, 16, 3 * kSimVpc3PageSize, &window), -1);
    EXPECT_EQ(errno, EINVAL);
    close(fd);
    int other = open(simBoardPath("/dev/uio1").c_str(), O_RDWR | O_CLOEXEC);
    ASSERT_GE(other, 0);
    EXPECT_EQ(simMapWindow(other, 16, 0, &window), 0);  // not modelled: left to mmap(2)
    close(other);
}

TEST_F(Vpc3ChipModel, InterruptLineRaisesOnceUntilEndOfInterrupt) {
    HookCount count;
    simVpc3SetInterruptHook(HookCount::hook, &count);
    simVpc3RaiseEvents(kVpc3IntLowUserTimerClock);
    EXPECT_EQ(count.raised, 0);  // masked after reset
    write(kVpc3IntMaskLow, 0x00);
    // Clearing the mask is enough to raise the line, because the event stayed pending while
    // masked.
    EXPECT_EQ(count.raised, 1);
    simVpc3RaiseEvents(kVpc3IntLowBaudDetect);
    EXPECT_EQ(count.raised, 1);  // the line is up already
    EXPECT_EQ(read(kVpc3IntLow), kVpc3IntLowUserTimerClock | kVpc3IntLowBaudDetect);
    write(kVpc3IntLow, kVpc3IntLowUserTimerClock);  // one acknowledged
    // End of interrupt drops the line and raises it again if an event is still pending. With one
    // of two acknowledged the hook count goes from 1 to 2; with both gone it stays there.
    write(kVpc3Mode1Set, kVpc3Mode1Eoi);
    EXPECT_EQ(count.raised, 2);  // the other one is still pending
    write(kVpc3IntLow, kVpc3IntLowBaudDetect);
    write(kVpc3Mode1Set, kVpc3Mode1Eoi);
    EXPECT_EQ(count.raised, 2);
    EXPECT_EQ(simVpc3PendingEvents(), 0);
}

TEST_F(Vpc3ChipModel, ResetByteHoldsTheChipInReset) {
    write(kVpc3Mode1Set, kVpc3Mode1Start);
    EXPECT_EQ(read(kVpc3StatusLow) & kVpc3StatusOnline, kVpc3StatusOnline);
    reset.ops->write8(reset.model, kVpc3ResetOffset, kVpc3ResetAssert);
    // Asserting reset takes a started chip offline at once.
    EXPECT_EQ(read(kVpc3StatusLow) & kVpc3StatusOnline, 0);
    EXPECT_EQ(simVpc3ResetByte(), kVpc3ResetAssert);
    reset.ops->write8(reset.model, kVpc3ResetOffset, kVpc3ResetRelease);
    EXPECT_EQ(simVpc3ResetByte(), kVpc3ResetRelease);
}

TEST_F(Vpc3ChipModel, AnswerRegistersWithoutATelegramAnswerNotAllowed) {
    EXPECT_EQ(read(kVpc3UserPrmDataOk), 3);
    EXPECT_EQ(read(kVpc3UserCfgDataNotOk), 3);
}

TEST_F(Vpc3ChipModel, OfflineChipTakesNoTelegrams) {
    const std::uint8_t prm[7] = {0x88, 1, 1, 0x0B, 0, 0, 0};
    EXPECT_EQ(simVpc3ReceivePrm(2, prm, 7), 0);
    // While offline, an exchange fails with -1, whereas the parameter and diagnosis calls return
    // 0.
    EXPECT_EQ(simVpc3Exchange(prm, 0, nullptr, 0), -1);
    std::uint8_t diag[8];
    EXPECT_EQ(simVpc3ReadDiag(diag, sizeof diag), 0);
}

TEST_F(Vpc3ChipModel, GoOfflineTakesTheConfiguredStatusReads) {
    write(kVpc3Mode1Set, kVpc3Mode1Start);
    simVpc3SetOfflineDelay(3);
    write(kVpc3Mode1Set, kVpc3Mode1GoOffline);
    int reads = 0;
    // With a delay of 3, three reads still show the chip online and the fourth shows it offline.
    // The limit of 10 keeps a chip that never goes offline from hanging the test.
    while ((read(kVpc3StatusLow) & kVpc3StatusOnline) != 0 && reads < 10) {
        ++reads;
    }
    EXPECT_EQ(reads, 3);
}

}  // namespace
