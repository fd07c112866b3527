#ifndef SIM_DSP_LOGGING_H
#define SIM_DSP_LOGGING_H

// The data logging of a simulated power-module DSP (canopen-slave-sim),
// written from the objects the controller reads, not from the controller.
// What a real module DSP logs is not known; this model is one assumption:
//
// - 0x5110 sub 0 (UNSIGNED32) holds the cycle-time code: 1..5 give 16, 8,
//   4, 2 or 1 samples per record and channel, samples 2 x code
//   microseconds apart; any other code logs as code 1. A module powers up
//   with code 1 (kSimDspLogPowerOnCycleTimeCode, the value generator-config
//   gives the object), so that it logs and reports the same code before
//   anyone has set one.
// - 0x5111 (trigger event) and 0x5112 (trigger reason, UNSIGNED16) are
//   plain values: a module reports a fired trigger only when its reason is
//   set from outside (`set NODE 0x5112 0 R`; 0 and 4 mean "not fired").
// - 0x5113 sub 1 (UNSIGNED16) is the number of records held since the
//   trigger, kSimDspLogDefaultRecords when the objects file gives 0.
// - 0x5113 sub 2 (DOMAIN, read only) delivers one record per upload, the
//   newest first, then the older ones, and again from the newest after the
//   oldest; reading the record count starts again from the newest.
// - A record of n samples is 16 + 8 n bytes, least significant byte first:
//   i64 seconds and u32 microseconds of its newest sample since the
//   synchronisation, 4 unused bytes, then channels 1 to 4 with n samples
//   each. Record r (0 the oldest) holds the samples r n .. r n + n - 1.
// - Sample k of channel c (0..3) of node N is the fixed pattern
//   N << 10 | c << 8 | (k & 0xFF), so that every value tells where it came from.

#include <cstdint>
#include <vector>

constexpr std::uint16_t kSimDspLogCycleTimeObject = 0x5110;
constexpr std::uint16_t kSimDspLogRecordObject = 0x5113;
constexpr std::uint8_t kSimDspLogCountSub = 1;
constexpr std::uint8_t kSimDspLogRecordSub = 2;
constexpr std::uint16_t kSimDspLogDefaultRecords = 4;
constexpr std::uint32_t kSimDspLogPowerOnCycleTimeCode = 1;

// Samples per record and channel of a cycle-time code.
int simDspLogSamples(std::uint32_t code);
// Sample k of channel c of node.
std::uint16_t simDspLogSample(int node, int channel, int sample);
// The bytes of record r (0 the oldest) of node at the code.
std::vector<std::uint8_t> simDspLogRecord(int node, std::uint32_t code, int record);

#endif
