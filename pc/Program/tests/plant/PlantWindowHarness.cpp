/*
 * Clicks through the program's window from inside its own process, as the test steps ask. Before
 * the program starts, a test's main prepares the home and the screenshot folder and starts the
 * plant; runProgramWithTheTests then enters the event loop and runs the tests from within it. A
 * step clicks a widget and waits for the window to show the result, while a 20 ms timer offers any
 * visible modal window to g_plant.answer. What the pieces share lies in g_plant, so a step that
 * sets an answer takes it back when its dialogs are done.
 */
#include "PlantWindowHarness.h"

#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Program/CApplication.h"
#include "Source_App/CAppUserCheck.h"
#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComInterfaceConfiguration.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "Source_Gui/MainWindow/CGuiMainTaskInfo.h"
#include "Source_Gui/MainWindow/CGuiMainWindow.h"
#include "testsupport/PcWaitFor.h"

#include <QApplication>
#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QLineEdit>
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

PlantWindowWorld g_plant;

// Null until runProgramWithTheTests has stored the application; the steps below use the result
// unchecked and so belong inside the tests.
CGuiMainWindow* window() { return g_plant.application ? g_plant.application->mainWindow() : nullptr; }

void shot(const QString& name, QWidget* other)
{
    // Pending repaints and state changes are handled first, so the picture shows the effect of the
    // last click.
    QCoreApplication::processEvents();
    if (g_plant.shotFolder.isEmpty())
        return;
    // The count goes up before use and is padded to two digits: the first shot, named "ready",
    // becomes 01_ready.png, and a dialog taken with it shares the number as 01_ready_dialog.png.
    const QString prefix = QStringLiteral("%1_").arg(++g_plant.shots, 2, 10, QLatin1Char('0'));
    EXPECT_TRUE(window()->grab().save(QDir(g_plant.shotFolder).filePath(prefix + name + ".png"), "PNG")) << qPrintable(name);
    if (other)
        EXPECT_TRUE(other->grab().save(QDir(g_plant.shotFolder).filePath(prefix + name + "_dialog.png"), "PNG"));
}

bool waitFor(const std::function<bool()>& done, int limitMs) { return pcWaitFor(done, limitMs); }

std::function<bool(QWidget*)> logOnAs(E_UserRole role, int* logons)
{
    // The timer calls this again and again while the dialog is open, and each call goes only as
    // far as the dialog allows. True means "leave it open, ask again"; false hands it to the
    // timer's unanswered path, which closes it.
    return [role, logons](QWidget* modal) {
        auto* logon = qobject_cast<CGuiDialogUserRoleLogon*>(modal);
        if (!logon)
            return false;
        if (!logon->isVisible())
            return true; // answered once it shows
        auto* roles = logon->findChild<QComboBox*>(QStringLiteral("m_pComboBoxUrUser"));
        auto* challenge = logon->findChild<QLabel*>(QStringLiteral("m_pLabelUrChallng"));
        auto* code = logon->findChild<QLineEdit*>(QStringLiteral("m_pLineEditUrAccessCode"));
        auto* ok = logon->findChild<QPushButton*>(QStringLiteral("m_pButtonOk"));
        if (!roles || !challenge || !code || !ok)
            return false;
        const int index = roles->findText(CAppUserCheck::getInstance()->getUserRoleText(role));
        if (index < 0) {
            QStringList listed;
            for (int i = 0; i < roles->count(); ++i)
                listed << roles->itemText(i);
            ADD_FAILURE() << "the log-on dialog lists no " << qPrintable(CAppUserCheck::getInstance()->getUserRoleText(role))
                          << " but " << qPrintable(listed.join(", ")) << (roles->isEnabled() ? "" : " (shut)");
            return false;
        }
        if (roles->currentIndex() != index) {
            roles->setCurrentIndex(index); // as the list's choice does
            return true;                   // the challenge shows on the next turn
        }
        // The operator's log-on needs no code, so for that role OK is clicked straight away.
        if (role != e_ur_Operator) {
            const QString shown = challenge->text();
            // The challenge is the decimal number after the dollar sign: "$1234" gives position 0
            // and the value 1234. Without a dollar sign the position is -1 and the whole text
            // would be parsed, hence the separate check for a negative position. Until a number
            // shows, the next timer turn tries again.
            const int dollar = shown.indexOf(QLatin1Char('$'));
            bool number = false;
            const quint32 value = shown.mid(dollar + 1).toUInt(&number);
            if (dollar < 0 || !number)
                return true;
            // Typed only into an empty field, since a repeated turn would otherwise append the
            // code a second time.
            if (code->text().isEmpty())
                QTest::keyClicks(code, CAppUserCheck::accessCodeFromMultiplier(value, g_plant.serviceMultiplier));
        }
        shot(QStringLiteral("logon_%1").arg(int(role)), logon);
        QTest::mouseClick(ok, Qt::LeftButton);
        ++*logons;
        return true;
    };
}

