// The shared plumbing of records with statecharts: operation tables made
// from the record's own operations, create/destroy/start, and the main
// task's loop on a thread of its own.
#include <gtest/gtest.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "FrameworkTestSupport.h"
#include "framework/FrameworkActiveObject.h"
#include "framework/FrameworkMainLoopThread.h"

namespace {

// A record on a task of its own whose operations note what they got.
struct Plumbed {
    RiCTask ric_task;
    RiCReactive ric_reactive;
    // Atomic because the operations may run on the record's task while the test thread reads the
    // values.
    std::atomic<int> lastEvent;
    std::atomic<int> initialRuns;
    std::atomic<int> cleanups;
    std::thread::id initialThread;
    // A plain field, so the test reads it only after frameworkTaskWaitIdle has returned.
    std::thread::id dispatchThread;
    int initArgument;
};

// Declared ahead because Plumbed_Destroy passes it on before its definition.
void Plumbed_Cleanup(Plumbed* me);
void Plumbed_Destroy(Plumbed* me) { frameworkDestroy(me, Plumbed_Cleanup); }

int Plumbed_dispatchEvent(Plumbed* me, std::int16_t id) {
    me->dispatchThread = std::this_thread::get_id();
    me->lastEvent.store(id);
    return eventConsumed;
}

void Plumbed_initialTransition(Plumbed* me) {
    me->initialThread = std::this_thread::get_id();
    me->initialRuns.fetch_add(1);
}

// Already has the void* owner signature of the table, unlike the operations above that take a
// Plumbed*.
int plumbedOwnerDispatch(void* owner, std::int16_t id) { return Plumbed_dispatchEvent(static_cast<Plumbed*>(owner), id); }

// Names four operations and leaves the fifth to its default, which the first test expects to be
// frameworkFree.
const RiCReactiveVtbl kPlumbedVtbl =
    frameworkReactiveTable<Plumbed_dispatchEvent, Plumbed_initialTransition, Plumbed_Destroy, Plumbed_Cleanup>;

// The task comes first because the reactive is bound to it; Plumbed_Cleanup takes them down in the
// opposite order.
void Plumbed_Init(Plumbed* me, int argument) {
    frameworkTaskInit(&me->ric_task);
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kPlumbedVtbl);
    me->initArgument = argument;
}

void Plumbed_Cleanup(Plumbed* me) {
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    me->cleanups.fetch_add(1);
}

class ActiveObjectPlumbing : public FrameworkTest {};

TEST_F(ActiveObjectPlumbing, TableEntriesCallTheRecordsOwnOperations) {
    // Zero-filled and never initialised: the entries are called directly, so no task or thread is
    // involved.
    Plumbed record{};
    EXPECT_EQ(eventConsumed, kPlumbedVtbl.dispatchEvent(&record, 42));
    EXPECT_EQ(42, record.lastEvent.load());
    kPlumbedVtbl.initialTransition(&record);
    EXPECT_EQ(1, record.initialRuns.load());
    EXPECT_EQ(&frameworkFree, kPlumbedVtbl.freeMemory);

    // operations on the framework's owner are taken as they are; nullptr stays empty
    constexpr RiCReactiveVtbl kOwnerTable = frameworkReactiveTable<plumbedOwnerDispatch, nullptr, nullptr, nullptr, nullptr>;
    // An operation that already takes the void* owner must appear in the table as the same
    // address, not behind a wrapper.
    EXPECT_EQ(&plumbedOwnerDispatch, kOwnerTable.dispatchEvent);
    EXPECT_EQ(nullptr, kOwnerTable.initialTransition);
    EXPECT_EQ(nullptr, kOwnerTable.destroy);
    EXPECT_EQ(nullptr, kOwnerTable.cleanup);
    EXPECT_EQ(nullptr, kOwnerTable.freeMemory);
}

TEST_F(ActiveObjectPlumbing, CreateInitialisesStartRunsTheOwnTaskAndDestroyCleansUp) {
    EXPECT_EQ(0, frameworkStartOwnTask(nullptr, nullptr));
    // The record type comes from the parameter of Plumbed_Init, and the 7 is passed through as its
    // argument.
    Plumbed* me = frameworkCreate(Plumbed_Init, 7);
    ASSERT_NE(nullptr, me);
    EXPECT_EQ(7, me->initArgument);
    ASSERT_EQ(1, frameworkStartOwnTask(&me->ric_reactive, &me->ric_task));
    // The initial transition has already run when frameworkStartOwnTask returns, so initialThread
    // can be read without waiting.
    EXPECT_EQ(std::this_thread::get_id(), me->initialThread) << "the default transition in the caller's thread";
    EXPECT_EQ(0, frameworkStartOwnTask(&me->ric_reactive, &me->ric_task)) << "started once";

    auto* event = static_cast<CModelEvent*>(frameworkAlloc(sizeof(CModelEvent)));
    frameworkEventInit(event, 5, nullptr);
    event->destroy = [](CModelEvent* e) { frameworkFree(e); };
    ASSERT_EQ(1, frameworkSendEvent(&me->ric_reactive, event, nullptr));
    // The event is handled on another thread, so the task must go idle before the results are
    // checked. The 5000 ms only bound a failing run.
    ASSERT_EQ(1, frameworkTaskWaitIdle(&me->ric_task, 5000));
    EXPECT_EQ(5, me->lastEvent.load());
    EXPECT_NE(std::this_thread::get_id(), me->dispatchThread) << "events on the record's own thread";

    // the framework's destroy entry is the record's Destroy: Cleanup, then the memory goes
    kPlumbedVtbl.destroy(me);
    // Destroying a null record must be accepted and do nothing.
    Plumbed_Destroy(nullptr);
}

