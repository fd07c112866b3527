// The trigger index: sorted offsets of TPDO-mapped variables, up to three
// TPDOs each; the binary lookup at every stored width; command 35's marking.

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <random>
#include <vector>

#include "canopen/Obd.h"
#include "canopen/Pdo.h"
#include "canopen/PdoTrigger.h"

namespace {

struct Slots {
    std::uint16_t key;
    std::vector<std::uint16_t> tpdo;   // used slots, TPDO number + 1
    bool operator==(const Slots& o) const { return key == o.key && tpdo == o.tpdo; }
};

// gtest prints the lists of a failed comparison through this, for example {40: 1 2 3}.
std::ostream& operator<<(std::ostream& os, const Slots& s)
{
    os << "{" << s.key << ":";
    for (auto t : s.tpdo) os << " " << t;
    return os << "}";
}

class TriggerIndex : public ::testing::Test {
protected:
    // Slots hold the TPDO number + 1, so 0 names no TPDO here; the tests use it to empty the whole
    // index.
    void SetUp() override { PDO_TriggerRemove(0, 0); }
    void TearDown() override { PDO_TriggerRemove(0, 0); }

    // The used entries, checking the invariants on the way.
    std::vector<Slots> entries()
    {
        // Reads all entries, not just those up to last, so that leftovers behind the used part
        // show up. The checks are EXPECT, as gtest's ASSERT cannot be used in a function that
        // returns a value.
        const PDO_TriggerIndex* x = PDO_GetTriggerIndex(0);
        std::vector<Slots> out;
        for (std::uint16_t p = 0; p < kPdoTriggerEntries; ++p) {
            const PDO_TriggerEntry& e = x->entries[p];
            if (e.key == kPdoTriggerFreeKey) {
                EXPECT_EQ(0, e.tpdo[0] | e.tpdo[1] | e.tpdo[2]) << "free entry " << p << " has slots";
                continue;
            }
            // Both counts agree only while no free entry was skipped: with entry 1 free and entry
            // 2 used, p is 2 but out holds one element.
            EXPECT_EQ(p, out.size()) << "gap before entry " << p;
            Slots s{e.key, {}};
            bool freeSeen = false;
            for (std::uint16_t t : e.tpdo) {
                if (t == 0) {
                    freeSeen = true;
                } else {
                    EXPECT_FALSE(freeSeen) << "used slot behind a free one at " << p;
                    s.tpdo.push_back(t);
                }
            }
            if (!out.empty()) {
                EXPECT_LT(out.back().key, e.key) << "not sorted at " << p;
            }
            out.push_back(s);
        }
        // last is the position of the last used entry, so it is 0 for one entry as well as for
        // none; only the keys tell these apart.
        if (!out.empty()) {
            EXPECT_EQ(out.size() - 1, x->last);
        } else {
            EXPECT_EQ(0, x->last);
        }
        return out;
    }
};

TEST_F(TriggerIndex, OffsetsOfOneTpdoAreKeptSorted)
{
    // The order makes 50 go in before the stored 100, and 75 between the two.
    for (std::uint16_t key : {100, 50, 75})
        ASSERT_EQ(0, PDO_TriggerAdd(0, key, 0));
    EXPECT_EQ(entries(), (std::vector<Slots>{{50, {1}}, {75, {1}}, {100, {1}}}));
    EXPECT_EQ(2, PDO_GetTriggerIndex(0)->last);
}

TEST_F(TriggerIndex, AVariableTakesThreeTpdosAndRefusesAFourth)
{
    for (std::uint8_t n : {0, 1, 2})
        ASSERT_EQ(0, PDO_TriggerAdd(0, 40, n));
    EXPECT_EQ(entries(), (std::vector<Slots>{{40, {1, 2, 3}}}));
    EXPECT_EQ(15, PDO_TriggerAdd(0, 40, 3));
    // All three slots are taken, yet this succeeds: a TPDO already stored needs no slot, and the
    // list below must stay as it was.
    EXPECT_EQ(0, PDO_TriggerAdd(0, 40, 1)) << "a TPDO already present";
    EXPECT_EQ(entries(), (std::vector<Slots>{{40, {1, 2, 3}}}));
}

TEST_F(TriggerIndex, RemovalsInEveryOrderLeaveTheOthers)
{
    // Three variables shared by TPDOs 0, 1, 2 in different combinations;
    // remove the three TPDOs in each of the six orders.
    std::vector<std::uint8_t> order = {0, 1, 2};
    // next_permutation visits all six orders only because the list starts sorted.
    do {
        PDO_TriggerRemove(0, 0);
        ASSERT_EQ(0, PDO_TriggerAdd(0, 40, 0));
        ASSERT_EQ(0, PDO_TriggerAdd(0, 40, 1));
        ASSERT_EQ(0, PDO_TriggerAdd(0, 40, 2));
        ASSERT_EQ(0, PDO_TriggerAdd(0, 10, 1));
        // TPDO 2 is added before 0, so this entry holds {3, 1}: slots keep the order of adding,
        // not of number.
        ASSERT_EQ(0, PDO_TriggerAdd(0, 90, 2));
        ASSERT_EQ(0, PDO_TriggerAdd(0, 90, 0));
        std::vector<std::uint16_t> left = {1, 2, 3};
        for (std::uint8_t n : order) {
            PDO_TriggerRemove(0, static_cast<std::uint16_t>(n + 1));
            left.erase(std::find(left.begin(), left.end(), n + 1));
            std::vector<Slots> expected;
            // Works out the expected entry from the TPDOs still left; an entry that lost its last
            // slot must vanish. After TPDO 1 (slot value 2) goes first, 10 is gone, 40 keeps {1,
            // 3} and 90 keeps {3, 1}.
            auto keep = [&](std::uint16_t key, std::vector<std::uint16_t> slots) {
                std::vector<std::uint16_t> kept;
                for (auto t : slots)
                    if (std::find(left.begin(), left.end(), t) != left.end()) kept.push_back(t);
                if (!kept.empty()) expected.push_back({key, kept});
            };
            keep(10, {2});
            keep(40, {1, 2, 3});
            keep(90, {3, 1});
            EXPECT_EQ(entries(), expected) << "order " << int(order[0]) << int(order[1]) << int(order[2]);
            for (const Slots& s : expected)
                EXPECT_GE(PDO_TriggerLookup(0, s.key), 0);
        }
        EXPECT_TRUE(entries().empty());
    } while (std::next_permutation(order.begin(), order.end()));
}

TEST_F(TriggerIndex, RemovingTheMiddleSlotMovesTheLastDown)
{
    for (std::uint8_t n : {0, 1, 2})
        ASSERT_EQ(0, PDO_TriggerAdd(0, 40, n));
    // Slot value 2 is TPDO 1, the middle one of the three.
    PDO_TriggerRemove(0, 2);
    EXPECT_EQ(entries(), (std::vector<Slots>{{40, {1, 3}}}));
    PDO_TriggerRemove(0, 1);
    PDO_TriggerRemove(0, 3);
    EXPECT_TRUE(entries().empty());
}

TEST_F(TriggerIndex, EveryStoredKeyIsFoundAtEveryWidth)
{
    // A fixed seed gives the same keys on each run, so a failure can be repeated.
    std::mt19937 random(7);
    // Many of the counts lie at a power of two or right beside it, where a search that halves its
    // step is most easily off by one.
    for (std::uint16_t count : {1, 2, 3, 4, 5, 7, 8, 9, 15, 16, 17, 63, 64, 65, 200}) {
        PDO_TriggerRemove(0, 0);
        std::vector<std::uint16_t> keys;
        while (keys.size() < count) {
            const std::uint16_t k = static_cast<std::uint16_t>(random() % kObdProcessImageSize);
            if (std::find(keys.begin(), keys.end(), k) == keys.end()) {
                keys.push_back(k);
                ASSERT_EQ(0, PDO_TriggerAdd(0, k, static_cast<std::uint8_t>(k % 256)));
            }
        }
        // Eleven widths, 1 to 1024, both far below and far above what the number of keys needs;
        // the next value, 2048, ends the loop.
        for (std::uint16_t width = 1; width <= 1024; width = static_cast<std::uint16_t>(width * 2)) {
            for (std::uint16_t k : keys) {
                // Set again for each key, so that every search starts from the width under test,
                // whatever the search before left there.
                PDO_GetTriggerIndex(0)->width = width;
                const int p = PDO_TriggerLookup(0, k);
                ASSERT_GE(p, 0) << "key " << k << " of " << count << " at width " << width;
                EXPECT_EQ(k, PDO_GetTriggerIndex(0)->entries[p].key);
            }
            PDO_GetTriggerIndex(0)->width = width;
            for (std::uint16_t k : {0, 1, 9999, 35559}) {
                // The random keys may include one of these, and then a hit would be right.
                if (std::find(keys.begin(), keys.end(), k) == keys.end()) {
                    EXPECT_EQ(-1, PDO_TriggerLookup(0, k)) << "unmapped " << k;
                }
            }
        }
    }
}

TEST_F(TriggerIndex, EmptyIndexFindsNothing)
{
    EXPECT_EQ(-1, PDO_TriggerLookup(0, 0));
    EXPECT_EQ(-1, PDO_TriggerLookup(0, 100));
    // Free entries carry this very key, so a search that compared keys alone would report a hit.
    EXPECT_EQ(-1, PDO_TriggerLookup(0, kPdoTriggerFreeKey));
}

TEST_F(TriggerIndex, AFullIndexRefusesANewKeyButTakesAnotherTpdoOfAStoredOne)
{
    // Keys come in falling order, so each one goes in at the front and moves all stored ones up.
    // At the end, entry k holds key k, which the checks below rely on.
    for (std::uint16_t k = 0; k < kPdoTriggerEntries; ++k)
        ASSERT_EQ(0, PDO_TriggerAdd(0, static_cast<std::uint16_t>(kPdoTriggerEntries - 1 - k), 0));
    EXPECT_EQ(kPdoTriggerEntries - 1, PDO_GetTriggerIndex(0)->last);
    EXPECT_EQ(15, PDO_TriggerAdd(0, 9000, 0));
    // The key is stored already, so this takes a free slot and no new entry.
    EXPECT_EQ(0, PDO_TriggerAdd(0, 1234, 5));
    EXPECT_EQ(1234, PDO_GetTriggerIndex(0)->entries[1234].key);
    EXPECT_EQ(1234, PDO_TriggerLookup(0, 1234));
    EXPECT_EQ(kPdoTriggerEntries - 1, PDO_TriggerLookup(0, kPdoTriggerEntries - 1));
}

TEST_F(TriggerIndex, CommandLookupMarksExactlyTheTpdosOfTheCell)
{
    std::vector<std::uint8_t> image(kObdProcessImageSize, 0);
    OBD_SetLineParameters(0, 127, image.data());
    // Clears a transmit request left from before, so that the flags found later come from the call
    // under test.
    for (std::uint16_t n = 0; n < kPdoCount; ++n)
        PDO_GetTxMap(0, n)->flags = kPdoFlagValid;
    ASSERT_EQ(0, PDO_TriggerAdd(0, 30484, 4));
    ASSERT_EQ(0, PDO_TriggerAdd(0, 30484, 9));
    // The neighbours four bytes below and above have TPDOs of their own; a search that stopped one
    // entry off would mark 7 or 8.
    ASSERT_EQ(0, PDO_TriggerAdd(0, 30480, 7));
    ASSERT_EQ(0, PDO_TriggerAdd(0, 30488, 8));

    PDO_TriggerByAddress(0, image.data() + 30484);
    std::vector<int> marked;
    for (std::uint16_t n = 0; n < kPdoCount; ++n)
        if (PDO_GetTxMap(0, n)->flags & kPdoFlagTransmitRequest) marked.push_back(n);
    EXPECT_EQ(marked, (std::vector<int>{4, 9}));

    for (std::uint16_t n = 0; n < kPdoCount; ++n)
        PDO_GetTxMap(0, n)->flags = kPdoFlagValid;
    PDO_TriggerByAddress(0, image.data() + 30485);   // inside the variable, not its first byte
    PDO_TriggerByAddress(0, image.data() + 100);
    // This address and the next lie just outside the image on either side, so neither has an
    // offset in it.
    PDO_TriggerByAddress(0, image.data() - 1);
    PDO_TriggerByAddress(0, image.data() + kObdProcessImageSize);
    for (std::uint16_t n = 0; n < kPdoCount; ++n)
        EXPECT_FALSE(PDO_GetTxMap(0, n)->flags & kPdoFlagTransmitRequest) << n;
    for (std::uint16_t n = 0; n < kPdoCount; ++n)
        PDO_GetTxMap(0, n)->flags = 0;
    // The image vector dies with this test, so the line must not keep a pointer to it.
    OBD_SetLineParameters(0, 127, nullptr);
}

}  // namespace
