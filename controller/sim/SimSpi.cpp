/*
 * Plays an SPI bus behind a device path, with spiIoctl as the entry for requests. Settings
 * requests change a shared record that later transfers fall back on, and message requests pass
 * each transfer's bytes through a replaceable responder. One mutex covers settings, responder,
 * refusals and statistics. simSpiPrepare resets all of them, so a test installs its responder and
 * refusals after that call.
 */
#include "sim/SimSpi.h"

#include <linux/spi/spidev.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <mutex>
#include <set>
#include <string>

#include "sim/SimBoard.h"
#include "sim/SimDevice.h"

namespace {

constexpr SimSpiSettings kDriverDefaults = {0, 0, 8, 500000};

std::mutex g_busMutex;  // the bus: guards everything below; held during a transfer
SimSpiSettings g_settings = kDriverDefaults;
SimSpiResponder g_responder = simSpiEchoResponder;
void* g_responderContext = nullptr;
std::set<unsigned long> g_refused;
unsigned long g_transferCount = 0;
SimSpiTransfer g_lastTransfer{};

int fail(int error) {
    errno = error;
    return -1;
}

// Bytes per word for a word size.
int wordBytes(unsigned bits) { return bits <= 8 ? 1 : (bits <= 16 ? 2 : 4); }

// One SPI_IOC_MESSAGE(n): the transfers in order; the sum of their lengths.
int transferLocked(const spi_ioc_transfer* transfers, std::size_t count) {
    // An ioctl size field has at most 14 bits, so a message holds at most 511 transfers of 32
    // bytes each; at 65536 data bytes apiece the sum still fits an int.
    int total = 0;
    for (std::size_t i = 0; i < count; ++i) {
        const spi_ioc_transfer& t = transfers[i];
        unsigned bits = t.bits_per_word != 0 ? t.bits_per_word : g_settings.bitsPerWord;
        // The length must be whole words: 12 bits take 2 bytes, so length 3 is refused and 4
        // passes; 24 bits take 4 bytes, so 6 is refused. A failure here ends the message, but
        // transfers before it stay done and counted.
        if (bits > 32 || t.len % static_cast<unsigned>(wordBytes(bits)) != 0 || t.len > 0x10000u) {
            return fail(EINVAL);
        }
        int length = static_cast<int>(t.len);
        // Without a transmit buffer the responder sees zeros. Working on a copy also lets tx_buf
        // and rx_buf be the same memory.
        std::string clockedOut(static_cast<std::size_t>(length), '\0');
        if (t.tx_buf != 0) {
            std::memcpy(&clockedOut[0], reinterpret_cast<const void*>(static_cast<uintptr_t>(t.tx_buf)),
                        static_cast<std::size_t>(length));
        }
        std::string clockedIn(static_cast<std::size_t>(length), '\0');
        // The responder runs with g_busMutex held, so it must not call the simSpi functions that
        // lock it; that would deadlock.
        int answer = g_responder(g_responderContext, reinterpret_cast<const std::uint8_t*>(clockedOut.data()),
                                 reinterpret_cast<std::uint8_t*>(&clockedIn[0]), length);
        if (answer < 0) {
            return fail(EIO);
        }
        if (t.rx_buf != 0) {
            std::memcpy(reinterpret_cast<void*>(static_cast<uintptr_t>(t.rx_buf)), clockedIn.data(),
                        static_cast<std::size_t>(length));
        }
        // Counted per transfer, not per message: a message of three adds 3.
        ++g_transferCount;
        g_lastTransfer.length = length;
        // A transfer's own speed or word size applies to it alone; g_settings stays unchanged.
        g_lastTransfer.speedHz = t.speed_hz != 0 ? t.speed_hz : g_settings.speedHz;
        g_lastTransfer.bitsPerWord = static_cast<std::uint8_t>(bits);
        g_lastTransfer.mode = g_settings.mode;
        g_lastTransfer.lsbFirst = g_settings.lsbFirst;
        total += length;
    }
    return total;
}

int spiIoctl(void* /*model*/, unsigned long request, void* argument) {
    if (argument == nullptr) {
        return fail(EFAULT);
    }
    std::lock_guard<std::mutex> lock(g_busMutex);
    // Refusals match the whole request number, which for messages includes the size: refusing
    // SPI_IOC_MESSAGE(1) still lets SPI_IOC_MESSAGE(2) through.
    if (g_refused.count(request) != 0) {
        return fail(EINVAL);
    }
    auto* byte = static_cast<std::uint8_t*>(argument);
    switch (request) {
    case SPI_IOC_WR_MODE:
        if (*byte > 3) {
            return fail(EINVAL);
        }
        g_settings.mode = *byte;
        return 0;
    case SPI_IOC_RD_MODE:
        *byte = g_settings.mode;
        return 0;
    case SPI_IOC_WR_LSB_FIRST:
        g_settings.lsbFirst = *byte != 0 ? 1 : 0;
        return 0;
    case SPI_IOC_RD_LSB_FIRST:
        *byte = g_settings.lsbFirst;
        return 0;
    case SPI_IOC_WR_BITS_PER_WORD:
        if (*byte > 32) {
            return fail(EINVAL);
        }
        // Zero selects 8 bits, so reading the setting back gives 8, not 0.
        g_settings.bitsPerWord = *byte == 0 ? 8 : *byte;
        return 0;
    case SPI_IOC_RD_BITS_PER_WORD:
        *byte = g_settings.bitsPerWord;
        return 0;
    case SPI_IOC_WR_MAX_SPEED_HZ: {
        std::uint32_t speed;
        std::memcpy(&speed, argument, sizeof speed);
        if (speed == 0) {
            return fail(EINVAL);
        }
        g_settings.speedHz = speed;
        return 0;
    }
    case SPI_IOC_RD_MAX_SPEED_HZ:
        std::memcpy(argument, &g_settings.speedHz, sizeof g_settings.speedHz);
        return 0;
    default:
        break;
    }
    // The request number of a message varies with its transfer count, so it cannot be a single
    // case label. It is recognised by its parts, and the size gives the count: 64 bytes are two
    // transfers of 32.
    if (_IOC_TYPE(request) == SPI_IOC_MAGIC && _IOC_NR(request) == 0 && _IOC_DIR(request) == _IOC_WRITE) {
        std::size_t size = _IOC_SIZE(request);
        if (size == 0 || size % sizeof(spi_ioc_transfer) != 0) {
            return fail(EINVAL);
        }
        return transferLocked(static_cast<const spi_ioc_transfer*>(argument), size / sizeof(spi_ioc_transfer));
    }
    return fail(ENOTTY);
}

}  // namespace

