// Parameter services: how lists are cut into requests, merged and how a
// failure in the middle is reported.
#include "fakes/ScriptedAsipMaster.h"

#include "Source_Com/CComVariant.h"
#include "Source_Com/ComParameterIndices.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

namespace {

// Compared below with what each call returns. A device refusal inside a list read also returns
// this value, so a test that gets it still has to look at the items' own codes.
constexpr E_ComErrorCode kServicesOk = TOOL_ERROR_COM_NONE;

// Builds count definitions with consecutive ids from first on, each with index 1. The default of
// 1000 shows up in the hex strings as e803, low byte first, and the next id, 1001, as e903.
CComParamDefList sint32Defs(int count, int first = 1000)
{
    CComParamDefList list;
    for (int i = 0; i < count; ++i)
        list.append(CComParamDef(first + i, 1, CComVariant::sint32));
    return list;
}

// Adjacent string literals are joined before fromHex sees them, so splitting a frame into several
// quoted pieces only helps the reader and does not change the bytes.
QByteArray hexServiceBytes(const char* text) { return QByteArray::fromHex(text); }

// An answered sint32 takes 9 bytes: id 2, index 1, status 1, type 1, value 4. 27 items need 243
// bytes and fit into 247; 28 need 252, and then the whole list goes item by item instead of being
// split into two larger requests.
TEST(AsipParameterServices, AListGoesInOneRequestWhileItsItemsFitInto247Bytes)
{
    struct Row {
        int count;
        int requests;
    } rows[] = {{1, 1}, {27, 1}, {28, 28}, {49, 49}};
    for (const Row& row : rows) {
        ScriptedAsipMaster master;
        // With echoing on, the fake answers each read with the item's id as its value, which is
        // why item i is expected to hold 1000 + i.
        master.setEchoReads(true);
        CComParamValList results;
        EXPECT_EQ(master.readParameterList(sint32Defs(row.count), &results, 1), kServicesOk) << row.count;
        EXPECT_EQ(master.requests.size(), row.requests) << row.count;
        // ASSERT rather than EXPECT, because the loop below indexes up to row.count - 1 and must
        // not run on a shorter list.
        ASSERT_EQ(results.size(), row.count);
        for (int i = 0; i < row.count; ++i)
            EXPECT_EQ(results.at(i).getValue().toSint32(), 1000 + i);
    }
}

TEST(AsipParameterServices, ItemBytesAreCountedWideSoHugeListsStillGoItemByItem)
{
    // 200 strings need 50,600 item bytes: past what 16 bits hold as signed.
    CComParamDefList strings;
    // Each string counts as 253 item bytes whatever it holds. Taken as a signed 16-bit number,
    // 50,600 would turn into -14,936, which is below 247 and would send the list down the
    // one-request path.
    for (int i = 0; i < 200; ++i)
        strings.append(CComParamDef(2000 + i, 1, CComVariant::vector));
    ScriptedAsipMaster master;
    CComParamValList refused;
    // Measuring gets its own copy, so the list that is read further down is the one built above,
    // whatever the measuring does to its argument.
    CComParamDefList copy = strings;
    EXPECT_EQ(master.measureParameterList(copy, &refused), 200 * 253);
    CComParamValList results;
    master.readParameterList(strings, &results, 1);
    EXPECT_EQ(master.requests.size(), 1) << "item by item; the first time-out stops the sending";
    // This size tells the two paths apart. A time-out on the one-request path leaves the results
    // empty, while item by item every definition gets an entry, including the 199 that were never
    // sent.
    EXPECT_EQ(results.size(), 200);
}

// No answer is scripted, so the fake lets every exchange time out. Both settings of the filter
// switch have to report that code and leave the caller's data alone.
TEST(AsipParameterServices, AFailedExchangeIsReportedOnTheOneRequestPath)
{
    for (bool baseFilter : {true, false}) {
        ScriptedAsipMaster master;
        master.useBaseFilter = baseFilter;
        CComParamValList results;
        // Repeated with the same results list, so that entries left behind by an earlier failure
        // would show in the check after the loop.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(master.readParameterList(sint32Defs(3), &results, 1), TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
        EXPECT_TRUE(results.isEmpty());
        // The target starts with id 7 and value 42 while another parameter is requested, so any
        // write to it during the failed read would be visible.
        CComParamVal value(CComParamDef(7, 1, CComVariant::sint32));
        value.setValue(CComVariant(42, CComVariant::sint32));
        EXPECT_EQ(master.readParameter(CComParamDef(kParamDeviceType, 1, CComVariant::sint32), &value),
                  TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
        EXPECT_EQ(value.getId(), 7) << "the caller's value stays";
        EXPECT_EQ(value.getValue().toSint32(), 42);
    }
}

// Thirty items need 270 bytes, which forces the item-by-item path. A failed exchange and a refusal
// by the device both stop the sending and fill up the rest of the list, but only the failed
// exchange becomes the result of the call.
TEST(AsipParameterServices, ItemByItemStopsAtTheFirstFailure)
{
    // Third exchange fails: items 1 and 2 hold values, 3.. carry the code.
    ScriptedAsipMaster master;
    // After the two leading bytes come id 1000 (e803), index 1, status 0, type 4 and the value 1,
    // the last with its low byte first.
    master.answer(hexServiceBytes("4001e80301000401000000"));
    master.answer(hexServiceBytes("4001e90301000402000000"));
    master.fail(TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
    CComParamValList results;
    EXPECT_EQ(master.readParameterList(sint32Defs(30), &results, 1), TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
    EXPECT_EQ(master.requests.size(), 3);
    ASSERT_EQ(results.size(), 30);
    EXPECT_EQ(results.at(0).getValue().toSint32(), 1);
    EXPECT_EQ(results.at(1).getValue().toSint32(), 2);
    // Item 2 is the one that timed out; items 3 to 29 were never requested and still carry its
    // code, so the results stay as long as the definitions.
    for (int i = 2; i < 30; ++i)
        EXPECT_EQ(results.at(i).getErrorCode(), TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT) << i;

    // The device refuses item 2 (status 5): it and every later item carry 8453.
    ScriptedAsipMaster refusing;
    refusing.answer(hexServiceBytes("4001e80301000401000000"));
    // An item with a non-zero status ends right after it, without type or value. Status 5 becomes
    // 8448 + 5 = 8453.
    refusing.answer(hexServiceBytes("4001e9030105"));
    results.clear();
    // The exchange itself worked, so the call reports success even though 29 of the 30 items carry
    // an error.
    EXPECT_EQ(refusing.readParameterList(sint32Defs(30), &results, 1), kServicesOk);
    EXPECT_EQ(refusing.requests.size(), 2);
    ASSERT_EQ(results.size(), 30);
    for (int i = 1; i < 30; ++i)
        EXPECT_EQ(results.at(i).getErrorCode(), 8453) << i;
}

// A definition of type none is turned down before anything is sent. If nothing else remains in the
// list the call fails; otherwise the remaining items are read and the call succeeds.
TEST(AsipParameterServices, DefinitionsWithoutTypeAreRefusedWith4355)
{
    ScriptedAsipMaster master;
    CComParamDefList only;
    only.append(CComParamDef(5, 1, CComVariant::none));
    CComParamValList results;
    EXPECT_EQ(master.readParameterList(only, &results, 1), TOOL_ERROR_ETHERNET_PARAMETER_ERROR_OCCURED);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().getErrorCode(), TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE);
    EXPECT_TRUE(master.requests.isEmpty());

    // Among valid ones on the one-request path: 0, the refusal first.
    ScriptedAsipMaster mixed;
    mixed.setEchoReads(true);
    CComParamDefList list = sint32Defs(2);
    list.insert(1, CComParamDef(5, 1, CComVariant::none));
    results.clear();
    EXPECT_EQ(mixed.readParameterList(list, &results, 1), kServicesOk);
    ASSERT_EQ(results.size(), 3);
    // The refused definition stood second in the list but comes first in the results, so a caller
    // must match results by id and not by position.
    EXPECT_EQ(results.at(0).getErrorCode(), TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE);
    // The refused id 5 is absent. The leading count, low byte first, is one more than the bytes
    // after it: one service byte and two items of 4 make 9, and the count is 10.
    EXPECT_EQ(mixed.requests.first(), hexServiceBytes("0a0001e80301ffe90301ff"));
}

TEST(AsipParameterServices, BadArguments)
{
    ScriptedAsipMaster master;
    CComParamValList results;
    // A leftover entry, there to show that a read of an empty list still clears the results.
    results.append(CComParamVal());
    EXPECT_EQ(master.readParameterList(CComParamDefList(), &results, 1), TOOL_ERROR_ETHERNET_EMPTY_PARAM_DEFINITION_LIST);
    EXPECT_TRUE(results.isEmpty());
    // Null targets give the ETHERNET code for both kinds of read but the COM code for a list
    // write, so the two are not interchangeable for callers.
    EXPECT_EQ(master.readParameterList(sint32Defs(1), nullptr, 1), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
    EXPECT_EQ(master.readParameter(CComParamDef(1, 1, CComVariant::sint32), nullptr),
              TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
    EXPECT_EQ(master.writeParameterValues(CComParamValList(), &results), TOOL_ERROR_ETHERNET_EMPTY_PARAM_VALUE_LIST);
    CComParamValList one;
    one.append(CComParamVal(1, 1, CComVariant(1, CComVariant::sint32), 0));
    EXPECT_EQ(master.writeParameterValues(one, nullptr), TOOL_ERROR_COM_UNINITIALIZED_POINTER);
    EXPECT_TRUE(master.requests.isEmpty());

    // An answer without items.
    master.answer(hexServiceBytes("4001"));
    // A frame that ends after its two leading bytes holds no item, and the read reports that as a
    // failure of its own rather than as an empty success.
    results.clear();
    EXPECT_EQ(master.readParameterList(sint32Defs(1), &results, 1), TOOL_ERROR_ETHERNET_EMPTY_VALUE_LIST);
}

// Unlike a list read, a single read returns the item's refusal as its own result: status 5 comes
// back as 8453.
TEST(AsipParameterServices, AVectorReadThatFailsIsTheReadsFailure)
{
    ScriptedAsipMaster master;
    master.answer(hexServiceBytes("4001d2040105"));
    CComParamVal value;
    EXPECT_EQ(master.readParameter(CComParamDef(1234, 1, CComVariant::vector), &value), 8453);
    // The id -1 is that of a default-constructed value, so the refused read has not touched the
    // target.
    EXPECT_EQ(value.getId(), -1);
    master.fail(TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
    EXPECT_EQ(master.readParameter(CComParamDef(1234, 1, CComVariant::vector), &value),
              TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
    // The same definition now succeeds: d204 is 1234 with its low byte first, followed by index 1
    // and status 0.
    master.answer(hexServiceBytes("4001d20401005f024b4d"));
    EXPECT_EQ(master.readParameter(CComParamDef(1234, 1, CComVariant::vector), &value), kServicesOk);
    EXPECT_EQ(value.getId(), 1234);
}

// The results of a write list hold refusals, not confirmations: accepted values leave no entry,
// and entries the caller already had are kept in front.
TEST(AsipParameterServices, WritesKeepRefusalsAndTheCallersItems)
{
    // A short list with one value without type: the others are sent, the
    // refusal stays in the results and the call does not report success.
    ScriptedAsipMaster master;
    CComParamValList values;
    values.append(CComParamVal(kParamSaveParameters, 1, CComVariant(31, CComVariant::sint32), 0));
    values.append(CComParamVal(kParamResetErrors, 1, CComVariant(), 0));
    values.append(CComParamVal(kParamResetErrorsFollowUp, 1, CComVariant(170, CComVariant::sint32), 0));
    CComParamValList results;
    // The caller's earlier item names index 79: its value is written all the same.
    results.append(CComParamVal(kParamResetErrorsFollowUp, 2, CComVariant(1, CComVariant::sint32), 0));
    // One status per written item; ff means accepted. Both sent values are accepted, yet the call
    // fails because of the value that was held back.
    master.answer(hexServiceBytes("4002c40101ff4f0001ff"));
    EXPECT_EQ(master.writeParameterValues(values, &results), TOOL_ERROR_ETHERNET_PARAMETER_ERROR_OCCURED);
    ASSERT_EQ(master.requests.size(), 1);
    // Each item is id, index, a zero byte, type and value: 452 with 31 (1f), then 79 with 170
    // (aa). The value without type is missing between them.
    EXPECT_EQ(master.requests.first(), hexServiceBytes("1400" "02" "c4010100041f000000" "4f000100" "04aa000000"));
    ASSERT_EQ(results.size(), 2);
    EXPECT_EQ(results.at(1).getId(), kParamResetErrors);
    EXPECT_EQ(results.at(1).getErrorCode(), TOOL_ERROR_PROTOCOL_UNKNOWN_DATA_TYPE);

    // The device refuses one of two values: both refusals come back.
    ScriptedAsipMaster refusing;
    CComParamValList two;
    two.append(CComParamVal(kParamSaveParameters, 1, CComVariant(31, CComVariant::sint32), 0));
    two.append(CComParamVal(kParamVuvud, 1, CComVariant(1, CComVariant::uint32), 0));
    // The second item's status 16 hex is 22, which gives 8448 + 22 = 8470. The call returns that
    // code and the results carry it too.
    refusing.answer(hexServiceBytes("4002c40101ff6f000116"));
    results.clear();
    EXPECT_EQ(refusing.writeParameterValues(two, &results), 8470);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().getId(), kParamVuvud);
    EXPECT_EQ(results.first().getErrorCode(), 8470);
}

// Values that do not fit into one request are written one at a time. After a refusal nothing more
// is sent, and the unsent rest gets no entry in the results, which differs from reading.
TEST(AsipParameterServices, ALongWriteStopsAtTheFirstRefusalAndKeepsIt)
{
    // Three strings (759 item bytes) go one by one; the device refuses the second.
    ScriptedAsipMaster master;
    CComParamValList values;
    for (int i = 0; i < 3; ++i) {
        CComVariant text;
        text.setVectorText(QString("name%1").arg(i));
        values.append(CComParamVal(600 + i, 1, text, 0));
    }
    master.answer(hexServiceBytes("4002580201ff"));
    // Id 601 is refused with status 25 hex, that is 37, and 8448 + 37 = 8485.
    master.answer(hexServiceBytes("4002590201" "25"));
    CComParamValList results;
    EXPECT_EQ(master.writeParameterValues(values, &results), 8485);
    EXPECT_EQ(master.requests.size(), 2);
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().getId(), 601);
    EXPECT_EQ(results.first().getErrorCode(), 8485);
}

// A single write has no results list, so its return value is the only place where the device's
// status or a failed exchange can show.
TEST(AsipParameterServices, SingleWritesReportTheDevicesAnswer)
{
    ScriptedAsipMaster master;
    master.answer(hexServiceBytes("4002c40101ff"));
    EXPECT_EQ(master.writeParameter(CComParamVal(kParamSaveParameters, 1, CComVariant(31, CComVariant::sint32), 0)), kServicesOk);
    EXPECT_EQ(master.requests.first(), hexServiceBytes("0b0002c4010100041f000000"));
    master.answer(hexServiceBytes("4002c4010116"));
    EXPECT_EQ(master.writeParameter(CComParamVal(kParamSaveParameters, 1, CComVariant(31, CComVariant::sint32), 0)), 8470);
    master.fail(TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
    EXPECT_EQ(master.writeParameter(CComParamVal(kParamSaveParameters, 1, CComVariant(31, CComVariant::sint32), 0)),
              TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
}

// The service byte is all that separates the two requests: 26 (1a) asks for lower limits and 27
// (1b) for upper ones. Id 573 travels as 3d02, and the answers have the same item layout as a
// normal read.
TEST(AsipParameterServices, LimitsUseServices26And27)
{
    ScriptedAsipMaster master;
    master.answer(hexServiceBytes("401a3d020100" "07e8030000"));
    master.answer(hexServiceBytes("401b3d020100" "07a0860100"));
    CComParamDefList defs;
    defs.append(CComParamDef(573, 1, CComVariant::uint32));
    CComParamValList lower, upper;
    EXPECT_EQ(master.readLowerLimits(defs, &lower), kServicesOk);
    EXPECT_EQ(master.readUpperLimits(defs, &upper), kServicesOk);
    EXPECT_EQ(master.requests.at(0), hexServiceBytes("06001a3d0201ff"));
    EXPECT_EQ(master.requests.at(1), hexServiceBytes("06001b3d0201ff"));
    EXPECT_EQ(lower.first().getValue().toUint32(), 1000u);
    // The value bytes a0860100 are 0x000186a0 with the low byte first, that is 100000.
    EXPECT_EQ(upper.first().getValue().toUint32(), 100000u);
}

} // namespace
