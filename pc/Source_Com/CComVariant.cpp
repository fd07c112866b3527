// CComVariant: storage, typed access, decoding of device bytes, type tables.
#include "Source_Com/CComVariant.h"

#include <QMetaType>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

// Stores one typed value in a fixed byte area, decodes device bytes into it and answers questions
// about type codes. The setters pass through store() or the vector functions, which zero the whole
// area before writing, so no bytes of an earlier value remain. Getters interpret the area by the
// type code; fromByteArray checks type and length before it touches the area. A vector keeps its
// length in byte 0 and its data from byte 1. Names and code lookups share one row table, while
// device sizes come from a separate switch, so a new type needs an entry in both.
struct TypeRow {
    CComVariant::E_Type type;
    const char* name;
};

// Every listed code with its name, in ascending code order.
const TypeRow kTypeRows[] = {
    {CComVariant::none, "none"},
    {CComVariant::bit, "bit"},
    {CComVariant::sint8, "sint8"},
    {CComVariant::sint16, "sint16"},
    {CComVariant::sint32, "sint32"},
    {CComVariant::uint8, "uint8"},
    {CComVariant::uint16, "uint16"},
    {CComVariant::uint32, "uint32"},
    {CComVariant::float32, "float32"},
    {CComVariant::float64, "float64"},
    {CComVariant::fileSize, "fileSize"},
    {CComVariant::tim96, "tim96"},
    {CComVariant::sint16_Tim96, "sint16_Tim96"},
    {CComVariant::uint16_Tim96, "uint16_Tim96"},
    {CComVariant::tim48, "tim48"},
    {CComVariant::struct_ind, "struct_ind"},
    {CComVariant::struct_indShort, "struct_indShort"},
    {CComVariant::struct_event, "struct_event"},
    {CComVariant::struct_paramLog, "struct_paramLog"},
    {CComVariant::vector, "vector"},
};

// Byte sizes on the device for codes 1..82; 0 for codes not listed.
int tableSize(quint32 code)
{
    // These are sizes on the device, not sizeof of the PC structs, which may contain padding.
    // tim96 is 8 bytes of seconds plus 4 of microseconds, 12 in all; the 16-bit values with a time
    // stamp add 2, giving 14.
    switch (code) {
    case CComVariant::bit:
    case CComVariant::sint8:
    case CComVariant::uint8:
        return 1;
    case CComVariant::sint16:
    case CComVariant::uint16:
        return 2;
    case CComVariant::sint32:
    case CComVariant::uint32:
    case CComVariant::float32:
    case CComVariant::fileSize:
        return 4;
    case CComVariant::float64:
        return 8;
    case CComVariant::tim96:
        return 12;
    case CComVariant::sint16_Tim96:
    case CComVariant::uint16_Tim96:
        return 14;
    case CComVariant::tim48:
        return 6;
    case CComVariant::struct_ind:
    case CComVariant::struct_event:
        return 24;
    default:
        return 0;
    }
}

// Tests the code range only. A code inside it can still have size 0, which callers must handle.
bool inSizeTable(quint32 code) { return code >= 1 && code <= 82; }

// Builds the number from the last byte down, so the result does not depend on the PC's byte order:
// bytes 34 12 (hex) give 0x12, then 0x1234. The caller must make sure that offset + count lies
// within the array; count may be at most 8. The quint8 cast keeps bytes from 0x80 up from being
// sign-extended.
quint64 readLe(const QByteArray& bytes, int offset, int count)
{
    quint64 value = 0;
    for (int i = count - 1; i >= 0; --i)
        value = (value << 8) | quint8(bytes.at(offset + i));
    return value;
}

// One setting for the whole process; atomic, so that setting and reading it from different threads
// is no data race.
std::atomic<bool> g_convertUtcToLocal{true};

// The int exists only to run the registration during static initialisation; its value has no
// meaning.
const int kMetaTypes = [] {
    qRegisterMetaType<CComVariant>("CComVariant");
    qRegisterMetaType<CComVariant::E_TypeRangeExceeded>("CComVariant::E_TypeRangeExceeded");
    return 0;
}();

} // namespace

