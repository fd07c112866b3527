#ifndef SIM_SPI_H
#define SIM_SPI_H

// Model of the board's SPI bus 3, chip select 0 ("/dev/spidev3.0"), where the
// master DSP board sits. The device file is a FIFO under the board root; its
// spidev requests (SPI_IOC_WR_/RD_ MODE, LSB_FIRST, BITS_PER_WORD,
// MAX_SPEED_HZ and SPI_IOC_MESSAGE(n)) are answered here through the ioctl
// seam (SimDevice.h).
//
// Every full-duplex transfer goes to the responder, in the writer's thread:
// it gets the bytes clocked out and fills the bytes clocked in. The default
// responder answers each frame with a copy of it (MISO looped to MOSI). A
// test or the simulation of the master DSP board installs its own.
//
// Half-duplex traffic (plain write, then read of the device file) does not
// reach the responder: the FIFO hands back what was written.
//
// As the driver does, the model refuses a transfer whose length is not a
// whole number of words (2 bytes for 9 to 16 bits per word, 4 above).

#include <cstdint>

constexpr const char kSimSpiPath[] = "/dev/spidev3.0";

// Answers one transfer of `length` bytes: `tx` holds the bytes clocked out,
// `rx` (zero-filled) takes the bytes clocked in. 0 ok; a negative result
// makes the transfer fail (ioctl -1, errno EIO). Runs in the writer's thread
// with the bus held: it must not call the simSpi functions itself.
typedef int (*SimSpiResponder)(void* context, const std::uint8_t* tx, std::uint8_t* rx, int length);

// Bus settings as the driver holds them.
struct SimSpiSettings {
    std::uint8_t mode;         // 0..3 (clock polarity and phase)
    std::uint8_t lsbFirst;     // 0: most significant bit first
    std::uint8_t bitsPerWord;  // 1..32
    std::uint32_t speedHz;     // maximum clock
};

// What the model saw of the last transfer.
struct SimSpiTransfer {
    int length;                // bytes
    std::uint32_t speedHz;     // the clock used (the transfer's own, else the device's)
    std::uint8_t bitsPerWord;  // the word size used
    std::uint8_t mode;
    std::uint8_t lsbFirst;
};

// Creates the device file when absent, registers the model and resets it:
// driver defaults (mode 0, MSB first, 8 bits, 500000 Hz), no transfers, no
// refused requests, the default responder.
void simSpiPrepare(void);

// Installs the responder for all following transfers; null restores the
// default. Returns after a transfer in progress has ended, so the previous
// responder is not called any more.
void simSpiSetResponder(SimSpiResponder responder, void* context);

// The default responder (copies tx into rx).
int simSpiEchoResponder(void* context, const std::uint8_t* tx, std::uint8_t* rx, int length);

// Makes the driver refuse one request number (errno EINVAL) until cleared
// with refuse 0 or the next simSpiPrepare (test aid for driver failures).
void simSpiRefuseRequest(unsigned long request, int refuse);

// The driver's current settings.
SimSpiSettings simSpiSettings(void);

// Number of transfers answered since simSpiPrepare; the last one in *last.
unsigned long simSpiTransferCount(SimSpiTransfer* last);

#endif
