// Locks, tasks, sleep and the time base of the stack's run-time layer.

#include <gtest/gtest.h>
#include <signal.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "canopen/CRTRuntime.h"
#include "canopen/CRTTimer.h"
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

TEST(RuntimeTasks, TimerTaskAdvancesTheTickAboutOncePerMillisecond) {
    std::uint16_t before = CRT_Tick;
    ASSERT_NE(USR_StartTimer(), nullptr);
    EXPECT_EQ(USR_StartTimer(), USR_StartTimer()) << "one timer task only";
    const auto start = Clock::now();
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    int advanced = static_cast<std::uint16_t>(CRT_Tick - before);
    // A busy host may stretch the sleep: at most one tick per millisecond
    // that really passed.
    const auto passed = std::chrono::duration_cast<std::chrono::milliseconds>(Clock::now() - start).count();
    EXPECT_GT(advanced, 20);
    EXPECT_LE(advanced, passed + 10);
}

}  // namespace
