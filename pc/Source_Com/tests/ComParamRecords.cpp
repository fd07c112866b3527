// Parameter definition and value records and their lists.
#include "Source_Com/CComParamVal.h"
#include "Source_Com/CSysErrorCodes.h"
#include "Source_Com/ComTextServices.h"

#include <QVariant>

#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using V = CComVariant;

V sint32(qint32 x) { return V(x, V::sint32); }
V uint8(quint8 x) { V v; v.setUint8(x); return v; }

// A value with limits 10 and 90.
CComParamVal withLimits(int id, int subId, quint8 value = 50)
{
    // The constructor sets both limits to zero, so the real ones must follow it. They are sint32
    // although the value is uint8.
    CComParamVal v(id, subId, uint8(value), 0);
    v.setLowerLimit(sint32(10));
    v.setUpperLimit(sint32(90));
    return v;
}

// The type is checked along with the number, because limits of type none are a separate state: a
// value built from a definition has those, while a directly built or copy-constructed one has
// sint32 zeros.
bool limitsAreSint32Zero(const CComParamVal& v)
{
    return v.getLowerLimit().getType() == V::sint32 && v.getLowerLimit().toSint32() == 0 &&
           v.getUpperLimit().getType() == V::sint32 && v.getUpperLimit().toSint32() == 0;
}

bool limitsAre10And90(const CComParamVal& v)
{
    return v.getLowerLimit().toSint32() == 10 && v.getUpperLimit().toSint32() == 90;
}

// Format 1 is the short form and format 0 the labelled one; an unknown format such as 7 falls back
// to the labelled one. In "-1-1 none " the first part is id -1, then a dash and sub id 1, and the
// trailing blank stands before an empty description.
TEST(ComParamDef, DefaultsEqualityAndDumps)
{
    const CComParamDef empty;
    EXPECT_EQ(empty.getId(), -1);
    EXPECT_EQ(empty.getSubId(), 1);
    EXPECT_EQ(empty.getDataType(), V::none);
    EXPECT_EQ(empty.toString(1), "-1-1 none ");

    const CComParamDef device(105, 1, V::sint32, "Device type");
    EXPECT_EQ(device.toString(1), "105-1 sint32 Device type");
    EXPECT_EQ(device.toString(0), "Param=105-1  DataType=sint32  Descr=Device type");
    EXPECT_EQ(device.toString(7), device.toString(0));
    // The sub id is unsigned, so -1 is printed as 4294967295.
    EXPECT_EQ(CComParamDef(5, -1, V::uint8).toString(1), "5-4294967295 uint8 ");

    // Type and description do not take part in the comparison, while a different sub id makes two
    // definitions unequal.
    EXPECT_TRUE(CComParamDef(7, 1, V::uint8, "a") == CComParamDef(7, 1, V::float32, "b"));
    EXPECT_FALSE(CComParamDef(7, 1, V::uint8) == CComParamDef(7, 2, V::uint8));

    // Definitions travel in QVariant (plot controls' item data).
    const QVariant item = QVariant::fromValue(device);
    EXPECT_EQ(item.value<CComParamDef>().getDescription(), "Device type");
}

TEST(ComParamDef, ListDumpsAndConversions)
{
    CComParamDefList list;
    EXPECT_EQ(list.toString(), QString());
    // The call changes the list itself and also returns it, so both sizes are 1 afterwards.
    const CComParamDefList grown = list.appendDefinition(CComParamDef(381, 1, V::uint32, "role"));
    EXPECT_EQ(grown.size(), 1);
    EXPECT_EQ(list.size(), 1);
    EXPECT_EQ(list.toString(), "\n*** Param=381-1  DataType=uint32  Descr=role");

    list.append(CComParamDef(22, 2, V::float32));
    const CComParamValList values = list.toParamValList();
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values.at(1).getId(), 22);
    EXPECT_EQ(values.at(1).getDataType(), V::float32);
    EXPECT_EQ(values.at(1).getErrorCode(), 0);
    // Values made from a definition list carry sint32 zero limits, unlike a single value
    // constructed from a definition, whose limits have type none.
    EXPECT_TRUE(limitsAreSint32Zero(values.at(0)));
    // This comparison uses the equality of definitions, which ignores type and description. It
    // therefore proves only the ids, which is why the type is checked on its own above.
    EXPECT_EQ(values.toParamDefList(), list);
}

