// CComVariant: conversions between types, range checks, arithmetic, time counts.
#include "Source_Com/CComVariant.h"

#include <cfloat>
#include <cmath>
#include <cstring>
#include <limits>

namespace {

// Slack allowed beyond either end of a range, so that small errors of double arithmetic do not
// count as overflow: 255.00000001 for a uint8 is still in range and becomes 255.
constexpr double kTolerance = 0.0001;

// Both limits belong to the range. A double holds each 32-bit limit exactly, so comparing against
// them loses nothing.
struct Range {
    double lower;
    double upper;
};

// Returns false for types without number limits, such as the time types, and then leaves *range
// unset; the caller must check the result before reading it.
bool rangeOf(CComVariant::E_Type type, Range* range)
{
    switch (type) {
    case CComVariant::sint8:
        *range = {-128.0, 127.0};
        return true;
    case CComVariant::sint16:
        *range = {-32768.0, 32767.0};
        return true;
    case CComVariant::sint32:
        *range = {-2147483648.0, 2147483647.0};
        return true;
    // bit shares the limits of uint8, so a number such as 5 is in range for a bit and is not
    // clamped to 1.
    case CComVariant::bit:
    case CComVariant::uint8:
        *range = {0.0, 255.0};
        return true;
    case CComVariant::uint16:
        *range = {0.0, 65535.0};
        return true;
    case CComVariant::uint32:
        *range = {0.0, 4294967295.0};
        return true;
    case CComVariant::float32:
        *range = {-double(FLT_MAX), double(FLT_MAX)};
        return true;
    case CComVariant::float64:
        *range = {-DBL_MAX, DBL_MAX};
        return true;
    default:
        return false;
    }
}

// A count from a double, truncated toward zero: NaN and negatives give 0,
// numbers beyond 64 bits the largest count.
quint64 toCount(double number)
{
    if (!(number > 0.0))
        return 0;
    // The limit is 2^64, which a double holds exactly, unlike the largest quint64. Casting a
    // double of this size or more would be undefined, hence the test before the cast.
    if (number >= 18446744073709551616.0)
        return std::numeric_limits<quint64>::max();
    return quint64(number);
}

// Splits a count of microseconds into whole seconds and the rest: 2500000 gives 2 seconds and
// 500000 microseconds.
CComTim96 tim96FromMicroseconds(quint64 count)
{
    CComTim96 t;
    // Clears padding bytes as well as members, so the whole struct has defined content when its
    // bytes are stored.
    std::memset(&t, 0, sizeof(t));
    t.seconds = count / 1000000u;
    t.microseconds = quint32(count % 1000000u);
    return t;
}

CComTim48 tim48FromNanoseconds(quint64 count)
{
    CComTim48 t;
    std::memset(&t, 0, sizeof(t));
    // The seconds field has 16 bits, so the seconds wrap at 65536, a little over 18 hours: a count
    // of 65537 seconds is kept as 1.
    t.seconds = quint16((count / 1000000000u) % 65536u);
    t.nanoseconds = quint32(count % 1000000000u);
    return t;
}

} // namespace

// Tells whether a conversion is allowed by type alone; the value may still be out of range, which
// the getters report through ok.
bool CComVariant::canConvertTo(E_Type target) const
{
    if (target == m_type)
        return true;
    // A numeric source is accepted for every target, even those convertTo has no case for; these
    // end in its default branch with an error code.
    if (isNumericType(m_type))
        return true;
    switch (m_type) {
    case tim96:
        return target == tim48 || target == float64;
    case sint16_Tim96:
    case uint16_Tim96:
        return target == tim96;
    case tim48:
        return target == tim96 || target == float64;
    default:
        return false;
    }
}

// The common number behind conversions and arithmetic. Types without a single number, such as a
// vector or a value paired with a time stamp, give 0.0.
double CComVariant::getNumericValue() const
{
    switch (m_type) {
    case bit:
    case uint8:
        return read<quint8>();
    case sint8:
        return read<qint8>();
    case sint16:
        return read<qint16>();
    case uint16:
        return read<quint16>();
    case sint32:
        return read<qint32>();
    case uint32:
        return read<quint32>();
    case float32:
        return double(read<float>());
    case float64:
        return read<double>();
    // The two time types count in different units: one second is 1000000 as tim96 but 1000000000
    // as tim48. Limits or summands for them must use the matching unit.
    case tim96:
        return double(tim96ToMicroseconds(read<CComTim96>()));
    case tim48:
        return double(tim48ToNanoseconds(read<CComTim48>()));
    default:
        return 0.0;
    }
}

