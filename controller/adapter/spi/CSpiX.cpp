/*
 * Runs an SPI device through the Linux spidev driver and fits it into the adapter's table of file
 * records. Open puts this object's handlers into the record of the new descriptor. A write then
 * performs the bus transfer, in full or half duplex, and passes the bytes received to the callback
 * stored in that record, all before it returns. Settings go to the driver first and are kept in
 * the object once accepted, so most of them can be set only while the device is open.
 */
#include "adapter/spi/CSpiX.h"

#include <fcntl.h>
#include <linux/spi/spidev.h>

#include <cstdio>
#include <string>

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"

namespace {

const char kSpiDevicePrefix[] = "/dev/spidev";

// The perror line of a refused driver request, after what stdout holds.
void reportRequest(const char* name) {
    // Standard output may be buffered while standard error is not; without the flush the lines
    // could appear out of order.
    std::fflush(stdout);
    std::perror(name);
}

// Sends a setting to the driver: 0, or -1 after the perror line.
int sendSetting(CSpiX* me, unsigned long request, void* value, const char* requestName) {
    CDFile* file = CSpiX_getItsCDFile(me);
    // The request goes through the file object with its own descriptor, so the caller needs no
    // descriptor at hand.
    if (file == nullptr || CDFile_ioctl(file, CDFile_getFd(file), request, value) < 0) {
        reportRequest(requestName);
        return kAdapterError;
    }
    return 0;
}

// Reads a setting from the driver: true when read, else the perror line.
bool readSetting(CSpiX* me, unsigned long request, void* value, const char* requestName) {
    CDFile* file = CSpiX_getItsCDFile(me);
    if (file == nullptr || CDFile_ioctl(file, CDFile_getFd(file), request, value) < 0) {
        reportRequest(requestName);
        return false;
    }
    return true;
}

// Hands the received block to the receive callback under the record mutex.
// The length on acceptance; -1 (block freed) otherwise.
int deliver(CSpiX* me, AdapterFd fd, void* block, int length, const char* who) {
    // The callback is looked up for each delivery, so one set after the open is found too.
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", who);
        frameworkFree(block);
        return kAdapterError;
    }
    int result = length;
    // Held from the test of the two pointers to the end of the callback, so the pair tested is the
    // pair called as long as other code changes it under this mutex. A slow callback therefore
    // blocks other users of the mutex.
    frameworkMutexLock(&op->mutex);
    if (op->callbackFkt != nullptr && op->callbackInstance != nullptr) {
        // A result of 0 or more means the callback has taken over the block. A callback that
        // returns a negative value must not have freed it, because that happens here.
        if (op->callbackFkt(op->callbackInstance, block, length) < 0) {
            adapterPrint("%s: Error: callback return -1\n", who);
            frameworkFree(block);
            result = kAdapterError;
        }
    } else {
        adapterPrint("%s: Error: unable to call CallbackFkt\n", who);
        frameworkFree(block);
        result = kAdapterError;
    }
    frameworkMutexUnlock(&op->mutex);
    return result;
}

// Sends and receives in the same clock cycles, so the answer has exactly as many bytes as the
// data. The receive block is allocated here and passes to deliver(), which hands it on or frees
// it.
int fullDuplexTransfer(CSpiX* me, CDFile* file, AdapterFd fd, const void* data, int length) {
    void* block = frameworkAlloc(static_cast<std::size_t>(length));
    if (block == nullptr) {
        adapterPrint("%s: Error: malloc failed\n", "CSpiX_write");
        return kAdapterError;
    }
    spi_ioc_transfer transfer{};
    // The driver's structure carries addresses as 64-bit integers, also in 32-bit programs, hence
    // the cast through an integer of pointer size.
    transfer.tx_buf = static_cast<__u64>(reinterpret_cast<uintptr_t>(data));
    transfer.rx_buf = static_cast<__u64>(reinterpret_cast<uintptr_t>(block));
    // Counted in bytes, not words: four 16-bit words need a length of 8.
    transfer.len = static_cast<__u32>(length);
    transfer.speed_hz = 0;       // the device's current clock
    transfer.bits_per_word = 0;  // and word size
    transfer.delay_usecs = 0;
    transfer.cs_change = 0;
    // One message made of one transfer. The call returns when the transfer is over, so data and
    // block need to stay valid only until then.
    if (CDFile_ioctl(file, fd, SPI_IOC_MESSAGE(1), &transfer) < 0) {
        adapterPrint("%s: Error: ioctl failed\n", "CSpiX_write");
        frameworkFree(block);
        return kAdapterError;
    }
    return deliver(me, fd, block, length, "CSpiX_write");
}

