// The progress tracker: callback types and figures, resets, values dropped
// while idle, timing on the board's clock.

#include <condition_variable>

#include "UpdateTestSupport.h"
#include "base/ModelEvents.h"
#include "sim/SimClock.h"
#include "update/UpdateDefs.h"

namespace {

// The tracker works on a task of its own, so a test sends an event, waits for idle() and only then
// looks at the state or the log.
class UpdateProgress : public ::testing::Test {
protected:
    void SetUp() override {
        ASSERT_EQ(1, frameworkInit());
        tracker_ = CUpdateProgress_Create(0);
        ASSERT_NE(nullptr, tracker_);
        // Set before the behaviour starts, because the start itself reports a reset that the tests
        // count.
        CUpdateProgress_setCallback(tracker_, &log_, ProgressLog::record);
        ASSERT_EQ(1, CUpdateProgress_startBehavior(tracker_));
    }
    // Resetting the simulated clock keeps a time set by one test from reaching the next one.
    void TearDown() override {
        CUpdateProgress_Destroy(tracker_);
        simClockReset();
    }
    // Waits until the tracker's task has worked off its events; without it the checks would race
    // with the task.
    void idle() { ASSERT_EQ(1, frameworkTaskWaitIdle(&tracker_->ric_task, 5000)); }
    void send(std::int16_t id) {
        ASSERT_EQ(1, CUpdateProgress_send(tracker_, id));
        idle();
    }
    // The default event is the plain value, which an idle tracker drops; evProgressValueRunning_id
    // is the one that counts in that state as well.
    void value(std::int32_t type, std::int32_t amount, std::int16_t id = evProgressValue_id) {
        ASSERT_EQ(1, CUpdateProgress_sendValue(tracker_, id, type, amount));
        idle();
    }
    static void setClock(long seconds, long microseconds) {
        struct timeval time {};
        time.tv_sec = seconds;
        time.tv_usec = microseconds;
        ASSERT_EQ(0, simClockSet(&time));
    }