// Classifies value against the limits of type and, if clamped is given, writes the nearest value
// the type can hold. For types without limits value is passed on unchanged.
CComVariant::E_TypeRangeExceeded CComVariant::isInRange(double value, E_Type type, double* clamped)
{
    E_TypeRangeExceeded state = e_tre_NotCheckable;
    double result = value;
    Range range;
    if (rangeOf(type, &range)) {
        // NaN fails every comparison and would otherwise pass as in range, so it is tested by name
        // and mapped to the lower limit. For uint8, -0.5 is below the minimum, while -0.00005 is
        // within the tolerance and becomes 0.
        if (std::isnan(value) || value <= range.lower - kTolerance) {
            state = e_tre_BelowMin;
            result = range.lower;
        } else if (value >= range.upper + kTolerance) {
            state = e_tre_AboveMax;
            result = range.upper;
        } else {
            state = e_tre_InRange;
        }
        // Inside the tolerance the number itself may lie a little outside.
        if (state == e_tre_InRange && result < range.lower)
            result = range.lower;
        if (state == e_tre_InRange && result > range.upper)
            result = range.upper;
    } else if (isTim96Type(type)) {
        // Time stamps have no limits here: any number counts as in range and stays as it is.
        state = e_tre_InRange;
    }
    if (clamped)
        *clamped = result;
    return state;
}

namespace {
// Shared rule of the numeric converting getters.
template <typename T>
T convertNumber(const CComVariant& v, CComVariant::E_Type target, bool* ok)
{
    bool good = true;
    T result = T(0);
    // An empty variant reads as 0 and counts as a success, without asking canConvertTo.
    if (v.getType() != CComVariant::none) {
        good = v.canConvertTo(target);
        if (good) {
            // Out of range still yields a usable result, the nearest limit, but with ok false: 300
            // as uint8 gives 255. Within the range the cast drops the fraction, so 3.9 gives 3.
            double clamped = 0.0;
            if (CComVariant::isInRange(v.getNumericValue(), target, &clamped) != CComVariant::e_tre_InRange)
                good = false;
            // clamped lies within the target's range: the cast is defined.
            result = static_cast<T>(clamped);
        }
    }
    if (ok)
        *ok = good;
    return result;
}
} // namespace

bool CComVariant::toBit(bool* ok) const
{
    bool good = true;
    bool result = false;
    if (m_type != none) {
        good = canConvertTo(bit);
        if (good)
            result = read<double>() != 0.0;
    }
    if (ok)
        *ok = good;
    return result;
}

qint8 CComVariant::toSint8(bool* ok) const { return convertNumber<qint8>(*this, sint8, ok); }
quint8 CComVariant::toUint8(bool* ok) const { return convertNumber<quint8>(*this, uint8, ok); }
qint16 CComVariant::toSint16(bool* ok) const { return convertNumber<qint16>(*this, sint16, ok); }
quint16 CComVariant::toUint16(bool* ok) const { return convertNumber<quint16>(*this, uint16, ok); }
qint32 CComVariant::toSint32(bool* ok) const { return convertNumber<qint32>(*this, sint32, ok); }
quint32 CComVariant::toUint32(bool* ok) const { return convertNumber<quint32>(*this, uint32, ok); }
float CComVariant::toFloat32(bool* ok) const { return convertNumber<float>(*this, float32, ok); }
double CComVariant::toFloat64(bool* ok) const { return convertNumber<double>(*this, float64, ok); }

