/*
 * Plays a DP master against a simulated VPC3 chip and checks how the Vpc3 code answers parameter
 * and configuration telegrams, moves process data and places diagnoses. Master calls and raised
 * events leave work in the chip model; pump() or a direct Vpc3_isr call lets the Vpc3 code handle
 * it, so expectations on that handling come after one of the two. Data exchange needs a fixed
 * order: chip started, parameters accepted, configuration accepted, then release. The state lives
 * in the chip model and in the Vpc3 code, and the fixture starts the chip anew for each test.
 * Refusals, timeouts and held diagnosis buffers are provoked through switches of the model.
 */
#include <gtest/gtest.h>

#include <chrono>
#include <numeric>
#include <vector>

#include "AdapterTestSupport.h"
#include "Vpc3TestSupport.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Each 0x71 is a length byte: the low six bits hold 49, which means 50 units, and bit 6 makes the
// units words, so 50 words give 100 bytes.
const Bytes kWords50 = {0xC0, 0x71, 0x71};  // the second module: 100 bytes each way
// These four masks are applied to byte 0 of the diagnosis that the master reads.
constexpr std::uint8_t kStatus1StatDiag = 0x02;
constexpr std::uint8_t kStatus1CfgFault = 0x04;
constexpr std::uint8_t kStatus1ExtDiag = 0x08;
constexpr std::uint8_t kStatus1PrmFault = 0x40;

// The value is a byte and would wrap from 255 to 0. The highest run used here starts at 100 and
// ends at 199, so every byte of a run differs and a shifted or lost byte shows up in a comparison.
Bytes counting(int length, std::uint8_t first) {
    Bytes bytes(static_cast<std::size_t>(length));
    std::iota(bytes.begin(), bytes.end(), first);
    return bytes;
}

// Takes a fresh copy on each call, so a result kept from before a cycle does not follow later
// changes. It is compared with 100-byte vectors, so the image size has to stay equal to the
// module's 100 bytes.
Bytes outputImage() {
    Bytes image(kVpc3ImageSize);
    Vpc3_copyOutputs(image.data());
    return image;
}

// Extends the chip fixture with a started chip. A test that needs released data exchange calls
// enterDataExchange itself; the others begin while the chip still waits for parameters.
class Vpc3DataExchange : public Vpc3Chip {
protected:
    void SetUp() override {
        // The base set-up has to run before startChip. If the start fails, the fatal failure in
        // SetUp keeps the test body from running.
        Vpc3Chip::SetUp();
        ASSERT_EQ(startChip(), kVpc3Ok);
    }
    // Parameterised and configured with the 100-byte module, data exchange released.
    void enterDataExchange() {
        // The order is fixed: a configuration is only taken after accepted parameters, and the
        // release follows the accepted configuration. The last check reads the chip's own state,
        // so that the release flag and the chip cannot disagree unnoticed.
        ASSERT_EQ(parameterise(), kSimVpc3Accepted);
        ASSERT_EQ(configure(kWords50), kSimVpc3Accepted);
        ASSERT_EQ(Vpc3_getRelease(), 1);
        ASSERT_EQ(simVpc3Status() & kVpc3StatusDpStateMask, kVpc3DpStateDataEx);
    }
};

