#ifndef GPF_CRC16_CCITT_H
#define GPF_CRC16_CCITT_H

// CRC-16/CCITT-FALSE of recipe entries: polynomial 0x1021, start 0xFFFF,
// most significant bit first, no reflection, no final xor ("123456789"
// gives 0x29B1). Usual sequence: initialize_crc, updates, finalize_crc.

#include <cstdint>

class CRC16_CCITT {
public:
    // The start value 0xFFFF.
    static std::uint16_t initialize_crc();
    // The CRC after one more byte.
    static std::uint16_t update_crc(std::uint16_t crc, std::uint8_t byte);
    // The CRC after bytes[0] .. bytes[length - 1]; crc for no bytes or length 0.
    static std::uint16_t update_crc_range(std::uint16_t crc, const std::uint8_t* bytes, std::uint16_t length);
    // The CRC after bytes[length - 1] .. bytes[0]: the checksum of a number
    // held least significant byte first and stored most significant first.
    static std::uint16_t update_crc_range_revert(std::uint16_t crc, const std::uint8_t* bytes,
                                                 std::uint16_t length);
    // The final CRC (the running value itself).
    static std::uint16_t finalize_crc(std::uint16_t crc);
};

#endif
