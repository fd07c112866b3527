#ifndef CSPIX_H
#define CSPIX_H

// Common part of the SPI devices: the Linux SPI user-space device
// "/dev/spidev<bus>.<chip select>" on the device-file base, with the bus
// settings, and one transfer per write whose received bytes are handed to
// the descriptor's receive callback before the write returns (in the
// writer's thread, under the descriptor's record mutex). There is no reader
// thread: received data exist only as the answer to a write.
//
// An SPI object is opened once in its lifetime: the device file keeps its
// adapter descriptor until it is destroyed, and a later open, also after a
// close, is refused.

#include <cstdint>

#include "adapter/core/AdapterTypes.h"
#include "adapter/core/CDFile.h"
#include "adapter/core/Cfd.h"

// Settings of a new object; they reach the driver only through the setters.
constexpr std::uint8_t kSpiInitBitsPerWord = 16;
constexpr std::uint8_t kSpiInitFullDuplex = 1;
constexpr std::uint8_t kSpiInitLsbFirst = 0;
constexpr std::uint8_t kSpiInitMode = 2;
constexpr std::uint32_t kSpiInitSpeedHz = 1000000;

// Ranges of the setters.
constexpr std::uint8_t kSpiMaxBitsPerWord = 32;
constexpr std::uint8_t kSpiMaxMode = 3;
constexpr std::uint32_t kSpiMinSpeedHz = 100000;

struct CSpiX {
    std::uint8_t bitsPerWord;  // word size of the transfers
    std::uint8_t fullDuplex;   // 1: a write is one full-duplex transfer; 0: send, then receive as much
    std::uint8_t lsbFirst;     // bit order, 0: most significant bit first
    std::uint8_t mode;         // SPI mode 0..3
    std::uint32_t speed;       // maximum clock in Hz
    CDFile* itsCDFile;
    Cfd* itsCfd;
};

// Allocates (zero-filled) and initialises; null when out of memory.
CSpiX* CSpiX_Create(Cfd* table);
// Sets the values above, links the table, creates the CDFile ("Init: Error:
// CDFile_Create() failed" when it cannot).
void CSpiX_Init(CSpiX* me, Cfd* table);
// Closes the device file and destroys the CDFile (releasing its descriptor).
void CSpiX_Cleanup(CSpiX* me);
// Cleanup, then free. Null does nothing.
void CSpiX_Destroy(CSpiX* me);
CDFile* CSpiX_getItsCDFile(const CSpiX* me);

// Opens "/dev/spidev" + busAddress ("3.0") read-write and puts the SPI
// operations into the descriptor's record (write, read, close, an
// afterSetCallback that does nothing, an lseek that answers -1; no getSize,
// no ioctl). The adapter descriptor, or -1 ("CSpi(X) allready opened!!!" for
// a second open).
AdapterFd CSpiX_open(CSpiX* me, const char* busAddress, int callbackFlag);
// One transfer of `length` bytes (at least 1); the received bytes go to the
// receive callback. The number of bytes received and delivered, or -1 (failed
// transfer, no callback, callback refused the bytes).
int CSpiX_write(void* instance, AdapterFd fd, const void* data, int length);
// A receive-only transfer through the base's read: its result.
int CSpiX_read(void* instance, AdapterFd fd, void* buffer, int length);
// Closes the device file; the descriptor stays with the object. 0 or -1.
int CSpiX_close(void* instance, AdapterFd fd);
// Does nothing: an SPI descriptor has no reader to start.
void CSpiX_afterSetCallback(void* instance, FileOp* record);
// -1: an SPI device cannot seek.
int CSpiX_lseek(void* instance, AdapterFd fd, int offset, int whence);

// Settings that an instance device applies after opening, in this order:
// full duplex, bits per word, speed, mode, LSB first.
struct SpiInstanceSettings {
    std::uint8_t fullDuplex;
    std::uint8_t bitsPerWord;
    std::uint32_t speedHz;
    std::uint8_t mode;
    std::uint8_t lsbFirst;
};

// The open of an instance device: CSpiX_open with the bus address, then the
// settings; a refused setting is reported with openName ("<openName>: Error:
// CSpiX_setMode() failed") and the open goes on. The descriptor or -1.
AdapterFd CSpiX_openInstance(CSpiX* me, const char* busAddress, int callbackFlag, const SpiInstanceSettings* settings,
                             const char* openName);

// Setters: 0 when the value is in range and (except full duplex, which is
// the object's own) the driver took it; -1 otherwise, the stored value kept.
int CSpiX_setFullDuplex(CSpiX* me, std::uint8_t fullDuplex);  // 0 or 1
int CSpiX_setBitsPerWord(CSpiX* me, std::uint8_t bits);       // 1..32
int CSpiX_setLsbFirst(CSpiX* me, std::uint8_t lsbFirst);      // 0 or 1
int CSpiX_setMode(CSpiX* me, std::uint8_t mode);              // 0..3
int CSpiX_setSpeed(CSpiX* me, std::uint32_t speedHz);         // 100000 Hz and more

// The stored full-duplex flag.
std::uint8_t CSpiX_getFullDuplex(const CSpiX* me);
// Read the setting from the driver, store it when read, return the stored value.
std::uint8_t CSpiX_getBitsPerWord(CSpiX* me);
std::uint8_t CSpiX_getLsbFirst(CSpiX* me);
std::uint8_t CSpiX_getMode(CSpiX* me);
std::uint32_t CSpiX_getSpeed(CSpiX* me);

#endif