// Returns a zeroed stamp with ok false if the type cannot be converted. For the paired types the
// stamp is taken out and the value beside it is dropped.
CComTim96 CComVariant::toTim96(bool* ok) const
{
    const bool good = canConvertTo(tim96);
    CComTim96 result;
    std::memset(&result, 0, sizeof(result));
    if (good) {
        if (m_type == tim96) {
            result = read<CComTim96>();
        } else if (m_type == sint16_Tim96) {
            result = read<CComSint16Tim96>().timeStamp;
        } else if (m_type == uint16_Tim96) {
            result = read<CComUint16Tim96>().timeStamp;
        } else if (m_type == tim48) {
            // The integer division drops what is below a microsecond: 1 second and 1500
            // nanoseconds become 1 second and 1 microsecond.
            result = tim96FromMicroseconds(tim48ToNanoseconds(read<CComTim48>()) / 1000u);
        } else {
            // A plain number is taken as microseconds: 5000000 gives 5 seconds. Negative numbers
            // give the zero stamp, with ok still true.
            result = tim96FromMicroseconds(toCount(getNumericValue()));
        }
    }
    if (ok)
        *ok = good;
    return result;
}

// Works like toTim96, but a plain number is taken as nanoseconds, and seconds from a tim96 are
// kept modulo 65536.
CComTim48 CComVariant::toTim48(bool* ok) const
{
    const bool good = canConvertTo(tim48);
    CComTim48 result;
    std::memset(&result, 0, sizeof(result));
    if (good) {
        if (m_type == tim48)
            result = read<CComTim48>();
        else if (m_type == tim96)
            result = tim48FromNanoseconds(tim96ToNanoseconds(read<CComTim96>()));
        else
            result = tim48FromNanoseconds(toCount(getNumericValue()));
    }
    if (ok)
        *ok = good;
    return result;
}

// Changes type and value in place. The getter called for the target delivers the value and the
// verdict, the setter then stores both value and new type.
E_ComErrorCode CComVariant::convertTo(E_Type target)
{
    // An empty variant has no value to convert: it takes the new type with a zero area and reports
    // success.
    if (m_type == none) {
        clearArea();
        m_type = target;
        return TOOL_ERROR_VARIANT_NONE;
    }
    if (m_type == target)
        return TOOL_ERROR_VARIANT_NONE;
    if (!canConvertTo(target))
        return TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE;

    // Each getter must finish before the setter overwrites the area it reads from; as the setter's
    // argument it does.
    bool ok = false;
    switch (target) {
    case bit:
        setBit(toBit(&ok));
        break;
    case sint8:
        setSint8(toSint8(&ok));
        break;
    case uint8:
        setUint8(toUint8(&ok));
        break;
    case sint16:
        setSint16(toSint16(&ok));
        break;
    case uint16:
        setUint16(toUint16(&ok));
        break;
    case sint32:
        setSint32(toSint32(&ok));
        break;
    case uint32:
        setUint32(toUint32(&ok));
        break;
    case float32:
        setFloat32(toFloat32(&ok));
        break;
    case float64:
        setFloat64(toFloat64(&ok));
        break;
    case tim96:
        setTim96(toTim96(&ok));
        break;
    case tim48: {
        const CComTim48 t = toTim48(&ok);
        store(tim48, t);
        break;
    }
    case vector: {
        const CComVector v = toVector(&ok);
        setVectorBytes(v.length, v.bytes);
        break;
    }
    default:
        // No conversion into this type: only the type changes. The empty
        // type keeps its zero area.
        m_type = target;
        if (target == none)
            clearArea();
        return TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE;
    }
    // On a failed range check the variant has already changed: an sint32 of 300 converted to uint8
    // is now a uint8 of 255, and the code tells of the loss.
    return ok ? TOOL_ERROR_VARIANT_NONE : TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE;
}

// The value is stored in its own type first and then converted. The error code is dropped, so an
// out-of-range value ends silently at the nearest limit.
CComVariant::CComVariant(double value, E_Type type) : m_type(none)
{
    setFloat64(value);
    convertTo(type);
}

CComVariant::CComVariant(quint32 value, E_Type type) : m_type(none)
{
    setUint32(value);
    convertTo(type);
}

CComVariant::CComVariant(qint32 value, E_Type type) : m_type(none)
{
    setSint32(value);
    convertTo(type);
}

// Text that cannot be read leaves the requested type with its zero value; the error code is not
// passed on.
CComVariant::CComVariant(const QString& text, E_Type type) : m_type(none)
{
    clearArea();
    if (type == vector)
        setVectorText(text);
    else
        fromString(*this, type, text, 10, 1.0);
}

// Setting the double overwrites the type, so the former one is remembered and restored by the
// conversion, which also applies its range.
E_ComErrorCode CComVariant::setFromDouble(double value)
{
    const E_Type former = m_type;
    setFloat64(value);
    return convertTo(former);
}

