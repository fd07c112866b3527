// The cyclic parameter history samples its set at the set cycle time and its
// single parameters at their periods in 100-ms ticks (counter 1..1000), on
// the framework's test clock; keeps its two tables packed; skips members it
// cannot read and secret parameters; and takes a full set plus a full single
// table in one pass without dropping a sample.
#include <algorithm>
#include <cstring>
#include <map>
#include <vector>

#include "system/logging/CCircularBuffer.h"
#include "system/logging/CCyclicParameterHistory.h"
#include "base/CDataType.h"
#include "system/logging/CParameterLogItem.h"
#include "HistoryTestSupport.h"
#include "fakes/FakeParameterReadBack.h"

using namespace history_test;

namespace {

// Plain copy of one log item, so a test can still compare the numbers after the item itself has
// been destroyed. samplesOf fills it by position, so the order of the fields matters.
struct Sample {
    std::uint32_t index;
    std::uint32_t subindex;
    std::uint32_t interfaceId;
    std::uint32_t accessLevel;
    std::uint32_t value;  // the value item as a number (up to 4 bytes, host order)
};

// Uses up the list it is given: items are taken from the head, copied and destroyed, then the list
// itself is destroyed, so the caller must not touch it afterwards. The order is kept, and a null
// list gives an empty vector.
std::vector<Sample> samplesOf(RiCList* list) {
    std::vector<Sample> out;
    if (list == nullptr) {
        return out;
    }
    while (void* head = frameworkListRemoveHead(list)) {
        auto* item = static_cast<CParameterLogItem*>(head);
        ParameterHistoryRecord record{};
        EXPECT_EQ(0, CParameterLogItem_getRecord(item, &record));
        // The value passes through a buffer of the largest value size because copyValue takes no
        // length. Number starts at 0, so a value shorter than four bytes leaves the remaining
        // bytes zero.
        std::uint8_t value[kParameterHistoryValueSize] = {};
        std::uint32_t number = 0;
        const std::uint32_t size = CParameterLogItem_getValueSize(item);
        CParameterLogItem_copyValue(item, value);
        // The clamp keeps the copy inside number: a 2-byte value fills two bytes, a longer one is
        // cut to its first four.
        std::memcpy(&number, value, std::min<std::uint32_t>(size, sizeof number));
        out.push_back(Sample{record.index, record.subindex, record.interfaceId, record.accessLevel, number});
        CParameterLogItem_Destroy(item);
    }
    frameworkListDestroy(list);
    return out;
}

}  // namespace

// Runs one activated history against an emptied fake parameter store on the test clock. Time moves
// only through advance(), so tests can name the exact tick at which a sample must appear.
class CyclicParameterSampling : public HistoryFileTest {
protected:
    void SetUp() override {
        HistoryFileTest::SetUp();
        // The test clock is switched on before the history exists, so no clock of the history can
        // start on real time.
        frameworkUseTestClock(1);
        store().reset();
        history = make();
        ASSERT_NE(nullptr, history);
        // Confirms that the history reads from the fake store; otherwise the counts from reads()
        // would say nothing about it.
        ASSERT_EQ(store().handle(), history->itsParameterManager);
        ASSERT_EQ(0, CCyclicParameterHistory_activate(history));
    }
    // The order matters: pending events are worked off before the clear and again before the
    // history is destroyed, and the test clock and the store, which the history uses, are put back
    // only once it is gone.
    void TearDown() override {
        settle();
        CCyclicParameterHistory_clear(history, eHistoryDrop);
        settle();
        CCyclicParameterHistory_Destroy(history);
        settle();
        frameworkUseTestClock(0);
        store().reset();
        HistoryFileTest::TearDown();
    }
    // Inside this fixture the name hides the store(buffer, ...) helper that the power failure
    // tests call.
    static FakeParameterStore& store() { return fakeParameterStore(); }
    // Returns a history whose behaviour is running, or nullptr. One that does not start is
    // destroyed here, so the caller never has to clean up after a failure; on success the caller
    // owns it.
    static CCyclicParameterHistory* make() {
        CCyclicParameterHistory* made = CCyclicParameterHistory_Create();
        if (made != nullptr && CCyclicParameterHistory_startBehavior(made) != 1) {
            CCyclicParameterHistory_Destroy(made);
            return nullptr;
        }
        return made;
    }
    // A one-element unsigned 32-bit parameter holding the value.
    static void addParameter(std::uint16_t index, std::uint32_t value) {
        // A failed ASSERT leaves only this helper, not the calling test, which would then run on
        // with the parameter missing or unset.
        ASSERT_NE(nullptr, store().add(index, UINT32));
        ASSERT_EQ(0, store().write(index, 1, &value, sizeof value));
    }
    // Counts the read attempts that reach the store, including those a parameter refuses. The lock
    // is needed because the history's thread reads while the test thread asks.
    static int reads() {
        std::lock_guard<std::mutex> lock(store().mutex);
        return store().reads;
    }
    // Moves the test clock on and lets every thread take what it fired.
    void advance(long ms) {
        frameworkTestClockAdvance(ms);
        // Without this wait the checks after a clock step would race with the threads that handle
        // the expired timers.
        settle();
    }
    // Reading out does not use up the history: a second call returns the same entries plus newer
    // ones, so tests compare growing totals.
    std::vector<Sample> samples(int selector) { return samplesOf(CCyclicParameterHistory_getItems(history, selector)); }
    // Samples of each index, newest read-out.
    std::map<std::uint32_t, int> countByIndex(int selector) {
        std::map<std::uint32_t, int> counts;
        for (const Sample& s : samples(selector)) {
            ++counts[s.index];
        }
        return counts;
    }

