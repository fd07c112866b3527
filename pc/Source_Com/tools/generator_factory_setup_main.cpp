// generator-factory-setup: gives a generator, over its service port, the
// set-up a new generator leaves the factory with, as the factory's service
// PC does: the board's identity (device type, product code, hardware
// version, serial number) and its identity record, the clock, all saved,
// and the histories of its first start erased.
// Usage:
//   generator-factory-setup HOST PORT ACCESS_CODE_SETTINGS DEVICE_TYPE PRODUCT_CODE HARDWARE_VERSION SERIAL
// ACCESS_CODE_SETTINGS is the log-on constants' file (the device's
// AccessCode.conf); the numbers are decimal or 0x-hexadecimal. It logs on
// at the factory role, takes control, writes parameters 1, 2, 11 and 3, asks
// the device to write its identity record (460), sets the clock (337) to
// the host's time and saves the parameters; then it logs on at the
// developer role and has the device erase its error image and histories
// (461 = 1, outcome in 462): the entries of the generator's first start,
// before it had an identity and a set clock, do not travel with it.
//
// The firmware answers a request only when it carried it out within its
// answer limit (900 ms over TCP); a save or the identity record, written
// with synchronous writes, may take longer on a busy host, and then no answer
// comes at all. So an unanswered write is followed by a check of its outcome
// (a read, which the firmware answers once it has finished the write, as
// long as that takes): the identity values read back, the identity record's
// and the storage's alarms; a write whose outcome cannot be seen, or is not
// there, is written again (every write here gives the same result when
// repeated). A lost connection, lost control or an unanswered service of the
// connection (log-on, control) starts the set-up again from the connect; a
// step the device refuses ends it. Exit status 0 when done, 1
// when a step failed (one line on the standard error stream naming the step
// and its cause), 2 for a usage error.

#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComInterfaceConfiguration.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Com/ComParameterIndices.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QThread>

#include <cstdio>
#include <functional>
#include <string>
#include <vector>

