/*
 * Exercises the simulated SPI device through the ioctl requests a spidev user would make. The
 * fixture opens the device file under a temporary root and passes the descriptor to
 * simDeviceIoctl, which changes settings or runs transfers. A transfer takes its bytes to a
 * responder, by default an echo, and is then recorded for simSpiTransferCount. The last test swaps
 * the responder while a transfer is held inside it, using two further threads.
 */
#include <fcntl.h>
#include <gtest/gtest.h>
#include <linux/spi/spidev.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <future>
#include <mutex>

#include "sim/SimBoard.h"
#include "sim/SimDevice.h"
#include "sim/SimSpi.h"
#include "testsupport/SimTestRoot.h"

namespace {

class SpiBusModel : public ::testing::Test {
protected:
    void SetUp() override {
        // The device file is a FIFO. Linux opens one for reading and writing at once, where
        // opening a single direction could wait for a peer.
        fd = open(simBoardPath(kSimSpiPath).c_str(), O_RDWR | O_CLOEXEC);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override { close(fd); }

    // With bits left at 0 the transfer takes the word size set on the device. The result is the
    // number of bytes moved, or -1.
    int transfer(const std::uint8_t* tx, std::uint8_t* rx, std::uint32_t length, std::uint8_t bits = 0) {
        spi_ioc_transfer t{};
        t.tx_buf = reinterpret_cast<uintptr_t>(tx);
        t.rx_buf = reinterpret_cast<uintptr_t>(rx);
        t.len = length;
        t.bits_per_word = bits;
        return simDeviceIoctl(fd, SPI_IOC_MESSAGE(1), &t);
    }

    SimTestRoot root;
    int fd = -1;
};

TEST_F(SpiBusModel, TheDeviceFileIsAFifoAndTheDriverStartsWithItsDefaults) {
    struct stat file {};
    ASSERT_EQ(stat(simBoardPath(kSimSpiPath).c_str(), &file), 0);
    EXPECT_TRUE(S_ISFIFO(file.st_mode));
    // These values hold on a model that has seen no settings and no transfers yet.
    SimSpiSettings settings = simSpiSettings();
    EXPECT_EQ(settings.mode, 0);
    EXPECT_EQ(settings.lsbFirst, 0);
    EXPECT_EQ(settings.bitsPerWord, 8);
    EXPECT_EQ(settings.speedHz, 500000u);
    EXPECT_EQ(simSpiTransferCount(nullptr), 0u);
}

TEST_F(SpiBusModel, SettingsAreWrittenAndReadBackAsTheDriverDoes) {
    std::uint8_t mode = 3;
    std::uint8_t bits = 16;
    std::uint8_t lsb = 1;
    std::uint32_t speed = 2000000;
    EXPECT_EQ(simDeviceIoctl(fd, SPI_IOC_WR_MODE, &mode), 0);
    EXPECT_EQ(simDeviceIoctl(fd, SPI_IOC_WR_BITS_PER_WORD, &bits), 0);
    EXPECT_EQ(simDeviceIoctl(fd, SPI_IOC_WR_LSB_FIRST, &lsb), 0);
    EXPECT_EQ(simDeviceIoctl(fd, SPI_IOC_WR_MAX_SPEED_HZ, &speed), 0);
    std::uint8_t byte = 0;
    std::uint32_t word = 0;
    EXPECT_EQ(simDeviceIoctl(fd, SPI_IOC_RD_MODE, &byte), 0);
    EXPECT_EQ(byte, 3);
    EXPECT_EQ(simDeviceIoctl(fd, SPI_IOC_RD_BITS_PER_WORD, &byte), 0);
    EXPECT_EQ(byte, 16);
    EXPECT_EQ(simDeviceIoctl(fd, SPI_IOC_RD_LSB_FIRST, &byte), 0);
    EXPECT_EQ(byte, 1);
    EXPECT_EQ(simDeviceIoctl(fd, SPI_IOC_RD_MAX_SPEED_HZ, &word), 0);
    EXPECT_EQ(word, 2000000u);

    struct Refused {
        unsigned long request;
        std::uint32_t value;
    };
    // The first three values lie just outside what is accepted: mode 3 passes above and 4 does
    // not, 33 bits is too wide, and a speed of 0 is none. The last is a request the model does not
    // support.
    for (const Refused& r : {Refused{SPI_IOC_WR_MODE, 4}, Refused{SPI_IOC_WR_BITS_PER_WORD, 33},
                             Refused{SPI_IOC_WR_MAX_SPEED_HZ, 0}, Refused{SPI_IOC_RD_MODE32, 0}}) {
        std::uint32_t value = r.value;
        // Cleared first, so that a nonzero errno must come from this call.
        errno = 0;
        EXPECT_EQ(simDeviceIoctl(fd, r.request, &value), -1);
        EXPECT_NE(errno, 0);
    }
    // The refused mode 4 has not replaced the 3 written before.
    EXPECT_EQ(simSpiSettings().mode, 3);
}

TEST_F(SpiBusModel, ATransferGoesThroughTheResponderAndIsRecorded) {
    std::uint8_t bits = 16;
    ASSERT_EQ(simDeviceIoctl(fd, SPI_IOC_WR_BITS_PER_WORD, &bits), 0);
    const std::uint8_t tx[4] = {1, 2, 3, 4};
    std::uint8_t rx[4] = {};
    EXPECT_EQ(transfer(tx, rx, 4), 4);  // the default responder echoes
    EXPECT_EQ(std::vector<std::uint8_t>(rx, rx + 4), std::vector<std::uint8_t>(tx, tx + 4));
    SimSpiTransfer last{};
    EXPECT_EQ(simSpiTransferCount(&last), 1u);
    EXPECT_EQ(last.length, 4);
    EXPECT_EQ(last.bitsPerWord, 16);
    // The transfer names no speed of its own, so the device's default is recorded.
    EXPECT_EQ(last.speedHz, 500000u);
    // a word size of the transfer's own overrides the device's
    EXPECT_EQ(transfer(tx, rx, 3, 8), 3);
    EXPECT_EQ(transfer(tx, rx, 3), -1);  // 3 bytes are no whole number of 16-bit words
    EXPECT_EQ(errno, EINVAL);
    // The refused transfer is not counted, and the record still shows the 8-bit one before it.
    EXPECT_EQ(simSpiTransferCount(&last), 2u);
    EXPECT_EQ(last.bitsPerWord, 8);
}

TEST_F(SpiBusModel, SeveralTransfersInOneMessage) {
    const std::uint8_t tx[6] = {9, 8, 7, 6, 5, 4};
    std::uint8_t rx[6] = {};
    spi_ioc_transfer t[2]{};
    t[0].tx_buf = reinterpret_cast<uintptr_t>(tx);
    t[0].rx_buf = reinterpret_cast<uintptr_t>(rx);
    t[0].len = 2;
    t[1].tx_buf = reinterpret_cast<uintptr_t>(tx + 2);
    t[1].rx_buf = reinterpret_cast<uintptr_t>(rx + 2);
    t[1].len = 4;
    // The result is the sum over the message, 2 + 4 bytes, while the count goes up once per
    // transfer. The second transfer continues at offset 2 in both buffers, so the whole echo can
    // be compared in one go.
    EXPECT_EQ(simDeviceIoctl(fd, SPI_IOC_MESSAGE(2), t), 6);
    EXPECT_EQ(std::vector<std::uint8_t>(rx, rx + 6), std::vector<std::uint8_t>(tx, tx + 6));
    EXPECT_EQ(simSpiTransferCount(nullptr), 2u);
}

TEST_F(SpiBusModel, RefusedRequestsFailUntilCleared) {
    simSpiRefuseRequest(SPI_IOC_WR_MODE, 1);
    std::uint8_t mode = 1;
    EXPECT_EQ(simDeviceIoctl(fd, SPI_IOC_WR_MODE, &mode), -1);
    EXPECT_EQ(errno, EINVAL);
    // A refused request must fail without touching the setting; lifting the refusal lets the same
    // call through.
    EXPECT_EQ(simSpiSettings().mode, 0);
    simSpiRefuseRequest(SPI_IOC_WR_MODE, 0);
    EXPECT_EQ(simDeviceIoctl(fd, SPI_IOC_WR_MODE, &mode), 0);
    EXPECT_EQ(simSpiSettings().mode, 1);
}

// A responder that holds its transfer until released.
struct HeldResponder {
    std::mutex mutex;
    std::condition_variable changed;
    bool inside = false;
    bool released = false;

