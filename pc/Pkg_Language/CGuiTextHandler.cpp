/*
 * Supplies interface texts by key and device messages by number from catalogue files in two
 * folders below the working directory. The first getInstance call with a running application loads
 * the catalogues, then the base language, and switches to the stored language. Lookups ask the
 * selected language first, then the base, and finally build a substitute from the key or number.
 * setDeviceType picks the message tables, which are borrowed pointers into catalogues the handler
 * owns, so they must be renewed or cleared whenever those catalogues go. Failures are posted to
 * the event loop, so loading goes on without waiting for anyone to answer a box.
 */
#include "Source_Gui/CGuiTextHandler.h"

#include "Pkg_Description/CAppReaderGeneratorErrorCatalog.h"
#include "Pkg_Description/CAppReaderLanguageCatalog.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppSettingsKeys.h"
#include "Source_App/CAppStorageDevErrors.h"
#include "Source_App/CAppStorageLangTexts.h"
#include "Source_App/CAppStorageVisuDef.h"
#include "Source_App/CException.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include <QApplication>
#include <QCoreApplication>
#include <QDir>
#include <QFileInfo>
#include <QMessageBox>
#include <QThread>
#include <QVariant>

#include <atomic>
#include <exception>
#include <functional>
#include <limits>
#include <memory>

namespace {

const char kTextHandlerFile[] = "Pkg_Language\\CGuiTextHandler";
const char kTextFolder[] = "/TextCatalogFiles/";
const char kErrorFolder[] = "/GeneratorErrorCodes/";

// Created by the first getInstance and freed by deleteInstance; a getInstance after that builds
// and loads a new handler.
CGuiTextHandler* g_instance = nullptr;

void showWarningBox(const QString& title, const QString& text)
{
    // A program without widgets (a tool, a benchmark) cannot show a box:
    // making one there ends the process, so the warning goes to its log.
    if (!qobject_cast<QApplication*>(QCoreApplication::instance()))
    {
        qWarning("%s: %s", qPrintable(title), qPrintable(text));
        return;
    }
    QMessageBox::warning(nullptr, title, text, QMessageBox::Ok, QMessageBox::NoButton);
}

// A static inside the function is built on first use, so it is ready even for a caller that runs
// during static initialisation.
CGuiTextHandler::Presenter& presenter()
{
    static CGuiTextHandler::Presenter current = showWarningBox;
    return current;
}

// Runs `job` from the event loop of the application, once it runs.
template <typename Job> void post(Job job)
{
    // The queued connection returns at once even on the GUI thread. Without an application object
    // the job is dropped.
    if (QCoreApplication* app = QCoreApplication::instance())
        QMetaObject::invokeMethod(app, std::move(job), Qt::QueuedConnection);
}

// Atomic because the calls it counts come from other threads, possibly several at a time.
std::atomic<int> g_callsOutsideGuiThread{0};

void assertGuiThread()
{
    // Without an application there is no GUI thread to compare with, and the call passes. Q_ASSERT
    // vanishes in builds that define QT_NO_DEBUG, where the counter is the only trace of a wrong
    // call.
    const QCoreApplication* app = QCoreApplication::instance();
    const bool guiThread = !app || QThread::currentThread() == app->thread();
    if (!guiThread)
        ++g_callsOutsideGuiThread;
    Q_ASSERT(guiThread);
}

// The message table of software version 0 of `deviceType` in `catalogue`,
// or null.
const CAppStorageDevMsgs* messagesOf(const CAppStorageDevErrors* catalogue, const QString& deviceType)
{
    if (!catalogue)
        return nullptr;
    // The type must be a decimal number that fits an int, because findDev takes one: "12" looks up
    // device 12, while "", "abc" and "2147483648" give null.
    bool ok = false;
    const unsigned long type = deviceType.toULong(&ok, 10);
    if (!ok || type > static_cast<unsigned long>(std::numeric_limits<int>::max()))
        return nullptr;
    const CAppStorageDev* device = catalogue->findDev(static_cast<int>(type));
    if (!device)
        return nullptr;
    const CAppStorageSwVersion* version = device->getSwVersions().value(0, nullptr);
    return version ? version->getDeviceMessages() : nullptr;
}

// A device message number is 32 bits wide, also when it arrives negative.
QString codeText(int code) { return QStringLiteral("Errorcode: ") + QString::number(quint32(code), 16); }

} // namespace

