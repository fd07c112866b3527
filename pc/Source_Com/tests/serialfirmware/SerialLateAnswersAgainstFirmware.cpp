// An answer that comes after its request timed out is never taken for the
// answer of the next request on the serial link: behind a pseudo-terminal
// proxy that holds one answer of the running ctrl_generator (its
// acknowledge and frame) until another request has gone out, every request
// returns its time-out or its own answer.
#include "Source_Com/CComAsipSerialMaster.h"
#include "Source_Com/CComParamDef.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/CComSystemData.h"
#include "Source_Com/CComVariant.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <QByteArray>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <functional>
#include <memory>
#include <string>
#include <thread>

namespace {

constexpr E_ComErrorCode kLateOk = TOOL_ERROR_COM_NONE;
constexpr int kRefusedWithoutControl = 8470;
constexpr char kAck = 0x06;
constexpr char kNak = 0x15;
constexpr char kStart = char(0xAA);

void makeRaw(int fd)
{
    termios settings{};
    if (::tcgetattr(fd, &settings) == 0) {
        ::cfmakeraw(&settings);
        ::cfsetspeed(&settings, B115200);
        ::tcsetattr(fd, TCSANOW, &settings);
    }
}

// The length of the unit at the front of the bytes (a request or answer
// frame: start, address, length, payload, CRC, end; an acknowledge; a NAK
// with its reason; any other single byte), 0 when it is not complete yet.
int unitLength(const QByteArray& bytes)
{
    if (bytes.isEmpty())
        return 0;
    if (bytes.at(0) == kStart) {
        if (bytes.size() < 3)
            return 0;
        const int size = quint8(bytes.at(2)) + 6;
        return bytes.size() >= size ? size : 0;
    }
    if (bytes.at(0) == kNak)
        return bytes.size() >= 2 ? 2 : 0;
    return 1;
}

// A pseudo-terminal whose slave the PC opens; the proxy forwards between its
// master and the device's serial far end. Once armed, it holds the device's
// next answer (acknowledge and frame) and drops the answers to the same
// request sent again, until the PC sends another request: that request goes
// to the device and the held answer to the PC first, a late answer.
class SerialDelayingProxy
{
public:
    explicit SerialDelayingProxy(const std::string& farEnd)
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        m_slaveName = ::ptsname(m_master);
        // kept open, so that the master side never reads a hang-up between
        // the PC's opens
        m_slave = ::open(m_slaveName.c_str(), O_RDWR | O_NOCTTY);
        makeRaw(m_slave);
        m_device = ::open(farEnd.c_str(), O_RDWR | O_NOCTTY);
        if (m_device < 0)
            return;
        makeRaw(m_device);
        m_thread = std::thread([this] { relay(); });
    }
    ~SerialDelayingProxy()
    {
        m_stop = true;
        if (m_thread.joinable())
            m_thread.join();
        for (int fd : {m_device, m_slave, m_master})
            if (fd >= 0)
                ::close(fd);
    }
    bool ready() const { return m_thread.joinable(); }
    QString portName() const { return QString::fromStdString(m_slaveName); }
    void holdNextAnswer() { m_arm = true; }

private:
    enum class Hold { None, Capturing, Holding };

    void relay()
    {
        QByteArray fromPc, fromDevice, held, heldRequest, lastRequest;
        Hold hold = Hold::None;
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_device, POLLIN, 0}};
        char buffer[4096];
        while (!m_stop) {
            if (::poll(fds, 2, 20) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const ssize_t n = ::read(m_master, buffer, sizeof buffer);
                if (n > 0) {
                    if (::write(m_device, buffer, size_t(n)) != n)
                        return;
                    fromPc.append(buffer, int(n));
                }
                for (int size; (size = unitLength(fromPc)) > 0;) {
                    const QByteArray unit = fromPc.left(size);
                    fromPc.remove(0, size);
                    if (unit.at(0) != kStart)
                        continue;
                    lastRequest = unit;
                    if (hold == Hold::Holding && unit != heldRequest) {
                        // another request is on its way: now the late answer
                        if (::write(m_master, held.constData(), size_t(held.size())) != held.size())
                            return;
                        held.clear();
                        hold = Hold::None;
                    }
                }
            }
            if (fds[1].revents & POLLIN) {
                const ssize_t n = ::read(m_device, buffer, sizeof buffer);
                if (n > 0)
                    fromDevice.append(buffer, int(n));
                for (int size; (size = unitLength(fromDevice)) > 0;) {
                    const QByteArray unit = fromDevice.left(size);
                    fromDevice.remove(0, size);
                    if (hold == Hold::None && unit.at(0) == kAck && m_arm.exchange(false)) {
                        hold = Hold::Capturing;
                        heldRequest = lastRequest;
                    }
                    if (hold == Hold::Capturing) {
                        held.append(unit);
                        if (unit.at(0) == kStart)
                            hold = Hold::Holding;
                        continue;
                    }
                    if (hold == Hold::Holding)
                        continue;  // the answer to the same request sent again
                    if (::write(m_master, unit.constData(), size_t(unit.size())) != unit.size())
                        return;
                }
            }
        }
    }

    int m_master = -1;
    int m_slave = -1;
    int m_device = -1;
    std::string m_slaveName;
    std::atomic<bool> m_stop{false};
    std::atomic<bool> m_arm{false};
    std::thread m_thread;
};

