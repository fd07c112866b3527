// Power switched through the application management against the running
// ctrl_generator on the generator's test board (CAN line with the simulated
// slaves, the DSP board and the PLC, as scripts/run.sh sets it up), so that
// the firmware reaches "system ready" and the power command reaches the DSP
// board. Over TCP and over the far end of the serial service port: control
// taken, power refused in safe mode (one report to the user), the
// operator's error reset, power on, then off by the power button or by
// giving control back; every step followed through the status that the
// management's poll reads.
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppConnectionSettings.h"
#include "Source_App/CAppManagement.h"
#include "Source_Com/CComAsipMaster.h"
#include "Source_Com/ComParameterIndices.h"
#include "generator/QR77ApplicationDefs.h"
#include "firmware/FirmwareDeskFixture.h"
#include "ManagementHarness.h"
#include "ReportRecorder.h"
#include "testsupport/GeneratorTestBoard.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/TestTextCatalog.h"
#include "testsupport/WindowTestSupport.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr char kMgmtPowerRefusedLine[] = "CQR77PowerBridge: safe mode, RF request refused";
constexpr char kMgmtPowerSerialOpenedLine[] = "opened ServiceIFC as RS232";
constexpr int kMgmtPowerStepLimitMs = 20000;  // one step of the device, seen through the poll
constexpr int kMgmtPowerSafeModeLimitMs = 30000;  // the Profibus connection's alarm, 10 s after the packages stop

// How power ends: the power button, or control given back while power is
// on (the management switches power off first).
enum class MgmtPowerEnd { button, controlReleased };

struct MgmtPowerCase {
    const char* name;
    bool serial;
    MgmtPowerEnd end;
};

void PrintTo(const MgmtPowerCase& c, std::ostream* out)
{
    *out << c.name;
}

// Every status the management's poll announced (signalDeviceStatus).
class MgmtPowerStatusRecorder : public QObject
{
public:
    explicit MgmtPowerStatusRecorder(CAppManagement* management)
    {
        connect(management, &CAppManagement::signalDeviceStatus, this,
                [this](CComGeneratorStatus s) { statuses.push_back(s); });
    }
    // True once a status announced after the first `from` ones satisfies the condition.
    template <typename Condition>
    bool seenSince(size_t from, Condition condition) const
    {
        for (size_t i = from; i < statuses.size(); ++i)
            if (condition(statuses[i]))
                return true;
        return false;
    }
    std::vector<CComGeneratorStatus> statuses;
};

class ManagementPowerAgainstFirmware : public FirmwareDeskFixture<::testing::TestWithParam<MgmtPowerCase>>
{
protected:
    void SetUp() override
    {
        FirmwareDeskFixture::SetUp();
        if (HasFatalFailure())
            return;

        board = std::make_unique<GeneratorTestBoard>(1, 0, 125000, true);
        ASSERT_TRUE(board->ok());
        // the board's log-on settings, as scripts/run.sh installs them
        const QString config = QString::fromStdString(board->root()) + "/opt/ZQ/prog/config";
        ASSERT_TRUE(QDir().mkpath(config));
        ASSERT_TRUE(QFile::copy(KM_ACCESS_CODE_SETTINGS, config + "/AccessCode.conf"));
        ASSERT_TRUE(QFile::setPermissions(config + "/AccessCode.conf", QFile::ReadOwner | QFile::WriteOwner));
        board->start();
        ASSERT_NE(board->program(), nullptr);
        ASSERT_NE(board->servicePort(), 0) << board->program()->text();
        // The event loop turns while the firmware comes up.
        ASSERT_TRUE(printed(kGeneratorSystemReadyLine, static_cast<int>(kGeneratorSystemReadyLimitMs))) << output();

        if (GetParam().serial) {
            ASSERT_TRUE(printed(kMgmtPowerSerialOpenedLine, kMgmtPowerStepLimitMs)) << output();
            settings.setSelectedInterface(CAppConnectionSettings::e_si_Serial);
            settings.setComPort(QString::fromStdString(board->root()) + "/dev/ttyPSC0.far");
            settings.setBaudRate(115200);
            settings.setSerialProtocol(0);
            settings.setBackendType(CAppConnectionSettings::e_bt_AsipSerial);
        } else {
            settings.setSelectedInterface(CAppConnectionSettings::e_si_Ethernet);
            settings.setIpAddress("127.0.0.1");
            settings.setPort(board->servicePort());
            settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
        }
        // From here on the GUI thread must keep turning its event loop.
        watchdog = std::make_unique<GuiThreadWatchdog>();
    }
    void TearDown() override
    {
        management.reset();
        factory.reset(); // deletes the backend still current
        watchdog.reset();
        board.reset();
        FirmwareDeskFixture::TearDown();
    }