namespace {

// The user roles of the two log-ons: factory (access level 4) and
// developer (level 5, which the erase needs).
constexpr quint32 kFactorySetupRole = 2;
constexpr quint32 kFactorySetupEraseRole = 4;
// Answer waits, ms: a service of the connection (a device that is still
// starting answers late); a write's own answer (the device answers within its limit
// or not at all); the check after an unanswered write, which waits for the
// device to finish it.
constexpr int kFactorySetupExchangeMs = 20000;
constexpr int kFactorySetupAnswerMs = 5000;
constexpr int kFactorySetupStorageMs = 600000;
constexpr int kFactorySetupTransferMs = 10000;
// Rounds of the whole set-up after lost connections, and tries of a write.
constexpr int kFactorySetupRounds = 3;
constexpr int kFactorySetupWriteTries = 3;
// Polls of 462 while the erase runs.
constexpr int kFactorySetupErasePollMs = 50;
// The service protocol's item results of a refused write.
constexpr int kFactorySetupItemNoSuchParameter = 5;
constexpr int kFactorySetupItemRefused = 22;
constexpr int kFactorySetupItemAccessFailed = 37;
constexpr int kFactorySetupItemControlHeldElsewhere = 64;
// 462 once the erase is done, or when it was not.
constexpr quint8 kFactorySetupEraseDone = 0;
constexpr quint8 kFactorySetupEraseFailed = 255;
// The alarms of the device's parameter storage and its identity EEPROM.
struct FactorySetupStorageAlarm {
    int id;
    const char* what;
};
constexpr FactorySetupStorageAlarm kFactorySetupStorageAlarms[] = {
    {60402, "flash file segment"},
    {60403, "EEPROM segment"},
    {60405, "SRAM or power-fail file segment"},
    {60412, "identity EEPROM"},
};

bool factorySetupNumber(const char* text, quint32* value)
{
    bool ok = false;
    *value = QString::fromLocal8Bit(text).toUInt(&ok, 0);
    return ok;
}

// A step's outcome: done, the link was lost (the set-up may start again),
// or failed with its cause.
struct FactorySetupOutcome {
    enum Kind { Done, LinkLost, Failed } kind = Done;
    std::string cause;
};

FactorySetupOutcome factorySetupDone() { return {}; }
FactorySetupOutcome factorySetupFailed(const std::string& cause) { return {FactorySetupOutcome::Failed, cause}; }

bool factorySetupLinkLost(E_ComErrorCode code)
{
    switch (code) {
    case TOOL_ERROR_ETHERNET_REMOTE_HOST_CLOSED:
    case TOOL_ERROR_ETHERNET_CONNECTION_REFUSED:
    case TOOL_ERROR_ETHERNET_NETWORK:
        return true;
    default:
        return false;
    }
}

// The outcome of a failed exchange of a step whose answer may take waitMs.
FactorySetupOutcome factorySetupExchangeOutcome(E_ComErrorCode code, int waitMs)
{
    if (factorySetupLinkLost(code))
        return {FactorySetupOutcome::LinkLost, "the connection was lost (error " + std::to_string(int(code)) + ")"};
    if (code == TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT)
        return factorySetupFailed("the generator did not answer within " + std::to_string(waitMs / 1000) + " s");
    return factorySetupFailed("error " + std::to_string(int(code)));
}

std::string factorySetupDeviceRefusal(int code)
{
    switch (code) {
    case kFactorySetupItemNoSuchParameter:
        return "the generator does not know the parameter";
    case kFactorySetupItemRefused:
        return "the generator refused it: this connection does not hold control";
    case kFactorySetupItemAccessFailed:
        return "the generator could not carry it out";
    case kFactorySetupItemControlHeldElsewhere:
        return "the generator refused it: another interface holds control";
    default:
        return "the generator refused it (result " + std::to_string(code) + ")";
    }
}

// The alarms of the device's storage among the messages, as text ("" when
// none).
std::string factorySetupStorageAlarms(const CComMessageList& messages)
{
    std::string text;
    for (int i = 0; i < messages.count(); ++i) {
        const CComMessage message = messages.getMessage(unsigned(i));
        for (const FactorySetupStorageAlarm& alarm : kFactorySetupStorageAlarms) {
            if (message.getMessageId() == alarm.id && text.find(alarm.what) == std::string::npos)
                text += std::string(text.empty() ? "" : ", ") + alarm.what + " (" + std::to_string(alarm.id) + ")";
        }
    }
    return text;
}

// The same among the device's pending messages ("" also when unreadable).
std::string factorySetupStorageAlarms(CComAsipEthernetMaster& master)
{
    CComMessageList messages;
    return comIsSuccess(master.readPendingMessages(4, &messages)) ? factorySetupStorageAlarms(messages) : "";
}

class FactorySetup
{
public:
    explicit FactorySetup(const QString& host, int port) { m_master.setInterfaceConfiguration(CComInterfaceEthernetConfiguration(host, port)); }
    ~FactorySetup() { m_master.disconnectFromDevice(); }

    // What a check after an unanswered write found.
    struct Check {
        enum Kind { Done, NotDone, Failed } kind = NotDone;
        std::string cause;
    };
    using Checker = std::function<Check()>;

    // One write; unanswered, its outcome is checked (the checker, with the
    // device's whole time to finish), and it is written again when not done.
    FactorySetupOutcome write(int index, const CComVariant& value, const Checker& check = {})
    {
        for (int attempt = 1;; ++attempt) {
            m_master.setExchangeTimeouts(kFactorySetupAnswerMs, kFactorySetupTransferMs);
            CComParamValList values;
            values.append(CComParamVal(index, 1, value, 0));
            CComParamValList results;
            const E_ComErrorCode code = m_master.writeParameterValues(values, &results);
            m_master.setExchangeTimeouts(kFactorySetupStorageMs, kFactorySetupTransferMs);
            if (comIsSuccess(code))
                return factorySetupDone();
            if (!results.isEmpty())
                return refusal(results.at(0).getErrorCode() & 0xFF);
            if (code != TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT)
                return factorySetupExchangeOutcome(code, kFactorySetupAnswerMs);
            const Check found = check ? check() : Check{};
            if (found.kind == Check::Done)
                return factorySetupDone();
            if (found.kind == Check::Failed)
                return factorySetupFailed(found.cause);
            if (attempt == kFactorySetupWriteTries)
                return factorySetupFailed("the generator answered none of " + std::to_string(attempt) +
                                          " writes, and their outcome could not be seen");
        }
    }

