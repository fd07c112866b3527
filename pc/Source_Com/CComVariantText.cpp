// CComVariant: text formatting and parsing.
#include "Source_Com/CComVariant.h"

#include <QDateTime>
#include <QRegularExpression>
#include <QTimeZone>

#include <atomic>
#include <cmath>
#include <cstring>
#include <ctime>
#include <limits>
#include <optional>

namespace {

// Bases below 2, such as 0, count as decimal too.
bool isDecimalBase(int base) { return base == 10 || base < 2; }

// Bases that Qt's integer formatting and parsing accept.
bool isQtBase(int base) { return base >= 2 && base <= 36; }

// A Qt number format character; anything else is written as 'f'.
char numberFormat(char format)
{
    switch (format) {
    case 'f':
    case 'F':
    case 'e':
    case 'E':
    case 'g':
    case 'G':
        return format;
    default:
        return 'f';
    }
}

// The letters differ from those of numberFormat: 'e' means an exponent there but a day-first date
// here. Any letter not listed, such as the 'f' that toText passes, gives date and time down to the
// second.
QString dateFormatFor(char format)
{
    switch (format) {
    case 'z':
        return QStringLiteral("yyyy-MM-dd HH:mm:ss:zzz");
    case 'Z':
        return QStringLiteral("HH:mm:ss:zzz");
    case 'd':
        return QStringLiteral("yyyy-MM-dd");
    case 'e':
        return QStringLiteral("dd.MM.yyyy");
    case 'a':
        return QStringLiteral("MM/dd/yyyy");
    case 't':
        return QStringLiteral("HH:mm:ss");
    default:
        return QStringLiteral("yyyy-MM-dd HH:mm:ss");
    }
}

// Seconds beyond which a time stamp no longer fits a date (milliseconds in
// 64 bits).
constexpr quint64 kMaxSeconds = quint64(std::numeric_limits<qint64>::max() / 1000) - 1;

// The last second (2037-12-31 23:59:58 UTC, with any milliseconds) that Qt
// converts to local time through the C library; it shifts later dates into
// that range first, and those take Qt's own path here.
constexpr quint64 kLastLocalSecond = 2145916798;
// How long the time zone read last is used before it is read again.
constexpr qint64 kZoneRecheckMs = 1000;

// The local date and time of a UTC second as Qt's conversion gives it (the
// C library's broken-down local time), with the milliseconds; the zone is
// read again at most once a second instead of on every conversion, where Qt
// reads it (and stats the zone file) each time. Empty when the C library
// cannot convert.
std::optional<QDateTime> localDateTime(qint64 seconds, int milliseconds)
{
    // Marks that the zone has not been read yet. The test for it comes first, so that the
    // subtraction below cannot overflow with this value.
    constexpr qint64 kNeverRead = std::numeric_limits<qint64>::min();
    // Shared by all threads. Relaxed order is enough because the value guards no other data; at
    // worst two threads both call tzset.
    static std::atomic<qint64> zoneReadAt{kNeverRead};
    const qint64 now = QDateTime::currentMSecsSinceEpoch();
    const qint64 readAt = zoneReadAt.load(std::memory_order_relaxed);
    // now < readAt covers a system clock that was set back; without it the zone would not be read
    // again until the clock had caught up.
    if (readAt == kNeverRead || now < readAt || now - readAt >= kZoneRecheckMs) {
        // localtime_r is not required to read the zone settings itself, so they are refreshed
        // here.
        tzset();
        zoneReadAt.store(now, std::memory_order_relaxed);
    }
    const time_t stamp = static_cast<time_t>(seconds);
    struct tm local;
    if (!localtime_r(&stamp, &local))
        return std::nullopt;
    // Marked as UTC although the fields are local time: the digits are final, and Qt must not
    // shift them again. tm counts years from 1900 and months from 0.
    return QDateTime(QDate(local.tm_year + 1900, local.tm_mon + 1, local.tm_mday),
                     QTime(local.tm_hour, local.tm_min, local.tm_sec, milliseconds), Qt::UTC);
}

// Formats a UTC stamp, shifted to local time if that setting is on. A stamp too late for a date
// yields an empty date part.
QString tim96Text(const CComTim96& t, char format)
{
    const bool toLocal = CComVariant::getConvertUtcToLocal();
    QString text;
    if (t.seconds <= kMaxSeconds) {
        // kMaxSeconds stops one second short of the limit, which leaves room for the milliseconds
        // added here.
        const qint64 msecs = qint64(t.seconds) * 1000 + qint64(t.microseconds / 1000u);
        std::optional<QDateTime> local;
        if (toLocal && t.seconds <= kLastLocalSecond)
            local = localDateTime(qint64(t.seconds), int(msecs % 1000));
        // Without a result from localDateTime the stamp starts as UTC. Qt then converts it if
        // local time is wanted, which covers late dates and a failed C library call.
        QDateTime dt = local ? *local : QDateTime::fromMSecsSinceEpoch(msecs, Qt::UTC);
        if (toLocal && !local)
            dt = dt.toLocalTime();
        text = dt.toString(dateFormatFor(format));
    }
    // The suffix tells the reader that the digits were not shifted to local time.
    if (!toLocal)
        text += QStringLiteral(" UTC");
    return text;
}

// Integer x scale, truncated toward zero and cut to the type's width.
qint64 scaledInteger(const CComVariant& value, double scale)
{
    double number = std::trunc(value.getNumericValue() * scale);
    if (std::isnan(number))
        number = 0.0;
    // As a double this literal is rounded to 2^63, one more than the largest qint64. Hence >=
    // rather than >: casting 2^63 itself would be undefined.
    const double limit = 9223372036854775807.0;
    qint64 wide = number >= limit ? std::numeric_limits<qint64>::max()
                  : number <= -limit ? std::numeric_limits<qint64>::min()
                                     : qint64(number);
    // Bits above the type's width are dropped, not clamped as in the converting getters: an sint8
    // of 100 scaled by 2 gives 200, which reads back as -56.
    switch (value.getType()) {
    case CComVariant::sint8:
        return qint8(quint8(quint64(wide)));
    case CComVariant::sint16:
        return qint16(quint16(quint64(wide)));
    case CComVariant::sint32:
        return qint32(quint32(quint64(wide)));
    case CComVariant::bit:
    case CComVariant::uint8:
        return quint8(quint64(wide));
    case CComVariant::uint16:
        return quint16(quint64(wide));
    default:
        return quint32(quint64(wide));
    }
}

// At least two characters, the minus sign counted; the digits of a
// negative number are those of its magnitude.
QString integerInBase(qint64 number, int base, const QString& prefix)
{
    const bool negative = number < 0;
    // Negating in unsigned arithmetic also works for the smallest qint64, whose magnitude does not
    // fit the signed type.
    const quint64 magnitude = negative ? quint64(0) - quint64(number) : quint64(number);
    QString digits = QString::number(magnitude, base).toUpper();
    // The prefix goes between sign and digits, as in "-0x5". Only the digits were turned to upper
    // case, so the x stays small.
    if (negative)
        return QStringLiteral("-") + prefix + digits;
    // Pads a single digit, so 10 in base 16 becomes "0A".
    if (digits.size() < 2)
        digits.prepend(QLatin1Char('0'));
    return prefix + digits;
}

} // namespace

