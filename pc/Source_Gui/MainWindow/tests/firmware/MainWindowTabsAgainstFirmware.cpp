// The main window as a real window under a display, on the road a user
// takes against the running ctrl_generator on a temporary board (free
// service port): the start frame with the connection of "state.ini", Connect,
// the log-on as operator, the tabs of the device's type and level built from
// the shipped definition showing the polled values, the pending messages and
// the event log, control taken with the button (control and power buttons
// follow the device's status), a value typed into a numeric field reaching
// the device and coming back with the next poll, control released, and the
// disconnect back to the start frame. A screenshot at each stage.
#include "FirmwareWindowFixture.h"
#include "MainWindowTestSupport.h"

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabDynamic/C_UiTabDynamic.h"
#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Source_Gui/CGuiButtonPanel.h"
#include "Source_Gui/CGuiVuvudButtons.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleInputField_Gui.h"
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppSettingsKeys.h"
#include "Source_App/CAppStorageParameter.h"
#include "Source_Com/CComAsipMaster.h"
#include "Source_Com/ComParameterIndices.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/WindowTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QToolButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>

#include <map>
#include <memory>

using namespace mainwindowtest;

namespace {

// The set point of tab 0 that the test writes (an input field of the
// shipped definition).
constexpr int kFwTabsSetPoint = 5100;

class MainWindowTabsAgainstFirmware : public FirmwareWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FirmwareWindowFixture::SetUp());
        // the window reads its interface from "state.ini" and hands it on
        ASSERT_NO_FATAL_FAILURE(writeEthernetInterface());
    }
};

void fwRoadShot(CGuiMainWindow* window, const char* name)
{
    QCoreApplication::processEvents();
    const QString shot = windowtest::saveScreenshot(window, name);
    if (!qEnvironmentVariableIsEmpty("KM_SCREENSHOT_DIR")) {
        EXPECT_FALSE(shot.isEmpty()) << name;
    }
}

