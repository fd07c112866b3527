// Typed value: text formatting and parsing.
#include "Source_Com/CComVariant.h"

#include <QDateTime>
#include <QRegExp>

#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cstdlib>
#include <ctime>
#include <limits>
#include <random>
#include <vector>

namespace {

using V = CComVariant;

// Each helper stores its argument through the setter of one type, so the helper used fixes the
// type tag as well as the number. That matters because two variants with the same number but
// different types are not equal.
V textU8(quint8 x) { V v; v.setUint8(x); return v; }
V s16(qint16 x) { V v; v.setSint16(x); return v; }
V textU16(quint16 x) { V v; v.setUint16(x); return v; }
V textU32(quint32 x) { V v; v.setUint32(x); return v; }
V textF64(double x) { V v; v.setFloat64(x); return v; }
// Seconds come first, then microseconds. No range is checked here, so a test can also build a
// stamp that no date can hold.
V textT96(quint64 s, quint32 us) { V v; v.setTim96(CComTim96{s, us}); return v; }

// Shows time stamps in UTC with the suffix while a test runs.
class UtcDisplay : public ::testing::Test
{
protected:
    // The switch is static and so shared by every variant in the process. Tests outside this
    // fixture expect it to be true, which is why TearDown has to put it back.
    void SetUp() override { V::setConvertUtcToLocal(false); }
    void TearDown() override { V::setConvertUtcToLocal(true); }
};

// Runs a test body in another time zone and restores UTC.
class OtherZone
{
public:
    explicit OtherZone(const char* zone)
    {
        // The 1 lets setenv replace a TZ that is already set. tzset then makes the C library take
        // up the new zone; without it, conversions could go on using the old one.
        setenv("TZ", zone, 1);
        tzset();
    }
    // Runs on each way out of the scope, also when a failed ASSERT returns early. It sets UTC and
    // not the zone found before, so two objects must not be nested: the end of the inner one would
    // leave the outer scope in UTC.
    ~OtherZone()
    {
        setenv("TZ", "UTC", 1);
        tzset();
    }
};

// One call of toString with its expected text. The text is a QString so that a row can hold
// characters beyond ASCII, given as Latin-1.
struct FormatRow {
    const char* what;
    V value;
    int base;
    double scale;
    char format;
    int precision;
    QString text;
};

TEST(ComVariantFormat, NumbersInEveryBaseScaleAndFormat)
{
    // The four bytes 1, 2, 10 and 255 have one, two and three decimal digits, so the dotted rows
    // show the padding: three digits a part in decimal, two in hex.
    V dotted = textU32(0x01020AFF);
    V bitOne;
    bitOne.setBit(true);
    V size;
    size.setFileSize(123456);
    V f32;
    f32.setFloat32(2.5f);
    V vec;
    vec.setVectorText(QString::fromLatin1("caf\xe9"));
    // In hex, a scaled result is cut to the width of the type: 200 * 10 = 2000 = 0x7D0 keeps D0 as
    // uint8, and 100 * 2 = 200 wraps to -56 as sint8, shown as -38. Unsigned hex is padded to the
    // type's width (3 gives 03), while negative numbers show a minus and the bare magnitude.
    // Floats ignore the base but not the scale, and a result that rounds to zero loses its minus
    // sign.
    const FormatRow rows[] = {
        {"sint16 decimal", s16(-5), 10, 1, 'f', 2, "-5.00"},
        {"sint16 hex", s16(-5), 16, 1, 'f', 2, "-5"},
        {"sint16 hex prefix", s16(-5), 16, 1, 'x', 0, "-0x5"},
        {"uint8 hex prefix", textU8(10), 16, 1, 'x', 0, "0x0A"},
        {"uint16 hex", textU16(0x1234), 16, 1, 'f', 3, "1234"},
        {"uint8 binary", textU8(5), 2, 1, 'f', 0, "101"},
        {"uint8 octal", textU8(8), 8, 1, 'f', 0, "10"},
        {"uint8 hex one digit", textU8(3), 16, 1, 'f', 0, "03"},
        {"scaled hex cut to width", textU8(200), 16, 10, 'f', 0, "D0"},
        {"scaled signed cut to width", V(qint32(100), V::sint8), 16, 2, 'f', 0, "-38"},
        {"uint32 full hex", textU32(0xFFFFFFFF), 16, 1, 'x', 0, "0xFFFFFFFF"},
        {"precision 0", textU32(12), 10, 1, 'f', 0, "12"},
        {"precision 3", textU32(12), 10, 1, 'f', 3, "12.000"},
        {"base below 2 is decimal", textU32(12), 0, 1, 'f', 1, "12.0"},
        {"scale", textU16(1234), 10, 0.001, 'f', 3, "1.234"},
        {"exponent", textU32(1500), 10, 1, 'e', 2, "1.50e+03"},
        {"x in decimal", textU32(12), 10, 1, 'x', 1, "12.0"},
        {"dotted decimal", dotted, 110, 1, 'f', 0, "001.002.010.255"},
        {"dotted hex", dotted, 116, 1, 'f', 0, "01.02.0A.FF"},
        {"float32", f32, 16, 2, 'f', 1, "5.0"},
        {"float64 g", textF64(0.000123), 10, 1, 'g', 2, "0.00012"},
        {"negative zero", textF64(-0.0001), 10, 1, 'f', 3, "0.000"},
        {"negative zero no point", textF64(-0.4), 10, 1, 'f', 0, "0"},
        {"bit ignores everything", bitOne, 16, 100, 'e', 5, "1"},
        {"empty", V(), 16, 3, 'f', 3, "0"},
        {"file size shows its count", size, 10, 1, 'f', 0, "123456"},
        {"vector as Latin-1", vec, 10, 1, 'f', 3, QString::fromLatin1("caf\xe9")},
    };
    // EXPECT lets the remaining rows run after a mismatch, and the row's name tells which one
    // failed.
    for (const FormatRow& row : rows)
        EXPECT_EQ(V::toString(row.value, row.base, row.scale, row.format, row.precision), row.text) << row.what;
}

TEST_F(UtcDisplay, TimeStampsInEveryFormat)
{
    const V stamp = textT96(1600000000, 123456); // 2020-09-13 12:26:40.123 UTC
    // The format letter picks the parts of the date and their order. The UTC suffix follows each
    // of them because the fixture has switched local conversion off.
    const struct {
        char format;
        const char* text;
    } rows[] = {
        {'z', "2020-09-13 12:26:40:123 UTC"}, {'Z', "12:26:40:123 UTC"}, {'d', "2020-09-13 UTC"},
        {'e', "13.09.2020 UTC"},              {'a', "09/13/2020 UTC"},   {'t', "12:26:40 UTC"},
        {'f', "2020-09-13 12:26:40 UTC"},
    };
    for (const auto& row : rows)
        EXPECT_EQ(V::toString(stamp, 10, 1, row.format, 3), QString::fromLatin1(row.text)) << row.format;

    // Zero seconds is a valid time and shows as the epoch, not as an empty text.
    EXPECT_EQ(V::toString(textT96(0, 123456), 10, 1, 'z', 3), "1970-01-01 00:00:00:123 UTC");
    EXPECT_EQ(V::toString(textT96(0, 123456), 10, 1, 'd', 3), "1970-01-01 UTC");

    V stamped;
    // toText without arguments gives the number, a comma and the date without milliseconds.
    stamped.setSint16Tim96(CComSint16Tim96{-7, CComTim96{0, 0}});
    EXPECT_EQ(stamped.toText(), "-7, 1970-01-01 00:00:00 UTC");
    V ustamped;
    ustamped.setUint16Tim96(CComUint16Tim96{65535, CComTim96{60, 0}});
    EXPECT_EQ(ustamped.toText(), "65535, 1970-01-01 00:01:00 UTC");

    V short48 = textT96(5, 0);
    // After conversion to tim48 the same five seconds get a further ":0" behind the suffix, which
    // the tim96 text does not have.
    short48.convertTo(V::tim48);
    EXPECT_EQ(short48.toText(), "1970-01-01 00:00:05 UTC:0");
}

TEST_F(UtcDisplay, SecondsBeyond32BitsKeepTheirDate)
{
    // 2106-02-07 06:28:16 UTC is 2^32 seconds.
    EXPECT_EQ(textT96(4294967296ull, 0).toText(), "2106-02-07 06:28:16 UTC");
    // 4102444800 still fits 32 unsigned bits but is above 2147483647, so a signed 32-bit count
    // would turn negative here. The value 2^32 above would wrap to 0 and show 1970. With the
    // largest 64-bit count the date part stays empty and just the suffix is left.
    EXPECT_EQ(textT96(4102444800ull, 0).toText(), "2100-01-01 00:00:00 UTC");
    // A corrupt count that no date can hold shows no date rather than a wrong one.
    EXPECT_EQ(textT96(std::numeric_limits<quint64>::max(), 0).toText(), " UTC");
}

TEST(ComVariantFormat, TimeStampsInLocalTime)
{
    // A POSIX zone rule, which needs no zone database. Its sign is reversed: CET-1 is one hour
    // ahead of UTC. Summer time runs from the last Sunday in March to the last Sunday in October.
    OtherZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    ASSERT_TRUE(V::getConvertUtcToLocal());
    // The first stamp lies in summer, so 12:26:40 UTC shows as 14:26:40. The second lies in
    // January, so 00:53:20 UTC shows as 01:53:20. Local texts carry no suffix.
    EXPECT_EQ(V::toString(textT96(1600000000, 0), 10, 1, 'z', 3), "2020-09-13 14:26:40:000");
    EXPECT_EQ(V::toString(textT96(1580000000, 0), 10, 1, 't', 3), "01:53:20");
}

TEST(ComVariantFormat, LocalTimeStampsReadAsQtsLocalConversion)
{
    ASSERT_TRUE(V::getConvertUtcToLocal());
    // Zones with and without daylight saving, a half-hour change, offsets
    // that are no whole hours; seconds around their changes, the epoch and
    // the last seconds that the C library converts, and past them.
    const char* const zones[] = {"CET-1CEST,M3.5.0,M10.5.0/3", "Europe/Berlin", "America/New_York",
                                 "Australia/Lord_Howe", "Asia/Kolkata", "Pacific/Chatham", "UTC"};
    // 2145916800 is the start of 2038 in UTC and 2147483647 the largest signed 32-bit count, so
    // both limits are tested from below and above.
    std::vector<quint64> seconds = {0, 1, 59, 3599, 3600, 86399, 1600000000, 2145916797, 2145916798,
                                    2145916799, 2145916800, 2147483647, 2147483648ull, 4102444800ull};
    // Clock changes of 2021; the first, for example, is 28 March 01:00 UTC, when Central Europe
    // goes to summer time. Each second is tried in each zone, also in those that change at another
    // time.
    for (quint64 change : {1616893200ull, 1635642000ull, 1615705200ull, 1636264800ull, 1617465600ull,
                           1633190400ull}) {
        // Steps of 100 seconds cover a little more than an hour on both sides, 75 points for each
        // change. The sum is formed in signed arithmetic because delta starts below zero.
        for (qint64 delta = -3700; delta <= 3700; delta += 100)
            seconds.push_back(quint64(qint64(change) + delta));
        // The steps miss the last second before the change, where an error of one second in the
        // comparison would show.
        seconds.push_back(change - 1);
        seconds.push_back(change);
    }
    // The fixed seed draws the same seconds in each run, so a failure can be repeated. The bound
    // of 2200000000 lies above 2^31, so the draw also reaches past the signed 32-bit range.
    std::mt19937_64 random(7);
    for (int i = 0; i < 2000; ++i)
        seconds.push_back(random() % 2200000000ull);
    for (const char* name : zones) {
        // Built inside the loop, so that each zone is undone before the next one is set.
        OtherZone zone(name);
        for (quint64 second : seconds) {
            // 999999 microseconds must show as 999 milliseconds: they are cut, not rounded up into
            // the next second.
            for (quint32 micro : {0u, 999999u}) {
                const qint64 msecs = qint64(second) * 1000 + micro / 1000;
                // Qt's own conversion serves as the reference, with the same cut to milliseconds
                // as the text under test.
                const QString expected =
                    QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC).toLocalTime().toString("yyyy-MM-dd HH:mm:ss:zzz");
                // ASSERT stops at the first mismatch, since one wrong rule would otherwise report
                // thousands of seconds. The zone is still restored on the way out.
                ASSERT_EQ(V::toString(textT96(second, micro), 10, 1, 'z', 3), expected) << name << " " << second;
            }
        }
    }
}

