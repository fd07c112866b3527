#include <gtest/gtest.h>

#include <pthread.h>
#include <unistd.h>

#include <chrono>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "AdapterTestSupport.h"
#include "adapter/CAdapter.h"
#include "adapter/OHardware.h"
#include "adapter/core/OSignalHandler.h"

namespace {

// Each case runs in a fresh child process (re-executed test binary), which
// ends through the signal; its standard output is joined to standard error
// so that the death test can match it.

pthread_t g_testThread;

void killCallback(int instance) {
    std::fprintf(stderr, "kill callback %d%s\n", instance,
                 pthread_equal(pthread_self(), g_testThread) ? " in the signalled thread" : "");
}

[[noreturn]] void raiseAndWait(int signalNumber) {
    g_testThread = pthread_self();
    raise(signalNumber);
    for (;;) {
        pause();
    }
}

void prepareChild() {
    dup2(STDERR_FILENO, STDOUT_FILENO);
    frameworkInit();
}

class SignalHandling : public ::testing::Test {
protected:
    // the children end by _exit: their board roots go with the scope
    TestTempScope tempScope;

    void SetUp() override {
        GTEST_FLAG_SET(death_test_style, "threadsafe");
        // a sanitizer build of the child must not linger at exit
        std::string options = std::getenv("TSAN_OPTIONS") != nullptr ? std::getenv("TSAN_OPTIONS") : "";
        if (options.find("atexit_sleep_ms") == std::string::npos) {
            setenv("TSAN_OPTIONS", (options + (options.empty() ? "" : ":") + "atexit_sleep_ms=0").c_str(), 1);
        }
    }

    template <typename Body>
    double secondsOf(Body body) {
        auto start = std::chrono::steady_clock::now();
        body();
        return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    }
};

TEST_F(SignalHandling, WithoutKillCallbackTheProcessEndsAtOnce) {
    // what a child takes to start and end without a signal (a death-test
    // child runs the test program anew, which is slow under a sanitizer)
    const double startUp = secondsOf([&] {
        EXPECT_EXIT(
            {
                prepareChild();
                TestBoard board;
                CAdapter_Create(nullptr, 0);
                _exit(0);  // as the handler ends it
            },
            ::testing::ExitedWithCode(0), "");
    });
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        double seconds = secondsOf([&] {
            EXPECT_EXIT(
                {
                    prepareChild();
                    TestBoard board;
                    CAdapter_Create(nullptr, 0);
                    raiseAndWait(signalNumber);
                },
                ::testing::ExitedWithCode(0),
                "OSignalHandler_signalHandler: SIGTERM/SIGINT \\(" + std::to_string(signalNumber) +
                    "\\) received!!!\nOSignalHandler_signalHandler: Error: unable to call "
                    "killCallbackFkt\\.\\.\\.\\.exiting!!!\n$");
        });
        EXPECT_LT(seconds - startUp, 0.9) << "start-up alone " << startUp << " s";
    }
}

TEST_F(SignalHandling, KillCallbackWithInstanceZeroCountsAsMissing) {
    EXPECT_EXIT(
        {
            prepareChild();
            TestBoard board;
            CAdapter_Create(killCallback, 0);
            raiseAndWait(SIGTERM);
        },
        ::testing::ExitedWithCode(0), "received!!!\n.*unable to call killCallbackFkt");
}

// The callback runs once, on the signal handling thread (not inside the
// handler of the interrupted thread), and the process ends a second later.
TEST_F(SignalHandling, KillCallbackIsCalledOnceAndTheProcessEndsOneSecondLater) {
    double seconds = secondsOf([&] {
        EXPECT_EXIT(
            {
                prepareChild();
                TestBoard board;
                CAdapter_Create(killCallback, 42);
                raiseAndWait(SIGINT);
            },
            ::testing::ExitedWithCode(0),
            "OSignalHandler_signalHandler: SIGTERM/SIGINT \\(2\\) received!!!\nkill callback 42\n$");
    });
    EXPECT_GE(seconds, 1.0);
    EXPECT_LT(seconds, 3.0);
}

TEST_F(SignalHandling, KillCallbackSetAfterTheAdapterExists) {
    EXPECT_EXIT(
        {
            prepareChild();
            TestBoard board;
            OHardware_init();
            OSignalHandler_init();
            OHardware_getAdapter();
            OHardware_setKillCallback(killCallback, 7);
            raiseAndWait(SIGTERM);
        },
        ::testing::ExitedWithCode(0), "\\(15\\) received!!!\nkill callback 7\n$");
}

TEST_F(SignalHandling, BeforeTheAdapterExistsTheDefaultActionApplies) {
    EXPECT_EXIT(
        {
            prepareChild();
            OHardware_init();
            raiseAndWait(SIGTERM);
        },
        ::testing::KilledBySignal(SIGTERM), "");
}

// The signal handling thread prints: a thread that holds the output lock
// when the signal comes only delays the messages, it cannot block the end.
TEST_F(SignalHandling, EndsWhileAnotherThreadHoldsTheOutputLock) {
    EXPECT_EXIT(
        {
            prepareChild();
            TestBoard board;
            CAdapter_Create(nullptr, 0);
            flockfile(stdout);
            raise(SIGTERM);
            usleep(200000);
            funlockfile(stdout);
            for (;;) {
                pause();
            }
        },
        ::testing::ExitedWithCode(0), "exiting!!!");
}

}  // namespace
