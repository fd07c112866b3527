// The road to the master DSP board on the real parameter manager, with the
// simulated DSP board answering over the SPI model: the start of the SPI
// application, the request cadence, the control word and the spreading of
// the replies.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "SpiRoadFixture.h"
#include "generator/CQR77SpiFrame.h"

using SpiRoadMainPath = SpiRoadFixture;

// The status callback is registered between creation and start, so the observed list holds
// everything announced from the start onwards; comparing it with a one-element list also proves
// that ready is announced only once.
TEST_F(SpiRoadMainPath, TheApplicationStartsReadyOnceWithItsTracesInOrder) {
    EXPECT_EQ(0, get8(kParamApplicationStatusSpi));
    startApplication();
    EXPECT_EQ(1, CQR77SpiApplication_isIn(app, eSpiApplReady));
    EXPECT_EQ(std::vector<std::uint8_t>{kSpiStatusReady}, observed());
    EXPECT_EQ(1, get8(kParamApplicationStatusSpi));
    // An exact comparison over both components: an extra, missing or swapped trace fails it. The
    // history hands out its newest item first, and traces() turns that round, so the expected
    // codes read in the order they were logged.
    EXPECT_EQ((std::vector<std::uint32_t>{kTraceSpiSupervisionCreated, kTraceSpiSupervisionStarted,
                                          kTraceSpiApplicationStarted, kTraceSpiApplicationReady}),
              traces({0x09, 0x0D}));
    EXPECT_EQ(1, CQR77SpiLink_isIn(link(), eSpiLinkRunning));
    // The association must hold in both directions, since the arbiter and the link each reach the
    // other through their own pointer.
    EXPECT_EQ(arbiter(), CQR77SpiLink_getItsCQR77ControlModeArbiter(link()));
    EXPECT_EQ(link(), CQR77ControlModeArbiter_getItsCQR77SpiLink(arbiter()));
}

// The sources are written before the application exists, so no change is observed later and the
// values can only come from the arbiter's reads at start-up.
TEST_F(SpiRoadMainPath, TheFirstRequestCarriesTheWordMergedFromTheInitialReads) {
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiControlMode, 0xFFFF));
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiLoggingCmd, 0x0008));
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiSync, 0xFFFF));
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiNominalValuePI, 0x1000));
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiNominalValuePR, 0x0800));
    startApplication();
    // startApplication() has already settled, so work queued by the start is done; with the test
    // clock standing still, no cycle can have elapsed.
    EXPECT_EQ(0u, requests()) << "nothing goes out before the first cycle";
    advance(kSpiRequestPeriodMs);
    ASSERT_EQ(1u, requests());
    SimDspBoardState board = simDspBoardState();
    // Each source is cut to its own bits before merging: 0xFFFF from the control mode leaves
    // 0x0B07, 0xFFFF from the sync source leaves 0x0400, and with 0x0008 from the logging command
    // the word is 0x0F0F.
    EXPECT_EQ(0x0B07 | 0x0008 | 0x0400, board.controlWord);
    EXPECT_EQ(0x1000, board.nominalPI);
    EXPECT_EQ(0x0800, board.nominalPR);
    EXPECT_EQ(0, get16(kParamSpiControlModeTotal)) << "5180 waits for the first change of a source";
    EXPECT_EQ(kSpiRequestHeader, get16(kParamSpiMasterHeader));
    // A reference frame built from the same three values gives the expected check word, so the
    // test need not repeat the checksum rule. 0x0F0F is the merged word from above.
    CQR77SpiFrame request{};
    CQR77SpiFrame_buildRequest(&request, 0x0F0F, 0x1000, 0x0800);
    EXPECT_EQ(CQR77SpiFrame_getWord(&request, eSpiWordCheck), get16(kParamSpiMasterChecksum));
}

namespace {

// These three control values lie within the bits of their own sources and do not overlap, so a
// plain OR gives the expected word: 0x0104, 0x0008 and 0x0400 make 0x050C.
constexpr std::uint16_t kLateControlMode = 0x0104;
constexpr std::uint16_t kLateLoggingCmd = 0x0008;  // the start of the modules' logging
constexpr std::uint16_t kLateSync = 0x0400;
constexpr std::uint16_t kLateNominalPI = 0x1000;
constexpr std::uint16_t kLateNominalPR = 0x0800;

// The link's creation comes after the arbiter's initial reads and before
// its observers are registered: the sources written here are written as a
// writer running beside the start-up (the remote oscilloscope's start on a
// busy host) can write them.
CQR77SpiLink* createLinkAfterLateWrites() {
    // A creator receives no context, so the manager is fetched through its singleton; it is the
    // same one the fixture holds as pm.
    CParameterManager* pm = CParameterManager_getInstance();
    const std::uint16_t written[][2] = {{kParamSpiControlMode, kLateControlMode},
                                        {kParamSpiLoggingCmd, kLateLoggingCmd},
                                        {kParamSpiSync, kLateSync},
                                        {kParamSpiNominalValuePI, kLateNominalPI},
                                        {kParamSpiNominalValuePR, kLateNominalPR}};
    for (const auto& w : written) {
        // A failed write yields no link, which the test checks for before it goes on, rather than
        // running with sources that were only partly written.
        if (CParameterManager_setValue(pm, w[0], 1, &w[1], sizeof w[1]) != 0) {
            return nullptr;
        }
    }
    return CQR77SpiLink_Create();
}

}  // namespace

