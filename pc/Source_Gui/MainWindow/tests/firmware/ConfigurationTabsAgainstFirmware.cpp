// The configuration tabs in the main window, as a real window under a
// display, against the running ctrl_generator on a temporary board: after
// three reconnects a click on "save" writes one configuration file and a
// click on "load" (control taken) loads it once, bringing a changed value
// back; the user tab's switch changes the event log's time stamps at once;
// the developer tab is kept from the operator; the page changer turns the
// configuration page's tabs. A screenshot of each tab.
#include "FirmwareWindowFixture.h"
#include "MainWindowTestSupport.h"

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticPulvoConfigUser_Gui.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabWidget/C_UiTabPageChanger.h"
#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Source_App/CAppParameterConfigurationHandling.h"
#include "Source_App/CAppSettingsKeys.h"
#include "Source_Com/CComVariant.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "testsupport/WindowTestSupport.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QLabel>
#include <QLineEdit>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

using namespace mainwindowtest;

namespace {

// The test reads it with readDeviceWord() and writes it back as a uint16.
constexpr int kCfgSetPoint = 5100; // saved to the configuration

// Replaces two static settings that outlive a test, the file chooser and the UTC-to-local
// conversion, and puts both back in TearDown().
class ConfigurationTabsAgainstFirmware : public FirmwareWindowFixture
{
protected:
    void SetUp() override
    {
        // A fatal assertion only leaves the function it stands in; the wrapper makes this SetUp()
        // stop as well when the base's has failed.
        ASSERT_NO_FATAL_FAILURE(FirmwareWindowFixture::SetUp());
        ASSERT_NO_FATAL_FAILURE(writeEthernetInterface());
        // Written before the test makes the window, which is later expected to hold tab 913.
        ASSERT_EQ(writeSettingsValue(AppSettings::kConfigDevel, AppSettings::kGroupSpecialTabs, true),
                  TOOL_ERROR_SETTINGS_NONE);
        // Remembered because the click on the user tab's box changes this static flag.
        conversion = CComVariant::getConvertUtcToLocal();
        configFile = folder.filePath("saved-configuration.xml");
        // Stands in for the file dialog, which would otherwise wait for a user. It captures this
        // fixture, so it must be taken out again before the fixture is destroyed.
        CAppParameterConfigurationHandling::setFileChooser(
            [this](CAppParameterConfigurationHandling::E_FileChoice choice, QWidget*, const QString&, const QString&,
                   const QString&) {
                // the name is typed without its extension when saving
                if (choice == CAppParameterConfigurationHandling::e_fc_Save) {
                    ++saveChoices;
                    // Cuts four characters: "saved-configuration.xml" becomes
                    // "saved-configuration", and the code under test has to add the extension.
                    return configFile.chopped(int(qstrlen(".xml")));
                }
                ++openChoices;
                return configFile;
            });
    }
    void TearDown() override
    {
        // An empty function removes the lambda that points to this fixture.
        CAppParameterConfigurationHandling::setFileChooser({});
        FirmwareWindowFixture::TearDown();
        // Comes last, so that a change made while the base tears down is overwritten too.
        CComVariant::setConvertUtcToLocal(conversion);
    }
    // Handles pending events first, so that the picture shows the current state. A missing picture
    // counts as a failure only when KM_SCREENSHOT_DIR is set.
    void shot(const char* name)
    {
        QCoreApplication::processEvents();
        const QString file = windowtest::saveScreenshot(window.get(), name);
        if (!qEnvironmentVariableIsEmpty("KM_SCREENSHOT_DIR")) {
            EXPECT_FALSE(file.isEmpty()) << name;
        }
    }
    // Ids in the order of the page's tabs. A widget that is not a C_UiTab is skipped, so the list
    // can be shorter than tabs->count().
    QList<int> configurationTabIds() const
    {
        QList<int> ids;
        QTabWidget* tabs = window->taskInfo(CGuiMainTaskInfo::kTaskConfiguration)->m_pTabWidget;
        for (int i = 0; i < tabs->count(); ++i)
            if (auto* tab = qobject_cast<C_UiTab*>(tabs->widget(i)))
                ids << tab->getTabId();
        return ids;
    }

