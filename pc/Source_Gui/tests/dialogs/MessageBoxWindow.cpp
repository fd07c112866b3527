// The message boxes as real windows (under xvfb-run): the look of each kind
// and of the question, the answers, a second message replacing a box still
// open, the receiver's slot when the box closes, and the non-modal box.
// Saves a screenshot of each kind.
#include "Source_Gui/CGuiMessageBox.h"

#include "DialogWindowFixture.h"
#include "testsupport/QtPrinters.h"

#include <QPushButton>
#include <QSignalSpy>
#include <QTextEdit>
#include <QtTest/QTest>

#include <memory>

namespace {

// Opens the message boxes as real windows and checks how they look, what they answer and when they
// go away. A modal call blocks until its box closes, so each test first registers a handler
// through answerModal, then makes the call; the handler runs while the box is open, records what
// it shows and answers it. Most of the comparing follows after the call has returned, on the
// copied values. The shared fixture supplies the texts behind the keys and fails a test if an
// error was reported meanwhile.
class MessageBoxWindow : public DialogWindowFixture
{
};

// Qt::Dialog | Qt::WindowSystemMenuHint (0x2003) as set; Qt adds the title
// hint that a system menu needs.
const Qt::WindowFlags kDialogWithMenuFlags = Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint;

// The default details are a list holding one empty string, not an empty list. Joined together they
// are still empty, so such a message must bring no details section.
CGuiMessage boxMessage(const QString& title, const QString& text, const QStringList& details = QStringList(QString()))
{
    CGuiMessage message;
    message.setTitle(title);
    message.setText(text);
    message.setDetails(details);
    return message;
}

// What a box showed, read while it was open.
struct SeenBox {
    QString title;
    QString text;
    QString detailedText;
    bool detailsSection = false;
    QMessageBox::Icon icon = QMessageBox::NoIcon;
    QSize pictureSize;
    QStringList buttonTexts;
    QString defaultButton;
    Qt::WindowFlags flags;
    Qt::WindowModality modality = Qt::NonModal;
};

// Copies plain values out of the box, because a modal box no longer exists once its call has
// returned. It must therefore run while the box is open.
SeenBox look(QMessageBox* box)
{
    SeenBox seen;
    seen.title = box->windowTitle();
    seen.text = box->text();
    seen.detailedText = box->detailedText();
    // QMessageBox creates a text edit only for its detailed text, so finding one shows that the
    // section exists.
    seen.detailsSection = box->findChild<QTextEdit*>() != nullptr;
    // the standard buttons; the details section brings a button of its own
    seen.icon = box->icon();
    seen.pictureSize = box->iconPixmap().size();
    for (QAbstractButton* button : box->buttons()) {
        if (box->standardButton(button) != QMessageBox::NoButton)
            seen.buttonTexts << button->text();
    }
    // A box may have no default button, in which case the text stays empty.
    seen.defaultButton = box->defaultButton() ? box->defaultButton()->text() : QString();
    seen.flags = box->windowFlags();
    seen.modality = box->windowModality();
    return seen;
}

TEST_F(MessageBoxWindow, EachKindShowsItsTitleIconTextAndDetails)
{
    // Texts shorter than 100 characters are filled up with blanks: 99 characters gain one, the 23
    // of "Check the cooling water" gain 77, and a text of exactly 100 stays as it is.
    const QString ninetyNine(99, QLatin1Char('x'));
    const QString hundred(100, QLatin1Char('y'));
    const QString pad100(100, QLatin1Char(' '));
    // Kinds 0, 1 and 2 are information, warning and error; 7 and -1 fall back to information. An
    // empty title is replaced by the kind's own, while a given title wins. Without translation the
    // key itself appears, as in TOOL_COMMON_WARNING. Details are joined without a separator, so
    // "a" and "b" become "ab".
    const struct Case {
        const char* screenshot;  // empty: none
        bool translate;
        int kind;
        bool ownIcon;
        CGuiMessage message;
        QString title;
        QString text;
        QString details;
        QMessageBox::Icon icon;
        QString ok;
    } cases[] = {
        {"MessageBoxInformation", true, 0, false, boxMessage("", ninetyNine), "Information", ninetyNine + " ", "",
         QMessageBox::Information, "OK"},
        {"MessageBoxWarning", false, 1, false, boxMessage("", "Check the cooling water"), "TOOL_COMMON_WARNING",
         "Check the cooling water" + QString(77, QLatin1Char(' ')), "", QMessageBox::Warning, "TOOL_BUTTON_OK"},
        {"MessageBoxError", true, 2, false,
         boxMessage("Given title", hundred, {"what happened", "\n", "- file: Source_Gui\\CTest ", "\n", "- line: 7 "}),
         "Given title", hundred, "what happened\n- file: Source_Gui\\CTest \n- line: 7 ", QMessageBox::Critical, "OK"},
        {"", true, 7, false, boxMessage("", "unknown kind"), "Information", "unknown kind" + QString(88, ' '), "",
         QMessageBox::Information, "OK"},
        {"", true, -1, false, boxMessage("", "negative kind"), "Information", "negative kind" + QString(87, ' '), "",
         QMessageBox::Information, "OK"},
        // a default record: the kind's title, 100 blanks, no details section
        {"", true, 2, false, CGuiMessage(), "Error", pad100, "", QMessageBox::Critical, "OK"},
        {"MessageBoxErrorOwnIcon", true, 2, true, boxMessage("", "own picture", {"a", "b"}), "Error",
         "own picture" + QString(89, ' '), "ab", QMessageBox::NoIcon, "OK"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text.trimmed().toStdString() + " kind " + std::to_string(c.kind));
        CGuiMessageBox boxes(c.translate);
        QSignalSpy finished(&boxes, &CGuiMessageBox::finished);
        SeenBox seen;
        // A failed ASSERT inside the handler leaves only the handler, not the test. This flag, set
        // as its last step, lets the test stop when the handler did not get through.
        bool answered = false;
        windowtest::answerModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_TRUE(box);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
            seen = look(box);
            if (*c.screenshot)
                windowtest::saveScreenshot(box, QLatin1String(c.screenshot));
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
            answered = true;
        });
        EXPECT_EQ(boxes.showMessageBoxGeneric(nullptr, c.message, c.kind, c.ownIcon), int(QMessageBox::Ok));
        ASSERT_TRUE(answered);
        EXPECT_EQ(seen.title, c.title);
        EXPECT_EQ(seen.text, c.text);
        EXPECT_EQ(seen.detailedText, c.details);
        EXPECT_EQ(seen.detailsSection, !c.details.isEmpty());
        EXPECT_EQ(seen.icon, c.icon);
        // Only the case with its own icon demands 32 by 32 pixels. In the others the size is
        // compared with itself and so left open.
        EXPECT_EQ(seen.pictureSize, c.ownIcon ? QSize(32, 32) : seen.pictureSize);
        EXPECT_EQ(seen.buttonTexts, QStringList{c.ok});
        EXPECT_EQ(seen.defaultButton, c.ok);
        EXPECT_EQ(seen.flags, kDialogWithMenuFlags);
        EXPECT_EQ(seen.modality, Qt::ApplicationModal);
        EXPECT_EQ(finished.size(), 1);
        // the box went with its call; only the prepared one is left
        EXPECT_EQ(messageBoxes().size(), 1u);
    }
}

