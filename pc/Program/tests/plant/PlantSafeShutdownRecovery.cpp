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
#include "PlantWindowHarness.h"

#include "Pkg_Ui/Pkg_UiTab/Pkg_UiTabStatic/C_UiTabStaticPendingMessages.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiStatusIndicator.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetEnumOutput.h"
#include "Program/CApplication.h"
#include "Source_App/CAppMessageHandler.h"
#include "Source_Com/ComParameterIndices.h"
#include "Source_Gui/CGuiMessage.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "Source_Gui/MainWindow/CGuiMainWindow.h"

#include <QAbstractButton>
#include <QMessageBox>
#include <QProcess>
#include <QTemporaryDir>
#include <QTest>
#include <QToolButton>

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

constexpr int kSafePlantReadyLimitMs = 240000;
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

// Every message the window was given to show.
QStringList g_messages;

// The simulated PLC steered as its tool does ("stop", "resume").
std::string plcCommand(const QString& command)
{
    QProcess tool;
    tool.start(QStringLiteral(KM_BUILD_DIR_PATH "/controller/sim/plc"),
               {QStringLiteral("--root"), QString::fromStdString(g_plant.plant->root()), command});
    if (!tool.waitForFinished(10000))
        return std::string();
    return tool.readAllStandardOutput().toStdString();
}

// What the window shows: the top bar's word and the operate page's system status.
quint32 topBar() { return window()->statusIndicator() ? window()->statusIndicator()->lastValue() : 0; }
// The operate page's one text field (the information page has others).
QString systemStatusText()
{
    for (CGuiWidgetEnumOutput* field :
         window()->taskInfo(CGuiMainTaskInfo::kTaskOperate)->m_pTaskFrame->findChildren<CGuiWidgetEnumOutput*>()) {
        if (field->valueLabel())
            return field->valueLabel()->text().trimmed();
    }
    return QString();
}

// The control button clicked once it can be; the window's state of control afterwards.
void clickControl()
{
    QToolButton* control = window()->controlButton();
    ASSERT_TRUE(waitFor([&] { return control->isVisible() && control->isEnabled(); }));
    QTest::mouseClick(control, Qt::LeftButton);
}

