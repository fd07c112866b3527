// Connect and reset again and again against peers that fail: a TCP port
// that refuses, a TCP peer that closes in the middle of the identification,
// one that never answers (short exchange times), and a serial device on a
// pseudo-terminal that stays silent until the link reports three failed
// exchanges; and the demo backend, which connects every time. The program
// must never hang (watchdog), never warn of objects
// used across threads, and never announce "connected" on a dead link.
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppManagement.h"
#include "Source_App/CComDemoBackend.h"
#include "Source_Com/CComAsipEthernetBackend.h"
#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComInterfaceConfiguration.h"
#include "ManagementHarness.h"
#include "ReportRecorder.h"
#include "testsupport/WindowTestSupport.h"

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <poll.h>
#include <pty.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <cstdio>
#include <memory>
#include <thread>

namespace {

enum class SoakPeerMode { refuse, closeInTheMiddle, silent };

// A TCP peer on loopback in a thread of its own.
class SoakTcpPeer
{
public:
    explicit SoakTcpPeer(SoakPeerMode mode) : mode_(mode)
    {
        listener_ = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address = {};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address));
        socklen_t length = sizeof(address);
        ::getsockname(listener_, reinterpret_cast<sockaddr*>(&address), &length);
        port_ = ntohs(address.sin_port);
        if (mode_ == SoakPeerMode::refuse) {
            ::close(listener_); // nobody listens at the port
            listener_ = -1;
            return;
        }
        ::listen(listener_, 8);
        thread_ = std::thread([this] { serve(); });
    }
    ~SoakTcpPeer()
    {
        stop_ = true;
        if (thread_.joinable())
            thread_.join();
        if (listener_ >= 0)
            ::close(listener_);
    }
    int port() const { return port_; }

private:
    bool readable(int fd, int ms)
    {
        pollfd p = {fd, POLLIN, 0};
        return ::poll(&p, 1, ms) > 0;
    }
    void serve()
    {
        while (!stop_) {
            if (!readable(listener_, 20))
                continue;
            const int client = ::accept(listener_, nullptr, nullptr);
            if (client < 0)
                continue;
            char buffer[512];
            bool open = true;
            while (open && !stop_) {
                if (!readable(client, 20))
                    continue;
                const ssize_t got = ::read(client, buffer, sizeof(buffer));
                // A request came in: close in the middle of the exchange,
                // or take it and say nothing.
                open = got > 0 && mode_ == SoakPeerMode::silent;
            }
            ::close(client);
        }
    }

    SoakPeerMode mode_;
    int listener_ = -1;
    int port_ = 0;
    std::atomic<bool> stop_{false};
    std::thread thread_;
};

// `cycles` times: connect (109), which must fail, then reset; each cycle
// ends in the reset state with the link closed.
void soakCycles(CAppManagement* management, const MgmtStateRecorder& states, const ReportRecorder& reports,
                int cycles, int waitMs)
{
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const size_t before = states.states.size();
        management->slotSetStateApplication(mgmtRequest(kStateLayerOneDisconnected, kStateLayerTwoConnectDevice));
        ASSERT_TRUE(pcWaitFor([&] { return states.states.size() > before; }, waitMs)) << cycle;
        management->slotSetStateApplication(mgmtRequest(3, 103, 310));
        ASSERT_TRUE(pcWaitFor([&] { return states.states.back() == mgmtState(3, 103, 310); }, waitMs)) << cycle;
        mgmtSettle();
        ASSERT_EQ(states.states.back(), mgmtState(3, 103, 310)) << cycle;
        ASSERT_NE(CAppManagement::s_pBackend->getConnectionState(), CComAbstractBackend::e_Connected) << cycle;
    }
    for (const MgmtState& s : states.states)
        EXPECT_NE(s.l1, kStateLayerOneConnected);
    EXPECT_FALSE(reports.reports.empty()) << "each failed connection is shown";
}

class AppManagementSoak : public ::testing::Test
{
protected:
    void TearDown() override { management->slotBackendChanged(nullptr); }

    void cycleAgainstDeadPeer(int cycles, int waitMs) { soakCycles(management.get(), states, reports, cycles, waitMs); }