CComVariant::CComVariant(E_Type type) : m_type(type) { clearArea(); }

CComVariant::CComVariant(const QByteArray& bytes) : m_type(none)
{
    clearArea();
    setVectorBytes(bytes);
}

CComVariant::~CComVariant() = default;

// Clears all 256 bytes, not just those in use, to keep the rule that unused bytes are zero.
void CComVariant::clearArea() { std::memset(m_area, 0, sizeof(m_area)); }

void CComVariant::clear()
{
    clearArea();
    m_type = none;
}

int CComVariant::getSize() const
{
    if (inSizeTable(m_type))
        return tableSize(m_type);
    // A vector has no fixed size; its stored length byte answers instead.
    if (m_type == vector)
        return m_area[0];
    return 0;
}

QString CComVariant::typeToString() const { return typeToString(m_type); }

// Stored as a quint8 of exactly 0 or 1, the same form that fromByteArray produces for a bit.
void CComVariant::setBit(bool value) { store<quint8>(bit, value ? 1 : 0); }
void CComVariant::setSint8(qint8 value) { store(sint8, value); }
void CComVariant::setUint8(quint8 value) { store(uint8, value); }
void CComVariant::setSint16(qint16 value) { store(sint16, value); }
void CComVariant::setUint16(quint16 value) { store(uint16, value); }
void CComVariant::setSint32(qint32 value) { store(sint32, value); }
void CComVariant::setUint32(quint32 value) { store(uint32, value); }
void CComVariant::setFloat32(float value) { store(float32, value); }
void CComVariant::setFloat64(double value) { store(float64, value); }
void CComVariant::setFileSize(quint32 value) { store(fileSize, value); }
// The records are copied field by field so that their padding stays zero.
void CComVariant::setTim96(const CComTim96& value)
{
    // store() copies the whole struct including padding, so the local copy is zeroed first and
    // then filled by field; copying the caller's struct as a whole could bring in its padding
    // bytes.
    CComTim96 v;
    std::memset(&v, 0, sizeof(v));
    v.seconds = value.seconds;
    v.microseconds = value.microseconds;
    store(tim96, v);
}

void CComVariant::setSint16Tim96(const CComSint16Tim96& value)
{
    CComSint16Tim96 v;
    std::memset(&v, 0, sizeof(v));
    v.value = value.value;
    v.timeStamp.seconds = value.timeStamp.seconds;
    v.timeStamp.microseconds = value.timeStamp.microseconds;
    store(sint16_Tim96, v);
}

void CComVariant::setUint16Tim96(const CComUint16Tim96& value)
{
    CComUint16Tim96 v;
    std::memset(&v, 0, sizeof(v));
    v.value = value.value;
    v.timeStamp.seconds = value.timeStamp.seconds;
    v.timeStamp.microseconds = value.timeStamp.microseconds;
    store(uint16_Tim96, v);
}

void CComVariant::setVectorText(const QString& text)
{
    clearArea();
    m_type = vector;
    // Counts UTF-16 units, so a character outside the basic plane takes two positions, both stored
    // as 0.
    const int length = std::min(text.size(), kVectorCapacity);
    m_area[0] = quint8(length);
    for (int i = 0; i < length; ++i) {
        const ushort code = text.at(i).unicode();
        // The position is kept even when the character does not fit: U+00E9 is stored as 0xE9,
        // U+20AC as 0.
        m_area[1 + i] = code > 255 ? 0 : quint8(code);
    }
}

void CComVariant::setVectorBytes(const QByteArray& bytes)
{
    // Limited before the cast to quint8; 300 bytes would otherwise wrap to a length of 44 instead
    // of 248.
    const int length = std::min(bytes.size(), kVectorCapacity);
    setVectorBytes(quint8(length), bytes.constData());
}

