// The whole program on the plant a user starts: scripts/start_generator.sh
// (what scripts/run.sh starts) on a fresh board with free ports, and the
// program Pulsaro_Vuvud (its application object, window and event loop, as
// its main runs them) in the run folder the script made. The tests drive the
// window as a user does, with clicks and typed text on its widgets; file
// dialogs are answered through their seams. They share the one plant and the
// one program (a QApplication per process): they run inside its event loop,
// each from the start frame back to it.
//
// Any error box, any software-fault warning (61501) in the firmware's output
// or in the message history, anything the program writes to its standard
// error (Qt's warnings, before, while and after its message handler is
// installed) and any line the plant prints after its start but those a user
// needs (kTourLineShapes) fail the run. A screenshot of every step of the
// tour goes to build/screenshots/tour/.
#include "PlantWindowHarness.h"

#include "Pkg_SoftwareUpdate/CGuiFrameSoftwareUpdate.h"
#include "Pkg_Ui/Pkg_UiDataVisu/C_UiDataVisuHelper.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuSoftOsci/C_UiDataVisuSoftOsciControls_Abstr.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuSoftOsci/C_UiDataVisuSoftOsciTab.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuTrending/C_UiDataVisuTrendingTab.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticFingerprint_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetTextInput.h"
#include "Program/CApplication.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppParameterConfigurationHandling.h"
#include "Source_App/CAppUpdateSWCatalog.h"
#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComInterfaceConfiguration.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Com/ComParameterIndices.h"
#include "Source_Com/PcConstants.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/CGuiMessage.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/GuiUserRoles.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "Source_Gui/MainWindow/CGuiMainWindow.h"

#include <QAbstractItemModel>
#include <QCheckBox>
#include <QClipboard>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QTabWidget>
#include <QTableView>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <functional>
#include <memory>
#include <regex>
#include <string>

