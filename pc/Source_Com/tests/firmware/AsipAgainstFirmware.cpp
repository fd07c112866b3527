// The TCP master against the running ctrl_generator on a temporary board
// with a free service port.
#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"
#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/ComParameterIndices.h"
#include "Source_Com/CComAsipMasterProtocol.h"
#include "Source_Com/CComEthernetFileTransferThread.h"
#include "Source_Com/CComEvent.h"
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComSystemData.h"
#include "Source_Com/CComVariant.h"
#include "base/ErrorNumbers.h"
#include "firmware/PatientExchange.h"
#include "generator/CQR77LoggingCtrl.h"
#include "generator/CQR77SoftOsziLocal.h"
#include "firmware/AsipLinkFixture.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/EventHistoryDownload.h"
#include "testsupport/QtPrinters.h"
#include "testsupport/SoftOsziReadFile.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QTemporaryDir>
#include <QThread>

#include <algorithm>
#include <memory>

namespace {

constexpr E_ComErrorCode kOk = TOOL_ERROR_COM_NONE;

// If the connection cannot be made, the failure in SetUp() keeps the test body from running, so
// the tests use master without checking it.
class AsipAgainstFirmware : public AsipLinkFixture
{
protected:
    void SetUp() override { ASSERT_NO_FATAL_FAILURE(startAndConnect(AsipLink::Tcp)); }
};

// Gives one entry per traced exchange, which lets tests count exchanges by the size of the list.
// Empty parts are dropped, or the line break at the end would count as one more; a file that
// cannot be opened gives an empty list.
QStringList traceLines(const CComAsipMaster& master)
{
    QFile file(const_cast<CComAsipMaster&>(master).trace().filePath());
    if (!file.open(QIODevice::ReadOnly | QIODevice::Text))
        return {};
    return QString::fromLatin1(file.readAll()).split('\n', Qt::SkipEmptyParts);
}

CComParamDefList repeated(int id, int count)
{
    CComParamDefList list;
    for (int i = 0; i < count; ++i)
        list.append(CComParamDef(id, 1, CComVariant::sint32));
    return list;
}

CComParamValList repeatedValues(int id, qint32 value, int count)
{
    CComParamValList list;
    for (int i = 0; i < count; ++i)
        list.append(CComParamVal(id, 1, CComVariant(value, CComVariant::sint32), 0));
    return list;
}

TEST_F(AsipAgainstFirmware, ReadsAndWritesInOneExchangeWhenTheListFitsItemByItemOtherwise)
{
    master->trace().setTraceEnabled(true);
    CComParamVal value;
    ASSERT_EQ(master->readParameter(CComParamDef(kParamDeviceType, 1, CComVariant::sint32), &value), kOk);
    const qint32 deviceType = value.getValue().toSint32();
    EXPECT_EQ(value.getId(), kParamDeviceType);
    EXPECT_EQ(traceLines(*master).size(), 1);

    // 27 INTEGER32 items (243 bytes): one exchange; 28 (252 bytes): 28.
    for (int count : {27, 28}) {
        // Switched on anew in each round so that the count starts from zero; with the earlier line
        // still there, 27 items would show 2 lines instead of 1.
        master->trace().setTraceEnabled(true);
        CComParamValList results;
        ASSERT_EQ(master->readParameterList(repeated(kParamDeviceType, count), &results, 1), kOk) << count;
        ASSERT_EQ(results.size(), count);
        for (const CComParamVal& item : results)
            EXPECT_EQ(item.getValue().toSint32(), deviceType);
        // With 9 bytes per item the limit lies between 243 and 252 bytes. One item too many turns
        // one exchange into 28, not into two.
        EXPECT_EQ(traceLines(*master).size(), count == 27 ? 1 : 28) << count;
    }

    // An unknown parameter is refused by the device.
    EXPECT_EQ(master->readParameter(CComParamDef(9999, 1, CComVariant::sint32), &value), 8453);

    // Writes need control access: refused (22) without it.
    EXPECT_EQ(master->writeParameter(CComParamVal(kParamResetErrors, 1, CComVariant(170, CComVariant::sint32), 0)), 8470);
    ASSERT_EQ(takeControl(), kOk);
    EXPECT_EQ(master->writeParameter(CComParamVal(kParamResetErrors, 1, CComVariant(170, CComVariant::sint32), 0)), kOk);
    for (int count : {2, 28}) {
        master->trace().setTraceEnabled(true);
        CComParamValList results;
        EXPECT_EQ(master->writeParameterValues(repeatedValues(kParamResetErrors, 170, count), &results), kOk) << count;
        EXPECT_TRUE(results.isEmpty()) << "accepted values add nothing";
        EXPECT_EQ(traceLines(*master).size(), count == 2 ? 1 : 28) << count;
    }
    // A refused value comes back as a refusal.
    CComParamValList values = repeatedValues(kParamResetErrors, 170, 1);
    // Stands behind a value the device accepts: the single result expected below shows that
    // accepted values are left out and that the refusal carries the id of its own item.
    values.append(CComParamVal(9999, 1, CComVariant(1, CComVariant::sint32), 0));
    CComParamValList results;
    EXPECT_FALSE(comIsSuccess(master->writeParameterValues(values, &results)));
    ASSERT_EQ(results.size(), 1);
    EXPECT_EQ(results.first().getId(), 9999);
    // 8453 is 8448 plus 5, the code with which the device's answer ends in
    // TraceLinesOfRealExchanges; 8470 is 8448 plus the 22 named above.
    EXPECT_EQ(results.first().getErrorCode(), 8453);
}

TEST_F(AsipAgainstFirmware, SoftOsziDownloadIsByteExact)
{
    QByteArray content;
    // The second term shifts the pattern by one every 256 bytes: byte 0 is 0, byte 256 is 7936 +
    // 1, which is 1 as a byte. A lost, doubled or swapped block therefore shows in the comparison.
    for (int i = 0; i < 10000; ++i)
        content.append(static_cast<char>(i * 31 + i / 256));
    // planted into the read file, once the log control has made it anew
    ASSERT_EQ(placeSoftOsziReadFile(*master, root, content), QString());
    QTemporaryDir dir;
    // The result covers only the start of the transfer; the file may be compared only after
    // waitForTransfer() has seen 100.
    ASSERT_EQ(master->downloadFile("SoftOszi", dir.filePath("oszi")), kOk);
    ASSERT_EQ(waitForTransfer(), 100);
    int progress = 0;
    EXPECT_EQ(master->getFileTransferStatus(&progress), kOk);
    QFile file(dir.filePath("oszi"));
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), content);
    // The link is back: ordinary services work again.
    CComParamVal value;
    EXPECT_EQ(master->readParameter(CComParamDef(kParamDeviceType, 1, CComVariant::sint32), &value), kOk);
}

