// The TCP master against a scripted device on loopback: framing, attempts,
// time-outs, segments, connection handling and file transfers.
#include "fakes/EndRecorder.h"
#include "fakes/FakeAsipDevice.h"

#include "Source_Com/CComAsipEthernetMaster.h"
#include "Source_Com/ComAnswerClock.h"
#include "Source_Com/ComParameterIndices.h"
#include "Source_Com/CComEthernetFileTransferThread.h"
#include "Source_Com/CComVariant.h"
#include "Source_Com/ComExchangeInThread.h"
#include "testsupport/PcWaitFor.h"
#include "testsupport/QtPrinters.h"

#include <gtest/gtest.h>

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTcpServer>
#include <QTemporaryDir>
#include <QThread>
#include <QTimer>

#include <atomic>
#include <functional>
#include <memory>

namespace {

constexpr E_ComErrorCode kMasterOk = TOOL_ERROR_COM_NONE;
using Reply = FakeAsipDevice::Reply;

// fromHex skips characters that are not hex digits, so the blanks inside some of the literals
// change nothing.
QByteArray hexMasterBytes(const char* text) { return QByteArray::fromHex(text); }

// Answer of a read of 105: sint32 2.
const QByteArray kRead105 = hexMasterBytes("06000169000 1ff");
// After the two bytes 40 01 come 69 00 (105, low byte first) and further header bytes, then 04 as
// the number of value bytes and 02 00 00 00, which is 2 with the low byte first.
const QByteArray kAnswer105 = hexMasterBytes("4001690001000402000000");

// The configuration must be set before the connect, which takes host and port from it. A failed
// connect is reported with EXPECT, since ASSERT cannot be used in a function that returns a value.
// The caller then still gets a master, but an unconnected one.
std::unique_ptr<CComAsipEthernetMaster> connectedMaster(const FakeAsipDevice& device, int timeoutMs = 300)
{
    auto master = std::make_unique<CComAsipEthernetMaster>();
    master->setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", device.port()));
    master->setExchangeTimeouts(timeoutMs, timeoutMs);
    EXPECT_EQ(master->connectToDevice(), kMasterOk);
    return master;
}

TEST(AsipEthernetMaster, OneFramePerExchangeAlsoWhenTheAnswerComesInPieces)
{
    // The index counts the requests the device has received, so the first exchange gets its answer
    // in one write and the later ones get it in three. The pieces are 1, 4 and 7 bytes long, and
    // their delays stay far below the 300 ms time-out.
    FakeAsipDevice device([](const QByteArray&, int index) -> Reply {
        const QByteArray frame = FakeAsipDevice::frame(kAnswer105);
        if (index == 0)
            return FakeAsipDevice::answer(kAnswer105);
        // Length byte alone, then the payload in two pieces.
        return Reply{{{0, frame.left(1)}, {40, frame.mid(1, 4)}, {40, frame.mid(5)}}, false};
    });
    auto master = connectedMaster(device);
    for (int i = 0; i < 2; ++i) {
        QByteArray answer;
        EXPECT_EQ(master->transceive(kRead105, answer), kMasterOk) << i;
        EXPECT_EQ(answer, kAnswer105) << i;
    }
    // Two exchanges gave exactly two requests, so the answer in pieces did not lead to a repeat.
    EXPECT_EQ(device.requests().size(), 2);
    // The device records a request without its leading length byte: 06 stands for the six bytes
    // after it, and these are what mid(1) leaves.
    EXPECT_EQ(device.requests().first(), kRead105.mid(1));

    CComParamVal value;
    // This is the third request, so its answer comes in pieces too, now through the call that also
    // decodes the value.
    EXPECT_EQ(master->readParameter(CComParamDef(kParamDeviceType, 1, CComVariant::sint32), &value), kMasterOk);
    EXPECT_EQ(value.getValue().toSint32(), 2);
}

TEST(AsipEthernetMaster, OnlyReadsAreSentAgainAfterAFailedAttempt)
{
    // A row gives one request, the device's reply to every attempt, the code expected after the
    // last attempt and the total number of sends, the first one included.
    struct Row {
        const char* what;
        QByteArray request;
        Reply reply;
        E_ComErrorCode code;
        int sends;
    } rows[] = {
        {"read, empty frames", kRead105, FakeAsipDevice::answer(QByteArray()), TOOL_ERROR_ETHERNET_EMPTY_VALUE_LIST, 3},
        {"read, no answer", kRead105, FakeAsipDevice::silence(), TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT, 3},
        {"limit read, no answer", hexMasterBytes("06001a3d0201ff"), FakeAsipDevice::silence(),
         TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT, 3},
        {"write, no answer", hexMasterBytes("0b0002c4010100041f000000"), FakeAsipDevice::silence(),
         TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT, 1},
        {"write, empty frame", hexMasterBytes("0b0002c4010100041f000000"), FakeAsipDevice::answer(QByteArray()),
         TOOL_ERROR_ETHERNET_EMPTY_VALUE_LIST, 1},
        {"control access, no answer", hexMasterBytes("0600050100 00ff"), FakeAsipDevice::silence(),
         TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT, 1},
        {"history select, no answer", hexMasterBytes("13000301000000 5f0b486973746f2e4576656e74"), FakeAsipDevice::silence(),
         TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT, 1},
    };
    for (const Row& row : rows) {
        FakeAsipDevice device([&](const QByteArray&, int) { return row.reply; });
        // The short time-out keeps the rows with three attempts quick: three waits of 150 ms take
        // about half a second.
        auto master = connectedMaster(device, 150);
        QByteArray answer;
        EXPECT_EQ(master->transceive(row.request, answer), row.code) << row.what;
        QElapsedTimer timer;
        timer.start();
        // The device may record a request a little after transceive has returned, so the test
        // polls for the expected count, for at most 3 seconds.
        while (device.requests().size() < row.sends && timer.elapsed() < 3000)
            QThread::msleep(5);
        // The loop above ends as soon as the expected count is reached. This extra wait gives one
        // send too many the time to show up before the exact comparison.
        QThread::msleep(100);
        EXPECT_EQ(device.requests().size(), row.sends) << row.what;
    }
}

TEST(AsipEthernetMaster, BytesWaitingBeforeAnExchangeAreNeverItsAnswer)
{
    // The first answer is followed by a stray frame.
    FakeAsipDevice device([](const QByteArray&, int index) -> Reply {
        // Sending both frames in one write puts the stray one right behind the answer, so it can
        // already be waiting when the second exchange begins.
        if (index == 0)
            // The answer and a stray frame in one write.
            return Reply{{{0, FakeAsipDevice::frame(kAnswer105) + FakeAsipDevice::frame(hexMasterBytes("4001ff"))}}, false};
        // The second answer carries 7 instead of 2, so an old answer taken by mistake could not
        // pass for the new one.
        return FakeAsipDevice::answer(hexMasterBytes("4001690001000407000000"));
    });
    auto master = connectedMaster(device);
    QByteArray answer;
    ASSERT_EQ(master->transceive(kRead105, answer), kMasterOk);
    // The pause lets the stray frame arrive before the second exchange starts. Without it the
    // frame could come in during that exchange, which is a different case.
    QThread::msleep(100);
    ASSERT_EQ(master->transceive(kRead105, answer), kMasterOk);
    EXPECT_EQ(answer, hexMasterBytes("4001690001000407000000"));
}

TEST(AsipEthernetMaster, ConnectingAndTheSharedConnectTimeOut)
{
    CComAsipEthernetMaster master;
    master.setExchangeTimeouts(300, 300);
    // An empty host counts as no configuration: the connect fails with its own code and the socket
    // stays unconnected.
    master.setInterfaceConfiguration(CComInterfaceEthernetConfiguration(QString(), 1234));
    EXPECT_EQ(master.connectToDevice(), TOOL_ERROR_ETHERNET_NO_INTERFACE_CONFIGURATION);
    EXPECT_EQ(master.socketState(), QAbstractSocket::UnconnectedState);

    // A port nobody listens on: refused, and the next connect may wait longer.
    quint16 closedPort = 0;
    {
        // Listening on port 0 lets the system choose a free port. The probe closes at the end of
        // the block, so nothing listens on that port when the master tries it.
        QTcpServer probe;
        ASSERT_TRUE(probe.listen(QHostAddress::LocalHost, 0));
        closedPort = probe.serverPort();
    }
    master.setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", closedPort));
    EXPECT_EQ(master.connectToDevice(), TOOL_ERROR_ETHERNET_CONNECTION_REFUSED);
    // The connect time-out is static, so all masters share it. The refused connect has raised it
    // to 20000 ms, and the next successful one brings it back to 5000 ms.
    EXPECT_EQ(CComAsipEthernetMaster::connectTimeoutMs(), 20000);

    FakeAsipDevice device([](const QByteArray&, int) { return FakeAsipDevice::answer(kAnswer105); });
    master.setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", device.port()));
    EXPECT_EQ(master.connectToDevice(), kMasterOk);
    EXPECT_EQ(CComAsipEthernetMaster::connectTimeoutMs(), 5000);
    // Connecting again closes the connection first.
    EXPECT_EQ(master.connectToDevice(), kMasterOk);
    QByteArray answer;
    EXPECT_EQ(master.transceive(kRead105, answer), kMasterOk);
    // The answered exchange before this line proves that the second connection is in use, so the
    // device has accepted both by now and the count is settled.
    EXPECT_EQ(device.connections(), 2);
    EXPECT_EQ(master.disconnectFromDevice(), kMasterOk);
    EXPECT_EQ(master.socketState(), QAbstractSocket::UnconnectedState);
    // Only failure is asked for here; which code an exchange without a connection returns is left
    // open.
    EXPECT_FALSE(comIsSuccess(master.transceive(kRead105, answer)));
}

TEST(AsipEthernetMaster, ARemoteCloseIsAnErrorAndIsRelayed)
{
    // The reply has no pieces and the close flag set, so the device drops the connection instead
    // of answering.
    FakeAsipDevice device([](const QByteArray&, int) { return Reply{{}, true}; });
    auto master = connectedMaster(device);
    QList<QAbstractSocket::SocketError> errors;
    // The lambda is connected before the exchange, because the signal may already be emitted while
    // transceive is still running.
    QObject::connect(master.get(), &CComAsipEthernetMaster::signalSocketError,
                     [&](QAbstractSocket::SocketError error) { errors.append(error); });
    QByteArray answer;
    EXPECT_EQ(master->transceive(hexMasterBytes("0b0002c4010100041f000000"), answer),
              TOOL_ERROR_ETHERNET_REMOTE_HOST_CLOSED);
    // The signal may also come after transceive has returned, so the test gives it up to a second.
    pcWaitFor([&] { return !errors.isEmpty(); }, 1000);
    ASSERT_FALSE(errors.isEmpty());
    EXPECT_EQ(errors.first(), QAbstractSocket::RemoteHostClosedError);
}

TEST(AsipEthernetMaster, ARemoteCloseGivesTheRemoteCloseCodeForReadsAndWrites)
{
    const QByteArray requests[] = {kRead105, hexMasterBytes("0b0002c4010100041f000000")};  // a read is sent again
    // Each request gets its own device and master, so the closed link of the first pass cannot
    // influence the second.
    for (const QByteArray& request : requests) {
        SCOPED_TRACE(request.toHex().toStdString());
        FakeAsipDevice device([](const QByteArray&, int) { return Reply{{}, true}; });
        auto master = connectedMaster(device);
        QByteArray answer;
        EXPECT_EQ(master->transceive(request, answer), TOOL_ERROR_ETHERNET_REMOTE_HOST_CLOSED);
        // The second call starts on a link that is already closed and must still give the remote
        // close code, not a more general one.
        EXPECT_EQ(master->transceive(request, answer), TOOL_ERROR_ETHERNET_REMOTE_HOST_CLOSED) << "and after it";
    }
}

TEST(AsipEthernetMaster, SocketErrorsMapTo384PlusTheirNumber)
{
    // Qt gives UnknownSocketError the number -1, which plain addition would turn into 383. It has
    // its own result, 398. The other two follow the sum: 384 + 0 and 384 + 5.
    EXPECT_EQ(CComEthernetFileTransferThread::socketErrorToComError(QAbstractSocket::UnknownSocketError), 398);
    EXPECT_EQ(CComEthernetFileTransferThread::socketErrorToComError(QAbstractSocket::ConnectionRefusedError), 384);
    EXPECT_EQ(CComEthernetFileTransferThread::socketErrorToComError(QAbstractSocket::SocketTimeoutError), 389);
    CComAsipEthernetMaster master;
    // On a master that was never connected, a code that does not come from the socket passes
    // through unchanged.
    EXPECT_EQ(master.filterLinkError(TOOL_ERROR_ETHERNET_EMPTY_VALUE_LIST), TOOL_ERROR_ETHERNET_EMPTY_VALUE_LIST);
    // An abort with no transfer under way must do no harm. The status call still succeeds and
    // reports -1; progress starts at 0, so the -1 was really written by the call.
    master.abortFileTransfer();
    int progress = 0;
    EXPECT_EQ(master.getFileTransferStatus(&progress), kMasterOk);
    EXPECT_EQ(progress, -1);
}

// In the GUI thread an exchange that waits for a silent device lets the
// thread's timers run. What they ask of the same master meanwhile never
// waits for the mutex the exchange holds (that would never end): another
// exchange, a connect or a new configuration is refused at once (waiting
// for the answer) and never reaches the device; a disconnect closes the link, and the waiting
// exchange ends at once instead of after its time-out.
TEST(AsipEthernetMaster, TheEventsOfAWaitingExchangeInTheGuiThreadNeverWaitForIt)
{
    // The write is sent once, so the undisturbed rows last one time-out of 1500 ms. A read would
    // be repeated and take three times as long.
    constexpr int kTimeoutMs = 1500;
    const QByteArray write = hexMasterBytes("0b0002c4010100041f000000");  // sent once
    struct Row {
        const char* what;
        // This runs inside the timer's handler, on the same thread and below the waiting
        // transceive on the stack. If it waited for that exchange, neither of the two could ever
        // go on.
        std::function<E_ComErrorCode(CComAsipEthernetMaster&)> nested;
        E_ComErrorCode nestedCode;
        bool endsAtOnce;
    } rows[] = {
        {"another exchange",
         [](CComAsipEthernetMaster& master) {
             QByteArray answer;
             return master.transceive(kRead105, answer);
         },
         TOOL_ERROR_COM_WAITING_FOR_ANSWER, false},
        {"a connect", [](CComAsipEthernetMaster& master) { return master.connectToDevice(); },
         TOOL_ERROR_COM_WAITING_FOR_ANSWER, false},
        {"a new configuration",
         [](CComAsipEthernetMaster& master) {
             return master.setInterfaceConfiguration(CComInterfaceEthernetConfiguration("127.0.0.1", 1));
         },
         TOOL_ERROR_COM_WAITING_FOR_ANSWER, false},
        {"a download",
         [](CComAsipEthernetMaster& master) {
             // The directory is gone again when the lambda returns. That is enough here, because
             // the download is refused before a transfer starts.
             QTemporaryDir dir;
             return master.downloadFile("Histo.Event", dir.filePath("h.bin"));
         },
         TOOL_ERROR_COM_WAITING_FOR_ANSWER, false},
        {"a disconnect", [](CComAsipEthernetMaster& master) { return master.disconnectFromDevice(); },
         TOOL_ERROR_COM_NONE, true},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakeAsipDevice device([](const QByteArray&, int) { return FakeAsipDevice::silence(); });
        auto master = connectedMaster(device, kTimeoutMs);
        int ticks = 0;
        bool markedAsExchange = false;
        E_ComErrorCode nestedCode = kMasterOk;
        QTimer tick;
        QObject::connect(&tick, &QTimer::timeout, [&] {
            // Comparing with exactly 2 makes the nested call happen once, about 20 ms into the
            // wait. Later ticks only count on.
            if (++ticks == 2) {
                markedAsExchange = comExchangeRunningInThisThread();
                nestedCode = row.nested(*master);
            }
        });
        tick.start(10);
        QElapsedTimer elapsed;
        elapsed.start();
        QByteArray answer;
        const E_ComErrorCode code = master->transceive(write, answer);
        const qint64 tookMs = elapsed.elapsed();
        tick.stop();

        EXPECT_GE(ticks, 2) << "the timers ran while the exchange waited";
        EXPECT_TRUE(markedAsExchange);
        EXPECT_EQ(nestedCode, row.nestedCode);
        EXPECT_FALSE(comExchangeRunningInThisThread()) << "after the exchange";
        // The limit is "at most one" because the disconnect comes so early that the device need
        // not have recorded the request yet.
        EXPECT_LE(device.requests().size(), 1) << "only the waiting exchange's request";
        if (row.endsAtOnce) {
            EXPECT_NE(code, kMasterOk);
            EXPECT_LT(tookMs, kTimeoutMs / 2);
            EXPECT_EQ(master->socketState(), QAbstractSocket::UnconnectedState);
        } else {
            EXPECT_EQ(code, TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
            // The 50 ms of slack allow for timers that fire slightly early.
            EXPECT_GE(tookMs, kTimeoutMs - 50);
        }
    }
}

// An abort of the thread's link waits (a disconnect asked for from the
// events of the wait) or the program's end (its quit ends every event loop)
// ends an exchange that waits for a silent device at once: the call
// returns 11 (aborted), the link is closed, later calls fail at once.
TEST(AsipEthernetMaster, AnAbortedWaitEndsTheExchangeAtOnceAndClosesTheLink)
{
    // The time-out is long on purpose: a read left to its three attempts would take about 15
    // seconds, so an end within one second can only come from the abort.
    constexpr int kTimeoutMs = 5000;
    struct Row {
        const char* what;
        std::function<void()> during;
    } rows[] = {
        {"the waits aborted", [] { comAbortLinkWaits(); }},
        {"the program quits", [] { QCoreApplication::quit(); }},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        FakeAsipDevice device([](const QByteArray&, int) { return FakeAsipDevice::silence(); });
        auto master = connectedMaster(device, kTimeoutMs);
        QElapsedTimer sinceAbort;
        // The timer can fire only because the waiting exchange runs the thread's events. It starts
        // the clock itself, so the time measured runs from the abort and not from the request.
        QTimer::singleShot(100, [&] {
            sinceAbort.start();
            row.during();
        });
        QByteArray answer;
        const E_ComErrorCode code = master->transceive(kRead105, answer);
        // If the exchange had ended by itself, the clock would never have been started and its
        // elapsed time would mean nothing, so the test stops here.
        ASSERT_TRUE(sinceAbort.isValid()) << "the exchange ended before the abort";
        const qint64 tookMs = sinceAbort.elapsed();
        // (a quit leaves the thread's loops ending at once until its main
        // loop has run: run it once)
        QTimer::singleShot(0, [] { QCoreApplication::quit(); });
        // The quit queued just before ends this loop on its first pass; without it exec would
        // block the test. The next row needs event loops that really wait again.
        QCoreApplication::exec();

        EXPECT_EQ(code, TOOL_ERROR_COM_EXCHANGE_ABORTED);
        EXPECT_LT(tookMs, 1000) << "not after the link's time";
        EXPECT_FALSE(comLinkWaitsAborted()) << "the abort ends with the exchange";
        EXPECT_EQ(master->socketState(), QAbstractSocket::UnconnectedState);
        EXPECT_EQ(device.requests().size(), 1) << "a read is not sent again after an abort";
        QElapsedTimer later;
        later.start();
        // The link is closed now, so this call must fail without waiting, and the device must not
        // see a second request.
        EXPECT_NE(master->transceive(kRead105, answer), kMasterOk);
        EXPECT_LT(later.elapsed(), 100) << "a later call fails at once";
        EXPECT_EQ(device.requests().size(), 1);
    }
}

// The look for a device that has not answered for long: one attempt that
// waits the short time only, where a read otherwise gets three attempts of
// the link's time.
TEST(AsipEthernetMaster, AShortWaitSendsTheRequestOnceAndWaitsOnlyItsTime)
{
    constexpr int kTimeoutMs = 3000;
    constexpr int kShortMs = 400;
    FakeAsipDevice device([](const QByteArray&, int) { return FakeAsipDevice::silence(); });
    auto master = connectedMaster(device, kTimeoutMs);
    // From here on an exchange has 400 ms instead of 3000 ms and a single attempt, even for a
    // read.
    master->setShortWait(kShortMs);
    QElapsedTimer elapsed;
    elapsed.start();
    QByteArray answer;
    EXPECT_EQ(master->transceive(kRead105, answer), TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
    const qint64 tookMs = elapsed.elapsed();
    EXPECT_GE(tookMs, kShortMs - 20);
    EXPECT_LT(tookMs, kTimeoutMs) << "one short wait, not the link's time";
    EXPECT_EQ(device.requests().size(), 1);

    // Back to the link's own waits: the answer that comes late is taken.
    FakeAsipDevice late([](const QByteArray&, int) {
        const QByteArray frame = FakeAsipDevice::frame(kAnswer105);
        // The answer comes after 800 ms: too late for the short wait, but well within the link's
        // 3000 ms.
        return Reply{{{2 * kShortMs, frame}}, false};
    });
    auto other = connectedMaster(late, kTimeoutMs);
    other->setShortWait(kShortMs);
    // Zero switches the short wait off again. If it still applied, the exchange below would end
    // after 400 ms with a time-out.
    other->setShortWait(0);
    EXPECT_EQ(other->transceive(kRead105, answer), kMasterOk);
    EXPECT_EQ(answer, kAnswer105);
}

// The same for the start of a download, whose first exchange runs in the
// calling thread: what the GUI thread's timers ask of the master while it
// waits is refused as busy (an exchange; another download as a transfer
// under way) and never waits
// for the link that the start holds.
TEST(AsipEthernetMaster, TheEventsOfAWaitingDownloadStartInTheGuiThreadNeverWaitForIt)
{
    constexpr int kTimeoutMs = 1000;
    FakeAsipDevice device([](const QByteArray&, int) { return FakeAsipDevice::silence(); });
    auto master = connectedMaster(device, kTimeoutMs);
    QTemporaryDir dir;
    int ticks = 0;
    bool markedAsExchange = false;
    E_ComErrorCode nestedRead = kMasterOk;
    E_ComErrorCode nestedDownload = kMasterOk;
    QTimer tick;
    QObject::connect(&tick, &QTimer::timeout, [&] {
        if (++ticks == 2) {
            markedAsExchange = comExchangeRunningInThisThread();
            QByteArray answer;
            nestedRead = master->transceive(kRead105, answer);
            // The nested download names another object than the waiting one. Had it reached the
            // device, its request would differ from the first one and show up in the comparison at
            // the end.
            nestedDownload = master->downloadFile("Histo.Alarm", dir.filePath("a.bin"));
        }
    });
    tick.start(10);
    const E_ComErrorCode code = master->downloadFile("Histo.Event", dir.filePath("h.bin"));
    tick.stop();

    EXPECT_GE(ticks, 2) << "the timers ran while the start waited";
    EXPECT_TRUE(markedAsExchange);
    EXPECT_EQ(nestedRead, TOOL_ERROR_COM_WAITING_FOR_ANSWER);
    EXPECT_EQ(nestedDownload, TOOL_ERROR_ETHERNET_FILE_TRANSFER_IN_PROGRESS);  // a transfer is under way
    // The device stays silent, so the start itself must fail in the end; the exact code is left
    // open.
    EXPECT_NE(code, kMasterOk);
    EXPECT_FALSE(comExchangeRunningInThisThread()) << "after the start";
    const QList<QByteArray> sent = device.requests();
    ASSERT_FALSE(sent.isEmpty());
    for (const QByteArray& request : sent)
        EXPECT_EQ(request, sent.first()) << "only the waiting start's request (or its repeats)";
}

// A device that serves one object in blocks and takes uploads; with
// dropFirstNext the answer to the first kind-4 request is never sent.
struct TransferDevice {
    QByteArray content;
    bool dropFirstNext = false;
    // Start of the next block to serve. No request sets it back to 0, so one object serves its
    // content once from the beginning.
    int offset = 0;
    // Start of the block served last, kept so that kind 5 can serve it again.
    int last = 0;
    QByteArray uploaded;
    Reply operator()(const QByteArray& p, int)
    {
        // The requests come without their length byte, so index 1 is the service and index 2 the
        // kind. The cast to quint8 keeps bytes from 0x80 upwards from turning negative.
        const int service = quint8(p.at(1));
        const int kind = quint8(p.at(2));
        if (service == 1)
            return FakeAsipDevice::answer(kAnswer105);
        if (kind == 1) {
            // Seven header bytes, then the size in four bytes with the low byte first: 1000 is
            // 0x3E8 and goes out as E8 03 00 00.
            QByteArray a = hexMasterBytes("400301000B0040");
            for (int i = 0; i < 4; ++i)
                a.append(char((content.size() >> (8 * i)) & 0xFF));
            return FakeAsipDevice::answer(a);
        }
        // The reply hands out 81, the byte by which block writes are recognised further down.
        if (kind == 2)
            return FakeAsipDevice::answer(hexMasterBytes("4003020081FF"));
        // The reply repeats the request's byte at index 4. mid gives an empty array if the request
        // is too short, where at would be out of range.
        if (kind == 6)
            return FakeAsipDevice::answer(QByteArray(hexMasterBytes("40030600")) + p.mid(4, 1) + hexMasterBytes("FF"));
        // The size is tested first, so that at(4) stays in range. Block reads carry another byte
        // there and fall through to the code below.
        if (p.size() > 8 && quint8(p.at(4)) == 0x81) { // block write: 00 03 k fl hh 00 5F n data
            uploaded.append(p.mid(8));
            return FakeAsipDevice::answer(hexMasterBytes("4003") + p.mid(2, 1) + hexMasterBytes("0181FF"));
        }
        // block read: 3 first, 4 next, 5 the previous block again
        int start = offset;
        // Going back to the last start also sets offset anew below, so the next kind 4 continues
        // right behind the repeated block.
        if (kind == 5)
            start = last;
        // With the eight header bytes, 247 data bytes make 255, the most that a one-byte length
        // can express. mid returns fewer bytes at the end of the content.
        const QByteArray chunk = content.mid(start, 247);
        last = start;
        offset = start + chunk.size();
        QByteArray a;
        // The fourth byte is 1 for the last block and 2 if more follow. For 1000 bytes the fifth
        // block holds the remaining 12 and carries the 1.
        a.append(char(0x40)).append(char(3)).append(char(kind)).append(char(offset >= content.size() ? 1 : 2));
        a.append(char(0x0B)).append(char(0)).append(char(0x5F)).append(char(chunk.size())).append(chunk);
        // last and offset have already moved on, as in a real device whose answer got lost on the
        // way. Clearing the flag lets the repeat through.
        if (kind == 4 && dropFirstNext) {
            dropFirstNext = false;
            return FakeAsipDevice::silence();
        }
        return FakeAsipDevice::answer(a);
    }
};

// Neighbouring blocks of 247 bytes differ, because 247 * 13 is not a multiple of 256. A lost,
// doubled or swapped block therefore shows in the comparison.
QByteArray pattern(int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i)
        bytes.append(char((i * 13 + 1) & 0xFF));
    return bytes;
}

// A file that cannot be opened gives an empty array, which then fails the comparison with the
// expected content.
QByteArray fileBytes(const QString& path)
{
    QFile file(path);
    return file.open(QIODevice::ReadOnly) ? file.readAll() : QByteArray();
}

// Polls until the status is 100 (done) or -1 (no transfer or a failed one), then waits for the
// thread to end as well, so that the file and the link can be used afterwards. If the time runs
// out, the last progress is returned.
int waitForTransferEnd(CComAsipEthernetMaster& master, int ms = 5000)
{
    int progress = 0;
    pcWaitFor([&] {
        master.getFileTransferStatus(&progress);
        return progress == 100 || progress == -1;
    }, ms);
    master.fileTransferThread()->waitForEnd(ms);
    return progress;
}

TEST(AsipEthernetMaster, DownloadAfterALostBlockAnswerAsksForTheRepeat)
{
    TransferDevice state;
    state.content = pattern(1000);
    state.dropFirstNext = true;
    FakeAsipDevice device([&](const QByteArray& p, int i) { return state(p, i); });
    auto master = connectedMaster(device, 1000);
    // The recorder is attached before the start, so that an early end signal is not missed.
    EndRecorder ends(master.get(), &CComAsipMaster::signalFileTransferEnd);
    QTemporaryDir dir;
    const QString local = dir.filePath("oszi.bin");
    ASSERT_EQ(master->downloadFile("SoftOszi", local), kMasterOk);
    EXPECT_EQ(waitForTransferEnd(*master), 100);
    EXPECT_EQ(fileBytes(local), state.content);
    QList<int> kinds;
    for (const QByteArray& r : device.requests())
        kinds.append(quint8(r.at(2)));
    // Kind 1 asks for the size and 3 for the first block. The answer to the first 4 is lost, 5
    // fetches the same block from 247 again, three more 4s bring the rest up to 741, 988 and 1000,
    // and 6 closes.
    EXPECT_EQ(kinds, (QList<int>{1, 3, 4, 5, 4, 4, 4, 6}));
    // The end signal may reach this thread only after the transfer thread has ended, so the test
    // waits for it.
    pcWaitFor([&] { return ends.size() == 1; }, 2000);
    ASSERT_EQ(ends.size(), 1);
    EXPECT_EQ(ends.codes().first(), kMasterOk);
    // The socket is back in the master's thread: ordinary services work.
    CComParamVal value;
    EXPECT_EQ(master->readParameter(CComParamDef(kParamDeviceType, 1, CComVariant::sint32), &value), kMasterOk);
}

// The answer clock counts every exchange the device answered, in the GUI
// thread and in the transfer thread, and nothing else: not a read that
// timed out, not a pseudo-parameter the master answers itself.
TEST(AsipEthernetMaster, TheAnswerClockCountsEveryAnsweredExchangeAndNothingElse)
{
    TransferDevice state;
    state.content = pattern(1000);
    // Atomic, because the test changes it while the device's callback may read it.
    std::atomic<bool> silent{false};
    FakeAsipDevice device([&](const QByteArray& p, int i) { return silent ? FakeAsipDevice::silence() : state(p, i); });
    auto master = connectedMaster(device, 300);
    ComAnswerClock clock;
    master->setAnswerClock(&clock);
    CComParamVal value;
    ASSERT_EQ(master->readParameter(CComParamDef(kParamDeviceType, 1, CComVariant::sint32), &value), kMasterOk);
    EXPECT_EQ(clock.answers(), 1u);
    EXPECT_GT(clock.lastAnswerMs(), 0);

    ASSERT_EQ(master->readParameter(CComParamDef(kParamTraceSwitch, 1, CComVariant::uint8), &value), kMasterOk);
    EXPECT_EQ(clock.answers(), 1u) << "a pseudo-parameter is no exchange";
    silent = true;
    EXPECT_EQ(master->readParameter(CComParamDef(kParamDeviceType, 1, CComVariant::sint32), &value),
              TOOL_ERROR_ETHERNET_SOCKET_TIMEOUT);
    EXPECT_EQ(clock.answers(), 1u) << "a time-out is no answer";
    silent = false;

    // The requests so far include the repeats that got no answer, so only the difference can be
    // compared with the clock. A download of 1000 bytes without losses adds seven: the size, five
    // blocks and the close.
    const int requestsBefore = device.requests().size();
    QTemporaryDir dir;
    ASSERT_EQ(master->downloadFile("SoftOszi", dir.filePath("oszi.bin")), kMasterOk);
    EXPECT_EQ(waitForTransferEnd(*master), 100);
    // every request of the transfer was answered
    EXPECT_EQ(clock.answers(), 1u + quint64(device.requests().size() - requestsBefore));
}

TEST(AsipEthernetMaster, ServicesRefuseWhileATransferRunsAndUploadsArrive)
{
    TransferDevice state;
    FakeAsipDevice device([&](const QByteArray& p, int i) {
        // Holds back the answer to the first block by 150 ms, long enough for the refused calls
        // further down to meet a running transfer.
        if (quint8(p.at(1)) == 3 && quint8(p.at(2)) == 3)
            QThread::msleep(150); // keeps the transfer running for a while
        return state(p, i);
    });
    auto master = connectedMaster(device, 1000);
    QTemporaryDir dir;
    const QString local = dir.filePath("app.tar.bz2");
    // An exact multiple of the block size is the edge case: the fifth block is full and must still
    // be marked as the last, with no empty sixth one after it.
    const QByteArray content = pattern(5 * 247);
    {
        QFile file(local);
        // The file closes at the end of this block, which writes its buffer out before the upload
        // reads it.
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    ASSERT_EQ(master->updateSoftware(local, "Bin.Application"), kMasterOk);
    // 247 * 5: the fifth block carries the last flag.
    EXPECT_EQ(waitForTransferEnd(*master), 100);
    EXPECT_EQ(state.uploaded, content);
    const QList<QByteArray> sent = device.requests();
    // One request to start, five blocks and one to close make seven.
    ASSERT_GE(sent.size(), 7);
    // The last request is the close, so the one before it is the last block with flag 1, and the
    // one before that still has flag 2.
    EXPECT_EQ(quint8(sent.at(sent.size() - 2).at(3)), 1) << "last block flag";
    EXPECT_EQ(quint8(sent.at(sent.size() - 3).at(3)), 2);

    // A download that takes its time: services refuse meanwhile.
    state.content = pattern(600);
    ASSERT_EQ(master->downloadFile("Histo.Event", dir.filePath("h.bin")), kMasterOk);
    CComParamVal value;
    // A parameter read and a second transfer are refused with two different codes, and callers can
    // tell them apart.
    EXPECT_EQ(master->readParameter(CComParamDef(kParamDeviceType, 1, CComVariant::sint32), &value),
              TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS);
    EXPECT_EQ(master->uploadFile(local, "Bin.Application"), TOOL_ERROR_ETHERNET_FILE_TRANSFER_IN_PROGRESS);
    EXPECT_EQ(waitForTransferEnd(*master), 100);
    EXPECT_EQ(fileBytes(dir.filePath("h.bin")), state.content);
    EXPECT_EQ(master->uploadFile(dir.filePath("missing"), "Bin.Application"), TOOL_ERROR_ETHERNET_FILE_DOES_NOT_EXISTS);
}

TEST(AsipEthernetMaster, DestroyingTheMasterDuringATransferStopsItFirst)
{
    TransferDevice state;
    // 5000 bytes make 21 blocks; at 20 ms each the transfer lasts over 400 ms, so the reset after
    // 50 ms falls in the middle of it.
    state.content = pattern(5000);
    FakeAsipDevice device([&](const QByteArray& p, int i) {
        if (quint8(p.at(1)) == 3 && quint8(p.at(2)) >= 3)
            QThread::msleep(20);
        return state(p, i);
    });
    QTemporaryDir dir;
    auto master = connectedMaster(device, 1000);
    ASSERT_EQ(master->downloadFile("SoftOszi", dir.filePath("x.bin")), kMasterOk);
    QThread::msleep(50);
    // The test passes if the destructor returns without a hang or a crash. The directory, the
    // device and its state are declared earlier and so outlive the transfer.
    master.reset();
    SUCCEED();
}

} // namespace
