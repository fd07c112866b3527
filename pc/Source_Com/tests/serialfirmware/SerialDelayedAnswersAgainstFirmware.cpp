// Requests that must not be carried out twice on the serial link: behind a
// pseudo-terminal proxy that delays or drops the running ctrl_generator's
// answer to one request (or answers it with a NAK itself), the log-on's
// access-code write and the take-control request reach the device exactly
// once. An answer late by less than the exchange's 2000 ms is taken; a
// later or lost one fails the call cleanly, and the link stays in step. A
// NAK still sends the request again.
#include "Source_Com/CComAsipSerialMaster.h"
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComParamDef.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/CComVariant.h"
#include "Source_Com/ComParameterIndices.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>

#include <fcntl.h>
#include <poll.h>
#include <stdlib.h>
#include <termios.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>

namespace serialdelayed {

constexpr E_ComErrorCode kOk = TOOL_ERROR_COM_NONE;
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

// The length of the unit at the front of the bytes (a frame, an
// acknowledge, a NAK with its reason, any other single byte); 0 while it
// is not complete.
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

// The unit of a request frame (length byte, 0x00, service, items) as the
// master built it: the frame without start, address, CRC and end.
QByteArray requestUnit(const QByteArray& frame) { return frame.mid(2, frame.size() - 5); }

bool writesParameter(const QByteArray& unit, int index)
{
    return unit.size() > 4 && quint8(unit.at(2)) == 2 && (quint8(unit.at(3)) | (quint8(unit.at(4)) << 8)) == index;
}

bool isControlRequest(const QByteArray& unit) { return unit.size() > 3 && quint8(unit.at(2)) == 5 && unit.at(3) == 1; }

// What the proxy does to the answer of the first request that the armed
// predicate picks.
struct Fault {
    const char* name;
    int delayMs;  // the device's acknowledge and frame are held this long
    bool drop;    // ... or never handed on
    bool nak;     // the proxy answers the request with a NAK itself, once
};

// A pseudo-terminal whose slave the PC opens; the proxy forwards between its
// master and the device's serial far end and counts the requests the armed
// predicate picks: those the PC sent and those the device received.
class SerialFaultProxy
{
public:
    using Picker = std::function<bool(const QByteArray& unit)>;

    explicit SerialFaultProxy(const std::string& farEnd)
    {
        m_master = ::posix_openpt(O_RDWR | O_NOCTTY);
        if (m_master < 0 || ::grantpt(m_master) != 0 || ::unlockpt(m_master) != 0)
            return;
        m_slaveName = ::ptsname(m_master);
        m_slave = ::open(m_slaveName.c_str(), O_RDWR | O_NOCTTY);
        makeRaw(m_slave);
        m_device = ::open(farEnd.c_str(), O_RDWR | O_NOCTTY);
        if (m_device < 0)
            return;
        makeRaw(m_device);
        m_thread = std::thread([this] { relay(); });
    }
    ~SerialFaultProxy()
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
    void arm(Picker picker, const Fault& fault)
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_picker = std::move(picker);
        m_fault = fault;
        m_faultDone = false;
        m_sent = 0;
        m_delivered = 0;
    }
    int sent() const { return m_sent; }
    int delivered() const { return m_delivered; }

private:
    using Clock = std::chrono::steady_clock;

    bool writeAll(int fd, const QByteArray& bytes) { return ::write(fd, bytes.constData(), size_t(bytes.size())) == bytes.size(); }