// Goes through one cycle of control: none, taken, released. The status is read again after each
// change because the object holds what the device reported at the last read, and saveParameters()
// first fails and then succeeds to show that control decides.
TEST_F(AsipAgainstFirmware, ControlCommandsAndStatusFlags)
{
    CComGeneratorStatus status;
    ASSERT_EQ(master->readGeneratorStatus(&status), kOk);
    EXPECT_FALSE(status.isControlActive());
    EXPECT_EQ(master->saveParameters(), 8470) << "commands need control access";

    ASSERT_EQ(master->takeControl(), kOk);
    ASSERT_EQ(master->readGeneratorStatus(&status), kOk);
    EXPECT_TRUE(status.isControlActive());
    quint8 active = 0;
    EXPECT_EQ(master->getActiveInterface(&active), kOk);
    CComParamVal id;
    // The number is read from the device, so the test holds whichever interface number this
    // connection was given.
    ASSERT_EQ(master->readParameter(CComParamDef(kParamInterfaceNumber, 1, CComVariant::sint32), &id), kOk);
    EXPECT_EQ(active, id.getValue().toUint8()) << "this connection holds control";
    EXPECT_EQ(master->saveParameters(), kOk) << "452 written as INTEGER32";
    EXPECT_EQ(master->resetErrors(), kOk);
    EXPECT_EQ(master->setVuvud(0), kOk);

    ASSERT_EQ(master->releaseControl(), kOk);
    ASSERT_EQ(master->readGeneratorStatus(&status), kOk);
    EXPECT_FALSE(status.isControlActive());
    EXPECT_EQ(master->getActiveInterface(&active), kOk);
    EXPECT_EQ(active, 255) << "no interface holds control";
}

