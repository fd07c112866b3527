// Default transitions, completion (null) transitions and behaviour start.
#include "FrameworkTestSupport.h"

namespace {

class Statechart : public FrameworkTest {};

TEST_F(Statechart, StartBehaviorOnlyOnce) {
    Probe* probe = probeCreate();
    EXPECT_EQ(1, frameworkStartBehavior(&probe->reactive));
    EXPECT_EQ(0, frameworkStartBehavior(&probe->reactive));
    EXPECT_EQ(0, frameworkStartBehavior(nullptr));
    RiCReactive bare{};
    frameworkReactiveInit(&bare, nullptr, nullptr, nullptr);
    // Set up without an owner or operations table, so there is no behaviour to start and the call
    // returns 0.
    EXPECT_EQ(0, frameworkStartBehavior(&bare));
    probeDestroy(probe);
}

TEST_F(Statechart, CompletionTransitionsPendingAfterStartRunOnTheOwnTask) {
    Probe* probe = probeCreate();
    int remaining = 3;  // a chain of three states with completion transitions
    probe->onEvent = [&](Probe* p, int id) {
        if (id == RiC_NULL_EVENT_ID) {
            frameworkNullTransitionTaken(&p->reactive);
            // Each completion is first reported as taken and asks for another only while states
            // remain: 3 goes to 2 and 1, each asking again, then to 0, which ends the chain after
            // three null events.
            if (--remaining > 0) {
                frameworkNullTransitionPending(&p->reactive);
            }
        }
        return static_cast<int>(eventConsumed);
    };
    frameworkNullTransitionPending(&probe->reactive);  // as the initial state's entry would
    ASSERT_EQ(1, frameworkStartBehavior(&probe->reactive));
    EXPECT_TRUE(probeLog(probe).empty()) << "nothing runs before the task starts";
    frameworkTaskStart(&probe->task);
    ASSERT_TRUE(probeWaitFor(probe, 3));
    frameworkTaskWaitIdle(&probe->task, 1000);
    EXPECT_EQ((std::vector<int>{-1, -1, -1}), probeLog(probe));
    for (auto id : probe->threads) {
        EXPECT_NE(std::this_thread::get_id(), id);
    }
    probeDestroy(probe);
}

TEST_F(Statechart, NullTransitionsAreBoundedAtOneHundredInARow) {
    Probe* probe = probeCreate();
    // the completion transition re-enters its own state for ever
    probe->onEvent = [](Probe*, int) { return static_cast<int>(eventConsumed); };
    frameworkNullTransitionPending(&probe->reactive);
    frameworkTaskStart(&probe->task);
    std::atomic<int> destroyed{0};
    frameworkSendEvent(&probe->reactive, countedEventCreate(7, &destroyed), nullptr);
    ASSERT_TRUE(probeWaitFor(probe, 101));
    // The run may still be going when entry 101 appears; once the task is idle, a further null
    // event would show up in the log.
    frameworkTaskWaitIdle(&probe->task, 1000);
    std::vector<int> log = probeLog(probe);
    ASSERT_EQ(101U, log.size());
    // The pending transition waits for the first event, so 7 comes first, followed by the 100 null
    // events, which makes 101 entries. Reaching the bound is reported once.
    EXPECT_EQ(7, log[0]);
    EXPECT_EQ(100, std::count(log.begin(), log.end(), -1));
    EXPECT_EQ(1U, reports().size());
    probeDestroy(probe);
}

TEST_F(Statechart, GuardedNullTransitionNotTakenEndsTheRun) {
    Probe* probe = probeCreate();
    bool guard = false;
    probe->onEvent = [&](Probe* p, int id) {
        if (id == RiC_NULL_EVENT_ID) {
            if (!guard) {
                // Ends the run after one try but leaves the transition pending, which is why event
                // 2 leads to another try without anyone marking it again.
                return static_cast<int>(eventNotConsumed);
            }
            frameworkNullTransitionTaken(&p->reactive);
        }
        if (id == 2) {
            // Set during event 2, before its null event is tried, so that try finds the guard open
            // and takes the transition. A plain bool will do, as both happen on the probe's task.
            guard = true;
        }
        return static_cast<int>(eventConsumed);
    };
    frameworkNullTransitionPending(&probe->reactive);
    frameworkTaskStart(&probe->task);
    std::atomic<int> destroyed{0};
    frameworkSendEvent(&probe->reactive, countedEventCreate(1, &destroyed), nullptr);
    frameworkSendEvent(&probe->reactive, countedEventCreate(2, &destroyed), nullptr);
    ASSERT_TRUE(probeWaitFor(probe, 4));
    frameworkTaskWaitIdle(&probe->task, 1000);
    // 1, its guarded try, 2, the transition now taken
    EXPECT_EQ((std::vector<int>{1, -1, 2, -1}), probeLog(probe));
    EXPECT_TRUE(reports().empty());
    probeDestroy(probe);
}

}  // namespace