// Writes first and then reads as many bytes as were written, in two separate bus operations. The
// result is the number of bytes received, not written.
int halfDuplexTransfer(CSpiX* me, CDFile* file, AdapterFd fd, const void* data, int length) {
    int written = CDFile_write(file, fd, data, length);
    // A short write is reported but the exchange goes on with the smaller count: with 6 of 10
    // bytes written, 6 are requested back.
    if (written < length) {
        adapterPrint("%s: Error: Only %i from %i written!\n", "CSpiX_write", written, length);
    }
    // Stops here also for 0 written bytes, so the block below has at least one byte.
    if (written <= 0) {
        return kAdapterError;
    }
    void* block = frameworkAlloc(static_cast<std::size_t>(written));
    if (block == nullptr) {
        adapterPrint("%s: Error: malloc failed\n", "CSpiX_write");
        return kAdapterError;
    }
    int received = CDFile_read(file, fd, block, written);
    if (received < written) {
        adapterPrint("%s: Error: Only %i from %i read!\n", "CSpiX_write", received, written);
    }
    if (received < 0) {
        frameworkFree(block);  // nothing was received: nothing to deliver
        return kAdapterError;
    }
    // Passes the count actually read, which may be below the block's size: with 4 of 6 bytes
    // received the callback is told 4. A count of 0 is delivered as well.
    return deliver(me, fd, block, received, "CSpiX_write");
}

}  // namespace

CSpiX* CSpiX_Create(Cfd* table) {
    auto* me = static_cast<CSpiX*>(frameworkAlloc(sizeof(CSpiX)));
    if (me != nullptr) {
        CSpiX_Init(me, table);
    }
    return me;
}

void CSpiX_Init(CSpiX* me, Cfd* table) {
    // Starting values of the object only; nothing is sent to the driver here, as no device is open
    // yet.
    me->bitsPerWord = kSpiInitBitsPerWord;
    me->fullDuplex = kSpiInitFullDuplex;
    me->lsbFirst = kSpiInitLsbFirst;
    me->mode = kSpiInitMode;
    me->speed = kSpiInitSpeedHz;
    me->itsCfd = table;
    me->itsCDFile = CDFile_Create(table);
    // The object survives without a file; the operations that need one then fail when they look it
    // up.
    if (me->itsCDFile == nullptr) {
        adapterPrint("%s: Error: CDFile_Create() failed\n", "Init");
    }
}

void CSpiX_Cleanup(CSpiX* me) {
    CDFile* file = me->itsCDFile;
    if (file == nullptr) {
        return;
    }
    // Fetched before the close because destroyMe takes the same descriptor afterwards. It is
    // negative when there is no open file, and then only the close is skipped.
    AdapterFd fd = CDFile_getFd(file);
    if (fd >= 0) {
        CDFile_close(file, fd);
    }
    CDFile_destroyMe(file, fd);
    me->itsCDFile = nullptr;
}

void CSpiX_Destroy(CSpiX* me) {
    if (me == nullptr) {
        return;
    }
    CSpiX_Cleanup(me);
    frameworkFree(me);
}

CDFile* CSpiX_getItsCDFile(const CSpiX* me) { return me == nullptr ? nullptr : me->itsCDFile; }

AdapterFd CSpiX_open(CSpiX* me, const char* busAddress, int callbackFlag) {
    CDFile* file = CSpiX_getItsCDFile(me);
    if (file == nullptr) {
        adapterPrint("%s: Error: CSpiX_getItsCDFile() failed\n", "CSpiX_open");
        return kAdapterError;
    }
    // One object serves one open device: while its file holds a descriptor, a further open is
    // refused and the existing one stays as it is.
    if (CDFile_getFd(file) >= 0) {
        adapterPrint("%s: Error: CSpi(X) allready opened!!!\n", "CSpiX_open");
        return kAdapterError;
    }
    // Address "3.0" gives "/dev/spidev3.0"; a null address adds nothing to the prefix.
    std::string path = std::string(kSpiDevicePrefix) + (busAddress == nullptr ? "" : busAddress);
    AdapterFd fd = CDFile_open(file, path.c_str(), O_RDWR, callbackFlag);
    if (fd < 0) {
        return fd;
    }
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CSpiX_open");
        return kAdapterError;
    }
    // Set after CDFile_open, so that calls through the record arrive at this object instead of the
    // plain file. The record keeps a bare pointer, so the object must stay alive as long as the
    // record is in use.
    op->instance = me;
    op->write = CSpiX_write;
    op->read = CSpiX_read;
    op->close = CSpiX_close;
    op->afterSetCallback = CSpiX_afterSetCallback;
    op->lseek = CSpiX_lseek;
    // Size queries and ioctl get no handler.
    op->getSize = nullptr;
    op->ioctl = nullptr;
    return fd;
}

