/*
 * Walks an XML stream by its start and end tags, with the reader's position as the only state kept
 * between calls. A loop over nextChild must consume each child through its end tag before asking
 * again. The two raise functions turn a file or reader error into an exception code by adding it
 * to a base number.
 */
#include "Pkg_Description/DescriptionXml.h"

#include "Pkg_Description/CAppXmlErrorBox.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include <QFile>

namespace DescriptionXml {

void skipElement(QXmlStreamReader& reader)
{
    // Starts at 1 for the start tag already read; with one empty child the count runs 1, 2, 1, 0.
    int depth = 1;
    while (depth > 0 && !reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement)
            ++depth;
        else if (token == QXmlStreamReader::EndElement)
            --depth;
    }
}

bool nextChild(QXmlStreamReader& reader, bool* closed)
{
    *closed = false;
    // atEnd() is also true after a parse error, so broken input leaves with closed still false.
    while (!reader.atEnd()) {
        const QXmlStreamReader::TokenType token = reader.readNext();
        if (token == QXmlStreamReader::StartElement)
            return true;
        if (token == QXmlStreamReader::EndElement) {
            *closed = true;
            return false;
        }
    }
    return false;
}

bool skipToEnd(QXmlStreamReader& reader)
{
    bool closed = false;
    // Were the child not skipped whole, its end tag would pass for the parent's.
    while (nextChild(reader, &closed))
        skipElement(reader);
    return closed;
}

void raiseOpenError(const QFile& file, const QString& sourceFile, const QString& function, qint64 line,
                    const QString& text)
{
    throw CException(sourceFile, function, line, TOOL_ERROR_FILE_NONE + int(file.error()), text);
}

void raiseXmlError(const QXmlStreamReader& reader, const QString& path, const QString& sourceFile,
                   const QString& function, qint64 line)
{
    CAppXmlErrorBox::show(CAppXmlErrorBox::text(path, reader.lineNumber(), reader.columnNumber(), reader.errorString()));
    throw CException(sourceFile, function, line, TOOL_ERROR_XML_NONE + int(reader.error()), QString());
}

} // namespace DescriptionXml
