// The road to the DSP board against bad input: an absent, silent or
// garbling board, odd reply lengths from a fake hardware 11, failed checks
// and transfers, refused parameter accesses and failed creations; and its
// connection supervision on the test clock.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <deque>
#include <mutex>
#include <vector>

#include "SpiRoadFixture.h"
#include "adapter/core/Cfd.h"
#include "base/ErrorNumbers.h"
#include "generator/CQR77SpiFrame.h"

namespace {

// --- a fake hardware 11: the link's descriptor gets this write ----------------------

std::mutex g_fakeLock;
// Points into the adapter's descriptor table and is not owned here. fakeWrite uses it without a
// null check, so it must be set before the fake is installed and stay set while the link can still
// write.
FileOp* g_fakeRecord = nullptr;
std::deque<std::vector<std::uint8_t>> g_fakeReplies;  // empty vector: the transfer fails

// Builds a reply whose check word is computed last, over the header as given. A wrong header
// therefore still has a right check word unless rightCheck is false, and the two faults can be
// tested apart. The fifth word stays 0.
std::vector<std::uint8_t> reply(std::uint16_t header, std::uint16_t status, std::uint16_t pi, std::uint16_t pr,
                                bool rightCheck = true) {
    CQR77SpiFrame frame{};
    CQR77SpiFrame_setWord(&frame, eSpiWordHeader, header);
    CQR77SpiFrame_setWord(&frame, eSpiWordControl, status);
    CQR77SpiFrame_setWord(&frame, eSpiWordValuePI, pi);
    CQR77SpiFrame_setWord(&frame, eSpiWordValuePR, pr);
    const std::uint16_t check = CQR77SpiFrame_computeCheckWord(&frame);
    // Flipping one bit makes the check word differ from the right one whatever the other words
    // hold.
    CQR77SpiFrame_setWord(&frame, eSpiWordCheck, rightCheck ? check : static_cast<std::uint16_t>(check ^ 0x8000));
    return std::vector<std::uint8_t>(frame.bytes, frame.bytes + kSpiFrameLength);
}

// Plays a full-duplex transfer: the request is ignored, and the reply reaches the link through the
// record's callback before the write returns, as the bytes of a real transfer would.
int fakeWrite(void* /*instance*/, AdapterFd /*fd*/, const void* /*data*/, int length) {
    std::vector<std::uint8_t> next;
    FileOp* record = nullptr;
    {
        // The lock covers only the taking of the reply and the record. The callback below runs
        // without it, because std::mutex is not recursive and a callback that led to another write
        // would block here forever.
        std::lock_guard<std::mutex> lock(g_fakeLock);
        record = g_fakeRecord;
        if (!g_fakeReplies.empty()) {
            next = g_fakeReplies.front();
            g_fakeReplies.pop_front();
        } else {
            // With nothing queued the board answers with a valid frame of zero values, so a test
            // queues just the replies it cares about.
            next = reply(kSpiReplyHeader, 0, 0, 0);
        }
    }
    if (next.empty()) {
        return -1;
    }
    // The buffer passes to the callback when that accepts it. If it answers below 0, the buffer is
    // still ours and is freed here, and the write fails like a broken transfer.
    void* buffer = frameworkAlloc(next.size());
    std::memcpy(buffer, next.data(), next.size());
    if (record->callbackFkt(record->callbackInstance, buffer, static_cast<int>(next.size())) < 0) {
        frameworkFree(buffer);
        return -1;
    }
    return length;
}

// --- parameter observers that refuse --------------------------------------------------

constexpr int kRefused = 17;
// The observers stay registered while these flags turn the refusal on and off. They are atomic
// because an observer may run on another thread than the test that sets them.
std::atomic<bool> g_refuseStatus{false};
std::atomic<bool> g_refuseControlModeRead{false};

int refuseStatusWrite(void*, std::uint16_t, std::uint8_t, void*, AccessLevel, std::uint8_t) {
    return g_refuseStatus.load() ? kRefused : 0;
}
int refuseControlModeRead(void*, std::uint16_t, std::uint8_t, void*, AccessLevel, std::uint8_t) {
    return g_refuseControlModeRead.load() ? kRefused : 0;
}

CQR77ControlModeArbiter* noArbiter() { return nullptr; }
CQR77SpiLink* noLink() { return nullptr; }
// A link whose Init cannot create its supervision (its first allocation).
CQR77SpiLink* linkWithoutSupervision() {
    // The link's own memory is taken before the failure is armed; otherwise this allocation would
    // fail instead of the one inside Init. Setting the count back to 0 lets later allocations
    // succeed.
    auto* link = static_cast<CQR77SpiLink*>(frameworkAlloc(sizeof(CQR77SpiLink)));
    frameworkTestFailAllocations(1);
    CQR77SpiLink_Init(link);
    frameworkTestFailAllocations(0);
    return link;
}

}  // namespace

