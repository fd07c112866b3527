// The software update in the main window, as a real window under a display,
// against the running ctrl_generator on a temporary board: logged on at the
// factory role with control taken, the update page shows the device's
// versions; an archive of the device's own level asks its question
// (answered Cancel: the page resets); an archive chosen through the frame's
// chooser is checked (a higher integration level: Start becomes usable), the progress dialog
// shows the run's steps with their texts, and at its end Finish; the
// firmware's updater has replaced the program in the board's program
// folder and the device reports the archive's integration level, which the
// device table shows after Finish. Start again without a new check is
// refused (20716) and uploads nothing. A screenshot at each stage.
#include "FirmwareWindowFixture.h"
#include "MainWindowTestSupport.h"
#include "SoftwareUpdateWindowSupport.h"

#include "Pkg_SoftwareUpdate/CGuiFrameSoftwareUpdate.h"
#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Source_App/CAppSoftwareUpdate.h"
#include "Source_App/CAppTransferBorder.h"
#include "Source_App/CAppUserCheck.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/CGuiTextHandler.h"
#include "Source_Gui/GuiUserRoles.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "testsupport/WindowTestSupport.h"

#include <QComboBox>
#include <QDir>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTemporaryDir>
#include <QTableView>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <set>
#include <vector>

using namespace mainwindowtest;

