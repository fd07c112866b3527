// The language selection dialog as a real window (under xvfb-run): the
// languages of a temporary current folder in ascending locale id, the one
// in use shaded and not selectable, a choice switching and storing the
// language, and the ways it ends without a change. Saves a screenshot.
#include "Pkg_Language/CGuiDialogLanguageSelection.h"

#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppSettingsKeys.h"
#include "Source_Gui/CGuiTextHandler.h"

#include "testsupport/WindowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStandardItemModel>
#include <QTableView>
#include <QTemporaryDir>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Creates the parent folder and writes the text as UTF-8, relative to the current folder. On a
// failed open the ASSERT ends this helper, not its caller.
void write(const QString& path, const QString& content)
{
    QDir().mkpath(QFileInfo(path).path());
    QFile file(path);
    ASSERT_TRUE(file.open(QIODevice::WriteOnly));
    file.write(content.toUtf8());
}

// Installs one language as a pair of catalogues with the same locale. The id is given in
// hexadecimal as the files hold it, while the dialog and the settings show it in decimal: "407" is
// 4 * 256 + 7 = 1031. The short name goes into the OK text too, so "OK DE" on a button proves
// which catalogue is in use.
void installLanguage(const QString& localeHex, const QString& name, const QString& original, const QString& shortName)
{
    write("TextCatalogFiles/TextCatalog_" + shortName + ".xml",
          QStringLiteral("<?xml version=\"1.0\"?>\n<TextCatalog version=\"1.0\">\n  <Locale description=\"%1\" "
                         "description_original=\"%2\" short=\"%3\" value=\"%4\">\n    <Text text_id=\"TOOL_BUTTON_OK\" "
                         "text_content=\"OK %3\"/>\n  </Locale>\n</TextCatalog>\n")
              .arg(name, original, shortName, localeHex));
    // An error catalogue without messages; it supplies just the locale that goes with the text
    // catalogue.
    write("GeneratorErrorCodes/GeneratorErrorCodes_" + shortName + ".xml",
          QStringLiteral("<?xml version=\"1.0\"?>\n<GeneratorErrorCodes version=\"1.0\" locale=\"%1\">\n"
                         "</GeneratorErrorCodes>\n")
              .arg(localeHex));
}

// Reads the language id from the settings. The result -1 means that nothing is stored, which the
// tests use to prove that a dialog ended without saving.
int storedLocale()
{
    QVariant value;
    readSettingsValue(AppSettings::kLocaleId, AppSettings::kGroupLanguageSettings, &value);
    return value.isValid() ? value.toInt() : -1;
}

// Gives each test an empty temporary current folder, in which it installs the languages it needs
// before it asks for the text handler. The run method drives the modal dialog from inside its own
// event loop.
class LanguageDialogWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        saved = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        // The empty presenter swallows the warnings that the text handler passes to it, for
        // example in the test without catalogues.
        CGuiTextHandler::setWarningPresenter([](const QString&, const QString&) {});
    }
    void TearDown() override
    {
        // The singletons go first, so the next test builds its own handler from its own folder;
        // the way back to the saved folder comes last, before the temporary one is deleted.
        CGuiTextHandler::deleteInstance();
        CMessageHandler::deleteInstance();
        CGuiTextHandler::setWarningPresenter(nullptr);
        QDir::setCurrent(saved);
    }
    // In decimal the ids are 2052, 1033 and 1031. File names sort as CH, DE, EN but ids as DE, EN,
    // CH, so a table that merely kept the file order would be noticed.
    void installThree()
    {
        // Listing order is by file name; the table's by locale id.
        installLanguage("804", "Chinese", "Zhongwen", "CH");
        installLanguage("409", "English", "English", "EN");
        installLanguage("407", "German", "Deutsch", "DE");
    }
    // Runs the dialog modally; `answer` sees it open and ends it.
    int run(CGuiDialogLanguageSelection& dialog, std::function<void(CGuiDialogLanguageSelection&)> answer)
    {
        // Stays false if the dialog never opened, which the check after exec reports.
        bool answered = false;
        // The answer has to be arranged before exec, because exec blocks until the dialog ends.
        // Capturing by reference works since the locals live until exec has returned.
        windowtest::answerModal([&](QWidget* modal) {
            answered = true;
            EXPECT_EQ(modal, &dialog);
            // Mouse clicks and screenshots need a window that is really on screen.
            EXPECT_TRUE(QTest::qWaitForWindowExposed(&dialog));
            answer(dialog);
            // An answer that fails to end the dialog would leave exec waiting forever; rejecting
            // turns that into a wrong result code instead.
            if (dialog.isVisible())
                dialog.reject();
        });
        const int result = dialog.exec();
        EXPECT_TRUE(answered);
        return result;
    }

    windowtest::QtWarningGuard guard;
    QTemporaryDir folder;
    QString saved;
};

// Both helpers find widgets by object name, so renaming one in the dialog breaks these tests.
QTableView* table(QDialog& dialog) { return dialog.findChild<QTableView*>("m_pTableViewLanguageFiles"); }
QPushButton* button(QDialog& dialog, const char* name) { return dialog.findChild<QPushButton*>(name); }