    // index.1 read at once through the current backend; -1 when that fails.
    qint64 read(int index)
    {
        CComParamVal value;
        if (!CAppManagement::s_pBackend ||
            !comIsSuccess(CAppManagement::s_pBackend->readParameter(CComParamDef(index, 1, CComVariant::uint32),
                                                                    &value)))
            return -1;
        return value.getValue().toUint32();
    }
    // The bits of index.1 are all set (or all clear); a read that fails
    // shows neither, so that a wait does not end on a lost answer.
    bool bitsAre(int index, qint64 bits, bool set)
    {
        const qint64 value = read(index);
        return value >= 0 && (value & bits) == (set ? bits : 0);
    }
    // The firmware printed the line within timeoutMs (stretched on slow
    // hosts); the event loop turns meanwhile.
    bool printed(const char* line, int timeoutMs)
    {
        return pcWaitFor([&] { return board->program()->waitForOutput(line, 50); }, timeoutMs);
    }
    bool rfAtTheDspBoard(bool on) { return board->dspBoard("status").find(on ? "rf=1" : "rf=0") != std::string::npos; }
    std::string output() const { return board && board->program() ? board->program()->text() : std::string(); }

    std::unique_ptr<GeneratorTestBoard> board;
    CAppConnectionSettings settings;
    windowtest::QtWarningGuard warnings;
    std::unique_ptr<GuiThreadWatchdog> watchdog;
    ReportRecorder reports;
    std::unique_ptr<CAppBackendFactory> factory = std::make_unique<CAppBackendFactory>();
    std::unique_ptr<CAppManagement> management = std::make_unique<CAppManagement>();
};