TEST_F(SpiRoadMainPath, SourcesWrittenWhileTheArbiterStartsReachTheBoard) {
    // The creator has to be in place before startApplication(), because the link is made during
    // the start-up. TearDown resets the creators, so later tests are not affected.
    CQR77SpiApplication_setCreators(nullptr, createLinkAfterLateWrites);
    startApplication();
    ASSERT_NE(nullptr, link());
    advance(kSpiRequestPeriodMs);
    const std::uint16_t word = kLateControlMode | kLateLoggingCmd | kLateSync;
    const SimDspBoardState board = simDspBoardState();
    // The initial reads saw none of these writes. An arbiter relying on them alone would send a
    // word without the logging bit, and the board would drop the logging start.
    EXPECT_EQ(word, board.controlWord) << "a logging start written meanwhile stays on the board";
    EXPECT_EQ(kLateNominalPI, board.nominalPI);
    EXPECT_EQ(kLateNominalPR, board.nominalPR);
    EXPECT_EQ(word, CQR77ControlModeArbiter_getControlWord(arbiter()));
    // Unlike values already present at the initial reads, which leave 5180 at 0, late writes count
    // as a change and so are written to the total.
    EXPECT_EQ(word, get16(kParamSpiControlModeTotal)) << "taken as the change it was";
    // and the sources go on being followed
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiLoggingCmd, 0x0010));
    settle();
    // The new logging command replaces 0x0008 instead of adding to it: 0x0104, 0x0010 and 0x0400
    // give 0x0514. The clock has not moved, so the change itself sent the request.
    EXPECT_EQ(kLateControlMode | 0x0010 | kLateSync, simDspBoardState().controlWord);
}

TEST_F(SpiRoadMainPath, IdleTheLinkSendsOneRequestPerTenMilliseconds) {
    startApplication();
    for (int cycle = 1; cycle <= 20; ++cycle) {
        advance(kSpiRequestPeriodMs);
        ASSERT_EQ(static_cast<unsigned long>(cycle), requests());
    }
    // One millisecond short of the next period, the count must stay at 20; this catches a cadence
    // that runs too fast.
    advance(kSpiRequestPeriodMs - 1);
    EXPECT_EQ(20u, requests());
}

TEST_F(SpiRoadMainPath, AControlModeChangeWritesTheTotalAndSendsAtOnceWithOnlyItsMaskedBits) {
    startApplication();
    advance(kSpiRequestPeriodMs);
    struct Case {
        std::uint16_t index;
        std::uint16_t written;
        std::uint16_t total;  // 5180 and the request's control word afterwards
    };
    // The rows build on each other, because a source keeps its last value until it is written
    // again. In the last row 0x0104 joins 0x0010 from the logging command and 0x0400 from the sync
    // source, giving 0x0514.
    const Case cases[] = {
        {kParamSpiControlMode, 0xFFFF, 0x0B07},   // bits outside 0x0B07 never reach 5180
        {kParamSpiLoggingCmd, 0x0008, 0x0B0F},
        {kParamSpiLoggingCmd, 0x0010, 0x0B17},    // 5102's and 5144's bits untouched
        {kParamSpiSync, 0xFBFF, 0x0B17},          // the sync source owns bit 10 only
        {kParamSpiSync, 0x0400, 0x0F17},
        {kParamSpiControlMode, 0x00F8, 0x0410},   // 5102 gives up its bits; 0xF8 is not its own
        {kParamSpiControlMode, 0x0104, 0x0514},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.written);
        const unsigned long before = requests();
        ASSERT_EQ(0, set<std::uint16_t>(c.index, c.written));
        settle();  // the clock stands still: only the change can send
        // Exactly one request per write, even where the merged word stays the same: 0xFBFF lacks
        // bit 10, so the total remains 0x0B17, yet the change still sends.
        EXPECT_EQ(before + 1, requests());
        EXPECT_EQ(c.total, get16(kParamSpiControlModeTotal));
        EXPECT_EQ(c.total, simDspBoardState().controlWord);
        EXPECT_EQ(c.total, CQR77ControlModeArbiter_getControlWord(arbiter()));
    }
}

