// The serial ASIP master and its file-transfer thread against a scripted
// device on a pseudo-terminal pair (virtual clock).
#include "fakes/EndRecorder.h"
#include "fakes/ScriptedSerialDevice.h"

#include "Source_Com/CComAsipSerialMaster.h"
#include "Source_Com/ComParameterIndices.h"
#include "Source_Com/CComSerialFileTransferThread.h"
#include "Source_Com/ComErrorReport.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QTemporaryDir>
#include <QThread>

#include <gtest/gtest.h>

#include <mutex>
#include <vector>

namespace {

using H = ScriptedSerialDevice;
// Handle byte of the block answers built below. The select and close answers spell out the same 0B
// in their hex text, so a change here must be made there too.
constexpr quint8 kHandle = 0x0B;

// Builds the controller's answer to a select for reading: a fixed head with handle 0B, then the
// file size in four bytes, lowest byte first. For 600 bytes (0x0258) the tail is 58 02 00 00.
QByteArray selectReadAnswer(int size)
{
    QByteArray a = H::hex("40 03 01 00 0B 00 40");
    for (int i = 0; i < 4; ++i) {
        a.append(static_cast<char>((size >> (8 * i)) & 0xFF));
    }
    return a;
}

// Builds the body of one block answer: 40 03, kind, flag, handle, 00 5F, a count byte, the data.
// The head takes 8 bytes, so 247 data bytes make a body of 255, the most that the frame's one-byte
// length can state.
QByteArray blockAnswer(int kind, int flag, const QByteArray& data)
{
    QByteArray a;
    a.append(char(0x40)).append(char(3)).append(char(kind)).append(char(flag)).append(char(kHandle));
    a.append(char(0)).append(char(0x5F)).append(char(data.size())).append(data);
    return a;
}

// Test content that shows a lost or doubled block. The step 7 is odd, so the bytes repeat only
// after 256 places, not after one block of 247: byte 0 is 03, while byte 247, the first of the
// second block, is C4.
QByteArray pattern(int size)
{
    QByteArray bytes;
    for (int i = 0; i < size; ++i) {
        bytes.append(static_cast<char>((i * 7 + 3) & 0xFF));
    }
    return bytes;
}

// The unit starts with its length byte, 00 and the service, so the kind is at index 3. The cast
// keeps kinds from 0x80 up positive, which leaves -1 free to mean a unit too short to have a kind.
int kindOf(const QByteArray& dataUnit) { return dataUnit.size() > 3 ? static_cast<quint8>(dataUnit.at(3)) : -1; }

// The controller's side of a download in blocks of at most 247 bytes, with
// faults to play at given block requests (counted from 0 over kinds 3-5).
struct DownloadDevice
{
    // The faults differ in whether the device has moved on to the next block. After
    // NakBeforeTaking it has not, so the same request fits again; after the other two it has, and
    // only kind 5 brings the lost block back.
    enum Fault { None, NakBeforeTaking, BadCrcAfterTaking, AckThenSilence };

    QByteArray content;
    std::vector<Fault> faults; // per block request
    std::mutex mutex;
    std::vector<int> kinds;
    // Start of the next block to hand out. lastOffset keeps the start of the block handed out
    // before, which a request of kind 5 goes back to.
    int offset = 0;
    int lastOffset = 0;
    int blockRequests = 0;

