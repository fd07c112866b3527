// The main window as a real window under a display, on the road of the
// demonstration mode, with the real management and backend factory and no
// device: the start frame, Demo, the generator selection listing the
// shipped definition, the connection to the simulated device and the
// log-on as developer, every page built with polled values, a value typed
// into a numeric field showing in the demo configuration tab's table and a
// cell edited there showing in the field, disconnect and a second
// connection, and the demo configuration tab as page and as separate
// window; the message history and event-log tabs filled from the demo's
// histories; the trending and soft-oscilloscope tabs on the simulated
// device; the software update on the simulated device. A screenshot at each
// step.
#include "MainWindowTestSupport.h"
#include "SoftwareUpdateWindowSupport.h"
#include "TrendingWindowSupport.h"

#include "Pkg_Connection/CGuiDialogGeneratorSelection.h"
#include "Pkg_SoftwareUpdate/CGuiFrameSoftwareUpdate.h"
#include "Pkg_Ui/Pkg_UiDataVisu/C_UiDataVisuHelper.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuSoftOsci/C_UiDataVisuSoftOsciControls_Abstr.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuSoftOsci/C_UiDataVisuSoftOsciTab.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabDynamic/C_UiTabDynamic.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticPulvoConfigDemo_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleInputField_Gui.h"
#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppSettingsKeys.h"
#include "Source_App/CAppStorageParameter.h"
#include "Source_App/CAppUserCheck.h"
#include "Source_App/CAppSoftwareUpdate.h"
#include "Source_App/CComDemoBackend.h"
#include "Source_Com/CComAsipMaster.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "testsupport/WindowTestSupport.h"

#include <QComboBox>
#include <QLineEdit>
#include <QMessageBox>
#include <QProgressBar>
#include <QPushButton>
#include <QSettings>
#include <QStackedWidget>
#include <QStandardItemModel>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <map>
#include <memory>
#include <set>

using namespace mainwindowtest;