    // Static because the responder is passed as a plain function with a context pointer, which
    // leads back to the object holding the lock and flags.
    static int answer(void* context, const std::uint8_t*, std::uint8_t* rx, int length) {
        auto* me = static_cast<HeldResponder*>(context);
        std::unique_lock<std::mutex> lock(me->mutex);
        me->inside = true;
        me->changed.notify_all();
        // Waiting gives up the mutex, so the test can see inside and set released. The condition
        // is tested again on each wake, which covers spurious wakeups and a release that came
        // first.
        me->changed.wait(lock, [&] { return me->released; });
        for (int i = 0; i < length; ++i) {
            // Differs from the bytes sent, so the reply shows whether this responder or the echo
            // answered.
            rx[i] = 0x42;
        }
        return 0;
    }
};

TEST_F(SpiBusModel, ReplacingTheResponderWaitsForTheTransferInProgress) {
    HeldResponder held;
    simSpiSetResponder(HeldResponder::answer, &held);
    const std::uint8_t tx[2] = {1, 2};
    std::uint8_t rx[2] = {};
    std::future<int> transferring = std::async(std::launch::async, [&] { return transfer(tx, rx, 2); });
    {
        std::unique_lock<std::mutex> lock(held.mutex);
        // The transfer has to be inside the responder before the replacement starts; otherwise the
        // replacement could finish first and prove nothing.
        ASSERT_TRUE(held.changed.wait_for(lock, std::chrono::seconds(5), [&] { return held.inside; }));
    }
    // Runs on its own thread because the call blocks until the transfer ends, and this thread is
    // the one that releases it.
    std::future<void> replacing = std::async(std::launch::async, [] { simSpiSetResponder(nullptr, nullptr); });
    // Still waiting after 50 ms, as the transfer is held.
    EXPECT_EQ(replacing.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    {
        std::lock_guard<std::mutex> lock(held.mutex);
        held.released = true;
        held.changed.notify_all();
    }
    EXPECT_EQ(transferring.get(), 2);
    // Once the replacement has returned, held is no longer in use and may go out of scope.
    replacing.get();
    EXPECT_EQ(rx[0], 0x42);
    EXPECT_EQ(transfer(tx, rx, 2), 2);  // the default is back
    EXPECT_EQ(rx[0], 1);
}

}  // namespace
