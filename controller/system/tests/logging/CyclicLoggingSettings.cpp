// The logging manager keeps the cyclic parameter history in step with the
// logging settings parameters 560 to 565: settings written before the first
// activation of kind 4 are loaded then, later ones take effect at once; a
// configured part changes only by clearing it, which clears its partners and
// takes the entry out of the logging. A writer may only make a member of a
// parameter it may read, and never of a secret one.
#include "system/logging/CCircularBuffer.h"
#include "system/logging/CCyclicParameterHistory.h"
#include "system/logging/HistoryDefs.h"
#include "LoggingManagerTestSupport.h"
#include "testsupport/StdoutCapture.h"

using namespace logging_test;

namespace {

constexpr AccessLevel kSession = 1;       // the lowest interface session
constexpr AccessLevel kServiceLevel = 5;  // the highest interface session

bool contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

}  // namespace

// Adds helpers that write complete settings through the parameters, as a session would. A failed
// ASSERT inside a helper ends only the helper, so the test body goes on after it.
class CyclicLoggingSettings : public LoggingManagerTest {
protected:
    // Each setting written at the session level must be accepted.
    void configureSetMember(std::uint8_t n, std::uint16_t index, std::uint8_t subindex = 1) {
        ASSERT_EQ(0, set(kSession, kParamLogSetIds, n, index));
        ASSERT_EQ(0, set(kSession, kParamLogSetSubIds, n, subindex));
    }
    // Three writes make one entry, and the order used here leaves the cycle time as the part that
    // completes it.
    void configureSingle(std::uint8_t n, std::uint16_t index, std::uint32_t ms, std::uint8_t subindex = 1) {
        ASSERT_EQ(0, set(kSession, kParamLogSingleIds, n, index));
        ASSERT_EQ(0, set(kSession, kParamLogSingleSubIds, n, subindex));
        ASSERT_EQ(0, set(kSession, kParamLogSingleCycleTimes, n, ms));
    }
    // Gives direct access to the history's slots and clock states, which show whether a setting
    // has reached the history or is only stored in its parameter.
    CCyclicParameterHistory* history() const { return manager->itsCyclicParameterHistory; }
};

// Covers the loading of stored settings: nothing reaches the history until kind 4 is activated,
// and the load happens only once.
TEST_F(CyclicLoggingSettings, SettingsWrittenBeforeTheFirstActivationTakeEffectThen) {
    configureSetMember(1, kOpen1);
    configureSetMember(2, kOpen2);
    ASSERT_EQ(0, set(kSession, kParamLogSetCycleTime, 1, 200));
    configureSingle(1, kOpen3, 300);
    settle();
    // Long enough for several periods of 200 and 300 ms, so a clock that had started too early
    // would show.
    advance(1000);
    EXPECT_EQ(0, history()->setIndexes[0]) << "only stored so far";
    EXPECT_EQ(eCyclicClockStopped, history()->setState);
    EXPECT_EQ(eCyclicClockStopped, history()->singleState);

    {
        StdoutCapture out;
        // The two messages count the entries loaded: two set members and one single parameter.
        ASSERT_EQ(0, CLoggingManager_activateLogger(manager, eCyclicParameterLogger));
        const std::string text = out.text();
        EXPECT_TRUE(
            contains(text, "\n CLoggingManager: initializeCyclicParam() [2 params activated for set logging] \n"))
            << text;
        EXPECT_TRUE(
            contains(text, "\n CLoggingManager: initializeCyclicParam() [1 params activated for single logging] \n"))
            << text;
    }
    settle();
    advance(600);
    // 600 ms hold three periods of 200 ms for each set member and two periods of 300 ms for the
    // single parameter, which makes the 8 samples expected below.
    EXPECT_EQ((std::map<std::uint32_t, int>{{kOpen1, 3}, {kOpen2, 3}}), countByIndex(cyclic(eCyclicHistorySetMembers)));
    EXPECT_EQ((std::map<std::uint32_t, int>{{kOpen3, 2}}), countByIndex(cyclic(eCyclicHistorySingles)));
    std::vector<ParameterSample> all = cyclic(eCyclicHistoryAll);
    ASSERT_EQ(8u, all.size());
    for (const ParameterSample& s : all) {
        // The expected value is ten times the index, so a sample stored under the wrong index
        // would be noticed.
        EXPECT_EQ(s.index * 10u, s.value);
        EXPECT_EQ(0u, s.interfaceId);
        EXPECT_EQ(0u, s.accessLevel);
    }

    // a second activation does not load the settings again
    ASSERT_EQ(0, CLoggingManager_clearLogger(manager, eCyclicParameterLogger, eHistoryDrop));
    {
        StdoutCapture out;
        ASSERT_EQ(0, CLoggingManager_activateLogger(manager, eCyclicParameterLogger));
        EXPECT_FALSE(contains(out.text(), "initializeCyclicParam")) << out.text();
    }
    EXPECT_EQ(kOpen3, history()->singleIndexes[0]);
    EXPECT_EQ(0, history()->singleIndexes[1]);
}