TEST_F(AsipAgainstFirmware, IdentityRoleAndPendingMessages)
{
    CComSystemData data;
    // Succeeds although the device does not know 459: the refused item leaves its field at 0 and
    // does not fail the whole read.
    EXPECT_EQ(master->readSystemData(&data), kOk);
    CComParamVal value;
    ASSERT_EQ(master->readParameter(CComParamDef(kParamSoftwareVersion, 1, CComVariant::sint32), &value), kOk);
    EXPECT_EQ(data.softwareVersion, value.getValue().toSint32());
    ASSERT_EQ(master->readParameter(CComParamDef(kParamIntegrationLevel, 1, CComVariant::sint32), &value), kOk);
    EXPECT_EQ(data.integrationLevel, value.getValue().toSint32());
    EXPECT_EQ(data.additionalId, 0) << "459 is unknown to the device";

    // Starts at -1 because 0 is the expected role: an untouched variable would otherwise pass.
    qint32 role = -1;
    EXPECT_EQ(master->getUserRole(&role), kOk);
    EXPECT_EQ(role, 0) << "a new connection starts at the operator's level";

    CComGeneratorStatus status;
    ASSERT_EQ(master->readGeneratorStatus(&status), kOk);
    CComMessageList messages;
    const E_ComErrorCode result = master->readPendingMessages(4, &messages);
    // Whether messages are pending depends on the board; with the bit clear, the result is left
    // unchecked.
    if (status.getStatusBit6()) {
        EXPECT_EQ(result, kOk);
        EXPECT_GT(messages.count(), 0);
    }
}

TEST_F(AsipAgainstFirmware, HistoriesThroughTheMaster)
{
    ASSERT_EQ(master->takeControl(), kOk);
    ASSERT_EQ(master->releaseControl(), kOk);
    // The device enters events in its own task: read until both are there.
    bool taken = false, released = false;
    QElapsedTimer timer;
    timer.start();
    // The flags keep their value from pass to pass, as the two events may turn up in different
    // reads. An empty history only means another try, another error ends the test, and 5 s is the
    // limit.
    while (!(taken && released) && timer.elapsed() < 5000) {
        CComEventList events;
        const E_ComErrorCode read = master->readEventHistory(&events);
        if (read != TOOL_ERROR_PARAM_VALUE_EMPTY_FILE) {  // else: a fresh board's history is empty yet
            ASSERT_EQ(read, kOk);
        }
        for (int i = 0; i < events.count(); ++i) {
            taken = taken || events.getEvent(i).getEventId() == 0x10004;
            released = released || events.getEvent(i).getEventId() == 0x10005;
        }
        if (!(taken && released))
            QThread::msleep(50);
    }
    EXPECT_TRUE(taken);
    EXPECT_TRUE(released);
    for (int kind : {1, 2, 3, 4}) {
        CComMessageList messages;
        const E_ComErrorCode result = master->readMessageHistory(kind, &messages);
        EXPECT_TRUE(comIsSuccess(result) || result == TOOL_ERROR_PARAM_VALUE_EMPTY_FILE) << kind << ": " << result;
    }
    // The cyclic log with the samples this test starts: the module count as
    // the set's member, sampled every 100 ms once the local recording is armed.
    ASSERT_EQ(takeControl(), kOk);
    // Written in this order: what to sample and how often first, the start command last, so that
    // the recording starts with its settings complete.
    const QList<CComParamVal> recording = {
        CComParamVal(kParamLogSetIds, 1, CComVariant(quint16(kParamGeneratorModuleCount), CComVariant::uint16), 0),
        CComParamVal(kParamLogSetSubIds, 1, CComVariant(quint8(1), CComVariant::uint8), 0),
        CComParamVal(kParamLogCycleTimeLocal, 1, CComVariant(quint32(100), CComVariant::uint32), 0),
        CComParamVal(kParamLogCommand, 1, CComVariant(qint32(eLogCommandStart), CComVariant::sint32), 0)};
    for (const CComParamVal& setting : recording)
        ASSERT_EQ(master->writeParameter(setting), kOk) << setting.getId();
    int samples = 0;
    timer.restart();
    while (samples < 2 && timer.elapsed() < 10000) {
        CComLoggedParameterList logged;
        const E_ComErrorCode cyclic = master->readCyclicParamLog(&logged);
        if (cyclic != TOOL_ERROR_PARAM_VALUE_EMPTY_FILE) { // else: no sample taken yet
            ASSERT_EQ(cyclic, kOk);
        }
        // Each read is counted from zero; added up over the passes, one sample read twice would
        // pass for two.
        samples = 0;
        for (int i = 0; i < logged.count(); ++i) {
            const CComParamVal sample = logged.getLoggedParameter(i).getParamVal();
            EXPECT_TRUE(comIsSuccess(sample.getErrorCode()));
            if (sample.getId() == kParamGeneratorModuleCount) {
                EXPECT_EQ(sample.getValue().toUint32(), 1u);
                ++samples;
            }
        }
        if (samples < 2)
            QThread::msleep(50);
    }
    EXPECT_GE(samples, 2) << "the armed recording samples its member into the cyclic log";
    // Services work again after the downloads.
    CComParamVal value;
    EXPECT_EQ(master->readParameter(CComParamDef(kParamDeviceType, 1, CComVariant::sint32), &value), kOk);
}

