// The application management with the backend factory against the running
// ctrl_generator on a temporary board, over TCP (free service port) and
// over the far end of its serial service port: connect and identify, the
// device identity, the connected state, control, power and the user role
// in the device, then the reset.
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppConnectionSettings.h"
#include "Source_App/CAppManagement.h"
#include "Source_Com/CComAsipMaster.h"
#include "Source_Com/ComParameterIndices.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "interfaces/ServiceProtocol.h"
#include "firmware/FirmwareDeskFixture.h"
#include "ManagementHarness.h"
#include "ReportRecorder.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/WindowTestSupport.h"
#include "testsupport/TestTextCatalog.h"

#include <QDir>
#include <QFile>
#include <QTemporaryDir>

#include <gtest/gtest.h>

#include <algorithm>
#include <memory>
#include <vector>

namespace {

// The parameter indices of the read requests that reached the device, in
// their order, from the board's bus log of one service interface: each
// "in : <time> : <bytes>" line holds a block as the device read it. On
// Ethernet a length byte comes before each payload; on the serial line a
// frame is 0xAA, address, length, payload, CRC (2 bytes), 0x55, and the
// PC's acknowledges lie between the frames.
std::vector<int> mgmtWireReads(const QString& logPath, bool serial)
{
    QFile file(logPath);
    if (!file.open(QIODevice::ReadOnly))
        return {};
    QByteArray stream;
    for (const QByteArray& line : file.readAll().split('\n')) {
        if (!line.startsWith("in : "))
            continue;
        const int bytesAt = line.lastIndexOf(" : ");
        stream += QByteArray::fromHex(line.mid(bytesAt + 3).replace(' ', QByteArray()));
    }
    std::vector<int> reads;
    const auto payloadReads = [&reads](const QByteArray& payload) {
        if (payload.size() < 2 || quint8(payload[0]) != kServiceRequestStart ||
            quint8(payload[1]) != SERVICE_READ_PARAMETERS)
            return;
        for (int at = 2; at + 4 <= payload.size(); at += 4) {
            reads.push_back(quint8(payload[at]) | quint8(payload[at + 1]) << 8);
            if (quint8(payload[at + 3]) != kServiceFlagNoValue)
                break;
        }
    };
    constexpr quint8 kSerialStart = 0xAA;
    for (int at = 0; at < stream.size();) {
        if (serial) {
            if (quint8(stream[at]) != kSerialStart || at + 3 > stream.size()) {
                ++at;
                continue;
            }
            const int length = quint8(stream[at + 2]);
            payloadReads(stream.mid(at + 3, length));
            at += 3 + length + 3;
        } else {
            const int length = quint8(stream[at]);
            payloadReads(stream.mid(at + 1, length));
            at += 1 + length;
        }
    }
    return reads;
}

class ManagementAgainstFirmware : public FirmwareDeskFixture<::testing::TestWithParam<bool>>
{
protected:
    void SetUp() override
    {
        FirmwareDeskFixture::SetUp();
        if (HasFatalFailure())
            return;
        generator = CtrlGeneratorProcess::startOnTemporaryBoard();
        ASSERT_TRUE(generator && generator->started());
        if (GetParam()) {
            ASSERT_TRUE(generator->waitForOutput("opened ServiceIFC as RS232")) << generator->text();
            settings.setSelectedInterface(CAppConnectionSettings::e_si_Serial);
            settings.setComPort(QString::fromStdString(generator->serialFarEnd(0)));
            settings.setBaudRate(115200);
            settings.setSerialProtocol(0);
            settings.setBackendType(CAppConnectionSettings::e_bt_AsipSerial);
        } else {
            ASSERT_NE(generator->servicePort(), 0) << generator->text();
            settings.setSelectedInterface(CAppConnectionSettings::e_si_Ethernet);
            settings.setIpAddress("127.0.0.1");
            settings.setPort(generator->servicePort());
            settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
        }
    }
    void TearDown() override
    {
        management.reset();
        factory.reset(); // deletes the backend still current
        generator.reset();
        FirmwareDeskFixture::TearDown();
    }

    qint64 read(int index)
    {
        CComParamVal value;
        if (!comIsSuccess(CAppManagement::s_pBackend->readParameter(
                CComParamDef(index, 1, CComVariant::uint32), &value)))
            return -1;
        return value.getValue().toUint32();
    }