void CComVariant::setVectorBytes(quint8 length, const void* bytes)
{
    // The area is wiped before the copy, so the source must not point into this value's own area.
    // A null source with a non-zero length gives that many zero bytes.
    clearArea();
    m_type = vector;
    const int taken = std::min<int>(length, kVectorCapacity);
    m_area[0] = quint8(taken);
    if (taken > 0 && bytes)
        std::memcpy(m_area + 1, bytes, size_t(taken));
}

CComVector CComVariant::toVector(bool* ok) const
{
    CComVector result;
    std::memset(&result, 0, sizeof(result));
    const bool isVector = m_type == vector;
    // CComVector has the layout of the area's start, length byte first and then 248 data bytes, so
    // one copy is enough.
    if (isVector)
        std::memcpy(&result, m_area, sizeof(result));
    if (ok)
        *ok = isVector;
    return result;
}

CComSint16Tim96 CComVariant::toSint16Tim96(bool* ok) const
{
    CComSint16Tim96 result;
    std::memset(&result, 0, sizeof(result));
    // Only the exact type matches; any other gives an all-zero record, which ok tells apart from a
    // stored zero.
    const bool match = m_type == sint16_Tim96;
    if (match)
        result = read<CComSint16Tim96>();
    if (ok)
        *ok = match;
    return result;
}

CComUint16Tim96 CComVariant::toUint16Tim96(bool* ok) const
{
    CComUint16Tim96 result;
    std::memset(&result, 0, sizeof(result));
    const bool match = m_type == uint16_Tim96;
    if (match)
        result = read<CComUint16Tim96>();
    if (ok)
        *ok = match;
    return result;
}

quint32 CComVariant::toFileSize(bool* ok) const
{
    const bool allowed = canConvertTo(fileSize);
    if (ok)
        *ok = allowed;
    return allowed ? read<quint32>() : 0;
}

QByteArray CComVariant::toByteArray() const
{
    // Numbers become ASCII digits, so a uint8 of 200 gives the three bytes "200". Vector bytes are
    // copied by length and may contain zeros.
    switch (m_type) {
    case bit:
    case uint8:
        return QByteArray::number(uint(read<quint8>()));
    case sint8:
        return QByteArray::number(int(read<qint8>()));
    case sint16:
        return QByteArray::number(int(read<qint16>()));
    case uint16:
        return QByteArray::number(uint(read<quint16>()));
    case sint32:
        return QByteArray::number(read<qint32>());
    case uint32:
        return QByteArray::number(read<quint32>());
    case vector:
        return QByteArray(reinterpret_cast<const char*>(m_area + 1), m_area[0]);
    default:
        return QByteArray();
    }
}

