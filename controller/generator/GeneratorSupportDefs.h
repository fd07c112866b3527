#ifndef GENERATOR_SUPPORT_DEFS_H
#define GENERATOR_SUPPORT_DEFS_H

// Numbers of the generator application's support objects (system-CAN
// application, status LED, power-fail handler, application identity):
// the parameters they read and write, the places (sources) of the software
// fault 61501 they report, and their trace codes (component in the top
// byte: 0x02 system-CAN application, 0x07 application identity, 0x0E status
// LED).

#include <cstdint>

#include "base/HistoryEventCodes.h"
#include "update/CANopenNetworkDefs.h"

// --- parameters --------------------------------------------------------------------------

// The identity parameters 1 (DEVICETYPEZQ), 2 (PRODUCTCODE), 5
// (BUILDNUMBER_APPL), 11 (HARDWAREVERSION) and 396 (SOFTWAREVERSION) are
// named in update/CANopenNetworkDefs.h.
constexpr std::uint16_t kParamRealBuildNumberAppl = 6;   // REALBUILDNUMBER_APPL
constexpr std::uint16_t kParamBuildDate = 12;            // BUILDDATE
constexpr std::uint16_t kParamSystemDeviceId = 105;      // SYSTEM_DEVICE_IDENTIFICATION
constexpr std::uint16_t kParamSystemStatus = 5110;       // QR77_SYSTEM_STATUS ('systemState')
constexpr std::uint16_t kParamNrOf12kWModules = 5112;    // QR77_NR_OF_12KW_MODULES ('nrOf12kWModules_FACTORY')
constexpr std::uint16_t kParamApplStatusSystemCan = 5129;  // QR77_APPLICATION_STATUS_SYSTEM_CAN ('applStatusSystemCAN')
constexpr std::uint8_t kParamSubindex = 1;

// System state (5110): starting, ready, and ready but locked by safe mode
// (the safe-mode lock is set: RF is refused until the error reset unlocks
// it, and then 5110 is 3 again). Ready and locked alike mean that the
// start-up's inputs hold (the module data loaded, the links up).
constexpr std::uint8_t kSystemStateStarting = 2;
constexpr std::uint8_t kSystemStateReady = 3;
constexpr std::uint8_t kSystemStateLocked = 4;
constexpr bool QR77SystemState_isUp(std::uint8_t state) {
    return state == kSystemStateReady || state == kSystemStateLocked;
}

// Write-protect flag of the safe-mode lock (the parameter manager's flag byte).
constexpr std::uint8_t kSafeModeLockFlag = 0x02;

// Status byte an observer of a generator object is called with.
constexpr std::uint8_t kApplStatusNotReady = 0;  // was ready, is no longer (the system CAN application)
constexpr std::uint8_t kApplStatusReady = 1;
constexpr std::uint8_t kApplStatusFailed = 2;

// Value of the software fault 61501.
constexpr std::uint32_t kSoftwareFaultValue = 1;

// --- places of the software fault 61501 -----------------------------------------------

enum GeneratorSupportPlace : std::uint32_t {
    ePlaceStatusLedObserver = 30,     // the LED's observer called for another index
    ePlaceRegisterCallback = 38,      // an observer could not be registered
    ePlaceNoAdapter = 40,             // power-fail handler without adapter facade
    ePlaceNoNetworkManager = 52,      // no CANopen network manager of line 1
    ePlaceIdentityDiffers = 64,       // the board is not the device this application is built for
    ePlacePowerFailDevice = 95        // a device of the power-fail handler could not be opened
};

// --- trace codes: base/HistoryEventCatalog.def -------------------------------------------
#endif
