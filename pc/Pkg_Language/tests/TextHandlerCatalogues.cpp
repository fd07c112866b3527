// The text handler over catalogue files in a temporary current folder: the
// text and device-message fallbacks, the language switch stored in
// state.ini, the folder and file-name rules, and the files and settings it
// survives (reports and boxes through their seams, after the call).
#include "Source_Gui/CGuiTextHandler.h"

#include "Pkg_Description/CAppXmlErrorBox.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppSettingsKeys.h"
#include "Source_App/CAppStorageDevErrors.h"
#include "Source_App/CAppStorageLangTexts.h"
#include "Source_Gui/CGuiErrorCodes.h"

#include "testsupport/QtPrinters.h"

#include <QCoreApplication>
#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <map>
#include <string>
#include <vector>

namespace {

// Runs the text handler over small XML catalogues written into a temporary current folder and
// checks what it answers. The order counts: first the files and state.ini, then build(), which
// drops the singleton and makes a new one that loads what is there, then settle(), which lets
// posted reports and boxes arrive. They end up in the fixture's lists codes, warnings and
// xmlBoxes, which the tests read. Handlers and presenters are global to the process, so the
// fixture takes them over before a test and gives them back after it.
std::string str(const QList<int>& codes)
{
    std::string text;
    for (int code : codes)
        text += std::to_string(code) + " ";
    return text;
}
std::string str(const QStringList& texts) { return texts.join(" / ").toStdString(); }

const QString kTexts = QStringLiteral("TextCatalogFiles");
const QString kErrors = QStringLiteral("GeneratorErrorCodes");

// A language catalogue of `localeHex` with key/text pairs.
QString langFile(const QString& localeHex, const std::map<QString, QString>& texts)
{
    // The pairs go in unescaped: a text with an ampersand, a quote or an angle bracket would break
    // the XML.
    QString body;
    for (const auto& entry : texts)
        body += QStringLiteral("    <Text text_id=\"%1\" text_content=\"%2\"/>\n").arg(entry.first, entry.second);
    // The file holds the locale in hexadecimal, while the handler's ids are plain numbers: 409 is
    // 4 * 256 + 9 = 1033 (English), 407 is 1031 (German). The two-argument arg() fills both places
    // in one pass, so a %1 inside a text stays as it is.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TextCatalog version=\"1.0\">\n"
                          "  <Locale description=\"L\" description_original=\"L\" short=\"S\" value=\"%1\">\n%2"
                          "  </Locale>\n</TextCatalog>\n")
        .arg(localeHex, body);
}

// An error catalogue of `localeHex` for device type 2: id -> text; each
// message has effect "E<text>", reason "R<text>" and two solutions.
QString errorFile(const QString& localeHex, const std::map<int, QString>& messages, int device = 2)
{
    QString body;
    // Each arg() call replaces the lowest place marker left, so the id goes in first and the text
    // last; %2 stands five times and is filled everywhere by the one call.
    for (const auto& entry : messages)
        body += QStringLiteral("      <Message id=\"%1\"><Text text=\"%2\"/><Effect text=\"E%2\"/><Reason text=\"R%2\"/>"
                               "<Solution><Text text=\"first %2\"/><Text text=\"second %2\"/></Solution></Message>\n")
                    .arg(entry.first)
                    .arg(entry.second);
    // The messages are inserted last: had they come earlier in the chain, a place marker inside a
    // device text would be filled with the device number.
    return QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GeneratorErrorCodes version=\"1.0\" locale=\"%1\">\n"
                          "  <Generator id=\"%2\" description=\"d\">\n    <SoftwareVersion description=\"all\">\n%3"
                          "    </SoftwareVersion>\n  </Generator>\n</GeneratorErrorCodes>\n")
        .arg(localeHex)
        .arg(device)
        .arg(body);
}

// The locale element opens well and names 407 (1031), but Broken is not closed before the
// catalogue's end tag. Reading the header alone succeeds; reading the whole file fails.
const char kMalformed[] = "<?xml version=\"1.0\"?>\n<TextCatalog version=\"1.0\">\n  <Locale value=\"407\">\n"
                          "    <Text text_id=\"A\" text_content=\"x\"/>\n  <Broken>\n</TextCatalog>\n";

