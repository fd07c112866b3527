// The file buttons of the shipped definition's configuration tab in the main
// window, as a real window under a display, against the running
// ctrl_generator on a temporary board (control taken): the bus log of the
// first Ethernet service connection downloaded through the read button and
// an update archive uploaded through a write button, each with its
// progress in the progress window; all tabs dumped to a CSV file that the
// parameter-file library reads back; one value changed on the device, the
// tab's dump written back and the value restored; a Cancel stopping a
// write at the next refresh. Screenshots of the progress windows.
#include "FirmwareWindowFixture.h"
#include "MainWindowTestSupport.h"

#include "GPF/paramFileHandler.h"
#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabDynamic/C_UiTabDynamic.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetButtonFileTransfer.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetButtonParamDump.h"
#include "Pkg_Ui/Pkg_UiWidget/WidgetFileChooser.h"
#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/GuiUserRoles.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "testsupport/QtWarningExpectation.h"
#include "testsupport/WindowTestSupport.h"

#include <QElapsedTimer>
#include <QProgressBar>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabWidget>
#include <QTest>
#include <QToolButton>

#include <algorithm>
#include <cctype>
#include <vector>

using namespace mainwindowtest;

namespace {

// Closes a progress window once it is on the screen: a window taken down
// before the X server mapped it refuses the focus Qt gives it at the map (a
// Qt warning); a user never closes it that early.
template <class Dialog>
void closeWhenShown(Dialog* dialog)
{
    ASSERT_NE(dialog, nullptr);
    if (dialog->isVisible())
        pcWaitFor([&] { return windowtest::isOnScreen(dialog); });
    dialog->closeProgressBarDialog();
    // off the screen before the next run shows it again
    pcWaitFor([&] { return windowtest::isOffScreen(dialog); });
}

constexpr int kFileBtnConfigTab = 100;
constexpr int kFileBtnCycleTime = 562; // saved to the configuration, 0 .. 100000
constexpr int kFileBtnBusLogOn = 572;  // Ethernet bus logs on (1) or off (0)

class FileButtonsAgainstFirmware : public FirmwareWindowFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(FirmwareWindowFixture::SetUp());
        // A board with the log-on settings, so that the factory's level
        // (uploads of the update archive) can be logged on to.
        const QString root = folder.filePath("board");
        const QString config = root + "/opt/ZQ/prog/config";
        ASSERT_TRUE(QDir().mkpath(config));
        ASSERT_TRUE(QFile::copy(KM_ACCESS_CODE_SETTINGS, config + "/AccessCode.conf"));
        QFile::setPermissions(config + "/AccessCode.conf", QFile::ReadOwner | QFile::WriteOwner);
        generator.reset();
        generator = std::make_unique<CtrlGeneratorProcess>(
            std::vector<std::string>{"--root", root.toStdString(), "--service-port", "0", "--customer-port", "0"},
            std::vector<std::string>{});
        ASSERT_TRUE(generator->started());
        ASSERT_NE(generator->servicePort(), 0) << generator->text();
        ASSERT_NO_FATAL_FAILURE(writeEthernetInterface());
        previousChooser = widgetSetFileChooser(
            [this](QWidget*, const QString&, const QString&, const QString&, bool) {
                return answers.isEmpty() ? QString() : answers.takeFirst();
            });
    }
    void TearDown() override
    {
        widgetSetFileChooser(previousChooser);
        FirmwareWindowFixture::TearDown();
    }
    void shot(QWidget* widget, const char* name)
    {
        QCoreApplication::processEvents();
        const QString file = windowtest::saveScreenshot(widget, name);
        if (!qEnvironmentVariableIsEmpty("KM_SCREENSHOT_DIR")) {
            EXPECT_FALSE(file.isEmpty()) << name;
        }
    }
    // The progress values a file button's window shows until its polling
    // stops.
    std::vector<int> runTransfer(CGuiWidgetButtonFileTransfer* button, const char* shotName,
                                 qint64* elapsedMs = nullptr)
    {
        std::vector<int> values;
        QElapsedTimer clock;
        clock.start();
        QProgressBar* bar = button->getProgressDialog()->findChild<QProgressBar*>();
        EXPECT_NE(bar, nullptr);
        if (!bar)
            return values;
        const QMetaObject::Connection seen =
            QObject::connect(bar, &QProgressBar::valueChanged, bar, [&values](int v) { values.push_back(v); });
        QTest::mouseClick(button->getPushButton(), Qt::LeftButton);
        EXPECT_TRUE(button->isPolling());
        EXPECT_TRUE(pcWaitFor([&] { return !button->isPolling(); }, 60000));
        if (elapsedMs)
            *elapsedMs = clock.elapsed();
        QObject::disconnect(seen);
        shot(button->getProgressDialog(), shotName);
        return values;
    }
    E_ComErrorCode writeDevice(int index, const CComVariant& value)
    {
        return CAppManagement::s_pBackend->writeParameter(CComParamVal(index, 1, value, 0));
    }

    QStringList answers;
    WidgetFileChooser previousChooser;
};

