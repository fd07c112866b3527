// A plain CSV reader for tests, as a spreadsheet reads the program's files:
// cells separated by ";", a cell in double quotes may hold ";", line breaks
// and doubled quotes. Each record gives its cells; the empty cell after a
// record's closing ";" is dropped, an empty line gives an empty record.
#pragma once

#include <QFile>
#include <QList>
#include <QString>
#include <QStringList>

inline QList<QStringList> plainCsvRecords(const QString& text)
{
    QList<QStringList> records;
    QStringList cells;
    QString cell;
    bool quoted = false;
    bool closedByDelimiter = false;
    for (int i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (quoted) {
            if (c == QLatin1Char('"') && i + 1 < text.size() && text.at(i + 1) == QLatin1Char('"')) {
                cell += c;
                ++i;
            } else if (c == QLatin1Char('"')) {
                quoted = false;
            } else {
                cell += c;
            }
        } else if (c == QLatin1Char('"')) {
            quoted = true;
            closedByDelimiter = false;
        } else if (c == QLatin1Char(';')) {
            cells.append(cell);
            cell.clear();
            closedByDelimiter = true;
        } else if (c == QLatin1Char('\n')) {
            if (!closedByDelimiter || !cell.isEmpty())
                cells.append(cell);
            if (cells.size() == 1 && cells.front().isEmpty() && !closedByDelimiter)
                cells.clear();
            records.append(cells);
            cells.clear();
            cell.clear();
            closedByDelimiter = false;
        } else {
            cell += c;
            closedByDelimiter = false;
        }
    }
    if (!cell.isEmpty() || !cells.isEmpty()) {
        if (!closedByDelimiter || !cell.isEmpty())
            cells.append(cell);
        records.append(cells);
    }
    return records;
}

// The records of a file; none when it cannot be read.
inline QList<QStringList> plainCsvReadFile(const QString& path)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    return plainCsvRecords(QString::fromUtf8(file.readAll()));
}
