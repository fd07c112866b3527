// Typed value: storage, typed access, decoding of device bytes, type tables.
#include "Source_Com/CComVariant.h"

#include <QVariant>

#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

using V = CComVariant;

// Taking int values lets the rows write bytes above 0x7F as plain hex; the cast brings them down
// to char.
QByteArray bytes(std::initializer_list<int> list)
{
    QByteArray b;
    for (int x : list)
        b.append(char(x));
    return b;
}

// True when every byte of the value area from `used` on is zero. The area
// follows the pointer of the virtual destructor.
bool areaIsZeroBeyond(const CComVariant& v, int used)
{
    // The check reads raw memory, so it depends on this layout: one pointer, the value area, then
    // eight more bytes. A change in the size of the class stops the build here, before the offset
    // below could point at the wrong bytes.
    static_assert(sizeof(CComVariant) == sizeof(void*) + CComVariant::kAreaSize + 8, "layout");
    const unsigned char* area = reinterpret_cast<const unsigned char*>(&v) + sizeof(void*);
    for (int i = used; i < CComVariant::kAreaSize; ++i) {
        if (area[i] != 0)
            return false;
    }
    return true;
}

// One decoding case. The text is compared only when the code reports success, so the failing rows
// leave it empty. The name becomes part of the test name, which must be unique and made of letters
// and digits.
struct DecodeRow {
    const char* name;
    V::E_Type type;
    QByteArray input;
    E_ComErrorCode code;
    QString text; // toText() of the decoded value
};

class DecodeTable : public ::testing::TestWithParam<DecodeRow> {};

TEST_P(DecodeTable, DecodesLowByteFirst)
{
    const DecodeRow& row = GetParam();
    V v;
    // Decoding takes the array by reference and may shorten it, as it does for vectors, so it
    // works on a copy of the constant row.
    QByteArray in = row.input;
    EXPECT_EQ(v.fromByteArray(row.type, in), row.code);
    // Checked for failing rows as well: the requested type is taken over even when decoding is
    // refused.
    EXPECT_EQ(v.getType(), row.type);
    if (row.code == TOOL_ERROR_VARIANT_NONE) {
        EXPECT_EQ(v.toText(), row.text);
    }
}

// The cast allows codes without an enumerator, such as 9, 23 or 200, to reach the class.
CComVariant::E_Type typeCode(int code) { return static_cast<V::E_Type>(code); }

