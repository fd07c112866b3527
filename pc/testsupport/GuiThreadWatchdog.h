// A watchdog on the GUI thread for tests that drive windows or the
// application management: it aborts the program with a message when the GUI
// thread stops turning its event loop (its 50 ms heartbeat missing for the
// limit, 10 s unless given, stretched by the test time scale). A hang never
// ends, so any limit finds it; a sanitizer build on a busy host legitimately
// holds the GUI thread for seconds (a log-on over a slow link, a schema check
// starting Qt's network threads), so the limit is scaled. It also keeps the
// longest stand-still it saw.
#pragma once

#include "testsupport/TimeScale.h"

#include <QObject>
#include <QTimer>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <thread>

class GuiThreadWatchdog
{
public:
    explicit GuiThreadWatchdog(int limitSeconds = 10)
    {
        const long long limit =
            std::chrono::nanoseconds(std::chrono::milliseconds(scaledMs(limitSeconds * 1000L))).count();
        beat();
        QObject::connect(&heartbeat_, &QTimer::timeout, [this] { beat(); });
        heartbeat_.start(50);
        watcher_ = std::thread([this, limit] {
            std::unique_lock<std::mutex> lock(mutex_);
            while (!stop_) {
                wake_.wait_for(lock, std::chrono::milliseconds(100));
                const auto now = std::chrono::steady_clock::now().time_since_epoch().count();
                if (now - last_.load() > limit) {
                    std::fprintf(stderr, "the GUI thread has not turned its event loop in time: hang\n");
                    std::abort();
                }
            }
        });
    }
    ~GuiThreadWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        watcher_.join();
    }
    GuiThreadWatchdog(const GuiThreadWatchdog&) = delete;
    GuiThreadWatchdog& operator=(const GuiThreadWatchdog&) = delete;

    // The longest time the event loop stood still, in ms.
    long long longestGapMs() const { return longest_ / 1000000; }

private:
    void beat()
    {
        const long long now = std::chrono::steady_clock::now().time_since_epoch().count();
        const long long previous = last_.exchange(now);
        if (previous != 0 && now - previous > longest_)
            longest_ = now - previous;
    }

    QTimer heartbeat_;
    std::atomic<long long> last_{0};
    long long longest_ = 0; // GUI thread only
    std::mutex mutex_;
    std::condition_variable wake_;
    bool stop_ = false;
    std::thread watcher_;
};
