/*
 * Maps an error number to its abort code through one constant table; the byte form is the stored
 * row itself and the numeric form is put together from it, so the two cannot differ.
 */
#include "canopen/SdoAbortCodes.h"

namespace {

constexpr std::uint8_t kFirst = 2;
constexpr std::uint8_t kLast = 30;

// One entry per error number 2..30, least significant byte first.
#define SDO_CODE(c) {static_cast<std::uint8_t>(c), static_cast<std::uint8_t>((c) >> 8), \
                     static_cast<std::uint8_t>((c) >> 16), static_cast<std::uint8_t>((c) >> 24)}
// The row is the number less 2, so the order must not change. Number 7 gives row 5, 0x06070010,
// stored as 10 00 07 06. Numbers 15 and 21 share a code, so a code does not lead back to one
// number.
constexpr std::uint8_t kTable[kLast - kFirst + 1][4] = {
    SDO_CODE(0x08000000u), SDO_CODE(0x06090011u), SDO_CODE(0x06010000u), SDO_CODE(0x06090031u),
    SDO_CODE(0x06090032u), SDO_CODE(0x06070010u), SDO_CODE(0x06070012u), SDO_CODE(0x06070013u),
    SDO_CODE(0x06040041u), SDO_CODE(0x06040042u), SDO_CODE(0x06040043u), SDO_CODE(0x05030000u),
    SDO_CODE(0x06020000u), SDO_CODE(0x08000021u), SDO_CODE(0x08000022u), SDO_CODE(0x06060000u),
    SDO_CODE(0x06040047u), SDO_CODE(0x060A0023u), SDO_CODE(0x08000020u), SDO_CODE(0x08000021u),
    SDO_CODE(0x08000022u), SDO_CODE(0x06090030u), SDO_CODE(0x05040003u), SDO_CODE(0x05040002u),
    SDO_CODE(0x05040004u), SDO_CODE(0x05040001u), SDO_CODE(0x06010001u), SDO_CODE(0x06010002u),
    SDO_CODE(0x05040005u),
};
#undef SDO_CODE

}  // namespace

const std::uint8_t* SDO_GetAbortCodeBytes(std::uint8_t number)
{
    if (number < kFirst || number > kLast)
        return nullptr;
    return kTable[number - kFirst];
}

std::uint32_t SDO_GetAbortCode(std::uint8_t number)
{
    const std::uint8_t* b = SDO_GetAbortCodeBytes(number);
    if (!b)
        return 0;
    return static_cast<std::uint32_t>(b[0]) | static_cast<std::uint32_t>(b[1]) << 8 |
           static_cast<std::uint32_t>(b[2]) << 16 | static_cast<std::uint32_t>(b[3]) << 24;
}