TEST(ComVariantParse, NumbersWithBaseAndScale)
{
    // A row states the code returned and also the value left behind, because a failed parse still
    // writes the target. Out of range gives the nearest limit (300 into uint8 gives 255),
    // unreadable text gives 0, and nan gives the lowest value of the float type.
    struct Row {
        const char* what;
        V::E_Type type;
        const char* text;
        int base;
        // The number read is multiplied by the scale before the range check: 3 * 100 = 300 is
        // refused for uint8. With scale 1 a fraction is cut, 1.5 giving 1, while with scale 1000
        // the text 1.2346 gives 1235.
        double scale;
        E_ComErrorCode code;
        // A double holds every 32-bit integer exactly, so one field serves all the types in the
        // table.
        double stored;
    } rows[] = {
        {"fraction into sint8", V::sint8, "1.5", 10, 1, TOOL_ERROR_VARIANT_NONE, 1},
        {"exponent into sint16", V::sint16, "1e3", 10, 1, TOOL_ERROR_VARIANT_NONE, 1000},
        {"above uint8", V::uint8, "300", 10, 1, TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE, 255},
        {"negative into uint16", V::uint16, "-5", 10, 1, TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE, 0},
        {"below sint8", V::sint8, "-129", 10, 1, TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE, -128},
        {"above sint32", V::sint32, "3000000000", 10, 1, TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE, 2147483647},
        {"no number", V::uint8, "abc", 10, 1, TOOL_ERROR_VARIANT_INVALID_TEXT, 0},
        {"empty", V::sint32, "", 10, 1, TOOL_ERROR_VARIANT_INVALID_TEXT, 0},
        {"no float", V::float32, "1,5", 10, 1, TOOL_ERROR_VARIANT_INVALID_TEXT, 0},
        {"hex", V::uint8, "FF", 16, 1, TOOL_ERROR_VARIANT_NONE, 255},
        {"hex prefix", V::uint16, "0x1A", 16, 1, TOOL_ERROR_VARIANT_NONE, 26},
        {"hex negative", V::sint16, "-1A", 16, 1, TOOL_ERROR_VARIANT_NONE, -26},
        {"hex too wide", V::uint32, "1FFFFFFFF", 16, 1, TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE, 4294967295.0},
        {"hex wrong digit", V::uint8, "FG", 16, 1, TOOL_ERROR_VARIANT_INVALID_TEXT, 0},
        {"binary", V::uint8, "101", 2, 1, TOOL_ERROR_VARIANT_NONE, 5},
        {"octal", V::uint8, "17", 8, 1, TOOL_ERROR_VARIANT_NONE, 15},
        {"base below 2", V::uint8, "17", 0, 1, TOOL_ERROR_VARIANT_NONE, 17},
        {"float scale 1000", V::float32, "2.5", 10, 1000, TOOL_ERROR_VARIANT_NONE, 2500},
        {"sint16 scale rounds", V::sint16, "-2.0004", 10, 1000, TOOL_ERROR_VARIANT_NONE, -2000},
        {"scale keeps three decimals", V::sint32, "1.2346", 10, 1000, TOOL_ERROR_VARIANT_NONE, 1235},
        {"scale keeps three decimals negative", V::sint32, "-1.2346", 10, 1000, TOOL_ERROR_VARIANT_NONE, -1235},
        {"small scale no rounding", V::float64, "1.25", 10, 2, TOOL_ERROR_VARIANT_NONE, 2.5},
        {"scale pushes out of range", V::uint8, "3", 10, 100, TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE, 255},
        {"bit", V::bit, "1", 10, 1, TOOL_ERROR_VARIANT_NONE, 1},
        {"nan into float", V::float32, "nan", 10, 1, TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE, -double(FLT_MAX)},
        {"nan into float64", V::float64, "nan", 10, 1, TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE, -DBL_MAX},
        {"inf into float32", V::float32, "inf", 10, 1, TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE, double(FLT_MAX)},
        {"point and 0x", V::uint32, "0x1.5", 16, 1, TOOL_ERROR_VARIANT_INVALID_TEXT, 0},
        {"point and 0x float", V::float64, "1.0x", 10, 1, TOOL_ERROR_VARIANT_INVALID_TEXT, 0},
    };
    for (const Row& row : rows) {
        // The target starts as another type with another number, so a parse that leaves it
        // untouched fails both checks below, even where an error code is expected.
        V target = textU32(77);
        EXPECT_EQ(V::fromString(target, row.type, QString::fromLatin1(row.text), row.base, row.scale), row.code)
            << row.what;
        EXPECT_EQ(target.getType(), row.type) << row.what;
        // The float32 result is compared in float precision, with the expected double narrowed
        // first.
        if (row.type == V::float32) {
            EXPECT_FLOAT_EQ(target.toFloat32(), float(row.stored)) << row.what;
        } else {
            EXPECT_DOUBLE_EQ(target.getNumericValue(), row.stored) << row.what;
        }
    }
}

