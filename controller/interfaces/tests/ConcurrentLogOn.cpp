// Four interfaces log on again and again in threads of their own while
// others read levels, take and release control, retrigger, register new
// interfaces and the test clock moves the fall-back time-outs on the main
// task. Built with ThreadSanitizer this shows the locking; in any build it
// shows that no log-on is taken for another's and no level leaks.

#include <atomic>
#include <thread>

#include "InterfaceTestSupport.h"

namespace {

using ConcurrentLogOn = InterfaceTest;

constexpr int kLoggingThreads = 4;
constexpr int kLogOnsPerThread = 150;

TEST_F(ConcurrentLogOn, FourThreadsLogOnWhileEverythingElseRuns) {
    InterfaceId ids[kLoggingThreads];
    for (InterfaceId& id : ids) {
        id = registerInterface();
    }
    CInterfaceManager_setSupervisionTime(manager, 5000);
    std::atomic<bool> done{false};
    std::atomic<int> atTarget{0};
    std::atomic<int> wrongLevel{0};

    std::vector<std::thread> threads;
    for (int t = 0; t < kLoggingThreads; ++t) {
        threads.emplace_back([&, t] {
            const InterfaceId id = ids[t];
            for (int i = 0; i < kLogOnsPerThread; ++i) {
                const int target = 3 + (i + t) % 3;
                const std::uint16_t r = readChallenge(id);
                logOn(id, target, accessCodeForLevel(target, r, kT1));
                const int reached = level(id);
                if (reached == target) {
                    ++atTarget;
                } else if (reached != 2) {  // 2: fell back if the clock ran 600 s meanwhile
                    ++wrongLevel;
                }
                CInterfaceManager_retriggerSession(manager, id);
            }
        });
    }
    threads.emplace_back([&] {  // readers, as the parameter manager on every access
        while (!done.load()) {
            for (InterfaceId id = 1; id <= 12; ++id) {
                const int reached = CInterfaceManager_getAccessLevel(manager, id);
                if (reached < 1 || reached > 5) {
                    ++wrongLevel;
                }
            }
        }
    });
    threads.emplace_back([&] {  // control access moving between the four
        int round = 0;
        while (!done.load()) {
            const InterfaceId id = ids[round++ % kLoggingThreads];
            if (CInterfaceManager_requestControl(manager, id) == 0) {
                CInterfaceManager_retriggerSession(manager, id);
                CInterfaceManager_releaseControl(manager, id);
            }
            CInterfaceManager_isNotInControl(manager, id);
        }
    });
    threads.emplace_back([&] {  // late registrations while the others serve
        for (int i = 0; i < 8; ++i) {
            registerInterface("LateInterface");
            std::this_thread::yield();
        }
    });
    for (int step = 0; step < 100; ++step) {  // time-outs on the main task
        frameworkTestClockAdvance(7000);
    }
    for (int t = 0; t < kLoggingThreads; ++t) {
        threads[t].join();
    }
    done.store(true);
    for (std::size_t t = kLoggingThreads; t < threads.size(); ++t) {
        threads[t].join();
    }
    settleSupervision();

    EXPECT_EQ(0, wrongLevel.load());
    EXPECT_GT(atTarget.load(), kLoggingThreads * kLogOnsPerThread * 9 / 10);
    EXPECT_TRUE(eventsWith(kEventLogOnRefused).empty()) << "no log-on was evaluated against another's challenge";
    EXPECT_EQ(static_cast<std::size_t>(kLoggingThreads * kLogOnsPerThread), eventsWith(kEventLogOnAccepted).size());
    EXPECT_EQ(kLoggingThreads + 8, getParameter<std::uint8_t>(kParamNumberOfInterfaces));
}

}  // namespace