namespace {

// The set point of tab 0 of the shipped definition (an input field).
constexpr int kDemoSetPoint = 5100;
constexpr quint32 kDemoChallenge = 4711;

void demoShot(QWidget* window, const char* name)
{
    QCoreApplication::processEvents();
    const QString shot = windowtest::saveScreenshot(window, name);
    if (!qEnvironmentVariableIsEmpty("KM_SCREENSHOT_DIR")) {
        EXPECT_FALSE(shot.isEmpty()) << name;
    }
}

class MainWindowDemoRoad : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        ASSERT_TRUE(copyData());
        {
            QSettings settings(AppSettings::kFileName, QSettings::IniFormat);
            settings.beginGroup(AppSettings::kGroupSpecialTabs);
            settings.setValue(AppSettings::kConfigDemo, true);
        }
        // test multipliers for the developer's access code
        const QString codes = folder.filePath("pc-AccessCode.conf");
        QFile file(codes);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write("M1=1\nA1=2\nM2=3\nA2=4\nM3=5\nM4=6\nA3=7\nK=8\nROLE_MULTIPLIER_SERVICE=11\n"
                   "ROLE_MULTIPLIER_FACTORY=13\nROLE_MULTIPLIER_DEVELOPER=17\n");
        file.close();
        file.setPermissions(QFile::ReadOwner | QFile::WriteOwner);
        CComAsipMaster::setAccessCodeSettingsFile(codes);
        CGuiDialogUserRoleLogon::setChallengeSource([] { return kDemoChallenge; });
    }
    void TearDown() override
    {
        window.reset();
        management.reset();
        factory.reset();
        CGuiDialogUserRoleLogon::setChallengeSource(nullptr);
        CComAsipMaster::setAccessCodeSettingsFile(QString());
        QDir::setCurrent(previous);
    }

    // Answers the generator selection with its first device and the log-on
    // with the developer's code.
    bool answer(QWidget* modal)
    {
        if (auto* selection = qobject_cast<CGuiDialogGeneratorSelection*>(modal)) {
            auto* list = selection->findChild<QTableView*>();
            if (!list || !list->model() || list->model()->rowCount() == 0)
                return false;
            listedDevices.clear();
            for (int row = 0; row < list->model()->rowCount(); ++row)
                listedDevices << list->model()->index(row, 0).data().toString();
            list->setCurrentIndex(list->model()->index(0, 0));
            demoShot(selection, "demo_road_generator_selection");
            ++selections;
            QMetaObject::invokeMethod(selection, "slotSendDevInfo");
            return true;
        }
        if (auto* logon = qobject_cast<CGuiDialogUserRoleLogon*>(modal)) {
            auto* roles = logon->findChild<QComboBox*>(QStringLiteral("m_pComboBoxUrUser"));
            auto* code = logon->findChild<QLineEdit*>(QStringLiteral("m_pLineEditUrAccessCode"));
            if (!roles || !code)
                return false;
            CAppUserCheck* check = CAppUserCheck::getInstance();
            roles->setCurrentIndex(roles->findText(check->getUserRoleText(CAppUserCheck::e_ur_Developer)));
            QVariant expected;
            if (!check->calculateAccessCode(kDemoChallenge, CAppUserCheck::e_ur_Developer, &expected))
                return false;
            code->setText(expected.toString());
            ++logons;
            QMetaObject::invokeMethod(logon, "slotBtnOkClicked");
            return true;
        }
        return false;
    }

    // The window with the real management and factory, on its start frame.
    void openWindow()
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
        window->slotSetStateGui(disconnectedState(kStateLayerTwoInit));
        ASSERT_TRUE(pcWaitFor([&] { return window->frameStartup() && window->frameStartup()->isVisible(); }));
    }

    // Demo on the start frame up to the operate page.
    void connectDemo()
    {
        QPushButton* demo = window->frameStartup()->findChild<QPushButton*>(QStringLiteral("m_pButtonDemoMode"));
        ASSERT_NE(demo, nullptr);
        ASSERT_TRUE(pcWaitFor([&] { return demo->isVisible() && demo->isEnabled(); }));
        const int before = logons;
        QTest::mouseClick(demo, Qt::LeftButton);
        ASSERT_TRUE(pcWaitFor(
            [&] { return logons > before && window->stateGui().getStateLayerThree() == kStateLayerThreeOperate; },
            20000));
        ASSERT_NE(qobject_cast<CComDemoBackend*>(CAppManagement::s_pBackend), nullptr);
    }

    C_UiTabStaticPulvoConfigDemo_Gui* demoTab() const
    {
        return qobject_cast<C_UiTabStaticPulvoConfigDemo_Gui*>(window->tabMap().value(CGuiMainWindow::kTabConfigDemo));
    }

    // The task page holding the tab, or -1.
    int taskOf(QWidget* tab) const
    {
        for (int task = 0; task < CGuiMainTaskInfo::kTaskCount; ++task) {
            CGuiMainTaskInfo* info = window->taskInfo(task);
            if (info && info->m_pTabWidget && info->m_pTabWidget->indexOf(tab) >= 0)
                return task;
        }
        return -1;
    }

    void showTab(QWidget* tab)
    {
        const int task = taskOf(tab);
        ASSERT_GE(task, 0);
        auto* button = window->findChild<QToolButton*>(QStringLiteral("toolButton_%1").arg(task));
        ASSERT_NE(button, nullptr);
        if (window->stackedWidget()->currentIndex() != task)
            QTest::mouseClick(button, Qt::LeftButton);
        ASSERT_TRUE(pcWaitFor([&] { return window->stackedWidget()->currentIndex() == task; })) << task;
        window->taskInfo(task)->m_pTabWidget->setCurrentWidget(tab);
        ASSERT_TRUE(pcWaitFor([&] { return tab->isVisible(); }));
    }

    static QString valueCell(QAbstractItemModel* model, int id)
    {
        for (int row = 0; row < model->rowCount(); ++row) {
            if (model->index(row, CComDemoBackend::e_col_IdSubId).data().toString().startsWith(QString::number(id) + '-'))
                return model->index(row, CComDemoBackend::e_col_Value).data().toString();
        }
        return QString();
    }

    QTemporaryDir folder;
    QString previous;
    std::unique_ptr<CAppBackendFactory> factory = std::make_unique<CAppBackendFactory>();
    std::unique_ptr<CAppManagement> management = std::make_unique<CAppManagement>();
    std::unique_ptr<CGuiMainWindow> window;
    QStringList listedDevices;
    int selections = 0;
    int logons = 0;
};

