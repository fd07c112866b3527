// Locks, tasks, sleep and the time base of the stack's run-time layer.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "canopen/CRTRuntime.h"
#include "canopen/CRTTimer.h"
#include "canopen/USRHooks.h"
#include "fakes/RecordingHooks.h"
#include "fakes/RuntimeRecords.h"
#include "testsupport/TimeScale.h"

namespace {

using Clock = std::chrono::steady_clock;

TEST(RuntimeLocks, OnlyTheBinaryKindIsMade) {
    struct Case {
        std::int16_t kind;
        bool made;
    } cases[] = {{1, true}, {2, false}, {0, false}, {-1, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.kind);
        RecordingHooks hooks;
        CRT_Semaphore* sem = CRT_CreateSemaphore(c.kind, "lock");
        EXPECT_EQ(sem != nullptr, c.made);
        EXPECT_EQ(hooks.runtimeErrors(), c.made ? std::vector<std::uint16_t>{}
                                                : std::vector<std::uint16_t>{CRT_ERR_LOCK_CREATE});
        if (sem != nullptr) {
            CRT_TakeSemaphore(sem);
            CRT_GiveSemaphore(sem);
            EXPECT_TRUE(hooks.runtimeErrors().empty());
        }
        freeSemaphoreRecord(sem);
    }
}

TEST(RuntimeLocks, DictionaryLockOfALineExcludesOthers) {
    RecordingHooks hooks;
    CRT_Init();
    ASSERT_NE(CRT_StackSemaphore, nullptr);
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        if (CRT_ObdSemaphore[line] == nullptr) CRT_ObdSemaphore[line] = CRT_CreateSemaphore(1, "OBDSemaphore_");
    }
    CRT_LockObd(0);
    std::atomic<bool> got{false};
    std::thread other([&] {
        CRT_LockObd(0);
        got = true;
        CRT_UnlockObd(0);
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_FALSE(got);
    CRT_UnlockObd(0);
    other.join();
    EXPECT_TRUE(got);
    CRT_LockObd(CRT_LINE_COUNT);  // a line the build lacks
    EXPECT_EQ(hooks.runtimeErrors(), std::vector<std::uint16_t>{CRT_ERR_LOCK_TAKE});
}

TEST(RuntimeClock, TickRateAndProcessClock) {
    CRT_Init();
    EXPECT_GT(CRT_GetTicksPerSecond(), 0);
    std::int32_t a = CRT_GetMsClock();
    std::int32_t b = CRT_GetMsClock();
    EXPECT_EQ(static_cast<std::uint32_t>(b - a) % 1000u, 0u) << "moves in whole seconds";
}

void noteSignal(int) {}

TEST(RuntimeSleep, ZeroYieldsAndAnInterruptedSleepFinishesItsTime) {
    auto start = Clock::now();
    EXPECT_EQ(CRT_Sleep(0), 0);
    EXPECT_LT(Clock::now() - start, std::chrono::milliseconds(200) * testTimeScale()) << "a yield, no sleep";

    struct sigaction action {};
    action.sa_handler = noteSignal;  // no SA_RESTART: the sleep sees EINTR
    struct sigaction old {};
    sigaction(SIGUSR1, &action, &old);
    pthread_t sleeper = pthread_self();
    std::thread interrupter([sleeper] {
        for (int i = 0; i < 3; ++i) {
            std::this_thread::sleep_for(std::chrono::milliseconds(60));
            pthread_kill(sleeper, SIGUSR1);
        }
    });
    start = Clock::now();
    EXPECT_EQ(CRT_Sleep(300), 0);
    auto slept = Clock::now() - start;
    interrupter.join();
    sigaction(SIGUSR1, &old, nullptr);
    EXPECT_GE(slept, std::chrono::milliseconds(300));
    EXPECT_LT(slept, std::chrono::milliseconds(1000) * testTimeScale());
}

TEST(RuntimeTime, DeadlinesAcrossTheWrapOfTheTick) {
    struct Case {
        std::uint16_t tick;
        std::uint16_t deadline;
        bool passed;
    } cases[] = {
        {65530, 4, false}, {2, 4, false}, {3, 4, false}, {4, 4, true}, {5, 4, true},
        {100, 100 + 32767, false}, {100 + 32767, 100, true}, {0, 65535, true}, {65535, 0, false},
    };
    EXPECT_EQ(CRT_TickAfter(65530, 10), 4);
    for (const auto& c : cases) {
        EXPECT_EQ(CRT_TickReached(c.tick, c.deadline), c.passed) << c.tick << " vs " << c.deadline;
    }
}

TEST(RuntimeTime, TimerPassesByHandAdvanceEveryCounterAndCallTheApplicationTick) {
    RecordingHooks hooks;
    CRT_Tick = 65530;
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        CRT_InhibitElapsed[line] = 65535;
        CRT_EventElapsed[line] = 0;
    }
    std::uint16_t deadline = CRT_TickAfter(CRT_Tick, 10);
    int passes = 0;
    while (!CRT_TickReached(CRT_Tick, deadline)) {
        USR_TimerPass();
        ++passes;
    }
    EXPECT_EQ(passes, 10);
    EXPECT_EQ(CRT_Tick, 4);
    EXPECT_EQ(hooks.timerTicks(), 10);
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        EXPECT_EQ(CRT_InhibitElapsed[line].exchange(0), 9);
        EXPECT_EQ(CRT_EventElapsed[line].exchange(0), 10);
    }
}

