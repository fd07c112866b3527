// The Profibus output data handler on the user-space CAN line with the
// simulated DSP nodes: an error reset downloads every item of every channel
// block by block, as the nodes' SDO log shows; a refused write fails the
// step, which is repeated from its first channel; the events of the DP
// application follow the handler's chart; and a module count the table
// cannot serve stands as one alarm until 5112 changes.

#include "ProfibusDataHandlersFixture.h"

#include <algorithm>
#include <mutex>

namespace {

std::mutex gMdfSeenLock;
std::vector<int> gMdfSeen;

int mdfDownloadRecordStatus(void*, std::uint16_t, std::uint8_t, void* value, AccessLevel, std::uint8_t) {
    std::lock_guard<std::mutex> guard(gMdfSeenLock);
    gMdfSeen.push_back(*static_cast<std::uint8_t*>(value));
    return 0;
}

std::vector<int> mdfDownloadSeen() {
    std::lock_guard<std::mutex> guard(gMdfSeenLock);
    return gMdfSeen;
}

std::vector<std::uint32_t> mdfDownloadCodes(const std::vector<std::array<std::uint32_t, 3>>& traces) {
    std::vector<std::uint32_t> codes;
    for (const auto& t : traces) {
        codes.push_back(t[0]);
    }
    return codes;
}

class ProfibusMdfDownload : public ProfibusDataHandlersFixture {
protected:
    void SetUp() override {
        std::lock_guard<std::mutex> guard(gMdfSeenLock);
        gMdfSeen.clear();
    }
    std::vector<std::string> aiChannels(int first, int last) {
        std::vector<std::string> all;
        for (int channel = first; channel <= last; ++channel) {
            for (const std::string& item : expectedAi(channel)) {
                all.push_back(item);
            }
        }
        return all;
    }
    static std::vector<std::string> from(const std::vector<std::string>& writes, std::size_t first) {
        return first >= writes.size() ? std::vector<std::string>{}
                                      : std::vector<std::string>(writes.begin() + static_cast<long>(first), writes.end());
    }
};

TEST_F(ProfibusMdfDownload, ErrorResetDownloadsEveryChannelBlockByBlock) {
    constexpr int kModules = 1;
    ASSERT_NO_FATAL_FAILURE(startLine(kModules));
    ASSERT_EQ(0, CParameterManager_addPostWriteObserver(pm, kParamPbMdfStatus, &gMdfSeen, mdfDownloadRecordStatus));
    setU8(kParamApplStatusSystemCan, kApplStatusReady);
    ASSERT_NO_FATAL_FAILURE(startOutputHandler());
    clearReports();
    EXPECT_EQ(1, CQR77ProfibusOutputHandler_isIn(output, ePbOutputInitial));

    ASSERT_NO_FATAL_FAILURE(errorReset());
    EXPECT_EQ(kPbMdfRunning, getU8(kParamPbMdfStatus));
    EXPECT_EQ(1, CQR77ProfibusOutputHandler_isIn(output, ePbOutputDownloadAi)) << "the guard holds on entry";
    ASSERT_NO_FATAL_FAILURE(elapse(kPbOutputStepDelayMs - 1));
    EXPECT_TRUE(loggedWrites().empty()) << "a step starts 500 ms after its state is entered";
    ASSERT_NO_FATAL_FAILURE(elapse(1));
    // (the slave logs a write after its answer: the log may lag the step)
    EXPECT_FALSE(waitLoggedWrites(1).empty());
    ASSERT_NO_FATAL_FAILURE(downloadUntilIdle());

    EXPECT_EQ(kPbMdfDone, getU8(kParamPbMdfStatus));
    const auto steps = expectedSteps(kModules);
    const int tries = triesBeforeEachStep(waitLogEndsWith(steps.back().back()), steps);
    ASSERT_GE(tries, 0) << "every item of every channel in order, each step whole";
    EXPECT_EQ(tries, countReports(kErrorSoftwareFault, ePbPlaceDownloadStep)) << "a failed try only after a lost transfer";
    std::vector<int> seen{kPbMdfRunning};
    seen.insert(seen.end(), static_cast<std::size_t>(tries), kPbMdfStepFailed);
    seen.push_back(kPbMdfDone);
    EXPECT_EQ(seen, mdfDownloadSeen());
    std::vector<std::uint32_t> codes = mdfDownloadCodes(traces(kTracePbOutputCreated >> 24));
    codes.erase(std::unique(codes.begin(), codes.end()), codes.end());  // a repeated step enters its state again
    EXPECT_EQ((std::vector<std::uint32_t>{kTracePbOutputCreated, kTracePbOutputInitial, kTracePbOutputDownloadAi,
                                          kTracePbOutputDownloadAo, kTracePbOutputDownloadDio, kTracePbOutputIdle}),
              codes);
    if (tries == 0) {
        EXPECT_FALSE(listed(kErrorSoftwareFault, ePbPlaceDownloadStep));
    }
    CParameterManager_removePostWriteObserver(pm, kParamPbMdfStatus, &gMdfSeen, mdfDownloadRecordStatus);
}

TEST_F(ProfibusMdfDownload, RefusedWriteFailsTheStepWhichRepeatsFromItsFirstChannel) {
    ASSERT_NO_FATAL_FAILURE(startLine(1, false));
    // AI channel 2: its FLAG item lies on the master DSP
    constexpr int kChannel = 2;
    constexpr std::size_t kItemsBeforeFlag = 8;
    const std::uint16_t flagIndex = CQR77ProcessDataTable_getAnalogInputIndexes(table, kChannel).flagIndex;
    const pdfixture::NodeObject flag = objectOf(flagIndex);
    ASSERT_EQ(kMasterDspNode, flag.node);
    ASSERT_NO_FATAL_FAILURE(setReadOnly(flag.node, flag.object, flag.subindex, true));
    ASSERT_NO_FATAL_FAILURE(startSlaves(1));
    setU8(kParamApplStatusSystemCan, kApplStatusReady);
    ASSERT_NO_FATAL_FAILURE(startOutputHandler());
    clearReports();

    ASSERT_NO_FATAL_FAILURE(errorReset());
    ASSERT_NO_FATAL_FAILURE(elapse(kPbOutputStepDelayMs));
    EXPECT_EQ(1, CQR77ProfibusOutputHandler_isIn(output, ePbOutputDownloadAi));
    EXPECT_EQ(kPbMdfStepFailed, getU8(kParamPbMdfStatus));
    EXPECT_TRUE(listed(kErrorSoftwareFault, ePbPlaceDownloadStep));
    EXPECT_EQ(1, countReports(kErrorSoftwareFault, 4)) << "the aborted transfer, once";
    std::vector<std::string> firstTry = aiChannels(0, kChannel - 1);
    const std::vector<std::string> channel = expectedAi(kChannel);
    firstTry.insert(firstTry.end(), channel.begin(), channel.begin() + kItemsBeforeFlag);
    firstTry.push_back(std::to_string(flag.node) + " " + pdfixture::objectName(flag.object, flag.subindex) + " abort");
    EXPECT_EQ(firstTry, waitLoggedWrites(firstTry.size())) << "nothing after the refused item";

    stopSlaves();
    ASSERT_NO_FATAL_FAILURE(setReadOnly(flag.node, flag.object, flag.subindex, false));
    ASSERT_NO_FATAL_FAILURE(startSlaves(1));
    clearReports();
    ASSERT_NO_FATAL_FAILURE(elapse(kPbOutputStepDelayMs - 1));
    EXPECT_EQ(firstTry.size(), loggedWrites().size()) << "the repeat waits its 500 ms";
    ASSERT_NO_FATAL_FAILURE(elapse(1));
    // a transfer lost on a busy host fails the repeat once more: it is tried
    // again 500 ms later (the count of tries is checked below)
    for (int period = 0; period < 20 && CQR77ProfibusOutputHandler_isIn(output, ePbOutputDownloadAo) != 1; ++period) {
        ASSERT_NO_FATAL_FAILURE(elapse(kPbOutputStepDelayMs));
    }
    EXPECT_EQ(1, CQR77ProfibusOutputHandler_isIn(output, ePbOutputDownloadAo));
    const std::vector<std::string> repeat = aiChannels(0, 32);
    const int tries = triesBeforeEachStep(from(waitLogEndsWith(repeat.back()), firstTry.size()), {repeat});
    EXPECT_GE(tries, 0) << "the repeat starts again at channel 0";
    EXPECT_EQ(tries, countReports(kErrorSoftwareFault, ePbPlaceDownloadStep));
    resetErrors();
    EXPECT_FALSE(listed(kErrorSoftwareFault, ePbPlaceDownloadStep)) << "withdrawn once it passes";
    ASSERT_NO_FATAL_FAILURE(elapse(kPbOutputStepDelayMs));
    EXPECT_EQ(1, CQR77ProfibusOutputHandler_isIn(output, ePbOutputDownloadDio));
    EXPECT_FALSE(listed(kErrorSoftwareFault, ePbPlaceDownloadStep));
}

TEST_F(ProfibusMdfDownload, EventsOfTheDpApplicationFollowTheChart) {
    ASSERT_NO_FATAL_FAILURE(startLine(1));
    ASSERT_NO_FATAL_FAILURE(startOutputHandler());

    // before any download: no correction factor
    ASSERT_NO_FATAL_FAILURE(outputWritten(0));
    EXPECT_EQ(1, CQR77ProfibusOutputHandler_isIn(output, ePbOutputInitial));
    // the system-CAN application not ready: the handler waits, trying every 500 ms
    ASSERT_NO_FATAL_FAILURE(errorReset());
    EXPECT_EQ(kPbMdfRunning, getU8(kParamPbMdfStatus));
    for (int tries = 0; tries < 4; ++tries) {
        ASSERT_NO_FATAL_FAILURE(elapse(kPbOutputStepDelayMs));
        EXPECT_EQ(1, CQR77ProfibusOutputHandler_isIn(output, ePbOutputWaitSystemCan));
    }
    setU8(kParamApplStatusSystemCan, 2);
    ASSERT_NO_FATAL_FAILURE(elapse(kPbOutputStepDelayMs));
    EXPECT_EQ(1, CQR77ProfibusOutputHandler_isIn(output, ePbOutputWaitSystemCan)) << "5129 other than 1";
    // events while waiting are ignored
    ASSERT_NO_FATAL_FAILURE(errorReset());
    ASSERT_NO_FATAL_FAILURE(outputWritten(1));
    EXPECT_EQ(1, CQR77ProfibusOutputHandler_isIn(output, ePbOutputWaitSystemCan));
    EXPECT_TRUE(loggedWrites().empty());
    setU8(kParamApplStatusSystemCan, kApplStatusReady);
    ASSERT_NO_FATAL_FAILURE(elapse(kPbOutputStepDelayMs));
    EXPECT_EQ(1, CQR77ProfibusOutputHandler_isIn(output, ePbOutputDownloadAi));
    // ... and so are they during the download
    ASSERT_NO_FATAL_FAILURE(errorReset());
    ASSERT_NO_FATAL_FAILURE(outputWritten(1));
    EXPECT_EQ(1, CQR77ProfibusOutputHandler_isIn(output, ePbOutputDownloadAi));
    EXPECT_TRUE(loggedWrites().empty());
    ASSERT_NO_FATAL_FAILURE(downloadUntilIdle());
    ASSERT_EQ(kPbMdfDone, getU8(kParamPbMdfStatus));
    const auto steps = expectedSteps(1);
    const std::vector<std::string> downloadedWrites = waitLogEndsWith(steps.back().back());
    ASSERT_GE(triesBeforeEachStep(downloadedWrites, steps), 0);
    const std::size_t downloaded = downloadedWrites.size();

    // an error reset in Idle outside system state 3: Idle again, nothing written
    const std::size_t idleTraces = traces(kTracePbOutputCreated >> 24).size();
    ASSERT_NO_FATAL_FAILURE(errorReset());
    EXPECT_EQ(1, CQR77ProfibusOutputHandler_isIn(output, ePbOutputIdle));
    EXPECT_EQ(kPbMdfDone, getU8(kParamPbMdfStatus));
    const auto logged = traces(kTracePbOutputCreated >> 24);
    ASSERT_EQ(idleTraces + 1, logged.size());
    EXPECT_EQ(kTracePbOutputIdle, logged.back()[0]);
    // a correction factor after the completed download: that item alone
    CQR77ProcessDataTable_setAnalogOutputCorrectionFactor(table, 1, 1234);
    ASSERT_NO_FATAL_FAILURE(outputWritten(1));
    const std::uint16_t factorIndex = CQR77ProcessDataTable_getAnalogOutputIndexes(table, 1).correctionFactorIndex;
    EXPECT_EQ(std::vector<std::string>{expected(factorIndex, 1234)}, from(waitLoggedWrites(downloaded + 1), downloaded));
    EXPECT_EQ(1, CQR77ProfibusOutputHandler_isIn(output, ePbOutputIdle));
    // in system state 3 an error reset downloads again
    setU8(kParamSystemStatus, kSystemStateReady);
    ASSERT_NO_FATAL_FAILURE(errorReset());
    EXPECT_EQ(kPbMdfRunning, getU8(kParamPbMdfStatus));
    EXPECT_EQ(1, CQR77ProfibusOutputHandler_isIn(output, ePbOutputDownloadAi));
}

TEST_F(ProfibusMdfDownload, UnservedModuleCountStandsAsOneAlarmUntil5112Changes) {
    ASSERT_NO_FATAL_FAILURE(startLine(1));
    ASSERT_NO_FATAL_FAILURE(setU8(kParamNrOf12kWModules, 0));  // read by the handler at its creation
    ASSERT_NO_FATAL_FAILURE(setU8(kParamApplStatusSystemCan, kApplStatusReady));
    ASSERT_NO_FATAL_FAILURE(startOutputHandler());
    ASSERT_EQ(0, output->moduleCount);
    clearReports();

    ASSERT_NO_FATAL_FAILURE(errorReset());
    ASSERT_NO_FATAL_FAILURE(elapse(kPbOutputStepDelayMs));
    // a transfer lost on a busy host cuts a try of the block short; such a
    // try is repeated 500 ms later, until the block is written whole
    for (int period = 0; period < 20 && !listed(kErrorModuleCount, 0); ++period) {
        ASSERT_NO_FATAL_FAILURE(elapse(kPbOutputStepDelayMs));
    }
    const std::vector<std::string> systemBlock = aiChannels(0, 13);
    const std::vector<std::string> halted = waitLogEndsWith(systemBlock.back());
    EXPECT_GE(triesBeforeEachStep(halted, {systemBlock}), 0) << "the system block whole, after any tries cut short";
    EXPECT_EQ(kPbMdfStepFailed, getU8(kParamPbMdfStatus));
    EXPECT_TRUE(listed(kErrorModuleCount, 0));
    EXPECT_TRUE(listed(kErrorSoftwareFault, ePbPlaceDownloadStep));
    for (int period = 0; period < 10; ++period) {
        ASSERT_NO_FATAL_FAILURE(elapse(kPbOutputStepDelayMs));
    }
    EXPECT_EQ(halted.size(), loggedWrites().size()) << "no retry loop rewriting the system block";
    EXPECT_EQ(1, countReports(kErrorModuleCount, 0));
    EXPECT_EQ(1, CQR77ProfibusOutputHandler_isIn(output, ePbOutputDownloadAi));

    // Another count lifts the halt: the step is repeated every 500 ms again
    // (here against silent nodes, so that each try fails at its first item).
    stopSlaves();
    setU8(kParamNrOf12kWModules, 1);
    ASSERT_NO_FATAL_FAILURE(outputIdle());
    clearReports();
    resetErrors();
    EXPECT_FALSE(listed(kErrorModuleCount, 0)) << "cleared by the reset, not reported again";
    for (int period = 0; period < 2; ++period) {
        ASSERT_NO_FATAL_FAILURE(elapse(kPbOutputStepDelayMs));
    }
    EXPECT_EQ(2, countReports(kErrorSoftwareFault, ePbPlaceDownloadStep)) << "one failed try per 500 ms";
    EXPECT_EQ(0, countReports(kErrorModuleCount));
    EXPECT_EQ(1, CQR77ProfibusOutputHandler_isIn(output, ePbOutputDownloadAi));
}

}  // namespace