// The low byte comes first: 0x34, 0x12 is 0x1234, which is 4660. Extra bytes are ignored, as the
// third byte of that row shows, but too few are refused with the size error. Types such as tim48
// and fileSize report an unknown type even with enough bytes, so they cannot be decoded from
// device data.
INSTANTIATE_TEST_SUITE_P(
    PerType, DecodeTable,
    ::testing::Values(
        DecodeRow{"bit", V::bit, bytes({0x02}), TOOL_ERROR_VARIANT_NONE, "1"},
        DecodeRow{"bitZero", V::bit, bytes({0x00}), TOOL_ERROR_VARIANT_NONE, "0"},
        DecodeRow{"sint8", V::sint8, bytes({0xFE}), TOOL_ERROR_VARIANT_NONE, "-2.000"},
        DecodeRow{"uint8", V::uint8, bytes({0xFE}), TOOL_ERROR_VARIANT_NONE, "254.000"},
        DecodeRow{"sint16", V::sint16, bytes({0x34, 0x12, 0xFF}), TOOL_ERROR_VARIANT_NONE, "4660.000"},
        DecodeRow{"sint16Negative", V::sint16, bytes({0xFE, 0xFF}), TOOL_ERROR_VARIANT_NONE, "-2.000"},
        DecodeRow{"uint16", V::uint16, bytes({0xFE, 0xFF}), TOOL_ERROR_VARIANT_NONE, "65534.000"},
        DecodeRow{"sint32", V::sint32, bytes({0xFF, 0xFF, 0xFF, 0x80}), TOOL_ERROR_VARIANT_NONE, "-2130706433.000"},
        DecodeRow{"uint32", V::uint32, bytes({0x78, 0x56, 0x34, 0x12}), TOOL_ERROR_VARIANT_NONE, "305419896.000"},
        DecodeRow{"float32", V::float32, bytes({0x00, 0x00, 0xC0, 0x3F}), TOOL_ERROR_VARIANT_NONE, "1.500"},
        DecodeRow{"float64", V::float64, bytes({0, 0, 0, 0, 0, 0, 0x04, 0xC0}), TOOL_ERROR_VARIANT_NONE, "-2.500"},
        DecodeRow{"sint16Short", V::sint16, bytes({0x34}), TOOL_ERROR_VARIANT_INCORRECT_SIZE_INPUT_ARRAY, ""},
        DecodeRow{"uint32Short", V::uint32, bytes({1, 2, 3}), TOOL_ERROR_VARIANT_INCORRECT_SIZE_INPUT_ARRAY, ""},
        DecodeRow{"float64Short", V::float64, bytes({1, 2, 3, 4, 5, 6, 7}), TOOL_ERROR_VARIANT_INCORRECT_SIZE_INPUT_ARRAY, ""},
        DecodeRow{"tim96Short", V::tim96, QByteArray(11, 0), TOOL_ERROR_VARIANT_INCORRECT_SIZE_INPUT_ARRAY, ""},
        DecodeRow{"tim48", V::tim48, QByteArray(6, 1), TOOL_ERROR_VARIANT_UNKNOWN_DATA_TYPE, ""},
        DecodeRow{"fileSize", V::fileSize, QByteArray(4, 1), TOOL_ERROR_VARIANT_UNKNOWN_DATA_TYPE, ""},
        DecodeRow{"sint16Tim96", V::sint16_Tim96, QByteArray(14, 1), TOOL_ERROR_VARIANT_UNKNOWN_DATA_TYPE, ""},
        DecodeRow{"structInd", V::struct_ind, QByteArray(24, 1), TOOL_ERROR_VARIANT_UNKNOWN_DATA_TYPE, ""},
        DecodeRow{"structIndShort", V::struct_indShort, QByteArray(4, 1), TOOL_ERROR_VARIANT_UNKNOWN_DATA_TYPE, ""},
        DecodeRow{"structParamLog", V::struct_paramLog, QByteArray(4, 1), TOOL_ERROR_VARIANT_UNKNOWN_DATA_TYPE, ""},
        DecodeRow{"code9", typeCode(9), QByteArray(4, 1), TOOL_ERROR_VARIANT_UNKNOWN_DATA_TYPE, ""},
        DecodeRow{"code200", typeCode(200), QByteArray(4, 1), TOOL_ERROR_VARIANT_UNKNOWN_DATA_TYPE, ""}),
    [](const ::testing::TestParamInfo<DecodeRow>& info) { return std::string(info.param.name); });

TEST(ComVariantDecode, FailedDecodingKeepsTheAreaButTakesTheType)
{
    V v;
    // Leaves a known pattern in the first two bytes. After the refused decoding the value has type
    // uint32 and reads 0xBEEF, the old bytes under the new type. A caller must therefore look at
    // the returned code before using the value.
    v.setUint16(0xBEEF);
    QByteArray in = bytes({0x01});
    EXPECT_EQ(v.fromByteArray(V::uint32, in), TOOL_ERROR_VARIANT_INCORRECT_SIZE_INPUT_ARRAY);
    EXPECT_EQ(v.getType(), V::uint32);
    EXPECT_EQ(v.toUint32(), 0xBEEFu);

    in = QByteArray(6, 7);
    EXPECT_EQ(v.fromByteArray(V::tim48, in), TOOL_ERROR_VARIANT_UNKNOWN_DATA_TYPE);
    EXPECT_EQ(v.getType(), V::tim48);
}