    CCyclicParameterHistory* history = nullptr;
};

TEST_F(CyclicParameterSampling, TablesStayPackedAndAnswerAsDocumented) {
    // The operations capture nothing, so each lambda converts to a plain function pointer and gets
    // the history as its argument.
    struct Call {
        const char* what;
        int (*op)(CCyclicParameterHistory*);
        int expected;
    };
    // the set: add, duplicate, zero arguments, remove from a set of three
    EXPECT_EQ(eCyclicTableDone, CCyclicParameterHistory_addSetParam(history, 10, 1));
    EXPECT_EQ(eCyclicTableDone, CCyclicParameterHistory_addSetParam(history, 11, 2));
    EXPECT_EQ(eCyclicTableDone, CCyclicParameterHistory_addSetParam(history, 12, 3));
    // The rows run in order on the set 10/1, 11/2, 12/3 and build on each other. Only the last one
    // changes the table, leaving the two members that the checks below expect.
    const Call setCalls[] = {
        {"same member again", [](CCyclicParameterHistory* h) { return CCyclicParameterHistory_addSetParam(h, 11, 2); },
         eCyclicTableUnchanged},
        {"index 0", [](CCyclicParameterHistory* h) { return CCyclicParameterHistory_addSetParam(h, 0, 2); },
         eCyclicTableRefused},
        {"subindex 0", [](CCyclicParameterHistory* h) { return CCyclicParameterHistory_addSetParam(h, 11, 0); },
         eCyclicTableRefused},
        {"remove a non-member of three",
         [](CCyclicParameterHistory* h) { return CCyclicParameterHistory_removeSetParam(h, 11, 3); },
         eCyclicTableRefused},
        {"remove with index 0",
         [](CCyclicParameterHistory* h) { return CCyclicParameterHistory_removeSetParam(h, 0, 1); },
         eCyclicTableRefused},
        {"remove the middle member",
         [](CCyclicParameterHistory* h) { return CCyclicParameterHistory_removeSetParam(h, 11, 2); }, eCyclicTableDone},
    };
    for (const Call& call : setCalls) {
        EXPECT_EQ(call.expected, call.op(history)) << call.what;
    }
    // Index and subindex live in parallel arrays and must move together: after 11/2 is removed,
    // slot 1 holds 12 with subindex 3 and slot 2 is back to 0, the value that no member may have.
    EXPECT_EQ(10, history->setIndexes[0]);
    EXPECT_EQ(12, history->setIndexes[1]) << "later members move up";
    EXPECT_EQ(3, history->setSubindexes[1]);
    EXPECT_EQ(0, history->setIndexes[2]);
    // Two members are left, so this fills exactly the remaining slots; the next add has to be
    // refused.
    for (std::uint16_t i = 0; i < kCyclicSlotCount - 2; ++i) {
        EXPECT_EQ(eCyclicTableDone, CCyclicParameterHistory_addSetParam(history, 100 + i, 1));
    }
    EXPECT_EQ(eCyclicTableRefused, CCyclicParameterHistory_addSetParam(history, 999, 1)) << "set full";
    // The answer for a missing member depends on how full the table is: with three members the
    // removal above was refused, with a full table it is reported as unchanged.
    EXPECT_EQ(eCyclicTableUnchanged, CCyclicParameterHistory_removeSetParam(history, 999, 1))
        << "not a member of a full set";

    // the single table: periods in ticks, changes of the period, limits
    const Call singleCalls[] = {
        {"250 ms", [](CCyclicParameterHistory* h) { return CCyclicParameterHistory_addSingleParam(h, 20, 1, 250); },
         eCyclicTableDone},
        {"same period",
         [](CCyclicParameterHistory* h) { return CCyclicParameterHistory_addSingleParam(h, 20, 1, 299); },
         eCyclicTableUnchanged},
        {"another period",
         [](CCyclicParameterHistory* h) { return CCyclicParameterHistory_addSingleParam(h, 20, 1, 300); },
         eCyclicTableDone},
        {"99 ms", [](CCyclicParameterHistory* h) { return CCyclicParameterHistory_addSingleParam(h, 21, 1, 99); },
         eCyclicTableRefused},
        {"100001 ms",
         [](CCyclicParameterHistory* h) { return CCyclicParameterHistory_addSingleParam(h, 21, 1, 100001); },
         eCyclicTableRefused},
        {"100000 ms",
         [](CCyclicParameterHistory* h) { return CCyclicParameterHistory_addSingleParam(h, 21, 1, 100000); },
         eCyclicTableDone},
        {"subindex 0", [](CCyclicParameterHistory* h) { return CCyclicParameterHistory_addSingleParam(h, 22, 0, 100); },
         eCyclicTableRefused},
        {"remove one not there",
         [](CCyclicParameterHistory* h) { return CCyclicParameterHistory_removeSingleParam(h, 22, 1); },
         eCyclicTableRefused},
    };
    for (const Call& call : singleCalls) {
        EXPECT_EQ(call.expected, call.op(history)) << call.what;
    }
    // Periods are stored in whole ticks, rounded down: 250 ms and 299 ms both give 2, which is why
    // the second call changed nothing, while 300 ms gives 3. The upper limit of 100000 ms gives
    // 1000, the highest value of the tick counter.
    EXPECT_EQ(3u, history->singlePeriods[0]);
    EXPECT_EQ(1000u, history->singlePeriods[1]);
    for (std::uint16_t i = 0; i < kCyclicSlotCount - 2; ++i) {
        EXPECT_EQ(eCyclicTableDone, CCyclicParameterHistory_addSingleParam(history, 200 + i, 1, 100));
    }
    EXPECT_EQ(eCyclicTableRefused, CCyclicParameterHistory_addSingleParam(history, 999, 1, 100)) << "table full";
    EXPECT_EQ(eCyclicTableUnchanged, CCyclicParameterHistory_removeSingleParam(history, 999, 1));
    // Removing the first entry moves the others up with their periods: 21 arrives in slot 0 still
    // carrying 1000 ticks. The last slot is freed in both arrays, so no old period stays behind.
    EXPECT_EQ(eCyclicTableDone, CCyclicParameterHistory_removeSingleParam(history, 20, 1));
    EXPECT_EQ(21, history->singleIndexes[0]);
    EXPECT_EQ(1000u, history->singlePeriods[0]);
    EXPECT_EQ(0, history->singleIndexes[kCyclicSlotCount - 1]);
    EXPECT_EQ(0u, history->singlePeriods[kCyclicSlotCount - 1]);
}