// Covers changes while the logging is active. Additions are checked after settle, because the
// manager handles them after the write; the messages of removals come from the pre-write observer
// and are there as soon as the write returns.
TEST_F(CyclicLoggingSettings, SettingsWrittenAfterActivationStartAndStopTheLoggingAtOnce) {
    {
        StdoutCapture out;
        ASSERT_EQ(0, CLoggingManager_activateLogger(manager, eCyclicParameterLogger));
        EXPECT_FALSE(contains(out.text(), "activated")) << "nothing configured: " << out.text();
    }

    // a single parameter starts when its last part is written, in any order
    {
        StdoutCapture out;
        // Writes the parts in the reverse of the helper's order: time, subindex, then index. Two
        // of three parts must not add anything yet.
        ASSERT_EQ(0, set(kSession, kParamLogSingleCycleTimes, 2, 100));
        ASSERT_EQ(0, set(kSession, kParamLogSingleSubIds, 2, 1));
        settle();
        EXPECT_FALSE(contains(out.text(), "added")) << out.text();
    }
    {
        StdoutCapture out;
        ASSERT_EQ(0, set(kSession, kParamLogSingleIds, 2, kOpen1));
        settle();
        EXPECT_TRUE(contains(out.text(), "\n CLoggingManager: handleCyclicParamSettings() [added new cylicParam, "
                                         "index 1000, subIndex 1, time 100 ms] \n"))
            << out.text();
    }
    // Three periods of 100 ms give three samples; the count must still be 3 after the removal
    // below.
    advance(300);
    EXPECT_EQ(3u, cyclic(eCyclicHistorySingles).size());

    // clearing its cycle time takes it out and clears its index and subindex
    {
        StdoutCapture out;
        // Element 2 of the cycle times is cleared, and the observer clears element 2 of the
        // partner parameters with it.
        ASSERT_EQ(0, set(kSession, kParamLogSingleCycleTimes, 2, 0));
        EXPECT_TRUE(contains(out.text(), "\n CLoggingManager: paramObserverCallbackForPreWrite() [removed "
                                         "cyclicParam index 1000, subIndex 1] \n"))
            << out.text();
    }
    EXPECT_EQ(0u, get(kParamLogSingleIds, 2));
    EXPECT_EQ(0u, get(kParamLogSingleSubIds, 2));
    settle();
    EXPECT_EQ(eCyclicClockStopped, history()->singleState) << "the last one stops the tick clock";
    advance(1000);
    EXPECT_EQ(3u, cyclic(eCyclicHistorySingles).size());

    // a complete set member joins at once; the set starts with its cycle time
    configureSetMember(4, kOpen2);
    settle();
    // Element 4 of the settings lands in slot 0 of the history: the slot does not follow the
    // element number.
    EXPECT_EQ(kOpen2, history()->setIndexes[0]);
    advance(1000);
    EXPECT_TRUE(cyclic(eCyclicHistorySetMembers).empty()) << "no cycle time yet";
    {
        StdoutCapture out;
        ASSERT_EQ(0, set(kSession, kParamLogSetCycleTime, 1, 250));
        settle();
        EXPECT_TRUE(contains(out.text(), "\n CLoggingManager: handleCyclicParamSettings() [cylicParamSet started, "
                                         "time 250 ms] \n"))
            << out.text();
    }
    // Two periods of 250 ms, so two samples of the only member.
    advance(500);
    EXPECT_EQ(2u, cyclic(eCyclicHistorySetMembers).size());
    {
        StdoutCapture out;
        ASSERT_EQ(0, set(kSession, kParamLogSetCycleTime, 1, 0));
        EXPECT_TRUE(contains(out.text(), "\n CLoggingManager: paramObserverCallbackForPreWrite() [stoped "
                                         "cyclicParamSet] \n"))
            << out.text();
    }
    settle();
    // A set still running would add four more samples in this time.
    advance(1000);
    EXPECT_EQ(2u, cyclic(eCyclicHistorySetMembers).size()) << "stopped";

    // clearing a member's index takes it out of the set and clears its subindex
    {
        StdoutCapture out;
        // The set is stopped by now, yet its member is still configured and has to be removed
        // separately.
        ASSERT_EQ(0, set(kSession, kParamLogSetIds, 4, 0));
        EXPECT_TRUE(contains(out.text(), "\n CLoggingManager: paramObserverCallbackForPreWrite() [removed "
                                         "cyclicParamSet index 1001, subIndex 1] \n"))
            << out.text();
    }
    EXPECT_EQ(0u, get(kParamLogSetSubIds, 4));
    EXPECT_EQ(0, history()->setIndexes[0]);
}