class TextHandler : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        saved = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        // setPresenter returns the presenter it replaces, kept for TearDown. The new one captures
        // this, so it must be taken back before the fixture dies.
        previousBox = CAppXmlErrorBox::setPresenter([this](const QString&, const QString& text) { xmlBoxes << text; });
        previousWarning = CGuiTextHandler::setWarningPresenter(
            [this](const QString& title, const QString& text) { warnings << title + "|" + text; });
    }
    void TearDown() override
    {
        CGuiTextHandler::deleteInstance();
        CMessageHandler::deleteInstance();
        CAppXmlErrorBox::setPresenter(previousBox);
        CGuiTextHandler::setWarningPresenter(previousWarning);
        // The temporary folder is deleted with its member, after TearDown; it has to be left first
        // where a current folder cannot be removed.
        QDir::setCurrent(saved);
    }

    void write(const QString& subFolder, const QString& name, const QString& content)
    {
        QDir().mkpath(subFolder);
        QFile file(subFolder + "/" + name);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content.toUtf8());
    }

    // English and German with device messages; `german` false leaves the
    // German error catalogue out.
    void installTwoLanguages(bool germanErrors = true)
    {
        // Three keys for three ways of a lookup: missing in German, present in both, present but
        // empty in German.
        write(kTexts, "TextCatalog_EN.xml",
              langFile("409", {{"ONLY_BASE", "base only"}, {"BOTH", "both EN"}, {"EMPTY_DE", "empty in DE"}}));
        write(kTexts, "TextCatalog_DE.xml", langFile("407", {{"BOTH", "both DE"}, {"EMPTY_DE", ""}}));
        write(kErrors, "GeneratorErrorCodes_EN.xml", errorFile("409", {{60001, "base one"}, {60002, "base two"}}));
        if (germanErrors)
            write(kErrors, "GeneratorErrorCodes_DE.xml", errorFile("407", {{60001, "deutsch eins"}}));
    }

    // The handler, built now, with the reports and boxes of its loading.
    CGuiTextHandler* build()
    {
        // Pointers from an earlier build() are dead after this call. Language, device and tables
        // start anew; only the files carry something over.
        CGuiTextHandler::deleteInstance();
        CGuiTextHandler* handler = CGuiTextHandler::getInstance();
        settle();
        return handler;
    }

    // Runs what was posted: reports reach the message handler, boxes
    // their presenter.
    void settle()
    {
        // One connection per message handler, as a second would record each code twice. A test
        // that deletes the message handler must reset the flag, or the new one stays unheard.
        if (!connected) {
            // Connecting after the text handler was built is early enough, since the reports of
            // its loading are posted and arrive with the events below.
            QObject::connect(CMessageHandler::getInstance(), &CMessageHandler::signalShowGuiMessage, &receiver,
                             [this](CGuiMessage message) { codes << codeOf(message); });
            connected = true;
        }
        QCoreApplication::processEvents();
        QCoreApplication::processEvents();
    }

    // Reads the code out of the details text: the marker is 15 characters long and the hex digits
    // run to the next space, so "- errorcode: 0x5050 " gives 20560. Without a marker the result is
    // -1.
    static int codeOf(const CGuiMessage& message)
    {
        const QString details = message.getDetails().join(QString());
        const int at = details.indexOf("- errorcode: 0x");
        return at < 0 ? -1 : details.mid(at + 15).section(' ', 0, 0).toInt(nullptr, 16);
    }

    // Reads the settings file past the handler, so it shows what was really written. -1 means
    // nothing stored; a stored text that is no number would give 0.
    int storedLocale()
    {
        QVariant value;
        readSettingsValue(AppSettings::kLocaleId, AppSettings::kGroupLanguageSettings, &value);
        return value.isValid() ? value.toInt() : -1;
    }

    QTemporaryDir folder;
    QString saved;
    CAppXmlErrorBox::Presenter previousBox;
    CGuiTextHandler::Presenter previousWarning;
    QObject receiver;
    bool connected = false;
    // Grows over several build() calls; a test that wants the reports of one build clears it
    // first.
    QList<int> codes;
    QStringList xmlBoxes;
    QStringList warnings;
};

TEST_F(TextHandler, GetTextFallsBackFromTheSelectedLanguageToTheBaseToTheMarker)
{
    installTwoLanguages();
    CGuiTextHandler* handler = build();
    handler->setCurrLangId(1031);
    // NOWHERE is in neither language and comes back behind the marker "#!:", so a missing text
    // stays visible with its key. After "##!!" there is no lookup: the rest is returned as it
    // stands, even when it is empty. The empty key is looked up like others and gives the bare
    // marker.
    const struct {
        const char* key;
        const char* text;
    } cases[] = {
        {"BOTH", "both DE"},
        {"ONLY_BASE", "base only"},
        {"EMPTY_DE", "empty in DE"}, // empty counts as missing
        {"NOWHERE", "#!:NOWHERE"},
        {"##!!Literal", "Literal"},
        {"##!!", ""},
        {"", "#!:"},
    };
    for (const auto& c : cases)
        EXPECT_EQ(handler->getText(c.key), QString::fromUtf8(c.text)) << c.key;
    EXPECT_TRUE(codes.isEmpty()) << str(codes);
    EXPECT_TRUE(warnings.isEmpty()) << str(warnings);
}

