// The TCP backend against ctrl_generator through a recording proxy: the
// bytes of five typical exchanges on the wire, next to the results the
// backend decodes from them.
#include "Source_Com/CComAsipEthernetBackend.h"
#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/ComParameterIndices.h"
#include "Source_Com/CComEvent.h"
#include "Source_Com/CComVariant.h"
#include "firmware/PatientExchange.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/LinkProxies.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <QDir>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>
#include <QtEndian>


#include <memory>

namespace {

constexpr E_ComErrorCode kWireOk = TOOL_ERROR_COM_NONE;

// The answer to the last request equal to `request`; empty when none.
QByteArray answerTo(const TcpRecordingProxy& proxy, const QByteArray& request)
{
    const QList<QByteArray> requests = proxy.frames(true);
    const QList<QByteArray> answers = proxy.frames(false);
    // The history is read until it holds the event: only its last read
    // matches what the backend decoded.
    const int i = requests.lastIndexOf(request);
    return i >= 0 && i < answers.size() ? answers.at(i) : QByteArray();
}

// Answer bytes with the status byte (second byte) taken out, and the status byte.
QByteArray withoutStatus(QByteArray answer, quint8* status)
{
    if (answer.size() < 2)
        return answer;
    *status = static_cast<quint8>(answer.at(1));
    return answer.remove(1, 1);
}

QByteArray hex(const char* text) { return QByteArray::fromHex(text); }

// Longest wait for an event to reach the device's history.
constexpr int kHistoryWaitMs = 5000;

TEST(BackendWireExchanges, FiveExchangesByteForByteWithTheirDecodedResults)
{
    QTemporaryDir board;
    ASSERT_TRUE(board.isValid());
    const QString root = board.filePath("board");
    const QString config = root + "/opt/ZQ/prog/config";
    ASSERT_TRUE(QDir().mkpath(config));
    ASSERT_TRUE(QFile::copy(QStringLiteral(KM_SOURCE_DIR) + "/controller/interfaces/config/AccessCode.conf",
                            config + "/AccessCode.conf"));
    QFile::setPermissions(config + "/AccessCode.conf", QFile::ReadOwner | QFile::WriteOwner);
    CtrlGeneratorProcess generator(
        {"--root", root.toStdString(), "--service-port", "0", "--customer-port", "0"}, {});
    ASSERT_TRUE(generator.started());
    const std::uint16_t port = generator.servicePort();
    ASSERT_NE(port, 0) << generator.text();
    TcpRecordingProxy proxy(port);

    CComAsipEthernetBackend backend;
    backend.setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", proxy.port()));
    givePatientExchangeTimeouts(backend.master());
    ASSERT_EQ(backend.connectDevice(), kWireOk);

    // 1. Identification.
    CComParamVal value;
    ASSERT_EQ(backend.readParameter(CComParamDef(kParamDeviceType, 1, CComVariant::sint32), &value), kWireOk);
    const qint32 deviceType = value.getValue().toSint32();
    CComSystemData data;
    EXPECT_EQ(backend.readSystemData(&data), kWireOk);
    EXPECT_EQ(data.deviceType, deviceType);
    // 2. User role.
    int role = -1;
    ASSERT_EQ(backend.getUserRole(&role), kWireOk);
    EXPECT_EQ(role, 0);
    // 3. Control, then the save command.
    ASSERT_EQ(backend.takeControl(), kWireOk);
    ASSERT_EQ(backend.saveParameters(), kWireOk);
    // 4. Limits.
    CComParamDefList limit;
    limit.append(CComParamDef(573, 1, CComVariant::uint32));
    CComParamValList lower, upper;
    ASSERT_EQ(backend.readLowerLimits(limit, &lower), kWireOk);
    ASSERT_EQ(backend.readUpperLimits(limit, &upper), kWireOk);
    ASSERT_EQ(lower.size(), 1);
    ASSERT_EQ(upper.size(), 1);
    EXPECT_EQ(lower.first().getValue().toUint32(), 1000u);
    EXPECT_EQ(upper.first().getValue().toUint32(), 100000u);
    // 5. Event history, with the control event of step 3. The firmware enters
    // it in its own task, so the history is read again until it holds it.
    bool controlEvent = false;
    CComEventList events;
    QElapsedTimer waited;
    waited.start();
    for (;;) {
        events = CComEventList();
        const E_ComErrorCode read = backend.readEventHistory(&events);
        ASSERT_TRUE(read == kWireOk || read == TOOL_ERROR_PARAM_VALUE_EMPTY_FILE) << read;  // empty: not yet
        for (int i = 0; i < events.count(); ++i)
            controlEvent = controlEvent || events.getEvent(i).getEventId() == 0x10004;
        if (controlEvent || waited.elapsed() > kHistoryWaitMs)
            break;
        QThread::msleep(50);
    }
    EXPECT_TRUE(controlEvent) << "not in the history after " << kHistoryWaitMs << " ms";
    backend.disconnectDevice();

    struct Row {
        const char* what;
        QByteArray request;
        QByteArray answerWithoutStatus;
        bool controlHeld;
    };
    const Row rows[] = {
        {"read 106", hex("0600016a0001ff"), hex("0b016a0001000700000000"), false},
        {"role 381", hex("0600017d0101ff"), hex("08017d0101000500"), false},
        {"take control", hex("06000501000 0ff"), hex("060501000 0ff"), true},
        {"save", hex("0b0002c401010004 1f000000"), hex("0602c40101ff"), true},
        {"lower 573", hex("06001a3d0201ff"), hex("0b1a3d0201 0007e8030000"), true},
        {"upper 573", hex("06001b3d0201ff"), hex("0b1b3d02010007a0860100"), true},
        {"close history", hex("0600030600 0bff"), hex("060306000bff"), true},
    };
    // The device type of the board, as the backend decoded it.
    quint8 status = 0;
    const QByteArray identity = withoutStatus(answerTo(proxy, hex("0600016900 01ff")), &status);
    ASSERT_EQ(identity.size(), 11);
    EXPECT_EQ(identity.left(7).toHex(), hex("0b01690001 0004").toHex());
    EXPECT_EQ(qFromLittleEndian<qint32>(identity.constData() + 7), deviceType);
    EXPECT_EQ(status & 0x48, 0x40);
    for (const Row& row : rows) {
        quint8 status = 0;
        EXPECT_EQ(withoutStatus(answerTo(proxy, row.request), &status).toHex(), row.answerWithoutStatus.toHex())
            << row.what;
        EXPECT_EQ(status & 0x40, 0x40) << row.what;
        EXPECT_EQ(status & 0x37, 0) << row.what;
        EXPECT_EQ((status & 0x08) != 0, row.controlHeld) << row.what;
    }

    // History select and first block: sizes and records follow the count.
    const QByteArray select = withoutStatus(answerTo(proxy, QByteArray("\x13\x00\x03\x01\x00\x00\x00\x5f\x0bHisto.Event", 20)), &status);
    ASSERT_EQ(select.size(), 11);
    EXPECT_EQ(select.left(7).toHex(), hex("0b0301000b0040").toHex());
    const quint32 size = qFromLittleEndian<quint32>(select.constData() + 7);
    ASSERT_GT(size, 0u);
    EXPECT_EQ(size % 24, 0u);
    const int n = static_cast<int>(size / 24);
    EXPECT_EQ(events.count(), n);
    const QByteArray block = withoutStatus(answerTo(proxy, hex("060003030 00bff")), &status);
    const int k = qMin(n, 9);
    ASSERT_EQ(block.size(), 5 + 26 * k);
    EXPECT_EQ(static_cast<quint8>(block.at(0)), 5 + 26 * k);
    EXPECT_EQ(block.mid(1, 2).toHex(), hex("0303").toHex());
    EXPECT_EQ(static_cast<quint8>(block.at(3)), n <= 9 ? 1 : 2);
    EXPECT_EQ(static_cast<quint8>(block.at(4)), 0x0b);
    for (int r = 0; r < k; ++r)
        EXPECT_EQ(block.mid(5 + 26 * r, 2).toHex(), hex("0052").toHex()) << r;
}

} // namespace
