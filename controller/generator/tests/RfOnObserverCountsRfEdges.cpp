// The RF-on observer on the real parameter manager and operating-time
// counter: sequences of writes of the system state (5110) and the status
// word (5105) against the starts the counter counted (603) and whether it
// counts, the status read when the system becomes ready, and bad input.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "GeneratorCountersFixture.h"
#include "generator/QR77SpiDefs.h"
#include "system/counters/OperatingTimeCounterDefs.h"

namespace {

// One step of a sequence. Both parameters share the 16-bit field, and the index decides in the
// loop below whether it is written as 16 bits or narrowed to 8, so a system state given here must
// fit in 8 bits.
struct Write {
    std::uint16_t index;
    std::uint16_t value;
};

constexpr std::uint16_t kRf = kSpiStatusRfOn;
// Differs from kRf only in the interlock bit, so going from one to the other changes the status
// word without an RF edge.
constexpr std::uint16_t kRfAndInterlock = kSpiStatusRfOn | kSpiStatusInterlockClosed;

Write ready() { return {kParamSystemStatus, kSystemStateReady}; }
Write state(std::uint16_t s) { return {kParamSystemStatus, s}; }
Write status(std::uint16_t s) { return {kParamSpiStatus, s}; }

// The three expectations apply after the last write of the sequence, not after each one.
struct EdgeCase {
    const char* name;
    std::vector<Write> writes;
    std::uint32_t starts;  // 603 afterwards
    bool counting;
    RfOnObserverState observerState;
};

}  // namespace

using RfOnObserverCountsRfEdges = GeneratorCountersFixture;

// Each row runs on its own observer. For example ready, RF, 0, 0, RF, 0 has two rising edges, so
// 603 ends at 2; the repeated 0 adds nothing, and the last 0 leaves the counter idle in the RF-off
// state.
TEST_F(RfOnObserverCountsRfEdges, WritesOfStatusAndSystemStateGiveOneStartPerRfOnPeriod) {
    const EdgeCase cases[] = {
        {"RF before ready is not counted", {status(kRf), status(0), status(kRf)}, 0, false,
         eRfOnObserverWaitForSystemReady},
        {"states other than ready are not ready", {state(2), state(4), status(kRf)}, 0, false,
         eRfOnObserverWaitForSystemReady},
        {"ready, then RF on", {ready(), status(kRf)}, 1, true, eRfOnObserverRfOn},
        {"the same status again and again is one start", {ready(), status(kRf), status(kRf), status(kRf)}, 1, true,
         eRfOnObserverRfOn},
        {"other status bits while RF stays on send nothing", {ready(), status(kRf), status(kRfAndInterlock)}, 1,
         true, eRfOnObserverRfOn},
        {"the falling edge stops", {ready(), status(kRf), status(0)}, 1, false, eRfOnObserverRfOff},
        {"two periods are two starts", {ready(), status(kRf), status(0), status(0), status(kRf), status(0)}, 2,
         false, eRfOnObserverRfOff},
        {"first event after ready is off: a stop, no start", {ready(), status(0)}, 0, false, eRfOnObserverRfOff},
        {"ready again takes no effect", {ready(), status(kRf), ready(), ready(), status(0)}, 1, false,
         eRfOnObserverRfOff},
        {"leaving ready does not stop the observer", {ready(), state(1), status(kRf)}, 1, true, eRfOnObserverRfOn},
        // RF already on when the system becomes ready counts from then on
        {"RF on before ready starts at ready", {status(kRf), ready()}, 1, true, eRfOnObserverRfOn},
        {"RF on before ready, then its repeat", {status(kRf), ready(), status(kRf)}, 1, true, eRfOnObserverRfOn},
        {"RF on and off before ready", {status(kRf), status(0), ready()}, 0, false, eRfOnObserverSystemReady},
    };
    bool first = true;
    for (const EdgeCase& c : cases) {
        SCOPED_TRACE(c.name);
        // Later rows must not inherit a count or an RF bit. The status is cleared before the
        // observer starts because RF already on at ready counts as a start: a leftover bit would
        // turn the expected 0 of "ready, then off" into 1.
        if (!first) {
            restart();
            // a fresh board for each case
            ASSERT_EQ(0, set<std::uint32_t>(kParamVuvudCycleCount, 0));
            ASSERT_EQ(0, set<std::uint32_t>(kParamVuvudCycleCountBackup, 0));
            ASSERT_EQ(0, set<std::uint16_t>(kParamSpiStatus, 0));
            settle();
        }
        first = false;
        startObserver();
        ASSERT_NE(nullptr, timeCounter()) << "the observer starts the counter on its creation";
        for (const Write& w : c.writes) {
            if (w.index == kParamSpiStatus) {
                ASSERT_EQ(0, set<std::uint16_t>(w.index, w.value));
            } else {
                // The system state is written as an 8-bit value, unlike the 16-bit status word
                // above.
                ASSERT_EQ(0, set<std::uint8_t>(w.index, static_cast<std::uint8_t>(w.value)));
            }
            // Settled after each write rather than once at the end, so that every step of the
            // sequence is taken on its own.
            settle();
        }
        EXPECT_EQ(c.starts, get<std::uint32_t>(kParamVuvudCycleCount));
        // The number of starts cannot tell a running period from a finished one: RF on, and RF on
        // then off, both give 1.
        EXPECT_EQ(c.counting ? eOperatingTimeCounting : eOperatingTimeIdle, COperatingTimeCounter_getState(timeCounter()));
        // Tells apart the rows that end with 0 starts and an idle counter: still waiting for
        // ready, ready without RF, or RF off.
        EXPECT_EQ(1, CQR77RfOnObserver_isIn(observer, c.observerState));
    }
}

