// The application management's state layers, connection sequence and
// device control against a scripted device (FakeDeviceBackend), with Qt's
// cross-thread warnings failing the test and a watchdog on the GUI thread.
#include "Source_App/CAppManagement.h"
#include "Source_App/CAppSoftwareUpdate.h"
#include "Source_Com/ComParameterIndices.h"
#include "Source_Gui/CGuiErrorCodes.h"
#include "fakes/FakeDeviceBackend.h"
#include "ManagementHarness.h"
#include "ReportRecorder.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/TestTextCatalog.h"
#include "testsupport/WindowTestSupport.h"

#include <QElapsedTimer>
#include <QPointer>

#include <memory>
#include <vector>

namespace {

// Reduces the reports to their codes in order of arrival, so that a test compares the whole
// sequence with one EXPECT_EQ. Repeated codes are kept: the row RoleReadFails, for one, expects
// the same code twice.
std::vector<int> mgmtCodes(const ReportRecorder& recorder)
{
    std::vector<int> codes;
    for (const RecordedReport& r : recorder.reports)
        codes.push_back(r.code);
    return codes;
}

// A management (thread not started) with a recorder of its states and of
// the reports; the fake device is adopted on request and given up at the
// end, as the factory does.
class AppManagementFixture : public ::testing::Test
{
protected:
    // The guard is needed because ControlAndPowerEndBeforeTheLinkCloses destroys the management
    // itself and then clears s_pBackend by hand. The pointer is static, so a backend left behind
    // here would reach into the next test.
    void TearDown() override
    {
        if (management)
            management->slotBackendChanged(nullptr);
        EXPECT_EQ(CAppManagement::s_pBackend, nullptr);
    }

    // Hands over the settings first and the backend after them. The generator type differs on
    // purpose between the two sources, 7 in the settings and 2 in the device, so the type sent
    // with signalSetDeviceId tells which source the sequence used. The pointer returned is valid
    // until the management gives the backend up, which deletes it.
    FakeDeviceBackend* adopt(int backendType = CAppConnectionSettings::e_bt_AsipEthernet)
    {
        CAppConnectionSettings settings;
        settings.setBackendType(backendType);
        settings.setGeneratorType(7);
        settings.setGeneratorIntegrationLevel(2);
        settings.setGeneratorDescription("legacy seven");
        management->slotSetConnectionSettings(settings);
        auto* backend = new FakeDeviceBackend();
        backend->system.deviceType = 2;
        // The upper three bytes are the version shown later: 0x01020300 becomes "01.02.03" in the
        // soak test at the end.
        backend->system.softwareVersion = 0x01020300;
        backend->system.integrationLevel = 3;
        backend->system.additionalId = 9;
        backend->deviceRole = 1;
        // Gives up a backend adopted earlier in the same test before the new one comes in; without
        // one this changes nothing that the tests look at.
        management->slotBackendChanged(nullptr);
        management->slotBackendChanged(backend);
        return backend;
    }

    // Connects with request 109 (or 108) and waits for its announcement.
    void connectWith(int value = kStateLayerTwoConnectDevice)
    {
        // Waits for one more announcement than before, whatever it says: a reset ends the wait
        // just as a connection does, and ConnectWithoutBackendIsReportedAndReset relies on that.
        // The ASSERT leaves this helper, not the calling test, so callers still have to check the
        // state they need.
        const size_t before = states.states.size();
        management->slotSetStateApplication(mgmtRequest(kStateLayerOneDisconnected, value));
        ASSERT_TRUE(pcWaitFor([&] { return states.states.size() > before; }));
    }