// Runs one table of writes and checks both the answer and the stored values after each. The steps
// build on each other, so their order matters: a refusal needs the value that an earlier step
// stored.
TEST_F(CyclicLoggingSettings, PreWriteRules) {
    ASSERT_EQ(0, CLoggingManager_activateLogger(manager, eCyclicParameterLogger));
    struct Step {
        const char* what;
        std::uint16_t index;
        std::uint8_t n;
        std::uint32_t value;
        int result;
        std::vector<std::pair<std::uint16_t, std::uint32_t>> after;  // (index, element n) afterwards
    };
    // Result 1 is the refusal of the pre-write observer, eParamOutOfRange that of the parameter's
    // own limits. The set member uses element 3 and the single parameter element 4; in both, a
    // value other than 0 is refused while the element is not 0. Clearing a part takes its partners
    // along only if the entry is complete: with the subindex at 0, clearing the cycle time leaves
    // the index in place.
    const Step steps[] = {
        {"a free index part takes a value", kParamLogSetIds, 3, 1234, 0, {{kParamLogSetIds, 1234}}},
        {"a configured part is not overwritten", kParamLogSetIds, 3, 99, 1, {{kParamLogSetIds, 1234}}},
        {"the subindex completes the member", kParamLogSetSubIds, 3, 2, 0, {{kParamLogSetSubIds, 2}}},
        {"a configured subindex is not overwritten", kParamLogSetSubIds, 3, 3, 1, {{kParamLogSetSubIds, 2}}},
        {"clearing the index clears the subindex", kParamLogSetIds, 3, 0, 0,
         {{kParamLogSetIds, 0}, {kParamLogSetSubIds, 0}}},
        {"0 over 0 is allowed", kParamLogSetSubIds, 3, 0, 0, {{kParamLogSetSubIds, 0}}},
        {"single index", kParamLogSingleIds, 4, kOpen1, 0, {{kParamLogSingleIds, kOpen1}}},
        {"single cycle time without subindex", kParamLogSingleCycleTimes, 4, 500, 0,
         {{kParamLogSingleCycleTimes, 500}}},
        {"clearing the cycle time while the subindex is 0 clears nothing else", kParamLogSingleCycleTimes, 4, 0, 0,
         {{kParamLogSingleIds, kOpen1}, {kParamLogSingleCycleTimes, 0}}},
        {"single subindex", kParamLogSingleSubIds, 4, 1, 0, {{kParamLogSingleSubIds, 1}}},
        {"single cycle time", kParamLogSingleCycleTimes, 4, 500, 0, {{kParamLogSingleCycleTimes, 500}}},
        {"clearing the subindex clears index and cycle time", kParamLogSingleSubIds, 4, 0, 0,
         {{kParamLogSingleIds, 0}, {kParamLogSingleSubIds, 0}, {kParamLogSingleCycleTimes, 0}}},
        {"a set cycle time below 100 ms is stored", kParamLogSetCycleTime, 1, 50, 0, {{kParamLogSetCycleTime, 50}}},
        {"the set cycle time is always writable", kParamLogSetCycleTime, 1, 300, 0, {{kParamLogSetCycleTime, 300}}},
        {"above 100000 ms the parameter refuses", kParamLogSetCycleTime, 1, 100001, eParamOutOfRange,
         {{kParamLogSetCycleTime, 300}}},
        {"a single cycle time above 100000 ms", kParamLogSingleCycleTimes, 5, 100001, eParamOutOfRange,
         {{kParamLogSingleCycleTimes, 0}}},
    };
    for (const Step& step : steps) {
        // EXPECT rather than ASSERT, so the remaining steps still run and the text names the one
        // that failed.
        EXPECT_EQ(step.result, set(kSession, step.index, step.n, step.value)) << step.what;
        for (const auto& check : step.after) {
            // Reads the same element number in each listed parameter, which shows partners that
            // were cleared as well as parts that had to stay.
            EXPECT_EQ(check.second, get(check.first, step.n)) << step.what << ": parameter " << check.first;
        }
    }
}

