// The main window over serial lines as a user connects (start frame,
// Connect, log-on), as a real window under xvfb-run with a screenshot of
// each road:
// - a port where nothing answers: the window goes on turning its event loop
//   while the identification waits (the longest stand-still of a 10 ms
//   heartbeat stays below 200 ms), and the silent device is reported within
//   one exchange time-out, back at the start frame;
// - the same over TCP: a device that takes the connection and never
//   answers leaves the window turning and is reported as a time-out after
//   the one read's attempts, back at the start frame;
// - the simulated generators of the three older protocols (legacy-sim): the
//   connection runs to the operate page with polled status, also for the
//   ZR4400 protocol, which knows no user roles.
#include "MainWindowTestSupport.h"

#include "Pkg_Description/CAppXmlCrcGenerator.h"

#include "Pkg_UserRole/CGuiDialogUserRoleLogon.h"
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppSettings.h"
#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "Source_Gui/CGuiFrameStartup.h"
#include "legacy-sim/LegacySim.h"
#include "testsupport/WindowTestSupport.h"

#include <QElapsedTimer>
#include <QPushButton>
#include <QTemporaryDir>

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <memory>

using namespace mainwindowtest;

namespace {

// The longest time between two beats of a 10 ms timer of the GUI thread in
// which the thread stood still on its own: blocked in a wait or busy. The
// time in which it was ready to run but waited for a processor (a busy host;
// the kernel counts it in the thread's schedstat) is the host's, not the
// program's: it is taken out of each gap, and the whole gaps are kept apart.
class GuiBlockProbe
{
public:
    GuiBlockProbe()
    {
        m_last = std::chrono::steady_clock::now();
        m_lastQueued = queuedNs();
        QObject::connect(&m_heartbeat, &QTimer::timeout, [this] {
            const auto now = std::chrono::steady_clock::now();
            const long long queued = queuedNs();
            const auto gap = now - m_last;
            const auto waitedForCpu = std::chrono::nanoseconds(queued >= 0 && m_lastQueued >= 0 ? queued - m_lastQueued : 0);
            m_longestGap = std::max(m_longestGap, gap);
            m_longest = std::max(m_longest, gap - std::min(waitedForCpu, std::chrono::duration_cast<std::chrono::nanoseconds>(gap)));
            m_last = now;
            m_lastQueued = queued;
        });
        m_heartbeat.setTimerType(Qt::PreciseTimer);
        m_heartbeat.start(10);
    }
    void stop() { m_heartbeat.stop(); }
    long long longestMs() const { return std::chrono::duration_cast<std::chrono::milliseconds>(m_longest).count(); }
    long long longestGapMs() const
    {
        return std::chrono::duration_cast<std::chrono::milliseconds>(m_longestGap).count();
    }

private:
    QTimer m_heartbeat;
    std::chrono::steady_clock::time_point m_last;
    std::chrono::steady_clock::duration m_longest{0};
    std::chrono::steady_clock::duration m_longestGap{0};
    long long m_lastQueued = -1;

    // The calling thread's time spent ready to run on a run queue, in ns;
    // -1 where the kernel does not tell.
    static long long queuedNs()
    {
        QFile file(QStringLiteral("/proc/thread-self/schedstat"));
        if (!file.open(QIODevice::ReadOnly))
            return -1;
        const QList<QByteArray> fields = file.readAll().simplified().split(' ');
        bool ok = false;
        const long long queued = fields.size() >= 2 ? fields.at(1).toLongLong(&ok) : -1;
        return ok ? queued : -1;
    }
};

// A pseudo-terminal whose other end nobody answers.
class SilentLine
{
public:
    SilentLine()
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        m_name = QString::fromLocal8Bit(::ptsname(m_master));
        m_slave = ::open(::ptsname(m_master), O_RDWR | O_NOCTTY);
        termios settings{};
        if (m_slave >= 0 && ::tcgetattr(m_slave, &settings) == 0) {
            ::cfmakeraw(&settings);
            ::tcsetattr(m_slave, TCSANOW, &settings);
        }
    }
    ~SilentLine()
    {
        for (int fd : {m_slave, m_master})
            if (fd >= 0)
                ::close(fd);
    }
    QString portName() const { return m_name; }

private:
    int m_master = -1;
    int m_slave = -1;
    QString m_name;
};