TEST(ComVariantDecode, Tim96TakesSecondsFromEightBytesAndMicrosecondsFromFour)
{
    // The first eight bytes form the seconds, low byte first. The last four are 0x000F423F, which
    // is 999999 microseconds.
    QByteArray in = bytes({0x01, 0x02, 0x03, 0x04, 0x05, 0x06, 0x07, 0x08, 0x3F, 0x42, 0x0F, 0x00});
    V v;
    ASSERT_EQ(v.fromByteArray(V::tim96, in), TOOL_ERROR_VARIANT_NONE);
    const CComTim96 t = v.toTim96();
    EXPECT_EQ(t.seconds, 0x0807060504030201ull);
    EXPECT_EQ(t.microseconds, 999999u);
    EXPECT_EQ(in.size(), 12); // nothing consumed
}

// The first byte is a length. It is taken out of the caller's array, even when decoding then
// fails, and it is not stored. The length serves as a check and does not limit the data: with
// length 3 and four bytes following, all four are kept. A length of 5 with one byte following is
// refused.
TEST(ComVariantDecode, VectorTakesTheLengthByteAndEveryRemainingByte)
{
    struct Row {
        QByteArray input;
        E_ComErrorCode code;
        QByteArray stored;
        int leftInCaller;
    } rows[] = {
        {bytes({3, 'a', 'b', 'c', 'd'}), TOOL_ERROR_VARIANT_NONE, "abcd", 4},
        {bytes({5, 'a'}), TOOL_ERROR_VARIANT_INCORRECT_SIZE_INPUT_ARRAY, "", 1},
        {QByteArray(), TOOL_ERROR_VARIANT_INCORRECT_SIZE_INPUT_ARRAY, "", 0},
        {bytes({200, 'a'}), TOOL_ERROR_VARIANT_NONE, "a", 1},
        {bytes({0}), TOOL_ERROR_VARIANT_NONE, "", 0},
    };
    for (Row& row : rows) {
        V v;
        QByteArray in = row.input;
        EXPECT_EQ(v.fromByteArray(V::vector, in), row.code) << row.input.toHex().constData();
        EXPECT_EQ(in.size(), row.leftInCaller);
        EXPECT_EQ(v.getType(), V::vector);
        if (row.code == TOOL_ERROR_VARIANT_NONE) {
            EXPECT_EQ(v.toByteArray(), row.stored);
            EXPECT_EQ(v.getSize(), row.stored.size());
        }
    }
    // At most 248 bytes are taken.
    QByteArray big = QByteArray(1, char(100)) + QByteArray(300, 'x');
    // The array holds 301 bytes: 300 remain after the length byte, and 248 of them are stored.
    V v;
    EXPECT_EQ(v.fromByteArray(V::vector, big), TOOL_ERROR_VARIANT_NONE);
    EXPECT_EQ(v.getSize(), 248);
}

TEST(ComVariantStorage, ZeroValuesOfEveryCode)
{
    V empty;
    EXPECT_FALSE(empty.isValid());
    EXPECT_EQ(empty.getType(), V::none);
    EXPECT_EQ(empty.getSize(), 0);

    V vec(V::vector);
    EXPECT_EQ(vec.getType(), V::vector);
    EXPECT_EQ(vec.getSize(), 0);
    EXPECT_EQ(vec.toByteArray(), QByteArray());

    // Code 23 is in no table, yet the constructor keeps it as the type, with size 0 and a zeroed
    // area. typeFromCode would map the same code to none.
    V odd(typeCode(23));
    EXPECT_EQ(odd.getType(), typeCode(23));
    EXPECT_EQ(odd.getSize(), 0);
    EXPECT_TRUE(areaIsZeroBeyond(odd, 0));

    V stamp(V::tim96);
    // 12 is the size in device data, eight bytes of seconds and four of microseconds. In memory
    // the structure takes 16 bytes with its padding.
    EXPECT_EQ(stamp.getSize(), 12);
    EXPECT_EQ(stamp.toTim96().seconds, 0u);
}

TEST(ComVariantStorage, SettersClearTheWholeArea)
{
    V v;
    // Fills the area with 0xFF so that any byte a later setter leaves behind is visible. toBit
    // reads eight bytes whatever the type, so leftovers would change its answer.
    v.setVectorBytes(QByteArray(248, char(0xFF)));
    v.setUint8(7);
    EXPECT_TRUE(areaIsZeroBeyond(v, 1));
    EXPECT_EQ(v.toUint8(), 7);
    v.setTim96(CComTim96{5, 6});
    // The bound is 16 and not 12, because the padding of the stored structure belongs to the used
    // part.
    EXPECT_TRUE(areaIsZeroBeyond(v, 16));
    v.clear();
    EXPECT_TRUE(areaIsZeroBeyond(v, 0));
    EXPECT_EQ(v.getType(), V::none);
}