namespace {

// The start frame's button of `name` clicked once it is usable.
void clickStartButton(const char* name)
{
    ASSERT_TRUE(waitFor([] { return window()->frameStartup() && window()->frameStartup()->isVisible(); }));
    auto* button = window()->frameStartup()->findChild<QPushButton*>(QLatin1String(name));
    ASSERT_NE(button, nullptr) << name;
    ASSERT_TRUE(waitFor([&] { return button->isEnabled(); })) << name;
    QTest::mouseClick(button, Qt::LeftButton);
}

} // namespace

void connectAs(E_UserRole role, int* logons)
{
    // The wait below needs the count even when the caller does not ask for it.
    int counted = 0;
    if (!logons)
        logons = &counted;
    *logons = 0;
    // Set before the click, because the click is what opens the log-on dialog.
    g_plant.answer = logOnAs(role, logons);
    ASSERT_NO_FATAL_FAILURE(clickStartButton("m_pButtonConnect"));
    // (the layers keep the last connection's values until the new one's come)
    ASSERT_TRUE(waitFor(
        [&] {
            const CAppStateDescriptor state = window()->stateGui();
            return *logons > 0 && state.getStateLayerOne() == kStateLayerOneConnected &&
                   state.getStateLayerThree() == kStateLayerThreeOperate && !window()->frameStartup()->isVisible();
        },
        60000))
        << g_plant.plant->output();
    g_plant.answer = nullptr;
}

void disconnectFromThePlant()
{
    QToolButton* button = window()->disconnectButton();
    ASSERT_NE(button, nullptr);
    ASSERT_TRUE(waitFor([&] { return button->isVisible() && button->isEnabled(); }));
    QTest::mouseClick(button, Qt::LeftButton);
    ASSERT_TRUE(waitFor([] { return window()->frameStartup() && window()->frameStartup()->isVisible(); }));
    // A visible start frame is not enough: a following connectAs needs its Connect button usable
    // again.
    ASSERT_TRUE(waitFor([] { return window()->frameStartup()->findChild<QPushButton*>("m_pButtonConnect")->isEnabled(); }));
}

void showTask(int task)
{
    // The task number serves twice, as the suffix of the button's object name and as the page's
    // index in the stack: task 2 means toolButton_2 and index 2.
    auto* button = window()->findChild<QToolButton*>(QStringLiteral("toolButton_%1").arg(task));
    ASSERT_NE(button, nullptr);
    if (window()->stackedWidget()->currentIndex() != task) {
        ASSERT_TRUE(waitFor([&] { return button->isVisible() && button->isEnabled(); })) << "task " << task;
        QTest::mouseClick(button, Qt::LeftButton);
    }
    ASSERT_TRUE(waitFor([&] { return window()->stackedWidget()->currentIndex() == task; })) << "task " << task;
}

void showTab(int task, QWidget* tab)
{
    ASSERT_NO_FATAL_FAILURE(showTask(task));
    QTabWidget* tabs = window()->taskInfo(task)->m_pTabWidget;
    ASSERT_NE(tabs, nullptr);
    const int index = tabs->indexOf(tab);
    ASSERT_GE(index, 0);
    if (tabs->currentIndex() != index) {
        QTabBar* bar = tabs->tabBar();
        if (bar->isVisible()) {
            QTest::mouseClick(bar, Qt::LeftButton, Qt::NoModifier, bar->tabRect(index).center());
        } else {
            // the page changer's arrows step through the tabs
            for (int i = 0; i < tabs->count() && tabs->currentIndex() != index; ++i) {
                // At most as many clicks as there are tabs, so a tab that is not reached fails in
                // the wait below instead of looping forever.
                auto* right = window()->taskInfo(task)->m_pTaskFrame->findChild<QPushButton*>("m_pPushButtonRight");
                ASSERT_NE(right, nullptr);
                QTest::mouseClick(right, Qt::LeftButton);
            }
        }
    }
    ASSERT_TRUE(waitFor([&] { return tabs->currentIndex() == index && tab->isVisible(); }));
}

