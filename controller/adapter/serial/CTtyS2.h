#ifndef CTTYS2_H
#define CTTYS2_H

// Hardware 7: the board's serial port PSC2 ("/dev/ttyPSC2"). The address
// string is the settings text of CTtyX.h ("115200:8N1", "9600:7E2:CRTSCTS",
// "57600:8N1:CRS485"), at most 24 characters.

#include "adapter/core/AdapterTypes.h"
#include "adapter/serial/CTtyX.h"
#include "adapter/core/Cfd.h"

struct CTtyS2 {
    CTtyX* itsCTtyX;
    Cfd* itsCfd;
};

// Allocates and initialises (creates its CTtyX); null on failure.
CTtyS2* CTtyS2_Create(Cfd* table);
// Destroys the CTtyX, frees. Null does nothing.
void CTtyS2_Destroy(CTtyS2* me);
CTtyX* CTtyS2_getItsCTtyX(const CTtyS2* me);

// Opens the port with the settings text; the port's descriptor, or -1 after
// a message (a settings text over 24 characters is refused).
AdapterFd CTtyS2_open(CTtyS2* me, const char* address, int callbackFlag);

#endif
