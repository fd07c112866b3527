// Device message records and logged parameters.
#include "Source_Com/CComLoggedParameter.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComSystemData.h"

#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

using V = CComVariant;

// Sets the type directly instead of decoding it from a device code, so a test can also store a
// type outside 1 to 3, such as the 7 in MostImportantMessage. Fields not set here keep their
// constructor values.
CComMessage message(int type, int id)
{
    CComMessage m;
    m.setMessageType(type);
    m.setMessageId(id);
    return m;
}

// A fresh message has type 3, not 0, with every other field zero. The lists hand out the same
// state when there is no message to return, so this check also serves as the test for "nothing
// found".
bool isConstructorState(const CComMessage& m)
{
    return m.getMessageType() == 3 && m.getMessageId() == 0 && m.getModuleId() == 0 && m.getAdditionalInfo() == 0 &&
           m.getCodeGroup() == 0 && m.getTimeStamp().seconds == 0 && m.getTimeStamp().microseconds == 0;
}

// The decimal digits of the code carry the fields: the millions are the group, the
// hundred-thousands digit selects the type and the last five digits are the id. 12100042 gives
// group 12, digit 1 and id 42. Digit 0 means type 1, digit 1 means type 2, and 3, 5 and 9 all end
// as type 3. The group keeps its low eight bits only: 4294967295 has 4294 millions, and 4294 &
// 0xFF is 198.
TEST(ComMessage, CodeSplits)
{
    struct Row {
        quint32 code;
        int group, type, id;
    } rows[] = {
        {12100042, 12, 2, 42}, {12000007, 12, 1, 7}, {12300005, 12, 3, 5},
        {12500005, 12, 3, 5},  {0, 0, 1, 0},         {4294967295u, 4294 & 0xFF, 3, 67295 - 0},
    };
    for (const Row& row : rows) {
        CComMessage m;
        m.setDeviceCode(row.code);
        EXPECT_EQ(m.getCodeGroup(), row.group) << row.code;
        EXPECT_EQ(m.getMessageType(), row.type) << row.code;
        EXPECT_EQ(m.getMessageId(), row.id) << row.code;
    }
    CComMessage m;
    // The setter cuts to eight bits as the decoder does: 268 - 256 = 12.
    m.setCodeGroup(268);
    EXPECT_EQ(m.getCodeGroup(), 12);
}

TEST(ComMessage, FieldsClearAndTimeText)
{
    CComMessage m;
    EXPECT_TRUE(isConstructorState(m));
    m.setTimeStamp(CComTim96{1600000000, 5});
    m.setModuleId(4);
    m.setAdditionalInfo(-9);
    m.setDeviceCode(12100042);
    // Taken before clear() below, so it shows that the copy constructor carries the fields over.
    const CComMessage copy(m);
    EXPECT_EQ(copy.getAdditionalInfo(), -9);
    EXPECT_EQ(copy.getTimeStamp().microseconds, 5u);
    // The switch is a static of CComVariant, yet it also steers the text of a message. It has to
    // be off here, or the expected text would depend on the time zone of the machine.
    V::setConvertUtcToLocal(false);
    EXPECT_EQ(m.getTimeStampText(), "2020-09-13 12:26:40 UTC");
    // Puts the process-wide switch back for the tests that run later. EXPECT_EQ does not leave the
    // function, so this line runs even when the text differs.
    V::setConvertUtcToLocal(true);
    m.clear();
    EXPECT_TRUE(isConstructorState(m));
}

TEST(ComMessageList, AccessRemovalAndOutOfRange)
{
    CComMessageList list;
    // Index 0 of an empty list is already out of range and yields a constructor-state message
    // instead of failing.
    EXPECT_TRUE(isConstructorState(list.getMessage(0)));
    EXPECT_EQ(list.addMessage(message(2, 8)), 0);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.getMessage(0).getMessageId(), 8);
    EXPECT_TRUE(isConstructorState(list.getMessage(1)));
    // The index is unsigned, so -1 arrives as 4294967295. The range check has to hold for that
    // value too.
    EXPECT_TRUE(isConstructorState(list.getMessage(unsigned(-1))));
    // Removal takes a signed index and reports a bad one by code. Both -1 and the index just past
    // the end are refused, and the count below shows that nothing was removed.
    EXPECT_EQ(list.removeMessage(-1), TOOL_ERROR_MESSAGE_INVALID_ELEMENT_ID);
    EXPECT_EQ(list.removeMessage(1), TOOL_ERROR_MESSAGE_INVALID_ELEMENT_ID);
    EXPECT_EQ(list.count(), 1);
    EXPECT_EQ(list.removeMessage(0), TOOL_ERROR_MESSAGE_NONE);
    EXPECT_EQ(list.count(), 0);

    list.addMessage(message(1, 1));
    // The copy must keep its element when the source list is cleared afterwards.
    const CComMessageList copy = list;
    EXPECT_EQ(list.clear(), 0);
    EXPECT_EQ(list.count(), 0);
    EXPECT_EQ(copy.count(), 1);
}

