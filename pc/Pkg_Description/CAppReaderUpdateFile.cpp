/*
 * Builds a version catalogue from an update definition, for comparison and for display. The file
 * is read in one pass: the root's attributes fill the single map first, then each Component child
 * adds its own entry to that map. XML errors are not handled while reading; the loops just run
 * out, and createUpdateFileInformationFromFile looks at the reader's error state afterwards. Only
 * a failure to open the file raises, whereas malformed content shows a box and gives null.
 */
#include "Pkg_Description/CAppReaderUpdateFile.h"

#include "Pkg_Description/CAppXmlErrorBox.h"
#include "Pkg_Description/DescriptionXml.h"
#include "Source_App/CException.h"

#include <QFile>

namespace {
// A number of the definition: "0x" hexadecimal, else decimal.
bool updateFileNumber(const QStringRef& text, quint32* value)
{
    // Blanks around the number are allowed. "0x1F" gives 31 and "010" gives 10, not octal 8. An
    // empty text, a sign of minus or a capital "0X" makes the conversion fail and returns false.
    const QString trimmed = text.toString().trimmed();
    bool ok = false;
    *value = trimmed.startsWith(QLatin1String("0x")) ? trimmed.mid(2).toUInt(&ok, 16) : trimmed.toUInt(&ok, 10);
    return ok;
}

const QString kUpdateFileSourceFile = QStringLiteral("Pkg_Description\\CAppReaderUpdateFile");
const QLatin1String kRootElement("GenericUpdateInformation");
const QLatin1String kComponentElement("Component");
}

CAppReaderUpdateFile::CAppReaderUpdateFile() = default;
CAppReaderUpdateFile::~CAppReaderUpdateFile() = default;

QStringList CAppReaderUpdateFile::splitList(const QString& text)
{
    // Blanks go before the split, also those inside an item: "1 2, 3,,4" becomes "12", "3" and
    // "4".
    QString compact = text;
    compact.remove(QLatin1Char(' '));
    return compact.split(QLatin1Char(','), Qt::SkipEmptyParts);
}

CAppUpdateSWCatalog* CAppReaderUpdateFile::createUpdateFileInformationFromFile(const QString& path)
{
    m_path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        DescriptionXml::raiseOpenError(file, kUpdateFileSourceFile, QStringLiteral("createUpdateFileInformationFromFile"),
                                       __LINE__, QString());
    readFromDevice(&file);
    file.close();
    if (m_reader.hasError()) {
        // A catalogue cut short must not pass for the archive's.
        delete m_pResult;
        m_pResult = nullptr;
        CAppXmlErrorBox::show(CAppXmlErrorBox::text(m_path, m_reader.lineNumber(), m_reader.columnNumber(),
                                                    m_reader.errorString()));
    }
    // The pointer is cleared once the catalogue is handed out. The root is read only while
    // m_pResult is null, so a leftover pointer would make a later read skip its root.
    CAppUpdateSWCatalog* result = m_pResult;
    m_pResult = nullptr;
    return result;
}

void CAppReaderUpdateFile::readFromDevice(QIODevice* device)
{
    m_reader.setDevice(device);
    while (!m_reader.atEnd()) {
        const QXmlStreamReader::TokenType token = m_reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            // Only the first root element of this name is read; the null check keeps another one
            // from replacing the catalogue.
            if (m_reader.name() == kRootElement && !m_pResult)
                readGenericUpdateInformation();
            else
                skipUnknownElement();
        } else if (token == QXmlStreamReader::EndElement) {
            break;
        }
    }
}

void CAppReaderUpdateFile::readGenericUpdateInformation()
{
    m_pResult = new CAppUpdateSWCatalog;
    // This must stay the first map added to the new catalogue, because readComponent addresses it
    // by the fixed index 0.
    const int index = m_pResult->addCatalog(CAppUpdateSWCatalog::ComponentMap());
    const QXmlStreamAttributes attributes = m_reader.attributes();
    m_pResult->addVersions(index, QLatin1String(CAppUpdateSWCatalog::kIntegrationLevel),
                           splitList(attributes.value(QLatin1String("IntegrationLevel")).toString()));
    m_pResult->addVersions(index, QLatin1String(CAppUpdateSWCatalog::kGeneratorSystemId),
                           splitList(attributes.value(QLatin1String("GeneratorSystemId")).toString()));
    quint32 version = 0;
    if (updateFileNumber(attributes.value(QLatin1String("SoftwareVersion")), &version))
        m_pResult->addVersion(index, QLatin1String(CAppUpdateSWCatalog::kSoftwareVersion),
                              CAppUpdateSWCatalog::versionText(version));
    bool closed = false;
    while (DescriptionXml::nextChild(m_reader, &closed)) {
        if (m_reader.name() == kComponentElement)
            readComponent();
        else
            skipUnknownElement();
    }
}

void CAppReaderUpdateFile::readComponent()
{
    const QXmlStreamAttributes attributes = m_reader.attributes();
    quint32 type = 0;
    quint32 product = 0;
    quint32 version = 0;
    // All three numbers must parse before an entry is made, so a component lacking one of them
    // leaves no trace in the catalogue.
    if (m_pResult && updateFileNumber(attributes.value(QLatin1String("DeviceTypeZQ")), &type) &&
        updateFileNumber(attributes.value(QLatin1String("ProductCode")), &product) &&
        updateFileNumber(attributes.value(QLatin1String("newSoftwareVersion")), &version))
        m_pResult->addVersion(0, CAppUpdateSWCatalog::componentKey(type, product),
                              CAppUpdateSWCatalog::versionText(version));
    // Done for accepted and rejected components alike: the caller's loop needs the reader on this
    // element's end tag to find the next child.
    DescriptionXml::skipElement(m_reader);
}

void CAppReaderUpdateFile::skipUnknownElement() { DescriptionXml::skipElement(m_reader); }
