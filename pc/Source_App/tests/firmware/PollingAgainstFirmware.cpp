// The application management's poll and parameter traffic against the
// running ctrl_generator on a temporary board over TCP (free service
// port): status and pending messages, the device-status parameter, the
// registered value and limit lists, the single check, and the road of one
// parameter write with control held, the new value coming back with the
// next poll; writes that the device refuses are reported.
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppConnectionSettings.h"
#include "Source_App/CAppManagement.h"
#include "Source_Com/CComAsipMaster.h"
#include "Source_Com/ComParameterIndices.h"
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

#include <memory>

namespace {

// A configuration parameter of the generator: write level 1, written only
// with control held, limits 1000 to 100000, default 1000.
constexpr int kPollFwLimited = 573;
// Produced by the device itself: no interface session writes it.
constexpr int kPollFwDeviceOnly = kParamGeneratorSystemState;

// Builds an entry for sub index 1 on tab 1 that starts with a zero of the given type. The zero is
// only a placeholder, while the widget index is what the test later looks for to see that a polled
// value came back with the entry it was registered under.
CAppParamVal pollFwEntry(int id, CComVariant::E_Type type, int widget)
{
    CAppParamVal value(id, 1);
    value.setValue(CComVariant(quint32(0), type));
    value.setTabId(1);
    value.setWidgetIndex(widget);
    return value;
}

// The kind is how the test tells the announced lists apart again: 0 for the values, 3 for the
// lower and 4 for the upper limits.
CAppParamValList pollFwList(int kind, const std::vector<CAppParamVal>& entries)
{
    CAppParamValList list;
    list.setListKind(kind);
    list.setTabId(1);
    for (const CAppParamVal& entry : entries)
        list.append(entry);
    return list;
}

// Holds a running device process, the connection settings that lead to it, and a factory and a
// management that are not yet linked. The test body joins the two and connects, so it can attach
// its recorders before the first signal.
class PollingAgainstFirmware : public FirmwareDeskFixture<::testing::Test>
{
protected:
    void SetUp() override
    {
        FirmwareDeskFixture::SetUp();
        // A fatal assertion in the base class only leaves that function, so without this check the
        // setup would go on with a half-prepared desk.
        if (HasFatalFailure())
            return;
        generator = CtrlGeneratorProcess::startOnTemporaryBoard();
        ASSERT_TRUE(generator && generator->started());
        ASSERT_NE(generator->servicePort(), 0) << generator->text();
        settings.setSelectedInterface(CAppConnectionSettings::e_si_Ethernet);
        settings.setIpAddress("127.0.0.1");
        // The port is known only once the process runs, which is why the settings are filled here
        // and not where they are declared.
        settings.setPort(generator->servicePort());
        settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
    }
    void TearDown() override
    {
        // The order matters: the management goes before the factory, which deletes the backend
        // still current, and the device process ends last, when nothing on the PC side uses the
        // link.
        management.reset();
        factory.reset();
        generator.reset();
        FirmwareDeskFixture::TearDown();
    }

