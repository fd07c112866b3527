// The static text: the status named by text slot 0 in any language, the
// message escaped once on the line and shown as characters in the popup,
// the popup's place, look and end.
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleStaticText_Gui.h"

#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetLabelElided_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleStaticTextPopup_Gui.h"
#include "testsupport/TestTextCatalog.h"

#include <QApplication>
#include <QLabel>
#include <QTextDocument>
#include <QtTest/QTest>

#include <gtest/gtest.h>

#include <memory>

namespace {

// The parameter is given the slots by address, so an object of this type must outlive the widget
// it initialises; the tests declare it first. The parameter is the last member and is destroyed
// before the slots.
struct StaticTextDefinition {
    CAppStorageTextSlot status;
    CAppStorageTextSlot message;
    CAppStorageParameter parameter;

    StaticTextDefinition(const QString& statusKey, const QString& messageKey, bool withSlots = true)
    {
        status.setPosition(0);
        status.setTextId(statusKey);
        message.setPosition(1);
        message.setTextId(messageKey);
        if (withSlots) {
            parameter.insertTextSlot(0, &status);
            parameter.insertTextSlot(1, &message);
        }
    }
};

// Decodes the entities once, as a rich-text label does: "&lt;" comes back as "<", whereas a text
// escaped twice would come back as "&lt;" and fail the comparison.
QString plainOfRichText(const QString& text)
{
    QTextDocument document;
    document.setHtml(text);
    return document.toPlainText();
}

class StaticTextMessage : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The catalogue is shared between tests, so each starts from an empty one; "info" is left
        // out on purpose for the fallback row.
        testTextsClear();
        testTextsSet(QStringLiteral("alarm"), QStringLiteral("Alarm"));
        // Deliberately not the English word, so that the status cannot be recognised by comparing
        // with a fixed English text.
        testTextsSet(QStringLiteral("warning"), QStringLiteral("Warnung"));
        testTextsSet(QStringLiteral("TEXT_STATIC_MSG"), QStringLiteral("Flow < 2 l/min & \"hot\" 'now'"));
        testTextsSet(QStringLiteral("TOOL_COMMON_ERROR"), QStringLiteral("Error"));
        testTextsSet(QStringLiteral("TOOL_COMMON_WARNING"), QStringLiteral("Warning"));
        testTextsSet(QStringLiteral("TOOL_DETAIL_DIALOG_TITLE"), QStringLiteral("Details"));
        testTextsSet(QStringLiteral("QB52_WATERFLOW_CLOSE"), QStringLiteral("Click to close"));
    }
};

TEST_F(StaticTextMessage, StatusKindFromTheFirstTextSlotInAnyLanguage)
{
    const struct {
        const char* key;
        bool withSlots;
        int kind;
        bool picture;
    } cases[] = {
        {"alarm", true, C_UiWidgetModuleStaticText_Gui::e_sk_Alarm, true},
        {"warning", true, C_UiWidgetModuleStaticText_Gui::e_sk_Warning, true},
        // "info" has no catalogue text: both sides fall back alike and match
        {"info", true, C_UiWidgetModuleStaticText_Gui::e_sk_Information, true},
        {"LABEL_NO_STATUS", true, C_UiWidgetModuleStaticText_Gui::e_sk_None, false},
        {"alarm", false, C_UiWidgetModuleStaticText_Gui::e_sk_None, false},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.key) + (c.withSlots ? "" : " without slots"));
        StaticTextDefinition definition(QString::fromLatin1(c.key), QStringLiteral("TEXT_STATIC_MSG"), c.withSlots);
        C_UiWidgetModuleStaticText_Gui widget;
        widget.initialize(&definition.parameter);
        EXPECT_EQ(widget.getStatusKind(), c.kind);
        // The kind and the picture go together: only a recognised status has a pixmap, and the
        // others must also lose the label's placeholder text.
        EXPECT_EQ(!widget.imageLabel()->pixmap(Qt::ReturnByValue).isNull(), c.picture);
        if (!c.picture) {
            EXPECT_TRUE(widget.imageLabel()->text().isEmpty()); // "img" gone
        }
        // The message depends on the slots and not on the status, so the row without a status
        // still shows its text.
        EXPECT_EQ(widget.messageLabel()->text().isEmpty(), !c.withSlots);
    }
}

