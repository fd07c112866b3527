// What the message window tests share: a temporary current folder with an
// English text catalogue and an error catalogue of device type 2, the text
// handler over them, the application style sheet, and a look at the message
// boxes that exist.
#pragma once

#include "Source_App/CAppMessageHandler.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/GuiResources.h"

#include "testsupport/QtPrinters.h"
#include "testsupport/WindowTestSupport.h"

#include <QApplication>
#include <QDir>
#include <QFile>
#include <QMessageBox>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <vector>

// Catalogue texts of the device messages of the fixture.
constexpr int kMessageInterlock = 60001;   // placeholders %1, %2, %3
constexpr int kMessageCooling = 60002;
constexpr int kMessageReady = 60003;

// Fixture for tests that need real message texts. SetUp moves the process into a fresh temporary
// folder, writes both catalogues there by relative path and only then creates the text handler, so
// the order folder, files, handler has to stay. Current folder, style sheet and handler instances
// are process-wide, which is why TearDown puts each of them back.
class MessageWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A failed ASSERT leaves SetUp at once; googletest then skips the test body but still runs
        // TearDown.
        ASSERT_TRUE(folder_.isValid());
        saved_ = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder_.path()));
        // The value 409 is hexadecimal, 4 * 256 + 9 = 1033, the locale id of English.
        // TOOL_COMMON_ERROR carries the suffix "(catalogue)" so that a test can tell a text taken
        // from this file from a plain "Error".
        writeFile("TextCatalogFiles/TextCatalog_EN.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TextCatalog version=\"1.0\">\n"
                  "  <Locale description=\"English\" description_original=\"English\" short=\"EN\" value=\"409\">\n"
                  "    <Text text_id=\"TOOL_BUTTON_OK\" text_content=\"OK\"/>\n"
                  "    <Text text_id=\"TOOL_BUTTON_SHOW_ALL_MESSAGES\" text_content=\"Show all messages\"/>\n"
                  "    <Text text_id=\"TOOL_COMMON_ALARM\" text_content=\"Alarm\"/>\n"
                  "    <Text text_id=\"TOOL_COMMON_ERROR\" text_content=\"Error (catalogue)\"/>\n"
                  "    <Text text_id=\"TOOL_COMMON_INFORMATION\" text_content=\"Information\"/>\n"
                  "    <Text text_id=\"TOOL_COMMON_WARNING\" text_content=\"Warning\"/>\n"
                  "    <Text text_id=\"TOOL_EMPTY_STRING\" text_content=\" \"/>\n"
                  "    <Text text_id=\"TOOL_ERROR_GUI_NOT_WRITEABLE\" text_content=\"The parameter is read-only\"/>\n"
                  "    <Text text_id=\"TOOL_ERROR_GUI_SIGNAL_SLOT_CONNECTION\" text_content=\"Connection failed\"/>\n"
                  "    <Text text_id=\"TOOL_MESSAGE_HANDLING_DESCRIPTION\" text_content=\"Description\"/>\n"
                  "    <Text text_id=\"TOOL_MESSAGE_HANDLING_EFFECT\" text_content=\"Effect\"/>\n"
                  "    <Text text_id=\"TOOL_MESSAGE_HANDLING_REASON\" text_content=\"Reason\"/>\n"
                  "    <Text text_id=\"TOOL_MESSAGE_HANDLING_SOLUTION\" text_content=\"Solution\"/>\n"
                  "    <Text text_id=\"TOOL_MESSAGE_HANDLING_ID\" text_content=\"ID:\"/>\n"
                  "    <Text text_id=\"TOOL_MESSAGE_HANDLING_TYPE\" text_content=\"Type:\"/>\n"
                  "  </Locale>\n</TextCatalog>\n");
        // Message 60001 has three placeholders and all detail sections filled; 60002 and 60003
        // have an empty effect and reason and no solution, which gives the tests both a full and a
        // bare message. The locale 409 matches the text catalogue above.
        writeFile("GeneratorErrorCodes/GeneratorErrorCodes_EN.xml",
                  "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GeneratorErrorCodes version=\"1.0\" locale=\"409\">\n"
                  "  <Generator id=\"2\" description=\"d\">\n    <SoftwareVersion description=\"all\">\n"
                  "      <Message id=\"60001\"><Text text=\"Interlock %1 open in module %2, value %3\"/>"
                  "<Effect text=\"RF off\"/><Reason text=\"door\"/><Solution><Text text=\"close\"/></Solution></Message>\n"
                  "      <Message id=\"60002\"><Text text=\"Cooling water low\"/><Effect text=\"\"/><Reason text=\"\"/>"
                  "</Message>\n"
                  "      <Message id=\"60003\"><Text text=\"Generator ready\"/><Effect text=\"\"/><Reason text=\"\"/>"
                  "</Message>\n"
                  "    </SoftwareVersion>\n  </Generator>\n</GeneratorErrorCodes>\n");
        // An instance left by an earlier test belongs to that test's folder, so it is dropped
        // before a new one is requested.
        CGuiTextHandler::deleteInstance();
        // Device type "2" has to equal the Generator id in the error catalogue above.
        CGuiTextHandler::getInstance()->setDeviceType("2", "1.0.0");
        // Delivers events already queued by the setup, so that they do not arrive in the middle of
        // a test.
        QApplication::processEvents();

        ASSERT_TRUE(windowtest::useShippedLook());
    }
    void TearDown() override
    {
        // The style sheet belongs to the application object, which outlives the fixture; an empty
        // string removes it for the next test.
        qApp->setStyleSheet(QString());
        CMessageHandler::deleteInstance();
        // A null source withdraws any clock function a test has installed, which could otherwise
        // refer to variables of a finished test.
        CMessageHandler::setSecondsSource(nullptr);
        CGuiTextHandler::deleteInstance();
        // The process must leave the temporary folder before folder_ is destroyed and removes it;
        // some platforms refuse to delete a current folder.
        QDir::setCurrent(saved_);
    }

    // Writes a file relative to the current folder. The ASSERT returns from this helper alone, so
    // after a failed open the test is marked as failed while SetUp carries on with its next line.
    static void writeFile(const QString& path, const char* content)
    {
        // QFile creates no folders; for "TextCatalogFiles/TextCatalog_EN.xml" this makes
        // "TextCatalogFiles" first.
        QDir().mkpath(QFileInfo(path).path());
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }

    // Every message box that exists, shown or not.
    static std::vector<QMessageBox*> messageBoxes()
    {
        std::vector<QMessageBox*> boxes;
        for (QWidget* widget : QApplication::allWidgets()) {
            // The cast yields null for other widgets and also matches classes derived from
            // QMessageBox. The returned pointers are not owned by the caller and are good until
            // the boxes are deleted.
            if (auto* box = qobject_cast<QMessageBox*>(widget))
                boxes.push_back(box);
        }
        return boxes;
    }
    static int visibleMessageBoxes()
    {
        int count = 0;
        for (QMessageBox* box : messageBoxes())
            count += box->isVisible() ? 1 : 0;
        return count;
    }

    // Declared before the folder, hence destroyed after it: the guard is alive during SetUp, the
    // test, TearDown and the removal of the folder.
    windowtest::QtWarningGuard guard_;

private:
    QTemporaryDir folder_;
    QString saved_;
};
