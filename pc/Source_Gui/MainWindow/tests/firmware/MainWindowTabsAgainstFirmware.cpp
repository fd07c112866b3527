// The main window as a real window under a display, connected through the
// application management to the running ctrl_generator on a temporary
// board (free service port): the tabs of the device's type and level are
// built from the shipped definition and show the polled values; with
// control taken, a value typed into a numeric field reaches the device and
// comes back with the next poll. A screenshot of each built page.
#include "MainWindowTestSupport.h"

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabDynamic/C_UiTabDynamic.h"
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

class MainWindowTabsAgainstFirmware : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        ASSERT_TRUE(copyData());
        const QString pcSettings = folder.filePath("pc-AccessCode.conf");
        ASSERT_TRUE(QFile::copy(KM_ACCESS_CODE_SETTINGS, pcSettings));
        CComAsipMaster::setAccessCodeSettingsFile(pcSettings);
        generator = CtrlGeneratorProcess::startOnTemporaryBoard();
        ASSERT_TRUE(generator && generator->started());
        ASSERT_NE(generator->servicePort(), 0) << generator->text();
        settings.setSelectedInterface(CAppConnectionSettings::e_si_Ethernet);
        settings.setIpAddress("127.0.0.1");
        settings.setPort(generator->servicePort());
        settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
        // the window reads its interface from "state.ini" and hands it on
        ASSERT_EQ(writeInterfaceSettings(&settings), TOOL_ERROR_SETTINGS_NONE);
    }
    void TearDown() override
    {
        window.reset();
        management.reset();
        factory.reset();
        generator.reset();
        CComAsipMaster::setAccessCodeSettingsFile(QString());
        QDir::setCurrent(previous);
    }

    qint64 readDevice(int index)
    {
        CComParamVal value;
        if (!comIsSuccess(CAppManagement::s_pBackend->readParameter(CComParamDef(index, 1, CComVariant::uint32),
                                                                    &value)))
            return -1;
        return value.getValue().toUint32();
    }
    static CAppStateDescriptor request(int one, int two, int three)
    {
        CAppStateDescriptor state;
        state.setStateLayerOne(one);
        state.setStateLayerTwo(two);
        state.setStateLayerThree(three);
        return state;
    }
    // Shows one task page as the connected window does.
    void showPage(int task)
    {
        window->frameStartup()->setVisible(false);
        window->stackedWidget()->setVisible(true);
        window->stackedWidget()->raise();
        window->stackedWidget()->setCurrentIndex(task);
    }

    QTemporaryDir folder;
    QString previous;
    std::unique_ptr<CtrlGeneratorProcess> generator;
    CAppConnectionSettings settings;
    std::unique_ptr<CAppBackendFactory> factory = std::make_unique<CAppBackendFactory>();
    std::unique_ptr<CAppManagement> management = std::make_unique<CAppManagement>();
    std::unique_ptr<CGuiMainWindow> window;
};