    void adoptEthernet(int port)
    {
        CAppConnectionSettings settings;
        settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
        management->slotSetConnectionSettings(settings);
        auto* backend = new CComAsipEthernetBackend();
        ASSERT_TRUE(comIsSuccess(
            backend->setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", port))));
        backend->master()->setExchangeTimeouts(300, 300);
        management->slotBackendChanged(backend);
    }

    windowtest::QtWarningGuard warnings;
    GuiThreadWatchdog watchdog;
    ReportRecorder reports;
    std::unique_ptr<CAppManagement> management = std::make_unique<CAppManagement>();
    MgmtStateRecorder states{management.get()};
};

TEST_F(AppManagementSoak, TwoHundredCyclesAgainstARefusingPort)
{
    SoakTcpPeer peer(SoakPeerMode::refuse);
    adoptEthernet(peer.port());
    cycleAgainstDeadPeer(200, 10000);
}

TEST_F(AppManagementSoak, FiftyCyclesAgainstAPeerThatClosesInTheMiddle)
{
    SoakTcpPeer peer(SoakPeerMode::closeInTheMiddle);
    adoptEthernet(peer.port());
    cycleAgainstDeadPeer(50, 10000);
}

TEST_F(AppManagementSoak, CyclesAgainstAPeerThatAnswersTooLate)
{
    SoakTcpPeer peer(SoakPeerMode::silent);
    adoptEthernet(peer.port());
    cycleAgainstDeadPeer(3, 20000);
}

// The identification reads six parameters one after the other, each of
// which fails only after its 2 s exchange limit: the GUI thread stands still
// for that long (synchronous transactions), so this watchdog allows 40 s.
TEST(AppManagementSoakSerial, DeviceSilentDuringIdentificationNeverEndsConnected)
{
    windowtest::QtWarningGuard warnings;
    GuiThreadWatchdog watchdog(40);
    ReportRecorder reports;
    auto management = std::make_unique<CAppManagement>();
    MgmtStateRecorder states(management.get());
    int device = -1;
    int port = -1;
    char name[128] = {};
    ASSERT_EQ(::openpty(&device, &port, name, nullptr, nullptr), 0);
    // The device reads what it gets and never answers.
    std::atomic<bool> stop{false};
    std::thread silent([&] {
        char buffer[256];
        while (!stop) {
            pollfd p = {device, POLLIN, 0};
            if (::poll(&p, 1, 20) > 0 && ::read(device, buffer, sizeof(buffer)) <= 0)
                break;
        }
    });
    CAppConnectionSettings settings;
    settings.setSelectedInterface(CAppConnectionSettings::e_si_Serial);
    settings.setComPort(QString::fromLocal8Bit(name));
    settings.setBaudRate(115200);
    settings.setSerialProtocol(0);
    settings.setBackendType(CAppConnectionSettings::e_bt_AsipSerial);
    management->slotSetConnectionSettings(settings);
    CAppBackendFactory factory;
    QObject::connect(&factory, &CAppBackendFactory::signalBackendChanged, management.get(),
                     &CAppManagement::slotBackendChanged);
    factory.slotChangeBackend(settings);
    ASSERT_NE(CAppManagement::s_pBackend, nullptr);
    bool linkFailing = false;
    QObject::connect(CAppManagement::s_pBackend, &CComAbstractBackend::signalConnStateChanged,
                     [&](CComAbstractBackend::E_ComConnectionState s) {
                         linkFailing = linkFailing || s == CComAbstractBackend::e_LinkFailing;
                     });
    soakCycles(management.get(), states, reports, 2, 60000);
    EXPECT_TRUE(linkFailing) << "failed exchanges reported as state 7";
    std::printf("longest stand-still of the GUI thread: %lld ms\n", watchdog.longestGapMs());
    management->slotBackendChanged(nullptr);
    stop = true;
    silent.join();
    ::close(port);
    ::close(device);
}

// The simulated device connects every time: each cycle reaches the log-on
// state of a demo connection, polls, and the reset leaves it disconnected.
TEST(AppManagementSoakDemo, TwoHundredCyclesThroughTheDemoBackend)
{
    windowtest::QtWarningGuard warnings;
    GuiThreadWatchdog watchdog;
    ReportRecorder reports;
    auto management = std::make_unique<CAppManagement>();
    MgmtStateRecorder states(management.get());
    CAppConnectionSettings settings;
    settings.setBackendType(CAppConnectionSettings::e_bt_Demo);
    management->slotSetConnectionSettings(settings);
    CAppBackendFactory factory;
    QObject::connect(&factory, &CAppBackendFactory::signalBackendChanged, management.get(),
                     &CAppManagement::slotBackendChanged);
    factory.slotChangeBackend(settings);
    auto* demo = qobject_cast<CComDemoBackend*>(CAppManagement::s_pBackend);
    ASSERT_NE(demo, nullptr);
    for (int cycle = 0; cycle < 200; ++cycle) {
        management->slotSetStateApplication(mgmtRequest(kStateLayerOneDisconnected, kStateLayerTwoConnectDemo));
        ASSERT_TRUE(pcWaitFor([&] { return !states.states.empty() && states.states.back() == mgmtState(2, 201, 302); },
                              10000))
            << cycle;
        ASSERT_EQ(demo->getConnectionState(), CComAbstractBackend::e_Connected) << cycle;
        management->slotSetStateApplication(mgmtRequest(3, 103, 310));
        ASSERT_TRUE(pcWaitFor([&] { return states.states.back() == mgmtState(3, 103, 310); }, 10000)) << cycle;
        mgmtSettle();
        ASSERT_EQ(states.states.back(), mgmtState(3, 103, 310)) << cycle;
        ASSERT_EQ(demo->getConnectionState(), CComAbstractBackend::e_NotConnected) << cycle;
    }
    EXPECT_TRUE(reports.reports.empty()) << "nothing fails against the simulated device";
    management->slotBackendChanged(nullptr);
}

} // namespace
