// The message panel as a real window (under xvfb-run), over catalogue files
// read by the text handler: the most important message of a list with its
// icon and catalogue text, the details window opened by itself once per
// occurrence of a message and not while another dialog stands, without
// taking the activation or blocking the window, the clicks and pointer
// shapes while messages are pending, and the details window itself. Saves
// screenshots.
#include "Pkg_Language/CGuiMessagePanel.h"

#include "MessageWindowFixture.h"

#include <QDialog>
#include <QEvent>
#include <QFrame>
#include <QMessageBox>
#include <QPushButton>
#include <QSignalSpy>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <functional>
#include <memory>

namespace {

// Puts the message panel on a real screen, hands it lists built by panelList() and reads its
// labels and details window back by object name. From a list the panel picks one message, shows
// its icon and text, and opens the details if the occurrence is new, boxes are enabled and no
// other dialog stands. Clicks and pointer shapes depend on whether the last list left a message
// pending. The panel remembers shown occurrences across lists and across clearMessage(), so the
// order of steps in a test decides the result.
class MessagePanelWindow : public MessageWindowFixture
{
};

// One message in short form. The tables below use type 1 for a warning, 2 for an alarm and 3 for
// information.
struct PanelMessage {
    int type;
    int id;
    int module;
    int info;
    // Tells occurrences apart: the same type and id with a later time is a new occurrence and may
    // open the details again.
    quint64 seconds;
};

// Keeps the given order, which counts when two messages are equally important: the panel then
// shows the first.
CComMessageList panelList(std::initializer_list<PanelMessage> messages)
{
    CComMessageList list;
    for (const PanelMessage& m : messages) {
        CComMessage message;
        message.setMessageType(m.type);
        message.setMessageId(m.id);
        message.setModuleId(m.module);
        message.setAdditionalInfo(m.info);
        message.setTimeStamp(CComTim96{m.seconds, 250000});
        list.addMessage(message);
    }
    return list;
}

// Goes through a QPixmap like the shown picture, so both sides have had the same conversion when
// the images are compared.
QImage panelPicture(const QString& name) { return QPixmap(GUI_PIXMAP_FOLDER + name).toImage(); }

// Finds the label by its object name. If that name changes, findChild() gives null and the test
// crashes here instead of failing a check.
QImage shownPicture(const CGuiMessagePanel& panel)
{
    return panel.findChild<QLabel*>("m_pLabelLeftPicture")->pixmap(Qt::ReturnByValue).toImage();
}

QString shownText(const CGuiMessagePanel& panel) { return panel.findChild<QLabel*>("m_pLabelMessageText")->text(); }

QString dialogLabel(const CGuiMessagePanel& panel, const char* name)
{
    return panel.messageDialog()->findChild<QLabel*>(name)->text();
}

// Delivers the event at once and without a real pointer, so the result does not depend on where
// the mouse stands on the test screen.
void sendPanelEvent(CGuiMessagePanel& panel, QEvent::Type type)
{
    QEvent event(type);
    QApplication::sendEvent(&panel, &event);
}

TEST_F(MessagePanelWindow, MostImportantMessageShowsItsIconAndCatalogueText)
{
    // Alarm comes before warning and warning before information, whatever the place in the list.
    // Icon and title follow the message's type, the text follows its id: kMessageCooling gets the
    // error icon as type 2 and the warning icon as type 1. Additional info -1 is printed as an
    // unsigned 32-bit number, 4294967295.
    const struct Case {
        const char* name;
        CComMessageList list;
        const char* picture;
        QString text;
        QString typeTitle;
    } cases[] = {
        {"alarm before warning",
         panelList({{1, kMessageCooling, 0, 0, 100}, {2, kMessageInterlock, 7, -1, 100}}),
         "MessageIconErrorLarge.png", "Interlock  open in module 7, value 4294967295", "Alarm"},
        {"warning before information",
         panelList({{3, kMessageReady, 0, 0, 100}, {1, kMessageCooling, 0, 0, 100}}),
         "MessageIconWarningLarge.png", "Cooling water low", "Warning"},
        {"information", panelList({{3, kMessageReady, 0, 0, 100}}), "MessageIconInfoLarge.png", "Generator ready",
         "Information"},
        {"first of two alarms", panelList({{2, kMessageCooling, 0, 0, 5}, {2, kMessageInterlock, 1, 2, 6}}),
         "MessageIconErrorLarge.png", "Cooling water low", "Alarm"},
        {"unknown type passed over", panelList({{9, kMessageInterlock, 1, 1, 100}, {3, kMessageReady, 0, 0, 100}}),
         "MessageIconInfoLarge.png", "Generator ready", "Information"},
        {"number without catalogue entry", panelList({{1, 0x1a2b, 0, 0, 100}}), "MessageIconWarningLarge.png",
         "Errorcode: 1a2b", "Warning"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // New for each row, so the start state, a blank picture and a single space, is checked
        // before each list.
        CGuiMessagePanel panel;
        EXPECT_EQ(shownPicture(panel), panelPicture("blank.png"));
        EXPECT_EQ(shownText(panel), " ");
        panel.slotShowDeviceMessage(c.list);
        EXPECT_EQ(shownPicture(panel), panelPicture(c.picture));
        EXPECT_EQ(shownText(panel), c.text);
        // the details window opened with the same message
        EXPECT_TRUE(panel.messageDialog()->isVisible());
        EXPECT_EQ(dialogLabel(panel, "labelTextError"), c.text);
        EXPECT_EQ(dialogLabel(panel, "m_pLabelTypeValue"), c.typeTitle);
        panel.messageDialog()->hide();
    }
}

TEST_F(MessagePanelWindow, DevMsgTextsFillThePlaceholdersOfTheCatalogueEntry)
{
    CComMessage message;
    message.setMessageId(kMessageInterlock);
    message.setModuleId(3);
    message.setAdditionalInfo(0x7fffffff);
    const CAppStorageDevMsg entry = CGuiMessagePanel::getDevMsgTexts(message);
    EXPECT_EQ(entry.getId(), kMessageInterlock);
    EXPECT_EQ(entry.getText(), "Interlock  open in module 3, value 2147483647");
    EXPECT_EQ(entry.getEffect(), "RF off");
    EXPECT_EQ(entry.getReason(), "door");
    EXPECT_EQ(entry.getSolutions(), QStringList{"close"});
    // An id without an entry falls back to its hexadecimal form, taken as unsigned: -1 becomes
    // ffffffff. The other parts of the entry stay empty.
    message.setMessageId(-1);
    const CAppStorageDevMsg unknown = CGuiMessagePanel::getDevMsgTexts(message);
    EXPECT_EQ(unknown.getText(), "Errorcode: ffffffff");
    EXPECT_TRUE(unknown.getEffect().isEmpty() && unknown.getReason().isEmpty() && unknown.getSolutions().isEmpty());
}

TEST_F(MessagePanelWindow, DetailsOpenOncePerNewMostImportantMessage)
{
    enum Action { Show, DisableBoxes, EnableBoxes, Clear };
    // The steps build on each other. The alarm of second 100 opens the details once; a warning
    // beside it changes nothing, as the alarm stays on top; second 102 is a new occurrence and
    // opens them again. The warning of 103 comes while boxes are off and counts as seen, so
    // enabling boxes does not bring it up later. Clearing empties the strip but not the memory:
    // 102 stays closed, 104 opens.
    const struct Step {
        const char* name;
        Action action;
        CComMessageList list;
        bool dialogOpens;
        QString text;
    } steps[] = {
        {"first alarm", Show, panelList({{2, kMessageInterlock, 7, 1, 100}}), true,
         "Interlock  open in module 7, value 1"},
        {"the same list again", Show, panelList({{2, kMessageInterlock, 7, 1, 100}}), false,
         "Interlock  open in module 7, value 1"},
        {"a warning more", Show, panelList({{1, kMessageCooling, 0, 0, 101}, {2, kMessageInterlock, 7, 1, 100}}),
         false, "Interlock  open in module 7, value 1"},
        {"the alarm anew", Show, panelList({{2, kMessageInterlock, 7, 1, 102}}), true,
         "Interlock  open in module 7, value 1"},
        {"boxes off", DisableBoxes, CComMessageList(), false, "Interlock  open in module 7, value 1"},
        {"new warning, no box", Show, panelList({{1, kMessageCooling, 0, 0, 103}}), false, "Cooling water low"},
        {"boxes on", EnableBoxes, CComMessageList(), false, "Cooling water low"},
        {"same warning", Show, panelList({{1, kMessageCooling, 0, 0, 103}}), false, "Cooling water low"},
        {"empty list keeps the text", Show, CComMessageList(), false, "Cooling water low"},
        {"same warning after the empty list: the same occurrence", Show,
         panelList({{1, kMessageCooling, 0, 0, 103}}), false, "Cooling water low"},
        {"cleared, as at a new connect", Clear, CComMessageList(), false, " "},
        {"the alarm seen before, pending at the connect", Show, panelList({{2, kMessageInterlock, 7, 1, 102}}), false,
         "Interlock  open in module 7, value 1"},
        {"cleared again", Clear, CComMessageList(), false, " "},
        {"the alarm come again meanwhile", Show, panelList({{2, kMessageInterlock, 7, 1, 104}}), true,
         "Interlock  open in module 7, value 1"},
    };
    // One panel for all steps, since its memory of earlier occurrences is what they test.
    CGuiMessagePanel panel;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.name);
        // Hidden before each step, so that a window visible afterwards was opened by this step and
        // not by an earlier one.
        panel.messageDialog()->hide();
        switch (s.action) {
        case Show: panel.slotShowDeviceMessage(s.list); break;
        case DisableBoxes: panel.slotDisableMessageBoxes(); break;
        case EnableBoxes: panel.slotEnableMessageBoxes(); break;
        case Clear: panel.clearMessage(); break;
        }
        EXPECT_EQ(panel.messageDialog()->isVisible(), s.dialogOpens);
        EXPECT_EQ(shownText(panel), s.text);
    }
}