TEST_F(MessageBoxWindow, TheOtherKindsAreTheGenericBoxWithoutParent)
{
    QWidget parent;
    parent.move(50, 40);
    CGuiMessageBox boxes(true);
    using Show = int (CGuiMessageBox::*)(QWidget*, CGuiMessage, bool);
    // The three calls share one signature, so pointers to member functions let a single loop run
    // them all.
    const struct {
        Show show;
        QString title;
    } cases[] = {{&CGuiMessageBox::showMessageBoxInformation, "Information"},
                 {&CGuiMessageBox::showMessageBoxWarning, "Warning"},
                 {&CGuiMessageBox::showMessageBoxError, "Error"}};
    for (const auto& c : cases) {
        QString title;
        // Starts as the real parent, so that null afterwards can only come from the handler having
        // seen a box without a parent.
        QWidget* boxParent = &parent;
        windowtest::answerModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_TRUE(box);
            title = box->windowTitle();
            boxParent = box->parentWidget();
            box->button(QMessageBox::Ok)->click();
        });
        EXPECT_EQ((boxes.*c.show)(&parent, boxMessage("", "text"), false), int(QMessageBox::Ok));
        EXPECT_EQ(title, c.title);
        EXPECT_EQ(boxParent, nullptr);
    }
    // the generic operation itself takes the parent and places the box
    QPoint at;
    windowtest::answerModal([&](QWidget* modal) {
        ASSERT_TRUE(modal);
        EXPECT_EQ(modal->parentWidget(), &parent);
        // Read while the box is open, since it is gone when the call returns.
        at = modal->pos();
        qobject_cast<QMessageBox*>(modal)->button(QMessageBox::Ok)->click();
    });
    boxes.showMessageBoxGeneric(&parent, boxMessage("", "placed"), 0, false);
    // The parent was moved to (50, 40) and the box appears 200 pixels further right and down: 50 +
    // 200 and 40 + 200.
    EXPECT_EQ(at, QPoint(250, 240));
}

