// The tab page changer on an active window, wired to its tab widget in both
// directions as a task page wires it: the page field's input rule, previous
// and next with wrap-around, a typed page above the count, an empty tab
// widget, a negative index, the rules while the field has the focus, and
// what the accessibility layer reads of it.
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabWidget/C_UiTabPageChanger.h"
#include "testsupport/TestTextCatalog.h"

#include <QAccessible>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QSignalSpy>
#include <QTabBar>
#include <QTabWidget>
#include <QTest>
#include <QVBoxLayout>

#include <gtest/gtest.h>

#include <vector>

namespace {

class PageChangerWindow
{
public:
    explicit PageChangerWindow(int pages)
    {
        testTextsClear();
        testTextsSet("TOOL_TAB_LABEL_TAB", "Tab");
        testTextsSet("TOOL_TAB_LABEL_MAX", "of");
        window.resize(500, 300);
        auto* layout = new QVBoxLayout(&window);
        tabs = new QTabWidget(&window);
        tabs->setFocusPolicy(Qt::NoFocus);
        layout->addWidget(tabs);
        changer = new C_UiTabPageChanger(&window);
        changer->setGeometry(330, 6, 160, 30);
        for (int i = 0; i < pages; ++i)
            tabs->addTab(new QWidget, QStringLiteral("Page %1").arg(i + 1));
        QObject::connect(tabs, SIGNAL(currentChanged(int)), changer, SLOT(slotSetTabPageNumber(int)));
        QObject::connect(changer, SIGNAL(signalSetCurrentIndex(int)), tabs, SLOT(setCurrentIndex(int)));
        changer->setTabPageCount(pages);
        tabs->setCurrentIndex(0);
        changer->slotSetTabPageNumber(tabs->currentIndex());
        window.show();
        window.activateWindow();
        active = QTest::qWaitForWindowActive(&window);
        changer->raise();
    }
    ~PageChangerWindow() { testTextsClear(); }

    QLineEdit* field() const { return changer->findChild<QLineEdit*>("m_pLineEditActualValue"); }
    QPushButton* left() const { return changer->findChild<QPushButton*>("m_pPushButtonLeft"); }
    QPushButton* right() const { return changer->findChild<QPushButton*>("m_pPushButtonRight"); }
    QString count() const { return changer->findChild<QLabel*>("m_pLabelMaxValue")->text(); }
    void clickField() { QTest::mouseClick(field(), Qt::LeftButton); }
    void goTo(int index)
    {
        tabs->setCurrentIndex(index);
        QCoreApplication::processEvents();
    }

