// The widgets of the older generators in the real window under xvfb-run,
// against the program legacy-sim on a pseudo-terminal, connected as a user
// connects (start frame, Connect; these generators know no log-on), with a
// screenshot at each step. The run folder holds the test definition of the
// two generators (assets/LegacyGeneratorsDefinition.xml):
// - 5-byte type 9: the timer tab; a typed time and the on button go out as
//   writes of the time and settings parameters, seen in the simulator's
//   request log, and the next poll shows them back;
// - variable-length type 12: the capacitor selection and the timer output;
//   a chosen capacitor goes out as the word of all four positions, and the
//   next poll shows it back.
#include "MainWindowTestSupport.h"

#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetVlCapacitor.h"
#include "Pkg_Ui/Pkg_UiWidget/CGuiWidgetVlTimerOutput.h"
#include "Pkg_Ui/Pkg_UiWidget/C_UiWidgetModuleTimerCalvex.h"
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppSettings.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "testsupport/TimeScale.h"
#include "testsupport/WindowTestSupport.h"

#include <QLineEdit>
#include <QProcess>
#include <QPushButton>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QTest>

#include <memory>

using namespace mainwindowtest;

namespace {

// legacy-sim as its own program, steered through its standard input.
class LegacySimProcess
{
public:
    bool start(const QStringList& arguments)
    {
        m_process.start(QStringLiteral(KM_LEGACY_SIM), arguments);
        if (!m_process.waitForStarted() || !m_process.waitForReadyRead(static_cast<int>(scaledMs(5000))))
            return false;
        m_banner = QString::fromUtf8(m_process.readLine()).trimmed();
        return m_banner.startsWith(QStringLiteral("legacy-sim: "));
    }
    ~LegacySimProcess()
    {
        if (m_process.state() == QProcess::NotRunning)
            return;
        m_process.write("quit\n");
        if (!m_process.waitForFinished(static_cast<int>(scaledMs(5000))))
            m_process.kill();
    }
    // One command line and its reply (all lines of it).
    QString reply(const QByteArray& command)
    {
        m_process.write(command + "\n");
        QString text;
        while (m_process.waitForReadyRead(static_cast<int>(scaledMs(5000)))) {
            text += QString::fromUtf8(m_process.readAll());
            if (text.endsWith('\n') && !m_process.waitForReadyRead(50))
                break;
            text += QString::fromUtf8(m_process.readAll());
            if (text.endsWith('\n'))
                break;
        }
        return text.trimmed();
    }
    QString banner() const { return m_banner; }

private:
    QProcess m_process;
    QString m_banner;
};

class LegacyGeneratorWidgetsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        ASSERT_TRUE(copyData());
        const QString definition = QStringLiteral("VisualizationDefinition/VisualizationDefinition.xml");
        QFile::remove(definition);
        ASSERT_TRUE(QFile::copy(QStringLiteral(KM_LEGACY_TEST_DEFINITION), definition));
        QFile::setPermissions(definition, QFile::ReadOwner | QFile::WriteOwner);
        reports.answer = [](QWidget*) { return false; };
    }
    void TearDown() override
    {
        reports.answer = nullptr;
        window.reset();
        management.reset();
        factory.reset();
        QDir::setCurrent(previous);
    }

    // The window at its start frame with the connection of "state.ini",
    // Connect clicked, at the operate page with polled status.
    bool connectWindow(int serialProtocol, int generatorType, CAppConnectionSettings::E_BackendType_t backend)
    {
        CAppConnectionSettings settings;
        settings.setSelectedInterface(CAppConnectionSettings::e_si_Serial);
        settings.setComPort(link());
        settings.setBaudRate(9600);
        settings.setSerialProtocol(serialProtocol);
        settings.setGeneratorType(generatorType);
        settings.setGeneratorIntegrationLevel(1);
        settings.setBackendType(backend);
        if (writeInterfaceSettings(&settings) != TOOL_ERROR_SETTINGS_NONE)
            return false;
        window = std::make_unique<CGuiMainWindow>(management.get());
        management->setMainWindow(window.get());
        QObject::connect(factory.get(), &CAppBackendFactory::signalBackendChanged, management.get(),
                         &CAppManagement::slotBackendChanged);
        QObject::connect(factory.get(), &CAppBackendFactory::signalBackendChanged, management.get(),
                         &CAppManagement::signalBackendChanged);
        QObject::connect(window.get(), &CGuiMainWindow::signalBackendSelected, factory.get(),
                         &CAppBackendFactory::slotChangeBackend);
        QObject::connect(management.get(), &CAppManagement::signalDeviceStatus, window.get(),
                         [this](CComGeneratorStatus) { ++polls; });
        window->show();
        window->slotSetStateGui(disconnectedState(kStateLayerTwoInit));
        if (!pcWaitFor([&] { return atStartFrame(); }))
            return false;
        windowtest::saveScreenshot(window.get(), screenshot("StartFrame"));
        connectButton()->click();
        return pcWaitFor(
            [&] {
                return window->stateGui().getStateLayerOne() == kStateLayerOneConnected &&
                       window->stateGui().getStateLayerThree() == kStateLayerThreeOperate && polls > 0;
            },
            30000);
    }
    QPushButton* connectButton() const
    {
        return window->frameStartup()->findChildren<QPushButton*>().value(CGuiFrameStartup::kButtonConnect);
    }
    bool atStartFrame() const
    {
        return window->stateGui().getStateLayerOne() == kStateLayerOneDisconnected &&
               window->stateGui().getStateLayerTwo() == kStateLayerTwoDisconnected && connectButton() &&
               connectButton()->isEnabled();
    }
    QString link() const { return folder.filePath(QStringLiteral("ttyLegacy")); }
    QString screenshot(const char* step) const
    {
        return QStringLiteral("LegacyGeneratorWidgets_%1_%2")
            .arg(QString::fromLatin1(::testing::UnitTest::GetInstance()->current_test_info()->name()),
                 QString::fromLatin1(step));
    }
    // The number of polls that have begun after now: waiting for two more
    // makes sure one whole poll ran after a write.
    bool waitForPolls(int count)
    {
        const int until = polls + count;
        return pcWaitFor([&] { return polls >= until; }, 20000);
    }
    // The request log lines that match, in order.
    static QStringList matching(const QString& log, const QString& pattern)
    {
        QStringList lines;
        const QRegularExpression expression(pattern);
        for (const QString& line : log.split('\n'))
            if (expression.match(line).hasMatch())
                lines << line.trimmed();
        return lines;
    }

    QTemporaryDir folder;
    QString previous;
    GuiThreadWatchdog watchdog;
    ReportLog reports;
    int polls = 0;
    std::unique_ptr<CAppBackendFactory> factory = std::make_unique<CAppBackendFactory>();
    std::unique_ptr<CAppManagement> management = std::make_unique<CAppManagement>();
    std::unique_ptr<CGuiMainWindow> window;
};