// Separates what the parameters store from what the history accepts: a period of 50 ms is stored
// but not used, and a member whose parameter does not exist is accepted but gives no samples.
TEST_F(CyclicLoggingSettings, BadPeriodsAndMembersWithoutParameter) {
    ASSERT_EQ(0, CLoggingManager_activateLogger(manager, eCyclicParameterLogger));
    {
        StdoutCapture out;
        configureSingle(1, kOpen1, 50);  // the history takes 100 ms and more
        // The parameter takes 50 ms, but the history does not start the set with it; the members
        // configured next therefore join a set that stands still.
        ASSERT_EQ(0, set(kSession, kParamLogSetCycleTime, 1, 50));
        configureSetMember(1, kNoParameter);
        configureSetMember(2, kOpen2);
        configureSingle(2, kNoParameter, 100);
        settle();
        const std::string text = out.text();
        // The single parameter with 50 ms must not be reported as added, although all three of its
        // parts were accepted.
        EXPECT_FALSE(contains(text, "index 1000")) << text;
        EXPECT_FALSE(contains(text, "cylicParamSet started")) << text;
        EXPECT_TRUE(contains(text, "[added new cylicParamSet, index 4321, subIndex 1]")) << text;
        EXPECT_TRUE(contains(text, "[added new cylicParam, index 4321, subIndex 1, time 100 ms]")) << text;
    }
    EXPECT_EQ(50u, get(kParamLogSingleCycleTimes, 1)) << "stored all the same";
    EXPECT_EQ(50u, get(kParamLogSetCycleTime, 1));
    advance(1000);
    // Three causes together leave the history empty: the single entry with 50 ms was not added,
    // the set was not started, and index 4321 cannot be read.
    EXPECT_TRUE(cyclic(eCyclicHistoryAll).empty()) << "nothing readable to sample; the set is not started";

    ASSERT_EQ(0, set(kSession, kParamLogSetCycleTime, 1, 0));
    // With a valid period the set starts, and its members are already in place from before.
    ASSERT_EQ(0, set(kSession, kParamLogSetCycleTime, 1, 100));
    settle();
    advance(300);
    // Three periods of 100 ms give three samples of kOpen2. Index 4321 is missing although it is
    // both a set member and a single parameter.
    EXPECT_EQ((std::map<std::uint32_t, int>{{kOpen2, 3}}), countByIndex(cyclic(eCyclicHistoryAll)))
        << "the member without parameter is skipped, the other one sampled";
}