TEST_F(MessagePanelWindow, ClicksAskForTheMessageTabWhileMessagesArePending)
{
    QFrame background;
    background.setObjectName("m_pFrameBackground");
    background.resize(420, 60);
    auto* layout = new QVBoxLayout(&background);
    auto* panel = new CGuiMessagePanel(&background);
    layout->addWidget(panel);
    background.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&background));
    QSignalSpy requests(panel, &CGuiMessagePanel::signalRequestShowMessageTab);

    // nothing pending
    QTest::mouseClick(panel, Qt::LeftButton);
    sendPanelEvent(*panel, QEvent::Enter);
    EXPECT_EQ(requests.size(), 0);
    EXPECT_EQ(panel->cursor().shape(), Qt::ArrowCursor);

    // Keeps the details window closed, so it does not come up while the clicks and the screenshot
    // are made.
    panel->slotDisableMessageBoxes();
    panel->slotShowDeviceMessage(panelList({{2, kMessageInterlock, 7, 12, 100}}));
    QApplication::processEvents();
    windowtest::saveScreenshot(&background, "MessagePanel");
    QTest::mouseClick(panel, Qt::LeftButton);
    EXPECT_EQ(requests.size(), 1);
    sendPanelEvent(*panel, QEvent::Enter);
    EXPECT_EQ(panel->cursor().shape(), Qt::PointingHandCursor);
    sendPanelEvent(*panel, QEvent::Leave);
    EXPECT_EQ(panel->cursor().shape(), Qt::ArrowCursor);

    // content hidden: no hand, clicks still ask
    panel->setVisible(false);
    // setVisible(false) hides the two labels but not the panel itself, which is why it can still
    // take the click below.
    EXPECT_TRUE(panel->isVisible());
    EXPECT_FALSE(panel->findChild<QLabel*>("m_pLabelLeftPicture")->isVisible());
    EXPECT_FALSE(panel->findChild<QLabel*>("m_pLabelMessageText")->isVisible());
    sendPanelEvent(*panel, QEvent::Enter);
    EXPECT_EQ(panel->cursor().shape(), Qt::ArrowCursor);
    QTest::mouseClick(panel, Qt::LeftButton);
    EXPECT_EQ(requests.size(), 2);
    // Shown again, so that the arrow expected below comes from the empty list and not from the
    // hidden content.
    panel->setVisible(true);

    // an empty list keeps the text but ends the reactions
    panel->slotShowDeviceMessage(CComMessageList());
    EXPECT_EQ(shownText(*panel), "Interlock  open in module 7, value 12");
    QTest::mouseClick(panel, Qt::LeftButton);
    sendPanelEvent(*panel, QEvent::Enter);
    EXPECT_EQ(requests.size(), 2);
    EXPECT_EQ(panel->cursor().shape(), Qt::ArrowCursor);

    // cleared
    panel->slotShowDeviceMessage(panelList({{1, kMessageCooling, 0, 0, 100}}));
    // A warning is pending at this moment, so clearing has to end the pending state as well as the
    // text: the click count stays at 2.
    panel->clearMessage();
    EXPECT_EQ(shownText(*panel), " ");
    EXPECT_EQ(shownPicture(*panel), panelPicture("blank.png"));
    QTest::mouseClick(panel, Qt::LeftButton);
    EXPECT_EQ(requests.size(), 2);
}