namespace {

constexpr quint32 kSwuChallenge = 4711;
constexpr int kSwuIntegrationLevel = 15;

class SoftwareUpdateAgainstFirmware : public FirmwareWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FirmwareWindowFixture::SetUp());
        // The factory log-on needs the access-code settings on the board
        // when the program starts, and the update a program folder: a board
        // of this test's own, whose last start went well.
        generator.reset();
        ASSERT_TRUE(boardFolder.isValid());
        boardRoot = boardFolder.filePath("board");
        const QString config = boardRoot + "/opt/ZQ/prog/config";
        ASSERT_TRUE(QDir().mkpath(config));
        ASSERT_TRUE(QDir().mkpath(boardRoot + "/opt/ZQ/prog/bin"));
        writeFile(boardRoot + "/opt/ZQ/prog/bin/program", "old program");
        ASSERT_TRUE(QFile::copy(KM_ACCESS_CODE_SETTINGS, config + "/AccessCode.conf"));
        ASSERT_TRUE(QFile::setPermissions(config + "/AccessCode.conf", QFileDevice::ReadOwner | QFileDevice::WriteOwner));
        generator = std::make_unique<CtrlGeneratorProcess>(
            std::vector<std::string>{"--root", boardRoot.toStdString(), "--service-port", "0", "--customer-port", "0"},
            std::vector<std::string>{"KM09STARTUPRESULT=0"});
        ASSERT_TRUE(generator->started());
        ASSERT_NE(generator->servicePort(), 0) << generator->text();
        ASSERT_NO_FATAL_FAILURE(writeEthernetInterface());
        ASSERT_TRUE(pcFiles.isValid());
        // The factory role's multiplier in the PC's settings, for the
        // log-on dialog's own check.
        QFile pcSettings(CComAsipMaster::accessCodeSettingsFile());
        ASSERT_TRUE(pcSettings.open(QIODevice::Append));
        const QString multiplier = CAppUserCheck::getInstance()->getUserRoleData(e_ur_Factory).logonValue.toString();
        ASSERT_FALSE(multiplier.isEmpty());
        pcSettings.write("\n" + multiplier.toLatin1() + " = 22\n");
        pcSettings.close();
        CGuiDialogUserRoleLogon::setChallengeSource([] { return kSwuChallenge; });
        previousChooser = CGuiFrameSoftwareUpdate::setFileChooser(
            [this](QWidget*, const QString&, const QString&, const QString&) { return chosenArchive; });
    }
    void TearDown() override
    {
        CGuiFrameSoftwareUpdate::setFileChooser(previousChooser);
        CGuiDialogUserRoleLogon::setChallengeSource(nullptr);
        FirmwareWindowFixture::TearDown();
    }

    static void writeFile(const QString& path, const QByteArray& content)
    {
        QFile file(path);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    static QByteArray readFile(const QString& path)
    {
        QFile file(path);
        return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
    }
    // An update archive for this controller at `level`: a new program and
    // the definition with the device's identity as it reports it.
    QString makeArchive(int level, int systemId, const QByteArray& program = "new program")
    {
        const qint64 deviceType = readDeviceWord(1);
        const qint64 productCode = readDeviceWord(2);
        const qint64 hardware = readDeviceWord(11);
        CComParamVal version;
        EXPECT_TRUE(comIsSuccess(CAppManagement::s_pBackend->readParameter(
            CComParamDef(396, 1, CComVariant::sint32), &version)));
        QDir().mkpath(pcFiles.filePath("program/bin"));
        writeFile(pcFiles.filePath("program/bin/program"), program);
        QDir().mkpath(pcFiles.filePath("system"));
        EXPECT_TRUE(updateTarBz(pcFiles.filePath("system/ctrl.tar.bz2"), pcFiles.filePath("program"), {"bin"}));
        const QString definition =
            QString("<GenericUpdateInformation version=\"0.1\" IntegrationLevel=\"%5\" GeneratorSystemId=\"%6\" "
                    "SystemDeviceTypeZQ=\"%1\" SystemProductCode=\"%2\">\n"
                    "<Component DeviceTypeZQ=\"%1\" ProductCode=\"%2\" requestedHardwareVersion=\"%3\" "
                    "newSoftwareVersion=\"%4\" downloadFormat=\"localTarBz\" fileName=\"./UpdateFiles/ctrl.tar.bz2\"/>\n"
                    "</GenericUpdateInformation>\n")
                .arg(deviceType)
                .arg(productCode)
                .arg(hardware)
                .arg(version.getValue().toSint32() + 1)
                .arg(level)
                .arg(systemId);
        writeFile(pcFiles.filePath("system/UpdateFileDefinition.xml"), definition.toUtf8());
        const QString archive = pcFiles.filePath(QString("System_%1.tar.bz2").arg(level));
        EXPECT_TRUE(updateTarBz(archive, pcFiles.filePath("system"), {"UpdateFileDefinition.xml", "ctrl.tar.bz2"}));
        return archive;
    }
    void shot(const char* name)
    {
        QCoreApplication::processEvents();
        const QString file = windowtest::saveScreenshot(window.get(), name);
        if (!qEnvironmentVariableIsEmpty("KM_SCREENSHOT_DIR")) {
            EXPECT_FALSE(file.isEmpty()) << name;
        }
    }
    // Answers the log-on dialog with the factory role's code.
    static bool answerLogon(QWidget* modal)
    {
        auto* logon = qobject_cast<CGuiDialogUserRoleLogon*>(modal);
        if (!logon)
            return false;
        auto* roles = logon->findChild<QComboBox*>("m_pComboBoxUrUser");
        auto* code = logon->findChild<QLineEdit*>("m_pLineEditUrAccessCode");
        QVariant expected;
        if (!roles || !code ||
            !CAppUserCheck::getInstance()->calculateAccessCode(kSwuChallenge, e_ur_Factory, &expected))
            return false;
        roles->setCurrentIndex(roles->findText(CAppUserCheck::getInstance()->getUserRoleText(e_ur_Factory)));
        code->setText(expected.toString());
        QMetaObject::invokeMethod(logon, "slotBtnOkClicked");
        return true;
    }
    // Connects at the factory role, takes control and opens the update
    // page, which shows the device's level.
    void openUpdatePage(CGuiFrameSoftwareUpdate** frameOut, qint64* levelOut)
    {
        makeWindow();
        window->slotSetStateGui(disconnectedState(kStateLayerTwoInit));
        ASSERT_TRUE(pcWaitFor([&] { return window->stateGui().getStateLayerTwo() == kStateLayerTwoDisconnected; }));
        ASSERT_TRUE(pcWaitFor([&] { return window->frameStartup()->isVisible(); }));
        QPushButton* connectButton = window->frameStartup()->findChildren<QPushButton*>().value(0);
        ASSERT_NE(connectButton, nullptr);
        ASSERT_TRUE(pcWaitFor([&] { return connectButton->isEnabled(); }));
        QTest::mouseClick(connectButton, Qt::LeftButton);
        ASSERT_TRUE(
            pcWaitFor([&] { return window->stateGui().getStateLayerThree() == kStateLayerThreeOperate; }, 30000))
            << generator->text();
        ASSERT_EQ(window->userRole(), e_ur_Factory);
        const qint64 deviceLevel = readDeviceWord(kSwuIntegrationLevel);
        ASSERT_GE(deviceLevel, 0);
        CGuiFrameSoftwareUpdate* frame = nullptr;
        ASSERT_NO_FATAL_FAILURE(openSoftwareUpdatePage(window.get(), deviceLevel, &frame));
        *frameOut = frame;
        *levelOut = deviceLevel;
    }

    QTemporaryDir boardFolder;
    QString boardRoot;
    QTemporaryDir pcFiles;
    QString chosenArchive;
    CGuiFrameSoftwareUpdate::FileChooser previousChooser;
};

