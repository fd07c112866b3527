/*
 * Gives the tests a probe that records what it is sent, events that count their own destruction,
 * and a fixture that runs the main loop and gathers error reports. The framework calls
 * probeDispatch through kProbeVtbl; it notes the thread, runs the test's hook, logs the id and
 * wakes probeWaitFor. Each probe's mutex guards its log, while the reports share one global vector
 * under another mutex. Either the framework's destroy callback or probeDestroy cleans a probe up,
 * and its destroyed counter tells which.
 */
#include "FrameworkTestSupport.h"

#include <chrono>

namespace {
std::mutex g_reportMutex;
std::vector<std::string> g_reports;

void collectReport(const char* text) {
    std::lock_guard<std::mutex> lock(g_reportMutex);
    g_reports.emplace_back(text);
}

int probeDispatch(void* owner, std::int16_t id) {
    auto* probe = static_cast<Probe*>(owner);
    int status = eventConsumed;
    {
        // Held only for the notes and released before the hook, which may lock the same mutex
        // itself.
        std::lock_guard<std::mutex> lock(probe->mutex);
        probe->threads.push_back(std::this_thread::get_id());
        if (id == RiC_TIMEOUT_EVENT_ID) {
            probe->timeoutIds.push_back(frameworkCurrentTimeoutId(&probe->reactive));
        }
    }
    if (probe->onEvent) {
        status = probe->onEvent(probe, id);
    }
    {
        std::lock_guard<std::mutex> lock(probe->mutex);
        // Logged after the hook, so a test that has seen the entry knows the hook's effects are
        // complete.
        probe->log.push_back(id);
    }
    probe->changed.notify_all();
    return status;
}

void probeInitial(void* /*owner*/) {}

void probeFrameworkDestroy(void* owner) {
    auto* probe = static_cast<Probe*>(owner);
    frameworkReactiveCleanup(&probe->reactive);
    frameworkTaskCleanup(&probe->task);
    probe->destroyed.fetch_add(1);  // last: the test may free the probe from here on
}

const RiCReactiveVtbl kProbeVtbl = {probeDispatch, probeInitial, probeFrameworkDestroy, nullptr,
                                    nullptr};

void countedDestroy(CModelEvent* event) {
    auto* counted = reinterpret_cast<CountedEvent*>(event);
    // Must come before the free, as the pointer to the counter lies inside the event. The cast
    // above holds because the header is the first member of CountedEvent.
    counted->destroyCount->fetch_add(1);
    frameworkEventCleanup(event);
    frameworkFree(event);
}
}  // namespace

void FrameworkTest::SetUp() {
    clearReports();
    frameworkSetErrorHook(collectReport);
    ASSERT_EQ(1, mainLoop_.start(5000)) << "the main loop runs";
}

void FrameworkTest::TearDown() {
    mainLoop_.stop();
    frameworkUseTestClock(0);
    frameworkSetErrorHook(nullptr);
}

std::vector<std::string> FrameworkTest::reports() {
    std::lock_guard<std::mutex> lock(g_reportMutex);
    return g_reports;
}

void FrameworkTest::clearReports() {
    std::lock_guard<std::mutex> lock(g_reportMutex);
    g_reports.clear();
}

Probe* probeCreate(bool ownThread, int queueLength) {
    auto* probe = new Probe();
    probe->task = RiCTask{nullptr};
    probe->reactive = RiCReactive{};
    probe->ownThread = ownThread;
    if (ownThread) {
        frameworkTaskInitEx(&probe->task, "probe", 0, 0, queueLength);
    }
    frameworkReactiveInit(&probe->reactive, probe, ownThread ? &probe->task : nullptr, &kProbeVtbl);
    return probe;
}

void probeDestroy(Probe* probe) {
    if (probe == nullptr) {
        return;
    }
    if (probe->destroyed.load() == 0) {
        frameworkReactiveCleanup(&probe->reactive);
        // Also reached for a probe without its own thread, whose task was only zeroed and never
        // initialised, so the cleanup has to accept that.
        frameworkTaskCleanup(&probe->task);
    }
    delete probe;
}

bool probeWaitFor(Probe* probe, std::size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> lock(probe->mutex);
    // The predicate is checked before sleeping, so entries logged earlier count too, and a stray
    // wake-up doesn't end the wait. More entries than asked for also satisfy it.
    return probe->changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                   [&] { return probe->log.size() >= count; });
}

std::vector<int> probeLog(Probe* probe) {
    std::lock_guard<std::mutex> lock(probe->mutex);
    return probe->log;
}

CModelEvent* countedEventCreate(std::int16_t id, std::atomic<int>* destroyCount) {
    auto* event = static_cast<CountedEvent*>(frameworkAlloc(sizeof(CountedEvent)));
    frameworkEventInit(&event->header, id, nullptr);
    event->header.destroy = countedDestroy;
    event->destroyCount = destroyCount;
    return &event->header;
}
