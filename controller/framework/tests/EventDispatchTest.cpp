// Ordering, self-sends, task affinity and refusal of events.
#include <atomic>
#include <future>
#include <set>
#include <thread>
#include <vector>

#include "FrameworkTestSupport.h"
#include "testsupport/TimeScale.h"

namespace {

class EventDispatch : public FrameworkTest {};

TEST_F(EventDispatch, EventsFromOneSenderAreDispatchedInTheOrderSent) {
    Probe* probe = probeCreate();
    ASSERT_EQ(1, frameworkTaskStart(&probe->task));
    std::atomic<int> destroyed{0};
    for (int i = 1; i <= 2000; ++i) {
        // The probe has the default queue length of 8, yet each of the 2000 sends must be
        // accepted, however far the task lags behind.
        ASSERT_EQ(1, frameworkSendEvent(&probe->reactive, countedEventCreate(i, &destroyed), nullptr));
    }
    ASSERT_TRUE(probeWaitFor(probe, 2000));
    std::vector<int> log = probeLog(probe);
    for (int i = 0; i < 2000; ++i) {
        ASSERT_EQ(i + 1, log[i]);
    }
    // The probe logs an id during the dispatch, but the event is destroyed after it. Without this
    // wait the last event might not be counted yet.
    ASSERT_EQ(1, frameworkTaskWaitIdle(&probe->task, 1000));
    EXPECT_EQ(2000, destroyed.load()) << "every event is destroyed once after dispatch";
    probeDestroy(probe);
}

TEST_F(EventDispatch, SelfSentEventIsHandledAfterTheCurrentOne) {
    Probe* probe = probeCreate();
    std::atomic<int> destroyed{0};
    probe->onEvent = [&](Probe* p, int id) {
        if (id == 1) {
            frameworkSendEvent(&p->reactive, countedEventCreate(2, &destroyed), nullptr);
            // The hook may take this lock because probeDispatch lets go of it before calling the
            // hook; the mutex isn't recursive.
            std::lock_guard<std::mutex> lock(p->mutex);
            p->log.push_back(100);  // still inside event 1
        }
        return static_cast<int>(eventConsumed);
    };
    frameworkTaskStart(&probe->task);
    frameworkSendEvent(&probe->reactive, countedEventCreate(1, &destroyed), nullptr);
    ASSERT_TRUE(probeWaitFor(probe, 3));
    // The probe logs an id only when its hook returns, so 100 comes before 1. If the send
    // dispatched event 2 on the spot, the log would read 2, 100, 1.
    EXPECT_EQ((std::vector<int>{100, 1, 2}), probeLog(probe));
    probeDestroy(probe);
}

TEST_F(EventDispatch, SelfSendsBeyondTheQueueLengthNeverBlock) {
    // A queue of 8 and 500 self-sends inside one dispatch: a blocking queue
    // would hang here.
    Probe* probe = probeCreate(true, 8);
    std::atomic<int> destroyed{0};
    probe->onEvent = [&](Probe* p, int id) {
        if (id == 1) {
            for (int i = 0; i < 500; ++i) {
                frameworkSendEvent(&p->reactive, countedEventCreate(2, &destroyed), nullptr);
            }
        }
        return static_cast<int>(eventConsumed);
    };
    frameworkTaskStart(&probe->task);
    frameworkSendEvent(&probe->reactive, countedEventCreate(1, &destroyed), nullptr);
    // One entry for event 1 and 500 for the events it sent.
    ASSERT_TRUE(probeWaitFor(probe, 501));
    EXPECT_EQ(0UL, frameworkTaskDroppedEvents(&probe->task));
    // None of the 500 can be taken out before the dispatch that sends them ends, so they must all
    // be queued at the same time.
    EXPECT_GE(frameworkTaskQueueHighWater(&probe->task), 500UL);
    probeDestroy(probe);
}

TEST_F(EventDispatch, StatechartRunsOnlyOnItsOwnTask) {
    Probe* probe = probeCreate();
    std::atomic<int> notOwn{0};
    probe->onEvent = [&](Probe* p, int) {
        // Asked from within the dispatch, where the framework's own view of the current task can
        // be compared with the thread ids the probe notes.
        if (!frameworkIsOwnTask(&p->task)) {
            notOwn.fetch_add(1);
        }
        return static_cast<int>(eventConsumed);
    };
    frameworkTaskStart(&probe->task);
    std::atomic<int> destroyed{0};
    std::vector<std::thread> senders;
    for (int t = 0; t < 4; ++t) {
        senders.emplace_back([&] {
            for (int i = 0; i < 250; ++i) {
                frameworkSendEvent(&probe->reactive, countedEventCreate(5, &destroyed), nullptr);
            }
        });
    }
    for (auto& s : senders) {
        s.join();
    }
    ASSERT_TRUE(probeWaitFor(probe, 1000));
    // Read without the probe's mutex. Each thread id is stored before the matching log entry, so
    // after 1000 log entries all 4 x 250 ids are there, and no sender is left to cause more.
    std::set<std::thread::id> threads(probe->threads.begin(), probe->threads.end());
    EXPECT_EQ(1U, threads.size());
    EXPECT_EQ(0, notOwn.load());
    EXPECT_EQ(0U, threads.count(std::this_thread::get_id()));
    probeDestroy(probe);
}

TEST_F(EventDispatch, ReactiveWithoutTaskRunsOnTheMainTask) {
    // Without a thread of its own the probe registers with a null task, which hands its events to
    // the main task. The fixture has that loop running already.
    Probe* probe = probeCreate(false);
    std::atomic<bool> onMain{false};
    probe->onEvent = [&](Probe*, int) {
        onMain = frameworkIsOwnTask(frameworkMainTask()) == 1;
        return static_cast<int>(eventConsumed);
    };
    std::atomic<int> destroyed{0};
    frameworkSendEvent(&probe->reactive, countedEventCreate(3, &destroyed), nullptr);
    ASSERT_TRUE(probeWaitFor(probe, 1));
    EXPECT_TRUE(onMain.load());
    // the main task may still be in the probe's dispatch (its null
    // transitions): unbind it only once the task is idle
    ASSERT_EQ(frameworkTaskWaitIdle(frameworkMainTask(), 2000), 1);
    probeDestroy(probe);
}

TEST_F(EventDispatch, RefusedEventsReturnZeroAndAreFreedOnce) {
    Probe* probe = probeCreate();
    frameworkTaskStart(&probe->task);
    std::atomic<int> destroyed{0};

    EXPECT_EQ(0, frameworkSendEvent(&probe->reactive, nullptr, nullptr));
    // A send takes over the event even when it refuses it: with no destination the event is
    // destroyed at once, so the caller must not touch it again.
    EXPECT_EQ(0, frameworkSendEvent(nullptr, countedEventCreate(1, &destroyed), nullptr));
    EXPECT_EQ(1, destroyed.load());

    frameworkReactiveCleanup(&probe->reactive);  // the object is being deleted
    EXPECT_EQ(0, frameworkSendEvent(&probe->reactive, countedEventCreate(2, &destroyed), nullptr));
    EXPECT_EQ(2, destroyed.load());
    // Gives a wrongly queued event the time to be dispatched; only then does an empty log show
    // that nothing got through.
    frameworkTaskWaitIdle(&probe->task, 1000);
    EXPECT_TRUE(probeLog(probe).empty());
    EXPECT_EQ(2, destroyed.load());
    // The framework never destroyed this probe, so probeDestroy cleans up the reactive a second
    // time; the cleanup has to bear being repeated.
    probeDestroy(probe);
}

TEST_F(EventDispatch, TerminatedObjectIsDestroyedOnceAndItsQueuedEventsFreed) {
    Probe* probe = probeCreate();
    frameworkSetStatusFlag(&probe->reactive, 1);
    std::atomic<int> destroyed{0};
    probe->onEvent = [&](Probe* p, int id) {
        if (id == 9) {
            frameworkSetTerminate(&p->reactive);
        }
        return static_cast<int>(eventConsumed);
    };
    // queued before the thread runs: 9 terminates, 10 and 11 must never run
    frameworkSendEvent(&probe->reactive, countedEventCreate(9, &destroyed), nullptr);
    frameworkSendEvent(&probe->reactive, countedEventCreate(10, &destroyed), nullptr);
    frameworkSendEvent(&probe->reactive, countedEventCreate(11, &destroyed), nullptr);
    frameworkTaskStart(&probe->task);
    ASSERT_TRUE(probeWaitFor(probe, 1));
    // Nothing signals the end of the object, so the test polls, for at most about 400 x 5 ms = 2
    // s. It needs both conditions, as the events and the object are freed apart from each other.
    for (int i = 0; i < 400 && (destroyed.load() < 3 || probe->destroyed.load() == 0); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    EXPECT_EQ(3, destroyed.load());
    EXPECT_EQ(1, probe->destroyed.load());
    EXPECT_EQ((std::vector<int>{9}), probeLog(probe));
    // The destroy callback has already cleaned up the reactive and the task, so this call only
    // frees the probe's memory.
    probeDestroy(probe);
}

TEST_F(EventDispatch, QueueOverItsHardLimitDropsCountsAndReports) {
    Probe* probe = probeCreate();  // not started: everything waits
    std::atomic<int> destroyed{0};
    const int sent = 65536 + 10;
    int accepted = 0;
    for (int i = 0; i < sent; ++i) {
        // The send returns 1 for a queued event and 0 for a dropped one, so the sum is the number
        // accepted.
        accepted += frameworkSendEvent(&probe->reactive, countedEventCreate(1, &destroyed), nullptr);
    }
    EXPECT_EQ(65536, accepted);
    // The ten events over the limit show up three ways: in the task's drop counter, as destroyed
    // events, and as one report each.
    EXPECT_EQ(10UL, frameworkTaskDroppedEvents(&probe->task));
    EXPECT_EQ(10, destroyed.load());
    EXPECT_EQ(10U, reports().size());
    // Has to come before the test returns: the queued events add to the local counter through a
    // pointer when they are freed.
    probeDestroy(probe);
    EXPECT_EQ(sent, destroyed.load()) << "events still queued are freed when the task ends";
}

TEST_F(EventDispatch, AControlEventPassesAQueueOverItsHardLimit) {
    Probe* probe = probeCreate();  // not started: the queue fills up
    std::atomic<int> destroyed{0};
    for (int i = 0; i < 65536; ++i) {
        ASSERT_EQ(1, frameworkSendEvent(&probe->reactive, countedEventCreate(1, &destroyed), nullptr));
    }
    EXPECT_EQ(0, frameworkSendEvent(&probe->reactive, countedEventCreate(1, &destroyed), nullptr));
    EXPECT_EQ(1, frameworkSendControlEvent(&probe->reactive, countedEventCreate(7, &destroyed), nullptr))
        << "a close must not be lost to a full queue";
    EXPECT_EQ(0, frameworkSendControlEvent(nullptr, countedEventCreate(7, &destroyed), nullptr));
    // Event 65537 was dropped by the full queue, and one control event had no destination. The
    // control event that was accepted is still waiting and not counted.
    EXPECT_EQ(2, destroyed.load()) << "the refused data event and the event without destination";
    frameworkTaskStart(&probe->task);
    // 65536 data events plus the one control event.
    ASSERT_TRUE(probeWaitFor(probe, 65537));
    EXPECT_EQ(7, probeLog(probe).back()) << "queued behind what waited";
    probeDestroy(probe);
}

TEST_F(EventDispatch, TakeTriggerDispatchesInTheCallersThread) {
    Probe* probe = probeCreate();
    // Lives on the stack, so the framework must neither free it nor keep a pointer to it after the
    // call.
    CModelEvent local;
    frameworkEventInit(&local, kClassLocalEventBase, nullptr);
    // The task is never started, so a log entry can only come from a dispatch within this call, on
    // the calling thread.
    EXPECT_EQ(eventConsumed, frameworkTakeTrigger(&probe->reactive, &local));
    ASSERT_EQ(1U, probe->threads.size());
    EXPECT_EQ(std::this_thread::get_id(), probe->threads[0]);
    EXPECT_EQ(kClassLocalEventBase, local.id) << "a triggered event is not consumed by the framework";
    EXPECT_EQ(nullptr, frameworkCurrentEvent(&probe->reactive));
    EXPECT_EQ(eventNotConsumed, frameworkTakeTrigger(&probe->reactive, nullptr));
    probeDestroy(probe);
}

// Two tasks hand one event back and forth. Each hand-off queues the event
// to one task and then ends the other's dispatch, so a wait that looks at
// the tasks one after the other can find each idle in passing while the
// event still travels; idle tasks made between the two widen that gap. The
// wait for all tasks must end only after the last hand-off was dispatched.
TEST_F(EventDispatch, WaitingForAllTasksIdleOutlastsEventsHandedBetweenThem) {
    constexpr int kRounds = 60;
    constexpr int kHandOffs = 2000;
    constexpr int kIdleBetween = 256;
    Probe* first = probeCreate();
    std::vector<Probe*> idle;
    for (int i = 0; i < kIdleBetween; ++i) {
        idle.push_back(probeCreate());
        ASSERT_EQ(1, frameworkTaskStart(&idle.back()->task));
    }
    Probe* second = probeCreate();
    std::atomic<int> left{0};
    std::atomic<int> destroyed{0};
    auto handTo = [&left, &destroyed](Probe* next) {
        // The next probe is captured by value, since the parameter is gone by the time the hook
        // runs. The two counters are references to locals of the test, which outlive the hooks.
        return [&left, &destroyed, next](Probe*, int) {
            // fetch_sub returns the value before the subtraction. With 2 left, the first dispatch
            // sees 2 and sends on; the second sees 1, brings the count to 0 and sends nothing. A
            // round thus dispatches kHandOffs events, the first one included.
            if (left.fetch_sub(1) > 1) {
                frameworkSendEvent(&next->reactive, countedEventCreate(1, &destroyed), nullptr);
            }
            return static_cast<int>(eventConsumed);
        };
    };
    first->onEvent = handTo(second);
    second->onEvent = handTo(first);
    ASSERT_EQ(1, frameworkTaskStart(&first->task));
    ASSERT_EQ(1, frameworkTaskStart(&second->task));
    for (int round = 0; round < kRounds; ++round) {
        left = kHandOffs;
        // Even rounds start at the first probe and odd rounds at the second, so the event also
        // begins its travel from either end of the row of idle tasks.
        ASSERT_EQ(1, frameworkSendEvent(&(round % 2 == 0 ? first : second)->reactive,
                                        countedEventCreate(1, &destroyed), nullptr));
        ASSERT_EQ(1, frameworkWaitAllIdle(scaledMs(60000)));
        // Read once, straight after the wait, so the check judges the count as it stood when the
        // wait ended.
        const int stillTravelling = left.load();
        ASSERT_EQ(0, stillTravelling) << "round " << round;
    }
    EXPECT_EQ(kRounds * kHandOffs, destroyed.load());
    // Nothing travels any more after the last wait. An event still pending in the second probe
    // could otherwise be sent on to a probe already deleted.
    probeDestroy(first);
    probeDestroy(second);
    for (Probe* p : idle) {
        probeDestroy(p);
    }
}

// A main loop started in a thread of its own runs only some time later, and
// until then the waits for idle tasks pass its queued events by: the wait
// for the loop ends only once it runs.
TEST(MainLoopInAThread, TheWaitForItEndsOnceItRuns) {
    ASSERT_EQ(1, frameworkInit());
    EXPECT_EQ(0, frameworkWaitMainLoop(20)) << "no loop yet";
    std::promise<void> go;
    // The thread blocks on the future until the promise is set, so the loop surely isn't running
    // during the 50 ms wait below, whatever the scheduling.
    std::thread loop([started = go.get_future()]() mutable {
        started.wait();
        frameworkStart();
    });
    EXPECT_EQ(0, frameworkWaitMainLoop(50)) << "the thread waits before it starts the loop";
    go.set_value();
    EXPECT_EQ(1, frameworkWaitMainLoop(scaledMs(5000)));
    // Ends the loop, which lets frameworkStart return; without it the join would wait for ever.
    frameworkStop();
    loop.join();
}

}  // namespace