    CUpdateProgress* tracker_ = nullptr;
    ProgressLog log_;
};

TEST_F(UpdateProgress, ARunReportsResetsCountsTimeAndRate) {
    idle();
    ASSERT_EQ(1, CUpdateProgress_startRun(tracker_));
    // Added straight after startRun without waiting, so the total must survive the reset that
    // belongs to this start.
    CUpdateProgress_addTotalBytes(tracker_, 100000);
    idle();
    EXPECT_EQ(2, log_.count(eProgressReset)) << "start of behaviour and start of the run";
    EXPECT_EQ(100000u, CUpdateProgress_getTotalBytes(tracker_));

    // The clock is set before the event because the tracker takes its start time while handling
    // it.
    setClock(1000000, 200000);
    // Judged by its effect, evProgressStop_id begins the timing and evProgressResume_id ends it,
    // with a return to idle.
    send(evProgressStop_id);
    EXPECT_EQ(eProgressTiming, CUpdateProgress_getState(tracker_));
    value(eProgressDoneBytes, 60000);
    value(eProgressDoneBytes, 40000);
    value(eProgressUpdatedComponents, 1);
    value(eProgressSlaves, 300);  // 8 bits wide
    value(7, 5);                  // no such type
    setClock(1000040, 300000);
    send(evProgressResume_id);

    // Done bytes are reported as a running sum, 60000 and then 60000 + 40000. The 300 keeps its
    // low 8 bits, 300 - 256 = 44. From 1000000.2 to 1000040.3 are 40 whole seconds, and 100000 /
    // 40 gives the rate of 2500. Type 7 leaves no trace in the list.
    const std::vector<std::pair<int, std::uint32_t>> expected = {
        {eProgressReset, 0},     {eProgressReset, 0},   {eProgressDoneBytes, 60000}, {eProgressDoneBytes, 100000},
        {eProgressUpdatedComponents, 1}, {eProgressSlaves, 44}, {eProgressSeconds, 40},  {eProgressRate, 2500}};
    EXPECT_EQ(expected, log_.list());
    EXPECT_EQ(eProgressIdle, CUpdateProgress_getState(tracker_));
}

TEST_F(UpdateProgress, ValuesWhileIdleAreDroppedAndRunningValuesCount) {
    value(eProgressDoneBytes, 100);
    EXPECT_EQ(0u, CUpdateProgress_getDoneBytes(tracker_));
    EXPECT_EQ(-1, log_.last(eProgressDoneBytes));
    value(eProgressDoneBytes, 100, evProgressValueRunning_id);
    EXPECT_EQ(100u, CUpdateProgress_getDoneBytes(tracker_));
    // An idle tracker has no timing to finish, so neither seconds nor a rate may be reported.
    send(evProgressResume_id);  // not while idle
    EXPECT_EQ(-1, log_.last(eProgressSeconds));
}

TEST_F(UpdateProgress, SecondsCountWholeSecondsAndTheRateFallsBackToTheBytes) {
    // From 100.9 to 140.1 are 39.2 seconds, counted as 39, and 3900 / 39 = 100. With 0 seconds the
    // rate is the byte count itself, which avoids a division by zero. An end before the start
    // gives 0 and does not wrap to a huge unsigned number.
    const struct {
        long startSeconds, startMicro, endSeconds, endMicro;
        std::uint32_t done, seconds, rate;
    } cases[] = {
        {100, 0, 140, 0, 100000, 40, 2500},
        {100, 900000, 140, 100000, 3900, 39, 100},  // the end's microseconds below the start's
        {100, 100, 100, 900, 777, 0, 777},          // the same second
        {100, 500000, 99, 0, 10, 0, 10},            // a clock set back
    };
    for (const auto& c : cases) {
        struct timeval start {c.startSeconds, c.startMicro};
        struct timeval end {c.endSeconds, c.endMicro};
        const std::uint32_t seconds = updateProgressSeconds(start, end);
        EXPECT_EQ(c.seconds, seconds) << c.startSeconds << "." << c.startMicro;
        EXPECT_EQ(c.rate, updateProgressRate(c.done, seconds));
    }
}

// The reset of a run never clears what the run added after it began,
// however late the tracker's task gets to the start event.
TEST_F(UpdateProgress, TotalsAddedAfterTheStartOfARunStay) {
    std::mutex gate;
    std::condition_variable opened;
    bool open = false;
    // The callback is a plain function pointer, so its lambda cannot capture; all it needs travels
    // through the context pointer in this struct.
    struct Blocker {
        std::mutex* gate;
        std::condition_variable* opened;
        bool* open;
        ProgressLog* log;
    } blocker{&gate, &opened, &open, &log_};
    CUpdateProgress_setCallback(tracker_, &blocker, [](void* context, std::int32_t type, std::uint32_t value) {
        auto* b = static_cast<Blocker*>(context);
        if (type == eProgressSlaves) {  // hold the task here
            std::unique_lock<std::mutex> lock(*b->gate);
            // The predicate covers both a gate opened before the wait begins and a spurious
            // wake-up.
            b->opened->wait(lock, [&] { return *b->open; });
        }
        ProgressLog::record(b->log, type, value);
    });
    // Has to be the running form: the tracker is idle, and a plain value would be dropped without
    // reaching the callback that holds the task.
    ASSERT_EQ(1, CUpdateProgress_sendValue(tracker_, evProgressValueRunning_id, eProgressSlaves, 1));
    // The task is held, or will be on the event queued before, so the start event cannot be
    // handled until the gate opens. The total below is thus added before the task sees the start.
    ASSERT_EQ(1, CUpdateProgress_startRun(tracker_));
    CUpdateProgress_addTotalBytes(tracker_, 4096);
    {
        // The flag changes under the mutex the waiting task uses, so the wake-up cannot slip in
        // between its test and its sleep.
        std::lock_guard<std::mutex> lock(gate);
        open = true;
    }
    opened.notify_all();
    // Only possible once the gate is open. It also lets the callback finish before the locals it
    // points to go out of scope.
    idle();
    EXPECT_EQ(4096u, CUpdateProgress_getTotalBytes(tracker_));
    EXPECT_EQ(2, log_.count(eProgressReset)) << "start of behaviour and the run's start";
}

TEST_F(UpdateProgress, ATerminatedTrackerEndsAndFreesItself) {
    idle();
    ASSERT_EQ(1, CUpdateProgress_send(tracker_, evProgressTerminate_id));
    // Waits on the whole framework, as idle() would read the task through a tracker that may
    // already be freed.
    ASSERT_EQ(1, frameworkWaitAllIdle(5000));
    tracker_ = nullptr;  // gone: the leak check of the sanitizer build sees it freed
}

}  // namespace