    // Members are built in this order and destroyed in reverse, so the warning guard and the
    // watchdog cover the whole life of the management declared below them.
    windowtest::QtWarningGuard warnings;
    GuiThreadWatchdog watchdog;
    ReportRecorder reports;
    std::unique_ptr<CAppManagement> management = std::make_unique<CAppManagement>();
    // Must stand after management, whose pointer it takes when it is built.
    MgmtStateRecorder states{management.get()};
    std::vector<CComDeviceInfo> deviceIds;
    // The lambda has no context object, so it runs directly in the thread that emits. It writes to
    // deviceIds, which therefore has to be declared before it.
    QMetaObject::Connection idConnection = QObject::connect(
        management.get(), &CAppManagement::signalSetDeviceId, [this](CComDeviceInfo i) { deviceIds.push_back(i); });
};

// --- start and affinity --------------------------------------------------------

TEST_F(AppManagementFixture, FirstStateComesOnceInTheGuiThreadAfterTheLoopRuns)
{
    // Starting the thread must not move the objects: the management and its software update keep
    // their affinity to the GUI thread, and that is where their slots run.
    management->start();
    ASSERT_TRUE(management->isRunning());
    EXPECT_EQ(management->thread(), qApp->thread());
    EXPECT_EQ(management->softwareUpdate()->thread(), qApp->thread());
    // The step is delivered to the GUI thread: nothing before its loop runs.
    QThread::msleep(20);
    EXPECT_TRUE(states.states.empty());
    ASSERT_TRUE(pcWaitFor([&] { return !states.states.empty(); }));
    // Lets the loop run on after the first state, so that a second announcement would show up in
    // the exact comparison that follows.
    mgmtSettle();
    EXPECT_EQ(states.states, std::vector<MgmtState>{mgmtState(1, 102, 300)});
    EXPECT_TRUE(states.inGuiThread);
    // Its own thread idles in its event loop.
    QElapsedTimer waited;
    waited.start();
    // A wait that returns false means the thread was still running when the time was up. The
    // elapsed time is checked too, with 5 ms of slack for the clock, to rule out a wait that came
    // back early.
    EXPECT_FALSE(management->wait(100));
    EXPECT_GE(waited.elapsed(), 95);
    // Leaving the event loop is enough to end the thread, so the second wait returns true well
    // within its limit.
    management->quit();
    EXPECT_TRUE(management->wait(5000));
    EXPECT_TRUE(mgmtCodes(reports).empty());
}

TEST_F(AppManagementFixture, AdoptedBackendStaysInTheGuiThread)
{
    FakeDeviceBackend* backend = adopt();
    EXPECT_EQ(CAppManagement::s_pBackend, backend);
    EXPECT_EQ(backend->thread(), qApp->thread());
    // A QPointer turns null when its object is destroyed. No event loop runs between giving the
    // backend up and the check, so a deferred deletion would fail here.
    QPointer<FakeDeviceBackend> watched(backend);
    management->slotBackendChanged(nullptr);
    EXPECT_TRUE(watched.isNull()) << "the backend given up is deleted at once";
}

// --- state requests --------------------------------------------------------------

struct MgmtRequestRow {
    // Becomes the suffix of the test's name, so it must be unique in the table and hold nothing
    // but letters, digits and underscores.
    const char* name;
    CAppStateDescriptor request;
    // The complete sequence expected, not an excerpt: an empty list demands that nothing is
    // announced.
    std::vector<MgmtState> announced;
    std::vector<int> reports;
};

class AppManagementRequests : public AppManagementFixture, public ::testing::WithParamInterface<MgmtRequestRow>
{
};

// The request is queued by the call and carried out by the loop. Checking for an empty list before
// settling proves the first half, the comparisons after it the second.
TEST_P(AppManagementRequests, AnnouncesAndReportsAsTheLayersSay)
{
    const MgmtRequestRow& row = GetParam();
    management->slotSetStateApplication(row.request);
    EXPECT_TRUE(states.states.empty()) << "a request never runs inside its call";
    mgmtSettle();
    EXPECT_EQ(states.states, row.announced);
    EXPECT_EQ(mgmtCodes(reports), row.reports);
}

// Where a rejected layer two or three ends, and also a plain reset: the row Reset asks for 3, 109,
// 350 and still gets 3, 103, 310, so the lower layers of such a request do not count.
const MgmtState kMgmtReset = mgmtState(3, 103, 310);
// The report for a value that no case handles, be it in a requested state or, further down, in a
// connection state.
constexpr int kMgmt20715 = TOOL_ERROR_GUI_DEFAULT_CASE_STATE_MACHINE;

// An unknown layer one is reported and changes nothing: 5, 102 announces no state. An unknown
// value below a valid layer one is reported and also resets: 1, 104 ends in 3, 103, 310. With
// layer one at 1 the announced layer three is 300, and the extra values 801 and 402 of
// OperateValueIgnored leave no trace. With layer one at 2 the lower layers are checked and passed
// on, as in 2, 202, 320, 805, while 830 in the same place is refused.
INSTANTIATE_TEST_SUITE_P(
    Table, AppManagementRequests,
    ::testing::Values(
        MgmtRequestRow{"FreshDescriptor", CAppStateDescriptor(), {}, {kMgmt20715}},
        MgmtRequestRow{"LayerOneFive", mgmtRequest(5, 102), {}, {kMgmt20715}},
        MgmtRequestRow{"StartScreen", mgmtRequest(1, 102), {mgmtState(1, 102, 300)}, {}},
        MgmtRequestRow{"AfterReset", mgmtRequest(1, 103), {mgmtState(1, 103, 300)}, {}},
        MgmtRequestRow{"ConnectionSettings", mgmtRequest(1, 105), {mgmtState(1, 105, 300)}, {}},
        MgmtRequestRow{"DemoSelection", mgmtRequest(1, 106), {mgmtState(1, 106, 300)}, {}},
        MgmtRequestRow{"LanguageSelection", mgmtRequest(1, 107), {mgmtState(1, 107, 300)}, {}},
        MgmtRequestRow{"OperateValueIgnored", mgmtRequest(1, 105, 300, 801, 402), {mgmtState(1, 105, 300)}, {}},
        MgmtRequestRow{"None104", mgmtRequest(1, 104), {kMgmtReset}, {kMgmt20715}},
        MgmtRequestRow{"Default100", mgmtRequest(1, 100), {kMgmtReset}, {kMgmt20715}},
        MgmtRequestRow{"Outside110", mgmtRequest(1, 110), {kMgmtReset}, {kMgmt20715}},
        MgmtRequestRow{"ConnectedTabs301", mgmtRequest(2, 202, 301), {mgmtState(2, 202, 301)}, {}},
        MgmtRequestRow{"ConnectedLogon302", mgmtRequest(2, 202, 302), {mgmtState(2, 202, 302)}, {}},
        MgmtRequestRow{"ConnectedOperate310", mgmtRequest(2, 202, 310), {mgmtState(2, 202, 310)}, {}},
        MgmtRequestRow{"ConnectedDiagnosis330", mgmtRequest(2, 202, 330), {mgmtState(2, 202, 330)}, {}},
        MgmtRequestRow{"ConnectedConfig340", mgmtRequest(2, 202, 340), {mgmtState(2, 202, 340)}, {}},
        MgmtRequestRow{"ConnectedVisual350", mgmtRequest(2, 202, 350), {mgmtState(2, 202, 350)}, {}},
        MgmtRequestRow{"DemoConnected310", mgmtRequest(2, 201, 310), {mgmtState(2, 201, 310)}, {}},
        MgmtRequestRow{"ConnectedLayerTwo109", mgmtRequest(2, 109, 310), {kMgmtReset}, {kMgmt20715}},
        MgmtRequestRow{"ConnectedLayerThree300", mgmtRequest(2, 202, 300), {kMgmtReset}, {kMgmt20715}},
        MgmtRequestRow{"ConnectedLayerThree360", mgmtRequest(2, 202, 360), {kMgmtReset}, {kMgmt20715}},
        MgmtRequestRow{"SoftwareUpdate805", mgmtRequest(2, 202, 320, 805), {mgmtState(2, 202, 320, 805)}, {}},
        MgmtRequestRow{"SoftwareUpdate830", mgmtRequest(2, 202, 320, 830), {kMgmtReset}, {kMgmt20715}},
        MgmtRequestRow{"Reset", mgmtRequest(3, 109, 350), {kMgmtReset}, {}}),
    [](const ::testing::TestParamInfo<MgmtRequestRow>& info) { return std::string(info.param.name); });

// The second request replaces the first before either step ran: the first
// step takes it, the second finds nothing left to do (a request carried out
// twice ran its work twice, the second time inside the first one's waits).
TEST_F(AppManagementFixture, TwoRequestsBeforeTheLoopRunTheSecondOnce)
{
    management->slotSetStateApplication(mgmtRequest(1, 105));
    // Overwrites the pending 105 before the loop has run, so 105 is never announced and 106 comes
    // once, although two steps are queued.
    management->slotSetStateApplication(mgmtRequest(1, 106));
    mgmtSettle();
    EXPECT_EQ(states.states, (std::vector<MgmtState>{mgmtState(1, 106, 300)}));
    // A request after them runs once as well.
    management->slotSetStateApplication(mgmtRequest(1, 107));
    mgmtSettle();
    EXPECT_EQ(states.states, (std::vector<MgmtState>{mgmtState(1, 106, 300), mgmtState(1, 107, 300)}));
}

// --- connection sequence -------------------------------------------------------

struct MgmtConnectRow {
    const char* name;
    int backendType;
    // 109 connects to a device and ends in layer two 202; 108 connects to the demo and ends in
    // 201.
    int request;
    // The three results belong to successive steps of the sequence: opening the link, reading the
    // system data, reading the user role. A row sets one of them to an error to make the sequence
    // break off at that step.
    E_ComErrorCode connectResult;
    E_ComErrorCode systemDataResult;
    E_ComErrorCode roleResult;
    // Makes the fake lose the link during the identification; the row that uses it expects a
    // serial read timeout as the one report.
    bool dropOnIdentify;
    std::vector<MgmtState> announced;
    std::vector<int> reports;
    int deviceType; // of signalSetDeviceId; -1 when none is sent
    // After a failure the link must be closed again, even where opening it had worked and a later
    // read failed.
    bool linkOpenAfter;
};

class AppManagementConnect : public AppManagementFixture, public ::testing::WithParamInterface<MgmtConnectRow>
{
};

// The results are set on the fake after it is adopted and before the request, because the sequence
// does not start until the loop runs.
TEST_P(AppManagementConnect, SequenceEndsConnectedOrClosed)
{
    const MgmtConnectRow& row = GetParam();
    FakeDeviceBackend* backend = adopt(row.backendType);
    backend->connectResult = row.connectResult;
    backend->systemDataResult = row.systemDataResult;
    backend->getRoleResult = row.roleResult;
    backend->dropOnIdentify = row.dropOnIdentify;
    management->slotSetStateApplication(mgmtRequest(kStateLayerOneDisconnected, row.request));
    // Waits for the expected number of states and then settles, so that a surplus announcement,
    // such as a reset after a connection, fails the exact comparison.
    ASSERT_TRUE(pcWaitFor([&] { return states.states.size() >= row.announced.size(); }));
    mgmtSettle();
    EXPECT_EQ(states.states, row.announced);
    EXPECT_EQ(mgmtCodes(reports), row.reports);
    // The device id is sent exactly once for a connection and not at all for a sequence that
    // failed.
    ASSERT_EQ(deviceIds.size(), row.deviceType < 0 ? 0u : 1u);
    if (row.deviceType >= 0) {
        EXPECT_EQ(deviceIds.front().devType, row.deviceType);
    }
    EXPECT_EQ(backend->state == CComAbstractBackend::e_Connected, row.linkOpenAfter) << backend->calls.join(", ").toStdString();
    if (row.linkOpenAfter) {
        // The status poll runs 500 ms after the announcement.
        EXPECT_TRUE(pcWaitFor([&] { return backend->calls.contains("readGeneratorStatus"); }));
    } else {
        // A sequence that failed must not leave a status poll behind that would talk to the closed
        // link.
        mgmtSettle();
        EXPECT_FALSE(backend->calls.contains("readGeneratorStatus"));
    }
}

constexpr E_ComErrorCode kMgmtOk = TOOL_ERROR_COM_NONE;
constexpr E_ComErrorCode kMgmtTimeout = TOOL_ERROR_ETHERNET_CONNECTION_TIMEOUT;

// FiveByteFromSettings and Demo connect although the system data read is set to fail, which shows
// that their sequences do not depend on it: the first takes type 7 from the settings of adopt(),
// the second sends type 0. The failing rows end in 3, 103, 300, with layer three at 300 and not at
// 310 as in kMgmtReset. A failed role read is reported twice with the same code.
INSTANTIATE_TEST_SUITE_P(
    Table, AppManagementConnect,
    ::testing::Values(
        MgmtConnectRow{"Ethernet", CAppConnectionSettings::e_bt_AsipEthernet, 109, kMgmtOk, kMgmtOk, kMgmtOk, false,
                       {mgmtState(2, 202, 302)}, {}, 2, true},
        MgmtConnectRow{"AsipSerial", CAppConnectionSettings::e_bt_AsipSerial, 109, kMgmtOk, kMgmtOk, kMgmtOk, false,
                       {mgmtState(2, 202, 302)}, {}, 2, true},
        MgmtConnectRow{"FiveByteFromSettings", CAppConnectionSettings::e_bt_5ByteSerial, 109, kMgmtOk, kMgmtTimeout,
                       kMgmtOk, false, {mgmtState(2, 202, 302)}, {}, 7, true},
        MgmtConnectRow{"Demo", CAppConnectionSettings::e_bt_Demo, 108, kMgmtOk, kMgmtTimeout, kMgmtOk, false,
                       {mgmtState(2, 201, 302)}, {}, 0, true},
        MgmtConnectRow{"ConnectFails", CAppConnectionSettings::e_bt_AsipEthernet, 109, kMgmtTimeout, kMgmtOk,
                       kMgmtOk, false, {mgmtState(3, 103, 300)}, {kMgmtTimeout}, -1, false},
        MgmtConnectRow{"SystemDataFails", CAppConnectionSettings::e_bt_AsipEthernet, 109, kMgmtOk, kMgmtTimeout,
                       kMgmtOk, false, {mgmtState(3, 103, 300)}, {kMgmtTimeout}, -1, false},
        MgmtConnectRow{"RoleReadFails", CAppConnectionSettings::e_bt_AsipEthernet, 109, kMgmtOk, kMgmtOk,
                       TOOL_ERROR_COM_UNINITIALIZED_POINTER, false, {mgmtState(3, 103, 300)},
                       {TOOL_ERROR_COM_UNINITIALIZED_POINTER, TOOL_ERROR_COM_UNINITIALIZED_POINTER}, -1, false},
        // the failed read ends the sequence; state 7 itself resets nothing
        MgmtConnectRow{"LinkFailsDuringIdentification", CAppConnectionSettings::e_bt_AsipSerial, 109, kMgmtOk,
                       kMgmtOk, kMgmtOk, true, {mgmtState(3, 103, 300)}, {TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT}, -1,
                       false}),
    [](const ::testing::TestParamInfo<MgmtConnectRow>& info) { return std::string(info.param.name); });

// Nothing is adopted here. The request ends in the full reset with layer three 310, unlike a
// connection that was tried and failed, which ends in 300.
TEST_F(AppManagementFixture, ConnectWithoutBackendIsReportedAndReset)
{
    connectWith();
    mgmtSettle();
    EXPECT_EQ(states.states, std::vector<MgmtState>{kMgmtReset});
    EXPECT_EQ(mgmtCodes(reports), std::vector<int>{TOOL_ERROR_GUI_NO_CONNECTION_SETTINGS});
    EXPECT_TRUE(deviceIds.empty());
}

TEST_F(AppManagementFixture, ResetRequestedInsideTheSequenceWinsOverTheConnection)
{
    FakeDeviceBackend* backend = adopt();
    // A click on the start frame while the sequence lets the loop run: the
    // reset must not be followed by a "connected" on a closed link.
    QObject::connect(backend, &CComAbstractBackend::signalConnStateChanged, [&](CComAbstractBackend::E_ComConnectionState state) {
        // A timer of 0 ms fires at the next turn of the event loop, so the reset arrives while the
        // sequence waits and not inside the signal's own call.
        if (state == CComAbstractBackend::e_Connected)
            QTimer::singleShot(0, [&] { management->slotSetStateApplication(mgmtRequest(3, 103, 310)); });
    });
    connectWith();
    mgmtSettle();
    ASSERT_FALSE(states.states.empty());
    // Looks at every recorded state and not just the last one, since a short "connected" before
    // the reset would be wrong as well.
    for (const MgmtState& s : states.states)
        EXPECT_NE(s.l1, kStateLayerOneConnected);
    EXPECT_EQ(states.states.back(), kMgmtReset);
    EXPECT_NE(backend->state, CComAbstractBackend::e_Connected);
    mgmtSettle();
    EXPECT_FALSE(backend->calls.contains("readGeneratorStatus"));
}

// --- connection states ----------------------------------------------------------

struct MgmtConnStateRow {
    // A plain int that is cast when the signal is sent, so the table can go up to 8, which the
    // management answers as an unhandled case.
    int state;
    bool connected;
    std::vector<int> reports;
    bool reset;
};

class AppManagementConnStates : public AppManagementFixture, public ::testing::WithParamInterface<MgmtConnStateRow>
{
};

// The signal is sent by the test on the fake's behalf, and the management's reaction is read from
// the reports, the states and the link.
TEST_P(AppManagementConnStates, ReportsAndResetsAsTheTableSays)
{
    const MgmtConnStateRow& row = GetParam();
    FakeDeviceBackend* backend = adopt();
    if (row.connected) {
        connectWith();
        // Moves on from the connect request on purpose: until another request replaces it, the
        // management still holds 109, and a loss is then treated differently, as
        // LostWhileConnectingToTheDeviceIsNotShownAsATimeout shows.
        management->slotSetStateApplication(mgmtRequest(2, 202, 310));
        ASSERT_TRUE(pcWaitFor([&] { return states.states.size() == 2; }));
        ASSERT_EQ(states.states.back(), mgmtState(2, 202, 310));
    } else {
        management->slotSetStateApplication(mgmtRequest(1, 102));
        ASSERT_TRUE(pcWaitFor([&] { return states.states.size() == 1; }));
    }
    // Counts from here, so that the states announced on the way into the starting position do not
    // mix with the reaction: one more for a reset, none otherwise.
    const size_t before = states.states.size();
    emit backend->signalConnStateChanged(static_cast<CComAbstractBackend::E_ComConnectionState>(row.state));
    mgmtSettle();
    EXPECT_EQ(mgmtCodes(reports), row.reports);
    if (row.reset) {
        ASSERT_EQ(states.states.size(), before + 1);
        EXPECT_EQ(states.states.back(), kMgmtReset);
        // Sending the signal does not by itself close the fake's link, so in the connected rows
        // this shows that the management closed it.
        EXPECT_NE(backend->state, CComAbstractBackend::e_Connected);
    } else {
        EXPECT_EQ(states.states.size(), before);
    }
}

constexpr int kMgmt20720 = TOOL_ERROR_GUI_DISCONNECTED;
constexpr int kMgmt257 = TOOL_ERROR_ETHERNET_CONNECTION_TIMEOUT;

// States 4 and 5 matter while connected and are ignored otherwise. State 6 is reported as a
// timeout and resets in both cases, and so does 8 with the code for an unhandled case. States 0 to
// 3 and 7 neither report nor reset.
INSTANTIATE_TEST_SUITE_P(Table, AppManagementConnStates,
                         ::testing::Values(MgmtConnStateRow{0, true, {}, false}, MgmtConnStateRow{0, false, {}, false},
                                           MgmtConnStateRow{1, true, {}, false}, MgmtConnStateRow{1, false, {}, false},
                                           MgmtConnStateRow{2, true, {}, false}, MgmtConnStateRow{2, false, {}, false},
                                           MgmtConnStateRow{3, true, {}, false}, MgmtConnStateRow{3, false, {}, false},
                                           MgmtConnStateRow{4, true, {kMgmt20720}, true},
                                           MgmtConnStateRow{4, false, {}, false},
                                           MgmtConnStateRow{5, true, {kMgmt20720}, true},
                                           MgmtConnStateRow{5, false, {}, false},
                                           MgmtConnStateRow{6, true, {kMgmt257}, true},
                                           MgmtConnStateRow{6, false, {kMgmt257}, true},
                                           // failed serial exchanges: the answer watch tells the
                                           // silence, the link stays
                                           MgmtConnStateRow{7, true, {}, false}, MgmtConnStateRow{7, false, {}, false},
                                           MgmtConnStateRow{8, true, {kMgmt20715}, true},
                                           MgmtConnStateRow{8, false, {kMgmt20715}, true}),
                         [](const ::testing::TestParamInfo<MgmtConnStateRow>& info) {
                             return "State" + std::to_string(info.param.state) +
                                    (info.param.connected ? "Connected" : "Disconnected");
                         });

// Differs from the table above in one step: no request follows the connection, so layer two still
// holds 109. The loss then resets without a report.
TEST_F(AppManagementFixture, LostWhileConnectingToTheDeviceIsNotShownAsATimeout)
{
    FakeDeviceBackend* backend = adopt();
    connectWith(); // the request still holds 109
    emit backend->signalConnStateChanged(CComAbstractBackend::e_ConnectionLost);
    mgmtSettle();
    EXPECT_TRUE(mgmtCodes(reports).empty());
    EXPECT_EQ(states.states.back(), kMgmtReset);
}

// --- device control -------------------------------------------------------------

TEST_F(AppManagementFixture, OperationsWithoutBackendNeitherCrashNorClaimSuccess)
{
    // With no backend the role change fails and leaves layer three at the log-on, so the user is
    // not taken for logged on.
    EXPECT_FALSE(management->slotChangeUserRoleInDevice(e_ur_Service));
    EXPECT_EQ(management->currentState().getStateLayerThree(), kStateLayerThreeUserRoleLogon);
    EXPECT_EQ(management->getCurrentUserRoleFromGenerator(), e_ur_Invalid);
    // Called by name through the meta object. The true result says that the slot was found and
    // called, not that the operation worked. Caller and management share the GUI thread, so the
    // slot has run when the call returns.
    ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetVuvud", Q_ARG(bool, true)));
    ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetInterfaceActive", Q_ARG(bool, true)));
    EXPECT_EQ(mgmtCodes(reports),
              (std::vector<int>{TOOL_ERROR_COM_UNINITIALIZED_POINTER, TOOL_ERROR_COM_UNINITIALIZED_POINTER}));
    management->slotSetStateApplication(mgmtRequest(3, 103, 310));
    mgmtSettle();
    EXPECT_EQ(states.states, std::vector<MgmtState>{kMgmtReset});
}

TEST_F(AppManagementFixture, UserRoleIsWrittenOnlyWhenItDiffers)
{
    FakeDeviceBackend* backend = adopt();
    connectWith();
    // Drops the calls of the connection, so that the list compared next holds what the role change
    // itself did: a read and no write.
    backend->calls.clear();
    EXPECT_TRUE(management->slotChangeUserRoleInDevice(e_ur_Service)); // the device holds 1 already
    EXPECT_EQ(backend->calls, QStringList{"getUserRole"});
    EXPECT_TRUE(management->slotChangeUserRoleInDevice(e_ur_Factory));
    // After a successful write the new role must agree in three places: the device, the stored
    // device info, and the role read back from the generator.
    EXPECT_EQ(backend->deviceRole, e_ur_Factory);
    EXPECT_EQ(CAppManagement::s_connectedDeviceInfo.userRole, e_ur_Factory);
    EXPECT_EQ(management->getCurrentUserRoleFromGenerator(), e_ur_Factory);
    // From here on the write fails. The stored role must stay at Factory, since the device never
    // took Developer, and the user is sent back to the log-on.
    backend->setRoleResult = TOOL_ERROR_COM_UNINITIALIZED_POINTER;
    EXPECT_FALSE(management->slotChangeUserRoleInDevice(e_ur_Developer));
    EXPECT_EQ(CAppManagement::s_connectedDeviceInfo.userRole, e_ur_Factory) << "the role the device still holds";
    ASSERT_EQ(reports.reports.size(), 1u);
    EXPECT_TRUE(reports.reports.front().details.contains("Set User Role to Device failed."));
    EXPECT_EQ(management->currentState().getStateLayerThree(), kStateLayerThreeUserRoleLogon);
}

TEST_F(AppManagementFixture, ControlAndPowerEndBeforeTheLinkCloses)
{
    FakeDeviceBackend* backend = adopt();
    connectWith();
    ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetInterfaceActive", Q_ARG(bool, true)));
    ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetVuvud", Q_ARG(bool, true)));
    EXPECT_TRUE(backend->controlHeld && backend->powerOn);
    // The status is refreshed while the loop runs, so the test waits until it shows the power on
    // before it asks for the release.
    ASSERT_TRUE(pcWaitFor([&] { return management->generatorStatus().isVuvudOn(); }));
    backend->calls.clear();
    ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetInterfaceActive", Q_ARG(bool, false)));
    // Giving up control switches the power off first; in the reverse order the switch-off would be
    // sent without control. The list can be compared exactly because no poll runs between clearing
    // it and this line.
    EXPECT_EQ(backend->calls, (QStringList{"setVuvud 0", "releaseControl"}));

    ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetInterfaceActive", Q_ARG(bool, true)));
    ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetVuvud", Q_ARG(bool, true)));
    // Waits for both flags, as the status may still date from before the release and would then
    // not show the control taken again.
    ASSERT_TRUE(pcWaitFor([&] {
        return management->generatorStatus().isVuvudOn() && management->generatorStatus().isControlActive();
    }));
    backend->calls.clear();
    QPointer<FakeDeviceBackend> watched(backend);
    // The destructor has to shut down by itself: power off, control released, link closed, in that
    // order. The recorder and the fake outlive the management, so both can still be examined.
    management.reset(); // the program closes while connected
    ASSERT_FALSE(watched.isNull()) << "the factory deletes the backend, not the management";
    EXPECT_EQ(backend->calls, (QStringList{"setVuvud 0", "releaseControl", "disconnectDevice"}));
    EXPECT_EQ(states.states.back(), kMgmtReset);
    // The test now owns the fake. The static pointer is cleared first, so that it does not point
    // to a deleted object and the check in TearDown holds.
    CAppManagement::s_pBackend = nullptr;
    delete backend;
}

// Take control refused by the device: an operator's box tells who holds
// control, by the name under which that interface registered, and the way
// to take it over; nothing is taken over. While nobody else holds it (or
// this connection itself) the refusal has nothing to name.
TEST_F(AppManagementFixture, ARefusedTakeControlNamesTheHolder)
{
    testTextsSet("TOOL_CONTROL_HELD_BY", "Control is held by %1.");
    testTextsSet("TOOL_CONTROL_TAKE_OVER_ROLE", "Log on as Service.");
    testTextsSet("TOOL_CONTROL_HOLDER_PROFIBUS", "the Profibus interface");
    testTextsSet("TOOL_CONTROL_HOLDER_SERVICE_ETHERNET", "another service connection");
    testTextsSet("TOOL_CONTROL_HOLDER_SERVICE_SERIAL", "the serial service interface");
    testTextsSet("TOOL_CONTROL_HOLDER_CUSTOMER_SERIAL", "the serial customer interface");
    testTextsSet("TOOL_CONTROL_HOLDER_CUSTOMER_ETHERNET", "the customer port");
    testTextsSet("TOOL_CONTROL_HOLDER_OTHER", "interface %1 (%2)");
    // The number under which the device knows this connection. The last row names it as the
    // holder, which must read like nobody holding control.
    constexpr int kOwnInterface = 4;
    const struct {
        quint8 holder;
        const char* name;
        // Compared with the start of the details, so text may follow. The rows with a line break
        // expect that no sentence about a holder comes before it.
        const char* shown; // the refusal's own text
    } rows[] = {
        {9, "profibusDP_WOLK3", "Control is held by the Profibus interface. Log on as Service."},
        {5, "EthernetServiceInterface1", "Control is held by another service connection."},
        {2, "SerialServiceInterface", "Control is held by the serial service interface."},
        {3, "SerialCustomerInterface", "Control is held by the serial customer interface."},
        {1, "Ethernet", "Control is held by the customer port."},
        {12, "Gateway", "Control is held by interface 12 (Gateway)."},
        {255, "", "\n"},
        {kOwnInterface, "EthernetServiceInterface0", "\n"},
    };
    FakeDeviceBackend* backend = adopt();
    connectWith();
    // Set directly, because the fake's role after connecting is 1, the service role, and this case
    // is about an operator.
    CAppManagement::s_connectedDeviceInfo.userRole = e_ur_Operator;
    backend->controlResult = TOOL_ERROR_PARAM_VALUE_ACTIVATE_INTERFACE_NOT_POSSIBLE;
    backend->params[FakeDeviceBackend::Key(kParamInterfaceNumber, 1)].value = kOwnInterface;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        reports.reports.clear();
        backend->activeInterface = row.holder;
        // Registers the holder's name under its interface number, where the lookup finds it. A
        // name without a text of its own falls back to number and name: 12 and "Gateway" become
        // "interface 12 (Gateway)".
        backend->texts[FakeDeviceBackend::Key(kParamInterfaceNames, row.holder)] = QString::fromLatin1(row.name);
        ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetInterfaceActive", Q_ARG(bool, true)));
        mgmtSettle();
        ASSERT_EQ(reports.reports.size(), 1u);
        EXPECT_EQ(reports.reports.front().code, TOOL_ERROR_PARAM_VALUE_ACTIVATE_INTERFACE_NOT_POSSIBLE);
        EXPECT_TRUE(reports.reports.front().details.startsWith(QString::fromLatin1(row.shown)))
            << qPrintable(reports.reports.front().details);
        EXPECT_FALSE(backend->controlHeld);
        EXPECT_FALSE(backend->calls.contains(QStringLiteral("writeParameter %1.1").arg(kParamActiveInterface)))
            << "an operator takes nothing over";
    }
}

