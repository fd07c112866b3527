/*
 * Splits a text into parts, turns each part into a number or a range and collects the results in a
 * set, which removes duplicates such as the 4 in "4,3-5". A bad part clears the valid flag but
 * does not stop the loop, so the good parts are still returned.
 */
#include "Source_App/NumberList.h"

#include <QSet>
#include <QStringList>

QList<int> parseNumberList(const QString& text, bool* valid, const QString& separator, const QString& rangeMark)
{
    QStringList parts;
    if (!text.contains(separator, Qt::CaseInsensitive)) {
        // An empty text ends up here as one empty part, which is no number: the result is empty
        // and not valid.
        parts.append(text);
    } else {
        QString compact = text;
        compact.remove(QLatin1Char(' '));
        parts = compact.split(separator, Qt::SkipEmptyParts, Qt::CaseSensitive);
    }
    bool allValid = true;
    QSet<int> numbers;
    for (const QString& part : parts) {
        if (!part.contains(rangeMark, Qt::CaseInsensitive)) {
            bool ok = false;
            const int number = part.toInt(&ok, 10);
            if (ok)
                numbers.insert(number);
            else
                allValid = false;
            continue;
        }
        const QStringList pieces = part.split(rangeMark, Qt::SkipEmptyParts, Qt::CaseSensitive);
        if (pieces.size() != 2) {
            allValid = false;
            continue;
        }
        bool okFirst = false;
        bool okLast = false;
        const int first = pieces.at(0).toInt(&okFirst, 10);
        const int last = pieces.at(1).toInt(&okLast, 10);
        // Widened before subtracting, so the count cannot overflow. 1-65536 names 65536 numbers
        // and passes; 0-65536 names one more and is refused.
        if (!okFirst || !okLast || first > last
            || static_cast<qint64>(last) - first + 1 > kNumberListMaxRangeSize) {
            allValid = false;
            continue;
        }
        // With an int counter, a range ending at the largest int would overflow at the last step.
        for (qint64 n = first; n <= last; ++n)
            numbers.insert(static_cast<int>(n));
    }
    if (valid)
        *valid = allValid;
    return numbers.values();
}
