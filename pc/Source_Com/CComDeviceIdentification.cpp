/*
 * Fills a device's identity record from numbers or texts. The text setters share one path: the
 * text becomes a number, an unreadable one becomes -1, and the numeric setter reports -1 and
 * leaves the field as it was. A dotted version is first rewritten as hexadecimal text.
 * swVersionHex is both a result and the value the next setSwVersion compares with.
 */
#include "Source_Com/CComDeviceIdentification.h"

#include "Source_Com/ComErrorReport.h"

namespace {
const char kFile[] = "Source_Com\\CComDeviceIdentification";

// 20717, 20718, 20723: the program's codes for a refused type, version and
// integration level.
constexpr int kGeneratorTypeError = 20717;
constexpr int kSoftwareVersionError = 20718;
constexpr int kIntegrationLevelError = 20723;

int numberFromText(const QString& text)
{
    if (text.isEmpty())
        return 0;
    bool ok = false;
    // "0x1F" gives 31 and "31" gives 31 too. A number that does not fit an int, such as
    // 0x80000000, counts as unreadable.
    const int number = text.startsWith(QLatin1String("0x"), Qt::CaseInsensitive) ? text.toInt(&ok, 16)
                                                                                  : text.toInt(&ok, 10);
    return ok ? number : -1;
}
}

CComDeviceInfo::CComDeviceInfo() : additionalId(0), serialNumber(0), devType(0), il(0), userRole(0), systemValue(0)
{
    static const int metaType = qRegisterMetaType<CComDeviceInfo>("CComDeviceInfo");
    (void)metaType;
}

// The empty swVersionHex of the copy counts as version 0, so setting another version rebuilds its
// texts.
CComDeviceInfo::CComDeviceInfo(const CComDeviceInfo& other)
    : additionalId(other.additionalId), serialNumber(other.serialNumber), devType(other.devType), il(other.il), description(other.description),
      userRole(other.userRole), swVersionPart1(other.swVersionPart1), swVersionPart2(other.swVersionPart2),
      swVersionPart3(other.swVersionPart3), swVersionText(other.swVersionText), systemValue(other.systemValue)
{
}

// The next setSwVersion compares with the target's own earlier swVersionHex, not with the version
// of the source.
CComDeviceInfo& CComDeviceInfo::operator=(const CComDeviceInfo& other)
{
    additionalId = other.additionalId;
    serialNumber = other.serialNumber;
    devType = other.devType;
    il = other.il;
    description = other.description;
    userRole = other.userRole;
    swVersionPart1 = other.swVersionPart1;
    swVersionPart2 = other.swVersionPart2;
    swVersionPart3 = other.swVersionPart3;
    swVersionText = other.swVersionText;
    systemValue = other.systemValue;
    return *this;
}

CComDeviceInfo::~CComDeviceInfo() = default;

void CComDeviceInfo::setDevType(int value)
{
    if (value == -1) {
        comReportError(kFile, QStringLiteral("setDevType"), 60, kGeneratorTypeError, QString());
        return;
    }
    devType = value;
}

void CComDeviceInfo::setIl(int value)
{
    if (value == -1) {
        comReportError(kFile, QStringLiteral("setIl"), 79, kIntegrationLevelError, QString());
        return;
    }
    il = value;
}

void CComDeviceInfo::setSwVersion(int version)
{
    if (version == -1) {
        comReportError(kFile, QStringLiteral("setSwVersion"), 98, kSoftwareVersionError, QString());
        return;
    }
    bool ok = false;
    const int current = swVersionHex.toInt(&ok, 16);
    // An empty swVersionHex stands for 0, so version 0 on a new record leaves the version texts
    // empty.
    if (version == (ok ? current : 0))
        return;
    QString digits = QString::number(version, 16);
    while (digits.size() < 8)
        digits.prepend(QLatin1Char('0'));
    swVersionHex = QStringLiteral("0x") + digits;
    // The bytes are cut off from the right: "0x01020304" loses "04", then gives part 3 "03", part
    // 2 "02" and part 1 "01", hence the text "01.02.03".
    QString work = swVersionHex;
    work.chop(2);
    swVersionPart3 = work.right(2);
    work.chop(2);
    swVersionPart2 = work.right(2);
    work.chop(2);
    swVersionPart1 = work.mid(2);
    if (swVersionPart1.size() < 2)
        swVersionPart1.prepend(QLatin1Char('0'));
    swVersionText = swVersionPart1 + QLatin1Char('.') + swVersionPart2 + QLatin1Char('.') + swVersionPart3;
}

void CComDeviceInfo::setDevTypeText(const QString& text) { setDevType(numberFromText(text)); }

void CComDeviceInfo::setIlText(const QString& text) { setIl(numberFromText(text)); }

void CComDeviceInfo::setSwVersionText(const QString& text) { setSwVersion(numberFromText(text)); }

namespace {
constexpr int kDottedPartsWithLastByte = 4;
} // namespace

void CComDeviceInfo::setSwVersionDottedText(QString text)
{
    // This text stays when setSwVersion returns early; otherwise the text built from the bytes
    // replaces it.
    swVersionText = text;
    // A version of four parts (as the description files give it) carries
    // its last byte already.
    const bool lastByteGiven = text.count(QLatin1Char('.')) >= kDottedPartsWithLastByte - 1;
    text.remove(QLatin1Char('.'));
    setSwVersionText(QStringLiteral("0x") + text + (lastByteGiven ? QString() : QStringLiteral("00")));
}
