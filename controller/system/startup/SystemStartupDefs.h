#ifndef SYSTEM_STARTUP_DEFS_H
#define SYSTEM_STARTUP_DEFS_H

// Numbers of the system start-up object: the parameters it writes and
// watches, the errors it reports, the events it logs, the build identity of
// each firmware and the layout of the identity records in the external
// EEPROM.

#include <cstdint>

#include "base/ErrorNumbers.h"
#include "base/HistoryEventCodes.h"
#include "model/ParameterManagerDefs.h"

// --- parameters (subindex 1) ----------------------------------------------------------

// Identity parameters of the identity record (besides kParamDeviceType 1 and
// kParamProductCode 2).
constexpr std::uint16_t kParamSerialNumber = 3;         // SERIALNUMBER
constexpr std::uint16_t kParamHardwareVersion = 11;     // HARDWAREVERSION
constexpr std::uint16_t kParamApplicationBuild = 5;     // BUILDNUMBER_APPL; a write resets the software update
constexpr std::uint16_t kParamBuildNumber = 13;         // KM09_BUILDNUMBER_KM09, 4 bytes
constexpr std::uint16_t kParamBuildText = 14;           // KM09_REALBUILDNUMBER_KM09, date, time and revision
constexpr std::uint16_t kParamRescueSystemActivity = 16;  // KM09_RESCUE_SYSTEM_ACTIVITY, 1 byte
constexpr std::uint16_t kParamLinuxVersion = 17;        // KM09_LINUX_VERSION
constexpr std::uint16_t kParamLinuxRelease = 18;        // KM09_LINUX_RELEASE
constexpr std::uint16_t kParamSystemTime = 337;         // KM09_SYSTEM_TIME: reads give the clock, writes set it
constexpr std::uint16_t kParamSystemTimeStorage = 338;  // KM09_SYSTEM_TIME_STORAGE: last time set through 337
constexpr std::uint16_t kParamSoftwareVersion = 396;    // SOFTWAREVERSION; a write resets the software update
constexpr std::uint16_t kParamWriteDeviceId = 460;      // KM09_WRITE_DEVICEID; a write writes the identity record
constexpr std::uint8_t kSystemParameterSubindex = 1;

// Texts of parameters 14, 17 and 18: at most this many characters.
constexpr int kSystemTextMax = 99;
// Time values of the date device and of parameters 337 and 338: 16 bytes,
// of which the first 12 are the time stamp (signed 64-bit seconds, 32-bit
// microseconds, host order).
constexpr int kSystemTimeSize = 16;

// --- errors: kErrorIdentityMismatch (alarm: identity record missing or not
// matching), kErrorIdentityEeprom (alarm: identity EEPROM not opened, or write
// failed), kErrorClockImplausible (warning, source below), kErrorStartupWithdrawn
// (alarm, withdrawn at every start) --------------------------------------------------

constexpr std::uint32_t kClockSourceNoStoredTime = 1;
constexpr std::uint32_t kClockSourceNotLater = 2;
constexpr std::uint32_t kClockSourceNoDevice = 3;

// --- events of the event history (component 0): base/HistoryEventCatalog.def -------

// --- build identity -----------------------------------------------------------------------

struct SystemBuildIdentity {
    std::uint32_t buildNumber;
    const char* date;
    const char* time;
    const char* revision;
};
constexpr SystemBuildIdentity kGeneratorBuild = {14473, "Apr 14 2010", "08:37:26", "161:14473M"};
constexpr SystemBuildIdentity kPlatformBuild = {15735, "Jun 10 2010", "13:10:33", "161:15735M"};
constexpr char kBuildTextFormat[] = "%s %s %s";

// --- identity records in the external EEPROM ----------------------------------------
// A chain of records from byte address 0, every field big-endian:
//   0  2  magic 0xABCD
//   2  2  length n of the data
//   4  2  CRC-16 over type, version and data (offsets 6 .. 9 + n)
//   6  2  record type: 1 identity, 0 invalidated
//   8  2  record version: 1
//  10  n  data
// The next record starts at 10 + n. The chain ends at the first position
// whose length is 0 or 0xFFFF or whose magic is not 0xABCD, and where a
// record would run past the chip.
// Identity data (type 1, version 1, n = 16): device type (parameter 1),
// product code (2), serial number (3), hardware version (11), 32-bit each.

constexpr std::uint16_t kIdentityMagic = 0xABCD;
constexpr std::uint16_t kIdentityTypeIdentity = 1;
constexpr std::uint16_t kIdentityTypeInvalid = 0;
constexpr std::uint16_t kIdentityVersion = 1;
constexpr std::uint16_t kIdentityDataSize = 16;
constexpr std::uint16_t kIdentityEmptyLength = 0xFFFF;
constexpr int kIdentityHeaderSize = 10;
constexpr int kIdentityLengthOffset = 2;
constexpr int kIdentityCrcOffset = 4;
constexpr int kIdentityTypeOffset = 6;
constexpr int kIdentityDataOffset = 10;
// Size of the external EEPROM chip: no record is read or written past it.
constexpr int kIdentityEepromSize = 65536;

// Results of the identity block.
constexpr int kIdentityMatches = 0;
constexpr int kIdentityNotMatching = 1;
constexpr int kIdentityEepromNotOpened = 22;
constexpr int kIdentityWritten = 0;
constexpr int kIdentityNotWritten = 1;

#endif
