// The pages a user reads while the generator runs, in the real window under
// a display, against ctrl_generator on the generator's test board: connected
// and logged on as a user does, control taken with its button, the nominal
// value PI set to 137 and RF switched on with the power button. Then a table
// of steps, one per page, each with a screenshot:
// - trending: the constant curve of the actual value PI (137) lies inside
//   the value axis with a margin, not on its border;
// - the diagnosis page shown on its fingerprint tab: the status lamps stay,
//   the control button is away on that tab only (back on another tab of the
//   page and again away on the fingerprint tab);
// - fingerprint: the first file dialog opens in the run folder, the next one
//   where the user chose the last file; a failed row of the nominal value PI
//   shows the definition's caption, the master file's name in its tool tip;
// - information: the software version in the update page's form, the
//   overall error state as words, the operating time (counted in minutes)
//   in hours.
#include "BoardWindowFixture.h"
#include "MainWindowTestSupport.h"

#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotter.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuPlotter/C_UiDataVisuPlotterScreen_Gui.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuTrending/C_UiDataVisuTrendingTab.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticFingerprint_Gui.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiAbstractWidget.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiValueLabel.h"
#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Source_App/CAppUpdateSWCatalog.h"
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComVariant.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/CGuiVuvudButtons.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "testsupport/WindowTestSupport.h"

#include <QLineEdit>
#include <QPushButton>
#include <QTabBar>
#include <QTabWidget>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <functional>
#include <iostream>

#include <qwt_plot.h>
#include <qwt_plot_curve.h>
#include <qwt_scale_div.h>

using namespace mainwindowtest;

namespace {

// Ids of the nominal and the actual value PI: the first is written through the backend, the second
// read back with readDeviceWord to see that the generator follows.
constexpr int kNominalPi = 5100;
constexpr int kActualPi = 5103;
// Written as a uint16, so this value and the value one above it, used for the failed fingerprint
// row, must both stay within 65535.
constexpr quint32 kConstantValue = 137;
// Key of the information tab in the window's tabMap(); it has to match the key the window uses,
// since the lookup yields null otherwise and the information step stops there.
constexpr int kTabInformation = 200;
constexpr int kParamSoftwareVersion = 396;
constexpr int kParamOverallErrorState = 201;
constexpr int kParamOperatingMinutes = 611;
// Upper limit in milliseconds for the waits that depend on the generator's own pace: RF coming on,
// the actual value settling and the trending samples arriving.
constexpr int kStepLimitMs = 20000;

// Adds to the board fixture the helpers that move through the window with clicks and read what it
// shows, and removes the static hooks the test installs.
class PagesWithRfOn : public BoardWindowFixture
{
protected:
    // The hooks are static and outlive the test, while the file chooser captures locals of the
    // test body by reference. They are cleared before the base class tears down, also after a
    // failed ASSERT, so that nothing later calls into variables that are gone.
    void TearDown() override
    {
        C_UiTabStaticFingerprint::setFileChooser({});
        C_UiTabStaticFingerprint::setInformationBox({});
        BoardWindowFixture::TearDown();
    }
    void shot(const QString& name)
    {
        // Pending events are handled first so that the picture shows the state just checked and
        // not an earlier paint.
        QCoreApplication::processEvents();
        const QString file = windowtest::saveScreenshot(window.get(), QStringLiteral("rf_on_") + name);
        // An empty file name counts as a failure just when a screenshot folder is set; without the
        // variable the test runs on with no picture required.
        if (!qEnvironmentVariableIsEmpty("KM_SCREENSHOT_DIR")) {
            EXPECT_FALSE(file.isEmpty()) << name.toStdString();
        }
    }
    // The page of `task` shown on `tab` with clicks: its task button, then
    // the tab's title in the page's tab bar.
    void showTab(int task, QWidget* tab)
    {
        // A fatal failure in showTask ends showTask alone, so the wrapper is needed to leave this
        // method too. Callers of showTab wrap it for the same reason.
        ASSERT_NO_FATAL_FAILURE(showTask(task));
        QTabWidget* tabs = window->taskInfo(task)->m_pTabWidget;
        // indexOf gives -1 when the tab is not on this task's page, which the next check turns
        // into a failure before tabRect is asked for a tab that does not exist.
        const int at = tabs->indexOf(tab);
        ASSERT_GE(at, 0);
        if (tabs->currentIndex() != at)
            QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, {}, tabs->tabBar()->tabRect(at).center());
        // isVisible is true only if the parents are visible as well, so this also proves that the
        // task's page itself came to the front.
        ASSERT_TRUE(pcWaitFor([&] { return tab->isVisible(); }));
    }
    // Searches the four task pages for the one whose tab widget holds the tab and returns -1 if
    // none does. Pages that are missing or have no tab widget are passed over.
    int taskOf(QWidget* tab) const
    {
        for (int task : {CGuiMainTaskInfo::kTaskOperate, CGuiMainTaskInfo::kTaskConfiguration,
                         CGuiMainTaskInfo::kTaskDiagnosis, CGuiMainTaskInfo::kTaskDataVisualization}) {
            CGuiMainTaskInfo* page = window->taskInfo(task);
            if (page && page->m_pTabWidget && page->m_pTabWidget->indexOf(tab) >= 0)
                return task;
        }
        return -1;
    }
    QWidget* statusLamps() const { return window->findChild<QWidget*>(QStringLiteral("m_pGuiStatus")); }
    // The text an output widget of parameter `id` on `tab` shows.
    static QString shownValue(QWidget* tab, int id)
    {
        for (CGuiAbstractWidget* widget : tab->findChildren<CGuiAbstractWidget*>()) {
            const CAppStorageParameter* parameter = widget->getAppStorageParameter();
            if (parameter && parameter->getId() == id) {
                if (auto* label = widget->findChild<CGuiValueLabel*>())
                    return label->text();
            }
        }
        return QStringLiteral("(no widget of %1)").arg(id);
    }

