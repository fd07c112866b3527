// Both service-protocol backends against the running ctrl_generator on a
// temporary board: the TCP backend on a free service port, the serial
// backend on the far end of the board's service line. Each is built and
// configured as the backend factory does it and runs every device operation
// once.
#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"
#include "Source_Com/CComAsipEthernetBackend.h"
#include "Source_Com/ComParameterIndices.h"
#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/CComAsipSerialBackend.h"
#include "Source_Com/CComAsipSerialMaster.h"
#include "Source_Com/CComEvent.h"
#include "Source_Com/CComVariant.h"
#include "base/ErrorNumbers.h"
#include "firmware/PatientExchange.h"
#include "generator/CQR77LoggingCtrl.h"
#include "generator/CQR77SoftOsziLocal.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/PcWaitFor.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/SoftOsziReadFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <csignal>
#include <functional>
#include <memory>
#include <thread>
#include <vector>

namespace {

constexpr E_ComErrorCode kBackendOk = TOOL_ERROR_COM_NONE;
constexpr int kRefusedWithoutControl = 8470;
constexpr E_ComErrorCode kDeviceBusy = comParamValueError(66);
constexpr quint32 kEventResetUpToLevel3 = 0x30001;
constexpr quint32 kEventArchiveInPlace = 0x20001;
// "DEVICENAME" of the generator's dictionary and its default on a fresh board
constexpr int kDeviceNameParameter = 8;
constexpr char kDefaultDeviceName[] = "KM09";

class BackendsAgainstFirmware : public ::testing::TestWithParam<bool>
{
protected:
    bool serial() const { return GetParam(); }

    void SetUp() override
    {
        ASSERT_TRUE(board.isValid());
        root = board.filePath("board");
        const QString config = root + "/opt/ZQ/prog/config";
        ASSERT_TRUE(QDir().mkpath(config));
        const QString settings = QStringLiteral(KM_SOURCE_DIR) + "/controller/interfaces/config/AccessCode.conf";
        ASSERT_TRUE(QFile::copy(settings, config + "/AccessCode.conf"));
        QFile::setPermissions(config + "/AccessCode.conf", QFile::ReadOwner | QFile::WriteOwner);
        const QString pcSettings = board.filePath("pc-AccessCode.conf");
        ASSERT_TRUE(QFile::copy(settings, pcSettings));
        CComAsipMaster::setAccessCodeSettingsFile(pcSettings);
        generator = std::make_unique<CtrlGeneratorProcess>(
            std::vector<std::string>{"--root", root.toStdString(), "--service-port", "0", "--customer-port", "0"},
            std::vector<std::string>{});
        ASSERT_TRUE(generator->started());
        // What the backend factory does: construct, then configure once.
        if (serial()) {
            ASSERT_TRUE(generator->waitForOutput("opened ServiceIFC as RS232")) << generator->text();
            auto backend = std::make_unique<CComAsipSerialBackend>();
            CComInterfaceSerialConfiguration configuration;
            configuration.setPortName(root + "/dev/ttyPSC0.far");
            configuration.setBaudRate(115200);
            EXPECT_EQ(backend->setInterfaceConfiguration(configuration), kBackendOk);
            this->backend = std::move(backend);
        } else {
            const std::uint16_t port = generator->servicePort();
            ASSERT_NE(port, 0) << generator->text();
            auto backend = std::make_unique<CComAsipEthernetBackend>();
            EXPECT_EQ(backend->setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", port)), kBackendOk);
            // the results are checked here, not the time (a transfer's end
            // still within waitForTransfer's bound)
            givePatientExchangeTimeouts(backend->master());
            this->backend = std::move(backend);
        }
        QObject::connect(backend.get(), &CComAbstractBackend::signalConnStateChanged,
                         [this](CComAbstractBackend::E_ComConnectionState s) { states.push_back(s); });
        QObject::connect(backend.get(), &CComAbstractBackend::signalFileTransferEnd,
                         [this](E_ComErrorCode code) { transferEnds.push_back(code); });
    }

    void TearDown() override
    {
        backend.reset();
        generator.reset();
        CComAsipMaster::setAccessCodeSettingsFile(QString());
    }

    // Waits for the end of the running transfer; its progress.
    int waitForTransfer(int ms = 20000)
    {
        const std::size_t endsBefore = transferEnds.size();
        int progress = 0;
        pcWaitFor([&] {
            backend->getFileTransferStatus(&progress);
            return !backend->isFileTransferActive() && (progress == 100 || progress == -1) &&
                   transferEnds.size() > endsBefore;
        }, ms);
        return progress;
    }

    QByteArray waitForFileContent(const QString& path, const QByteArray& expected)
    {
        QByteArray arrived;
        pcWaitFor([&] {
            QFile file(path);
            return file.open(QIODevice::ReadOnly) && (arrived = file.readAll()) == expected;
        }, 5000);
        return arrived;
    }

    QTemporaryDir board;
    QString root;
    std::unique_ptr<CtrlGeneratorProcess> generator;
    std::unique_ptr<CComAbstractBackend> backend;
    std::vector<int> states;
    std::vector<int> transferEnds;
};

CComParamDefList definitions(std::initializer_list<std::pair<int, CComVariant::E_Type>> rows)
{
    CComParamDefList list;
    for (const auto& row : rows)
        list.append(CComParamDef(row.first, 1, row.second));
    return list;
}

TEST_P(BackendsAgainstFirmware, EveryOperationOnceWithItsExpectedResult)
{
    // Connection.
    ASSERT_EQ(backend->connectDevice(), kBackendOk);
    EXPECT_EQ(backend->getConnectionState(), CComAbstractBackend::e_Connected);
    pcWaitFor([this] { return !states.empty() && states.back() == CComAbstractBackend::e_Connected; }, 2000);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), CComAbstractBackend::e_Connected);

