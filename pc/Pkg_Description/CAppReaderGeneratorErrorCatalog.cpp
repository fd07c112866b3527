/*
 * Turns the XML of one error catalogue into objects while a single stream reader moves forward
 * through the file. Below the root, each read method starts with the reader on an element's start
 * tag and leaves it on the matching end tag, so the caller's nextChild loop goes on with the next
 * sibling. Control runs from the root through Generator, SoftwareVersion and Message down to the
 * texts, and finished objects are handed back up. After an XML error the loops run out, unfinished
 * objects below the root are freed on the way up, and readFromDevice raises once at the end.
 */
#include "Pkg_Description/CAppReaderGeneratorErrorCatalog.h"

#include "Pkg_Description/DescriptionXml.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_App/CException.h"
#include "Source_App/NumberList.h"

#include <QFile>
#include <QSet>

namespace {
const QString kErrorCatalogSourceFile = QStringLiteral("Pkg_Description\\CAppReaderGeneratorErrorCatalog");

QString errorCatalogAttribute(const QXmlStreamReader& reader, const char* name)
{
    return reader.attributes().value(QLatin1String(name)).toString();
}

// A record no catalogue holds, with its versions and their messages.
void releaseRecord(CAppStorageDev* device)
{
    // A set, because versions of one device may point to the same messages object, which must be
    // deleted once only. The messages are collected before the device goes, as they are reached
    // through its versions.
    QSet<CAppStorageDevMsgs*> messages;
    for (CAppStorageSwVersion* version : device->getSwVersions())
        messages.insert(version->getDeviceMessages());
    qDeleteAll(messages);
    delete device;
}
}

CAppReaderDevErrorCatalog::~CAppReaderDevErrorCatalog() = default;

CAppStorageDevErrors* CAppReaderDevErrorCatalog::createDevErrorCodesFromFile(const QString& path)
{
    m_path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        DescriptionXml::raiseOpenError(file, kErrorCatalogSourceFile, QStringLiteral("createDevErrorCodesFromFile"), __LINE__,
                                       QString());
    try {
        readFromDevice(&file);
    } catch (const CException&) {
        // A catalogue cut short is never handed out: free it whole.
        delete m_pResult;
        m_pResult = nullptr;
        throw;
    }
    return m_pResult;
}

void CAppReaderDevErrorCatalog::readFromDevice(QIODevice* device)
{
    m_reader.setDevice(device);
    // Kept aside until the loop is over, since a comment may stand before the root element, when
    // there is no catalogue yet to hold the result.
    CStorageSvnInfo svnInfo;
    bool stop = false;
    while (!stop && !m_reader.atEnd()) {
        const QXmlStreamReader::TokenType token = m_reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (m_reader.name() == QLatin1String("GeneratorErrorCodes")) {
                readGeneratorErrorCodes();
                // A header-only read leaves the reader just behind the root's start tag, so the
                // loop must end here. The rest of the file is not parsed, and an XML error further
                // down goes unnoticed.
                stop = m_readHeaderOnly;
            } else {
                DescriptionXml::skipElement(m_reader);
            }
        } else if (token == QXmlStreamReader::Comment) {
            CStorageSvnInfo::parse(m_reader.text().toString(), &svnInfo);
        }
    }
    if (m_reader.hasError())
        DescriptionXml::raiseXmlError(m_reader, m_path, kErrorCatalogSourceFile, QStringLiteral("readFromDevice"), __LINE__);
    if (m_pResult)
        m_pResult->svnInfo() = svnInfo;
}

void CAppReaderDevErrorCatalog::readGeneratorErrorCodes()
{
    delete m_pResult; // a second root cannot be well formed; keep one catalogue all the same
    m_pResult = new CAppStorageDevErrors;
    m_pResult->setVersion(errorCatalogAttribute(m_reader, "version"));
    // The number is hexadecimal even without a prefix: "409" gives 1033. A text that is no number
    // gives 0.
    m_pResult->setLocale(errorCatalogAttribute(m_reader, "locale").toInt(nullptr, 16));
    if (m_readHeaderOnly)
        return;
    bool closed = false;
    while (DescriptionXml::nextChild(m_reader, &closed)) {
        if (m_reader.name() == QLatin1String("Generator"))
            readGenerator();
        else
            DescriptionXml::skipElement(m_reader);
    }
}

