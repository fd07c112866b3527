/*
 * Checks how the Vpc3 code brings up a simulated VPC3 chip: its memory layout and register values,
 * the limits it refuses, and how it goes offline. Initialisation tests the chip's RAM, works out
 * the input and output lengths from the identifier bytes, lays out the buffers and leaves the chip
 * offline until Vpc3_start. Many tests use startChip for the whole sequence and then read the
 * registers back from the model; others call a single step with their own data. Results are error
 * codes, so the tables pair each input with the code it has to give.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <vector>

#include "AdapterTestSupport.h"
#include "Vpc3TestSupport.h"
#include "testsupport/TimeScale.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Pointer registers count segments of 16 bytes, and the first free address 0x50 is segment 5.
// Three output and three input buffers take 7 segments (112 bytes) each. Two diagnosis buffers,
// the configuration, read configuration and parameter buffers and one auxiliary buffer take 4
// segments (64 bytes) each. That gives 6 * 112 + 6 * 64 = 1056 bytes.
TEST_F(Vpc3Chip, ControllerConfigurationGivesItsBufferLayout) {
    ASSERT_EQ(startChip(), kVpc3Ok);

    EXPECT_EQ(Vpc3_getUsedMemory(), 1056u);
    const struct {
        std::uint32_t reg;
        std::uint8_t segment;
    } pointers[] = {{kVpc3DoutPtr1, 5},     {kVpc3DoutPtr1 + 1, 12}, {kVpc3DoutPtr1 + 2, 19}, {kVpc3DinPtr1, 26},
                    {kVpc3DinPtr1 + 1, 33}, {kVpc3DinPtr1 + 2, 40},  {kVpc3DiagPtr1, 47},     {kVpc3DiagPtr2, 51},
                    {kVpc3CfgPtr, 55},      {kVpc3ReadCfgPtr, 59},   {kVpc3PrmPtr, 63},       {kVpc3AuxPtr1, 67},
                    {kVpc3AuxPtr2, 0},      {kVpc3SsaPtr, 0}};
    for (const auto& p : pointers) {
        EXPECT_EQ(simVpc3Peek(p.reg), p.segment) << "pointer register 0x" << std::hex << p.reg;
    }
    // The data lengths are those of the current module, 2 bytes each way, while the buffers above
    // are laid out for more. The 100-byte module therefore fits into the same 112-byte buffers.
    const struct {
        std::uint32_t reg;
        std::uint8_t value;
    } bytes[] = {
        {kVpc3AuxSelect, 0},        {kVpc3AuxLength1, 64},        {kVpc3AuxLength2, 0},    {kVpc3DiagLength1, 6},
        {kVpc3DiagLength2, 6},      {kVpc3CfgLength, 64},         {kVpc3PrmLength, 64},    {kVpc3SsaLength, 0},
        {kVpc3SpecPrmLength, 0},    {kVpc3DoutLength, 2},         {kVpc3DinLength, 2},     {kVpc3ReadCfgLength, 4},
        {kVpc3StationAddress, 3},   {kVpc3IdentHigh, 0x07},       {kVpc3IdentLow, 0x26},   {kVpc3SapListPtr, 0x04},
        {kVpc3SapList, 0xFF},       {kVpc3RealNoAddChange, 0xFF}, {kVpc3UserWdLow, 0xFF},  {kVpc3UserWdHigh, 0x01},
        {kVpc3Mode0Low, 0xC0},      {kVpc3Mode0High, 0x27},       {kVpc3IntMaskLow, 0x41}, {kVpc3IntMaskHigh, 0x03},
        {kVpc3WdBaudControl, 0x10}, {kVpc3MinTsdr, 0x0B},         {kVpc3Mode2, 0x81}};
    for (const auto& b : bytes) {
        EXPECT_EQ(simVpc3Peek(b.reg), b.value) << "byte 0x" << std::hex << b.reg;
    }
    EXPECT_EQ(peek(bufferOf(kVpc3ReadCfgPtr), 4), (Bytes{0xC1, 0x01, 0x01, 0x06}));
    EXPECT_EQ(simVpc3ResetByte(), kVpc3ResetRelease);

    std::uint32_t start = 0;
    EXPECT_EQ(Vpc3_freeMemory(&start), 4016 - 1056);
    EXPECT_EQ(start, 0x50u + 1056u);
}

// Runs the start-up in single steps to look at the chip between Vpc3_init and Vpc3_start. After
// the start the status holds the online bit and nothing else, and a diagnosis buffer is already at
// hand.
TEST_F(Vpc3Chip, InitLeavesTheChipOfflineUntilStarted) {
    Vpc3_resetDataExchange();
    Vpc3_setModules(modules.data());
    ASSERT_EQ(Vpc3_init(kTestStation, Vpc3_getConfigBuffer(), kTestIdent), kVpc3Ok);
    EXPECT_EQ(simVpc3Status() & kVpc3StatusOnline, 0);
    Vpc3_start();
    EXPECT_EQ(simVpc3Status(), kVpc3StatusOnline);
    EXPECT_NE(Vpc3_getDiagBuffer(), 0u);
}

// Covers both edges of the range: 1 and 125 are accepted, 0 and 126 are not.
TEST_F(Vpc3Chip, StationAddressOutside1To125IsRefused) {
    const struct {
        std::uint8_t address;
        std::uint8_t result;
    } cases[] = {{0, kVpc3ErrAddress}, {1, kVpc3Ok}, {125, kVpc3Ok}, {126, kVpc3ErrAddress}, {255, kVpc3ErrAddress}};
    for (const auto& c : cases) {
        // Each case needs a chip fresh from power-on, because an accepted address before it leaves
        // the chip running.
        simVpc3PowerOn();
        EXPECT_EQ(startChip(c.address), c.result) << "address " << int(c.address);
    }
}

// Counts the writes to every register below the RAM. Just two registers are written, once each,
// before the fault is found; a further register write placed ahead of the RAM test makes this
// fail.
TEST_F(Vpc3Chip, RamFaultIsFoundBeforeAnyOtherRegisterIsWritten) {
    simVpc3SetRamFault(0x800);
    EXPECT_EQ(startChip(), kVpc3ErrRamTest);
    for (std::uint32_t reg = 0; reg < kVpc3RamStart; ++reg) {
        unsigned expected = (reg == kVpc3IntReqLow || reg == kVpc3Mode2) ? 1u : 0u;
        EXPECT_EQ(simVpc3RegisterWrites(reg), expected) << "register 0x" << std::hex << reg;
    }
}

TEST_F(Vpc3Chip, ChipThatIsNotOfflineAfterResetIsRefused) {
    simVpc3SetOnlineAfterReset(true);
    EXPECT_EQ(startChip(), kVpc3ErrNotOffline);
}

// Byte 0 holds the count and the identifier bytes follow. Empty slots add no data, so only the
// count can cause the refusal. The second call also shows that a refused Vpc3_init does not block
// a later one.
TEST_F(Vpc3Chip, TooManyConfigurationBytesAreRefused) {
    std::uint8_t cfg[1 + 65];
    cfg[0] = 65;
    for (int i = 1; i <= 65; ++i) {
        cfg[i] = 0x00;  // 65 empty slots: valid but one byte too many
    }
    EXPECT_EQ(Vpc3_init(kTestStation, cfg, kTestIdent), kVpc3ErrCalcIoLengths);
    cfg[0] = 64;
    EXPECT_EQ(Vpc3_init(kTestStation, cfg, kTestIdent), kVpc3Ok);
}

// Holds identifier bytes with the expected result and lengths. On an error both lengths are
// expected to be 0xFF.
struct IoCase {
    Bytes cfg;
    std::uint8_t result;
    std::uint8_t output;
    std::uint8_t input;
};

// In a simple identifier byte the low four bits hold the length less one, 0x10 marks input, 0x20
// output and 0x40 words. So 0x13 is 4 input bytes, 0x53 is 4 words or 8 bytes, and 0x7F is 16
// words or 32 bytes each way. Four of those make 128 and exceed the limit of 100.
TEST_F(Vpc3Chip, IoLengthsOfIdentifierBytes) {
    const IoCase cases[] = {
        {{0xC1, 0x01, 0x01, 0x06}, kVpc3Ok, 2, 2},
        {{0xC0, 0x71, 0x71}, kVpc3Ok, 100, 100},
        {{0xC0, 0x8E, 0x8E}, kVpc3Ok, 15, 15},
        {{0x13}, kVpc3Ok, 0, 4},
        {{0x23}, kVpc3Ok, 4, 0},
        {{0x33}, kVpc3Ok, 4, 4},
        {{0x53}, kVpc3Ok, 0, 8},
        {{0x00}, kVpc3Ok, 0, 0},                                // empty slot
        {{0x13, 0x23, 0x82, 0x00, 0xAA, 0xBB}, kVpc3Ok, 5, 4},  // special: 1 out byte, 2 manufacturer bytes
        {{}, kVpc3ErrCalcIoLengths, 0xFF, 0xFF},
        {{0x0F}, kVpc3ErrCalcIoLengths, 0xFF, 0xFF},                    // manufacturer count 15
        {{0xC0, 0x71}, kVpc3ErrCalcIoLengths, 0xFF, 0xFF},              // input length byte missing
        {{0x80}, kVpc3ErrCalcIoLengths, 0xFF, 0xFF},                    // output length byte missing
        {{0x02, 0x01}, kVpc3ErrCalcIoLengths, 0xFF, 0xFF},              // manufacturer bytes run past the end
        {{0x7F, 0x7F, 0x7F, 0x7F}, kVpc3ErrCalcIoLengths, 0xFF, 0xFF},  // 128 bytes each way
        {{0xC0, 0x71, 0x71, 0x10}, kVpc3ErrCalcIoLengths, 0xFF, 0xFF},  // 101 inputs
    };
    for (const IoCase& c : cases) {
        // Stores 0 output and 4 input bytes first, so that a failing case has to overwrite them
        // with 0xFF and cannot pass by leaving the lengths alone.
        Vpc3_calcIoLengths(reinterpret_cast<const std::uint8_t*>("\x13"), 1);  // something else stored before
        EXPECT_EQ(Vpc3_calcIoLengths(c.cfg.data(), static_cast<std::uint8_t>(c.cfg.size())), c.result)
            << ::testing::PrintToString(c.cfg);
        EXPECT_EQ(Vpc3_getOutputLength(), c.output) << ::testing::PrintToString(c.cfg);
        EXPECT_EQ(Vpc3_getInputLength(), c.input) << ::testing::PrintToString(c.cfg);
    }
    // All 65 slots are empty, so the number of bytes alone causes the error.
    Bytes tooLong(65, 0x00);
    EXPECT_EQ(Vpc3_calcIoLengths(tooLong.data(), 65), kVpc3ErrCalcIoLengths);
}

// The fields are input, output, parameter, diagnosis, configuration and SSA length, but output is
// checked before input. In each field 244 passes and 245 fails. Parameters fail at 6, diagnosis at
// 5 and configuration at 0, while the SSA length may be 0 but not 3.
TEST_F(Vpc3Chip, BufferLimitsAreCheckedInOrder) {
    ASSERT_EQ(startChip(), kVpc3Ok);
    const struct {
        Vpc3Limits limits;
        std::uint8_t result;
    } cases[] = {
        {{100, 245, 64, 64, 64, 0}, kVpc3ErrDoutLength},
        {{245, 245, 64, 64, 64, 0}, kVpc3ErrDoutLength},  // first failure wins
        {{245, 100, 64, 64, 64, 0}, kVpc3ErrDinLength},
        {{100, 100, 64, 5, 64, 0}, kVpc3ErrDiagLength},
        {{100, 100, 64, 245, 64, 0}, kVpc3ErrDiagLength},
        {{100, 100, 6, 64, 64, 0}, kVpc3ErrPrmLength},
        {{100, 100, 245, 64, 64, 0}, kVpc3ErrPrmLength},
        {{100, 100, 64, 64, 0, 0}, kVpc3ErrCfgLength},
        {{100, 100, 64, 64, 245, 3}, kVpc3ErrCfgLength},
        {{100, 100, 64, 64, 64, 3}, kVpc3ErrSsaLength},
        {{100, 100, 64, 64, 64, 245}, kVpc3ErrSsaLength},
        {{100, 100, 64, 64, 64, 4}, kVpc3Ok},
        {{244, 244, 244, 244, 244, 244}, kVpc3Ok},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Vpc3_layoutBuffers(&c.limits), c.result);
    }
}

// The SSA length of 4 is rounded up to one segment of 16 bytes. Auxiliary 1 starts at segment 67
// and takes 4 segments, so auxiliary 2 lies at 71 and the SSA buffer at 72. Both add 16 bytes,
// 1088 in all.
TEST_F(Vpc3Chip, SsaBufferGetsItsOwnPointerAfterTheAuxiliaryBuffers) {
    ASSERT_EQ(startChip(), kVpc3Ok);
    Vpc3Limits limits = kVpc3Limits;
    limits.ssaBufferLength = 4;
    ASSERT_EQ(Vpc3_layoutBuffers(&limits), kVpc3Ok);
    // 64, 64, 16 -> auxiliary 1: 64 for parameters and configuration, auxiliary 2: 16 for the SSA
    EXPECT_EQ(simVpc3Peek(kVpc3AuxSelect), 0x04);
    EXPECT_EQ(simVpc3Peek(kVpc3AuxLength2), 16);
    EXPECT_EQ(simVpc3Peek(kVpc3AuxPtr2), 71);
    EXPECT_EQ(simVpc3Peek(kVpc3SsaPtr), 72);
    EXPECT_EQ(Vpc3_getUsedMemory(), 1056u - 192u + 64u * 3u + 16u * 2u);
}

// Needs no chip, as the function only calculates. The total is each rounded buffer plus one
// auxiliary buffer per size in use: 64 and 16 give 64 + 16 + 16 + 64 = 160. For 10, 20 and 30, one
// shared size costs 4 * 32 = 128, and splitting off the first costs 2 * 16 + 3 * 32 = 128 as well,
// so the shared size stays.
TEST(Vpc3AuxiliaryBuffers, AssignmentTable) {
    const struct {
        std::uint8_t count;
        Bytes lengths;
        std::uint16_t total;
        std::uint8_t select;
        std::uint8_t size1;
        std::uint8_t size2;
        Bytes assigned;
    } cases[] = {
        {3, {64, 64, 0}, 192, 0x00, 64, 0, {64, 64, 0}},
        {3, {64, 16, 0}, 160, 0x01, 16, 64, {64, 16, 0}},   // parameters alone in auxiliary 2
        {3, {16, 64, 0}, 160, 0x05, 64, 16, {16, 64, 0}},   // configuration moved back to auxiliary 1
        {3, {10, 20, 30}, 128, 0x00, 32, 0, {32, 32, 32}},  // a later split of equal cost is not taken
        {2, {64, 64}, 192, 0x00, 64, 0, {64, 64}},
        {3, {0, 0, 0}, 0, 0xAA, 0xAA, 0xAA, {0, 0, 0}},
        {4, {64, 64, 0, 0}, 0, 0xAA, 0xAA, 0xAA, {64, 64, 0, 0}},  // other counts change nothing
        {1, {64}, 0, 0xAA, 0xAA, 0xAA, {64}},
    };
    for (const auto& c : cases) {
        // A copy, because the call writes the assigned sizes back into the array.
        Bytes lengths = c.lengths;
        // The fill value 0xAA shows whether the call wrote to its results; with a total of 0 they
        // have to stay untouched.
        std::uint8_t select = 0xAA;
        std::uint8_t sizes[2] = {0xAA, 0xAA};
        EXPECT_EQ(Vpc3_assignAuxBuffers(c.count, lengths.data(), &select, sizes), c.total)
            << ::testing::PrintToString(c.lengths);
        EXPECT_EQ(select, c.select) << ::testing::PrintToString(c.lengths);
        EXPECT_EQ(sizes[0], c.size1) << ::testing::PrintToString(c.lengths);
        EXPECT_EQ(sizes[1], c.size2) << ::testing::PrintToString(c.lengths);
        EXPECT_EQ(lengths, c.assigned) << ::testing::PrintToString(c.lengths);
    }
}

TEST_F(Vpc3Chip, ChipReleaseRecord) {
    ASSERT_EQ(startChip(), kVpc3Ok);
    Vpc3ChipRelease release{};
    Vpc3_chipRelease(&release);
    EXPECT_EQ(release.flags, 0x4000);  // the model is a release 0xD chip
    EXPECT_EQ(release.fixed[0], 5);
    EXPECT_EQ(release.fixed[1], 0);
    EXPECT_EQ(release.fixed[2], 4);
}

// The model goes offline with a delay, so a return without waiting would still find the online bit
// set.
TEST_F(Vpc3Chip, GoOfflineWaitsForTheChip) {
    ASSERT_EQ(startChip(), kVpc3Ok);
    simVpc3SetOfflineDelay(50);
    EXPECT_EQ(Vpc3_goOffline(), kVpc3Ok);
    EXPECT_EQ(simVpc3Status() & kVpc3StatusOnline, 0);
}

TEST_F(Vpc3Chip, GoOfflineGivesUpOnAChipThatStaysOnline) {
    ASSERT_EQ(startChip(), kVpc3Ok);
    simVpc3SetOfflineDelay(-1);
    Vpc3_setWaitLimitMs(30);
    StdoutCapture out;
    // The clock starts after the set-up, so that only the wait is measured. The lower bound shows
    // that the full 30 ms are used before giving up; the upper bound is scaled to allow for slow
    // test runs.
    auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(Vpc3_goOffline(), kVpc3ErrTimeout);
    auto took = std::chrono::steady_clock::now() - begin;
    EXPECT_EQ(out.text(), "Vpc3_goOffline: Error: chip did not go offline in time\n");
    EXPECT_GE(took, std::chrono::milliseconds(30));
    EXPECT_LT(took, std::chrono::seconds(2) * testTimeScale());
}

}  // namespace