// A parameter is due when the tick counter is a multiple of its period in ticks. Hence 250 ms acts
// as 2 ticks, and 700 ms, being 7 ticks, gives nothing within the six ticks tested.
TEST_F(CyclicParameterSampling, SingleParametersAreSampledAtTheirPeriods) {
    struct Case {
        std::uint16_t index;
        std::uint32_t ms;
        std::vector<int> ticks;  // ticks 1..6 at which it is sampled
    };
    const Case cases[] = {
        {101, 100, {1, 2, 3, 4, 5, 6}},
        {102, 250, {2, 4, 6}},  // 2 ticks: every 200 ms
        {103, 300, {3, 6}},
        {104, 600, {6}},
        {105, 700, {}},
    };
    for (const Case& c : cases) {
        addParameter(c.index, c.index * 10u);
        ASSERT_EQ(eCyclicTableDone, CCyclicParameterHistory_addSingleParam(history, c.index, 1, c.ms));
    }
    // The history has to work off the added entries, and with them the start of its tick clock,
    // before time moves; otherwise tick 1 could be missed.
    settle();
    std::map<std::uint32_t, int> before;
    for (int tick = 1; tick <= 6; ++tick) {
        advance(kCyclicTickMs);
        std::map<std::uint32_t, int> now = countByIndex(eCyclicHistorySingles);
        for (const Case& c : cases) {
            const bool expected = std::find(c.ticks.begin(), c.ticks.end(), tick) != c.ticks.end();
            // Read-outs are cumulative, so the samples of one tick are the difference from the
            // previous read-out. An index not yet sampled is created in the map with count 0.
            EXPECT_EQ(expected ? 1 : 0, now[c.index] - before[c.index]) << "index " << c.index << " tick " << tick;
        }
        before = now;
    }
    std::vector<Sample> all = samples(eCyclicHistoryAll);
    // Six samples at 100 ms, three at 250 ms, two at 300 ms, one at 600 ms and none at 700 ms make
    // 12.
    ASSERT_EQ(12u, all.size());
    for (const Sample& s : all) {
        EXPECT_EQ(s.index * 10u, s.value);
        EXPECT_EQ(1u, s.subindex);
        EXPECT_EQ(0u, s.interfaceId);
        EXPECT_EQ(0u, s.accessLevel);
    }
    EXPECT_TRUE(samples(eCyclicHistorySetMembers).empty());
    std::vector<std::uint8_t> file = bytes(kCyclicParameterHistoryPath);
    ASSERT_TRUE(crcMatches(file));
    ASSERT_EQ(12u, header(file).next);
    for (std::uint32_t i = 0; i < 12; ++i) {
        // The first four bytes of a file slot hold the entry kind, big-endian, which tells single
        // samples from set samples.
        EXPECT_EQ(std::uint32_t(eSingleCyclicSampleEntry), be32(slot(file, i), 0)) << "entry kind in slot " << i;
    }
}

