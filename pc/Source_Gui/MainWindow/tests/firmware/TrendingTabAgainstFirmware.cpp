// The trending tab in the real window under a display, against the running
// ctrl_generator: connected and logged on as a user does, the data
// visualisation page opened, auto-save every 2 s switched on with its check
// box, a time limit of 10 s typed, and the two channels of the shipped
// definition's tab 500 recorded until the limit stops the recording. The
// auto-save file holds the channels with their units and every recorded
// row. A screenshot of the recorded plot.
#include "FirmwareWindowFixture.h"
#include "MainWindowTestSupport.h"
#include "TrendingWindowSupport.h"

#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuTrending/C_UiDataVisuTrendingTab.h"
#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "testsupport/WindowTestSupport.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace mainwindowtest;

namespace {

class TrendingTabAgainstFirmware : public FirmwareWindowFixture
{
};

TEST_F(TrendingTabAgainstFirmware, TwoChannelsRecordedForTenSecondsWithAutoSaveEveryTwoSeconds)
{
    ReportLog reports;
    reports.answer = [](QWidget* modal) {
        auto* logon = qobject_cast<CGuiDialogUserRoleLogon*>(modal);
        if (!logon)
            return false;
        QMetaObject::invokeMethod(logon, "slotBtnOkClicked");
        return true;
    };
    writeEthernetInterface();
    makeWindow();
    window->slotSetStateGui(disconnectedState(kStateLayerTwoInit));
    ASSERT_TRUE(pcWaitFor([&] { return window->frameStartup() && window->frameStartup()->isVisible(); }));
    QPushButton* connectButton = window->frameStartup()->findChildren<QPushButton*>().value(0);
    ASSERT_NE(connectButton, nullptr);
    ASSERT_TRUE(pcWaitFor([&] { return connectButton->isEnabled(); }));
    QTest::mouseClick(connectButton, Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->stateGui().getStateLayerThree() == kStateLayerThreeOperate; }, 30000))
        << generator->text();

    auto* tab = qobject_cast<C_UiDataVisuTrendingTab*>(window->tabMap().value(CGuiMainWindow::kTabTrending));
    ASSERT_NE(tab, nullptr);
    ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskDataVisualization));
    auto* tabs = qobject_cast<QTabWidget*>(tab->parentWidget() ? tab->parentWidget()->parentWidget() : nullptr);
    if (tabs)
        tabs->setCurrentWidget(tab);
    ASSERT_TRUE(pcWaitFor([&] { return tab->isVisible(); }));

    QString file;
    ASSERT_NO_FATAL_FAILURE(trendingRecordTenSecondsWithAutoSave(tab, &file)) << generator->text();
    QCoreApplication::processEvents();
    windowtest::saveScreenshot(window.get(), "trending_firmware_recorded");

    trendingExpectFileOfTheRecording(tab, file);
    EXPECT_TRUE(reports.messages.isEmpty()) << reports.messages.value(0).getText().toStdString();
}

} // namespace