TEST_F(MessagePanelWindow, DetailsWindowHidesBeforeItAsksForAllMessages)
{
    CGuiMessagePanel panel;
    QSignalSpy requests(&panel, &CGuiMessagePanel::signalRequestShowMessageTab);
    CGuiDialogMessage* dialog = panel.messageDialog();
    // Records the state at the moment of the signal; a look after the click would find the dialog
    // hidden in either order.
    bool hiddenWhenAsked = false;
    QObject::connect(dialog, &CGuiDialogMessage::signalRequestShowAllMessages, &panel,
                     [&] { hiddenWhenAsked = !dialog->isVisible(); });

    panel.slotShowDeviceMessage(panelList({{2, kMessageInterlock, 2, 3, 100}}));
    ASSERT_TRUE(QTest::qWaitForWindowExposed(dialog));
    // the details with the entry's four pages
    EXPECT_EQ(dialog->findChild<QLabel*>("labelTextError")->text(), "Interlock  open in module 2, value 3");
    EXPECT_EQ(dialog->findChild<QLabel*>("labelTextEffect")->text(), "RF off");
    EXPECT_EQ(dialog->findChild<QLabel*>("labelTextReason")->text(), "door");
    // The entry's single solution is "close"; the label ends it with a line break.
    EXPECT_EQ(dialog->findChild<QLabel*>("labelTextSolution")->text(), "close\n");
    windowtest::saveScreenshot(dialog, "DeviceMessageDetails");
    QTest::mouseClick(dialog->findChild<QPushButton*>("m_pButtonShowAllMessages"), Qt::LeftButton);
    EXPECT_EQ(requests.size(), 1);
    EXPECT_TRUE(hiddenWhenAsked);

    // It takes a new message to open the window again, because the alarm has had its turn.
    panel.slotShowDeviceMessage(panelList({{1, kMessageCooling, 0, 0, 101}}));
    ASSERT_TRUE(dialog->isVisible());
    QTest::mouseClick(dialog->findChild<QPushButton*>("m_pButtonOK"), Qt::LeftButton);
    EXPECT_FALSE(dialog->isVisible());
    EXPECT_EQ(requests.size(), 1);
}