CGuiTextHandler* CGuiTextHandler::getInstance()
{
    if (!g_instance)
        g_instance = new CGuiTextHandler();
    // Before the application exists nothing is loaded: its boxes and
    // reports need the running application.
    if (!g_instance->m_loaded && QCoreApplication::instance()) {
        // Set before load runs, so a getInstance call made during loading gets the instance back
        // instead of starting a second load.
        g_instance->m_loaded = true;
        g_instance->load();
    }
    return g_instance;
}

int CGuiTextHandler::callsOutsideGuiThread() { return g_callsOutsideGuiThread.load(); }

// Pointers handed out by earlier getInstance calls are invalid afterwards.
void CGuiTextHandler::deleteInstance()
{
    delete g_instance;
    g_instance = nullptr;
}

CGuiTextHandler::Presenter CGuiTextHandler::setWarningPresenter(Presenter replacement)
{
    // The former presenter is returned so that a caller can put it back. An empty replacement
    // selects the standard warning box, so presenter() does not hold an empty function.
    Presenter previous = presenter();
    presenter() = replacement ? std::move(replacement) : Presenter(showWarningBox);
    return previous;
}

// The working directory is read once here; changing it later does not move the folders. The folder
// constants begin and end with a slash, so a file name can simply be appended. No file is read
// yet.
CGuiTextHandler::CGuiTextHandler()
    : m_textFolder(QDir::currentPath() + QLatin1String(kTextFolder)),
      m_errorFolder(QDir::currentPath() + QLatin1String(kErrorFolder))
{
}

CGuiTextHandler::~CGuiTextHandler()
{
    deleteLangCatalogHeaders();
    clearCatalogs();
}

// The order matters: the two catalogue passes fill the maps from locale to file name, which the
// base language and switchLanguage then look up. A folder check that throws leaves its list empty,
// and the pass over it does nothing.
void CGuiTextHandler::load()
{
    // Each step on its own: a missing folder or a corrupt file costs only
    // what it holds, never the base language.
    const auto guarded = [this](const std::function<void()>& step) {
        try {
            step();
        } catch (const CException& exception) {
            report(exception);
        } catch (const std::exception&) {
            report(CException(kTextHandlerFile, "CGuiTextHandler", __LINE__, TOOL_ERROR_GUI_UNHANDLED_EXCEPTION, QString()));
        }
    };
    QStringList textFiles;
    QStringList errorFiles;
    guarded([&] { textFiles = checkFolderForFiles(m_textFolder); });
    guarded([&] { errorFiles = checkFolderForFiles(m_errorFolder); });
    loadLangCatalogHeaders(textFiles);
    loadDevErrorCatalogs(errorFiles);

    guarded([&] {
        const QString name = m_textFiles.value(kBaseLocale);
        if (!name.isEmpty()) {
            CAppReaderLanguageCatalog reader;
            m_pBaseTexts = reader.createLangCatalogFromFile(m_textFolder + name);
        }
    });
    // Reached with null when the base locale has no file, when the reader returned nothing and
    // when it threw; in the last case this report follows that of the exception.
    if (!m_pBaseTexts)
        report(CException(kTextHandlerFile, "CGuiTextHandler", __LINE__, TOOL_ERROR_GUI_DEFAULT_LANGUAGE_NOT_LOADED, QString()));
    guarded([&] {
        const QString name = m_errorFiles.value(kBaseLocale);
        if (!name.isEmpty()) {
            CAppReaderDevErrorCatalog reader;
            m_pBaseErrors = reader.createDevErrorCodesFromFile(m_errorFolder + name);
        }
    });
    if (!m_pBaseErrors)
        report(CException(kTextHandlerFile, "CGuiTextHandler", __LINE__, TOOL_ERROR_GUI_DEFAULT_GENERATOR_ERROR_NOT_LOADED,
                          QString()));

    int stored = kBaseLocale;
    readStoredLangId(&stored);
    // Not stored again, since the number has just come from the settings or is only the default.
    guarded([&] { switchLanguage(stored, false); });
    // The stored language did not load: the base answers, without
    // overwriting the user's choice.
    if (m_currLangId == 0 && stored != kBaseLocale && m_textFiles.contains(kBaseLocale))
        guarded([&] { switchLanguage(kBaseLocale, false); });
}

