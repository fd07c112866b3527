// The service-protocol backends on their own: argument and connection checks
// before any traffic, the mapping of link states, the relays, and the
// control shortcut against a scripted device on loopback.
#include "fakes/FakeAsipDevice.h"

#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"
#include "Source_Com/CComAsipEthernetBackend.h"
#include "Source_Com/ComParameterIndices.h"
#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComAsipSerialBackend.h"
#include "Source_Com/CComAsipSerialMaster.h"
#include "Source_Com/CComVariant.h"
#include "Source_Com/ComExchangeInThread.h"
#include "testsupport/PcWaitFor.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>

#include <algorithm>
#include <functional>
#include <memory>
#include <vector>

namespace {

using State = CComAbstractBackend::E_ComConnectionState;
using Reply = FakeAsipDevice::Reply;

// Records every state the backend announces.
struct StateLog {
    // The connection keeps the address of this object, so a copy of a log would receive nothing.
    // States are stored as int so that they can be compared with plain number lists.
    explicit StateLog(CComAbstractBackend& backend)
    {
        QObject::connect(&backend, &CComAbstractBackend::signalConnStateChanged,
                         [this](State state) { states.push_back(static_cast<int>(state)); });
    }
    std::vector<int> states;
};

// Creates either backend behind the common base class. An unconfigured backend is a case of its
// own, because some calls then return other codes. The address only fills the configuration;
// nothing connects here.
std::unique_ptr<CComAbstractBackend> makeBackend(bool serial, bool configured)
{
    if (serial) {
        auto backend = std::make_unique<CComAsipSerialBackend>();
        if (configured)
            backend->setInterfaceConfiguration(CComInterfaceSerialConfiguration());
        return backend;
    }
    auto backend = std::make_unique<CComAsipEthernetBackend>();
    if (configured)
        backend->setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", 1));
    return backend;
}

// A single valid definition, enough to get a call past the check for an empty list.
CComParamDefList oneDefinition()
{
    CComParamDefList list;
    list.append(CComParamDef(kParamDeviceType, 1, CComVariant::sint32));
    return list;
}

// The counterpart for writes: one value of the same parameter and type as in oneDefinition().
CComParamValList oneValue()
{
    CComParamValList list;
    list.append(CComParamVal(kParamDeviceType, 1, CComVariant(qint32(1), CComVariant::sint32), 0));
    return list;
}

// Every operation that a closed link refuses with 5 before any traffic.
const std::vector<std::pair<const char*, std::function<int(CComAbstractBackend&)>>>& closedLinkOperations()
{
    // Static, so the lambdas can use these lists without capturing them and the lists last as long
    // as the table. They aren't empty, and each lambda passes a real result object, so argument
    // checks don't answer before the connection check does.
    static const CComParamDefList defs = oneDefinition();
    static const CComParamValList vals = oneValue();
    // Each row pairs a name for the failure message with a call that returns the backend's code.
    // The file paths don't exist, and the tests still expect the connection or waiting code, so
    // that refusal has to come before a file error. A new device operation belongs in this table
    // to be covered by both tests that use it.
    static const std::vector<std::pair<const char*, std::function<int(CComAbstractBackend&)>>> table{
        {"readParameter", [](CComAbstractBackend& b) { CComParamVal v; return b.readParameter(defs.first(), &v); }},
        {"readParameterValues", [](CComAbstractBackend& b) { CComParamValList v; return b.readParameterValues(defs, &v); }},
        {"readLowerLimits", [](CComAbstractBackend& b) { CComParamValList v; return b.readLowerLimits(defs, &v); }},
        {"readUpperLimits", [](CComAbstractBackend& b) { CComParamValList v; return b.readUpperLimits(defs, &v); }},
        {"writeParameter", [](CComAbstractBackend& b) { return b.writeParameter(vals.first()); }},
        {"writeParameterValues", [](CComAbstractBackend& b) { CComParamValList r; return b.writeParameterValues(vals, &r); }},
        {"takeControl", [](CComAbstractBackend& b) { return b.takeControl(); }},
        {"releaseControl", [](CComAbstractBackend& b) { return b.releaseControl(); }},
        {"getActiveInterface", [](CComAbstractBackend& b) { quint8 i = 0; return b.getActiveInterface(&i); }},
        {"readGeneratorStatus", [](CComAbstractBackend& b) { CComGeneratorStatus s; return b.readGeneratorStatus(&s); }},
        {"readSystemData", [](CComAbstractBackend& b) { CComSystemData d; return b.readSystemData(&d); }},
        {"downloadFile", [](CComAbstractBackend& b) { return b.downloadFile("Histo.Event", "/nonexistent/x"); }},
        {"uploadFile", [](CComAbstractBackend& b) { return b.uploadFile("/nonexistent/x", "Bin.Application"); }},
        {"updateSoftware", [](CComAbstractBackend& b) { return b.updateSoftware("/nonexistent/x"); }},
        {"startSoftwareUpdate", [](CComAbstractBackend& b) { return b.startSoftwareUpdate(); }},
        {"getSoftwareUpdateProgress", [](CComAbstractBackend& b) { int p = 0; return b.getSoftwareUpdateProgress(&p); }},
        {"setVuvud", [](CComAbstractBackend& b) { return b.setVuvud(true); }},
        {"writeCommandValue", [](CComAbstractBackend& b) { return b.writeCommandValue(7); }},
        {"resetParameters", [](CComAbstractBackend& b) { return b.resetParameters(); }},
        {"saveParameters", [](CComAbstractBackend& b) { return b.saveParameters(); }},
        {"readPendingMessages", [](CComAbstractBackend& b) { CComMessageList m; return b.readPendingMessages(0, &m); }},
        {"readMessageHistory", [](CComAbstractBackend& b) { CComMessageList m; return b.readMessageHistory(1, &m); }},
        {"readEventHistory", [](CComAbstractBackend& b) { CComEventList e; return b.readEventHistory(&e); }},
        {"readDataLog", [](CComAbstractBackend& b) { C_ComDataLog l; return b.readDataLog("/nonexistent/x", &l); }},
        {"readCyclicParamLog", [](CComAbstractBackend& b) { CComLoggedParameterList l; return b.readCyclicParamLog(&l); }},
        {"resetErrors", [](CComAbstractBackend& b) { return b.resetErrors(); }},
    };
    return table;
}

// Runs the table over all four combinations of link and configuration. A missing configuration
// must not change the code of these operations, unlike that of connecting or setting the user
// role.
TEST(AsipBackendChecks, EveryDeviceOperationOfAClosedLinkIsRefusedWithoutTraffic)
{
    for (bool serial : {false, true}) {
        for (bool configured : {false, true}) {
            auto backend = makeBackend(serial, configured);
            EXPECT_EQ(backend->getConnectionState(), CComAbstractBackend::e_NotConnected);
            for (const auto& row : closedLinkOperations())
                EXPECT_EQ(row.second(*backend), TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED)
                    << row.first << (serial ? " serial" : " tcp") << (configured ? " configured" : "");
        }
    }
}

// Called from the events of an exchange that waits in this thread (a click
// handled during the wait), every device operation of a connected link is
// refused at the backend's entry with its own code (10, the click was not
// taken), inside the call and without a second exchange on the link.
TEST(AsipBackendChecks, EveryDeviceOperationCalledFromTheEventsOfAWaitIsRefusedAtTheEntry)
{
    // The device never answers, but it records what reaches it, so a request that slipped through
    // shows up in the last check.
    FakeAsipDevice device([](const QByteArray&, int) { return FakeAsipDevice::silence(); });
    CComAsipEthernetBackend backend;
    backend.setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", device.port()));
    ASSERT_EQ(backend.connectDevice(), TOOL_ERROR_COM_NONE);
    {
        // Lives for this block only; while it exists the thread counts as waiting for an answer.
        // The state check after the block runs with the wait over.
        const ComExchangeInThread waiting;
        for (const auto& row : closedLinkOperations())
            EXPECT_EQ(row.second(backend), TOOL_ERROR_COM_WAITING_FOR_ANSWER) << row.first;
        int role = 0;
        // The user role calls and connecting aren't in the table, because on a closed link they
        // don't all return the common code. They are therefore tested separately here.
        EXPECT_EQ(backend.getUserRole(&role), TOOL_ERROR_COM_WAITING_FOR_ANSWER);
        EXPECT_EQ(backend.setUserRole(2), TOOL_ERROR_COM_WAITING_FOR_ANSWER);
        EXPECT_EQ(backend.connectDevice(), TOOL_ERROR_COM_WAITING_FOR_ANSWER);
    }
    EXPECT_EQ(backend.getConnectionState(), CComAbstractBackend::e_Connected) << "the link stays as it was";
    // The condition never becomes true, so this waits the full 100 ms. Without it the list could
    // be empty merely because a request hadn't arrived yet.
    pcWaitFor([] { return false; }, 100);
    EXPECT_TRUE(device.requests().isEmpty());
}

// The backends are configured but never connected. Getting an argument code instead of the
// disconnected code proves that the arguments are examined first.
TEST(AsipBackendChecks, NullResultsAndEmptyListsComeBeforeTheConnection)
{
    const CComParamDefList defs = oneDefinition();
    const CComParamValList vals = oneValue();
    for (bool serial : {false, true}) {
        auto backend = makeBackend(serial, true);
        CComParamValList out;
        EXPECT_EQ(backend->readParameter(defs.first(), nullptr), TOOL_ERROR_COM_UNINITIALIZED_POINTER);
        EXPECT_EQ(backend->readParameterValues({}, &out), TOOL_ERROR_COM_PARAM_DEFINITION_LIST_EMPTY);
        // Despite its name, this code is what the list calls return when the result pointer is
        // null; reading a single parameter uses the uninitialized pointer code instead.
        EXPECT_EQ(backend->readParameterValues(defs, nullptr), TOOL_ERROR_COM_RETURN_POINTER_NOT_NULL);
        // Both arguments are wrong here, and the empty list wins: it is checked before the null
        // pointer.
        EXPECT_EQ(backend->readLowerLimits({}, nullptr), TOOL_ERROR_COM_PARAM_DEFINITION_LIST_EMPTY);
        EXPECT_EQ(backend->readUpperLimits(defs, nullptr), TOOL_ERROR_COM_RETURN_POINTER_NOT_NULL);
        EXPECT_EQ(backend->writeParameterValues({}, &out), TOOL_ERROR_COM_PARAM_DEFINITION_LIST_EMPTY);
        EXPECT_EQ(backend->writeParameterValues(vals, nullptr), TOOL_ERROR_COM_RETURN_POINTER_NOT_NULL);
        EXPECT_EQ(backend->getFileTransferStatus(nullptr), TOOL_ERROR_COM_UNINITIALIZED_POINTER);
        // Starts at 5 so that the -1 below can only come from the call. The query succeeds without
        // a connection, and -1 stands for no running transfer.
        int progress = 5;
        EXPECT_TRUE(comIsSuccess(backend->getFileTransferStatus(&progress)));
        EXPECT_EQ(progress, -1);
        EXPECT_FALSE(backend->isFileTransferActive());
    }
}

// Without a configuration the TCP backend reports an uninitialized interface on connecting, while
// the serial one reports a missing interface configuration, also for the user role and for
// disconnecting.
TEST(AsipBackendChecks, MissingConfigurationCodesDifferBetweenTheLinks)
{
    auto tcp = makeBackend(false, false);
    EXPECT_EQ(tcp->connectDevice(), TOOL_ERROR_COM_IF_NOT_INITIALIZED);
    EXPECT_EQ(tcp->setUserRole(4), TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED);
    // The role is kept in the field although the call was refused; the serial backend does the
    // same below.
    EXPECT_EQ(tcp->getUserRoleField(), 4);

    auto serial = makeBackend(true, false);
    EXPECT_EQ(serial->connectDevice(), TOOL_ERROR_COM_NO_INTERFACE_CONFIG);
    EXPECT_EQ(serial->setUserRole(4), TOOL_ERROR_COM_NO_INTERFACE_CONFIG);
    EXPECT_EQ(serial->getUserRoleField(), 4);
    EXPECT_EQ(serial->disconnectDevice(), TOOL_ERROR_COM_NO_INTERFACE_CONFIG);

    // Once configured, the serial backend falls back to the disconnected code, so the
    // configuration is checked before the connection.
    auto configured = makeBackend(true, true);
    EXPECT_EQ(configured->setUserRole(2), TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED);
    EXPECT_EQ(configured->disconnectDevice(), TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED);
}

TEST(AsipBackendChecks, SocketStatesAndErrorsMapToConnectionStates)
{
    CComAsipEthernetBackend backend;
    StateLog log(backend);
    // Pairs a socket state with the connection state to be announced. The -1 isn't a state: it
    // marks rows where nothing may be announced, and the loop turns it into an empty list.
    const std::vector<std::pair<QAbstractSocket::SocketState, int>> states{
        {QAbstractSocket::UnconnectedState, 4}, {QAbstractSocket::HostLookupState, 0},
        {QAbstractSocket::ConnectingState, 1},  {QAbstractSocket::ConnectedState, 2},
        {QAbstractSocket::BoundState, -1},      {QAbstractSocket::ListeningState, -1},
        {QAbstractSocket::ClosingState, 3},
        // a state without a name (the type holds 0 to 7: a cast beyond that is undefined)
        {static_cast<QAbstractSocket::SocketState>(7), -1},
    };
    for (const auto& row : states) {
        // Emptied for every row, so each comparison sees just the announcements of its own call.
        log.states.clear();
        backend.slotEthConStateChanged(row.first);
        EXPECT_EQ(log.states, row.second < 0 ? std::vector<int>{} : std::vector<int>{row.second}) << row.first;
    }
    // The flag tells whether the error announces state 6. A timeout and a network error do; a
    // remote close, a refused connection and an unknown host stay silent at this point.
    const std::vector<std::pair<QAbstractSocket::SocketError, bool>> errors{
        {QAbstractSocket::SocketTimeoutError, true},      {QAbstractSocket::NetworkError, true},
        {QAbstractSocket::RemoteHostClosedError, false},  {QAbstractSocket::ConnectionRefusedError, false},
        {QAbstractSocket::HostNotFoundError, false},
    };
    for (const auto& row : errors) {
        log.states.clear();
        backend.slotEthConLost(row.first);
        EXPECT_EQ(log.states, row.second ? std::vector<int>{6} : std::vector<int>{}) << row.first;
    }

    CComAsipSerialBackend serial;
    StateLog serialLog(serial);
    // Four calls but three announcements: 1 becomes 4, 2 stays 2, 3 becomes 7, and 0 is dropped.
    for (int s : {1, 2, 3, 0})  // 0: a state without a name (the type holds 0 to 3)
        serial.slotConnStateChanged(static_cast<CComSerialLinkLayer::E_SerialConnectionState>(s));
    EXPECT_EQ(serialLog.states, (std::vector<int>{4, 2, 7}));
}

TEST(AsipBackendChecks, StateSignalsArriveOnceAfterARepeatedConfiguration)
{
    CComAsipEthernetBackend tcp;
    StateLog tcpLog(tcp);
    // Each pass sets another port, 1 to 3. If every configuration added its own signal connection,
    // one socket state would be logged three times and the list would read 2, 2, 2, 6, 6, 6.
    for (int i = 0; i < 3; ++i)
        tcp.setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", 1 + i));
    // The signals are emitted on the master directly, so the relay is tested without a socket or
    // any timing.
    emit tcp.master()->signalConnStateChanged(QAbstractSocket::ConnectedState);
    emit tcp.master()->signalSocketError(QAbstractSocket::NetworkError);
    EXPECT_EQ(tcpLog.states, (std::vector<int>{2, 6}));

    CComAsipSerialBackend serial;
    StateLog serialLog(serial);
    for (int i = 0; i < 3; ++i)
        serial.setInterfaceConfiguration(CComInterfaceSerialConfiguration());
    // The timeout state of the link layer arrives as 7, the same mapping as in the direct slot
    // test.
    emit serial.master()->signalConnStateChanged(CComSerialLinkLayer::e_sc_timeout);
    EXPECT_EQ(serialLog.states, (std::vector<int>{7}));
}

TEST(AsipBackendChecks, TheEndOfAFileTransferIsRelayedByBothBackends)
{
    CComAsipEthernetBackend tcp;
    CComAsipSerialBackend serial;
    std::vector<int> ends;
    // Both backends write into one list, so the order of the emits below fixes the order of the
    // expected codes.
    for (CComAbstractBackend* b : std::vector<CComAbstractBackend*>{&tcp, &serial})
        QObject::connect(b, &CComAbstractBackend::signalFileTransferEnd,
                         [&ends](E_ComErrorCode code) { ends.push_back(code); });
    emit tcp.master()->signalFileTransferEnd(TOOL_ERROR_ETHERNET_NONE);
    // The cast supplies an error value next to the success value of the other link; both must pass
    // through unchanged, as 256 and 515.
    emit serial.master()->signalFileTransferEnd(static_cast<E_ComErrorCode>(515));
    EXPECT_EQ(ends, (std::vector<int>{256, 515}));
}

// Answer to a read of 105 with the given status byte.
QByteArray statusAnswer(quint8 statusByte)
{
    // Replaces the first byte of a fixed answer: 0x08 turns 00 01 69 ... into 08 01 69 ..., where
    // 0x69 is 105. The replacement is built with an explicit length of 1, so a status of 0 still
    // yields one byte and not an empty string.
    return QByteArray::fromHex("0001690001000402000000").replace(0, 1, QByteArray(1, char(statusByte)));
}

TEST(AsipBackendChecks, ControlIsRequestedOnlyWhenItChangesSomething)
{
    constexpr quint8 kControlBit = 0x08;
    // One row per combination of wish and present state. A control request is expected just when
    // take and held differ.
    struct Case {
        bool take;
        bool held;
        bool controlRequestSent;
    };
    for (const Case& c : {Case{true, true, false}, Case{true, false, true}, Case{false, false, false},
                          Case{false, true, true}}) {
        // The handler captures c by reference, which holds because the device is destroyed before
        // the loop moves to the next case.
        FakeAsipDevice device([&c](const QByteArray& payload, int) -> Reply {
            // A 5 in the second byte is the control request and gets its own answer; anything else
            // gets the status. The size is checked first, because a shorter payload has no second
            // byte.
            if (payload.size() > 1 && payload[1] == 5)
                return FakeAsipDevice::answer(QByteArray::fromHex("0005010000ff"));
            return FakeAsipDevice::answer(statusAnswer(c.held ? kControlBit : 0));
        });
        CComAsipEthernetBackend backend;
        StateLog log(backend);
        backend.setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", device.port()));
        ASSERT_TRUE(comIsSuccess(backend.connectDevice()));
        EXPECT_EQ(backend.getConnectionState(), CComAbstractBackend::e_Connected);
        EXPECT_TRUE(comIsSuccess(c.take ? backend.takeControl() : backend.releaseControl()));
        // Copied after the call has returned, so the list holds the whole exchange: a status read,
        // and after it the control request if one was needed.
        const QList<QByteArray> requests = device.requests();
        ASSERT_EQ(requests.size(), c.controlRequestSent ? 2 : 1) << c.take << c.held;
        // The status is read first in all four cases, since its control bit decides whether a
        // second request follows.
        EXPECT_EQ(requests.first(), QByteArray::fromHex("0001690001ff"));
        // The announcement may reach the log later than the call returns, so up to 500 ms are
        // allowed for it.
        pcWaitFor([&log] { return !log.states.empty() && log.states.back() == 2; }, 500);
        // Must stop the test here: back() on an empty vector is undefined.
        ASSERT_FALSE(log.states.empty());
        EXPECT_EQ(log.states.back(), 2);
    }
}

TEST(AsipBackendChecks, ARemoteCloseEndsInNotConnectedWithoutTheLostState)
{
    FakeAsipDevice device([](const QByteArray&, int) -> Reply {
        Reply r;
        // The device hangs up in place of an answer, so the link breaks in the middle of an
        // exchange.
        r.close = true;
        return r;
    });
    CComAsipEthernetBackend backend;
    StateLog log(backend);
    backend.setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", device.port()));
    ASSERT_TRUE(comIsSuccess(backend.connectDevice()));
    // Short limits keep the failing read from holding up the test. They are set on the connected
    // master, ahead of the read they apply to.
    backend.master()->setExchangeTimeouts(300, 300);
    CComGeneratorStatus status;
    EXPECT_FALSE(comIsSuccess(backend.readGeneratorStatus(&status)));
    // The state of the backend and the log are awaited separately, because the signal may follow
    // the change of state.
    pcWaitFor([&backend] { return backend.getConnectionState() == CComAbstractBackend::e_NotConnected; }, 2000);
    pcWaitFor([&log] { return !log.states.empty() && log.states.back() == 4; }, 200);
    EXPECT_EQ(backend.getConnectionState(), CComAbstractBackend::e_NotConnected);
    ASSERT_FALSE(log.states.empty());
    EXPECT_EQ(log.states.back(), 4);
    // State 6 must not appear at all, not just not last: a close by the far end isn't announced
    // like a network error, which matches the error table above.
    EXPECT_EQ(std::count(log.states.begin(), log.states.end(), 6), 0);
    // After the remote close the backend behaves like one that was never connected and refuses
    // with the same code.
    EXPECT_EQ(backend.takeControl(), TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED);
}

} // namespace
