// The text handler: turns text keys into the texts of the selected
// language and device message codes into their catalogue texts. The
// declaration lives here so that every layer can ask for texts; the handler
// itself, which needs the catalogue readers, is built in pc/Pkg_Language.
//
// Catalogues: every "*.xml*" file of <current folder>/TextCatalogFiles/ and
// <current folder>/GeneratorErrorCodes/, named by the locale id in its own
// header. Locale 1033 is the base: it answers whatever the selected language
// cannot. The selected locale is kept in state.ini ("LanguageSettings",
// "--LocaleID").
//
// The catalogues are loaded on the first getInstance once the application
// object exists (before, lookups only give their fallback texts); the base
// first, then the stored language, so that a corrupt file of one language
// costs only that language. Boxes and error reports of the loading and of a
// language switch are posted to the event loop, not shown inside the call.
// GUI thread only (asserted in debug builds, counted in every build).
#pragma once

#include <QMap>
#include <QString>
#include <QStringList>

#include <functional>

class CAppStorageDevErrors;
class CAppStorageDevMsg;
class CAppStorageDevMsgs;
class CAppStorageLangTexts;
class CException;

class CGuiTextHandler
{
public:
    // The base locale.
    static constexpr int kBaseLocale = 1033;

    // The process-wide text handler, created on first use.
    static CGuiTextHandler* getInstance();
    // Deletes the text handler; the next getInstance creates a new one.
    static void deleteInstance();

    // A key beginning "##!!" gives the rest of the key; a key found in no
    // catalogue gives "#!:" followed by the key.
    QString getText(const QString& key) const;
    // A copy of the device message of `code`, from the selected language,
    // else the base; else id `code` and text "Errorcode: " + code in
    // lower-case hexadecimal.
    CAppStorageDevMsg getDevMsg(int code) const;
    // The catalogue text of a device message code, else "Errorcode: "
    // followed by the code in lower-case hexadecimal.
    QString getDevMsgText(int code) const;

    // Switches the language and stores it in state.ini; a locale without
    // both files, or whose files yield no catalogue, leaves everything as it
    // was and posts the "Language error" box. A CException of the catalogue
    // readers (a malformed file) reaches the caller with nothing changed.
    void setCurrLangId(int localeId);
    // Chooses the device message tables of the device type (decimal text)
    // in the selected and the base error catalogue; the software version
    // (dotted text) is recorded. A type no catalogue knows keeps the tables.
    void setDeviceType(const QString& deviceType, const QString& softwareVersion);

    int getCurrLangId() const { return m_currLangId; }
    // Locale id -> header (version, locale, names; no texts) of each
    // language found; owned by the handler.
    QMap<int, CAppStorageLangTexts*> getLangCatalogHeaders() const { return m_langHeaders; }
    // Locale id -> error catalogue loaded for that language; owned by the
    // handler.
    QMap<int, CAppStorageDevErrors*> getErrorCatalogs() const { return m_errorCatalogs; }
    // Lookups (getText, getDevMsg, getDevMsgText) and switches made outside
    // the GUI thread since the program started; in debug builds the first
    // one stops the program.
    static int callsOutsideGuiThread();

    // "EN", "CH", "DE" for 1033, 2052, 1031; "Unknown" for any other id.
    static QString getLanguageShortName(int localeId);

    // Receives the title and text of the "Language error" box and returns
    // once it is answered; installs `presenter` and returns the one it
    // replaces (an empty one brings back the QMessageBox warning).
    using Presenter = std::function<void(const QString& title, const QString& text)>;
    static Presenter setWarningPresenter(Presenter presenter);

private:
    CGuiTextHandler();
    ~CGuiTextHandler();
    CGuiTextHandler(const CGuiTextHandler&) = delete;
    CGuiTextHandler& operator=(const CGuiTextHandler&) = delete;

    void load();
    QStringList checkFolderForFiles(const QString& folderPath);
    void loadLangCatalogHeaders(const QStringList& fileNames);
    void loadDevErrorCatalogs(const QStringList& fileNames);
    int readStoredLangId(int* localeId);
    // setCurrLangId; `store` false leaves state.ini as it is.
    void switchLanguage(int localeId, bool store);
    void clearCatalogs();
    void deleteLangCatalogHeaders();
    void report(const CException& exception);
    void showLanguageError(int localeId, const QString& textFile, const QString& errorFile);

    int m_currLangId = 0;
    QString m_textFolder;
    QString m_errorFolder;
    QString m_deviceType;
    QString m_softwareVersion;
    QMap<int, QString> m_errorFiles;
    QMap<int, QString> m_textFiles;
    QMap<int, CAppStorageLangTexts*> m_langHeaders;
    QMap<int, CAppStorageDevErrors*> m_errorCatalogs;
    CAppStorageLangTexts* m_pBaseTexts = nullptr;
    CAppStorageDevErrors* m_pBaseErrors = nullptr;
    const CAppStorageDevMsgs* m_pBaseMsgs = nullptr;
    CAppStorageLangTexts* m_pCurrTexts = nullptr;
    CAppStorageDevErrors* m_pCurrErrors = nullptr;
    const CAppStorageDevMsgs* m_pCurrMsgs = nullptr;
    bool m_loaded = false;
};
