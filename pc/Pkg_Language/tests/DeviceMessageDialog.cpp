// The device message window over catalogues: each message type with its
// title and icon, the four pages in file order, numbers across the whole
// unsigned range, a number without an entry, a language switch after
// construction, the two buttons, its look read back as values, and the one
// window the message panel keeps however many messages come.
#include "Pkg_Language/CGuiDialogMessage.h"
#include "Pkg_Language/CGuiMessagePanel.h"

#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/GuiResources.h"

#include "testsupport/PcDataFolderCopy.h"
#include "testsupport/TestTextCatalog.h"

#include <QAccessible>
#include <QApplication>
#include <QDir>
#include <QFile>
#include <QLayout>
#include <QPushButton>
#include <QScrollArea>
#include <QSignalSpy>
#include <QTabWidget>

#include <gtest/gtest.h>

#include <string>

namespace {

// The dialog must have a label of this name: findChild gives null for an unknown one, and the
// result is used unchecked.
QString dmLabel(const QDialog& dialog, const char* name) { return dialog.findChild<QLabel*>(name)->text(); }

// A label without a pixmap yields a null image, which is how the tests recognise that no icon is
// shown.
QImage dmIcon(const QDialog& dialog)
{
    return dialog.findChild<QLabel*>("m_pLabelIcon")->pixmap(Qt::ReturnByValue).toImage();
}

// The resources are initialised before the pixmap is loaded from them. Images are returned because
// QImage can be compared by content, which QPixmap does not offer.
QImage dmPicture(const char* name)
{
    guiInitResources();
    return QPixmap(GUI_PIXMAP_FOLDER + QLatin1String(name)).toImage();
}

// Numbers are passed as int, so values above 2147483647 arrive as the negative int of the same 32
// bits: 4000000000u becomes -294967296, and the window is expected to show it as 4000000000 again.
CComMessage dmMessage(int type, int id, int module = 0, int info = 0)
{
    CComMessage message;
    message.setMessageType(type);
    message.setMessageId(id);
    message.setModuleId(module);
    message.setAdditionalInfo(info);
    return message;
}

// The four pages as the user reads them, in page order.
QStringList dmPages(const QDialog& dialog)
{
    return {dmLabel(dialog, "labelTextError"), dmLabel(dialog, "labelTextEffect"), dmLabel(dialog, "labelTextReason"),
            dmLabel(dialog, "labelTextSolution")};
}

// Fills the test catalogue before each test and clears it afterwards, so no test depends on texts
// another one set. The dialogs are built inside the tests, after SetUp, and so find their captions
// in place.
class DeviceMessageDialog : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const struct {
            const char* key;
            const char* text;
        } texts[] = {
            {"TOOL_BUTTON_OK", "OK"},
            {"TOOL_BUTTON_SHOW_ALL_MESSAGES", "Show all messages"},
            {"TOOL_COMMON_ALARM", "Alarm"},
            {"TOOL_COMMON_WARNING", "Warning"},
            {"TOOL_COMMON_INFORMATION", "Information"},
            {"TOOL_MESSAGE_HANDLING_ID", "ID:"},
            {"TOOL_MESSAGE_HANDLING_TYPE", "Type:"},
            {"TOOL_MESSAGE_HANDLING_DESCRIPTION", "Description"},
            {"TOOL_MESSAGE_HANDLING_EFFECT", "Effect"},
            {"TOOL_MESSAGE_HANDLING_REASON", "Reason"},
            {"TOOL_MESSAGE_HANDLING_SOLUTION", "Solution"},
        };
        for (const auto& t : texts)
            ASSERT_TRUE(testTextsSet(t.key, t.text));
        // The placeholders stand out of order on purpose: %2 takes the module and %3 the
        // additional info, while %1 is expected to vanish. Message 61002 below has nothing but a
        // description and serves to show that the other pages are emptied.
        ASSERT_TRUE(testTextsSetDevMsg(61001, "Module %2 lost %1, code %3", "RF off", "Cable", {"Plug in", "Restart", "Call"}));
        ASSERT_TRUE(testTextsSetDevMsg(61002, "Door open", QString(), QString(), {}));
    }
    void TearDown() override { testTextsClear(); }
};

