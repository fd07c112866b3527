#ifndef FRAMEWORK_MAIN_LOOP_THREAD_H
#define FRAMEWORK_MAIN_LOOP_THREAD_H

// The main task's loop on a thread of its own, for a program whose own thread
// does other work meanwhile (test fixtures, benchmarks): start creates the
// main task, runs frameworkStart in a new thread and returns once that loop
// runs and the main task is idle; stop ends the loop (frameworkStop) and
// joins the thread, as the destructor does when stop was not called.

#include <thread>

class FrameworkMainLoopThread {
public:
    FrameworkMainLoopThread() = default;
    FrameworkMainLoopThread(const FrameworkMainLoopThread&) = delete;
    FrameworkMainLoopThread& operator=(const FrameworkMainLoopThread&) = delete;
    ~FrameworkMainLoopThread();

    // Starts the loop and waits up to timeoutMs (ms) for it to run and for
    // the main task to go idle. 1 running; 0 when the main task could not be
    // made or the time ran out (a thread that started is still ended by stop).
    int start(long timeoutMs);
    // Ends the main task's loop and joins its thread; without a running
    // thread it only ends the loop. Called again it does nothing more.
    void stop();
    // True from start until stop.
    bool running() const { return thread_.joinable(); }

private:
    std::thread thread_;
};

#endif
