// The bit fields and the drop-down list of the shipped definition as real
// windows against the running ctrl_generator on a temporary board: the top
// bar's status indicator and the LED view of tab 0 follow the device's
// words bit for bit, compared with a read through the backend after each
// poll; logged on as service with control taken, a check-box click on tab 0
// and a drop-down choice on tab 100 reach the device and come back with the
// next poll; a parameter that no session may write is refused by the
// firmware as well. Screenshots of the status area and of tabs 0 and 100.
#include "FirmwareWindowFixture.h"
#include "MainWindowTestSupport.h"

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabDynamic/C_UiTabDynamic.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiStatusIndicator.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetDropDownList.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleBitField_Gui.h"
#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CAppSettingsKeys.h"
#include "Source_App/CAppStorageParameter.h"
#include "Source_App/CAppUserCheck.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "testsupport/WindowTestSupport.h"

#include <QCheckBox>
#include <QComboBox>
#include <QLineEdit>
#include <QTemporaryDir>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

using namespace mainwindowtest;

namespace {

constexpr int kFwStatusWord = 5115;   // the status indicator
constexpr int kFwSpiStatus = 5105;    // LED view on tab 0, written by no session
constexpr int kFwTriggerEvents = 5134; // check boxes on tab 0
constexpr int kFwWatchdog = 5126;     // drop-down list on tab 100
constexpr quint32 kFwChallenge = 4711;

class MainWindowBitFieldsAgainstFirmware : public FirmwareWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FirmwareWindowFixture::SetUp());
        // The service log-on needs the access-code settings on the board
        // when the program starts: a board of this test's own.
        generator.reset();
        ASSERT_TRUE(boardFolder.isValid());
        const QString config = boardFolder.filePath("board/opt/ZQ/prog/config");
        ASSERT_TRUE(QDir().mkpath(config));
        ASSERT_TRUE(QFile::copy(KM_ACCESS_CODE_SETTINGS, config + "/AccessCode.conf"));
        ASSERT_TRUE(QFile::setPermissions(config + "/AccessCode.conf", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        generator = std::make_unique<CtrlGeneratorProcess>(
            std::vector<std::string>{"--root", boardFolder.filePath("board").toStdString(), "--service-port", "0",
                                     "--customer-port", "0"},
            std::vector<std::string>{});
        ASSERT_TRUE(generator->started());
        ASSERT_NE(generator->servicePort(), 0) << generator->text();
        settings.setSelectedInterface(CAppConnectionSettings::e_si_Ethernet);
        settings.setIpAddress("127.0.0.1");
        settings.setPort(generator->servicePort());
        settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
        ASSERT_EQ(writeInterfaceSettings(&settings), TOOL_ERROR_SETTINGS_NONE);
        // The service role's multiplier in the PC's settings (the shipped
        // file names none).
        QFile pcSettings(CComAsipMaster::accessCodeSettingsFile());
        ASSERT_TRUE(pcSettings.open(QIODevice::Append));
        const QString multiplier = CAppUserCheck::getInstance()->getUserRoleData(e_ur_Service).logonValue.toString();
        ASSERT_FALSE(multiplier.isEmpty());
        pcSettings.write("\n" + multiplier.toLatin1() + " = 22\n");
        pcSettings.close();
        CGuiDialogUserRoleLogon::setChallengeSource([] { return kFwChallenge; });
    }
    void TearDown() override
    {
        CGuiDialogUserRoleLogon::setChallengeSource(nullptr);
        FirmwareWindowFixture::TearDown();
    }

    template <class Widget>
    Widget* widgetOf(int tabId, int parameter)
    {
        auto* tab = qobject_cast<C_UiTabDynamic*>(window->tabMap().value(tabId));
        if (!tab)
            return nullptr;
        for (CGuiAbstractWidget* widget : tab->getWidgetMap()) {
            auto* found = qobject_cast<Widget*>(widget);
            if (found && found->getAppStorageParameter() && found->getAppStorageParameter()->getId() == parameter)
                return found;
        }
        return nullptr;
    }

    void openTab(int task, int tabId)
    {
        ASSERT_NO_FATAL_FAILURE(showTask(task));
        window->taskInfo(task)->m_pTabWidget->setCurrentWidget(window->tabMap().value(tabId));
    }

    QTemporaryDir boardFolder;
    CAppConnectionSettings settings;
};

// The word an LED view shows: its slots' bit states, at their positions.
quint32 shownBits(const CAppStorageParameter* parameter)
{
    quint32 word = 0;
    for (const CAppStorageSlotPtr& slot : parameter->getSlots())
        if (slot && slot->getBit() && slot->getBit()->getValue())
            word |= 1u << (slot->getBit()->getPosition() - 1);
    return word;
}