TEST_F(LegacyGeneratorWidgetsWindow, FiveByteTimerTimeAndButtonAreWrittenAndComeBack)
{
    // Settings off, pulse reducing; 2 h 3 min; 4 s 50 ms.
    QFile table(folder.filePath(QStringLiteral("timer.table")));
    ASSERT_TRUE(table.open(QIODevice::WriteOnly));
    table.write("# timer settings and times\n72 2\n73 0x0203\n74 0x0405\n");
    table.close();
    LegacySimProcess sim;
    ASSERT_TRUE(sim.start({"--link", link(), "--protocol", "5byte", "--type", "9", "--table", table.fileName()}))
        << sim.banner().toStdString();
    ASSERT_TRUE(connectWindow(1, 9, CAppConnectionSettings::e_bt_5ByteSerial))
        << (reports.messages.isEmpty() ? std::string() : reports.messages.first().getText().toStdString());

    C_UiWidgetModuleTimerCalvex* timer = nullptr;
    ASSERT_TRUE(pcWaitFor(
        [&] {
            timer = window->findChild<C_UiWidgetModuleTimerCalvex*>();
            return timer && timer->isVisible() && timer->hoursField()->lineEdit()->text() == "2" &&
                   timer->millisecondsField()->lineEdit()->text() == "50";
        },
        20000));
    EXPECT_EQ(timer->minutesField()->lineEdit()->text(), "3");
    EXPECT_EQ(timer->secondsField()->lineEdit()->text(), "4");
    EXPECT_FALSE(timer->timerButton()->isChecked());
    EXPECT_EQ(timer->pulseComboBox()->currentIndex(), 1);
    EXPECT_EQ(timer->timerButton()->text(), "Timer on");
    windowtest::saveScreenshot(window.get(), screenshot("TimerTab"));

    // 45 minutes typed: parameter 73 = 2 h x 256 + 45.
    QLineEdit* minutes = timer->minutesField()->lineEdit();
    minutes->setFocus();
    minutes->selectAll();
    QTest::keyClick(minutes, Qt::Key_Delete);
    QTest::keyClicks(minutes, QStringLiteral("45"));
    QTest::keyClick(minutes, Qt::Key_Return);
    window->setFocus();
    windowtest::saveScreenshot(window.get(), screenshot("MinutesTyped"));
    ASSERT_TRUE(pcWaitFor([&] { return sim.reply("get 73") == "557"; }, 10000));
    // The on button: parameter 72 = on + 2 x reducing.
    QTest::mouseClick(timer->timerButton(), Qt::LeftButton);
    ASSERT_TRUE(pcWaitFor([&] { return sim.reply("get 72") == "3"; }, 10000));

    ASSERT_TRUE(waitForPolls(2));
    const QString log = sim.reply("log");
    const QStringList writes = matching(log, QStringLiteral("ms: 00 4[89] "));
    ASSERT_EQ(writes.size(), 2) << log.toStdString();
    EXPECT_TRUE(writes[0].endsWith("00 49 02 2D 66")) << writes[0].toStdString();
    EXPECT_TRUE(writes[1].endsWith("00 48 00 03 4B")) << writes[1].toStdString();
    // Read back after the writes: the settings by the tab, the times by the timer.
    const int written = log.indexOf(writes[1]);
    EXPECT_GT(log.indexOf(QStringLiteral("00 C8 00 00 C8"), written), written) << log.toStdString();
    EXPECT_GT(log.indexOf(QStringLiteral("00 C9 00 00 C9"), written), written) << log.toStdString();
    EXPECT_TRUE(pcWaitFor([&] {
        return timer->timerButton()->isChecked() && timer->timerButton()->text() == "Timer off" &&
               timer->minutesField()->lineEdit()->text() == "45" && timer->hoursField()->lineEdit()->text() == "2";
    }));
    // The device changes its time: the next poll shows it.
    sim.reply("set 73 0x0A3B");
    EXPECT_TRUE(pcWaitFor([&] {
        return timer->hoursField()->lineEdit()->text() == "10" && timer->minutesField()->lineEdit()->text() == "59";
    }, 10000));
    windowtest::saveScreenshot(window.get(), screenshot("WrittenAndPolled"));
    EXPECT_TRUE(reports.messages.isEmpty()) << reports.messages.first().getText().toStdString();
}