TEST(ComParamVal, ConstructorsAndCopyRules)
{
    // The value takes the type of the definition, and the limits stay at type none.
    const CComParamVal fromDef(CComParamDef(9, 2, V::uint16, "d"));
    EXPECT_EQ(fromDef.getValue().getType(), V::uint16);
    EXPECT_EQ(fromDef.getLowerLimit().getType(), V::none);
    EXPECT_EQ(fromDef.getUpperLimit().getType(), V::none);
    EXPECT_EQ(fromDef.getErrorCode(), 0);

    const CComParamVal byDefault;
    EXPECT_EQ(byDefault.getId(), -1);
    EXPECT_EQ(byDefault.getDataType(), V::none);

    const CComParamVal direct(3, 1, uint8(7), 8448, "x");
    EXPECT_EQ(direct.getDataType(), V::uint8);
    EXPECT_TRUE(limitsAreSint32Zero(direct));

    const CComParamVal source = withLimits(5, 1);
    // The copy constructor keeps the value but resets the limits to sint32 zero, whereas the
    // assignment below keeps 10 and 90. Code that needs the limits must assign to an existing
    // object; writing "CComParamVal x = y" is copy construction and loses them.
    const CComParamVal copy(source);
    EXPECT_TRUE(limitsAreSint32Zero(copy));
    EXPECT_EQ(copy.getValue().toUint8(), 50);
    CComParamVal assigned;
    assigned = source;
    EXPECT_TRUE(limitsAre10And90(assigned));
}

TEST(ComParamVal, DataTypeFollowsTheValue)
{
    CComParamVal v(1, 1, sint32(4), 0);
    // The value already has a type, and that one wins: the call leaves sint32 in place. The type
    // changes through setValue or convertValueTo instead.
    v.setDataType(V::uint8);
    EXPECT_EQ(v.getDataType(), V::sint32);

    v.setValue(uint8(3));
    EXPECT_EQ(v.getDataType(), V::uint8);

    EXPECT_EQ(v.convertValueTo(V::uint16), TOOL_ERROR_VARIANT_NONE);
    EXPECT_EQ(v.getDataType(), V::uint16);
    EXPECT_EQ(v.convertValueTo(V::vector), TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE);

    CComParamVal kept = withLimits(5, 2);
    kept.setErrorCode(8453);
    kept.setDescription("note");
    // Takes over the id, sub id and description only. The value stays uint8 50 although the
    // definition says float32, and the error code and limits stay as well.
    kept.setParamDef(CComParamDef(6, 3, V::float32, "other"));
    EXPECT_EQ(kept.getId(), 6);
    EXPECT_EQ(kept.getValue().toUint8(), 50);
    EXPECT_EQ(kept.getErrorCode(), 8453);
    EXPECT_TRUE(limitsAre10And90(kept));

    // Clearing is partial: id, sub id and type return to their defaults, while the error code,
    // description and limits remain. The description is "other" because setParamDef had replaced
    // "note".
    kept.clear();
    EXPECT_EQ(kept.getId(), -1);
    EXPECT_EQ(kept.getSubId(), 1);
    EXPECT_EQ(kept.getDataType(), V::none);
    EXPECT_EQ(kept.getErrorCode(), 8453);
    EXPECT_EQ(kept.getDescription(), "other");
    EXPECT_TRUE(limitsAre10And90(kept));
}

TEST(ComParamVal, EqualityComparesBytesCodesAndLimits)
{
    const CComParamVal a = withLimits(5, 1);
    // Built empty and then assigned, because a copy-constructed b would have zero limits and
    // differ from a at once. Each later step assigns a again, so that exactly one field differs in
    // each comparison.
    CComParamVal b;
    b = a;
    EXPECT_TRUE(a == b);
    b.setErrorCode(1);
    EXPECT_FALSE(a == b);
    b = a;
    b.setUpperLimit(sint32(91));
    EXPECT_FALSE(a == b);
    b = a;
    b.setValue(uint8(51));
    EXPECT_FALSE(a == b);
}

TEST(ComParamVal, DumpUsesTheDeviceMessageText)
{
    // The text services are global to the process. Null entries remove whatever was registered
    // before, and the dump then falls back to the error code in hexadecimal: 8453 is 0x2105.
    comSetTextServices(ComTextServices{nullptr, nullptr});
    const CComParamVal v(105, 1, sint32(12), 8453, "Device type");
    EXPECT_EQ(v.toString(),
              "Param=105-1  DataType=sint32  Descr=Device type  Value=12.000  Error=Errorcode: 2105");
    CComParamValList list;
    list.append(v);
    EXPECT_EQ(list.toString(), "\n**** 1 elements in list ****\n   - " + v.toString());
}

TEST(ComParamValList, LookUps)
{
    CComParamValList list;
    list.append(withLimits(5, 1));
    list.append(withLimits(5, 2));
    list.append(withLimits(6, 1));
    list.append(withLimits(5, 2));
    // Returns a copy of the first element with this id, whatever its sub id. The limits read zero
    // because copying drops them.
    const CComParamVal found = list.findById(5);
    EXPECT_EQ(found.getSubId(), 1);
    EXPECT_TRUE(limitsAreSint32Zero(found));
    // A miss gives a default value, so the caller has to test the id for -1.
    EXPECT_EQ(list.findById(7).getId(), -1);
    EXPECT_EQ(list.findById(7).getSubId(), 1);
    // With duplicates the last match counts: (5, 2) stands at index 1 and index 3, and the answer
    // is 3. Id and sub id must both match, so (6, 2) below is not found.
    EXPECT_EQ(list.indexOf(5, 2), 3);
    EXPECT_EQ(list.indexOf(6, 2), -1);
    EXPECT_EQ(CComParamValList().indexOf(5, 1), -1);

    CComParamValList removal;
    removal.append(withLimits(5, 1));
    removal.append(withLimits(6, 1));
    removal.append(withLimits(5, 2));
    // Removes each element with this id regardless of its sub id and returns how many went, here
    // (5, 1) and (5, 2).
    EXPECT_EQ(removal.removeById(5), 2);
    ASSERT_EQ(removal.size(), 1);
    EXPECT_EQ(removal.at(0).getId(), 6);
    EXPECT_EQ(removal.removeById(5), 0);
}