TEST_F(MainWindowTabsAgainstFirmware, ConnectLogOnPagesPolledAndWrittenValuesAndDisconnectAsAUserDoes)
{
    ReportLog reports;
    // the log-on as operator: the role the dialog preselects, OK
    int logons = 0;
    reports.answer = [&logons](QWidget* modal) {
        auto* logon = qobject_cast<CGuiDialogUserRoleLogon*>(modal);
        if (!logon)
            return false;
        ++logons;
        QMetaObject::invokeMethod(logon, "slotBtnOkClicked");
        return true;
    };
    makeWindow();

    // The start frame with the connection of "state.ini" preselected.
    window->slotSetStateGui(disconnectedState(kStateLayerTwoInit));
    ASSERT_TRUE(pcWaitFor([&] { return window->stateGui().getStateLayerTwo() == kStateLayerTwoDisconnected; }));
    ASSERT_TRUE(pcWaitFor([&] { return window->frameStartup()->isVisible(); }));
    EXPECT_EQ(window->connectionSettings().getPort(), generator->servicePort());
    QPushButton* connectButton = nullptr;
    for (QPushButton* button : window->frameStartup()->findChildren<QPushButton*>()) {
        if (!connectButton)
            connectButton = button; // the first button: Connect
    }
    ASSERT_NE(connectButton, nullptr);
    ASSERT_TRUE(pcWaitFor([&] { return connectButton->isEnabled(); }));
    fwRoadShot(window.get(), "main_window_road_start_frame");

    // What the poll brings, by parameter id: the last value of each.
    std::map<int, qint64> polled;
    QObject::connect(management.get(), &CAppManagement::signalNewParameterInformation, window.get(),
                     [&](CAppParamValList list) {
                         if (list.getListKind() != 0)
                             return;
                         for (int i = 0; i < list.count(); ++i)
                             polled[list.getParamVal(i).getId()] = list.getParamVal(i).getValue().toUint32();
                     });
    int eventLogs = 0;
    int messageLists = 0;
    QObject::connect(management.get(), &CAppManagement::signalShowEventLog, window.get(),
                     [&](CComEventList) { ++eventLogs; });
    QObject::connect(management.get(), &CAppManagement::signalShowMessageList, window.get(),
                     [&](CComMessageList) { ++messageLists; });

    // Connect: log-on, tabs built, the operate page.
    QTest::mouseClick(connectButton, Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->stateGui().getStateLayerThree() == kStateLayerThreeOperate; }, 30000))
        << generator->text();
    EXPECT_EQ(logons, 1);
    EXPECT_EQ(window->userRole(), e_ur_Operator);
    const CComDeviceInfo device = window->deviceInfo();
    EXPECT_EQ(device.devType, readDeviceWord(kParamDeviceType));
    EXPECT_EQ(device.il, readDeviceWord(kParamIntegrationLevel));
    EXPECT_EQ(window->tabMap().keys(), (QList<int>{0, 100, 150, 200, 900, 901, 902, 903, 904, 908, 911, 912, 913, 914}));
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(": IL%1 (127.0.0.1)").arg(device.il)))
        << window->windowTitle().toStdString();
    EXPECT_FALSE(window->frameStartup()->isVisible());
    EXPECT_TRUE(window->disconnectButton()->isEnabled());
    EXPECT_TRUE(window->controlButton()->isEnabled());

    // Each page by its task button: the shown tab's values are polled.
    const struct {
        int task;
        int tabId;
        int parameter;
        const char* shot;
    } pages[] = {
        {CGuiMainTaskInfo::kTaskOperate, 0, kFwTabsSetPoint, "main_window_road_operate"},
        {CGuiMainTaskInfo::kTaskDiagnosis, 200, kParamDeviceType, "main_window_road_diagnosis"},
        {CGuiMainTaskInfo::kTaskConfiguration, 100, kParamActiveInterface, "main_window_road_configuration"},
    };
    for (const auto& page : pages) {
        ASSERT_NO_FATAL_FAILURE(showTask(page.task));
        window->taskInfo(page.task)->m_pTabWidget->setCurrentWidget(window->tabMap().value(page.tabId));
        polled.clear();
        ASSERT_TRUE(pcWaitFor([&] { return polled.count(page.parameter) != 0; }, 15000)) << page.tabId;
        EXPECT_EQ(polled[page.parameter], readDeviceWord(page.parameter)) << page.parameter;
        fwRoadShot(window.get(), page.shot);
    }

    // Pending messages and the event log on the diagnosis page.
    ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskDiagnosis));
    QTabWidget* diagnosis = window->taskInfo(CGuiMainTaskInfo::kTaskDiagnosis)->m_pTabWidget;
    diagnosis->setCurrentWidget(window->tabMap().value(CGuiMainWindow::kTabPendingMessages));
    ASSERT_TRUE(pcWaitFor([&] { return messageLists > 0; }, 10000));
    fwRoadShot(window.get(), "main_window_road_pending_messages");
    diagnosis->setCurrentWidget(window->tabMap().value(CGuiMainWindow::kTabEventLog));
    ASSERT_TRUE(pcWaitFor([&] { return eventLogs > 0; }, 15000));
    fwRoadShot(window.get(), "main_window_road_event_log");

    // Control taken with its button: the button and the power buttons
    // follow the device's status, the inputs open.
    ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskOperate));
    EXPECT_FALSE(window->vuvudButtons()->isEnabled());
    QTest::mouseClick(window->controlButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->generatorStatus().isControlActive(); }, 10000));
    EXPECT_TRUE(window->controlButton()->isChecked());
    EXPECT_TRUE(window->inputsWritable());
    EXPECT_TRUE(window->vuvudButtons()->isEnabled()) << "the device's tabs allow the power buttons";
    auto* operate = qobject_cast<C_UiTabDynamic*>(window->tabMap().value(0));
    ASSERT_NE(operate, nullptr);
    C_UiWidgetModuleInputField_Gui* field = nullptr;
    for (CGuiAbstractWidget* widget : operate->getWidgetMap()) {
        auto* input = qobject_cast<C_UiWidgetModuleInputField_Gui*>(widget);
        if (input && input->getAppStorageParameter() && input->getAppStorageParameter()->getId() == kFwTabsSetPoint)
            field = input;
    }
    ASSERT_NE(field, nullptr);
    fwRoadShot(window.get(), "main_window_road_control_taken");

    // A value typed into the set point's field goes to the device and
    // comes back.
    const qint64 before = readDeviceWord(kFwTabsSetPoint);
    const qint64 typed = before == 77 ? 78 : 77;
    field->spinBox()->lineEdit()->setFocus();
    field->spinBox()->lineEdit()->selectAll();
    field->spinBox()->lineEdit()->setText(QString::number(typed));
    QTest::keyClick(field->spinBox()->lineEdit(), Qt::Key_Return);
    field->spinBox()->lineEdit()->clearFocus();
    ASSERT_TRUE(pcWaitFor([&] { return readDeviceWord(kFwTabsSetPoint) == typed; }, 10000))
        << "the device holds " << readDeviceWord(kFwTabsSetPoint);
    polled.clear();
    ASSERT_TRUE(pcWaitFor([&] { return polled.count(kFwTabsSetPoint) != 0 && polled[kFwTabsSetPoint] == typed; }, 10000));
    EXPECT_EQ(field->spinBox()->lineEdit()->text(), QString::number(typed));
    fwRoadShot(window.get(), "main_window_road_value_written");

    // Control released: the buttons follow again.
    QTest::mouseClick(window->controlButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return !window->generatorStatus().isControlActive(); }, 10000));
    EXPECT_FALSE(window->controlButton()->isChecked());
    EXPECT_FALSE(window->inputsWritable());
    EXPECT_FALSE(window->vuvudButtons()->isEnabled());

    // Disconnect: back to the start frame.
    QTest::mouseClick(window->disconnectButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->frameStartup()->isVisible() && connectButton->isEnabled(); }, 15000));
    EXPECT_EQ(window->stateGui().getStateLayerOne(), kStateLayerOneDisconnected);
    EXPECT_TRUE(window->tabMap().isEmpty());
    EXPECT_FALSE(window->disconnectButton()->isEnabled());
    fwRoadShot(window.get(), "main_window_road_disconnected");
    EXPECT_EQ(reports.messages.size(), 0) << reports.messages.value(0).getText().toStdString();
}

} // namespace