TEST_F(SpiRoadMainPath, ANominalValueGoesOutAtOnceWithoutTouchingTheTotal) {
    startApplication();
    advance(kSpiRequestPeriodMs);
    const unsigned long before = requests();
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiNominalValuePI, 34));
    // Settling between the two writes lets the first request go out before the second value is
    // written, so the count of two is definite.
    settle();
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiNominalValuePR, 17));
    settle();
    EXPECT_EQ(before + 2, requests());
    EXPECT_EQ(34, simDspBoardState().nominalPI);
    EXPECT_EQ(17, simDspBoardState().nominalPR);
    EXPECT_EQ(0, get16(kParamSpiControlModeTotal));
}

TEST_F(SpiRoadMainPath, RepliesSpreadOverTheStatusAndActualValueParameters) {
    startApplication();
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiNominalValuePI, 340));
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiNominalValuePR, 170));
    settle();
    struct Case {
        const char* what;
        std::uint16_t controlMode;
        std::uint16_t loggingCmd;
        std::uint16_t sync;
        bool trigger;
        std::uint16_t status;  // 5105
        std::uint16_t total;   // 5181
        std::uint16_t actualPI, actualPR, loggingCnf, syncCnf, triggered;
    };
    // The board keeps its state from row to row. The triggered bit 0x0020 survives the sync row
    // without a new trigger and falls when logging stops. In the row with the trigger command,
    // 0x0104, 0x0018, 0x0020 and 0x0400 add up to 0x053C in 5181, while 5105 shows only 0x0104.
    const Case cases[] = {
        {"RF requested, interlock open", 0x0004, 0, 0, false, 0x0000, 0x0000, 0, 0, 0, 0, 0},
        {"interlock closed", 0x0100, 0, 0, false, 0x0100, 0x0100, 0, 0, 0, 0, 0},
        {"RF on", 0x0104, 0, 0, false, 0x0104, 0x0104, 340, 170, 0, 0, 0},
        {"logging start confirmed", 0x0104, 0x0008, 0, false, 0x0104, 0x010C, 340, 170, 0x0008, 0, 0},
        {"logging triggered", 0x0104, 0x0008, 0, true, 0x0104, 0x012C, 340, 170, 0x0008, 0, 0x0020},
        {"sync confirmed", 0x0104, 0x0008, 0x0400, false, 0x0104, 0x052C, 340, 170, 0x0008, 0x0400, 0x0020},
        {"logging stopped", 0x0104, 0, 0x0400, false, 0x0104, 0x0504, 340, 170, 0, 0x0400, 0},
        {"the trigger command fires", 0x0104, 0x0018, 0x0400, false, 0x0104, 0x053C, 340, 170, 0x0018, 0x0400, 0x0020},
        {"RF off", 0x0100, 0, 0, false, 0x0100, 0x0100, 0, 0, 0, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // This row writes the same sources as the one before, so the trigger is the only thing
        // that can alter the reply.
        if (c.trigger) {
            simDspBoardTriggerLogging();
        }
        ASSERT_EQ(0, set<std::uint16_t>(kParamSpiControlMode, c.controlMode));
        settle();
        ASSERT_EQ(0, set<std::uint16_t>(kParamSpiLoggingCmd, c.loggingCmd));
        settle();
        ASSERT_EQ(0, set<std::uint16_t>(kParamSpiSync, c.sync));
        settle();
        advance(kSpiRequestPeriodMs);  // one more exchange carries the triggered bit
        EXPECT_EQ(c.status, get16(kParamSpiStatus));
        EXPECT_EQ(c.total, get16(kParamSpiStatusTotal));
        EXPECT_EQ(c.actualPI, get16(kParamSpiActualValuePI));
        EXPECT_EQ(c.actualPR, get16(kParamSpiActualValuePR));
        EXPECT_EQ(c.loggingCnf, get16(kParamSpiLoggingCmdCnf));
        EXPECT_EQ(c.syncCnf, get16(kParamSpiSyncCnf));
        EXPECT_EQ(c.triggered, get16(kParamSpiLoggingTriggered));
        EXPECT_EQ(kSpiReplyHeader, get16(kParamSpiSlaveHeader));
        EXPECT_EQ(0, get8(kParamSpiChecksumError));
        EXPECT_EQ(0, get8(kParamSpiProtocolError));
    }
    // Checked once after the loop: the reports were last cleared in SetUp, so this covers the
    // start and every row, whatever the error class.
    EXPECT_EQ(0, placeCount(eSpiPlaceBoardAlarm));
}