TEST_F(MainWindowDemoRoad, DemoConnectPagesTableEditsReconnectAndTheSeparateWindow)
{
    windowtest::QtWarningGuard warnings;
    ReportLog reports;
    reports.answer = [this](QWidget* modal) { return answer(modal); };
    window = std::make_unique<CGuiMainWindow>(management.get());
    management->setMainWindow(window.get());
    QObject::connect(factory.get(), &CAppBackendFactory::signalBackendChanged, management.get(),
                     &CAppManagement::slotBackendChanged);
    QObject::connect(factory.get(), &CAppBackendFactory::signalBackendChanged, management.get(),
                     &CAppManagement::signalBackendChanged);
    QObject::connect(window.get(), &CGuiMainWindow::signalBackendSelected, factory.get(),
                     &CAppBackendFactory::slotChangeBackend);
    window->show();

    window->slotSetStateGui(disconnectedState(kStateLayerTwoInit));
    ASSERT_TRUE(pcWaitFor([&] { return window->frameStartup() && window->frameStartup()->isVisible(); }));
    demoShot(window.get(), "demo_road_start_frame");

    std::map<int, QString> polled;
    QObject::connect(management.get(), &CAppManagement::signalNewParameterInformation, window.get(),
                     [&](CAppParamValList list) {
                         if (list.getListKind() != 0)
                             return;
                         for (int i = 0; i < list.count(); ++i)
                             polled[list.getParamVal(i).getId()] =
                                 CComVariant::toString(list.getParamVal(i).getValue(), 10, 1.0, 'g', 10);
                     });

    ASSERT_NO_FATAL_FAILURE(connectDemo());
    EXPECT_EQ(selections, 1);
    ASSERT_FALSE(listedDevices.isEmpty()) << "the shipped definition's devices are offered";
    EXPECT_EQ(window->userRole(), CAppUserCheck::e_ur_Developer);
    const QList<int> tabs = window->tabMap().keys();
    EXPECT_TRUE(tabs.contains(CGuiMainWindow::kTabConfigDemo));
    EXPECT_EQ(tabs.first(), 0);
    auto* demo = qobject_cast<CComDemoBackend*>(CAppManagement::s_pBackend);
    ASSERT_NE(demo, nullptr);
    C_UiTabStaticPulvoConfigDemo_Gui* page = demoTab();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->model(), demo->parameterModel());
    demoShot(window.get(), "demo_road_connected");

    // Every generated page shows, and its values come from the simulation.
    int pages = 0;
    for (int id : tabs) {
        auto* dynamic = qobject_cast<C_UiTabDynamic*>(window->tabMap().value(id));
        if (!dynamic || dynamic->getWidgetMap().isEmpty())
            continue;
        ASSERT_NO_FATAL_FAILURE(showTab(dynamic));
        const CAppParamValList requested = dynamic->getRequestList();
        if (requested.count() == 0)
            continue;
        const int parameter = requested.getParamVal(0).getId();
        polled.clear();
        ASSERT_TRUE(pcWaitFor([&] { return polled.count(parameter) != 0; }, 10000)) << "tab " << id;
        EXPECT_EQ(polled[parameter], valueCell(page->model(), parameter)) << parameter;
        ++pages;
        demoShot(window.get(), QStringLiteral("demo_road_tab_%1").arg(id).toLatin1().constData());
    }
    EXPECT_GE(pages, 3);

    // The message history and the event log: showing each tab reads the
    // demo's history into its table.
    const struct {
        int tab;
        int rows;
        const char* shot;
    } histories[] = {{CGuiMainWindow::kTabMessageHistory, 7, "demo_road_message_history"},
                     {CGuiMainWindow::kTabEventLog, 5, "demo_road_event_log"}};
    for (const auto& history : histories) {
        QWidget* tab = window->tabMap().value(history.tab);
        ASSERT_NE(tab, nullptr) << history.tab;
        ASSERT_NO_FATAL_FAILURE(showTab(tab));
        auto* table = tab->findChild<QTableView*>(QStringLiteral("m_pTableView"));
        ASSERT_NE(table, nullptr);
        ASSERT_TRUE(pcWaitFor([&] { return table->model() && table->model()->rowCount() == history.rows; }, 10000))
            << history.tab << ": " << (table->model() ? table->model()->rowCount() : -1);
        demoShot(window.get(), history.shot);
    }

    // Control, then a value typed into the set point's field: it shows in
    // the demo table.
    auto* operate = qobject_cast<C_UiTabDynamic*>(window->tabMap().value(0));
    ASSERT_NE(operate, nullptr);
    ASSERT_NO_FATAL_FAILURE(showTab(operate));
    QTest::mouseClick(window->controlButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->generatorStatus().isControlActive(); }, 10000));
    C_UiWidgetModuleInputField_Gui* field = nullptr;
    for (CGuiAbstractWidget* widget : operate->getWidgetMap()) {
        auto* input = qobject_cast<C_UiWidgetModuleInputField_Gui*>(widget);
        if (input && input->getAppStorageParameter() && input->getAppStorageParameter()->getId() == kDemoSetPoint)
            field = input;
    }
    ASSERT_NE(field, nullptr);
    ASSERT_TRUE(pcWaitFor([&] { return field->spinBox()->isEnabled(); }, 10000));
    const QString typed = valueCell(page->model(), kDemoSetPoint) == "77" ? "78" : "77";
    field->spinBox()->lineEdit()->setFocus();
    field->spinBox()->lineEdit()->selectAll();
    field->spinBox()->lineEdit()->setText(typed);
    QTest::keyClick(field->spinBox()->lineEdit(), Qt::Key_Return);
    field->spinBox()->lineEdit()->clearFocus();
    ASSERT_TRUE(pcWaitFor([&] { return valueCell(page->model(), kDemoSetPoint) == typed; }, 10000))
        << valueCell(page->model(), kDemoSetPoint).toStdString();
    demoShot(window.get(), "demo_road_value_typed");

    // The demo configuration tab: the row of the set point is there; a cell
    // edited in its table shows in the field with the next poll.
    ASSERT_NO_FATAL_FAILURE(showTab(page));
    QAbstractItemModel* model = page->tableView()->model();
    ASSERT_EQ(model, demo->parameterModel());
    int row = -1;
    for (int r = 0; r < model->rowCount(); ++r) {
        if (model->index(r, CComDemoBackend::e_col_IdSubId).data().toString().startsWith("5100-"))
            row = r;
    }
    ASSERT_GE(row, 0);
    demoShot(window.get(), "demo_road_demo_tab_page");
    ASSERT_TRUE(model->setData(model->index(row, CComDemoBackend::e_col_Value), QStringLiteral("33"), Qt::EditRole));
    ASSERT_NO_FATAL_FAILURE(showTab(operate));
    ASSERT_TRUE(pcWaitFor([&] { return field->spinBox()->lineEdit()->text() == "33"; }, 10000))
        << field->spinBox()->lineEdit()->text().toStdString();
    demoShot(window.get(), "demo_road_cell_edited");

    // The separate window views the same table.
    ASSERT_NO_FATAL_FAILURE(showTab(page));
    QPushButton* separate = page->findChild<QPushButton*>(QStringLiteral("m_pBtnNewWindow"));
    ASSERT_NE(separate, nullptr);
    QTest::mouseClick(separate, Qt::LeftButton);
    C_UiTabStaticPulvoConfigDemo_Gui* second = C_UiTabStaticPulvoConfigDemo_Gui::separateWindow();
    ASSERT_NE(second, nullptr);
    ASSERT_TRUE(QTest::qWaitForWindowExposed(second));
    EXPECT_EQ(second->tableView()->model(), demo->parameterModel());
    demoShot(second, "demo_road_demo_tab_window");

    // Disconnect: the demo goes, both views drop its table; connect again.
    QTest::mouseClick(window->controlButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return !window->generatorStatus().isControlActive(); }, 10000));
    QTest::mouseClick(window->disconnectButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->frameStartup() && window->frameStartup()->isVisible(); }, 15000));
    EXPECT_EQ(window->stateGui().getStateLayerOne(), kStateLayerOneDisconnected);
    demoShot(window.get(), "demo_road_disconnected");
    // the factory drops the demo only when the next backend comes
    ASSERT_NO_FATAL_FAILURE(connectDemo());
    EXPECT_EQ(selections, 2);
    auto* again = qobject_cast<CComDemoBackend*>(CAppManagement::s_pBackend);
    ASSERT_NE(again, nullptr);
    page = demoTab();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->model(), again->parameterModel());
    EXPECT_EQ(second->model(), again->parameterModel()) << "the separate window follows the new demo";
    ASSERT_NO_FATAL_FAILURE(showTab(operate = qobject_cast<C_UiTabDynamic*>(window->tabMap().value(0))));
    polled.clear();
    ASSERT_TRUE(pcWaitFor([&] { return polled.count(kDemoSetPoint) != 0; }, 10000));
    ASSERT_NO_FATAL_FAILURE(showTab(page));
    demoShot(window.get(), "demo_road_reconnected");
    EXPECT_EQ(reports.messages.size(), 0) << reports.messages.value(0).getText().toStdString()
                                          << reports.messages.value(0).getDetails().join(QString()).toStdString();
}

