// Reading and writing a parameter: the order of the checks and their result
// codes, the range check per data type, and bad input that must leave the
// value untouched.

#include <cmath>
#include <limits>

#include "ParameterTestSupport.h"

namespace {

using ParameterChecks = ParameterTest;

// --- read ---------------------------------------------------------------------

TEST_F(ParameterChecks, ReadChecksComeInTheirOrder) {
    // Ten elements that can be read from level 6 on. The rows below step around each edge:
    // subindex 10 and 11, levels 5, 6, 9 and 10.
    ParamDef def;
    def.count = 10;
    def.readLevel = 6;
    CParameter* p = make(def);
    struct Case {
        const char* what;
        std::uint8_t subindex;
        AccessLevel level;
        std::uint16_t length;
        bool buffer;
        int result;
    };
    // Several rows break two rules at once, so the code that comes back shows which check ran
    // first. Subindex 11 at level 1 is wrong twice and gives eParamBadSubindex; level 5 with
    // length 1 is wrong twice and gives eParamLevelTooLow.
    const Case cases[] = {
        // subindex 0 needs no level and takes any length
        {"count at level 1", 0, 1, 4, true, eParamDone},
        {"count with length 1", 0, 1, 1, true, eParamDone},
        // a bad subindex is found before the level
        {"subindex 11 at level 1", 11, 1, 2, true, eParamBadSubindex},
        {"subindex 11 at level 7", 11, 7, 2, true, eParamBadSubindex},
        // the level before the length
        {"level 5 short length", 1, 5, 1, true, eParamLevelTooLow},
        {"level 10", 1, 10, 2, true, eParamLevelTooLow},
        {"level 0", 1, 0, 2, true, eParamLevelTooLow},
        {"one byte short", 1, 6, 1, true, eParamBadReadRequest},
        {"one byte long", 1, 7, 3, true, eParamBadReadRequest},
        {"no buffer", 1, 7, 2, false, eParamBadReadRequest},
        {"level 6 reads", 1, 6, 2, true, eParamDone},
        {"level 9 reads", 10, 9, 2, true, eParamDone},
    };
    for (const Case& c : cases) {
        // Filled anew for each row, so a byte left by an earlier read cannot pass for one copied
        // now.
        std::uint8_t buffer[8] = {0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE, 0xEE};
        EXPECT_EQ(c.result, CParameter_read(p, c.subindex, c.level, 0, c.buffer ? buffer : nullptr, c.length))
            << c.what;
        // The count is one byte whatever length is offered: with length 4 the 10 lands in
        // buffer[0] and buffer[1] keeps its 0xEE.
        if (c.subindex == 0 && c.result == eParamDone) {
            EXPECT_EQ(10, buffer[0]) << c.what;
            EXPECT_EQ(0xEE, buffer[1]) << c.what;
        } else if (c.result != eParamDone) {
            EXPECT_EQ(0xEE, buffer[0]) << c.what;  // nothing copied
        }
    }
}

TEST_F(ParameterChecks, CountReadNeedsSomewhereToPutIt) {
    CParameter* p = make(ParamDef{});
    std::uint8_t count = 0xEE;
    // Reading the count skips the level and the exact length, yet it still needs a destination and
    // room for one byte. A null pointer and a length of 0 get the same code.
    EXPECT_EQ(eParamBadReadRequest, CParameter_read(p, 0, 7, 0, nullptr, 1));
    EXPECT_EQ(eParamBadReadRequest, CParameter_read(p, 0, 7, 0, &count, 0));
    EXPECT_EQ(0xEE, count);
}

TEST_F(ParameterChecks, ReadObserversDecideAndSeeTheAccess) {
    CParameter* p = make(ParamDef{});
    Recorder* pre = recorder("pre");
    // The 43 given here is the result this observer returns; "pre" returns nothing but 0 for now
    // and so lets the read go on to the copy.
    Recorder* post = recorder("post", 43);
    ASSERT_EQ(0, CParameter_addPreReadObserver(p, pre, Recorder::callback));
    ASSERT_EQ(0, CParameter_addPostReadObserver(p, post, Recorder::callback));
    std::uint16_t value = 0;
    // a post-read result becomes the result; the value has been copied
    EXPECT_EQ(43, CParameter_read(p, 1, 4, 3, &value, 2));
    EXPECT_EQ(5, value);
    ASSERT_EQ(2u, calls_.size());
    // Index 100, subindex 1, level 4 and interface 3 are four different numbers, so two arguments
    // passed in the wrong order would show.
    EXPECT_EQ(100, calls_[0].index);
    EXPECT_EQ(1, calls_[0].subindex);
    EXPECT_EQ(4, calls_[0].level);
    EXPECT_EQ(3, calls_[0].interfaceId);
    // a pre-read result ends the read before the copy and the post-read observers
    pre->result = 42;
    // Drops the two calls of the first read, so the list compared below holds this read alone.
    calls_.clear();
    value = 0xEEEE;
    EXPECT_EQ(42, CParameter_read(p, 1, 4, 3, &value, 2));
    EXPECT_EQ(0xEEEE, value);
    EXPECT_EQ(std::vector<std::string>{"pre"}, observerNames());
    // level 9 calls no observer
    calls_.clear();
    // "pre" still returns 42 here. Were it called at level 9, it would end the read before the
    // copy, so the 5 proves the same as the empty list.
    EXPECT_EQ(5, readAs<std::uint16_t>(p, kAccessLevelInternal));
    EXPECT_TRUE(calls_.empty());
}

TEST_F(ParameterChecks, PreReadObserverMayRefreshTheValueAtLevel9) {
    CParameter* p = make(ParamDef{});
    Recorder* refresh = recorder("refresh");
    // The observer writes to the parameter whose read is still under way. This works because
    // pre-read observers run before the copy: the reader gets the fresh 777, not the default that
    // was there when the read began.
    refresh->action = [p](void*) { EXPECT_EQ(0, writeAs<std::uint16_t>(p, 777, kAccessLevelInternal)); };
    ASSERT_EQ(0, CParameter_addPreReadObserver(p, refresh, Recorder::callback));
    EXPECT_EQ(777, readAs<std::uint16_t>(p));
}

// --- write --------------------------------------------------------------------

TEST_F(ParameterChecks, WriteChecksComeInTheirOrder) {
    ParamDef def;
    def.count = 3;
    def.writeLevel = 6;
    def.minimum = "10";
    def.maximum = "100";
    def.defaultValue = "50";
    // The parameter is protected when the manager's flags share a bit with this mask: 0x03 & 0x02
    // leaves 0x02 and refuses the write, 0x05 & 0x02 leaves 0 and lets it pass.
    def.writeLockMask = 0x02;
    CParameter* p = make(def);
    struct Case {
        const char* what;
        std::uint8_t protectFlags;
        std::uint8_t subindex;
        AccessLevel level;
        std::uint16_t value;
        std::uint16_t length;
        int result;
    };
    // As for reading, rows with two errors show the order: subindex, protection, level, then
    // length and range. A wrong length has no code of its own but comes back as eParamOutOfRange.
    // Level 8 passes the protection, while the higher level 9 does not.
    const Case cases[] = {
        {"subindex 0 before protection", 0x02, 0, 8, 20, 2, eParamBadSubindex},
        {"count + 1 before protection", 0x02, 4, 8, 20, 2, eParamBadSubindex},
        {"protection before the level", 0x03, 1, 1, 20, 2, eParamWriteProtected},
        {"protection at level 7", 0x03, 1, 7, 20, 2, eParamWriteProtected},
        {"protection at level 9", 0x03, 1, 9, 20, 2, eParamWriteProtected},
        {"other protect bits", 0x05, 1, 7, 20, 2, eParamDone},
        {"level before range", 0, 1, 5, 500, 2, eParamLevelTooLow},
        {"level before length", 0, 1, 5, 20, 1, eParamLevelTooLow},
        {"out of range", 0, 1, 6, 9, 2, eParamOutOfRange},
        {"one byte short", 0, 1, 7, 20, 1, eParamOutOfRange},
        {"one byte long", 0, 1, 7, 20, 3, eParamOutOfRange},
        {"level 8 ignores protection", 0x03, 2, 8, 21, 2, eParamDone},
    };
    // The rows work on one parameter and their writes add up. Two of them succeed: 20 goes to
    // element 1 and 21 to element 2.
    for (const Case& c : cases) {
        manager_.writeProtectFlags = c.protectFlags;
        // Two words make four bytes, so the row with length 3 stays inside the array even if the
        // bytes were read.
        std::uint16_t data[2] = {c.value, 0};
        EXPECT_EQ(c.result, CParameter_write(p, c.subindex, c.level, 0, data, c.length)) << c.what;
    }
    // The flags belong to the manager, not to the parameter, and would stay set after the loop.
    manager_.writeProtectFlags = 0;
    // Element 3 was never a target and keeps its default 50; elements 1 and 2 hold the two
    // accepted values, so none of the refused rows left a trace.
    EXPECT_EQ(20, readAs<std::uint16_t>(p, 7, 1));
    EXPECT_EQ(21, readAs<std::uint16_t>(p, 7, 2));
    EXPECT_EQ(50, readAs<std::uint16_t>(p, 7, 3));
}

TEST_F(ParameterChecks, NullDataIsOutOfRange) {
    CParameter* p = make(ParamDef{});
    // Subindex, level and length are right, which leaves the null pointer as the sole reason for
    // the refusal.
    EXPECT_EQ(eParamOutOfRange, CParameter_write(p, 1, 7, 0, nullptr, 2));
    EXPECT_EQ(5, readAs<std::uint16_t>(p));
}

TEST_F(ParameterChecks, ReversedLimitsStillBoundTheValue) {
    ParamDef def;
    def.minimum = "100";  // given in the wrong order
    def.maximum = "10";
    def.defaultValue = "50";
    CParameter* p = make(def);
    // Both limits belong to the range. 55 is written last on purpose: it is the value that must
    // survive the refusals that follow.
    for (std::uint16_t accepted : {10, 100, 55}) {
        EXPECT_EQ(eParamDone, writeAs<std::uint16_t>(p, accepted)) << accepted;
    }
    // 9 and 101 lie one step outside, 0 and 65535 are the ends of the data type.
    for (std::uint16_t refused : {9, 101, 0, 65535}) {
        EXPECT_EQ(eParamOutOfRange, writeAs<std::uint16_t>(p, refused)) << refused;
    }
    EXPECT_EQ(55, readAs<std::uint16_t>(p));
}

// Limits and value are kept as text, so one table can serve integers and floating-point types; the
// test turns them into bytes of the row's type.
struct RangeCase {
    const char* what;
    int type;
    const char* minimum;
    const char* maximum;
    const char* value;  // literal of the written value
    bool accepted;
};

// GoogleTest prints a parameter through this operator when a case fails. It has to stand in the
// namespace of RangeCase to be found; without it the report would show raw bytes.
std::ostream& operator<<(std::ostream& out, const RangeCase& c) { return out << c.what; }

class ParameterRange : public ParameterTest, public ::testing::WithParamInterface<RangeCase> {};

TEST_P(ParameterRange, AcceptsOnlyValuesWithinTheLimits) {
    const RangeCase& c = GetParam();
    ParamDef def;
    def.type = c.type;
    def.minimum = c.minimum;
    def.maximum = c.maximum;
    // The lower limit serves as default because it is inside the range for each row, whatever the
    // type.
    def.defaultValue = c.minimum;
    CParameter* p = make(def);
    // Eight bytes hold the widest type of the table, FLOAT64.
    std::uint8_t value[8] = {};
    ASSERT_EQ(0, CDataType_parseLiteral(c.type, c.value, value));
    const std::uint16_t size = CParameter_getElementSize(p);
    // The same bytes are judged twice, by the range check itself (0 or 1) and through a write
    // (result code). For UINT8 with top 200, the value 201 must give 1 and eParamOutOfRange.
    EXPECT_EQ(c.accepted ? 0 : 1, CParameter_checkRange(p, value, size));
    EXPECT_EQ(c.accepted ? eParamDone : eParamOutOfRange, CParameter_write(p, 1, 7, 0, value, size));
}

INSTANTIATE_TEST_SUITE_P(
    Numeric, ParameterRange,
    ::testing::Values(
        RangeCase{"SINT8 low edge", SINT8, "-5", "5", "-5", true},
        RangeCase{"SINT8 below", SINT8, "-5", "5", "-6", false},
        RangeCase{"SINT16 signed", SINT16, "-300", "300", "-1", true},
        // compared signed: -5 lies between -10 and 10 (unsigned it would not)
        RangeCase{"SINT32 signed", SINT32, "-10", "10", "-5", true},
        RangeCase{"SINT32 below", SINT32, "-10", "10", "-16", false},
        RangeCase{"UINT8 top", UINT8, "0", "200", "201", false},
        // compared unsigned: 40000 is no negative number
        RangeCase{"UINT16 unsigned", UINT16, "0", "65535", "40000", true},
        RangeCase{"UINT16 above", UINT16, "0", "30000", "40000", false},
        RangeCase{"UINT32 full range", UINT32, "0", "4294967295", "4294967295", true},
        RangeCase{"UINT32 unsigned", UINT32, "0", "2147483648", "2147483649", false},
        RangeCase{"FILE_SIZE", FILE_SIZE, "0", "1024", "1025", false},
        RangeCase{"FLOAT32 edge", FLOAT32, "-1.5", "2.5", "2.5", true},
        RangeCase{"FLOAT32 above", FLOAT32, "-1.5", "2.5", "2.5000002", false},
        RangeCase{"FLOAT32 NaN", FLOAT32, "-1e38", "1e38", "nan", false},
        RangeCase{"FLOAT32 infinity", FLOAT32, "-1e38", "1e38", "1e40", false},
        RangeCase{"FLOAT64 NaN", FLOAT64, "-1", "1", "nan", false},
        RangeCase{"FLOAT64 inside", FLOAT64, "-1", "1", "-0.999", true}));

TEST_F(ParameterChecks, IndicationTakesOnlyZeroAndOne) {
    ParamDef def;
    def.type = IND;
    def.defaultValue = "0";
    CParameter* p = make(def);
    EXPECT_EQ(eParamDone, writeAs<std::uint8_t>(p, 1));
    EXPECT_EQ(eParamDone, writeAs<std::uint8_t>(p, 0));
    EXPECT_EQ(eParamOutOfRange, writeAs<std::uint8_t>(p, 2));
    EXPECT_EQ(eParamOutOfRange, writeAs<std::uint8_t>(p, 255));
    // 0 was the last accepted value; neither 2 nor 255 replaced it, though both fit the one byte.
    EXPECT_EQ(0, readAs<std::uint8_t>(p));
}

TEST_F(ParameterChecks, TimeStampAndTextTakeAnyValueOfTheirSize) {
    ParamDef def;
    def.type = TIME96;
    def.defaultValue = "0";
    CParameter* time = make(def);
    std::uint8_t stamp[kTime96ElementSize];
    // All bits set is the most extreme content a stamp can have; the write still looks at the size
    // alone.
    std::memset(stamp, 0xFF, sizeof stamp);
    EXPECT_EQ(eParamDone, CParameter_write(time, 1, 7, 0, stamp, sizeof stamp));
    EXPECT_EQ(eParamOutOfRange, CParameter_write(time, 1, 7, 0, stamp, kTime96Size));  // 16 bytes per element
    std::uint8_t back[kTime96ElementSize] = {};
    // A wrong length has a different code in each direction: eParamBadReadRequest here,
    // eParamOutOfRange for the write above.
    EXPECT_EQ(eParamBadReadRequest, CParameter_read(time, 1, 7, 0, back, kTime96Size));
    EXPECT_EQ(eParamDone, CParameter_read(time, 1, 7, 0, back, sizeof back));
    EXPECT_EQ(0, std::memcmp(stamp, back, sizeof back));

    // The definition is reused for a second parameter, so it needs an index of its own beside the
    // first.
    def.index = 101;
    def.type = VECTOR;
    def.defaultValue = "empty";
    CParameter* text = make(def);
    std::uint8_t value[kVectorSize];
    // 247 characters is the longest text that is taken; the next test shows that a count of 248 is
    // refused.
    ASSERT_EQ(0, CDataType_parseLiteral(VECTOR, std::string(247, 'x').c_str(), value));
    EXPECT_EQ(eParamDone, CParameter_write(text, 1, 7, 0, value, sizeof value));
    // Text is always moved as its whole area, count byte included, so one byte less is refused
    // however short the text may be.
    EXPECT_EQ(eParamOutOfRange, CParameter_write(text, 1, 7, 0, value, sizeof value - 1));
}

TEST_F(ParameterChecks, TextWithACountBeyondItsAreaIsRefused) {
    ParamDef def;
    def.type = VECTOR;
    def.defaultValue = "empty";
    CParameter* text = make(def);
    std::uint8_t value[kVectorSize] = {'a', 'b'};
    // 248 is the first count beyond the area and 255 the highest a byte can hold. Stored
    // unchecked, such a count would lead a later reader past the end of the text.
    value[kVectorLengthByte] = 248;
    EXPECT_EQ(eParamOutOfRange, CParameter_write(text, 1, 7, 0, value, sizeof value));
    value[kVectorLengthByte] = 255;
    EXPECT_EQ(eParamOutOfRange, CParameter_write(text, 1, 7, 0, value, sizeof value));
    std::uint8_t back[kVectorSize] = {};
    ASSERT_EQ(eParamDone, CParameter_read(text, 1, 7, 0, back, sizeof back));
    // Six bytes cover the five letters and the zero behind them.
    EXPECT_EQ(0, std::memcmp(back, "empty", 6));
    EXPECT_EQ(5, back[kVectorLengthByte]);
}

TEST_F(ParameterChecks, RefusedWritesLeaveTheValueAndCallNoObserver) {
    ParamDef def;
    def.count = 2;
    def.writeLockMask = 0x01;
    CParameter* p = make(def);
    // Both recorders log to the same list, so one look at the empty list covers all five refusals.
    ASSERT_EQ(0, CParameter_addPreWriteObserver(p, recorder("pre"), Recorder::callback));
    ASSERT_EQ(0, CParameter_addPostWriteObserver(p, recorder("post"), Recorder::callback));
    const std::uint16_t value = 77;
    manager_.writeProtectFlags = 0x01;
    EXPECT_EQ(eParamWriteProtected, CParameter_write(p, 1, 7, 0, &value, 2));
    // Protection is checked before level and range. With the flag still set, the last two writes
    // would give eParamWriteProtected instead of their own codes.
    manager_.writeProtectFlags = 0;
    EXPECT_EQ(eParamBadSubindex, CParameter_write(p, 0, 7, 0, &value, 2));
    EXPECT_EQ(eParamBadSubindex, CParameter_write(p, 3, 7, 0, &value, 2));
    EXPECT_EQ(eParamOutOfRange, CParameter_write(p, 1, 7, 0, &value, 1));
    EXPECT_EQ(eParamLevelTooLow, CParameter_write(p, 1, 0, 0, &value, 2));
    EXPECT_TRUE(calls_.empty());
    EXPECT_EQ(5, readAs<std::uint16_t>(p, 7, 1));
    EXPECT_EQ(5, readAs<std::uint16_t>(p, 7, 2));
}

}  // namespace