TEST_F(CyclicParameterSampling, TheTickCounterStartsAgainAfterOneHundredSeconds) {
    // 300 ms: ticks 3, 6, ..., 999, then tick 3 of the next round, so once
    // every 100 s the gap is 400 ms
    addParameter(110, 1);
    ASSERT_EQ(eCyclicTableDone, CCyclicParameterHistory_addSingleParam(history, 110, 1, 300));
    settle();
    std::vector<int> sampledAt;
    int last = reads();
    for (int tick = 1; tick <= 1003; ++tick) {
        advance(kCyclicTickMs);
        // Sampling is detected by the read counter and not by a read-out, because the ring keeps
        // only 100 entries and this run takes 334 samples.
        if (reads() != last) {
            sampledAt.push_back(tick);
            last = reads();
        }
    }
    // The first round gives 999 / 3 = 333 samples. Counter value 1000 is no multiple of 3, and the
    // counter then restarts at 1, so test tick 1003 is counter value 3 and brings the 334th.
    ASSERT_EQ(334u, sampledAt.size());
    EXPECT_EQ(3, sampledAt.front());
    EXPECT_EQ(999, sampledAt[332]);
    EXPECT_EQ(1003, sampledAt.back());
    // Stops before the last element, whose gap spans the restart and is four ticks: 999 to 1003.
    for (std::size_t i = 1; i < 333; ++i) {
        ASSERT_EQ(3, sampledAt[i] - sampledAt[i - 1]) << "at tick " << sampledAt[i];
    }
    EXPECT_EQ(3u, history->tickCounter);
}