    QWidget window;
    QTabWidget* tabs = nullptr;
    C_UiTabPageChanger* changer = nullptr;
    bool active = false;
};

TEST(TabPageChanger, BuiltWithItsNamesPropertiesAndTexts)
{
    PageChangerWindow w(5);
    ASSERT_TRUE(w.active);
    EXPECT_EQ(w.changer->findChild<QLabel*>("m_pLabelActual")->text(), "Tab");
    EXPECT_EQ(w.changer->findChild<QLabel*>("m_pLabelMax")->text(), "of");
    EXPECT_EQ(w.count(), "5");
    EXPECT_EQ(w.field()->text(), "1");
    EXPECT_EQ(w.field()->focusPolicy(), Qt::ClickFocus);
    for (QPushButton* button : {w.left(), w.right()}) {
        EXPECT_TRUE(button->property("TabPageChanger").toBool());
        EXPECT_EQ(button->size(), QSize(25, 25));
        EXPECT_EQ(button->focusPolicy(), Qt::NoFocus);
    }
    for (QWidget* child : w.changer->findChildren<QWidget*>())
        EXPECT_FALSE(child->accessibleName().isEmpty()) << child->objectName().toStdString();
    // A language change does not reach the labels.
    testTextsSet("TOOL_TAB_LABEL_TAB", "Reiter");
    EXPECT_EQ(w.changer->findChild<QLabel*>("m_pLabelActual")->text(), "Tab");
}

struct ArrowCase {
    int pages;
    int start;
    bool next;
    int expected;
};

TEST(TabPageChanger, ArrowsStepAndWrapAround)
{
    const std::vector<ArrowCase> cases = {
        {5, 0, false, 4}, // previous on the first page: the last
        {5, 4, true, 0},  // next on the last page: the first
        {5, 2, true, 3},
        {5, 2, false, 1},
        {1, 0, true, 0},
        {1, 0, false, 0},
    };
    for (const ArrowCase& c : cases) {
        PageChangerWindow w(c.pages);
        ASSERT_TRUE(w.active);
        w.goTo(c.start);
        QTest::mouseClick(c.next ? w.right() : w.left(), Qt::LeftButton);
        EXPECT_EQ(w.tabs->currentIndex(), c.expected) << c.pages << " " << c.start << " " << c.next;
        EXPECT_EQ(w.changer->getTabPageNumber(), c.expected);
        EXPECT_EQ(w.field()->text(), QString::number(c.expected + 1));
    }
}

// Through the accessibility layer the changer reads as it shows ("Tab 2 of
// 5") after every way of turning the page, its labels read their texts and
// the count reports its number.
TEST(TabPageChanger, ReadsAsItShowsThroughTheAccessibilityLayer)
{
    PageChangerWindow w(5);
    ASSERT_TRUE(w.active);
    QAccessibleInterface* changer = QAccessible::queryAccessibleInterface(w.changer);
    ASSERT_NE(changer, nullptr);
    EXPECT_EQ(changer->text(QAccessible::Name), "Tab 1 of 5");
    QTest::mouseClick(w.right(), Qt::LeftButton);
    EXPECT_EQ(changer->text(QAccessible::Name), "Tab 2 of 5");
    w.goTo(4);
    EXPECT_EQ(changer->text(QAccessible::Name), "Tab 5 of 5");
    QTest::mouseClick(w.right(), Qt::LeftButton);
    EXPECT_EQ(changer->text(QAccessible::Name), "Tab 1 of 5");
    w.clickField();
    w.field()->selectAll();
    QTest::keyClicks(w.field(), "4");
    QTest::keyClick(w.field(), Qt::Key_Return);
    EXPECT_EQ(w.tabs->currentIndex(), 3);
    EXPECT_EQ(changer->text(QAccessible::Name), "Tab 4 of 5");

    QAccessibleInterface* count =
        QAccessible::queryAccessibleInterface(w.changer->findChild<QLabel*>("m_pLabelMaxValue"));
    ASSERT_NE(count, nullptr);
    EXPECT_EQ(count->text(QAccessible::Name), "Page count");
    EXPECT_EQ(count->text(QAccessible::Value), "5");
    for (const char* label : {"m_pLabelActual", "m_pLabelMax"}) {
        QLabel* shown = w.changer->findChild<QLabel*>(label);
        EXPECT_EQ(QAccessible::queryAccessibleInterface(shown)->text(QAccessible::Name), shown->text()) << label;
    }
}

// What the field accepts and where a confirmed page leads (one table of the
// good and the bad texts).
struct TypedCase {
    const char* keys;
    const char* shown;  // the field's text after typing
    int expectedIndex;  // after Return
};

TEST(TabPageChanger, TypedPagesFollowTheInputRule)
{
    const std::vector<TypedCase> cases = {
        {"3", "3", 2},
        {"9", "9", 4},    // above the count: the last page
        {"12", "12", 4},  // two digits
        {"123", "12", 4}, // no third digit
        {"0", "", 1},     // zero cannot be typed; an empty field changes nothing
        {"05", "5", 4},   // no leading zero
        {"a", "", 1},     // letters cannot be typed
        {"4b", "4", 3},
        {"-2", "2", 1},
    };
    for (const TypedCase& c : cases) {
        PageChangerWindow w(5);
        ASSERT_TRUE(w.active);
        w.goTo(1);
        w.clickField();
        ASSERT_TRUE(w.field()->hasFocus());
        w.field()->selectAll();
        QTest::keyClick(w.field(), Qt::Key_Backspace);
        QTest::keyClicks(w.field(), QLatin1String(c.keys));
        EXPECT_EQ(w.field()->text(), QLatin1String(c.shown)) << c.keys;
        QTest::keyClick(w.field(), Qt::Key_Return);
        EXPECT_EQ(w.tabs->currentIndex(), c.expectedIndex) << c.keys;
        if (*c.shown) {
            EXPECT_FALSE(w.field()->hasFocus()) << c.keys;
            EXPECT_EQ(w.field()->text(), QString::number(c.expectedIndex + 1)) << c.keys;
        }
    }
}

TEST(TabPageChanger, MoreThanNinetyNinePagesOnlyByArrowsOrTabBar)
{
    PageChangerWindow w(120);
    ASSERT_TRUE(w.active);
    w.goTo(98);
    EXPECT_EQ(w.field()->text(), "99");
    QTest::mouseClick(w.right(), Qt::LeftButton);
    EXPECT_EQ(w.tabs->currentIndex(), 99);
    EXPECT_EQ(w.field()->text(), "100");
    w.goTo(110);
    EXPECT_EQ(w.field()->text(), "111");
}

TEST(TabPageChanger, WhileTheFieldHasFocusTheTabWidgetReturnsToItsPage)
{
    PageChangerWindow w(5);
    ASSERT_TRUE(w.active);
    w.goTo(1);
    w.clickField();
    ASSERT_TRUE(w.field()->hasFocus());
    QTabBar* bar = w.tabs->tabBar();
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(3).center());
    EXPECT_EQ(w.tabs->currentIndex(), 1);
    EXPECT_EQ(w.changer->getTabPageNumber(), 1);
    EXPECT_TRUE(w.field()->hasFocus()); // the tab bar takes no focus
    // A program's page change is undone too until the edit ends.
    w.goTo(4);
    EXPECT_EQ(w.tabs->currentIndex(), 1);