class SpiRoadFaults : public SpiRoadFixture {
protected:
    // Several tests call TearDown and SetUp in the middle to start afresh, so all the file's
    // globals go back to their initial values here. The fixture goes down first, while fakeWrite
    // can still find its record.
    void TearDown() override {
        SpiRoadFixture::TearDown();
        std::lock_guard<std::mutex> lock(g_fakeLock);
        g_fakeRecord = nullptr;
        g_fakeReplies.clear();
        g_refuseStatus = false;
        g_refuseControlModeRead = false;
    }

    // Puts the fake in place of hardware 11's write on the link's descriptor.
    void fakeDevice() {
        // The descriptor exists only once the link does, so startApplication() must have run
        // before.
        FileOp* record = Cfd_getFileOp(CAdapter_getItsCfd(OHardware_getAdapter()), CQR77SpiLink_getFd(link()));
        ASSERT_NE(nullptr, record);
        std::lock_guard<std::mutex> lock(g_fakeLock);
        g_fakeRecord = record;
        // Only the write is replaced. The record keeps the callback the link put there, and
        // fakeWrite delivers through it.
        record->write = fakeWrite;
    }
    // Replies are used up in the order queued, one per transfer, so queue them before the clock
    // step that triggers the request.
    void queueReply(const std::vector<std::uint8_t>& bytes) {
        std::lock_guard<std::mutex> lock(g_fakeLock);
        g_fakeReplies.push_back(bytes);
    }
    CQR77SpiSupervision* supervision() const { return CQR77SpiLink_getItsCQR77SpiSupervision(link()); }
};

// --- supervision --------------------------------------------------------------------

TEST_F(SpiRoadFaults, ABoardThatNeverAnswersProperlyIsReportedLostAfterFiveSeconds) {
    // A full-duplex transfer always brings bytes: zeros of an absent board,
    // or garbled frames, must not count as the board being there.
    for (SimDspFault fault : {eSimDspFaultAbsent, eSimDspFaultCheckWord, eSimDspFaultHeader}) {
        SCOPED_TRACE(fault);
        // The framework has already called SetUp once. Each round takes that state down and builds
        // a new one, and the last one is left for the framework's own TearDown.
        TearDown();
        SetUp();
        simDspBoardSetFault(fault);
        // The supervision writes 0 or 1 here. The 7 is neither, so the test can tell an untouched
        // parameter from one written with 0.
        ASSERT_EQ(0, set<std::uint8_t>(kParamSpiConnectionStatus, 7));
        startApplication();
        // Stops one request period short of the timeout, so that the single period added below is
        // the one that reaches it. The request count shows that transfers went on all the while.
        advance(kSpiSupervisionTimeoutMs - kSpiRequestPeriodMs);
        EXPECT_GT(requests(), 400u);
        EXPECT_EQ(7, get8(kParamSpiConnectionStatus)) << "untouched before the timeout";
        EXPECT_EQ(1, CQR77SpiSupervision_isIn(supervision(), eSpiSupervisionStarting));
        EXPECT_EQ(0, reportCount(kErrorConnectionLost, eSpiPlaceSupervision));
        advance(kSpiRequestPeriodMs);
        EXPECT_EQ(1, CQR77SpiSupervision_isIn(supervision(), eSpiSupervisionLost));
        EXPECT_EQ(0, get8(kParamSpiConnectionStatus));
        EXPECT_EQ(1, reportCount(kErrorConnectionLost, eSpiPlaceSupervision, kErrorClassAlarm));
        EXPECT_TRUE(listed(kErrorConnectionLost, eSpiPlaceSupervision));
        // The connected trace stands here too, although no proper reply ever came. The trace alone
        // does not show that a board answered; the connection status does.
        EXPECT_EQ((std::vector<std::uint32_t>{kTraceSpiSupervisionCreated, kTraceSpiSupervisionStarted,
                                              kTraceSpiConnected, kTraceSpiConnectionLost}),
                  traces({0x0D}));
    }
}