TEST_F(DeviceMessageDialog, EachTypeShowsItsTitleAndIconAndAnotherTypeNeither)
{
    // One dialog goes through all rows in turn, so their order is part of the test: each type
    // outside 1 to 3 follows a row that set an icon and a title which must be gone again.
    const struct {
        int type;
        const char* title;
        const char* picture; // empty: none
    } cases[] = {
        {2, "Alarm", "MessageIconErrorMiddle.png"},
        {1, "Warning", "MessageIconWarningMiddle.png"},
        {3, "Information", "MessageIconInfoMiddle.png"},
        // outside 1 to 3, each after a message that had an icon
        {0, "", ""},
        {2, "Alarm", "MessageIconErrorMiddle.png"},
        {4, "", ""},
        {1, "Warning", "MessageIconWarningMiddle.png"},
        {-1, "", ""},
        {3, "Information", "MessageIconInfoMiddle.png"},
        {INT32_MIN, "", ""},
    };
    // Declared before the dialog so that it is destroyed after it. The other way round, the owner
    // would delete its child, which lives on the stack.
    QWidget owner;
    CGuiDialogMessage dialog(&owner);
    EXPECT_TRUE(dmIcon(dialog).isNull()) << "a fresh window shows no icon";
    for (const auto& c : cases) {
        SCOPED_TRACE("type " + std::to_string(c.type));
        dialog.setMessage(dmMessage(c.type, 61002));
        EXPECT_EQ(dmLabel(dialog, "m_pLabelTypeValue"), c.title);
        // An empty picture name means no icon is expected. Otherwise the label's image must equal
        // the resource picture pixel for pixel.
        if (*c.picture)
            EXPECT_EQ(dmIcon(dialog), dmPicture(c.picture));
        else
            EXPECT_TRUE(dmIcon(dialog).isNull()) << "no icon of the message before";
        EXPECT_EQ(dmLabel(dialog, "labelTextError"), "Door open");
    }
}

TEST_F(DeviceMessageDialog, PagesHoldDescriptionEffectReasonAndSolutionsInFileOrder)
{
    QWidget owner;
    CGuiDialogMessage dialog(&owner);
    auto* tabs = dialog.findChild<QTabWidget*>();
    ASSERT_NE(tabs, nullptr);
    ASSERT_EQ(tabs->count(), 4);
    // This array, the label names and the titles are parallel: the index is the page number, so
    // entry 2 of each belongs to Reason.
    const char* const areas[] = {"m_pScrollAreaDescription", "m_pScrollAreaEffect", "m_pScrollAreaReason",
                                 "m_pScrollAreaSolution"};
    const char* const labels[] = {"labelTextError", "labelTextEffect", "labelTextReason", "labelTextSolution"};
    const QStringList titles = {"Description", "Effect", "Reason", "Solution"};
    for (int page = 0; page < 4; ++page) {
        SCOPED_TRACE(page);
        // The cast gives null when the page is some other widget, and the assertion after it stops
        // the test before the pointer is used.
        auto* area = qobject_cast<QScrollArea*>(tabs->widget(page));
        ASSERT_NE(area, nullptr);
        EXPECT_EQ(area->objectName(), areas[page]);
        EXPECT_EQ(tabs->tabText(page), titles[page]);
        EXPECT_EQ(area->widget()->objectName(), labels[page]);
        EXPECT_TRUE(area->widgetResizable());
        EXPECT_EQ(area->frameShape(), QFrame::NoFrame);
        EXPECT_EQ(area->horizontalScrollBarPolicy(), Qt::ScrollBarAlwaysOff);
        auto* text = qobject_cast<QLabel*>(area->widget());
        EXPECT_TRUE(text->wordWrap());
        // A dynamic property that was never set reads as an invalid QVariant, whose toBool is
        // false, so this fails when the property is missing.
        EXPECT_TRUE(text->property("QLabelTextBlueBold").toBool());
        EXPECT_EQ(text->contentsMargins(), QMargins(6, 6, 6, 6));
    }

    // First row traced: "Module %2 lost %1, code %3" with module 7 and info 4000000000 becomes
    // "Module 7 lost , code 4000000000", the blank before the comma being what is left around the
    // empty %1. The solution steps are joined with a line break after each, the last included.
    const struct {
        CComMessage message;
        QStringList pages;
    } cases[] = {
        {dmMessage(2, 61001, 7, 4000000000u),
         {"Module 7 lost , code 4000000000", "RF off", "Cable", "Plug in\nRestart\nCall\n"}},
        // missing elements: empty pages, nothing of the message before
        {dmMessage(1, 61002), {"Door open", "", "", ""}},
        {dmMessage(3, 61001, 1, 2), {"Module 1 lost , code 2", "RF off", "Cable", "Plug in\nRestart\nCall\n"}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pages.first().toStdString());
        // The last page is chosen before each message, since a dialog that jumped back to the
        // first page would go unnoticed if page 0 were current.
        tabs->setCurrentIndex(3);
        dialog.setMessage(c.message);
        EXPECT_EQ(dmPages(dialog), c.pages);
        EXPECT_EQ(tabs->currentIndex(), 3) << "the page shown stays";
    }
}

