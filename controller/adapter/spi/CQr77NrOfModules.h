#ifndef CQR77_NR_OF_MODULES_H
#define CQR77_NR_OF_MODULES_H

// Hardware 22: the number of 12 kW power modules: switch bits 8-11 (0..15).
// Each open opens the I/O expander's files (CQr77RotarySwitch.h) and returns
// the device's descriptor, taken at the first open and kept until the device
// is destroyed; each read reads the expander anew; close closes its files.
// Address and callback are not used.

#include "adapter/core/AdapterTypes.h"
#include "adapter/spi/CQr77NodeIdX.h"
#include "adapter/core/Cfd.h"

struct CQr77NrOfModules {
    AdapterFd fd;  // -1 until the first open
    CQr77NodeIdX* itsCQr77NodeIdX;
    Cfd* itsCfd;
};

// Allocates (zero-filled) and initialises; null when out of memory.
CQr77NrOfModules* CQr77NrOfModules_Create(Cfd* table);
// Creates the switch reader ("Init: Error: CQr77NodeIdX_Create() failed").
void CQr77NrOfModules_Init(CQr77NrOfModules* me, Cfd* table);
// Closes the expander's files, gives the descriptor back, destroys the reader.
void CQr77NrOfModules_Cleanup(CQr77NrOfModules* me);
// Cleanup, then free. Null does nothing.
void CQr77NrOfModules_Destroy(CQr77NrOfModules* me);
CQr77NodeIdX* CQr77NrOfModules_getItsCQr77NodeIdX(const CQr77NrOfModules* me);

// The device's descriptor (the same at every open), or -1.
AdapterFd CQr77NrOfModules_open(CQr77NrOfModules* me, const char* address, int callbackFlag);
// Reads the switches and stores the number of 12 kW power modules as one
// 32-bit unsigned word at the buffer, whatever length was asked for (the
// buffer must hold 4 bytes). 1, or -1 when the switches cannot be read.
int CQr77NrOfModules_read(void* instance, AdapterFd fd, void* buffer, int length);
// Closes the expander's files; the descriptor stays reserved. 0 or -1.
int CQr77NrOfModules_close(void* instance, AdapterFd fd);

#endif