TEST_F(SpiRoadFaults, AGapOfFiveSecondsIsReportedOnceAndTheNextGoodReplyRestoresTheConnection) {
    startApplication();
    advance(kSpiRequestPeriodMs);
    EXPECT_EQ(1, CQR77SpiSupervision_isIn(supervision(), eSpiSupervisionConnected));
    EXPECT_EQ(1, get8(kParamSpiConnectionStatus));
    advance(2000);
    EXPECT_EQ(1, CQR77SpiSupervision_isIn(supervision(), eSpiSupervisionConnected)) << "replies keep it connected";

    simDspBoardSetFault(eSimDspFaultAbsent);
    // The time-out counts from the last good reply, not from the start. One period short of it the
    // status is still 1, and two more periods carry it past the limit.
    advance(kSpiSupervisionTimeoutMs - kSpiRequestPeriodMs);
    EXPECT_EQ(1, get8(kParamSpiConnectionStatus));
    advance(2 * kSpiRequestPeriodMs);
    EXPECT_EQ(0, get8(kParamSpiConnectionStatus));
    // Three more seconds without a board must not add a second report, since the supervision is
    // already in its lost state.
    advance(3000);
    EXPECT_EQ(1, reportCount(kErrorConnectionLost, eSpiPlaceSupervision, kErrorClassAlarm)) << "reported once";

    simDspBoardSetFault(eSimDspFaultNone);
    advance(kSpiRequestPeriodMs);
    EXPECT_EQ(1, CQR77SpiSupervision_isIn(supervision(), eSpiSupervisionConnected));
    EXPECT_EQ(1, get8(kParamSpiConnectionStatus));
    EXPECT_EQ(1, reportCount(kErrorConnectionLost, eSpiPlaceSupervision));
    EXPECT_EQ((std::vector<std::uint32_t>{kTraceSpiSupervisionCreated, kTraceSpiSupervisionStarted,
                                          kTraceSpiConnected, kTraceSpiConnectionLost, kTraceSpiConnected}),
              traces({0x0D}));
    // withdrawn: an error reset now clears it (an active 60610 would stay)
    EXPECT_TRUE(listed(kErrorConnectionLost, eSpiPlaceSupervision));
    // The entry stays listed after the connection is back. The reset removes it only because the
    // alarm was withdrawn by then.
    ASSERT_EQ(0, CErrorHandler_resetErrors(eh));
    settle();
    EXPECT_FALSE(listed(kErrorConnectionLost, eSpiPlaceSupervision));
}

// --- replies ------------------------------------------------------------------------

TEST_F(SpiRoadFaults, AGarbledReplyIsFlaggedAtItsPlaceAndNotPassedOn) {
    struct Case {
        const char* what;
        SimDspFault fault;
        std::uint32_t place;
        std::uint8_t checksumError;  // 5122
        std::uint8_t protocolError;  // 5121
        std::uint16_t header;        // 5118
    };
    const Case cases[] = {
        {"wrong check word", eSimDspFaultCheckWord, eSpiPlaceCheckWord, 1, 0, kSpiReplyHeader},
        {"wrong header", eSimDspFaultHeader, eSpiPlaceHeader, 0, 1, kSpiReplyHeader + 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        simDspBoardSetFault(c.fault);
        startApplication();
        // A changed control mode sends a request at once, so settle() is enough and no clock step
        // is needed. The board's answer would carry 0x0100, so the zeros expected below prove that
        // the frame was dropped.
        ASSERT_EQ(0, set<std::uint16_t>(kParamSpiControlMode, 0x0100));
        settle();
        EXPECT_EQ(1, placeCount(c.place, kErrorClassWarning));
        EXPECT_EQ(c.checksumError, get8(kParamSpiChecksumError));
        EXPECT_EQ(c.protocolError, get8(kParamSpiProtocolError));
        // The received header is stored even when the frame is rejected; the wrong one reads back
        // as the right header plus 1.
        EXPECT_EQ(c.header, get16(kParamSpiSlaveHeader));
        EXPECT_EQ(0, get16(kParamSpiStatus)) << "the interlock is closed, but the reply is not believed";
        EXPECT_EQ(0, get16(kParamSpiStatusTotal));
    }
}

TEST_F(SpiRoadFaults, RepliesOfOddLengthOrBothFaultsAreReportedAsTheLinkDefinesThem) {
    startApplication();
    fakeDevice();
    // A 5 is neither of the values the link writes, so it shows below whether a reply with a wrong
    // check word touches this flag.
    ASSERT_EQ(0, set<std::uint8_t>(kParamSpiProtocolError, 5));
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
        std::uint32_t place;
    };
    // The status 0x0100 is not zero on purpose: if one of these replies were passed on, the total
    // status would show it.
    std::vector<std::uint8_t> eleven = reply(kSpiReplyHeader, 0x0100, 1, 2);
    eleven.pop_back();
    std::vector<std::uint8_t> thirteen = reply(kSpiReplyHeader, 0x0100, 1, 2);
    thirteen.push_back(0);
    const Case cases[] = {
        {"11 bytes", eleven, eSpiPlaceReplyLength},
        {"13 bytes", thirteen, eSpiPlaceReplyLength},
        {"wrong check word and header", reply(0x0305, 0x0100, 1, 2, false), eSpiPlaceCheckWord},
    };
    // The application runs on through the rows, so the parameters checked after the loop hold what
    // the last row left. The reports are cleared each time to count per row.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        clearReports();
        queueReply(c.bytes);
        advance(kSpiRequestPeriodMs);
        EXPECT_EQ(1, placeCount(c.place, kErrorClassWarning));
        // The check word is tested before the header. When it is wrong, the header is not judged,
        // even in the row where both are bad.
        EXPECT_EQ(0, placeCount(eSpiPlaceHeader));
        EXPECT_EQ(0, get16(kParamSpiStatusTotal));
    }
    EXPECT_EQ(1, get8(kParamSpiChecksumError));
    EXPECT_EQ(5, get8(kParamSpiProtocolError)) << "left as it is when the check word is wrong";
    EXPECT_EQ(0x0305, get16(kParamSpiSlaveHeader)) << "odd lengths are never stored or checked";
    EXPECT_EQ(0, get8(kParamSpiConnectionStatus)) << "none of them shows a board";
}