AdapterFd CSpiX_openInstance(CSpiX* me, const char* busAddress, int callbackFlag, const SpiInstanceSettings* settings,
                             const char* openName) {
    AdapterFd fd = CSpiX_open(me, busAddress, callbackFlag);
    if (fd < 0) {
        return fd;
    }
    // This and the four settings below need the descriptor from the open. Each is tried even if an
    // earlier one was refused, and a refusal leaves the device open with its previous value for
    // that setting.
    if (CSpiX_setFullDuplex(me, settings->fullDuplex) != 0) {
        adapterPrint("%s: Error: CSpiX_setFullDuplex() failed\n", openName);
    }
    if (CSpiX_setBitsPerWord(me, settings->bitsPerWord) != 0) {
        adapterPrint("%s: Error: CSpiX_setBitsPerWord() failed\n", openName);
    }
    if (CSpiX_setSpeed(me, settings->speedHz) != 0) {
        adapterPrint("%s: Error: CSpiX_setSpeed() failed\n", openName);
    }
    if (CSpiX_setMode(me, settings->mode) != 0) {
        adapterPrint("%s: Error: CSpiX_setMode() failed\n", openName);
    }
    if (CSpiX_setLsbFirst(me, settings->lsbFirst) != 0) {
        adapterPrint("%s: Error: CSpiX_setLsbFirst() failed\n", openName);
    }
    return fd;
}

int CSpiX_write(void* instance, AdapterFd fd, const void* data, int length) {
    auto* me = static_cast<CSpiX*>(instance);
    CDFile* file = CSpiX_getItsCDFile(me);
    if (file == nullptr) {
        adapterPrint("%s: Error: CSpiX_getItsCDFile() failed\n", "CSpiX_write");
        return kAdapterError;
    }
    // Rejects empty writes before a transfer could ask for a block of zero or negative size.
    if (fd < 0 || data == nullptr || length < 1) {
        return kAdapterError;
    }
    // The flag is read at each write, so a change takes effect with the next one. Both ways return
    // the number of bytes delivered to the callback, or -1.
    return me->fullDuplex != 0 ? fullDuplexTransfer(me, file, fd, data, length)
                               : halfDuplexTransfer(me, file, fd, data, length);
}

// Reads directly into the caller's buffer and bypasses the callback, unlike the answer to a write.
int CSpiX_read(void* instance, AdapterFd fd, void* buffer, int length) {
    auto* me = static_cast<CSpiX*>(instance);
    CDFile* file = CSpiX_getItsCDFile(me);
    if (file == nullptr) {
        adapterPrint("%s: Error: CSpiX_getItsCDFile() failed\n", "CSpiX_read");
        return kAdapterError;
    }
    if (fd < 0) {
        return kAdapterError;
    }
    if (Cfd_getFileOp(me->itsCfd, fd) == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CSpiX_read");
        return kAdapterError;
    }
    return CDFile_read(file, fd, buffer, length);
}

int CSpiX_close(void* instance, AdapterFd /*fd*/) {
    auto* me = static_cast<CSpiX*>(instance);
    CDFile* file = CSpiX_getItsCDFile(me);
    if (file == nullptr) {
        adapterPrint("%s: Error: CSpi_getItsCDFile() failed\n", "CSpiX_close");
        return kAdapterError;
    }
    // The descriptor passed in is ignored; the one held by the file object decides what is closed.
    AdapterFd own = CDFile_getFd(file);
    if (Cfd_getFileOp(me->itsCfd, own) == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CSpiX_close");
        return kAdapterError;
    }
    if (own < 0) {
        return kAdapterError;
    }
    if (CDFile_close(file, own) != 0) {
        adapterPrint("%s: Error: CDFile_close() failed\n", "CSpiX_close");
        return kAdapterError;
    }
    return 0;
}

// Nothing to prepare: deliver() takes the callback from the record each time it is needed.
void CSpiX_afterSetCallback(void* /*instance*/, FileOp* /*record*/) {}

// An SPI device has no file position, so every seek is refused.
int CSpiX_lseek(void* /*instance*/, AdapterFd /*fd*/, int /*offset*/, int /*whence*/) { return kAdapterError; }