TEST(ComParamValList, SortingKeepsEveryField)
{
    // A fixed seed gives the same ids in each run. They lie between -20 and 79, so 300 elements
    // must contain duplicates.
    std::mt19937 random(7);
    CComParamValList list;
    for (int i = 0; i < 300; ++i) {
        CComParamVal v = withLimits(int(random() % 100) - 20, i);
        list.append(v);
        list[i].setLowerLimit(sint32(i)); // append copied: limits are set in place
        list[i].setUpperLimit(sint32(90));
    }
    list.sortById();
    ASSERT_EQ(list.size(), 300);
    for (int i = 1; i < list.size(); ++i)
        EXPECT_LE(list.at(i - 1).getId(), list.at(i).getId());
    // The lower limit was set to the same number as the sub id, so a limit that parted from its
    // value shows up. A sort that moved elements through the copy constructor would leave zeros
    // here. The element with sub id 0 can reveal that only through its upper limit of 90.
    for (const CComParamVal& v : list) {
        EXPECT_EQ(v.getLowerLimit().toSint32(), v.getSubId()); // the limit stayed with its value
        EXPECT_EQ(v.getUpperLimit().toSint32(), 90);
    }
}

TEST(ComParamValList, DetachingListKeepsLimits)
{
    CComParamValList first;
    first.append(withLimits(5, 1));
    first.append(withLimits(6, 1));
    // Appending dropped the limits, so they are set again on the stored elements.
    first[0].setLowerLimit(sint32(10));
    first[0].setUpperLimit(sint32(90));
    first[1].setLowerLimit(sint32(10));
    first[1].setUpperLimit(sint32(90));

    CComParamValList shared = first; // shares the elements
    // The list must make its own elements before it removes one. That step has to keep the limits
    // even though the copy constructor of an element loses them, and it must leave the first list
    // untouched.
    EXPECT_EQ(shared.removeById(6), 1); // detaches
    ASSERT_EQ(shared.size(), 1);
    EXPECT_TRUE(limitsAre10And90(shared.at(0)));
    EXPECT_TRUE(limitsAre10And90(first.at(0)));
    EXPECT_TRUE(limitsAre10And90(first.at(1)));

    CComParamValList other = first;
    // Writing to element 1 detaches the whole list, so the check below looks at element 0, which
    // was copied but not written to.
    other[1].setErrorCode(3); // detach through operator[]
    EXPECT_TRUE(limitsAre10And90(other.at(0)));
    EXPECT_EQ(first.at(1).getErrorCode(), 0);

    CComParamValList self = first;
    const CComParamValList& sameAsSelf = self;
    // Assigning a list to itself must not empty it.
    self = sameAsSelf; // assigned to itself
    EXPECT_EQ(self.size(), 2);
}

TEST(ComParamValList, ErrorInformation)
{
    comSetTextServices(ComTextServices{nullptr, nullptr});
    CSysErrorCodes::addErrorCode(8453, "TOOL_ERROR_PARAM_VALUE_UNKNOWN_ID");
    EXPECT_EQ(CComParamValList().getErrorInformation(), "- additional information: \n");
    CComParamValList list;
    // This element is missing from the expected report: code 8448 is skipped, while code 0 in the
    // third element is listed.
    list.append(CComParamVal(1, 1, uint8(1), 8448));
    list.append(CComParamVal(2, -1, uint8(1), 8453));
    list.append(CComParamVal(3, 1, uint8(1), 0));
    // Without a registered text function each line carries "#!:" and the key from CSysErrorCodes.
    // The heading appears even for an empty list, and sub id -1 is printed as unsigned.
    EXPECT_EQ(list.getErrorInformation(), "- additional information: \n"
                                          "ParamId: 2 | SubId: 4294967295 | #!:TOOL_ERROR_PARAM_VALUE_UNKNOWN_ID\n"
                                          "ParamId: 3 | SubId: 1 | #!:" +
                                              CSysErrorCodes::getErrorKey(0) + "\n");
    // The application core registers its own texts.
    comSetTextServices(ComTextServices{[](int code) { return QString("text %1").arg(code); }, nullptr});
    CComParamValList one;
    one.append(CComParamVal(2, 1, uint8(1), 8453));
    // The registered function now supplies the text, and it replaces the "#!:" marker together
    // with the key.
    EXPECT_EQ(one.getErrorInformation(), "- additional information: \nParamId: 2 | SubId: 1 | text 8453\n");
    // Takes the function out again, since it would otherwise supply the texts for later tests too.
    comSetTextServices(ComTextServices{nullptr, nullptr});
}

} // namespace
