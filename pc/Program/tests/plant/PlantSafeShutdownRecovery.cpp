// A safe shutdown on the plant a user starts, seen and ended from the
// window: scripts/start_generator.sh on a fresh board with free ports and
// the program Pulsaro_Vuvud (its application object, window and event loop)
// in the run folder the script made, driven with clicks as a user does.
//
// The PLC's link is lost for longer than its supervision allows: alarm
// 60610 and a safe shutdown. Back, the Profibus interface takes control.
// The operate page and the top bar then agree: the top bar's safe-mode lock
// on, the system status "Locked by safe mode", never "Ready" while the lock
// stands. The operator's Take control is refused with a box that names the
// holder. The road back from the window: log on as Service, Take control
// (asked whether to take control over from the Profibus interface, yes),
// Diagnosis, Pending messages, Reset: the lock goes, the status says
// "Ready" again, and RF can be switched on.
//
// A screenshot of every step goes to build/screenshots/safe-mode/.
#include "PlantProcess.h"

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticPendingMessages.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiStatusIndicator.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetEnumOutput.h"
#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Program/CApplication.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_App/CAppUserCheck.h"
#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComInterfaceConfiguration.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Com/ComParameterIndices.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/CGuiMessage.h"
#include "Source_Gui/GuiUserRoles.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "Source_Gui/MainWindow/CGuiMainWindow.h"
#include "testsupport/PcWaitFor.h"

#include <QAbstractButton>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
#include <QMessageBox>
#include <QProcess>
#include <QPushButton>
#include <QStackedWidget>
#include <QTabBar>
#include <QTabWidget>
#include <QTemporaryDir>
#include <QTest>
#include <QTimer>
#include <QToolButton>

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

constexpr int kSafePlantReadyLimitMs = 240000;
constexpr int kSafeStepLimitMs = 30000;
// The Profibus supervision's time without data (10 s) and some room.
constexpr int kSafeLinkLostLimitMs = 40000;
// The service role's multiplier of this PC's access-code settings.
constexpr quint32 kSafeServiceMultiplier = 31;
// Bits of the generator status word the top bar shows.
constexpr quint32 kSafeTopBarAlarm = 0x01;
constexpr quint32 kSafeTopBarLock = 0x20;
constexpr quint32 kSafeTopBarRfOn = 0x10;
// The generator's parameter that holds its Profibus interface's id.
constexpr int kSafeProfibusInterfaceId = 5114;

struct SafeWorld {
    PlantProcess* plant = nullptr;
    CApplication* application = nullptr;
    QString shotFolder;
    int shots = 0;
    QStringList messages;                  // every message the window was given to show
    std::function<bool(QWidget*)> answer;  // the running step's answer to a modal window
};
SafeWorld g_safe;

CGuiMainWindow* safeWindow() { return g_safe.application ? g_safe.application->mainWindow() : nullptr; }

void safeShot(const QString& name, QWidget* other = nullptr)
{
    QCoreApplication::processEvents();
    if (g_safe.shotFolder.isEmpty())
        return;
    const QString prefix = QStringLiteral("%1_").arg(++g_safe.shots, 2, 10, QLatin1Char('0'));
    EXPECT_TRUE(safeWindow()->grab().save(QDir(g_safe.shotFolder).filePath(prefix + name + ".png"), "PNG"));
    if (other)
        EXPECT_TRUE(other->grab().save(QDir(g_safe.shotFolder).filePath(prefix + name + "_dialog.png"), "PNG"));
}

bool safeWait(const std::function<bool()>& done, int limitMs = kSafeStepLimitMs) { return pcWaitFor(done, limitMs); }

// The simulated PLC steered as its tool does ("stop", "resume").
std::string plcCommand(const QString& command)
{
    QProcess tool;
    tool.start(QStringLiteral(KM_BUILD_DIR_PATH "/controller/sim/plc"),
               {QStringLiteral("--root"), QString::fromStdString(g_safe.plant->root()), command});
    if (!tool.waitForFinished(10000))
        return std::string();
    return tool.readAllStandardOutput().toStdString();
}

// One parameter of the plant through a connection of the test's own.
qint64 plantValue(int index)
{
    CComAsipEthernetMaster master;
    master.setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", g_safe.plant->servicePort()));
    if (master.connectToDevice() != TOOL_ERROR_COM_NONE)
        return -1;
    CComParamVal value;
    const bool read = comIsSuccess(master.readParameter(CComParamDef(index, 1, CComVariant::uint32), &value));
    master.disconnectFromDevice();
    return read ? qint64(value.getValue().toUint32()) : -1;
}

