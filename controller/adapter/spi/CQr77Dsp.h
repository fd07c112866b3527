#ifndef CQR77_DSP_H
#define CQR77_DSP_H

// Hardware 11: the SPI link to the master DSP board on SPI bus 3, chip select 0
// ("/dev/spidev3.0"). The address string of the adapter's open is not used.
// Open applies full duplex, 16 bits per word, 1 MHz, mode 2, most
// significant bit first; a setting the driver refuses is reported and the
// open still succeeds. Each write is one transfer whose answer reaches the
// receive callback before the write returns (CSpiX.h).

#include "adapter/core/AdapterTypes.h"
#include "adapter/spi/CSpiX.h"
#include "adapter/core/Cfd.h"

struct CQr77Dsp {
    CSpiX* itsCSpiX;
    Cfd* itsCfd;
};

// Allocates (zero-filled) and initialises; null when out of memory.
CQr77Dsp* CQr77Dsp_Create(Cfd* table);
// Links the table and creates the SPI object ("Init: Error: CSpiX_Create()
// failed" when it cannot).
void CQr77Dsp_Init(CQr77Dsp* me, Cfd* table);
// Destroys the SPI object.
void CQr77Dsp_Cleanup(CQr77Dsp* me);
// Cleanup, then free. Null does nothing.
void CQr77Dsp_Destroy(CQr77Dsp* me);
CSpiX* CQr77Dsp_getItsCSpiX(const CQr77Dsp* me);

// Opens the device once in the object's lifetime (see CSpiX_open) and applies
// the settings. The adapter descriptor or -1.
AdapterFd CQr77Dsp_open(CQr77Dsp* me, const char* address, int callbackFlag);

#endif
