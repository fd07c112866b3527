// Pulsaro_Vuvud as a whole: the program run as a process starts and ends in
// its fixed order with exit code 0; a start-up that fails says why on the
// standard error stream and exits non-zero; closing the program while it is
// connected to the running ctrl_generator with control held ends cleanly.
#include "Program/CApplication.h"
#include "ProgramTestMain.h"
#include "Source_App/CAppConnectionSettings.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppSettings.h"
#include "Source_App/CException.h"
#include "Source_Com/PcConstants.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/MainWindow/CGuiMainWindow.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/TimeScale.h"

#include <QApplication>
#include <QDir>
#include <QDirIterator>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace {

// Copies the program's data folder into `target`.
bool programCopyData(const QString& target)
{
    const QDir source(QStringLiteral(KM_PC_DATA_DIR));
    QDirIterator it(source.path(), QDir::Files, QDirIterator::Subdirectories);
    while (it.hasNext()) {
        const QString path = it.next();
        const QString to = target + '/' + source.relativeFilePath(path);
        if (!QDir().mkpath(QFileInfo(to).path()) || !QFile::copy(path, to))
            return false;
    }
    return true;
}

// Runs the program in this (child) process; `scenario` runs once the
// application object exists.
int programRunHere(const std::function<void(CApplication*)>& scenario = {})
{
    static char name[] = "Pulsaro_Vuvud";
    static char platform[] = "-platform";
    static char offscreen[] = "offscreen";
    static char* argv[] = {name, platform, offscreen, nullptr};
    return applicationMain(3, argv, scenario);
}

TEST(ProgramProcess, StartsAndEndsInItsOrderWithExitCodeZero)
{
    QTemporaryDir folder;
    ASSERT_TRUE(folder.isValid());
    ASSERT_TRUE(programCopyData(folder.path()));
    QProcess program;
    program.setWorkingDirectory(folder.path());
    QProcessEnvironment environment = QProcessEnvironment::systemEnvironment();
    environment.insert("HOME", folder.path());
    program.setProcessEnvironment(environment);
    program.setProcessChannelMode(QProcess::MergedChannels);
    // The debug messages on the console too, to follow the program's steps.
    program.start(QStringLiteral(KM_PULSARO_VUVUD), {"-platform", "offscreen", "--debug-console"});
    ASSERT_TRUE(program.waitForStarted(scaledMs(10000)));
    const QByteArray firstState = "CGuiMainWindow: state 1 102 300 401 501 601 701 801";
    // The window built its static part, read the shipped definition and
    // asked for the start frame.
    const QByteArray startFrame = "CGuiMainWindow: state 1 103 300 401 501 601 701 801";
    QByteArray output;
    QElapsedTimer timer;
    timer.start();
    while (!output.contains(startFrame) && timer.elapsed() < scaledMs(20000)) {
        program.waitForReadyRead(100);
        output += program.readAll();
    }
    ASSERT_TRUE(output.contains(startFrame)) << output.toStdString();
    program.terminate(); // SIGTERM: the program ends as if its window were closed
    ASSERT_TRUE(program.waitForFinished(scaledMs(20000)));
    output += program.readAll();
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 0) << output.toStdString();

    const char* const order[] = {
        "CApplication: debug output started",
        "CApplication: message handler and text handler created",
        "CApplication: backend factory, application management and main window created",
        "CApplication: management thread started and wired",
        "CGuiMainWindow: state 1 102 300 401 501 601 701 801",
        "CGuiMainWindow: state 1 103 300 401 501 601 701 801",
        "CApplication: management thread ended",
        "CApplication: debug thread ends",
        "CApplication: main window, application management and backend factory deleted",
        "CApplication: text handler and message handler deleted",
    };
    int at = -1;
    for (const char* step : order) {
        const int found = output.indexOf(step, at + 1);
        EXPECT_GT(found, at) << "\"" << step << "\" out of order in:\n" << output.toStdString();
        at = std::max(at, found);
    }
    EXPECT_EQ(output.count(firstState), 1);
    // No report on the way: neither a failed connection nor the definition.
    EXPECT_FALSE(output.contains("- errorcode:")) << output.toStdString();
    // The reset the management announces as it goes reaches nobody: the
    // main window was deleted first.
    EXPECT_FALSE(output.contains("CGuiMainWindow: state 3 103 310")) << output.toStdString();
    QFile log(folder.path() + '/' + DATA_FOLDER + '/' + DEBUG_FILE_NAME + DEBUG_FILE_SUFFIX_1 + LOG_FILE_EXTENSION);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logged = log.readAll();
    EXPECT_TRUE(logged.contains("1  CApplication: debug output started")) << "the first line is kept too";
    EXPECT_TRUE(logged.contains("CApplication: debug thread ends"));
}

