// CAppReaderLanguageCatalog: reads one language catalogue file
// ("/TextCatalogFiles/", one per language) in one streaming pass into a new
// CAppStorageLangTexts: the language's names and Windows language id and
// its texts by key ("\n" in a text becomes a line feed).
//
// An XML error inside the TextCatalog element shows the "XML Error" box and
// raises; one outside it (before the root, after its end tag) ends the read
// quietly with what was read. The returned catalogue belongs to the caller;
// after a failure nothing of it is left. One reader reads one file, in the
// GUI thread.
#pragma once

#include "Source_App/CAppStorageLangTexts.h"

#include <QIODevice>
#include <QString>
#include <QXmlStreamReader>

class CAppReaderLanguageCatalog
{
public:
    CAppReaderLanguageCatalog() = default;
    // Leaves the result to its owner.
    virtual ~CAppReaderLanguageCatalog();
    CAppReaderLanguageCatalog(const CAppReaderLanguageCatalog&) = delete;
    CAppReaderLanguageCatalog& operator=(const CAppReaderLanguageCatalog&) = delete;

    // true: stop once the root's version and the first Locale's attributes
    // are read; no texts.
    void setReadHeaderOnly(bool headerOnly) { m_readHeaderOnly = headerOnly; }

    // The catalogue of the file at `path` (the caller owns it), or null when
    // it holds no TextCatalog element. Raises CException: 20496 +
    // QFile::FileError when it cannot be opened (empty text, no box); 20560
    // + QXmlStreamReader::Error after the "XML Error" box for an error
    // inside TextCatalog.
    CAppStorageLangTexts* createLangCatalogFromFile(const QString& path);
    void readFromDevice(QIODevice* device);

private:
    void readLanguageCatalog();
    void readLocale();
    void readText();

    QXmlStreamReader m_reader;
    CAppStorageLangTexts* m_pResult = nullptr;
    bool m_readHeaderOnly = false;
    QString m_path;
};
