// The one-line build (ctrl_generator): one line, normal scheduling.

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <memory>
#include <thread>

#include "canopen/CRTRuntime.h"
#include "canopen/CRTTimer.h"
#include "fakes/RuntimeRecords.h"

namespace {

// Checks that tasks created with priorities 90 and 50 get equal normal scheduling, and that a
// timer pass advances the single line's elapsed count. Each task stores its own thread's policy
// and priority in slot N, and the test compares the slots once g_runs reaches 2.
std::atomic<int> g_runs{0};
std::atomic<int> g_policies[2];
std::atomic<int> g_priorities[2];

template <int N>
void recordScheduling() {
    int policy = -1;
    sched_param param{};
    pthread_getschedparam(pthread_self(), &policy, &param);
    g_policies[N] = policy;
    g_priorities[N] = param.sched_priority;
    // Counted last, so a test that sees 2 runs also sees both slots filled.
    ++g_runs;
}

TEST(OneLineRuntime, TasksOfPriorities90And50RunAtTheSameNormalPriority) {
    static_assert(CRT_LINE_COUNT == 1, "one-line build");
    static_assert(!CRT_REALTIME_SCHEDULING, "normal scheduling");
    testing::internal::CaptureStdout();
    std::unique_ptr<CRT_Task, void (*)(CRT_Task*)> high(CRT_CreateTask(recordScheduling<0>, 4096, 90, "high"),
                                                         freeTaskRecord);
    std::unique_ptr<CRT_Task, void (*)(CRT_Task*)> low(CRT_CreateTask(recordScheduling<1>, 4096, 50, "low"),
                                                        freeTaskRecord);
    ASSERT_NE(high, nullptr);
    ASSERT_NE(low, nullptr);
    // Gives up after 500 waits of 2 ms, about one second; the assertion on g_runs then fails.
    for (int i = 0; i < 500 && g_runs < 2; ++i) std::this_thread::sleep_for(std::chrono::milliseconds(2));
    // Anything printed to stdout while the tasks are created and run fails the test.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");
    ASSERT_EQ(g_runs, 2);
    EXPECT_EQ(g_policies[0], SCHED_OTHER);
    EXPECT_EQ(g_policies[1], SCHED_OTHER);
    EXPECT_EQ(g_priorities[0], g_priorities[1]);
}

TEST(OneLineRuntime, TimerPassAdvancesTheOneLine) {
    CRT_EventElapsed[0] = 0;
    USR_TimerPass();
    EXPECT_EQ(CRT_EventElapsed[0], 1);
    EXPECT_EQ(sizeof CRT_EventElapsed / sizeof CRT_EventElapsed[0], 1u);
}

}  // namespace
