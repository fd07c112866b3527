// CComVariant: the typed value of the PC program.
//
// One value of one device data type: a 256-byte value area and a type code
// whose numbers are the device's data-type codes. Values lie in the area in
// the PC's native order; every byte that the value does not use is zero.
// A value owns no heap memory: copying it never allocates.
//
// Result codes are E_ComErrorCode values: TOOL_ERROR_VARIANT_NONE (9472)
// success, TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE (9473) a conversion not
// allowed or out of the target's range, TOOL_ERROR_VARIANT_INCORRECT_SIZE_INPUT_ARRAY
// (9474) too few bytes, TOOL_ERROR_VARIANT_UNKNOWN_DATA_TYPE (9475) a type
// without that form, TOOL_ERROR_VARIANT_INVALID_TEXT (9476) a text that is
// no number or no valid time.
#pragma once

#include "Source_Com/ComErrorCodes.h"

#include <QByteArray>
#include <QMap>
#include <QMetaType>
#include <QString>

#include <cstdint>
#include <cstring>

// Time stamp: seconds since 1970-01-01 00:00:00 UTC and microseconds.
struct CComTim96 {
    quint64 seconds;
    quint32 microseconds; // 0 .. 999,999
};

// A signed 16-bit value with a time stamp.
struct CComSint16Tim96 {
    qint16 value;
    CComTim96 timeStamp;
};

// An unsigned 16-bit value with a time stamp.
struct CComUint16Tim96 {
    quint16 value;
    CComTim96 timeStamp;
};

// Short time stamp: seconds (wrapping at 65,536) and nanoseconds.
struct CComTim48 {
    quint16 seconds;
    quint32 nanoseconds; // 0 .. 999,999,999
};

// Byte string of up to 248 bytes; a text is one byte per character.
struct CComVector {
    quint8 length;
    quint8 bytes[248];
};

class CComVariant
{
public:
    // Data-type codes (the device's numbering).
    enum E_Type : quint32 {
        none = 0,
        bit = 1,
        sint8 = 2,
        sint16 = 3,
        sint32 = 4,
        uint8 = 5,
        uint16 = 6,
        uint32 = 7,
        float32 = 8,
        float64 = 17,
        fileSize = 64,
        tim96 = 65,
        sint16_Tim96 = 66,
        uint16_Tim96 = 67,
        tim48 = 68,
        struct_ind = 80,
        struct_indShort = 81,
        struct_event = 82,
        struct_paramLog = 83,
        vector = 95
    };

    // Result of a range test.
    enum E_TypeRangeExceeded {
        e_tre_InRange = 0,
        e_tre_BelowMin = 1,
        e_tre_AboveMax = 2,
        e_tre_NotCheckable = 3
    };

    static constexpr int kAreaSize = 256;
    static constexpr int kVectorCapacity = 248;

    // --- construction and plain access ---------------------------------
    // The zero value of the code (any code, listed or not).
    explicit CComVariant(E_Type type = none);
    // A vector of the first 248 bytes of the array.
    explicit CComVariant(const QByteArray& bytes);
    // A float64 value converted to the type (out of range: the nearest bound).
    CComVariant(double value, E_Type type);
    // A uint32 value converted to the type.
    CComVariant(quint32 value, E_Type type);
    // A sint32 value converted to the type.
    CComVariant(qint32 value, E_Type type);
    // The text read into the type as fromString() does in base 10, scale 1;
    // a vector type takes the text as setVectorText() does.
    CComVariant(const QString& text, E_Type type);
    CComVariant(const CComVariant& other) = default;
    CComVariant& operator=(const CComVariant& other) = default;
    virtual ~CComVariant();

    void clear();                 // zero area, type none
    E_Type getType() const { return m_type; }
    bool isValid() const { return m_type != none; }
    // Table size for codes 1..82, the length of a vector, else 0.
    int getSize() const;
    QString typeToString() const; // the name of the own type