TEST_F(MessageBoxWindow, QuestionAnswersOkOrCancelWithCancelAsDefault)
{
    // Enter triggers the default button and must therefore answer Cancel, while OK needs a click
    // of its own. An empty name means no screenshot.
    const struct {
        const char* name;
        bool pressEnter;
        int answer;
    } cases[] = {{"MessageBoxQuestion", true, int(QMessageBox::Cancel)}, {"", false, int(QMessageBox::Ok)}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pressEnter ? "Enter" : "OK");
        CGuiMessageBox boxes(false);
        QSignalSpy finished(&boxes, &CGuiMessageBox::finished);
        SeenBox seen;
        windowtest::answerModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_TRUE(box);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
            seen = look(box);
            if (*c.name)
                windowtest::saveScreenshot(box, QLatin1String(c.name));
            if (c.pressEnter)
                QTest::keyClick(box, Qt::Key_Return);
            else
                QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        CGuiMessage question = boxMessage("", "Load the older software version?");
        // a question does not connect the receiver
        QPointer<QObject> receiver = new QObject();
        question.m_pReceiver = receiver.data();
        // The leading 1 is what Qt's SLOT() macro puts before a slot's signature, so this text
        // could be connected as it stands. Were it connected, closing the box would delete the
        // receiver.
        question.m_pMember = "1deleteLater()";
        EXPECT_EQ(boxes.showMessageBoxQuestion(nullptr, question, true), c.answer);
        // deleteLater() only posts an event. Delivering such events now makes sure that a receiver
        // scheduled for deletion would already be gone when the next line looks at it.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        EXPECT_FALSE(receiver.isNull());
        // The receiver has no parent and survived the question, so the test has to delete it.
        delete receiver.data();
        // with the translate flag clear the title is the key itself
        EXPECT_EQ(seen.title, "TOOL_COMMON_QUESTION");
        EXPECT_EQ(seen.icon, QMessageBox::Question);
        EXPECT_EQ(seen.buttonTexts.size(), 2);
        // The label may carry the ampersand that marks a keyboard shortcut, so both spellings are
        // accepted.
        EXPECT_TRUE(seen.buttonTexts.contains("&OK") || seen.buttonTexts.contains("OK"));
        EXPECT_TRUE(seen.defaultButton.contains("Cancel"));
        EXPECT_EQ(seen.text.size(), 100);
        EXPECT_EQ(seen.flags, kDialogWithMenuFlags);
        EXPECT_EQ(finished.size(), 1);
        EXPECT_EQ(messageBoxes().size(), 1u);
    }
}

TEST_F(MessageBoxWindow, SecondMessageReplacesTheBoxStillOpen)
{
    CGuiMessageBox boxes(true);
    int second = -1;
    int openDuringSecond = -1;
    QString secondText;
    windowtest::answerModal([&](QWidget* first) {
        ASSERT_TRUE(qobject_cast<QMessageBox*>(first));
        // Registered from within the first handler, while the first box is still waiting. The
        // second call below then blocks inside the first one, so the two calls are nested.
        windowtest::answerModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_TRUE(box);
            ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
            openDuringSecond = visibleMessageBoxes();
            secondText = box->text().trimmed();
            windowtest::saveScreenshot(box, "MessageBoxReplaced");
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        second = boxes.showMessageBoxError(nullptr, boxMessage("", "second"), false);
    });
    const int first = boxes.showMessageBoxError(nullptr, boxMessage("", "first"), false);
    // The first box was closed without an answer, so its call returns 0 and not the Ok value the
    // second call gets.
    EXPECT_EQ(first, 0);
    EXPECT_EQ(second, int(QMessageBox::Ok));
    // Counted while the second box was up: one visible box means the first had already been
    // hidden.
    EXPECT_EQ(openDuringSecond, 1);
    EXPECT_EQ(secondText, "second");
    EXPECT_EQ(visibleMessageBoxes(), 0);
    EXPECT_EQ(messageBoxes().size(), 1u);
}