// Each expiry of the set clock reads both members, so reads() grows by two per pass. Stepping 499
// ms and then 1 ms pins the expiry to the exact millisecond.
TEST_F(CyclicParameterSampling, TheSetIsSampledAtItsCycleTimeUntilStopped) {
    addParameter(120, 5);
    addParameter(121, 6);
    ASSERT_EQ(eCyclicTableDone, CCyclicParameterHistory_addSetParam(history, 120, 1));
    ASSERT_EQ(eCyclicTableDone, CCyclicParameterHistory_addSetParam(history, 121, 1));
    advance(1000);
    EXPECT_EQ(0, reads()) << "no cycle time yet: the set clock stands";

    ASSERT_EQ(0, CCyclicParameterHistory_setCycleTime(history, 500));
    settle();
    advance(499);
    EXPECT_EQ(0, reads());
    advance(1);
    EXPECT_EQ(2, reads()) << "both members in one pass";
    std::vector<Sample> set = samples(eCyclicHistorySetMembers);
    ASSERT_EQ(2u, set.size());
    // A pass goes through the table in slot order, 120 before 121, so the read-out, newest first,
    // begins with 121.
    EXPECT_EQ(121u, set[0].index) << "newest first";
    EXPECT_EQ(6u, set[0].value);
    EXPECT_EQ(120u, set[1].index);
    EXPECT_TRUE(samples(eCyclicHistorySingles).empty());
    std::vector<std::uint8_t> file = bytes(kCyclicParameterHistoryPath);
    EXPECT_EQ(std::uint32_t(eCyclicSetSampleEntry), be32(slot(file, 0), 0));

    // A cycle time must lie within 100 to 100000 ms; the values just outside are answered with 1.
    // Zero is accepted further down, as the command to stop.
    EXPECT_EQ(1, CCyclicParameterHistory_setCycleTime(history, 99));
    EXPECT_EQ(1, CCyclicParameterHistory_setCycleTime(history, 100001));
    EXPECT_EQ(500u, history->setCycleTime) << "a refused time changes nothing";
    advance(500);
    EXPECT_EQ(4, reads()) << "still every 500 ms";

    // a new time while running takes effect at the next restart of the clock
    ASSERT_EQ(0, CCyclicParameterHistory_setCycleTime(history, 200));
    settle();
    // The interval already running still ends after its 500 ms; only the one that follows uses 200
    // ms.
    advance(499);
    EXPECT_EQ(4, reads());
    advance(1);
    EXPECT_EQ(6, reads());
    advance(200);
    EXPECT_EQ(8, reads());

    ASSERT_EQ(0, CCyclicParameterHistory_setCycleTime(history, 0));
    settle();
    advance(5000);
    EXPECT_EQ(8, reads()) << "stopped";
    EXPECT_EQ(200u, history->setCycleTime) << "stopping keeps the stored time";
}

// Adding the first single parameter starts the tick clock and removing the last one stops it. The
// counter must not survive the stop, or the next parameter would be sampled too early.
TEST_F(CyclicParameterSampling, TheTickClockRunsOnlyWhileTheTableHoldsAParameter) {
    addParameter(130, 1);
    addParameter(131, 2);
    ASSERT_EQ(eCyclicTableDone, CCyclicParameterHistory_addSingleParam(history, 130, 1, 200));
    settle();
    advance(kCyclicTickMs);  // tick 1: not yet
    ASSERT_EQ(eCyclicTableDone, CCyclicParameterHistory_removeSingleParam(history, 130, 1));
    settle();
    EXPECT_EQ(eCyclicClockStopped, history->singleState);
    advance(1000);
    EXPECT_EQ(0, reads());

    // an empty table that gets a parameter starts its clock at tick 0 again
    ASSERT_EQ(eCyclicTableDone, CCyclicParameterHistory_addSingleParam(history, 131, 1, 200));
    settle();
    EXPECT_EQ(0u, history->tickCounter);
    advance(kCyclicTickMs);
    // A counter carried over from tick 1 before the removal would reach 2 here and sample one tick
    // too soon.
    EXPECT_EQ(0, reads()) << "tick 1";
    advance(kCyclicTickMs);
    EXPECT_EQ(1, reads()) << "tick 2";
}

