// Application parameter values and lists.
#include "Source_App/CAppParamVal.h"

#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using V = CComVariant;

// The type tag goes in explicitly, so the variant's type does not hang on overload choice.
V sint32(qint32 x) { return V(x, V::sint32); }
V uint16(quint16 x) { V v; v.setUint16(x); return v; }

// Apart from the ids, the fields set here differ from the constructor defaults (tab 0, widget
// index 0, not writable, limits 0, empty status), so a field lost in a copy shows up in a test.
CAppParamVal entry(int id, int subId, int tabId = 7)
{
    CAppParamVal v(id, subId);
    v.setValue(uint16(100));
    v.setLowerLimit(sint32(10));
    v.setUpperLimit(sint32(90));
    v.setTabId(tabId);
    v.setWidgetIndex(3);
    v.setWritable(true);
    v.setStatusText("note");
    return v;
}

// Appending copies (limits zero, status empty): fields are set in place.
void appendFull(CAppParamValList& list, const CAppParamVal& value)
{
    list.append(value);
    // Assignment carries the limits and the status text that the copy made by append drops. The
    // index is valid because append has just added an entry.
    list.paramValAt(list.count() - 1) = value;
}

// The default code 8448 is accepted by applyAnswer as a good answer. 8449 marks the single item as
// refused.
CComParamVal answer(int id, int subId, quint16 value, int errorCode = 8448)
{
    return CComParamVal(id, subId, uint16(value), errorCode);
}

// Copy construction and assignment follow different rules: a copy keeps value, tab, widget index
// and writable flag but starts with limits 0 and an empty status, while assignment takes these
// over as well.
TEST(AppParamVal, ConstructorsAndCopyRules)
{
    const CAppParamVal byDefault;
    EXPECT_EQ(byDefault.getId(), -1);
    EXPECT_EQ(byDefault.getSubId(), 1);
    EXPECT_EQ(byDefault.getDataType(), V::none);
    EXPECT_EQ(byDefault.getLowerLimit().getType(), V::sint32);
    EXPECT_EQ(byDefault.getTabId(), 0);
    EXPECT_EQ(byDefault.getWidgetIndex(), 0);
    EXPECT_FALSE(byDefault.isWritable());
    EXPECT_EQ(CAppParamVal(381, 2).getSubId(), 2);

    const CAppParamVal source = entry(5, 1);
    const CAppParamVal copy(source);
    EXPECT_EQ(copy.getTabId(), 7);
    EXPECT_EQ(copy.getWidgetIndex(), 3);
    EXPECT_TRUE(copy.isWritable());
    EXPECT_EQ(copy.getStatusText(), QString());
    EXPECT_EQ(copy.getLowerLimit().toSint32(), 0);
    EXPECT_EQ(copy.getValue().toUint16(), 100);

    CAppParamVal assigned;
    assigned = source;
    EXPECT_EQ(assigned.getStatusText(), "note");
    EXPECT_EQ(assigned.getUpperLimit().toSint32(), 90);

    // The cast selects construction from a plain CComParamVal. Id 5 survives, but the tab falls
    // back to 0 and the lower limit 10 becomes 0.
    const CAppParamVal fromCom(static_cast<const CComParamVal&>(source));
    EXPECT_EQ(fromCom.getTabId(), 0);
    EXPECT_EQ(fromCom.getId(), 5);
    EXPECT_EQ(fromCom.getLowerLimit().toSint32(), 0);
}

// Separating a shared list has to copy its entries, and plain copy construction would lose limits
// and notes. Entry 5-1 is refused and entry 6-1 is not mentioned in the answer, so both a changed
// and an untouched entry are checked after the separation.
TEST(AppParamValList, DetachingListKeepsLimitsAndStatusNotes)
{
    CAppParamValList first;
    appendFull(first, entry(5, 1));
    appendFull(first, entry(6, 1));
    CAppParamValList second = first; // shares the entries
    CComParamValList refusal;
    refusal.append(answer(5, 1, 1, 8449));
    second.applyAnswer(refusal, 0, 0); // detaches
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(second.getParamVal(i).getLowerLimit().toSint32(), 10) << i;
        EXPECT_EQ(second.getParamVal(i).getUpperLimit().toSint32(), 90) << i;
        // Only the start is compared here, because entry 0 has gained an error message behind its
        // note and entry 1 has not.
        EXPECT_TRUE(second.getParamVal(i).getStatusText().startsWith("note")) << i;
        EXPECT_EQ(first.getParamVal(i).getStatusText(), "note") << i;
    }
    // The code is appended in hexadecimal: 8449 is 0x2101. The earlier note stays in front of it.
    EXPECT_EQ(second.getParamVal(0).getStatusText(), "note MaxValueunknown - errCode: 2101");

    CAppParamValList third = first;
    // Removing is a second way to separate from the shared entries. The former entry 1 moves to
    // index 0 and must arrive with its limit 90 and its note.
    third.removeAt(0);
    EXPECT_EQ(third.getParamVal(0).getStatusText(), "note");
    EXPECT_EQ(third.getParamVal(0).getUpperLimit().toSint32(), 90);
}

