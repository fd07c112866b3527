#ifndef CQR77_NODE_ID_DEVICE_CAN_H
#define CQR77_NODE_ID_DEVICE_CAN_H

// Hardware 16: the whole rotary-switch word (device CAN).
// Each open opens the I/O expander's files (CQr77RotarySwitch.h) and returns
// the device's descriptor, taken at the first open and kept until the device
// is destroyed; each read reads the expander anew; close closes its files.
// Address and callback are not used.

#include "adapter/core/AdapterTypes.h"
#include "adapter/spi/CQr77NodeIdX.h"
#include "adapter/core/Cfd.h"

struct CQr77NodeIdDeviceCan {
    AdapterFd fd;  // -1 until the first open
    CQr77NodeIdX* itsCQr77NodeIdX;
    Cfd* itsCfd;
};

// Allocates (zero-filled) and initialises; null when out of memory.
CQr77NodeIdDeviceCan* CQr77NodeIdDeviceCan_Create(Cfd* table);
// Creates the switch reader ("Init: Error: CQr77NodeIdX_Create() failed").
void CQr77NodeIdDeviceCan_Init(CQr77NodeIdDeviceCan* me, Cfd* table);
// Closes the expander's files, gives the descriptor back, destroys the reader.
void CQr77NodeIdDeviceCan_Cleanup(CQr77NodeIdDeviceCan* me);
// Cleanup, then free. Null does nothing.
void CQr77NodeIdDeviceCan_Destroy(CQr77NodeIdDeviceCan* me);
CQr77NodeIdX* CQr77NodeIdDeviceCan_getItsCQr77NodeIdX(const CQr77NodeIdDeviceCan* me);

// The device's descriptor (the same at every open), or -1.
AdapterFd CQr77NodeIdDeviceCan_open(CQr77NodeIdDeviceCan* me, const char* address, int callbackFlag);
// Reads the switches and stores the whole switch word as one 32-bit
// unsigned word at the buffer (4 bytes). The length must be 3 ("count must
// be 3" otherwise). 0, or -1.
int CQr77NodeIdDeviceCan_read(void* instance, AdapterFd fd, void* buffer, int length);
// Closes the expander's files; the descriptor stays reserved. 0 or -1.
int CQr77NodeIdDeviceCan_close(void* instance, AdapterFd fd);

#endif
