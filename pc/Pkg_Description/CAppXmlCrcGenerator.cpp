#include "Pkg_Description/CAppXmlCrcGenerator.h"

#include "Pkg_File/CAppFile.h"

#include <QByteArray>
#include <QFile>
#include <QRegularExpression>
#include <QSaveFile>

const char DESCRIPTION_CHECKSUM_KEY[] = "PULSARODEF";

namespace {
const QString kAttribute = QStringLiteral("authCode");

// What the checksum pass found.
struct ChecksumScan
{
    int result = CAppXmlCrcGenerator::e_rc_CrcOk;
    int rootLine = 0;      // number of the last root start line, 0: none
    int authCode = 0;      // authCode of the root start line(s)
    bool closed = false;   // the closing line was found
    quint16 checksum = 0;
};

// A line's bytes as Latin-1 characters; a NUL byte ends the text.
QString latin1Line(const QByteArray& line)
{
    const int nul = line.indexOf('\0');
    return QString::fromLatin1(nul < 0 ? line : line.left(nul));
}

ChecksumScan scan(QFile& file, const QString& rootElement, const QString& key)
{
    const QString rootStart = QLatin1Char('<') + rootElement;
    const QString rootEnd = QStringLiteral("</") + rootElement;
    static const QRegularExpression authCodePattern(kAttribute + QStringLiteral("=\"(\\d+)\""));
    ChecksumScan found;
    QByteArray collected;
    collected.reserve(int(qMin<qint64>(file.size(), 64 * 1024 * 1024)));
    int number = 0;
    while (!file.atEnd()) {
        const QString line = latin1Line(file.readLine());
        ++number;
        if (line.contains(rootStart)) {
            const QRegularExpressionMatch match = authCodePattern.match(line);
            if (match.hasMatch())
                found.authCode = match.captured(1).toInt(); // 0 when it does not fit
            else
                found.result = CAppXmlCrcGenerator::e_rc_AuthCodeMissing;
            found.rootLine = number;
        } else if (line.contains(rootEnd)) {
            collected.append(key.toLatin1());
            found.checksum = qChecksum(collected.constData(), uint(collected.size()));
            found.closed = true;
            break;
        } else if (found.rootLine != 0) {
            collected.append(line.simplified().toLatin1());
        }
    }
    return found;
}

// The root start line with the checksum written into it.
QByteArray stampedRootLine(const QByteArray& line, const QString& rootElement, int result, quint16 checksum)
{
    QString text = QString::fromLatin1(line);
    const QString value = QString::number(checksum);
    if (result == CAppXmlCrcGenerator::e_rc_AuthCodeMissing) {
        const QRegularExpression start(QStringLiteral("(< *") + QRegularExpression::escape(rootElement) +
                                       QLatin1Char(')'));
        text.replace(start, QStringLiteral("\\1 ") + kAttribute + QStringLiteral("=\"") + value +
                                QLatin1Char('"'));
    } else {
        static const QRegularExpression code(QStringLiteral("(") + kAttribute + QStringLiteral("=\")\\d+(\")"));
        text.replace(code, QStringLiteral("\\1") + value + QStringLiteral("\\2"));
    }
    return text.toLatin1();
}

// Copies `source` into a new file that replaces it once complete; every line
// but the root start line byte for byte. false when the new file cannot be
// written or put in place; the source is then unchanged.
bool rewrite(const QString& filePath, const QString& rootElement, const ChecksumScan& found)
{
    QFile source(filePath);
    if (!CAppFile::genericOpen(source, 0, QIODevice::ReadOnly))
        return false;
    QSaveFile target(filePath);
    if (!target.open(QIODevice::WriteOnly))
        return false;
    int number = 0;
    while (!source.atEnd()) {
        QByteArray line = source.readLine();
        if (++number == found.rootLine)
            line = stampedRootLine(line, rootElement, found.result, found.checksum);
        if (target.write(line) != line.size()) {
            target.cancelWriting();
            return false;
        }
    }
    if (source.error() != QFileDevice::NoError) {
        target.cancelWriting();
        return false;
    }
    return target.commit();
}
}

int CAppXmlCrcGenerator::generateCrc(const QString& filePath, const QString& rootElement, QString& key,
                                     quint16& checksum, int& options)
{
    checksum = 0;
    if (key.isEmpty())
        key = QString::fromLatin1(DESCRIPTION_CHECKSUM_KEY);

    QFile file(filePath);
    if (!CAppFile::genericOpen(file, 0, QIODevice::ReadOnly | QIODevice::Text))
        return e_rc_FileOpenError;
    ChecksumScan found = scan(file, rootElement, key);
    file.close();

    // Without both lines there is nothing the checksum can vouch for.
    if (found.rootLine == 0 || !found.closed)
        return found.rootLine != 0 && found.result == e_rc_AuthCodeMissing ? e_rc_AuthCodeMissing
                                                                            : e_rc_CrcMismatch;
    checksum = found.checksum;
    if (found.result != e_rc_AuthCodeMissing) {
        if (int(found.checksum) == found.authCode)
            return e_rc_CrcOk;
        found.result = e_rc_CrcMismatch;
    }
    if (!(options & kOptionWrite))
        return found.result;
    return rewrite(filePath, rootElement, found) ? e_rc_AuthCodeWritten : e_rc_FileOpenError;
}