// A TCP port on the loopback whose connections the kernel takes and nobody
// ever reads or answers.
class SilentTcpPort
{
public:
    SilentTcpPort()
    {
        m_fd = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        socklen_t length = sizeof address;
        if (m_fd < 0 || ::bind(m_fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 ||
            ::listen(m_fd, 4) != 0 || ::getsockname(m_fd, reinterpret_cast<sockaddr*>(&address), &length) != 0)
            return;
        m_port = ntohs(address.sin_port);
    }
    ~SilentTcpPort()
    {
        if (m_fd >= 0)
            ::close(m_fd);
    }
    int port() const { return m_port; }

private:
    int m_fd = -1;
    int m_port = 0;
};

class MainWindowSerialRoadsWindow : public ::testing::Test
{
protected:
    void SetUp() override
    {
        ASSERT_TRUE(folder.isValid());
        previous = QDir::currentPath();
        ASSERT_TRUE(QDir::setCurrent(folder.path()));
        ASSERT_TRUE(copyData());
        // The log-on as the role the dialog offers; every box is closed.
        reports.answer = [](QWidget* modal) {
            if (auto* logon = qobject_cast<CGuiDialogUserRoleLogon*>(modal)) {
                QMetaObject::invokeMethod(logon, "slotBtnOkClicked");
                return true;
            }
            return false;
        };
    }
    void TearDown() override
    {
        reports.answer = nullptr;
        window.reset();
        management.reset();
        factory.reset();
        QDir::setCurrent(previous);
    }

