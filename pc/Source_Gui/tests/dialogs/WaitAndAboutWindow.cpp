// The wait window and the about box as real windows (under xvfb-run): their
// flags, sizes, texts and modality, a long text wrapping in the wait window,
// the about box's version lines and the three ways it closes. Saves
// screenshots.
#include "Source_Gui/CGuiDialogAbout.h"
#include "Source_Gui/CGuiDialogWait.h"

#include "Source_Com/PcConstants.h"

#include "DialogWindowFixture.h"

#include <QFontMetrics>
#include <QLabel>
#include <QLayout>
#include <QPushButton>
#include <QtTest/QTest>

#include <memory>

namespace {

// Adds nothing to the base fixture; it gives the tests below a suite name of their own.
class WaitAndAboutWindow : public DialogWindowFixture
{
};

TEST_F(WaitAndAboutWindow, WaitWindowIsFramelessFixedAndNotModal)
{
    QWidget owner;
    CGuiDialogWait wait(&owner);
    // Building the window must not show it; the caller decides when, with show().
    EXPECT_FALSE(wait.isVisible());
    EXPECT_EQ(wait.objectName(), "dialogWait");
    EXPECT_EQ(int(wait.windowFlags()), 0x2803);
    EXPECT_EQ(wait.windowModality(), Qt::NonModal);
    // The size is fixed by making the minimum and the maximum equal, so a longer text can't
    // stretch the window later on.
    EXPECT_EQ(wait.minimumSize(), QSize(200, 100));
    EXPECT_EQ(wait.maximumSize(), QSize(200, 100));
    EXPECT_EQ(wait.windowTitle(), "Please wait ...");
    auto* label = wait.findChild<QLabel*>("labelText");
    ASSERT_TRUE(label);
    EXPECT_EQ(label->text(), "Please wait ...");
    EXPECT_TRUE(label->wordWrap());
    EXPECT_TRUE(label->property("QLabelTextWhite").toBool());
    EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
    EXPECT_EQ(wait.layout()->contentsMargins(), QMargins(6, 6, 6, 6));

    wait.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&wait));
    EXPECT_EQ(wait.size(), QSize(200, 100));
    // Checked again on screen: with no active modal widget, input to the other windows is not
    // blocked while this one is up.
    EXPECT_EQ(QApplication::activeModalWidget(), nullptr);
    windowtest::saveScreenshot(&wait, "WaitWindow");

    // a long translation wraps within the fixed window
    const QString longText = "Die Parameter werden vom Generator gelesen, bitte warten Sie einen Moment";
    // This changes the catalogue alone. The open window takes the new text when retranslate() is
    // called, and both the title and the label must follow.
    testTextsSet("TOOL_PROCESS_TYPE_PLEASE_WAIT", longText);
    wait.retranslate();
    // A new text makes the label post layout events; they have to run before the sizes below are
    // read.
    QApplication::processEvents();
    EXPECT_EQ(wait.windowTitle(), longText);
    EXPECT_EQ(label->text(), longText);
    EXPECT_EQ(wait.size(), QSize(200, 100));
    EXPECT_LE(label->width(), 200);
    // Together these two checks prove the wrapping: on one line the text would be wider than the
    // label, and at the label's width it needs the height of two lines or more.
    EXPECT_GT(QFontMetrics(label->font()).horizontalAdvance(longText), label->width());
    EXPECT_GE(label->heightForWidth(label->width()), 2 * QFontMetrics(label->font()).height());
    windowtest::saveScreenshot(&wait, "WaitWindowLongText");

    // showing it again changes nothing
    wait.show();
    EXPECT_TRUE(wait.isVisible());
    EXPECT_EQ(wait.size(), QSize(200, 100));
}