// The first byte of the area is the length, the characters follow it. Passing the length keeps
// zero bytes inside the text.
QString CComVariant::vectorAreaText() const
{
    return QString::fromLatin1(reinterpret_cast<const char*>(m_area + 1), m_area[0]);
}

// Multiplies by scale for display, the counterpart of fromString. Bases 110 and 116 stand for four
// dotted bytes in decimal or hex, and format is read as a number or a date format depending on the
// type.
QString CComVariant::toString(const CComVariant& value, int base, double scale, char format, int precision)
{
    const bool decimal = isDecimalBase(base);
    const QString prefix = format == 'x' ? QStringLiteral("0x") : QString();
    QString text;
    const E_Type type = value.getType();
    switch (type) {
    case none:
        return QStringLiteral("0");
    case bit:
        return value.toBit() ? QStringLiteral("1") : QStringLiteral("0");
    case sint8:
    case sint16:
    case sint32:
    case uint8:
    case uint16:
    case uint32:
    case fileSize: {
        // A file size is shown as the unsigned count it holds.
        CComVariant number(value);
        if (type == fileSize)
            number.setUint32(value.read<quint32>());
        // The dotted form needs a 32-bit type. Other integers with these bases fall through to the
        // decimal branch, since isQtBase rejects 110 and 116.
        if ((base == 110 || base == 116) && (number.getType() == uint32 || number.getType() == sint32)) {
            // the four bytes of the word, the most significant first
            text = toDottedText(static_cast<quint32>(number.getType() == uint32 ? number.read<quint32>()
                                                                                : number.read<qint32>()),
                                base == 110 ? 10 : 16);
        } else if (decimal || !isQtBase(base)) {
            // Decimal output keeps the fraction that scaling creates: 1234 with scale 0.01 and one
            // decimal gives "12.3". The other bases cut it off.
            text = QString::number(number.getNumericValue() * scale, numberFormat(format), precision);
        } else {
            text = integerInBase(scaledInteger(number, scale), base, prefix);
        }
        break;
    }
    case float32:
    case float64:
        text = QString::number(value.getNumericValue() * scale, numberFormat(format), precision);
        break;
    case tim96:
        text = tim96Text(value.read<CComTim96>(), format);
        break;
    case sint16_Tim96: {
        const CComSint16Tim96 v = value.read<CComSint16Tim96>();
        text = QStringLiteral("%1, %2").arg(int(v.value)).arg(tim96Text(v.timeStamp, ' '));
        break;
    }
    case uint16_Tim96: {
        const CComUint16Tim96 v = value.read<CComUint16Tim96>();
        text = QStringLiteral("%1, %2").arg(uint(v.value)).arg(tim96Text(v.timeStamp, ' '));
        break;
    }
    case tim48: {
        const CComTim48 t = value.read<CComTim48>();
        // The seconds go through tim96 to reuse the date text; the nanoseconds are appended as a
        // plain number without leading zeros.
        text = QStringLiteral("%1:%2")
                   .arg(tim96Text(value.toTim96(), ' '))
                   .arg(tim48ToNanoseconds(t) % 1000000000u);
        break;
    }
    default:
        text = value.vectorAreaText();
        break;
    }
    // Drops the sign of a value that was rounded to zero: "-0.000" becomes "0.000", while "-0.001"
    // keeps its sign.
    static const QRegularExpression negativeZero(QStringLiteral("^-(0(\\.0+)?$)"));
    if (negativeZero.match(text).hasMatch())
        text.remove(0, 1);
    return text;
}