TEST_F(DeviceMessageDialog, NumbersAcrossTheUnsignedRangeAndWithoutEntry)
{
    // The id travels as int but is read as unsigned: -2 is shown as 4294967294 in the number field
    // and as fffffffe, in hexadecimal, in the fallback text. Of these ids, 61002 alone has a
    // catalogue entry; the others get "Errorcode: " and the hexadecimal number.
    const struct {
        int id;
        const char* shown;
        const char* description;
    } cases[] = {
        {0, "0", "Errorcode: 0"},
        {1, "1", "Errorcode: 1"},
        {61002, "61002", "Door open"},
        {0x7fffffff, "2147483647", "Errorcode: 7fffffff"},
        {INT32_MIN, "2147483648", "Errorcode: 80000000"},
        {-2, "4294967294", "Errorcode: fffffffe"},
        {-1, "4294967295", "Errorcode: ffffffff"},
    };
    QWidget owner;
    CGuiDialogMessage dialog(&owner);
    // Message 61001 has text on all four pages, so an id without an entry that left a page
    // untouched would show up in the first case.
    dialog.setMessage(dmMessage(2, 61001, 3, 4)); // every page filled first
    for (const auto& c : cases) {
        SCOPED_TRACE(c.shown);
        dialog.setMessage(dmMessage(2, c.id));
        EXPECT_EQ(dmLabel(dialog, "m_pLabelIdValue"), c.shown);
        EXPECT_EQ(dmPages(dialog), QStringList({c.description, "", "", ""}));
    }
}

TEST_F(DeviceMessageDialog, ShippedCatalogueFillsAllFourPages)
{
    ASSERT_TRUE(pcCopyDataFolder(KM_PC_DATA_DIR, QDir::currentPath()));
    // The handler is dropped after the copy so that the next getInstance builds a new one with the
    // shipped files in the current folder. The device type then selects generator 2.
    CGuiTextHandler::deleteInstance();
    CGuiTextHandler::getInstance()->setDeviceType("2", QString());
    QWidget owner;
    CGuiDialogMessage dialog(&owner);
    // Module 5 and info 17 appear nowhere in the expected texts: the description has no
    // placeholders, and in the reason %2 and %3 are expected to stay as written, since numbers are
    // filled into the description alone.
    dialog.setMessage(dmMessage(2, 60610, 5, 17));
    EXPECT_EQ(dmLabel(dialog, "m_pLabelTypeValue"), "Alarm");
    EXPECT_EQ(dmPages(dialog),
              QStringList({"SPI or Profibus connection lost", "Depends on the kind of fault.",
                           "Reported by the controller with value %2 and source %3.",
                           "Note value and source of the message.\nReset the error; if it comes back, contact service.\n"}));
    // the shipped texts have every key of the window
    EXPECT_EQ(dialog.findChild<QTabWidget*>()->tabText(1), "Effect");
    EXPECT_EQ(dialog.findChild<QPushButton*>("m_pButtonShowAllMessages")->text(), "Show all messages");
}

