// The soft-oscilloscope tab in the real window under a display, against
// ctrl_generator on the generator's test board (its module DSP a simulated
// CANopen slave with its logging): connected and logged on as a user does,
// control taken with its button, the recording's cycle time written by the
// test, the trigger disarmed and armed and a recording triggered by hand
// from the tab; the recording fetched and plotted with the channel names of
// the shipped definition, and its CSV exported with names and units; a
// late module that leaves no recording. A screenshot at each stage.
#include "BoardWindowFixture.h"
#include "MainWindowTestSupport.h"

#include "Pkg_Ui/Pkg_UiDataVisu/C_UiDataVisuHelper.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotter.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuSoftOsci/C_UiDataVisuSoftOsciControls_Abstr.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuSoftOsci/C_UiDataVisuSoftOsciTab.h"
#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "generator/CQR77LoggingCtrl.h"
#include "generator/CQR77SoftOsziRemote.h"
#include "Source_Com/PcConstants.h"
#include "testsupport/PlainCsvReader.h"
#include "testsupport/WindowTestSupport.h"

#include <QPushButton>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace mainwindowtest;

namespace {

constexpr int kOsciStepLimitMs = 30000;

class SoftOsciTabAgainstFirmware : public BoardWindowFixture
{
protected:
    void TearDown() override
    {
        C_UiDataVisuHelper::setSaveFileChooser(nullptr);
        BoardWindowFixture::TearDown();
    }
    void shot(const char* name)
    {
        QCoreApplication::processEvents();
        const QString made = windowtest::saveScreenshot(window.get(), name);
        if (!qEnvironmentVariableIsEmpty("KM_SCREENSHOT_DIR")) {
            EXPECT_FALSE(made.isEmpty()) << name;
        }
    }

    // Connected and logged on with the window's Connect, control taken with
    // its button, the recording's cycle time written, and the oscilloscope
    // page shown: tab 904 with the channels of tab 501 and its buttons.
    void openTheOscilloscope(ReportLog& reports, C_UiDataVisuSoftOsciTab** shown)
    {
        reports.answer = [](QWidget* modal) {
            auto* logon = qobject_cast<CGuiDialogUserRoleLogon*>(modal);
            if (!logon)
                return false;
            QMetaObject::invokeMethod(logon, "slotBtnOkClicked");
            return true;
        };
        makeWindow();
        window->slotSetStateGui(disconnectedState(kStateLayerTwoInit));
        ASSERT_TRUE(pcWaitFor([&] { return window->stateGui().getStateLayerTwo() == kStateLayerTwoDisconnected; }));
        ASSERT_TRUE(pcWaitFor([&] { return window->frameStartup() && window->frameStartup()->isVisible(); }));
        QPushButton* connectButton = window->frameStartup()->findChildren<QPushButton*>().value(0);
        ASSERT_NE(connectButton, nullptr);
        ASSERT_TRUE(pcWaitFor([&] { return connectButton->isEnabled(); }));
        QTest::mouseClick(connectButton, Qt::LeftButton);
        ASSERT_TRUE(pcWaitFor([&] { return window->stateGui().getStateLayerThree() == kStateLayerThreeOperate; },
                              kOsciStepLimitMs))
            << output();
        ASSERT_TRUE(board.systemReadyPrinted()) << output();

        QTest::mouseClick(window->controlButton(), Qt::LeftButton);
        ASSERT_TRUE(pcWaitFor([&] { return window->generatorStatus().isControlActive(); }, 10000));
        ASSERT_EQ(CAppManagement::s_pBackend->writeParameter(
                      CComParamVal(kParamLogCycleTimeRemote, 1, CComVariant(quint32(3), CComVariant::uint32), 0)),
                  TOOL_ERROR_COM_NONE);

        auto* tab = qobject_cast<C_UiDataVisuSoftOsciTab*>(window->tabMap().value(CGuiMainWindow::kTabSoftOsci));
        ASSERT_NE(tab, nullptr);
        ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskDataVisualization));
        // the trending tab comes first on the page
        window->taskInfo(CGuiMainTaskInfo::kTaskDataVisualization)->m_pTabWidget->setCurrentWidget(tab);
        ASSERT_TRUE(pcWaitFor([&] { return tab->isVisible(); }));
        EXPECT_TRUE(tab->getPollingTimer()->isActive());
        ASSERT_EQ(tab->getHelper()->getChannelDefinitions().size(), 4);
        QPushButton* toggle = tab->findChild<QPushButton*>(QStringLiteral("m_pBtnEnblTrigger"));
        QPushButton* manual = tab->findChild<QPushButton*>(QStringLiteral("m_pBtnTriggerManual"));
        ASSERT_TRUE(toggle && manual);
        EXPECT_TRUE(manual->isVisible()) << "the definition asks for the manual trigger";
        // The board starts armed: the tab shows it.
        ASSERT_TRUE(pcWaitFor([&] { return tab->getDeviceState() == C_UiDataVisuSoftOsciTab::kStateWaitForTrigger; },
                              kOsciStepLimitMs))
            << output();
        *shown = tab;
    }
};

