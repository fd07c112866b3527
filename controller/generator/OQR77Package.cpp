/*
 * Derives each module's first channel and record index from a fixed stride and offset.
 */
#include "generator/OQR77Package.h"

#include "adapter/OHardware.h"

void OQR77Package_init(void) { OHardware_init(); }

std::uint16_t OQR77Package_moduleChannelBase(unsigned int m) {
    // Module 2 gives 52; the highest, 255, gives 4859, which still fits 16 bits.
    return static_cast<std::uint16_t>(19U * static_cast<std::uint8_t>(m) + 14U);
}

std::uint16_t OQR77Package_moduleRecordBase(unsigned int m) {
    return static_cast<std::uint16_t>(8U * static_cast<std::uint8_t>(m) + 8U);
}