quint32 maskOf(const CAppStorageParameter* parameter)
{
    quint32 mask = 0;
    for (const CAppStorageSlotPtr& slot : parameter->getSlots())
        if (slot && slot->getBit())
            mask |= 1u << (slot->getBit()->getPosition() - 1);
    return mask;
}

void fwBitShot(QWidget* widget, const char* name)
{
    QCoreApplication::processEvents();
    const QString shot = windowtest::saveScreenshot(widget, name);
    if (!qEnvironmentVariableIsEmpty("KM_SCREENSHOT_DIR")) {
        EXPECT_FALSE(shot.isEmpty()) << name;
    }
}

TEST_F(MainWindowBitFieldsAgainstFirmware, StatusBitsFollowTheDeviceAndCheckBoxesAndDropDownWriteIt)
{
    ReportLog reports;
    // The log-on as service, with the code of the fixed challenge.
    reports.answer = [](QWidget* modal) {
        auto* logon = qobject_cast<CGuiDialogUserRoleLogon*>(modal);
        if (!logon)
            return false;
        auto* roles = logon->findChild<QComboBox*>("m_pComboBoxUrUser");
        auto* code = logon->findChild<QLineEdit*>("m_pLineEditUrAccessCode");
        QVariant expected;
        if (!roles || !code ||
            !CAppUserCheck::getInstance()->calculateAccessCode(kFwChallenge, e_ur_Service, &expected))
            return false;
        roles->setCurrentIndex(roles->findText(QStringLiteral("Service")));
        code->setText(expected.toString());
        QMetaObject::invokeMethod(logon, "slotBtnOkClicked");
        return true;
    };
    makeWindow();
    window->slotSetStateGui(disconnectedState(kStateLayerTwoInit));
    ASSERT_TRUE(pcWaitFor([&] { return window->stateGui().getStateLayerTwo() == kStateLayerTwoDisconnected; }));
    ASSERT_TRUE(pcWaitFor([&] { return window->frameStartup()->isVisible(); }));
    QPushButton* connectButton = window->frameStartup()->findChildren<QPushButton*>().value(0);
    ASSERT_NE(connectButton, nullptr);
    ASSERT_TRUE(pcWaitFor([&] { return connectButton->isEnabled(); }));

    // Every status poll and every value poll, by parameter id.
    std::vector<CAppParamVal> statusPolls;
    QObject::connect(management.get(), &CAppManagement::signalShowDeviceStatus, window.get(),
                     [&](CAppParamVal value) { statusPolls.push_back(value); });
    std::map<int, qint64> polled;
    QObject::connect(management.get(), &CAppManagement::signalNewParameterInformation, window.get(),
                     [&](CAppParamValList list) {
                         if (list.getListKind() != 0)
                             return;
                         for (int i = 0; i < list.count(); ++i)
                             polled[list.getParamVal(i).getId()] = list.getParamVal(i).getValue().toUint32();
                     });

    QTest::mouseClick(connectButton, Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->stateGui().getStateLayerThree() == kStateLayerThreeOperate; }, 30000))
        << generator->text();
    ASSERT_EQ(window->userRole(), e_ur_Service);

    // The indicator: the definition's status word, read after each poll.
    CGuiStatusIndicator* indicator = window->statusIndicator();
    ASSERT_NE(indicator, nullptr);
    ASSERT_NE(indicator->getAppStorageParameter(), nullptr);
    EXPECT_EQ(indicator->getAppStorageParameter()->getId(), kFwStatusWord);
    EXPECT_TRUE(indicator->isVisible());
    const quint32 statusMask = maskOf(indicator->getAppStorageParameter());
    for (int poll = 0; poll < 3; ++poll) {
        statusPolls.clear();
        ASSERT_TRUE(pcWaitFor([&] { return !statusPolls.empty(); }, 10000)) << "poll " << poll;
        const CAppParamVal shown = statusPolls.back();
        EXPECT_EQ(shown.getId(), kFwStatusWord);
        const qint64 device = readDeviceWord(kFwStatusWord);
        ASSERT_GE(device, 0);
        EXPECT_EQ(shown.getValue().toUint32(), quint32(device)) << "poll " << poll;
        EXPECT_EQ(indicator->lastValue(), quint32(device));
        EXPECT_EQ(shownBits(indicator->getAppStorageParameter()), quint32(device) & statusMask);
    }
    fwBitShot(indicator->parentWidget(), "main_window_status_area");

    // The LED view of tab 0 follows 5105 the same way.
    ASSERT_NO_FATAL_FAILURE(openTab(CGuiMainTaskInfo::kTaskOperate, 0));
    auto* leds = widgetOf<C_UiWidgetModuleBitField_Gui>(0, kFwSpiStatus);
    ASSERT_NE(leds, nullptr);
    EXPECT_EQ(leds->getWidgetType(), AppWidgetType::e_wt_ValueViewBitfield);
    for (int poll = 0; poll < 2; ++poll) {
        polled.clear();
        ASSERT_TRUE(pcWaitFor([&] { return polled.count(kFwSpiStatus) != 0; }, 10000));
        const qint64 device = readDeviceWord(kFwSpiStatus);
        EXPECT_EQ(polled[kFwSpiStatus], device);
        EXPECT_EQ(leds->lastValue(), quint32(device));
        EXPECT_EQ(shownBits(leds->getAppStorageParameter()), quint32(device) & maskOf(leds->getAppStorageParameter()));
    }

    // Control taken: a check-box click writes the word with its bit changed.
    QTest::mouseClick(window->controlButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->generatorStatus().isControlActive(); }, 10000));
    auto* boxes = widgetOf<C_UiWidgetModuleBitField_Gui>(0, kFwTriggerEvents);
    ASSERT_NE(boxes, nullptr);
    ASSERT_TRUE(pcWaitFor([&] { return boxes->isEnabled(); }, 10000));
    polled.clear();
    ASSERT_TRUE(pcWaitFor([&] { return polled.count(kFwTriggerEvents) != 0; }, 10000));
    const quint32 eventsBefore = quint32(readDeviceWord(kFwTriggerEvents));
    auto* warning = qobject_cast<QCheckBox*>(boxes->bitElements().value(1));
    ASSERT_NE(warning, nullptr);
    EXPECT_EQ(warning->isChecked(), bool(eventsBefore & 0x2u));
    QTest::mouseClick(warning, Qt::LeftButton, Qt::NoModifier, warning->rect().center());
    const quint32 eventsAfter = eventsBefore ^ 0x2u;
    ASSERT_TRUE(pcWaitFor([&] { return quint32(readDeviceWord(kFwTriggerEvents)) == eventsAfter; }, 10000))
        << "the device holds " << readDeviceWord(kFwTriggerEvents);
    polled.clear();
    ASSERT_TRUE(pcWaitFor([&] { return polled.count(kFwTriggerEvents) != 0; }, 10000));
    EXPECT_EQ(polled[kFwTriggerEvents], qint64(eventsAfter));
    EXPECT_EQ(warning->isChecked(), bool(eventsAfter & 0x2u));
    EXPECT_EQ(boxes->lastValue(), eventsAfter);
    fwBitShot(window.get(), "main_window_tab0_bit_fields");

    // A drop-down choice on tab 100.
    ASSERT_NO_FATAL_FAILURE(openTab(CGuiMainTaskInfo::kTaskConfiguration, 100));
    auto* list = widgetOf<CGuiWidgetDropDownList>(100, kFwWatchdog);
    ASSERT_NE(list, nullptr);
    polled.clear();
    ASSERT_TRUE(pcWaitFor([&] { return polled.count(kFwWatchdog) != 0 && list->isEnabled(); }, 10000));
    const qint64 watchdogBefore = readDeviceWord(kFwWatchdog);
    EXPECT_EQ(list->comboBox()->currentData().toInt(), watchdogBefore);
    const int chosen = watchdogBefore == 1 ? 0 : 1;
    list->comboBox()->setCurrentIndex(list->comboBox()->findData(chosen));
    ASSERT_TRUE(pcWaitFor([&] { return readDeviceWord(kFwWatchdog) == chosen; }, 10000))
        << "the device holds " << readDeviceWord(kFwWatchdog);
    polled.clear();
    ASSERT_TRUE(pcWaitFor([&] { return polled.count(kFwWatchdog) != 0; }, 10000));
    EXPECT_EQ(polled[kFwWatchdog], chosen);
    EXPECT_EQ(list->comboBox()->currentData().toInt(), chosen);
    fwBitShot(window.get(), "main_window_tab100_drop_down");

    // The LED view's word: the PC offers no write, and the firmware
    // refuses one all the same.
    const qint64 spiBefore = readDeviceWord(kFwSpiStatus);
    CComParamVal forged(CComParamDef(kFwSpiStatus, 1, CComVariant::uint16));
    forged.setValue(CComVariant(quint32(spiBefore ^ 0x1), CComVariant::uint16));
    EXPECT_FALSE(comIsSuccess(CAppManagement::s_pBackend->writeParameter(forged)));
    EXPECT_EQ(readDeviceWord(kFwSpiStatus), spiBefore);

    QTest::mouseClick(window->controlButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return !window->generatorStatus().isControlActive(); }, 10000));
    QTest::mouseClick(window->disconnectButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->frameStartup()->isVisible(); }, 15000));
    EXPECT_EQ(reports.messages.size(), 0) << reports.messages.value(0).getText().toStdString();
}

} // namespace