// Shows that the set's start depends on the moment its cycle time is handled, not only on the
// stored values.
TEST_F(CyclicLoggingSettings, ASetWithoutCompleteMemberIsNotStartedAtActivation) {
    ASSERT_EQ(0, set(kSession, kParamLogSetCycleTime, 1, 200));
    // Only the index is written, so the member is incomplete when the activation loads the
    // settings.
    ASSERT_EQ(0, set(kSession, kParamLogSetIds, 1, kOpen1));
    ASSERT_EQ(0, CLoggingManager_activateLogger(manager, eCyclicParameterLogger));
    settle();
    EXPECT_EQ(eCyclicClockStopped, history()->setState);

    ASSERT_EQ(0, set(kSession, kParamLogSetSubIds, 1, 1));
    settle();
    EXPECT_EQ(kOpen1, history()->setIndexes[0]) << "the completed member joins";
    // The 200 ms stored before the activation are not picked up when the member becomes complete;
    // a running set would have taken five samples here.
    advance(1000);
    EXPECT_TRUE(cyclic(eCyclicHistoryAll).empty()) << "but the set starts only with a write of 562";

    // A new write of the cycle time starts the set; 800 ms at 400 ms give two samples.
    ASSERT_EQ(0, set(kSession, kParamLogSetCycleTime, 1, 400));
    settle();
    advance(800);
    EXPECT_EQ(2u, cyclic(eCyclicHistorySetMembers).size());
}

// Checks the rule at each place where it applies: naming a parameter, completing an entry, and
// sampling settings that were stored without passing the check.
TEST_F(CyclicLoggingSettings, AWriterCannotLogAParameterItMayNotRead) {
    struct Step {
        const char* what;
        AccessLevel level;
        std::uint16_t index;
        std::uint8_t n;
        std::uint32_t value;
        int result;
    };
    // The order matters for element 1 of the set: session 1 is refused, the service session names
    // the parameter, session 1 then fails to complete it, and the service session succeeds. The
    // last row shows that an index without a parameter is accepted.
    const Step steps[] = {
        {"session 1 names a level-5 parameter", kSession, kParamLogSetIds, 1, kService, 1},
        {"session 1 names the user password", kSession, kParamLogSingleIds, 2, kUserPassword, 1},
        {"session 1 names the access codes (read level 1, but secret)", kSession, kParamLogSetIds, 2, kAccessCodes,
         1},
        {"the service session names the user password", kServiceLevel, kParamLogSetIds, 3, kUserPassword, 1},
        {"the application names the interface codes", kAccessLevelApplication, kParamLogSingleIds, 3, 404, 1},
        {"the service session names a level-5 parameter", kServiceLevel, kParamLogSetIds, 1, kService, 0},
        {"session 1 cannot complete that member", kSession, kParamLogSetSubIds, 1, 1, 1},
        {"the service session can", kServiceLevel, kParamLogSetSubIds, 1, 1, 0},
        {"session 1 names a level-1 parameter", kSession, kParamLogSingleIds, 4, kOpen1, 0},
        {"and completes it", kSession, kParamLogSingleSubIds, 4, 1, 0},
        {"and its cycle time", kSession, kParamLogSingleCycleTimes, 4, 100, 0},
        {"session 1 names a parameter that does not exist", kSession, kParamLogSingleIds, 5, kNoParameter, 0},
    };
    for (const Step& step : steps) {
        EXPECT_EQ(step.result, set(step.level, step.index, step.n, step.value)) << step.what;
        // Each refused row aims at an element that is still 0, so 0 afterwards proves that nothing
        // was stored.
        EXPECT_EQ(step.result == 0 ? step.value : 0u, get(step.index, step.n)) << step.what;
    }
    // an entry named by a stronger writer cannot be completed by a weaker one
    std::uint16_t service = kService;
    // Writes at level 9 directly into the store, to set up an entry that session 1 could not have
    // named itself.
    ASSERT_EQ(0, store().write(kParamLogSingleIds, 6, &service, sizeof service));  // level 9
    EXPECT_EQ(1, set(kSession, kParamLogSingleSubIds, 6, 1));
    EXPECT_EQ(1, set(kSession, kParamLogSingleCycleTimes, 6, 100));
    // The cycle time of element 6 stays 0, so the entry is incomplete and adds no samples to the
    // count at the end.
    EXPECT_EQ(0, set(kServiceLevel, kParamLogSingleSubIds, 6, 1));

    // settings stored before this check existed: a secret is still never sampled
    std::uint16_t password = kUserPassword;
    std::uint8_t one = 1;
    std::uint32_t period = 100;
    // Element 7 gets the password's index as a complete set member and, below, as a complete
    // single parameter, so both ways of sampling are tested.
    ASSERT_EQ(0, store().write(kParamLogSetIds, 7, &password, sizeof password));
    ASSERT_EQ(0, store().write(kParamLogSetSubIds, 7, &one, sizeof one));
    ASSERT_EQ(0, set(kSession, kParamLogSetCycleTime, 1, 100));
    ASSERT_EQ(0, store().write(kParamLogSingleIds, 7, &password, sizeof password));
    ASSERT_EQ(0, store().write(kParamLogSingleSubIds, 7, &one, sizeof one));
    ASSERT_EQ(0, store().write(kParamLogSingleCycleTimes, 7, &period, sizeof period));

    // Activated only now, so the entries above pass through the load of stored settings rather
    // than through later changes.
    ASSERT_EQ(0, CLoggingManager_activateLogger(manager, eCyclicParameterLogger));
    settle();
    advance(200);
    // Two periods of 100 ms give two samples of kService from the set and two of kOpen1 as a
    // single parameter. The password is absent, and so is the entry whose parameter does not
    // exist.
    EXPECT_EQ((std::map<std::uint32_t, int>{{kService, 2}, {kOpen1, 2}}), countByIndex(cyclic(eCyclicHistoryAll)));
}