    // Identification and role.
    CComSystemData data;
    EXPECT_EQ(backend->readSystemData(&data), kBackendOk);
    CComParamVal value;
    ASSERT_EQ(backend->readParameter(CComParamDef(kParamSoftwareVersion, 1, CComVariant::sint32), &value), kBackendOk);
    EXPECT_EQ(data.softwareVersion, value.getValue().toSint32());
    // the device name as the dictionary defines it on a fresh board
    CComParamVal name;
    ASSERT_EQ(backend->readParameter(CComParamDef(kDeviceNameParameter, 1, CComVariant::vector), &name), kBackendOk);
    EXPECT_EQ(name.getValue().toByteArray().left(4), QByteArray(kDefaultDeviceName));
    int role = -1;
    EXPECT_EQ(backend->getUserRole(&role), kBackendOk);
    EXPECT_EQ(role, 0);

    // Reads and limits.
    CComParamValList values;
    ASSERT_EQ(backend->readParameterValues(
                  definitions({{105, CComVariant::sint32}, {396, CComVariant::sint32}}), &values),
              kBackendOk);
    ASSERT_EQ(values.size(), 2);
    EXPECT_EQ(values.at(1).getValue().toSint32(), data.softwareVersion);
    CComParamValList lower, upper;
    ASSERT_EQ(backend->readLowerLimits(definitions({{573, CComVariant::uint32}}), &lower), kBackendOk);
    ASSERT_EQ(backend->readUpperLimits(definitions({{573, CComVariant::uint32}}), &upper), kBackendOk);
    ASSERT_EQ(lower.size(), 1);
    ASSERT_EQ(upper.size(), 1);
    EXPECT_EQ(lower.first().getValue().toUint32(), 1000u);
    EXPECT_EQ(upper.first().getValue().toUint32(), 100000u);

    // Writes need control; the control shortcut asks only when it matters.
    const CComParamVal resetAlarm(77, 1, CComVariant(qint32(170), CComVariant::sint32), 0);
    EXPECT_EQ(backend->writeParameter(resetAlarm), kRefusedWithoutControl);
    EXPECT_EQ(backend->releaseControl(), kBackendOk) << "nothing to give back";
    ASSERT_EQ(backend->takeControl(), kBackendOk);
    CComGeneratorStatus status;
    ASSERT_EQ(backend->readGeneratorStatus(&status), kBackendOk);
    EXPECT_TRUE(status.isControlActive());
    EXPECT_EQ(backend->takeControl(), kBackendOk) << "held already";
    quint8 active = 0;
    EXPECT_EQ(backend->getActiveInterface(&active), kBackendOk);
    ASSERT_EQ(backend->readParameter(CComParamDef(kParamInterfaceNumber, 1, CComVariant::sint32), &value), kBackendOk);
    EXPECT_EQ(active, value.getValue().toUint8());
    EXPECT_EQ(backend->writeParameter(resetAlarm), kBackendOk);
    CComParamValList writeList, writeResults;
    writeList.append(resetAlarm);
    EXPECT_EQ(backend->writeParameterValues(writeList, &writeResults), kBackendOk);