    // The device's refusal of a write; a storage alarm names why it could
    // not carry it out; lost control starts the set-up again.
    FactorySetupOutcome refusal(int device)
    {
        if (device == kFactorySetupItemRefused)
            return {FactorySetupOutcome::LinkLost, factorySetupDeviceRefusal(device)};
        const std::string alarms = factorySetupStorageAlarms(m_master);
        return factorySetupFailed(alarms.empty() ? factorySetupDeviceRefusal(device)
                                                 : "the generator could not write its " + alarms);
    }

    // The parameter holds the value written.
    Checker holds(int index, quint32 value)
    {
        return [this, index, value] {
            CComParamVal read;
            const E_ComErrorCode code =
                m_master.readParameter(CComParamDef(index, 1, CComVariant::uint32), &read);
            if (!comIsSuccess(code))
                return Check{Check::Failed, "its outcome could not be read (error " + std::to_string(int(code)) + ")"};
            return Check{read.getValue().toUint32() == value ? Check::Done : Check::NotDone, ""};
        };
    }

    // No storage alarm is pending: the write, which the device carried out
    // before it answers the read of the check, stored what it had to.
    Checker stored()
    {
        return [this] {
            CComMessageList messages;
            const E_ComErrorCode code = m_master.readPendingMessages(4, &messages);
            if (!comIsSuccess(code))
                return Check{Check::Failed, "its outcome could not be read (error " + std::to_string(int(code)) + ")"};
            const std::string alarms = factorySetupStorageAlarms(messages);
            if (!alarms.empty())
                return Check{Check::Failed, "the generator could not write its " + alarms};
            return Check{Check::Done, ""};
        };
    }

    // A service of the connection (connect, control, log-on): unanswered,
    // the set-up starts again from the connect.
    FactorySetupOutcome call(const std::function<E_ComErrorCode()>& service)
    {
        m_master.setExchangeTimeouts(kFactorySetupExchangeMs, kFactorySetupTransferMs);
        const E_ComErrorCode code = service();
        if (comIsSuccess(code))
            return factorySetupDone();
        FactorySetupOutcome outcome = factorySetupExchangeOutcome(code, kFactorySetupExchangeMs);
        if (code == TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT)
            outcome.kind = FactorySetupOutcome::LinkLost;
        return outcome;
    }

    // 461 = 1, then 462 until the erase has ended: the device shows the
    // selector from the accepted write until the erase is done.
    FactorySetupOutcome eraseHistories()
    {
        m_master.setExchangeTimeouts(kFactorySetupExchangeMs, kFactorySetupTransferMs);
        FactorySetupOutcome outcome =
            write(kParamEraseMemory, CComVariant(quint32(kCommandEraseHistories), CComVariant::uint8));
        if (outcome.kind != FactorySetupOutcome::Done)
            return outcome;
        const QDeadlineTimer deadline(kFactorySetupStorageMs);
        while (!deadline.hasExpired()) {
            CComParamVal result;
            const E_ComErrorCode code =
                m_master.readParameter(CComParamDef(kParamEraseMemoryResult, 1, CComVariant::uint8), &result);
            if (!comIsSuccess(code))
                return factorySetupExchangeOutcome(code, kFactorySetupExchangeMs);
            const quint8 state = result.getValue().toUint8();
            if (state == kFactorySetupEraseDone)
                return factorySetupDone();
            if (state == kFactorySetupEraseFailed)
                return factorySetupFailed("the generator could not erase them (its error image or a history file stayed)");
            QThread::msleep(kFactorySetupErasePollMs);
        }
        return factorySetupFailed("the erase did not end within " + std::to_string(kFactorySetupStorageMs / 1000) + " s");
    }