// What the window shows: the top bar's word and the operate page's system status.
quint32 topBar() { return safeWindow()->statusIndicator() ? safeWindow()->statusIndicator()->lastValue() : 0; }
// The operate page's one text field (the information page has others).
QString systemStatusText()
{
    for (CGuiWidgetEnumOutput* field :
         safeWindow()->taskInfo(CGuiMainTaskInfo::kTaskOperate)->m_pTaskFrame->findChildren<CGuiWidgetEnumOutput*>()) {
        if (field->valueLabel())
            return field->valueLabel()->text().trimmed();
    }
    return QString();
}

std::function<bool(QWidget*)> logOnAs(E_UserRole role, int* logons)
{
    return [role, logons](QWidget* modal) {
        auto* logon = qobject_cast<CGuiDialogUserRoleLogon*>(modal);
        if (!logon)
            return false;
        if (!logon->isVisible())
            return true;
        auto* roles = logon->findChild<QComboBox*>(QStringLiteral("m_pComboBoxUrUser"));
        auto* challenge = logon->findChild<QLabel*>(QStringLiteral("m_pLabelUrChallng"));
        auto* code = logon->findChild<QLineEdit*>(QStringLiteral("m_pLineEditUrAccessCode"));
        auto* ok = logon->findChild<QPushButton*>(QStringLiteral("m_pButtonOk"));
        if (!roles || !challenge || !code || !ok)
            return false;
        const int index = roles->findText(CAppUserCheck::getInstance()->getUserRoleText(role));
        if (index < 0)
            return false;
        if (roles->currentIndex() != index) {
            roles->setCurrentIndex(index);
            return true;
        }
        if (role != e_ur_Operator) {
            const QString shown = challenge->text();
            const int dollar = shown.indexOf(QLatin1Char('$'));
            bool number = false;
            const quint32 value = shown.mid(dollar + 1).toUInt(&number);
            if (dollar < 0 || !number)
                return true;
            if (code->text().isEmpty())
                QTest::keyClicks(code, CAppUserCheck::accessCodeFromMultiplier(value, kSafeServiceMultiplier));
        }
        safeShot(QStringLiteral("logon_%1").arg(int(role)), logon);
        QTest::mouseClick(ok, Qt::LeftButton);
        ++*logons;
        return true;
    };
}

void connectAs(E_UserRole role)
{
    int logons = 0;
    g_safe.answer = logOnAs(role, &logons);
    ASSERT_TRUE(safeWait([] { return safeWindow()->frameStartup() && safeWindow()->frameStartup()->isVisible(); }));
    auto* connect = safeWindow()->frameStartup()->findChild<QPushButton*>(QStringLiteral("m_pButtonConnect"));
    ASSERT_NE(connect, nullptr);
    ASSERT_TRUE(safeWait([&] { return connect->isEnabled(); }));
    QTest::mouseClick(connect, Qt::LeftButton);
    ASSERT_TRUE(safeWait(
        [&] {
            const CAppStateDescriptor state = safeWindow()->stateGui();
            return logons > 0 && state.getStateLayerOne() == kStateLayerOneConnected &&
                   state.getStateLayerThree() == kStateLayerThreeOperate && !safeWindow()->frameStartup()->isVisible();
        },
        60000))
        << g_safe.plant->output();
    g_safe.answer = nullptr;
}

void disconnectFromThePlant()
{
    QToolButton* button = safeWindow()->disconnectButton();
    ASSERT_TRUE(safeWait([&] { return button->isVisible() && button->isEnabled(); }));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(safeWait([] {
        return safeWindow()->frameStartup()->isVisible() &&
               safeWindow()->frameStartup()->findChild<QPushButton*>("m_pButtonConnect")->isEnabled();
    }));
}

void showTask(int task)
{
    auto* button = safeWindow()->findChild<QToolButton*>(QStringLiteral("toolButton_%1").arg(task));
    ASSERT_NE(button, nullptr);
    if (safeWindow()->stackedWidget()->currentIndex() != task) {
        ASSERT_TRUE(safeWait([&] { return button->isVisible() && button->isEnabled(); }));
        QTest::mouseClick(button, Qt::LeftButton);
    }
    ASSERT_TRUE(safeWait([&] { return safeWindow()->stackedWidget()->currentIndex() == task; }));
}

void showTab(int task, QWidget* tab)
{
    ASSERT_NO_FATAL_FAILURE(showTask(task));
    QTabWidget* tabs = safeWindow()->taskInfo(task)->m_pTabWidget;
    ASSERT_NE(tabs, nullptr);
    const int index = tabs->indexOf(tab);
    ASSERT_GE(index, 0);
    if (tabs->currentIndex() != index)
        QTest::mouseClick(tabs->tabBar(), Qt::LeftButton, Qt::NoModifier, tabs->tabBar()->tabRect(index).center());
    ASSERT_TRUE(safeWait([&] { return tabs->currentIndex() == index && tab->isVisible(); }));
}