// Type 2 ranks above type 1, and type 1 above type 3. Among messages of the highest rank present,
// one method returns the earliest added and the other the latest. In the first row ids 3 and 4
// both have type 2, so the answers are 3 and 4. A list that is empty or holds only an unknown type
// gives id 0 and type 3, the constructor state.
TEST(ComMessageList, MostImportantMessage)
{
    struct Row {
        const char* what;
        std::vector<std::pair<int, int>> messages; // type, id
        int firstId, firstType, lastId, lastType;
    } rows[] = {
        {"alarm wins", {{3, 1}, {1, 2}, {2, 3}, {2, 4}}, 3, 2, 4, 2},
        {"warning over information", {{3, 1}, {1, 2}, {1, 5}}, 2, 1, 5, 1},
        {"information only", {{3, 6}, {3, 7}}, 6, 3, 7, 3},
        {"unknown type skipped", {{7, 9}}, 0, 3, 0, 3},
        {"empty", {}, 0, 3, 0, 3},
    };
    for (const Row& row : rows) {
        CComMessageList list;
        // The order of adding matters, since it decides which message counts as first and which as
        // last.
        for (const auto& m : row.messages)
            list.addMessage(message(m.first, m.second));
        const CComMessage first = list.getMostImportantMessage();
        const CComMessage last = list.getLastMostImportantMessage();
        EXPECT_EQ(first.getMessageId(), row.firstId) << row.what;
        EXPECT_EQ(first.getMessageType(), row.firstType) << row.what;
        EXPECT_EQ(last.getMessageId(), row.lastId) << row.what;
        EXPECT_EQ(last.getMessageType(), row.lastType) << row.what;
    }
}

CComParamVal valueWithLimits(int lower, int upper)
{
    // The number 5 is converted to uint8 while the limits below are sint32; a value and its limits
    // need not share a type. The constructor leaves both limits at zero, so they are set
    // afterwards.
    CComParamVal v(11, 2, V(qint32(5), V::uint8), 8453);
    v.setLowerLimit(V(qint32(lower), V::sint32));
    v.setUpperLimit(V(qint32(upper), V::sint32));
    return v;
}

TEST(ComLoggedParameter, CopyRulesAndClear)
{
    CComLoggedParameter entry;
    EXPECT_EQ(entry.getParamVal().getId(), -1);
    EXPECT_EQ(entry.getParamVal().getSubId(), 1);
    entry.setTimeStamp(CComTim96{3, 4});
    entry.setInterfaceId(2);
    entry.setAccessLevel(5);
    entry.setParamVal(valueWithLimits(1, 9));

    const CComLoggedParameter copy(entry);
    EXPECT_EQ(copy.getInterfaceId(), 2u);
    EXPECT_EQ(copy.getAccessLevel(), 5u);
    EXPECT_EQ(copy.getTimeStamp().microseconds, 4u);
    CComLoggedParameter assigned;
    assigned = entry;

    // getParamVal copies by the copy constructor: limits read zero.
    EXPECT_EQ(entry.getParamVal().getLowerLimit().toSint32(), 0);

    // Clearing resets the time stamp, the interface id and the parameter id, but the error code
    // 8453 of the held value survives. This matches CComParamVal::clear(), which leaves the error
    // code alone.
    entry.clear();
    EXPECT_EQ(entry.getTimeStamp().seconds, 0u);
    EXPECT_EQ(entry.getInterfaceId(), 0u);
    EXPECT_EQ(entry.getParamVal().getId(), -1);
    EXPECT_EQ(entry.getParamVal().getErrorCode(), 8453);
}

TEST(ComLoggedParameterList, AddGetRemove)
{
    CComLoggedParameter entry;
    entry.setTimeStamp(CComTim96{7, 0});
    entry.setParamVal(valueWithLimits(1, 9));

    CComLoggedParameterList list;
    EXPECT_EQ(list.addLoggedParameter(entry), 0);
    EXPECT_EQ(list.count(), 1);
    const CComLoggedParameter stored = list.getLoggedParameter(0);
    EXPECT_EQ(stored.getTimeStamp().seconds, 7u);
    EXPECT_EQ(stored.getParamVal().getId(), 11);

    // Index 1 is one past the end and gives a default entry. A caller recognises it by the
    // parameter id -1.
    const CComLoggedParameter outside = list.getLoggedParameter(1);
    EXPECT_EQ(outside.getParamVal().getId(), -1);
    EXPECT_EQ(outside.getTimeStamp().seconds, 0u);
    EXPECT_EQ(list.getLoggedParameter(unsigned(-1)).getParamVal().getId(), -1);

    EXPECT_EQ(list.removeLoggedParameter(-1), TOOL_ERROR_LOGGED_PARAM_INVALID_ELEMENT_ID);
    EXPECT_EQ(list.removeLoggedParameter(1), TOOL_ERROR_LOGGED_PARAM_INVALID_ELEMENT_ID);
    EXPECT_EQ(list.removeLoggedParameter(0), TOOL_ERROR_LOGGED_PARAM_NONE);
    EXPECT_EQ(list.count(), 0);
    // The list is empty after the removal, so it is filled again to give clear() something to
    // remove.
    list.addLoggedParameter(entry);
    EXPECT_EQ(list.clear(), 0);
    EXPECT_EQ(list.count(), 0);
}

TEST(ComSystemData, AllFieldsStartAtZero)
{
    // The object is declared without an initialiser, so the zeros must come from the class itself.
    const CComSystemData data;
    EXPECT_EQ(data.deviceType, 0);
    EXPECT_EQ(data.softwareVersion, 0);
    EXPECT_EQ(data.integrationLevel, 0);
    EXPECT_EQ(data.additionalId, 0);
    EXPECT_EQ(data.extendedInfo, 0u);
}

} // namespace