// The trending tab on the demonstration road: the two channels of the
// shipped definition's tab 500 recorded from the simulated device for 10 s
// with auto-save every 2 s; the CSV file holds their names with units and
// every recorded row.
class MainWindowDemoTrending : public MainWindowDemoRoad
{
};

TEST_F(MainWindowDemoTrending, TwoChannelsRecordedForTenSecondsWithAutoSaveEveryTwoSeconds)
{
    ReportLog reports;
    reports.answer = [this](QWidget* modal) { return answer(modal); };
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(connectDemo());

    auto* tab = qobject_cast<C_UiDataVisuTrendingTab*>(window->tabMap().value(CGuiMainWindow::kTabTrending));
    ASSERT_NE(tab, nullptr);
    ASSERT_NO_FATAL_FAILURE(showTab(tab));
    QString file;
    ASSERT_NO_FATAL_FAILURE(trendingRecordTenSecondsWithAutoSave(tab, &file));
    demoShot(window.get(), "trending_demo_recorded");

    trendingExpectFileOfTheRecording(tab, file);
}

// The soft oscilloscope on the simulated device: armed from the tab, the
// demo's recording fetched and plotted with the channels of tab 501, and
// saved as CSV with the plotter's save button.
class MainWindowDemoSoftOsci : public MainWindowDemoRoad
{
};

