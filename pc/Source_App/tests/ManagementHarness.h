// What the tests of the application management share: a recorder of the
// announced states (with the thread each came in), the wait on a condition
// that lets the GUI thread's event loop run (testsupport/PcWaitFor.h), and a
// watchdog that aborts the program with a message when the GUI thread stops
// turning its event loop (a 50 ms heartbeat missing for 10 s, or the limit
// given, stretched by the test time scale: a hang); it also keeps the
// longest gap it saw.
#pragma once

#include "Source_App/CAppManagement.h"
#include "testsupport/PcWaitFor.h"
#include "testsupport/TimeScale.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QObject>
#include <QThread>
#include <QTimer>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

// The eight fields of a state, for comparisons and readable failures.
struct MgmtState {
    int l1, l2, l3, op, conf, diag, osc, upd;
    bool operator==(const MgmtState& o) const
    {
        return l1 == o.l1 && l2 == o.l2 && l3 == o.l3 && op == o.op && conf == o.conf && diag == o.diag &&
               osc == o.osc && upd == o.upd;
    }
};

inline void PrintTo(const MgmtState& s, std::ostream* os)
{
    *os << '(' << s.l1 << ',' << s.l2 << ',' << s.l3 << ',' << s.op << ',' << s.conf << ',' << s.diag << ','
        << s.osc << ',' << s.upd << ')';
}

inline MgmtState mgmtStateOf(const CAppStateDescriptor& d)
{
    return {d.getStateLayerOne(),           d.getStateLayerTwo(),           d.getStateLayerThree(),
            d.getStateLayerFourOperate(),   d.getStateLayerFourConfigure(), d.getStateLayerFourDiagnosis(),
            d.getStateLayerFourOscilloscope(), d.getStateLayerFourSoftwareUpdate()};
}

// A state with the layer-four defaults.
inline MgmtState mgmtState(int l1, int l2, int l3, int upd = 801) { return {l1, l2, l3, 401, 501, 601, 701, upd}; }

inline CAppStateDescriptor mgmtRequest(int l1, int l2, int l3 = 300, int upd = 801, int op = 401)
{
    CAppStateDescriptor d;
    d.setStateLayerOne(l1);
    d.setStateLayerTwo(l2);
    d.setStateLayerThree(l3);
    d.setStateLayerFourSoftwareUpdate(upd);
    d.setStateLayerFourOperate(op);
    return d;
}

class MgmtStateRecorder : public QObject
{
public:
    explicit MgmtStateRecorder(CAppManagement* management)
    {
        connect(management, &CAppManagement::signalStateChanged, this, [this](CAppStateDescriptor s) {
            states.push_back(mgmtStateOf(s));
            inGuiThread = inGuiThread && QThread::currentThread() == qApp->thread();
        });
    }
    std::vector<MgmtState> states;
    bool inGuiThread = true;
};

// Runs the event loop until nothing is left to do for a short while.
inline void mgmtSettle()
{
    for (int i = 0; i < 3; ++i) {
        QEventLoop loop;
        QTimer::singleShot(10, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

class MgmtHeartbeatWatchdog
{
public:
    explicit MgmtHeartbeatWatchdog(int limitSeconds = 10)
    {
        // A hang never ends, so any limit finds it; a sanitizer build on a busy
        // host legitimately blocks the GUI thread for seconds (a schema
        // check starts Qt's network threads), so the limit is scaled.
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
    ~MgmtHeartbeatWatchdog()
    {
        {
            std::lock_guard<std::mutex> lock(mutex_);
            stop_ = true;
        }
        wake_.notify_all();
        watcher_.join();
    }
    MgmtHeartbeatWatchdog(const MgmtHeartbeatWatchdog&) = delete;
    MgmtHeartbeatWatchdog& operator=(const MgmtHeartbeatWatchdog&) = delete;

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