CAppStorageDev* CAppReaderDevErrorCatalog::readGenerator()
{
    auto* device = new CAppStorageDev;
    // Cleared by parseNumberList when a part of the list is no number. For "12,x" the whole
    // Generator is dropped below, the valid 12 included.
    bool allNumbers = true;
    const QList<int> ids =
        parseNumberList(errorCatalogAttribute(m_reader, "id"), &allNumbers, QStringLiteral(","), QStringLiteral("-"));
    device->setName(errorCatalogAttribute(m_reader, "description"));
    bool closed = false;
    while (DescriptionXml::nextChild(m_reader, &closed)) {
        if (m_reader.name() != QLatin1String("SoftwareVersion")) {
            DescriptionXml::skipElement(m_reader);
            continue;
        }
        CAppStorageSwVersion* version = readSoftwareVersion();
        // readSoftwareVersion hands back an object even when the file breaks off inside it, so the
        // reader's error state decides whether the version may be kept.
        if (m_reader.hasError()) {
            releaseErrorCatalogVersion(version);
            continue;
        }
        // Fetched before the insert, because the new version takes over level 0 and the earlier
        // one could not be found through the device afterwards.
        CAppStorageSwVersion* earlier = device->getSwVersions().value(0, nullptr);
        device->insertSwVersion(0, version);
        releaseErrorCatalogVersion(earlier); // only the last version of a Generator counts
    }
    // The element is still read to its end before this check, so a Generator without usable ids
    // does not disturb the ones that follow it.
    if (!closed || !allNumbers || ids.isEmpty()) {
        releaseRecord(device);
        return nullptr;
    }
    // One device object is entered under each of its numbers; the entries share it and are no
    // copies.
    for (int id : ids)
        m_pResult->addDev(id, device);
    return device;
}

CAppStorageSwVersion* CAppReaderDevErrorCatalog::readSoftwareVersion()
{
    auto* version = new CAppStorageSwVersion;
    version->setDescription(errorCatalogAttribute(m_reader, "description"));
    auto* messages = new CAppStorageDevMsgs;
    version->setDeviceMessages(messages);
    bool closed = false;
    while (DescriptionXml::nextChild(m_reader, &closed)) {
        if (m_reader.name() != QLatin1String("Message")) {
            DescriptionXml::skipElement(m_reader);
            continue;
        }
        // A message cut short comes back as an object too. It is deleted here, before it can enter
        // the list, which takes over complete messages only.
        CAppStorageDevMsg* message = readMessage();
        if (m_reader.hasError())
            delete message;
        else
            messages->insertMessage(message);
    }
    return version;
}

CAppStorageDevMsg* CAppReaderDevErrorCatalog::readMessage()
{
    auto* message = new CAppStorageDevMsg;
    message->setId(errorCatalogAttribute(m_reader, "id").toInt(nullptr, 10));
    bool closed = false;
    while (DescriptionXml::nextChild(m_reader, &closed)) {
        // The name refers to the reader's current element, so it is compared before one of the
        // branches moves the reader on.
        const QStringRef name = m_reader.name();
        if (name == QLatin1String("Text"))
            message->setText(readTextAttribute());
        else if (name == QLatin1String("Effect"))
            message->setEffect(readTextAttribute());
        else if (name == QLatin1String("Reason"))
            message->setReason(readTextAttribute());
        else if (name == QLatin1String("Solution"))
            message->setSolutions(readTextList());
        else
            DescriptionXml::skipElement(m_reader);
    }
    return message;
}

QString CAppReaderDevErrorCatalog::readTextAttribute()
{
    // The attribute has to be fetched first, since the skip moves the reader to the end tag, where
    // the start tag's attributes are gone.
    const QString text = errorCatalogAttribute(m_reader, "text");
    DescriptionXml::skipElement(m_reader);
    return text;
}

QStringList CAppReaderDevErrorCatalog::readTextList()
{
    // Lines keep their file order. A Text element without a text attribute adds an empty line.
    QStringList lines;
    bool closed = false;
    while (DescriptionXml::nextChild(m_reader, &closed)) {
        if (m_reader.name() == QLatin1String("Text"))
            lines.append(readTextAttribute());
        else
            DescriptionXml::skipElement(m_reader);
    }
    return lines;
}