TEST_F(MainWindowDemoSoftOsci, ArmedFromTheTabTheRecordingIsFetchedPlottedAndSaved)
{
    ReportLog reports;
    reports.answer = [this](QWidget* modal) { return answer(modal); };
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(connectDemo());

    auto* tab = qobject_cast<C_UiDataVisuSoftOsciTab*>(window->tabMap().value(CGuiMainWindow::kTabSoftOsci));
    ASSERT_NE(tab, nullptr);
    ASSERT_NO_FATAL_FAILURE(showTab(tab));
    EXPECT_TRUE(tab->getPollingTimer()->isActive());
    QPushButton* toggle = tab->findChild<QPushButton*>(QStringLiteral("m_pBtnEnblTrigger"));
    ASSERT_NE(toggle, nullptr);
    ASSERT_TRUE(pcWaitFor([&] { return tab->getDeviceState() == C_UiDataVisuSoftOsciTab::kStateWaitForStart; }));
    QTest::mouseClick(toggle, Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return tab->getShownDataLog() != nullptr; }, 20000));
    EXPECT_EQ(tab->getLastDataLogResult(), TOOL_ERROR_COM_NONE);
    const C_ComDataLog* log = tab->getShownDataLog();
    ASSERT_GT(log->m_channels.size(), 0);
    ASSERT_GT(log->m_timeStamps.size(), 0);
    EXPECT_EQ(tab->getPlotter()->getDataLog(), log);
    // the demo's recording is one of the channels that tab 501 describes
    EXPECT_EQ(log->m_channels.at(0).m_paramDef.getDescription(), QStringLiteral("Forward power 1, module 1 (digits)"));
    // the simulated device reports the fetch (5) and then the data loaded (6)
    ASSERT_TRUE(pcWaitFor([&] { return tab->getDeviceState() == C_UiDataVisuSoftOsciTab::kStateDataLoaded; }));
    EXPECT_EQ(tab->getControls()->getStateText(), QStringLiteral("Data loaded"));
    demoShot(window.get(), "softosci_demo_recording_plotted");

    const QString target = folder.filePath(QStringLiteral("demo_recording.csv"));
    C_UiDataVisuHelper::setSaveFileChooser(
        [&](QWidget*, const QString&, const QString&, const QString&) { return target; });
    QTest::mouseClick(tab->findChild<QPushButton*>(QStringLiteral("m_pButtonSave")), Qt::LeftButton);
    C_UiDataVisuHelper::setSaveFileChooser(nullptr);
    QFile saved(target);
    ASSERT_TRUE(saved.open(QIODevice::ReadOnly));
    const QList<QByteArray> lines = saved.readAll().trimmed().split('\n');
    EXPECT_GT(lines.size(), log->m_timeStamps.size());
    EXPECT_EQ(reports.messages.size(), 0) << reports.messages.value(0).getText().toStdString();
}

} // namespace