    // The window at its start frame with the connection of "state.ini".
    bool windowAtStartFrame(const CAppConnectionSettings& settings)
    {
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
        return pcWaitFor([&] { return atStartFrame(); });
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
    bool operating() const
    {
        return window->stateGui().getStateLayerOne() == kStateLayerOneConnected &&
               window->stateGui().getStateLayerThree() == kStateLayerThreeOperate && polls > 0;
    }

    // Connect clicked towards a device that never answers: the GUI thread
    // goes on turning (the longest stand-still of a 10 ms heartbeat stays
    // below 200 ms), the silence is reported once as `code` within
    // exchangeMs and the window's steps (stepsMs, stretched by the time
    // scale, as are all limits in a sanitizer build), and the window is
    // back at its start frame.
    void connectToSilentDevice(const CAppConnectionSettings& settings, int code, int exchangeMs, int stepsMs,
                               const char* screenshot)
    {
        ASSERT_TRUE(windowAtStartFrame(settings));
        GuiBlockProbe probe;
        QElapsedTimer sinceClick;
        sinceClick.start();
        connectButton()->click();
        ASSERT_TRUE(pcWaitFor([&] { return reports.count(code) > 0; }, 4 * exchangeMs))
            << reports.messages.size() << " other reports";
        const qint64 reportedAfter = sinceClick.elapsed();
        probe.stop();
        windowtest::saveScreenshot(window.get(), screenshot);
        EXPECT_TRUE(pcWaitFor([&] { return atStartFrame(); }, 5000)) << "back at the start frame";

        RecordProperty("longest_gui_block_ms", static_cast<int>(probe.longestMs()));
        RecordProperty("longest_gui_gap_ms", static_cast<int>(probe.longestGapMs()));
        RecordProperty("reported_after_ms", static_cast<int>(reportedAfter));
        EXPECT_LT(probe.longestMs(), scaledMs(200))
            << "the GUI thread stood still (the longest gap with its waits for a processor: " << probe.longestGapMs()
            << " ms)";
        EXPECT_LT(reportedAfter, exchangeMs + scaledMs(stepsMs)) << "not within one exchange";
        EXPECT_EQ(reports.count(code), 1);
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

TEST_F(MainWindowSerialRoadsWindow, ASilentTcpDeviceLeavesTheWindowTurningAndIsReportedWithinOneExchange)
{
    SilentTcpPort port;
    ASSERT_NE(port.port(), 0);
    CAppConnectionSettings settings;
    settings.setSelectedInterface(CAppConnectionSettings::e_si_Ethernet);
    settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
    settings.setIpAddress(QStringLiteral("127.0.0.1"));
    settings.setPort(port.port());
    // One exchange: the read's attempts, each waiting its time-out.
    connectToSilentDevice(settings, TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT,
                          CComAsipEthernetMaster::kAttempts * CComAsipEthernetMaster::kExchangeTimeoutMs, 1000,
                          "MainWindowSerialRoads_SilentTcpDeviceReported");
}

TEST_F(MainWindowSerialRoadsWindow, ASilentDeviceLeavesTheWindowTurningAndIsReportedWithinOneExchange)
{
    SilentLine line;
    ASSERT_FALSE(line.portName().isEmpty());
    CAppConnectionSettings settings;
    settings.setSelectedInterface(CAppConnectionSettings::e_si_Serial);
    settings.setComPort(line.portName());
    settings.setBaudRate(115200);
    settings.setSerialProtocol(0);
    settings.setBackendType(CAppConnectionSettings::e_bt_AsipSerial);
    // One exchange: attempts of 900 ms within 2000 ms, the last one begun
    // before the limit (not six reads of a silent device).
    connectToSilentDevice(settings, TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT, 2000 + 900, 600,
                          "MainWindowSerialRoads_SilentDeviceReported");
}

struct LegacyRoad {
    const char* name;
    const char* protocol;
    unsigned generatorType;
    int serialProtocol;
    CAppConnectionSettings::E_BackendType_t backend;
    int deviceType;  // the description's generator id
    int parameter;   // a value the operate tab shows
};

// The shipped description knows the simulated generator of the service
// protocol only: the folder's copy gets the older generator of the road
// (one operate tab with one value) and its new checksum.
bool describeGenerator(const LegacyRoad& road)
{
    const QString path = QStringLiteral("VisualizationDefinition/VisualizationDefinition.xml");
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly))
        return false;
    QString text = QString::fromUtf8(file.readAll());
    file.close();
    const QString generator =
        QStringLiteral("  <Generator id=\"%1\" description=\"older generator (legacy-sim)\">\n"
                       "    <SoftwareVersion version=\"1.0\" description=\"legacy-sim\" integrationLevel=\"0-3\">\n"
                       "      <Tab id=\"0\" title=\"LABEL_TAB_OPERATE\" AccessFlagsRead=\"0x17\" AccessFlagsWrite=\"0x17\">\n"
                       "        <Widget type=\"valueoutput\">\n"
                       "          <Parameter id=\"%2\" sub-id=\"1\" datatype=\"uint16\" description=\"value\" min=\"0\" max=\"65535\">\n"
                       "            <TextSlot position=\"0\" text_id=\"LABEL_ACTUAL_PI\"/>\n"
                       "          </Parameter>\n"
                       "        </Widget>\n"
                       "      </Tab>\n"
                       "    </SoftwareVersion>\n"
                       "  </Generator>\n")
            .arg(road.deviceType)
            .arg(road.parameter);
    const int end = text.lastIndexOf(QStringLiteral("</VisualizationDefinition>"));
    if (end < 0)
        return false;
    text.insert(end, generator);
    if (!file.open(QIODevice::WriteOnly | QIODevice::Truncate) || file.write(text.toUtf8()) < 0)
        return false;
    file.close();
    QString key;
    quint16 checksum = 0;
    int options = CAppXmlCrcGenerator::kOptionWrite;
    return CAppXmlCrcGenerator::generateCrc(path, QStringLiteral("VisualizationDefinition"), key, checksum, options) ==
           CAppXmlCrcGenerator::e_rc_AuthCodeWritten;
}

class MainWindowOlderProtocolsWindow : public MainWindowSerialRoadsWindow,
                                       public ::testing::WithParamInterface<LegacyRoad>
{
};

TEST_P(MainWindowOlderProtocolsWindow, ConnectsToTheOperatePage)
{
    const LegacyRoad& road = GetParam();
    LegacySim::Options options;
    options.linkPath = folder.filePath(QStringLiteral("tty") + road.name).toStdString();
    options.protocol = road.protocol;
    options.generatorType = road.generatorType;
    LegacySim sim(options);
    std::string error;
    ASSERT_TRUE(sim.start(&error)) << error;
    if (road.backend == CAppConnectionSettings::e_bt_ZR4400Serial)
        sim.command("devicetype " + std::to_string(road.deviceType));
    sim.command("set " + std::to_string(road.parameter) + " 321");
    ASSERT_TRUE(describeGenerator(road));

    CAppConnectionSettings settings;
    settings.setSelectedInterface(CAppConnectionSettings::e_si_Serial);
    settings.setComPort(QString::fromStdString(options.linkPath));
    settings.setBaudRate(9600);
    settings.setSerialProtocol(road.serialProtocol);
    settings.setGeneratorType(static_cast<int>(road.generatorType));
    settings.setGeneratorIntegrationLevel(1);
    settings.setBackendType(road.backend);
    ASSERT_TRUE(windowAtStartFrame(settings));
    connectButton()->click();
    EXPECT_TRUE(pcWaitFor([&] { return operating(); }, 30000))
        << "state " << window->stateGui().getStateLayerOne() << "/" << window->stateGui().getStateLayerTwo() << "/"
        << window->stateGui().getStateLayerThree() << ", "
        << (reports.messages.isEmpty() ? std::string() : reports.messages.first().getText().toStdString());
    windowtest::saveScreenshot(window.get(), QStringLiteral("MainWindowSerialRoads_") + road.name);
    EXPECT_EQ(reports.count(TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE), 0) << "a role asked of a device without roles";
    EXPECT_EQ(CAppManagement::s_connectedDeviceInfo.userRole, 0);

    // Disconnect: back at the start frame.
    CAppStateDescriptor reset;
    reset.setStateLayerOne(kStateLayerOneReset);
    reset.setStateLayerTwo(kStateLayerTwoDisconnected);
    management->slotSetStateApplication(reset);
    EXPECT_TRUE(pcWaitFor([&] { return atStartFrame(); }, 10000));
}

INSTANTIATE_TEST_SUITE_P(Road, MainWindowOlderProtocolsWindow,
                         ::testing::Values(LegacyRoad{"FiveByte", "5byte", 9, 1, CAppConnectionSettings::e_bt_5ByteSerial, 9, 76},
                                           LegacyRoad{"Vl", "vl", 12, 2, CAppConnectionSettings::e_bt_VlSerial, 12, 22},
                                           LegacyRoad{"ZR4400", "zr4400", 1, 3, CAppConnectionSettings::e_bt_ZR4400Serial,
                                                      0x680A, 76}),
                         [](const ::testing::TestParamInfo<LegacyRoad>& info) { return std::string(info.param.name); });

} // namespace