TEST_F(MessageBoxWindow, ReceiverSlotRunsWhenTheBoxCloses)
{
    // Covers the receiver's possible lifetimes: there until the end, never set, gone before the
    // box is shown, and gone while it is open.
    enum Receiver { Alive, None, DeletedBeforeShow, DeletedWhileOpen };
    for (Receiver receiver : {Alive, None, DeletedBeforeShow, DeletedWhileOpen}) {
        SCOPED_TRACE(int(receiver));
        // Held by a unique_ptr so that the test can destroy the window at a chosen moment.
        auto window = std::make_unique<QWidget>();
        window->show();
        ASSERT_TRUE(QTest::qWaitForWindowExposed(window.get()));
        CGuiMessage message = boxMessage("", "acknowledge to close the window");
        if (receiver != None) {
            message.m_pReceiver = window.get();
            message.m_pMember = "1close()";
        }
        // Done after the message was filled in, so the receiver it holds must turn null by itself
        // instead of dangling.
        if (receiver == DeletedBeforeShow)
            window.reset();
        EXPECT_EQ(message.m_pReceiver.isNull(), receiver == None || receiver == DeletedBeforeShow);
        CGuiMessageBox boxes(true);
        windowtest::answerModal([&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            ASSERT_TRUE(box);
            // The box is still open and its receiver vanishes here; the OK click must nevertheless
            // close it and return Ok.
            if (receiver == DeletedWhileOpen)
                window.reset();
            QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        });
        EXPECT_EQ(boxes.showMessageBoxError(nullptr, message, false), int(QMessageBox::Ok));
        // In these two cases the window still exists. It stays visible without a receiver, and is
        // closed by the slot when it was one.
        if (receiver == Alive || receiver == None)
            EXPECT_EQ(window->isVisible(), receiver == None);
        else
            EXPECT_FALSE(window);
    }
}

TEST_F(MessageBoxWindow, NonModalBoxReturnsAtOnceAndOkClosesIt)
{
    // the OK text comes from the catalogue whatever the translate flag
    CGuiMessageBox boxes(false);
    QSignalSpy finished(&boxes, &CGuiMessageBox::finished);
    // This call does not wait, so no handler is registered. It returns 0 and the test finds the
    // open box among the application's widgets.
    EXPECT_EQ(boxes.showMessageBoxNonModal(boxMessage("", "in the background", {"one", "two"})), 0);
    std::vector<QMessageBox*> all = messageBoxes();
    // Guards the access to the first element, and shows that the call left just one box in
    // existence.
    ASSERT_EQ(all.size(), 1u);
    QMessageBox* box = all[0];
    ASSERT_TRUE(QTest::qWaitForWindowExposed(box));
    windowtest::saveScreenshot(box, "MessageBoxNonModal");
    const SeenBox seen = look(box);
    EXPECT_EQ(seen.title, "TOOL_COMMON_ERROR");
    EXPECT_EQ(seen.text, "in the background" + QString(83, ' '));
    EXPECT_EQ(seen.detailedText, "onetwo");
    EXPECT_EQ(seen.buttonTexts, QStringList{"OK"});
    EXPECT_EQ(seen.defaultButton, "OK");
    EXPECT_EQ(seen.pictureSize, QSize(32, 32));
    // The box is still application modal. Non-modal refers to the call, which returns without
    // waiting for an answer.
    EXPECT_EQ(seen.modality, Qt::ApplicationModal);
    QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    EXPECT_FALSE(box->isVisible());
    EXPECT_EQ(finished.size(), 1);
}

TEST_F(MessageBoxWindow, DestroyingTheObjectTakesItsBoxesAlong)
{
    {
        // The inner scope ends the object's life while its box is still open. No events are
        // processed before the final check, so the box must be deleted at once and not by a
        // deferred deletion.
        CGuiMessageBox boxes(true);
        boxes.showMessageBoxNonModal(boxMessage("", "open"));
        EXPECT_EQ(messageBoxes().size(), 1u);
    }
    EXPECT_TRUE(messageBoxes().empty());
}

} // namespace