    QByteArray operator()(const QByteArray& request)
    {
        std::lock_guard<std::mutex> lock(mutex);
        const int kind = kindOf(request);
        kinds.push_back(kind);
        switch (kind) {
        case 1:
            return H::answerFrame(selectReadAnswer(content.size()));
        case 3:
        case 4:
        case 5: {
            // Requests beyond the end of the list are served without a fault, so a row lists
            // faults only up to the last one it needs.
            const Fault fault = blockRequests < static_cast<int>(faults.size()) ? faults[blockRequests] : None;
            ++blockRequests;
            if (fault == NakBeforeTaking) {
                // The return comes before the offset moves, so the master's next request of the
                // same kind gets this very block.
                return H::hex("15 03");
            }
            if (kind == 5) {
                // With 600 bytes and a damaged second answer, the offset stands at 494 and
                // lastOffset at 247. Kind 5 sets the offset back to 247, the block goes out again,
                // and the following kind 4 continues at 494.
                offset = lastOffset; // the last block once more
            }
            lastOffset = offset;
            const QByteArray chunk = content.mid(offset, 247);
            offset += chunk.size();
            // Flag 1 marks the block that reaches the end of the content, flag 2 says that more
            // follows. The offset has already been advanced here: 600 bytes go out as 247, 247 and
            // 106, and only the third gets flag 1.
            QByteArray frame = H::answerFrame(blockAnswer(kind, offset >= content.size() ? 1 : 2, chunk));
            if (fault == BadCrcAfterTaking) {
                // The frame ends with CRC low, CRC high and 55, so this flips one bit of the high
                // CRC byte. Length and stop byte stay right, and the master can fail on the
                // checksum alone.
                frame[frame.size() - 2] = static_cast<char>(frame.at(frame.size() - 2) ^ 0x01);
            } else if (fault == AckThenSilence) {
                return H::hex("06");
            }
            return frame;
        }
        case 6:
            return H::answerFrame(H::hex("40 03 06 00 0B FF"));
        default:
            // An empty array makes the device stay silent on this request.
            return QByteArray();
        }
    }
};

class SerialMaster : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // SetUp configures the port but does not open it; each test connects for itself, after it
        // has told the device what to answer.
        CComInterfaceSerialConfiguration config;
        config.setPortName(device.path());
        config.setBaudRate(115200);
        master.setInterfaceConfiguration(config);
        // With the device's clock the link's time-outs run in virtual time. Tests can then state
        // exact milliseconds and need not really wait for them.
        master.linkLayer()->setClock(device.clock());
        device.attach(master.linkLayer());
        QObject::connect(&master, &CComAsipSerialMaster::signalConnStateChanged,
                         [this](CComSerialLinkLayer::E_SerialConnectionState s) { states.push_back(s); });
    }

    // Waits (real time) until the running transfer has ended.
    int waitForTransfer()
    {
        QElapsedTimer timer;
        timer.start();
        int progress = 0;
        // A transfer that hangs ends the loop after 8 real seconds, and the test fails on the
        // returned progress instead of blocking the run.
        while (timer.elapsed() < 8000) {
            master.fileTransferStatus(&progress);
            // Both conditions are needed: before the thread has started it is not running either,
            // but progress is then neither 100 nor -1.
            if (!master.fileTransferThread()->isRunning() && (progress == 100 || progress == -1)) {
                break;
            }
            QThread::msleep(2);
        }
        master.fileTransferThread()->waitForEnd(2000);
        // The end signal crosses from the transfer thread as a queued call.
        QCoreApplication::processEvents();
        // 100 for a finished transfer, -1 for a failed one; any other value is the last progress
        // seen when the 8 seconds ran out.
        return progress;
    }

    // Declared before the master and so destroyed after it, because the master's link layer works
    // with this device's clock and terminal.
    ScriptedSerialDevice device;
    CComAsipSerialMaster master;
    std::vector<CComSerialLinkLayer::E_SerialConnectionState> states;
    QTemporaryDir dir;
};