    // Commands.
    EXPECT_EQ(backend->writeCommandValue(3), kBackendOk);
    EXPECT_EQ(backend->saveParameters(), kBackendOk);
    EXPECT_EQ(backend->resetErrors(), kBackendOk);
    EXPECT_EQ(backend->setVuvud(false), kBackendOk);
    const E_ComErrorCode resetResult = backend->resetParameters();
    EXPECT_EQ(resetResult, kBackendOk);

    // Status and messages.
    ASSERT_EQ(backend->readGeneratorStatus(&status), kBackendOk);
    CComMessageList pending;
    const E_ComErrorCode pendingResult = backend->readPendingMessages(4, &pending);
    if (status.getStatusBit6()) {
        EXPECT_EQ(pendingResult, kBackendOk);
    }

    // Histories and logs.
    bool taken = false;
    pcWaitFor([&] {
        CComEventList events;
        const E_ComErrorCode read = backend->readEventHistory(&events);
        if (read == TOOL_ERROR_PARAM_VALUE_EMPTY_FILE)
            return false;  // a fresh board's history may be empty yet
        EXPECT_EQ(read, kBackendOk);
        for (int i = 0; i < events.count(); ++i)
            taken = taken || events.getEvent(i).getEventId() == 0x10004;
        return taken;
    }, 5000);
    EXPECT_TRUE(taken) << "taking control leaves event 0x10004";
    CComMessageList history;
    const E_ComErrorCode historyResult = backend->readMessageHistory(1, &history);
    EXPECT_TRUE(comIsSuccess(historyResult) || historyResult == TOOL_ERROR_PARAM_VALUE_EMPTY_FILE) << historyResult;
    // The cyclic log with the samples this test starts: the module count as
    // the set's member, sampled every 100 ms once the local recording is armed.
    const QList<CComParamVal> recording = {
        CComParamVal(kParamLogSetIds, 1, CComVariant(quint16(kParamGeneratorModuleCount), CComVariant::uint16), 0),
        CComParamVal(kParamLogSetSubIds, 1, CComVariant(quint8(1), CComVariant::uint8), 0),
        CComParamVal(kParamLogCycleTimeLocal, 1, CComVariant(quint32(100), CComVariant::uint32), 0),
        CComParamVal(kParamLogCommand, 1, CComVariant(qint32(eLogCommandStart), CComVariant::sint32), 0)};
    for (const CComParamVal& setting : recording)
        ASSERT_EQ(backend->writeParameter(setting), kBackendOk) << setting.getId();
    int samples = 0;
    pcWaitFor([&] {
        CComLoggedParameterList logged;
        const E_ComErrorCode cyclic = backend->readCyclicParamLog(&logged);
        if (cyclic == TOOL_ERROR_PARAM_VALUE_EMPTY_FILE)
            return false; // no sample taken yet
        EXPECT_EQ(cyclic, kBackendOk);
        samples = 0;
        for (int i = 0; i < logged.count(); ++i) {
            const CComParamVal sample = logged.getLoggedParameter(i).getParamVal();
            if (sample.getId() == kParamGeneratorModuleCount) {
                EXPECT_EQ(sample.getValue().toUint32(), 1u);
                ++samples;
            }
        }
        return samples >= 2;
    }, 10000);
    EXPECT_GE(samples, 2) << "the armed recording samples its member into the cyclic log";

    // Data log and a download: a big-endian log of one INTEGER16 channel.
    QByteArray log = QByteArray::fromHex("0701020000000000000064000003e8000000000001000e00000002"
                                         "023d0103" "000000000000000a" "000001f4" "fffe"
                                         "000000000000000a" "000003e8" "0003");
    // planted into the read file, once the log control has made it anew
    ASSERT_EQ(placeSoftOsziReadFile(*backend, root, log), QString());
    QTemporaryDir pc;
    C_ComDataLog dataLog;
    ASSERT_EQ(backend->readDataLog(pc.filePath("SoftOszi"), &dataLog), kBackendOk);
    ASSERT_EQ(dataLog.m_channels.size(), 1);
    EXPECT_EQ(dataLog.m_channels.at(0).m_samples, (QVector<double>{-2, 3}));
    ASSERT_EQ(backend->downloadFile("SoftOszi", pc.filePath("copy")), kBackendOk);
    EXPECT_EQ(waitForTransfer(), 100);
    EXPECT_EQ(transferEnds.back(), kBackendOk);
    EXPECT_EQ(waitForFileContent(pc.filePath("copy"), log), log);

