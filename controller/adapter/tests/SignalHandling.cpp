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
#include "testsupport/TimeScale.h"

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

    // The child notes the monotonic time (the same clock in every process)
    // just before it raises the signal; the parent measures from there to
    // the child's end, so that the child's start-up, slow under a
    // sanitizer, does not count.
    static std::string raiseTimeFile() {
        const char* folder = std::getenv("KM09_TEST_TMPDIR");
        return std::string(folder != nullptr ? folder : "/tmp") + "/raise-time";
    }
    static void noteRaiseTime() {
        FILE* file = std::fopen(raiseTimeFile().c_str(), "w");
        if (file != nullptr) {
            std::fprintf(file, "%lld\n", static_cast<long long>(std::chrono::steady_clock::now().time_since_epoch().count()));
            std::fclose(file);
        }
    }
    static double secondsSinceRaise() {
        long long noted = 0;
        FILE* file = std::fopen(raiseTimeFile().c_str(), "r");
        if (file == nullptr || std::fscanf(file, "%lld", &noted) != 1) {
            if (file != nullptr) std::fclose(file);
            return -1.0;
        }
        std::fclose(file);
        std::remove(raiseTimeFile().c_str());
        const auto now = std::chrono::steady_clock::now().time_since_epoch();
        return std::chrono::duration<double>(now - std::chrono::steady_clock::duration(noted)).count();
    }
    // The time a child takes to end by itself right after noting the time: what
    // the process's own end costs (a sanitizer's report and clean-up at exit can
    // take a second), which is not the signal handling's delay.
    static double childEndOverhead() {
        EXPECT_EXIT(
            {
                prepareChild();
                TestBoard board;
                CAdapter_Create(nullptr, 0);
                noteRaiseTime();
                std::fflush(nullptr);
                _exit(0);
            },
            ::testing::ExitedWithCode(0), "");
        return secondsSinceRaise();
    }
};

TEST_F(SignalHandling, WithoutKillCallbackTheProcessEndsAtOnce) {
    const double overhead = childEndOverhead();
    EXPECT_GE(overhead, 0.0) << "the child noted no time";  // not fatal: the next cases' children run this too
    for (int signalNumber : {SIGTERM, SIGINT}) {
        SCOPED_TRACE(signalNumber);
        EXPECT_EXIT(
            {
                prepareChild();
                TestBoard board;
                CAdapter_Create(nullptr, 0);
                noteRaiseTime();
                raiseAndWait(signalNumber);
            },
            ::testing::ExitedWithCode(0),
            "OSignalHandler_signalHandler: SIGTERM/SIGINT \\(" + std::to_string(signalNumber) +
                "\\) received!!!\nOSignalHandler_signalHandler: Error: unable to call "
                "killCallbackFkt\\.\\.\\.\\.exiting!!!\n$");
        const double seconds = secondsSinceRaise();
        EXPECT_GE(seconds, 0.0) << "the child noted no time";
        // well short of the second of grace that the callback path waits
        EXPECT_LT(seconds - overhead, 0.9) << "the child's own end takes " << overhead << " s";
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
    EXPECT_EXIT(
        {
            prepareChild();
            TestBoard board;
            CAdapter_Create(killCallback, 42);
            noteRaiseTime();
            raiseAndWait(SIGINT);
        },
        ::testing::ExitedWithCode(0),
        "OSignalHandler_signalHandler: SIGTERM/SIGINT \\(2\\) received!!!\nkill callback 42\n$");
    const double seconds = secondsSinceRaise();
    EXPECT_GE(seconds, 1.0);
    EXPECT_LT(seconds, 1.0 + 2.0 * testTimeScale()) << "the second of grace, not a hang";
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
