/*
 * Drives the main loop through one std::thread, whose joinable state is the only record of whether
 * a loop was started.
 */
#include "framework/FrameworkMainLoopThread.h"

#include "framework/Framework.h"

FrameworkMainLoopThread::~FrameworkMainLoopThread() {
    // Destroying a joinable std::thread would call std::terminate, so it is joined first.
    if (thread_.joinable()) {
        stop();
    }
}

int FrameworkMainLoopThread::start(long timeoutMs) {
    if (thread_.joinable() || frameworkInit() != 1) {
        return 0;
    }
    thread_ = std::thread([] { frameworkStart(); });
    // before the loop runs, the waits for idle would pass it by
    if (frameworkWaitMainLoop(timeoutMs) != 1) {
        return 0;
    }
    return frameworkTaskWaitIdle(frameworkMainTask(), timeoutMs);
}

void FrameworkMainLoopThread::stop() {
    frameworkStop();
    if (thread_.joinable()) {
        thread_.join();
    }
}