// Switching off suppresses the sampling but leaves both clocks waiting for their next expiry, so
// activating again needs no new start and the next 100 ms step already brings one pass of each.
TEST_F(CyclicParameterSampling, SwitchedOffTheClocksRunOnWithoutSampling) {
    addParameter(140, 1);
    addParameter(141, 2);
    ASSERT_EQ(eCyclicTableDone, CCyclicParameterHistory_addSingleParam(history, 140, 1, 100));
    ASSERT_EQ(eCyclicTableDone, CCyclicParameterHistory_addSetParam(history, 141, 1));
    ASSERT_EQ(0, CCyclicParameterHistory_setCycleTime(history, 100));
    settle();
    advance(100);
    EXPECT_EQ(2, reads());

    ASSERT_EQ(0, CCyclicParameterHistory_clear(history, eHistorySwitchOff));
    advance(1000);
    EXPECT_EQ(2, reads()) << "no samples while switched off";
    // The one tick counted before the switch-off is still there after ten further expiries.
    EXPECT_EQ(1u, history->tickCounter) << "ticks do not count while switched off";
    EXPECT_EQ(eCyclicClockWaiting, history->singleState);
    EXPECT_EQ(eCyclicClockWaiting, history->setState);
    EXPECT_EQ(2u, samples(eCyclicHistoryAll).size()) << "the entries stay readable";

    ASSERT_EQ(0, CCyclicParameterHistory_activate(history));
    advance(100);
    EXPECT_EQ(4, reads());
    EXPECT_EQ(4u, samples(eCyclicHistoryAll).size());
}

// Mixes readable members with ones that are missing, secret or out of range, in both tables, to
// show that a skipped member does not end the pass for those behind it.
TEST_F(CyclicParameterSampling, MembersThatCannotBeReadAreSkipped) {
    addParameter(150, 15);
    addParameter(151, 16);
    // the access codes and the user password exist, but are never read
    ASSERT_NE(nullptr, store().add(405, UINT32));
    ASSERT_NE(nullptr, store().add(406, VECTOR));
    ASSERT_EQ(eCyclicTableDone, CCyclicParameterHistory_addSetParam(history, 4321, 1));  // no parameter
    ASSERT_EQ(eCyclicTableDone, CCyclicParameterHistory_addSetParam(history, 406, 1));
    ASSERT_EQ(eCyclicTableDone, CCyclicParameterHistory_addSetParam(history, 150, 1));
    ASSERT_EQ(eCyclicTableDone, CCyclicParameterHistory_addSetParam(history, 151, 7));  // subindex beyond the count
    ASSERT_EQ(eCyclicTableDone, CCyclicParameterHistory_addSingleParam(history, 405, 1, 100));
    ASSERT_EQ(eCyclicTableDone, CCyclicParameterHistory_addSingleParam(history, 4322, 1, 100));
    ASSERT_EQ(eCyclicTableDone, CCyclicParameterHistory_addSingleParam(history, 151, 1, 100));
    ASSERT_EQ(0, CCyclicParameterHistory_setCycleTime(history, 100));
    settle();
    advance(100);

    std::map<std::uint32_t, int> counts = countByIndex(eCyclicHistoryAll);
    // Parameter 151 appears once, from the single table; its set entry asks for subindex 7, which
    // yields no sample.
    EXPECT_EQ((std::map<std::uint32_t, int>{{150, 1}, {151, 1}}), counts);
    // The missing parameters 4321 and 4322 and the secret 405 and 406 are dropped before any read
    // is tried, so they do not show in the counter.
    EXPECT_EQ(3, reads()) << "150, 151/7 (refused by the parameter) and 151/1; never a secret";
    std::vector<Sample> singles = samples(eCyclicHistorySingles);
    ASSERT_EQ(1u, singles.size());
    EXPECT_EQ(16u, singles[0].value);
}