// The software update on the simulated device, driven from the update page
// of the real window: the archive chosen through the frame's chooser and
// checked; the question of an archive of the device's own level answered
// Cancel (the page resets), that of an older one answered OK (Start becomes
// usable); a newer archive started, its upload through the demo's transfer
// and the component texts in the progress dialog up to Finish, after which
// the device table shows the archive's integration level. A second run is
// cancelled during its upload: the demo's transfer stops, the cancel is
// reported once, the dialog closes, Start waits for a new check and the
// level stays. A screenshot at each stage.
class MainWindowDemoSoftwareUpdate : public MainWindowDemoRoad
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(MainWindowDemoRoad::SetUp());
        ASSERT_TRUE(archives.isValid());
        previousChooser = CGuiFrameSoftwareUpdate::setFileChooser(
            [this](QWidget*, const QString&, const QString&, const QString&) { return chosenArchive; });
    }
    void TearDown() override
    {
        CGuiFrameSoftwareUpdate::setFileChooser(previousChooser);
        MainWindowDemoRoad::TearDown();
    }

    // An update archive for the simulated device at `level`, large enough
    // that its simulated upload takes a while.
    QString makeArchive(int level)
    {
        const QString folder = archives.filePath(QString("content_%1").arg(level));
        EXPECT_TRUE(QDir().mkpath(folder));
        QFile program(folder + "/ctrl.tar.bz2");
        EXPECT_TRUE(program.open(QIODevice::WriteOnly));
        QByteArray noise(200000, '\0');
        for (int i = 0; i < noise.size(); ++i)
            noise[i] = char((i * 7919) >> 3);
        program.write(noise);
        program.close();
        QFile definition(folder + "/UpdateFileDefinition.xml");
        EXPECT_TRUE(definition.open(QIODevice::WriteOnly));
        definition.write(QString("<GenericUpdateInformation version=\"0.1\" IntegrationLevel=\"%1\" "
                                 "GeneratorSystemId=\"%2\">\n"
                                 "<Component newSoftwareVersion=\"1\" downloadFormat=\"localTarBz\" "
                                 "fileName=\"./UpdateFiles/ctrl.tar.bz2\"/>\n"
                                 "</GenericUpdateInformation>\n")
                             .arg(level)
                             .arg(CAppManagement::s_connectedDeviceInfo.devType)
                             .toUtf8());
        definition.close();
        const QString archive = archives.filePath(QString("System_%1.tar.bz2").arg(level));
        EXPECT_TRUE(updateTarBz(archive, folder, {"UpdateFileDefinition.xml", "ctrl.tar.bz2"}));
        return archive;
    }
    // Browses to `archive` and waits for its check's end.
    void browse(CGuiFrameSoftwareUpdate* frame, const QString& archive)
    {
        chosenArchive = archive;
        QTest::mouseClick(frame->browseButton(), Qt::LeftButton);
    }

    QTemporaryDir archives;
    QString chosenArchive;
    CGuiFrameSoftwareUpdate::FileChooser previousChooser;
};

// Browse pressed while the step of the page's previous request (the Ready
// that follows a reset) still waits in the queue: the selection and the
// check of the archive run once, and its question comes once.
TEST_F(MainWindowDemoSoftwareUpdate, BrowseWhileTheRequestBeforeWaitsChecksAndAsksOnce)
{
    ReportLog reports;
    QStringList questions;
    int chosen = 0;
    reports.answer = [&](QWidget* modal) {
        if (answer(modal))
            return true;
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box && box->icon() == QMessageBox::Question) {
            questions << box->text().trimmed();
            box->button(QMessageBox::Cancel)->click();
            return true;
        }
        return false;
    };
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(connectDemo());
    const int deviceLevel = CAppManagement::s_connectedDeviceInfo.il;
    CGuiFrameSoftwareUpdate* frame = nullptr;
    ASSERT_NO_FATAL_FAILURE(openSoftwareUpdatePage(window.get(), deviceLevel, &frame));
    chosenArchive = makeArchive(deviceLevel);
    CGuiFrameSoftwareUpdate::setFileChooser([&](QWidget*, const QString&, const QString&, const QString&) {
        ++chosen;
        return chosenArchive;
    });
    std::vector<int> checks;
    QObject::connect(management.get(), &CAppManagement::signalStateChanged, window.get(),
                     [&](CAppStateDescriptor s) {
                         if (s.getStateLayerFourSoftwareUpdate() == CAppSoftwareUpdate::e_swu_CheckFile)
                             checks.push_back(s.getStateLayerFourSoftwareUpdate());
                     });

    // Both requests before the event loop turns, as after a reset.
    emit frame->signalRequestStateChange(CAppSoftwareUpdate::e_swu_Ready);
    QTest::mouseClick(frame->browseButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return !questions.isEmpty(); }, 30000));
    ASSERT_TRUE(pcWaitFor([&] { return frame->pathField()->text().isEmpty(); }));
    // Time for a repeated step to show itself.
    pcWaitFor([] { return false; }, 1000);
    EXPECT_EQ(chosen, 1) << "the file chosen once";
    EXPECT_EQ(checks.size(), 1u) << "the archive checked once";
    EXPECT_EQ(questions.size(), 1) << questions.join(" | ").toStdString();
    EXPECT_EQ(questions.value(0), CGuiTextHandler::getInstance()->getText("TOOL_SW_UPDATE_SAME_SW_VERSION"));
    EXPECT_FALSE(frame->startButton()->isEnabled());
    EXPECT_TRUE(frame->browseButton()->isEnabled());
    EXPECT_EQ(reports.messages.size(), 0) << reports.messages.value(0).getText().toStdString();
}

