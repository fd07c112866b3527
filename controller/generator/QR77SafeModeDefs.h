#ifndef QR77_SAFE_MODE_DEFS_H
#define QR77_SAFE_MODE_DEFS_H

// Numbers of the safe-mode handler: the parameters it reads besides the
// control mode and status word of the SPI road (QR77SpiDefs.h), its timers,
// its retry limits and its write-protect flag.

#include <cstdint>

constexpr std::uint16_t kParamPreventInterlockInSafeMode = 5111;  // QR77_PREV_ILC_IN_SAFE_MODE
constexpr std::uint16_t kParamProfibusOperatingState = 5123;     // QR77_PB_OP_STATE_WOLK3
constexpr std::uint8_t kProfibusStateCloseInterlock = 0x02;      // 5123 bit 1: close the interlock after a reset

// Write-protect flag of the parameter manager that marks safe mode.
constexpr std::uint8_t kSafeModeWriteProtectFlag = 0x02;

// Timers (ids and periods).
constexpr int kSafeModeSecuredTimeoutId = 1;
constexpr int kSafeModeResetTimeoutId = 2;
constexpr int kSafeModeInterlockTimeoutId = 3;
constexpr int kSafeModeMainsOffTimeoutId = 4;
constexpr long kSafeModeStepPeriodMs = 100;   // shutdown steps and the secured check
constexpr long kSafeModeResetPeriodMs = 500;  // error-reset runs

// Above this many RF-off timeouts the interlock is opened anyway.
constexpr std::int32_t kSafeModeMainsOffRetryLimit = 2;
// Above this many reset timeouts the reset request is withdrawn.
constexpr std::uint8_t kSafeModeResetRetryLimit = 10;
// After this many interlock-opening timeouts (1 s) the interlock that does
// not open is reported as an alarm; the request goes on being repeated.
constexpr std::int32_t kSafeModeInterlockRetryLimit = 10;

// A value that shows RF on until the first status word has been read.
constexpr std::uint16_t kSafeModeInitialStatus = 0x00FF;

// The safe-mode tester's fault report (kErrorSafeModeTesterFault, alarm).
constexpr std::uint32_t kSafeModeTesterFaultValue = 1;
constexpr std::uint32_t kSafeModeTesterFaultSource = 5;

#endif
