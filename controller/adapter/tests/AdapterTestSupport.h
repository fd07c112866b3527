#ifndef ADAPTER_TEST_SUPPORT_H
#define ADAPTER_TEST_SUPPORT_H

// Small fixtures of the adapter tests: a temporary board root, an adapter of
// the test's own, a receiver that records what a device delivers, and
// counting helpers for leak checks.

#include <dirent.h>
#include <unistd.h>
#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "adapter/CAdapter.h"
#include "framework/Framework.h"
#include "sim/SimBoard.h"
#include "testsupport/StdoutCapture.h"
#include "testsupport/TestBoardRoot.h"
#include "testsupport/TimeScale.h"

// A fresh board root in a temporary folder; removed afterwards.
class TestBoard : public TestBoardRoot {
public:
    TestBoard() : TestBoardRoot("km09-adapter") {}
};

// Number of operating-system descriptors the process holds.
inline int openDescriptorCount() {
    int count = 0;
    if (DIR* dir = opendir("/proc/self/fd")) {
        while (readdir(dir) != nullptr) {
            ++count;
        }
        closedir(dir);
    }
    return count;
}

// The state of a thread of this process from its folder in /proc/self/task
// ('R' runnable, 'S' sleeping, ...; 0 when it is gone).
inline char threadState(const std::filesystem::path& task) {
    std::ifstream statFile(task / "stat");
    std::string stat;
    std::getline(statFile, stat);
    const std::size_t end = stat.rfind(')');
    return end != std::string::npos && end + 2 < stat.size() ? stat[end + 2] : 0;
}

// Whether every thread of the process but the calling one sleeps or waits:
// a thread just created is runnable ('R') until it has started. The
// sanitizers check a new thread's start-up in the thread itself and hold a
// descriptor meanwhile.
inline bool otherThreadsSleep() {
    const std::string self = std::to_string(gettid());
    for (const auto& task : std::filesystem::directory_iterator("/proc/self/task")) {
        if (task.path().filename() != self && threadState(task.path()) == 'R')
            return false;
    }
    return true;
}

// How long a wait for what a device's threads bring about may take: only a
// fault uses it up, so it is ample for a busy host or a sanitizer build.
inline long adapterWaitMs() { return scaledMs(20000); }

// Descriptor counts are compared settled: the other threads of the process
// take and let go of descriptors of their own as they start, run and end
// (an adapter's thread makes its pipe once it runs, a sanitizer holds one
// while it checks a new thread's start-up, a device's thread that ends
// closes what it held). A comparison waits for them, bounded by 5 s
// stretched by the time scale; a descriptor left open stays counted.
inline std::chrono::steady_clock::time_point descriptorSettleDeadline() {
    return std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(5000));
}

inline int settledDescriptorCountBy(std::chrono::steady_clock::time_point deadline) {
    while (!otherThreadsSleep() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    return openDescriptorCount();
}

// The descriptors the process holds once the threads started so far run
// (bounded: the count as it is after 5 s, stretched by the time scale).
// The baseline of a leak check.
inline int settledDescriptorCount() { return settledDescriptorCountBy(descriptorSettleDeadline()); }

// The settled count, waited for until it is `expected` (bounded as above):
// the count to compare with `expected` in a leak check.
inline int settledDescriptorCount(int expected) {
    const auto deadline = descriptorSettleDeadline();
    int count = settledDescriptorCountBy(deadline);
    while (count != expected && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        count = settledDescriptorCountBy(deadline);
    }
    return count;
}

// Records every delivery: the bytes, the delivering thread, and answers
// with `answer` (negative: refuses the buffer, which the reader frees).
class Receiver {
public:
    static int callback(void* instance, void* data, int length) {
        auto* me = static_cast<Receiver*>(instance);
        std::lock_guard<std::mutex> lock(me->mutex_);
        me->chunks_.emplace_back(static_cast<const char*>(data), static_cast<std::size_t>(length));
        me->threads_.push_back(std::this_thread::get_id());
        int answer = me->answer_;
        if (answer >= 0) {
            frameworkFree(data);  // accepted: the buffer is ours
        }
        me->changed_.notify_all();
        return answer;
    }

    void setAnswer(int answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = answer;
    }
    std::vector<std::string> chunks() {
        std::lock_guard<std::mutex> lock(mutex_);
        return chunks_;
    }
    std::size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return chunks_.size();
    }
    std::vector<std::thread::id> threads() {
        std::lock_guard<std::mutex> lock(mutex_);
        return threads_;
    }
    // Waits (bounded, ample for a busy host) until at least n deliveries arrived.
    bool waitFor(std::size_t n, long timeoutMs = adapterWaitMs()) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return chunks_.size() >= n; });
    }
    std::string joined() {
        std::lock_guard<std::mutex> lock(mutex_);
        std::string all;
        for (const std::string& chunk : chunks_) {
            all += chunk;
        }
        return all;
    }

private:
    std::mutex mutex_;
    std::condition_variable changed_;
    std::vector<std::string> chunks_;
    std::vector<std::thread::id> threads_;
    int answer_ = 0;
};

// A board root, an adapter of the test's own and (optionally) the
// framework's test clock.
class AdapterTest : public ::testing::Test {
protected:
    void SetUp() override {
        frameworkInit();
        adapter = CAdapter_Create(nullptr, 0);
        ASSERT_NE(adapter, nullptr);
        baseDescriptors = Cfd_count(CAdapter_getItsCfd(adapter));
    }
    void TearDown() override {
        CAdapter_Destroy(adapter);
        frameworkUseTestClock(0);
    }
    // Descriptors of the adapter in use beyond those the devices hold from the start.
    int descriptorsInUse() { return Cfd_count(CAdapter_getItsCfd(adapter)) - baseDescriptors; }

    TestBoard board;
    CAdapter* adapter = nullptr;
    int baseDescriptors = 0;
};

#endif
