// Addition and subtraction of type-65 time stamps: the microsecond carry and
// borrow, results that would be negative (0 whatever the borrow), stamps
// that are not normalised, and the big-endian form of a stamp.

#include <gtest/gtest.h>

#include <cstdint>

#include "generator/CQR77TimeStampCalc.h"

namespace {

// One row of either table. For subtraction the expected value is b minus a, so the earlier stamp
// stands first, in the order the call takes its operands.
struct Case {
    const char* name;
    CQR77TimeStamp a;  // add: a; subtract: earlier
    CQR77TimeStamp b;  // add: b; subtract: later
    CQR77TimeStamp expected;
};

// The carry row with a remainder: 700000 + 600000 = 1300000 microseconds, which leaves 300000 and
// makes the seconds 1 + 2 + 1 = 4. The 64-bit row fails if the seconds are cut to 32 bits
// anywhere.
const Case kAdd[] = {
    {"carry into the seconds", {5, 999999}, {0, 1}, {6, 0}},
    {"no carry at 999999", {5, 999998}, {0, 1}, {5, 999999}},
    {"carry with microseconds left", {1, 700000}, {2, 600000}, {4, 300000}},
    {"64-bit seconds", {0x100000000LL, 0}, {0x100000000LL, 5}, {0x200000000LL, 5}},
    {"zero", {0, 0}, {0, 0}, {0, 0}},
};

// In the 64-bit row 0 - 1 microseconds borrows a second, giving 999999 and 0x200000000 - 1
// seconds. In the last row 1500000 microseconds are folded into the seconds: 1 + 1 = 2, with
// 500000 left.
const Case kSubtract[] = {
    {"borrow", {9, 500000}, {10, 0}, {0, 500000}},
    {"no borrow", {3, 100}, {5, 200}, {2, 100}},
    {"equal", {7, 42}, {7, 42}, {0, 0}},
    {"borrow makes it negative", {9, 1}, {9, 0}, {0, 0}},
    // without a borrow the seconds alone would go negative
    {"later seconds smaller, microseconds not", {10, 0}, {9, 500000}, {0, 0}},
    {"far in the past", {1000, 999999}, {1, 0}, {0, 0}},
    {"one microsecond apart over a second", {4, 999999}, {5, 0}, {0, 1}},
    {"64-bit seconds", {0x100000000LL, 1}, {0x300000000LL, 0}, {0x1FFFFFFFFLL, 999999}},
    {"microseconds above a second in the input", {0, 0}, {1, 1500000}, {2, 500000}},
};

class TimeStampArithmetic : public ::testing::Test {
protected:
    // The fatal check keeps the test body from running without a calculator.
    void SetUp() override {
        calc = CQR77TimeStampCalc_Create();
        ASSERT_NE(nullptr, calc);
    }
    void TearDown() override { CQR77TimeStampCalc_Destroy(calc); }
    CQR77TimeStampCalc* calc = nullptr;
};

TEST_F(TimeStampArithmetic, AddCarriesWholeSeconds) {
    for (const Case& c : kAdd) {
        // No row expects a negative field, so a result left unwritten cannot pass. The call must
        // also return the calculator it was given.
        CQR77TimeStamp result{-1, -1};
        EXPECT_EQ(calc, CQR77TimeStampCalc_add(calc, &result, &c.a, &c.b));
        EXPECT_EQ(c.expected.seconds, result.seconds) << c.name;
        EXPECT_EQ(c.expected.microseconds, result.microseconds) << c.name;
    }
}

TEST_F(TimeStampArithmetic, SubtractBorrowsAndNeverGoesNegative) {
    for (const Case& c : kSubtract) {
        CQR77TimeStamp result{-1, -1};
        EXPECT_EQ(calc, CQR77TimeStampCalc_subtract(calc, &result, &c.a, &c.b));
        EXPECT_EQ(c.expected.seconds, result.seconds) << c.name;
        EXPECT_EQ(c.expected.microseconds, result.microseconds) << c.name;
        // the soft oscilloscope's name: from - amount, the same arguments
        CQR77TimeStamp other{-1, -1};
        // Takes the object made by CQR77TimeStampCalc_Create, so both names have to work on the
        // same calculator.
        CQR77TimeStampCalculator_subtract(calc, &other, &c.a, &c.b);
        EXPECT_EQ(result.seconds, other.seconds) << c.name;
        EXPECT_EQ(result.microseconds, other.microseconds) << c.name;
    }
}

TEST_F(TimeStampArithmetic, ResultMayBeAnOperand) {
    CQR77TimeStamp stamp{5, 999999};
    const CQR77TimeStamp one{0, 1};
    // The result is also the first operand here; the carry must still come from the old 999999.
    CQR77TimeStampCalc_add(calc, &stamp, &stamp, &one);
    EXPECT_EQ(6, stamp.seconds);
    EXPECT_EQ(0, stamp.microseconds);
    CQR77TimeStamp later{10, 0};
    const CQR77TimeStamp earlier{9, 500000};
    // Now the result is the second operand: 10 s - 9.5 s = 0.5 s.
    CQR77TimeStampCalc_subtract(calc, &later, &earlier, &later);
    EXPECT_EQ(0, later.seconds);
    EXPECT_EQ(500000, later.microseconds);
}

TEST_F(TimeStampArithmetic, StampIsTwelveBigEndianBytes) {
    // Every byte differs, so a swapped or shifted one shows. The microseconds exceed 999999, so
    // the conversion must keep them as they are, without normalising.
    const CQR77TimeStamp stamp{0x0102030405060708LL, 0x0A0B0C0D};
    std::uint8_t bytes[kTimeStampSize] = {};
    CQR77TimeStamp_toBigEndian(&stamp, bytes);
    const std::uint8_t expected[kTimeStampSize] = {1, 2, 3, 4, 5, 6, 7, 8, 0x0A, 0x0B, 0x0C, 0x0D};
    for (int i = 0; i < kTimeStampSize; ++i) {
        EXPECT_EQ(expected[i], bytes[i]) << i;
    }
    CQR77TimeStamp back{};
    CQR77TimeStamp_fromBigEndian(&back, bytes);
    EXPECT_EQ(stamp.seconds, back.seconds);
    EXPECT_EQ(stamp.microseconds, back.microseconds);
}

// 1.6 s + 1.6 s gives 1200000 microseconds, hence 3 s and 200000.
TEST(TimeStampCalculatorName, CreatesAddsAndDestroys) {
    CQR77TimeStampCalculator* calc = CQR77TimeStampCalculator_Create();
    ASSERT_NE(nullptr, calc);
    const CQR77TimeStamp a{1, 600000};
    const CQR77TimeStamp b{1, 600000};
    CQR77TimeStamp result{};
    EXPECT_EQ(calc, CQR77TimeStampCalculator_add(calc, &result, &a, &b));
    EXPECT_EQ(3, result.seconds);
    EXPECT_EQ(200000, result.microseconds);
    CQR77TimeStampCalculator_Destroy(calc);
    // Destroying null must be harmless.
    CQR77TimeStampCalculator_Destroy(nullptr);
}

}  // namespace