namespace {

// The plant comes up in about 30 s on an idle host (factory set-up, one
// module's data download); the limit is only against a hang.
constexpr int kPlantReadyLimitMs = 240000;
// The service role's multiplier of this PC's access-code settings (a
// technician's own file; the source tree holds none).
constexpr quint32 kTourServiceMultiplier = 29;
// The warning of a fault of the firmware's own program, its text in the
// message panel and history, and the firmware's line of a statechart that
// failed.
const char kSoftwareFault[] = "61501";
const char kSoftwareFaultText[] = "Internal failure of the generator application";
const char kStatechartError[] = "statechart ERROR";
// The information of every start of the plant (its Ethernet settings are
// the host's) as the message history shows it.
const char kHostEthernetSettingsText[] = "Ethernet settings left to the host";

// The last line of the plant's start (the start's own lines are the
// script's start test's business).
const char kSystemReady[] = "CQR77Application: system ready";
// The lines a user needs that the plant may print after its start while the
// window is used: the firmware's end at the tour's Ctrl-C. Whatever else it
// prints during the tour (developer output, timing lines, a line at every
// read or arm) fills the user's terminal.
const char kFirmwareEnd[] = "OSignalHandler_signalHandler: SIGTERM/SIGINT (15) received!!!";
const char* const kTourLineShapes[] = {
    "OSignalHandler_signalHandler: SIGTERM/SIGINT \\(15\\) received!!!",
};

// The plant's lines after its start that have none of the tour's shapes.
std::vector<std::string> unexpectedTerminalLines(const PlantProcess& plant)
{
    std::vector<std::string> unexpected;
    bool started = false;
    const std::string output = plant.output();
    std::size_t begin = 0;
    for (std::size_t end = output.find('\n'); end != std::string::npos; begin = end + 1, end = output.find('\n', begin)) {
        const std::string line = output.substr(begin, end - begin);
        if (!started) {
            started = line == kSystemReady;
            continue;
        }
        bool known = false;
        for (const char* shape : kTourLineShapes)
            known = known || std::regex_match(line, std::regex(shape));
        if (!known)
            unexpected.push_back(line);
    }
    return unexpected;
}

std::string joined(const std::vector<std::string>& lines)
{
    std::string text;
    for (const std::string& line : lines)
        text += "  \"" + line + "\"\n";
    return text;
}

// The firmware's lines that tell of a software fault.
std::vector<std::string> softwareFaultLines(const PlantProcess& plant)
{
    std::vector<std::string> lines;
    for (const char* fragment : {kSoftwareFault, kSoftwareFaultText, kStatechartError}) {
        for (const std::string& line : plant.linesWith(fragment))
            lines.push_back(line);
    }
    return lines;
}

// What the tour adds to the run's g_plant.
struct TourWorld {
    QString folder;         // the test's own files
    QString stderrFile;     // the program's standard error
    QStringList errorBoxes; // every report of the message handler, every warning box
};
TourWorld g_tour;

QString tourText(const char* key) { return CGuiTextHandler::getInstance()->getText(QLatin1String(key)); }

// Connect on the start frame, logged on once as `role`, up to the operate page.
void connectOnceAs(E_UserRole role)
{
    int logons = 0;
    ASSERT_NO_FATAL_FAILURE(connectAs(role, &logons));
    EXPECT_EQ(logons, 1);
}

void takeControl(bool take)
{
    QToolButton* control = window()->controlButton();
    ASSERT_TRUE(waitFor([&] { return control->isVisible() && control->isEnabled(); }));
    if (window()->generatorStatus().isControlActive() != take)
        QTest::mouseClick(control, Qt::LeftButton);
    ASSERT_TRUE(waitFor([&] { return window()->generatorStatus().isControlActive() == take; }));
}

// The rows of a version table as "text=value".
QStringList versionRows(QTableView* table)
{
    QStringList rows;
    const QAbstractItemModel* model = table ? table->model() : nullptr;
    for (int row = 0; model && row < model->rowCount(); ++row)
        rows << model->index(row, 0).data().toString() + "=" + model->index(row, 1).data().toString();
    return rows;
}

bool updateTarBz(const QString& archive, const QString& folder, const QStringList& entries)
{
    QProcess tar;
    tar.start("tar", QStringList{"-cjf", archive, "-C", folder} + entries);
    return tar.waitForFinished(30000) && tar.exitStatus() == QProcess::NormalExit && tar.exitCode() == 0;
}

// Every run's check: no error box, no software fault.
class PlantWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_NE(window(), nullptr);
        m_boxesBefore = g_tour.errorBoxes.size();
    }
    void TearDown() override
    {
        g_plant.answer = nullptr;
        // A test that stopped half-way leaves the next one the start frame.
        if (window()->frameStartup() && !window()->frameStartup()->isVisible()) {
            if (window()->generatorStatus().isControlActive() && window()->controlButton()->isEnabled())
                QTest::mouseClick(window()->controlButton(), Qt::LeftButton);
            EXPECT_NO_FATAL_FAILURE(disconnectFromThePlant());
        }
        EXPECT_EQ(g_tour.errorBoxes.size(), m_boxesBefore)
            << "error boxes:\n" << g_tour.errorBoxes.mid(m_boxesBefore).join('\n').toStdString();
        EXPECT_TRUE(softwareFaultLines(*g_plant.plant).empty()) << g_plant.plant->output();
        const std::vector<std::string> unexpected = unexpectedTerminalLines(*g_plant.plant);
        EXPECT_TRUE(unexpected.empty()) << "the plant printed on the user's terminal:\n" << joined(unexpected);
        // nor in the message panel of the device's pending messages
        for (QLabel* label : window()->findChildren<QLabel*>()) {
            if (label->isVisible())
                EXPECT_FALSE(label->text().contains(kSoftwareFaultText) || label->text().contains(kSoftwareFault))
                    << label->text().toStdString();
        }
    }
    int m_boxesBefore = 0;
};

} // namespace

// The fingerprint tab's device table shows the connected device as soon as
// the window is connected, and after a reconnection the device as it now
// is (its integration level changed meanwhile by a factory technician).
TEST_F(PlantWindow, FingerprintTableShowsTheConnectedDeviceAndFollowsAReconnection)
{
    const qint64 type = plantWord(kParamDeviceType, CComVariant::sint32);
    const qint64 level = plantWord(kParamIntegrationLevel);
    ASSERT_GT(type, 0);
    ASSERT_GE(level, 0);
    ASSERT_NO_FATAL_FAILURE(connectOnceAs(e_ur_Operator));
    // the tab stays the window's from one connection to the next
    auto* tab = qobject_cast<C_UiTabStaticFingerprint*>(window()->tabMap().value(CGuiMainWindow::kTabFingerprint));
    auto* table = tab ? tab->findChild<QTableView*>("m_pTableViewDeviceInfo") : nullptr;
    ASSERT_NE(table, nullptr);
    auto cells = [&] {
        return QStringList{table->model()->index(0, 0).data().toString(), table->model()->index(1, 0).data().toString()};
    };
    ASSERT_NO_FATAL_FAILURE(showTab(CGuiMainTaskInfo::kTaskDiagnosis, tab));
    EXPECT_EQ(cells(), QStringList({QString::number(type), QString::number(level)})) << "before any action";
    shot("fingerprint_device_table");
    ASSERT_NO_FATAL_FAILURE(disconnectFromThePlant());
    EXPECT_EQ(cells(), QStringList({"", ""})) << "the device is gone";

    // Another integration level, written at the factory role.
    const qint64 other = level == 3 ? 2 : 3;
    {
        CComAsipEthernetMaster master;
        master.setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", g_plant.plant->servicePort()));
        ASSERT_EQ(master.connectToDevice(), TOOL_ERROR_COM_NONE);
        ASSERT_EQ(master.takeControl(), TOOL_ERROR_COM_NONE);
        ASSERT_EQ(master.setUserRole(e_ur_Factory), TOOL_ERROR_COM_NONE);
        EXPECT_EQ(master.writeParameter(CComParamVal(kParamIntegrationLevel, 1,
                                                     CComVariant(quint32(other), CComVariant::uint32), 0)),
                  TOOL_ERROR_COM_NONE);
        master.releaseControl();
        master.disconnectFromDevice();
    }
    ASSERT_EQ(plantWord(kParamIntegrationLevel), other);
    ASSERT_NO_FATAL_FAILURE(connectOnceAs(e_ur_Operator));
    ASSERT_NO_FATAL_FAILURE(showTab(CGuiMainTaskInfo::kTaskDiagnosis, tab));
    EXPECT_EQ(cells(), QStringList({QString::number(type), QString::number(other)})) << "after the reconnection";
    shot("fingerprint_device_table_reconnected");
    ASSERT_NO_FATAL_FAILURE(disconnectFromThePlant());
}