// The device's own answers, read once without delays.
struct Reference {
    qint32 deviceType = 0;  // 105.1
    qint32 limitValue = 0;  // 573.1, a value of 1000 or more
    CComSystemData systemData;
};

// One request: its result, checked against the reference.
using Operation = std::function<::testing::AssertionResult(CComAsipSerialMaster&, const Reference&)>;

::testing::AssertionResult readsItsParameter(CComAsipSerialMaster& master, int index, qint32 expected)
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

const Operation kReadDeviceType = [](CComAsipSerialMaster& m, const Reference& r) {
    return readsItsParameter(m, 105, r.deviceType);
};
const Operation kReadLimitValue = [](CComAsipSerialMaster& m, const Reference& r) {
    return readsItsParameter(m, 573, r.limitValue);
};
const Operation kReadList = [](CComAsipSerialMaster& m, const Reference& r) -> ::testing::AssertionResult {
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
const Operation kReadSystemData = [](CComAsipSerialMaster& m, const Reference& r) -> ::testing::AssertionResult {
    CComSystemData data;
    const E_ComErrorCode result = m.readSystemData(&data);
    if (result != kLateOk)
        return ::testing::AssertionFailure() << "system data: " << result;
    if (data.deviceType != r.systemData.deviceType || data.softwareVersion != r.systemData.softwareVersion)
        return ::testing::AssertionFailure() << "system data of another record";
    return ::testing::AssertionSuccess();
};
// A write the device refuses: nobody holds control.
const Operation kRefusedWrite = [](CComAsipSerialMaster& m, const Reference&) -> ::testing::AssertionResult {
    const E_ComErrorCode result = m.writeParameter(CComParamVal(77, 1, CComVariant(qint32(170), CComVariant::sint32), 0));
    if (result != kRefusedWithoutControl)
        return ::testing::AssertionFailure() << "the write returned " << result << ", not the refusal";
    return ::testing::AssertionSuccess();
};

struct LateAnswerCase {
    const char* name;
    Operation delayed;  // its answer comes late: the time-out or its own answer
    Operation next;     // must get its own answer
};

CComInterfaceSerialConfiguration portAt(const QString& name)
{
    CComInterfaceSerialConfiguration config;
    config.setPortName(name);
    config.setBaudRate(115200);
    return config;
}

TEST(SerialLateAnswersAgainstFirmware, ARequestNeverTakesTheLateAnswerOfAnother)
{
    auto generator = CtrlGeneratorProcess::startOnTemporaryBoard();
    ASSERT_TRUE(generator && generator->started());
    ASSERT_TRUE(generator->waitForOutput("opened ServiceIFC as RS232")) << generator->text();
    const std::string farEnd = generator->serialFarEnd(0);

    Reference reference;
    {
        CComAsipSerialMaster direct;
        direct.setInterfaceConfiguration(portAt(QString::fromStdString(farEnd)));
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
        // system data stops at its first read that found no answer (105):
        // the next request is another one, which the proxy answers late first
        {"late system data, then a read", kReadSystemData, kReadLimitValue},
    };
    for (const LateAnswerCase& c : cases) {
        SCOPED_TRACE(c.name);
        SerialDelayingProxy proxy(farEnd);
        ASSERT_TRUE(proxy.ready());
        CComAsipSerialMaster master;
        master.setInterfaceConfiguration(portAt(proxy.portName()));
        ASSERT_EQ(master.connectToDevice(), kLateOk);
        proxy.holdNextAnswer();
        const ::testing::AssertionResult first = c.delayed(master, reference);
        if (!first) {
            const std::string why = first.message();
            EXPECT_NE(why.find(std::to_string(int(TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT))), std::string::npos)
                << "the delayed request ends with its time-out or its own answer: " << why;
        }
        EXPECT_TRUE(c.next(master, reference));
        EXPECT_TRUE(c.next(master, reference)) << "and the link stays in step";
        master.disconnectFromDevice();
    }
}

}  // namespace