TEST_F(CyclicParameterSampling, AFullSetAndAFullSingleTableInOnePassDropNothing) {
    for (std::uint16_t i = 0; i < kCyclicSlotCount; ++i) {
        // Each value equals its index, so a sample that picked up another parameter's value would
        // show in the final loop. Set members use 200 to 219 and single parameters 300 to 319,
        // which keeps the two tables apart.
        addParameter(static_cast<std::uint16_t>(200 + i), 200u + i);
        addParameter(static_cast<std::uint16_t>(300 + i), 300u + i);
        ASSERT_EQ(eCyclicTableDone,
                  CCyclicParameterHistory_addSetParam(history, static_cast<std::uint16_t>(200 + i), 1));
        ASSERT_EQ(eCyclicTableDone,
                  CCyclicParameterHistory_addSingleParam(history, static_cast<std::uint16_t>(300 + i), 1, 100));
    }
    ASSERT_EQ(0, CCyclicParameterHistory_setCycleTime(history, 100));
    settle();
    advance(100);  // both clocks: one set pass and one single pass

    EXPECT_EQ(20u, samples(eCyclicHistorySetMembers).size());
    EXPECT_EQ(20u, samples(eCyclicHistorySingles).size());
    CCircularBuffer* buffer = CCyclicParameterHistory_getItsCircularBuffer(history);
    ASSERT_NE(nullptr, buffer);
    EXPECT_EQ(40u, CCircularBuffer_getCount(buffer));
    EXPECT_EQ(40u, header(bytes(kCyclicParameterHistoryPath)).next);
    EXPECT_GE(frameworkTaskQueueHighWater(&history->ric_task), 20u)
        << "a pass queues all its samples to the history's own queue at once";

    // ten more rounds: 400 samples through the ring of 100
    advance(1000);
    // The first pass took 40 reads and ten more rounds of 40 bring the total to 440. The ring
    // keeps the newest 100 of them.
    EXPECT_EQ(440, reads());
    EXPECT_EQ(kCyclicParameterHistoryCapacity, CCircularBuffer_getCount(buffer));
    std::vector<std::uint8_t> file = bytes(kCyclicParameterHistoryPath);
    EXPECT_TRUE(crcMatches(file));
    EXPECT_EQ(1u, header(file).wrapped);
    // The write position goes round the file: 440 records over 100 slots are four full rounds plus
    // 40.
    EXPECT_EQ(40u, header(file).next) << "440 records in a file of 100 slots";
    EXPECT_EQ(0u, frameworkTaskDroppedEvents(&history->ric_task));
    EXPECT_EQ(0u, frameworkTaskDroppedEvents(&buffer->ric_task));
    std::vector<Sample> newest = samples(eCyclicHistoryAll);
    ASSERT_EQ(100u, newest.size());
    for (const Sample& s : newest) {
        EXPECT_EQ(s.index, s.value) << "every sample holds its own parameter's value";
    }
}

TEST_F(CyclicParameterSampling, ReadOutSelectors) {
    addParameter(160, 1);
    addParameter(161, 2);
    ASSERT_EQ(eCyclicTableDone, CCyclicParameterHistory_addSingleParam(history, 160, 1, 100));
    ASSERT_EQ(eCyclicTableDone, CCyclicParameterHistory_addSetParam(history, 161, 1));
    ASSERT_EQ(0, CCyclicParameterHistory_setCycleTime(history, 100));
    settle();
    // One step of 200 ms contains two expiries of each 100 ms clock, and both must be served,
    // giving two samples per parameter.
    advance(200);
    struct Case {
        int selector;
        std::map<std::uint32_t, int> counts;
    };
    // Selectors that name neither kind of sample must give an empty result, not fall back to
    // everything.
    const Case cases[] = {
        {eCyclicHistoryAll, {{160, 2}, {161, 2}}},
        {eCyclicHistorySingles, {{160, 2}}},
        {eCyclicHistorySetMembers, {{161, 2}}},
        {0, {}},
        {1, {}},
        {8, {}},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(c.counts, countByIndex(c.selector)) << "selector " << c.selector;
    }
}

// Uses a second history next to the fixture's own. The fixture's tables stay empty, so the reads
// counted here come from the second one alone.
TEST_F(CyclicParameterSampling, DestroyingTheHistoryStopsBothClocks) {
    addParameter(170, 1);
    CCyclicParameterHistory* other = make();
    ASSERT_NE(nullptr, other);
    ASSERT_EQ(0, CCyclicParameterHistory_activate(other));
    ASSERT_EQ(eCyclicTableDone, CCyclicParameterHistory_addSingleParam(other, 170, 1, 100));
    ASSERT_EQ(eCyclicTableDone, CCyclicParameterHistory_addSetParam(other, 170, 1));
    ASSERT_EQ(0, CCyclicParameterHistory_setCycleTime(other, 100));
    settle();
    advance(100);
    // The same parameter is in both tables and is read once for each; they do not share a sample.
    EXPECT_EQ(2, reads());
    // The buffer has to be fetched while the history still exists. It is destroyed separately and
    // after the history, which uses it until then.
    CCircularBuffer* buffer = CCyclicParameterHistory_getItsCircularBuffer(other);
    CCyclicParameterHistory_Destroy(other);
    CCircularBuffer_Destroy(buffer);
    // Ten more periods pass; a clock that outlived its history would raise the read count or run
    // on a destroyed object.
    advance(1000);
    EXPECT_EQ(2, reads());
}
