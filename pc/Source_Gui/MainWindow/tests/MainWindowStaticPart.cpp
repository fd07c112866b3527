// The main window's construction and static part: the window before and
// after the first step, the task pages in the stack, the static tabs with
// their identifiers, the start frame; the reactions to a missing or
// non-authentic definition and a missing style sheet; the destructor leaves
// no static tab behind.
#include "MainWindowTestSupport.h"
#include "Source_Gui/CGuiButtonPanel.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "Pkg_SoftwareUpdate/CGuiFrameSoftwareUpdate.h"
#include "Pkg_Ui/Pkg_UiTab/C_UiTab.h"

#include <QBitArray>
#include <QFile>
#include <QFrame>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QToolButton>

#include <gtest/gtest.h>

#include <memory>

using namespace mainwindowtest;

namespace {

// Each test builds its window as a local variable, so the window is gone before the management and
// the report log, which live in the fixture. SetUp has to bring the data folder first, because the
// window reads the definition from the current folder on its way to the start frame.
class MainWindowStaticPartTest : public ::testing::Test
{
protected:
    void SetUp() override { ASSERT_TRUE(copyData()); }
    ReportLog reports;
    FakeWindowManagement management;
};

// Relative on purpose: it resolves against the current folder that copyData() fills, and the
// missing-file test joins it to that folder to get the path it expects in the report.
const char* const kStaticPartDefinition = "VisualizationDefinition/VisualizationDefinition.xml";

// Replaces the shipped definition for one test and puts it back afterwards.
class StaticPartDefinitionSwap
{
public:
    // A null `content` leaves the file missing, anything else takes its place. Create the swap
    // before the window: the definition is then already changed when it is read, and the window is
    // destroyed before the file is put back.
    explicit StaticPartDefinitionSwap(const QByteArray* content)
    {
        QFile file(kStaticPartDefinition);
        if (file.open(QIODevice::ReadOnly))
            m_original = file.readAll();
        // Closed before the removal, since Windows refuses to remove a file that is still open.
        file.close();
        QFile::remove(kStaticPartDefinition);
        if (content) {
            QFile out(kStaticPartDefinition);
            if (out.open(QIODevice::WriteOnly))
                out.write(*content);
        }
    }
    // Runs also when an ASSERT leaves the test early. copyData() takes the presence of this very
    // file as the sign that the folder was copied, so later tests depend on it being back.
    ~StaticPartDefinitionSwap()
    {
        QFile::remove(kStaticPartDefinition);
        QFile out(kStaticPartDefinition);
        if (out.open(QIODevice::WriteOnly))
            out.write(m_original);
    }
    QByteArray original() const { return m_original; }

private:
    QByteArray m_original;
};

TEST_F(MainWindowStaticPartTest, BeforeTheFirstStepOnlyTheFrameExists)
{
    CGuiMainWindow window(&management);
    EXPECT_EQ(window.size(), QSize(938, 700));
    EXPECT_EQ(window.minimumSize(), window.maximumSize());
    EXPECT_EQ(window.windowTitle(), CGuiTextHandler::getInstance()->getText("TOOL_WINDOW_TITLE_STARTING"));
    // The frames and the stack come only with the first announced state, so looking for them by
    // name or type finds nothing yet.
    EXPECT_EQ(window.findChild<QFrame*>("m_pFrameTop"), nullptr);
    EXPECT_EQ(window.findChild<QStackedWidget*>(), nullptr);
    // The list already has its places but at least one is still null: an empty list would not
    // contain nullptr.
    EXPECT_TRUE(window.staticTabs().contains(nullptr));
    EXPECT_TRUE(reports.messages.isEmpty());
}

TEST_F(MainWindowStaticPartTest, StartFrameShowsOverTheHiddenTaskStack)
{
    CGuiMainWindow window(&management);
    ASSERT_TRUE(reachStartFrame(window, management));
    EXPECT_TRUE(reports.messages.isEmpty()) << reports.messages.value(0).getText().toStdString();

    CGuiFrameStartup* start = window.frameStartup();
    ASSERT_NE(start, nullptr);
    // The rectangle follows from a 6 pixel gap: x = 6 + 150 + 6 = 162 beside the left frame, y = 6
    // + 60 + 6 = 72 below the top frame. The right edge is 162 + 770 = 932 and the bottom 72 + 622
    // = 694, which leaves 6 pixels of the 938 x 700 window.
    EXPECT_EQ(start->geometry(), QRect(162, 72, 770, 622));
    // isHidden() and not isVisible(): the window itself is never shown here, so no child would
    // count as visible.
    EXPECT_FALSE(start->isHidden());
    QStackedWidget* stack = window.stackedWidget();
    ASSERT_NE(stack, nullptr);
    EXPECT_EQ(stack->geometry(), QRect(162, 72, 770, 622));
    EXPECT_TRUE(stack->isHidden());
    EXPECT_EQ(window.findChild<QFrame*>("m_pFrameTop")->geometry(), QRect(6, 6, 926, 60));
    EXPECT_EQ(window.findChild<QFrame*>("m_pFrameLeft")->geometry(), QRect(6, 72, 150, 622));

    auto* panel = window.findChild<CGuiButtonPanel*>("m_pGuiButtonPanel");
    ASSERT_NE(panel, nullptr);
    EXPECT_FALSE(panel->isEnabled());
    // A child of a disabled widget reports itself disabled. Only with the panel on does the
    // button's own state show.
    panel->setEnabled(true);
    auto* updateButton = panel->findChild<QToolButton*>("toolButton_4");
    ASSERT_NE(updateButton, nullptr);
    EXPECT_FALSE(updateButton->isEnabled()) << "the software update stays off with the panel on";
    EXPECT_FALSE(window.findChild<QToolButton*>("m_pPushButtonDisconnect")->isEnabled());
    EXPECT_FALSE(window.controlButton()->isEnabled());
    // A property that was never set gives an invalid variant, which toBool() turns into false.
    EXPECT_TRUE(window.findChild<QToolButton*>("m_pPushButtonDisconnect")->property("LeftMenu").toBool());
    EXPECT_EQ(window.windowTitle(), CGuiTextHandler::getInstance()->getText("TOOL_WINDOW_TITLE_DISCONNECTED"));

    // Five pages in task order; page 4 is the software-update frame; the
    // four tab widgets report their current tab to the window.
    ASSERT_EQ(stack->count(), 5);
    int tabWidgets = 0;
    for (int task = 0; task < 5; ++task) {
        CGuiMainTaskInfo* page = window.taskInfo(task);
        ASSERT_NE(page, nullptr);
        EXPECT_EQ(stack->widget(task), page->m_pTaskFrame.data());
        if (page->m_pTabWidget) {
            ++tabWidgets;
            // disconnect() returns true only if the connection existed, so it serves as the check,
            // and removes the connection in doing so.
            EXPECT_TRUE(QObject::disconnect(page->m_pTabWidget, SIGNAL(currentChanged(int)), &window,
                                            SLOT(slotActiveTabChanged(int))));
        }
    }
    EXPECT_EQ(tabWidgets, 4);
    EXPECT_NE(qobject_cast<CGuiFrameSoftwareUpdate*>(stack->widget(4)), nullptr);

    // The definition was read and the settings went to the management.
    EXPECT_NE(window.visuDef(), nullptr);
    EXPECT_GE(management.settingsReceived, 1);
}

TEST_F(MainWindowStaticPartTest, StaticTabsCarryTheirIdsAndWaitWithoutParent)
{
    CGuiMainWindow window(&management);
    ASSERT_TRUE(reachStartFrame(window, management));
    const QList<C_UiTab*> tabs = window.staticTabs();
    // The order matters as well as the values: the wiring tests fetch these tabs by index, for
    // instance 911 at index 3 and 908 at index 9.
    const int ids[] = {900, 901, 902, 911, 912, 913, 914, 903, 904, 908};
    // Must stop the test on a mismatch, as the loop below uses the same index for both lists.
    ASSERT_EQ(tabs.size(), int(std::size(ids)));
    for (int i = 0; i < tabs.size(); ++i) {
        ASSERT_NE(tabs[i], nullptr) << i;
        // A tab without a parent is deleted by nobody but its owner, which is why the window's
        // destructor has to see to it.
        EXPECT_EQ(tabs[i]->getTabId(), ids[i]);
        // Only the soft oscilloscope is a (hidden) child of the window.
        EXPECT_EQ(tabs[i]->parent(), ids[i] == 904 ? static_cast<QObject*>(&window) : nullptr) << ids[i];
    }
}

TEST_F(MainWindowStaticPartTest, DestructorDeletesEveryStaticTabNeverPlaced)
{
    auto window = std::make_unique<CGuiMainWindow>(&management);
    ASSERT_TRUE(reachStartFrame(*window, management));
    // A QPointer turns null when its object is deleted, so the tabs can still be asked about after
    // the window is gone.
    QList<QPointer<C_UiTab>> tabs;
    for (C_UiTab* tab : window->staticTabs())
        tabs.append(tab);
    // One tab placed in a task page goes with the page.
    QPointer<C_UiTab> placed = tabs[2];
    // addTab() hands the tab over to the tab widget. It then dies with the page, and the window
    // must not delete it a second time.
    window->taskInfo(2)->m_pTabWidget->addTab(placed, "placed");
    window.reset();
    for (const QPointer<C_UiTab>& tab : tabs)
        EXPECT_TRUE(tab.isNull());
}

TEST_F(MainWindowStaticPartTest, MissingDefinitionIsReportedWithItsPathAndNoDeviceCanBeChosen)
{
    StaticPartDefinitionSwap swap(nullptr);
    CGuiMainWindow window(&management);
    ASSERT_TRUE(reachStartFrame(window, management));
    EXPECT_EQ(window.visuDef(), nullptr);
    // The reader's code: the file could not be opened.
    const int code = TOOL_ERROR_FILE_NONE + QFileDevice::OpenError;
    // The code is a base plus Qt's file error: QFileDevice::OpenError is 5, so the report carries
    // TOOL_ERROR_FILE_NONE + 5.
    EXPECT_EQ(reports.count(code), 1);
    // No second report may follow from the definition being absent later on.
    EXPECT_EQ(reports.messages.size(), 1);
    EXPECT_TRUE(reports.detailsOf(code).contains(QDir::currentPath() + "/" + kStaticPartDefinition))
        << reports.detailsOf(code).toStdString();
    const QBitArray buttons = window.frameStartup()->getButtonStates();
    EXPECT_FALSE(buttons.testBit(CGuiFrameStartup::kButtonConnect));
    EXPECT_FALSE(buttons.testBit(CGuiFrameStartup::kButtonDemoMode));
    EXPECT_TRUE(buttons.testBit(CGuiFrameStartup::kButtonLanguage));
}

TEST_F(MainWindowStaticPartTest, NonAuthenticDefinitionIsNotUsedAndItsMessageClosesTheWindow)
{
    QByteArray changed;
    {
        QFile file(kStaticPartDefinition);
        ASSERT_TRUE(file.open(QIODevice::ReadOnly));
        changed = file.readAll();
    }
    // One label changed after the checksum was written.
    const int at = changed.indexOf("<Tab ");
    ASSERT_GT(at, 0);
    // "<Tab " is five characters long, so the attribute lands right after the blank, in front of
    // the tab's first own attribute.
    changed.insert(at + 5, "Description=\"changed\" ");
    StaticPartDefinitionSwap swap(&changed);
    CGuiMainWindow window(&management);
    // Shown, unlike in the other tests here, because the closing can only be seen on a visible
    // window. The report log closes the message box.
    window.show();
    ASSERT_TRUE(window.isVisible());
    ASSERT_TRUE(reachStartFrame(window, management));
    EXPECT_EQ(reports.count(TOOL_ERROR_XML_VISUDEF_NOT_AUTHENTIC), 1);
    EXPECT_EQ(window.visuDef(), nullptr) << "the definition that failed its check is not kept";
    EXPECT_FALSE(window.frameStartup()->getButtonStates().testBit(CGuiFrameStartup::kButtonConnect));
    EXPECT_FALSE(window.isVisible()) << "closing the message closed the window";
}

TEST_F(MainWindowStaticPartTest, StyleSheetThatIsMissingEmptyOrUnreadableIsRefused)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    const QString empty = folder.filePath("empty.qss");
    const QString locked = folder.filePath("locked.qss");
    {
        QFile a(empty);
        ASSERT_TRUE(a.open(QIODevice::WriteOnly));
        QFile b(locked);
        ASSERT_TRUE(b.open(QIODevice::WriteOnly));
        b.write("QWidget {}");
    }
    // Set after the block above has closed both files, so the content is written before the rights
    // are taken away.
    QFile::setPermissions(locked, QFileDevice::Permissions());
    const bool lockedUnreadable = !QFile(locked).open(QIODevice::ReadOnly); // root reads anything
    // A missing and an empty file both give the bare base code; only the file that exists but
    // cannot be opened adds Qt's error to it.
    const struct {
        QString path;
        int code;
        bool applies;
    } cases[] = {
        {folder.filePath("missing.qss"), TOOL_ERROR_FILE_NONE, true},
        {empty, TOOL_ERROR_FILE_NONE, true},
        {locked, TOOL_ERROR_FILE_NONE + QFileDevice::OpenError, lockedUnreadable},
    };
    CGuiMainWindow window(&management);
    for (const auto& c : cases) {
        if (!c.applies)
            continue;
        try {
            window.loadStyleSheet(c.path);
            // Reached only if loadStyleSheet() returned without throwing.
            ADD_FAILURE() << "accepted " << c.path.toStdString();
        } catch (const CException& exception) {
            EXPECT_EQ(exception.getErrorCode(), c.code) << c.path.toStdString();
        }
    }
}

} // namespace
