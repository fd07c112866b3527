#ifndef C_CRC16_H
#define C_CRC16_H

// CRC-16/CCITT-FALSE: polynomial 0x1021, start 0xFFFF, most significant bit
// first, no reflection, no final xor ("123456789" gives 0x29B1). It guards
// the service frames, the parameter storage and set files, the history files
// and the identity block. Usual sequence: init, updates, finalize.

#include <cstdint>

// The start value 0xFFFF.
std::uint16_t CCrc16_init(void);

// The running CRC after one more byte.
std::uint16_t CCrc16_update(std::uint16_t crc, std::uint8_t byte);

// The running CRC after count bytes (at most 65535 per call; pass the
// result on for longer data). A count of 0 or no data returns crc.
std::uint16_t CCrc16_updateBlock(std::uint16_t crc, const void* data, std::uint16_t count);

// The final CRC (the running value itself).
std::uint16_t CCrc16_finalize(std::uint16_t crc);

#endif
