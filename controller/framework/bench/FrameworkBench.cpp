// Event throughput between two active objects and timer lateness.
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <mutex>

#include <benchmark/benchmark.h>

#include "framework/Framework.h"

namespace {

constexpr std::int16_t kWorkEvent = 1;
constexpr std::int16_t kBurstEvent = 2;

// One active object of the benchmark, with the state its dispatch shares with the benchmark
// thread. The mutex guards finished; the plain counters and times are handed over by setting them
// before an event is sent and reading them after waitDone.
struct Node {
    RiCTask task{};
    RiCReactive reactive{};
    Node* peer = nullptr;
    long burst = 0;           // events the sender sends per burst
    long received = 0;
    long expected = 0;
    std::mutex mutex;
    std::condition_variable done;
    bool finished = false;
    std::chrono::steady_clock::time_point scheduledAt;
    long delayMs = 0;
    double latenessUs = 0;
};

// The destination stays null here because frameworkSendEvent sets it. The destroy operation pairs
// frameworkFree with the frameworkAlloc above it.
CModelEvent* newEvent(std::int16_t id) {
    auto* event = static_cast<CModelEvent*>(frameworkAlloc(sizeof(CModelEvent)));
    frameworkEventInit(event, id, nullptr);
    event->destroy = [](CModelEvent* e) { frameworkFree(e); };
    return event;
}

// Runs on the node's task. Setting finished under the mutex means a waiter cannot miss it between
// its check and its sleep.
void signalDone(Node* node) {
    std::lock_guard<std::mutex> lock(node->mutex);
    node->finished = true;
    node->done.notify_all();
}

int nodeDispatch(void* owner, std::int16_t id) {
    auto* node = static_cast<Node*>(owner);
    if (id == kBurstEvent) {
        // Sent from the sender's own task, so each work event crosses from one active object to
        // the other.
        for (long i = 0; i < node->burst; ++i) {
            frameworkSendEvent(&node->peer->reactive, newEvent(kWorkEvent), nullptr);
        }
    } else if (id == kWorkEvent) {
        // Only the last event of the burst wakes the benchmark thread, which keeps signalling out
        // of the cost per event.
        if (++node->received == node->expected) {
            signalDone(node);
        }
    } else if (id == RiC_TIMEOUT_EVENT_ID) {
        // Time since scheduling minus the requested delay: a 10 ms timeout dispatched after 10.25
        // ms is 250 us late.
        auto late = std::chrono::steady_clock::now() - node->scheduledAt -
                    std::chrono::milliseconds(node->delayMs);
        node->latenessUs = std::chrono::duration<double, std::micro>(late).count();
        signalDone(node);
    }
    return eventConsumed;
}

const RiCReactiveVtbl kNodeVtbl = {nodeDispatch, nullptr, nullptr, nullptr, nullptr};

void nodeInit(Node* node, const char* name) {
    frameworkTaskInitEx(&node->task, name, 0, 0, 8);
    // Binds the reactive to the node's task, so the task is set up before it and started only once
    // both are ready.
    frameworkReactiveInit(&node->reactive, node, &node->task, &kNodeVtbl);
    frameworkTaskStart(&node->task);
}

void nodeCleanup(Node* node) {
    frameworkReactiveCleanup(&node->reactive);
    frameworkTaskCleanup(&node->task);
}

void waitDone(Node* node) {
    std::unique_lock<std::mutex> lock(node->mutex);
    // The predicate also covers a signal that came before the wait began. Clearing finished
    // afterwards prepares the next round.
    node->done.wait(lock, [&] { return node->finished; });
    node->finished = false;
}

// One active object sends a burst of events to another.
void BM_EventThroughputBetweenTwoActiveObjects(benchmark::State& state) {
    frameworkInit();
    Node sender;
    Node receiver;
    nodeInit(&sender, "sender");
    nodeInit(&receiver, "receiver");
    // Must be set before the first burst event, since the sender's dispatch follows peer without a
    // check.
    sender.peer = &receiver;
    sender.burst = state.range(0);
    for (auto _ : state) {
        // No work event is pending here: waitDone returned only after the previous burst had been
        // counted in full.
        receiver.received = 0;
        receiver.expected = sender.burst;
        frameworkSendEvent(&sender.reactive, newEvent(kBurstEvent), nullptr);
        waitDone(&receiver);
    }
    // Counts work events only; with a burst of 1000, each iteration adds 1000 items and the burst
    // event itself is left out.
    state.SetItemsProcessed(state.iterations() * sender.burst);
    nodeCleanup(&sender);
    nodeCleanup(&receiver);
}
// The work happens on other threads, so wall time is measured rather than the CPU time of the
// waiting thread.
BENCHMARK(BM_EventThroughputBetweenTwoActiveObjects)->Arg(1000)->UseRealTime();

// Delay between a timeout's due time and its dispatch on the object's task.
void BM_TimerLateness(benchmark::State& state) {
    frameworkInit();
    frameworkUseTestClock(0);
    Node node;
    nodeInit(&node, "timer");
    node.delayMs = state.range(0);
    double total = 0;
    double worst = 0;
    for (auto _ : state) {
        // Taken before the timeout is scheduled, so the cost of the scheduling call counts as
        // lateness.
        node.scheduledAt = std::chrono::steady_clock::now();
        frameworkScheduleTimeout(&node.task, node.delayMs, 1, &node.reactive);
        waitDone(&node);
        total += node.latenessUs;
        worst = std::max(worst, node.latenessUs);
    }
    state.counters["lateness_avg_us"] = total / static_cast<double>(state.iterations());
    state.counters["lateness_max_us"] = worst;
    nodeCleanup(&node);
}
// The iterations are fixed because each one waits out its delay: at 100 ms, 20 of them take about
// two seconds.
BENCHMARK(BM_TimerLateness)->Arg(1)->Arg(10)->Arg(100)->Iterations(20)->UseRealTime();

}  // namespace