    // GoogleTest calls TearDown() even when SetUp() stopped early; this value is then the one
    // restored.
    bool conversion = true;
    QString configFile;
    int saveChoices = 0;
    int openChoices = 0;
};

// The steps build on each other: the saved file is the one loaded later, control taken for the
// load stays on, and the chooser counters run through the whole test. A step moved or left out
// changes what the later ones find.
TEST_F(ConfigurationTabsAgainstFirmware, SaveLoadUserAndDeveloperTabsAndThePageChanger)
{
    ReportLog reports;
    // Answers the modal log-on window by calling its OK slot by name. False tells the log that any
    // other modal window was not handled here.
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
    const QList<QPushButton*> startButtons = window->frameStartup()->findChildren<QPushButton*>();
    ASSERT_FALSE(startButtons.isEmpty());
    // Relies on the connect button being the first push button found in the start frame.
    QPushButton* connectButton = startButtons.first();

    // Three connections and disconnections, then the fourth connection.
    for (int round = 0; round < 4; ++round) {
        ASSERT_TRUE(pcWaitFor([&] { return connectButton->isEnabled(); }, 15000)) << round;
        QTest::mouseClick(connectButton, Qt::LeftButton);
        ASSERT_TRUE(pcWaitFor([&] { return window->stateGui().getStateLayerThree() == kStateLayerThreeOperate; },
                              30000))
            << round << generator->text();
        // Rounds 0, 1 and 2 disconnect again; round 3 leaves here and stays connected for the rest
        // of the test.
        if (round == 3)
            break;
        ASSERT_TRUE(pcWaitFor([&] { return window->disconnectButton()->isEnabled(); }, 15000)) << round;
        QTest::mouseClick(window->disconnectButton(), Qt::LeftButton);
        // Waits for the state, the start frame and the button together, since the next round
        // clicks the same button again.
        ASSERT_TRUE(pcWaitFor(
            [&] {
                return window->stateGui().getStateLayerOne() == kStateLayerOneDisconnected &&
                       window->frameStartup()->isVisible() && connectButton->isEnabled();
            },
            15000))
            << round << " state " << window->stateGui().getStateLayerOne() << " "
            << window->stateGui().getStateLayerTwo() << " " << window->stateGui().getStateLayerThree();
    }

    // The configuration page: generated tab, 908 and 912; 913 only for the
    // developer.
    ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskConfiguration));
    // Compares the order as well as the ids.
    EXPECT_EQ(configurationTabIds(), (QList<int>{100, 150, 908, 912}));
    QTabWidget* tabs = window->taskInfo(CGuiMainTaskInfo::kTaskConfiguration)->m_pTabWidget;
    C_UiTab* saveLoad = window->tabMap().value(908);
    ASSERT_NE(saveLoad, nullptr);
    tabs->setCurrentWidget(saveLoad);
    // Found by object name: renaming the button in the tab gives null here, and the assertion
    // below stops the test.
    auto* saveButton = saveLoad->findChild<QToolButton*>("m_pSaveParameterButton");
    auto* loadButton = saveLoad->findChild<QToolButton*>("m_pLoadParameterButton");
    ASSERT_TRUE(saveButton && loadButton);
    EXPECT_FALSE(saveButton->accessibleName().isEmpty());
    EXPECT_FALSE(loadButton->isEnabled()) << "no control yet";
    shot("configuration_tab_908_save_load");

    // One click, one file, with the filter's extension added to the name,
    // and the tab says where it went.
    auto* result = saveLoad->findChild<QLabel*>("m_pResultLabel");
    ASSERT_NE(result, nullptr);
    QTest::mouseClick(saveButton, Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return QFile::exists(configFile); }, 15000));
    // The file can exist before the tab has been told; this delivers what is still queued for the
    // label.
    QCoreApplication::processEvents();
    // A slot connected once more at each reconnect would have asked for a file name several times.
    EXPECT_EQ(saveChoices, 1);
    EXPECT_FALSE(QFile::exists(configFile.chopped(int(qstrlen(".xml")))));
    EXPECT_EQ(result->text(), QStringLiteral("Configuration saved to %1.").arg(configFile));
    EXPECT_TRUE(result->isVisible());
    shot("configuration_tab_908_saved");
    // The value the file should now hold, as nothing has written it since the save. A negative
    // result means that it could not be read.
    const qint64 saved = readDeviceWord(kCfgSetPoint);
    ASSERT_GE(saved, 0);

    // A changed value, then the file loaded (control taken): the value back.
    QTest::mouseClick(window->controlButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->generatorStatus().isControlActive(); }, 10000));
    ASSERT_TRUE(pcWaitFor([&] { return loadButton->isEnabled(); }));
    // Picks a value that differs from the saved one in every case: 33 gives 34, anything else
    // gives 33.
    const qint64 changed = saved == 33 ? 34 : 33;
    // Goes straight to the backend, past the window, so that only the load can bring the old value
    // back.
    ASSERT_TRUE(comIsSuccess(CAppManagement::s_pBackend->writeParameter(
        CComParamVal(kCfgSetPoint, 1, CComVariant(quint32(changed), CComVariant::uint16), 0))));
    // Without this check the wait after the load could be met by a write that had never taken
    // effect.
    ASSERT_EQ(readDeviceWord(kCfgSetPoint), changed);
    QTest::mouseClick(loadButton, Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return readDeviceWord(kCfgSetPoint) == saved; }, 15000));
    QCoreApplication::processEvents();
    EXPECT_EQ(openChoices, 1);
    EXPECT_EQ(saveChoices, 1);
    // The label follows the device's value with a delay, hence the wait. Only the beginning and
    // the end are compared, because the number of values between them is left open.
    ASSERT_TRUE(pcWaitFor([&] { return result->text().startsWith("Configuration loaded from " + configFile + ": "); }))
        << result->text().toStdString();
    EXPECT_TRUE(result->text().endsWith(" values written to the device.")) << result->text().toStdString();
    shot("configuration_tab_908_loaded");

    // The page changer turns the page's tabs, wrapping at the end.
    C_UiTabPageChanger* changer = window->taskInfo(CGuiMainTaskInfo::kTaskConfiguration)->m_pTabPageChanger;
    ASSERT_NE(changer, nullptr);
    EXPECT_EQ(changer->getTabPageCount(), tabs->count());
    auto* next = changer->findChild<QPushButton*>("m_pPushButtonRight");
    auto* previous = changer->findChild<QPushButton*>("m_pPushButtonLeft");
    ASSERT_TRUE(next && previous);
    const int at = tabs->currentIndex();
    QTest::mouseClick(next, Qt::LeftButton);
    // With four tabs, index 2 goes to 3, and index 3 would go to 0. The changer's field counts
    // from 1, so it then reads one more than the index.
    EXPECT_EQ(tabs->currentIndex(), (at + 1) % tabs->count());
    EXPECT_EQ(changer->findChild<QLineEdit*>("m_pLineEditActualValue")->text(),
              QString::number(tabs->currentIndex() + 1));
    // Starts from the first tab, so that one step back has to wrap to the last.
    tabs->setCurrentIndex(0);
    QTest::mouseClick(previous, Qt::LeftButton);
    EXPECT_EQ(tabs->currentIndex(), tabs->count() - 1);
    shot("configuration_page_changer_last_page");

    // The user tab: its switch changes the event log's stamps at once.
    C_UiTab* user = window->tabMap().value(912);
    ASSERT_NE(user, nullptr);
    tabs->setCurrentWidget(user);
    auto* utcBox = user->findChild<QCheckBox*>("m_pCheckBoxTimeConversion");
    ASSERT_NE(utcBox, nullptr);
    // Checked stands for local time; the click further down clears it and turns the conversion
    // off.
    EXPECT_TRUE(utcBox->isChecked());
    shot("configuration_tab_912_user");

    // Counts the logs delivered, so that showEventLog() can wait for a new one instead of reading
    // the table left from before.
    int eventLogs = 0;
    QObject::connect(management.get(), &CAppManagement::signalShowEventLog, window.get(),
                     [&](CComEventList) { ++eventLogs; });
    auto stamps = [&] {
        QTableView* view = window->tabMap().value(CGuiMainWindow::kTabEventLog)->findChild<QTableView*>("m_pTableView");
        // Looks at the first cell only; an empty string means that the table has no rows.
        return view->model()->rowCount() > 0 ? view->model()->index(0, 0).data().toString() : QString();
    };
    auto showEventLog = [&] {
        // Taken before the tab is shown, so that a log arriving during the switch still counts.
        const int before = eventLogs;
        ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskDiagnosis));
        QTabWidget* diagnosis = window->taskInfo(CGuiMainTaskInfo::kTaskDiagnosis)->m_pTabWidget;
        diagnosis->setCurrentWidget(window->tabMap().value(CGuiMainWindow::kTabEventLog));
        ASSERT_TRUE(pcWaitFor([&] { return eventLogs > before; }, 15000));
        // The counter proves that the signal came, not that the table is filled; pending events
        // are handled before stamps() reads it.
        QCoreApplication::processEvents();
    };
    ASSERT_NO_FATAL_FAILURE(showEventLog());
    const QString local = stamps();
    ASSERT_FALSE(local.isEmpty()) << "a fresh board logs its start";
    EXPECT_FALSE(local.endsWith(" UTC")) << local.toStdString();

    ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskConfiguration));
    tabs->setCurrentWidget(user);
    // Clicks near the left edge at half height, where the box itself is drawn; the middle of a
    // wide widget may lie beside the box and its text, where a click does nothing.
    QTest::mouseClick(utcBox, Qt::LeftButton, Qt::NoModifier, QPoint(6, utcBox->height() / 2));
    EXPECT_FALSE(CComVariant::getConvertUtcToLocal());
    shot("configuration_tab_912_utc");
    // The event log tab was hidden: showing it again asks for the log.
    ASSERT_NO_FATAL_FAILURE(showEventLog());
    EXPECT_TRUE(stamps().endsWith(" UTC")) << stamps().toStdString();
    shot("configuration_event_log_in_utc");

    // The developer tab: state.ini "--ConfigDevel" gives it to the developer
    // role only, so the operator's page does not show it; its page as built.
    C_UiTab* devel = window->tabMap().value(913);
    ASSERT_NE(devel, nullptr);
    EXPECT_FALSE(configurationTabIds().contains(913));
    auto* widgetInfo = devel->findChild<QCheckBox*>("m_pCheckBox--ShowDebug_GuiWidgetInfo");
    ASSERT_NE(widgetInfo, nullptr);
    EXPECT_FALSE(widgetInfo->isChecked());
    // It has not been laid out on the page, so it takes the page's size for the picture.
    devel->resize(tabs->size());
    if (!qEnvironmentVariableIsEmpty("KM_SCREENSHOT_DIR")) {
        EXPECT_FALSE(windowtest::saveScreenshot(devel, "configuration_tab_913_developer").isEmpty());
    }
    EXPECT_EQ(changer->getTabPageCount(), tabs->count());

    QCoreApplication::processEvents();
    // Any message reported during the whole run fails the test. ADD_FAILURE does not stop, so all
    // of them are listed.
    for (const CGuiMessage& message : reports.messages)
        ADD_FAILURE() << message.getText().toStdString() << " " << message.getDetails().join(' ').toStdString();
}

} // namespace
