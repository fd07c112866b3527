// The serial link layer against a scripted device on a pseudo-terminal pair;
// every time-out runs on the device's virtual clock.
#include "fakes/ScriptedSerialDevice.h"

#include "Source_Com/CComAsipMasterProtocol.h"
#include "Source_Com/CComSerialLinkLayer.h"
#include "Source_Com/ComErrorReport.h"
#include "Source_Com/ComExchangeInThread.h"


#include <gtest/gtest.h>

#include <QTimer>

#include <vector>

namespace {

using H = ScriptedSerialDevice;

// The states a link layer announces, in order.
struct StateLog
{
    // Records from construction on; states announced earlier are not in the log.
    explicit StateLog(CComSerialLinkLayer* link)
    {
        QObject::connect(link, &CComSerialLinkLayer::signalConnStateChanged,
                         [this](CComSerialLinkLayer::E_SerialConnectionState s) { states.push_back(s); });
    }
    std::vector<CComSerialLinkLayer::E_SerialConnectionState> states;
};

// The read request of parameter 400.1 and its frame.
const QByteArray kRead400 = H::hex("06 00 01 90 01 01 FF");
// The request framed: 12 bytes, which the byte counts in the tests below build on.
const QByteArray kRead400Frame = H::hex("AA 02 06 00 01 90 01 01 FF 18 B7 55");

class SerialLink : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // Without a terminal path there is no port to open. A failed assertion in SetUp also keeps
        // the test body from running.
        ASSERT_FALSE(device.path().isEmpty());
        link.setPortName(device.path());
        link.setClock(device.clock());
        device.attach(&link);
        ASSERT_TRUE(link.open(QIODevice::NotOpen));
    }

    // Declared before the link and so destroyed after it, since the link runs on this device's
    // clock and terminal.
    ScriptedSerialDevice device;
    CComSerialLinkLayer link;
};