TEST(ComVariantParse, EveryTypeRefusesPointWithHexPrefix)
{
    // The vector type takes plain text such as "abc", and fileSize otherwise reports an unknown
    // data type. Both give invalid text here, so the test for a point together with 0x has to come
    // before the types are told apart.
    for (V::E_Type type : {V::bit, V::sint8, V::uint32, V::float64, V::tim96, V::vector, V::fileSize}) {
        V target;
        EXPECT_EQ(V::fromString(target, type, "0x12.3"), TOOL_ERROR_VARIANT_INVALID_TEXT) << type;
        EXPECT_EQ(target.getType(), type);
    }
}

TEST(ComVariantParse, DottedTexts)
{
    V target;
    // Base 110 reads decimal parts and base 116 hex parts, the first part becoming the highest
    // byte: 1, 2, 10, 255 gives 0x01020AFF. Only the uint32 target succeeds; uint16 is refused,
    // yet takes the requested type.
    EXPECT_EQ(V::fromString(target, V::uint32, "1.2.10.255", 110, 1), TOOL_ERROR_VARIANT_NONE);
    EXPECT_EQ(target.toUint32(), 0x01020AFFu);
    EXPECT_EQ(V::fromString(target, V::uint32, "01.02.0A.FF", 116, 1), TOOL_ERROR_VARIANT_NONE);
    EXPECT_EQ(target.toUint32(), 0x01020AFFu);
    EXPECT_EQ(V::fromString(target, V::uint16, "1.2.10.255", 110, 1), TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE);
    EXPECT_EQ(target.getType(), V::uint16);

    // Each part pushes the earlier ones up by a byte, so the first of five falls out at the top.
    EXPECT_EQ(V::fromDottedText("1.2.3.4.5", 10), 0x02030405u);
    // An empty part is skipped and takes no byte; otherwise the result would be 0x00010002.
    EXPECT_EQ(V::fromDottedText("1..2", 10), 0x00000102u);
    EXPECT_EQ(V::fromDottedText("x.1", 10), 1u);
    EXPECT_EQ(V::fromDottedText("1.256.3", 10), 0x00010003u); // low byte of each part
    EXPECT_EQ(V::toDottedText(0xC0A80001u, 10), "192.168.000.001");
    EXPECT_EQ(V::toDottedText(0xC0A80001u, 16), "C0.A8.00.01");
}