TEST_F(MainWindowDemoSoftwareUpdate, CheckedArchiveRunsToFinishAndACancelledUploadLeavesTheDeviceAsItWas)
{
    ReportLog reports;
    // The questions: Cancel for the same level, OK for an older one.
    QStringList questions;
    int questionAnswer = QMessageBox::Cancel;
    // The progress dialog, looked at from the closer's timer, which also
    // fires inside the run's waits.
    bool cancelDuringUpload = false;
    bool sawUpload = false;
    bool finishAtStart = true;
    bool finished = false;
    bool cancelled = false;
    QString endText;
    QStringList dialogTexts;
    reports.answer = [&](QWidget* modal) {
        if (answer(modal))
            return true;
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box && box->icon() == QMessageBox::Question) {
            questions << box->text().trimmed();
            box->button(QMessageBox::StandardButton(questionAnswer))->click();
            return true;
        }
        auto* progress = qobject_cast<CGuiDialogProgressBarSwUpdate*>(modal);
        if (!progress)
            return false;
        const QString text = progress->descriptionLabel()->text();
        if (dialogTexts.isEmpty() || dialogTexts.last() != text)
            dialogTexts << text;
        const bool uploading = text == CGuiTextHandler::getInstance()->getText("TOOL_PROCESS_TYPE_START_SW_UPDATE");
        if (uploading && !sawUpload) {
            sawUpload = true;
            finishAtStart = progress->finishButton()->isEnabled();
            demoShot(progress, cancelDuringUpload ? "demo_software_update_cancel_upload" : "demo_software_update_upload");
        }
        if (cancelDuringUpload && uploading && !cancelled && progress->progressBar()->value() > 0) {
            // The request that ends the run, as the dialog sends it.
            cancelled = true;
            emit progress->signalRequestStateChange(CAppSoftwareUpdate::e_swu_Ready);
            return true;
        }
        if (progress->finishButton()->isEnabled() && !finished) {
            finished = true;
            endText = text;
            demoShot(progress, "demo_software_update_finished");
            progress->finishButton()->click();
        }
        return true;
    };
    ASSERT_NO_FATAL_FAILURE(openWindow());
    ASSERT_NO_FATAL_FAILURE(connectDemo());
    auto* demo = qobject_cast<CComDemoBackend*>(CAppManagement::s_pBackend);
    ASSERT_NE(demo, nullptr);
    // The component update runs ten times as fast; the upload as it is.
    demo->setTimeScaleForTests(0.1);
    // The update page with the device's versions.
    const int deviceLevel = CAppManagement::s_connectedDeviceInfo.il;
    CGuiFrameSoftwareUpdate* frame = nullptr;
    ASSERT_NO_FATAL_FAILURE(openSoftwareUpdatePage(window.get(), deviceLevel, &frame));
    demoShot(window.get(), "demo_software_update_page");

    // The same level: its question answered Cancel resets the page.
    browse(frame, makeArchive(deviceLevel));
    ASSERT_TRUE(pcWaitFor([&] { return questions.size() == 1; }, 30000));
    EXPECT_EQ(questions.value(0), CGuiTextHandler::getInstance()->getText("TOOL_SW_UPDATE_SAME_SW_VERSION"));
    ASSERT_TRUE(pcWaitFor([&] { return frame->pathField()->text().isEmpty(); }));
    EXPECT_FALSE(frame->startButton()->isEnabled());
    // An older level: its question answered OK makes Start usable.
    if (deviceLevel > 0) {
        questionAnswer = QMessageBox::Ok;
        browse(frame, makeArchive(deviceLevel - 1));
        ASSERT_TRUE(pcWaitFor([&] { return questions.size() == 2; }, 30000));
        EXPECT_EQ(questions.value(1), CGuiTextHandler::getInstance()->getText("TOOL_SW_UPDATE_DOWNGRADE"));
        ASSERT_TRUE(pcWaitFor([&] { return frame->startButton()->isEnabled(); }, 10000));
    }

    // A newer level: checked without a question, Start usable.
    const int level = deviceLevel + 1;
    const QString newer = makeArchive(level);
    browse(frame, newer);
    ASSERT_TRUE(pcWaitFor([&] { return frame->pathField()->text() == newer && frame->startButton()->isEnabled(); },
                          30000))
        << reports.messages.value(0).getText().toStdString();
    EXPECT_TRUE(versionTableText(frame->updateTable()).contains(QString("Integration level=%1").arg(level)));
    demoShot(window.get(), "demo_software_update_checked");

    // Start: the upload, the component texts, Finish.
    std::vector<CAppProgressInformation> records;
    QObject::connect(management.get(), &CAppManagement::signalSendProgressBarValue, window.get(),
                     [&](CAppProgressInformation p) { records.push_back(p); });
    QTest::mouseClick(frame->startButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return finished; }, 60000)) << dialogTexts.join(" | ").toStdString();
    EXPECT_TRUE(sawUpload);
    EXPECT_FALSE(finishAtStart);
    EXPECT_EQ(endText, CGuiTextHandler::getInstance()->getText("TOOL_PROCESS_TYPE_SW_UPDATE_SUCCESSFUL"));
    std::set<int> types;
    for (const CAppProgressInformation& p : records)
        types.insert(p.getProcessType());
    for (int type : {51, 11, 12, 13, 55})
        EXPECT_TRUE(types.count(type)) << type;
    ASSERT_TRUE(pcWaitFor([&] { return !frame->progressDialog()->isVisible(); }));
    ASSERT_TRUE(pcWaitFor([&] {
        return versionTableText(frame->deviceTable()).contains(QString("Integration level=%1").arg(level));
    }, 10000)) << versionTableText(frame->deviceTable()).toStdString();
    EXPECT_FALSE(frame->startButton()->isEnabled()) << "a new run needs a new check";
    demoShot(window.get(), "demo_software_update_done");
    EXPECT_EQ(reports.messages.size(), 0) << reports.messages.value(0).getText().toStdString();

    // A second run, cancelled while its archive is still being uploaded.
    const QString next = makeArchive(level + 1);
    browse(frame, next);
    ASSERT_TRUE(pcWaitFor([&] { return frame->pathField()->text() == next && frame->startButton()->isEnabled(); },
                          30000));
    demo->setTimeScaleForTests(1.0);
    cancelDuringUpload = true;
    sawUpload = false;
    records.clear();
    QTest::mouseClick(frame->startButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return cancelled; }, 30000)) << dialogTexts.join(" | ").toStdString();
    ASSERT_TRUE(pcWaitFor([&] { return !frame->progressDialog()->isVisible(); }, 10000));
    EXPECT_FALSE(demo->isFileTransferActive()) << "the demo's transfer stopped";
    ASSERT_TRUE(pcWaitFor([&] { return reports.count(TOOL_ERROR_FILE_ABORT_ERROR) >= 1; }));
    pcWaitFor([] { return false; }, 500);
    EXPECT_EQ(reports.count(TOOL_ERROR_FILE_ABORT_ERROR), 1) << "reported once";
    EXPECT_EQ(reports.messages.size(), 1) << reports.messages.value(1).getText().toStdString();
    for (const CAppProgressInformation& p : records) {
        EXPECT_NE(p.getProcessType(), 55);
        EXPECT_LT(p.getValue(), p.getMaximum()) << "no record claims the archive went whole";
    }
    EXPECT_TRUE(frame->browseButton()->isEnabled());
    EXPECT_FALSE(frame->startButton()->isEnabled());
    EXPECT_EQ(CComVariant::toString(demo->getDemoParamData(CComDemoBackend::kParamUpdateState, 1).value, 10, 1.0, 'f', 0),
              "2")
        << "the device waits for an archive again";
    ASSERT_TRUE(pcWaitFor([&] {
        return versionTableText(frame->deviceTable()).contains(QString("Integration level=%1").arg(level));
    }, 10000)) << "the level stays: " << versionTableText(frame->deviceTable()).toStdString();
    demoShot(window.get(), "demo_software_update_cancelled");
}