TEST_F(TextHandler, DeviceMessagesComeFromTheSelectedLanguageThenTheBaseThenTheCode)
{
    installTwoLanguages();
    CGuiTextHandler* handler = build();
    handler->setCurrLangId(1031);
    handler->setDeviceType("2", "1.0.0");
    // 60001 is in both catalogues, 60002 only in the base, 6699 in neither; it shows as
    // hexadecimal, 6699 = 0x1a2b.
    const struct {
        int code;
        const char* text;
        int solutions;
    } cases[] = {
        {60001, "deutsch eins", 2},
        {60002, "base two", 2},
        {6699, "Errorcode: 1a2b", 0},
    };
    for (const auto& c : cases) {
        const CAppStorageDevMsg message = handler->getDevMsg(c.code);
        EXPECT_EQ(message.getId(), c.code);
        EXPECT_EQ(message.getText(), QString::fromUtf8(c.text)) << c.code;
        EXPECT_EQ(handler->getDevMsgText(c.code), QString::fromUtf8(c.text)) << c.code;
        ASSERT_EQ(message.getSolutionCount(), c.solutions) << c.code;
        if (c.solutions) {
            EXPECT_EQ(message.getEffect(), "E" + QString::fromUtf8(c.text));
            EXPECT_EQ(message.getReason(), "R" + QString::fromUtf8(c.text));
            EXPECT_EQ(message.getSolutions(),
                      QStringList({"first " + QString::fromUtf8(c.text), "second " + QString::fromUtf8(c.text)}));
        }
    }
    // A device no catalogue knows keeps the tables of the last one.
    handler->setDeviceType("77", "9.9");
    EXPECT_EQ(handler->getDevMsgText(60001), "deutsch eins");
    // Before any device: only the code.
    CGuiTextHandler* fresh = build();
    // 60002 is in the base catalogue, yet without a device no table applies and the number alone
    // comes back: 60002 = 0xea62.
    EXPECT_EQ(fresh->getDevMsgText(60002), "Errorcode: ea62");
}

TEST_F(TextHandler, SwitchIsStoredAndDeviceMessagesFollowIt)
{
    installTwoLanguages();
    CGuiTextHandler* handler = build();
    EXPECT_EQ(handler->getCurrLangId(), 1033); // nothing stored: the base
    EXPECT_EQ(storedLocale(), -1);             // and nothing written
    // Set before the switch: the handler has to exchange the device's tables by itself when the
    // language changes, without a second setDeviceType().
    handler->setDeviceType("2", "1.0.0");
    EXPECT_EQ(handler->getDevMsgText(60001), "base one");

    handler->setCurrLangId(1031);
    settle();
    EXPECT_EQ(handler->getCurrLangId(), 1031);
    EXPECT_EQ(storedLocale(), 1031);
    EXPECT_EQ(handler->getText("BOTH"), "both DE");
    EXPECT_EQ(handler->getDevMsgText(60001), "deutsch eins");
    // The way back must also drop the German table, or 60001 would stay "deutsch eins".
    handler->setCurrLangId(1033);
    EXPECT_EQ(handler->getDevMsgText(60001), "base one");
    handler->setCurrLangId(1031);

    // The same language again writes nothing.
    ASSERT_TRUE(QFile::remove(AppSettings::kFileName));
    // With the file removed, a write would create it again and show in the next check.
    handler->setCurrLangId(1031);
    EXPECT_FALSE(QFile::exists(AppSettings::kFileName));
    writeSettingsValue(AppSettings::kLocaleId, AppSettings::kGroupLanguageSettings, 1031);

    // The next start selects the stored language.
    EXPECT_EQ(build()->getCurrLangId(), 1031);
    EXPECT_EQ(CGuiTextHandler::getInstance()->getText("BOTH"), "both DE");
    EXPECT_TRUE(codes.isEmpty()) << str(codes);
    EXPECT_EQ(CGuiTextHandler::getInstance()->getLangCatalogHeaders().keys(), QList<int>({1031, 1033}));
    // Headers carry no texts.
    EXPECT_TRUE(CGuiTextHandler::getInstance()->getLangCatalogHeaders().value(1033)->m_texts.isEmpty());
}