TEST(ComVariantParse, TimeTexts)
{
    V target;
    EXPECT_EQ(V::fromString(target, V::tim96, "12:00"), TOOL_ERROR_VARIANT_INVALID_TEXT);
    EXPECT_EQ(target.getType(), V::tim96);
    // Four digits of milliseconds are one too many, and the whole text is refused instead of being
    // shortened.
    EXPECT_EQ(V::fromString(target, V::tim96, "2020-01-02 03:04:05:6789"), TOOL_ERROR_VARIANT_INVALID_TEXT);

    // A text of digits alone is taken as a count of seconds, without any date or zone.
    EXPECT_EQ(V::fromString(target, V::tim96, "1600000000"), TOOL_ERROR_VARIANT_NONE);
    EXPECT_EQ(target.toTim96().seconds, 1600000000u);
    EXPECT_EQ(target.toTim96().microseconds, 0u);

    // Local time is UTC in the tests' environment.
    EXPECT_EQ(V::fromString(target, V::tim96, "2020-01-02 03:04:05:678"), TOOL_ERROR_VARIANT_NONE);
    EXPECT_EQ(target.toTim96().seconds, 1577934245u);
    EXPECT_EQ(target.toTim96().microseconds, 678000u);
    // The target still holds 678000 microseconds from the parse before, so this also shows that a
    // text without milliseconds clears them.
    EXPECT_EQ(V::fromString(target, V::tim96, "2020-01-02 03:04:05"), TOOL_ERROR_VARIANT_NONE);
    EXPECT_EQ(target.toTim96().seconds, 1577934245u);
    EXPECT_EQ(target.toTim96().microseconds, 0u);

    // The text fills just the time stamp of the combined types; the number beside it becomes 0.
    EXPECT_EQ(V::fromString(target, V::sint16_Tim96, "2020-01-02 03:04:05"), TOOL_ERROR_VARIANT_NONE);
    EXPECT_EQ(target.toSint16Tim96().timeStamp.seconds, 1577934245u);
    EXPECT_EQ(target.toSint16Tim96().value, 0);
    EXPECT_EQ(V::fromString(target, V::uint16_Tim96, "42"), TOOL_ERROR_VARIANT_NONE);
    EXPECT_EQ(target.toUint16Tim96().timeStamp.seconds, 42u);

    // Invalid dates and milliseconds are refused; the value is tim96 zero.
    const char* refused[] = {"2020-02-30 03:04:05", "2020-13-02 03:04:05", "2020-01-02 25:04:05",
                             "2020-01-02 03:04:05:6x8", "2020-01-02 03:04:05.678", "abcd-ef-gh ij:kl:mn"};
    for (const char* text : refused) {
        // A new value for each text, with a number other than zero, so that the zero seconds below
        // must come from the refused parse.
        V v = textU32(1);
        EXPECT_EQ(V::fromString(v, V::tim96, QString::fromLatin1(text)), TOOL_ERROR_VARIANT_INVALID_TEXT) << text;
        EXPECT_EQ(v.getType(), V::tim96);
        EXPECT_EQ(v.toTim96().seconds, 0u) << text;
    }
}