// Only a missing or entirely empty folder throws. Hidden entries and subfolders count as content,
// so a folder without any matching name returns an empty list. Sorting by name fixes the order in
// which the catalogues are read.
QStringList CGuiTextHandler::checkFolderForFiles(const QString& folderPath)
{
    const QDir folder(folderPath);
    if (!folder.exists())
        throw CException(kTextHandlerFile, "checkFolderForFiles", __LINE__, TOOL_ERROR_GUI_CATALOG_FOLDER_NOT_EXISTS,
                         QStringLiteral(" %1 dosen't exist ").arg(folder.dirName()));
    const QFileInfoList entries =
        folder.entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::System | QDir::Hidden,
                             QDir::Name | QDir::DirsLast);
    if (entries.isEmpty())
        throw CException(kTextHandlerFile, "checkFolderForFiles", __LINE__, TOOL_ERROR_GUI_CATALOG_FOLDER_IS_EMPTY,
                         QStringLiteral(" %1 is empty").arg(folder.dirName()));
    QStringList names;
    for (const QFileInfo& entry : entries) {
        if (entry.fileName().contains(QLatin1String(".xml"), Qt::CaseSensitive))
            names << entry.fileName();
    }
    return names;
}

// Reads just the headers, to learn which locale each file serves; the full texts are read when a
// language is selected.
void CGuiTextHandler::loadLangCatalogHeaders(const QStringList& fileNames)
{
    for (const QString& name : fileNames) {
        std::unique_ptr<CAppStorageLangTexts> header;
        try {
            CAppReaderLanguageCatalog reader;
            reader.setReadHeaderOnly(true);
            header.reset(reader.createLangCatalogFromFile(m_textFolder + name));
        } catch (const CException& exception) {
            report(exception); // only this file's language is lost
            continue;
        }
        if (!header)
            continue;
        const int locale = header->m_locale;
        // The map holds plain pointers and insert would drop the old one without freeing it. If
        // two files carry the same locale, the later one by name wins, for the header and for the
        // file name.
        delete m_langHeaders.value(locale, nullptr);
        m_langHeaders.insert(locale, header.release());
        m_textFiles.insert(locale, name);
    }
}

// Unlike the language files, these catalogues are read whole and kept for every locale, because
// setDeviceType takes the selected language's message table from here.
void CGuiTextHandler::loadDevErrorCatalogs(const QStringList& fileNames)
{
    for (const QString& name : fileNames) {
        std::unique_ptr<CAppStorageDevErrors> catalogue;
        try {
            CAppReaderDevErrorCatalog reader;
            catalogue.reset(reader.createDevErrorCodesFromFile(m_errorFolder + name));
        } catch (const CException& exception) {
            report(exception);
            continue;
        }
        if (!catalogue)
            continue;
        const int locale = catalogue->getLocale();
        CAppStorageDevErrors* replaced = m_errorCatalogs.value(locale, nullptr);
        if (replaced) {
            // A message table taken from the replaced catalogue goes with it.
            if (m_pCurrMsgs && messagesOf(replaced, m_deviceType) == m_pCurrMsgs)
                m_pCurrMsgs = nullptr;
            delete replaced;
        }
        m_errorCatalogs.insert(locale, catalogue.release());
        m_errorFiles.insert(locale, name);
    }
}

// The result code is passed back as it came, while *localeId gets a number to work with: a stored
// "1031" gives 1031, a stored "abc" gives kBaseLocale.
int CGuiTextHandler::readStoredLangId(int* localeId)
{
    QVariant value;
    const int result = readSettingsValue(AppSettings::kLocaleId, AppSettings::kGroupLanguageSettings, &value);
    bool ok = false;
    const int stored = value.toInt(&ok);
    // Nothing stored, a failed read or no number: the base language.
    *localeId = value.isValid() && result == TOOL_ERROR_SETTINGS_NONE && ok ? stored : kBaseLocale;
    return result;
}

