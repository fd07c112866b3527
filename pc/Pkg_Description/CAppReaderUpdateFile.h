// CAppReaderUpdateFile: reads the update definition file of an unpacked
// update archive ("UpdateFileDefinition.xml") into a new version catalogue
// (CAppUpdateSWCatalog) with one map: the root element
// GenericUpdateInformation's attribute lists IntegrationLevel and
// GeneratorSystemId under the catalogue's fixed component names. A list
// loses every blank (0x20 only) and is split at ",", empty items dropped;
// the items stay texts in file order. An absent attribute gives its
// component with an empty list. For display the catalogue also lists the
// root's SoftwareVersion and, per Component element with a DeviceTypeZQ
// and a ProductCode, its newSoftwareVersion (numbers decimal or "0x"
// hexadecimal, shown as CAppUpdateSWCatalog::versionText); an attribute
// that is no number is left out. Unknown elements are skipped whole.
//
// A malformed or cut-short file gives no catalogue: the "XML Error" box is
// shown and null returned, so an archive with a broken definition never
// passes its check. One reader reads one file, in the GUI thread.
#pragma once

#include "Source_App/CAppUpdateSWCatalog.h"

#include <QIODevice>
#include <QString>
#include <QXmlStreamReader>

class CAppReaderUpdateFile
{
public:
    CAppReaderUpdateFile();
    // Leaves the result to its owner.
    virtual ~CAppReaderUpdateFile();
    CAppReaderUpdateFile(const CAppReaderUpdateFile&) = delete;
    CAppReaderUpdateFile& operator=(const CAppReaderUpdateFile&) = delete;

    // The catalogue of the file at `path` (the caller owns it); null when
    // the file holds no GenericUpdateInformation root or is not well-formed
    // XML (after the box). Raises CException 20496 + QFile::FileError
    // (20501 for a missing file) with an empty text when it cannot be
    // opened.
    CAppUpdateSWCatalog* createUpdateFileInformationFromFile(const QString& path);
    void readFromDevice(QIODevice* device);

    // The attribute list rule above.
    static QStringList splitList(const QString& text);

private:
    void readGenericUpdateInformation();
    void readComponent();
    void skipUnknownElement();

    QXmlStreamReader m_reader;
    QString m_path;
    CAppUpdateSWCatalog* m_pResult = nullptr;
};