// The update page as the operator finds it: the page shows, Browse and
// Start are shut and say why; the generator's table lists its components
// under their texts.
TEST_F(PlantWindow, UpdatePageShowsTheOperatorWhyItIsShutAndTheDeviceVersionsWithTexts)
{
    ASSERT_NO_FATAL_FAILURE(connectOnceAs(e_ur_Operator));
    ASSERT_NO_FATAL_FAILURE(takeControl(true));
    ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskSoftwareUpdate));
    CGuiFrameSoftwareUpdate* frame = window()->frameSoftwareUpdate();
    ASSERT_TRUE(waitFor([&] { return !versionRows(frame->deviceTable()).isEmpty(); }));
    EXPECT_FALSE(frame->browseButton()->isEnabled());
    EXPECT_FALSE(frame->startButton()->isEnabled());
    const QString why = frame->browseButton()->toolTip();
    EXPECT_TRUE(why.contains("Service") && why.contains("Factory") && why.contains("Developer") &&
                why.contains("Operator"))
        << why.toStdString();
    EXPECT_EQ(frame->startButton()->toolTip(), why);
    const QStringList rows = versionRows(frame->deviceTable());
    const qint64 type = plantWord(kParamDeviceType, CComVariant::sint32);
    EXPECT_TRUE(rows.contains(QString("Generator system id=%1").arg(type))) << rows.join(';').toStdString();
    EXPECT_TRUE(rows.contains(QString("Integration level=%1").arg(plantWord(kParamIntegrationLevel))))
        << rows.join(';').toStdString();
    EXPECT_TRUE(rows.contains("Software version=" + CAppUpdateSWCatalog::versionText(quint32(
                                                        plantWord(kParamSoftwareVersion, CComVariant::sint32)))))
        << rows.join(';').toStdString();
    const QString component = CAppUpdateSWCatalog::getComponentText(CAppUpdateSWCatalog::componentKey(
        quint32(plantWord(kParamDeviceTypeZq)), quint32(plantWord(kParamProductCode))));
    EXPECT_TRUE(rows.filter(component + "=").size() == 1) << rows.join(';').toStdString();
    for (const QString& row : rows)
        EXPECT_FALSE(row.contains("IntegrationLevel") || row.contains("GeneratorSystemId") || row.contains("Component:"))
            << row.toStdString();
    shot("update_page_operator");
    ASSERT_NO_FATAL_FAILURE(takeControl(false));
    ASSERT_NO_FATAL_FAILURE(disconnectFromThePlant());
}