TEST_F(TextHandler, FolderAndFileNameRules)
{
    const QString en = langFile("409", {{"KEY", "first"}});
    const QString enLater = langFile("409", {{"KEY", "second"}});
    const QString errors = errorFile("409", {{60001, "one"}});
    // The name has to contain ".xml" in small letters: TextCatalog_EN.XML is passed over,
    // TextCatalog_EN.xml.old is read. A file passed over still keeps the folder from counting as
    // empty, so only the missing base language is reported. Of two files with one locale the later
    // name wins, B.xml over A.xml.
    const struct {
        const char* name;
        std::vector<std::pair<QString, QString>> textFiles; // name, content; empty name: folder only
        bool textFolder;
        QList<int> reported;
        const char* text;
    } cases[] = {
        {"missing folder", {}, false, {TOOL_ERROR_GUI_CATALOG_FOLDER_NOT_EXISTS, TOOL_ERROR_GUI_DEFAULT_LANGUAGE_NOT_LOADED},
         "#!:KEY"},
        {"empty folder", {}, true, {TOOL_ERROR_GUI_CATALOG_FOLDER_IS_EMPTY, TOOL_ERROR_GUI_DEFAULT_LANGUAGE_NOT_LOADED},
         "#!:KEY"},
        {"capital ending", {{"TextCatalog_EN.XML", en}}, true, {TOOL_ERROR_GUI_DEFAULT_LANGUAGE_NOT_LOADED}, "#!:KEY"},
        {"ending inside the name", {{"TextCatalog_EN.xml.old", en}}, true, {}, "first"},
        {"two files, one locale", {{"A.xml", en}, {"B.xml", enLater}}, true, {}, "second"},
        {"not a catalogue", {{"notes.xml", "<?xml version=\"1.0\"?><Other/>"}}, true,
         {TOOL_ERROR_GUI_DEFAULT_LANGUAGE_NOT_LOADED}, "#!:KEY"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        QDir(kTexts).removeRecursively();
        QFile::remove(AppSettings::kFileName);
        // Present in each row, so that the reported codes come from the text folder alone.
        write(kErrors, "GeneratorErrorCodes_EN.xml", errors);
        if (c.textFolder)
            QDir().mkpath(kTexts);
        for (const auto& file : c.textFiles)
            write(kTexts, file.first, file.second);
        // Rows share codes; a new message handler has seen none of them, so none is taken for a
        // repeat.
        CMessageHandler::deleteInstance();
        // The connection went with the old message handler; settle() must make a new one.
        connected = false;
        codes.clear();
        warnings.clear();
        CGuiTextHandler* handler = build();
        for (int code : c.reported)
            EXPECT_TRUE(codes.contains(code)) << code << " in " << str(codes);
        // The expected codes were found above in any order; the equal count rules out extra ones.
        EXPECT_EQ(codes.size(), c.reported.size()) << str(codes);
        EXPECT_EQ(handler->getText("KEY"), QString::fromUtf8(c.text));
    }
}

TEST_F(TextHandler, ACorruptLanguageCostsOnlyThatLanguage)
{
    installTwoLanguages();
    // Its header reads; the rest of the file is broken.
    write(kTexts, "TextCatalog_DE.xml", kMalformed);
    writeSettingsValue(AppSettings::kLocaleId, AppSettings::kGroupLanguageSettings, 1031);
    CGuiTextHandler* handler = build();
    EXPECT_EQ(xmlBoxes.size(), 1) << str(xmlBoxes);
    EXPECT_EQ(handler->getText("BOTH"), "both EN");
    EXPECT_EQ(handler->getCurrLangId(), 1033);
    EXPECT_EQ(storedLocale(), 1031); // the choice is kept for a mended file
    ASSERT_EQ(codes.size(), 1) << str(codes);
    // Only the block of sixteen codes is checked: 20560 is 0x5050, so 0x5050 to 0x505f pass and
    // the exact reader failure stays open.
    EXPECT_EQ(codes.first() & ~0xf, 20560 & ~0xf) << str(codes);
    // Asked for by hand, the reader's failure reaches the caller, nothing changes.
    EXPECT_ANY_THROW(handler->setCurrLangId(1031));
    EXPECT_EQ(handler->getCurrLangId(), 1033);
    EXPECT_EQ(handler->getText("BOTH"), "both EN");
}

TEST_F(TextHandler, LanguageWithoutItsFilesShowsTheLanguageErrorAndChangesNothing)
{
    installTwoLanguages(false);
    CGuiTextHandler* handler = build();
    // 1031 lacks one of its two files, 2052 both. The box names the file that was found and leaves
    // the place of a missing one empty.
    const struct {
        int locale;
        const char* textFile;
        const char* errorFile;
    } cases[] = {
        {1031, "TextCatalog_DE.xml", ""},
        {2052, "", ""},
    };
    for (const auto& c : cases) {
        warnings.clear();
        handler->setCurrLangId(c.locale);
        EXPECT_TRUE(warnings.isEmpty()); // shown from the event loop, not inside the call
        settle();
        ASSERT_EQ(warnings.size(), 1);
        EXPECT_EQ(warnings.first(),
                  QStringLiteral("Language error|Loading the language failed.\nLanguage locale=%1. Available locales: "
                                 "1031, 1033.\nAre all files for this locale present?\nMain language file name: "
                                 "%2\nDevice messages file name: %3")
                      .arg(c.locale)
                      .arg(QString::fromUtf8(c.textFile), QString::fromUtf8(c.errorFile)));
        EXPECT_EQ(handler->getCurrLangId(), 1033);
        // A refused language is not stored, so the next start does not ask for it.
        EXPECT_EQ(storedLocale(), -1);
    }
}

TEST_F(TextHandler, UnreadableStateIniFallsBackToTheBaseAndAFailedWriteIsReported)
{
    installTwoLanguages();
    ASSERT_TRUE(QDir().mkdir(AppSettings::kFileName)); // a folder: neither read nor written
    CGuiTextHandler* handler = build();
    // A settings file that cannot be read counts as nothing stored and is not reported; only the
    // failed write further down is.
    EXPECT_EQ(handler->getCurrLangId(), 1033);
    EXPECT_TRUE(codes.isEmpty()) << str(codes);
    handler->setCurrLangId(1031);
    settle();
    EXPECT_EQ(codes, QList<int>({TOOL_ERROR_SETTINGS_ACCESS}));
    EXPECT_EQ(handler->getCurrLangId(), 1031); // the new language stays
    EXPECT_EQ(handler->getText("BOTH"), "both DE");
    // The folder has to go, or the next write of the settings would fail as well.
    QDir().rmdir(AppSettings::kFileName);

    // A stored value that is no number, or a file that is no valid INI
    // file around a stored 1031: the base.
    writeSettingsValue(AppSettings::kLocaleId, AppSettings::kGroupLanguageSettings, "german");
    EXPECT_EQ(build()->getCurrLangId(), 1033);
    // Replaces the file of the step before. The section header lacks its closing bracket, so 1031
    // stands in the file but not as the section's value.
    write(".", AppSettings::kFileName, "[LanguageSettings\n--LocaleID=1031\n[Other]\n;\n");
    EXPECT_EQ(build()->getCurrLangId(), 1033);
}

TEST_F(TextHandler, ShortNames)
{
    // The ids are decimal: 2052 is 0x804. 409 is the hexadecimal spelling of English taken as a
    // decimal number, so it is unknown.
    const std::pair<int, const char*> cases[] = {{1033, "EN"}, {2052, "CH"}, {1031, "DE"}, {0, "Unknown"}, {409, "Unknown"}};
    for (const auto& c : cases)
        EXPECT_EQ(CGuiTextHandler::getLanguageShortName(c.first), QString::fromUtf8(c.second));
}

TEST_F(TextHandler, ShippedDataFolderLoadsWithoutReports)
{
    // The program's own data folder, as installed beside it.
    const QDir data(QStringLiteral(KM_PC_DATA_DIR));
    // Copied, so that anything written to the current folder stays out of the shipped data.
    for (const QString& sub : {kTexts, kErrors})
        for (const QString& name : QDir(data.filePath(sub)).entryList(QDir::Files))
            write(sub, name, QString::fromUtf8([&] {
                      QFile file(data.filePath(sub + "/" + name));
                      file.open(QIODevice::ReadOnly);
                      return file.readAll();
                  }()));
    CGuiTextHandler* handler = build();
    EXPECT_TRUE(codes.isEmpty()) << str(codes);
    EXPECT_EQ(handler->getCurrLangId(), 1033);
    EXPECT_EQ(handler->getText("TOOL_ERROR_GUI_CATALOG_FOLDER_IS_EMPTY"), "The catalogue folder is empty.");
    handler->setDeviceType("2", "1.0.0");
    // "Errorcode" begins the fallback text, so the shipped catalogues must hold an entry for 60039
    // that applies to device 2.
    EXPECT_FALSE(handler->getDevMsgText(60039).startsWith("Errorcode"));
}

} // namespace