    // --- typed setters: each clears the area, stores and sets the type ---
    void setBit(bool value);
    void setSint8(qint8 value);
    void setUint8(quint8 value);
    void setSint16(qint16 value);
    void setUint16(quint16 value);
    void setSint32(qint32 value);
    void setUint32(quint32 value);
    void setFloat32(float value);
    void setFloat64(double value);
    void setFileSize(quint32 value);
    void setTim96(const CComTim96& value);
    void setSint16Tim96(const CComSint16Tim96& value);
    void setUint16Tim96(const CComUint16Tim96& value);
    // First 248 characters; a character above 255 is stored as byte 0.
    void setVectorText(const QString& text);
    void setVectorBytes(const QByteArray& bytes);          // first 248 bytes
    void setVectorBytes(quint8 length, const void* bytes); // min(length, 248)

    // --- getters that do not convert (ok written when given) -------------
    CComVector toVector(bool* ok = nullptr) const;
    CComSint16Tim96 toSint16Tim96(bool* ok = nullptr) const;
    CComUint16Tim96 toUint16Tim96(bool* ok = nullptr) const;
    // The first four bytes, unconverted, when fileSize is an allowed target.
    quint32 toFileSize(bool* ok = nullptr) const;
    // Integers (bit included) as decimal digits, a vector as its bytes,
    // anything else empty.
    QByteArray toByteArray() const;

    // Decodes device bytes (least significant first) from the front of the
    // array into a value of the type; a vector's length byte is removed from
    // the array. The type is set whatever the outcome; on failure the value
    // area stays as it was. 9472, 9474 (too few bytes) or 9475.
    E_ComErrorCode fromByteArray(E_Type type, QByteArray& bytes);

    // --- conversions, range checks, arithmetic --------------------------
    bool canConvertTo(E_Type target) const;
    // The value as a double: numbers themselves, tim96 in microseconds,
    // tim48 in nanoseconds, anything else 0.
    double getNumericValue() const;
    // Tests a number against the type's range with a tolerance of 0.0001;
    // NaN counts as below. clamped receives the nearest bound or the number.
    static E_TypeRangeExceeded isInRange(double value, E_Type type, double* clamped = nullptr);

    // Converting getters: 0 with ok true for an empty value; 0 with ok false
    // when the type cannot convert; out of range: ok false and the nearest
    // bound of the target.
    bool toBit(bool* ok = nullptr) const;
    qint8 toSint8(bool* ok = nullptr) const;
    quint8 toUint8(bool* ok = nullptr) const;
    qint16 toSint16(bool* ok = nullptr) const;
    quint16 toUint16(bool* ok = nullptr) const;
    qint32 toSint32(bool* ok = nullptr) const;
    quint32 toUint32(bool* ok = nullptr) const;
    float toFloat32(bool* ok = nullptr) const;
    double toFloat64(bool* ok = nullptr) const;
    CComTim96 toTim96(bool* ok = nullptr) const;
    CComTim48 toTim48(bool* ok = nullptr) const;

    // Converts in place. 9472 done; 9473 when not allowed (value unchanged),
    // when out of range (the value then holds the nearest bound of the
    // target type) or for a target without conversion (only the type changes).
    E_ComErrorCode convertTo(E_Type target);

    // Stores the double converted to the value's own type; convertTo's code.
    E_ComErrorCode setFromDouble(double value);
    E_ComErrorCode add(double value);
    E_ComErrorCode multiply(double value);

    // A copy limited to [lower, upper] (both 0: the type's own range).
    CComVariant limitedTo(double lower, double upper, E_TypeRangeExceeded* state = nullptr) const;

    static quint64 tim96ToMicroseconds(const CComTim96& value);
    static quint64 tim96ToNanoseconds(const CComTim96& value);
    static quint64 tim48ToNanoseconds(const CComTim48& value);
    static quint64 tim48ToMicroseconds(const CComTim48& value);

    // --- text ------------------------------------------------------------
    // base: 10 (or below 2) decimal, 2/8/16... for integers, 110/116 dotted
    // (u)int32 in base 10/16, its four bytes as in a software version; scale: shown = stored x scale; format: Qt's
    // number format ('f', 'e', 'g'), 'x' for a "0x" prefix, or the time
    // format ('z', 'Z', 'd', 'e', 'a', 't', other: date and time).
    static QString toString(const CComVariant& value, int base = 10, double scale = 1.0,
                            char format = 'f', int precision = 3);
    // toString with base 10, scale 1, 'f', precision 3; ok set true.
    QString toText(bool* ok = nullptr) const;
    // Equal types and equal toText().
    bool operator==(const CComVariant& other) const;
    bool operator!=(const CComVariant& other) const { return !(*this == other); }