E_ComErrorCode CComVariant::fromByteArray(E_Type type, QByteArray& bytes)
{
    // Set before any check, so after a failure the old bytes stand under the new type; callers
    // must test the code before using the value. For fixed-size types the array is not shortened,
    // and a caller reading several values has to remove the bytes itself.
    m_type = type;
    int required = 0;
    if (inSizeTable(type)) {
        required = tableSize(type);
        // Inside the code range but without a size, for example code 9.
        if (required == 0)
            return TOOL_ERROR_VARIANT_UNKNOWN_DATA_TYPE;
    } else if (type == vector) {
        // The length byte itself is missing.
        if (bytes.isEmpty())
            return TOOL_ERROR_VARIANT_INCORRECT_SIZE_INPUT_ARRAY;
        required = qint8(bytes.at(0));
        bytes.remove(0, 1);
    } else {
        return TOOL_ERROR_VARIANT_UNKNOWN_DATA_TYPE;
    }
    // Comes before the type switch, so a short array leaves the area untouched. A fileSize with
    // only 3 bytes therefore reports the size error, and with 4 the unknown type.
    if (bytes.size() < required)
        return TOOL_ERROR_VARIANT_INCORRECT_SIZE_INPUT_ARRAY;

    switch (type) {
    case bit:
        clearArea();
        // Any non-zero byte counts as set, so 0x80 is stored as 1.
        m_area[0] = bytes.at(0) != 0 ? 1 : 0;
        break;
    case sint8:
    case uint8:
        clearArea();
        m_area[0] = quint8(bytes.at(0));
        break;
    case sint16:
    case uint16: {
        // Signed and unsigned share the bit pattern: bytes FE FF give 0xFFFE, which a sint16 later
        // reads as -2.
        const quint16 v = quint16(readLe(bytes, 0, 2));
        store(type, v);
        break;
    }
    case sint32:
    case uint32:
    case float32: {
        // A float32 is carried as its bit pattern, not converted: bytes 00 00 80 3F give
        // 0x3F800000, which reads back as 1.0.
        const quint32 v = quint32(readLe(bytes, 0, 4));
        store(type, v);
        break;
    }
    case float64: {
        const quint64 v = readLe(bytes, 0, 8);
        store(type, v);
        break;
    }
    case tim96: {
        CComTim96 v;
        std::memset(&v, 0, sizeof(v));
        v.seconds = readLe(bytes, 0, 8);
        v.microseconds = quint32(readLe(bytes, 8, 4));
        store(type, v);
        break;
    }
    case vector:
        setVectorBytes(bytes);
        break;
    default:
        // fileSize, the time-stamped 16-bit values, tim48 and the records
        // have no decoding here.
        return TOOL_ERROR_VARIANT_UNKNOWN_DATA_TYPE;
    }
    return TOOL_ERROR_VARIANT_NONE;
}

// Gives 0 for vector, whose length belongs to the single value; use getSize() there.
int CComVariant::typeSize(E_Type type) { return inSizeTable(type) ? tableSize(type) : 0; }

bool CComVariant::isUnsignedType(E_Type type)
{
    // bit counts as unsigned and so also as integer and numeric; fileSize does not, although it is
    // stored as a quint32.
    return type == bit || type == uint8 || type == uint16 || type == uint32;
}

bool CComVariant::isSignedType(E_Type type) { return type == sint8 || type == sint16 || type == sint32; }

bool CComVariant::isIntegerType(E_Type type) { return isUnsignedType(type) || isSignedType(type); }

bool CComVariant::isFloatType(E_Type type) { return type == float32 || type == float64; }

bool CComVariant::isNumericType(E_Type type) { return isIntegerType(type) || isFloatType(type); }

bool CComVariant::isTim96Type(E_Type type)
{
    // tim48 is left out, as its record has a different layout.
    return type == tim96 || type == sint16_Tim96 || type == uint16_Tim96;
}

const QMap<CComVariant::E_Type, QString>& CComVariant::typeNameMap()
{
    // Built once on the first call, with initialisation that is thread-safe in C++11 and later;
    // callers share this one constant map.
    static const QMap<E_Type, QString> map = [] {
        QMap<E_Type, QString> m;
        for (const TypeRow& row : kTypeRows)
            m.insert(row.type, QString::fromLatin1(row.name));
        return m;
    }();
    return map;
}

QString CComVariant::typeToString(E_Type type) { return typeNameMap().value(type); }

CComVariant::E_Type CComVariant::typeFromString(const QString& name)
{
    if (name.isEmpty())
        return none;
    for (const TypeRow& row : kTypeRows) {
        if (name.compare(QLatin1String(row.name), Qt::CaseInsensitive) == 0)
            return row.type;
    }
    // The name "none" and an unknown name give the same result, so callers cannot tell them apart.
    return none;
}

CComVariant::E_Type CComVariant::typeFromCode(quint32 code)
{
    // Turns a raw number into a type only if it is listed: 17 gives float64, 9 gives none.
    for (const TypeRow& row : kTypeRows) {
        if (row.type == code)
            return row.type;
    }
    return none;
}

void CComVariant::setConvertUtcToLocal(bool convert) { g_convertUtcToLocal.store(convert); }

bool CComVariant::getConvertUtcToLocal() { return g_convertUtcToLocal.load(); }
