// Lists, int-keyed maps, mutexes and semaphores of the framework.
#include <chrono>
#include <thread>

#include <gtest/gtest.h>

#include "framework/Framework.h"

namespace {

// Walks the list from head to tail and copies the ints, so a test can compare order and content in
// one step. The cast from the untyped value is unchecked: each element must point to a live int.
// The end is tested before the first read, so an empty list gives an empty vector.
std::vector<int> values(RiCList* list) {
    std::vector<int> out;
    RiCIterator it;
    for (frameworkListIterFirst(list, &it); !frameworkListIterAtEnd(&it); frameworkListIterNext(&it)) {
        out.push_back(*static_cast<int*>(frameworkListIterValue(&it)));
    }
    return out;
}

TEST(FrameworkList, AddHeadPutsTheLastRegisteredFirst) {
    int a = 1, b = 2, c = 3;
    RiCList list{};
    frameworkListInit(&list);
    // Adding a and b at the head gives {2, 1}, since the later one goes in front; c is then added
    // at the tail, giving {2, 1, 3}.
    frameworkListAddHead(&list, &a);
    frameworkListAddHead(&list, &b);
    frameworkListAdd(&list, &c);
    EXPECT_EQ((std::vector<int>{2, 1, 3}), values(&list));
    EXPECT_EQ(&c, frameworkListGetLast(&list));
    // Elements are matched by their address. The first call finds &a and returns 1; the second
    // finds nothing and returns 0, leaving the rest as it was.
    EXPECT_EQ(1, frameworkListRemove(&list, &a));
    EXPECT_EQ(0, frameworkListRemove(&list, &a));
    EXPECT_EQ((std::vector<int>{2, 3}), values(&list));
    EXPECT_EQ(&b, frameworkListRemoveHead(&list));
    frameworkListRemoveAll(&list);
    EXPECT_EQ(1, frameworkListIsEmpty(&list));
    EXPECT_EQ(nullptr, frameworkListRemoveHead(&list));
    frameworkListCleanup(&list);
}

TEST(FrameworkList, ZeroFilledListIsEmptyAndIterable) {
    // Only value-initialised, with no call to frameworkListInit: an all-zero struct has to count
    // as a valid empty list.
    RiCList list{};
    RiCIterator it;
    frameworkListIterFirst(&list, &it);
    EXPECT_EQ(1, frameworkListIterAtEnd(&it));
    EXPECT_EQ(nullptr, frameworkListIterValue(&it));
    EXPECT_EQ(nullptr, frameworkListGetLast(&list));
    RiCList* created = frameworkListCreate();
    frameworkListAdd(created, &list);
    EXPECT_EQ(1U, frameworkListSize(created));
    // Destroyed while it still holds an entry. That entry is the address of a local, so the list
    // must not free its elements.
    frameworkListDestroy(created);
    frameworkListDestroy(nullptr);
}

TEST(FrameworkMap, IteratesInAscendingKeyOrderAndRemovesByKeyOrValue) {
    int v[5] = {0, 1, 2, 3, 4};
    RiCMap map{};
    frameworkMapInit(&map);
    for (int key : {30, 10, 40, 20}) {
        // Key 30 is stored with &v[3], key 10 with &v[1], so the loop below can work out the
        // expected value from the key alone.
        frameworkMapAdd(&map, key, &v[key / 10]);
    }
    std::vector<int> keys;
    RiCMapIterator it;
    for (frameworkMapIterFirst(&map, &it); !frameworkMapIterAtEnd(&it); frameworkMapIterNext(&it)) {
        keys.push_back(frameworkMapIterKey(&it));
        EXPECT_EQ(&v[frameworkMapIterKey(&it) / 10], frameworkMapIterValue(&it));
    }
    EXPECT_EQ((std::vector<int>{10, 20, 30, 40}), keys);
    EXPECT_EQ(nullptr, frameworkMapLookUp(&map, 50));
    EXPECT_EQ(1, frameworkMapRemoveKey(&map, 10));
    EXPECT_EQ(0, frameworkMapRemoveKey(&map, 10));
    // Takes the entry out by the address it stores: &v[3] sits under key 30, so that key is gone
    // afterwards. With 10 removed as well, 20 and 40 remain.
    EXPECT_EQ(1, frameworkMapRemoveValue(&map, &v[3]));
    EXPECT_EQ(nullptr, frameworkMapLookUp(&map, 30));
    EXPECT_EQ(2U, frameworkMapSize(&map));
    frameworkMapAdd(&map, 20, &v[0]);  // replaces
    EXPECT_EQ(&v[0], frameworkMapLookUp(&map, 20));
    frameworkMapRemoveAll(&map);
    EXPECT_EQ(1, frameworkMapIsEmpty(&map));
    frameworkMapCleanup(&map);
}

TEST(FrameworkSemaphore, WaitTriesWaitsBoundedAndTakesPostedCount) {
    RiCOSSemaphore sem{};
    ASSERT_EQ(1, RiCOSSemaphore_init(&sem, 0, 0));
    EXPECT_EQ(0, RiCOSSemaphore_wait(&sem, 0));
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(0, RiCOSSemaphore_wait(&sem, 30));
    // The start is taken before the wait, on a clock that never steps back, so a wait that returns
    // early shows up as less than 30 ms.
    EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(30));
    std::thread poster([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
        RiCOSSemaphore_signal(&sem);
    });
    EXPECT_EQ(1, RiCOSSemaphore_wait(&sem, -1));
    // The thread uses the local semaphore by reference, so it has to end before the semaphore is
    // cleaned up.
    poster.join();
    EXPECT_EQ(1, RiCOSSemaphore_signal(&sem));
    EXPECT_EQ(1, RiCOSSemaphore_signal(&sem));
    // The two signals add up: two waits with time-out 0 each take one, and the third finds a count
    // of zero and gives up at once.
    EXPECT_EQ(1, RiCOSSemaphore_wait(&sem, 0));
    EXPECT_EQ(1, RiCOSSemaphore_wait(&sem, 0));
    EXPECT_EQ(0, RiCOSSemaphore_wait(&sem, 0));
    RiCOSSemaphore_cleanup(&sem);
    EXPECT_EQ(0, RiCOSSemaphore_wait(nullptr, 0));
}

