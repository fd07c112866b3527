// Timeouts on the test clock: ids, order, cancel, termination.
#include "FrameworkTestSupport.h"

namespace {

class Timeouts : public FrameworkTest {
protected:
    void SetUp() override {
        FrameworkTest::SetUp();
        frameworkUseTestClock(1);
    }
};

TEST_F(Timeouts, TimeoutCarriesItsIdAndFiresInDueOrder) {
    Probe* probe = probeCreate();
    frameworkTaskStart(&probe->task);
    ASSERT_NE(nullptr, frameworkScheduleTimeout(&probe->task, 50, 7, &probe->reactive));
    ASSERT_NE(nullptr, frameworkScheduleTimeout(&probe->task, 20, 3, &probe->reactive));
    frameworkTestClockAdvance(19);
    EXPECT_TRUE(probeLog(probe).empty());
    frameworkTestClockAdvance(1);
    ASSERT_TRUE(probeWaitFor(probe, 1));
    frameworkTestClockAdvance(30);
    ASSERT_TRUE(probeWaitFor(probe, 2));
    EXPECT_EQ((std::vector<int>{-2, -2}), probeLog(probe));
    EXPECT_EQ((std::vector<int>{3, 7}), probe->timeoutIds);
    probeDestroy(probe);
}

TEST_F(Timeouts, CancelledTimeoutIsNeverDelivered) {
    Probe* probe = probeCreate();
    frameworkTaskStart(&probe->task);
    frameworkScheduleTimeout(&probe->task, 100, 1, &probe->reactive);
    frameworkScheduleTimeout(&probe->task, 100, 2, &probe->reactive);
    frameworkCancelTimeout(&probe->task, 1, &probe->reactive);
    frameworkTestClockAdvance(200);
    ASSERT_TRUE(probeWaitFor(probe, 1));
    frameworkTaskWaitIdle(&probe->task, 1000);
    EXPECT_EQ((std::vector<int>{2}), probe->timeoutIds);
    probeDestroy(probe);
}

TEST_F(Timeouts, CancelReachesATimeoutAlreadyQueued) {
    Probe* probe = probeCreate();  // not started: the fired timeout waits in the queue
    frameworkScheduleTimeout(&probe->task, 10, 4, &probe->reactive);
    frameworkScheduleTimeout(&probe->task, 10, 5, &probe->reactive);
    frameworkTestClockAdvance(10);
    frameworkCancelTimeout(&probe->task, 4, &probe->reactive);
    frameworkTaskStart(&probe->task);
    ASSERT_TRUE(probeWaitFor(probe, 1));
    frameworkTaskWaitIdle(&probe->task, 1000);
    EXPECT_EQ((std::vector<int>{5}), probe->timeoutIds);
    probeDestroy(probe);
}

TEST_F(Timeouts, WildcardCancelsEveryTimeoutOfTheObjectOnly) {
    Probe* first = probeCreate();
    Probe* second = probeCreate();
    frameworkTaskStart(&first->task);
    frameworkTaskStart(&second->task);
    for (int id = 1; id <= 3; ++id) {
        frameworkScheduleTimeout(&first->task, 10 * id, id, &first->reactive);
        frameworkScheduleTimeout(&second->task, 10 * id, id, &second->reactive);
    }
    frameworkCancelTimeout(&first->task, RiC_ALL_TIMEOUTS_ID, &first->reactive);
    frameworkTestClockAdvance(100);
    ASSERT_TRUE(probeWaitFor(second, 3));
    frameworkWaitAllIdle(1000);
    EXPECT_TRUE(probeLog(first).empty());
    EXPECT_EQ((std::vector<int>{1, 2, 3}), second->timeoutIds);
    probeDestroy(first);
    probeDestroy(second);
}

TEST_F(Timeouts, TerminatingAnObjectCancelsItsPendingTimeouts) {
    Probe* probe = probeCreate();
    frameworkSetStatusFlag(&probe->reactive, 1);
    probe->onEvent = [](Probe* p, int id) {
        if (id == 1) {
            frameworkScheduleTimeout(&p->task, 50, 9, &p->reactive);
            frameworkSetTerminate(&p->reactive);
        }
        return static_cast<int>(eventConsumed);
    };
    frameworkTaskStart(&probe->task);
    std::atomic<int> destroyed{0};
    frameworkSendEvent(&probe->reactive, countedEventCreate(1, &destroyed), nullptr);
    ASSERT_TRUE(probeWaitFor(probe, 1));
    for (int i = 0; i < 200 && probe->destroyed.load() == 0; ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(1, probe->destroyed.load());
    frameworkTestClockAdvance(100);
    EXPECT_EQ((std::vector<int>{1}), probeLog(probe));
    EXPECT_EQ(nullptr, frameworkScheduleTimeout(&probe->task, 10, 1, &probe->reactive))
        << "an object being deleted gets no new timeouts";
    probeDestroy(probe);
}

TEST_F(Timeouts, SwitchingBackToTheRealClockKeepsTheRemainingDelay) {
    Probe* probe = probeCreate();
    frameworkTaskStart(&probe->task);
    frameworkScheduleTimeout(&probe->task, 40, 1, &probe->reactive);
    frameworkTestClockAdvance(30);
    EXPECT_TRUE(probeLog(probe).empty());
    frameworkUseTestClock(0);
    ASSERT_TRUE(probeWaitFor(probe, 1, 2000)) << "the last 10 ms pass on the real clock";
    probeDestroy(probe);
}

TEST_F(Timeouts, RealClockTimeoutArrivesAfterItsDelay) {
    frameworkUseTestClock(0);
    Probe* probe = probeCreate();
    frameworkTaskStart(&probe->task);
    std::uint64_t start = frameworkNowMs();
    frameworkScheduleTimeout(&probe->task, 30, 1, &probe->reactive);
    ASSERT_TRUE(probeWaitFor(probe, 1, 2000));
    EXPECT_GE(frameworkNowMs() - start, 30U);
    probeDestroy(probe);
}

// On the real clock, a timeout due before the first pending one arrives at
// its own time (not after the far one), and when the first due one is
// cancelled the next still arrives.
TEST_F(Timeouts, RealClockEarlierTimeoutIsNotHeldBackByALaterOrACancelledOne) {
    frameworkUseTestClock(0);
    Probe* probe = probeCreate();
    frameworkTaskStart(&probe->task);
    frameworkScheduleTimeout(&probe->task, 600000, 1, &probe->reactive);
    frameworkScheduleTimeout(&probe->task, 20, 2, &probe->reactive);
    ASSERT_TRUE(probeWaitFor(probe, 1, 5000));
    frameworkScheduleTimeout(&probe->task, 20, 3, &probe->reactive);
    frameworkScheduleTimeout(&probe->task, 40, 4, &probe->reactive);
    frameworkCancelTimeout(&probe->task, 3, &probe->reactive);
    ASSERT_TRUE(probeWaitFor(probe, 2, 5000));
    frameworkCancelTimeout(&probe->task, 1, &probe->reactive);
    frameworkTaskWaitIdle(&probe->task, 1000);
    EXPECT_EQ((std::vector<int>{2, 4}), probe->timeoutIds);
    probeDestroy(probe);
}

// Cancels among many pending timeouts of several objects with shared ids:
// exactly the cancelled ones stay away, the rest fire in due order.
TEST_F(Timeouts, CancelAmongManyPendingTakesExactlyItsOwn) {
    struct CancelCase {
        int objectCancelled;  // index of the probe
        int idCancelled;      // RiC_ALL_TIMEOUTS_ID: all of that probe
        std::vector<int> firstExpected;
        std::vector<int> secondExpected;
    };
    const std::vector<CancelCase> cases = {
        {0, 2, {1, 1, 3, 3}, {1, 1, 2, 2, 3, 3}},  // both timeouts of one id, twice armed
        {1, 3, {1, 1, 2, 2, 3, 3}, {1, 1, 2, 2}},
        {0, RiC_ALL_TIMEOUTS_ID, {}, {1, 1, 2, 2, 3, 3}},
        {1, 7, {1, 1, 2, 2, 3, 3}, {1, 1, 2, 2, 3, 3}},  // no such id: nothing goes
    };
    for (const CancelCase& c : cases) {
        Probe* probes[2] = {probeCreate(true, 64), probeCreate(true, 64)};
        for (Probe* probe : probes) {
            frameworkTaskStart(&probe->task);
            for (int id = 1; id <= 3; ++id) {
                frameworkScheduleTimeout(&probe->task, 10 * id, id, &probe->reactive);
                frameworkScheduleTimeout(&probe->task, 10 * id + 5, id, &probe->reactive);
            }
        }
        frameworkCancelTimeout(&probes[c.objectCancelled]->task, c.idCancelled, &probes[c.objectCancelled]->reactive);
        frameworkTestClockAdvance(100);
        frameworkWaitAllIdle(2000);
        EXPECT_EQ(c.firstExpected, probes[0]->timeoutIds) << "cancel id " << c.idCancelled;
        EXPECT_EQ(c.secondExpected, probes[1]->timeoutIds) << "cancel id " << c.idCancelled;
        probeDestroy(probes[0]);
        probeDestroy(probes[1]);
    }
}

// A timeout armed behind one due much later still fires at its own time:
// its task, asleep until the later one, must hear of it.
TEST_F(Timeouts, ShortTimeoutArmedBehindALongOneFires) {
    frameworkUseTestClock(0);
    Probe* probe = probeCreate();
    frameworkTaskStart(&probe->task);
    frameworkScheduleTimeout(&probe->task, 3600000, 1, &probe->reactive);
    frameworkScheduleTimeout(&probe->task, 20, 2, &probe->reactive);
    ASSERT_TRUE(probeWaitFor(probe, 1, 5000));
    EXPECT_EQ((std::vector<int>{2}), probe->timeoutIds);
    frameworkCancelTimeout(&probe->task, RiC_ALL_TIMEOUTS_ID, &probe->reactive);
    probeDestroy(probe);
}

// The same when the earlier timeout is armed in a dispatch of the task
// itself: the task's next wait ends at it, not at the later one.
TEST_F(Timeouts, RealClockTimeoutArmedInItsOwnTaskEndsTheLongerWait) {
    frameworkUseTestClock(0);
    Probe* probe = probeCreate();
    probe->onEvent = [](Probe* p, int id) {
        if (id == 1) {
            frameworkScheduleTimeout(&p->task, 20, 2, &p->reactive);
        }
        return static_cast<int>(eventConsumed);
    };
    frameworkTaskStart(&probe->task);
    frameworkScheduleTimeout(&probe->task, 3600000, 1, &probe->reactive);
    std::atomic<int> destroyed{0};
    frameworkSendEvent(&probe->reactive, countedEventCreate(1, &destroyed), nullptr);
    ASSERT_TRUE(probeWaitFor(probe, 2, 5000));
    EXPECT_EQ((std::vector<int>{1, -2}), probeLog(probe));
    EXPECT_EQ((std::vector<int>{2}), probe->timeoutIds);
    frameworkCancelTimeout(&probe->task, RiC_ALL_TIMEOUTS_ID, &probe->reactive);
    probeDestroy(probe);
}

// A timeout that falls due while its task is busy keeps its place in the
// queue: behind an event sent before its due time, ahead of one sent after.
TEST_F(Timeouts, RealClockTimeoutDueDuringABusyDispatchKeepsItsPlaceAmongEvents) {
    frameworkUseTestClock(0);
    Probe* probe = probeCreate(true, 16);
    std::atomic<int> destroyed{0};
    probe->onEvent = [&destroyed](Probe* p, int id) {
        if (id == 1) {
            frameworkSendEvent(&p->reactive, countedEventCreate(2, &destroyed), nullptr);
            const std::uint64_t armed = frameworkNowMs();
            frameworkScheduleTimeout(&p->task, 20, 7, &p->reactive);
            while (frameworkNowMs() < armed + 22) {  // busy past the due time
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
            frameworkSendEvent(&p->reactive, countedEventCreate(3, &destroyed), nullptr);
        }
        return static_cast<int>(eventConsumed);
    };
    frameworkTaskStart(&probe->task);
    frameworkSendEvent(&probe->reactive, countedEventCreate(1, &destroyed), nullptr);
    ASSERT_TRUE(probeWaitFor(probe, 4, 5000));
    EXPECT_EQ((std::vector<int>{1, 2, -2, 3}), probeLog(probe));
    probeDestroy(probe);
}

// On the test clock, timeouts of different tasks due at the same time fire
// in the order they were armed, whichever task came first.
TEST_F(Timeouts, EqualDueTimesOfTwoTasksFireInTheOrderArmed) {
    Probe* madeFirst = probeCreate();
    Probe* madeSecond = probeCreate();
    std::mutex mutex;
    std::vector<Probe*> order;
    auto note = [&](Probe* p, int) {
        std::lock_guard<std::mutex> lock(mutex);
        order.push_back(p);
        return static_cast<int>(eventConsumed);
    };
    madeFirst->onEvent = note;
    madeSecond->onEvent = note;
    frameworkTaskStart(&madeFirst->task);
    frameworkTaskStart(&madeSecond->task);
    frameworkScheduleTimeout(&madeSecond->task, 100, 1, &madeSecond->reactive);
    frameworkScheduleTimeout(&madeFirst->task, 100, 1, &madeFirst->reactive);
    frameworkTestClockAdvance(100);
    frameworkWaitAllIdle(2000);
    EXPECT_EQ((std::vector<Probe*>{madeSecond, madeFirst}), order);
    probeDestroy(madeFirst);
    probeDestroy(madeSecond);
}

// An object whose every dispatch re-arms its timeout many times, cleaned up while events
// still arrive: nothing it armed may outlive it. Under AddressSanitizer a
// timeout left behind fires into freed memory when the clock moves on.
TEST_F(Timeouts, CleanupWhileDispatchingLeavesNoTimeoutBehind) {
    for (int round = 0; round < 200; ++round) {
        Probe* probe = probeCreate(true, 256);
        probe->onEvent = [](Probe* p, int) {
            for (int i = 0; i < 50; ++i) {  // a long dispatch, as a busy object has
                frameworkCancelTimeout(&p->task, 9, &p->reactive);
                frameworkScheduleTimeout(&p->task, 50, 9, &p->reactive);
            }
            return 1;
        };
        frameworkTaskStart(&probe->task);
        std::atomic<int> destroyed{0};
        for (int i = 0; i < 40; ++i) {
            frameworkSendEvent(&probe->reactive, countedEventCreate(1, &destroyed), nullptr);
        }
        probeDestroy(probe);
    }
    frameworkTestClockAdvance(100);
    frameworkWaitAllIdle(1000);
}

}  // namespace