void CGuiTextHandler::setCurrLangId(int localeId) { switchLanguage(localeId, true); }

// Both files are read into local owners before any member changes. A missing file, an empty result
// or an exception from a reader therefore leaves the former language fully in place. Exceptions go
// to the caller; load catches them in its guarded steps.
void CGuiTextHandler::switchLanguage(int localeId, bool store)
{
    assertGuiThread();
    // Selecting the current language again neither reloads nor stores. Locale 0 stands for no
    // selection and goes on to the file lookup.
    if (localeId == m_currLangId && localeId != 0)
        return;
    const QString textFile = m_textFiles.value(localeId);
    const QString errorFile = m_errorFiles.value(localeId);
    if (textFile.isEmpty() || errorFile.isEmpty()) {
        showLanguageError(localeId, textFile, errorFile);
        return;
    }
    std::unique_ptr<CAppStorageLangTexts> texts;
    {
        CAppReaderLanguageCatalog reader;
        texts.reset(reader.createLangCatalogFromFile(m_textFolder + textFile));
    }
    if (!texts) {
        showLanguageError(localeId, textFile, errorFile);
        return;
    }
    std::unique_ptr<CAppStorageDevErrors> errors;
    {
        CAppReaderDevErrorCatalog reader;
        errors.reset(reader.createDevErrorCodesFromFile(m_errorFolder + errorFile));
    }
    if (!errors) {
        showLanguageError(localeId, textFile, errorFile);
        return;
    }
    m_currLangId = localeId;
    delete m_pCurrTexts;
    m_pCurrTexts = texts.release();
    delete m_pCurrErrors;
    m_pCurrErrors = errors.release();

    // Device messages follow the new language at once.
    if (!m_deviceType.isEmpty()) {
        // Cleared first because setDeviceType only overwrites the pointer when it finds a table.
        // Otherwise messages would stay in the old language; with null they fall back to the base.
        m_pCurrMsgs = nullptr;
        setDeviceType(m_deviceType, m_softwareVersion);
    }

    if (!store)
        return;
    // A failed write is reported but does not undo the switch; the new language holds for this
    // run.
    const int result = writeSettingsValue(AppSettings::kLocaleId, AppSettings::kGroupLanguageSettings, localeId);
    if (result != TOOL_ERROR_SETTINGS_NONE)
        report(CException(kTextHandlerFile, "setCurrLangId", __LINE__, result, QString()));
}

void CGuiTextHandler::setDeviceType(const QString& deviceType, const QString& softwareVersion)
{
    assertGuiThread();
    // Remembered so that switchLanguage can pick the table again in another language. A type that
    // a catalogue does not know leaves the table chosen before.
    m_deviceType = deviceType;
    m_softwareVersion = softwareVersion;
    if (const CAppStorageDevMsgs* selected = messagesOf(m_errorCatalogs.value(m_currLangId, nullptr), deviceType))
        m_pCurrMsgs = selected;
    if (const CAppStorageDevMsgs* base = messagesOf(m_pBaseErrors, deviceType))
        m_pBaseMsgs = base;
}

QString CGuiTextHandler::getText(const QString& key) const
{
    assertGuiThread();
    // The prefix marks text that is to be shown as it is, without a lookup: "##!!Ready" gives
    // "Ready".
    if (key.startsWith(QLatin1String("##!!")))
        return key.mid(4);
    QString text;
    if (m_pCurrTexts)
        text = m_pCurrTexts->m_texts.value(key);
    if (text.isEmpty() && m_pBaseTexts)
        text = m_pBaseTexts->m_texts.value(key);
    // An empty catalogue text counts as missing at each stage, so an unknown key stays visible on
    // screen: "MY_KEY" becomes "#!:MY_KEY".
    if (text.isEmpty())
        text = QStringLiteral("#!:") + key;
    return text;
}

