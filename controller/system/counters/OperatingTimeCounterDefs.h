#ifndef OPERATING_TIME_COUNTER_DEFS_H
#define OPERATING_TIME_COUNTER_DEFS_H

// Numbers of the operating-time counters: their parameters (all subindex 1),
// periods and timer ids.
//
// Each counter keeps its value in a parameter of the SRAM segment, written
// every minute, and a backup in a parameter of the flash segment, written
// once an hour (when the minutes are a multiple of 60); at start a zero in
// the SRAM parameter is replaced by the backup. Writing 1 to a reset command
// parameter resets its counter; the command parameter falls back to 0 at
// once.

#include <cstdint>

// RF-on time and RF power-on cycles (COperatingTimeCounter).
constexpr std::uint16_t kParamVuvudOnTimeReset = 600;         // KM09_VUVUD_ON_TIME_COUNTER_RESET, UNSIGNED8
constexpr std::uint16_t kParamVuvudOnTime = 601;              // KM09_VUVUD_ON_TIME_COUNTER, minutes, SRAM
constexpr std::uint16_t kParamVuvudOnTimeBackup = 602;        // KM09_VUVUD_ON_TIME_COUNTER_BACKUP, flash
constexpr std::uint16_t kParamVuvudCycleCount = 603;          // KM09_VUVUD_CYCLE_COUNTER, SRAM
constexpr std::uint16_t kParamVuvudCycleCountBackup = 604;    // KM09_VUVUD_CYCLE_COUNTER_BACKUP, flash
constexpr std::uint16_t kParamVuvudCycleCountReset = 605;     // KM09_VUVUD_CYCLE_COUNTER_RESET, UNSIGNED8
// Controller operating time (COperatingHourCounter); counts minutes despite its name.
constexpr std::uint16_t kParamOperatingHourReset = 610;       // KM09_OPERATING_HOUR_COUNTER_RESET, UNSIGNED8
constexpr std::uint16_t kParamOperatingHours = 611;           // KM09_OPERATING_HOUR_COUNTER, minutes, SRAM
constexpr std::uint16_t kParamOperatingHoursBackup = 612;     // KM09_OPERATING_HOUR_COUNTER_BACKUP, flash

constexpr std::uint8_t kCounterSubindex = 1;
// Value of a reset command parameter that resets its counter.
constexpr std::uint8_t kCounterResetCommand = 1;
// The backup is written when the minutes are a multiple of this.
constexpr std::uint32_t kCounterBackupMinutes = 60;

// Timer 1 of each counter.
constexpr int kCounterTimerId = 1;
constexpr long kOperatingTimeTickMs = 1000;   // RF-on time: one second
constexpr long kOperatingHourTickMs = 60000;  // operating time: one minute
constexpr std::uint32_t kSecondsPerMinute = 60;

#endif