TEST_F(DeviceMessageDialog, LanguageSwitchReachesTypeTitleAndTextsButNotCaptions)
{
    const QString here = QDir::currentPath();
    // The second language holds just three keys. Two of them belong to the OK button and the ID
    // caption, so that at the end their unchanged English texts prove something: a German text was
    // there to be taken.
    ASSERT_TRUE(testtexts::writeFile(
        here + "/TextCatalogFiles", "TextCatalog_DE.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<TextCatalog version=\"1.0\">\n"
        "  <Locale description=\"Deutsch\" description_original=\"Deutsch\" short=\"DE\" value=\"407\">\n"
        "    <Text text_id=\"TOOL_COMMON_ALARM\" text_content=\"Alarm (de)\"/>\n"
        "    <Text text_id=\"TOOL_BUTTON_OK\" text_content=\"Gut\"/>\n"
        "    <Text text_id=\"TOOL_MESSAGE_HANDLING_ID\" text_content=\"Nummer:\"/>\n"
        "  </Locale>\n</TextCatalog>\n"));
    // The German catalogue has message 61001 but not 61002, which is what the check of the
    // fallback to the base language relies on.
    ASSERT_TRUE(testtexts::writeFile(
        here + "/GeneratorErrorCodes", "GeneratorErrorCodes_DE.xml",
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<GeneratorErrorCodes version=\"1.0\" locale=\"407\">\n"
        "  <Generator id=\"2\" description=\"test\">\n    <SoftwareVersion description=\"all\">\n"
        "      <Message id=\"61001\"><Text text=\"Modul %2 weg\"/><Effect text=\"HF aus\"/>"
        "<Reason text=\"Kabel\"/><Solution><Text text=\"Stecken\"/></Solution></Message>\n"
        "    </SoftwareVersion>\n  </Generator>\n</GeneratorErrorCodes>\n"));
    // Both files must be on disk before this point, because the handler created next is the one
    // that has to know language 407.
    CGuiTextHandler::deleteInstance();
    CGuiTextHandler::getInstance()->setDeviceType("2", QString());

    QWidget owner;
    CGuiDialogMessage dialog(&owner);
    // Shown once in the base language first, so that the change of the type title after the switch
    // is seen on the same dialog.
    dialog.setMessage(dmMessage(2, 61001, 9, 0));
    EXPECT_EQ(dmLabel(dialog, "m_pLabelTypeValue"), "Alarm");
    CGuiTextHandler::getInstance()->setCurrLangId(0x407);
    ASSERT_EQ(CGuiTextHandler::getInstance()->getCurrLangId(), 0x407);
    // The same message is set again after the switch, and it is after this call that the new
    // language is expected: "Modul %2 weg" with module 9 gives "Modul 9 weg".
    dialog.setMessage(dmMessage(2, 61001, 9, 0));
    EXPECT_EQ(dmLabel(dialog, "m_pLabelTypeValue"), "Alarm (de)");
    EXPECT_EQ(dmPages(dialog), QStringList({"Modul 9 weg", "HF aus", "Kabel", "Stecken\n"}));
    // a message only the base language holds
    dialog.setMessage(dmMessage(1, 61002));
    EXPECT_EQ(dmPages(dialog), QStringList({"Door open", "", "", ""}));
    // captions and buttons keep the language of construction
    EXPECT_EQ(dmLabel(dialog, "m_pLabelIdCaption"), "ID:");
    EXPECT_EQ(dialog.findChild<QPushButton*>("m_pButtonOK")->text(), "OK");

    // The files go first and the handler after them, so that a handler created by a later test
    // does not find the German catalogue in this folder.
    QFile::remove(here + "/TextCatalogFiles/TextCatalog_DE.xml");
    QFile::remove(here + "/GeneratorErrorCodes/GeneratorErrorCodes_DE.xml");
    QFile::remove(here + "/state.ini");
    CGuiTextHandler::deleteInstance();
}

TEST_F(DeviceMessageDialog, OkHidesAndShowAllHidesBeforeItAsks)
{
    QWidget owner;
    CGuiDialogMessage dialog(&owner);
    QSignalSpy requests(&dialog, &CGuiDialogMessage::signalRequestShowAllMessages);
    // Starts as true so that the last check also fails if the signal never comes and the lambda
    // never runs.
    bool visibleWhenAsked = true;
    // Sender and receiver share a thread, so the lambda runs during the emission and records
    // whether the window was still visible at that very moment.
    QObject::connect(&dialog, &CGuiDialogMessage::signalRequestShowAllMessages, &dialog,
                     [&] { visibleWhenAsked = dialog.isVisible(); });
    auto* ok = dialog.findChild<QPushButton*>("m_pButtonOK");
    auto* showAll = dialog.findChild<QPushButton*>("m_pButtonShowAllMessages");
    ASSERT_TRUE(ok && showAll);
    EXPECT_TRUE(ok->isDefault());
    EXPECT_FALSE(showAll->isDefault());

    dialog.setMessage(dmMessage(2, 61001));
    EXPECT_FALSE(dialog.isVisible()) << "setMessage does not show";
    // setVisible returns at once, unlike exec, so the test can go on to click the buttons although
    // the window is application modal.
    dialog.setVisible(true);
    ok->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(requests.size(), 0);
    // OK has hidden the window, so it is shown again. Otherwise the checks after the second click
    // would hold without the button doing anything.
    dialog.setVisible(true);
    showAll->click();
    EXPECT_FALSE(dialog.isVisible());
    EXPECT_EQ(requests.size(), 1);
    EXPECT_FALSE(visibleWhenAsked);
}

