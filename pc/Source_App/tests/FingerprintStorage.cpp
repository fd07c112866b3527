// Fingerprint storage: copy on write, ownership of the stored sets and the
// shared block's count with copies made and dropped in four threads.
#include "Source_App/CAppSmartStorageFingerprint.h"

#include "Source_Com/CComParamVal.h"

#include <gtest/gtest.h>

#include <atomic>
#include <thread>
#include <vector>

namespace {
// Checks that fingerprints share one block until one of them is written, and that the parameter
// sets in a block are deleted exactly once. CountedList adds to this counter when destroyed, so a
// test can hand lists over and later compare how many have gone. shareCount() shows how many
// fingerprints hold a block. The last test makes and drops copies in four threads, which is why
// the counter is atomic.
std::atomic<int> g_listsDeleted{0};

// A set whose deletion is counted.
class CountedList : public CComParamValList
{
public:
    // Holds a single entry whose id and value are the given number, so a test can recognise a set
    // by at(0).getId().
    explicit CountedList(int id) { append(CComParamVal(id, 1, CComVariant(qint32(id), CComVariant::sint32), 0)); }
    ~CountedList() override { ++g_listsDeleted; }
};

class FingerprintStorage : public ::testing::Test
{
protected:
    // The counter is global and would otherwise carry over the deletions of the test before.
    void SetUp() override { g_listsDeleted = 0; }
};
}

TEST_F(FingerprintStorage, FreshFingerprintIsEmptyWithoutSets)
{
    const CAppSmartStorageFingerprint fingerprint;
    EXPECT_TRUE(fingerprint.isEmpty());
    EXPECT_EQ(fingerprint.getServiceParameters(), nullptr);
    EXPECT_EQ(fingerprint.getUserParameters(), nullptr);
    EXPECT_EQ(fingerprint.shareCount(), 1);
}

TEST_F(FingerprintStorage, WritingACopyLeavesTheOriginalAlone)
{
    CAppSmartStorageFingerprint original;
    CAppSmartStorageFingerprint copy(original);
    EXPECT_EQ(original.shareCount(), 2);
    // The write takes the copy out of the shared block, so the original's count falls from 2 to 1.
    // The fingerprint owns the list from here on; the test does not delete it.
    copy.setServiceParameters(new CountedList(105));
    EXPECT_TRUE(original.isEmpty());
    EXPECT_EQ(original.getServiceParameters(), nullptr);
    EXPECT_EQ(original.shareCount(), 1);
    EXPECT_FALSE(copy.isEmpty());
    ASSERT_NE(copy.getServiceParameters(), nullptr);
    EXPECT_EQ(copy.getServiceParameters()->at(0).getId(), 105);
    EXPECT_EQ(copy.getUserParameters(), nullptr) << "the user set stays absent";
}

TEST_F(FingerprintStorage, CopyOnWriteCopiesOnlyTheSetsTheBlockHas)
{
    CAppSmartStorageFingerprint original;
    original.setUserParameters(new CountedList(7));
    // Kept to compare identity: an equal address means the list is shared, another address means
    // it was copied.
    const CComParamValList* originalUsers = original.getUserParameters();
    CAppSmartStorageFingerprint copy = original;
    EXPECT_EQ(copy.getUserParameters(), originalUsers) << "shared until written";

    // Both sets sit in one block, so writing the service set also gives the copy its own user
    // list.
    copy.setServiceParameters(new CountedList(9));
    EXPECT_FALSE(copy.isEmpty());
    ASSERT_NE(copy.getUserParameters(), nullptr);
    EXPECT_NE(copy.getUserParameters(), originalUsers) << "a list of its own";
    EXPECT_EQ(copy.getUserParameters()->at(0).getId(), 7);
    EXPECT_EQ(original.getUserParameters(), originalUsers);
    EXPECT_EQ(original.getServiceParameters(), nullptr);
    EXPECT_FALSE(original.isEmpty());
}

TEST_F(FingerprintStorage, SetsAreDeletedOnceWithTheirBlockOrWhenReplaced)
{
    {
        CAppSmartStorageFingerprint first;
        first.setServiceParameters(new CountedList(1));
        // No one else shares the block here, so no copy is made and the old list is deleted at
        // once, which makes the count 1.
        first.setServiceParameters(new CountedList(2)); // replaces the first set in place
        EXPECT_EQ(g_listsDeleted, 1);
        CAppSmartStorageFingerprint second(first);
        CAppSmartStorageFingerprint third;
        third = second;
        const CAppSmartStorageFingerprint& sameAsThird = third;
        third = sameAsThird; // assigned to itself: keeps its one share
        EXPECT_EQ(first.shareCount(), 3);
        {
            CAppSmartStorageFingerprint other;
            other.setUserParameters(new CountedList(3));
            // The count falls from 3 to 2, leaving first and third. The end of the scope then
            // leaves second as the last holder of the other block.
            second = other; // second leaves the shared block for other's
            EXPECT_EQ(first.shareCount(), 2);
        }
        EXPECT_EQ(g_listsDeleted, 1) << "other's block lives on in second";
    }
    // One list was replaced, and the two blocks took one list each with them: 1 + 2 = 3.
    EXPECT_EQ(g_listsDeleted, 3) << "each block deleted exactly once with its set";
}

TEST_F(FingerprintStorage, CopiesMadeAndDroppedInFourThreads)
{
    CAppSmartStorageFingerprint source;
    source.setServiceParameters(new CountedList(11));
    source.setUserParameters(new CountedList(12));
    std::vector<std::thread> threads;
    std::atomic<int> sawBoth{0};
    for (int t = 0; t < 4; ++t) {
        threads.emplace_back([&source, &sawBoth, t] {
            for (int i = 0; i < 2000; ++i) {
                // The threads only copy from source and write to their own objects, so the share
                // count is what they contend for.
                CAppSmartStorageFingerprint copy(source);
                CAppSmartStorageFingerprint again;
                again = copy;
                if (copy.getServiceParameters() && again.getUserParameters())
                    ++sawBoth;
                // True for 20 of the 2000 turns: thread 3, for example, writes at 3, 103 and so on
                // up to 1903.
                if (i % 100 == t) {
                    // A write gives this thread a block of its own.
                    again.setServiceParameters(new CountedList(i));
                }
            }
        });
    }
    for (std::thread& thread : threads)
        thread.join();
    EXPECT_EQ(sawBoth, 4 * 2000);
    // Checked after the joins, when every copy has been dropped. A lost update of the count would
    // leave another number here.
    EXPECT_EQ(source.shareCount(), 1);
    EXPECT_EQ(source.getServiceParameters()->at(0).getId(), 11);
    // Twenty writes per thread, each into a block of its own whose counted
    // set went with the block; the source's sets live on.
    EXPECT_EQ(g_listsDeleted, 4 * 20);
}