TEST_F(SoftwareUpdateAgainstFirmware, CheckedArchiveIsInstalledAndTheNewIntegrationLevelShows)
{
    // The run turns the event loop inside its own steps: the progress
    // dialog is looked at and finished from the report log's timer, which
    // fires there too.
    bool sawRunning = false;
    bool finishAtStart = true;
    bool finished = false;
    QString endText;
    QByteArray programAtEnd;
    CGuiDialogProgressBarSwUpdate* dialog = nullptr;
    QStringList questions;
    ReportLog reports;
    reports.answer = [&](QWidget* modal) {
        // The question of an archive of the device's own level: Cancel.
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (box && box->icon() == QMessageBox::Question) {
            questions << box->text().trimmed();
            box->button(QMessageBox::Cancel)->click();
            return true;
        }
        if (auto* progress = qobject_cast<CGuiDialogProgressBarSwUpdate*>(modal)) {
            if (!sawRunning) {
                sawRunning = true;
                finishAtStart = progress->finishButton()->isEnabled();
                windowtest::saveScreenshot(progress, "software_update_progress");
            }
            if (progress->finishButton()->isEnabled() && !finished) {
                finished = true;
                endText = progress->descriptionLabel()->text();
                programAtEnd = readFile(boardRoot + "/opt/ZQ/prog/bin/program");
                windowtest::saveScreenshot(progress, "software_update_finished");
                progress->finishButton()->click();
            }
            return true;
        }
        return answerLogon(modal);
    };
    CGuiFrameSoftwareUpdate* frame = nullptr;
    qint64 deviceLevel = -1;
    ASSERT_NO_FATAL_FAILURE(openUpdatePage(&frame, &deviceLevel));

    // The same level: the question, answered Cancel, resets the page.
    chosenArchive = makeArchive(int(deviceLevel), CAppManagement::s_connectedDeviceInfo.devType);
    QTest::mouseClick(frame->browseButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return !questions.isEmpty(); }, 30000));
    EXPECT_EQ(questions.value(0), CGuiTextHandler::getInstance()->getText("TOOL_SW_UPDATE_SAME_SW_VERSION"));
    ASSERT_TRUE(pcWaitFor([&] { return frame->pathField()->text().isEmpty(); }));
    EXPECT_FALSE(frame->startButton()->isEnabled());

    // Browse and check: a higher level makes Start usable.
    const int level = int(deviceLevel) + 1;
    chosenArchive = makeArchive(level, CAppManagement::s_connectedDeviceInfo.devType);
    QTest::mouseClick(frame->browseButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return frame->startButton()->isEnabled(); }, 30000))
        << reports.messages.value(0).getText().toStdString();
    EXPECT_EQ(frame->pathField()->text(), chosenArchive);
    EXPECT_TRUE(versionTableText(frame->updateTable()).contains(QString("Integration level=%1").arg(level)));
    shot("software_update_checked");

    // Start: the progress dialog with the run's texts, then Finish.
    dialog = frame->progressDialog();
    std::set<QString> texts;
    QObject::connect(management.get(), &CAppManagement::signalSendProgressBarValue, window.get(),
                     [&](CAppProgressInformation p) { texts.insert(p.getText()); });
    QTest::mouseClick(frame->startButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return finished; }, 200000)) << generator->text();
    EXPECT_TRUE(sawRunning);
    EXPECT_FALSE(finishAtStart);
    EXPECT_EQ(endText, CGuiTextHandler::getInstance()->getText("TOOL_PROCESS_TYPE_SW_UPDATE_SUCCESSFUL"))
        << generator->text();
    EXPECT_TRUE(texts.count(CGuiTextHandler::getInstance()->getText("TOOL_PROCESS_TYPE_START_SW_UPDATE")));
    EXPECT_EQ(programAtEnd, QByteArray("new program"));
    ASSERT_TRUE(pcWaitFor([&] { return !dialog->isVisible(); }));
    EXPECT_EQ(readDeviceWord(kSwuIntegrationLevel), level);
    ASSERT_TRUE(pcWaitFor([&] {
        return versionTableText(frame->deviceTable()).contains(QString("Integration level=%1").arg(level));
    }, 10000)) << versionTableText(frame->deviceTable()).toStdString();
    shot("software_update_done");

    // No second run without a new check.
    EXPECT_FALSE(frame->startButton()->isEnabled());
    std::vector<int> announced;
    QObject::connect(management.get(), &CAppManagement::signalStateChanged, window.get(),
                     [&](CAppStateDescriptor s) { announced.push_back(s.getStateLayerFourSoftwareUpdate()); });
    const int refusedBefore = reports.count(TOOL_ERROR_GUI_SOFTWARE_UPDATE_FILE);
    emit frame->startButton()->clicked();
    ASSERT_TRUE(pcWaitFor([&] { return reports.count(TOOL_ERROR_GUI_SOFTWARE_UPDATE_FILE) > refusedBefore; }));
    ASSERT_FALSE(announced.empty());
    EXPECT_EQ(announced.front(), 808);
    EXPECT_EQ(std::count(announced.begin(), announced.end(), 807), 0) << "nothing uploaded";
    EXPECT_FALSE(dialog->isVisible());
}