    CComAsipEthernetMaster m_master;
};

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication application(argc, argv);
    quint32 port = 0;
    quint32 deviceType = 0;
    quint32 productCode = 0;
    quint32 hardwareVersion = 0;
    quint32 serial = 0;
    if (argc != 8 || !factorySetupNumber(argv[2], &port) || port == 0 || port > 65535 ||
        !factorySetupNumber(argv[4], &deviceType) || !factorySetupNumber(argv[5], &productCode) ||
        !factorySetupNumber(argv[6], &hardwareVersion) || !factorySetupNumber(argv[7], &serial)) {
        std::fprintf(stderr,
                     "usage: %s HOST PORT ACCESS_CODE_SETTINGS DEVICE_TYPE PRODUCT_CODE HARDWARE_VERSION SERIAL\n",
                     argv[0]);
        return 2;
    }
    CComAsipMaster::setAccessCodeSettingsFile(QString::fromLocal8Bit(argv[3]));
    FactorySetup setup(QString::fromLocal8Bit(argv[1]), int(port));
    CComAsipEthernetMaster& master = setup.m_master;

    struct Step {
        const char* what;
        std::function<FactorySetupOutcome()> run;
    };
    const auto u32 = [](quint32 value) { return CComVariant(value, CComVariant::uint32); };
    const Step steps[] = {
        {"connect", [&] { return setup.call([&] { return master.connectToDevice(); }); }},
        {"take control", [&] { return setup.call([&] { return master.takeControl(); }); }},
        {"factory log-on", [&] { return setup.call([&] { return master.setUserRole(kFactorySetupRole); }); }},
        {"device type (1)", [&] { return setup.write(kParamDeviceTypeZq, u32(deviceType), setup.holds(kParamDeviceTypeZq, deviceType)); }},
        {"product code (2)", [&] { return setup.write(kParamProductCode, u32(productCode), setup.holds(kParamProductCode, productCode)); }},
        {"hardware version (11)",
         [&] { return setup.write(kParamHardwareVersion, u32(hardwareVersion), setup.holds(kParamHardwareVersion, hardwareVersion)); }},
        {"serial number (3)", [&] { return setup.write(kParamSerialNumber, u32(serial), setup.holds(kParamSerialNumber, serial)); }},
        {"identity record (460)",
         [&] {
             // (the alarm of the missing record stays pending until an error
             // reset: it cannot tell whether the record was written; the
             // identity EEPROM's alarm tells a write that failed)
             return setup.write(kParamWriteDeviceId, CComVariant(quint32(1), CComVariant::uint8),
                                setup.stored());
         }},
        {"clock (337)",
         [&] {
             // the host's time when it is sent, also when sent again
             const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
             CComVariant now(CComVariant::tim96);
             now.setTim96(CComTim96{quint64(nowMs / 1000), quint32(nowMs % 1000) * 1000});
             return setup.write(kParamSystemTime, now);
         }},
        {"save",
         [&] {
             return setup.write(kParamSaveParameters, CComVariant(qint32(kCommandSaveParameters), CComVariant::sint32),
                                setup.stored());
         }},
        {"developer log-on", [&] { return setup.call([&] { return master.setUserRole(kFactorySetupEraseRole); }); }},
        {"erasing the histories of the first start (461)", [&] { return setup.eraseHistories(); }},
    };
    for (int round = 1;; ++round) {
        FactorySetupOutcome outcome;
        const char* what = "";
        for (const Step& step : steps) {
            what = step.what;
            outcome = step.run();
            if (outcome.kind != FactorySetupOutcome::Done)
                break;
        }
        if (outcome.kind == FactorySetupOutcome::Done)
            break;
        if (outcome.kind == FactorySetupOutcome::LinkLost && round < kFactorySetupRounds) {
            master.disconnectFromDevice();
            continue;
        }
        std::fprintf(stderr, "generator-factory-setup: %s failed: %s\n", what, outcome.cause.c_str());
        return 1;
    }
    master.releaseControl();
    return 0;
}