TEST(ComVariantParse, TimeTextsReadLocalTime)
{
    // At one hour ahead of UTC, 00:30 on 1 January 1970 is 1800 seconds before the epoch, which
    // the unsigned seconds cannot hold. The text is therefore refused although its date is valid.
    OtherZone zone("CET-1CEST,M3.5.0,M10.5.0/3");
    V target;
    ASSERT_EQ(V::fromString(target, V::tim96, "2020-09-13 14:26:40:123"), TOOL_ERROR_VARIANT_NONE);
    EXPECT_EQ(target.toTim96().seconds, 1600000000u);
    EXPECT_EQ(target.toTim96().microseconds, 123000u);
    // Shown again in local time, the text is the same.
    EXPECT_EQ(V::toString(target, 10, 1, 'z', 3), "2020-09-13 14:26:40:123");
    // A local time before 1970 UTC has no time stamp.
    EXPECT_EQ(V::fromString(target, V::tim96, "1970-01-01 00:30:00"), TOOL_ERROR_VARIANT_INVALID_TEXT);
}

TEST(ComVariantParse, VectorsAndTypesWithoutText)
{
    V target;
    EXPECT_EQ(V::fromString(target, V::vector, "abc"), TOOL_ERROR_VARIANT_NONE);
    EXPECT_EQ(target.toByteArray(), QByteArray("abc"));
    // The euro sign has no place in Latin-1 and becomes a question mark, with success still
    // reported.
    EXPECT_EQ(V::fromString(target, V::vector, QString::fromUtf8("a\u20acb")), TOOL_ERROR_VARIANT_NONE);
    EXPECT_EQ(target.toByteArray(), QByteArray("a?b"));
    // A text that is too long is cut to 248 bytes and also reported as success, so a caller has to
    // compare the size to notice the loss.
    EXPECT_EQ(V::fromString(target, V::vector, QString(300, QLatin1Char('z'))), TOOL_ERROR_VARIANT_NONE);
    EXPECT_EQ(target.getSize(), 248);
    // fileSize can be shown by toString but not read back. For all of these the target takes the
    // requested type even though the parse fails.
    for (V::E_Type type : {V::tim48, V::fileSize, V::none, V::struct_ind, static_cast<V::E_Type>(23)}) {
        EXPECT_EQ(V::fromString(target, type, "1"), TOOL_ERROR_VARIANT_UNKNOWN_DATA_TYPE) << type;
        EXPECT_EQ(target.getType(), type);
    }
}