TEST_F(MainWindowTabsAgainstFirmware, TabsOfTheDeviceShowPolledValuesAndATypedValueReachesTheDevice)
{
    ReportLog reports;
    window = std::make_unique<CGuiMainWindow>(management.get());
    management->setMainWindow(window.get());
    QObject::connect(factory.get(), &CAppBackendFactory::signalBackendChanged, management.get(),
                     &CAppManagement::slotBackendChanged);
    window->show();
    window->slotSetStateGui(disconnectedState(kStateLayerTwoInit));
    ASSERT_TRUE(waitFor([&] { return window->frameStartup() && window->frameStartup()->isVisible(); }));
    factory->slotChangeBackend(settings);
    management->slotSetConnectionSettings(settings);
    ASSERT_NE(CAppManagement::s_pBackend, nullptr);

    // What the poll brings, by parameter id: the last value of each.
    std::map<int, qint64> polled;
    QObject::connect(management.get(), &CAppManagement::signalNewParameterInformation, window.get(),
                     [&](CAppParamValList list) {
                         // the window's routing to its tabs: the tab of the list
                         if (auto* tab = qobject_cast<C_UiTabDynamic*>(window->tabMap().value(list.getTabId())))
                             tab->processParameterInformation(list);
                         if (list.getListKind() != 0)
                             return;
                         for (int i = 0; i < list.count(); ++i)
                             polled[list.getParamVal(i).getId()] = list.getParamVal(i).getValue().toUint32();
                     });

    management->slotSetStateApplication(request(kStateLayerOneDisconnected, kStateLayerTwoConnectDevice, 300));
    ASSERT_TRUE(waitFor([&] { return management->currentState().getStateLayerTwo() == kStateLayerTwoConnectedDevice; },
                        20000))
        << generator->text();
    const CComDeviceInfo device = window->deviceInfo();
    EXPECT_EQ(device.devType, readDevice(kParamDeviceType));
    EXPECT_EQ(device.il, readDevice(kParamIntegrationLevel));
    window->slotChangeUserRole(device.userRole == e_ur_Invalid ? e_ur_Operator : E_UserRole(device.userRole));

    ASSERT_EQ(window->createDynamicPart(), 0) << reports.messages.size();
    EXPECT_EQ(window->tabMap().keys(), (QList<int>{0, 100, 200, 900, 901, 902, 908, 913, 914}));
    EXPECT_TRUE(window->windowTitle().endsWith(QStringLiteral(": IL%1 (127.0.0.1)").arg(device.il)))
        << window->windowTitle().toStdString();

    management->slotSetStateApplication(request(kStateLayerOneConnected, kStateLayerTwoConnectedDevice, 310));
    // Each page shown in turn registers its tab's lists; the poll fills them.
    const struct {
        int task;
        int tabId;
        int parameter;
        const char* shot;
    } pages[] = {
        {CGuiMainTaskInfo::kTaskDiagnosis, 200, kParamDeviceType, "main_window_device_diagnosis"},
        {CGuiMainTaskInfo::kTaskConfiguration, 100, kParamActiveInterface, "main_window_device_configuration"},
        {CGuiMainTaskInfo::kTaskOperate, 0, kFwTabsSetPoint, "main_window_device_operate"},
    };
    for (const auto& page : pages) {
        showPage(page.task);
        QTabWidget* tabs = window->taskInfo(page.task)->m_pTabWidget;
        tabs->setCurrentWidget(window->tabMap().value(page.tabId));
        polled.clear();
        ASSERT_TRUE(waitFor([&] { return polled.count(page.parameter) != 0; }, 15000)) << page.tabId;
        EXPECT_EQ(polled[page.parameter], readDevice(page.parameter)) << page.parameter;
        QCoreApplication::processEvents();
        const QString shot = windowtest::saveScreenshot(window.get(), page.shot);
        if (!qEnvironmentVariableIsEmpty("KM_SCREENSHOT_DIR")) {
            EXPECT_FALSE(shot.isEmpty());
        }
    }

    // Control taken, the inputs of the shown tab open; a value typed into
    // the set point's field goes to the device and comes back.
    ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetInterfaceActive", Q_ARG(bool, true)));
    ASSERT_TRUE(waitFor([&] { return management->generatorStatus().isControlActive(); }, 10000));
    auto* operate = qobject_cast<C_UiTabDynamic*>(window->tabMap().value(0));
    ASSERT_NE(operate, nullptr);
    operate->enableInputWidgets();
    C_UiWidgetModuleInputField_Gui* field = nullptr;
    for (CGuiAbstractWidget* widget : operate->getWidgetMap()) {
        auto* input = qobject_cast<C_UiWidgetModuleInputField_Gui*>(widget);
        if (input && input->getAppStorageParameter() && input->getAppStorageParameter()->getId() == kFwTabsSetPoint)
            field = input;
    }
    ASSERT_NE(field, nullptr);
    const qint64 before = readDevice(kFwTabsSetPoint);
    const qint64 typed = before == 77 ? 78 : 77;
    field->spinBox()->lineEdit()->setFocus();
    field->spinBox()->lineEdit()->selectAll();
    field->spinBox()->lineEdit()->setText(QString::number(typed));
    QTest::keyClick(field->spinBox()->lineEdit(), Qt::Key_Return);
    field->spinBox()->lineEdit()->clearFocus();
    ASSERT_TRUE(waitFor([&] { return readDevice(kFwTabsSetPoint) == typed; }, 10000))
        << "the device holds " << readDevice(kFwTabsSetPoint);
    polled.clear();
    ASSERT_TRUE(waitFor([&] { return polled.count(kFwTabsSetPoint) != 0 && polled[kFwTabsSetPoint] == typed; }, 10000));
    EXPECT_EQ(field->spinBox()->lineEdit()->text(), QString::number(typed));
    QCoreApplication::processEvents();
    windowtest::saveScreenshot(window.get(), "main_window_device_operate_written");

    ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetInterfaceActive", Q_ARG(bool, false)));
    EXPECT_EQ(reports.messages.size(), 0) << reports.messages.value(0).getText().toStdString();
}

} // namespace