// An sint8 of 100 plus 50 gives 150, is stored as 127 and returns the cast error. For a tim96 the
// summand counts microseconds.
E_ComErrorCode CComVariant::add(double value) { return setFromDouble(getNumericValue() + value); }

// The product is cut toward zero for integer types: a uint8 of 5 times 0.5 is stored as 2.
E_ComErrorCode CComVariant::multiply(double value) { return setFromDouble(getNumericValue() * value); }

// Leaves this object alone and returns a limited copy of the same type; state, if given, tells
// which limit was applied.
CComVariant CComVariant::limitedTo(double lower, double upper, E_TypeRangeExceeded* state) const
{
    CComVariant copy(*this);
    E_TypeRangeExceeded result = e_tre_InRange;
    // Values that are neither numbers nor time stamps cannot be limited; they come back unchanged
    // and count as in range.
    if (!isNumericType(m_type) && !isTim96Type(m_type)) {
        if (state)
            *state = result;
        return copy;
    }
    bool ok = false;
    const double number = toFloat64(&ok);
    // Here the value has no usable double, as with a stamp paired with a value, so the copy stays
    // unchanged.
    if (!ok) {
        if (state)
            *state = e_tre_NotCheckable;
        return copy;
    }
    double clamped = number;
    // Two zeros mean that no limits were given, and the type's own range is used. Any other pair
    // needs upper above lower: 5 and 5 is not checkable.
    if (lower == 0.0 && upper == 0.0) {
        result = isInRange(number, m_type, &clamped);
    } else if (!(upper > lower)) {
        if (state)
            *state = e_tre_NotCheckable;
        return copy;
    } else if (number > upper) {
        clamped = upper;
        result = e_tre_AboveMax;
    } else if (number < lower) {
        clamped = lower;
        result = e_tre_BelowMin;
    }
    // The limited number passes through a double and back to the original type, so a fractional
    // limit is cut for integers: 10 limited to at most 5.5 becomes 5.
    copy.setFloat64(clamped);
    copy.convertTo(m_type);
    if (state)
        *state = result;
    return copy;
}

quint64 CComVariant::tim96ToMicroseconds(const CComTim96& value)
{
    return value.seconds * 1000000u + value.microseconds;
}

quint64 CComVariant::tim96ToNanoseconds(const CComTim96& value) { return tim96ToMicroseconds(value) * 1000u; }

quint64 CComVariant::tim48ToNanoseconds(const CComTim48& value)
{
    // Widened to 64 bits before multiplying; 5 seconds in nanoseconds already exceed 32 bits.
    return quint64(value.seconds) * 1000000000u + value.nanoseconds;
}

quint64 CComVariant::tim48ToMicroseconds(const CComTim48& value) { return tim48ToNanoseconds(value) / 1000u; }

namespace {
enum class Op { Add, Sub, Mul, Div };

// Computes in double and gives the result the type of the left operand, clamped to its range. If
// either side is not numeric, left is returned unchanged.
CComVariant arithmetic(const CComVariant& left, const CComVariant& right, Op op)
{
    if (!CComVariant::isNumericType(left.getType()) || !CComVariant::isNumericType(right.getType()))
        return left;
    const double a = left.toFloat64();
    const double b = right.toFloat64();
    switch (op) {
    case Op::Add:
        return CComVariant(a + b, left.getType());
    case Op::Sub:
        return CComVariant(a - b, left.getType());
    case Op::Mul:
        return CComVariant(a * b, left.getType());
    case Op::Div:
        // A divisor that toBit reports as false gives back left unchanged. Otherwise the quotient
        // is cut for integer types: 7 / 2 as sint32 gives 3.
        if (!right.toBit())
            return left;
        return CComVariant(a / b, left.getType());
    }
    return left;
}
} // namespace

CComVariant operator+(const CComVariant& left, const CComVariant& right) { return arithmetic(left, right, Op::Add); }
CComVariant operator-(const CComVariant& left, const CComVariant& right) { return arithmetic(left, right, Op::Sub); }
CComVariant operator*(const CComVariant& left, const CComVariant& right) { return arithmetic(left, right, Op::Mul); }
CComVariant operator/(const CComVariant& left, const CComVariant& right) { return arithmetic(left, right, Op::Div); }