TEST_F(DeviceMessageDialog, LookAsValues)
{
    QWidget owner;
    CGuiDialogMessage dialog(&owner);
    EXPECT_EQ(dialog.objectName(), "dialogErrorMessage");
    // 0x1003 as set; Qt adds the system menu hint that a title needs
    EXPECT_EQ(dialog.windowFlags(), Qt::Dialog | Qt::WindowTitleHint | Qt::WindowSystemMenuHint);
    // Modality is a property of the window itself here, so it applies however the window is shown.
    EXPECT_EQ(dialog.windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(dialog.windowTitle().isEmpty());
    EXPECT_EQ(dialog.layout()->contentsMargins(), QMargins(6, 6, 6, 6));
    ASSERT_NE(dialog.findChild<QFrame*>("m_pFrameWidget"), nullptr);
    auto* tabs = dialog.findChild<QTabWidget*>();
    EXPECT_EQ(tabs->minimumSize(), QSize(465, 200));
    EXPECT_EQ(tabs->focusPolicy(), Qt::NoFocus);
    for (const char* name : {"m_pButtonOK", "m_pButtonShowAllMessages"}) {
        SCOPED_TRACE(name);
        auto* button = dialog.findChild<QPushButton*>(name);
        // Together with the maximum below, this fixes the height at 25 and leaves the width 10
        // pixels of play, from 110 to 120.
        EXPECT_EQ(button->minimumSize(), QSize(110, 25));
        EXPECT_EQ(button->maximumSize(), QSize(120, 25));
        // TabFocus means the buttons are reached with the Tab key, while a mouse click does not
        // move the focus to them.
        EXPECT_EQ(button->focusPolicy(), Qt::TabFocus);
        EXPECT_EQ(button->sizePolicy().horizontalStretch(), 10);
        EXPECT_EQ(button->sizePolicy().verticalStretch(), 30);
        EXPECT_TRUE(button->property("QPushButton").toBool());
    }
    // Equal minimum and maximum widths pin each column: 50 for captions and 100 for values. The
    // value labels are expected empty because no message has been set on this dialog.
    const struct {
        const char* name;
        int width;
        const char* text;
    } captions[] = {
        {"m_pLabelIdCaption", 50, "ID:"},
        {"m_pLabelTypeCaption", 50, "Type:"},
        {"m_pLabelIdValue", 100, ""},
        {"m_pLabelTypeValue", 100, ""},
    };
    for (const auto& c : captions) {
        SCOPED_TRACE(c.name);
        auto* caption = dialog.findChild<QLabel*>(c.name);
        EXPECT_EQ(caption->minimumWidth(), c.width);
        EXPECT_EQ(caption->maximumWidth(), c.width);
        EXPECT_EQ(caption->text(), c.text);
        EXPECT_FALSE(caption->wordWrap());
        EXPECT_EQ(caption->alignment(), Qt::AlignLeft | Qt::AlignTop);
        EXPECT_TRUE(caption->property("QLabelTextWhite").toBool());
    }
    // every control can be found by its accessible name
    for (QWidget* widget : dialog.findChildren<QWidget*>()) {
        // findChildren walks the whole tree and also returns widgets Qt makes for itself, such as
        // the tab bar and scroll area viewports. Those are of other classes and are passed over.
        if (qobject_cast<QLabel*>(widget) || qobject_cast<QPushButton*>(widget) ||
            qobject_cast<QTabWidget*>(widget) || qobject_cast<QScrollArea*>(widget))
            EXPECT_FALSE(widget->accessibleName().isEmpty()) << widget->objectName().toStdString();
    }
}

TEST_F(DeviceMessageDialog, PanelKeepsOneWindowForAHundredMessages)
{
    QWidget window;
    // The panel belongs to the window, which deletes it. That parentage is also what lets the
    // search at the end find any dialog created below the panel.
    auto* panel = new CGuiMessagePanel(&window);
    CGuiDialogMessage* dialog = panel->messageDialog();
    ASSERT_NE(dialog, nullptr);
    for (int i = 0; i < 100; ++i) {
        CComMessageList list;
        // Type runs through 1, 2, 3 and the id alternates between 61001 and 61002, so neighbouring
        // messages always differ in both. Module, info and time stamp grow with i.
        CComMessage message = dmMessage(1 + i % 3, 61001 + i % 2, i, i);
        message.setTimeStamp(CComTim96{quint64(1000 + i), 0});
        list.addMessage(message);
        panel->slotShowDeviceMessage(list);
        ASSERT_TRUE(dialog->isVisible()) << i;
        // Hidden again after each message, so that the visibility check in the next turn proves
        // that the new message brought the window up.
        dialog->hide();
    }
    EXPECT_EQ(panel->messageDialog(), dialog);
    // An unchanged pointer alone would not reveal extra windows, so the dialogs below the window
    // are counted too.
    EXPECT_EQ(window.findChildren<CGuiDialogMessage*>().size(), 1);
    // The last turn has i = 99, and 61001 + 99 % 2 = 61002, so the one window shows the newest
    // message.
    EXPECT_EQ(dmLabel(*dialog, "m_pLabelIdValue"), "61002");
}

} // namespace