int CSpiX_setFullDuplex(CSpiX* me, std::uint8_t fullDuplex) {
    if (fullDuplex > 1) {
        adapterPrint("%s: Error: fullDuplex should be between 0 and 1\n", "CSpiX_setFullDuplex");
        return kAdapterError;
    }
    // No driver request: duplex is a choice between the two transfer functions above, so this
    // works without an open device.
    me->fullDuplex = fullDuplex;
    return 0;
}

int CSpiX_setBitsPerWord(CSpiX* me, std::uint8_t bits) {
    if (bits == 0 || bits > kSpiMaxBitsPerWord) {
        adapterPrint("%s: Error: bitsPerWord should be between 1 and 32\n", "CSpiX_setBitsPerWord");
        return kAdapterError;
    }
    if (sendSetting(me, SPI_IOC_WR_BITS_PER_WORD, &bits, "SPI_IOC_WR_BITS_PER_WORD") != 0) {
        return kAdapterError;
    }
    // Reached only after the driver has accepted the value, so a refused width leaves the old one
    // in place. The other driver settings follow the same order.
    me->bitsPerWord = bits;
    return 0;
}

int CSpiX_setLsbFirst(CSpiX* me, std::uint8_t lsbFirst) {
    if (lsbFirst > 1) {
        adapterPrint("%s: Error: lsbFirst should be between 0 and 1\n", "CSpiX_setLsbFirst");
        return kAdapterError;
    }
    if (sendSetting(me, SPI_IOC_WR_LSB_FIRST, &lsbFirst, "SPI_IOC_WR_LSB_FIRST") != 0) {
        return kAdapterError;
    }
    me->lsbFirst = lsbFirst;
    return 0;
}

int CSpiX_setMode(CSpiX* me, std::uint8_t mode) {
    if (mode > kSpiMaxMode) {
        adapterPrint("%s: Error: mode should be between 1 and 3\n", "CSpiX_setMode");
        return kAdapterError;
    }
    if (sendSetting(me, SPI_IOC_WR_MODE, &mode, "SPI_IOC_WR_MODE") != 0) {
        return kAdapterError;
    }
    me->mode = mode;
    return 0;
}

int CSpiX_setSpeed(CSpiX* me, std::uint32_t speedHz) {
    if (speedHz < kSpiMinSpeedHz) {
        adapterPrint("%s: Error: speed should be greater then 99999\n", "CSpiX_setSpeed");
        return kAdapterError;
    }
    // Sets the device's clock limit, which the transfers use because they leave their own speed at
    // 0.
    if (sendSetting(me, SPI_IOC_WR_MAX_SPEED_HZ, &speedHz, "SPI_IOC_WR_MAX_SPEED_HZ") != 0) {
        return kAdapterError;
    }
    me->speed = speedHz;
    return 0;
}

// Answers from the object alone, since the driver knows nothing of this flag.
std::uint8_t CSpiX_getFullDuplex(const CSpiX* me) { return me->fullDuplex; }

std::uint8_t CSpiX_getBitsPerWord(CSpiX* me) {
    std::uint8_t bits = 0;
    // Asks the driver and refreshes the stored value. If the request fails, the last known value
    // is returned, so the caller cannot tell the two cases apart by the result. The getters below
    // work alike.
    if (readSetting(me, SPI_IOC_RD_BITS_PER_WORD, &bits, "SPI bits_per_word")) {
        me->bitsPerWord = bits;
    }
    return me->bitsPerWord;
}

std::uint8_t CSpiX_getLsbFirst(CSpiX* me) {
    // Read into a local first, so a failed request cannot overwrite the stored setting.
    std::uint8_t lsbFirst = 0;
    if (readSetting(me, SPI_IOC_RD_LSB_FIRST, &lsbFirst, "SPI rd_lsb_fist")) {
        me->lsbFirst = lsbFirst;
    }
    return me->lsbFirst;
}

std::uint8_t CSpiX_getMode(CSpiX* me) {
    std::uint8_t mode = 0;
    if (readSetting(me, SPI_IOC_RD_MODE, &mode, "SPI rd_mode")) {
        me->mode = mode;
    }
    return me->mode;
}

std::uint32_t CSpiX_getSpeed(CSpiX* me) {
    std::uint32_t speed = 0;
    // The driver's answer replaces the stored speed even if it differs from the one last set.
    if (readSetting(me, SPI_IOC_RD_MAX_SPEED_HZ, &speed, "SPI max_speed_hz")) {
        me->speed = speed;
    }
    return me->speed;
}
