// CAppReaderDevErrorCatalog: reads one error catalogue file
// ("/GeneratorErrorCodes/", one per language) in one streaming pass into a
// new CAppStorageDevErrors: per device-type number, one software version
// (integration level 0) with the device messages by id.
//
// Unknown elements are skipped whole, unknown attributes ignored. A
// Generator whose id list holds a part that is no number is entered under
// no number. The returned catalogue belongs to the caller; after a failure
// nothing of it is left. One reader reads one file, in the GUI thread.
#pragma once

#include "Source_App/CAppStorageDevErrors.h"

#include <QIODevice>
#include <QString>
#include <QStringList>
#include <QXmlStreamReader>

class CAppStorageSwVersion;

class CAppReaderDevErrorCatalog
{
public:
    CAppReaderDevErrorCatalog() = default;
    // Leaves the result to its owner.
    virtual ~CAppReaderDevErrorCatalog();
    CAppReaderDevErrorCatalog(const CAppReaderDevErrorCatalog&) = delete;
    CAppReaderDevErrorCatalog& operator=(const CAppReaderDevErrorCatalog&) = delete;

    // true: stop after the root element's attributes (version, locale);
    // the catalogue then holds no device.
    void setReadHeaderOnly(bool headerOnly) { m_readHeaderOnly = headerOnly; }

    // The catalogue of the file at `path` (the caller owns it), or null when
    // it holds no GeneratorErrorCodes element. Raises CException: 20496 +
    // QFile::FileError when it cannot be opened (empty text, no box); 20560
    // + QXmlStreamReader::Error after the "XML Error" box when it is
    // malformed.
    CAppStorageDevErrors* createDevErrorCodesFromFile(const QString& path);
    void readFromDevice(QIODevice* device);

private:
    void readGeneratorErrorCodes();
    CAppStorageDev* readGenerator();
    CAppStorageSwVersion* readSoftwareVersion();
    CAppStorageDevMsg* readMessage();
    QString readTextAttribute();
    QStringList readTextList();

    QXmlStreamReader m_reader;
    CAppStorageDevErrors* m_pResult = nullptr;
    bool m_readHeaderOnly = false;
    QString m_path;
};
