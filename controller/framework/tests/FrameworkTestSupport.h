#ifndef FRAMEWORK_TEST_SUPPORT_H
#define FRAMEWORK_TEST_SUPPORT_H

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

#include "framework/Framework.h"
#include "framework/FrameworkMainLoopThread.h"

// Runs the framework's main loop on a thread of its own for one test and
// collects what the framework reports through its error hook.
class FrameworkTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    static std::vector<std::string> reports();
    static void clearReports();

private:
    FrameworkMainLoopThread mainLoop_;
};

// A small active object whose statechart logs what it gets. Hooks let a
// test add behaviour to the dispatch.
struct Probe {
    RiCTask task;
    RiCReactive reactive;
    std::mutex mutex;
    std::condition_variable changed;
    std::vector<int> log;                 // ids dispatched, -1 for null events
    std::vector<int> timeoutIds;          // timeout ids of -2 events
    std::vector<std::thread::id> threads; // thread of each dispatch
    std::function<int(Probe*, int)> onEvent;  // may return a status; default consumed
    std::atomic<int> destroyed{0};
    bool ownThread = true;
};

Probe* probeCreate(bool ownThread = true, int queueLength = 8);
// Stops the probe's task and frees it (unless the framework destroyed it).
void probeDestroy(Probe* probe);
// Waits until the probe logged `count` entries; false on time-out.
bool probeWaitFor(Probe* probe, std::size_t count, int timeoutMs = 5000);
std::vector<int> probeLog(Probe* probe);

// A heap event with a counted destroy operation.
struct CountedEvent {
    CModelEvent header;
    std::atomic<int>* destroyCount;
};
CModelEvent* countedEventCreate(std::int16_t id, std::atomic<int>* destroyCount);

#endif