void simSpiPrepare(void) {
    std::string path = simBoardPath(kSimSpiPath);
    struct stat existing {};
    // lstat looks at a link itself, so a link is replaced rather than followed. A FIFO already
    // there stays, and mkfifo's EEXIST is then accepted.
    if (lstat(path.c_str(), &existing) == 0 && !S_ISFIFO(existing.st_mode)) {
        unlink(path.c_str());
    }
    if (mkfifo(path.c_str(), 0666) != 0 && errno != EEXIST) {
        std::printf("simSpiPrepare: Error: cannot create %s\n", path.c_str());
    }
    {
        std::lock_guard<std::mutex> lock(g_busMutex);
        g_settings = kDriverDefaults;
        g_responder = simSpiEchoResponder;
        g_responderContext = nullptr;
        g_refused.clear();
        g_transferCount = 0;
        g_lastTransfer = SimSpiTransfer{};
    }
    simDeviceRegister(kSimSpiPath, spiIoctl, nullptr);
}

// Waits for a running message to finish, so once this returns the previous responder is no longer
// called and its context can be released. Null brings back the echo.
void simSpiSetResponder(SimSpiResponder responder, void* context) {
    std::lock_guard<std::mutex> lock(g_busMutex);
    g_responder = responder != nullptr ? responder : simSpiEchoResponder;
    g_responderContext = responder != nullptr ? context : nullptr;
}

int simSpiEchoResponder(void* /*context*/, const std::uint8_t* tx, std::uint8_t* rx, int length) {
    if (length > 0) {
        std::memcpy(rx, tx, static_cast<std::size_t>(length));
    }
    return 0;
}

// Repeated refusals of one request do not add up: a single call with 0 lifts them.
void simSpiRefuseRequest(unsigned long request, int refuse) {
    std::lock_guard<std::mutex> lock(g_busMutex);
    if (refuse != 0) {
        g_refused.insert(request);
    } else {
        g_refused.erase(request);
    }
}

SimSpiSettings simSpiSettings(void) {
    std::lock_guard<std::mutex> lock(g_busMutex);
    return g_settings;
}

// Count and last transfer are taken under one lock, so they belong together.
unsigned long simSpiTransferCount(SimSpiTransfer* last) {
    std::lock_guard<std::mutex> lock(g_busMutex);
    if (last != nullptr) {
        *last = g_lastTransfer;
    }
    return g_transferCount;
}
