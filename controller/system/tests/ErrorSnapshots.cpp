// Snapshot lists of the active errors by class selector, and the read-out
// record a snapshot item gives.
#include "system/errors/CErrorSnapshotItem.h"
#include "ErrorHandlerTestSupport.h"

namespace {

constexpr std::uint32_t kSnapshotPlain = 60001;

struct SnapshotCase {
    const char* name;
    ErrorClass selector;
    // An empty vector means that no snapshot list at all is expected, not a list without items.
    std::vector<std::uint32_t> values;  // expected items, by value, in list order
};

class Snapshots : public ErrorHandlerTest, public ::testing::WithParamInterface<SnapshotCase> {
protected:
    // alarms 1 and 3, warning 2; 3 is newest
    void fill() {
        // All three share one error number, so the value is what tells the entries apart in the
        // expected lists.
        report(kErrorClassAlarm, kSnapshotPlain, 1);
        report(kErrorClassWarning, kSnapshotPlain, 2);
        report(kErrorClassAlarm, kSnapshotPlain, 3);
    }

    // Hands back plain copies and frees both the items and the list, so the tests have nothing to
    // release. The null result is passed out through none, because an empty vector alone could not
    // tell it from an empty list.
    std::vector<CErrorSnapshotItem> take(ErrorClass selector, bool* none) {
        std::vector<CErrorSnapshotItem> items;
        RiCList* list = CErrorHandler_getErrorSnapshotList(handler, selector);
        *none = list == nullptr;
        if (list != nullptr) {
            while (!frameworkListIsEmpty(list)) {
                auto* item = static_cast<CErrorSnapshotItem*>(frameworkListRemoveHead(list));
                // The copy has to be taken before the next line destroys the item.
                items.push_back(*item);
                CErrorSnapshotItem_Destroy(item);
            }
            frameworkListDestroy(list);
        }
        return items;
    }
};

TEST_P(Snapshots, SelectorPicksClassesInListOrder) {
    const SnapshotCase& c = GetParam();
    fill();
    bool none = false;
    auto items = take(c.selector, &none);
    // A selector without a match must give null: kErrorClassInformation is a real class but has no
    // entry here, while 2, 5 and -1 match no entry's class.
    EXPECT_EQ(c.values.empty(), none);
    ASSERT_EQ(c.values.size(), items.size());
    for (std::size_t i = 0; i < items.size(); ++i) {
        EXPECT_EQ(c.values[i], items[i].value) << i;
        EXPECT_EQ(kSnapshotPlain, items[i].errorNumber);
        EXPECT_NE(0, items[i].seconds) << "the report time";
    }
}

// Values are listed newest first: the alarms were reported as 1 and then 3, so the expected order
// is 3, 1.
INSTANTIATE_TEST_SUITE_P(Selectors, Snapshots,
                         ::testing::Values(SnapshotCase{"Alarms", kErrorClassAlarm, {3, 1}},
                                           SnapshotCase{"Warnings", kErrorClassWarning, {2}},
                                           SnapshotCase{"NoInformations", kErrorClassInformation, {}},
                                           SnapshotCase{"All", kErrorClassAll, {3, 2, 1}},
                                           SnapshotCase{"Selector2", 2, {}},
                                           SnapshotCase{"Selector5", 5, {}},
                                           SnapshotCase{"Negative", -1, {}}),
                         [](const ::testing::TestParamInfo<SnapshotCase>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ErrorHandlerTest, SnapshotOfAnEmptyListIsNoneAndItemsAreCopies) {
    EXPECT_EQ(nullptr, CErrorHandler_getErrorSnapshotList(handler, kErrorClassAll));
    report(kErrorClassInformation, kSnapshotPlain, 4, 5);
    RiCList* list = CErrorHandler_getErrorSnapshotList(handler, kErrorClassAll);
    ASSERT_NE(nullptr, list);
    reset();  // clears the entry; the caller's copy stays
    // The item is only looked at here and still belongs to the list; it is removed and destroyed
    // after the checks, before the list itself goes.
    auto* item = static_cast<CErrorSnapshotItem*>(frameworkListGetFirst(list));
    EXPECT_EQ(kErrorClassInformation, item->errorClass);
    EXPECT_EQ(4U, item->value);
    EXPECT_EQ(5U, item->source);
    CErrorSnapshotItem_Destroy(static_cast<CErrorSnapshotItem*>(frameworkListRemoveHead(list)));
    frameworkListDestroy(list);
    // The reset removed the only entry, so a new snapshot is null again although the earlier list
    // could still be read.
    EXPECT_EQ(nullptr, CErrorHandler_getErrorSnapshotList(handler, kErrorClassAll));
}

// The code is 12000000 plus the class times 100000 plus the error number. Alarm is class 1, so
// 61501 gives 12161501; information is class 3, so 60610 gives 12360610; warning is class 0 and
// adds nothing.
TEST(SnapshotRecord, ErrorCodeAndSignExtendedSeconds) {
    struct Case {
        ErrorClass errorClass;
        std::uint32_t number;
        std::int32_t seconds;
        std::uint32_t code;
    } cases[] = {
        {kErrorClassWarning, 60001, 1700000000, 12060001},
        {kErrorClassAlarm, 61501, 5, 12161501},
        {kErrorClassInformation, 60610, -1, 12360610},
    };
    for (const Case& c : cases) {
        // Value 7, source 8 and microseconds 9 differ from each other, so two swapped fields in
        // the record would be noticed.
        CErrorSnapshotItem* item = CErrorSnapshotItem_Create(c.errorClass, c.number, 7, 8, c.seconds, 9);
        ASSERT_NE(nullptr, item);
        ErrorHistoryRecord record{};
        CErrorSnapshotItem_getRecord(item, &record);
        // The record's seconds are wider than the item's: -1 must stay -1 and not turn into
        // 4294967295.
        EXPECT_EQ(static_cast<std::int64_t>(c.seconds), record.seconds);
        EXPECT_EQ(9U, record.microseconds);
        EXPECT_EQ(c.code, record.errorCode);
        EXPECT_EQ(7U, record.value);
        EXPECT_EQ(8U, record.source);
        CErrorSnapshotItem_Destroy(item);
    }
}

}  // namespace
