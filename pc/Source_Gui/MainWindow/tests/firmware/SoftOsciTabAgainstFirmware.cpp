// The soft-oscilloscope tab in the real window under a display, against
// ctrl_generator on the generator's test board as it is delivered (module
// DSPs simulated CANopen slaves with their logging; nothing set up by the
// test). Connected and logged on as a user does, control taken with its
// button, the oscilloscope page shown; then a table of recordings, each
// asked for on the real widgets: channels chosen in the drop-downs (which
// offer the definition's channels before any recording), armed with the
// toggle, triggered with "Trigger now" or by the modules' own trigger; the
// recording fetched and plotted with the chosen channels, names and units,
// its CSV saved. Then the recordings the generator cannot make (a
// cycle-time code outside 1 to 5, a module logging at a code it was never
// given, no channel in the local recorder's set, a module that does not
// answer): the write is refused or the tab shows "No recording" without an
// error box; after "No recording" a recording armed, triggered and written
// between two of the tab's polls is fetched. The arm button's accessible
// name is the text it shows. The saved CSV's header holds the recording's
// figures (channels, sample period from its time stamps, samples) and the
// generator's (its serial number, given at the factory role). No row leaves
// the software-fault warning 61501 pending or a software-fault line in the
// firmware's output. A screenshot per row.
#include "FirmwareWindowFixture.h"
#include "MainWindowTestSupport.h"

#include "Pkg_Ui/Pkg_UiDataVisu/C_UiDataVisuHelper.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotter.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreen_Abstr.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreen_Gui.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuSoftOsci/C_UiDataVisuSoftOsciControls_Abstr.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuSoftOsci/C_UiDataVisuSoftOsciTab.h"
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/PcConstants.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "generator/CQR77LoggingCtrl.h"
#include "generator/CQR77SoftOsziLocal.h"
#include "generator/CQR77SoftOsziRemote.h"
#include "testsupport/GeneratorTestBoard.h"
#include "testsupport/PlainCsvReader.h"
#include "testsupport/WindowTestSupport.h"

#include <QAbstractItemView>
#include <QApplication>
#include <QComboBox>
#include <QPushButton>
#include <QTabWidget>
#include <QTest>

#include <iostream>
#include <memory>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>

using namespace mainwindowtest;