TEST_F(SerialMaster, ConnectReadAndDisconnect)
{
    device.serveFrames([](const QByteArray& request) {
        // The controller's answer to "read 105.1".
        EXPECT_EQ(request, H::hex("06 00 01 69 00 01 FF"));
        // The acknowledge 06, then the frame: AA 01, length 0B for 11 body bytes, the body, CRC
        // and 55. The body ends with 02 00 00 00, the value 2 in four bytes with the lowest first.
        return H::hex("06 AA 01 0B 40 01 69 00 01 00 04 02 00 00 00 40 E8 55");
    });
    device.start();
    ASSERT_EQ(master.connectToDevice(), TOOL_ERROR_COM_NONE);
    EXPECT_TRUE(master.isConnected());
    CComParamVal value;
    EXPECT_EQ(master.readParameter(CComParamDef(kParamDeviceType, 1, CComVariant::sint32), &value), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(value.getValue().toSint32(), 2);
    EXPECT_EQ(master.connectToDevice(), TOOL_ERROR_COM_NONE) << "an open port is opened again";
    EXPECT_EQ(master.disconnectFromDevice(), TOOL_ERROR_COM_NONE);
    EXPECT_FALSE(master.isConnected());
    // The second connect announces the connected state once more, without a disconnected state in
    // between.
    const std::vector<CComSerialLinkLayer::E_SerialConnectionState> expected = {
        CComSerialLinkLayer::e_sc_connected, CComSerialLinkLayer::e_sc_connected,
        CComSerialLinkLayer::e_sc_disconnected};
    EXPECT_EQ(states, expected);
}

TEST_F(SerialMaster, APortThatDoesNotOpenIs513)
{
    CComInterfaceSerialConfiguration config;
    // The temporary directory is new and empty, so this path cannot name an existing port.
    config.setPortName(dir.filePath("ttyMissing"));
    master.setInterfaceConfiguration(config);
    EXPECT_EQ(master.connectToDevice(), TOOL_ERROR_SERIAL_CONNECTION_FAILED);
    EXPECT_TRUE(states.empty());
}

TEST_F(SerialMaster, FailuresAreNeverHiddenAndTheThirdInARowMeansTheLinkIsLost)
{
    // Three failures in a row, a success, then one more failure. The last one starts a new row, so
    // it must not raise the state again.
    const E_ComErrorCode in[] = {TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE, TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE,
                                 TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE, TOOL_ERROR_COM_NONE,
                                 TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE};
    std::vector<size_t> lostAfter;
    for (E_ComErrorCode code : in) {
        EXPECT_EQ(master.filterLinkError(code), code);
        lostAfter.push_back(states.size());
    }
    // The count of announced states after each code: nothing for the first two failures, one with
    // the third, and no further one after the success and the failure that follows it.
    EXPECT_EQ(lostAfter, (std::vector<size_t>{0, 0, 1, 1, 1}));
    ASSERT_EQ(states.size(), 1u);
    EXPECT_EQ(states[0], CComSerialLinkLayer::e_sc_timeout);
}

// An exchange refused from the events of a waiting one, refused for a
// running transfer, or ended by the program is no failure of the link: it
// neither counts towards the lost state nor breaks a row of failures.
TEST_F(SerialMaster, ExchangesThatWereNotMadeAreNoFailuresOfTheLink)
{
    const E_ComErrorCode notMade[] = {TOOL_ERROR_COM_WAITING_FOR_ANSWER, TOOL_ERROR_FILE_TRANSFER_IN_PROGRESS,
                                      TOOL_ERROR_COM_EXCHANGE_ABORTED};
    for (E_ComErrorCode code : notMade) {
        // Three times each, because three real failures in a row would announce the lost state.
        for (int i = 0; i < 3; ++i)
            EXPECT_EQ(master.filterLinkError(code), code);
        EXPECT_TRUE(states.empty()) << code;
    }
    master.filterLinkError(TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT);
    master.filterLinkError(TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT);
    // These codes stand between the second and the third real failure. If they counted, the state
    // would come here already; if they broke the row, the next time-out would be only its first
    // failure.
    for (E_ComErrorCode code : notMade)
        master.filterLinkError(code);
    EXPECT_TRUE(states.empty());
    master.filterLinkError(TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT);
    ASSERT_EQ(states.size(), 1u) << "the third failure in a row";
    EXPECT_EQ(states[0], CComSerialLinkLayer::e_sc_timeout);
}

TEST_F(SerialMaster, ASilentDeviceIsATimeoutWithTheLostState)
{
    // No answer is scripted, so the read request stays unanswered.
    device.start();
    ASSERT_EQ(master.connectToDevice(), TOOL_ERROR_COM_NONE);
    CComParamVal value;
    EXPECT_EQ(master.readParameter(CComParamDef(kParamDeviceType, 1, CComVariant::sint32), &value),
              TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT);
    // The first state is the connected one from connectToDevice; the time-out state must follow
    // directly.
    ASSERT_GE(states.size(), 2u);
    EXPECT_EQ(states[1], CComSerialLinkLayer::e_sc_timeout);
}

struct TransferCase
{
    const char* name;
    int size;
    std::vector<DownloadDevice::Fault> faults;
    std::vector<int> kinds; // block-request kinds the device must see
};

// Also used by a plain TEST_F below, which has no parameter and therefore must not call GetParam.
class SerialDownload : public SerialMaster, public ::testing::WithParamInterface<TransferCase>
{};

TEST_P(SerialDownload, EveryBlockArrivesOnceAndInOrder)
{
    const TransferCase& row = GetParam();
    DownloadDevice controller;
    controller.content = pattern(row.size);
    controller.faults = row.faults;
    device.serveFrames([&controller](const QByteArray& request) { return controller(request); });
    device.start();
    // Attached before the download starts, so that the end signal cannot be missed.
    EndRecorder ends(&master, &CComAsipMaster::signalFileTransferEnd);
    ASSERT_EQ(master.connectToDevice(), TOOL_ERROR_COM_NONE);
    const QString local = dir.filePath("histo.bin");
    ASSERT_EQ(master.downloadFile("Histo.Event", local), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(waitForTransfer(), 100);
    int progress = 0;
    EXPECT_EQ(master.fileTransferStatus(&progress), TOOL_ERROR_COM_NONE);
    QFile file(local);
    ASSERT_TRUE(file.open(QIODevice::ReadOnly));
    EXPECT_EQ(file.readAll(), controller.content) << "no block lost or doubled";
    std::vector<int> blockKinds;
    // Select (1) and close (6) are left out here, since the table lists only the block requests;
    // they are checked below as first and last request.
    for (int kind : controller.kinds) {
        if (kind >= 3 && kind <= 5) {
            blockKinds.push_back(kind);
        }
    }
    EXPECT_EQ(blockKinds, row.kinds);
    EXPECT_EQ(controller.kinds.front(), 1);
    EXPECT_EQ(controller.kinds.back(), 6);
    ASSERT_EQ(ends.size(), 1);
    EXPECT_EQ(ends.codes().front(), TOOL_ERROR_COM_NONE);
    // The transfer uses the link from its own thread. Afterwards the link must belong to the
    // test's thread again, or later calls from here would use a QObject of a thread that has
    // ended.
    EXPECT_EQ(master.linkLayer()->thread(), QThread::currentThread()) << "the link came home";
}

using F = DownloadDevice;
// 600 bytes need three blocks, hence 3, 4, 4 without faults. A NAK repeats the kind just sent.
// After an acknowledge the repeat is kind 5, even for the first block: 3, 5, 4, 4. The last row
// has two blocks (247 and 53); the second is the one repeated, so the transfer ends with kind 5.
INSTANTIATE_TEST_SUITE_P(
    Table, SerialDownload,
    ::testing::Values(
        TransferCase{"Clean", 600, {}, {3, 4, 4}},
        TransferCase{"NakOnTheFirstBlockRepeatsTheFirstBlock", 600, {F::NakBeforeTaking}, {3, 3, 4, 4}},
        TransferCase{"NakLaterRepeatsTheSameKind", 600, {F::None, F::NakBeforeTaking}, {3, 4, 4, 4}},
        TransferCase{"BadCrcAfterTheAckAsksForTheBlockAgain", 600, {F::None, F::BadCrcAfterTaking}, {3, 4, 5, 4}},
        TransferCase{"LostAnswerAfterTheAckAsksForTheBlockAgain", 600, {F::BadCrcAfterTaking}, {3, 5, 4, 4}},
        TransferCase{"AckAloneThenSilence", 300, {F::None, F::AckThenSilence}, {3, 4, 5}}),
    [](const ::testing::TestParamInfo<TransferCase>& info) { return std::string(info.param.name); });

TEST_F(SerialDownload, ADeviceThatFallsSilentEndsTheTransferWith515)
{
    DownloadDevice controller;
    controller.content = pattern(600);
    int served = 0;
    device.serveFrames([&](const QByteArray& request) {
        // Select and first block answered, then silence.
        return served++ < 2 ? controller(request) : QByteArray();
    });
    device.start();
    EndRecorder ends(&master, &CComAsipMaster::signalFileTransferEnd);
    ASSERT_EQ(master.connectToDevice(), TOOL_ERROR_COM_NONE);
    const qint64 start = device.nowMs();
    ASSERT_EQ(master.downloadFile("Histo.Event", dir.filePath("cut.bin")), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(waitForTransfer(), -1);
    int progress = 0;
    EXPECT_EQ(master.fileTransferStatus(&progress), TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT);
    ASSERT_EQ(ends.size(), 1);
    EXPECT_EQ(ends.codes().front(), TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT);
    // The next block is not asked for twice: one attempt that waits out
    // the 2000 ms after the last success, then one attempt of the close,
    // which finds the deadline passed.
    EXPECT_EQ(device.nowMs() - start, 2000 + 900);
    // Select and first block, one request for the next block, one close.
    EXPECT_EQ(device.framesReceived(), 2 + 1 + 1);
}

TEST_F(SerialMaster, AnUploadEndsWithTheCloseAndTheEndSignal)
{
    // 400 bytes do not fit the one-byte count of a block, so the upload must use more than one and
    // reach kind 4.
    const QByteArray content = pattern(400);
    const QString local = dir.filePath("Bin.Application");
    {
        // The inner scope closes the file, which writes its buffered bytes out before the upload
        // reads it.
        QFile file(local);
        ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        file.write(content);
    }
    std::mutex mutex;
    QByteArray received;
    std::vector<int> kinds;
    device.serveFrames([&](const QByteArray& request) {
        std::lock_guard<std::mutex> lock(mutex);
        const int kind = kindOf(request);
        kinds.push_back(kind);
        switch (kind) {
        case 2:
            return H::answerFrame(H::hex("40 03 02 00 0B FF"));
        case 3:
        case 4: {
            // length, 00, 03, kind, flag, handle, 00, 5F, count, data
            const int count = static_cast<quint8>(request.at(8));
            // Nine bytes stand before the data. The count is read as unsigned, since a block of
            // more than 127 bytes would otherwise give a negative count.
            received.append(request.mid(9, count));
            // The answer repeats the kind of the request, so one branch serves the first and the
            // following blocks.
            return H::answerFrame(QByteArray(H::hex("40 03")).append(char(kind)).append(H::hex("00 0B FF")));
        }
        case 6:
            return H::answerFrame(H::hex("40 03 06 00 0B FF"));
        default:
            return QByteArray();
        }
    });
    device.start();
    EndRecorder ends(&master, &CComAsipMaster::signalFileTransferEnd);
    ASSERT_EQ(master.connectToDevice(), TOOL_ERROR_COM_NONE);
    ASSERT_EQ(master.uploadFile(local, "Bin.Application"), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(waitForTransfer(), 100);
    std::lock_guard<std::mutex> lock(mutex);
    EXPECT_EQ(received, content);
    EXPECT_EQ(kinds, (std::vector<int>{2, 3, 4, 6}));
    ASSERT_EQ(ends.size(), 1);
    EXPECT_EQ(ends.codes().front(), TOOL_ERROR_COM_NONE);
}

TEST(SerialFileTransferThread, ALinkIsRequired)
{
    // The constructor itself refuses a null link, so no thread object comes into being without
    // one.
    EXPECT_THROW(CComSerialFileTransferThread(QThread::currentThread(), nullptr), std::bad_alloc);
}

} // namespace

namespace {

// Calls sendAndReceive directly from the test, without starting the transfer thread, to look at a
// single exchange.
class SerialTransferExchange : public ::testing::Test
{
protected:
    void SetUp() override
    {
        link.setPortName(device.path());
        link.setClock(device.clock());
        device.attach(&link);
        ASSERT_TRUE(link.open(QIODevice::NotOpen));
    }
    ScriptedSerialDevice device;
    CComSerialLinkLayer link;
    // Declared last: it keeps a pointer to the link, so it is built after the link and destroyed
    // before it.
    CComSerialFileTransferThread thread{QThread::currentThread(), &link};
};

// Length 06, then 00, service 03, kind 04 (next block), flag 00, handle 0B and FF.
const QByteArray kBlockRead = H::hex("06 00 03 04 00 0B FF");

TEST_F(SerialTransferExchange, AFailureBeforeAnySuccessIs515)
{
    // restartResponseTimer is not called here, so no time window is open. The NAK is then not
    // followed by a repeat, and the result is the time-out code instead of the NAK's own.
    device.expectFrame();
    device.send(H::hex("15 03"));
    device.start();
    QByteArray answer;
    int kind = 4;
    EXPECT_EQ(thread.sendAndReceive(kBlockRead, &answer, &kind), TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT);
    EXPECT_EQ(device.framesReceived(), 1);
}

TEST_F(SerialTransferExchange, ARefusedRequestIsSentAgainInsideTheWindow)
{
    device.expectFrame();
    device.send(H::hex("15 03"));
    device.expectFrame();
    device.send(H::answerFrame(H::hex("40 03 04 01 0B 00 5F 01 AB")));
    device.start();
    // Opens the window in which a refused request may go out again. Without this call the first
    // NAK would end the exchange, as in the test before.
    thread.restartResponseTimer();
    QByteArray answer("x");
    int kind = 4;
    EXPECT_EQ(thread.sendAndReceive(kBlockRead, &answer, &kind), TOOL_ERROR_COM_NONE);
    // A NAK means that the block was not taken, so the kind must not change to the repeat request
    // 5.
    EXPECT_EQ(kind, 4);
    EXPECT_EQ(answer, QByteArray("x") + H::hex("40 03 04 01 0B 00 5F 01 AB")) << "appended";
    const QByteArray sent = device.received();
    // Two frames of 12 bytes: AA 02, the 7 bytes of the unit, two CRC bytes and 55.
    ASSERT_EQ(sent.size(), 24);
    EXPECT_TRUE(sent.startsWith(H::hex("AA 02 06 00 03 04 00 0B FF")));
    EXPECT_EQ(sent.left(12), sent.mid(12)) << "the same request, kind 4 again";
}

TEST_F(SerialTransferExchange, AWriteThatFailedAfterTheAcknowledgeIsNotSentAgain)
{
    device.expectFrame();
    device.send(H::hex("06 AA 01 02 40"));  // cut short after the acknowledge
    device.start();
    thread.restartResponseTimer();
    QByteArray answer;
    // The device has acknowledged and may have taken the block, so a second write could store it
    // twice. One frame goes out, and the attempt's own error comes back. The kind pointer may be
    // null.
    EXPECT_EQ(thread.sendAndReceive(H::hex("06 00 03 04 02 0B FF"), &answer, nullptr),
              TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE);
    EXPECT_EQ(device.framesReceived(), 1);
}

TEST_F(SerialTransferExchange, TheWindowRunsOnTheLinksClock)
{
    device.start(); // silent
    thread.restartResponseTimer();
    QByteArray answer;
    int kind = 4;
    EXPECT_EQ(thread.sendAndReceive(kBlockRead, &answer, &kind), TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT);
    EXPECT_EQ(device.nowMs(), 2000) << "one attempt that waits out the 2000 ms: the next block is not asked twice";
    // Without an acknowledge there is no sign that the device took the request, so the kind stays
    // as it was.
    EXPECT_EQ(kind, 4);
}

} // namespace