TEST_F(SoftOsciTabAgainstFirmware, ArmTriggerFetchPlotAndExportFromTheTab)
{
    ReportLog reports;
    C_UiDataVisuSoftOsciTab* tab = nullptr;
    ASSERT_NO_FATAL_FAILURE(openTheOscilloscope(reports, &tab));
    QPushButton* toggle = tab->findChild<QPushButton*>(QStringLiteral("m_pBtnEnblTrigger"));
    QPushButton* manual = tab->findChild<QPushButton*>(QStringLiteral("m_pBtnTriggerManual"));

    // Armed as the board starts; disarm and arm again.
    ASSERT_TRUE(pcWaitFor([&] { return toggle->isChecked(); }));
    shot("softosci_firmware_armed");
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return tab->getDeviceState() == C_UiDataVisuSoftOsciTab::kStateWaitForStart; },
                          kOsciStepLimitMs))
        << output();
    ASSERT_TRUE(pcWaitFor([&] { return !toggle->isChecked(); }));
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return tab->getDeviceState() == C_UiDataVisuSoftOsciTab::kStateWaitForTrigger; },
                          kOsciStepLimitMs))
        << output();

    // Triggered by hand: fetched and plotted.
    QTest::mouseClick(manual, Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return tab->getShownDataLog() != nullptr; }, kOsciStepLimitMs)) << output();
    EXPECT_EQ(tab->getLastDataLogResult(), TOOL_ERROR_COM_NONE);
    const C_ComDataLog* log = tab->getShownDataLog();
    ASSERT_EQ(log->m_channels.size(), 4);
    EXPECT_GT(log->m_timeStamps.size(), 0);
    EXPECT_EQ(log->m_channels.at(0).m_paramDef.getId(), kParamLogFirstDspChannel);
    EXPECT_EQ(log->m_channels.at(0).m_paramDef.getDescription(), QStringLiteral("Forward power 1, module 1 (digits)"));
    EXPECT_EQ(tab->getPlotter()->getDataLog(), log);
    ASSERT_TRUE(pcWaitFor([&] { return tab->getControls()->getStateText() == QStringLiteral("Data loaded"); },
                          kOsciStepLimitMs));
    EXPECT_TRUE(QDir(appDataFolderPath()).entryList({QStringLiteral("SoftOszi*")}, QDir::Files).isEmpty());
    shot("softosci_firmware_recording_plotted");

    // Saved as CSV with the plotter's save button.
    const QString target = folder.filePath(QStringLiteral("recording.csv"));
    C_UiDataVisuHelper::setSaveFileChooser(
        [&](QWidget*, const QString&, const QString&, const QString&) { return target; });
    QTest::mouseClick(tab->findChild<QPushButton*>(QStringLiteral("m_pButtonSave")), Qt::LeftButton);
    const QList<QStringList> rows = plainCsvReadFile(target);
    ASSERT_GT(rows.size(), log->m_timeStamps.size());
    const QStringList heading = rows.at(rows.size() - log->m_timeStamps.size() - 1);
    EXPECT_EQ(heading.mid(2, 4), (QStringList{QStringLiteral("Forward power 1, module 1 (digits)"),
                                              QStringLiteral("Reflected power 1, module 1 (digits)"),
                                              QStringLiteral("Forward power 2, module 1 (digits)"),
                                              QStringLiteral("Reflected power 2, module 1 (digits)")}));
    EXPECT_EQ(rows.last().value(0), QString::number(log->m_timeStamps.size()));

    QTest::mouseClick(window->controlButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return !window->generatorStatus().isControlActive(); }, 10000));
}

// A module that answers late: its dataset fails, the controller still ends
// in "datasets ready" with nothing selected and an empty read file; the
// fetch fails, is shown once and then as "communication error", and no file
// is left in the data folder.
TEST_F(SoftOsciTabAgainstFirmware, ALateModuleGivesNoRecordingAndTheTabShowsTheFailure)
{
    ReportLog reports;
    C_UiDataVisuSoftOsciTab* tab = nullptr;
    ASSERT_NO_FATAL_FAILURE(openTheOscilloscope(reports, &tab));
    const int before = reports.messages.size();
    EXPECT_FALSE(board.slaves("delay 10 5000").empty()) << "the simulated module takes the delay";
    QMetaObject::invokeMethod(tab, "slotTriggerManualNow");
    ASSERT_TRUE(pcWaitFor([&] { return !comIsSuccess(tab->getLastDataLogResult()); }, 3 * kOsciStepLimitMs))
        << output();
    EXPECT_EQ(tab->getShownDataLog(), nullptr);
    ASSERT_TRUE(pcWaitFor([&] { return tab->getControls()->getStateText() == QStringLiteral("communication error"); }));
    EXPECT_EQ(reports.messages.size(), before + 1);
    EXPECT_TRUE(QDir(appDataFolderPath()).entryList({QStringLiteral("SoftOszi*")}, QDir::Files).isEmpty());
    shot("softosci_firmware_late_module");
    board.slaves("delay 10 0");
}

} // namespace