    // Answers the modal dialogs through its callback and collects messages; the test ends by
    // requiring that none were collected.
    ReportLog reports;
};

// The steps share one session and their order matters: trending needs the nominal value at 137,
// and the fingerprint step leaves it at 138.
TEST_F(PagesWithRfOn, EachPageShowsTheGeneratorsRealFigures)
{
    // Set before the window exists so that the logon dialog finds its answer when it opens. The
    // slot is invoked by name, which works whatever its C++ access is. The callback returns true
    // for the logon dialog and false for other dialogs.
    reports.answer = [](QWidget* modal) {
        auto* logon = qobject_cast<CGuiDialogUserRoleLogon*>(modal);
        if (logon)
            QMetaObject::invokeMethod(logon, "slotBtnOkClicked");
        return logon != nullptr;
    };
    makeWindow();
    window->slotSetStateGui(disconnectedState(kStateLayerTwoInit));
    ASSERT_TRUE(pcWaitFor([&] { return window->frameStartup() && window->frameStartup()->isVisible(); }));
    // Takes the first push button found in the startup frame; value(0) gives null instead of
    // failing on an empty list, and the next check catches that.
    QPushButton* connectButton = window->frameStartup()->findChildren<QPushButton*>().value(0);
    ASSERT_NE(connectButton, nullptr);
    ASSERT_TRUE(pcWaitFor([&] { return connectButton->isEnabled(); }, 15000));
    QTest::mouseClick(connectButton, Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->stateGui().getStateLayerThree() == kStateLayerThreeOperate; }, 30000))
        << output();
    // The window reaching its operate state is not enough: control is requested only after the
    // board has printed that its system is ready.
    ASSERT_TRUE(pcWaitFor([&] { return board.systemReadyPrinted(); }, kGeneratorSystemReadyLimitMs)) << output();
    ASSERT_TRUE(pcWaitFor([&] { return window->controlButton()->isEnabled(); }, 10000));
    QTest::mouseClick(window->controlButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->generatorStatus().isControlActive(); }, 10000));
    // Control has to be active before the nominal value is written, and the value is in place
    // before RF is switched on, so the output goes straight to 137.
    ASSERT_TRUE(comIsSuccess(CAppManagement::s_pBackend->writeParameter(
        CComParamVal(kNominalPi, 1, CComVariant(kConstantValue, CComVariant::uint16), 0))));
    auto* on = window->vuvudButtons()->findChild<QToolButton*>(QStringLiteral("m_pVuvudOn"));
    ASSERT_NE(on, nullptr);
    ASSERT_TRUE(pcWaitFor([&] { return on->isVisible() && on->isEnabled(); }, 10000));
    QTest::mouseClick(on, Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->generatorStatus().isVuvudOn(); }, kStepLimitMs)) << output();
    // Waiting for exactly 137 here also prepares the trending step: a recording begun while the
    // value still moved would give a curve with a height, not a flat one.
    ASSERT_TRUE(pcWaitFor([&] { return readDeviceWord(kActualPi) == kConstantValue; }, kStepLimitMs))
        << "the actual value follows the nominal one with RF on";

    const QString runFolder = QDir::currentPath();
    const QString masters = folder.filePath(QStringLiteral("masters"));
    ASSERT_TRUE(QDir().mkpath(masters));
    const QString masterFile = masters + QStringLiteral("/approved.fsd");
    QStringList startPaths;
    // Stands in for the file dialogs: it notes the start path each one was given and returns the
    // same master file for saving and opening, or an empty name for other kinds. The length of
    // startPaths therefore counts the dialogs opened so far.
    C_UiTabStaticFingerprint::setFileChooser(
        [&](int kind, QWidget*, const QString&, const QString& start, const QString&) {
            startPaths << start;
            if (kind == C_UiTabStaticFingerprint::e_dk_saveMasterFile)
                return masterFile;
            if (kind == C_UiTabStaticFingerprint::e_dk_openMasterFile)
                return masterFile;
            return QString();
        });
    // Replaced by a function that does nothing, so no information box waits for a click.
    C_UiTabStaticFingerprint::setInformationBox([](QWidget*, const CGuiMessage&) {});

    struct Step {
        const char* item;
        // Returns void because the ASSERT macros need that. A failed ASSERT leaves its own step,
        // and the loop below still runs the steps after it.
        std::function<void()> run;
    };
    const Step steps[] = {
        {"trending: a constant curve inside the value axis, off its border",
         [&] {
             auto* trending =
                 qobject_cast<C_UiDataVisuTrendingTab*>(window->tabMap().value(CGuiMainWindow::kTabTrending));
             ASSERT_NE(trending, nullptr);
             ASSERT_NO_FATAL_FAILURE(showTab(CGuiMainTaskInfo::kTaskDataVisualization, trending));
             auto* start = trending->findChild<QPushButton*>(QStringLiteral("m_pButtonStart"));
             ASSERT_NE(start, nullptr);
             // The same button starts and stops the recording. The start is expected to take
             // effect within the click, while the stop is waited for.
             QTest::mouseClick(start, Qt::LeftButton);
             ASSERT_TRUE(trending->isRecording());
             ASSERT_TRUE(pcWaitFor([&] { return trending->getDataLog()->m_timeStamps.size() >= 6; }, kStepLimitMs));
             QTest::mouseClick(start, Qt::LeftButton);
             ASSERT_TRUE(pcWaitFor([&] { return !trending->isRecording(); }));
             auto* screen = dynamic_cast<C_UiDataVisuPlotterScreen_Gui*>(trending->getPlotter()->getScreen());
             ASSERT_NE(screen, nullptr);
             // Normalizing puts the lower bound first even if the axis is inverted. The margin is
             // one percent of the width: on an axis of 130 to 145 it is 0.15, so a curve at 137
             // passes, while on 137 to 138 it fails because 137 is not above 137.01.
             const QwtInterval axis = screen->plot()->axisScaleDiv(QwtPlot::yLeft).interval().normalized();
             const double margin = 0.01 * axis.width();
             bool constantShown = false;
             for (QwtPlotItem* item : screen->plot()->itemList(QwtPlotItem::Rtti_PlotCurve)) {
                 // The rectangle is in axis values, and QRectF counts downwards: top() is the
                 // smallest value of the curve and bottom() the largest. The Rtti filter of the
                 // loop makes the static_cast valid.
                 const QRectF bounds = static_cast<QwtPlotCurve*>(item)->boundingRect();
                 SCOPED_TRACE(item->title().text().toStdString());
                 // Height 0 means that all samples are equal. One such curve at 137 is enough, and
                 // the flag also catches a plot without curves, for which the loop checks nothing.
                 constantShown = constantShown || (bounds.top() == kConstantValue && bounds.height() == 0);
                 EXPECT_GT(bounds.top(), axis.minValue() + margin) << axis.minValue() << ".." << axis.maxValue();
                 EXPECT_LT(bounds.bottom(), axis.maxValue() - margin) << axis.minValue() << ".." << axis.maxValue();
             }
             EXPECT_TRUE(constantShown) << "the actual value PI, 137 throughout";
             shot(QStringLiteral("trending_constant"));
         }},
        {"diagnosis page on its fingerprint tab: the lamps stay, the control button away on that tab only",
         [&] {
             QWidget* fingerprint = window->tabMap().value(CGuiMainWindow::kTabFingerprint);
             ASSERT_NE(fingerprint, nullptr);
             ASSERT_NE(statusLamps(), nullptr);
             ASSERT_TRUE(statusLamps()->isVisible());
             ASSERT_NO_FATAL_FAILURE(showTab(CGuiMainTaskInfo::kTaskDiagnosis, fingerprint));
             // and the page shown anew while that tab is its current one
             ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskOperate));
             ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskDiagnosis));
             ASSERT_TRUE(pcWaitFor([&] { return fingerprint->isVisible(); }));
             // A fixed wait, because the checks below are about something that must not change: a
             // status poll must neither hide the lamps nor enable the button again.
             QTest::qWait(1500); // three polls of the status with RF on
             EXPECT_TRUE(statusLamps()->isVisible()) << "the status lamps on the fingerprint tab";
             // That the button is away is checked as disabled, not as hidden.
             EXPECT_FALSE(window->controlButton()->isEnabled()) << "no control change on the fingerprint tab";
             shot(QStringLiteral("diagnosis_fingerprint_tab"));
             QTabWidget* tabs = window->taskInfo(CGuiMainTaskInfo::kTaskDiagnosis)->m_pTabWidget;
             // Picks a tab that is not the fingerprint one: index 1 if that sits at 0, else index
             // 0.
             const int other = tabs->indexOf(fingerprint) == 0 ? 1 : 0;
             ASSERT_NO_FATAL_FAILURE(showTab(CGuiMainTaskInfo::kTaskDiagnosis, tabs->widget(other)));
             EXPECT_TRUE(pcWaitFor([&] { return window->controlButton()->isEnabled(); }, 2000))
                 << "the control button back on another tab of the page";
             EXPECT_TRUE(statusLamps()->isVisible());
             shot(QStringLiteral("diagnosis_other_tab"));
             ASSERT_NO_FATAL_FAILURE(showTab(CGuiMainTaskInfo::kTaskDiagnosis, fingerprint));
             // Checked without a wait, unlike the return of the button above: it must already be
             // disabled once the tab is visible.
             EXPECT_FALSE(window->controlButton()->isEnabled());
             EXPECT_TRUE(statusLamps()->isVisible());
             // Changing pages and tabs must not have switched RF off.
             EXPECT_TRUE(window->generatorStatus().isVuvudOn());
         }},
        {"fingerprint: dialogs open in the run folder, then where the user chose; a failed row shows the caption",
         [&] {
             auto* fingerprint =
                 qobject_cast<C_UiTabStaticFingerprint*>(window->tabMap().value(CGuiMainWindow::kTabFingerprint));
             ASSERT_NE(fingerprint, nullptr);
             ASSERT_NO_FATAL_FAILURE(showTab(CGuiMainTaskInfo::kTaskDiagnosis, fingerprint));
             QTest::mouseClick(fingerprint->findChild<QPushButton*>(QStringLiteral("m_pButtonCreateMasterFile")),
                               Qt::LeftButton);
             // The master file is saved while the nominal value is still 137, which is what the
             // later comparison is measured against.
             ASSERT_TRUE(pcWaitFor([&] { return QFile::exists(masterFile); }));
             ASSERT_EQ(startPaths.size(), 1);
             // absolutePath drops the last part of the path, so the first dialog must be offered a
             // file name inside the run folder, not the bare folder.
             EXPECT_EQ(QFileInfo(startPaths.at(0)).absolutePath(), runFolder) << startPaths.at(0).toStdString();
             QTest::mouseClick(fingerprint->findChild<QPushButton*>(QStringLiteral("m_pButtonFileBrowse")),
                               Qt::LeftButton);
             ASSERT_EQ(startPaths.size(), 2);
             const QFileInfo opened(startPaths.at(1)); // a folder, or a file in it
             EXPECT_EQ(opened.isDir() ? opened.absoluteFilePath() : opened.absolutePath(), masters)
                 << startPaths.at(1).toStdString();
             EXPECT_EQ(fingerprint->findChild<QLineEdit*>(QStringLiteral("m_pLineEditFilePath"))->text(), masterFile);

             // The device now holds 138 against the 137 in the master file, so the comparison is
             // expected to list exactly one failed row.
             ASSERT_TRUE(comIsSuccess(CAppManagement::s_pBackend->writeParameter(
                 CComParamVal(kNominalPi, 1, CComVariant(kConstantValue + 1, CComVariant::uint16), 0))));
             QTest::mouseClick(fingerprint->findChild<QPushButton*>(QStringLiteral("m_pButtonCompare")),
                               Qt::LeftButton);
             // The model is fetched after the click and read at once, so the comparison must be
             // complete when the click returns.
             QAbstractItemModel* rows =
                 fingerprint->findChild<QTableView*>(QStringLiteral("m_pTableViewUserParameters"))->model();
             ASSERT_EQ(rows->rowCount(), 1);
             // Column 2 carries the parameter id and column 3 its caption; trimming lets the cells
             // be padded with blanks.
             EXPECT_EQ(rows->index(0, 2).data().toString().trimmed(), QString::number(kNominalPi));
             EXPECT_EQ(rows->index(0, 3).data().toString().trimmed(), QStringLiteral("Nominal value PI"));
             EXPECT_EQ(rows->index(0, 3).data(Qt::ToolTipRole).toString(), QStringLiteral("QR77_SPI_NOMINAL_VALUE_PI"));
             shot(QStringLiteral("fingerprint_failed_row"));
         }},
        {"information: the version in the update page's form, the error state in words, hours",
         [&] {
             QWidget* information = window->tabMap().value(kTabInformation);
             ASSERT_NE(information, nullptr);
             // The tab's task is looked up rather than assumed, so the step holds wherever among
             // the four pages the tab sits.
             ASSERT_NO_FATAL_FAILURE(showTab(taskOf(information), information));
             const qint64 version = readDeviceWord(kParamSoftwareVersion);
             ASSERT_GT(version, 0);
             const QString versionText = CAppUpdateSWCatalog::versionText(static_cast<quint32>(version));
             // Pins the form of the text as well as the board's software: a board with another
             // version fails here, even if the page shows it correctly.
             EXPECT_EQ(versionText, QStringLiteral("0B.08.03.00"));
             EXPECT_TRUE(pcWaitFor([&] { return shownValue(information, kParamSoftwareVersion) == versionText; }))
                 << shownValue(information, kParamSoftwareVersion).toStdString();
             CComGeneratorStatus status;
             // Read afresh from the backend into a local status, independent of the one the window
             // keeps.
             ASSERT_TRUE(comIsSuccess(CAppManagement::s_pBackend->readGeneratorStatus(&status)));
             EXPECT_FALSE(status.getStatusBit6()) << "no message pending on the delivered board";
             EXPECT_EQ(readDeviceWord(kParamOverallErrorState), 1) << "1: no active report";
             EXPECT_TRUE(pcWaitFor(
                 [&] { return shownValue(information, kParamOverallErrorState) == QStringLiteral("No message active"); }))
                 << shownValue(information, kParamOverallErrorState).toStdString();
             const qint64 minutes = readDeviceWord(kParamOperatingMinutes);
             ASSERT_GE(minutes, 0);
             // Dividing by 60.0 keeps the fraction, which is rounded to one decimal: 90 minutes
             // give "1.5" and 100 give "1.7".
             const QString hours = QString::number(minutes / 60.0, 'f', 1);
             EXPECT_TRUE(pcWaitFor([&] { return shownValue(information, kParamOperatingMinutes) == hours; }))
                 << shownValue(information, kParamOperatingMinutes).toStdString() << " for " << minutes << " min";
             shot(QStringLiteral("information"));
         }},
    };
    for (const Step& step : steps) {
        // Adds the step's title to failures reported inside it, since the helpers' own lines do
        // not tell which step called them.
        SCOPED_TRACE(step.item);
        std::cout << "step: " << step.item << std::endl;
        step.run();
    }
    EXPECT_TRUE(reports.messages.isEmpty()) << reports.describe();
}

} // namespace