TEST_F(LegacyGeneratorWidgetsWindow, VariableLengthCapacitorChoiceIsWrittenAndComesBackBesideTheTimerOutput)
{
    LegacySimProcess sim;
    ASSERT_TRUE(sim.start({"--link", link(), "--protocol", "vl", "--type", "12"})) << sim.banner().toStdString();
    // C1 50 nF, C2 100 nF; the timer 1 h 2 min 3 s; a write of the
    // capacitor word is what the device answers next.
    ASSERT_EQ(sim.reply("set 0x91 0x0201 4"), "ok");
    ASSERT_EQ(sim.reply("set 0xC0 66051 4"), "ok");
    ASSERT_EQ(sim.reply("mirror 0x2D 0x91"), "ok");
    // The PC holds the control: the tab takes input.
    ASSERT_EQ(sim.reply("control 1"), "ok");
    ASSERT_TRUE(connectWindow(2, 12, CAppConnectionSettings::e_bt_VlSerial))
        << (reports.messages.isEmpty() ? std::string() : reports.messages.first().getText().toStdString());

    CGuiWidgetVlCapacitor* capacitor = nullptr;
    CGuiWidgetVlTimerOutput* output = nullptr;
    ASSERT_TRUE(pcWaitFor(
        [&] {
            capacitor = window->findChild<CGuiWidgetVlCapacitor*>();
            output = window->findChild<CGuiWidgetVlTimerOutput*>();
            return capacitor && output && capacitor->isVisible() && capacitor->comboBox(1)->currentIndex() == 2 &&
                   output->timeLabel()->text() == "01:02:03";
        },
        20000));
    EXPECT_EQ(capacitor->comboBox(0)->currentText(), "50 nF");
    EXPECT_EQ(capacitor->comboBox(2)->currentText(), "unmounted");
    windowtest::saveScreenshot(window.get(), screenshot("CapacitorTab"));

    // 500 nF in C3, chosen from its list as a user chooses.
    QComboBox* c3 = capacitor->comboBox(2);
    QTest::mouseClick(c3, Qt::LeftButton);
    c3->setCurrentIndex(5);
    c3->hidePopup();
    window->setFocus();
    ASSERT_TRUE(pcWaitFor([&] { return sim.reply("written 0x2D") == "01 02 05 00"; }, 10000))
        << sim.reply("written 0x2D").toStdString() << "\n"
        << (reports.messages.isEmpty() ? std::string() : reports.messages.first().getText().toStdString()) << "\n"
        << sim.reply("log").toStdString();
    windowtest::saveScreenshot(window.get(), screenshot("CapacitorChosen"));
    ASSERT_TRUE(waitForPolls(2));
    const QString log = sim.reply("log");
    const QStringList writes = matching(log, QStringLiteral("ms: 0C 2D "));
    ASSERT_EQ(writes.size(), 1) << log.toStdString();
    EXPECT_TRUE(writes[0].endsWith("0C 2D 01 02 05 00 27")) << writes[0].toStdString();
    EXPECT_GT(log.indexOf(QStringLiteral("08 91"), log.indexOf(writes[0])), log.indexOf(writes[0]))
        << "read back after the write\n" << log.toStdString();
    EXPECT_EQ(sim.reply("get 0x91"), QString::number(0x050201));
    EXPECT_TRUE(pcWaitFor([&] { return capacitor->comboBox(2)->currentIndex() == 5; }));
    // The device's timer moves on: the output follows.
    sim.reply("set 0xC0 0x00630A05 4");
    EXPECT_TRUE(pcWaitFor([&] { return output->timeLabel()->text() == "99:10:05"; }, 10000));
    windowtest::saveScreenshot(window.get(), screenshot("WrittenAndPolled"));
    EXPECT_TRUE(reports.messages.isEmpty()) << reports.messages.first().getText().toStdString();
}

} // namespace
