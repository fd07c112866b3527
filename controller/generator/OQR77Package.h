#ifndef OQR77_PACKAGE_H
#define OQR77_PACKAGE_H

#include <cstdint>

// The generator package's initialiser: sets the device package's state
// (OHardware_init).
void OQR77Package_init(void);

// First index of the Profibus channel entries of power module m (counted
// from 0), which is also the number of channel entries of m modules: 19*m + 14.
// m is taken modulo 256.
std::uint16_t OQR77Package_moduleChannelBase(unsigned int m);

// First index of the process-data records of module m, and the number of
// records of m modules: 8*m + 8. m is taken modulo 256.
std::uint16_t OQR77Package_moduleRecordBase(unsigned int m);

#endif