// The details window opens by itself only while no other dialog stands; a
// list that comes while one stands leaves it to a later list.
TEST_F(MessagePanelWindow, DetailsWaitWhileAnotherDialogStands)
{
    QWidget owner;
    owner.resize(300, 200);
    owner.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&owner));
    // Modality makes no difference: a visible dialog of each kind holds the details back. The
    // functions return at once, because show() and open() start no event loop of their own, as
    // exec() would.
    const struct {
        const char* name;
        std::function<QDialog*(QWidget*)> open;
    } rows[] = {
        {"an application-modal message box",
         [](QWidget* parent) {
             auto* box = new QMessageBox(QMessageBox::Warning, "Control", "Refused", QMessageBox::Ok, parent);
             box->setWindowModality(Qt::ApplicationModal);
             box->show();
             return box;
         }},
        {"a window-modal message box",
         [](QWidget* parent) {
             auto* box = new QMessageBox(QMessageBox::Warning, "Control", "Refused", QMessageBox::Ok, parent);
             box->open();
             return box;
         }},
        {"a dialog that blocks nothing",
         [](QWidget* parent) {
             auto* dialog = new QDialog(parent);
             dialog->show();
             return dialog;
         }},
    };
    quint64 seconds = 100;
    for (const auto& r : rows) {
        SCOPED_TRACE(r.name);
        CGuiMessagePanel panel(&owner);
        // A time of its own for each row, 101, 102 and 103, makes each alarm a new occurrence;
        // within a row the same list is sent again.
        const CComMessageList pending = panelList({{2, kMessageInterlock, 7, 1, ++seconds}});
        // Owned here and also a child of owner. It dies first, at the end of the row, and leaves
        // its parent's list, so it is not deleted twice.
        std::unique_ptr<QDialog> other(r.open(&owner));
        ASSERT_TRUE(QTest::qWaitForWindowExposed(other.get()));
        panel.slotShowDeviceMessage(pending);
        EXPECT_EQ(shownText(panel), "Interlock  open in module 7, value 1") << "the strip shows it at once";
        EXPECT_FALSE(panel.messageDialog()->isVisible());
        // Sent again while the other dialog stands: an occurrence held back must not be marked as
        // shown, or the list after hide() would open nothing.
        panel.slotShowDeviceMessage(pending);
        EXPECT_FALSE(panel.messageDialog()->isVisible());
        other->hide();
        panel.slotShowDeviceMessage(pending);
        EXPECT_TRUE(panel.messageDialog()->isVisible()) << "opened once no other dialog stands";
        panel.messageDialog()->hide();
        panel.slotShowDeviceMessage(pending);
        EXPECT_FALSE(panel.messageDialog()->isVisible()) << "and only once";
    }
}