    std::unique_ptr<CtrlGeneratorProcess> generator;
    CAppConnectionSettings settings;
    windowtest::QtWarningGuard warnings;
    GuiThreadWatchdog watchdog;
    ReportRecorder reports;
    std::unique_ptr<CAppBackendFactory> factory = std::make_unique<CAppBackendFactory>();
    std::unique_ptr<CAppManagement> management = std::make_unique<CAppManagement>();
};

TEST_F(PollingAgainstFirmware, PollBringsStatusListsAndAWrittenValueBack)
{
    MgmtStateRecorder states(management.get());
    std::vector<CAppParamValList> lists;
    std::vector<CComGeneratorStatus> statuses;
    int messageLists = 0;
    std::vector<CAppParamVal> deviceStatus;
    QObject::connect(management.get(), &CAppManagement::signalNewParameterInformation, management.get(),
                     [&](CAppParamValList l) { lists.push_back(l); });
    QObject::connect(management.get(), &CAppManagement::signalDeviceStatus, management.get(),
                     [&](CComGeneratorStatus s) { statuses.push_back(s); });
    QObject::connect(management.get(), &CAppManagement::signalShowMessageList, management.get(),
                     [&](CComMessageList) { ++messageLists; });
    QObject::connect(management.get(), &CAppManagement::signalShowDeviceStatus, management.get(),
                     [&](CAppParamVal v) { deviceStatus.push_back(v); });
    // This link must stand before slotChangeBackend. The assertion on s_pBackend follows without a
    // turn of the event loop, so the management has to have taken over the backend by the time
    // that call returns.
    QObject::connect(factory.get(), &CAppBackendFactory::signalBackendChanged, management.get(),
                     &CAppManagement::slotBackendChanged);
    management->slotSetConnectionSettings(settings);
    factory->slotChangeBackend(settings);
    ASSERT_NE(CAppManagement::s_pBackend, nullptr);

    // Everything is registered before the connection is requested, so that the first cycle already
    // covers the device status, the values and both limit lists.
    management->slotRegisterDeviceStatusParameter(pollFwEntry(kParamDeviceType, CComVariant::uint32, 0));
    management->slotRegisterParameterValues(pollFwList(
        0, {pollFwEntry(kPollFwLimited, CComVariant::uint32, 1), pollFwEntry(kParamDeviceType, CComVariant::uint32, 2)}));
    management->slotRegisterParameterLowerLimitsOnce(pollFwList(3, {pollFwEntry(kPollFwLimited, CComVariant::uint32, 1)}));
    management->slotRegisterParameterUpperLimitsOnce(pollFwList(4, {pollFwEntry(kPollFwLimited, CComVariant::uint32, 1)}));

    management->slotSetStateApplication(mgmtRequest(kStateLayerOneDisconnected, kStateLayerTwoConnectDevice));
    // Waits for any state, not for the wanted one: a failed connection then ends the wait at once,
    // and the next assertion shows the state reached together with the firmware's output.
    ASSERT_TRUE(pcWaitFor([&] { return !states.states.empty(); }, 20000));
    ASSERT_EQ(states.states.back(), mgmtState(2, 202, 302)) << generator->text();
    management->slotSetStateApplication(mgmtRequest(2, 202, 310));

    // The first cycle: status, pending messages, device status, the values
    // and both once lists (services 26 and 27).
    ASSERT_TRUE(pcWaitFor([&] { return lists.size() >= 3; }, 10000));
    ASSERT_FALSE(statuses.empty());
    EXPECT_GE(messageLists, 1);
    ASSERT_FALSE(deviceStatus.empty());
    // The expected type comes from what the connection itself found out, so the device status, the
    // value list and the single check are all compared with one source and not with a fixed
    // number.
    const qint64 deviceType = CAppManagement::s_connectedDeviceInfo.devType;
    EXPECT_EQ(deviceStatus.front().getValue().toUint32(), deviceType);
    ASSERT_EQ(lists[0].getListKind(), 0);
    ASSERT_EQ(lists[0].count(), 2);
    // On the fresh board the value is the default, 1000, which equals the lower limit checked
    // below. Only the 5000 written later tells a value from a limit.
    EXPECT_EQ(lists[0].getParamVal(0).getValue().toUint32(), 1000u);
    EXPECT_EQ(lists[0].getParamVal(1).getValue().toUint32(), deviceType);
    EXPECT_EQ(lists[0].getParamVal(1).getWidgetIndex(), 2);
    ASSERT_EQ(lists[1].getListKind(), 3);
    EXPECT_EQ(lists[1].getParamVal(0).getValue().toUint32(), 1000u);
    ASSERT_EQ(lists[2].getListKind(), 4);
    EXPECT_EQ(lists[2].getParamVal(0).getValue().toUint32(), 100000u);

    // The single check.
    const CAppParamVal checked = management->readParameterValueNow(pollFwEntry(kParamDeviceType, CComVariant::uint32, 0));
    EXPECT_EQ(checked.getId(), kParamDeviceType);
    EXPECT_EQ(checked.getValue().toUint32(), deviceType);

    // The road of one write: control taken, the value written, the next
    // poll brings it back.
    ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetInterfaceActive", Q_ARG(bool, true)));
    // Control counts as taken only when a polled status shows it; the write below depends on it.
    ASSERT_TRUE(pcWaitFor([&] { return management->generatorStatus().isControlActive(); }, 10000));
    CAppParamVal written = pollFwEntry(kPollFwLimited, CComVariant::uint32, 1);
    // 5000 lies inside 1000 to 100000 and differs from the default, so finding it in a later list
    // proves that the write arrived.
    written.setValue(CComVariant(quint32(5000), CComVariant::uint32));
    management->slotSendParameterValue(written);
    EXPECT_TRUE(reports.reports.empty()) << reports.reports.front().details.toStdString();
    // The lists collected so far still hold the old 1000. Emptying them after the write makes the
    // next one to arrive the one that is checked.
    lists.clear();
    ASSERT_TRUE(pcWaitFor([&] { return !lists.empty(); }, 10000));
    EXPECT_EQ(lists.front().getParamVal(0).getValue().toUint32(), 5000u);
    EXPECT_EQ(lists.front().getParamVal(0).getWidgetIndex(), 1);

    // Refusals: below the range, and above the session's level.
    struct Row {
        int id;
        quint32 value;
        CComVariant::E_Type type;
    };
    // The first row stays under the lower limit of 1000 with 200; the second sends 100 as uint8 to
    // a parameter that a session may not write.
    const Row refused[] = {{kPollFwLimited, 200, CComVariant::uint32}, {kPollFwDeviceOnly, 100, CComVariant::uint8}};
    for (const Row& row : refused) {
        SCOPED_TRACE(row.id);
        // Cleared for each row, so that the count of one below belongs to this write alone.
        reports.reports.clear();
        CAppParamVal value = pollFwEntry(row.id, row.type, 0);
        value.setValue(CComVariant(row.value, row.type));
        management->slotSendParameterValue(value);
        ASSERT_EQ(reports.reports.size(), 1u);
        EXPECT_FALSE(comIsSuccess(static_cast<E_ComErrorCode>(reports.reports.front().code)))
            << reports.reports.front().code;
        // The entry passed in still carries the refused value, so this also fails if the read
        // merely handed the entry back unchanged.
        EXPECT_NE(management->readParameterValueNow(value).getValue().toUint32(), row.value);
    }
    // Neither refusal may have disturbed the value accepted before.
    EXPECT_EQ(management->readParameterValueNow(written).getValue().toUint32(), 5000u);

    // Disconnects while the device still runs, and waits for the announced state before TearDown
    // takes the objects apart.
    management->slotSetStateApplication(mgmtRequest(3, 103, 310));
    ASSERT_TRUE(pcWaitFor([&] { return states.states.back() == mgmtState(3, 103, 310); }));
}

} // namespace
