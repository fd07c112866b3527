#ifndef CTTYS1_H
#define CTTYS1_H

// Hardware 6: the board's serial port PSC1 ("/dev/ttyPSC1"). The address
// string is the settings text of CTtyX.h ("115200:8N1", "9600:7E2:CRTSCTS",
// "57600:8N1:CRS485"), at most 24 characters.

#include "adapter/core/AdapterTypes.h"
#include "adapter/serial/CTtyX.h"
#include "adapter/core/Cfd.h"

struct CTtyS1 {
    CTtyX* itsCTtyX;
    Cfd* itsCfd;
};

// Allocates and initialises (creates its CTtyX); null on failure.
CTtyS1* CTtyS1_Create(Cfd* table);
// Destroys the CTtyX, frees. Null does nothing.
void CTtyS1_Destroy(CTtyS1* me);
CTtyX* CTtyS1_getItsCTtyX(const CTtyS1* me);

// Opens the port with the settings text; the port's descriptor, or -1 after
// a message (a settings text over 24 characters is refused).
AdapterFd CTtyS1_open(CTtyS1* me, const char* address, int callbackFlag);

#endif