namespace {

constexpr int kOsciStepLimitMs = 30000;
constexpr int kOsciSoftwareFault = 61501;
constexpr int kOsciRowsPerRecord[] = {0, 16, 8, 4, 2, 1};  // samples per record of codes 1..5
// What a simulated module DSP holds as delivered: its records since the
// trigger and the cycle-time code it logs at from power-up.
constexpr int kOsciModuleRecords = 4;
constexpr quint32 kOsciPowerOnCode = 1;
// The modules' samples lie 2 us apart per cycle-time code.
constexpr qint64 kOsciSpacingPerCodeNs = 2000;
// The serial number the test gives the board at the factory role.
constexpr quint32 kOsciSerialNumber = 1;
constexpr int kOsciParamSerialNumber = 3;

// The tab's description of the shipped definition: names with units.
const QString kForward1 = QStringLiteral("Forward power 1, module 1 (digits)");
const QString kForward2 = QStringLiteral("Forward power 2, module 1 (digits)");
const QString kReflected1 = QStringLiteral("Reflected power 1, module 1 (digits)");
const QString kReflected2 = QStringLiteral("Reflected power 2, module 1 (digits)");

class SoftOsciTabOnTheBoard : public FirmwareWindowFixture
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(enterTheFolder()); }
    void TearDown() override
    {
        C_UiDataVisuHelper::setSaveFileChooser(nullptr);
        FirmwareWindowFixture::TearDown();
        board.reset();
    }
    std::string output() const override
    {
        return board && board->program() ? board->program()->text() : std::string();
    }

    // The board of `modules` modules as delivered, the window connected and
    // logged on, control taken with its button, the oscilloscope tab shown.
    void openTheOscilloscope(unsigned modules)
    {
        board = std::make_unique<GeneratorTestBoard>(modules, 0, 125000, true);
        ASSERT_TRUE(board->ok());
        const QString root = QString::fromStdString(board->root());
        ASSERT_TRUE(QDir().mkpath(root + "/opt/ZQ/prog/config"));
        ASSERT_TRUE(QFile::copy(KM_ACCESS_CODE_SETTINGS, root + "/opt/ZQ/prog/config/AccessCode.conf"));
        QFile::setPermissions(root + "/opt/ZQ/prog/config/AccessCode.conf", QFile::ReadOwner | QFile::WriteOwner);
        // the records come from the slaves' process by SDO
        board->givePatientSdoTimeout();
        board->start();
        ASSERT_NE(board->servicePort(), 0);
        ASSERT_NO_FATAL_FAILURE(writeEthernetInterface(board->servicePort()));
        ASSERT_NO_FATAL_FAILURE(connectAsOperator(reports));
        ASSERT_TRUE(board->systemReadyPrinted()) << output();
        QTest::mouseClick(window->controlButton(), Qt::LeftButton);
        ASSERT_TRUE(pcWaitFor([&] { return window->generatorStatus().isControlActive(); }, 10000));

        tab = qobject_cast<C_UiDataVisuSoftOsciTab*>(window->tabMap().value(CGuiMainWindow::kTabSoftOsci));
        ASSERT_NE(tab, nullptr);
        ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskDataVisualization));
        QTabWidget* tabs = window->taskInfo(CGuiMainTaskInfo::kTaskDataVisualization)->m_pTabWidget;
        const int at = tabs->indexOf(tab);
        ASSERT_GE(at, 0);
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(at).center());
        ASSERT_TRUE(pcWaitFor([&] { return tab->isVisible(); }));
        toggle = tab->findChild<QPushButton*>(QStringLiteral("m_pBtnEnblTrigger"));
        manual = tab->findChild<QPushButton*>(QStringLiteral("m_pBtnTriggerManual"));
        ASSERT_TRUE(toggle && manual);
        EXPECT_TRUE(manual->isVisible()) << "the definition asks for the manual trigger";
        // The board starts armed: the tab shows it.
        ASSERT_TRUE(pcWaitFor([&] { return tab->getDeviceState() == C_UiDataVisuSoftOsciTab::kStateWaitForTrigger; },
                              kOsciStepLimitMs))
            << output();
    }

    QComboBox* channelBox(int slot) const
    {
        // the control's form lives in the screen's frame of its slot
        QWidget* frame = tab->getPlotter()->getScreen()->getFrameControlsCurve(static_cast<unsigned>(slot));
        return frame ? frame->findChild<QComboBox*>(QStringLiteral("m_pComboChannel")) : nullptr;
    }
    // The channel chosen in drop-down `slot` with clicks: open it, click the entry.
    void choose(int slot, const QString& channel)
    {
        QComboBox* box = channelBox(slot);
        ASSERT_NE(box, nullptr);
        ASSERT_TRUE(box->isEnabled()) << "slot " << slot;
        const int index = box->findText(channel);
        ASSERT_GE(index, 0) << channel.toStdString();
        QTest::mouseClick(box, Qt::LeftButton);
        QAbstractItemView* view = box->view();
        ASSERT_TRUE(pcWaitFor([&] { return view->isVisible(); }));
        // the open list takes no release within a double-click's time
        QTest::qWait(QApplication::doubleClickInterval() + 100);
        // a channel further down the list is scrolled to first
        view->scrollTo(box->model()->index(index, 0));
        const QRect rect = view->visualRect(box->model()->index(index, 0));
        QTest::mouseClick(view->viewport(), Qt::LeftButton, {}, rect.center());
        ASSERT_TRUE(pcWaitFor([&] { return !view->isVisible(); }));
        ASSERT_EQ(box->currentText(), channel);
    }
    // Armed with the toggle when the tab does not show it armed. The
    // toggle is named as it reads, before and after.
    void arm()
    {
        ASSERT_TRUE(pcWaitFor([&] { return toggle->isEnabled(); }, kOsciStepLimitMs)) << output();
        EXPECT_EQ(toggle->accessibleName(), toggle->text());
        if (tab->getDeviceState() != C_UiDataVisuSoftOsciTab::kStateWaitForTrigger) {
            EXPECT_EQ(toggle->text(), QStringLiteral("Arm trigger"));
            QTest::mouseClick(toggle, Qt::LeftButton);
        }
        ASSERT_TRUE(pcWaitFor([&] { return tab->getDeviceState() == C_UiDataVisuSoftOsciTab::kStateWaitForTrigger; },
                              kOsciStepLimitMs))
            << output();
        ASSERT_TRUE(pcWaitFor([&] { return toggle->isChecked(); }));
        EXPECT_EQ(toggle->text(), QStringLiteral("Disarm trigger"));
        EXPECT_EQ(toggle->accessibleName(), toggle->text());
    }
    // The device's log state (sub-index 1); -1 unread.
    qint64 deviceOsciWord(int subIndex)
    {
        CComParamVal value;
        if (!comIsSuccess(CAppManagement::s_pBackend->readParameter(
                CComParamDef(C_UiDataVisuSoftOsciTab::kParamState, subIndex, CComVariant::sint32), &value)))
            return -1;
        return value.getValue().toSint32();
    }
    // The board gets the serial number a factory gives it (written at the
    // factory role, the operator's again after), and the program reads the
    // identity again as its update page does.
    void giveSerialNumber()
    {
        CComAbstractBackend* backend = CAppManagement::s_pBackend;
        ASSERT_TRUE(comIsSuccess(backend->setUserRole(e_ur_Factory)));
        ASSERT_EQ(write(kOsciParamSerialNumber, kOsciSerialNumber), TOOL_ERROR_COM_NONE);
        ASSERT_TRUE(comIsSuccess(backend->setUserRole(e_ur_Operator)));
        management->getSystemDataBackend();
        ASSERT_EQ(CAppManagement::s_connectedDeviceInfo.serialNumber, kOsciSerialNumber);
    }
    E_ComErrorCode write(int index, quint32 value, CComVariant::E_Type type = CComVariant::uint32)
    {
        return CAppManagement::s_pBackend->writeParameter(CComParamVal(index, 1, CComVariant(value, type), 0));
    }
    // The 61501 entries among the device's pending messages; -1 when they cannot be read.
    int pendingSoftwareFaults()
    {
        CComGeneratorStatus status;
        if (!comIsSuccess(CAppManagement::s_pBackend->readGeneratorStatus(&status)))
            return -1;
        CComMessageList list;
        if (status.getStatusBit6() && !comIsSuccess(CAppManagement::s_pBackend->readPendingMessages(4, &list)))
            return -1;
        int faults = 0;
        for (int i = 0; i < list.count(); ++i)
            faults += list.getMessage(unsigned(i)).getMessageId() == kOsciSoftwareFault ? 1 : 0;
        return faults;
    }
    void shot(const std::string& name)
    {
        QCoreApplication::processEvents();
        const QString made = windowtest::saveScreenshot(window.get(), QString::fromStdString(name));
        if (!qEnvironmentVariableIsEmpty("KM_SCREENSHOT_DIR")) {
            EXPECT_FALSE(made.isEmpty()) << name;
        }
    }
    // Nothing left the program's mark: no 61501 pending, no software-fault
    // line, no box.
    void expectNoSoftwareFault(int boxesBefore)
    {
        EXPECT_EQ(pendingSoftwareFaults(), 0) << output();
        EXPECT_EQ(output().find("software fault reported"), std::string::npos) << output();
        EXPECT_EQ(reports.messages.size(), boxesBefore) << reports.describe();
    }

    ReportLog reports;
    std::unique_ptr<GeneratorTestBoard> board;
    C_UiDataVisuSoftOsciTab* tab = nullptr;
    QPushButton* toggle = nullptr;
    QPushButton* manual = nullptr;
};

