// The GUI kit as a real window (under xvfb-run): a sample main window with
// the top bar and logo, the task panel, the status area and the start
// frame, under the application style sheet with the font aliases. Clicks go
// through the X server; screenshots of the disconnected and the connected
// look.
#include "Source_Gui/CGuiApplicationStatus.h"
#include "Source_Gui/CGuiButtonPanel.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/CGuiLabel.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/GuiResources.h"

#include "testsupport/TestTextCatalog.h"
#include "testsupport/WindowTestSupport.h"

#include <QFile>
#include <QFontInfo>
#include <QFrame>
#include <QHBoxLayout>
#include <QMainWindow>
#include <QPushButton>
#include <QSignalSpy>
#include <QToolButton>
#include <QVBoxLayout>
#include <QtTest/QTest>

#include <gtest/gtest.h>

namespace {

// Lays the kit's widgets out as direct children of the window, at fixed places. The window is held
// by value and deletes its children, so the raw pointers are valid as long as the SampleWindow
// lives and must not be deleted by hand.
struct SampleWindow {
    QMainWindow window;
    QFrame* top = nullptr;
    CGuiLabel* logo = nullptr;
    QFrame* left = nullptr;
    CGuiButtonPanel* panel = nullptr;
    CGuiApplicationStatus* status = nullptr;
    CGuiFrameStartup* startup = nullptr;

    SampleWindow()
    {
        window.setObjectName("mainWindow");
        // The places below add up to this size with margins of 6: across, 6 + 150 + 6 + 770 + 6 =
        // 938; down, 6 + 60 + 6 + 622 + 6 = 700. Changing one part means moving the others.
        window.setFixedSize(938, 700);
        top = new QFrame(&window);
        top->setObjectName("m_pFrameTop");
        top->setGeometry(6, 6, 926, 60);
        auto* topLayout = new QHBoxLayout(top);
        topLayout->setContentsMargins(6, 2, 6, 2);
        // The stretch comes before the logo and takes the free width, which pushes the logo to the
        // right edge.
        topLayout->addStretch(1);
        logo = new CGuiLabel(top);
        logo->setObjectName("m_pLabelOrvantaLogo");
        logo->setProperty("BkgndRole", "orvantaLogo");
        logo->setFixedSize(56, 54);
        logo->setScaledContents(true);
        logo->setPixmap(QPixmap(GUI_PIXMAP_FOLDER + "Orvanta_Logo.png"));
        topLayout->addWidget(logo);

        left = new QFrame(&window);
        left->setObjectName("m_pFrameLeft");
        left->setFrameShape(QFrame::StyledPanel);
        left->setGeometry(6, 72, 150, 622);
        panel = new CGuiButtonPanel(left);
        panel->setObjectName("m_pGuiButtonPanel");
        panel->createToolButtons(5);
        panel->setToolButtonEnabled(4, false);
        status = new CGuiApplicationStatus(left);
        auto* leftLayout = new QVBoxLayout(left);
        leftLayout->setContentsMargins(6, 6, 6, 6);
        leftLayout->addWidget(panel);
        // Takes the spare height between the two widgets, so the panel stays at the top and the
        // status area at the bottom.
        leftLayout->addStretch(20);
        leftLayout->addWidget(status);

        startup = new CGuiFrameStartup(&window);
        startup->setObjectName("m_pFrameStartup");
        startup->setGeometry(162, 72, 770, 622);
        startup->raise();
    }
};

class GuiKitWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        const struct {
            const char* key;
            const char* text;
        } texts[] = {
            {"TOOL_EMPTY_STRING", " "},
            {"TOOL_TASK_OPERATE", "Operate"},
            {"TOOL_TASK_CONFIGURATION", "Configuration"},
            {"TOOL_TASK_DIAGNOSIS", "Diagnosis"},
            {"TOOL_TASK_DATA_LOGGING", "Data logging"},
            {"TOOL_TASK_SOFTWARE_UPDATE", "Software update"},
            {"TOOL_LABEL_CONNECT", "Connect"},
            {"TOOL_CONNECTION_SETTINGS", "Connection settings"},
            {"TOOL_LABEL_DEMO_MODE", "Demo mode"},
            {"TOOL_LABEL_SELECT_LANGUAGE", "Select language"},
            {"TOOL_UR_CURR_USER", "User:"},
            {"TOOL_UR_SERVICE", "Service"},
        };
        for (const auto& t : texts)
            testTextsSet(t.key, t.text);
        // The colour and font checks depend on this look, so a failure to load it ends the test
        // here.
        ASSERT_TRUE(windowtest::useShippedLook());
    }
    void TearDown() override
    {
        // The sheet belongs to the application object, which outlives the test; left in place it
        // would style the windows of later tests.
        qApp->setStyleSheet(QString());
        testTextsClear();
        CGuiTextHandler::deleteInstance();
    }

    // As a member it is built before SetUp() and destroyed after TearDown(), so it covers both of
    // them and the test body.
    windowtest::QtWarningGuard guard;
};

