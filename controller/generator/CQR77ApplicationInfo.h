#ifndef CQR77_APPLICATION_INFO_H
#define CQR77_APPLICATION_INFO_H

// The generator application's identity (version, build date and time, build
// number, revision, title). Creating it publishes the identity in
// parameters 5, 12, 6, 396 and 105 and checks that the board's identity
// parameters (1, 2, 11, as the system start-up object read them from the
// identity block) name the device this application is built for: warning
// 61501 place 64 once when they do not, a parameter access error when one
// cannot be read. Plain record: no statechart, no thread.

#include <cstdint>

struct CErrorHandler;
struct CLoggingManager;
struct CParameterManager;

constexpr int kApplicationInfoVersionSize = 16;
constexpr int kApplicationInfoDateSize = 16;
constexpr int kApplicationInfoTitleSize = 64;
constexpr int kApplicationInfoManufacturerSize = 128;

// The build's constants.
constexpr const char kApplicationVersion[] = "11.08.03.00";
constexpr const char kApplicationBuildDate[] = "Apr 14 2010";
constexpr const char kApplicationBuildTime[] = "08:38:02";
constexpr const char kApplicationTitle[] = "System Control MPC: Generator Specific Part";
constexpr const char kApplicationManufacturer[] = "KM09 generator systems";
constexpr const char kApplicationRevision[] = "1982:14762M";
constexpr std::uint32_t kApplicationBuildNumber = 14762;
constexpr std::int32_t kApplicationDeviceIdentification = 2;

// The board this application runs on: parameters 1, 2 and 11.
constexpr std::uint32_t kExpectedDeviceTypeZQ = 0x04000001;
constexpr std::uint32_t kExpectedProductCode = 0x00020001;
constexpr std::uint32_t kExpectedHardwareVersion = 1;

struct CQR77ApplicationInfo {
    char version[kApplicationInfoVersionSize];
    std::uint8_t versionNumber[4];  // the four two-digit groups of version
    char buildDate[kApplicationInfoDateSize];
    char title[kApplicationInfoTitleSize];
    char manufacturer[kApplicationInfoManufacturerSize];
    CErrorHandler* itsCErrorHandler;
    CLoggingManager* itsCLoggingManager;
    CParameterManager* itsCParameterManager;
};

// Allocates zero-filled memory and runs Init; null when out of memory.
CQR77ApplicationInfo* CQR77ApplicationInfo_Create(void);
// Fetches the error handler, parameter manager and logging manager, fills
// the attributes, writes the identity parameters (results ignored), checks
// the board's identity and logs trace 0x07000000 (0, 0).
void CQR77ApplicationInfo_Init(CQR77ApplicationInfo* me);
// Clears the relations.
void CQR77ApplicationInfo_Cleanup(CQR77ApplicationInfo* me);
// Cleanup, then frees. Null does nothing.
void CQR77ApplicationInfo_Destroy(CQR77ApplicationInfo* me);

// Reads 1, 2 and 11 (level 7): a failed read goes to
// CUtil_reportParameterAccessError and ends the check; values other than
// the expected ones give one warning 61501 place 64.
void CQR77ApplicationInfo_checkIdentity(CQR77ApplicationInfo* me);

CErrorHandler* CQR77ApplicationInfo_getItsCErrorHandler(const CQR77ApplicationInfo* me);
CLoggingManager* CQR77ApplicationInfo_getItsCLoggingManager(const CQR77ApplicationInfo* me);
CParameterManager* CQR77ApplicationInfo_getItsCParameterManager(const CQR77ApplicationInfo* me);

#endif