qint64 plantWord(int index, CComVariant::E_Type type)
{
    CComAsipEthernetMaster master;
    master.setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", g_plant.plant->servicePort()));
    if (master.connectToDevice() != TOOL_ERROR_COM_NONE)
        return -1;
    CComParamVal value;
    const bool read = comIsSuccess(master.readParameter(CComParamDef(index, 1, type), &value));
    master.disconnectFromDevice();
    // The unsigned 32-bit value is widened to 64 bits, so -1 cannot be mistaken for a reading:
    // 0xFFFFFFFF comes back as 4294967295.
    return read ? qint64(value.getValue().toUint32()) : -1;
}

bool preparePlantHome(const QTemporaryDir& home)
{
    if (!home.isValid())
        return false;
    // The environment has to be changed before the application object exists, so that paths
    // derived from it lead into this run's folder.
    setenv("HOME", home.path().toLocal8Bit().constData(), 1);
    const QString runtime = home.filePath("runtime");
    QDir().mkpath(runtime);
    // The XDG rules want the runtime folder accessible to its owner alone.
    QFile::setPermissions(runtime, QFileDevice::ReadOwner | QFileDevice::WriteOwner | QFileDevice::ExeOwner);
    setenv("XDG_RUNTIME_DIR", runtime.toLocal8Bit().constData(), 1);
    const QString settingsFolder = home.filePath("AppData/Local/Pulsaro_Vuvud");
    QDir().mkpath(settingsFolder);
    QFile shipped(KM_ACCESS_CODE_SETTINGS);
    QFile own(settingsFolder + "/AccessCode.conf");
    if (!shipped.open(QIODevice::ReadOnly) || !own.open(QIODevice::WriteOnly))
        return false;
    own.write(shipped.readAll());
    // The leading line break keeps the entry on a line of its own even if the shipped file does
    // not end with one. The multiplier must be the one logOnAs computes codes with, so
    // g_plant.serviceMultiplier is set before this call.
    own.write(QString("\nROLE_MULTIPLIER_SERVICE = %1\n").arg(g_plant.serviceMultiplier).toLatin1());
    own.close();
    own.setPermissions(QFileDevice::ReadOwner | QFileDevice::WriteOwner);
    return true;
}

void preparePlantShots(const QString& name)
{
    const QByteArray screenshots = qgetenv("KM_SCREENSHOT_DIR");
    if (screenshots.isEmpty())
        return;
    g_plant.shotFolder = QString::fromLocal8Bit(screenshots) + "/" + name;
    // Numbering starts at 01 in each run, so pictures of an earlier run would mix with the new
    // ones.
    QDir(g_plant.shotFolder).removeRecursively();
    QDir().mkpath(g_plant.shotFolder);
}

int startPlantForWindow(PlantProcess& plant, int limitMs)
{
    g_plant.plant = &plant;
    if (!plant.start(limitMs)) {
        std::fprintf(stderr, "the plant did not come up:\n%s", plant.output().c_str());
        return 1;
    }
    // Only after the start, which makes the run folder, and before the program runs, which takes
    // this as its current folder.
    if (chdir(plant.runFolder().c_str()) != 0)
        return 2;
    return 0;
}

int runProgramWithTheTests(const std::function<void(CApplication*)>& started,
                           const std::function<void(QWidget*)>& unanswered, int* testsResult)
{
    *testsResult = 1;
    // Qt's application object keeps references to argc and argv, so these locals must outlive it;
    // they do, as applicationMain returns only when the program has ended.
    char programName[] = "Pulsaro_Vuvud";
    char* programArgv[] = {programName, nullptr};
    int programArgc = 1;
    return applicationMain(programArgc, programArgv, [&](CApplication* application) {
        g_plant.application = application;
        started(application);
        auto* closer = new QTimer(application);
        closer->setInterval(20);
        QObject::connect(closer, &QTimer::timeout, [unanswered] {
            QWidget* modal = QApplication::activeModalWidget();
            if (!modal || !modal->isVisible())
                return;
            if (g_plant.answer && g_plant.answer(modal))
                return;
            // The caller sees the window before it is closed, while its text and picture can still
            // be taken.
            unanswered(modal);
            modal->close();
        });
        closer->start();
        // A zero timer fires once the event loop turns, so the tests start inside the running
        // program. Quitting afterwards lets applicationMain return; if the program ends before
        // this point, the result stays at the 1 set above.
        QTimer::singleShot(0, application, [application, testsResult] {
            *testsResult = RUN_ALL_TESTS();
            application->quit();
        });
    });
}

void savePlantOutput()
{
    if (g_plant.shotFolder.isEmpty() || !g_plant.plant)
        return;
    QFile log(g_plant.shotFolder + "/plant-output.txt");
    if (log.open(QIODevice::WriteOnly))
        log.write(QByteArray::fromStdString(g_plant.plant->output()));
}
