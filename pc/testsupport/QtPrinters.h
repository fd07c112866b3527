// Readable failure messages for Qt values in GoogleTest.
#pragma once

#include <QByteArray>
#include <QString>
#include <QStringList>

#include <ostream>

// Lets GoogleTest, which finds these overloads by argument-dependent lookup in Qt's global
// namespace, print texts quoted and bytes as hex.
inline void PrintTo(const QString& text, std::ostream* os) { *os << '"' << text.toStdString() << '"'; }

// Bytes 01 AB print as 0x01ab, an empty array as 0x.
inline void PrintTo(const QByteArray& bytes, std::ostream* os) { *os << "0x" << bytes.toHex().constData(); }

inline void PrintTo(const QStringList& list, std::ostream* os)
{
    *os << '[';
    // An empty list gives [], a list of one empty text [""].
    for (int i = 0; i < list.size(); ++i)
        *os << (i ? ", " : "") << '"' << list.at(i).toStdString() << '"';
    *os << ']';
}
