#ifndef CTTYS0_H
#define CTTYS0_H

// Hardware 5: the board's serial port PSC0 ("/dev/ttyPSC0"). The address
// string is the settings text of CTtyX.h ("115200:8N1", "9600:7E2:CRTSCTS",
// "57600:8N1:CRS485"), at most 24 characters.

#include "adapter/core/AdapterTypes.h"
#include "adapter/serial/CTtyX.h"
#include "adapter/core/Cfd.h"

struct CTtyS0 {
    CTtyX* itsCTtyX;
    Cfd* itsCfd;
};

// Allocates and initialises (creates its CTtyX); null on failure.
CTtyS0* CTtyS0_Create(Cfd* table);
// Destroys the CTtyX, frees. Null does nothing.
void CTtyS0_Destroy(CTtyS0* me);
CTtyX* CTtyS0_getItsCTtyX(const CTtyS0* me);

// Opens the port with the settings text; the port's descriptor, or -1 after
// a message (a settings text over 24 characters is refused).
AdapterFd CTtyS0_open(CTtyS0* me, const char* address, int callbackFlag);

#endif