TEST(ComVariantStorage, VectorSettersKeep248AndMapWideCharactersToZero)
{
    V v;
    v.setVectorText(QString(300, QLatin1Char('a')));
    EXPECT_EQ(v.getSize(), 248);
    // The euro sign does not fit into one byte and becomes a zero byte. The expected array needs
    // its explicit length of 3, as it would otherwise end at that zero.
    v.setVectorText(QString::fromUtf8("x\u20acy"));
    EXPECT_EQ(v.toByteArray(), QByteArray("x\0y", 3));
    // A null text gives an empty vector, which still has a type and so differs from a cleared
    // value.
    v.setVectorText(QString());
    EXPECT_EQ(v.getSize(), 0);
    EXPECT_EQ(v.getType(), V::vector);
    v.setVectorBytes(QByteArray(300, 'b'));
    EXPECT_EQ(v.getSize(), 248);
    // Here the length comes first and decides how much is read: 3 of the six characters.
    v.setVectorBytes(3, "abcdef");
    EXPECT_EQ(v.toByteArray(), QByteArray("abc"));
    V fromArray(QByteArray(260, 'c'));
    EXPECT_EQ(fromArray.getType(), V::vector);
    EXPECT_EQ(fromArray.getSize(), 248);
}

TEST(ComVariantStorage, NonConvertingGettersRefuseOtherTypes)
{
    V u8;
    u8.setUint8(3);
    // Starts as true so that the false below must have been written by the getter.
    bool ok = true;
    EXPECT_EQ(u8.toVector(&ok).length, 0);
    EXPECT_FALSE(ok);

    V stamped;
    stamped.setUint16Tim96(CComUint16Tim96{9, CComTim96{1, 2}});
    // The stored type is uint16_Tim96. The sint16 getter does not convert: it fails and returns
    // zero for the time stamp as well, not just for the number.
    const CComSint16Tim96 s = stamped.toSint16Tim96(&ok);
    EXPECT_FALSE(ok);
    EXPECT_EQ(s.value, 0);
    EXPECT_EQ(s.timeStamp.seconds, 0u);
    const CComUint16Tim96 u = stamped.toUint16Tim96(&ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(u.value, 9);
    EXPECT_EQ(u.timeStamp.microseconds, 2u);

    V size;
    size.setFileSize(4096);
    EXPECT_EQ(size.toFileSize(&ok), 4096u);
    EXPECT_TRUE(ok);
    EXPECT_EQ(u8.toFileSize(&ok), 3u); // a number gives its first four bytes
    EXPECT_TRUE(ok);
    V text;
    text.setVectorText("ab");
    EXPECT_EQ(text.toFileSize(&ok), 0u);
    EXPECT_FALSE(ok);
}

// The result is readable text, not the byte form that fromByteArray takes, so the two are no
// inverse of each other: sint16 -5 gives "-5". Floats and time stamps give an empty array. A
// vector gives its stored bytes without a length byte.
TEST(ComVariantStorage, ToByteArrayWritesIntegersAsDigits)
{
    struct Row {
        V value;
        QByteArray text;
    };
    V s16;
    s16.setSint16(-5);
    V u32;
    u32.setUint32(4000000000u);
    V b;
    b.setBit(true);
    V f;
    f.setFloat32(1.5f);
    V tstamp;
    tstamp.setTim96(CComTim96{1, 0});
    V vec;
    vec.setVectorText("hi");
    const Row rows[] = {{s16, "-5"}, {u32, "4000000000"}, {b, "1"}, {f, ""}, {tstamp, ""}, {vec, "hi"}};
    for (const Row& row : rows)
        EXPECT_EQ(row.value.toByteArray(), row.text) << row.value.typeToString().toStdString();
}

// Lists each known type once. Size 0 means that no fixed size is known, as for a vector, whose
// length varies. Four bytes alone do not make a number: fileSize belongs to none of the classes.
TEST(ComVariantTypes, TableSizesNamesAndClasses)
{
    struct Row {
        int code;
        const char* name;
        int size;
        bool isUnsigned, isSigned, isFloat, isTim96;
    } rows[] = {
        {0, "none", 0, false, false, false, false},
        {1, "bit", 1, true, false, false, false},
        {2, "sint8", 1, false, true, false, false},
        {3, "sint16", 2, false, true, false, false},
        {4, "sint32", 4, false, true, false, false},
        {5, "uint8", 1, true, false, false, false},
        {6, "uint16", 2, true, false, false, false},
        {7, "uint32", 4, true, false, false, false},
        {8, "float32", 4, false, false, true, false},
        {17, "float64", 8, false, false, true, false},
        {64, "fileSize", 4, false, false, false, false},
        {65, "tim96", 12, false, false, false, true},
        {66, "sint16_Tim96", 14, false, false, false, true},
        {67, "uint16_Tim96", 14, false, false, false, true},
        {68, "tim48", 6, false, false, false, false},
        {80, "struct_ind", 24, false, false, false, false},
        {81, "struct_indShort", 0, false, false, false, false},
        {82, "struct_event", 24, false, false, false, false},
        {83, "struct_paramLog", 0, false, false, false, false},
        {95, "vector", 0, false, false, false, false},
    };
    // Equals the number of rows above, so a type added to the map fails here until it gets a row.
    EXPECT_EQ(V::typeNameMap().size(), 20);
    for (const Row& row : rows) {
        const V::E_Type type = typeCode(row.code);
        EXPECT_EQ(V::typeToString(type), QString::fromLatin1(row.name));
        EXPECT_EQ(V::typeFromString(QString::fromLatin1(row.name)), type);
        EXPECT_EQ(V::typeFromCode(quint32(row.code)), type);
        EXPECT_EQ(V::typeSize(type), row.size) << row.name;
        EXPECT_EQ(V::isUnsignedType(type), row.isUnsigned) << row.name;
        EXPECT_EQ(V::isSignedType(type), row.isSigned) << row.name;
        EXPECT_EQ(V::isFloatType(type), row.isFloat) << row.name;
        // Numeric is exactly the union of the unsigned, signed and float classes, and bit counts
        // as unsigned.
        EXPECT_EQ(V::isNumericType(type), row.isUnsigned || row.isSigned || row.isFloat) << row.name;
        EXPECT_EQ(V::isTim96Type(type), row.isTim96) << row.name;
    }
    // Codes in the gaps between the known types become none instead of passing through.
    for (int code : {9, 10, 15, 23, 84, 85, 96, 1000})
        EXPECT_EQ(V::typeFromCode(quint32(code)), V::none) << code;
    EXPECT_EQ(V::typeToString(typeCode(9)), QString());
    // Names are matched without regard to case; an unknown or empty name gives none.
    EXPECT_EQ(V::typeFromString("FLOAT32"), V::float32);
    EXPECT_EQ(V::typeFromString("filesize"), V::fileSize);
    EXPECT_EQ(V::typeFromString(""), V::none);
    EXPECT_EQ(V::typeFromString("real"), V::none);
    EXPECT_EQ(V::typeUint16(), V::uint16);
    EXPECT_EQ(V::typeTim48(), V::tim48);
    EXPECT_EQ(V::typeVector(), V::vector);
}

TEST(ComVariantStorage, ValuesTravelThroughQueuedSignals)
{
    // Queued connections find a type by its name at run time, so the name must be registered. This
    // check has to stand before QVariant::fromValue, which registers the type itself and would
    // hide a missing registration.
    EXPECT_TRUE(QMetaType::type("CComVariant") != QMetaType::UnknownType);
    V v;
    v.setSint32(-42);
    const QVariant wrapped = QVariant::fromValue(v);
    EXPECT_EQ(wrapped.value<V>().toSint32(), -42);
}

} // namespace