CAppStateDescriptor state(int one, int two)
{
    CAppStateDescriptor s;
    s.setStateLayerOne(one);
    s.setStateLayerTwo(two);
    return s;
}

TEST_F(GuiKitWindow, TheFontFamiliesResolveToTheLiberationFonts)
{
    // QFontInfo tells which font was really found, while QFont would repeat the family asked for;
    // that is what shows the alias at work.
    EXPECT_EQ(QFontInfo(QFont("Arial", 11, QFont::Bold)).family(), "Liberation Sans");
    EXPECT_EQ(QFontInfo(QFont("Courier", 20, QFont::Bold, true)).family(), "Liberation Mono");
}

TEST_F(GuiKitWindow, SampleWindowDisconnectedThenConnected)
{
    SampleWindow sample;
    // Left as constructed, in contrast to the second status below, where the control is set
    // active.
    CComGeneratorStatus noControl;
    sample.status->updateStatus(state(1, 103), noControl);
    // One bit for each of the start frame's four buttons, all set; the click further down has to
    // clear them.
    QBitArray all(4, true);
    sample.startup->setButtonStates(all);
    sample.window.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&sample.window));

    // the start frame's look comes from the sheet
    const QImage frame = sample.startup->grab().toImage();
    // The frame is rendered on its own by grab(), so the point counts from the frame's corner and
    // not from the window's.
    EXPECT_EQ(frame.pixelColor(3, 3), QColor(52, 82, 185));
    const QString first = windowtest::saveScreenshot(&sample.window, "GuiKitSampleWindow");
    // The file is required just when a screenshot folder is named in the environment; other runs
    // skip the check.
    if (!qEnvironmentVariableIsEmpty("KM_SCREENSHOT_DIR")) {
        EXPECT_TRUE(QFile::exists(first)) << first.toStdString();
    }

    // a click on the connect button, through the window system
    QSignalSpy requests(sample.startup, &CGuiFrameStartup::signalRequestStateChange);
    auto* connect = sample.startup->findChild<QPushButton*>("m_pButtonConnect");
    QTest::mouseClick(connect, Qt::LeftButton);
    // An ASSERT because the next line reads the first entry, which must exist.
    ASSERT_EQ(requests.size(), 1);
    EXPECT_EQ(requests.at(0).at(0).toInt(), 109);
    // Nothing here called setButtonStates() since the click: the frame itself clears the four
    // states when it sends its request.
    EXPECT_EQ(sample.startup->getButtonStates(), QBitArray(4, false));

    // connected to a device, with the control, as service
    sample.startup->hide();
    CComGeneratorStatus control;
    control.setControlActive(true);
    sample.status->setStatusText("KM09 generator");
    sample.status->setUserRole(e_ur_Service);
    sample.status->updateStatus(state(2, 202), control);
    // Made after the status changes and right before the click, so the count covers the click
    // alone.
    QSignalSpy tasks(sample.panel, &CGuiButtonPanel::signalRequestStateChange);
    QTest::mouseClick(sample.panel->findChild<QToolButton*>("toolButton_2"), Qt::LeftButton);
    ASSERT_EQ(tasks.size(), 1);
    EXPECT_EQ(tasks.at(0).at(0).toInt(), 330);
    QSignalSpy logoClicks(sample.logo, &CGuiLabel::clicked);
    QTest::mouseClick(sample.logo, Qt::LeftButton);
    EXPECT_EQ(logoClicks.size(), 1);
    // Lets pending repaints run, so the screenshot shows the new role, text and state.
    QApplication::processEvents();
    const QString second = windowtest::saveScreenshot(&sample.window, "GuiKitSampleWindowConnected");
    if (!qEnvironmentVariableIsEmpty("KM_SCREENSHOT_DIR")) {
        EXPECT_TRUE(QFile::exists(second)) << second.toStdString();
    }
    // In this row the second index picks the part: 0 is the caption and 2 the value, here the role
    // set above.
    EXPECT_EQ(sample.status->label(2, 2)->text(), "Service");
    EXPECT_EQ(sample.status->label(2, 0)->text(), "User:");
}

} // namespace
