// An answer that comes after its request timed out is never taken for the
// answer of the next request: behind a proxy that holds one answer of the
// running ctrl_generator until the next request has gone out, every request
// returns its time-out or its own answer.
#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComParamDef.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/CComSystemData.h"
#include "Source_Com/CComVariant.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <arpa/inet.h>
#include <netinet/in.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>

namespace {

constexpr E_ComErrorCode kLateOk = static_cast<E_ComErrorCode>(0);
constexpr int kLateRefusedWithoutControl = 8470;
constexpr int kExchangeMs = 300;

// Forwards one client to the device; once armed, holds the device's next
// answer frame until the client's next request has been passed on, then
// hands the held frame to the client first: a late answer.
class DelayingProxy
{
public:
    explicit DelayingProxy(std::uint16_t devicePort)
    {
        m_listen = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        ::bind(m_listen, reinterpret_cast<sockaddr*>(&address), sizeof address);
        ::listen(m_listen, 1);
        socklen_t length = sizeof address;
        ::getsockname(m_listen, reinterpret_cast<sockaddr*>(&address), &length);
        m_port = ntohs(address.sin_port);
        m_thread = std::thread([this, devicePort] { run(devicePort); });
    }
    ~DelayingProxy()
    {
        m_stop = true;
        m_thread.join();
        ::close(m_listen);
    }
    std::uint16_t port() const { return m_port; }
    void holdNextAnswer() { m_arm = true; }

private:
    void run(std::uint16_t devicePort)
    {
        pollfd listening{m_listen, POLLIN, 0};
        while (!m_stop && ::poll(&listening, 1, 20) <= 0) {
        }
        if (m_stop)
            return;
        const int pc = ::accept(m_listen, nullptr, nullptr);
        const int device = ::socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(devicePort);
        if (::connect(device, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0)
            relay(pc, device);
        ::close(device);
        ::close(pc);
    }
    void relay(int pc, int device)
    {
        QByteArray fromDevice;  // bytes of an answer frame not complete yet
        QByteArray held;
        bool holding = false;
        pollfd fds[2] = {{pc, POLLIN, 0}, {device, POLLIN, 0}};
        while (!m_stop) {
            if (::poll(fds, 2, 20) <= 0)
                continue;
            char buffer[4096];
            if (fds[0].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::read(pc, buffer, sizeof buffer);
                if (n <= 0 || ::write(device, buffer, size_t(n)) != n)
                    return;
                if (!held.isEmpty()) {
                    // the next request is on its way: now the late answer
                    if (::write(pc, held.constData(), size_t(held.size())) != held.size())
                        return;
                    held.clear();
                }
            }
            if (fds[1].revents & (POLLIN | POLLHUP | POLLERR)) {
                const ssize_t n = ::read(device, buffer, sizeof buffer);
                if (n <= 0)
                    return;
                fromDevice.append(buffer, int(n));
                while (!fromDevice.isEmpty() && fromDevice.size() >= 1 + quint8(fromDevice.at(0))) {
                    const int size = 1 + quint8(fromDevice.at(0));
                    const QByteArray frame = fromDevice.left(size);
                    fromDevice.remove(0, size);
                    if (!holding && m_arm.exchange(false))
                        holding = true;
                    if (holding && held.isEmpty()) {
                        held = frame;
                        holding = false;
                        continue;
                    }
                    if (::write(pc, frame.constData(), size_t(frame.size())) != frame.size())
                        return;
                }
            }
        }
    }

    int m_listen = -1;
    std::uint16_t m_port = 0;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_arm{false};
    std::thread m_thread;
};

// The device's own answers, read once without delays.
struct Reference {
    qint32 deviceType = 0;       // 105.1
    qint32 limitValue = 0;       // 573.1, a value of 1000 or more
    CComSystemData systemData;
};

// One request: its result, checked against the reference.
using Operation = std::function<::testing::AssertionResult(CComAsipEthernetMaster&, const Reference&)>;

::testing::AssertionResult readsItsParameter(CComAsipEthernetMaster& master, int index, qint32 expected)
{
    CComParamVal value;
    const E_ComErrorCode result = master.readParameter(CComParamDef(index, 1, CComVariant::sint32), &value);
    if (result != kLateOk)
        return ::testing::AssertionFailure() << "read " << index << ": " << result;
    if (value.getId() != index || value.getValue().toSint32() != expected)
        return ::testing::AssertionFailure() << "read " << index << " gave " << value.getId() << " = "
                                             << value.getValue().toSint32() << ", not " << expected;
    return ::testing::AssertionSuccess();
}

const Operation kReadDeviceType = [](CComAsipEthernetMaster& m, const Reference& r) {
    return readsItsParameter(m, 105, r.deviceType);
};
const Operation kReadLimitValue = [](CComAsipEthernetMaster& m, const Reference& r) {
    return readsItsParameter(m, 573, r.limitValue);
};
const Operation kReadList = [](CComAsipEthernetMaster& m, const Reference& r) -> ::testing::AssertionResult {
    CComParamDefList list;
    list.append(CComParamDef(105, 1, CComVariant::sint32));
    list.append(CComParamDef(573, 1, CComVariant::sint32));
    CComParamValList values;
    const E_ComErrorCode result = m.readParameterList(list, &values, 1);
    if (result != kLateOk || values.size() != 2)
        return ::testing::AssertionFailure() << "list read: " << result << ", " << values.size() << " values";
    if (values.at(0).getValue().toSint32() != r.deviceType || values.at(1).getValue().toSint32() != r.limitValue)
        return ::testing::AssertionFailure() << "list read gave other values";
    return ::testing::AssertionSuccess();
};
const Operation kReadSystemData = [](CComAsipEthernetMaster& m, const Reference& r) -> ::testing::AssertionResult {
    CComSystemData data;
    const E_ComErrorCode result = m.readSystemData(&data);
    if (result != kLateOk)
        return ::testing::AssertionFailure() << "system data: " << result;
    if (data.deviceType != r.systemData.deviceType || data.softwareVersion != r.systemData.softwareVersion)
        return ::testing::AssertionFailure() << "system data of another record";
    return ::testing::AssertionSuccess();
};
// A write the device refuses: nobody holds control.
const Operation kRefusedWrite = [](CComAsipEthernetMaster& m, const Reference&) -> ::testing::AssertionResult {
    const E_ComErrorCode result = m.writeParameter(CComParamVal(77, 1, CComVariant(qint32(170), CComVariant::sint32), 0));
    if (result != kLateRefusedWithoutControl)
        return ::testing::AssertionFailure() << "the write returned " << result << ", not the refusal";
    return ::testing::AssertionSuccess();
};

struct LateAnswerCase {
    const char* name;
    Operation delayed;  // its answer comes late: the time-out or its own answer
    Operation next;     // must get its own answer
};

TEST(LateAnswersAgainstFirmware, ARequestNeverTakesTheLateAnswerOfAnother)
{
    auto generator = CtrlGeneratorProcess::startOnTemporaryBoard();
    ASSERT_TRUE(generator && generator->started());
    const std::uint16_t port = generator->servicePort();
    ASSERT_NE(port, 0) << generator->text();

    Reference reference;
    {
        CComAsipEthernetMaster direct;
        direct.setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", port));
        ASSERT_EQ(direct.connectToDevice(), kLateOk);
        CComParamVal value;
        ASSERT_EQ(direct.readParameter(CComParamDef(105, 1, CComVariant::sint32), &value), kLateOk);
        reference.deviceType = value.getValue().toSint32();
        ASSERT_EQ(direct.readParameter(CComParamDef(573, 1, CComVariant::sint32), &value), kLateOk);
        reference.limitValue = value.getValue().toSint32();
        ASSERT_EQ(direct.readSystemData(&reference.systemData), kLateOk);
        ASSERT_NE(reference.deviceType, reference.limitValue) << "the reads must be told apart";
        direct.disconnectFromDevice();
    }

    const LateAnswerCase cases[] = {
        {"late read, then a refused write", kReadDeviceType, kRefusedWrite},
        {"late refused write, then a read", kRefusedWrite, kReadLimitValue},
        {"late read, then a read of another parameter", kReadLimitValue, kReadDeviceType},
        {"late list read, then system data", kReadList, kReadSystemData},
        {"late system data, then a read", kReadSystemData, kReadDeviceType},
    };
    for (const LateAnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        DelayingProxy proxy(port);
        CComAsipEthernetMaster master;
        master.setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", proxy.port()));
        master.setExchangeTimeouts(kExchangeMs, 3000);
        ASSERT_EQ(master.connectToDevice(), kLateOk);
        proxy.holdNextAnswer();
        const ::testing::AssertionResult first = c.delayed(master, reference);
        if (!first) {
            const std::string why = first.message();
            EXPECT_NE(why.find(std::to_string(int(TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT))), std::string::npos)
                << "the delayed request ends with its time-out or its own answer: " << why;
        }
        EXPECT_TRUE(c.next(master, reference));
        EXPECT_TRUE(c.next(master, reference)) << "and the link stays in step";
        master.disconnectFromDevice();
    }
}

}  // namespace