// Integers get the three decimals as well, so an sint32 of 5 reads "5.000".
QString CComVariant::toText(bool* ok) const
{
    if (ok)
        *ok = true;
    return toString(*this, 10, 1.0, 'f', 3);
}

// Values are equal if type and text agree. Floats therefore compare at three decimals: 1.0001 and
// 1.0004 both read "1.000" and are equal.
bool CComVariant::operator==(const CComVariant& other) const
{
    return m_type == other.m_type && toText() == other.toText();
}

// Reads text into target and multiplies it by scale. On failure target keeps the requested type,
// with zero or, for a number out of range, the nearest limit.
E_ComErrorCode CComVariant::fromString(CComVariant& target, E_Type type, const QString& text, int base,
                                       double scale)
{
    // The target carries the type from here on, with the zero value until
    // a value is read.
    target.clearArea();
    target.m_type = type;

    if (text.contains(QLatin1Char('.')) && text.contains(QLatin1String("0x")))
        return TOOL_ERROR_VARIANT_INVALID_TEXT;

    // Checked before the numeric branch, which would treat 110 and 116 as decimal.
    if (base == 110 || base == 116) {
        if (type != uint32)
            return TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE;
        target.setUint32(fromDottedText(text, base == 110 ? 10 : 16));
        return TOOL_ERROR_VARIANT_NONE;
    }

    if (isNumericType(type)) {
        // The same rule as in toString: a base that Qt cannot use means decimal.
        const int qtBase = isDecimalBase(base) || !isQtBase(base) ? 10 : base;
        bool ok = false;
        double number = 0.0;
        if (isSignedType(type))
            number = text.toInt(&ok, qtBase);
        else if (isUnsignedType(type))
            number = text.toUInt(&ok, qtBase);
        else
            number = text.toDouble(&ok);
        // Second try for integer types. It accepts decimals such as "5.000" or, with a scale of
        // 100, "1.5", and reads numbers too large for 32 bits so that the range check can clamp
        // them.
        if (!ok) {
            if (isFloatType(type))
                return TOOL_ERROR_VARIANT_INVALID_TEXT;
            if (qtBase == 10)
                number = text.toDouble(&ok);
            else
                number = double(text.toULongLong(&ok, qtBase));
            if (!ok)
                return TOOL_ERROR_VARIANT_INVALID_TEXT;
        }
        if (scale > 10.0) {
            // Keep as many typed decimals as the scale turns into digits.
            const double factor = std::pow(10.0, std::trunc(std::log10(scale)));
            number = std::round(number * factor) * (scale / factor);
        } else {
            number *= scale;
        }
        // Text such as "300" for a uint8 stores 255 and reports the error, so the caller can show
        // the limited value.
        double clamped = number;
        if (isInRange(number, type, &clamped) != e_tre_InRange) {
            target.setFloat64(clamped);
            target.convertTo(type);
            return TOOL_ERROR_VARIANT_TYPE_CAST_NOT_POSSIBLE;
        }
        target.setFloat64(number);
        return target.convertTo(type);
    }

    if (isTim96Type(type)) {
        // Must be tested here, because setTim96FromText reports success with a zero stamp for a
        // text with colons and another length.
        if (text.contains(QLatin1Char(':')) && text.size() != 19 && text.size() != 23)
            return TOOL_ERROR_VARIANT_INVALID_TEXT;
        // Parsed in a separate variant, so that a failure leaves target with its own type and zero
        // value.
        CComVariant stamp;
        const E_ComErrorCode code = stamp.setTim96FromText(text);
        if (!comIsSuccess(code))
            return code;
        const CComTim96 t = stamp.read<CComTim96>();
        if (type == tim96) {
            target.setTim96(t);
        } else if (type == sint16_Tim96) {
            // The text supplies just the time stamp; the value beside it is set to 0.
            CComSint16Tim96 v;
            std::memset(&v, 0, sizeof(v));
            v.timeStamp = t;
            target.setSint16Tim96(v);
        } else {
            CComUint16Tim96 v;
            std::memset(&v, 0, sizeof(v));
            v.timeStamp = t;
            target.setUint16Tim96(v);
        }
        return TOOL_ERROR_VARIANT_NONE;
    }

    if (type == vector) {
        // Text beyond the capacity is cut off without an error.
        target.setVectorBytes(text.toLatin1().left(kVectorCapacity));
        return TOOL_ERROR_VARIANT_NONE;
    }
    return TOOL_ERROR_VARIANT_UNKNOWN_DATA_TYPE;
}

