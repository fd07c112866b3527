/*
 * Reads one language's names and texts from XML into a new catalogue object. The outer loop looks
 * for the TextCatalog root, readLanguageCatalog walks its Locale children, and readLocale fills
 * the language's names before it goes through the Text elements. They all move the same stream
 * reader and write straight into m_pResult, so a failure half way leaves a partly filled object,
 * which createLangCatalogFromFile frees before it passes the exception on.
 */
#include "Pkg_Description/CAppReaderLanguageCatalog.h"

#include "Pkg_Description/DescriptionXml.h"
#include "Source_App/CException.h"

#include <QFile>

namespace {
const QString kLanguageCatalogSourceFile = QStringLiteral("Pkg_Description\\CAppReaderLanguageCatalog");

QString languageCatalogAttribute(const QXmlStreamReader& reader, const char* name)
{
    return reader.attributes().value(QLatin1String(name)).toString();
}
}

CAppReaderLanguageCatalog::~CAppReaderLanguageCatalog() = default;

CAppStorageLangTexts* CAppReaderLanguageCatalog::createLangCatalogFromFile(const QString& path)
{
    m_path = path;
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        DescriptionXml::raiseOpenError(file, kLanguageCatalogSourceFile, QStringLiteral("createLangCatalogFromFile"), __LINE__,
                                       QString());
    try {
        readFromDevice(&file);
    } catch (const CException&) {
        // A catalogue cut short is never handed out: free it.
        delete m_pResult;
        m_pResult = nullptr;
        throw;
    }
    return m_pResult;
}

void CAppReaderLanguageCatalog::readFromDevice(QIODevice* device)
{
    m_reader.setDevice(device);
    // Held locally because the comment parsed below may come before the root element, when no
    // catalogue exists yet.
    CStorageSvnInfo svnInfo;
    bool stop = false;
    while (!stop && !m_reader.atEnd()) {
        const QXmlStreamReader::TokenType token = m_reader.readNext();
        if (token == QXmlStreamReader::StartElement) {
            if (m_reader.name() == QLatin1String("TextCatalog")) {
                readLanguageCatalog();
                // In header-only mode the reader stops somewhere inside the root, so the outer
                // loop must not go on from there.
                stop = m_readHeaderOnly;
            } else {
                DescriptionXml::skipElement(m_reader);
            }
        } else if (token == QXmlStreamReader::Comment) {
            CStorageSvnInfo::parse(m_reader.text().toString(), &svnInfo);
        } else if (token == QXmlStreamReader::EndElement) {
            stop = true;
        }
    }
    if (m_pResult)
        m_pResult->m_svnInfo = svnInfo;
}

void CAppReaderLanguageCatalog::readLanguageCatalog()
{
    delete m_pResult;
    m_pResult = new CAppStorageLangTexts;
    m_pResult->m_version = languageCatalogAttribute(m_reader, "version");
    bool closed = false;
    while (DescriptionXml::nextChild(m_reader, &closed)) {
        if (m_reader.name() == QLatin1String("Locale")) {
            readLocale();
            if (m_readHeaderOnly)
                return;
        } else {
            DescriptionXml::skipElement(m_reader);
        }
    }
    // The check stands here and not in readFromDevice, so that only an error inside the root
    // element raises. The exception leaves readFromDevice before the file information is stored.
    if (m_reader.hasError())
        DescriptionXml::raiseXmlError(m_reader, m_path, kLanguageCatalogSourceFile, QStringLiteral("readLanguageCatalog"), __LINE__);
}

void CAppReaderLanguageCatalog::readLocale()
{
    // Each Locale writes to the same fields, so with several of them the last one's names stand,
    // while a header-only read ends after the first.
    m_pResult->m_description = languageCatalogAttribute(m_reader, "description");
    m_pResult->m_descriptionOriginal = languageCatalogAttribute(m_reader, "description_original");
    m_pResult->m_shortName = languageCatalogAttribute(m_reader, "short");
    // Hexadecimal without need of a prefix: "407" gives 1031, and a text that is no number gives
    // 0.
    m_pResult->m_locale = languageCatalogAttribute(m_reader, "value").toInt(nullptr, 16);
    if (m_readHeaderOnly)
        return;
    bool closed = false;
    while (DescriptionXml::nextChild(m_reader, &closed)) {
        if (m_reader.name() == QLatin1String("Text"))
            readText();
        else
            DescriptionXml::skipElement(m_reader);
    }
}

void CAppReaderLanguageCatalog::readText()
{
    const QString key = languageCatalogAttribute(m_reader, "text_id");
    QString content = languageCatalogAttribute(m_reader, "text_content");
    // The file holds a backslash followed by the letter n, two characters that become one line
    // feed here. Five characters such as a, backslash, n, b, c end up as four.
    content.replace(QStringLiteral("\\n"), QStringLiteral("\n"));
    m_pResult->m_texts.insert(key, content);
    DescriptionXml::skipElement(m_reader);
}
