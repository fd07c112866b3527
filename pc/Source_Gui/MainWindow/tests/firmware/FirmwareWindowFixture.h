// The main window against the running ctrl_generator on a temporary board
// (free service port): a current folder holding a copy of the data folder,
// the PC's access-code settings, the program, and the window's management
// and backend factory. A test makes the window itself.
#pragma once

#include "MainWindowTestSupport.h"

#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppSettings.h"
#include "Source_Com/CComAsipMaster.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/WindowTestSupport.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <cstdint>
#include <memory>
#include <string>

class FirmwareWindowFixture : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(enterTheFolder());
        generator = CtrlGeneratorProcess::startOnTemporaryBoard();
        ASSERT_TRUE(generator && generator->started());
        ASSERT_NE(generator->servicePort(), 0) << generator->text();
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

    // The test's current folder with a copy of the data folder and the PC's
    // access-code settings.
    void enterTheFolder()
    {
        ASSERT_TRUE(folder.isValid());
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        ASSERT_TRUE(mainwindowtest::copyData());
        const QString pcSettings = folder.filePath("pc-AccessCode.conf");
        ASSERT_TRUE(QFile::copy(KM_ACCESS_CODE_SETTINGS, pcSettings));
        CComAsipMaster::setAccessCodeSettingsFile(pcSettings);
    }
    // The window's interface in "state.ini": Ethernet to the firmware's
    // service port on 127.0.0.1.
    void writeEthernetInterface() { writeEthernetInterface(generator->servicePort()); }
    void writeEthernetInterface(std::uint16_t servicePort)
    {
        CAppConnectionSettings settings;
        settings.setSelectedInterface(CAppConnectionSettings::e_si_Ethernet);
        settings.setIpAddress("127.0.0.1");
        settings.setPort(servicePort);
        settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
        ASSERT_EQ(writeInterfaceSettings(&settings), TOOL_ERROR_SETTINGS_NONE);
    }
    // The service protocol over the firmware's first serial service
    // interface (its far end) at 115200.
    CAppConnectionSettings serialServiceInterface() const
    {
        CAppConnectionSettings settings;
        settings.setSelectedInterface(CAppConnectionSettings::e_si_Serial);
        settings.setComPort(QString::fromStdString(generator->serialFarEnd(0)));
        settings.setBaudRate(115200);
        settings.setSerialProtocol(0);
        settings.setBackendType(CAppConnectionSettings::e_bt_AsipSerial);
        return settings;
    }
    // The window's interface in "state.ini": serialServiceInterface().
    void writeSerialInterface()
    {
        const CAppConnectionSettings settings = serialServiceInterface();
        ASSERT_EQ(writeInterfaceSettings(&settings), TOOL_ERROR_SETTINGS_NONE);
    }
    // The window over the fixture's management and backend factory, wired
    // as the program wires them, and shown.
    void makeWindow()
    {
        window = std::make_unique<CGuiMainWindow>(management.get());
        management->setMainWindow(window.get());
        QObject::connect(factory.get(), &CAppBackendFactory::signalBackendChanged, management.get(),
                         &CAppManagement::slotBackendChanged);
        QObject::connect(factory.get(), &CAppBackendFactory::signalBackendChanged, management.get(),
                         &CAppManagement::signalBackendChanged);
        QObject::connect(window.get(), &CGuiMainWindow::signalBackendSelected, factory.get(),
                         &CAppBackendFactory::slotChangeBackend);
        window->show();
    }
    // The window made and connected as a user does it: the start frame,
    // Connect, the log-on dialog confirmed as it opens (operator), up to the
    // operate state. `reports` answers the dialog.
    void connectAsOperator(mainwindowtest::ReportLog& reports)
    {
        reports.answer = [](QWidget* modal) {
            auto* logon = qobject_cast<CGuiDialogUserRoleLogon*>(modal);
            if (logon)
                QMetaObject::invokeMethod(logon, "slotBtnOkClicked");
            return logon != nullptr;
        };
        makeWindow();
        window->slotSetStateGui(mainwindowtest::disconnectedState(kStateLayerTwoInit));
        ASSERT_TRUE(pcWaitFor([&] { return window->stateGui().getStateLayerTwo() == kStateLayerTwoDisconnected; }));
        ASSERT_TRUE(pcWaitFor([&] { return window->frameStartup()->isVisible(); }));
        QPushButton* connectButton = window->frameStartup()->findChildren<QPushButton*>().value(0);
        ASSERT_NE(connectButton, nullptr);
        ASSERT_TRUE(pcWaitFor([&] { return connectButton->isEnabled(); }));
        QTest::mouseClick(connectButton, Qt::LeftButton);
        ASSERT_TRUE(pcWaitFor([&] { return window->stateGui().getStateLayerThree() == kStateLayerThreeOperate; }, 30000))
            << output();
    }
    // What the firmware has printed so far.
    virtual std::string output() const { return generator ? generator->text() : std::string(); }
    // The task's page shown with one click on its task button, once the
    // button is open (the task buttons open once the tabs are placed); no
    // click when the page is shown already. One click only: a second one,
    // sent while the first one's state change is still on its way, shows
    // the page again later, when the test has moved on (on the diagnosis
    // page over the fingerprint tab, which then takes the control button
    // away until the page is shown again).
    void showTask(int task)
    {
        auto* button = window->findChild<QToolButton*>(QStringLiteral("toolButton_%1").arg(task));
        ASSERT_NE(button, nullptr);
        if (window->stackedWidget()->currentIndex() != task) {
            ASSERT_TRUE(pcWaitFor([&] { return button->isEnabled(); }, 15000)) << "task " << task;
            QTest::mouseClick(button, Qt::LeftButton);
        }
        ASSERT_TRUE(pcWaitFor([&] { return window->stackedWidget()->currentIndex() == task; }, 15000))
            << "task " << task;
    }
    // A screenshot of the window (checked only where screenshots are kept).
    void windowShot(const char* name)
    {
        QCoreApplication::processEvents();
        const QString file = windowtest::saveScreenshot(window.get(), name);
        if (!qEnvironmentVariableIsEmpty("KM_SCREENSHOT_DIR")) {
            EXPECT_FALSE(file.isEmpty()) << name;
        }
    }
    // One parameter read through the current backend as uint32; -1 when
    // the read fails.
    static qint64 readDeviceWord(int index)
    {
        CComParamVal value;
        if (!comIsSuccess(CAppManagement::s_pBackend->readParameter(CComParamDef(index, 1, CComVariant::uint32),
                                                                    &value)))
            return -1;
        return value.getValue().toUint32();
    }

    QTemporaryDir folder;
    QString previous;
    std::unique_ptr<CtrlGeneratorProcess> generator;
    std::unique_ptr<CAppBackendFactory> factory = std::make_unique<CAppBackendFactory>();
    std::unique_ptr<CAppManagement> management = std::make_unique<CAppManagement>();
    std::unique_ptr<CGuiMainWindow> window;
};