// The value becomes a zero tim96 first and is replaced after the checks, so a rejected text leaves
// zero.
E_ComErrorCode CComVariant::setTim96FromText(const QString& text)
{
    CComTim96 t;
    std::memset(&t, 0, sizeof(t));
    setTim96(t);
    // Without a colon the text is a decimal count of seconds; toUInt gives 0 if it is not a
    // number.
    if (!text.contains(QLatin1Char(':'))) {
        t.seconds = text.toUInt();
        setTim96(t);
        return TOOL_ERROR_VARIANT_NONE;
    }
    if (text.size() != 19 && text.size() != 23)
        return TOOL_ERROR_VARIANT_NONE;

    // The digits are read as local time, whatever the display setting is, and toSecsSinceEpoch
    // turns them into UTC seconds.
    const QDateTime local = QDateTime::fromString(text.left(19), QStringLiteral("yyyy-MM-dd hh:mm:ss"));
    if (!local.isValid())
        return TOOL_ERROR_VARIANT_INVALID_TEXT;
    const qint64 seconds = local.toSecsSinceEpoch();
    // The seconds are stored unsigned, so times before 1970 are refused.
    if (seconds < 0)
        return TOOL_ERROR_VARIANT_INVALID_TEXT;
    quint32 microseconds = 0;
    if (text.size() == 23) {
        // "yyyy-MM-dd hh:mm:ss:zzz": milliseconds behind the third ':'.
        static const QRegularExpression millis(QStringLiteral("^:[0-9]{3}$"));
        const QString tail = text.mid(19);
        // A date followed by " UTC" also has 23 characters and is refused here.
        if (!millis.match(tail).hasMatch())
            return TOOL_ERROR_VARIANT_INVALID_TEXT;
        // Skips the colon and turns milliseconds into microseconds: ":250" gives 250000.
        microseconds = tail.mid(1).toUInt() * 1000u;
    }
    t.seconds = quint64(seconds);
    t.microseconds = microseconds;
    setTim96(t);
    return TOOL_ERROR_VARIANT_NONE;
}

