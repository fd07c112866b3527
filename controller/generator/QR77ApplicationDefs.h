#ifndef QR77_APPLICATION_DEFS_H
#define QR77_APPLICATION_DEFS_H

// Numbers of the generator application's root and of the power bridge it
// creates: the parameters they watch and write, the bits of the generator
// status byte (5115), the places (sources) of the faults 61501 they report
// and the root's trace codes (component 0x01 in the top byte).

#include <cstdint>

#include "base/HistoryEventCodes.h"

// --- parameters ----------------------------------------------------------------------------

constexpr std::uint16_t kParamGeneratorVuvudState = 111;        // GENERATOR_VUVUD_STATE (the PC's power button)
constexpr std::uint16_t kParamGeneratorStatus = 5115;           // QR77_GENERATOR_STATUS ('generatorStatus')
constexpr std::uint16_t kParamProfibusConnectionStatus = 5116;  // QR77_PROFIBUS_CONNECTION_STATUS
constexpr std::uint16_t kParamApplicationStatusPb = 5127;       // QR77_APPLICATION_STATUS_PB
constexpr std::uint16_t kParamPbMdfStatus = 5130;               // QR77_PB_MDF_STATUS ('pbMdfStatus')

// Values of 5116 and 5130 that the root counts as ready.
constexpr std::uint8_t kProfibusConnected = 1;
constexpr std::uint8_t kSpiConnected = 1;  // 5131
constexpr std::uint8_t kPbMdfRunning = 1;
constexpr std::uint8_t kPbMdfDone = 2;

// Bits of the generator status byte (5115).
constexpr std::uint8_t kGenStatusSystemCanReady = 0x80;
constexpr std::uint8_t kGenStatusProfibusConnected = 0x40;
constexpr std::uint8_t kGenStatusSafeModeLock = 0x20;
constexpr std::uint8_t kGenStatusRfOn = 0x10;
constexpr std::uint8_t kGenStatusMdfDone = 0x08;
constexpr std::uint8_t kGenStatusMdfRunning = 0x04;
constexpr std::uint8_t kGenStatusWarning = 0x02;
constexpr std::uint8_t kGenStatusAlarm = 0x01;

// Values of the power button (111).
constexpr std::uint32_t kPowerButtonOff = 0;
constexpr std::uint32_t kPowerButtonOn = 1;

// The readiness timer of the root.
constexpr int kRootReadinessTimeoutId = 1;
constexpr long kRootReadinessPeriodMs = 1000;
// The system-CAN application is no longer ready (a module's node left
// operation): the root, Running, takes the generator out of ready.
constexpr int kRootSystemCanLostTimeoutId = 2;
// The safe-mode lock was set or cleared: the root, Running, shows it in
// 5110 (4 while locked, 3 again once unlocked).
constexpr int kRootSafeModeLockTimeoutId = 3;

// --- places of the software fault 61501 --------------------------------------------------

enum QR77ApplicationPlace : std::uint32_t {
    ePlaceRootUnknownObserver = 33,      // an observer of the root (or its power bridge) called for another index
    ePlaceCreateSafeModeHandler = 46,
    ePlaceCreateSpiApplication = 47,
    ePlaceGetSystemStartup = 50,
    ePlaceCreateApplicationInfo = 51,
    ePlaceCreateSystemCanApplication = 52,
    ePlaceCreateProfibusApplStatus = 53,
    ePlaceCreateProfibusApplication = 54,  // reported by the Profibus application status
    ePlaceCreateProfibusLink = 55,         // reported by the Profibus application status
    ePlaceCreateSerialInterfaces = 60,
    ePlaceCreateEthernetInterfaces = 61,
    ePlaceCreateStatusLed = 68,
    ePlaceCreateLoggingCtrl = 76,
    ePlaceCreateVuvudFailHandler = 94,
    ePlaceCreateRfOnObserver = 96,
    ePlaceCreateFanHourCounter = 98
};

// --- trace codes of the root: base/HistoryEventCatalog.def ---------------------------------
#endif
