#ifndef CEEPROM_KM09_H
#define CEEPROM_KM09_H

// Hardware 8: the board EEPROM (I2C bus 0, address 0x50). The address
// string of the adapter's open is not used: the chip is fixed.

#include "adapter/core/AdapterTypes.h"
#include "adapter/files/CEepromX.h"
#include "adapter/core/Cfd.h"

struct CEepromKM09 {
    CEepromX* itsCEepromX;
    Cfd* itsCfd;
};

// Allocates and initialises (creates its CEepromX); null on failure.
CEepromKM09* CEepromKM09_Create(Cfd* table);
void CEepromKM09_Destroy(CEepromKM09* me);
CEepromX* CEepromKM09_getItsCEepromX(const CEepromKM09* me);

// Opens the chip; the descriptor (the same one at every open) or -1.
AdapterFd CEepromKM09_open(CEepromKM09* me, const char* address, int callbackFlag);

#endif