    // Uploads need the factory level.
    ASSERT_EQ(backend->setUserRole(2), kBackendOk);
    EXPECT_EQ(backend->getUserRoleField(), 2);
    EXPECT_EQ(backend->getUserRole(&role), kBackendOk);
    EXPECT_EQ(role, 2);
    for (bool viaUpdate : {false, true}) {
        QByteArray content;
        for (int i = 0; i < 300; ++i)
            content.append(static_cast<char>(i * (viaUpdate ? 7 : 11)));
        const QString local = pc.filePath(viaUpdate ? "update.tar.bz2" : "upload.tar.bz2");
        {
            QFile file(local);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
            file.write(content);
        }
        // The device refuses a new archive (66) until it has handed the last
        // one to its updater.
        E_ComErrorCode started = kBackendOk;
        pcWaitFor([&] {
            started = viaUpdate ? backend->updateSoftware(local) : backend->uploadFile(local, "Bin.Application");
            return started != kDeviceBusy;
        }, 5000);
        ASSERT_EQ(started, kBackendOk);
        EXPECT_EQ(waitForTransfer(), 100) << viaUpdate;
        EXPECT_EQ(transferEnds.back(), kBackendOk);
        // The device hands it to its updater ("archive in place", 0x20001),
        // which finds no update archive in it and empties its folder again
        // (the bytes on the board: SoftwareUpdateThroughThePcLibrary).
        int handedOver = 0;
        pcWaitFor([&] {
            CComEventList events;
            if (!comIsSuccess(backend->readEventHistory(&events)))
                return false;
            handedOver = 0;
            for (int i = 0; i < events.count(); ++i)
                handedOver += events.getEvent(i).getEventId() == kEventArchiveInPlace ? 1 : 0;
            return handedOver >= (viaUpdate ? 2 : 1);
        }, 5000);
        EXPECT_EQ(handedOver, viaUpdate ? 2 : 1) << viaUpdate;
    }
    EXPECT_FALSE(backend->isFileTransferActive());
    backend->abortFileTransfer();
    int progress = 0;
    EXPECT_EQ(backend->getFileTransferStatus(&progress), kBackendOk);
    EXPECT_EQ(progress, 100) << "an abort without a transfer changes nothing";

    // Software update.
    int percent = -1;
    EXPECT_EQ(backend->getSoftwareUpdateProgress(&percent), kBackendOk);
    EXPECT_GE(percent, 0);
    EXPECT_LE(percent, 100);
    EXPECT_EQ(backend->startSoftwareUpdate(), kBackendOk);

    // Give control back and close.
    EXPECT_EQ(backend->releaseControl(), kBackendOk);
    ASSERT_EQ(backend->readGeneratorStatus(&status), kBackendOk);
    EXPECT_FALSE(status.isControlActive());
    EXPECT_EQ(backend->disconnectDevice(), kBackendOk);
    EXPECT_EQ(backend->getConnectionState(), CComAbstractBackend::e_NotConnected);
    pcWaitFor([this] { return states.back() == CComAbstractBackend::e_NotConnected; }, 2000);
    EXPECT_EQ(states.back(), CComAbstractBackend::e_NotConnected);
    EXPECT_EQ(backend->readSystemData(&data), TOOL_ERROR_COM_NOT_POSSIBLE_WHEN_DISCONNECTED);
}

TEST_P(BackendsAgainstFirmware, ParameterResetsKeepTheLinkAndTheCallersLevel)
{
    // A reset writes the defaults back into every set point and setting:
    // into the interfaces' log-on parameters and into the serial line's
    // settings too. Neither may log the PC on or off, and the line must not
    // be reopened (which would flush the answer to the reset and have the
    // PC send it again).
    ASSERT_EQ(backend->connectDevice(), kBackendOk);
    ASSERT_EQ(backend->takeControl(), kBackendOk);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(backend->resetParameters(), kBackendOk) << i;
    int role = -1;
    EXPECT_EQ(backend->getUserRole(&role), kBackendOk);
    EXPECT_EQ(role, 0) << "the default level, as before the resets";

    int resets = 0;
    pcWaitFor([&] {
        CComEventList events;
        resets = 0;
        if (!comIsSuccess(backend->readEventHistory(&events)))
            return false;
        for (int i = 0; i < events.count(); ++i)
            resets += events.getEvent(i).getEventId() == kEventResetUpToLevel3 ? 1 : 0;
        return resets >= 3;
    }, 5000);
    EXPECT_EQ(resets, 3) << "each reset carried out once";
    EXPECT_EQ(backend->releaseControl(), kBackendOk);
    EXPECT_EQ(backend->disconnectDevice(), kBackendOk);

    generator->endWith(SIGKILL);
    const std::string output = generator->text();
    int opened = 0;
    for (std::size_t at = output.find("opened ServiceIFC"); at != std::string::npos;
         at = output.find("opened ServiceIFC", at + 1))
        ++opened;
    EXPECT_EQ(opened, 1) << "the service line is opened at the start only";
}