TEST(AppParamValList, ListFieldsAndAccess)
{
    CAppParamValList list;
    EXPECT_EQ(list.getTabId(), -1);
    EXPECT_EQ(list.getListKind(), 0);
    list.setTabId(12);
    list.setListKind(CAppParamValList::e_lowerLimitsOnce);
    appendFull(list, entry(5, 2));
    appendFull(list, entry(6, 1));
    // Entry 5-2 now stands at index 0 and at index 2, which shows from which end indexOf searches.
    appendFull(list, entry(5, 2));

    // -1 and 3 lie just outside the valid indexes 0 to 2. Such an access yields an entry with
    // default fields, so callers can tell it by id -1.
    for (int outside : {-1, 3}) {
        const CAppParamVal& v = list.getParamVal(outside);
        EXPECT_EQ(v.getId(), -1);
        EXPECT_EQ(v.getSubId(), 1);
        EXPECT_EQ(v.getTabId(), 0);
        EXPECT_EQ(v.getWidgetIndex(), 0);
        EXPECT_FALSE(v.isWritable());
    }
    EXPECT_EQ(list.getParamVal(1).getStatusText(), "note");
    // With duplicates the last one is found, 2 and not 0.
    EXPECT_EQ(list.indexOf(5, 2), 2);
    EXPECT_EQ(list.indexOf(5, 1), -1);

    // Removing outside the range is ignored, so the count stays 3.
    list.removeAt(-1);
    list.removeAt(3);
    EXPECT_EQ(list.count(), 3);

    const CAppParamValList copy(list);
    EXPECT_EQ(copy.getTabId(), 12);
    EXPECT_EQ(copy.getListKind(), 3);
    EXPECT_EQ(copy.count(), 3);

    const CComParamValList plain = list.toComParamValList();
    ASSERT_EQ(plain.size(), 3);
    EXPECT_EQ(plain.at(1).getId(), 6);
    // The plain list carries no limits over: entry 6-1 had 10 and now reads 0.
    EXPECT_EQ(plain.at(1).getLowerLimit().toSint32(), 0);

    // Each entry is preceded by a line break and the stars, the first one included, and nothing
    // follows the last.
    EXPECT_EQ(list.toString(), "\n*** " + plain.at(0).toString() + "\n*** " + plain.at(1).toString() + "\n*** " +
                                   plain.at(2).toString());

    // Clearing drops the entries and sets the tab back to -1, but the list kind 3 set above
    // survives.
    list.clear();
    EXPECT_EQ(list.getTabId(), -1);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(list.getListKind(), 3);
}

// The kind decides which field receives the answered 1234: 0 the value, 3 the lower limit, 4 the
// upper limit, while 1 stores nothing. An error leaves all three numbers alone and extends the
// status text instead.
TEST(AppParamValList, ApplyAnswerByKindAndResult)
{
    // The three numbers are the state expected after the answer. Each row starts from value 100
    // and limits 10 and 90, so exactly the changed field stands out as 1234.
    struct Row {
        const char* what;
        int kind;
        int errorCode;
        int operationResult;
        quint16 value, lower, upper;
        const char* status;
    } rows[] = {
        {"value", 0, 8448, 0, 1234, 10, 90, "note"},
        {"lower limit", 3, 8448, 0, 100, 1234, 90, "note"},
        {"upper limit", 4, 0, 0, 100, 10, 1234, "note"},
        {"item refused", 0, 8449, 0, 100, 10, 90, "note MaxValueunknown - errCode: 2101"},
        {"read failed", 0, 8448, 515, 100, 10, 90, "note MaxValueunknown - errCode: 203"},
        {"512 is success", 0, 8448, 512, 1234, 10, 90, "note"},
        {"cyclic kinds change nothing", 1, 8448, 0, 100, 10, 90, "note"},
    };
    for (const Row& row : rows) {
        CAppParamValList list;
        appendFull(list, entry(5, 1));
        CComParamValList reply;
        reply << answer(5, 1, 1234, row.errorCode);
        // The result of the whole operation counts besides the code of the item. With 515 (0x203)
        // the item's good code 8448 does not help, and the message shows 203, the operation's
        // code. 512 still counts as success.
        list.applyAnswer(reply, row.kind, row.operationResult);
        const CAppParamVal& v = list.getParamVal(0);
        EXPECT_EQ(v.getValue().toUint16(), row.value) << row.what;
        EXPECT_EQ(v.getLowerLimit().toUint16(), row.lower) << row.what;
        EXPECT_EQ(v.getUpperLimit().toUint16(), row.upper) << row.what;
        EXPECT_EQ(v.getStatusText(), QString::fromLatin1(row.status)) << row.what;
    }
}

TEST(AppParamValList, ApplyAnswerUnknownDuplicateAndRepeatedErrors)
{
    CAppParamValList list;
    appendFull(list, entry(5, 1));
    appendFull(list, entry(6, 1));
    CComParamValList reply;
    // Only the first answer matches an entry and is used. 9-1 is not in the list, the second 5-1
    // comes too late, and 6-2 shares just the id with 6-1, since id and sub id must both match.
    reply << answer(5, 1, 111) << answer(9, 1, 999) << answer(5, 1, 222) << answer(6, 2, 333);
    list.applyAnswer(reply, 0, 0);
    EXPECT_EQ(list.getParamVal(0).getValue().toUint16(), 111); // the first occurrence wins
    EXPECT_EQ(list.getParamVal(1).getValue().toUint16(), 100); // no answer names 6-1
    EXPECT_EQ(list.count(), 2);

    CComParamValList refused;
    refused << answer(6, 1, 0, 8449);
    list.applyAnswer(refused, 0, 0);
    // The same refusal applied again appends its message again; messages are neither replaced nor
    // merged. The 0 carried by the refused answer is never stored, so the value remains 100.
    list.applyAnswer(refused, 0, 0);
    EXPECT_EQ(list.getParamVal(1).getStatusText(),
              "note MaxValueunknown - errCode: 2101 MaxValueunknown - errCode: 2101");
    EXPECT_EQ(list.getParamVal(1).getValue().toUint16(), 100);
}

} // namespace
