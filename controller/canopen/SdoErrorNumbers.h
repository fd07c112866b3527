#ifndef SDO_ERROR_NUMBERS_H
#define SDO_ERROR_NUMBERS_H

// SDO error numbers: the 8-bit results with which the stack's dictionary
// accesses fail. 0 is success; 2..30 each stand for one CANopen abort code.

#include <cstdint>

constexpr std::uint8_t kSdoErrNone = 0;
constexpr std::uint8_t kSdoErrGeneral = 2;                // 0x08000000
constexpr std::uint8_t kSdoErrNoSubIndex = 3;             // 0x06090011
constexpr std::uint8_t kSdoErrUnsupportedAccess = 4;      // 0x06010000
constexpr std::uint8_t kSdoErrValueTooHigh = 5;           // 0x06090031
constexpr std::uint8_t kSdoErrValueTooLow = 6;            // 0x06090032
constexpr std::uint8_t kSdoErrLengthMismatch = 7;         // 0x06070010
constexpr std::uint8_t kSdoErrLengthTooHigh = 8;          // 0x06070012
constexpr std::uint8_t kSdoErrLengthTooLow = 9;           // 0x06070013
constexpr std::uint8_t kSdoErrNotMappable = 10;           // 0x06040041
constexpr std::uint8_t kSdoErrPdoLengthExceeded = 11;     // 0x06040042
constexpr std::uint8_t kSdoErrParameterIncompatible = 12; // 0x06040043
constexpr std::uint8_t kSdoErrToggleBit = 13;             // 0x05030000
constexpr std::uint8_t kSdoErrNoObject = 14;              // 0x06020000
constexpr std::uint8_t kSdoErrLocalControl = 15;          // 0x08000021
constexpr std::uint8_t kSdoErrDeviceState = 16;           // 0x08000022
constexpr std::uint8_t kSdoErrHardware = 17;              // 0x06060000
constexpr std::uint8_t kSdoErrInternalIncompatible = 18;  // 0x06040047
constexpr std::uint8_t kSdoErrNoConnection = 19;          // 0x060A0023
constexpr std::uint8_t kSdoErrTransferToApplication = 20; // 0x08000020
constexpr std::uint8_t kSdoErrLocalControl2 = 21;         // 0x08000021
constexpr std::uint8_t kSdoErrDeviceState2 = 22;          // 0x08000022
constexpr std::uint8_t kSdoErrInvalidValue = 23;          // 0x06090030
constexpr std::uint8_t kSdoErrSequenceNumber = 24;        // 0x05040003
constexpr std::uint8_t kSdoErrBlockSize = 25;             // 0x05040002
constexpr std::uint8_t kSdoErrCrc = 26;                   // 0x05040004
constexpr std::uint8_t kSdoErrCommandSpecifier = 27;      // 0x05040001
constexpr std::uint8_t kSdoErrWriteOnly = 28;             // 0x06010001
constexpr std::uint8_t kSdoErrReadOnly = 29;              // 0x06010002
constexpr std::uint8_t kSdoErrOutOfMemory = 30;           // 0x05040005

#endif