TEST_F(SoftOsciTabOnTheBoard, RecordingsAUserAsksForAndThoseTheGeneratorCannotMake)
{
    ASSERT_NO_FATAL_FAILURE(openTheOscilloscope(1));
    ASSERT_NO_FATAL_FAILURE(giveSerialNumber());
    std::cout << "the window's role after taking control: " << window->userRole() << std::endl;

    // Before any recording the drop-downs offer the definition's channels, none chosen.
    QComboBox* first = channelBox(0);
    ASSERT_NE(first, nullptr);
    EXPECT_TRUE(first->isEnabled());
    EXPECT_EQ(first->count(), 1 + 8 * 4); // none, then the four channels of each of eight modules
    EXPECT_EQ(first->currentIndex(), 0);
    EXPECT_GE(first->findText(kReflected2), 1);
    shot("softosci_plant_channels_offered");

    struct Recording {
        const char* what;
        quint32 code;           // written to 5133 first; 0 keeps the modules' own (a fresh board's)
        bool byHand;            // "Trigger now", else the modules' own trigger
        QStringList channels;   // chosen in drop-downs 1.. ("------------" none); the others keep theirs
    };
    const QString none = QStringLiteral("------------");
    const Recording recordings[] = {
        {"a fresh board: two channels chosen, triggered by hand", 0, true, {kReflected1, kForward2}},
        {"cycle-time code 3, the modules' own trigger, the first channel changed", 3, false, {kReflected2}},
        {"cycle-time code 5, by hand, no channel chosen: the default choice", 5, true, {none, none}},
    };
    QStringList chosen;
    for (int slot = 0; slot < C_UiDataVisuPlotter::kSlotCount; ++slot)
        chosen.append(none);
    quint32 code = kOsciPowerOnCode;
    int row = 0;
    for (const Recording& r : recordings) {
        SCOPED_TRACE(r.what);
        const int boxes = reports.messages.size();
        ASSERT_NO_FATAL_FAILURE(arm());
        if (r.code != 0) {
            ASSERT_EQ(write(kParamLogCycleTimeRemote, r.code), TOOL_ERROR_COM_NONE);
            code = r.code;
        }
        for (int slot = 0; slot < r.channels.size(); ++slot) {
            ASSERT_NO_FATAL_FAILURE(choose(slot, r.channels.at(slot)));
            chosen[slot] = r.channels.at(slot);
        }
        if (r.byHand) {
            QTest::mouseClick(manual, Qt::LeftButton);
        } else {
            ASSERT_EQ(board->slaves("set 10 0x5112 0 1").substr(0, 2), "ok");
            ASSERT_EQ(board->dspBoard("trigger").substr(0, 2), "ok");
        }
        ASSERT_TRUE(pcWaitFor([&] { return tab->getControls()->getStateText() == QStringLiteral("Data loaded"); },
                              3 * kOsciStepLimitMs))
            << output();
        const C_ComDataLog* log = tab->getShownDataLog();
        ASSERT_NE(log, nullptr);
        EXPECT_EQ(tab->getLastDataLogResult(), TOOL_ERROR_COM_NONE);
        ASSERT_EQ(log->m_channels.size(), 4);
        EXPECT_EQ(log->m_timeStamps.size(), kOsciModuleRecords * kOsciRowsPerRecord[code]);
        EXPECT_EQ(tab->getPlotter()->getDataLog(), log);
        // the chosen channels are shown, by name and unit; with none chosen
        // the first four of the recording
        if (chosen.count(none) == chosen.size())
            chosen = QStringList{kForward1, kReflected1, kForward2, kReflected2, none, none, none, none};
        for (int slot = 0; slot < C_UiDataVisuPlotter::kSlotCount; ++slot) {
            EXPECT_EQ(channelBox(slot)->currentText(), chosen.at(slot)) << "slot " << slot;
            EXPECT_EQ(tab->getPlotter()->getCurve(slot)->plot() != nullptr, chosen.at(slot) != none) << "slot " << slot;
        }
        if (!r.byHand)
            EXPECT_EQ(readDeviceWord(kParamLogModuleIdTriggered), 10) << "the module that fired";
        expectNoSoftwareFault(boxes);
        shot("softosci_plant_recording_" + std::to_string(++row));
        if (row == 1) {
            // saved as CSV with the plotter's save button
            const QString target = folder.filePath(QStringLiteral("recording.csv"));
            C_UiDataVisuHelper::setSaveFileChooser(
                [&](QWidget*, const QString&, const QString&, const QString&) { return target; });
            QTest::mouseClick(tab->findChild<QPushButton*>(QStringLiteral("m_pButtonSave")), Qt::LeftButton);
            const QList<QStringList> rows = plainCsvReadFile(target);
            ASSERT_GT(rows.size(), log->m_timeStamps.size());
            const QStringList heading = rows.at(rows.size() - log->m_timeStamps.size() - 1);
            EXPECT_EQ(heading.mid(2, 4), (QStringList{kForward1, kReflected1, kForward2, kReflected2}));
            EXPECT_EQ(rows.last().value(0), QString::number(log->m_timeStamps.size()));
            // The header's figures are the recording's and the generator's.
            QMap<QString, QString> header;
            for (const QStringList& line : rows.mid(0, rows.size() - log->m_timeStamps.size() - 1))
                if (line.value(0).endsWith(QLatin1Char(':')))
                    header.insert(line.value(0), line.value(1));
            ASSERT_GE(log->m_timeStamps.size(), 2);
            const qint64 spacing = log->m_timeStamps.at(1) - log->m_timeStamps.at(0);
            EXPECT_EQ(spacing, kOsciSpacingPerCodeNs * code) << "the recording's own spacing";
            const QMap<QString, QString> expected{
                {QStringLiteral("Serial number:"), QString::number(readDeviceWord(kOsciParamSerialNumber))},
                {QStringLiteral("Device type:"), QString::number(readDeviceWord(105))},
                {QStringLiteral("Number of channels:"), QString::number(log->m_channels.size())},
                {QStringLiteral("Sample period [ns]:"), QString::number(spacing)},
                {QStringLiteral("Number of samples:"), QString::number(log->m_timeStamps.size())},
            };
            for (auto it = expected.cbegin(); it != expected.cend(); ++it)
                EXPECT_EQ(header.value(it.key()).toStdString(), it.value().toStdString()) << it.key().toStdString();
            EXPECT_EQ(header.value(QStringLiteral("Serial number:")), QString::number(kOsciSerialNumber));
            EXPECT_TRUE(QDir(appDataFolderPath()).entryList({QStringLiteral("SoftOszi*")}, QDir::Files).isEmpty());
        }
        if (!r.byHand)
            ASSERT_EQ(board->slaves("set 10 0x5112 0 0").substr(0, 2), "ok");
    }

    // A cycle-time code outside 1 to 5 is refused at the write.
    EXPECT_FALSE(comIsSuccess(write(kParamLogCycleTimeRemote, 9)));
    EXPECT_EQ(readDeviceWord(kParamLogCycleTimeRemote), 5);

    struct Refusal {
        const char* what;
        const char* slaves;     // given to the simulated slaves first; null none
        quint32 localSet;       // 5132 (the local recorder's cycle time) and 5140 = 2 when not 0
        const char* undo;       // given to the slaves afterwards; null none
        const char* said;       // the firmware's line
        bool recordBetweenPolls; // then a recording made between two polls
    };
    const Refusal refusals[] = {
        {"module 1 logs at a code it was never given", "set 10 0x5110 0 9", 0, "set 10 0x5110 0 1",
         "no recording: the modules log at cycle-time code 9", true},
        {"the local recording selected, no channel in its set", nullptr, 100, nullptr,
         "no channel in the cyclic parameter set: not armed", false},
        {"module 1 does not answer", "silence 10 on", 0, "silence 10 off", "no recording: module 1", false},
    };
    for (const Refusal& r : refusals) {
        SCOPED_TRACE(r.what);
        const int boxes = reports.messages.size();
        ASSERT_NO_FATAL_FAILURE(arm());
        if (r.slaves)
            ASSERT_EQ(board->slaves(r.slaves).substr(0, 2), "ok");
        if (r.localSet != 0) {
            ASSERT_EQ(write(kParamLogCycleTimeLocal, r.localSet), TOOL_ERROR_COM_NONE);
            ASSERT_EQ(write(kParamLogSelectFile, eSelectLocalDataset, CComVariant::uint8), TOOL_ERROR_COM_NONE);
            // armed again, now with the local recorder asked for
            QTest::mouseClick(toggle, Qt::LeftButton);
            ASSERT_TRUE(pcWaitFor([&] { return !toggle->isChecked(); }, kOsciStepLimitMs));
            ASSERT_NO_FATAL_FAILURE(arm());
        }
        QTest::mouseClick(manual, Qt::LeftButton);
        ASSERT_TRUE(pcWaitFor([&] { return tab->isShowingNoRecording(); }, 3 * kOsciStepLimitMs)) << output();
        ASSERT_TRUE(pcWaitFor([&] {
            return tab->getControls()->getStateText() == QStringLiteral("No recording");
        }));
        EXPECT_TRUE(toggle->isEnabled()) << "the user can arm again";
        EXPECT_TRUE(board->program()->waitForOutput(r.said, 5000)) << output();
        expectNoSoftwareFault(boxes);
        shot(std::string("softosci_plant_no_recording_") + (r.slaves ? r.slaves : "local"));
        if (r.undo)
            ASSERT_EQ(board->slaves(r.undo).substr(0, 2), "ok");
        if (r.recordBetweenPolls) {
            // The tab's polls held while the user arms and triggers and the
            // generator writes the recording: the next poll finds state 4
            // again (this generator has no data-ready counter) and fetches.
            const C_ComDataLog* before = tab->getShownDataLog();
            const int rowsBefore = before ? before->m_timeStamps.size() : 0;
            tab->getPollingTimer()->stop();
            QTest::mouseClick(toggle, Qt::LeftButton);
            ASSERT_TRUE(pcWaitFor([&] { return deviceOsciWord(C_UiDataVisuSoftOsciTab::kSubState) ==
                                               C_UiDataVisuSoftOsciTab::kStateWaitForTrigger; },
                                  kOsciStepLimitMs))
                << output();
            QTest::mouseClick(manual, Qt::LeftButton);
            ASSERT_TRUE(pcWaitFor([&] {
                return deviceOsciWord(C_UiDataVisuSoftOsciTab::kSubState) == C_UiDataVisuSoftOsciTab::kStateDataReady;
            }, 3 * kOsciStepLimitMs))
                << output();
            EXPECT_EQ(tab->getControls()->getStateText(), QStringLiteral("No recording"))
                << "no poll has seen the new recording yet";
            tab->getPollingTimer()->start();
            ASSERT_TRUE(pcWaitFor([&] { return tab->getControls()->getStateText() == QStringLiteral("Data loaded"); },
                                  3 * kOsciStepLimitMs))
                << "the tab keeps: " << tab->getControls()->getStateText().toStdString() << "\n" << output();
            const C_ComDataLog* fetched = tab->getShownDataLog();
            ASSERT_NE(fetched, nullptr);
            EXPECT_FALSE(tab->isShowingNoRecording());
            // the module logs at code 1 again: its 16 samples a record, where
            // the recording shown before had code 5's one
            EXPECT_EQ(fetched->m_timeStamps.size(), kOsciModuleRecords * kOsciRowsPerRecord[1]);
            EXPECT_NE(fetched->m_timeStamps.size(), rowsBefore) << "a new recording, not the one shown before";
            expectNoSoftwareFault(boxes);
            shot("softosci_plant_recording_between_polls");
        }
        if (r.localSet != 0) {
            ASSERT_EQ(write(kParamLogSelectFile, eSelectRemoteDataset, CComVariant::uint8), TOOL_ERROR_COM_NONE);
            ASSERT_EQ(write(kParamLogCycleTimeLocal, 0), TOOL_ERROR_COM_NONE);
        }
    }

    QTest::mouseClick(window->controlButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return !window->generatorStatus().isControlActive(); }, 10000));
}

