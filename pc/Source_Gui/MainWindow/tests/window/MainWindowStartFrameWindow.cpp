// The main window as a real window under a display: the start frame after
// the first steps with the shipped data, with a screenshot.
#include "MainWindowTestSupport.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/GuiResources.h"
#include "testsupport/WindowTestSupport.h"

#include <QBitArray>
#include <QStackedWidget>

#include <gtest/gtest.h>

using namespace mainwindowtest;

namespace {

TEST(MainWindowStartFrameWindow, StartFrameShowsWithTheShippedData)
{
    windowtest::QtWarningGuard warnings;
    ASSERT_TRUE(copyData());
    ReportLog reports;
    FakeWindowManagement management;
    CGuiMainWindow window(&management);
    window.show();
    ASSERT_TRUE(reachStartFrame(window, management));
    ASSERT_TRUE(pcWaitFor([&] { return window.isVisible() && window.frameStartup()->isVisible(); }));
    EXPECT_TRUE(reports.messages.isEmpty());
    EXPECT_FALSE(window.stackedWidget()->isVisible());
    // Connect waits for a chosen interface; the others are offered.
    const QBitArray buttons = window.frameStartup()->getButtonStates();
    EXPECT_FALSE(buttons.testBit(CGuiFrameStartup::kButtonConnect));
    EXPECT_TRUE(buttons.testBit(CGuiFrameStartup::kButtonConnection));
    EXPECT_TRUE(buttons.testBit(CGuiFrameStartup::kButtonDemoMode));
    EXPECT_TRUE(buttons.testBit(CGuiFrameStartup::kButtonLanguage));
    QCoreApplication::processEvents();
    const QString shot = windowtest::saveScreenshot(&window, "main_window_start_frame");
    if (!qEnvironmentVariableIsEmpty("KM_SCREENSHOT_DIR")) {
        EXPECT_FALSE(shot.isEmpty());
    }
}

} // namespace
