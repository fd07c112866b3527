#ifndef CSPI_TEST_H
#define CSPI_TEST_H

// Hardware 10: the SPI test device on SPI bus 3, chip select 0
// ("/dev/spidev3.0"). The address string of the adapter's open is not used.
// Open applies full duplex, 16 bits per word, 1 MHz, mode 0, most
// significant bit first; a setting the driver refuses is reported and the
// open still succeeds. Each write is one transfer whose answer reaches the
// receive callback before the write returns (CSpiX.h).

#include "adapter/core/AdapterTypes.h"
#include "adapter/spi/CSpiX.h"
#include "adapter/core/Cfd.h"

struct CSpiTest {
    CSpiX* itsCSpiX;
    Cfd* itsCfd;
};

// Allocates (zero-filled) and initialises; null when out of memory.
CSpiTest* CSpiTest_Create(Cfd* table);
// Links the table and creates the SPI object ("Init: Error: CSpiX_Create()
// failed" when it cannot).
void CSpiTest_Init(CSpiTest* me, Cfd* table);
// Destroys the SPI object.
void CSpiTest_Cleanup(CSpiTest* me);
// Cleanup, then free. Null does nothing.
void CSpiTest_Destroy(CSpiTest* me);
CSpiX* CSpiTest_getItsCSpiX(const CSpiTest* me);

// Opens the device once in the object's lifetime (see CSpiX_open) and applies
// the settings. The adapter descriptor or -1.
AdapterFd CSpiTest_open(CSpiTest* me, const char* address, int callbackFlag);

#endif
