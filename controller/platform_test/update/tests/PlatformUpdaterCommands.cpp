// The update manager's commands in every state it rests in: what each
// command does there (the update state mirrored in parameter 22, the error
// reports and event-history entries in their order), the start-up result,
// the wait for a secured system and the abort flag.

#include "PlatformUpdaterFixture.h"
#include "base/ErrorNumbers.h"
#include "base/ModelEvents.h"
#include "interfaces/CAccessCodeCalculator.h"

namespace {

using PlatformUpdaterCommands = PlatformUpdaterTest;
using CommandRecords = std::vector<PlatformUpdaterRecord>;

// Once set as the calculator's update hook, this answer of 1 makes a request stop in
// waitForSystemSecured instead of going straight on to waitForUpdateSource.
int platformSecureHook(void* /*context*/) { return 1; }
// A nonzero answer is a refusal: the request then fails and the manager stays idle.
int platformRefusingSafeState() { return 1; }

// The states the manager rests in, and how a test brings it there.
enum PlatformRestState { kRestIdle, kRestSecured, kRestSource, kRestTransfer, kRestReady, kRestFinished };

// What one command must bring about in a given state: the state after it and the exact records in
// their order.
struct PlatformCommandCase {
    std::uint8_t command;
    std::uint8_t stateAfter;
    CommandRecords records;
};

// One resting state with the commands that act in it. The updateState value serves twice: it
// proves that the set-up arrived there, and it is the expected result for each command without an
// entry.
struct PlatformStateRow {
    PlatformRestState state;
    const char* name;
    std::uint8_t updateState;
    std::vector<PlatformCommandCase> effects;  // every other command: no effect
};

// Crosses six resting states with twelve command values, 72 rounds in all, each on a freshly
// started manager so that no round inherits state or records from another.
TEST_F(PlatformUpdaterCommands, EveryCommandInEveryStateHasItsEffectOrNone) {
    // An abort gives this pair in the secured, ready and finished states. While waiting for the
    // transfer it logs a failed fetch instead, and while waiting for a source it leaves no record
    // and no change of state.
    const CommandRecords aborted = {platformAlarm(kErrorUpdateAborted), platformLog(eUpdateEventCheckFailed)};
    const std::vector<PlatformStateRow> rows = {
        {kRestIdle, "idle", ePlatformStateIdle,
         {{ePlatformCommandRequest, ePlatformStateWaitForUpdateSource, {}},
          {ePlatformCommandAbort, ePlatformStateIdle, {}}}},
        {kRestSecured, "waitForSystemSecured", ePlatformStateWaitForSystemSecured,
         {{ePlatformCommandAbort, ePlatformStateIdle, aborted}}},
        {kRestSource, "waitForUpdateSource", ePlatformStateWaitForUpdateSource,
         {{ePlatformCommandServiceInterface, ePlatformStateWaitForServiceTransfer,
           {platformLog(eUpdateEventSourceTaken, eArchiveSourceServiceInterface)}},
          // the stick holds no archive: the copy fails
          {ePlatformCommandUsbStick, ePlatformStateIdle,
           {platformLog(eUpdateEventSourceTaken, eArchiveSourceUsbStick), platformAlarm(kErrorUpdateFetchFailed),
            platformLog(eUpdateEventFetchFailed)}},
          // the recorded tftp answers 0 but brings nothing: unpacking fails
          {ePlatformCommandTftp, ePlatformStateIdle,
           {platformLog(eUpdateEventSourceTaken, eArchiveSourceTftp), platformLog(eUpdateEventArchiveInPlace),
            platformAlarm(kErrorUpdateUnpackFailed)}},
          {ePlatformCommandAbort, ePlatformStateWaitForUpdateSource, {}}}},
        {kRestTransfer, "waitForServiceTransfer", ePlatformStateWaitForServiceTransfer,
         {{ePlatformCommandFileReceived, ePlatformStateIdle,
           {platformLog(eUpdateEventArchiveInPlace), platformAlarm(kErrorUpdateUnpackFailed)}},
          {ePlatformCommandAbort, ePlatformStateIdle,
           {platformAlarm(kErrorUpdateAborted), platformLog(eUpdateEventFetchFailed)}}}},
        {kRestReady, "readyToUpdate", ePlatformStateReadyToUpdate,
         {{ePlatformCommandStart, ePlatformStateUpdateFinished,
           {platformLog(eUpdateEventNetworkRestart), platformLog(eUpdateEventRunStarts),
            platformLog(eUpdateEventRunEnded), platformAlarm(kErrorUpdateRunEnded)}},
          {ePlatformCommandAbort, ePlatformStateIdle, aborted}}},
        {kRestFinished, "updateFinished", ePlatformStateUpdateFinished,
         {{ePlatformCommandAbort, ePlatformStateIdle, aborted}}},
    };
    // Values that no row lists are written too, up to 255, the top of the 8-bit range, since an
    // unlisted value must change nothing in any state.
    const std::uint8_t commands[] = {0, 1, 2, 3, 4, 5, 6, 7, 8, 100, 254, 255};
    for (const PlatformStateRow& row : rows) {
        for (std::uint8_t written : commands) {
            SCOPED_TRACE(std::string(row.name) + ", command " + std::to_string(written));
            startManager();
            CAccessCodeCalculator* calculator = nullptr;
            // The hook has to be linked before the request below, because it is the request that
            // either waits for the secured system or passes on to the source.
            if (row.state == kRestSecured) {
                calculator = CAccessCodeCalculator_Create();
                ASSERT_EQ(0, CAccessCodeCalculator_setUpdateHook(calculator, this, platformSecureHook));
                me_->itsCAccessCodeCalculator = calculator;
            }
            // Every state but idle is reached through a request; the steps after it then lead
            // further, as far as the row needs.
            if (row.state != kRestIdle) {
                ASSERT_EQ(0, command(ePlatformCommandRequest));
            }
            if (row.state == kRestTransfer) {
                ASSERT_EQ(0, command(ePlatformCommandServiceInterface));
            }
            // serviceArchive is called here after a request, while other tests call it on an idle
            // manager; both ways must end in readyToUpdate.
            if (row.state == kRestReady || row.state == kRestFinished) {
                serviceArchive([] { goodArchive("./UpdateFiles/System.tar.bz2"); });
            }
            if (row.state == kRestFinished) {
                ASSERT_EQ(0, command(ePlatformCommandStart));
            }
            // Stops the test if the set-up missed its state, as the results below would then be
            // credited to the wrong row.
            ASSERT_EQ(row.updateState, updateState());
            // Drops the records of the way here, so that the comparison below sees only what the
            // written command caused.
            takeRecords();

            // Stays null when the row has no entry for the command, which below means the same
            // state and an empty record list.
            const PlatformCommandCase* effect = nullptr;
            for (const PlatformCommandCase& c : row.effects) {
                if (c.command == written) {
                    effect = &c;
                }
            }
            // The return value is left unchecked here; the effect is judged by the state and the
            // records alone.
            command(written);
            EXPECT_EQ(effect != nullptr ? effect->stateAfter : row.updateState, updateState());
            EXPECT_EQ(effect != nullptr ? effect->records : CommandRecords{}, takeRecords());
            EXPECT_EQ(updateState(), me_->updateState) << "parameter 22 mirrors the state";
            // The manager holds a pointer to the calculator in the secured row, so it is stopped
            // before the calculator is destroyed.
            stopManager();
            CAccessCodeCalculator_Destroy(calculator);
        }
    }
}

// The manager reports the result of the last start from an environment variable. Values 1 and 2
// warn of a failed start; an unset or empty variable, 3 and x warn of an unknown result. The text
// "0 and more" passes like a plain 0, so what follows the 0 does not count.
TEST_F(PlatformUpdaterCommands, TheManagerStartsIdleAndReportsTheLastStartsResult) {
    const struct {
        const char* value;  // null: unset
        CommandRecords records;
    } cases[] = {
        {"0", {}},
        {"0 and more", {}},
        {"1", {PlatformUpdaterRecord{'E', kErrorStartupResultFailed, kErrorClassWarning, 0, 0}}},
        {"2", {PlatformUpdaterRecord{'E', kErrorStartupResultFailed, kErrorClassWarning, 0, 0}}},
        {nullptr, {PlatformUpdaterRecord{'E', kErrorStartupResultUnknown, kErrorClassWarning, 0, 0}}},
        {"", {PlatformUpdaterRecord{'E', kErrorStartupResultUnknown, kErrorClassWarning, 0, 0}}},
        {"3", {PlatformUpdaterRecord{'E', kErrorStartupResultUnknown, kErrorClassWarning, 0, 0}}},
        {"x", {PlatformUpdaterRecord{'E', kErrorStartupResultUnknown, kErrorClassWarning, 0, 0}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.value == nullptr ? "unset" : c.value);
        // The variable is set or removed before startManager, since the report is expected among
        // the records right after the start.
        if (c.value == nullptr) {
            unsetenv("KM09STARTUPRESULT");
        } else {
            // The last argument, 1, lets setenv replace the value that the previous case left
            // behind.
            setenv("KM09STARTUPRESULT", c.value, 1);
        }
        startManager();
        EXPECT_EQ(c.records, takeRecords());
        EXPECT_EQ(ePlatformStateIdle, updateState());
        // The platform state is tracked apart from the update state, and both must be idle after a
        // start, whatever the start-up result was.
        EXPECT_EQ(ePlatformUpdaterIdle, CGenericSoftwareUpdater_getPlatformState(me_));
        EXPECT_EQ(kUpdateHeaderFlagsPreset, me_->updateInformationFlags);
        EXPECT_EQ(nullptr, me_->itsCCANopenNetworkManager) << "until the system links it";
        stopManager();
    }
}

// Walks the securing wait through both of its ends on one manager: first the time-out, to the
// millisecond, then the event that reports the system as secured.
TEST_F(PlatformUpdaterCommands, ASecuringHookMakesTheRequestWaitAndTheWaitEndsAfterTenSeconds) {
    // The test clock is switched on before the manager starts, so the wait passes only as far as
    // the test advances it.
    frameworkUseTestClock(1);
    startManager();
    CAccessCodeCalculator* calculator = CAccessCodeCalculator_Create();
    ASSERT_EQ(0, CAccessCodeCalculator_setUpdateHook(calculator, this, platformSecureHook));
    me_->itsCAccessCodeCalculator = calculator;
    // A leftover file that shows when the update folder is cleared: it must outlive the timed-out
    // request and be gone once the manager waits for a source.
    writeBoardFile("./UpdateFiles/old.bin", "x");

    ASSERT_EQ(0, command(ePlatformCommandRequest));
    EXPECT_EQ(ePlatformStateWaitForSystemSecured, updateState());
    EXPECT_EQ(CommandRecords{platformLog(eUpdateEventSafeStateRequested)}, takeRecords());
    // One millisecond short of the limit the manager must still be waiting; the single step
    // further down ends the wait, which pins the limit exactly.
    frameworkTestClockAdvance(kSystemSecuredWaitMs - 1);
    settle();
    EXPECT_EQ(ePlatformStateWaitForSystemSecured, updateState());
    frameworkTestClockAdvance(1);
    settle();
    EXPECT_EQ(ePlatformStateIdle, updateState());
    // A time-out leaves the same two records as an abort in this state, so the records alone do
    // not tell them apart.
    EXPECT_EQ((CommandRecords{platformAlarm(kErrorUpdateAborted), platformLog(eUpdateEventCheckFailed)}), takeRecords());
    EXPECT_TRUE(boardFileExists("./UpdateFiles/old.bin")) << "no source was chosen";

    // secured in time: on to the source, the old files gone, no late time-out
    ASSERT_EQ(0, command(ePlatformCommandRequest));
    takeRecords();
    // The event is queued directly, standing in for the hook's side reporting that the system is
    // secured; a return of 1 means it was accepted.
    ASSERT_EQ(1, CGenericSoftwareUpdater_queuePlatformEvent(me_, evUpdateSystemSecured_id));
    settle();
    EXPECT_EQ(ePlatformStateWaitForUpdateSource, updateState());
    EXPECT_FALSE(boardFileExists("./UpdateFiles/old.bin"));
    // Twice the limit passes after the wait has ended, so a timer left running would fire here and
    // throw the manager back to idle.
    frameworkTestClockAdvance(2 * kSystemSecuredWaitMs);
    settle();
    EXPECT_EQ(ePlatformStateWaitForUpdateSource, updateState());
    EXPECT_EQ(CommandRecords{}, takeRecords());
    stopManager();
    // The real clock returns only after the manager has stopped, so no manager runs across the
    // change.
    frameworkUseTestClock(0);
    CAccessCodeCalculator_Destroy(calculator);
}

// The callback answers the request at once, so the refusal reaches the writer as a nonzero result,
// the state stays idle and a single log entry records it, with no alarm.
TEST_F(PlatformUpdaterCommands, ARefusingSafeStateCallbackRefusesTheRequest) {
    const PlatformUpdaterLinks links = {platformRefusingSafeState};
    // The links are set before the start, so the manager has the callback when the request
    // arrives.
    CGenericSoftwareUpdater_setPlatformLinks(&links);
    startManager();
    EXPECT_NE(0, command(ePlatformCommandRequest)) << "the write is refused";
    EXPECT_EQ(ePlatformStateIdle, updateState());
    EXPECT_EQ(CommandRecords{platformLog(eUpdateEventSafeStateRefused)}, takeRecords());
}

// Follows the abort flag through three commands: an abort in idle sets it to 1, the next request
// clears it to 0, and an abort while waiting for the source sets it again without leaving that
// state. Without the clearing, a stale abort would count against the new attempt.
TEST_F(PlatformUpdaterCommands, AnAbortBeforeTheAttemptIsNoneOfIt) {
    startManager();
    ASSERT_EQ(0, command(ePlatformCommandAbort));
    EXPECT_EQ(1, me_->abortRequested.load()) << "idle takes no abort; the flag stays";
    ASSERT_EQ(0, command(ePlatformCommandRequest));
    EXPECT_EQ(0, me_->abortRequested.load()) << "a new attempt begins without it";
    ASSERT_EQ(0, command(ePlatformCommandAbort));
    EXPECT_EQ(1, me_->abortRequested.load());
    EXPECT_EQ(ePlatformStateWaitForUpdateSource, updateState());
    EXPECT_EQ(CommandRecords{}, takeRecords());
}

// Takes a good archive through the whole run and checks what the run leaves in the parameters,
// which the table of commands does not look at.
TEST_F(PlatformUpdaterCommands, TheStartCommandRunsToFinishedAndSetsTheDefinitionsIntegrationLevel) {
    startManager();
    // No network manager is linked in this test, and the start command must still reach
    // updateFinished.
    EXPECT_EQ(0, me_->networkManagerLinked);
    serviceArchive([] { goodArchive("./UpdateFiles/System.tar.bz2"); });
    ASSERT_EQ(ePlatformStateReadyToUpdate, updateState());
    ASSERT_EQ(0, command(ePlatformCommandStart));
    EXPECT_EQ(ePlatformStateUpdateFinished, updateState());
    std::uint32_t level = 0;
    // Reads sub-index 1 through the parameter manager and not from the updater's own fields, so it
    // proves that the level was really written there.
    ASSERT_EQ(0, CParameterManager_getValue(parameters_, kParamIntegrationLevel, 1, &level, sizeof level));
    EXPECT_EQ(3u, level) << "the definition's integration level";
    // After the run the parameter reads 3 while this field holds 1, so the level from the
    // definition must not overwrite it.
    EXPECT_EQ(1u, me_->previousIntegrationLevel);
}

}  // namespace