TEST_F(ActiveObjectPlumbing, OwnerCallsReachTheRecordWithItsArgumentsAndResult) {
    Plumbed record{};
    // Assigning to a plain function pointer also checks at compile time that the wrapper has the
    // signature a table entry needs.
    int (*dispatch)(void*, std::int16_t) = frameworkOwnerCall<Plumbed_dispatchEvent>;
    EXPECT_EQ(eventConsumed, dispatch(&record, 9));
    EXPECT_EQ(9, record.lastEvent.load());
    void (*initial)(void*) = frameworkOwnerCall<Plumbed_initialTransition>;
    initial(&record);
    EXPECT_EQ(1, record.initialRuns.load());
}

TEST_F(ActiveObjectPlumbing, CreateWithoutMemoryGivesNullAndDoesNotInitialise) {
    // Static, because the initialiser below has to be a plain function pointer and so cannot
    // capture a local. It is reset in case the test runs more than once in a process.
    static std::atomic<int> inits{0};
    inits.store(0);
    frameworkTestFailAllocations(1);
    // The unary plus turns the lambda into a function pointer, from which frameworkCreate can
    // deduce the record type.
    Plumbed* me = frameworkCreate(+[](Plumbed*) { inits.fetch_add(1); });
    // Switches the failure off even if the creation did not use it up, so it cannot leak into
    // later tests.
    frameworkTestFailAllocations(0);
    EXPECT_EQ(nullptr, me);
    EXPECT_EQ(0, inits.load());
    // The forced failure reported an error line, which is expected in this test.
    clearReports();
}

// A reactive on the main task that notes its dispatches.
struct MainTaskNote {
    RiCReactive reactive;
    std::atomic<int> dispatched{0};
};

// The event id is ignored; the count alone shows that a dispatch took place.
int mainTaskNoteDispatch(MainTaskNote* me, std::int16_t) {
    me->dispatched.fetch_add(1);
    return eventConsumed;
}

const RiCReactiveVtbl kMainTaskNoteVtbl = frameworkReactiveTable<mainTaskNoteDispatch, nullptr, nullptr, nullptr, nullptr>;

// Runs one event through the main task; 1 when it was dispatched.
int mainTaskRoundTrip(MainTaskNote* note) {
    // A null task places the reactive on the main task, so the event is dispatched only while a
    // main loop is running.
    frameworkReactiveInit(&note->reactive, note, nullptr, &kMainTaskNoteVtbl);
    auto* event = static_cast<CModelEvent*>(frameworkAlloc(sizeof(CModelEvent)));
    frameworkEventInit(event, 1, nullptr);
    event->destroy = [](CModelEvent* e) { frameworkFree(e); };
    frameworkSendEvent(&note->reactive, event, nullptr);
    // Waits for the dispatch before the reactive is cleaned up; otherwise the event could still be
    // queued for it.
    frameworkTaskWaitIdle(frameworkMainTask(), 5000);
    frameworkReactiveCleanup(&note->reactive);
    // The count is 1 only for a fresh note, so callers make a new one for each round trip.
    return note->dispatched.load();
}

TEST(FrameworkMainLoopThread, RunsTheMainLoopUntilStoppedAndAgainAfterwards) {
    FrameworkMainLoopThread never;
    never.stop();  // without a start: nothing to join
    EXPECT_FALSE(never.running());

    // The second round uses a new object and shows that the main task can be set up and run again
    // after a stop.
    for (int round = 0; round < 2; ++round) {
        FrameworkMainLoopThread loop;
        ASSERT_EQ(1, loop.start(5000)) << "round " << round;
        EXPECT_TRUE(loop.running());
        // Refused because the thread is still joinable; the running loop is not disturbed, as the
        // round trip below confirms.
        EXPECT_EQ(0, loop.start(5000)) << "one loop at a time";
        MainTaskNote note;
        EXPECT_EQ(1, mainTaskRoundTrip(&note)) << "round " << round;
        loop.stop();
        EXPECT_FALSE(loop.running());
        // A second stop finds no thread to join and must return.
        loop.stop();
    }
    {
        FrameworkMainLoopThread loop;
        ASSERT_EQ(1, loop.start(5000));
    }  // the destructor ends and joins it
    // A successful start here shows that the destructor really ended the previous loop. This
    // object is also left to its destructor, after the note declared later is gone.
    FrameworkMainLoopThread again;
    ASSERT_EQ(1, again.start(5000));
    MainTaskNote note;
    EXPECT_EQ(1, mainTaskRoundTrip(&note));
}

}  // namespace