TEST_F(SpiRoadFaults, TheTwelfthFailedCheckRaisesTheAlarmWhateverGoodRepliesCameBetween) {
    startApplication();
    fakeDevice();
    for (int n = 1; n <= 24; ++n) {
        SCOPED_TRACE(n);
        // each bad reply differs from the one before, or it would not be checked
        queueReply(reply(kSpiReplyHeader, 0, static_cast<std::uint16_t>(n), 0, false));
        // A good reply follows every fourth bad one. By n = 12 good ones have come after 4 and 8,
        // yet the alarm is raised, so a good reply does not set the count back. The second alarm
        // at n = 24 shows that counting begins again after each alarm.
        if (n % 4 == 0) {
            queueReply(reply(kSpiReplyHeader, 0, static_cast<std::uint16_t>(n), 1));
        }
        // One period takes one queued reply. Every fourth round has queued two and needs the
        // second step, or the replies would pile up and the counts lag behind n.
        advance(kSpiRequestPeriodMs);
        if (n % 4 == 0) {
            advance(kSpiRequestPeriodMs);
        }
        EXPECT_EQ(n >= 24 ? 2 : (n >= 12 ? 1 : 0), placeCount(eSpiPlaceFailedChecks, kErrorClassAlarm));
    }
    EXPECT_EQ(24, placeCount(eSpiPlaceCheckWord));
}

TEST_F(SpiRoadFaults, AnUnchangedReplyIsNeitherCheckedNorWrittenButStillShowsTheBoard) {
    startApplication();
    fakeDevice();
    const std::vector<std::uint8_t> bad = reply(kSpiReplyHeader, 0, 9, 0, false);
    for (int n = 0; n < 5; ++n) {
        queueReply(bad);
    }
    // All five equal frames are fetched, but only the first differs from the reply before it, so
    // the wrong check word is reported once.
    advance(5 * kSpiRequestPeriodMs);
    EXPECT_EQ(1, placeCount(eSpiPlaceCheckWord));
    // an all-zero reply equal to the initial last reply: nothing at all
    clearReports();
    // A new link is needed here, because the old one remembers the bad frame as its last reply and
    // zeros would count as a change.
    TearDown();
    SetUp();
    startApplication();
    fakeDevice();
    queueReply(std::vector<std::uint8_t>(kSpiFrameLength, 0));
    advance(kSpiRequestPeriodMs);
    EXPECT_EQ(0, placeCount(eSpiPlaceCheckWord));
    EXPECT_EQ(0, get16(kParamSpiSlaveChecksum));
    EXPECT_EQ(0, get8(kParamSpiConnectionStatus));
}