// While the lock stands the operate page never says "Ready": sampled for
// `ms`, each sample with the top bar's lock on.
void expectNoReadyWhileLocked(int ms)
{
    const QString ready = QStringLiteral("Ready");
    int samples = 0;
    waitFor(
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
    ASSERT_TRUE(waitFor([] { return systemStatusText() == QLatin1String("Ready") && (topBar() & kSafeTopBarLock) == 0; },
                        kPlantStepLimitMs))
        << qPrintable(systemStatusText()) << " top bar " << topBar() << "\n" << g_plant.plant->output();
    shot("ready");

    // the PLC's link lost: the supervision's alarm and a safe shutdown
    ASSERT_EQ(plcCommand("stop").substr(0, 2), "ok");
    ASSERT_TRUE(waitFor([] { return (topBar() & kSafeTopBarLock) != 0; }, kSafeLinkLostLimitMs))
        << g_plant.plant->output();
    EXPECT_NE(topBar() & kSafeTopBarAlarm, 0u);
    ASSERT_TRUE(waitFor([] { return systemStatusText() == QLatin1String("Locked by safe mode"); }))
        << qPrintable(systemStatusText());
    shot("link_lost_locked");
    // back: the Profibus interface takes control; the alarm waits for its
    // reset, the lock with it, while every input of the readiness holds
    ASSERT_EQ(plcCommand("resume").substr(0, 2), "ok");
    ASSERT_TRUE(waitFor([] { return plantWord(kParamActiveInterface) == plantWord(kSafeProfibusInterfaceId); }))
        << "control held by " << plantWord(kParamActiveInterface);
    expectNoReadyWhileLocked(5000);
    EXPECT_EQ(systemStatusText(), QStringLiteral("Locked by safe mode"));
    EXPECT_NE(topBar() & kSafeTopBarLock, 0u);
    shot("link_back_still_locked");

    // the operator's Take control: refused, and the box names the holder
    const int before = g_messages.size();
    ASSERT_NO_FATAL_FAILURE(clickControl());
    ASSERT_TRUE(waitFor([&] { return g_messages.size() > before; })) << "no box";
    const QString refusal = g_messages.mid(before).join('\n');
    EXPECT_TRUE(refusal.contains(QLatin1String("Control is held by the Profibus interface (PLC)")))
        << refusal.toStdString();
    EXPECT_TRUE(refusal.contains(QLatin1String("log on as Service"))) << refusal.toStdString();
    EXPECT_TRUE(waitFor([] { return !window()->generatorStatus().isControlActive(); }, 5000));
    shot("operator_refused");
    ASSERT_NO_FATAL_FAILURE(disconnectFromThePlant());

    // the road back: Service, Take control over from the holder, Reset
    ASSERT_NO_FATAL_FAILURE(connectAs(e_ur_Service));
    QString asked;
    g_plant.answer = [&asked](QWidget* modal) {
        auto* box = qobject_cast<QMessageBox*>(modal);
        if (!box || !box->text().contains(QLatin1String("Take control over")))
            return false;
        asked = box->text();
        shot("take_over_question", box);
        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
        return true;
    };
    ASSERT_NO_FATAL_FAILURE(clickControl());
    ASSERT_TRUE(waitFor([] { return window()->generatorStatus().isControlActive(); }))
        << "control held by " << plantWord(kParamActiveInterface);
    g_plant.answer = nullptr;
    EXPECT_TRUE(asked.contains(QLatin1String("Control is held by the Profibus interface (PLC)"))) << asked.toStdString();
    QWidget* pending = window()->tabMap().value(CGuiMainWindow::kTabPendingMessages);
    ASSERT_NE(pending, nullptr);
    ASSERT_NO_FATAL_FAILURE(showTab(CGuiMainTaskInfo::kTaskDiagnosis, pending));
    auto* reset = pending->findChild<QAbstractButton*>(QStringLiteral("m_pButton"));
    ASSERT_NE(reset, nullptr);
    ASSERT_TRUE(waitFor([&] { return reset->isEnabled(); })) << "reset needs control";
    shot("pending_before_reset");
    QTest::mouseClick(reset, Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return (topBar() & (kSafeTopBarLock | kSafeTopBarAlarm)) == 0; }))
        << "top bar " << topBar() << "\n" << g_plant.plant->output();
    ASSERT_NO_FATAL_FAILURE(showTask(CGuiMainTaskInfo::kTaskOperate));
    ASSERT_TRUE(waitFor([] { return systemStatusText() == QLatin1String("Ready"); })) << qPrintable(systemStatusText());
    shot("recovered_ready");
    EXPECT_EQ(plantWord(kParamGeneratorSystemState), kGeneratorSystemReady);

    // ready indeed: RF goes on from the window
    auto* powerOn = window()->findChild<QAbstractButton*>(QStringLiteral("m_pVuvudOn"));
    if (powerOn) {
        QTest::mouseClick(powerOn, Qt::LeftButton);
        EXPECT_TRUE(waitFor([] { return (topBar() & kSafeTopBarRfOn) != 0; }, 10000)) << "RF on, top bar " << topBar();
        shot("rf_on");
        auto* powerOff = window()->findChild<QAbstractButton*>(QStringLiteral("m_pVuvudOff"));
        ASSERT_NE(powerOff, nullptr);
        QTest::mouseClick(powerOff, Qt::LeftButton);
        EXPECT_TRUE(waitFor([] { return (topBar() & kSafeTopBarRfOn) == 0; }, 10000));
    } else {
        ADD_FAILURE() << "no power-on button";
    }
    QTest::mouseClick(window()->controlButton(), Qt::LeftButton);
    EXPECT_TRUE(waitFor([] { return !window()->generatorStatus().isControlActive(); }));
    ASSERT_NO_FATAL_FAILURE(disconnectFromThePlant());
}

int main(int argc, char** argv)
{
    ::testing::InitGoogleTest(&argc, argv);
    QTemporaryDir home;
    g_plant.serviceMultiplier = kSafeServiceMultiplier;
    if (!preparePlantHome(home))
        return 2;
    preparePlantShots(QStringLiteral("safe-mode"));
    PlantProcess plant(home.filePath("plant").toStdString());
    if (const int status = startPlantForWindow(plant, kSafePlantReadyLimitMs))
        return status;

    int testsResult = 1;
    const int programResult = runProgramWithTheTests(
        [](CApplication* application) {
            QObject::connect(CMessageHandler::getInstance(), &CMessageHandler::signalShowGuiMessage, application,
                             [](CGuiMessage message) { g_messages << message.getText(); });
        },
        [](QWidget* modal) { // any window no step answers is closed
            if (auto* box = qobject_cast<QMessageBox*>(modal))
                g_messages << box->text();
            shot(QStringLiteral("modal"), modal);
        },
        &testsResult);
    const int plantStatus = plant.stop();
    savePlantOutput();
    std::printf("safe mode: program %d, plant %d\n", programResult, plantStatus);
    if (programResult != 0 || plantStatus != 0)
        testsResult = 1;
    return testsResult;
}