TEST_P(BackendsAgainstFirmware, AKilledFirmwareEndsTheExchangeAndTheConnection)
{
    ASSERT_EQ(backend->connectDevice(), kBackendOk);
    CComGeneratorStatus status;
    ASSERT_EQ(backend->readGeneratorStatus(&status), kBackendOk);
    // The program dies while the PC polls; every poll ends (no hang), and
    // the link reports its lost state: TCP at once (the socket closes),
    // serial from the third failed poll in a row.
    QElapsedTimer timer;
    timer.start();
    std::thread killer([this] {
        QThread::msleep(30);
        generator->endWith(SIGKILL);
    });
    // Polls until the third failure, however fast the polls are before the kill.
    int failures = 0;
    while (failures < 3 && timer.elapsed() < 9000) {
        if (!comIsSuccess(backend->readGeneratorStatus(&status)))
            ++failures;
    }
    killer.join();
    EXPECT_EQ(failures, 3);
    pcWaitFor([this] {
        return !states.empty() && (states.back() == CComAbstractBackend::e_NotConnected ||
                                   states.back() == CComAbstractBackend::e_LinkFailing);
    }, 3000);
    EXPECT_LT(timer.elapsed(), 9000);
    ASSERT_FALSE(states.empty());
    EXPECT_EQ(states.back(), serial() ? CComAbstractBackend::e_LinkFailing : CComAbstractBackend::e_NotConnected);
}

TEST_P(BackendsAgainstFirmware, TheAlarmHistoryHoldsTheSupervisionAlarmThisLinkRaised)
{
    ASSERT_EQ(backend->connectDevice(), kBackendOk);
    CComParamVal value;
    ASSERT_EQ(backend->readParameter(CComParamDef(kParamInterfaceNumber, 1, CComVariant::sint32), &value), kBackendOk);
    const int id = value.getValue().toUint8();
    ASSERT_EQ(backend->takeControl(), kBackendOk);
    ASSERT_EQ(backend->setUserRole(2), kBackendOk);
    // The link in control falls silent for longer than its supervision time.
    ASSERT_EQ(backend->writeParameter(
                  CComParamVal(kParamSupervisionTime, 1, CComVariant(quint16(200), CComVariant::uint16), 0)),
              kBackendOk);
    const auto alarmOfThisLink = [&](const CComMessageList& messages) {
        for (int i = 0; i < messages.count(); ++i) {
            const CComMessage m = messages.getMessage(i);
            if (m.getMessageId() == int(kErrorInterfaceSupervision) && m.getAdditionalInfo() == id)
                return true;
        }
        return false;
    };
    bool alarm = false, inEveryMessage = false;
    E_ComErrorCode read = kBackendOk;
    pcWaitFor([&] {
        QThread::msleep(300);  // longer than the supervision time: the next read comes after it ran out
        CComMessageList alarms, all;
        read = backend->readMessageHistory(e_ComHistoryAlarms, &alarms);
        alarm = comIsSuccess(read) && alarmOfThisLink(alarms);
        inEveryMessage = alarm && comIsSuccess(backend->readMessageHistory(e_ComHistoryAll, &all)) &&
                         alarmOfThisLink(all);
        return alarm && inEveryMessage;
    }, 10000);
    EXPECT_TRUE(alarm) << "last read: " << read;
    EXPECT_TRUE(inEveryMessage) << "the history of every message holds it too";
    // and the silent link lost control
    ASSERT_EQ(backend->readParameter(CComParamDef(kParamActiveInterface, 1, CComVariant::uint8), &value), kBackendOk);
    EXPECT_NE(value.getValue().toUint8(), id);
}

INSTANTIATE_TEST_SUITE_P(Links, BackendsAgainstFirmware, ::testing::Values(false, true),
                         [](const ::testing::TestParamInfo<bool>& info) { return info.param ? "Serial" : "Tcp"; });

} // namespace