// Eight modules: one recording by hand brings the four channels of every
// module side by side, each under its name, drawn inside the plot's axes.
TEST_F(SoftOsciTabOnTheBoard, EightModulesRecordByHand)
{
    ASSERT_NO_FATAL_FAILURE(openTheOscilloscope(8));
    const int boxes = reports.messages.size();
    ASSERT_NO_FATAL_FAILURE(choose(0, kForward2));
    const QString reflected2Module8 = QStringLiteral("Reflected power 2, module 8 (digits)");
    ASSERT_NO_FATAL_FAILURE(choose(1, reflected2Module8));
    QTest::mouseClick(manual, Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return tab->getControls()->getStateText() == QStringLiteral("Data loaded"); },
                          3 * kOsciStepLimitMs))
        << output();
    const C_ComDataLog* log = tab->getShownDataLog();
    ASSERT_NE(log, nullptr);
    ASSERT_EQ(log->m_channels.size(), 32);
    EXPECT_EQ(log->m_timeStamps.size(), kOsciModuleRecords * kOsciRowsPerRecord[1]);
    EXPECT_EQ(log->m_channels.last().m_paramDef.getId(), kParamLogFirstDspChannel + 31);
    EXPECT_EQ(channelBox(0)->currentText(), kForward2);
    EXPECT_EQ(channelBox(1)->currentText(), reflected2Module8);
    for (int i = 1; i < channelBox(0)->count(); ++i)
        EXPECT_FALSE(channelBox(0)->itemText(i).startsWith(QStringLiteral("ParamId"))) << i;
    auto* screen = dynamic_cast<C_UiDataVisuPlotterScreen_Gui*>(tab->getPlotter()->getScreen());
    ASSERT_NE(screen, nullptr);
    const QwtInterval values = screen->plot()->axisScaleDiv(QwtPlot::yLeft).interval().normalized();
    for (int slot = 0; slot < 2; ++slot) {
        SCOPED_TRACE(slot);
        const QwtPlotCurve* curve = tab->getPlotter()->getCurve(slot);
        ASSERT_NE(curve->plot(), nullptr);
        // inside the value axis and off its edges
        EXPECT_GT(curve->boundingRect().top(), values.minValue());
        EXPECT_LT(curve->boundingRect().bottom(), values.maxValue());
    }
    expectNoSoftwareFault(boxes);
    shot("softosci_plant_eight_modules");
}

} // namespace