// The backend is adopted but never connected. Not even the switch-off of the power that normally
// comes before a release may reach it.
TEST_F(AppManagementFixture, ReleaseWhileDisconnectedDoesNothing)
{
    FakeDeviceBackend* backend = adopt();
    ASSERT_TRUE(QMetaObject::invokeMethod(management.get(), "slotSetInterfaceActive", Q_ARG(bool, false)));
    EXPECT_TRUE(backend->calls.isEmpty());
    EXPECT_TRUE(mgmtCodes(reports).empty());
}

// --- soak -----------------------------------------------------------------------

TEST_F(AppManagementFixture, TwoHundredConnectResetCyclesEndEachInItsState)
{
    FakeDeviceBackend* backend = adopt();
    for (int cycle = 0; cycle < 200; ++cycle) {
        const size_t before = states.states.size();
        management->slotSetStateApplication(mgmtRequest(1, 109));
        // Asks for exactly one more state. If a cycle announced two at once, the count would skip
        // the value and the wait would fail instead of hiding the surplus.
        ASSERT_TRUE(pcWaitFor([&] { return states.states.size() == before + 1; })) << cycle;
        ASSERT_EQ(states.states.back(), mgmtState(2, 202, 302)) << cycle;
        ASSERT_EQ(deviceIds.back().swVersionText, "01.02.03") << cycle;
        management->slotSetStateApplication(mgmtRequest(3, 103, 310));
        ASSERT_TRUE(pcWaitFor([&] { return states.states.size() == before + 2; })) << cycle;
        ASSERT_EQ(states.states.back(), kMgmtReset) << cycle;
        ASSERT_NE(backend->state, CComAbstractBackend::e_Connected) << cycle;
    }
    // Checked once at the end: the list grows over the whole run, so a report from any of the 200
    // cycles is still in it.
    EXPECT_TRUE(mgmtCodes(reports).empty());
}

} // namespace
