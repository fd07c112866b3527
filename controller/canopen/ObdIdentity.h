#ifndef OBD_IDENTITY_H
#define OBD_IDENTITY_H

// Identity of the controller's own node on a line, served by the dictionary
// as constants of its tables (0x1000, 0x1008-0x100A, 0x1018 sub 1-4, 0x5000).
// The setters take host values and store them in the controller's byte order
// under the line's dictionary lock.

#include <cstdint>

enum OBD_IdentityNumber : std::uint8_t {
    kObdDeviceType = 0,        // 0x1000, default 0
    kObdDeviceTypeMaker,       // 0x5000, default 0x5000
    kObdVendorId,              // 0x1018 sub 1
    kObdProductCode,           // 0x1018 sub 2, default 0xFFFFFFFF
    kObdRevisionNumber,        // 0x1018 sub 3, default 0xFFFFFFFF
    kObdSerialNumber,          // 0x1018 sub 4, default 0xFFFFFFFF
    kObdIdentityNumberCount
};

enum OBD_IdentityText : std::uint8_t {
    kObdDeviceName = 0,        // 0x1008, default "KM09 MPC5200B"
    kObdHardwareVersion,       // 0x1009, default "(unknown)"
    kObdSoftwareVersion,       // 0x100A, default "(unknown)"
    kObdIdentityTextCount
};

// Characters a name holds (VISIBLE_STRING of this size, padded with zeros).
constexpr std::uint8_t kObdIdentityTextSize = 15;

// Vendor id until the front sets it.
constexpr std::uint32_t kObdDefaultVendorId = 0;

// Sets a number: 0; 12 for a line or number the build does not have.
std::uint8_t OBD_SetIdentityNumber(std::uint8_t line, OBD_IdentityNumber which, std::uint32_t value);

// Sets a name from the first 15 characters of text (shorter: zero-padded):
// 0; 12 for a null text or a line or name the build does not have.
std::uint8_t OBD_SetIdentityText(std::uint8_t line, OBD_IdentityText which, const char* text);

#endif
