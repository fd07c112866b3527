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
// answer limit (900 ms over TCP); a save, the identity record or the clock,
// written with synchronous writes, may take longer on a busy host, and then
// no answer comes at all. So an unanswered write is followed by a check of
// its outcome (a read, which the firmware answers once it has finished the
// write): the identity values read back, the time set read from where the
// device keeps it (338), the storage's alarms among the pending messages. A
// check that cannot see the outcome yet (its read unanswered, or answered
// without a value) is asked again within the step's whole time (10
// minutes); a write the check finds not done is written again (every write
// here gives the same result when repeated). An unanswered service of the
// connection (log-on, control) is asked again on the same connection; a
// lost connection, lost control or a service unanswered three times
// starts the set-up again from the connect; a step the device refuses, or
// whose check is refused, ends it (FactorySetupWrite.h). Exit status 0 when
// done, 1 when a step failed (one line on the standard error stream naming the step
// and its cause), 2 for a usage error.

#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComInterfaceConfiguration.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComParamVal.h"
#include "Source_Com/ComErrorCodes.h"
#include "Source_Com/ComParameterIndices.h"
#include "Source_Com/tools/FactorySetupWrite.h"

#include <QCoreApplication>
#include <QDateTime>
#include <QDeadlineTimer>
#include <QThread>

#include <cstdio>
#include <functional>
#include <string>

namespace {

// The user roles of the two log-ons: factory (access level 4) and
// developer (level 5, which the erase needs).
constexpr quint32 kFactorySetupRole = 2;
constexpr quint32 kFactorySetupEraseRole = 4;
// Answer waits, ms: a service of the connection (a device that is still
// starting answers late); a write's own answer (the device answers within its limit
// or not at all) and that of each read of a check; a step's whole time,
// within which the device finishes a write, however long it takes.
constexpr int kFactorySetupExchangeMs = 20000;
constexpr int kFactorySetupAnswerMs = 5000;
constexpr int kFactorySetupStorageMs = 600000;
constexpr int kFactorySetupTransferMs = 10000;
// Rounds of the whole set-up after lost connections, and writes of a step.
constexpr int kFactorySetupRounds = 3;
constexpr int kFactorySetupWriteTries = 3;
// Pause before a check or a poll of 462 is asked again.
constexpr int kFactorySetupPollMs = 50;
// 462 once the erase is done, or when it was not.
constexpr quint8 kFactorySetupEraseDone = 0;
constexpr quint8 kFactorySetupEraseFailed = 255;
// The answer to a request for control from the connection that holds it.
constexpr E_ComErrorCode kFactorySetupControlHeldHere = TOOL_ERROR_PARAM_VALUE_REFUSED_INSTRUCTION;
// Selector of the pending messages: all classes.
constexpr int kFactorySetupAllPending = 4;
constexpr FactorySetupTimes kFactorySetupWriteTimes = {kFactorySetupAnswerMs, kFactorySetupStorageMs,
                                                       kFactorySetupPollMs, kFactorySetupWriteTries};

bool factorySetupNumber(const char* text, quint32* value)
{
    bool ok = false;
    *value = QString::fromLocal8Bit(text).toUInt(&ok, 0);
    return ok;
}

// The write steps' exchanges over the service port.
class FactorySetupServiceLink : public FactorySetupLink
{
public:
    explicit FactorySetupServiceLink(CComAsipEthernetMaster& master) : m_master(master) {}

    E_ComErrorCode write(int index, const CComVariant& value, int answerMs, int* item) override
    {
        m_master.setExchangeTimeouts(answerMs, kFactorySetupTransferMs);
        CComParamValList values;
        values.append(CComParamVal(index, 1, value, 0));
        CComParamValList results;
        const E_ComErrorCode code = m_master.writeParameterValues(values, &results);
        if (!comIsSuccess(code) && !results.isEmpty())
            *item = results.at(0).getErrorCode() & 0xFF;
        return code;
    }

    E_ComErrorCode read(int index, int answerMs, CComVariant* value) override
    {
        m_master.setExchangeTimeouts(answerMs, kFactorySetupTransferMs);
        CComParamVal read;
        const E_ComErrorCode code = m_master.readParameter(CComParamDef(index, 1, value->getType()), &read);
        if (comIsSuccess(code))
            *value = read.getValue();
        return code;
    }

    E_ComErrorCode readPendingMessages(int answerMs, CComMessageList* messages) override
    {
        m_master.setExchangeTimeouts(answerMs, kFactorySetupTransferMs);
        return m_master.readPendingMessages(kFactorySetupAllPending, messages);
    }

private:
    CComAsipEthernetMaster& m_master;
};

class FactorySetup
{
public:
    explicit FactorySetup(const QString& host, int port) { m_master.setInterfaceConfiguration(CComInterfaceEthernetConfiguration(host, port)); }
    ~FactorySetup() { m_master.disconnectFromDevice(); }

    // One write step (the value asked anew for each write); unanswered,
    // its outcome is checked, and it is written again when not done.
    FactorySetupOutcome write(int index, const std::function<CComVariant()>& value,
                              const FactorySetupChecker& check = {})
    {
        return factorySetupWrite(m_link, index, value, check, kFactorySetupWriteTimes);
    }