    // Reads a text into target as a value of the type (stored = typed x
    // scale). The target carries the type afterwards in every case, with
    // the zero value when the text is refused. 9472; 9473 out of range
    // (target holds the nearest bound) or a dotted base for a type other
    // than uint32; 9475 a type without text form; 9476 no number / no time.
    static E_ComErrorCode fromString(CComVariant& target, E_Type type, const QString& text,
                                     int base = 10, double scale = 1.0);
    // Reads a time text ("yyyy-MM-dd hh:mm:ss" local time, optionally
    // ":zzz" milliseconds, or decimal seconds) into a tim96. 9472, or 9476
    // for a text that is no valid date and time (the value is then tim96 0).
    E_ComErrorCode setTim96FromText(const QString& text);

    // Four parts, most significant byte first, base 10 (3 digits) or 16.
    static QString toDottedText(quint32 value, int base);
    static quint32 fromDottedText(const QString& text, int base);
    // Pattern for an input validator.
    static QString inputRegExpPattern(int base, bool isUnsigned, bool decimalPoint, bool exponent);

    // --- static type functions -------------------------------------------
    static int typeSize(E_Type type);
    static bool isUnsignedType(E_Type type);
    static bool isSignedType(E_Type type);
    static bool isIntegerType(E_Type type);
    static bool isFloatType(E_Type type);
    static bool isNumericType(E_Type type);
    static bool isTim96Type(E_Type type);
    static QString typeToString(E_Type type);          // empty for unknown codes
    static E_Type typeFromString(const QString& name); // case-insensitive, none if unknown
    static E_Type typeFromCode(quint32 code);          // listed code or none
    static const QMap<E_Type, QString>& typeNameMap();

    static E_Type typeBit() { return bit; }
    static E_Type typeSint8() { return sint8; }
    static E_Type typeUint8() { return uint8; }
    static E_Type typeSint16() { return sint16; }
    static E_Type typeUint16() { return uint16; }
    static E_Type typeSint32() { return sint32; }
    static E_Type typeUint32() { return uint32; }
    static E_Type typeFloat32() { return float32; }
    static E_Type typeFloat64() { return float64; }
    static E_Type typeVector() { return vector; }
    static E_Type typeTim96() { return tim96; }
    static E_Type typeSint16Tim96() { return sint16_Tim96; }
    static E_Type typeUint16Tim96() { return uint16_Tim96; }
    static E_Type typeTim48() { return tim48; }

    // Time stamps are shown in local time (true, the default) or in UTC
    // with the suffix " UTC".
    static void setConvertUtcToLocal(bool convert);
    static bool getConvertUtcToLocal();

private:
    template <typename T> T read() const;
    template <typename T> void store(E_Type type, const T& value);
    void clearArea();
    QString vectorAreaText() const;

    alignas(8) quint8 m_area[kAreaSize];
    E_Type m_type;
};

template <typename T> inline T CComVariant::read() const
{
    static_assert(sizeof(T) <= kAreaSize, "value larger than the area");
    T value;
    std::memcpy(&value, m_area, sizeof(T));
    return value;
}

template <typename T> inline void CComVariant::store(E_Type type, const T& value)
{
    static_assert(sizeof(T) <= kAreaSize, "value larger than the area");
    clearArea();
    std::memcpy(m_area, &value, sizeof(T));
    m_type = type;
}

Q_DECLARE_METATYPE(CComVariant)
Q_DECLARE_METATYPE(CComVariant::E_TypeRangeExceeded)

// Arithmetic on numeric values, converted to the left operand's type; any
// other case gives a copy of the left operand (as does a division by zero).
CComVariant operator+(const CComVariant& left, const CComVariant& right);
CComVariant operator-(const CComVariant& left, const CComVariant& right);
CComVariant operator*(const CComVariant& left, const CComVariant& right);
CComVariant operator/(const CComVariant& left, const CComVariant& right);
