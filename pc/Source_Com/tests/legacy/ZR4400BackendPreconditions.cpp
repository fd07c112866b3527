// What the ZR4400 backend answers by itself: configuration and connection
// checks, the operations the protocol lacks, and the relayed link states.
#include "Source_Com/CComMessage.h"

#include "ZR4400Fixture.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>

namespace {

// Both codes are refusals made by the backend. An operation the protocol lacks can still answer
// kDisconnected while the line is down, as setUserRole does, which shows that its connection check
// comes before the availability check.
constexpr E_ComErrorCode kNotAvailable = TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE;
constexpr E_ComErrorCode kDisconnected = TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED;

// The same call runs twice on one backend, first connected and then disconnected, so a row fixes
// both answers and with them the order of the checks. A call builds its own output arguments and
// keeps nothing between the two runs.
struct Row {
    const char* name;
    std::function<E_ComErrorCode(CComZR4400SerialBackend&)> call;
    E_ComErrorCode connected;
    E_ComErrorCode notConnected;
};

// getUserRole answers "not available" in both states, so its caller learns nothing about the
// connection, while resetParameters reports the missing connection first. The last three rows
// succeed when connected, which proves that their refusal comes from the connection check alone.
const Row kRows[] = {
    {"getUserRole", [](CComZR4400SerialBackend& b) { int r = 0; return b.getUserRole(&r); }, kNotAvailable,
     kNotAvailable},
    {"setUserRole", [](CComZR4400SerialBackend& b) { return b.setUserRole(3); }, kNotAvailable, kDisconnected},
    {"readLowerLimits",
     [](CComZR4400SerialBackend& b) {
         CComParamValList v;
         return b.readLowerLimits(CComParamDefList(), &v);
     },
     kNotAvailable, kNotAvailable},
    {"writeCommandValue", [](CComZR4400SerialBackend& b) { return b.writeCommandValue(1); }, kNotAvailable,
     kNotAvailable},
    {"saveParameters", [](CComZR4400SerialBackend& b) { return b.saveParameters(); }, kNotAvailable, kNotAvailable},
    {"getActiveInterface", [](CComZR4400SerialBackend& b) { quint8 i = 0; return b.getActiveInterface(&i); },
     kNotAvailable, kDisconnected},
    {"resetParameters", [](CComZR4400SerialBackend& b) { return b.resetParameters(); }, kNotAvailable,
     kDisconnected},
    {"readMessageHistory",
     [](CComZR4400SerialBackend& b) {
         CComMessageList m;
         return b.readMessageHistory(1, &m);
     },
     kNotAvailable, kDisconnected},
    {"readPendingMessages",
     [](CComZR4400SerialBackend& b) {
         CComMessageList m;
         return b.readPendingMessages(2, &m);
     },
     TOOL_ERROR_COM_NONE, kDisconnected},
    {"setVuvud", [](CComZR4400SerialBackend& b) { return b.setVuvud(true); }, TOOL_ERROR_COM_NONE, kDisconnected},
    {"resetErrors", [](CComZR4400SerialBackend& b) { return b.resetErrors(); }, TOOL_ERROR_COM_NONE, kDisconnected},
};

// A new line is opened for every row, so a disconnect or a changed control bit from one row cannot
// reach the next. EXPECT lets the remaining rows run after a mismatch, and row.name tells which
// one failed.
TEST(ZR4400Backend, AnswersConnectedAndNotConnected)
{
    for (const Row& row : kRows) {
        ZR4400Line line;
        ASSERT_TRUE(line.open());
        EXPECT_EQ(row.call(line.backend), row.connected) << row.name;
        ASSERT_EQ(line.backend.disconnectDevice(), TOOL_ERROR_COM_NONE);
        // Drops the frames of the connected call. Without this, the emptiness check below would
        // count them and fail for rows such as setVuvud that do send.
        line.generator.clear();
        EXPECT_EQ(row.call(line.backend), row.notConnected) << row.name;
        EXPECT_TRUE(line.generator.requests().empty()) << row.name;
    }
}

// The missing configuration is reported before the missing connection: the same setUserRole
// answers kDisconnected once a configuration exists. A refused connect must leave the state at
// e_NotConnected, not e_Disconnected, which is the state after a real disconnect.
TEST(ZR4400Backend, WithoutConfigurationTheRoleIsKeptAndConnectRefused)
{
    CComZR4400SerialBackend backend;
    EXPECT_EQ(backend.setUserRole(4), TOOL_ERROR_COM_NO_INTERFACE_CONFIG);
    EXPECT_EQ(backend.connectDevice(), TOOL_ERROR_COM_NO_INTERFACE_CONFIG);
    EXPECT_EQ(backend.getConnectionState(), CComAbstractBackend::e_NotConnected);
}

TEST(ZR4400Backend, SecondConfigurationRelaysEachStateOnce)
{
    LegacyGenerator generator(0, std::string(), "zr4400");
    ASSERT_TRUE(generator.started());
    CComZR4400SerialBackend backend;
    const CComInterfaceSerialConfiguration c = legacyConfiguration(generator.link(), 0, kZR4400Protocol);
    ASSERT_EQ(backend.setInterfaceConfiguration(c), TOOL_ERROR_COM_NONE);
    // The repeat is the point of the test. If a second configuration added another signal relay
    // beside the first, one connect and one disconnect would record four states instead of two.
    ASSERT_EQ(backend.setInterfaceConfiguration(c), TOOL_ERROR_COM_NONE);
    std::vector<int> states;
    QObject::connect(&backend, &CComAbstractBackend::signalConnStateChanged,
                     [&states](CComAbstractBackend::E_ComConnectionState s) { states.push_back(s); });
    ASSERT_EQ(backend.connectDevice(), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(backend.getConnectionState(), CComAbstractBackend::e_Connected);
    ASSERT_EQ(backend.disconnectDevice(), TOOL_ERROR_COM_NONE);
    // The whole list is compared, so a duplicate, a missing state or a wrong order fails.
    EXPECT_EQ(states, (std::vector<int>{CComAbstractBackend::e_Connected, CComAbstractBackend::e_Disconnected}));
}

// Not connected, a list write still goes to the master and fails on the line.
TEST(ZR4400Backend, ListWriteWhileNotConnectedFailsInTheTransport)
{
    // The backend gets no configuration, so there is no line that could carry the write.
    CComZR4400SerialBackend backend;
    CComParamValList values, results;
    values.append(CComParamVal(12, 1, CComVariant(quint32(1), CComVariant::uint16), 0));
    const E_ComErrorCode c = backend.writeParameterValues(values, &results);
    EXPECT_NE(c, TOOL_ERROR_COM_NONE);
    // The exact code is left open. What counts is that the list write, unlike the operations in
    // the table, is not stopped by the connection check, and that a failure adds no result.
    EXPECT_NE(c, kDisconnected);
    EXPECT_TRUE(results.isEmpty());
}

} // namespace