// Text out and back in restores the value, for every numeric type and base.
TEST(ComVariantRoundTrip, EveryNumericTypeInEveryBase)
{
    std::mt19937_64 random(20261213);
    const V::E_Type integerTypes[] = {V::bit, V::sint8, V::sint16, V::sint32, V::uint8, V::uint16, V::uint32};
    for (V::E_Type type : integerTypes) {
        double lower = 0, upper = 0;
        // Numbers far outside any integer type make isInRange hand back the nearest limit, which
        // gives the bounds without a table of them here.
        V::isInRange(-1e300, type, &lower);
        V::isInRange(1e300, type, &upper);
        if (type == V::bit)
            upper = 1;
        std::vector<double> numbers = {lower, upper, 0, 1};
        std::uniform_real_distribution<double> pick(lower, upper);
        // The draw gives fractions; they are cut off because the text below is written with
        // precision 0 and could not bring them back.
        for (int i = 0; i < 200; ++i)
            numbers.push_back(std::trunc(pick(random)));
        for (double number : numbers) {
            const V value(number, type);
            for (int base : {10, 2, 8, 16}) {
                const QString text = V::toString(value, base, 1, 'f', 0);
                V back;
                EXPECT_TRUE(comIsSuccess(V::fromString(back, type, text, base, 1)))
                    << type << " " << text.toStdString();
                // Equality compares the type and the text, so the numeric comparison after it is
                // the one that shows the number itself survived.
                EXPECT_EQ(back, value) << type << " base " << base << " " << text.toStdString();
                EXPECT_DOUBLE_EQ(back.getNumericValue(), value.getNumericValue());
            }
        }
    }
    for (int i = 0; i < 500; ++i) {
        std::uniform_int_distribution<quint64> bits;
        double d;
        quint64 raw = bits(random);
        // Random bits taken as a double reach all magnitudes, which a uniform draw of numbers
        // would hardly do. The bytes are copied because reading them through a cast pointer is
        // undefined.
        std::memcpy(&d, &raw, sizeof(d));
        // Infinities and nan are left out, since fromString refuses them.
        if (!std::isfinite(d))
            continue;
        V value;
        value.setFloat64(d);
        V back;
        // 17 significant digits are enough to restore any double exactly, and 9 any float, so the
        // comparisons can ask for equality without a tolerance.
        ASSERT_TRUE(comIsSuccess(V::fromString(back, V::float64, V::toString(value, 10, 1, 'g', 17))));
        EXPECT_EQ(back.toFloat64(), d);

        // A whole number below 2^19 in magnitude is scaled by 2^-100 to 2^99. It fits the 24 bits
        // of a float's mantissa and stays in the normal range, so the cast loses nothing.
        const float f = float(std::ldexp(double(bits(random) % 1000000) - 500000.0, int(bits(random) % 200) - 100));
        V single;
        single.setFloat32(f);
        V backSingle;
        ASSERT_TRUE(comIsSuccess(V::fromString(backSingle, V::float32, V::toString(single, 10, 1, 'g', 9))));
        EXPECT_EQ(backSingle.toFloat32(), f);
    }
}