    // An arrow ends the edit: the typed page first, the step from there.
    w.field()->selectAll();
    QTest::keyClicks(w.field(), "3");
    QTest::mouseClick(w.right(), Qt::LeftButton);
    EXPECT_FALSE(w.field()->hasFocus());
    EXPECT_EQ(w.tabs->currentIndex(), 3);
    EXPECT_EQ(w.field()->text(), "4");

    // Without the focus a tab-bar click only updates the field.
    QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(0).center());
    EXPECT_EQ(w.tabs->currentIndex(), 0);
    EXPECT_EQ(w.field()->text(), "1");
}

TEST(TabPageChanger, EmptyTabWidgetAndNegativeIndex)
{
    PageChangerWindow w(0);
    ASSERT_TRUE(w.active);
    EXPECT_EQ(w.field()->text(), "");
    EXPECT_EQ(w.count(), "0");
    QSignalSpy asked(w.changer, SIGNAL(signalSetCurrentIndex(int)));

    // previous: shows and emits nothing, the index becomes -1
    QTest::mouseClick(w.left(), Qt::LeftButton);
    EXPECT_EQ(asked.count(), 0);
    EXPECT_EQ(w.changer->getTabPageNumber(), -1);
    EXPECT_EQ(w.field()->text(), "");
    // next: shows 1 and asks for page 0
    QTest::mouseClick(w.right(), Qt::LeftButton);
    ASSERT_EQ(asked.count(), 1);
    EXPECT_EQ(asked.at(0).at(0).toInt(), 0);
    EXPECT_EQ(w.field()->text(), "1");
    // a typed page with no pages: index -1, nothing asked
    w.clickField();
    w.field()->selectAll();
    QTest::keyClicks(w.field(), "2");
    QTest::keyClick(w.field(), Qt::Key_Return);
    EXPECT_EQ(w.changer->getTabPageNumber(), -1);
    EXPECT_EQ(asked.count(), 1);

    // -1 on a filled widget: field kept, nothing emitted, next gives the first page
    PageChangerWindow filled(4);
    ASSERT_TRUE(filled.active);
    filled.goTo(2);
    QSignalSpy filledAsked(filled.changer, SIGNAL(signalSetCurrentIndex(int)));
    filled.changer->slotSetTabPageNumber(-1);
    EXPECT_EQ(filledAsked.count(), 0);
    EXPECT_EQ(filled.field()->text(), "3");
    QTest::mouseClick(filled.right(), Qt::LeftButton);
    EXPECT_EQ(filled.tabs->currentIndex(), 0);
}

TEST(TabPageChanger, CountChangesNeitherCheckNorMoveTheIndex)
{
    PageChangerWindow w(5);
    ASSERT_TRUE(w.active);
    w.goTo(4);
    w.changer->setTabPageCount(2);
    EXPECT_EQ(w.count(), "2");
    EXPECT_EQ(w.changer->getTabPageNumber(), 4);
    EXPECT_EQ(w.changer->getTabPageCount(), 2);
    // the next step finds the index past the count: the first page
    QTest::mouseClick(w.right(), Qt::LeftButton);
    EXPECT_EQ(w.tabs->currentIndex(), 0);
}

} // namespace