    // A service of the connection (connect, control, log-on): unanswered,
    // it is asked again on the same connection (which holds what an
    // unanswered request did: a new connection would find control still
    // held by the old one until the device has seen it close), and after
    // the last try the set-up starts again from the connect.
    FactorySetupOutcome call(const std::function<E_ComErrorCode()>& service)
    {
        m_master.setExchangeTimeouts(kFactorySetupExchangeMs, kFactorySetupTransferMs);
        for (int attempt = 1;; ++attempt) {
            const E_ComErrorCode code = service();
            if (comIsSuccess(code))
                return {};
            if (code == TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT && attempt < kFactorySetupWriteTries)
                continue;
            FactorySetupOutcome outcome = factorySetupExchangeOutcome(code, kFactorySetupExchangeMs);
            if (code == TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT)
                outcome.kind = FactorySetupOutcome::LinkLost;
            return outcome;
        }
    }

    // 461 = 1, then 462 until the erase has ended: the device shows the
    // selector from the accepted write until the erase is done. A poll it
    // cannot answer yet is asked again within the step's time.
    FactorySetupOutcome eraseHistories()
    {
        FactorySetupOutcome outcome =
            write(kParamEraseMemory, [] { return CComVariant(quint32(kCommandEraseHistories), CComVariant::uint8); });
        if (outcome.kind != FactorySetupOutcome::Done)
            return outcome;
        const QDeadlineTimer deadline(kFactorySetupStorageMs);
        std::string unseen;
        while (!deadline.hasExpired()) {
            CComVariant state(CComVariant::uint8);
            const E_ComErrorCode code = m_link.read(kParamEraseMemoryResult, kFactorySetupAnswerMs, &state);
            if (comIsSuccess(code)) {
                if (state.toUint32() == kFactorySetupEraseDone)
                    return {};
                if (state.toUint32() == kFactorySetupEraseFailed)
                    return {FactorySetupOutcome::Failed,
                            "the generator could not erase them (its error image or a history file stayed)"};
            } else {
                const FactorySetupCheck found = factorySetupCheckOfRead(code);
                if (found.kind == FactorySetupCheck::LinkLost)
                    return {FactorySetupOutcome::LinkLost, found.cause};
                if (found.kind == FactorySetupCheck::Failed)
                    return {FactorySetupOutcome::Failed, found.cause};
                unseen = " (" + found.cause + ")";
            }
            QThread::msleep(kFactorySetupPollMs);
        }
        return {FactorySetupOutcome::Failed,
                "the erase did not end within " + std::to_string(kFactorySetupStorageMs / 1000) + " s" + unseen};
    }

    CComAsipEthernetMaster m_master;

private:
    FactorySetupServiceLink m_link{m_master};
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
    const auto u32 = [](quint32 value) { return [value] { return CComVariant(value, CComVariant::uint32); }; };
    const Step steps[] = {
        {"connect", [&] { return setup.call([&] { return master.connectToDevice(); }); }},
        {"take control",
         [&] {
             // (the device refuses a request for control from the connection
             // that holds it: so answers a request asked again after one
             // that was carried out unanswered)
             return setup.call([&] {
                 const E_ComErrorCode code = master.takeControl();
                 return code == kFactorySetupControlHeldHere ? TOOL_ERROR_COM_NONE : code;
             });
         }},
        {"factory log-on", [&] { return setup.call([&] { return master.setUserRole(kFactorySetupRole); }); }},
        {"device type (1)", [&] { return setup.write(kParamDeviceTypeZq, u32(deviceType), factorySetupHolds(kParamDeviceTypeZq)); }},
        {"product code (2)", [&] { return setup.write(kParamProductCode, u32(productCode), factorySetupHolds(kParamProductCode)); }},
        {"hardware version (11)",
         [&] { return setup.write(kParamHardwareVersion, u32(hardwareVersion), factorySetupHolds(kParamHardwareVersion)); }},
        {"serial number (3)", [&] { return setup.write(kParamSerialNumber, u32(serial), factorySetupHolds(kParamSerialNumber)); }},
        {"identity record (460)",
         [&] {
             // (the alarm of the missing record stays pending until an error
             // reset: it cannot tell whether the record was written; the
             // identity EEPROM's alarm tells a write that failed)
             return setup.write(kParamWriteDeviceId, [] { return CComVariant(quint32(1), CComVariant::uint8); },
                                factorySetupStored());
         }},
        {"clock (337)",
         [&] {
             // the host's time when it is sent, also when sent again; the
             // device keeps the time set in 338
             const auto now = [] {
                 const qint64 nowMs = QDateTime::currentMSecsSinceEpoch();
                 CComVariant time(CComVariant::tim96);
                 time.setTim96(CComTim96{quint64(nowMs / 1000), quint32(nowMs % 1000) * 1000});
                 return time;
             };
             return setup.write(kParamSystemTime, now, factorySetupHolds(kParamSystemTimeStorage));
         }},
        {"save",
         [&] {
             return setup.write(kParamSaveParameters,
                                [] { return CComVariant(qint32(kCommandSaveParameters), CComVariant::sint32); },
                                factorySetupStored());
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