// Covers the whole path of a successful choice: table content, marking of the current language,
// then selection, OK, switched handler and stored id.
TEST_F(LanguageDialogWindow, ListsTheLocalesInIdOrderMarksTheCurrentAndSwitchesOnOk)
{
    installThree();
    CGuiTextHandler::getInstance();
    CGuiDialogLanguageSelection dialog;
    EXPECT_EQ(dialog.objectName(), "m_pGuiDialogLanguageSelection");
    EXPECT_EQ(dialog.size(), QSize(480, 500));
    auto* model = qobject_cast<QStandardItemModel*>(table(dialog)->model());
    ASSERT_TRUE(model);
    const struct {
        const char* cells[4];
        bool current;
    } rows[] = {
        {{"German", "Deutsch", "DE", "1031"}, false},
        {{"English", "English", "EN", "1033"}, true},
        {{"Chinese", "Zhongwen", "CH", "2052"}, false},
    };
    // An ASSERT, because the loop below dereferences the item of every row.
    ASSERT_EQ(model->rowCount(), 3);
    for (int row = 0; row < 3; ++row) {
        for (int column = 0; column < 4; ++column) {
            const QStandardItem* item = model->item(row, column);
            EXPECT_EQ(item->text(), QString::fromUtf8(rows[row].cells[column])) << row << "," << column;
            EXPECT_EQ(item->isSelectable(), !rows[row].current) << row;
            // Black with alpha 30 of 255 is a shade of about 12 percent, laid over the row of the
            // language in use.
            EXPECT_EQ(item->background().color(), rows[row].current ? QColor(0, 0, 0, 30) : QColor(Qt::white)) << row;
        }
    }
    // The small test catalogues define TOOL_BUTTON_OK alone; for another key the handler returns
    // the key itself behind "#!:".
    EXPECT_EQ(model->headerData(3, Qt::Horizontal).toString(), "#!:TOOL_LABEL_LOCALE_ID");
    EXPECT_EQ(button(dialog, "m_pPushButtonOk")->text(), "OK EN");

    QString screenshot;
    const int result = run(dialog, [&](CGuiDialogLanguageSelection& open) {
        // Row 0 is German, the lowest id, so 1031 is expected after OK.
        table(open)->setCurrentIndex(model->index(0, 0));
        screenshot = windowtest::saveScreenshot(&open, "LanguageSelectionDialog");
        QTest::mouseClick(button(open, "m_pPushButtonOk"), Qt::LeftButton);
    });
    EXPECT_EQ(result, QDialog::Accepted);
    EXPECT_EQ(CGuiTextHandler::getInstance()->getCurrLangId(), 1031);
    EXPECT_EQ(storedLocale(), 1031);
    EXPECT_EQ(CGuiTextHandler::getInstance()->getText("TOOL_BUTTON_OK"), "OK DE");
    // The file is checked just when a screenshot folder is configured; an ordinary run does not
    // depend on it.
    if (!qEnvironmentVariableIsEmpty("KM_SCREENSHOT_DIR")) {
        EXPECT_TRUE(QFile::exists(screenshot)) << screenshot.toStdString();
    }
}

TEST_F(LanguageDialogWindow, EndingsThatChangeNothing)
{
    installThree();
    // The result code does not tell whether the language changed: OK without a selected row and
    // activating the current row both end as Accepted, yet change nothing.
    const struct {
        const char* name;
        std::function<void(CGuiDialogLanguageSelection&)> answer;
        int result;
    } cases[] = {
        {"cancel", [](CGuiDialogLanguageSelection& d) { QTest::mouseClick(button(d, "m_pPushButtonCancel"), Qt::LeftButton); },
         QDialog::Rejected},
        {"close button", [](CGuiDialogLanguageSelection& d) { d.close(); }, QDialog::Rejected},
        {"ok without a row", [](CGuiDialogLanguageSelection& d) { QTest::mouseClick(button(d, "m_pPushButtonOk"), Qt::LeftButton); },
         QDialog::Accepted},
        {"current row activated",
         [](CGuiDialogLanguageSelection& d) {
             QTableView* view = table(d);
             // Row 1 is English with id 1033, the language already in use. The signal is emitted
             // directly, as a double click or Enter would do through the view.
             view->setCurrentIndex(view->model()->index(1, 0));
             emit view->activated(view->currentIndex());
         },
         QDialog::Accepted},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        // The handler survives from case to case because TearDown alone deletes it; a change made
        // by one case would therefore show up in the next ones too.
        CGuiTextHandler::getInstance();
        CGuiDialogLanguageSelection dialog;
        EXPECT_EQ(run(dialog, c.answer), c.result);
        EXPECT_EQ(CGuiTextHandler::getInstance()->getCurrLangId(), 1033);
        EXPECT_EQ(storedLocale(), -1);
    }
}

// With no catalogue installed the table keeps its four columns but has no rows, and with OK
// disabled the test leaves through Cancel.
TEST_F(LanguageDialogWindow, NoCatalogueLeavesOnlyCancel)
{
    CGuiTextHandler::getInstance();
    CGuiDialogLanguageSelection dialog;
    EXPECT_EQ(table(dialog)->model()->rowCount(), 0);
    EXPECT_EQ(table(dialog)->model()->columnCount(), 4);
    EXPECT_FALSE(button(dialog, "m_pPushButtonOk")->isEnabled());
    EXPECT_EQ(run(dialog, [](CGuiDialogLanguageSelection& d) {
                  windowtest::saveScreenshot(&d, "LanguageSelectionDialogEmpty");
                  QTest::mouseClick(button(d, "m_pPushButtonCancel"), Qt::LeftButton);
              }),
              QDialog::Rejected);
}

} // namespace