TEST_F(SpiRoadFaults, AFailingTransferIsAnAlarmAndWritesNoMasterHeader) {
    // Set before the start, so that the first request already fails and no earlier transfer has
    // filled the master header.
    simDspBoardSetFault(eSimDspFaultTransfer);
    startApplication();
    advance(kSpiRequestPeriodMs);
    EXPECT_EQ(1, placeCount(eSpiPlaceWrite, kErrorClassAlarm));
    EXPECT_EQ(0, get16(kParamSpiMasterHeader));
    EXPECT_EQ(0, get16(kParamSpiMasterChecksum));
    simDspBoardSetFault(eSimDspFaultNone);
    // The failure does not stop the cycle: the next period sends again, and after that transfer
    // the header is written without a new alarm.
    advance(kSpiRequestPeriodMs);
    EXPECT_EQ(1, placeCount(eSpiPlaceWrite));
    EXPECT_EQ(kSpiRequestHeader, get16(kParamSpiMasterHeader));
}

// --- the arbiter's writes -------------------------------------------------------------

TEST_F(SpiRoadFaults, ARefusedStatusWriteIsTriedAgainWithTheNextReply) {
    ASSERT_EQ(0, CParameterManager_addPreWriteObserver(pm, kParamSpiStatus, this, refuseStatusWrite));
    startApplication();
    // Turned on after the start, so that the writes made while starting are not refused.
    g_refuseStatus = true;
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiControlMode, 0x0100));
    settle();
    EXPECT_EQ(0x0100, get16(kParamSpiStatusTotal));
    EXPECT_EQ(0, get16(kParamSpiStatus));
    g_refuseStatus = false;
    // the next reply differs in the logging bits only; 5105's bits are the same
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiLoggingCmd, 0x0008));
    settle();
    EXPECT_EQ(0x0108, get16(kParamSpiStatusTotal));
    EXPECT_EQ(0x0100, get16(kParamSpiStatus)) << "the refused value was never written";
    EXPECT_EQ(0x0008, get16(kParamSpiLoggingCmdCnf));
}

TEST_F(SpiRoadFaults, TheBoardsAlarmIsReportedOncePerRisingEdge) {
    startApplication();
    advance(kSpiRequestPeriodMs);
    simDspBoardSetAlarmCause(1);
    advance(kSpiRequestPeriodMs);
    EXPECT_EQ(0x0001, get16(kParamSpiStatus));
    EXPECT_EQ(1, placeCount(eSpiPlaceBoardAlarm, kErrorClassAlarm));
    EXPECT_TRUE(listed(kErrorSoftwareFault, eSpiPlaceBoardAlarm));
    // other status bits change while the alarm stays: no new report
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiControlMode, 0x0100));
    settle();
    // The control bits 0x0100 and 0x0004 come back in the status beside the alarm bit 0x0001,
    // which makes 0x0105. The value changes, but bit 0 stays set, so there is no rising edge.
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiControlMode, 0x0104));
    settle();
    EXPECT_EQ(0x0105, get16(kParamSpiStatus));
    EXPECT_EQ(1, placeCount(eSpiPlaceBoardAlarm));
    // the error reset clears it only once its cause is gone
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiControlMode, 0x0107));
    settle();
    EXPECT_EQ(0x0105, get16(kParamSpiStatus) & 0x0105);
    simDspBoardSetAlarmCause(0);
    // Takes the two low bits back first. Writing 0x0107 over 0x0107 would change nothing, and the
    // board needs to see the reset requested anew now that the cause is gone.
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiControlMode, 0x0104));
    settle();
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiControlMode, 0x0107));
    settle();
    EXPECT_EQ(0, get16(kParamSpiStatus) & kSpiStatusAlarm);
    EXPECT_EQ(1, placeCount(eSpiPlaceBoardAlarm));
    // the falling edge ended the report: the next alarm is a new rising edge
    simDspBoardSetAlarmCause(1);
    advance(kSpiRequestPeriodMs);
    EXPECT_EQ(2, placeCount(eSpiPlaceBoardAlarm, kErrorClassAlarm));
}

// --- creation -------------------------------------------------------------------------