TEST_F(WaitAndAboutWindow, AboutBoxShowsBuildAndVersionLines)
{
    QWidget owner;
    // Three different versions, so that swapped arguments show: the first belongs in the error
    // catalogue line, the second in the text catalogue line and the third in the visualisation
    // line.
    CGuiDialogAbout about(&owner, "2026-12-14-7(EN)", "2026-12-01-3(EN)", "2026-11-30-12");
    // 0x2003 as set; Qt adds the title hint that a system menu needs
    EXPECT_EQ(about.windowFlags(), Qt::Dialog | Qt::WindowSystemMenuHint | Qt::WindowTitleHint);
    EXPECT_EQ(about.windowModality(), Qt::ApplicationModal);
    EXPECT_EQ(about.minimumSize(), QSize(350, 250));
    EXPECT_EQ(about.maximumSize(), QSize(350, 250));
    EXPECT_EQ(about.windowTitle(), "About");

    const struct {
        const char* name;
        QString text;
    } lines[] = {
        {"pLabelCompany", "Orvanta RF power systems"},
        {"pLabelCopyright", "Copyright Orvanta. All rights reserved."},
        {"pLabelBuildId", "Build: " + PC_BUILD_IDENTIFIER},
        {"pLabelVisuDefXmlFileVersion", "Visualisation definition: 2026-11-30-12"},
        {"pLabelTextCatalogXmlFileVersion", "Text catalogue: 2026-12-01-3(EN)"},
        // a key no catalogue holds shows "#!:" and the key
        {"pLabelErrorCatalogXmlFileVersion", "#!:TOOL_ABOUT_ERROR_CATALOG_VERSION2026-12-14-7(EN)"},
    };
    QLayout* column = about.layout();
    ASSERT_TRUE(column);
    EXPECT_EQ(column->objectName(), "m_pVerticalLayout_1");
    // The bound must match the number of rows in the table. Rows 0 and 1 have layout index 0 and
    // 1, the separator takes 2, so row 2 is expected at 3 and row 5 at 6.
    for (int i = 0; i < 6; ++i) {
        SCOPED_TRACE(lines[i].name);
        auto* label = about.findChild<QLabel*>(lines[i].name);
        ASSERT_TRUE(label);
        EXPECT_EQ(label->text(), lines[i].text);
        EXPECT_TRUE(label->property("QLabelTextWhite").toBool());
        EXPECT_EQ(label->focusPolicy(), Qt::NoFocus);
        // one under the other, the separator after the legal line
        EXPECT_EQ(column->indexOf(label), i < 2 ? i : i + 1);
    }
    auto* separator = about.findChild<QLabel*>("pLabelLine");
    ASSERT_TRUE(separator);
    EXPECT_EQ(column->indexOf(separator), 2);
    EXPECT_EQ(separator->frameShape(), QFrame::HLine);
    EXPECT_EQ(separator->frameShadow(), QFrame::Plain);
    EXPECT_EQ(separator->lineWidth(), 2);
    // The property must not be set at all on the separator; one set to false would still be valid
    // and fail here.
    EXPECT_FALSE(separator->property("QLabelTextWhite").isValid());
    // A plain frame is drawn in the palette's WindowText colour, so these two values are the
    // colours of the line itself, in an active and in a disabled window.
    EXPECT_EQ(separator->palette().color(QPalette::Active, QPalette::WindowText), QColor(255, 255, 255));
    EXPECT_EQ(separator->palette().color(QPalette::Disabled, QPalette::WindowText), QColor(106, 104, 100));
    auto* ok = about.findChild<QPushButton*>("m_pPushButtonAccept");
    ASSERT_TRUE(ok);
    EXPECT_EQ(ok->text(), "OK");
    EXPECT_EQ(ok->size(), QSize(100, 25));
    EXPECT_EQ(ok->focusPolicy(), Qt::NoFocus);
    EXPECT_TRUE(ok->property("QPushButton").toBool());

    // This has to come before exec(), which doesn't return until the dialog is closed; the lambda
    // gets the open dialog and ends it by clicking OK. A failed ASSERT in it leaves the lambda,
    // not the test.
    windowtest::answerModal([&](QWidget* modal) {
        ASSERT_EQ(modal, &about);
        ASSERT_TRUE(QTest::qWaitForWindowExposed(&about));
        windowtest::saveScreenshot(&about, "AboutBox");
        QTest::mouseClick(ok, Qt::LeftButton);
    });
    EXPECT_EQ(about.exec(), int(QDialog::Accepted));
}

TEST_F(WaitAndAboutWindow, AboutBoxClosesByOkCloseButtonOrEscape)
{
    enum Way { Ok, Close, Escape };
    // The result tells OK from the other two ways: closing the window and pressing Escape both
    // count as a rejection.
    const struct {
        Way way;
        int result;
    } cases[] = {{Ok, QDialog::Accepted}, {Close, QDialog::Rejected}, {Escape, QDialog::Rejected}};
    for (const auto& c : cases) {
        SCOPED_TRACE(int(c.way));
        QWidget owner;
        auto about = std::make_unique<CGuiDialogAbout>(&owner, "unknown", "unknown", "unknown");
        // A version is shown as it was passed, even when it is a plain word and not a version
        // number.
        EXPECT_EQ(about->findChild<QLabel*>("pLabelVisuDefXmlFileVersion")->text(),
                  "Visualisation definition: unknown");
        windowtest::answerModal([&](QWidget* modal) {
            ASSERT_EQ(modal, about.get());
            ASSERT_TRUE(QTest::qWaitForWindowExposed(modal));
            // Tab never puts the focus on a label or the button
            QTest::keyClick(modal, Qt::Key_Tab);
            // With no focus widget this is null; the casts then give null as well and the check
            // passes.
            QWidget* focus = QApplication::focusWidget();
            EXPECT_FALSE(qobject_cast<QLabel*>(focus) || qobject_cast<QPushButton*>(focus));
            // The no-focus policy keeps the keyboard focus off the button but doesn't stop mouse
            // clicks, so OK still works here.
            if (c.way == Ok)
                QTest::mouseClick(about->findChild<QPushButton*>("m_pPushButtonAccept"), Qt::LeftButton);
            else if (c.way == Close)
                modal->close();
            else
                QTest::keyClick(modal, Qt::Key_Escape);
        });
        EXPECT_EQ(about->exec(), c.result);
        // Deletes the dialog while its owner still exists. A child deleted this way takes itself
        // off its parent's list, so the owner doesn't delete it a second time.
        about.reset();
    }
}

} // namespace