// Raises a real alarm by silence and checks it from outside: the connection in control sets its
// supervision time and then sends nothing, while a second one watches. The alarm is tied to the
// silent connection by its interface number.
TEST_F(AsipAgainstFirmware, MessageHistoryHoldsTheSupervisionAlarmOfThisConnection)
{
    CComParamVal value;
    ASSERT_EQ(master->readParameter(CComParamDef(kParamInterfaceNumber, 1, CComVariant::sint32), &value), kOk);
    const int id = value.getValue().toUint8();
    ASSERT_EQ(master->takeControl(), kOk);
    ASSERT_EQ(master->setUserRole(2), kOk);
    // The connection in control falls silent for longer than its supervision time.
    ASSERT_EQ(master->writeParameter(
                  CComParamVal(kParamSupervisionTime, 1, CComVariant(quint16(200), CComVariant::uint16), 0)),
              kOk);
    // A second connection, not in control, reads the alarms until the one
    // this connection raised is there.
    CComAsipEthernetMaster watcher;
    watcher.setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", port));
    ASSERT_EQ(watcher.connectToDevice(), kOk);
    // From here to the end master must stay unused: an exchange on it would break the silence that
    // raises the alarm.
    bool found = false;
    E_ComErrorCode read = kOk;
    QElapsedTimer timer;
    timer.start();
    while (!found && timer.elapsed() < 10000) {
        CComMessageList messages;
        // A failed read does not end the loop, as the history may still be empty; the last result
        // is kept for the message below.
        read = watcher.readMessageHistory(e_ComHistoryAlarms, &messages);
        for (int i = 0; i < messages.count(); ++i) {
            const CComMessage& m = messages.getMessage(i);
            // Both parts have to match, so that a supervision alarm of another interface is not
            // taken for this one.
            found = found || (m.getMessageId() == int(kErrorInterfaceSupervision) && m.getAdditionalInfo() == id);
        }
        if (!found)
            QThread::msleep(50);
    }
    EXPECT_TRUE(found) << "last read: " << read;
    // and the silent connection lost control
    ASSERT_EQ(watcher.readParameter(CComParamDef(kParamActiveInterface, 1, CComVariant::uint8), &value), kOk);
    EXPECT_NE(value.getValue().toUint8(), id);
    watcher.disconnectFromDevice();
}

TEST_F(AsipAgainstFirmware, DataLogBehindSoftOsziIsParsed)
{
    // A big-endian log of two channels (INTEGER16, FLOAT32) and three samples.
    QByteArray log = QByteArray::fromHex("0701020000000000000064000003e8000000000002001200000003"
                                         "023d0103" "025801" "08");
    // The first two columns give the time stamp: 10 s and 0x1f4 = 500 steps of 1000 ns make
    // 10000500000 ns. The other two are the channel values: fffe is -2 as a signed 16-bit number,
    // 3fc00000 is 1.5 as a float.
    const char* rows[] = {"000000000000000a" "000001f4" "fffe" "3fc00000",
                          "000000000000000a" "000003e8" "0003" "bf800000",
                          "000000000000000b" "00000000" "7fff" "00000000"};
    for (const char* row : rows)
        log += QByteArray::fromHex(row);
    // planted into the read file, once the log control has made it anew
    ASSERT_EQ(placeSoftOsziReadFile(*master, root, log), QString());
    QTemporaryDir dir;
    C_ComDataLog dataLog;
    ASSERT_EQ(master->readDataLog(dir.filePath("SoftOszi"), &dataLog), kOk);
    EXPECT_EQ(dataLog.m_byteOrder, 1);
    EXPECT_EQ(dataLog.m_sampleRateNs, 1000u);
    ASSERT_EQ(dataLog.m_channels.size(), 2);
    EXPECT_EQ(dataLog.m_channels.at(0).m_paramDef.getId(), 573);
    EXPECT_EQ(dataLog.m_channels.at(0).m_samples, (QVector<double>{-2, 3, 32767}));
    EXPECT_EQ(dataLog.m_channels.at(1).m_samples, (QVector<double>{1.5, -1, 0}));
    EXPECT_EQ(dataLog.m_timeStamps, (QVector<qint64>{10000500000LL, 10001000000LL, 11000000000LL}));
}