// The control button clicked once it can be; the window's state of control afterwards.
void clickControl()
{
    QToolButton* control = safeWindow()->controlButton();
    ASSERT_TRUE(safeWait([&] { return control->isVisible() && control->isEnabled(); }));
    QTest::mouseClick(control, Qt::LeftButton);
}

// While the lock stands the operate page never says "Ready": sampled for
// `ms`, each sample with the top bar's lock on.
void expectNoReadyWhileLocked(int ms)
{
    const QString ready = QStringLiteral("Ready");
    int samples = 0;
    safeWait(
        [&] {
            if ((topBar() & kSafeTopBarLock) != 0) {
                ++samples;
                EXPECT_NE(systemStatusText(), ready) << "the top bar's lock is on";
            }
            return false;
        },
        ms);
    EXPECT_GT(samples, 0);
}

} // namespace

TEST(PlantSafeShutdown, ALostLinkLocksTheWindowTruthfullyAndTheServiceRoleRecoversFromIt)
{
    ASSERT_NO_FATAL_FAILURE(connectAs(e_ur_Operator));
    ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskOperate));
    // a fresh board's own start may have left an alarm: not this test's
    ASSERT_TRUE(safeWait([] { return systemStatusText() == QLatin1String("Ready") && (topBar() & kSafeTopBarLock) == 0; },
                         kSafeStepLimitMs))
        << qPrintable(systemStatusText()) << " top bar " << topBar() << "\n" << g_safe.plant->output();
    safeShot("ready");

    // the PLC's link lost: the supervision's alarm and a safe shutdown
    ASSERT_EQ(plcCommand("stop").substr(0, 2), "ok");
    ASSERT_TRUE(safeWait([] { return (topBar() & kSafeTopBarLock) != 0; }, kSafeLinkLostLimitMs))
        << g_safe.plant->output();
    EXPECT_NE(topBar() & kSafeTopBarAlarm, 0u);
    ASSERT_TRUE(safeWait([] { return systemStatusText() == QLatin1String("Locked by safe mode"); }))
        << qPrintable(systemStatusText());
    safeShot("link_lost_locked");
    // back: the Profibus interface takes control; the alarm waits for its
    // reset, the lock with it, while every input of the readiness holds
    ASSERT_EQ(plcCommand("resume").substr(0, 2), "ok");
    ASSERT_TRUE(safeWait([] { return plantValue(kParamActiveInterface) == plantValue(kSafeProfibusInterfaceId); }))
        << "control held by " << plantValue(kParamActiveInterface);
    expectNoReadyWhileLocked(5000);
    EXPECT_EQ(systemStatusText(), QStringLiteral("Locked by safe mode"));
    EXPECT_NE(topBar() & kSafeTopBarLock, 0u);
    safeShot("link_back_still_locked");

    // the operator's Take control: refused, and the box names the holder
    const int before = g_safe.messages.size();
    ASSERT_NO_FATAL_FAILURE(clickControl());
    ASSERT_TRUE(safeWait([&] { return g_safe.messages.size() > before; })) << "no box";
    const QString refusal = g_safe.messages.mid(before).join('\n');
    EXPECT_TRUE(refusal.contains(QLatin1String("Control is held by the Profibus interface (PLC)")))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QLatin1String("log on as Service"))) << refusal.toStdString();
    EXPECT_TRUE(safeWait([] { return !safeWindow()->generatorStatus().isControlActive(); }, 5000));
    safeShot("operator_refused");
    ASSERT_NO_FATAL_FAILURE(disconnectFromThePlant());

    // the road back: Service, Take control over from the holder, Reset
    ASSERT_NO_FATAL_FAILURE(connectAs(e_ur_Service));
    QString asked;
    g_safe.answer = [&asked](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box || !box->text().contains(QLatin1String("Take control over")))
            return false;
        asked = box->text();
        safeShot("take_over_question", box);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        return true;
    };
    ASSERT_NO_FATAL_FAILURE(clickControl());
    ASSERT_TRUE(safeWait([] { return safeWindow()->generatorStatus().isControlActive(); }))
        << "control held by " << plantValue(kParamActiveInterface);
    g_safe.answer = nullptr;
    EXPECT_TRUE(asked.contains(QLatin1String("Control is held by the Profibus interface (PLC)"))) << asked.toStdString();
    QWidget* pending = safeWindow()->tabMap().value(CGuiMainWindow::kTabPendingMessages);
    ASSERT_NE(pending, nullptr);
    ASSERT_NO_FATAL_FAILURE(showTab(CGuiMainTaskInfo::kTaskDiagnosis, pending));
    auto* reset = pending->findChild<QAbstractButton*>(QStringLiteral("m_pButton"));
    ASSERT_NE(reset, nullptr);
    ASSERT_TRUE(safeWait([&] { return reset->isEnabled(); })) << "reset needs control";
    safeShot("pending_before_reset");
    QTest::mouseClick(reset, Qt::LeftButton);
    ASSERT_TRUE(safeWait([] { return (topBar() & (kSafeTopBarLock | kSafeTopBarAlarm)) == 0; }))
        << "top bar " << topBar() << "\n" << g_safe.plant->output();
    ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskOperate));
    ASSERT_TRUE(safeWait([] { return systemStatusText() == QLatin1String("Ready"); })) << qPrintable(systemStatusText());
    safeShot("recovered_ready");
    EXPECT_EQ(plantValue(kParamGeneratorSystemState), kGeneratorSystemReady);

    // ready indeed: RF goes on from the window
    auto* powerOn = safeWindow()->findChild<QAbstractButton*>(QStringLiteral("m_pVuvudOn"));
    if (powerOn) {
        QTest::mouseClick(powerOn, Qt::LeftButton);
        EXPECT_TRUE(safeWait([] { return (topBar() & kSafeTopBarRfOn) != 0; }, 10000)) << "RF on, top bar " << topBar();
        safeShot("rf_on");
        auto* powerOff = safeWindow()->findChild<QAbstractButton*>(QStringLiteral("m_pVuvudOff"));
        ASSERT_NE(powerOff, nullptr);
        QTest::mouseClick(powerOff, Qt::LeftButton);
        EXPECT_TRUE(safeWait([] { return (topBar() & kSafeTopBarRfOn) == 0; }, 10000));
    } else {
        ADD_FAILURE() << "no power-on button";
    }
    QTest::mouseClick(safeWindow()->controlButton(), Qt::LeftButton);
    EXPECT_TRUE(safeWait([] { return !safeWindow()->generatorStatus().isControlActive(); }));
    ASSERT_NO_FATAL_FAILURE(disconnectFromThePlant());
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home;
    if (!home.isValid())
        return 2;
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    const QString runtime = home.filePath("runtime");
    QDir().mkpath(runtime);
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit().constData(), 1);
    // The technician's access-code settings: the device's log-on constants
    // and the service role's multiplier.
    const QString settingsFolder = home.filePath("AppData/Local/Pulsaro_Vuvud");
    QDir().mkpath(settingsFolder);
    {
        QFile shipped(KM_ACCESS_CODE_SETTINGS);
        QFile own(settingsFolder + "/AccessCode.conf");
        if (!shipped.open(QIODevice::ReadOnly) || !own.open(QIODevice::WriteOnly))
            return 2;
        own.write(shipped.readAll());
        own.write(QString("\nROLE_MULTIPLIER_SERVICE = %1\n").arg(kSafeServiceMultiplier).toLatin1());
        own.close();
        own.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    }
    const QByteArray screenshots = qgetenv("KM_SCREENSHOT_DIR");
    if (!screenshots.isEmpty()) {
        g_safe.shotFolder = QString::fromLocal8Bit(screenshots) + "/safe-mode";
        QDir(g_safe.shotFolder).removeRecursively();
        QDir().mkpath(g_safe.shotFolder);
    }

    PlantProcess plant(home.filePath("plant").toStdString());
    g_safe.plant = &plant;
    if (!plant.start(kSafePlantReadyLimitMs)) {
        std::fprintf(stderr, "the plant did not come up:\n%s", plant.output().c_str());
        return 1;
    }
    if (chdir(plant.runFolder().c_str()) != 0)
        return 2;

    int testsResult = 1;
    char programName[] = "Pulsaro_Vuvud";
    char* programArgv[] = {programName, nullptr};
    int programArgc = 1;
    const int programResult = applicationMain(programArgc, programArgv, [&](CApplication* application) {
        g_safe.application = application;
        QObject::connect(CMessageHandler::getInstance(), &CMessageHandler::signalShowGuiMessage, application,
                         [](CGuiMessage message) { g_safe.messages << message.getText(); });
        // Modal windows: the running step answers; any other is closed.
        auto* closer = new QTimer(application);
        closer->setInterval(20);
        QObject::connect(closer, &QTimer::timeout, [] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            if (g_safe.answer && g_safe.answer(modal))
                return;
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                g_safe.messages << box->text();
            safeShot(QStringLiteral("modal"), modal);
            modal->close();
        });
        closer->start();
        QTimer::singleShot(0, application, [application, &testsResult] {
            testsResult = RUN_ALL_TESTS();
            application->quit();
        });
    });
    const int plantStatus = plant.stop();
    if (!g_safe.shotFolder.isEmpty()) {
        QFile log(g_safe.shotFolder + "/plant-output.txt");
        if (log.open(QIODevice::WriteOnly))
            log.write(QByteArray::fromStdString(plant.output()));
    }
    std::printf("safe mode: program %d, plant %d\n", programResult, plantStatus);
    if (programResult != 0 || plantStatus != 0)
        testsResult = 1;
    return testsResult;
}
