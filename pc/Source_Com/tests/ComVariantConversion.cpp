// Typed value: conversions, range checks, limits and arithmetic.
#include "Source_Com/CComVariant.h"

#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>

namespace {

using V = CComVariant;

V u8(quint8 x) { V v; v.setUint8(x); return v; }
V s8(qint8 x) { V v; v.setSint8(x); return v; }
V u16(quint16 x) { V v; v.setUint16(x); return v; }
V u32(quint32 x) { V v; v.setUint32(x); return v; }
V f32(float x) { V v; v.setFloat32(x); return v; }
V f64(double x) { V v; v.setFloat64(x); return v; }
V t96(quint64 s, quint32 us) { V v; v.setTim96(CComTim96{s, us}); return v; }
// The detour over tim96 cuts the nanoseconds to whole microseconds: 7000 stays 7000, but anything
// below 1000 is lost. Tests should pass multiples of 1000.
V t48(quint16 s, quint32 ns)
{
    V v(V::tim48);
    // A tim48 comes from a conversion only.
    v = t96(s, ns / 1000u);
    v.convertTo(V::tim48);
    return v;
}

TEST(ComVariantConvert, ConversionMatrix)
{
    const V::E_Type all[] = {V::none, V::bit, V::sint8, V::sint16, V::sint32, V::uint8, V::uint16,
                             V::uint32, V::float32, V::float64, V::fileSize, V::tim96, V::sint16_Tim96,
                             V::uint16_Tim96, V::tim48, V::struct_ind, V::struct_event, V::vector};
    // States the rule on types alone. A numeric type, bit included, is reported as convertible to
    // every listed type, even to vector and fileSize, for which convertTo returns an error. Type
    // none may only stay none here, although convertTo lets an empty value take a new type. A true
    // answer is thus no promise that convertTo succeeds.
    auto allowed = [](V::E_Type from, V::E_Type to) {
        if (from == to || V::isNumericType(from))
            return true;
        if (from == V::tim96)
            return to == V::tim48 || to == V::float64;
        if (from == V::sint16_Tim96 || from == V::uint16_Tim96)
            return to == V::tim96;
        if (from == V::tim48)
            return to == V::tim96 || to == V::float64;
        return false;
    };
    for (V::E_Type from : all) {
        const V value(from);
        for (V::E_Type to : all)
            EXPECT_EQ(value.canConvertTo(to), allowed(from, to)) << from << "->" << to;
    }
}

// The bounds have a small tolerance: 255.00005 still counts as in range for uint8 and is clamped
// to 255, while 255.0001 is above. Bit is checked against an upper bound of 255, so 2 passes
// unchanged. NaN counts as below the minimum and yields the lower bound. For types that cannot be
// checked the number comes back as it was.
TEST(ComVariantConvert, RangeStatesWithTolerance)
{
    struct Row {
        double number;
        V::E_Type type;
        V::E_TypeRangeExceeded state;
        double clamped;
    } rows[] = {
        {1.00005, V::bit, V::e_tre_InRange, 1.00005},
        {2, V::bit, V::e_tre_InRange, 2},
        {256, V::bit, V::e_tre_AboveMax, 255},
        {-0.5, V::uint8, V::e_tre_BelowMin, 0},
        {-0.00005, V::uint8, V::e_tre_InRange, 0},
        {255.00005, V::uint8, V::e_tre_InRange, 255},
        {255.0001, V::uint8, V::e_tre_AboveMax, 255},
        {-128.0001, V::sint8, V::e_tre_BelowMin, -128},
        {127, V::sint8, V::e_tre_InRange, 127},
        {-32769, V::sint16, V::e_tre_BelowMin, -32768},
        {65536, V::uint16, V::e_tre_AboveMax, 65535},
        {-2147483649.0, V::sint32, V::e_tre_BelowMin, -2147483648.0},
        {4294967296.0, V::uint32, V::e_tre_AboveMax, 4294967295.0},
        {1e39, V::float32, V::e_tre_AboveMax, double(FLT_MAX)},
        {-1e39, V::float32, V::e_tre_BelowMin, -double(FLT_MAX)},
        {std::numeric_limits<double>::infinity(), V::float64, V::e_tre_AboveMax, DBL_MAX},
        {std::nan(""), V::sint16, V::e_tre_BelowMin, -32768},
        {5, V::tim96, V::e_tre_InRange, 5},
        {5, V::uint16_Tim96, V::e_tre_InRange, 5},
        {5, V::tim48, V::e_tre_NotCheckable, 5},
        {5, V::vector, V::e_tre_NotCheckable, 5},
        {5, V::fileSize, V::e_tre_NotCheckable, 5},
    };
    for (const Row& row : rows) {
        // None of the rows expects -1, so a call that left the output unwritten would be noticed.
        double clamped = -1;
        EXPECT_EQ(V::isInRange(row.number, row.type, &clamped), row.state) << row.number << " " << row.type;
        EXPECT_DOUBLE_EQ(clamped, row.clamped) << row.number << " " << row.type;
    }
}

TEST(ComVariantConvert, ConvertingGetters)
{
    bool ok = false;
    // An empty value reads as 0 and still reports success; ok alone does not tell that a value is
    // present.
    EXPECT_EQ(V().toUint32(&ok), 0u);
    EXPECT_TRUE(ok);
    V vec;
    vec.setVectorText("5");
    // The text "5" in a vector is not parsed: the getter gives 0 and reports failure.
    EXPECT_EQ(vec.toUint8(&ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_EQ(f32(255.00005f).toUint8(&ok), 255);
    EXPECT_TRUE(ok);
    EXPECT_EQ(f32(-0.00005f).toUint8(&ok), 0);
    EXPECT_TRUE(ok);
    // The range is checked before the fraction is cut. 127.9 lies above 127 by more than the
    // tolerance and fails, although truncation would have given 127.
    f64(127.9).toSint8(&ok);
    EXPECT_FALSE(ok);
    // Fractions are cut toward zero, so -2.7 becomes -2 and not -3, and this is no failure.
    EXPECT_EQ(f64(-2.7).toSint32(&ok), -2);
    EXPECT_TRUE(ok);
    EXPECT_EQ(u16(300).toSint8(&ok), 127); // the nearest bound, never stray bits
    EXPECT_FALSE(ok);
    EXPECT_EQ(f64(-1e12).toUint32(&ok), 0u);
    EXPECT_FALSE(ok);
    EXPECT_EQ(f64(1e12).toSint32(&ok), 2147483647);
    EXPECT_FALSE(ok);
    EXPECT_EQ(f64(std::nan("")).toUint16(&ok), 0);
    EXPECT_FALSE(ok);
    EXPECT_FLOAT_EQ(f64(0.1).toFloat32(&ok), 0.1f);
    EXPECT_TRUE(ok);
    // A tim96 turns into microseconds, 2 * 1000000 + 3, but the tim48 below turns into
    // nanoseconds, 2 * 1000000000 + 3000. The unit of the result depends on the source type.
    EXPECT_DOUBLE_EQ(t96(2, 3).toFloat64(&ok), 2000003.0);
    EXPECT_TRUE(ok);
    EXPECT_DOUBLE_EQ(t48(2, 3000).toFloat64(&ok), 2000003000.0);
    // In the other direction a plain number is taken as a count of microseconds.
    EXPECT_EQ(u32(7).toTim96(&ok).microseconds, 7u);
    EXPECT_TRUE(ok);
    vec.toTim96(&ok);
    EXPECT_FALSE(ok);
}

// The first eight bytes of the value area are read as one double and compared with zero. A small
// integer such as 1 then forms a tiny double that is not zero. This needs the bytes behind a short
// value to be zero, which the setters ensure. Negative zero in float64 equals zero, but in float32
// its sign bit lands in the middle of the double and makes it non-zero.
TEST(ComVariantConvert, ToBitReadsEightBytesAsDouble)
{
    bool ok = false;
    EXPECT_TRUE(u8(1).toBit(&ok));
    EXPECT_TRUE(ok);
    EXPECT_FALSE(u8(0).toBit());
    EXPECT_FALSE(f64(-0.0).toBit());
    EXPECT_TRUE(f32(-0.0f).toBit()); // float32 -0 counts as not zero
    EXPECT_FALSE(f32(0.0f).toBit());
    EXPECT_FALSE(t96(1, 0).toBit(&ok));
    EXPECT_FALSE(ok);
}

TEST(ComVariantConvert, Tim96AndTim48Conversions)
{
    // 1500000 microseconds split into 1 second and 500000 microseconds.
    V v = u32(1500000);
    EXPECT_EQ(v.convertTo(V::tim96), TOOL_ERROR_VARIANT_NONE);
    EXPECT_EQ(v.toTim96().seconds, 1u);
    EXPECT_EQ(v.toTim96().microseconds, 500000u);

    // The seconds of a tim48 have 16 bits and wrap around: 70000 - 65536 = 4464. The 5
    // microseconds become 5000 nanoseconds.
    const CComTim48 short48 = t96(70000, 5).toTim48();
    EXPECT_EQ(short48.seconds, 4464);
    EXPECT_EQ(short48.nanoseconds, 5000u);

    V stamped;
    // Converting a stamped value to tim96 keeps the time stamp and drops the number -3.
    stamped.setSint16Tim96(CComSint16Tim96{-3, CComTim96{9, 8}});
    bool ok = false;
    EXPECT_EQ(stamped.toTim96(&ok).seconds, 9u);
    EXPECT_TRUE(ok);
    EXPECT_EQ(stamped.convertTo(V::tim96), TOOL_ERROR_VARIANT_NONE);
    EXPECT_EQ(stamped.toTim96().microseconds, 8u);

    const CComTim96 back = t48(3, 7000).toTim96();
    EXPECT_EQ(back.seconds, 3u);
    EXPECT_EQ(back.microseconds, 7u);

    EXPECT_EQ(V::tim96ToMicroseconds(CComTim96{2, 3}), 2000003u);
    EXPECT_EQ(V::tim96ToNanoseconds(CComTim96{2, 3}), 2000003000u);
    EXPECT_EQ(V::tim48ToNanoseconds(CComTim48{2, 3}), 2000000003u);
    // Nanoseconds are cut, not rounded: 3999 gives 3 microseconds.
    EXPECT_EQ(V::tim48ToMicroseconds(CComTim48{2, 3999}), 2000003u);
    // A negative number is no count: the time stamp becomes 0.
    EXPECT_EQ(f64(-5).toTim96().seconds, 0u);
}

// A failed conversion of a number still changes the value: it takes the target type and the
// nearest bound, as 300 to sint8 gives 127 with an error code. Callers that need the old value
// must keep a copy. A conversion to fileSize or vector also returns the error and still leaves the
// new type behind.
TEST(ComVariantConvert, InPlaceConversionCodes)
{
    struct Row {
        const char* what;
        V value;
        V::E_Type target;
        E_ComErrorCode code;
        V::E_Type typeAfter;
        QString textAfter;
    } rows[] = {
        {"empty takes the type", V(), V::uint16, TOOL_ERROR_VARIANT_NONE, V::uint16, "0.000"},
        {"same type", u8(9), V::uint8, TOOL_ERROR_VARIANT_NONE, V::uint8, "9.000"},
        {"widening", u8(9), V::sint32, TOOL_ERROR_VARIANT_NONE, V::sint32, "9.000"},
        {"above range", u16(300), V::sint8, TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE, V::sint8, "127.000"},
        {"below range", s8(-3), V::uint32, TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE, V::uint32, "0.000"},
        {"float truncates", f64(-2.7), V::sint16, TOOL_ERROR_VARIANT_NONE, V::sint16, "-2.000"},
        {"float32 overflow", f64(1e300), V::float32, TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE, V::float32,
         QString::number(double(FLT_MAX), 'f', 3)},
        {"to fileSize", u32(5), V::fileSize, TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE, V::fileSize, "5.000"},
        {"to vector", u8(5), V::vector, TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE, V::vector, ""},
        {"number to bit", u8(5), V::bit, TOOL_ERROR_VARIANT_NONE, V::bit, "1"},
        {"tim96 to tim48", t96(70000, 5), V::tim48, TOOL_ERROR_VARIANT_NONE, V::tim48,
         "1970-01-01 01:14:24 UTC:5000"},
    };
    // The tim48 row expects UTC text: 70000 seconds wrap to 4464, which is 01:14:24 on the first
    // day, followed by the nanoseconds.
    V::setConvertUtcToLocal(false);
    // The reference is not const because convertTo works on the stored value itself.
    for (Row& row : rows) {
        EXPECT_EQ(row.value.convertTo(row.target), row.code) << row.what;
        EXPECT_EQ(row.value.getType(), row.typeAfter) << row.what;
        EXPECT_EQ(row.value.toText(), row.textAfter) << row.what;
    }
    V::setConvertUtcToLocal(true);

    V vec;
    vec.setVectorText("12");
    // A vector behaves differently from a number on failure: it keeps its type and its bytes.
    EXPECT_EQ(vec.convertTo(V::uint32), TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE);
    EXPECT_EQ(vec.getType(), V::vector);
    EXPECT_EQ(vec.toByteArray(), QByteArray("12"));
}

TEST(ComVariantConvert, ConvertingConstructors)
{
    // The constructors convert as convertTo does but return no code: 300.7 is cut to 300, and for
    // uint8 it silently becomes 255.
    EXPECT_EQ(V(300.7, V::uint16).toUint16(), 300);
    EXPECT_EQ(V(300.7, V::uint8).toUint8(), 255);
    EXPECT_EQ(V(quint32(70000), V::sint32).toSint32(), 70000);
    EXPECT_EQ(V(qint32(-1), V::uint16).toUint16(), 0);
    EXPECT_EQ(V(qint32(-1), V::sint8).getType(), V::sint8);

    // A text is read into the requested type.
    const V twelve(QStringLiteral("12"), V::uint32);
    EXPECT_EQ(twelve.getType(), V::uint32);
    EXPECT_EQ(twelve.toUint32(), 12u);
    EXPECT_FLOAT_EQ(V(QStringLiteral("-1.25"), V::float32).toFloat32(), -1.25f);
    const V text(QStringLiteral("12"), V::vector);
    EXPECT_EQ(text.getType(), V::vector);
    EXPECT_EQ(text.toByteArray(), QByteArray("12"));
    // A text that is no number still gives the requested type, with the value 0. The object itself
    // does not show that reading failed.
    const V refused(QStringLiteral("abc"), V::uint8);
    EXPECT_EQ(refused.getType(), V::uint8);
    EXPECT_EQ(refused.toUint8(), 0);
}

TEST(ComVariantConvert, SetFromDoubleAddAndMultiply)
{
    V v = s8(3);
    // The sum 3.5 is cut back to sint8 3 and reported as success, so adding small fractions to an
    // integer repeatedly has no effect.
    EXPECT_EQ(v.add(0.5), TOOL_ERROR_VARIANT_NONE);
    EXPECT_EQ(v.toSint8(), 3);
    EXPECT_EQ(v.getType(), V::sint8);
    V w = u8(200);
    // 200 * 2 = 400 does not fit uint8. The error comes back, and the value is left at the bound
    // 255 instead of the old 200.
    EXPECT_EQ(w.multiply(2), TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE);
    EXPECT_EQ(w.toUint8(), 255);
    EXPECT_EQ(w.setFromDouble(-1), TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE);
    EXPECT_EQ(w.toUint8(), 0);
    V f = f32(1.5f);
    EXPECT_EQ(f.add(1), TOOL_ERROR_VARIANT_NONE);
    EXPECT_FLOAT_EQ(f.toFloat32(), 2.5f);
}

TEST(ComVariantConvert, Operators)
{
    // The result takes the type of the left operand: 7 / 2 = 3.5 is stored as uint8 3.
    const V q = u8(7) / f64(2);
    EXPECT_EQ(q.getType(), V::uint8);
    EXPECT_EQ(q.toUint8(), 3);
    // Dividing by zero returns the left operand unchanged, with no sign of an error.
    const V byZero = s8(-3) / f32(0.0f);
    EXPECT_EQ(byZero.getType(), V::sint8);
    EXPECT_EQ(byZero.toSint8(), -3);
    EXPECT_EQ((s8(-3) + u8(10)).toSint8(), 7);
    EXPECT_EQ((u8(3) - u8(10)).toUint8(), 0); // clamped
    EXPECT_DOUBLE_EQ((f64(1.5) * s8(-2)).toFloat64(), -3.0);
    V vec;
    vec.setVectorText("x");
    // When either side is a vector there is no arithmetic, and the result keeps the type of the
    // left operand.
    EXPECT_EQ((vec + u8(1)).getType(), V::vector);
    EXPECT_EQ((u8(1) + vec).toUint8(), 1);
}

// Bounds in the wrong order are not applied, and the state says not checkable. With 0 and 0 the
// value is only held to its own type's range, so sint8 -3 passes. Unlike isInRange there is no
// tolerance, so 20.00001 is above 20. Bounds for a tim96 count microseconds: 5 seconds are 5000000
// and exceed 2000000.
TEST(ComVariantConvert, LimitedTo)
{
    struct Row {
        const char* what;
        V value;
        double lower, upper;
        V::E_TypeRangeExceeded state;
        QString text;
    } rows[] = {
        {"above", u8(25), 10, 20, V::e_tre_AboveMax, "20.000"},
        {"below", u8(5), 10, 20, V::e_tre_BelowMin, "10.000"},
        {"inside", u8(15), 10, 20, V::e_tre_InRange, "15.000"},
        {"bounds swapped", u8(25), 20, 10, V::e_tre_NotCheckable, "25.000"},
        {"own range", s8(-3), 0, 0, V::e_tre_InRange, "-3.000"},
        {"no tolerance", f64(20.00001), 10, 20, V::e_tre_AboveMax, "20.000"},
        {"tim96", t96(5, 0), 1000000, 2000000, V::e_tre_AboveMax, ""},
    };
    for (Row& row : rows) {
        V::E_TypeRangeExceeded state = V::e_tre_NotCheckable;
        const V limited = row.value.limitedTo(row.lower, row.upper, &state);
        EXPECT_EQ(state, row.state) << row.what;
        EXPECT_EQ(limited.getType(), row.value.getType()) << row.what;
        // The tim96 row has no expected text; its limited value is checked by its seconds at the
        // end of the test.
        if (!row.text.isEmpty()) {
            EXPECT_EQ(limited.toText(), row.text) << row.what;
        }
    }
    V vec;
    vec.setVectorText("x");
    V::E_TypeRangeExceeded state = V::e_tre_NotCheckable;
    EXPECT_EQ(vec.limitedTo(1, 2, &state).toByteArray(), QByteArray("x"));
    // A vector passes through unchanged and reports in range, whereas the stamped number below
    // reports not checkable.
    EXPECT_EQ(state, V::e_tre_InRange);
    V stamped;
    stamped.setUint16Tim96(CComUint16Tim96{1, CComTim96{1, 1}});
    stamped.limitedTo(1, 2, &state);
    EXPECT_EQ(state, V::e_tre_NotCheckable);
    EXPECT_EQ(t96(5, 0).limitedTo(1000000, 2000000).toTim96().seconds, 2u);
}

} // namespace