TEST_F(SpiRoadFaults, AFailedCreationIsReportedAtItsPlaceAndAnnouncedAsStatusTwo) {
    struct Case {
        const char* what;
        QR77ArbiterCreator arbiter;
        QR77SpiLinkCreator link;
        std::uint32_t place;
    };
    // A null creator leaves the application's own one in place, so each row makes exactly one
    // creation fail.
    const Case cases[] = {{"arbiter", noArbiter, nullptr, eSpiPlaceCreateArbiter},
                          {"link", nullptr, noLink, eSpiPlaceCreateLink}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        TearDown();
        SetUp();
        // Goes between SetUp and the start, because the arbiter and the link are created when the
        // application starts.
        CQR77SpiApplication_setCreators(c.arbiter, c.link);
        startApplication();
        EXPECT_EQ(1, placeCount(c.place, kErrorClassAlarm));
        EXPECT_EQ(std::vector<std::uint8_t>{kSpiStatusFailed}, observed());
        EXPECT_EQ(1, CQR77SpiApplication_isIn(app, eSpiApplStarting));
        EXPECT_EQ(0, get8(kParamApplicationStatusSpi));
        EXPECT_EQ(nullptr, link());
        // In the first row there is no arbiter at all. In the second it was created before the
        // link failed, and it must not have been started.
        if (arbiter() != nullptr) {
            EXPECT_EQ(0, CQR77ControlModeArbiter_isReady(arbiter())) << "the arbiter is never started";
        }
        advance(kSpiRequestPeriodMs);
        EXPECT_EQ(0u, requests());
    }
}

TEST_F(SpiRoadFaults, ALinkWithoutSupervisionIsAnAlarmAndWorksOn) {
    CQR77SpiApplication_setCreators(nullptr, linkWithoutSupervision);
    startApplication();
    EXPECT_EQ(1, placeCount(eSpiPlaceCreateSupervision, kErrorClassAlarm));
    EXPECT_EQ(kSpiStatusFailed, link()->status);
    EXPECT_EQ(nullptr, supervision());
    EXPECT_EQ(1, CQR77SpiApplication_isIn(app, eSpiApplReady)) << "either status makes it ready";
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiControlMode, 0x0100));
    settle();
    EXPECT_EQ(0x0100, get16(kParamSpiStatus));
    // Replies arrive and the status is passed on, but without a supervision nothing sets the
    // connection status to 1.
    EXPECT_EQ(0, get8(kParamSpiConnectionStatus));
}

TEST_F(SpiRoadFaults, AnInitialReadFailureGivesStatusTwoYetTheApplicationBecomesReady) {
    ASSERT_EQ(0, CParameterManager_addPreReadObserver(pm, kParamSpiControlMode, this, refuseControlModeRead));
    // The refusal covers the start alone and is lifted right after it, so only the arbiter's
    // initial read fails.
    g_refuseControlModeRead = true;
    startApplication();
    g_refuseControlModeRead = false;
    EXPECT_EQ(kSpiStatusFailed, arbiter()->status);
    EXPECT_EQ(1, CQR77SpiApplication_isIn(app, eSpiApplReady));
    // The observer hears the application's own status, which is ready, while the failure remains
    // visible in the arbiter's status.
    EXPECT_EQ(std::vector<std::uint8_t>{kSpiStatusReady}, observed());
    EXPECT_EQ(1, get8(kParamApplicationStatusSpi));
    advance(kSpiRequestPeriodMs);
    EXPECT_EQ(1u, requests()) << "it works with the values it has";
}

TEST_F(SpiRoadFaults, ARegistrationWithoutFunctionOrContextIsRefusedAndReported) {
    startApplication();
    clearReports();
    // The three calls lack the context, the function and both. Each is refused with -1 and leaves
    // its own warning, hence the three counted below.
    EXPECT_EQ(-1, CQR77SpiApplication_registerCallback(app, nullptr, observe));
    EXPECT_EQ(-1, CQR77SpiLink_registerCallback(link(), this, nullptr));
    EXPECT_EQ(-1, CQR77ControlModeArbiter_registerCallback(arbiter(), nullptr, nullptr));
    settle();
    EXPECT_EQ(3, placeCount(eSpiPlaceRegisterCallback, kErrorClassWarning));
    // Called by hand, as the parameter catalog would, for an observer the arbiter does not know.
    // The answer is still 0, so only the warning at its own place shows it.
    EXPECT_EQ(0, CQR77ControlModeArbiter_callback_ParameterCatalog(arbiter(), kParamSpiStatus, 1, nullptr, 7, 0));
    settle();
    EXPECT_EQ(1, placeCount(eSpiPlaceUnknownObserver, kErrorClassWarning));
}