TEST_F(StaticTextMessage, MessageEscapedOnceOnTheLineAndPlainInThePopup)
{
    StaticTextDefinition definition(QStringLiteral("alarm"), QStringLiteral("TEXT_STATIC_MSG"));
    C_UiWidgetModuleStaticText_Gui widget;
    widget.initialize(&definition.parameter);
    // The ampersand shows a second escaping: "&lt;" would turn into "&amp;lt;". The apostrophe is
    // expected as an entity too, which QString::toHtmlEscaped alone does not produce.
    const QString escaped = QStringLiteral("Flow &lt; 2 l/min &amp; &quot;hot&quot; &apos;now&apos;");
    EXPECT_EQ(widget.messageLabel()->text(), escaped);
    widget.updateTextSlots(); // a language change: the translation again, escaped once
    EXPECT_EQ(widget.messageLabel()->text(), escaped);
    EXPECT_EQ(widget.getWidthUnits(), 4);

    widget.resize(400, 50);
    widget.show();
    const QPoint at(100, 20);
    QTest::mouseRelease(&widget, Qt::LeftButton, Qt::NoModifier, at);
    // Held in a QPointer because the popup deletes itself once closed, and the end of the test
    // checks that it is gone.
    QPointer<C_UiWidgetModuleStaticTextPopup_Gui> popup = widget.popup();
    ASSERT_TRUE(popup);
    EXPECT_TRUE(popup->isVisible());
    // Half of the popup's width of 320 is 160, so it is centred on the release point horizontally,
    // with its top 16 pixels below.
    EXPECT_EQ(popup->pos(), widget.mapToGlobal(at) + QPoint(-160, 16));
    EXPECT_EQ(popup->windowTitle(), "Details");
    // Modality comes from the window attribute and not from a nested event loop, since the release
    // above returned while the popup was still open.
    EXPECT_EQ(popup->windowModality(), Qt::ApplicationModal);
    EXPECT_TRUE(popup->windowFlags() & Qt::FramelessWindowHint);
    EXPECT_EQ(popup->size(), QSize(320, 290));
    // The popup takes its heading from a text of its own, "Error", and not from the slot's
    // "Alarm".
    EXPECT_EQ(popup->statusLabel()->text(), "Error");
    EXPECT_FALSE(popup->imageLabel()->pixmap(Qt::ReturnByValue).isNull());
    EXPECT_EQ(popup->longTextLabel()->textFormat(), Qt::RichText);
    EXPECT_EQ(plainOfRichText(popup->longTextLabel()->text()), "Flow < 2 l/min & \"hot\" 'now'");
    EXPECT_EQ(popup->closeHintLabel()->text(), "Click to close");

    // A release of any button inside it closes it, and it goes.
    QTest::mouseRelease(popup->longTextLabel(), Qt::RightButton);
    QTest::mouseRelease(popup, Qt::RightButton);
    // The popup is still alive for the second release, as its deletion waits for this event; the
    // widget must then report no popup instead of a stale pointer.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    EXPECT_TRUE(popup.isNull());
    EXPECT_EQ(widget.popup(), nullptr);
}

TEST_F(StaticTextMessage, PopupWithoutStatusOrMessageAndTheCursor)
{
    // Made without a widget and never clicked, so it does not close itself and is deleted by hand
    // below.
    auto* popup = new C_UiWidgetModuleStaticTextPopup_Gui();
    popup->setStatusKind(C_UiWidgetModuleStaticText_Gui::e_sk_None);
    EXPECT_TRUE(popup->imageLabel()->text().isEmpty()); // "IMG" removed
    EXPECT_TRUE(popup->statusLabel()->text().isEmpty());
    popup->setLongText(QString());
    // An empty message leaves the label's placeholder text standing, unlike the status label,
    // which is cleared.
    EXPECT_EQ(popup->longTextLabel()->text(), "TextLabel");
    popup->setStatusKind(C_UiWidgetModuleStaticText_Gui::e_sk_Warning);
    EXPECT_EQ(popup->statusLabel()->text(), "Warning");
    QString longText;
    for (int i = 0; i < 60; ++i)
        longText += QStringLiteral("line %1<br>").arg(i);
    // Sixty lines are more than the popup can show at once; its size must stay fixed and not grow
    // with the text.
    popup->setLongText(longText);
    popup->show();
    EXPECT_EQ(popup->size(), QSize(320, 290));
    delete popup;

    StaticTextDefinition definition(QStringLiteral("warning"), QStringLiteral("TEXT_STATIC_MSG"));
    C_UiWidgetModuleStaticText_Gui widget;
    widget.initialize(&definition.parameter);
    QEvent enter(QEvent::Enter);
    // The event is sent by hand, so the check does not depend on where the real mouse pointer is.
    QApplication::sendEvent(&widget, &enter);
    EXPECT_EQ(widget.cursor().shape(), Qt::PointingHandCursor);
    QEvent leave(QEvent::Leave);
    QApplication::sendEvent(&widget, &leave);
    EXPECT_EQ(widget.cursor().shape(), Qt::ArrowCursor);
}
} // namespace
