// The serial link layer on a pseudo-terminal with the real application
// layer: framed requests, ACK and answers, NAK codes and their timing on the
// test clock, addressing on RS232 and RS485, the 800 ms answer limit and
// the settings check.
#include <fcntl.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <string>

#include "SerialLineSupport.h"
#include "fakes/RecordingServiceInterface.h"

namespace {

// A read of parameter 105 subindex 1 and its answer (status 0x40, INTEGER32 2).
const Bytes kFrameReadRequest = {0x00, 0x01, 0x69, 0x00, 0x01, 0xFF};
const Bytes kReadFrame = {0xAA, 0x02, 0x06, 0x00, 0x01, 0x69, 0x00, 0x01, 0xFF, 0x12, 0xEC, 0x55};
const Bytes kReadAnswer = {0xAA, 0x01, 0x0B, 0x40, 0x01, 0x69, 0x00, 0x01, 0x00,
                           0x04, 0x02, 0x00, 0x00, 0x00, 0x40, 0xE8, 0x55};

class SerialFrameExchange : public SerialLineTest {
protected:
    void SetUp() override {
        SerialLineTest::SetUp();
        fake.status = 0x40;
        fake.setValue(105, 1, 4, {0x02, 0x00, 0x00, 0x00});
    }
};

TEST_F(SerialFrameExchange, ARequestGetsTheAckThenTheFramedAnswer) {
    settings(115200, 1, 0, 2, 2);
    EXPECT_EQ(kReadFrame, requestFrame(0x02, kFrameReadRequest));  // the vector agrees with our CRC
    send(kReadFrame);
    Bytes got = readBytes(line, 1 + kReadAnswer.size());
    EXPECT_EQ(hex(cat({{kSerialAck}, kReadAnswer})), hex(got));
    ASSERT_EQ(1u, fake.callsOf("read").size());
    EXPECT_EQ(105, fake.callsOf("read")[0].index);
    EXPECT_EQ(ServiceIFC, fake.callsOf("read")[0].interfaceType);
}

TEST_F(SerialFrameExchange, TwoFramesBackToBackAreBothAnswered) {
    settings(115200, 1, 0, 2, 2);
    send(cat({kReadFrame, kReadFrame}));
    Bytes one = cat({{kSerialAck}, kReadAnswer});
    EXPECT_EQ(hex(cat({one, one})), hex(readBytes(line, 2 * one.size())));
}

// The same exchange from another program's side: the far terminal under the
// board root that the simulated board relays to the port.
TEST_F(SerialFrameExchange, TheFarTerminalGetsTheSameAnswersAndNaks) {
    ASSERT_EQ(0, simSerialStartFarEnd(0));
    int far = open(simBoardPath(simSerialFarEndPath(0)).c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    ASSERT_GE(far, 0);
    settings(115200, 1, 0, 2, 2);
    send(kReadFrame, far);
    EXPECT_EQ(hex(cat({{kSerialAck}, kReadAnswer})), hex(readBytes(far, 1 + kReadAnswer.size())));
    Bytes badCrc = kReadFrame;
    badCrc[9] ^= 0x01;
    send(badCrc, far);
    frameworkTestClockAdvance(kSerialByteTimeoutMs - 1);
    EXPECT_EQ("", hex(readQuiet(far)));
    frameworkTestClockAdvance(1);
    EXPECT_EQ(hex({kSerialNak, 3}), hex(readBytes(far, 2)));
    close(far);
    simSerialStopFarEnd(0);
}

struct NakCase {
    const char* name;
    Bytes bytes;
    std::uint8_t code;
};

// Each damaged frame is answered 60 ms after its last byte, not before.
TEST_F(SerialFrameExchange, DamagedFramesGetTheirNakSixtyMillisecondsAfterTheLastByte) {
    settings(115200, 1, 0, 2, 2);
    Bytes badCrc = kReadFrame;
    badCrc[9] ^= 0x01;
    Bytes badEnd = kReadFrame;
    badEnd.back() = 0x56;
    Bytes noEndWhileResynchronising = badCrc;
    noEndWhileResynchronising.pop_back();
    const NakCase cases[] = {
        {"length 0, then bytes up to 0x55", {0xAA, 0x02, 0x00, 0x11, 0x22, 0x55}, 2},
        {"wrong CRC", badCrc, 3},
        {"no 0x55 after the CRC", badEnd, 2},
        {"pause after the address", {0xAA, 0x02}, 4},
        {"pause inside the payload", {0xAA, 0x02, 0x06, 0x00, 0x01}, 4},
        {"pause inside the CRC", {0xAA, 0x02, 0x06, 0x00, 0x01, 0x69, 0x00, 0x01, 0xFF, 0x12}, 4},
        {"pause before the end byte", Bytes(kReadFrame.begin(), kReadFrame.end() - 1), 4},
        {"0x55 never comes while resynchronising", noEndWhileResynchronising, 4},
    };
    for (const NakCase& c : cases) {
        SCOPED_TRACE(c.name);
        send(c.bytes);
        frameworkTestClockAdvance(kSerialByteTimeoutMs - 1);
        EXPECT_EQ("", hex(readQuiet(line)));
        frameworkTestClockAdvance(1);
        EXPECT_EQ(hex({kSerialNak, c.code}), hex(readBytes(line, 2)));
        frameworkTestClockAdvance(200);
        EXPECT_EQ("", hex(readQuiet(line)));
    }
    EXPECT_TRUE(fake.callsOf("read").empty());
}

// A frame that arrives in three blocks, 59 ms apart, is taken as a whole
// wherever the blocks end (around the length byte, inside the payload, just
// before or after its last byte, inside the CRC); a payload byte damaged in
// the second block gives the CRC's NAK.
TEST_F(SerialFrameExchange, AFrameSplitAnywhereIntoBlocksIsTakenWhole) {
    settings(115200, 1, 0, 2, 2);
    struct SplitCase {
        std::size_t first;   // end of the first block
        std::size_t second;  // end of the second block
    };
    const SplitCase cases[] = {{2, 3}, {3, 4}, {3, 8}, {4, 7}, {5, 9}, {8, 9}, {8, 10}, {9, 11}, {6, 11}};
    const Bytes answer = cat({{kSerialAck}, kReadAnswer});
    for (bool damaged : {false, true}) {
        for (const SplitCase& c : cases) {
            SCOPED_TRACE(std::to_string(c.first) + "/" + std::to_string(c.second) + (damaged ? " damaged" : ""));
            const bool payloadStartsTheSecondBlock = c.first >= 3 && c.first < 9;
            if (damaged && !payloadStartsTheSecondBlock) {
                continue;
            }
            Bytes frame = kReadFrame;
            if (damaged) {
                frame[c.first] ^= 0x10;
            }
            send(Bytes(frame.begin(), frame.begin() + static_cast<long>(c.first)));
            frameworkTestClockAdvance(kSerialByteTimeoutMs - 1);
            send(Bytes(frame.begin() + static_cast<long>(c.first), frame.begin() + static_cast<long>(c.second)));
            frameworkTestClockAdvance(kSerialByteTimeoutMs - 1);
            send(Bytes(frame.begin() + static_cast<long>(c.second), frame.end()));
            if (damaged) {
                frameworkTestClockAdvance(kSerialByteTimeoutMs);
                EXPECT_EQ(hex({kSerialNak, 3}), hex(readBytes(line, 2)));
            } else {
                EXPECT_EQ(hex(answer), hex(readBytes(line, answer.size())));
            }
            frameworkTestClockAdvance(200);
            EXPECT_EQ("", hex(readQuiet(line)));
        }
    }
    EXPECT_EQ(std::size(cases), fake.callsOf("read").size());
}

// Bytes that keep coming after a damaged frame hold the NAK back until the
// line has been silent for 60 ms.
TEST_F(SerialFrameExchange, TheNakWaitsForLineSilence) {
    settings(115200, 1, 0, 2, 2);
    Bytes badCrc = kReadFrame;
    badCrc[10] ^= 0x80;
    send(badCrc);
    for (int i = 0; i < 3; ++i) {
        frameworkTestClockAdvance(50);
        send({0x33});
    }
    EXPECT_EQ("", hex(readQuiet(line)));
    frameworkTestClockAdvance(60);
    EXPECT_EQ(hex({kSerialNak, 3}), hex(readBytes(line, 2)));
}

// Bad input at a fixed rate on RS232: wrong parity and foreign addresses are
// dropped silently at the address byte; the next byte may start a frame.
TEST_F(SerialFrameExchange, WrongParityAndForeignAddressesAreDroppedSilently) {
    settings(115200, 1, 0, 2, 2);
    Bytes wrongParity = kReadFrame;
    wrongParity[1] = 0x82;
    send(wrongParity);
    send(requestFrame(addressByte(3), kFrameReadRequest));
    send(requestFrame(addressByte(1), kFrameReadRequest));
    frameworkTestClockAdvance(500);
    EXPECT_EQ("", hex(readQuiet(line)));
    // a dropped address byte is followed at once by a frame that counts
    send(cat({{0xAA, 0x82}, kReadFrame}));
    EXPECT_EQ(hex(cat({{kSerialAck}, kReadAnswer})), hex(readBytes(line, 1 + kReadAnswer.size())));
    EXPECT_EQ(1u, fake.callsOf("read").size());
}

// RS485, own address 3, highest 5: frames to 2, 4 and 5 are followed but
// never answered, not even when damaged; 6 and 1 are dropped at once; the
// own address is answered.
TEST_F(SerialFrameExchange, OnRs485OnlyFramesForTheOwnAddressAreAnswered) {
    settings(57600, 1, 1, 3, 5);
    for (std::uint8_t other : {2, 4, 5, 6, 1}) {
        SCOPED_TRACE(static_cast<int>(other));
        send(requestFrame(addressByte(other), kFrameReadRequest));
        Bytes damaged = requestFrame(addressByte(other), kFrameReadRequest);
        damaged[5] ^= 0xFF;
        send(damaged);
        frameworkTestClockAdvance(200);
        EXPECT_EQ("", hex(readQuiet(line)));
    }
    EXPECT_TRUE(fake.callsOf("read").empty());
    send(requestFrame(addressByte(3), kFrameReadRequest));
    Bytes got = readBytes(line, 1 + kReadAnswer.size());
    EXPECT_EQ(hex(cat({{kSerialAck}, kReadAnswer})), hex(got));
    Bytes damaged = requestFrame(addressByte(3), kFrameReadRequest);
    damaged[5] ^= 0xFF;
    send(damaged);
    frameworkTestClockAdvance(60);
    EXPECT_EQ(hex({kSerialNak, 3}), hex(readBytes(line, 2)));
    termios passed{};
    ASSERT_EQ(1, simSerialLastSettings(0, &passed));
    EXPECT_EQ(static_cast<speed_t>(B57600), cfgetospeed(&passed));
    EXPECT_NE(0u, passed.c_cflag & kTtyRs485Flag);
}

// A request handler of the test's own in front of the application layer:
// it moves the test clock as far as the case says before it answers.
struct SlowHandler {
    CServiceApplicationLayer* app = nullptr;
    std::atomic<long> delayMs{0};  // set by the test while the link runs
    std::atomic<bool> answer{true};
    std::atomic<int> calls{0};

    static void handle(CServiceApplicationLayer* instance, CFrameBuffer* request, CFrameBuffer* response) {
        auto* me = reinterpret_cast<SlowHandler*>(instance);
        ++me->calls;
        if (me->answer) {
            CServiceApplicationLayer_handleRequest(me->app, request, response);
        }
        frameworkTestClockAdvance(me->delayMs);
    }
    static void linkState(CServiceApplicationLayer*, std::int32_t) {}
};

// The answer is timed on the framework's monotonic clock: 800 ms still
// answers, 801 ms gives only the ACK, as does an empty answer.
TEST_F(SerialFrameExchange, AnAnswerLaterThan800MillisecondsIsNotSent) {
    settings(115200, 1, 0, 2, 2);
    SlowHandler slow;
    slow.app = app;
    ASSERT_EQ(0, CSerialLinkLayer_setApplicationCallbacks(link, reinterpret_cast<CServiceApplicationLayer*>(&slow),
                                                          SlowHandler::handle, SlowHandler::linkState));
    struct Case {
        long delayMs;
        bool answer;
        bool answered;
    };
    for (const Case& c : {Case{800, true, true}, Case{801, true, false}, Case{0, false, false},
                          Case{0, true, true}}) {
        SCOPED_TRACE(c.delayMs);
        slow.delayMs = c.delayMs;
        slow.answer = c.answer;
        send(kReadFrame);
        Bytes expected = c.answered ? cat({{kSerialAck}, kReadAnswer}) : Bytes{kSerialAck};
        EXPECT_EQ(hex(expected), hex(readBytes(line, expected.size())));
        EXPECT_EQ("", hex(readQuiet(line)));
    }
    EXPECT_EQ(4, slow.calls.load());
}

// A request that runs long still gets its ACK at once (the master would
// otherwise repeat it): the handler answers only after the test has read the
// ACK alone; the answer follows it.
TEST_F(SerialFrameExchange, ALongRequestHasItsAckSentBeforeTheAnswerIsReady) {
    settings(115200, 1, 0, 2, 2);
    struct Held {
        CServiceApplicationLayer* app = nullptr;
        std::mutex mutex;
        std::condition_variable released;
        bool ackSeen = false;
        static void handle(CServiceApplicationLayer* instance, CFrameBuffer* request, CFrameBuffer* response) {
            auto* me = reinterpret_cast<Held*>(instance);
            std::unique_lock<std::mutex> lock(me->mutex);
            me->released.wait_for(lock, std::chrono::seconds(5), [me] { return me->ackSeen; });
            CServiceApplicationLayer_handleRequest(me->app, request, response);
        }
        static void linkState(CServiceApplicationLayer*, std::int32_t) {}
    } held;
    held.app = app;
    ASSERT_EQ(0, CSerialLinkLayer_setApplicationCallbacks(link, reinterpret_cast<CServiceApplicationLayer*>(&held),
                                                          Held::handle, Held::linkState));
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        ASSERT_EQ(static_cast<ssize_t>(kReadFrame.size()), write(line, kReadFrame.data(), kReadFrame.size()));
        EXPECT_EQ(hex({kSerialAck}), hex(readBytes(line, 1)));
        {
            std::lock_guard<std::mutex> lock(held.mutex);
            held.ackSeen = true;
        }
        held.released.notify_all();
        EXPECT_EQ(hex(kReadAnswer), hex(readBytes(line, kReadAnswer.size())));
        EXPECT_EQ("", hex(readQuiet(line)));
        std::lock_guard<std::mutex> lock(held.mutex);
        held.ackSeen = false;
    }
}

// Payload of 255 bytes with start and end bytes inside: ordinary data.
TEST_F(SerialFrameExchange, A255BytePayloadWithFrameBytesInsideIsTakenWhole) {
    settings(115200, 1, 0, 2, 2);
    struct Echo {
        std::mutex mutex;  // seen is filled on the link layer's thread
        Bytes seen;
        static void handle(CServiceApplicationLayer* instance, CFrameBuffer* request, CFrameBuffer* response) {
            auto* me = reinterpret_cast<Echo*>(instance);
            {
                std::lock_guard<std::mutex> lock(me->mutex);
                me->seen.assign(request->data, request->data + request->length);
            }
            CFrameBuffer_putBytes(response, request->data, request->length);
        }
        static void linkState(CServiceApplicationLayer*, std::int32_t) {}
    } echo;
    ASSERT_EQ(0, CSerialLinkLayer_setApplicationCallbacks(link, reinterpret_cast<CServiceApplicationLayer*>(&echo),
                                                          Echo::handle, Echo::linkState));
    Bytes payload(255);
    for (std::size_t i = 0; i < payload.size(); ++i) {
        payload[i] = (i % 3 == 0) ? 0xAA : (i % 3 == 1) ? 0x55 : static_cast<std::uint8_t>(i);
    }
    send(requestFrame(0x02, payload));
    Bytes expected = cat({{kSerialAck}, responseFrame(payload)});
    EXPECT_EQ(hex(expected), hex(readBytes(line, expected.size())));
    std::lock_guard<std::mutex> lock(echo.mutex);
    EXPECT_EQ(payload, echo.seen);
}

TEST_F(SerialFrameExchange, SettingsOutsideTheLineLimitsAreRefused) {
    struct Case {
        std::uint32_t baud;
        std::uint8_t fixed;
        std::int32_t rs485;
        std::uint8_t address;
        std::uint8_t maxAddress;
        int result;
    };
    const Case cases[] = {
        {9599, 1, 0, 2, 2, 1},    {115201, 1, 0, 2, 2, 1}, {9600, 1, 0, 2, 2, 0},  {115200, 0, 0, 2, 2, 0},
        {19200, 1, 1, 2, 128, 1}, {19200, 1, 1, 2, 1, 1},  {19200, 1, 1, 6, 5, 1}, {19200, 1, 1, 1, 5, 1},
        {19200, 1, 0, 3, 5, 1},   {19200, 2, 0, 2, 2, 1},  {19200, 1, 2, 2, 2, 1}, {19200, 1, 1, 5, 127, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.baud << " " << int(c.fixed) << " " << c.rs485 << " " << int(c.address)
                                        << " " << int(c.maxAddress));
        EXPECT_EQ(c.result, CSerialLinkLayer_setSettings(link, c.baud, c.fixed, c.rs485, c.address, c.maxAddress));
    }
}

// Until the first settings the port stays closed and bytes are ignored.
TEST_F(SerialFrameExchange, NothingIsOpenedOrAnsweredBeforeTheFirstSettings) {
    EXPECT_EQ(0u, simSerialSetCount(0));
    EXPECT_EQ(CSerialLinkLayer_waitForSettings, CSerialLinkLayer_getState(link));
    settings(115200, 1, 0, 2, 2);
    EXPECT_EQ(1u, simSerialSetCount(0));
    send(kReadFrame);
    EXPECT_EQ(1 + kReadAnswer.size(), readBytes(line, 1 + kReadAnswer.size()).size());
}

// A settings change in the middle of a frame abandons it and reopens the port.
TEST_F(SerialFrameExchange, ASettingsChangeAbandonsTheFrameAndReopensThePort) {
    settings(115200, 1, 0, 2, 2);
    const unsigned opened = simSerialSetCount(0);
    send(Bytes(kReadFrame.begin(), kReadFrame.begin() + 6));
    settings(19200, 1, 0, 2, 2);
    EXPECT_GT(simSerialSetCount(0), opened);
    EXPECT_EQ(static_cast<speed_t>(B19200), lastSpeed());
    send(Bytes(kReadFrame.begin() + 6, kReadFrame.end()));
    frameworkTestClockAdvance(200);
    EXPECT_EQ("", hex(readQuiet(line)));
    send(kReadFrame);
    EXPECT_EQ(1 + kReadAnswer.size(), readBytes(line, 1 + kReadAnswer.size()).size());
}

// A port that cannot be opened: message, link-state 0 to the interface; the
// next accepted settings try again.
TEST_F(SerialFrameExchange, APortThatWillNotOpenIsReportedThroughTheLinkState) {
    std::filesystem::remove(simBoardPath(simSerialPortPath(0)));
    ::testing::internal::CaptureStdout();
    settings(115200, 1, 0, 2, 2);
    std::string text = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, text.find("CSerialLinkLayer: statechart ERROR [ServiceIFC trouble with open]"));
    EXPECT_EQ(1, fake.linkStates.load());
    EXPECT_EQ(0, fake.lastLinkState.load());
    simBoardPrepareModels();  // the port is back
    settings(115200, 1, 0, 2, 2);
    send(kReadFrame);
    EXPECT_EQ(1 + kReadAnswer.size(), readBytes(line, 1 + kReadAnswer.size()).size());
    EXPECT_EQ(1, fake.linkStates.load());
}

}  // namespace