// Cancelled while the archive is still being uploaded: the transfer in the
// backend stops (the firmware gets no whole archive), the cancel is
// reported once, the progress dialog closes with no record of success, the
// page waits for a new check, and the device keeps its program and level.
TEST_F(SoftwareUpdateAgainstFirmware, CancelDuringTheUploadStopsTheTransferAndTheDeviceKeepsItsProgram)
{
    bool sawUpload = false;
    bool cancelled = false;
    ReportLog reports;
    reports.answer = [&](QWidget* modal) {
        if (auto* progress = qobject_cast<CGuiDialogProgressBarSwUpdate*>(modal)) {
            const bool uploading = progress->descriptionLabel()->text() ==
                                   CGuiTextHandler::getInstance()->getText("TOOL_PROCESS_TYPE_START_SW_UPDATE");
            if (uploading && progress->progressBar()->value() > 0 && !cancelled) {
                sawUpload = true;
                windowtest::saveScreenshot(progress, "software_update_cancel_upload");
                cancelled = true;
                // The request that ends the run, as the dialog sends it.
                emit progress->signalRequestStateChange(CAppSoftwareUpdate::e_swu_Ready);
            }
            return true;
        }
        return answerLogon(modal);
    };
    CGuiFrameSoftwareUpdate* frame = nullptr;
    qint64 deviceLevel = -1;
    ASSERT_NO_FATAL_FAILURE(openUpdatePage(&frame, &deviceLevel));

    // An archive large enough that its upload takes a while.
    QByteArray program(4 * 1024 * 1024, Qt::Uninitialized);
    quint32 seed = 2463534242u;
    for (char& byte : program) {
        seed ^= seed << 13;
        seed ^= seed >> 17;
        seed ^= seed << 5;
        byte = char(seed);
    }
    const int level = int(deviceLevel) + 1;
    chosenArchive = makeArchive(level, CAppManagement::s_connectedDeviceInfo.devType, program);
    QTest::mouseClick(frame->browseButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return frame->startButton()->isEnabled(); }, 30000))
        << reports.messages.value(0).getText().toStdString();

    std::vector<CAppProgressInformation> records;
    QObject::connect(management.get(), &CAppManagement::signalSendProgressBarValue, window.get(),
                     [&](CAppProgressInformation p) { records.push_back(p); });
    QTest::mouseClick(frame->startButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return cancelled; }, 60000)) << generator->text();
    EXPECT_TRUE(sawUpload);
    ASSERT_TRUE(pcWaitFor([&] { return !frame->progressDialog()->isVisible(); }, 30000));
    EXPECT_FALSE(AppTransferBorder::transferBusy(CAppManagement::s_pBackend)) << "the transfer stopped";
    ASSERT_TRUE(pcWaitFor([&] { return reports.count(TOOL_ERROR_FILE_ABORT_ERROR) >= 1; }));
    // The device keeps its program for a while after the cancel.
    pcWaitFor([] { return false; }, 2000);
    EXPECT_EQ(reports.count(TOOL_ERROR_FILE_ABORT_ERROR), 1) << "reported once";
    EXPECT_EQ(reports.messages.size(), 1) << reports.messages.value(1).getText().toStdString();
    for (const CAppProgressInformation& p : records) {
        EXPECT_NE(p.getProcessType(), 55);
        EXPECT_LT(p.getValue(), p.getMaximum()) << "no record claims the archive went whole";
    }
    EXPECT_TRUE(frame->browseButton()->isEnabled());
    EXPECT_FALSE(frame->startButton()->isEnabled()) << "a new run needs a new check";
    EXPECT_EQ(readFile(boardRoot + "/opt/ZQ/prog/bin/program"), QByteArray("old program"));
    EXPECT_EQ(readDeviceWord(kSwuIntegrationLevel), deviceLevel);
    EXPECT_EQ(window->stateGui().getStateLayerOne(), kStateLayerOneConnected);
    shot("software_update_cancelled");
}

} // namespace