    void relay()
    {
        QByteArray fromPc, fromDevice, held;
        bool capturing = false;  // the picked request's answer is on its way
        bool holding = false;
        Clock::time_point releaseAt;
        pollfd fds[2] = {{m_master, POLLIN, 0}, {m_device, POLLIN, 0}};
        char buffer[4096];
        while (!m_stop) {
            if (holding && !held.isEmpty() && Clock::now() >= releaseAt) {
                if (!writeAll(m_master, held))
                    return;
                held.clear();
                holding = false;
            }
            if (::poll(fds, 2, 5) <= 0)
                continue;
            if (fds[0].revents & POLLIN) {
                const ssize_t n = ::read(m_master, buffer, sizeof buffer);
                if (n > 0)
                    fromPc.append(buffer, int(n));
                for (int size; (size = unitLength(fromPc)) > 0;) {
                    const QByteArray unit = fromPc.left(size);
                    fromPc.remove(0, size);
                    std::lock_guard<std::mutex> lock(m_mutex);
                    const bool picked = unit.at(0) == kStart && m_picker && m_picker(requestUnit(unit));
                    if (picked)
                        ++m_sent;
                    if (picked && !m_faultDone && m_fault.nak) {
                        m_faultDone = true;
                        if (!writeAll(m_master, QByteArray("\x15\x04", 2)))
                            return;
                        continue;  // the device never sees it
                    }
                    if (picked)
                        ++m_delivered;
                    if (picked && !m_faultDone) {
                        m_faultDone = true;
                        capturing = true;
                    }
                    if (!writeAll(m_device, unit))
                        return;
                }
            }
            if (fds[1].revents & POLLIN) {
                const ssize_t n = ::read(m_device, buffer, sizeof buffer);
                if (n > 0)
                    fromDevice.append(buffer, int(n));
                for (int size; (size = unitLength(fromDevice)) > 0;) {
                    const QByteArray unit = fromDevice.left(size);
                    fromDevice.remove(0, size);
                    if (capturing) {
                        if (unit.at(0) == kAck && held.isEmpty())
                            releaseAt = Clock::now() + std::chrono::milliseconds(m_fault.delayMs);
                        held.append(unit);
                        if (unit.at(0) == kStart) {
                            capturing = false;
                            holding = !m_fault.drop;
                            if (m_fault.drop)
                                held.clear();
                        }
                        continue;
                    }
                    if (!writeAll(m_master, unit))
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
    std::mutex m_mutex;
    Picker m_picker;
    Fault m_fault{"", 0, false, false};
    bool m_faultDone = true;
    std::atomic<int> m_sent{0};
    std::atomic<int> m_delivered{0};
    std::thread m_thread;
};

const Fault kFaults[] = {
    {"late by 1.3 s", 1300, false, false},
    {"late by 3.5 s", 3500, false, false},
    {"dropped", 0, true, false},
    {"refused with a NAK", 0, false, true},
};

bool answerCameInTime(const Fault& fault) { return !fault.drop && fault.delayMs < 2000; }

class SerialDelayedAnswersAgainstFirmware : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // A board with the shipped access-code settings: the log-on to the
        // service role answers the device's one-time challenge.
        ASSERT_TRUE(board.isValid());
        root = board.filePath("board");
        const QString settings = root + "/opt/ZQ/prog/config/AccessCode.conf";
        ASSERT_TRUE(QDir().mkpath(QFileInfo(settings).path()));
        ASSERT_TRUE(QFile::copy(QStringLiteral(KM_ACCESS_CODE_SETTINGS), settings));
        QFile::setPermissions(settings, QFileDevice::ReadOwner | QFileDevice::WriteOwner);
        CComAsipMaster::setAccessCodeSettingsFile(settings);
        generator = std::make_unique<CtrlGeneratorProcess>(
            std::vector<std::string>{"--root", root.toStdString(), "--service-port", "0", "--customer-port", "0"},
            std::vector<std::string>{});
        ASSERT_TRUE(generator->started());
        ASSERT_TRUE(generator->waitForOutput("opened ServiceIFC as RS232")) << generator->text();
        farEnd = root.toStdString() + "/dev/ttyPSC0.far";
    }
    void TearDown() override
    {
        generator.reset();
        CComAsipMaster::setAccessCodeSettingsFile(QString());
    }

    std::unique_ptr<CComAsipSerialMaster> connectThrough(const SerialFaultProxy& proxy)
    {
        auto master = std::make_unique<CComAsipSerialMaster>();
        CComInterfaceSerialConfiguration config;
        config.setPortName(proxy.portName());
        config.setBaudRate(115200);
        master->setInterfaceConfiguration(config);
        EXPECT_EQ(master->connectToDevice(), kOk);
        return master;
    }

    QTemporaryDir board;
    QString root;
    std::string farEnd;
    std::unique_ptr<CtrlGeneratorProcess> generator;
};

TEST_F(SerialDelayedAnswersAgainstFirmware, TheLogOnGoesOutOnce)
{
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        SerialFaultProxy proxy(farEnd);
        ASSERT_TRUE(proxy.ready());
        auto master = connectThrough(proxy);
        proxy.arm([](const QByteArray& unit) { return writesParameter(unit, kParamLogOnAccessCode); }, fault);
        QElapsedTimer took;
        took.start();
        const E_ComErrorCode result = master->setUserRole(1);
        const qint64 ms = took.elapsed();
        if (fault.nak || answerCameInTime(fault)) {
            EXPECT_EQ(result, kOk);
            EXPECT_EQ(master->getCurrentUserRole(), 1u);
        } else {
            EXPECT_EQ(result, TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT) << "a clean failure after the exchange's limit";
            EXPECT_LT(ms, 4000) << "no second attempt after the limit";
        }
        EXPECT_EQ(proxy.delivered(), 1) << "the device got the one-time code once";
        EXPECT_EQ(proxy.sent(), fault.nak ? 2 : 1) << "only a NAK sends it again";
        // The device took the code once: its role for this link is the
        // service role, and the link is in step.
        qint32 role = -1;
        EXPECT_EQ(master->getUserRole(&role), kOk);
        EXPECT_EQ(role, 1);
        ASSERT_EQ(master->setUserRole(0), kOk);
        master->disconnectFromDevice();
    }
}

TEST_F(SerialDelayedAnswersAgainstFirmware, TakingControlRunsOnce)
{
    for (const Fault& fault : kFaults) {
        SCOPED_TRACE(fault.name);
        SerialFaultProxy proxy(farEnd);
        ASSERT_TRUE(proxy.ready());
        auto master = connectThrough(proxy);
        proxy.arm(isControlRequest, fault);
        const E_ComErrorCode result = master->takeControl();
        if (fault.nak || answerCameInTime(fault))
            EXPECT_EQ(result, kOk) << "a second take-control would be refused";
        else
            EXPECT_EQ(result, TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT);
        EXPECT_EQ(proxy.delivered(), 1) << "the device carried the command out once";
        EXPECT_EQ(proxy.sent(), fault.nak ? 2 : 1);
        // The device holds the control for this link either way.
        CComGeneratorStatus status;
        EXPECT_EQ(master->readGeneratorStatus(&status), kOk);
        EXPECT_TRUE(status.isControlActive());
        EXPECT_EQ(master->releaseControl(), kOk);
        master->disconnectFromDevice();
    }
}

// A read keeps its repeats: a read whose answer is lost is sent again and
// gets its own answer within the exchange.
TEST_F(SerialDelayedAnswersAgainstFirmware, AReadWithALostAnswerIsSentAgain)
{
    SerialFaultProxy proxy(farEnd);
    ASSERT_TRUE(proxy.ready());
    auto master = connectThrough(proxy);
    proxy.arm(
        [](const QByteArray& unit) {
            return unit.size() > 4 && quint8(unit.at(2)) == 1 && quint8(unit.at(3)) == (kParamDeviceType & 0xFF);
        },
        Fault{"dropped", 0, true, false});
    CComParamVal value;
    EXPECT_EQ(master->readParameter(CComParamDef(kParamDeviceType, 1, CComVariant::sint32), &value), kOk);
    EXPECT_EQ(value.getId(), kParamDeviceType);
    EXPECT_EQ(proxy.sent(), 2);
    master->disconnectFromDevice();
}

}  // namespace serialdelayed