// The tour of every page and tab as the service role.
TEST_F(PlantWindow, TourOfEveryPageAndTab)
{
    shot("start_frame");
    ASSERT_NO_FATAL_FAILURE(connectOnceAs(e_ur_Service));
    shot("connected_operate_page");
    ASSERT_NO_FATAL_FAILURE(takeControl(true));
    shot("control_taken");

    // A set point typed into the first input of the operate page.
    ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskOperate));
    QLineEdit* input = nullptr;
    for (QLineEdit* edit : window()->taskInfo(CGuiMainTaskInfo::kTaskOperate)->m_pTaskFrame->findChildren<QLineEdit*>()) {
        if (!input && edit->isVisible() && edit->isEnabled() && !edit->isReadOnly())
            input = edit;
    }
    ASSERT_NE(input, nullptr) << "an input field on the operate page";
    const QString setPoint = input->text() == "33" ? "34" : "33";
    QTest::mouseClick(input, Qt::LeftButton);
    input->selectAll();
    QTest::keyClicks(input, setPoint);
    QTest::keyClick(input, Qt::Key_Return);
    EXPECT_TRUE(waitFor([&] { return plantWord(5100, CComVariant::uint16) == setPoint.toInt(); }))
        << "the set point on the device";
    shot("set_point_written");

    // A text of 10,000 characters pasted into the operate page's text field
    // and sent: one sentence beside the field names the limit, no box
    // opens, the field shows the device's value again, and the text reaches
    // neither the device nor the terminal (the program's standard error is
    // checked at the end).
    {
        CGuiWidgetTextInput* text = nullptr;
        for (auto* field : window()->taskInfo(CGuiMainTaskInfo::kTaskOperate)->m_pTaskFrame->findChildren<CGuiWidgetTextInput*>()) {
            if (!text && field->isVisible() && field->lineEdit()->isEnabled())
                text = field;
        }
        ASSERT_NE(text, nullptr) << "a text field on the operate page";
        QLineEdit* edit = text->lineEdit();
        const QString shown = edit->text();
        const int boxesBefore = g_tour.errorBoxes.size();
        int boxes = 0;
        g_plant.answer = [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box)
                return false;
            ++boxes;
            shot("long_text_box", box);
            box->accept();
            return true;
        };
        QApplication::clipboard()->setText(QString(10000, QLatin1Char('x')));
        QTest::mouseClick(edit, Qt::LeftButton);
        edit->selectAll();
        QTest::keyClick(edit, Qt::Key_V, Qt::ControlModifier);
        EXPECT_EQ(edit->text().size(), 10000) << "pasted";
        QTest::keyClick(edit, Qt::Key_Return);
        EXPECT_TRUE(waitFor([&] { return edit->text() == shown; })) << edit->text().size();
        auto* note = text->findChild<QLabel*>(QStringLiteral("m_pRangeStateLabel")); // made with the first note
        ASSERT_NE(note, nullptr) << "the field's note";
        EXPECT_TRUE(note->isVisible() && note->text().contains(QStringLiteral("10000 characters"))
                    && note->text().contains(QStringLiteral("at most")))
            << note->text().toStdString();
        shot("long_text_refused");
        QTest::qWait(500); // no box
        EXPECT_EQ(boxes, 0);
        g_plant.answer = nullptr;
        EXPECT_EQ(g_tour.errorBoxes.size(), boxesBefore);
    }

    // RF on and off with the power buttons.
    auto* on = window()->findChild<QToolButton*>("m_pVuvudOn");
    auto* off = window()->findChild<QToolButton*>("m_pVuvudOff");
    ASSERT_TRUE(on && off);
    ASSERT_TRUE(waitFor([&] { return on->isVisible() && on->isEnabled(); }));
    QTest::mouseClick(on, Qt::LeftButton);
    EXPECT_TRUE(waitFor([] { return window()->generatorStatus().isVuvudOn(); })) << g_plant.plant->output();
    shot("rf_on");
    QTest::mouseClick(off, Qt::LeftButton);
    EXPECT_TRUE(waitFor([] { return !window()->generatorStatus().isVuvudOn(); }));
    shot("rf_off");

    // Every tab of every page.
    for (int task : {CGuiMainTaskInfo::kTaskOperate, CGuiMainTaskInfo::kTaskConfiguration,
                     CGuiMainTaskInfo::kTaskDiagnosis, CGuiMainTaskInfo::kTaskDataVisualization}) {
        QTabWidget* tabs = window()->taskInfo(task)->m_pTabWidget;
        ASSERT_NE(tabs, nullptr);
        for (int i = 0; i < tabs->count(); ++i) {
            QWidget* tab = tabs->widget(i);
            ASSERT_NO_FATAL_FAILURE(showTab(task, tab));
            QTest::qWait(600); // one poll of its values
            shot(QStringLiteral("page%1_tab%2").arg(task).arg(i));
        }
    }

    // Oscilloscope: two channels chosen, armed, triggered, the curves, CSV.
    auto* osci = qobject_cast<C_UiDataVisuSoftOsciTab*>(window()->tabMap().value(CGuiMainWindow::kTabSoftOsci));
    ASSERT_NE(osci, nullptr);
    ASSERT_NO_FATAL_FAILURE(showTab(CGuiMainTaskInfo::kTaskDataVisualization, osci));
    {
        QList<QComboBox*> channels;
        for (QComboBox* box : osci->findChildren<QComboBox*>()) {
            if (box->isVisible() && box->isEnabled() && box->count() > 1)
                channels << box;
        }
        EXPECT_GE(channels.size(), 2) << "channel drop-downs the user can choose in";
        for (int i = 0; i < 2 && i < channels.size(); ++i) {
            // two different channels (the first and the second of the
            // list) chosen with the arrow keys on the drop-downs
            QComboBox* box = channels.at(i);
            for (int step = 0; step < box->count(); ++step)
                QTest::keyClick(box, Qt::Key_Up);
            for (int step = 0; step <= i; ++step)
                QTest::keyClick(box, Qt::Key_Down);
            EXPECT_EQ(box->currentIndex(), qMin(i + 1, box->count() - 1));
            QTest::qWait(600);
        }
        shot("osci_channels_chosen");
        auto* arm = osci->findChild<QPushButton*>("m_pBtnEnblTrigger");
        auto* trigger = osci->findChild<QPushButton*>("m_pBtnTriggerManual");
        ASSERT_TRUE(arm && trigger);
        if (!arm->isChecked())
            QTest::mouseClick(arm, Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return osci->getDeviceState() == C_UiDataVisuSoftOsciTab::kStateWaitForTrigger; }))
            << "armed";
        shot("osci_armed");
        QTest::mouseClick(trigger, Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return osci->getShownDataLog() != nullptr; }, 60000)) << "the recording plotted";
        EXPECT_TRUE(waitFor([&] { return osci->getControls()->getStateText() == "Data loaded"; }))
            << osci->getControls()->getStateText().toStdString();
        shot("osci_curves");
        if (osci->getShownDataLog()) {
            const QString csv = QDir(g_tour.folder).filePath("oscilloscope.csv");
            C_UiDataVisuHelper::setSaveFileChooser([&](QWidget*, const QString&, const QString&, const QString&) { return csv; });
            QTest::mouseClick(osci->findChild<QPushButton*>("m_pButtonSave"), Qt::LeftButton);
            EXPECT_TRUE(QFileInfo(csv).size() > 0) << "the CSV of the recording";
            C_UiDataVisuHelper::setSaveFileChooser(nullptr);
        }
    }

    // Trending: 5 s recorded, then saved.
    auto* trending = qobject_cast<C_UiDataVisuTrendingTab*>(window()->tabMap().value(CGuiMainWindow::kTabTrending));
    ASSERT_NE(trending, nullptr);
    ASSERT_NO_FATAL_FAILURE(showTab(CGuiMainTaskInfo::kTaskDataVisualization, trending));
    {
        auto* limitBox = trending->findChild<QCheckBox*>("m_pCheckBoxTimeLimit");
        auto* limit = trending->findChild<QLineEdit*>("m_pLineEditTimeLimit");
        auto* start = trending->findChild<QPushButton*>("m_pButtonStart");
        ASSERT_TRUE(limitBox && limit && start);
        if (!limitBox->isChecked())
            QTest::mouseClick(limitBox, Qt::LeftButton);
        QTest::mouseClick(limit, Qt::LeftButton);
        limit->selectAll();
        QTest::keyClicks(limit, "000005");
        QTest::keyClick(limit, Qt::Key_Return);
        QTest::mouseClick(start, Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return trending->isRecording(); }));
        shot("trending_recording");
        EXPECT_TRUE(waitFor([&] { return !trending->isRecording(); }));
        shot("trending_recorded");
        const QString csv = QDir(g_tour.folder).filePath("trending.csv");
        C_UiDataVisuHelper::setSaveFileChooser([&](QWidget*, const QString&, const QString&, const QString&) { return csv; });
        QTest::mouseClick(trending->findChild<QPushButton*>("m_pButtonSave"), Qt::LeftButton);
        EXPECT_TRUE(QFileInfo(csv).size() > 0) << "the CSV of the trend";
        C_UiDataVisuHelper::setSaveFileChooser(nullptr);
    }

    // Fingerprint: a master file of the device, then compared with it.
    auto* fingerprint =
        qobject_cast<C_UiTabStaticFingerprint*>(window()->tabMap().value(CGuiMainWindow::kTabFingerprint));
    ASSERT_NE(fingerprint, nullptr);
    ASSERT_NO_FATAL_FAILURE(showTab(CGuiMainTaskInfo::kTaskDiagnosis, fingerprint));
    {
        auto* device = fingerprint->findChild<QTableView*>("m_pTableViewDeviceInfo");
        for (int row = 0; row < 2; ++row)
            EXPECT_FALSE(device->model()->index(row, 0).data().toString().isEmpty()) << "device row " << row;
        EXPECT_NE(device->model()->index(0, 0).data().toString(), "0");
        const QString master = QDir(g_tour.folder).filePath("plant-master.fsd");
        const auto previousChooser = C_UiTabStaticFingerprint::setFileChooser(
            [&](int kind, QWidget*, const QString&, const QString&, const QString&) {
                return kind == C_UiTabStaticFingerprint::e_dk_saveMasterFile || kind == C_UiTabStaticFingerprint::e_dk_openMasterFile
                           ? master
                           : QString();
            });
        bool saved = false;
        g_plant.answer = [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box || box->text().trimmed() != tourText("TOOL_ERROR_FILE_WRITE_SUCCESSFUL"))
                return false;
            saved = true;
            shot("fingerprint_master_saved", box);
            box->accept();
            return true;
        };
        QTest::mouseClick(fingerprint->findChild<QPushButton*>("m_pButtonCreateMasterFile"), Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return saved; }));
        g_plant.answer = nullptr;
        EXPECT_TRUE(QFileInfo::exists(master));
        QTest::mouseClick(fingerprint->findChild<QPushButton*>("m_pButtonFileBrowse"), Qt::LeftButton);
        EXPECT_EQ(fingerprint->findChild<QLineEdit*>("m_pLineEditFilePath")->text(), master);
        QTest::mouseClick(fingerprint->findChild<QPushButton*>("m_pButtonCompare"), Qt::LeftButton);
        auto* verdict = fingerprint->findChild<QLabel*>("m_pLabelResultColored");
        EXPECT_TRUE(waitFor([&] { return verdict->isVisible(); }));
        EXPECT_EQ(verdict->text(), tourText("TOOL_FINGERPRINT_LABEL_RESULT_PASSED"));
        shot("fingerprint_compared");
        C_UiTabStaticFingerprint::setFileChooser(previousChooser);
    }

    // Software update: an archive of the device's own level chosen, both
    // tables with texts, its question answered with Cancel.
    ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskSoftwareUpdate));
    {
        CGuiFrameSoftwareUpdate* frame = window()->frameSoftwareUpdate();
        ASSERT_TRUE(waitFor([&] { return frame->browseButton()->isEnabled(); })) << "the service role may update";
        const qint64 level = plantWord(kParamIntegrationLevel);
        const qint64 type = plantWord(kParamDeviceType, CComVariant::sint32);
        const qint64 typeZq = plantWord(kParamDeviceTypeZq);
        const qint64 product = plantWord(kParamProductCode);
        const QString files = QDir(g_tour.folder).filePath("archive");
        QDir().mkpath(files + "/program/bin");
        QFile program(files + "/program/bin/program");
        ASSERT_TRUE(program.open(QIODevice::WriteOnly));
        program.write("the same program");
        program.close();
        QDir().mkpath(files + "/system");
        ASSERT_TRUE(updateTarBz(files + "/system/ctrl.tar.bz2", files + "/program", {"bin"}));
        QFile definition(files + "/system/UpdateFileDefinition.xml");
        ASSERT_TRUE(definition.open(QIODevice::WriteOnly));
        definition.write(QString("<GenericUpdateInformation version=\"0.1\" IntegrationLevel=\"%1\" "
                                 "GeneratorSystemId=\"%2\" SystemDeviceTypeZQ=\"%3\" SystemProductCode=\"%4\" "
                                 "SoftwareVersion=\"0x0B080300\">\n"
                                 "<Component DeviceTypeZQ=\"%3\" ProductCode=\"%4\" requestedHardwareVersion=\"%5\" "
                                 "newSoftwareVersion=\"0x0B080300\" downloadFormat=\"localTarBz\" "
                                 "fileName=\"./UpdateFiles/ctrl.tar.bz2\"/>\n</GenericUpdateInformation>\n")
                             .arg(level)
                             .arg(type)
                             .arg(typeZq)
                             .arg(product)
                             .arg(plantWord(kParamHardwareVersion))
                             .toUtf8());
        definition.close();
        const QString archive = QDir(g_tour.folder).filePath("System.tar.bz2");
        ASSERT_TRUE(updateTarBz(archive, files + "/system", {"UpdateFileDefinition.xml", "ctrl.tar.bz2"}));
        const auto previous = CGuiFrameSoftwareUpdate::setFileChooser(
            [&](QWidget*, const QString&, const QString&, const QString&) { return archive; });
        bool asked = false;
        QStringList archiveRows;
        QStringList deviceRows;
        g_plant.answer = [&](QWidget* modal) {
            auto* box = qobject_cast<QMessageBox*>(modal);
            if (!box || box->icon() != QMessageBox::Question)
                return false;
            asked = true;
            archiveRows = versionRows(frame->updateTable());
            deviceRows = versionRows(frame->deviceTable());
            shot("update_question", box);
            QAbstractButton* cancel = box->button(QMessageBox::Cancel);
            if (cancel)
                QTest::mouseClick(cancel, Qt::LeftButton);
            else
                box->reject();
            return true;
        };
        QTest::mouseClick(frame->browseButton(), Qt::LeftButton);
        EXPECT_TRUE(waitFor([&] { return asked; }, 60000)) << "the same level asks its question";
        g_plant.answer = nullptr;
        const QString levelRow = QString("Integration level=%1").arg(level);
        EXPECT_TRUE(deviceRows.contains(levelRow)) << deviceRows.join(';').toStdString();
        EXPECT_TRUE(archiveRows.contains(levelRow)) << archiveRows.join(';').toStdString();
        EXPECT_TRUE(archiveRows.contains("Software version=0B.08.03.00")) << archiveRows.join(';').toStdString();
        const QString component = CAppUpdateSWCatalog::getComponentText(
            CAppUpdateSWCatalog::componentKey(quint32(typeZq), quint32(product)));
        EXPECT_EQ(archiveRows.filter(component + "=").size(), 1) << archiveRows.join(';').toStdString();
        EXPECT_EQ(deviceRows.filter(component + "=").size(), 1) << deviceRows.join(';').toStdString();
        EXPECT_TRUE(waitFor([&] { return frame->pathField()->text().isEmpty(); })) << "cancelled: the page reset";
        EXPECT_FALSE(frame->startButton()->isEnabled());
        shot("update_cancelled");
        CGuiFrameSoftwareUpdate::setFileChooser(previous);
    }

    // Save and load the configuration.
    QWidget* configuration = window()->tabMap().value(CGuiMainWindow::kTabSaveLoadConfiguration);
    ASSERT_NE(configuration, nullptr);
    ASSERT_NO_FATAL_FAILURE(showTab(CGuiMainTaskInfo::kTaskConfiguration, configuration));
    {
        const QString file = QDir(g_tour.folder).filePath("configuration.xml");
        CAppParameterConfigurationHandling::setFileChooser(
            [&](CAppParameterConfigurationHandling::E_FileChoice, QWidget*, const QString&, const QString&,
                const QString&) { return file; });
        auto* result = configuration->findChild<QLabel*>("m_pResultLabel");
        ASSERT_NE(result, nullptr);
        QTest::mouseClick(configuration->findChild<QToolButton*>("m_pSaveParameterButton"), Qt::LeftButton);
        const QString saved = tourText("TOOL_SAVE_LOAD_PARAM_CONFIG_TAB_SAVED").arg(QDir::toNativeSeparators(file));
        EXPECT_TRUE(waitFor([&] { return result->text() == saved; })) << result->text().toStdString();
        EXPECT_GT(QFileInfo(file).size(), 0) << "the configuration saved";
        shot("configuration_saved");
        auto* load = configuration->findChild<QToolButton*>("m_pLoadParameterButton");
        EXPECT_TRUE(waitFor([&] { return load->isEnabled(); }));
        QTest::mouseClick(load, Qt::LeftButton);
        // "Configuration loaded from <file>: N values written to the device."
        const QStringList loaded = tourText("TOOL_SAVE_LOAD_PARAM_CONFIG_TAB_LOADED")
                                       .arg(QDir::toNativeSeparators(file))
                                       .arg(QStringLiteral("\x01"))
                                       .split(QLatin1Char('\x01'));
        ASSERT_EQ(loaded.size(), 2);
        auto valuesWritten = [&] {
            const QString shown = result->text();
            if (!shown.startsWith(loaded.at(0)) || !shown.endsWith(loaded.at(1)))
                return -1;
            bool number = false;
            const int values =
                shown.mid(loaded.at(0).size(), shown.size() - loaded.at(0).size() - loaded.at(1).size()).toInt(&number);
            return number ? values : -1;
        };
        EXPECT_TRUE(waitFor([&] { return valuesWritten() >= 0; }, 60000)) << result->text().toStdString();
        EXPECT_GT(valuesWritten(), 0) << result->text().toStdString();
        shot("configuration_loaded");
        CAppParameterConfigurationHandling::setFileChooser(nullptr);
    }

    // The message history holds no software fault: the factory set-up erased
    // what its own first start left (the board before it had its identity),
    // and the plant's start recorded its information that the Ethernet
    // settings are the host's (61400, every start that was not booted from
    // flash): the history was read.
    QWidget* history = window()->tabMap().value(CGuiMainWindow::kTabMessageHistory);
    ASSERT_NE(history, nullptr);
    ASSERT_NO_FATAL_FAILURE(showTab(CGuiMainTaskInfo::kTaskDiagnosis, history));
    {
        auto* read = history->findChild<QAbstractButton*>("m_pButton");
        auto* list = history->findChild<QTableView*>("m_pTableView");
        ASSERT_TRUE(read && list);
        QTest::mouseClick(read, Qt::LeftButton);
        auto rows = [&] {
            QStringList texts;
            for (int row = 0; list->model() && row < list->model()->rowCount(); ++row) {
                QStringList cells;
                for (int column = 0; column < list->model()->columnCount(); ++column)
                    cells << list->model()->index(row, column).data().toString();
                texts << cells.join(QLatin1Char('|'));
            }
            return texts;
        };
        EXPECT_TRUE(waitFor([&] { return !rows().filter(kHostEthernetSettingsText).isEmpty(); }))
            << "the history as read:\n" << rows().join('\n').toStdString();
        for (const QString& row : rows())
            EXPECT_FALSE(row.contains(kSoftwareFault) || row.contains(kSoftwareFaultText)) << row.toStdString();
        shot("message_history");
    }

    // (the diagnosis page took the control button away on the fingerprint
    // tab; the operate page gives it back)
    ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskOperate));
    ASSERT_NO_FATAL_FAILURE(takeControl(false));
    ASSERT_NO_FATAL_FAILURE(disconnectFromThePlant());
    shot("disconnected");
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    // A home, a runtime folder and the PC's access-code settings of this
    // run only.
    QTemporaryDir home;
    g_plant.serviceMultiplier = kTourServiceMultiplier;
    if (!preparePlantHome(home))
        return 2;
    g_tour.folder = home.path();
    preparePlantShots(QStringLiteral("tour"));

    // The plant as a user starts it on a PC: without the developer output,
    // not booted from flash.
    unsetenv("KM09_VERBOSE");
    unsetenv("KM09_MOUNTED_NFS");
    PlantProcess plant(home.filePath("plant").toStdString());
    if (const int status = startPlantForWindow(plant, kPlantReadyLimitMs))
        return status;

    // The program's standard error goes to a file, read at the end.
    std::fflush(stderr);
    g_tour.stderrFile = home.filePath("stderr.txt");
    const int savedStderr = dup(2);
    const int errFile = open(g_tour.stderrFile.toLocal8Bit().constData(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
    if (savedStderr < 0 || errFile < 0 || dup2(errFile, 2) < 0) {
        std::fprintf(stderr, "tour: the standard error cannot go to %s: %s\n", qPrintable(g_tour.stderrFile),
                     std::strerror(errno));
        return 2;
    }
    close(errFile);

    int testsResult = 1;
    const int programResult = runProgramWithTheTests(
        [](CApplication* application) {
            // Every report of the message handler is an error box.
            QObject::connect(CMessageHandler::getInstance(), &CMessageHandler::signalShowGuiMessage, application,
                             [](CGuiMessage message) {
                                 g_tour.errorBoxes << message.getText() + " | " + message.getDetails().join(' ');
                             });
        },
        [](QWidget* modal) { // a warning or error box no step answers is noted; any other closed
            if (auto* box = qobject_cast<QMessageBox*>(modal)) {
                if (box->icon() == QMessageBox::Critical || box->icon() == QMessageBox::Warning)
                    g_tour.errorBoxes << box->text() + " | " + box->informativeText();
            }
        },
        &testsResult);

    std::fflush(stderr);
    if (dup2(savedStderr, 2) < 0) {
        std::printf("tour: the standard error cannot be given back: %s\n", std::strerror(errno));
        return 2;
    }
    close(savedStderr);
    QFile errors(g_tour.stderrFile);
    if (!errors.open(QIODevice::ReadOnly)) {
        std::fprintf(stderr, "tour: the program's standard error (%s) cannot be read\n", qPrintable(g_tour.stderrFile));
        return 2;
    }
    const QByteArray written = errors.readAll();
    std::fwrite(written.constData(), 1, size_t(written.size()), stderr);
    const int plantStatus = plant.stop();
    const std::vector<std::string> faults = softwareFaultLines(plant);
    savePlantOutput();
    std::printf("tour: program %d, plant %d, standard error %d bytes, software-fault lines %zu\n", programResult,
                plantStatus, int(written.size()), faults.size());
    // The window prints nothing on the user's terminal: Qt's warnings come
    // through the program's message handler as "Warning: ...", before its
    // installation and after its removal in Qt's own form; the box of a
    // message the user is shown is no line there.
    if (!written.isEmpty()) {
        std::printf("tour: the program wrote %d bytes to its standard error (see above)\n", int(written.size()));
        testsResult = 1;
    }
    const std::vector<std::string> unexpected = unexpectedTerminalLines(plant);
    if (!unexpected.empty()) {
        std::printf("tour: the plant printed on the user's terminal:\n%s", joined(unexpected).c_str());
        testsResult = 1;
    }
    if (plant.linesWith(kFirmwareEnd).size() != 1) {
        std::printf("tour: the firmware did not say once that it ends\n");
        testsResult = 1;
    }
    if (!faults.empty() || programResult != 0 || plantStatus != 0)
        testsResult = 1;
    return testsResult;
}