// Sets roles in rising and falling order and checks each from three sides: what master remembers,
// what the device tells this connection, and the level a second connection reads. Two log-ons that
// have to fail come last, because they spoil the settings file.
TEST_F(AsipAgainstFirmware, UserRolesEndAtTheMappedLevel)
{
    CComParamVal value;
    ASSERT_EQ(master->readParameter(CComParamDef(kParamInterfaceNumber, 1, CComVariant::sint32), &value), kOk);
    const int id = value.getValue().toUint8();
    // A second connection watches the level of the first one.
    CComAsipEthernetMaster watcher;
    watcher.setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", port));
    ASSERT_EQ(watcher.connectToDevice(), kOk);
    // The list ends with 0, on which the check after the failed log-on relies: role 4 is asked for
    // there and 0 has to remain.
    for (quint32 role : {1u, 2u, 4u, 3u, 0u, 2u, 0u}) {
        ASSERT_EQ(master->setUserRole(role), kOk) << role;
        EXPECT_EQ(master->getCurrentUserRole(), role);
        qint32 reported = -1;
        EXPECT_EQ(master->getUserRole(&reported), kOk);
        EXPECT_EQ(reported, qint32(role));
        // The sub-index is the interface number of the first connection, so the watcher reads that
        // connection's level and not its own. The device reports a level here, hence the
        // conversion with roleToLevel() below.
        ASSERT_EQ(watcher.readParameter(CComParamDef(kParamInterfaceRole, id, CComVariant::uint8), &value), kOk);
        EXPECT_EQ(value.getValue().toUint8(), CComAsipMaster::roleToLevel(role)) << role;
    }
    // A wrong answer: the level stays (no settings constants that match).
    QFile settings(pcSettings);
    ASSERT_TRUE(settings.open(QIODevice::WriteOnly | QIODevice::Truncate));
    settings.write("M1 = 1\nA1 = 0\nM2 = 1\nA2 = 0\nM3 = 0\nM4 = 1\nA3 = 0\nK = 0\n");
    // Closed before the log-on so that the new content has reached the file when setUserRole()
    // needs it.
    settings.close();
    EXPECT_EQ(master->setUserRole(4), TOOL_ERROR_ETHERNET_ERROR_SETTING_USER_ROLE);
    EXPECT_EQ(master->getCurrentUserRole(), 0u);
    // Without the settings file no log-on starts.
    QFile::remove(pcSettings);
    EXPECT_EQ(master->setUserRole(1), TOOL_ERROR_ETHERNET_ERROR_SETTING_USER_ROLE);
    watcher.disconnectFromDevice();
}

TEST_F(AsipAgainstFirmware, TraceLinesOfRealExchanges)
{
    QFile::remove(master->trace().filePath());
    // Turns the trace on through a parameter. This write leaves no line itself: the two lines
    // expected below belong to the two reads.
    ASSERT_EQ(master->writeParameter(CComParamVal(kParamTraceSwitch, 1, CComVariant(1, CComVariant::bit), 0)), kOk);
    CComParamVal value;
    master->readParameter(CComParamDef(kParamDeviceType, 1, CComVariant::sint32), &value);
    master->readParameter(CComParamDef(9999, 1, CComVariant::sint32), &value);
    const QStringList lines = traceLines(*master);
    ASSERT_EQ(lines.size(), 2);
    const QRegularExpression format("^dT= \\d+\\.\\d{1,3}ms; -> 0x[0-9a-f]+; <- 0x[0-9a-f]*; info: \\d+$");
    for (const QString& line : lines)
        EXPECT_TRUE(format.match(line).hasMatch()) << line.toStdString();
    // Length 06, then 00 01, the index 105 low byte first as 69 00, sub-index 01 and ff. In the
    // line of the refused read, 9999 is 0x270f and so goes out as 0f 27.
    EXPECT_TRUE(lines[0].contains("; -> 0x060001690001ff; <- 0x")) << lines[0].toStdString();
    EXPECT_TRUE(lines[0].endsWith("; info: 0")) << lines[0].toStdString();
    EXPECT_TRUE(lines[1].contains("; -> 0x0600010f2701ff; <- 0x")) << lines[1].toStdString();
    // The answer repeats index and sub-index and ends with 05, which readParameter() reports as
    // 8448 + 5 = 8453. The info stays 0 although the device refused the item.
    EXPECT_TRUE(lines[1].endsWith("0f270105; info: 0")) << lines[1].toStdString();
}

} // namespace