// Opened by itself, the details window blocks no window and takes no
// activation: the window the user works in stays active and its button
// takes the click.
TEST_F(MessagePanelWindow, DetailsOpenedByThemselvesLeaveTheWindowActive)
{
    QFrame window;
    window.setObjectName("m_pFrameBackground");
    window.resize(420, 200);
    auto* layout = new QVBoxLayout(&window);
    auto* button = new QPushButton("Take control", &window);
    auto* panel = new CGuiMessagePanel(&window);
    layout->addWidget(button);
    layout->addWidget(panel);
    window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&window));
    // The window must be active beforehand, or the check at the end could not tell whether the
    // details took the activation.
    window.activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(&window));
    QSignalSpy clicked(button, &QPushButton::clicked);

    panel->slotShowDeviceMessage(panelList({{2, kMessageInterlock, 7, 1, 100}}));
    CGuiDialogMessage* details = panel->messageDialog();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(details));
    EXPECT_EQ(details->windowModality(), Qt::NonModal);
    EXPECT_TRUE(details->testAttribute(Qt::WA_ShowWithoutActivating));
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    // the window's own event road (modality checks included)
    QTest::mouseClick(window.windowHandle(), Qt::LeftButton, Qt::NoModifier,
                      button->mapTo(&window, button->rect().center()));
    EXPECT_EQ(clicked.size(), 1);
    EXPECT_EQ(QApplication::activeWindow(), &window);
    EXPECT_TRUE(details->isVisible());
}

TEST_F(MessagePanelWindow, DetailsWindowShowsNumberTypeAndIcon)
{
    // The number is the id as an unsigned value, so -1 reads 4294967295. Types 0 and 4 have
    // neither title nor icon, even with an id the catalogue knows, as the last row shows.
    const struct {
        int type;
        int id;
        QString number;
        QString title;
        const char* picture;  // empty: none
    } cases[] = {
        {2, kMessageInterlock, "60001", "Alarm", "MessageIconErrorMiddle.png"},
        {1, kMessageCooling, "60002", "Warning", "MessageIconWarningMiddle.png"},
        {3, kMessageReady, "60003", "Information", "MessageIconInfoMiddle.png"},
        {0, -1, "4294967295", "", ""},
        {4, kMessageReady, "60003", "", ""},
    };
    QWidget owner;
    // One dialog for all rows: those without an icon come after rows that set one, so a leftover
    // would be seen.
    CGuiDialogMessage dialog(&owner);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.number.toStdString() + " type " + std::to_string(c.type));
        CComMessage message;
        message.setMessageType(c.type);
        message.setMessageId(c.id);
        dialog.setMessage(message);
        EXPECT_EQ(dialog.findChild<QLabel*>("m_pLabelIdValue")->text(), c.number);
        EXPECT_EQ(dialog.findChild<QLabel*>("m_pLabelTypeValue")->text(), c.title);
        const QPixmap icon = dialog.findChild<QLabel*>("m_pLabelIcon")->pixmap(Qt::ReturnByValue);
        // Looks at the first character: an empty name means that no icon is expected.
        if (*c.picture)
            EXPECT_EQ(icon.toImage(), panelPicture(c.picture));
        else
            EXPECT_TRUE(icon.isNull()); // not the icon of the message before
    }
}

} // namespace