CAppStorageDevMsg CGuiTextHandler::getDevMsg(int code) const
{
    assertGuiThread();
    CAppStorageDevMsg message;
    if (m_pCurrMsgs) {
        if (const CAppStorageDevMsg* found = m_pCurrMsgs->findMessage(code))
            message = *found;
    }
    // A negative number in the entry means that nothing was found so far. The base is asked only
    // then, so an entry found in the selected language is returned even if its text is empty.
    if (message.getId() < 0 && m_pBaseMsgs) {
        if (const CAppStorageDevMsg* found = m_pBaseMsgs->findMessage(code))
            message = *found;
    }
    if (message.getId() == -1) {
        // The substitute carries the requested number, so the caller can still show it: code 255
        // gives the text "Errorcode: ff".
        message.setId(code);
        message.setText(codeText(code));
    }
    return message;
}

// Differs from getDevMsg in falling back on an empty text, not just on a missing entry: a message
// without text in the selected language takes the base text, and after that the hexadecimal
// number.
QString CGuiTextHandler::getDevMsgText(int code) const
{
    assertGuiThread();
    QString text;
    if (m_pCurrMsgs) {
        if (const CAppStorageDevMsg* found = m_pCurrMsgs->findMessage(code))
            text = found->getText();
    }
    if (text.isEmpty() && m_pBaseMsgs) {
        if (const CAppStorageDevMsg* found = m_pBaseMsgs->findMessage(code))
            text = found->getText();
    }
    return text.isEmpty() ? codeText(code) : text;
}

// A fixed list that does not depend on the catalogues loaded.
QString CGuiTextHandler::getLanguageShortName(int localeId)
{
    switch (localeId) {
    case 1033: return QStringLiteral("EN");
    case 2052: return QStringLiteral("CH");
    case 1031: return QStringLiteral("DE");
    default: return QStringLiteral("Unknown");
    }
}

// Pointers are set to null after each delete and the maps are emptied, so calling this again, as
// the destructor may after an earlier clear, frees nothing twice.
void CGuiTextHandler::clearCatalogs()
{
    delete m_pBaseTexts;
    m_pBaseTexts = nullptr;
    delete m_pBaseErrors;
    m_pBaseErrors = nullptr;
    delete m_pCurrTexts;
    m_pCurrTexts = nullptr;
    delete m_pCurrErrors;
    m_pCurrErrors = nullptr;
    // The message tables belong to their catalogues.
    m_pBaseMsgs = nullptr;
    m_pCurrMsgs = nullptr;
    m_errorFiles.clear();
    m_textFiles.clear();
    deleteLangCatalogHeaders();
    // qDeleteAll frees the catalogues but leaves their pointers in the map, hence the clear that
    // follows.
    qDeleteAll(m_errorCatalogs);
    m_errorCatalogs.clear();
}

void CGuiTextHandler::deleteLangCatalogHeaders()
{
    qDeleteAll(m_langHeaders);
    m_langHeaders.clear();
}

void CGuiTextHandler::report(const CException& exception)
{
    // The exception is captured by copy, because the one passed in usually lives in a catch block
    // that has ended when the job runs.
    post([exception] { CMessageHandler::getInstance()->handleException(exception, nullptr, "", 3, true); });
}

void CGuiTextHandler::showLanguageError(int localeId, const QString& textFile, const QString& errorFile)
{
    QString available;
    const QList<int> locales = m_textFiles.keys();
    // Builds a list such as "1031, 1033". It names the locales that have a language file; one
    // whose device message file is absent is listed as well.
    for (int i = 0; i < locales.size(); ++i)
        available += (i == 0 ? QStringLiteral("%1") : QStringLiteral(", %1")).arg(locales.at(i));
    // The first part is filled in before the second is appended, because both use %1 and %2 for
    // different values. An empty file name in the box shows which of the two files was not found.
    const QString text =
        QStringLiteral("Loading the language failed.\nLanguage locale=%1. Available locales: %2.\n"
                       "Are all files for this locale present?")
            .arg(localeId)
            .arg(available) +
        QStringLiteral("\nMain language file name: %1\nDevice messages file name: %2").arg(textFile, errorFile);
    // The presenter is looked up when the job runs, so one set after the failure but before the
    // event loop gets there still receives the text.
    post([text] { presenter()(QStringLiteral("Language error"), text); });
}