    std::unique_ptr<CtrlGeneratorProcess> generator;
    CAppConnectionSettings settings;
    windowtest::QtWarningGuard warnings;
    GuiThreadWatchdog watchdog;
    ReportRecorder reports;
    std::unique_ptr<CAppBackendFactory> factory = std::make_unique<CAppBackendFactory>();
    std::unique_ptr<CAppManagement> management = std::make_unique<CAppManagement>();
};

TEST_P(ManagementAgainstFirmware, ConnectsIdentifiesAndControlsTheDevice)
{
    MgmtStateRecorder states(management.get());
    std::vector<CComDeviceInfo> ids;
    QObject::connect(management.get(), &CAppManagement::signalSetDeviceId, management.get(),
                     [&](CComDeviceInfo info) { ids.push_back(info); });
    QObject::connect(factory.get(), &CAppBackendFactory::signalBackendChanged, management.get(),
                     &CAppManagement::slotBackendChanged);
    management->slotSetConnectionSettings(settings);
    factory->slotChangeBackend(settings);
    ASSERT_NE(CAppManagement::s_pBackend, nullptr);

    management->slotSetStateApplication(mgmtRequest(kStateLayerOneDisconnected, kStateLayerTwoConnectDevice));
    ASSERT_TRUE(pcWaitFor([&] { return !states.states.empty(); }, 20000));
    ASSERT_EQ(states.states.back(), mgmtState(2, 202, 302)) << generator->text();
    ASSERT_EQ(ids.size(), 1u);
    // The identity as the device holds it.
    const CComDeviceInfo id = ids.front();
    EXPECT_EQ(id.devType, read(kParamDeviceType));
    EXPECT_EQ(id.il, read(kParamIntegrationLevel));
    const qint64 additional = read(kParamAdditionalId); // a device without it answers 0
    EXPECT_EQ(id.additionalId, additional < 0 ? 0 : additional);
    CComDeviceInfo version;
    version.setSwVersion(static_cast<int>(read(kParamSoftwareVersion)));
    EXPECT_EQ(id.swVersionText, version.swVersionText)
        << "type " << id.devType << " il " << id.il << " hex " << id.swVersionHex.toStdString() << " role "
        << id.userRole << " static " << CAppManagement::s_connectedDeviceInfo.swVersionText.toStdString();
    EXPECT_EQ(id.userRole, management->getCurrentUserRoleFromGenerator());
    EXPECT_EQ(CAppManagement::s_connectedDeviceInfo.devType, id.devType);

    management->slotSetStateApplication(mgmtRequest(2, 202, 310));
    ASSERT_TRUE(pcWaitFor([&] { return states.states.back() == mgmtState(2, 202, 310); }));

    // Control, through the control button's slot; the poll sees it.
    ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetInterfaceActive", Q_ARG(bool, true)));
    ASSERT_TRUE(pcWaitFor([&] { return management->generatorStatus().isControlActive(); }, 10000));
    // Power off is written to 111; on is refused by a fresh board (safe
    // mode), and that refusal is shown.
    ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetVuvud", Q_ARG(bool, false)));
    EXPECT_TRUE(reports.reports.empty());
    EXPECT_EQ(read(kParamVuvud) & 0xFF, 0);
    ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetVuvud", Q_ARG(bool, true)));
    EXPECT_EQ(reports.reports.size(), 1u);
    EXPECT_FALSE(management->generatorStatus().isVuvudOn());

    // The user role in the device.
    const int held = management->getCurrentUserRoleFromGenerator();
    ASSERT_NE(held, e_ur_Invalid);
    EXPECT_TRUE(management->slotChangeUserRoleInDevice(static_cast<E_UserRole>(held)));
    EXPECT_TRUE(management->slotChangeUserRoleInDevice(e_ur_Operator)) << generator->text();
    EXPECT_EQ(management->getCurrentUserRoleFromGenerator(), e_ur_Operator);

    ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetInterfaceActive", Q_ARG(bool, false)));
    ASSERT_TRUE(pcWaitFor([&] { return !management->generatorStatus().isControlActive(); }, 10000));

    management->slotSetStateApplication(mgmtRequest(3, 103, 310));
    ASSERT_TRUE(pcWaitFor([&] { return states.states.back() == mgmtState(3, 103, 310); }));
    EXPECT_NE(CAppManagement::s_pBackend->getConnectionState(), CComAbstractBackend::e_Connected);
    EXPECT_EQ(reports.reports.size(), 1u);
}

// The device's identity is read in one fixed order on the wire, 105, 396,
// 15, 106, then 459, as the device's bus log of the link shows.
TEST_P(ManagementAgainstFirmware, TheIdentityIsReadInItsFixedOrderOnTheWire)
{
    MgmtStateRecorder states(management.get());
    QObject::connect(factory.get(), &CAppBackendFactory::signalBackendChanged, management.get(),
                     &CAppManagement::slotBackendChanged);
    management->slotSetConnectionSettings(settings);
    factory->slotChangeBackend(settings);
    ASSERT_NE(CAppManagement::s_pBackend, nullptr);
    management->slotSetStateApplication(mgmtRequest(kStateLayerOneDisconnected, kStateLayerTwoConnectDevice));
    ASSERT_TRUE(pcWaitFor([&] { return !states.states.empty(); }, 20000));
    ASSERT_EQ(states.states.back(), mgmtState(2, 202, 302)) << generator->text();

    const QString log = QString::fromStdString(generator->root()) +
                        (GetParam() ? "/tmp/busLog/ServiceIfc.busLog" : "/tmp/busLog/EthernetIfc0.busLog");
    std::vector<int> identity;
    for (int index : mgmtWireReads(log, GetParam())) {
        const bool identityIndex = index == kParamDeviceType || index == kParamSoftwareVersion ||
                                   index == kParamIntegrationLevel || index == kParamExtendedInfo ||
                                   index == kParamAdditionalId;
        // The first reads of each: the status poll reads 105 again later.
        if (identityIndex && std::find(identity.begin(), identity.end(), index) == identity.end())
            identity.push_back(index);
    }
    EXPECT_EQ(identity, (std::vector<int>{kParamDeviceType, kParamSoftwareVersion, kParamIntegrationLevel,
                                          kParamExtendedInfo, kParamAdditionalId}))
        << "bus log " << log.toStdString();
}

INSTANTIATE_TEST_SUITE_P(Link, ManagementAgainstFirmware, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) {
                             return info.param ? std::string("Serial") : std::string("Tcp");
                         });

} // namespace
