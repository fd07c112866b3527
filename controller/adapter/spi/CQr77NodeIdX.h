#ifndef CQR77_NODE_ID_X_H
#define CQR77_NODE_ID_X_H

// Common reader of the rotary-switch devices: opens, reads and closes the
// switch word for the node-id and module-count devices.

#include <cstdint>

#include "adapter/core/AdapterTypes.h"
#include "adapter/spi/CQr77RotarySwitch.h"
#include "adapter/core/Cfd.h"

struct CQr77NodeIdX {
    CQr77RotarySwitch* itsCQr77RotarySwitch;
    Cfd* itsCfd;
};

// Allocates (zero-filled) and initialises; null when out of memory.
CQr77NodeIdX* CQr77NodeIdX_Create(Cfd* table);
// Creates the switch ("Init: Error: CQr77RotarySwitch_Create() failed").
void CQr77NodeIdX_Init(CQr77NodeIdX* me, Cfd* table);
void CQr77NodeIdX_Cleanup(CQr77NodeIdX* me);
void CQr77NodeIdX_Destroy(CQr77NodeIdX* me);
CQr77RotarySwitch* CQr77NodeIdX_getItsCQr77RotarySwitch(const CQr77NodeIdX* me);

// Opens the switch. Its result (0 and above), or -1.
int CQr77NodeIdX_open(CQr77NodeIdX* me);
// The switch word. 0, or -1 ("CQr77NodeIdX_read: Error:
// CQr77RotarySwitch_read() failed").
int CQr77NodeIdX_read(CQr77NodeIdX* me, std::uint32_t* switchWord);
// Closes the switch. 0 or -1.
int CQr77NodeIdX_close(CQr77NodeIdX* me);
// The switch's descriptor, or -1.
AdapterFd CQr77NodeIdX_getFd(CQr77NodeIdX* me);

#endif
