// A seeded random stream of more than 1 MB into the serial link layer on
// the real clock: garbage, rate patterns, good, damaged and cut frames for
// this slave and others, back to back; half at a fixed rate, half with the
// rate search (settings changed while the bytes flow). The link layer neither crashes nor
// hangs, loses no byte in its queue, keeps its queue bounded, and answers a
// good frame afterwards. Its gaps and waits stretch by the test time scale,
// so that a slowed build (a sanitizer) still sees the line's 60 ms rules.
#include <future>
#include <random>

#include "SerialLineSupport.h"
#include "testsupport/TimeScale.h"

namespace {

constexpr std::size_t kStreamBytes = (1u << 20) + 4096;
constexpr unsigned kSeed = 0x5E41A1u;
constexpr std::size_t kPauseEvery = 64 * 1024;

class SerialLineFuzz : public SerialLineTest {
protected:
    int useTestClock() override { return 0; }
};

// The next piece of the stream.
Bytes nextPiece(std::mt19937& random) {
    std::uniform_int_distribution<int> kindOf(0, 9);
    std::uniform_int_distribution<int> byteOf(0, 255);
    std::uniform_int_distribution<int> lengthOf(1, 255);
    auto randomBytes = [&](int count) {
        Bytes bytes(static_cast<std::size_t>(count));
        for (std::uint8_t& b : bytes) {
            b = static_cast<std::uint8_t>(byteOf(random));
        }
        return bytes;
    };
    const std::uint8_t addresses[] = {addressByte(3), addressByte(2), addressByte(5), addressByte(6), 0x83, 0x03};
    std::uniform_int_distribution<int> addressOf(0, 5);
    switch (kindOf(random)) {
    case 0:
    case 1:
    case 2:
        return randomBytes(lengthOf(random) % 64 + 1);
    case 3:
        return {0x98, 0xE6, 0x00, 0x00, 0x00, 0x00, 0xE0};
    case 4: {  // good frame, any address
        Bytes payload = randomBytes(lengthOf(random));
        return requestFrame(addresses[addressOf(random)], payload);
    }
    case 5: {  // a service request to this slave
        return requestFrame(addressByte(3), {0x00, 0x01, 0x69, 0x00, 0x01, 0xFF});
    }
    case 6: {  // one byte damaged
        Bytes frame = requestFrame(addresses[addressOf(random)], randomBytes(lengthOf(random)));
        frame[static_cast<std::size_t>(byteOf(random)) % frame.size()] ^= static_cast<std::uint8_t>(1 + byteOf(random) % 255);
        return frame;
    }
    case 7: {  // cut short
        Bytes frame = requestFrame(addresses[addressOf(random)], randomBytes(lengthOf(random)));
        frame.resize(static_cast<std::size_t>(byteOf(random)) % frame.size());
        return frame;
    }
    case 8:
        return {0xAA, addressByte(3), 0x00, 0x55};
    default:
        return Bytes(static_cast<std::size_t>(lengthOf(random) % 16 + 1), 0xAA);
    }
}

TEST_F(SerialLineFuzz, ARandomMegabyteNeitherCrashesNorHangsNorOverflowsTheQueue) {
    fake.record = false;
    fake.setValue(105, 1, 4, {0x02, 0x00, 0x00, 0x00});
    settings(57600, 1, 1, 3, 5);  // fixed rate first, the search for the second half

    std::atomic<bool> draining{true};
    std::atomic<std::size_t> answered{0};
    std::thread drain([&] {
        while (draining) {
            answered += readBytes(line, 4096, 20).size();
        }
    });
    std::mt19937 random(kSeed);
    std::size_t written = 0;
    std::future<void> writer = std::async(std::launch::async, [&] {
        bool searching = false;
        while (written < kStreamBytes) {
            if (!searching && written >= kStreamBytes / 2) {
                searching = true;
                CSerialLinkLayer_setSettings(link, 57600, 0, 1, 3, 5);
            }
            Bytes piece = nextPiece(random);
            if (written / kPauseEvery != (written + piece.size()) / kPauseEvery) {
                // now and then a gap, so that the line's 60 ms rules come into play
                std::this_thread::sleep_for(std::chrono::milliseconds(scaledMs(70)));
            }
            if (!piece.empty() && write(line, piece.data(), piece.size()) == static_cast<ssize_t>(piece.size())) {
                written += piece.size();
            }
        }
    });
    const bool finished = writer.wait_for(std::chrono::milliseconds(scaledMs(60000))) == std::future_status::ready;
    ASSERT_TRUE(finished) << "the stream stalled after " << written << " bytes";
    // the line goes quiet once the statechart has taken what arrived
    unsigned long before = 0;
    ASSERT_TRUE(waitUntil(
        [&] {
            unsigned long now = CSerialLinkLayer_getBytesReceived(link);
            bool still = now == before;
            before = now;
            std::this_thread::sleep_for(std::chrono::milliseconds(scaledMs(50)));
            return still;
        },
        scaledMs(20000)));
    EXPECT_GE(written, std::size_t{1} << 20);
    EXPECT_GT(CSerialLinkLayer_getBytesReceived(link), 0u);
    EXPECT_EQ(0u, link->bytesLost.load());
    // the reader stops at the limit, also while the search re-opens the port
    EXPECT_LE(link->pendingHighWater.load(), kSerialMaxPendingBytes + 256);
    EXPECT_LE(frameworkTaskQueueHighWater(&link->task), static_cast<unsigned long>(kSerialMaxPendingBytes + 512));
    EXPECT_EQ(0u, frameworkTaskDroppedEvents(&link->task));
    EXPECT_GT(answered.load(), 0u);

    // still serving: silence, then a good frame is answered
    std::this_thread::sleep_for(std::chrono::milliseconds(scaledMs(200)));
    draining = false;
    drain.join();
    readQuiet(line, scaledMs(100));
    Bytes request = requestFrame(addressByte(3), {0x00, 0x01, 0x69, 0x00, 0x01, 0xFF});
    ASSERT_EQ(static_cast<ssize_t>(request.size()), write(line, request.data(), request.size()));
    Bytes got = readBytes(line, 18, scaledMs(2000));
    ASSERT_EQ(18u, got.size());
    EXPECT_EQ(kSerialAck, got[0]);
    std::printf("fuzz: %zu bytes written, %lu taken by the link layer, %zu bytes answered, queue high water %lu\n",
                written, CSerialLinkLayer_getBytesReceived(link), answered.load(),
                frameworkTaskQueueHighWater(&link->task));
}

}  // namespace