TEST(ComVariantText, EqualityComparesTypeAndText)
{
    // The default text has too few decimals to tell these two apart, so they count as equal. Time
    // stamps that differ only in microseconds do so for the same reason.
    EXPECT_TRUE(textF64(1.0001) == textF64(1.0002));
    EXPECT_FALSE(textU8(1) == textU16(1));
    EXPECT_TRUE(textT96(5, 1) == textT96(5, 999));
    EXPECT_FALSE(textT96(5, 1) == textT96(6, 1));
}

TEST(ComVariantText, InputPatterns)
{
    EXPECT_EQ(V::inputRegExpPattern(8, false, false, false), "^[0-7]+");
    // In bases other than 10 the pattern stays a plain run of digits: the three flags add neither
    // a sign, a point nor an exponent.
    EXPECT_EQ(V::inputRegExpPattern(16, true, true, true), "^[0-9A-Fa-f]+");
    EXPECT_EQ(V::inputRegExpPattern(2, false, false, false), "^[0-1]+");
    EXPECT_EQ(V::inputRegExpPattern(10, false, false, false), "^[-+]?[0-9]+");
    EXPECT_EQ(V::inputRegExpPattern(10, false, false, true), "^[-+]?[0-9]+([eE][-+]?[0-9]+)?");

    struct Row {
        bool isUnsigned;
        const char* text;
        bool accepted;
    } rows[] = {
        {true, "5", true},   {true, "12.5", true}, {true, "12.", true}, {true, "-5", false},
        {false, "-5", true}, {false, "+1.25", true}, {true, ".5", false}, {true, "1.2.3", false},
    };
    for (const Row& row : rows) {
        // The pattern has no end anchor, so exactMatch is needed to refuse "1.2.3", whose
        // beginning would match. Digits may be missing after the point but not before it.
        const QRegExp pattern(V::inputRegExpPattern(10, row.isUnsigned, true, false));
        EXPECT_EQ(pattern.exactMatch(QString::fromLatin1(row.text)), row.accepted) << row.text;
    }
}

} // namespace
