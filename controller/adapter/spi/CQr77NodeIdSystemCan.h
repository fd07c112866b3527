#ifndef CQR77_NODE_ID_SYSTEM_CAN_H
#define CQR77_NODE_ID_SYSTEM_CAN_H

// Hardware 17: the bit-rate selector of the system CAN bus: switch bits 0-3 (0..15).
// Each open opens the I/O expander's files (CQr77RotarySwitch.h) and returns
// the device's descriptor, taken at the first open and kept until the device
// is destroyed; each read reads the expander anew; close closes its files.
// Address and callback are not used.

#include "adapter/core/AdapterTypes.h"
#include "adapter/spi/CQr77NodeIdX.h"
#include "adapter/core/Cfd.h"

struct CQr77NodeIdSystemCan {
    AdapterFd fd;  // -1 until the first open
    CQr77NodeIdX* itsCQr77NodeIdX;
    Cfd* itsCfd;
};

// Allocates (zero-filled) and initialises; null when out of memory.
CQr77NodeIdSystemCan* CQr77NodeIdSystemCan_Create(Cfd* table);
// Creates the switch reader ("Init: Error: CQr77NodeIdX_Create() failed").
void CQr77NodeIdSystemCan_Init(CQr77NodeIdSystemCan* me, Cfd* table);
// Closes the expander's files, gives the descriptor back, destroys the reader.
void CQr77NodeIdSystemCan_Cleanup(CQr77NodeIdSystemCan* me);
// Cleanup, then free. Null does nothing.
void CQr77NodeIdSystemCan_Destroy(CQr77NodeIdSystemCan* me);
CQr77NodeIdX* CQr77NodeIdSystemCan_getItsCQr77NodeIdX(const CQr77NodeIdSystemCan* me);

// The device's descriptor (the same at every open), or -1.
AdapterFd CQr77NodeIdSystemCan_open(CQr77NodeIdSystemCan* me, const char* address, int callbackFlag);
// Reads the switches and stores the bit-rate selector of the system CAN bus as one
// 32-bit unsigned word at the buffer, whatever length was asked for (the
// buffer must hold 4 bytes). 1, or -1 when the switches cannot be read.
int CQr77NodeIdSystemCan_read(void* instance, AdapterFd fd, void* buffer, int length);
// Closes the expander's files; the descriptor stays reserved. 0 or -1.
int CQr77NodeIdSystemCan_close(void* instance, AdapterFd fd);

#endif