TEST_P(ManagementPowerAgainstFirmware, RefusedInSafeModeOnceThenOnAndOffAfterTheErrorReset)
{
    const MgmtPowerCase c = GetParam();
    MgmtStateRecorder states(management.get());
    MgmtPowerStatusRecorder polled(management.get());
    QObject::connect(factory.get(), &CAppBackendFactory::signalBackendChanged, management.get(),
                     &CAppManagement::slotBackendChanged);
    management->slotSetConnectionSettings(settings);
    factory->slotChangeBackend(settings);
    ASSERT_NE(CAppManagement::s_pBackend, nullptr);
    management->slotSetStateApplication(mgmtRequest(kStateLayerOneDisconnected, kStateLayerTwoConnectDevice));
    ASSERT_TRUE(pcWaitFor([&] { return !states.states.empty(); }, kMgmtPowerStepLimitMs));
    ASSERT_EQ(states.states.back(), mgmtState(2, 202, 302)) << output();
    management->slotSetStateApplication(mgmtRequest(2, 202, 310));
    ASSERT_TRUE(pcWaitFor([&] { return states.states.back() == mgmtState(2, 202, 310); }));

    ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetInterfaceActive", Q_ARG(bool, true)));
    size_t since = polled.statuses.size();
    ASSERT_TRUE(pcWaitFor([&] { return polled.seenSince(since, [](auto s) { return s.isControlActive(); }); },
                          kMgmtPowerStepLimitMs));
    ASSERT_TRUE(reports.reports.empty()) << reports.reports.front().details.toStdString();

    // Safe mode from a standing alarm (the PLC's error reset at its start
    // cleared the fresh board's alarms): the PLC's packages stop, and the
    // Profibus connection's alarm follows. Power on is refused, reported
    // once; the polls that follow show power off and report nothing more.
    ASSERT_EQ("ok", board->plc("stop"));
    ASSERT_TRUE(pcWaitFor([&] { return bitsAre(kParamGeneratorStatus, kGenStatusSafeModeLock, true); },
                          kMgmtPowerSafeModeLimitMs))
        << output();
    ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetVuvud", Q_ARG(bool, true)));
    ASSERT_EQ(reports.reports.size(), 1u) << output();
    EXPECT_NE(reports.reports.front().code, 0) << reports.reports.front().details.toStdString();
    EXPECT_TRUE(reports.reports.front().details.contains("- function: slotSetVuvud"))
        << reports.reports.front().details.toStdString();
    EXPECT_TRUE(printed(kMgmtPowerRefusedLine, kMgmtPowerStepLimitMs)) << output();
    since = polled.statuses.size();
    ASSERT_TRUE(pcWaitFor([&] { return polled.statuses.size() >= since + 3; }, kMgmtPowerStepLimitMs));
    EXPECT_FALSE(polled.seenSince(since, [](auto s) { return s.isVuvudOn(); }));
    EXPECT_TRUE(polled.statuses.back().isControlActive());
    EXPECT_TRUE(rfAtTheDspBoard(false)) << board->dspBoard("status");
    EXPECT_EQ(reports.reports.size(), 1u);

    // The packages back (the connection's alarm withdrawn), the operator's
    // error reset ends safe mode.
    ASSERT_EQ("ok", board->plc("resume"));
    ASSERT_TRUE(pcWaitFor([&] { return read(kParamProfibusConnectionStatus) == kProfibusConnected; },
                          kMgmtPowerStepLimitMs));
    ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotResetCurrentMessages"));
    ASSERT_TRUE(pcWaitFor([&] { return bitsAre(kParamGeneratorStatus, kGenStatusSafeModeLock, false); },
                          kMgmtPowerStepLimitMs))
        << output();
    EXPECT_EQ(reports.reports.size(), 1u);

    // Power on: the poll shows it, RF is on at the DSP board.
    ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetVuvud", Q_ARG(bool, true)));
    since = polled.statuses.size();
    ASSERT_TRUE(pcWaitFor([&] { return polled.seenSince(since, [](auto s) { return s.isVuvudOn(); }); },
                          kMgmtPowerStepLimitMs))
        << output();
    EXPECT_TRUE(management->generatorStatus().isVuvudOn());
    EXPECT_TRUE(rfAtTheDspBoard(true)) << board->dspBoard("status");
    EXPECT_EQ(reports.reports.size(), 1u);

    // Power off, by the button or by giving control back.
    if (c.end == MgmtPowerEnd::button) {
        ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetVuvud", Q_ARG(bool, false)));
        since = polled.statuses.size();
        ASSERT_TRUE(pcWaitFor([&] { return polled.seenSince(since, [](auto s) { return !s.isVuvudOn(); }); },
                              kMgmtPowerStepLimitMs));
        EXPECT_TRUE(polled.statuses.back().isControlActive());
        ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetInterfaceActive", Q_ARG(bool, false)));
    } else {
        ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetInterfaceActive", Q_ARG(bool, false)));
    }
    since = polled.statuses.size();
    ASSERT_TRUE(pcWaitFor(
        [&] {
            return polled.seenSince(since, [](auto s) { return !s.isControlActive() && !s.isVuvudOn(); });
        },
        kMgmtPowerStepLimitMs))
        << "power off and control given back; " << polled.statuses.size() - since << " polls since; DSP board "
        << board->dspBoard("status") << output();
    EXPECT_TRUE(rfAtTheDspBoard(false)) << board->dspBoard("status");
    EXPECT_EQ(0, read(kParamGeneratorStatus) & kGenStatusRfOn);
    EXPECT_EQ(read(kParamVuvud) & 0xFF, 0);
    EXPECT_EQ(reports.reports.size(), 1u);

    management->slotSetStateApplication(mgmtRequest(3, 103, 310));
    ASSERT_TRUE(pcWaitFor([&] { return states.states.back() == mgmtState(3, 103, 310); }));
    EXPECT_NE(CAppManagement::s_pBackend->getConnectionState(), CComAbstractBackend::e_Connected);
    EXPECT_EQ(reports.reports.size(), 1u);
    EXPECT_TRUE(states.inGuiThread);
}

INSTANTIATE_TEST_SUITE_P(LinksAndEnds, ManagementPowerAgainstFirmware,
                         ::testing::Values(MgmtPowerCase{"TcpPowerButton", false, MgmtPowerEnd::button},
                                           MgmtPowerCase{"SerialPowerButton", true, MgmtPowerEnd::button},
                                           MgmtPowerCase{"TcpControlReleased", false,
                                                         MgmtPowerEnd::controlReleased}),
                         [](const ::testing::TestParamInfo<MgmtPowerCase>& info) {
                             return std::string(info.param.name);
                         });

} // namespace
