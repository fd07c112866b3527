// What the description-file readers share: walking a QXmlStreamReader
// element by element, and the two failures every reader raises (the open
// failure, and the XML failure after the "XML Error" box).
#pragma once

#include <QString>
#include <QXmlStreamReader>

class QFile;

namespace DescriptionXml {

// Consumes the element whose start tag is current, with everything inside
// it, by a nesting count (no recursion: any depth is safe).
void skipElement(QXmlStreamReader& reader);
// Advances to the next child start tag of the current element (true), or
// returns false at the element's end tag (`*closed` set) or when the input
// ends or breaks first.
bool nextChild(QXmlStreamReader& reader, bool* closed);
// Skips every child up to the current element's end tag; false when the
// input ends or breaks first.
bool skipToEnd(QXmlStreamReader& reader);

// Raises CException 20496 + the file's error number (20501 for a missing
// file) from `function` of `sourceFile` with `text`.
[[noreturn]] void raiseOpenError(const QFile& file, const QString& sourceFile, const QString& function, qint64 line,
                                 const QString& text);
// Shows the "XML Error" box for the reader's error at `path`, then raises
// CException 20560 + the reader's error number with an empty text.
[[noreturn]] void raiseXmlError(const QXmlStreamReader& reader, const QString& path, const QString& sourceFile,
                                const QString& function, qint64 line);

} // namespace DescriptionXml
