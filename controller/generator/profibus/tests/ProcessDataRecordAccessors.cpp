// The records' accessors: each value kept at its field's width (words cut
// to 16 bits, the exponent signed, runtime values 1 and 2 at 32 bits), the
// starting values at their full width, and the parameter numbers where the
// creation put them; the two callback entries keep what they were given.

#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "generator/profibus/CQR77ProcessDataAnalogInput.h"
#include "generator/profibus/CQR77ProcessDataAnalogOutput.h"
#include "generator/profibus/CQR77ProcessDataDigitalIO.h"
#include "generator/profibus/CQR77ProfibusInputCallbackEntry.h"
#include "generator/profibus/CQR77ProfibusOutputCallbackEntry.h"

namespace {

// Indices 101..115, values 201..209, exponent, bytes 31..35, sources
// 301..304, starting runtime values.
CQR77ProcessDataAnalogInput* makeAnalogInput(std::int8_t exponent, std::uint32_t rv1, std::uint32_t rv2,
                                             std::uint16_t actual, std::uint16_t rv4) {
    // The fixed arguments run in unbroken series, so a check can compute the expected number from
    // an argument's position. Channel 40 lies outside every series. Only the exponent and the four
    // runtime values vary. The caller owns the record and has to destroy it.
    return CQR77ProcessDataAnalogInput_Create(40, 101, 102, 103, 104, 105, 106, 107, 108, 109, 110, 111, 112, 113,
                                              114, 115, 201, 202, 203, 204, 205, 206, 207, 208, 209, exponent, 31, 32,
                                              33, 34, 35, 301, 302, 303, 304, rv1, rv2, actual, rv4);
}

// One row of the width check: the number handed to the setter and what the getter must give back
// once the field has cut it.
struct Width {
    const char* name;
    std::function<void(CQR77ProcessDataAnalogInput*, std::int32_t)> set;
    // The result is widened to 64 bits so that signed and unsigned fields compare exactly. An
    // unsigned 32-bit 0xFFFFFFFF stays 4294967295 here and cannot pass for -1.
    std::function<std::int64_t(CQR77ProcessDataAnalogInput*)> get;
    // Signed 32 bits, wider than most of the fields under test, so a row can hand over a number
    // that does not fit.
    std::int32_t written;
    std::int64_t readBack;
};

TEST(ProcessDataRecordAccessors, AnalogInputValuesKeepTheirFieldWidth) {
    // Most rows write a number too large for the field and expect the low bits back. 70000 is
    // 65536 + 4464, so a word keeps 4464; 300 is 256 + 44, so a byte keeps 44. The exponent reads
    // 0xFE as -2 because its byte is signed. Runtime value 2 keeps all of 0x12345678 where runtime
    // value 4 keeps only 0x5678.
    const Width cases[] = {
        {"minValue", CQR77ProcessDataAnalogInput_setMinValue, CQR77ProcessDataAnalogInput_getMinValue, 70000, 4464},
        {"flag", CQR77ProcessDataAnalogInput_setFlag, CQR77ProcessDataAnalogInput_getFlag, 0x1F00D, 0xF00D},
        {"exponent", CQR77ProcessDataAnalogInput_setExponent, CQR77ProcessDataAnalogInput_getExponent, 0xFE, -2},
        {"exponent negative", CQR77ProcessDataAnalogInput_setExponent, CQR77ProcessDataAnalogInput_getExponent, -3,
         -3},
        {"channelIdent", CQR77ProcessDataAnalogInput_setChannelIdent, CQR77ProcessDataAnalogInput_getChannelIdent,
         0x1FF, 0xFF},
        {"factorPercent", CQR77ProcessDataAnalogInput_setFactorPercent, CQR77ProcessDataAnalogInput_getFactorPercent,
         300, 44},
        {"runtimeValue1", CQR77ProcessDataAnalogInput_setRuntimeValue1, CQR77ProcessDataAnalogInput_getRuntimeValue1,
         -1, 0xFFFFFFFF},
        {"runtimeValue2", CQR77ProcessDataAnalogInput_setRuntimeValue2, CQR77ProcessDataAnalogInput_getRuntimeValue2,
         0x12345678, 0x12345678},
        {"runtimeValue4", CQR77ProcessDataAnalogInput_setRuntimeValue4, CQR77ProcessDataAnalogInput_getRuntimeValue4,
         0x12345678, 0x5678},
        {"actualValue", CQR77ProcessDataAnalogInput_setActualValue, CQR77ProcessDataAnalogInput_getActualValue,
         0xFFFF, 0xFFFF},
    };
    for (const Width& c : cases) {
        SCOPED_TRACE(c.name);
        // A new record for every row, starting from zeros, so a value left by an earlier setter
        // cannot satisfy a later check.
        CQR77ProcessDataAnalogInput* r = makeAnalogInput(0, 0, 0, 0, 0);
        c.set(r, c.written);
        // EXPECT rather than ASSERT lets the loop go on after a mismatch, so the record is still
        // destroyed and the remaining rows still run.
        EXPECT_EQ(c.get(r), c.readBack);
        CQR77ProcessDataAnalogInput_Destroy(r);
    }
}

// The creation takes a long list of plain numbers that the compiler cannot tell apart. Giving
// neighbouring arguments different values makes an exchanged pair visible in the getters.
TEST(ProcessDataRecordAccessors, AnalogInputCreationPlacesEveryArgument) {
    // 0xFE is the bit pattern of -2. The first two runtime values have bits set above bit 15, so a
    // creation that stored them as words would lose part of them.
    CQR77ProcessDataAnalogInput* r = makeAnalogInput(static_cast<std::int8_t>(0xFE), 0x89ABCDEF, 0x01020304,
                                                     0x1234, 0xBEEF);
    EXPECT_EQ(r->channel, 40u);
    // Listed in the order of the creation's arguments, which the loop below relies on: entry 0
    // must be 101 and entry 14 must be 115. A new index argument has to be inserted here at the
    // same place.
    const std::uint16_t indexes[] = {CQR77ProcessDataAnalogInput_getMinValueIndex(r),
                                     CQR77ProcessDataAnalogInput_getMaxValueIndex(r),
                                     CQR77ProcessDataAnalogInput_getAlarmLowerLimitIndex(r),
                                     CQR77ProcessDataAnalogInput_getAlarmUpperLimitIndex(r),
                                     CQR77ProcessDataAnalogInput_getWarningLowerLimitIndex(r),
                                     CQR77ProcessDataAnalogInput_getWarningUpperLimitIndex(r),
                                     CQR77ProcessDataAnalogInput_getTimeValueIndex(r),
                                     CQR77ProcessDataAnalogInput_getTimeFactorIndex(r),
                                     CQR77ProcessDataAnalogInput_getFlagIndex(r),
                                     CQR77ProcessDataAnalogInput_getExponentIndex(r),
                                     CQR77ProcessDataAnalogInput_getFilfacRealValueIndex(r),
                                     CQR77ProcessDataAnalogInput_getFilfacDisplayValueIndex(r),
                                     CQR77ProcessDataAnalogInput_getQuadfacDisplayValueIndex(r),
                                     CQR77ProcessDataAnalogInput_getChannelIdentIndex(r),
                                     CQR77ProcessDataAnalogInput_getFactorPercentIndex(r)};
    for (int k = 0; k < 15; ++k) {
        EXPECT_EQ(indexes[k], 101 + k) << "index " << k;
    }
    // The nine word values in argument order, minimum value first (201) and flag last (209). They
    // are held as int, so the comparison is made on the number each getter returns.
    const int words[] = {CQR77ProcessDataAnalogInput_getMinValue(r),
                         CQR77ProcessDataAnalogInput_getMaxValue(r),
                         CQR77ProcessDataAnalogInput_getAlarmLowerLimit(r),
                         CQR77ProcessDataAnalogInput_getAlarmUpperLimit(r),
                         CQR77ProcessDataAnalogInput_getWarningLowerLimit(r),
                         CQR77ProcessDataAnalogInput_getWarningUpperLimit(r),
                         CQR77ProcessDataAnalogInput_getTimeValue(r),
                         CQR77ProcessDataAnalogInput_getTimeFactor(r),
                         CQR77ProcessDataAnalogInput_getFlag(r)};
    for (int k = 0; k < 9; ++k) {
        EXPECT_EQ(words[k], 201 + k) << "word " << k;
    }
    // The getter has to extend the sign; an unsigned byte would read as 254.
    EXPECT_EQ(CQR77ProcessDataAnalogInput_getExponent(r), -2);
    // The five byte values follow the exponent in the argument list and continue the series from
    // 31 to 35.
    EXPECT_EQ(CQR77ProcessDataAnalogInput_getFilfacRealValue(r), 31);
    EXPECT_EQ(CQR77ProcessDataAnalogInput_getFilfacDisplayValue(r), 32);
    EXPECT_EQ(CQR77ProcessDataAnalogInput_getQuadfacDisplayValue(r), 33);
    EXPECT_EQ(CQR77ProcessDataAnalogInput_getChannelIdent(r), 34);
    EXPECT_EQ(CQR77ProcessDataAnalogInput_getFactorPercent(r), 35);
    EXPECT_EQ(CQR77ProcessDataAnalogInput_getRuntimeValue1Index(r), 301);
    EXPECT_EQ(CQR77ProcessDataAnalogInput_getRuntimeValue2Index(r), 302);
    // The actual value takes the third place among the runtime sources, between runtime values 2
    // and 4, so its source is 303.
    EXPECT_EQ(CQR77ProcessDataAnalogInput_getActualValueIndex(r), 303);
    EXPECT_EQ(CQR77ProcessDataAnalogInput_getRuntimeValue4Index(r), 304);
    // starting runtime values keep their full width
    EXPECT_EQ(CQR77ProcessDataAnalogInput_getRuntimeValue1(r), 0x89ABCDEFu);
    // The leading byte 0x01 lies above bit 15 and would be missing if the start value were cut to
    // a word.
    EXPECT_EQ(CQR77ProcessDataAnalogInput_getRuntimeValue2(r), 0x01020304u);
    EXPECT_EQ(CQR77ProcessDataAnalogInput_getActualValue(r), 0x1234);
    EXPECT_EQ(CQR77ProcessDataAnalogInput_getRuntimeValue4(r), 0xBEEF);
    CQR77ProcessDataAnalogInput_Destroy(r);
}

// An analog output has five parameter numbers and no runtime sources. Its words and bytes are cut
// in the same way as those of an analog input.
TEST(ProcessDataRecordAccessors, AnalogOutputCreationAndWidths) {
    CQR77ProcessDataAnalogOutput* r = CQR77ProcessDataAnalogOutput_Create(2, 5425, 5426, 5427, 5428, 5429, 0, 1000,
                                                                          static_cast<std::int8_t>(0xFF), 2, 1000);
    EXPECT_EQ(r->channel, 2u);
    EXPECT_EQ(CQR77ProcessDataAnalogOutput_getMinValueIndex(r), 5425);
    EXPECT_EQ(CQR77ProcessDataAnalogOutput_getMaxValueIndex(r), 5426);
    EXPECT_EQ(CQR77ProcessDataAnalogOutput_getExponentIndex(r), 5427);
    EXPECT_EQ(CQR77ProcessDataAnalogOutput_getChannelIdentIndex(r), 5428);
    EXPECT_EQ(CQR77ProcessDataAnalogOutput_getCorrectionFactorIndex(r), 5429);
    // The creation was given 0xFF, which is -1 in the signed exponent byte.
    EXPECT_EQ(CQR77ProcessDataAnalogOutput_getExponent(r), -1);
    EXPECT_EQ(CQR77ProcessDataAnalogOutput_getMaxValue(r), 1000);
    // A word field again: 70000 - 65536 leaves 4464.
    CQR77ProcessDataAnalogOutput_setCorrectionFactor(r, 70000);
    EXPECT_EQ(CQR77ProcessDataAnalogOutput_getCorrectionFactor(r), 4464);
    CQR77ProcessDataAnalogOutput_setChannelIdent(r, 258);
    EXPECT_EQ(CQR77ProcessDataAnalogOutput_getChannelIdent(r), 2);
    // 0x80 is the first pattern beyond the largest positive exponent 127, so it reads as the
    // smallest one, -128.
    CQR77ProcessDataAnalogOutput_setExponent(r, 0x80);
    EXPECT_EQ(CQR77ProcessDataAnalogOutput_getExponent(r), -128);
    CQR77ProcessDataAnalogOutput_Destroy(r);
}

TEST(ProcessDataRecordAccessors, DigitalCreationTakesIndexesInItsOwnOrder) {
    // arguments: channel; ident, time value, time factor, flag indexes; ident,
    // time value, time factor, flag
    CQR77ProcessDataDigitalIO* r = CQR77ProcessDataDigitalIO_Create(9, 5763, 5766, 5765, 5764, 9, 0, 1, 0x8024);
    EXPECT_EQ(r->channel, 9u);
    EXPECT_EQ(CQR77ProcessDataDigitalIO_getChannelIdentIndex(r), 5763);
    // The numbers fall from 5766 to 5764 while the arguments run time value, time factor, flag. A
    // caller passing them in ascending order would exchange the time value's parameter with the
    // flag's.
    EXPECT_EQ(CQR77ProcessDataDigitalIO_getTimeValueIndex(r), 5766);
    EXPECT_EQ(CQR77ProcessDataDigitalIO_getTimeFactorIndex(r), 5765);
    EXPECT_EQ(CQR77ProcessDataDigitalIO_getFlagIndex(r), 5764);
    EXPECT_EQ(CQR77ProcessDataDigitalIO_getChannelIdent(r), 9);
    EXPECT_EQ(CQR77ProcessDataDigitalIO_getTimeValue(r), 0);
    EXPECT_EQ(CQR77ProcessDataDigitalIO_getTimeFactor(r), 1);
    // Bit 15 is set, so the flag must come back as an unsigned word; read as a signed one it would
    // be negative.
    EXPECT_EQ(CQR77ProcessDataDigitalIO_getFlag(r), 0x8024);
    CQR77ProcessDataDigitalIO_setTimeValue(r, 70000);
    EXPECT_EQ(CQR77ProcessDataDigitalIO_getTimeValue(r), 4464);
    // Only the low byte 0x34 of 0x1234 fits the ident.
    CQR77ProcessDataDigitalIO_setChannelIdent(r, 0x1234);
    EXPECT_EQ(CQR77ProcessDataDigitalIO_getChannelIdent(r), 0x34);
    CQR77ProcessDataDigitalIO_Destroy(r);
}

// Stores the byte through the instance pointer, so a test can see both that the right pointer
// arrived and which value came with it. The result 1 shows that the return value is passed back.
int called(void* instance, std::uint8_t value) {
    *static_cast<int*>(instance) = value;
    return 1;
}

TEST(ProcessDataRecordAccessors, CallbackEntriesKeepCallbackAndInstance) {
    int target = 0;
    // The instance is a variable on the stack: the entry only borrows it, and it has to outlive
    // the entry.
    CQR77ProfibusOutputCallbackEntry* out = CQR77ProfibusOutputCallbackEntry_Create(called, &target);
    // ASSERT, because the lines below go through the pointer.
    ASSERT_NE(out, nullptr);
    EXPECT_EQ(out->instance, &target);
    // An entry is a plain pair. Whoever calls the callback must pass the entry's own instance
    // along with the value.
    EXPECT_EQ(out->callback(out->instance, 7), 1);
    EXPECT_EQ(target, 7);
    CQR77ProfibusOutputCallbackEntry_Destroy(out);

    CQR77ProfibusInputCallbackEntry* in = CQR77ProfibusInputCallbackEntry_Create(called, &target);
    ASSERT_NE(in, nullptr);
    EXPECT_EQ(in->instance, &target);
    // 200 does not fit a signed byte, and it differs from the 7 left by the output entry, so
    // neither a sign error nor a missing call goes unnoticed.
    EXPECT_EQ(in->callback(in->instance, 200), 1);
    EXPECT_EQ(target, 200);
    CQR77ProfibusInputCallbackEntry_Destroy(in);

    // Destroying null has to be harmless, so clean-up code may call it after a failed creation.
    CQR77ProfibusOutputCallbackEntry_Destroy(nullptr);
    CQR77ProfibusInputCallbackEntry_Destroy(nullptr);
    CQR77ProcessDataAnalogInput_Destroy(nullptr);
}

}  // namespace
