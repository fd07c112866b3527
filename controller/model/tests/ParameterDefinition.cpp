// Creating a parameter: setters, definition flags, limits, default and
// completeness, and the relation to its manager.

#include <string>

#include "ParameterTestSupport.h"

namespace {

using ParameterDefinition = ParameterTest;

TEST_F(ParameterDefinition, NewParameterHasTheInitialAttributes) {
    CParameter* p = CParameter_Create(42, UINT16, 3);
    ASSERT_NE(nullptr, p);
    own(p);
    EXPECT_EQ(42, CParameter_getIndex(p));
    EXPECT_EQ(UINT16, CParameter_getDataType(p));
    EXPECT_EQ(3, CParameter_getElementCount(p));
    EXPECT_EQ(2, CParameter_getElementSize(p));
    EXPECT_EQ(eNewParameter, CParameter_getKind(p));
    EXPECT_EQ(6, CParameter_getReadLevel(p));
    EXPECT_EQ(6, CParameter_getWriteLevel(p));
    EXPECT_EQ(1, CParameter_isUninitialised(p));
    EXPECT_EQ(1, CParameter_hasNoDefault(p));
    EXPECT_EQ(1, CParameter_isRecipeExcluded(p));
    EXPECT_EQ(0, CParameter_isWritableWithoutControl(p));
    EXPECT_EQ(0, CParameter_hasRemoteMapping(p));
    EXPECT_EQ(-1, p->transferHandle);
    // Creation sets the bits for index and data type only. The levels and the kind checked above
    // have starting values but no bit, which is why the parameter counts as incomplete.
    EXPECT_EQ(kParamDefIndex | kParamDefDataType, p->definitionFlags);
    EXPECT_NE(0, CParameter_isIncomplete(p));
}

TEST_F(ParameterDefinition, DataTypesAndCounts) {
    // elementSize is compared only for accepted rows; the refused ones carry 0 as a filler.
    struct Case {
        int type;
        int count;
        bool accepted;
        int elementSize;
    };
    const Case cases[] = {
        {IND, 1, true, 1}, {SINT8, 1, true, 1}, {SINT16, 1, true, 2}, {SINT32, 1, true, 4},
        {UINT8, 255, true, 1}, {UINT16, 1, true, 2}, {UINT32, 1, true, 4}, {FLOAT32, 1, true, 4},
        {FLOAT64, 2, true, 8}, {FILE_SIZE, 1, true, 4}, {TIME96, 1, true, 16}, {VECTOR, 10, true, 248},
        // codes that parameters may not have, and bad counts
        {66, 1, false, 0}, {80, 1, false, 0}, {9, 1, false, 0}, {0, 1, false, 0}, {99, 1, false, 0},
        {UINT8, 0, false, 0}, {UINT8, 256, false, 0}, {UINT8, -1, false, 0},
    };
    for (const Case& c : cases) {
        CParameter* p = CParameter_Create(7, c.type, c.count);
        // A bad type or count does not make the creation fail. The refusal shows only in the
        // missing data type bit, so a caller has to look at the flags and not just at the pointer.
        ASSERT_NE(nullptr, p);
        own(p);
        // The rows cover both ends of the element count: 1 and 255 are taken, while 0, 256 and -1
        // are refused.
        EXPECT_EQ(c.accepted, (p->definitionFlags & kParamDefDataType) != 0) << c.type << "x" << c.count;
        if (c.accepted) {
            EXPECT_EQ(c.elementSize, CParameter_getElementSize(p));
            EXPECT_NE(nullptr, p->value);
        }
    }
}

TEST_F(ParameterDefinition, IndexZeroIsStoredButRefused) {
    CParameter* p = CParameter_Create(0, UINT8, 1);
    ASSERT_NE(nullptr, p);
    own(p);
    EXPECT_EQ(0, CParameter_getIndex(p));
    // The getter cannot tell a refused index from a stored one; the missing bit does, and it keeps
    // the parameter incomplete until a valid index is set.
    EXPECT_EQ(0, p->definitionFlags & kParamDefIndex);
    EXPECT_EQ(1, CParameter_setIndex(p, 0));
    EXPECT_EQ(0, CParameter_setIndex(p, 9));
    EXPECT_NE(0, p->definitionFlags & kParamDefIndex);
}

TEST_F(ParameterDefinition, Names) {
    struct Case {
        std::string name;
        bool accepted;
        std::string stored;
    };
    // Exactly 32 characters: 26 letters, underscore, hyphen and four digits. The longer rows build
    // on it to test the cut.
    const std::string allowed32 = "ABCDEFGHIJKLMNOPQRSTUVWXYZ_-0189";
    const Case cases[] = {
        {"KM09_PC_RESET_PARAMETERS", true, "KM09_PC_RESET_PARAMETERS"},
        {"a", true, "a"},
        {allowed32, true, allowed32},
        {allowed32 + "z", true, allowed32},                 // 33 allowed characters: cut to 32
        {std::string(100, 'n'), true, std::string(32, 'n')},
        {"", false, ""},
        {"WITH BLANK", false, ""},
        {"tab\there", false, ""},
        {"dot.name", false, ""},
        {"Umlaut\xC3\xA4", false, ""},
        {allowed32 + " tail", false, ""},                   // a bad character after 32 still counts
    };
    for (const Case& c : cases) {
        CParameter* p = CParameter_Create(7, UINT8, 1);
        ASSERT_NE(nullptr, p);
        own(p);
        // Gives every case an earlier valid name, so that a refusal can be seen to keep the old
        // text while clearing the name bit.
        ASSERT_EQ(0, CParameter_setName(p, "before"));
        EXPECT_EQ(c.accepted ? 0 : 1, CParameter_setName(p, c.name.c_str())) << c.name;
        EXPECT_EQ(c.accepted, (p->definitionFlags & kParamDefName) != 0) << c.name;
        const std::string expected = c.accepted ? c.stored : std::string("before");
        // The length is bounded by the array, so a name that fills it needs no terminating zero.
        EXPECT_EQ(expected, std::string(p->name, strnlen(p->name, sizeof p->name))) << c.name;
        // A shorter name must wipe the rest of the longer one: after "before", storing "a" may not
        // leave "efore" behind it.
        for (std::size_t i = expected.size(); i < sizeof p->name; ++i) {
            ASSERT_EQ(0, p->name[i]) << "padding of " << c.name;
        }
    }
    CParameter* p = CParameter_Create(7, UINT8, 1);
    own(p);
    EXPECT_EQ(1, CParameter_setName(p, nullptr));
}

TEST_F(ParameterDefinition, KindLevelAndFlagSetters) {
    CParameter* p = CParameter_Create(7, UINT8, 1);
    ASSERT_NE(nullptr, p);
    own(p);
    // The range runs past both ends of each setter: kinds go from 1 to 6, levels from 1 to 9, and
    // the two flags take only 0 or 1.
    for (int value = -1; value <= 10; ++value) {
        EXPECT_EQ(value >= 1 && value <= 6 ? 0 : 1, CParameter_setKind(p, value)) << value;
        EXPECT_EQ(value >= 1 && value <= 9 ? 0 : 1, CParameter_setReadLevel(p, value)) << value;
        EXPECT_EQ(value >= 1 && value <= 9 ? 0 : 1, CParameter_setWriteLevel(p, value)) << value;
        EXPECT_EQ(value == 0 || value == 1 ? 0 : 1, CParameter_setWritableWithoutControl(p, value)) << value;
        EXPECT_EQ(value == 0 || value == 1 ? 0 : 1, CParameter_setRecipeExcluded(p, value)) << value;
        // This setter refuses nothing in the range; any value other than 0, even -1, is stored as
        // 1.
        EXPECT_EQ(0, CParameter_setAlwaysNotify(p, value));
        EXPECT_EQ(value != 0 ? 1 : 0, p->alwaysNotify) << value;
    }
    // a refused setter leaves its definition bit cleared
    EXPECT_EQ(0, p->definitionFlags & (kParamDefKind | kParamDefReadLevel | kParamDefWriteLevel));
    // A refusal clears the bit but not the value: 6 was the last kind accepted, before 7 to 10
    // were turned down.
    EXPECT_EQ(6, CParameter_getKind(p));
    // 0 is a valid argument here and still counts as given, so the bit is set.
    EXPECT_EQ(0, CParameter_setLinkedParameter(p, 0));
    EXPECT_EQ(0, CParameter_setWriteLockMask(p, 0xFF));
    EXPECT_NE(0, p->definitionFlags & kParamDefLinked);
    EXPECT_NE(0, p->definitionFlags & kParamDefWriteLockMask);
}

TEST_F(ParameterDefinition, LimitCountPerDataType) {
    struct Case {
        int type;
        int count;
        bool accepted;
    };
    // A type takes either no limits or exactly two, and any other count is refused. IND, TIME96
    // and VECTOR accept 0; the accepted integer, FLOAT32 and FILE_SIZE rows have 2.
    const Case cases[] = {
        {IND, 0, true}, {IND, 2, false}, {TIME96, 0, true}, {TIME96, 2, false}, {VECTOR, 0, true},
        {VECTOR, 1, false}, {SINT8, 2, true}, {SINT8, 0, false}, {UINT32, 2, true}, {UINT32, 3, false},
        {FLOAT32, 2, true}, {FLOAT64, 1, false}, {FILE_SIZE, 2, true},
    };
    for (const Case& c : cases) {
        CParameter* p = CParameter_Create(7, c.type, 1);
        own(p);
        EXPECT_EQ(c.accepted ? 0 : 1, CParameter_setLimitCount(p, c.count)) << c.type << " " << c.count;
        EXPECT_EQ(c.accepted, (p->definitionFlags & kParamDefLimitCount) != 0);
    }
}

TEST_F(ParameterDefinition, LimitsAndDefaultTakeOneElement) {
    // Two elements of 4 bytes, so that the size of one element (4) and of the whole array (8) can
    // be told apart below.
    CParameter* p = CParameter_Create(7, UINT32, 2);
    own(p);
    ASSERT_EQ(0, CParameter_setLimitCount(p, 2));
    const std::uint32_t limit = 9;
    EXPECT_EQ(1, CParameter_addLimit(p, &limit, 2));          // not the element size
    EXPECT_EQ(1, CParameter_addLimit(p, &limit, 0));
    EXPECT_EQ(1, CParameter_addLimit(p, nullptr, 4));
    EXPECT_EQ(0, CParameter_addLimit(p, &limit, 4));
    // The same limit twice is accepted: adding checks the size and the count, not whether the two
    // values differ.
    EXPECT_EQ(0, CParameter_addLimit(p, &limit, 4));
    EXPECT_EQ(1, CParameter_addLimit(p, &limit, 4));          // count reached
    EXPECT_EQ(2, p->limitsGiven);
    // The refused call must leave the parameter without a default, which the next line checks.
    EXPECT_EQ(1, CParameter_setDefault(p, &limit, 8));         // the whole array is not a default
    EXPECT_EQ(1, CParameter_hasNoDefault(p));
    EXPECT_EQ(0, CParameter_setDefault(p, &limit, 4));
    EXPECT_EQ(0, CParameter_hasNoDefault(p));
    EXPECT_NE(0, p->definitionFlags & kParamDefDefault);
}

TEST_F(ParameterDefinition, CompleteOnlyWithAllTenAttributesAndEveryLimit) {
    CParameter* p = CParameter_Create(7, UINT8, 1);
    own(p);
    // Covers everything but the default value and the limits themselves, which need their own
    // calls below.
    ASSERT_EQ(0, CParameter_setAttributes(p, "Seven", 3, 1, 2, nullptr, 0, 2, 0, 0, 0, 0, 1));
    EXPECT_NE(0, CParameter_isIncomplete(p));  // no default, no limits
    const std::uint8_t zero = 0, top = 200;
    ASSERT_EQ(0, CParameter_setDefault(p, &zero, 1));
    ASSERT_EQ(0, CParameter_addLimit(p, &zero, 1));
    EXPECT_NE(0, CParameter_isIncomplete(p));  // one limit missing
    std::uint8_t value = 0;
    // As long as one limit is missing, reads and writes are refused with the same code, whichever
    // of the two sources the read asks for.
    EXPECT_EQ(eParamIncomplete, CParameter_read(p, 1, 7, 0, &value, 1));
    EXPECT_EQ(eParamIncomplete, CParameter_read(p, 0, 7, 0, &value, 1));
    EXPECT_EQ(eParamIncomplete, CParameter_write(p, 1, 7, 0, &value, 1));
    ASSERT_EQ(0, CParameter_addLimit(p, &top, 1));
    EXPECT_EQ(0, CParameter_isIncomplete(p));
    // Compared for equality and not as a mask, so no bit outside the complete set may be on.
    EXPECT_EQ(kParamDefComplete, p->definitionFlags);
}

TEST_F(ParameterDefinition, SetAttributesStopsAtTheFirstRefusal) {
    CParameter* p = CParameter_Create(7, UINT8, 1);
    own(p);
    // the kind is refused: the levels after it are not applied
    EXPECT_EQ(1, CParameter_setAttributes(p, "Seven", 9, 1, 2, nullptr, 0, 2, 0, 0, 0, 0, 1));
    EXPECT_NE(0, p->definitionFlags & kParamDefName);
    EXPECT_EQ(0, p->definitionFlags & (kParamDefKind | kParamDefReadLevel | kParamDefWriteLevel));
    // Still the level from creation, not one from the refused call.
    EXPECT_EQ(6, CParameter_getReadLevel(p));
    // a bad name stops everything
    CParameter* q = CParameter_Create(8, UINT8, 1);
    own(q);
    // The blank makes the name invalid, and as the name is applied first, only the two bits from
    // creation remain.
    EXPECT_EQ(1, CParameter_setAttributes(q, "bad name", 3, 1, 2, nullptr, 0, 2, 0, 0, 0, 0, 1));
    EXPECT_EQ(kParamDefIndex | kParamDefDataType, q->definitionFlags);
}

TEST_F(ParameterDefinition, DestroyLeavesTheManagerAndNullIsIgnored) {
    CParameter* p = CParameter_Create(31, UINT8, 1);
    ASSERT_NE(nullptr, p);
    // The test destroys this parameter itself, so it is not passed to own() as in the other tests.
    manager_.adopt(p);
    ASSERT_EQ(1u, manager_.parameters.count(31));
    CParameter_Destroy(p);
    // Destroying must take the entry out of the manager, which would otherwise keep a pointer to
    // freed memory.
    EXPECT_EQ(0u, manager_.parameters.count(31));
    CParameter_Destroy(nullptr);
}

TEST_F(ParameterDefinition, SettingAnotherManagerLeavesThePreviousOne) {
    CParameter* p = make(ParamDef{});
    FakeParameterManager other;
    CParameter_setItsParameterManager(p, other.handle());
    // 100 is the index that make() gives a parameter from an unchanged ParamDef.
    EXPECT_EQ(0u, manager_.parameters.count(100));
    EXPECT_EQ(other.handle(), CParameter_getItsParameterManager(p));
    // setting the same manager again keeps the entry
    manager_.adopt(p);
    // A setter that removed the old entry first and then saw nothing to change would lose the
    // parameter from its manager.
    CParameter_setItsParameterManager(p, manager_.handle());
    EXPECT_EQ(1u, manager_.parameters.count(100));
}

TEST_F(ParameterDefinition, CreateFailsWhenMemoryIsShort) {
    // Makes the next allocation fail; the call with 0 switches the failure off again, so that
    // later allocations succeed.
    frameworkTestFailAllocations(1);
    EXPECT_EQ(nullptr, CParameter_Create(5, UINT8, 1));
    frameworkTestFailAllocations(0);
    // the value buffer cannot be allocated: the setter fails and leaves its bit unset
    CParameter* p = CParameter_Create(5, UINT8, 1);
    ASSERT_NE(nullptr, p);
    own(p);
    frameworkTestFailAllocations(1);
    // Two VECTOR elements need 2 x 248 = 496 bytes in place of the single byte from creation, so
    // the setter has to allocate.
    EXPECT_EQ(1, CParameter_setDataType(p, VECTOR, 2));
    frameworkTestFailAllocations(0);
    // Creation had set this bit, so the failed call must actively clear it; otherwise the
    // parameter would pass as defined without a fitting buffer.
    EXPECT_EQ(0, p->definitionFlags & kParamDefDataType);
    // The failure is not final: the same call succeeds once memory is available and sets the bit
    // again.
    EXPECT_EQ(0, CParameter_setDataType(p, VECTOR, 2));
    EXPECT_NE(0, p->definitionFlags & kParamDefDataType);
}

}  // namespace