TEST(RuntimeTime, TakeAndClearOfTheElapsedCountersLosesNoTick) {
    CRT_InhibitElapsed[0] = 0;
    constexpr int kTicks = 60000;  // below the wrap of the u16 counter
    std::atomic<bool> done{false};
    long taken = 0;
    std::thread timer([&] {
        for (int i = 0; i < kTicks; ++i) NMT_TimerTick();
        done = true;
    });
    while (!done) taken += CRT_InhibitElapsed[0].exchange(0);
    timer.join();
    taken += CRT_InhibitElapsed[0].exchange(0);
    EXPECT_EQ(taken, kTicks);
}

std::atomic<int> g_taskRuns{0};
std::atomic<int> g_taskPolicy{-1};
void recordPolicy() {
    int policy = 0;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &policy, &param);
    g_taskPolicy = policy;
    ++g_taskRuns;
}

TEST(RuntimeTasks, RealTimeOrANoteThatItWasRefused) {
    RecordingHooks hooks;
    g_taskRuns = 0;
    testing::internal::CaptureStdout();
    std::unique_ptr<CRT_Task, void (*)(CRT_Task*)> a(CRT_CreateTask(recordPolicy, 4096, 90, "A"), freeTaskRecord);
    std::unique_ptr<CRT_Task, void (*)(CRT_Task*)> b(CRT_CreateTask(recordPolicy, 4096, 50, "B"), freeTaskRecord);
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (int i = 0; i < 500 && g_taskRuns < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(g_taskRuns, 2);
    EXPECT_TRUE(hooks.runtimeErrors().empty());
    if (g_taskPolicy == SCHED_RR) {
        EXPECT_EQ(out, "");
    } else {
        // Refused (no right to real-time scheduling): said at most once per
        // process, the tasks run normally.
        EXPECT_EQ(g_taskPolicy, SCHED_OTHER);
        std::size_t first = out.find("round-robin scheduling refused");
        EXPECT_EQ(out.find("round-robin scheduling refused", first == std::string::npos ? 0 : first + 1),
                  std::string::npos);
    }
    EXPECT_EQ(CRT_CreateTask(nullptr, 4096, 50, "none"), nullptr);
    EXPECT_EQ(hooks.runtimeErrors(), std::vector<std::uint16_t>{CRT_ERR_TASK_CREATE});
}

// Application hooks of the clock-driven timer tests: passes counted, one
// pass planned (-1: none), the clock time of the planned pass.
std::atomic<int> g_clockTimerPasses{0};
std::atomic<int> g_clockTimerPlanned{-1};
std::atomic<std::int64_t> g_clockTimerPlannedAtNs{0};

std::int64_t clockTimerNowNs() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(Clock::now().time_since_epoch()).count();
}