TEST_F(FileButtonsAgainstFirmware, TransfersDumpsAndTheWriteBackOfAParameterFile)
{
    // Not mended: in this road the X server (no window manager) refuses the
    // focus Qt asks for a progress window once (BadMatch on SetInputFocus);
    // the window in question is not known yet.
    ExpectedQtWarning focusRefused(QStringLiteral("major code: 42 (SetInputFocus)"));
    ReportLog reports;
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
    ASSERT_TRUE(pcWaitFor([&] { return window->frameStartup()->isVisible(); }));
    const QList<QPushButton*> startButtons = window->frameStartup()->findChildren<QPushButton*>();
    ASSERT_FALSE(startButtons.isEmpty());
    QPushButton* connectButton = startButtons.first();
    ASSERT_TRUE(pcWaitFor([&] { return connectButton->isEnabled(); }));
    QTest::mouseClick(connectButton, Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->stateGui().getStateLayerThree() == kStateLayerThreeOperate; }, 30000))
        << generator->text();
    QTest::mouseClick(window->controlButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return window->generatorStatus().isControlActive(); }, 10000));

    auto* config = qobject_cast<C_UiTabDynamic*>(window->tabMap().value(kFileBtnConfigTab));
    ASSERT_NE(config, nullptr);
    ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskConfiguration));
    window->taskInfo(CGuiMainTaskInfo::kTaskConfiguration)->m_pTabWidget->setCurrentWidget(config);

    CGuiWidgetButtonFileTransfer* busLog = nullptr;
    CGuiWidgetButtonParamDump* saveTab = nullptr;
    CGuiWidgetButtonParamDump* saveAll = nullptr;
    CGuiWidgetButtonParamDump* writeFile = nullptr;
    for (CGuiAbstractWidget* widget : config->getWidgetMap()) {
        if (auto* dump = qobject_cast<CGuiWidgetButtonParamDump*>(widget)) {
            if (dump->getWidgetType() == AppWidgetType::e_wt_ReadCurTabParamButton)
                saveTab = dump;
            else if (dump->getWidgetType() == AppWidgetType::e_wt_ReadAllParamButton)
                saveAll = dump;
            else
                writeFile = dump;
        } else if (auto* file = qobject_cast<CGuiWidgetButtonFileTransfer*>(widget)) {
            busLog = file;
        }
    }
    ASSERT_TRUE(busLog && saveTab && saveAll && writeFile);
    EXPECT_EQ(saveTab->getTabId(), kFileBtnConfigTab);
    for (CGuiWidgetButtonFileTransfer* button : {busLog, static_cast<CGuiWidgetButtonFileTransfer*>(saveTab),
                                                 static_cast<CGuiWidgetButtonFileTransfer*>(saveAll),
                                                 static_cast<CGuiWidgetButtonFileTransfer*>(writeFile)})
        EXPECT_FALSE(button->getPushButton()->accessibleName().isEmpty());
    ASSERT_TRUE(pcWaitFor([&] { return busLog->getPushButton()->isEnabled(); }, 10000));
    shot(window.get(), "file_buttons_configuration_tab");

    // The bus log: logging on, then this connection's traffic downloaded.
    ASSERT_TRUE(comIsSuccess(writeDevice(kFileBtnBusLogOn, CComVariant(qint32(1), CComVariant::uint8))));
    ASSERT_TRUE(pcWaitFor([&] { return readDeviceWord(kFileBtnCycleTime) >= 0; }));
    const QString busLogCopy = folder.filePath("EthernetIfc0.busLog");
    answers << busLogCopy;
    std::vector<int> values = runTransfer(busLog, "file_buttons_bus_log_progress");
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 100);
    QFile log(busLogCopy);
    ASSERT_TRUE(log.open(QIODevice::ReadOnly));
    const QByteArray logText = log.readAll();
    EXPECT_TRUE(logText.startsWith("in : ") || logText.startsWith("out: ")) << logText.left(80).toStdString();
    closeWhenShown(busLog->getProgressDialog());
    ASSERT_TRUE(comIsSuccess(writeDevice(kFileBtnBusLogOn, CComVariant(qint32(0), CComVariant::uint8))));

    // An upload: the update archive object at the factory's level.
    ASSERT_TRUE(management->slotChangeUserRoleInDevice(e_ur_Factory));
    CAppStorageParameter archiveParameter;
    archiveParameter.setId(kFileBtnBusLogOn);
    archiveParameter.setSubId(1);
    archiveParameter.setDataType(CComVariant::uint8);
    CAppStorageTextSlot archiveName;
    archiveName.setPosition(2);
    archiveName.setTextId(QStringLiteral("Bin.Application"));
    archiveParameter.insertTextSlot(2, &archiveName);
    CGuiWidgetButtonFileTransfer upload(nullptr, 1);
    upload.initialize(&archiveParameter);
    const QString archive = folder.filePath("System.tar.bz2");
    {
        QFile file(archive);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(QByteArray(300000, 'k'));
    }
    answers << archive;
    qint64 uploadMs = 0;
    values = runTransfer(&upload, "file_buttons_upload_progress", &uploadMs);
    ASSERT_FALSE(values.empty());
    EXPECT_EQ(values.back(), 100);
    // The bar is polled every 100 ms: an upload that ran over three polls
    // shows a value on its way. A quicker one may go from 0 to 100 at once.
    if (uploadMs > 3 * CGuiWidgetButtonFileTransfer::kPollIntervalMs)
        EXPECT_TRUE(std::any_of(values.begin(), values.end(), [](int v) { return v > 0 && v < 100; }))
            << "upload took " << uploadMs << " ms";
    closeWhenShown(upload.getProgressDialog());
    ASSERT_TRUE(management->slotChangeUserRoleInDevice(e_ur_Operator));

    // All tabs dumped: a parameter file of this device.
    const QString allFile = folder.filePath("all.csv");
    answers << allFile;
    QTest::mouseClick(saveAll->getPushButton(), Qt::LeftButton);
    EXPECT_EQ(saveAll->getProcessState(), CGuiWidgetButtonParamDump::e_pds_Finished);
    shot(saveAll->getProgressDialog(), "file_buttons_dump_finished");
    closeWhenShown(saveAll->getProgressDialog());
    GPF::paramFileHandler handler;
    ASSERT_EQ(handler.readParamCsvFile(QFile::encodeName(allFile).constData()), 0);
    EXPECT_EQ(int(handler.m_paramFile.m_deviceType), CAppManagement::s_connectedDeviceInfo.devType);
    EXPECT_GE(int(handler.m_paramFile.m_entries.size()), 20);
    EXPECT_NE(handler.findEntry(kFileBtnCycleTime, 1), nullptr);

    // The tab's dump, one value changed, the dump written back.
    const qint64 kept = readDeviceWord(kFileBtnCycleTime);
    ASSERT_GE(kept, 0);
    const QString tabFile = folder.filePath("tab100.csv");
    answers << tabFile;
    QTest::mouseClick(saveTab->getPushButton(), Qt::LeftButton);
    EXPECT_EQ(saveTab->getProcessState(), CGuiWidgetButtonParamDump::e_pds_Finished);
    closeWhenShown(saveTab->getProgressDialog());
    ASSERT_TRUE(comIsSuccess(writeDevice(kFileBtnCycleTime, CComVariant(quint32(kept + 17), CComVariant::uint32))));
    ASSERT_EQ(readDeviceWord(kFileBtnCycleTime), kept + 17);
    answers << tabFile;
    QTest::mouseClick(writeFile->getPushButton(), Qt::LeftButton);
    EXPECT_EQ(writeFile->getProcessState(), CGuiWidgetButtonParamDump::e_pds_Finished);
    shot(writeFile->getProgressDialog(), "file_buttons_write_finished");
    closeWhenShown(writeFile->getProgressDialog());
    EXPECT_EQ(readDeviceWord(kFileBtnCycleTime), kept);
    EXPECT_TRUE(QFile::exists(folder.filePath("tab100_writeLog.csv")));

    // Cancel, pressed as the write starts, is seen at the first refresh.
    const int reportsBefore = reports.count(TOOL_ERROR_GUI_PARAM_DUMP_ABORTED);
    answers << allFile;
    QPushButton* cancel = nullptr;
    for (QPushButton* b : writeFile->getProgressDialog()->findChildren<QPushButton*>())
        if (b->objectName().contains(QStringLiteral("Cancel"), Qt::CaseInsensitive))
            cancel = b;
    ASSERT_NE(cancel, nullptr);
    QMetaObject::invokeMethod(cancel, "click", Qt::QueuedConnection);
    QTest::mouseClick(writeFile->getPushButton(), Qt::LeftButton);
    EXPECT_EQ(reports.count(TOOL_ERROR_GUI_PARAM_DUMP_ABORTED), reportsBefore + 1);
    EXPECT_FALSE(writeFile->isBusy());
    const QList<QStringList> rows = [&] {
        QList<QStringList> found;
        QFile file(folder.filePath("all_writeLog.csv"));
        if (file.open(QIODevice::ReadOnly))
            for (const QByteArray& line : file.readAll().split('\n'))
                if (!line.isEmpty() && std::isdigit(static_cast<unsigned char>(line.at(0))))
                    found << QString::fromUtf8(line).split(';');
        return found;
    }();
    EXPECT_EQ(rows.size(), CGuiWidgetButtonParamDump::kWritesPerRefresh + 1);
}

} // namespace