// RF is set before ready and 5105 is not written again until the minute is over, so that minute
// can only come from the status read at ready.
TEST_F(RfOnObserverCountsRfEdges, RfOnBeforeReadyLosesNoMinute) {
    startObserver();
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiStatus, kRf));
    ASSERT_EQ(0, set<std::uint8_t>(kParamSystemStatus, kSystemStateReady));
    settle();
    for (std::uint32_t s = 0; s < kSecondsPerMinute; ++s) {
        advance(kOperatingTimeTickMs);
    }
    EXPECT_EQ(1u, get<std::uint32_t>(kParamVuvudOnTime)) << "a minute of RF without any further write of 5105";
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiStatus, 0));
    settle();
    // The same number of ticks again: a counter still running would reach 2.
    for (std::uint32_t s = 0; s < kSecondsPerMinute; ++s) {
        advance(kOperatingTimeTickMs);
    }
    EXPECT_EQ(1u, get<std::uint32_t>(kParamVuvudOnTime)) << "RF off stops the minutes";
}

TEST_F(RfOnObserverCountsRfEdges, WithoutACounterTheStatechartStillFollowsRf) {
    startObserver();
    // Detached only after the start, because the observer gets its counter when it is created.
    CQR77RfOnObserver_setItsCOperatingTimeCounter(observer, nullptr);
    ASSERT_EQ(0, set<std::uint8_t>(kParamSystemStatus, kSystemStateReady));
    ASSERT_EQ(0, set<std::uint16_t>(kParamSpiStatus, kRf));
    settle();
    EXPECT_EQ(1, CQR77RfOnObserver_isIn(observer, eRfOnObserverRfOn));
    // The same writes give 1 in the table above; here there is no counter to count the start.
    EXPECT_EQ(0u, get<std::uint32_t>(kParamVuvudCycleCount));
}

TEST_F(RfOnObserverCountsRfEdges, AnObserverCallForAnotherParameterIsReported) {
    startObserver();
    // Drops reports made during the start, so that the count of 1 below belongs to this call
    // alone.
    clearReports();
    std::uint16_t value = kRf;
    // The index is neither the system state nor the status word. The call still returns 0, so the
    // report is what shows the refusal, and the observer's state must stay as it was.
    EXPECT_EQ(0, CQR77RfOnObserver_callback_ParameterCatalog(observer, kParamSpiControlMode, 1, &value, 7, 0));
    EXPECT_EQ(1, placeCount(kRfOnObserverPlaceUnknownObserver));
    EXPECT_EQ(1, CQR77RfOnObserver_isIn(observer, eRfOnObserverWaitForSystemReady));
}