// Follows one start-up step by step instead of using enterDataExchange, because the state between
// the accepted configuration and the release would otherwise be passed over.
TEST_F(Vpc3DataExchange, StartUpOfOneMasterToDataExchange) {
    ASSERT_EQ(parameterise(), kSimVpc3Accepted);
    EXPECT_EQ(simVpc3Status() & kVpc3StatusDpStateMask, kVpc3DpStateWaitCfg);
    EXPECT_EQ(Vpc3_getMasterAddress(), kSimDpMasterAddress);

    // the configuration alone (interrupt handling, no DP cycle yet): static diagnosis
    ASSERT_EQ(simDpMasterSendCfg(kWords50.data(), 3), 1);
    // Vpc3_isr is called directly, so the call is counted in handled by hand. Using pump() here
    // would skip the state under test, in which the configuration is accepted but the release is
    // still 0.
    ++handled;
    Vpc3_isr();
    EXPECT_EQ(simVpc3CfgAnswer(), kSimVpc3Accepted);
    EXPECT_EQ(Vpc3_getFlags() & kVpc3FlagCfgAccepted, kVpc3FlagCfgAccepted);
    EXPECT_EQ(Vpc3_getRelease(), 0);
    std::uint8_t diag[64];
    // Six bytes are the fixed part of a diagnosis. Byte 3 is the master address, bytes 4 and 5 are
    // the ident number with the high byte first, and further diagnosis data starts at byte 6.
    ASSERT_GE(simDpMasterDiagnosis(diag, sizeof diag), 6);
    EXPECT_EQ(diag[0] & kStatus1StatDiag, kStatus1StatDiag);
    EXPECT_EQ(diag[3], kSimDpMasterAddress);
    EXPECT_EQ(diag[4], 0x07);
    EXPECT_EQ(diag[5], 0x26);

    // the module became current: lengths, read configuration, configuration buffer
    EXPECT_EQ(simVpc3Peek(kVpc3DoutLength), 100);
    EXPECT_EQ(simVpc3Peek(kVpc3DinLength), 100);
    EXPECT_EQ(simVpc3Peek(kVpc3ReadCfgLength), 3);
    EXPECT_EQ(peek(bufferOf(kVpc3ReadCfgPtr), 3), kWords50);
    // The configuration buffer starts with its byte count, so three identifier bytes take four
    // bytes.
    const std::uint8_t* cfgBuffer = Vpc3_getConfigBuffer();
    EXPECT_EQ(Bytes(cfgBuffer, cfgBuffer + 4), (Bytes{3, 0xC0, 0x71, 0x71}));
    std::uint8_t module[5] = {};
    ASSERT_EQ(Vpc3_getCurrentModule(module), 1);
    EXPECT_EQ(Bytes(module, module + 5), (Bytes{3, 0xC0, 0x71, 0x71, 0}));
    EXPECT_EQ(modules[1], 1);

    // the next DP cycle releases data exchange with a plain diagnosis
    Vpc3_dpCycle();
    pump();
    EXPECT_EQ(Vpc3_getRelease(), 1);
    Bytes plain = diagnosis();
    ASSERT_GE(plain.size(), 6u);
    EXPECT_EQ(plain[0] & (kStatus1StatDiag | kStatus1ExtDiag), 0);

    // the first exchange gives the master the start pattern 0, 2, 4, ...
    Bytes pattern(kVpc3ImageSize);
    // Without any Vpc3_writeInputs call the master gets this start pattern. The last of the 100
    // values is 2 * 99 = 198, so the cast cuts nothing off.
    for (int i = 0; i < kVpc3ImageSize; ++i) {
        pattern[static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(2 * i);
    }
    EXPECT_EQ(exchange(counting(100, 1)), pattern);
    EXPECT_EQ(outputImage(), counting(100, 1));
}

// Outputs arrive in the same cycle, while inputs need one more. The bytes 100 to 199 are written,
// the exchange with outputs from 20 passes them to the chip, and the exchange with outputs from 30
// returns them.
TEST_F(Vpc3DataExchange, OutputsReachTheImageAndInputsReachTheChip) {
    enterDataExchange();
    exchange(counting(100, 10));
    EXPECT_EQ(outputImage(), counting(100, 10));
    EXPECT_EQ(Vpc3_getFlags() & kVpc3FlagNewOutput, 0u);

    Bytes inputs = counting(100, 100);
    Vpc3_writeInputs(inputs.data());
    EXPECT_EQ(Vpc3_getFlags() & kVpc3FlagNewInput, kVpc3FlagNewInput);
    exchange(counting(100, 20));  // this cycle hands the new inputs to the chip
    EXPECT_EQ(Vpc3_getFlags() & kVpc3FlagNewInput, 0u);
    EXPECT_EQ(exchange(counting(100, 30)), inputs);  // and the master gets them
    EXPECT_EQ(outputImage(), counting(100, 30));
}

// The NewInput flag has to survive the parameter telegram. The very first exchange then returns 50
// to 149 in place of the start pattern.
TEST_F(Vpc3DataExchange, InputsWrittenBeforeDataExchangeWaitForTheRelease) {
    Bytes inputs = counting(100, 50);
    Vpc3_writeInputs(inputs.data());
    ASSERT_EQ(parameterise(), kSimVpc3Accepted);
    EXPECT_EQ(Vpc3_getFlags() & kVpc3FlagNewInput, kVpc3FlagNewInput);  // kept
    ASSERT_EQ(configure(kWords50), kSimVpc3Accepted);
    EXPECT_EQ(exchange(counting(100, 0)), inputs);
}

TEST_F(Vpc3DataExchange, LeavingDataExchangeClearsTheOutputImageAndRestartsTheChip) {
    enterDataExchange();
    exchange(counting(100, 7));
    ASSERT_EQ(outputImage(), counting(100, 7));

    // The model only notes that the master has left; clearing the image and restarting the chip
    // happen in pump().
    simDpMasterLeave();
    pump();
    EXPECT_EQ(Vpc3_getRelease(), 0);
    EXPECT_EQ(outputImage(), Bytes(kVpc3ImageSize, 0));
    // the chip had a master (address in the diagnosis, status 0x81): taken offline and started again
    EXPECT_EQ(simVpc3Status() & ~kVpc3StatusDiagFlag, kVpc3StatusOnline);  // wait for parameters, baud search
    EXPECT_EQ(Vpc3_getMasterAddress(), 0xFF);
    // Outside data exchange the model answers an exchange with -1.
    EXPECT_EQ(simDpMasterExchange(counting(100, 0).data(), 100, nullptr, 0), -1);

    // a new start-up brings data exchange back, with outputs only after the release
    ASSERT_EQ(parameterise(), kSimVpc3Accepted);
    ASSERT_EQ(configure(kWords50), kSimVpc3Accepted);
    EXPECT_EQ(Vpc3_getRelease(), 1);
    exchange(counting(100, 9));
    EXPECT_EQ(outputImage(), counting(100, 9));
}

// In these cases a first byte of 0x80 switches DPV1 on, 0x08 and 0x10 are refused, and so is a 1
// in the second or third byte. A refusal leaves the DPV1 enable at 0 and sets the parameter fault
// bit in the diagnosis.
TEST_F(Vpc3DataExchange, ParameterTelegramChecks) {
    const struct {
        Bytes user;  // bytes from 7 on
        SimVpc3Answer answer;
        std::uint8_t dpv1Enable;
    } cases[] = {
        {{0, 0, 0}, kSimVpc3Accepted, 0},       {{}, kSimVpc3Accepted, 0},  // no user bytes: the DPV1 bytes count as 0
        {{0x80, 0, 0}, kSimVpc3Accepted, 0x80}, {{0x08, 0, 0}, kSimVpc3Refused, 0}, {{0x10, 0, 0}, kSimVpc3Refused, 0},
        {{0, 1, 0}, kSimVpc3Refused, 0},        {{0, 0, 1}, kSimVpc3Refused, 0},    {{0, 1}, kSimVpc3Refused, 0},
    };
    for (const auto& c : cases) {
        // Leaving first takes the chip back to waiting for parameters, so that no case inherits
        // the answer or the DPV1 setting of the one before.
        simDpMasterLeave();
        pump();
        EXPECT_EQ(parameterise(c.user), c.answer) << ::testing::PrintToString(c.user);
        EXPECT_EQ(Vpc3_getDpv1Enable(), c.dpv1Enable) << ::testing::PrintToString(c.user);
        Bytes diag = diagnosis();
        ASSERT_GE(diag.size(), 6u);
        EXPECT_EQ((diag[0] & kStatus1PrmFault) != 0, c.answer == kSimVpc3Refused) << ::testing::PrintToString(c.user);
    }
}

// There is no pump() here: the model refuses the telegram itself and returns 0, whereas a telegram
// that the Vpc3 code has to check returns 1.
TEST_F(Vpc3DataExchange, ForeignIdentNumberIsRefusedByTheChip) {
    const std::uint8_t user[3] = {0, 0, 0};
    EXPECT_EQ(simDpMasterSendPrm(0x1234, user, 3), 0);
    EXPECT_EQ(simVpc3PrmAnswer(), kSimVpc3Refused);
}

// The placement counter shows that a repeated identical diagnosis is dropped: the second refusal
// leaves it unchanged.
TEST_F(Vpc3DataExchange, TwoIdenticalRefusalsPlaceTheDiagnosisOnce) {
    ASSERT_EQ(parameterise({0, 1, 0}), kSimVpc3Refused);
    unsigned long placed = simVpc3DiagPlacements();
    ASSERT_EQ(parameterise({0, 1, 0}), kSimVpc3Refused);
    EXPECT_EQ(simVpc3DiagPlacements(), placed);
    // a different diagnosis in between lets the next refusal through again
    EXPECT_EQ(Vpc3_sendDiag(kVpc3DiagReleased, 0, 0, 0), 1);
    pump();
    // Read again after the pump, so that the released diagnosis just sent is not counted as part
    // of the next refusal.
    placed = simVpc3DiagPlacements();
    ASSERT_EQ(parameterise({0, 1, 0}), kSimVpc3Refused);
    EXPECT_EQ(simVpc3DiagPlacements(), placed + 1);
}

// Repeated parameters must not disturb a running exchange: the chip stays in its data exchange
// state and the master is not given a new diagnosis.
TEST_F(Vpc3DataExchange, AcceptedParametersInDataExchangePlaceNoDiagnosis) {
    enterDataExchange();
    unsigned long placed = simVpc3DiagPlacements();
    ASSERT_EQ(parameterise(), kSimVpc3Accepted);
    EXPECT_EQ(simVpc3DiagPlacements(), placed);
    EXPECT_EQ(simVpc3Status() & kVpc3StatusDpStateMask, kVpc3DpStateDataEx);
}

TEST_F(Vpc3DataExchange, ConfigurationsThatMatchNoModuleAreRefused) {
    const Bytes cases[] = {
        {0xC0, 0x71},              // the right bytes, one short
        {0xC0, 0x71, 0x71, 0x00},  // the right bytes, one more
        {0xC1, 0x01, 0x01, 0x07},  // a wrong byte
        {0x13},
    };
    for (const Bytes& cfg : cases) {
        simDpMasterLeave();
        pump();
        ASSERT_EQ(parameterise(), kSimVpc3Accepted);
        // Taken only after the parameters were accepted, because that step places a diagnosis of
        // its own and would spoil the comparison below.
        unsigned long placedBefore = simVpc3DiagPlacements();
        EXPECT_EQ(configure(cfg), kSimVpc3Refused) << ::testing::PrintToString(cfg);
        EXPECT_EQ(Vpc3_getFlags() & kVpc3FlagCfgAccepted, 0u);
        EXPECT_EQ(Vpc3_getRelease(), 0);
        EXPECT_EQ(modules[1], 0);  // the current module stays
        // A refused configuration throws the chip back to waiting for parameters, which is why
        // each case parameterises anew.
        EXPECT_EQ(simVpc3Status() & kVpc3StatusDpStateMask, kVpc3DpStateWaitPrm);
        Bytes diag = diagnosis();
        ASSERT_GE(diag.size(), 6u);
        EXPECT_EQ(diag[0] & kStatus1CfgFault, kStatus1CfgFault) << ::testing::PrintToString(cfg);
        // the refusal's extended diagnosis (six zero bytes) is no valid block: it is not placed
        EXPECT_EQ(simVpc3DiagPlacements(), placedBefore);
    }
    EXPECT_EQ(Vpc3_sendDiag(kVpc3DiagCfgRefused, 0, 0, 0), kVpc3DiagErrBlock);
}

// The configuration buffer has 64 bytes, so 65 do not fit. The model refuses them without any
// interrupt handling, hence no pump().
TEST_F(Vpc3DataExchange, TooManyConfigurationBytesAreRefusedByTheChip) {
    ASSERT_EQ(parameterise(), kSimVpc3Accepted);
    Bytes cfg(65, 0x00);
    EXPECT_EQ(simDpMasterSendCfg(cfg.data(), 65), 0);
    EXPECT_EQ(simVpc3CfgAnswer(), kSimVpc3Refused);
}

// Both telegrams arrive before pump() runs. The answer and the DPV1 setting therefore have to come
// from the second one; an answer based on the first would be a refusal.
TEST_F(Vpc3DataExchange, NewerTelegramsAreCheckedBeforeTheAnswer) {
    const std::uint8_t first[3] = {0, 1, 0};      // would be refused
    const std::uint8_t second[3] = {0x80, 0, 0};  // accepted, DPV1 on
    ASSERT_EQ(simDpMasterSendPrm(kTestIdent, first, 3), 1);
    ASSERT_EQ(simDpMasterSendPrm(kTestIdent, second, 3), 1);
    pump();
    EXPECT_EQ(simVpc3PrmAnswer(), kSimVpc3Accepted);
    EXPECT_EQ(Vpc3_getDpv1Enable(), 0x80);
}

TEST_F(Vpc3DataExchange, AnswerRegistersThatNeverSettleAreGivenUp) {
    // The override makes the answer register report a conflict on every read, so a loop that waits
    // for it to settle would never end without a limit. The test gets past Vpc3_isr only because
    // the attempts are bounded.
    simVpc3SetAnswerOverride(kVpc3AnswerConflict);
    StdoutCapture out;
    ASSERT_EQ(simDpMasterSendPrm(kTestIdent, Bytes{0, 0, 0}.data(), 3), 1);
    ++handled;
    Vpc3_isr();
    EXPECT_EQ(out.text(), "Vpc3_isr: Error: new parameter data did not settle\n");
}

// Data exchange is entered first because the restart applies to a chip that had a master. A delay
// of -1 means the chip never goes offline, and the limit of 20 ms keeps the wait short. The online
// bit stays set afterwards.
TEST_F(Vpc3DataExchange, ChipThatDoesNotGoOfflineIsNotRestarted) {
    enterDataExchange();
    simVpc3SetOfflineDelay(-1);
    Vpc3_setWaitLimitMs(20);
    StdoutCapture out;
    simDpMasterLeave();
    pump();
    EXPECT_EQ(out.text(), "Vpc3_dpCycle: Error: chip did not go offline in time\n");
    EXPECT_EQ(simVpc3RegisterWrites(kVpc3Mode1Set) > 0, true);
    EXPECT_EQ(simVpc3Status() & kVpc3StatusOnline, kVpc3StatusOnline);
}

TEST_F(Vpc3DataExchange, WatchdogTimeoutPlacesThePlainDiagnosis) {
    enterDataExchange();
    unsigned long placed = simVpc3DiagPlacements();
    simVpc3RaiseEvents(kVpc3IntLowWdDpTimeout);
    pump();
    EXPECT_EQ(simVpc3DiagPlacements(), placed + 1);
    EXPECT_EQ(simVpc3PendingEvents(), 0);
}

// With the hold switched on the chip returns no diagnosis buffer. The wait has to end after 20 ms,
// and the event must be acknowledged even then, or it would stay pending.
TEST_F(Vpc3DataExchange, WatchdogTimeoutWithoutDiagnosisBufferIsBounded) {
    simVpc3SetHoldDiag(true);
    ASSERT_EQ(parameterise(), kSimVpc3Accepted);  // places kind 251: the chip keeps both buffers now
    Vpc3_setWaitLimitMs(20);
    StdoutCapture out;
    simVpc3RaiseEvents(kVpc3IntLowWdDpTimeout);
    pump();
    EXPECT_EQ(out.text(), "Vpc3_isr: Error: no diagnosis buffer in time\n");
    EXPECT_EQ(simVpc3PendingEvents() & kVpc3IntLowWdDpTimeout, 0);  // acknowledged all the same
}

// The two top bits of a block's first byte select its kind. The long valid case holds a device
// block of 4 bytes, an identifier block of 2, a channel block of 3 and a revision byte, 10 bytes
// in all. Empty data is accepted only without the extended status.
TEST_F(Vpc3DataExchange, UserDiagnosisResultCodes) {
    enterDataExchange();
    diagnosis();  // the master has fetched the last diagnosis
    const struct {
        Bytes data;
        std::uint8_t status;
        std::uint8_t result;
    } cases[] = {
        {Bytes(59, 0x04), kVpc3DiagStatusExt, kVpc3DiagErrLength},
        {{}, kVpc3DiagStatusExt, kVpc3DiagErrNoData},
        {{0x03, 0, 0}, kVpc3DiagStatusExt, kVpc3DiagErrBlock},  // device block shorter than 4
        {{0x40}, kVpc3DiagStatusExt, kVpc3DiagErrBlock},        // identifier block of length 0
        {{0x04, 1, 2, 3, 0x42, 0xAA, 0x80, 1, 2, 0xC0}, kVpc3DiagStatusExt, kVpc3DiagOk},
        {{}, kVpc3DiagStatusNone, kVpc3DiagOk},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(Vpc3_setUserDiag(c.data.data(), static_cast<std::uint8_t>(c.data.size()), c.status, 0), c.result)
            << ::testing::PrintToString(c.data);
        pump();
    }
    // placed, not fetched by the master: refused with the check flag only
    const std::uint8_t block[4] = {0x04, 1, 2, 3};
    ASSERT_EQ(Vpc3_setUserDiag(block, 4, kVpc3DiagStatusExt, 0), kVpc3DiagOk);
    pump();
    EXPECT_EQ(Vpc3_setUserDiag(block, 4, kVpc3DiagStatusExt, 1), kVpc3DiagErrNotFetched);
    // The length is checked before the fetch state: 59 bytes give the length error although the
    // last diagnosis is still unfetched.
    EXPECT_EQ(Vpc3_setUserDiag(Bytes(59, 4).data(), 59, kVpc3DiagStatusExt, 1), kVpc3DiagErrLength);
    Bytes seen = diagnosis();
    // Six fixed bytes plus the four of the block.
    ASSERT_EQ(seen.size(), 10u);
    EXPECT_EQ(Bytes(seen.begin() + 6, seen.end()), Bytes(block, block + 4));
    EXPECT_EQ(seen[0] & kStatus1ExtDiag, kStatus1ExtDiag);
    EXPECT_EQ(Vpc3_setUserDiag(block, 4, kVpc3DiagStatusExt, 1), kVpc3DiagOk);
}

// The same byte is refused right after the chip start and accepted once data exchange is released.
TEST_F(Vpc3DataExchange, RevisionByteOnlyInDataExchange) {
    const std::uint8_t revision[1] = {0xC1};
    EXPECT_EQ(Vpc3_setUserDiag(revision, 1, kVpc3DiagStatusExt, 0), kVpc3DiagErrRevision);
    enterDataExchange();
    EXPECT_EQ(Vpc3_setUserDiag(revision, 1, kVpc3DiagStatusExt, 0), kVpc3DiagOk);
}

TEST_F(Vpc3DataExchange, WithoutOwnedBufferOneIsFetchedForTheNextTry) {
    simVpc3SetHoldDiag(true);
    const std::uint8_t block[4] = {0x04, 1, 2, 3};
    ASSERT_EQ(Vpc3_setUserDiag(block, 4, kVpc3DiagStatusExt, 0), kVpc3DiagOk);  // hands the only buffer over
    EXPECT_EQ(Vpc3_setUserDiag(block, 4, kVpc3DiagStatusExt, 0), kVpc3DiagErrNoBuffer);
    diagnosis();  // the master reads: the chip gives the sent buffer back
    EXPECT_EQ(Vpc3_setUserDiag(block, 4, kVpc3DiagStatusExt, 0), kVpc3DiagOk);
}

// The first alarm gives 6 fixed bytes, a 3-byte block and a 9-byte block, 18 in all, with the
// extended bit set. The second leaves out the 3-byte block, which gives 15 bytes, and clears that
// bit.
TEST_F(Vpc3DataExchange, UserAlarmIsSentAsSlotDiagnosisWithoutDpv1) {
    ASSERT_EQ(parameterise(), kSimVpc3Accepted);
    EXPECT_EQ(Vpc3_userAlarm(1, 3), 1);
    EXPECT_EQ(Vpc3_getDiagBusy(), 1);  // until the chip has the diagnosis sent
    Bytes seen = diagnosis();
    EXPECT_EQ(Vpc3_getDiagBusy(), 0);
    ASSERT_EQ(seen.size(), 18u);
    EXPECT_EQ(seen[0] & kStatus1ExtDiag, kStatus1ExtDiag);
    EXPECT_EQ(Bytes(seen.begin() + 6, seen.end()),
              (Bytes{0x84, 0xC1, 0x82, 9, 0x81, 3, (1 << 3) + 1, 0x01, 0x07, 0x0F, 0x67, 0x33}));

    EXPECT_EQ(Vpc3_userAlarm(2, 5), 1);  // goes: plain, 9 bytes
    seen = diagnosis();
    ASSERT_EQ(seen.size(), 15u);
    EXPECT_EQ(seen[0] & kStatus1ExtDiag, 0);
    EXPECT_EQ(Bytes(seen.begin() + 6, seen.end()), (Bytes{9, 0x81, 5, (2 << 3) + 2, 0x01, 0x00, 0x0F, 0x00, 0x00}));
}

// Once the parameters enable DPV1, the alarm call returns 0 and leaves the diagnosis alone.
TEST_F(Vpc3DataExchange, UserAlarmWithDpv1PlacesNothing) {
    ASSERT_EQ(parameterise({0x80, 0, 0}), kSimVpc3Accepted);
    unsigned long placed = simVpc3DiagPlacements();
    EXPECT_EQ(Vpc3_userAlarm(1, 3), 0);
    EXPECT_EQ(simVpc3DiagPlacements(), placed);
}

TEST_F(Vpc3DataExchange, OutputDataOutsideDataExchangeIsDiscarded) {
    enterDataExchange();
    // new output data that the chip reports while waiting for a configuration
    simDpMasterLeave();
    pump();
    ASSERT_EQ(parameterise(), kSimVpc3Accepted);
    // The event mask is defined for the high interrupt byte, so it moves up by 8 bits in the
    // 16-bit event word. The event must neither set the NewOutput flag nor fill the image.
    simVpc3RaiseEvents(static_cast<std::uint16_t>(kVpc3IntHighNewDoutData << 8));
    pump();
    EXPECT_EQ(Vpc3_getFlags() & kVpc3FlagNewOutput, 0u);
    EXPECT_EQ(outputImage(), Bytes(kVpc3ImageSize, 0));
}

}  // namespace