// Puts the largest configuration on the history and checks that its event queues lose nothing and
// that the file stays consistent.
TEST_F(CyclicLoggingSettings, AFullSetAndTwentySingleParametersDoNotStallTheHistory) {
    // twenty parameters to sample, each a member of the set and a single
    // parameter every 100 ms
    for (std::uint16_t i = 0; i < kCyclicSlotCount; ++i) {
        const auto index = static_cast<std::uint16_t>(2000 + i);
        // Keeps the default read level 1, without which session 1 could not make the parameter a
        // member.
        FakeParameterDefinition definition{index, UINT32};
        ASSERT_NE(nullptr, store().add(definition));
        // The value equals the index, so the last loop can tell whether each sample belongs to its
        // parameter.
        const std::uint32_t value = index;
        ASSERT_EQ(0, store().write(index, 1, &value, sizeof value));
        // Setting elements count from 1, the loop from 0.
        configureSetMember(static_cast<std::uint8_t>(i + 1), index);
        configureSingle(static_cast<std::uint8_t>(i + 1), index, 100);
    }
    ASSERT_EQ(0, set(kSession, kParamLogSetCycleTime, 1, 100));
    ASSERT_EQ(0, CLoggingManager_activateLogger(manager, eCyclicParameterLogger));
    settle();
    // One period gives one pass: 20 samples from the set and 20 from the single parameters.
    advance(100);
    EXPECT_EQ(20u, cyclic(eCyclicHistorySetMembers).size());
    EXPECT_EQ(20u, cyclic(eCyclicHistorySingles).size());

    // Twenty more periods after the first make 21 passes of 40 samples, 840 in all.
    advance(2000);
    CCircularBuffer* buffer = history()->itsCircularBuffer;
    ASSERT_NE(nullptr, buffer);
    // A full queue would drop events and lose samples, so the history, its buffer and the manager
    // are all checked.
    EXPECT_EQ(0u, frameworkTaskDroppedEvents(&history()->ric_task));
    EXPECT_EQ(0u, frameworkTaskDroppedEvents(&buffer->ric_task));
    EXPECT_EQ(0u, frameworkTaskDroppedEvents(&manager->ric_task));
    // Shows that the queue really held a burst of at least 20 events; without this the zero drop
    // counts would prove little.
    EXPECT_GE(frameworkTaskQueueHighWater(&history()->ric_task), 20u);
    std::vector<std::uint8_t> file = bytes(kCyclicParameterHistoryPath);
    EXPECT_TRUE(history_test::crcMatches(file));
    // The next position wraps at the capacity, so it equals the number of samples written modulo
    // the capacity only if none was lost or stored twice.
    EXPECT_EQ(840u % kCyclicParameterHistoryCapacity, history_test::header(file).next) << "21 passes of 40 samples";
    std::vector<ParameterSample> newest = cyclic(eCyclicHistoryAll);
    // The buffer has been filled completely, so it returns exactly its capacity, with the older
    // samples overwritten.
    ASSERT_EQ(kCyclicParameterHistoryCapacity, newest.size());
    for (const ParameterSample& s : newest) {
        EXPECT_EQ(s.index, s.value);
    }
}