TEST(FrameworkSemaphore, BinarySemaphoreDoesNotCountAboveItsMaximum) {
    RiCOSSemaphore sem{};
    ASSERT_EQ(1, RiCOSSemaphore_init(&sem, 0, 1));
    EXPECT_EQ(1, RiCOSSemaphore_signal(&sem));
    // The count is already at its maximum of 1, so this signal is refused with 0 and leaves no
    // second wait to succeed.
    EXPECT_EQ(0, RiCOSSemaphore_signal(&sem));
    EXPECT_EQ(1, RiCOSSemaphore_wait(&sem, 0));
    EXPECT_EQ(0, RiCOSSemaphore_wait(&sem, 0));
    RiCOSSemaphore_cleanup(&sem);
}

TEST(FrameworkMutex, InitReportsSuccessAndExcludes) {
    RiCOSMutex mutex{};
    ASSERT_EQ(1, RiCOSMutex_init(&mutex));
    EXPECT_EQ(0, RiCOSMutex_init(nullptr));
    long counter = 0;
    std::vector<std::thread> threads;
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&] {
            for (int i = 0; i < 10000; ++i) {
                frameworkMutexLock(&mutex);
                // A plain long, guarded by nothing but the mutex: two threads inside at once could
                // lose an increment, and 4 x 10000 would end below 40000.
                ++counter;
                frameworkMutexUnlock(&mutex);
            }
        });
    }
    for (auto& t : threads) {
        t.join();
    }
    EXPECT_EQ(40000, counter);
    frameworkMutexCleanup(&mutex);
}

TEST(FrameworkMemory, AllocIsZeroFilledAndFailureIsReported) {
    auto* bytes = static_cast<unsigned char*>(frameworkAlloc(64));
    ASSERT_NE(nullptr, bytes);
    for (int i = 0; i < 64; ++i) {
        ASSERT_EQ(0, bytes[i]);
    }
    frameworkFree(bytes);
    frameworkFree(nullptr);
    // Static because a lambda that captures nothing can't reach an ordinary local. It keeps its
    // value when the test is repeated in one process, hence the reset.
    static int reported;
    reported = 0;
    frameworkSetErrorHook([](const char*) { ++reported; });
    // With 1, just the next allocation fails: the first call returns null and is reported, the
    // second succeeds.
    frameworkTestFailAllocations(1);
    EXPECT_EQ(nullptr, frameworkAlloc(16));
    void* next = frameworkAlloc(16);
    EXPECT_NE(nullptr, next);
    frameworkFree(next);
    frameworkSetErrorHook(nullptr);
    EXPECT_EQ(1, reported);
}

}  // namespace
