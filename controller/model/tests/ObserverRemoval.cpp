// A post-write observer taken back: later writes no longer call it, the
// others stay in their order, and the removal waits for a writer that is
// inside the observer, so that its context may go as soon as it returns.

#include <atomic>
#include <future>
#include <thread>

#include "ParameterTestSupport.h"

namespace {

using ObserverRemoval = ParameterTest;

// The context must point to a std::atomic<int>, as the cast checks nothing. The counter is atomic
// because the observer runs on whichever thread writes.
int countCall(void* context, std::uint16_t, std::uint8_t, void*, AccessLevel, std::uint8_t) {
    static_cast<std::atomic<int>*>(context)->fetch_add(1);
    return 0;
}

int write(CParameter* p, std::uint16_t value) {
    return CParameter_write(p, 1, kAccessLevelApplication, 0, &value, sizeof value);
}

TEST_F(ObserverRemoval, OnlyTheRemovedObserverFallsSilentAndTheOthersKeepTheirOrder) {
    CParameter* p = make(ParamDef{});
    Recorder* first = recorder("first");
    Recorder* second = recorder("second");
    Recorder* third = recorder("third");
    ASSERT_EQ(0, CParameter_addPostWriteObserver(p, first, Recorder::callback));
    ASSERT_EQ(0, CParameter_addPostWriteObserver(p, second, Recorder::callback));
    ASSERT_EQ(0, CParameter_addPostWriteObserver(p, third, Recorder::callback));
    ASSERT_EQ(eParamDone, write(p, 7));
    ASSERT_EQ((std::vector<std::string>{"first", "second", "third"}), observerNames());

    // An entry is found by its context and function together; the three observers share one
    // function and differ only in context.
    EXPECT_EQ(0, CParameter_removePostWriteObserver(p, second, Recorder::callback));
    calls_.clear();
    ASSERT_EQ(eParamDone, write(p, 8));
    EXPECT_EQ((std::vector<std::string>{"first", "third"}), observerNames());

    // a second removal, another context, another function, null arguments: nothing to remove
    EXPECT_EQ(1, CParameter_removePostWriteObserver(p, second, Recorder::callback));
    EXPECT_EQ(1, CParameter_removePostWriteObserver(p, &calls_, Recorder::callback));
    // This context is still registered, but with another function, so nothing matches and the
    // observer stays.
    EXPECT_EQ(1, CParameter_removePostWriteObserver(p, first, countCall));
    EXPECT_EQ(1, CParameter_removePostWriteObserver(p, nullptr, Recorder::callback));
    EXPECT_EQ(1, CParameter_removePostWriteObserver(p, first, nullptr));
    calls_.clear();
    ASSERT_EQ(eParamDone, write(p, 9));
    EXPECT_EQ((std::vector<std::string>{"first", "third"}), observerNames());
}

TEST_F(ObserverRemoval, TheRemovalReturnsOnlyOnceTheWriterHasLeftTheObserver) {
    CParameter* p = make(ParamDef{});
    // Held by pointer so that the test can free the context right after the removal, while the
    // parameter lives on.
    auto gate = std::make_unique<Gate>();
    std::atomic<int> after{0};
    ASSERT_EQ(0, CParameter_addPostWriteObserver(p, gate.get(), Gate::callback));
    ASSERT_EQ(0, CParameter_addPostWriteObserver(p, &after, countCall));
    std::thread writer([&] { EXPECT_EQ(eParamDone, write(p, 11)); });
    // Makes sure the writer is inside the observer before the removal starts; otherwise the
    // removal could finish at once and prove nothing.
    ASSERT_TRUE(gate->waitInside(std::chrono::seconds(10)));
    // The explicit async policy forces a thread of its own. A deferred call would not run until
    // get(), and wait_for would report deferred instead of timeout.
    auto removal = std::async(std::launch::async,
                              [&] { return CParameter_removePostWriteObserver(p, gate.get(), Gate::callback); });
    EXPECT_EQ(std::future_status::timeout, removal.wait_for(std::chrono::milliseconds(50)))
        << "the writer is still inside the observer";
    // Has to come before removal.get(): the removal waits for the writer, and the writer waits for
    // the gate.
    gate->openUp();
    EXPECT_EQ(0, removal.get());
    writer.join();
    gate.reset();  // the context goes; a later write must not reach it
    EXPECT_EQ(eParamDone, write(p, 12));
    // One call comes from the write of 11, which continued after the gate opened, and one from the
    // write of 12.
    EXPECT_EQ(2, after.load()) << "the walk under way went on to the next observer";
}

TEST_F(ObserverRemoval, ObserversComeAndGoWhileAnotherThreadWrites) {
    CParameter* p = make(ParamDef{});
    std::atomic<int> stays{0};
    ASSERT_EQ(0, CParameter_addPostWriteObserver(p, &stays, countCall));
    std::atomic<bool> done{false};
    std::thread writer([&] {
        std::uint16_t value = 0;
        while (!done) {
            write(p, static_cast<std::uint16_t>(++value % 1000));
        }
    });
    for (int i = 0; i < 500; ++i) {
        // The counter is freed at the end of each round while the writer is still running, so a
        // call arriving after the removal returned would touch freed memory.
        auto passing = std::make_unique<std::atomic<int>>(0);
        ASSERT_EQ(0, CParameter_addPostWriteObserver(p, passing.get(), countCall));
        ASSERT_EQ(0, CParameter_removePostWriteObserver(p, passing.get(), countCall));
    }
    done = true;
    writer.join();
    // Reset only after the join, so that the count below belongs to the last write alone.
    stays = 0;
    // The writer's values are taken modulo 1000 and so end at 999.
    ASSERT_EQ(eParamDone, write(p, 1000));  // a value the writer never wrote
    EXPECT_EQ(1, stays.load()) << "only the observer that stayed is called";
}

}  // namespace