// Writes the highest byte first, with fixed width: 0x01020AFF gives "01.02.0A.FF" in base 16 and
// three digits for each byte in base 10.
QString CComVariant::toDottedText(quint32 value, int base)
{
    const int width = base == 10 ? 3 : 2;
    QStringList parts;
    for (int shift = 24; shift >= 0; shift -= 8)
        parts << QStringLiteral("%1").arg((value >> shift) & 0xFFu, width, base, QLatin1Char('0')).toUpper();
    return parts.join(QLatin1Char('.'));
}

// Each part shifts the earlier ones up by a byte, so "1.2" gives 258 and a fifth part pushes the
// first one out. Empty parts are skipped.
quint32 CComVariant::fromDottedText(const QString& text, int base)
{
    static const QRegularExpression partPattern(QStringLiteral("([^\\.]+)"));
    quint32 result = 0;
    QRegularExpressionMatchIterator it = partPattern.globalMatch(text);
    while (it.hasNext()) {
        const QString part = it.next().captured(1);
        bool ok = false;
        const qlonglong number = part.toLongLong(&ok, base);
        // A part that is not a number counts as 0 but still takes its place; from a larger number
        // the low byte is kept, so 300 gives 44.
        result = (result << 8) | (ok ? quint32(quint64(number) & 0xFFu) : 0u);
    }
    return result;
}

// Bases 2, 8 and 16 ignore the three flags. All other bases, 110 and 116 included, get the decimal
// pattern.
QString CComVariant::inputRegExpPattern(int base, bool isUnsigned, bool decimalPoint, bool exponent)
{
    switch (base) {
    case 8:
        return QStringLiteral("^[0-7]+");
    case 16:
        return QStringLiteral("^[0-9A-Fa-f]+");
    case 2:
        return QStringLiteral("^[0-1]+");
    default:
        break;
    }
    QString pattern = QStringLiteral("^");
    if (!isUnsigned)
        pattern += QStringLiteral("[-+]?");
    pattern += QStringLiteral("[0-9]+");
    // decimalPoint takes precedence: if both flags are set, no exponent is allowed. This is also
    // the one pattern anchored at its end.
    if (decimalPoint)
        pattern += QStringLiteral("(\\.[0-9]*)?$"); // a single digit is a number too
    else if (exponent)
        pattern += QStringLiteral("([eE][-+]?[0-9]+)?");
    return pattern;
}