TEST_F(SerialLink, AServiceRequestIsFramedAndTheAnswerBodyComesBack)
{
    // The controller's answer to "read 105.1" as the firmware sends it.
    device.expectFrame();
    // Acknowledge 06, head AA 01 0B, 11 body bytes, CRC 40 E8 and stop byte 55. The caller gets
    // just the 11 body bytes.
    device.send(H::hex("06 AA 01 0B 40 01 69 00 01 00 04 02 00 00 00 40 E8 55"));
    device.start();
    QByteArray answer;
    const QByteArray request = H::hex("06 00 01 69 00 01 FF");
    EXPECT_EQ(link.transceive(&request, &answer, 0), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(answer, H::hex("40 01 69 00 01 00 04 02 00 00 00"));
    EXPECT_EQ(device.received(), H::hex("AA 02 06 00 01 69 00 01 FF 12 EC 55"));
    EXPECT_EQ(request, H::hex("06 00 01 69 00 01 FF")) << "the caller's request stays unframed";
}

TEST_F(SerialLink, AnAnswerOfLengthZeroIsAnEmptyBody)
{
    device.expectFrame();
    device.send(H::answerFrame(QByteArray()));
    device.start();
    // Filled beforehand to show that an empty body clears the caller's array instead of leaving
    // old bytes in it.
    QByteArray answer("stale");
    // A copy, because this call turns the array it is given into the frame.
    QByteArray frame = kRead400;
    EXPECT_EQ(link.sendDataToDeviceSerialAsip(&frame, &answer), TOOL_ERROR_COM_NONE);
    EXPECT_TRUE(answer.isEmpty());
    EXPECT_EQ(frame, kRead400Frame) << "the two-argument form frames in place";
    EXPECT_EQ(device.received(), kRead400Frame);
    EXPECT_FALSE(link.isFirstExchangeDone()) << "only transceive marks the first exchange";
}

// One faulty answer with the code it must give. Several rows share a code, and the waiting time
// then tells at which point the attempt gave up.
struct BadAnswer
{
    const char* name;
    QByteArray bytes;
    E_ComErrorCode code;
    qint64 minVirtualMs; // how long the attempt waited at least
};

// An answer whose CRC bytes stand high byte first. In 06 AA 01 02 40 01 low high 55 these are
// indexes 6 and 7, which is size - 3 and size - 2.
QByteArray swappedCrc()
{
    QByteArray f = H::answerFrame(H::hex("40 01"));
    const char low = f.at(f.size() - 3);
    f[f.size() - 3] = f.at(f.size() - 2);
    f[f.size() - 2] = low;
    return f;
}

// Takes the array by value, so the caller's frame stays unchanged.
QByteArray withByte(QByteArray f, int index, char value)
{
    f[index] = value;
    return f;
}

QByteArray wrongAddress()
{
    // A frame with address 0x02 and its CRC computed over that frame.
    QByteArray f = H::answerFrame(H::hex("40 01"), false);
    // Without the leading acknowledge the address is at index 1. The old CRC no longer fits it, so
    // the last three bytes are cut off and computed anew; otherwise the checksum would be wrong as
    // well as the address.
    f[1] = 0x02;
    QByteArray covered = f.left(f.size() - 3);
    const quint16 crc = CComCrcCalculation().calculate(covered);
    covered.append(static_cast<char>(crc & 0xFF)).append(static_cast<char>(crc >> 8)).append('\x55');
    // The acknowledge goes in front last, because the CRC does not cover it.
    return covered.prepend('\x06');
}

class SerialLinkBadAnswer : public SerialLink, public ::testing::WithParamInterface<BadAnswer>
{};

TEST_P(SerialLinkBadAnswer, FailsTheAttemptWithItsCode)
{
    const BadAnswer& row = GetParam();
    device.expectFrame();
    // A row without bytes sends nothing, which is the silent device.
    if (!row.bytes.isEmpty()) {
        device.send(row.bytes);
    }
    device.start();
    QByteArray frame = kRead400;
    QByteArray answer;
    const qint64 before = device.nowMs();
    EXPECT_EQ(link.sendDataToDeviceSerialAsip(&frame, &answer), row.code);
    EXPECT_GE(device.nowMs() - before, row.minVirtualMs);
    // The longest single attempt: 900 ms until the frame begins, then up to 300 ms each for the
    // address, the length and the rest. The 1 makes the limit itself still pass.
    EXPECT_LT(device.nowMs() - before, 900 + 3 * 300 + 1);
}

// Refusals and damaged frames must fail without a minimum wait. Silence or a lone acknowledge
// costs the 900 ms for the start of the answer; once AA has arrived, a gap ends the attempt after
// 300 ms. MissingStopByte changes index 8, the last byte of a 9-byte answer.
INSTANTIATE_TEST_SUITE_P(
    Table, SerialLinkBadAnswer,
    ::testing::Values(
        BadAnswer{"NakLength", H::hex("15 02"), TOOL_ERROR_SERIAL_INCORRECT_LENGTH, 0},
        BadAnswer{"NakChecksum", H::hex("15 03"), TOOL_ERROR_SERIAL_INCORRECT_CHECKSUM, 0},
        BadAnswer{"NakTimeout", H::hex("15 04"), TOOL_ERROR_SERIAL_TIMEOUT_OR_NOT_ENOUGH_DATA, 0},
        BadAnswer{"NakOtherReason", H::hex("15 07"), TOOL_ERROR_COM_UNKNOWN_BACKEND, 0},
        BadAnswer{"NeitherAckNorNak", H::hex("41 42"), TOOL_ERROR_COM_UNKNOWN_BACKEND, 0},
        BadAnswer{"NoStartByte", H::hex("06 AB 01 00 FF FF 55"), TOOL_ERROR_SERIAL_INCORRECT_START_BYTE, 0},
        BadAnswer{"WrongAddress", wrongAddress(), TOOL_ERROR_SERIAL_INCORRECT_ADDRESS, 0},
        BadAnswer{"SwappedCrc", swappedCrc(), TOOL_ERROR_SERIAL_CHECKSUM_ERROR, 0},
        BadAnswer{"MissingStopByte", withByte(H::answerFrame(H::hex("40 01")), 8, 0x56),
                  TOOL_ERROR_SERIAL_INCORRECT_STOP_BYTE, 0},
        BadAnswer{"Silence", QByteArray(), TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE, 900},
        BadAnswer{"OnlyTheAck", H::hex("06"), TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE, 900},
        BadAnswer{"NothingAfterTheStartByte", H::hex("06 AA"), TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE, 300},
        BadAnswer{"NoLengthByte", H::hex("06 AA 01"), TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE, 300},
        BadAnswer{"BodyCutShort", H::hex("06 AA 01 05 40 01"), TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE, 300}),
    [](const ::testing::TestParamInfo<BadAnswer>& info) { return std::string(info.param.name); });

TEST_F(SerialLink, ARequestOrAnswerArrayThatIsMissingIsRefused)
{
    device.start();
    QByteArray answer;
    QByteArray frame = kRead400;
    // The two-argument call reports a missing array with the Ethernet pointer code, the other
    // calls with the general one. Callers that compare codes depend on this difference.
    EXPECT_EQ(link.sendDataToDeviceSerialAsip(nullptr, &answer), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
    EXPECT_EQ(link.sendDataToDeviceSerialAsip(&frame, nullptr), TOOL_ERROR_ETHERNET_UNINITIALIZED_POINTER);
    EXPECT_EQ(link.transceive(&frame, nullptr, 0), TOOL_ERROR_COM_UNINITIALIZED_POINTER);
    EXPECT_EQ(link.read5ByteResponse(nullptr, &answer), TOOL_ERROR_COM_UNINITIALIZED_POINTER);
    EXPECT_EQ(link.readVlResponse(&frame, nullptr), TOOL_ERROR_COM_UNINITIALIZED_POINTER);
    EXPECT_EQ(link.readZR4400Response(nullptr, nullptr), TOOL_ERROR_COM_UNINITIALIZED_POINTER);
    // The arguments are checked before anything is written to the line.
    EXPECT_TRUE(device.received().isEmpty());
}

TEST_F(SerialLink, StaleInputIsDroppedBeforeTheRequest)
{
    // Bytes of an earlier, late answer wait in the port when the next
    // request goes out; the exchange must not take them for its answer.
    device.send(H::answerFrame(H::hex("99 99")));
    device.expectFrame();
    device.send(H::answerFrame(H::hex("40 01")));
    device.start();
    // Waits until all stale bytes have reached the port. If the request went out earlier, they
    // could arrive after the input was dropped, and the test would no longer check the dropping.
    while (link.bytesAvailable() < H::answerFrame(H::hex("99 99")).size()) {
        link.waitForReadyRead(10);
    }
    QByteArray frame = kRead400;
    QByteArray answer;
    EXPECT_EQ(link.sendDataToDeviceSerialAsip(&frame, &answer), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(answer, H::hex("40 01"));
}

TEST_F(SerialLink, AFirstAnswerThatTakes800MillisecondsStillSucceeds)
{
    // The controller may take up to 800 ms before it answers, also the
    // first request after opening the port.
    device.expectFrame();
    // 800 ms lies within the 900 ms an attempt waits for the start of an answer, so no repeat goes
    // out.
    device.silence(800);
    device.send(H::answerFrame(H::hex("40 01")));
    device.start();
    QByteArray answer;
    EXPECT_EQ(link.transceive(&kRead400, &answer, 0), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(answer, H::hex("40 01"));
    EXPECT_EQ(device.framesReceived(), 1) << "answered at the first attempt";
    EXPECT_EQ(device.nowMs(), 800);
}

TEST_F(SerialLink, ANakIsRetriedWithTheSameRequest)
{
    device.expectFrame();
    device.send(H::hex("15 03"));
    device.expectFrame();
    device.send(H::answerFrame(H::hex("40 01")));
    device.start();
    QByteArray answer;
    EXPECT_EQ(link.transceive(&kRead400, &answer, 0), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(answer, H::hex("40 01"));
    // The repeat is framed afresh from the unframed unit; both frames must be equal byte for byte.
    EXPECT_EQ(device.received(), kRead400Frame + kRead400Frame);
}

TEST_F(SerialLink, FiveFailuresInsideTwoSecondsReturnTheLastCode)
{
    for (int i = 0; i < 5; ++i) {
        device.expectFrame();
        // The fifth refusal carries another reason than the first four, so the result shows which
        // attempt's code is returned.
        device.send(i < 4 ? H::hex("15 03") : H::hex("15 02"));
    }
    device.start();
    StateLog log(&link);
    QByteArray answer;
    EXPECT_EQ(link.transceive(&kRead400, &answer, 0), TOOL_ERROR_SERIAL_INCORRECT_LENGTH);
    // Refusals cost no virtual time here, so it is the limit of five attempts that ends the
    // exchange, not the 2000 ms.
    EXPECT_EQ(device.framesReceived(), 5);
    // A device that refuses still answers, so the link does not count as lost.
    EXPECT_TRUE(log.states.empty());
}

TEST_F(SerialLink, ASilentDeviceEndsWith515AndOneTimeoutSignal)
{
    device.start(); // reads nothing: every request stays unanswered
    StateLog log(&link);
    QByteArray answer;
    EXPECT_EQ(link.transceive(&kRead400, &answer, 0), TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT);
    // Three attempts fail, but the state is announced once for the whole exchange.
    ASSERT_EQ(log.states.size(), 1u);
    EXPECT_EQ(log.states[0],
              CComSerialLinkLayer::e_sc_timeout);
    // 900 ms per attempt: the third attempt ends at 2700 ms, past 2000.
    EXPECT_EQ(device.nowMs(), 2700);
    // Counted on the link's side, since this device does not read: three frames of 12 bytes.
    EXPECT_EQ(link.bytesWrittenToLine(), static_cast<quint64>(3 * kRead400Frame.size()));
}

// Requests that must not run twice go out again only after a NAK; their
// one attempt waits up to the exchange's 2000 ms. Reads and value writes
// keep their repeats.
struct RepeatCase
{
    const char* name;
    const char* request;   // the unit with its length byte
    const char* script;    // "silent", "late" (answer after 1300 ms), "nak", "ackOnly"
    E_ComErrorCode result;
    int frames;            // requests the device saw
    qint64 endMs;          // on the device's clock
};

class SerialLinkRepeats : public SerialLink, public ::testing::WithParamInterface<RepeatCase>
{};

TEST_P(SerialLinkRepeats, OnlyRequestsSafeToRepeatGoOutAgainAfterATimeOut)
{
    const RepeatCase& c = GetParam();
    const QByteArray request = H::hex(c.request);
    const QByteArray script = c.script;
    // A matching answer body: 40, the service byte, then the three bytes after it in the request.
    // For 06 00 01 90 01 01 FF this gives 40 01 90 01 01.
    const QByteArray answer = H::answerFrame(H::hex("40") + request.mid(2, 1) + request.mid(3, 3));
    // "silent" matches none of the branches and leaves the device without a script.
    if (script == "late") {
        device.expectFrame();
        device.silence(1300);
        device.send(answer);
    } else if (script == "nak") {
        device.expectFrame();
        device.send(H::hex("15 04"));
        device.expectFrame();
        device.send(answer);
    } else if (script == "ackOnly") {
        device.expectFrame();
        device.send(H::hex("06"));
    }
    device.start();
    QByteArray body;
    EXPECT_EQ(link.transceive(&request, &body, 0), c.result);
    // The device must have finished its script before its clock and the byte count are compared.
    device.waitDone();
    // Framing adds five bytes to a unit: AA 02 in front, two CRC bytes and 55 behind. The link's
    // count also includes repeats that the device does not read.
    EXPECT_EQ(link.bytesWrittenToLine(), static_cast<quint64>(c.frames * (request.size() + 5)));
    EXPECT_EQ(device.nowMs(), c.endMs);
}

// A silent device gives a request that may be repeated three attempts of 900 ms, so 2700; the
// others get one attempt of 2000. After a lone acknowledge the wait is 900 ms. A NAK allows the
// repeat even for the log-on code, because the request was refused, and at no cost in virtual
// time.
INSTANTIATE_TEST_SUITE_P(
    Table, SerialLinkRepeats,
    ::testing::Values(
        // log-on code 332.2 = 1234
        RepeatCase{"LogOnCodeLate", "0B 00 02 4C 01 02 00 04 D2 04 00 00", "late", TOOL_ERROR_COM_NONE, 1, 1300},
        RepeatCase{"LogOnCodeSilent", "0B 00 02 4C 01 02 00 04 D2 04 00 00", "silent",
                   TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT, 1, 2000},
        RepeatCase{"LogOnCodeRefused", "0B 00 02 4C 01 02 00 04 D2 04 00 00", "nak", TOOL_ERROR_COM_NONE, 2, 0},
        // an acknowledge alone: taken, the answer lost; never again
        RepeatCase{"LogOnCodeAckOnly", "0B 00 02 4C 01 02 00 04 D2 04 00 00", "ackOnly",
                   TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE, 1, 900},
        // take control
        RepeatCase{"ControlLate", "06 00 05 01 00 00 FF", "late", TOOL_ERROR_COM_NONE, 1, 1300},
        RepeatCase{"ControlSilent", "06 00 05 01 00 00 FF", "silent", TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT, 1, 2000},
        // save command 452.1 = 31
        RepeatCase{"SaveCommandSilent", "0B 00 02 C4 01 01 00 04 1F 00 00 00", "silent",
                   TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT, 1, 2000},
        // next block of a transfer
        RepeatCase{"NextBlockSilent", "06 00 03 04 00 0B FF", "silent", TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT, 1, 2000},
        // a read and a value write (5100.1 = 7) keep their repeats: the
        // read goes out again at 900 ms and takes the late answer, its own
        RepeatCase{"ReadLate", "06 00 01 90 01 01 FF", "late", TOOL_ERROR_COM_NONE, 2, 1300},
        RepeatCase{"ValueWriteSilent", "09 00 02 EC 13 01 00 06 07 00", "silent",
                   TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT, 3, 2700}),
    [](const ::testing::TestParamInfo<RepeatCase>& info) { return std::string(info.param.name); });

// While an exchange waits on the line, the thread handles its events; an
// exchange a timer starts meanwhile is refused (waiting for the answer, not
// a running transfer) and takes nothing of the waiting one's answer.
TEST_F(SerialLink, AnExchangeStartedWhileOneWaitsIsRefusedAsWaitingForTheAnswer)
{
    device.expectFrame();
    // The delay keeps the outer exchange waiting, which gives the timer its chance to fire.
    device.silence(300);
    device.send(H::answerFrame(H::hex("40 01")));
    device.start();
    E_ComErrorCode nested = TOOL_ERROR_COM_NONE;
    QByteArray nestedAnswer;
    const QByteArray write = H::hex("09 00 02 EC 13 01 00 06 07 00");
    // A timer of 0 ms fires when the thread next handles events, and that is inside the wait of
    // the exchange below. If it did not fire, nested would keep its start value and the check
    // would fail.
    QTimer::singleShot(0, [&] { nested = link.transceive(&write, &nestedAnswer, 0); });
    QByteArray answer;
    EXPECT_EQ(link.transceive(&kRead400, &answer, 0), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(answer, H::hex("40 01"));
    EXPECT_EQ(nested, TOOL_ERROR_COM_WAITING_FOR_ANSWER);
    EXPECT_EQ(device.received(), kRead400Frame) << "the nested request never went out";
    // The mark for a running exchange must be gone at the end, or later exchanges in this thread
    // would be refused.
    EXPECT_FALSE(comExchangeRunningInThisThread());
}

// What the events of a waiting exchange do to it on a silent device: an
// abort of the thread's link waits (a disconnect or the program's end
// asks it) or a close of the port ends the wait at once with 11, the port
// closed, and the next exchange fails at once without a byte on the line;
// a nested exchange is refused and leaves the wait to its time-out.
struct WaitEndCase
{
    const char* name;
    const char* during;     // "abort", "close", "nested"
    E_ComErrorCode result;
    E_ComErrorCode nested;  // the nested exchange's result ("nested" only)
    bool openAfter;
    qint64 endBeforeMs;     // the exchange ended before this, on the device's clock
};

class SerialLinkWaitEnds : public SerialLink, public ::testing::WithParamInterface<WaitEndCase>
{};

TEST_P(SerialLinkWaitEnds, TheWaitEndsAsTheEventSays)
{
    const WaitEndCase& c = GetParam();
    device.start(); // silent
    E_ComErrorCode nested = TOOL_ERROR_COM_NONE;
    // Runs inside the wait of the transceive below, not before it.
    QTimer::singleShot(0, [&] {
        const QByteArray during = c.during;
        if (during == "abort") {
            comAbortLinkWaits();
        } else if (during == "close") {
            link.disconnectPort();
        } else {
            QByteArray nestedAnswer;
            nested = link.transceive(&kRead400, &nestedAnswer, 0);
        }
    });
    QByteArray answer;
    EXPECT_EQ(link.transceive(&kRead400, &answer, 0), c.result);
    EXPECT_LT(device.nowMs(), c.endBeforeMs);
    // Stays at its start value for "abort" and "close", which make no nested exchange.
    EXPECT_EQ(nested, c.nested);
    EXPECT_EQ(link.isOpen(), c.openAfter);
    EXPECT_FALSE(comLinkWaitsAborted()) << "the abort ends with the exchange";
    // With the port closed, a further exchange must fail at once: no byte is written and no
    // virtual time passes.
    if (!c.openAfter) {
        const quint64 written = link.bytesWrittenToLine();
        const qint64 before = device.nowMs();
        EXPECT_EQ(link.transceive(&kRead400, &answer, 0), TOOL_ERROR_COM_EXCHANGE_ABORTED);
        EXPECT_EQ(link.bytesWrittenToLine(), written);
        EXPECT_EQ(device.nowMs(), before);
    }
}

// Abort and close must end the wait before the first attempt's 900 ms are over. The nested row
// lets the outer exchange run through its three attempts, which end at 2700, so its limit is 2701.
INSTANTIATE_TEST_SUITE_P(
    Table, SerialLinkWaitEnds,
    ::testing::Values(
        WaitEndCase{"Abort", "abort", TOOL_ERROR_COM_EXCHANGE_ABORTED, TOOL_ERROR_COM_NONE, false, 900},
        WaitEndCase{"Close", "close", TOOL_ERROR_COM_EXCHANGE_ABORTED, TOOL_ERROR_COM_NONE, false, 900},
        WaitEndCase{"Nested", "nested", TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT, TOOL_ERROR_COM_WAITING_FOR_ANSWER, true,
                    2701}),
    [](const ::testing::TestParamInfo<WaitEndCase>& info) { return std::string(info.param.name); });

// The look for a device that has not answered for long: one attempt that
// waits the short time, also for a request that is safe to repeat.
struct ShortWaitCase
{
    const char* name;
    int answerAfterMs;  // -1: silent
    E_ComErrorCode result;
    qint64 endMs;
};

class SerialLinkShortWait : public SerialLink, public ::testing::WithParamInterface<ShortWaitCase>
{};

TEST_P(SerialLinkShortWait, OneAttemptWaitsTheShortTime)
{
    const ShortWaitCase& c = GetParam();
    // With -1 the device gets no script and stays silent.
    if (c.answerAfterMs >= 0) {
        device.expectFrame();
        device.silence(c.answerAfterMs);
        device.send(H::answerFrame(H::hex("40 01")));
    }
    device.start();
    StateLog log(&link);
    // Replaces the usual attempts of this read, which would go out again at 900 ms, by one attempt
    // of 1000 ms.
    link.setShortWait(1000);
    QByteArray answer;
    EXPECT_EQ(link.transceive(&kRead400, &answer, 0), c.result);
    device.waitDone();
    EXPECT_EQ(device.nowMs(), c.endMs);
    EXPECT_EQ(link.bytesWrittenToLine(), static_cast<quint64>(kRead400Frame.size())) << "sent once";
    EXPECT_TRUE(log.states.empty()) << "a look is no lost link";
    EXPECT_TRUE(link.isOpen());
    // 0 switches back to the usual attempts.
    link.setShortWait(0);
    EXPECT_EQ(link.transceive(&kRead400, &answer, 0), TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT);
    // One frame from the short look and three from the exchange after it, which again finds a
    // silent device.
    EXPECT_EQ(link.bytesWrittenToLine(), static_cast<quint64>(4 * kRead400Frame.size())) << "the own attempts again";
}

// 950 ms is chosen to lie between the usual 900 and the short wait of 1000. With the usual
// attempts the request would have gone out twice by then.
INSTANTIATE_TEST_SUITE_P(Table, SerialLinkShortWait,
                         ::testing::Values(ShortWaitCase{"Silent", -1, TOOL_ERROR_SERIAL_READ_DATA_TIMEOUT, 1000},
                                           ShortWaitCase{"AnsweredWithin", 950, TOOL_ERROR_COM_NONE, 950}),
                         [](const ::testing::TestParamInfo<ShortWaitCase>& info) {
                             return std::string(info.param.name);
                         });

TEST(SerialRepeatSafety, RequestsByKind)
{
    struct Row
    {
        const char* request;
        bool safe;
    };
    // The third byte is the service and decides together with what follows it. A write counts as
    // repeatable only if all its items do: parameter 5100 (EC 13) alone is, but with command 452
    // (C4 01) behind it the whole request is not, even when that item is cut short. An unknown
    // service is not repeated.
    const Row rows[] = {
        {"06 00 01 90 01 01 FF", true},                           // read
        {"06 00 1A 3D 02 01 FF", true},                           // lower limits
        {"06 00 1B 3D 02 01 FF", true},                           // upper limits
        {"09 00 02 EC 13 01 00 06 07 00", true},                  // value write
        {"0E 00 02 EC 13 01 00 06 07 00 ED 13 01 00 06 08 00", true}, // two value writes
        {"0B 00 02 4C 01 02 00 04 D2 04 00 00", false},           // log-on code 332
        {"0B 00 02 81 01 02 00 04 01 00 00 00", false},           // requested role 385
        {"0E 00 02 EC 13 01 00 06 07 00 C4 01 01 00 04", false},  // a command among values, cut short
        {"10 00 02 EC 13 01 00 06 07 00 C4 01 01 00 04 1F 00 00 00", false}, // a command among values
        {"0B 00 02 6F 00 01 00 07 01 00 00 00", false},           // power 111
        {"06 00 05 01 00 00 FF", false},                          // take control
        {"06 00 05 02 00 00 FF", false},                          // release control
        {"06 00 03 03 00 0B FF", true},                           // first block
        {"06 00 03 05 00 0B FF", true},                           // repeat block
        {"06 00 03 04 00 0B FF", false},                          // next block
        {"08 00 03 04 02 0B 00 5F 00", false},                    // a block write
        {"06 00 03 06 00 0B FF", false},                          // close
        {"06 00 04 03 00 02 FF", true},                           // first pending messages
        {"06 00 04 04 00 02 FF", false},                          // next pending messages
        {"02 00 09", false},                                      // unknown service
    };
    for (const Row& row : rows)
        EXPECT_EQ(CComAsipMasterProtocol::isSafeToRepeat(H::hex(row.request)), row.safe) << row.request;
}

// A port whose driver hands out fewer bytes than it announced.
class ShortReadingLink : public CComSerialLinkLayer
{
public:
    // Number of the read to cut short, counted from 0; -1 cuts none.
    int shortenCall = -1;
    int calls = 0;
    qint64 readData(char* data, qint64 maxSize) override
    {
        // The counter stands on the left of the && and so rises with each read, whatever its size.
        // A read of one byte is left alone, as it would become a read of none.
        const bool shorten = (calls++ == shortenCall) && maxSize > 1;
        // The byte not asked for stays in the port; the caller just gets one fewer than it wanted.
        const qint64 got = CComSerialLinkLayer::readData(data, shorten ? maxSize - 1 : maxSize);
        return got;
    }
};

TEST(SerialLinkShortRead, AShortReadFailsTheAttempt)
{
    // Reads: 0 acknowledge, 1 address, 2 length, 3 the rest of the frame
    // (no stale input to drop first).
    for (int call = 0; call <= 3; ++call) {
        SCOPED_TRACE(call);
        // A new device and link for each pass, so that the count of reads starts at 0 again.
        ScriptedSerialDevice device;
        ShortReadingLink link;
        link.setPortName(device.path());
        link.setClock(device.clock());
        device.attach(&link);
        ASSERT_TRUE(link.open(QIODevice::NotOpen));
        link.shortenCall = call;
        device.expectFrame();
        device.send(H::answerFrame(H::hex("40 01 02 03")));
        device.start();
        QByteArray frame = kRead400;
        QByteArray answer;
        const E_ComErrorCode code = link.sendDataToDeviceSerialAsip(&frame, &answer);
        // The other two numbers do fail, which shows that the acknowledge is read with a request
        // for more than one byte too.
        if (call == 1 || call == 2) {
            // one-byte reads cannot be shortened further
            EXPECT_EQ(code, TOOL_ERROR_COM_NONE);
        } else {
            EXPECT_EQ(code, TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR);
        }
    }
}

// The fifth byte is the XOR of the first four: 06 ^ E4 ^ 00 ^ 10 = F2. The second answer has 00
// there instead, and the third stops after four bytes.
TEST_F(SerialLink, FiveByteAnswersAreCheckedByTheirXor)
{
    const QByteArray request = H::hex("01 02 03 04 04");
    device.expect(5);
    device.send(H::hex("06 E4 00 10 F2"));
    device.expect(5);
    device.send(H::hex("06 E4 00 10 00"));
    device.expect(5);
    device.send(H::hex("06 E4 00 10"));
    device.start();
    QByteArray answer;
    EXPECT_EQ(link.read5ByteResponse(&request, &answer), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(answer, H::hex("06 E4 00 10 F2"));
    EXPECT_EQ(link.read5ByteResponse(&request, &answer), TOOL_ERROR_SERIAL_CHECKSUM_ERROR);
    const qint64 before = device.nowMs();
    EXPECT_EQ(link.read5ByteResponse(&request, &answer), TOOL_ERROR_SERIAL_NO_DATA_AVAILABLE);
    // The fifth byte is missing, and the wait for it ends after 300 ms.
    EXPECT_EQ(device.nowMs() - before, 300);
    // These requests go out as they are, without a frame, and a direct call does not repeat them:
    // three calls, three requests.
    EXPECT_EQ(device.received(), request + request + request);
}

struct VlCase
{
    const char* name;
    QByteArray answerBytes;
    E_ComErrorCode code;
    QByteArray answer; // expected answer on success
};

// Builds an answer in the extended form, where the fourth byte x2 announces x2 + 1 data bytes. For
// x2 = 3 that is 06 0F 01 03 and four bytes 5A, eight in all; for 255 it is 256 data bytes.
QByteArray vlExtended(int x2)
{
    QByteArray a = H::hex("06 0F 01");
    a.append(static_cast<char>(x2));
    a.append(QByteArray(x2 + 1, '\x5A'));
    return a;
}

class SerialLinkVl : public SerialLink, public ::testing::WithParamInterface<VlCase>
{};

TEST_P(SerialLinkVl, ReadsTheAnnouncedCount)
{
    const VlCase& row = GetParam();
    const QByteArray request = H::hex("10 20");
    device.expect(2);
    device.send(row.answerBytes);
    device.send(H::hex("EE")); // a byte after the answer is never taken
    device.start();
    QByteArray answer;
    EXPECT_EQ(link.readVlResponse(&request, &answer), row.code);
    // After a refusal the content of the answer is left open.
    if (row.code == TOOL_ERROR_COM_NONE) {
        EXPECT_EQ(answer, row.answer);
    }
}

// The lengths 200 and 255 fail if the length byte is read as signed: 200 would become -56. The
// refusal has the same bytes as the short form except for the first, so that byte alone decides.
INSTANTIATE_TEST_SUITE_P(
    Table, SerialLinkVl,
    ::testing::Values(VlCase{"ShortForm", H::hex("06 0A 01 02 03 04"), TOOL_ERROR_COM_NONE, H::hex("06 0A 01 02 03 04")},
                      VlCase{"ExtendedForm", vlExtended(3), TOOL_ERROR_COM_NONE, vlExtended(3)},
                      VlCase{"ExtendedLengthAbove127IsUnsigned", vlExtended(200), TOOL_ERROR_COM_NONE, vlExtended(200)},
                      VlCase{"ExtendedLength255", vlExtended(255), TOOL_ERROR_COM_NONE, vlExtended(255)},
                      VlCase{"Refusal", H::hex("15 0A 01 02 03 04"), TOOL_ERROR_SERIAL_NOT_ACKNOWLEDGE_RESPONSE, {}}),
    [](const ::testing::TestParamInfo<VlCase>& info) { return std::string(info.param.name); });

TEST_F(SerialLink, AVlAnswerThatStopsShortFailsWithTheLengthCode)
{
    // The answer announces four data bytes; two come, then the line is
    // quiet longer than the port's 500 ms between two bytes.
    const QByteArray request = H::hex("10 20");
    device.expect(2);
    device.send(H::hex("06 0A 01 02"));
    device.start();
    QByteArray answer;
    EXPECT_EQ(link.readVlResponse(&request, &answer), TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR);
}

struct ZrCase
{
    const char* name;
    QByteArray answerBytes;
    E_ComErrorCode code;
};

class SerialLinkZr4400 : public SerialLink, public ::testing::WithParamInterface<ZrCase>
{};

// The first byte gives the length of the whole message and counts itself: 04 41 42 43 has four
// bytes. The request 03 41 42 is built in the same way.
TEST_P(SerialLinkZr4400, LengthByteRules)
{
    const ZrCase& row = GetParam();
    const QByteArray request = H::hex("03 41 42");
    device.expect(3);
    device.send(row.answerBytes);
    device.start();
    QByteArray answer;
    EXPECT_EQ(link.readZR4400Response(&request, &answer), row.code);
    if (row.code == TOOL_ERROR_COM_NONE) {
        // The length byte stays in the answer handed to the caller.
        EXPECT_EQ(answer, row.answerBytes);
    }
}

// A length must be at least 2, the byte itself and one more; 00 and 01 announce no data and are
// refused. CutShort announces five bytes and sends three. FF must be taken as 255 and then fail
// for the missing bytes.
INSTANTIATE_TEST_SUITE_P(
    Table, SerialLinkZr4400,
    ::testing::Values(ZrCase{"Whole", H::hex("04 41 42 43"), TOOL_ERROR_COM_NONE},
                      ZrCase{"LengthTwo", H::hex("02 41"), TOOL_ERROR_COM_NONE},
                      ZrCase{"LengthZero", H::hex("00"), TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR},
                      ZrCase{"LengthOne", H::hex("01"), TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR},
                      ZrCase{"CutShort", H::hex("05 41 42"), TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR},
                      ZrCase{"Length255CutShort", H::hex("FF 41"), TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR}),
    [](const ::testing::TestParamInfo<ZrCase>& info) { return std::string(info.param.name); });

TEST_F(SerialLink, TransceiveRunsTheOtherProtocolsWithRetries)
{
    const QByteArray request = H::hex("01 02 03 04 04");
    device.expect(5);
    // A direct read5ByteResponse returns the checksum error for this answer. Through transceive it
    // is one failed attempt, and the request is sent again.
    device.send(H::hex("06 E4 00 10 00")); // bad XOR: retried
    device.expect(5);
    device.send(H::hex("06 E4 00 10 F2"));
    device.start();
    QByteArray answer;
    EXPECT_EQ(link.transceive(&request, &answer, CComSerialLinkLayer::e_pk_5Byte), TOOL_ERROR_COM_NONE);
    EXPECT_EQ(answer, H::hex("06 E4 00 10 F2"));
    // A protocol number that transceive does not know gives an error code of its own.
    EXPECT_EQ(link.transceive(&request, &answer, 7), TOOL_ERROR_COM_FUNCTION_NOT_AVAILABLE);
}

TEST_F(SerialLink, AcknowledgeIsOneByte)
{
    device.expect(1);
    device.start();
    EXPECT_EQ(link.sendAcknowledge(), TOOL_ERROR_COM_NONE);
    // Waits until the device has read the byte; the comparison could otherwise come too early.
    ASSERT_TRUE(device.waitDone());
    EXPECT_EQ(device.received(), H::hex("06"));
    link.close();
    // On a closed port the byte cannot be written, and this is reported as a length error.
    EXPECT_EQ(link.sendAcknowledge(), TOOL_ERROR_SERIAL_DATA_LENGTH_ERROR);
}

TEST_F(SerialLink, WaitsLookOnceWithATimeoutOfZero)
{
    device.send(H::hex("01 02"));
    device.start();
    ASSERT_TRUE(device.waitDone());
    // Give the bytes time to cross the terminal pair.
    EXPECT_TRUE(link.waitForBytesAvailable(50, 2));
    // Both bytes are already there, so a time-out of 0 must find them with its single look.
    EXPECT_TRUE(link.waitForBytesAvailable(0, 2));
    EXPECT_TRUE(link.waitForReadyRead(0));
    // Two bytes are present and three are asked for. The answer is no, and the two bytes stay in
    // the port.
    EXPECT_FALSE(link.waitForBytesAvailable(0, 3));
    link.discardPendingInput();
    EXPECT_EQ(link.bytesAvailable(), 0);
    EXPECT_FALSE(link.waitForReadyRead(0));
}

TEST_F(SerialLink, ConnectAndDisconnectReportTheirStates)
{
    device.start();
    // The fixture has opened the port already. It is closed before the log is attached, so the log
    // holds only what connectPort and disconnectPort announce.
    link.close();
    StateLog log(&link);
    EXPECT_TRUE(link.connectPort());
    link.disconnectPort();
    ASSERT_EQ(log.states.size(), 2u);
    EXPECT_EQ(log.states[0],
              CComSerialLinkLayer::e_sc_connected);
    EXPECT_EQ(log.states[1],
              CComSerialLinkLayer::e_sc_disconnected);
    link.setPortName(device.path() + "-missing");
    EXPECT_FALSE(link.connectPort());
    // A failed connect adds no state.
    EXPECT_EQ(log.states.size(), 2u);
}

// Configuration ---------------------------------------------------------

struct Report
{
    QString file, function, text;
    int code;
};
// Global, because the reporter is a plain function pointer and has no object to carry its data.
std::vector<Report> g_reports;
// The number passed as the third argument is not kept.
void recordReport(const QString& file, const QString& function, qint64, int code, const QString& text)
{
    g_reports.push_back({file, function, text, code});
}

class SerialLinkConfig : public ::testing::Test
{
protected:
    void SetUp() override
    {
        // The list outlives the single test, so reports of an earlier one must be removed first.
        g_reports.clear();
        comSetErrorReporter(&recordReport);
    }
    // Takes the reporter away again, so that later tests do not write into this list.
    void TearDown() override { comSetErrorReporter(nullptr); }
};

TEST_F(SerialLinkConfig, SettingsMapOntoThePortCodes)
{
    CComSerialLinkLayer link;
    // port name, protocol, baud, data bits, parity, stop bits, flow, ...
    link.setIfConfig(CComInterfaceSerialConfiguration("/dev/ttyUSB0", 0, 57600, 0, 1, 1, 1, 1, 0, 0));
    EXPECT_TRUE(g_reports.empty());
    EXPECT_EQ(link.portName(), QStringLiteral("/dev/ttyUSB0"));
    EXPECT_EQ(link.baudRateCode(), 17);
    EXPECT_EQ(link.dataBitsCode(), 2);
    EXPECT_EQ(link.parityCode(), 2) << "configuration 1 is even parity, port code 2";
    EXPECT_EQ(link.stopBitsCode(), 2);
    EXPECT_EQ(link.flowControlCode(), 1);
    // A second configuration on the same link must replace each earlier code. Parity 2 becomes 1
    // here, the reverse of the first case, so the value cannot simply be passed through.
    link.setIfConfig(CComInterfaceSerialConfiguration("COM3", 0, 9600, 1, 2, 0, 2, 1, 0, 0));
    EXPECT_EQ(link.portName(), QStringLiteral("COM3"));
    EXPECT_EQ(link.baudRateCode(), 12);
    EXPECT_EQ(link.dataBitsCode(), 3);
    EXPECT_EQ(link.parityCode(), 1);
    EXPECT_EQ(link.stopBitsCode(), 0);
    EXPECT_EQ(link.flowControlCode(), 2);
}

TEST_F(SerialLinkConfig, ValuesOutsideTheTablesAreReportedAndKeepThePreviousCode)
{
    struct Row
    {
        // Each row has exactly one value outside its table, so exactly one report is expected.
        CComInterfaceSerialConfiguration config;
        const char* text;
    };
    const Row rows[] = {
        {CComInterfaceSerialConfiguration("p", 0, 4800, 1, 0, 0, 0, 1, 0, 0), "Unknown Baud Rate"},
        {CComInterfaceSerialConfiguration("p", 0, 9600, 2, 0, 0, 0, 1, 0, 0), "Unknown Data Settings"},
        {CComInterfaceSerialConfiguration("p", 0, 9600, 1, 3, 0, 0, 1, 0, 0), "Unknown Parity"},
        {CComInterfaceSerialConfiguration("p", 0, 9600, 1, 0, 2, 0, 1, 0, 0), "Unknown stop bits configuration"},
        {CComInterfaceSerialConfiguration("p", 0, 9600, 1, 0, 0, 3, 1, 0, 0), "Unknown Flow Control"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        g_reports.clear();
        // Starts from settings that differ from those of the rows, so that a kept code can be told
        // from a newly taken one.
        CComSerialLinkLayer link(CComInterfaceSerialConfiguration("q", 0, 19200, 0, 2, 1, 1, 1, 0, 0));
        link.setIfConfig(row.config);
        ASSERT_EQ(g_reports.size(), 1u);
        EXPECT_EQ(g_reports[0].text, QString::fromLatin1(row.text));
        EXPECT_EQ(g_reports[0].code, 20751);
        EXPECT_EQ(g_reports[0].function, QStringLiteral("setIfConfig"));
        EXPECT_EQ(g_reports[0].file, QStringLiteral("Source_Com\\CComSerialLinkLayer"));
        // The refused setting keeps the earlier code; the others are taken.
        const bool baudRefused = row.config.getBaudRate() == 4800;
        // The starting rate 19200 has code 14 and the new rate 9600 has code 12. The row with 4800
        // must keep 14; the others take 12 although another of their settings was refused.
        EXPECT_EQ(link.baudRateCode(), baudRefused ? 14 : 12);
        EXPECT_EQ(link.portName(), QStringLiteral("p"));
    }
}

} // namespace