std::uint16_t clockTimerTick(std::uint16_t arg) {
    if (++g_clockTimerPasses == g_clockTimerPlanned.load()) g_clockTimerPlannedAtNs = clockTimerNowNs();
    return arg;
}

std::uint32_t clockTimerIdle(void) {
    const int left = g_clockTimerPlanned.load() - g_clockTimerPasses.load();
    return left > 0 ? static_cast<std::uint32_t>(left) : USR_TIMER_NOTHING_DUE;
}

struct ClockTimerHooks {
    explicit ClockTimerHooks(int planned) {
        USR_StopTimer();
        g_clockTimerPasses = 0;
        g_clockTimerPlanned = planned;
        g_clockTimerPlannedAtNs = 0;
        USR_Hooks hooks{};
        hooks.timerTick = clockTimerTick;
        hooks.timerIdle = clockTimerIdle;
        USR_SetHooks(&hooks);
    }
    ~ClockTimerHooks() {
        USR_StopTimer();
        USR_SetHooks(nullptr);
    }
};

// A reading of the tick bracketed by two clock readings (ms since the epoch).
struct ClockTimerReading {
    double before;
    std::uint16_t tick;
    int passes;
    double after;
};

ClockTimerReading clockTimerRead() {
    ClockTimerReading r{};
    r.before = static_cast<double>(clockTimerNowNs()) / 1e6;
    r.tick = CRT_Tick.load();
    r.passes = g_clockTimerPasses.load();
    r.after = static_cast<double>(clockTimerNowNs()) / 1e6;
    return r;
}

TEST(RuntimeTasks, WhileNothingIsDueTheTimerTaskSleepsAndTheTickStillFollowsTheClock) {
    ClockTimerHooks hooks(-1);
    ASSERT_NE(USR_StartTimer(), nullptr);
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
    const ClockTimerReading first = clockTimerRead();
    std::this_thread::sleep_for(std::chrono::milliseconds(300));
    const ClockTimerReading second = clockTimerRead();
    const int advanced = static_cast<std::uint16_t>(second.tick - first.tick);
    // However late this thread ran: one tick per millisecond that passed
    // between the readings, not one more or less.
    EXPECT_GE(advanced, static_cast<int>(second.before - first.after) - 1);
    EXPECT_LE(advanced, static_cast<int>(second.after - first.before) + 1);
    // Each tick is one pass of the application's tick, none left out or
    // made twice (a pass may fall between reading the tick and the count).
    EXPECT_NEAR(second.passes - first.passes, advanced, 1);
}

TEST(RuntimeTasks, TheTimerTaskWakesForThePassTheApplicationPlanned) {
    constexpr int kPlanned = 40;
    const std::int64_t start = clockTimerNowNs();
    ClockTimerHooks hooks(kPlanned);
    ASSERT_NE(USR_StartTimer(), nullptr);
    // Nobody reads the tick meanwhile: only the timer task makes passes.
    const auto end = Clock::now() + std::chrono::milliseconds(scaledMs(5000));
    while (g_clockTimerPlannedAtNs.load() == 0 && Clock::now() < end)
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    const std::int64_t at = g_clockTimerPlannedAtNs.load();
    ASSERT_NE(at, 0) << "the planned pass was not made";
    // Never early (pass k comes k ms after the task's start); not left for
    // the task's longest sleep (1 s) either.
    EXPECT_GE(at - start, std::int64_t{kPlanned} * 1000000);
    EXPECT_LT(at - start, scaledMs(600) * std::int64_t{1000000});
}

TEST(RuntimeTasks, TimerTaskAdvancesTheTickAboutOncePerMillisecond) {
    // The time is taken before the task starts: a pass it makes before the
    // test's thread runs again counts within the time that really passed.
    const auto start = Clock::now();
    std::uint16_t before = CRT_Tick;
    ASSERT_NE(USR_StartTimer(), nullptr);
    EXPECT_EQ(USR_StartTimer(), USR_StartTimer()) << "one timer task only";
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int advanced = static_cast<std::uint16_t>(CRT_Tick - before);
    // A busy host may stretch the sleep: at most one tick per millisecond
    // that really passed.
    const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_GT(advanced, 20);
    EXPECT_LE(advanced, passed + 10);
}

}  // namespace
