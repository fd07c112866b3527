#ifndef SDO_ABORT_CODES_H
#define SDO_ABORT_CODES_H

// CANopen abort codes of the SDO error numbers (SdoErrorNumbers.h).

#include <cstdint>

#include "canopen/SdoErrorNumbers.h"

// The abort code of an error number 2..30; 0 for any other number.
std::uint32_t SDO_GetAbortCode(std::uint8_t number);

// The abort code's four bytes as they stand in bytes 4-7 of an abort
// frame (least significant first); null for a number without a code.
const std::uint8_t* SDO_GetAbortCodeBytes(std::uint8_t number);

// Abort codes the SDO client produces by itself.
constexpr std::uint32_t kSdoAbortTimeout = 0x05040000;
constexpr std::uint32_t kSdoAbortCommand = 0x05040001;
constexpr std::uint32_t kSdoAbortToggle = 0x05030000;
constexpr std::uint32_t kSdoAbortLength = 0x06070010;
constexpr std::uint32_t kSdoAbortBlockSize = 0x05040002;
constexpr std::uint32_t kSdoAbortSequence = 0x05040003;

#endif
