// An answer that comes after its request timed out is never taken for the
// answer of the next request, on either link: behind a proxy that holds one
// answer of the running ctrl_generator until the next request has gone out
// (TCP: a loopback proxy; serial: a pseudo-terminal proxy that holds the
// acknowledge and frame), every request returns its time-out or its own
// answer. One table of cases, run over both links.
#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComAsipSerialMaster.h"
#include "Source_Com/CComParamDef.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/CComSystemData.h"
#include "Source_Com/CComVariant.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/LinkProxies.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>

namespace {

constexpr E_ComErrorCode kLateOk = TOOL_ERROR_COM_NONE;
constexpr int kLateRefusedWithoutControl = 8470;
constexpr int kTcpExchangeMs = 300;

// The device's own answers, read once without delays.
struct Reference {
    qint32 deviceType = 0;  // 105.1
    qint32 limitValue = 0;  // 573.1, a value of 1000 or more
    CComSystemData systemData;
};

// One request: its result, checked against the reference.
using Operation = std::function<::testing::AssertionResult(CComAsipMaster&, const Reference&)>;

::testing::AssertionResult readsItsParameter(CComAsipMaster& master, int index, qint32 expected)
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

const Operation kReadDeviceType = [](CComAsipMaster& m, const Reference& r) {
    return readsItsParameter(m, 105, r.deviceType);
};
const Operation kReadLimitValue = [](CComAsipMaster& m, const Reference& r) {
    return readsItsParameter(m, 573, r.limitValue);
};
const Operation kReadList = [](CComAsipMaster& m, const Reference& r) -> ::testing::AssertionResult {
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
const Operation kReadSystemData = [](CComAsipMaster& m, const Reference& r) -> ::testing::AssertionResult {
    CComSystemData data;
    const E_ComErrorCode result = m.readSystemData(&data);
    if (result != kLateOk)
        return ::testing::AssertionFailure() << "system data: " << result;
    if (data.deviceType != r.systemData.deviceType || data.softwareVersion != r.systemData.softwareVersion)
        return ::testing::AssertionFailure() << "system data of another record";
    return ::testing::AssertionSuccess();
};
// A write the device refuses: nobody holds control.
const Operation kRefusedWrite = [](CComAsipMaster& m, const Reference&) -> ::testing::AssertionResult {
    const E_ComErrorCode result = m.writeParameter(CComParamVal(77, 1, CComVariant(qint32(170), CComVariant::sint32), 0));
    if (result != kLateRefusedWithoutControl)
        return ::testing::AssertionFailure() << "the write returned " << result << ", not the refusal";
    return ::testing::AssertionSuccess();
};

struct LateAnswerCase {
    const char* name;
    Operation delayed; // its answer comes late: the time-out or its own answer
    Operation next;    // must get its own answer
    // In place of next on the serial link, whose proxy drops the answers to
    // a request sent again and hands the held answer on only with another
    // request; empty: next.
    Operation nextOnSerial;
};

const LateAnswerCase kLateAnswerCases[] = {
    {"late read, then a refused write", kReadDeviceType, kRefusedWrite, {}},
    {"late refused write, then a read", kRefusedWrite, kReadLimitValue, {}},
    {"late read, then a read of another parameter", kReadLimitValue, kReadDeviceType, {}},
    {"late list read, then system data", kReadList, kReadSystemData, {}},
    // serial: system data stops at its first read that found no answer
    // (105); the next request is another one, which the proxy answers late
    // first
    {"late system data, then a read", kReadSystemData, kReadDeviceType, kReadLimitValue},
};

enum class Link { Tcp, Serial };

std::string linkName(const ::testing::TestParamInfo<Link>& info)
{
    return info.param == Link::Tcp ? "Tcp" : "Serial";
}

// The running firmware, a master of the link straight to it and one
// through the link's delaying proxy.
class LateAnswersAgainstFirmware : public ::testing::TestWithParam<Link>
{
protected:
    void SetUp() override
    {
        generator = CtrlGeneratorProcess::startOnTemporaryBoard();
        ASSERT_TRUE(generator && generator->started());
        if (GetParam() == Link::Tcp) {
            port = generator->servicePort();
            ASSERT_NE(port, 0) << generator->text();
        } else {
            ASSERT_TRUE(generator->waitForOutput("opened ServiceIFC as RS232")) << generator->text();
        }
    }
    std::unique_ptr<CComAsipMaster> direct() const
    {
        if (GetParam() == Link::Tcp) {
            auto master = std::make_unique<CComAsipEthernetMaster>();
            master->setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", port));
            return master;
        }
        return serialMaster(QString::fromStdString(generator->serialFarEnd(0)));
    }
    std::unique_ptr<LateAnswerProxy> proxy() const
    {
        if (GetParam() == Link::Tcp)
            return std::make_unique<TcpDelayingProxy>(port);
        return std::make_unique<SerialDelayingProxy>(generator->serialFarEnd(0));
    }
    std::unique_ptr<CComAsipMaster> through(const LateAnswerProxy& proxy) const
    {
        if (GetParam() == Link::Tcp) {
            auto master = std::make_unique<CComAsipEthernetMaster>();
            master->setInterfaceConfiguration(
                CComInterfaceEthernetConfiguration("127.0.0.1", static_cast<const TcpDelayingProxy&>(proxy).port()));
            master->setExchangeTimeouts(kTcpExchangeMs, 3000);
            return master;
        }
        return serialMaster(static_cast<const SerialDelayingProxy&>(proxy).portName());
    }
    E_ComErrorCode timeoutCode() const
    {
        return GetParam() == Link::Tcp ? TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT : TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT;
    }

    std::unique_ptr<CtrlGeneratorProcess> generator;
    std::uint16_t port = 0;

private:
    static std::unique_ptr<CComAsipMaster> serialMaster(const QString& portName)
    {
        auto master = std::make_unique<CComAsipSerialMaster>();
        CComInterfaceSerialConfiguration config;
        config.setPortName(portName);
        config.setBaudRate(115200);
        master->setInterfaceConfiguration(config);
        return master;
    }
};

TEST_P(LateAnswersAgainstFirmware, ARequestNeverTakesTheLateAnswerOfAnother)
{
    Reference reference;
    {
        std::unique_ptr<CComAsipMaster> straight = direct();
        ASSERT_EQ(straight->connectToDevice(), kLateOk);
        CComParamVal value;
        ASSERT_EQ(straight->readParameter(CComParamDef(105, 1, CComVariant::sint32), &value), kLateOk);
        reference.deviceType = value.getValue().toSint32();
        ASSERT_EQ(straight->readParameter(CComParamDef(573, 1, CComVariant::sint32), &value), kLateOk);
        reference.limitValue = value.getValue().toSint32();
        ASSERT_EQ(straight->readSystemData(&reference.systemData), kLateOk);
        ASSERT_NE(reference.deviceType, reference.limitValue) << "the reads must be told apart";
        straight->disconnectFromDevice();
    }

    for (const LateAnswerCase& c : kLateAnswerCases) {
        SCOPED_TRACE(c.name);
        std::unique_ptr<LateAnswerProxy> delaying = proxy();
        ASSERT_TRUE(delaying->ready());
        std::unique_ptr<CComAsipMaster> master = through(*delaying);
        ASSERT_EQ(master->connectToDevice(), kLateOk);
        delaying->holdNextAnswer();
        const ::testing::AssertionResult first = c.delayed(*master, reference);
        if (!first) {
            const std::string why = first.message();
            EXPECT_NE(why.find(std::to_string(int(timeoutCode()))), std::string::npos)
                << "the delayed request ends with its time-out or its own answer: " << why;
        }
        const Operation& next = GetParam() == Link::Serial && c.nextOnSerial ? c.nextOnSerial : c.next;
        EXPECT_TRUE(next(*master, reference));
        EXPECT_TRUE(next(*master, reference)) << "and the link stays in step";
        master->disconnectFromDevice();
    }
}

INSTANTIATE_TEST_SUITE_P(BothLinks, LateAnswersAgainstFirmware, ::testing::Values(Link::Tcp, Link::Serial), linkName);

} // namespace
