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
#include "firmware/AsipLinkFixture.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/LinkProxies.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <QByteArray>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QFileInfo>
#include <QTemporaryDir>


#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <string>

namespace serialdelayed {

constexpr E_ComErrorCode kOk = TOOL_ERROR_COM_NONE;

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
    int delayMs;  // the device's acknowledge and frame reach the PC this long after the request reached the device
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
        : m_relay(
              farEnd,
              [this](const linkproxy::Ends& ends, bool fromPc, const char* data, int size) {
                  return fromPc ? fromThePc(ends, data, size) : fromTheDevice(ends, data, size);
              },
              [this](const linkproxy::Ends& ends) { return releaseWhenDue(ends); }, 5)
    {
    }
    bool ready() const { return m_relay.ready(); }
    QString portName() const { return m_relay.portName(); }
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

    bool releaseWhenDue(const linkproxy::Ends& ends)
    {
        if (m_holding && !m_held.isEmpty() && Clock::now() >= m_releaseAt) {
            if (!linkproxy::writeAll(ends.pc, m_held))
                return false;
            m_held.clear();
            m_holding = false;
        }
        return true;
    }
    bool fromThePc(const linkproxy::Ends& ends, const char* data, int size)
    {
        return linkproxy::takeUnits(m_fromPc, data, size, linkproxy::serialUnitLength, [&](const QByteArray& unit) {
            std::lock_guard<std::mutex> lock(m_mutex);
            const bool picked = unit.at(0) == linkproxy::kSerialStart && m_picker && m_picker(requestUnit(unit));
            if (picked)
                ++m_sent;
            if (picked && !m_faultDone && m_fault.nak) {
                m_faultDone = true;
                // the device never sees it
                return linkproxy::writeAll(ends.pc, QByteArray("\x15\x04", 2));
            }
            if (picked)
                ++m_delivered;
            if (picked && !m_faultDone) {
                m_faultDone = true;
                m_capturing = true;
                m_forwardedAt = Clock::now();
            }
            return linkproxy::writeAll(ends.device, unit);
        });
    }
    bool fromTheDevice(const linkproxy::Ends& ends, const char* data, int size)
    {
        return linkproxy::takeUnits(m_fromDevice, data, size, linkproxy::serialUnitLength, [&](const QByteArray& unit) {
            if (!m_capturing)
                return linkproxy::writeAll(ends.pc, unit);
            // the answer reaches the PC the delay after its request went
            // to the device, or at once when the device took longer: how
            // long the device itself takes does not add to the delay
            if (unit.at(0) == linkproxy::kSerialAck && m_held.isEmpty())
                m_releaseAt = m_forwardedAt + std::chrono::milliseconds(m_fault.delayMs);
            m_held.append(unit);
            if (unit.at(0) == linkproxy::kSerialStart) {
                m_capturing = false;
                m_holding = !m_fault.drop;
                if (m_fault.drop)
                    m_held.clear();
            }
            return true;
        });
    }

    std::mutex m_mutex;
    Picker m_picker;
    Fault m_fault{"", 0, false, false};
    bool m_faultDone = true;
    std::atomic<int> m_sent{0};
    std::atomic<int> m_delivered{0};
    // the relay's thread only
    QByteArray m_fromPc;
    QByteArray m_fromDevice;
    QByteArray m_held;
    bool m_capturing = false;  // the picked request's answer is on its way
    bool m_holding = false;
    Clock::time_point m_forwardedAt;  // the picked request went to the device
    Clock::time_point m_releaseAt;
    linkproxy::PtyLinkRelay m_relay;  // last: its thread ends first
};

const Fault kFaults[] = {
    {"late by 1.3 s", 1300, false, false},
    {"late by 3.5 s", 3500, false, false},
    {"dropped", 0, true, false},
    {"refused with a NAK", 0, false, true},
};

bool answerCameInTime(const Fault& fault) { return !fault.drop && fault.delayMs < 2000; }

// The board's access-code settings let the log-on to the service role
// answer the device's one-time challenge.
class SerialDelayedAnswersAgainstFirmware : public AsipLinkFixture
{
protected:
    void SetUp() override
    {
        ASSERT_NO_FATAL_FAILURE(startDevice(AsipLink::Serial));
        farEnd = root.toStdString() + "/dev/ttyPSC0.far";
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

    std::string farEnd;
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
