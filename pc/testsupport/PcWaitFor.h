// The PC tests' wait for a condition that the calling thread's event loop
// brings about (queued signals, timers, socket notifiers, deferred deletes).
// Qt Core only, without GoogleTest.
#pragma once

#include "testsupport/TimeScale.h"

#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <functional>

// Lets the event loop run in slices of 5 ms until `done` holds or
// `timeoutMs`, stretched by the test time scale, have passed; true when it
// holds. A test that only wants the events of a while handled passes a
// condition that never holds.
inline bool pcWaitFor(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    const qint64 limit = scaledMs(timeoutMs);
    while (!done()) {
        if (timer.elapsed() > limit)
            return false;
        QEventLoop loop;
        QTimer::singleShot(5, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return true;
}