TEST(ProgramProcessDeathTest, FailedStartUpIsWrittenToStandardErrorWithExitCodeOne)
{
    const std::string code = CException::formatErrorCode(TOOL_ERROR_GUI_MEMORY_ALLOCATION).toStdString();
    EXPECT_EXIT(
        {
            CGuiMainWindow::failNextConstruction(TOOL_ERROR_GUI_MEMORY_ALLOCATION);
            std::exit(programRunHere());
        },
        ::testing::ExitedWithCode(PROGRAM_START_FAILED_EXIT_CODE), "could not start: error " + code);
}

// The exit codes by which the child tells which step of its scenario failed.
constexpr int kProgramChildNotConnected = 3;
constexpr int kProgramChildNoControl = 4;

TEST(ProgramProcessDeathTest, ClosingWhileConnectedWithControlHeldEndsWithExitCodeZero)
{
    // The child finds the device in the settings the parent wrote.
    std::unique_ptr<CtrlGeneratorProcess> generator;
    if (!programTestIsChild()) {
        generator = CtrlGeneratorProcess::startOnTemporaryBoard();
        ASSERT_TRUE(generator && generator->started());
        ASSERT_NE(generator->servicePort(), 0) << generator->text();
        CAppConnectionSettings settings;
        settings.setSelectedInterface(CAppConnectionSettings::e_si_Ethernet);
        settings.setIpAddress("127.0.0.1");
        settings.setPort(generator->servicePort());
        settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
        ASSERT_EQ(writeInterfaceSettings(&settings), TOOL_ERROR_SETTINGS_NONE);
        // The program's data folder in the child's current folder: the main
        // window reads its definition from there.
        if (!QFile::exists("VisualizationDefinition/VisualizationDefinition.xml")) {
            ASSERT_TRUE(programCopyData(QDir::currentPath()));
        }
    }

    EXPECT_EXIT(
        {
            const int result = programRunHere([](CApplication* application) {
                CGuiMainWindow* window = application->mainWindow();
                CAppManagement* management = application->management();
                auto* watch = new QTimer(application);
                auto deadline = std::make_shared<QElapsedTimer>();
                auto asked = std::make_shared<bool>(false);
                auto seen = std::make_shared<int>(0);
                deadline->start();
                QObject::connect(watch, &QTimer::timeout, application, [=] {
                    const CAppStateDescriptor state = window->stateGui();
                    // Once the start frame shows (its step has run: the tick
                    // after its announcement), as a user would.
                    if (!*asked && state.getStateLayerOne() == kStateLayerOneDisconnected &&
                        state.getStateLayerTwo() == kStateLayerTwoDisconnected && !(*seen)++) {
                        return;
                    }
                    if (!*asked && state.getStateLayerOne() == kStateLayerOneDisconnected &&
                        state.getStateLayerTwo() == kStateLayerTwoDisconnected) {
                        *asked = true;
                        window->slotRequestChangeStateLayerTwo(kStateLayerTwoConnectDevice); // "connect"
                        return;
                    }
                    if (deadline->elapsed() > scaledMs(30000))
                        std::exit(state.getStateLayerOne() == kStateLayerOneConnected ? kProgramChildNoControl
                                                                                       : kProgramChildNotConnected);
                    if (state.getStateLayerOne() != kStateLayerOneConnected)
                        return;
                    // the log-on that follows the connect: OK, as operator
                    QWidget* modal = QApplication::activeModalWidget();
                    if (modal && qstrcmp(modal->metaObject()->className(), "CGuiDialogUserRoleLogon") == 0) {
                        QMetaObject::invokeMethod(modal, "slotBtnOkClicked");
                        return;
                    }
                    if (!window->controlButton()->isChecked()) {
                        window->controlButton()->setChecked(true); // take control
                        return;
                    }
                    if (management->generatorStatus().isControlActive()) {
                        std::fprintf(stderr, "connected with control held\n");
                        QCoreApplication::quit(); // as closing the window
                    }
                });
                watch->start(20);
            });
            std::exit(result);
        },
        ::testing::ExitedWithCode(0), "connected with control held");
}

} // namespace
