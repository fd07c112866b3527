/*
 * Builds the fingerprint report as one string. fingerprintReportText writes the header block, then
 * the sections sorted by title, and passes the column titles and each failure row through
 * fingerprintReportLine, so that titles and values line up. The widths come from one
 * blank-separated text that widths() parses; their sum also sets the length of the dashed rule.
 */
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/FingerprintReport.h"

#include <algorithm>

const char FINGERPRINT_REPORT_WIDTHS[] = "15 15 45 20 20";

namespace {
constexpr int kFallbackWidth = 20;
// Both frame lines are 79 characters long: 1 + 78 here, 1 + 77 + 1 in the bottom line.
const QString kFrameTop = QLatin1Char('/') + QString(78, QLatin1Char('*'));
const QString kFrameBottom = QLatin1Char(' ') + QString(77, QLatin1Char('*')) + QLatin1Char('/');

QList<int> widths()
{
    QList<int> list;
    for (const QString& width : QString::fromLatin1(FINGERPRINT_REPORT_WIDTHS).split(QLatin1Char(' ')))
        list.append(width.toInt());
    return list;
}
} // namespace

QString fingerprintReportLine(const QStringList& fields)
{
    static const QList<int> columnWidths = widths();
    // Four fields, for example, do not match the five widths, so each is padded to 20, which makes
    // 80 characters.
    const bool fits = columnWidths.size() == fields.size();
    QString line;
    for (int i = 0; i < fields.size(); ++i)
        line += fields.at(i).leftJustified(fits ? columnWidths.at(i) : kFallbackWidth, QLatin1Char(' '));
    return line;
}

QString fingerprintReportText(const QDateTime& now, const FingerprintIdentity& identity,
                              const QStringList& columnTitles, QList<FingerprintReportSection> sections)
{
    QString text;
    text += QLatin1Char('\n');
    text += kFrameTop + QLatin1Char('\n');
    text += QStringLiteral(" *\n");
    text += QStringLiteral(" *  Fingerprint results\n");
    text += QStringLiteral(" *\n");
    text += kFrameBottom + QLatin1Char('\n');
    text += QLatin1Char('\n');
    text += QStringLiteral("Values are compared as decimal texts with three decimals: numbers that differ by "
                           "less than 0.0005 count as equal.\n");
    text += QLatin1Char('\n');
    text += QStringLiteral("Date:              ") + now.toString(QStringLiteral("dd.MM.yyyy hh:mm")) + QLatin1Char('\n');
    text += QStringLiteral("Device:            ") + identity.description + QLatin1Char('\n');
    text += QStringLiteral("Device Type:       ") + QString::number(identity.deviceType) + QLatin1Char('\n');
    text += QStringLiteral("Integration Level: ") + QString::number(identity.integrationLevel) + QStringLiteral("\n\n");

    // Without mid(1) the six titles would miss the five widths and the header line would fall back
    // to 20 per column.
    const QString header = fingerprintReportLine(columnTitles.mid(1));
    int total = 0;
    // 15 + 15 + 45 + 20 + 20 gives 115 dashes.
    for (int width : widths())
        total += width;
    const QString dashes(total, QLatin1Char('-'));
    // Sorts the by-value copy, so the caller's list keeps its order. The comparison is
    // case-sensitive: "Z" comes before "a".
    std::stable_sort(sections.begin(), sections.end(),
                     [](const FingerprintReportSection& a, const FingerprintReportSection& b) {
                         return a.title < b.title;
                     });
    for (const FingerprintReportSection& section : sections) {
        text += QStringLiteral("\n\n\n*** ") + section.title + QStringLiteral("\n\n") + header + QLatin1Char('\n') +
                dashes;
        // The dashes carry no line end, so each row starts with its own; a section without rows
        // ends at the dashes.
        for (const QStringList& row : section.rows)
            text += QLatin1Char('\n') + fingerprintReportLine(row);
    }
    return text + QLatin1Char('\n');
}
