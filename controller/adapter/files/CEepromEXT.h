#ifndef CEEPROM_EXT_H
#define CEEPROM_EXT_H

// Hardware 9: the external EEPROM (I2C bus 0, address 0x56). The address
// string of the adapter's open is not used: the chip is fixed.

#include "adapter/core/AdapterTypes.h"
#include "adapter/files/CEepromX.h"
#include "adapter/core/Cfd.h"

struct CEepromEXT {
    CEepromX* itsCEepromX;
    Cfd* itsCfd;
};

// Allocates and initialises (creates its CEepromX); null on failure.
CEepromEXT* CEepromEXT_Create(Cfd* table);
void CEepromEXT_Destroy(CEepromEXT* me);
CEepromX* CEepromEXT_getItsCEepromX(const CEepromEXT* me);

// Opens the chip; the descriptor (the same one at every open) or -1.
AdapterFd CEepromEXT_open(CEepromEXT* me, const char* address, int callbackFlag);

#endif
