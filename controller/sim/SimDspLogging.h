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
// - The records end when the newest one is uploaded: its newest sample is
//   stamped with the time since the synchronisation at that upload, each
//   older record n samples earlier, so that the samples of all records lie
//   2 x code microseconds apart and a recording read later carries a later
//   time. The records of one pass (newest to oldest) share that moment.
// - The synchronisation: the master DSP board passes the sync request
//   (its control bit 10) on to the modules as it rises. The board model
//   (SimDspBoard.h) notes the host's time of that moment in
//   kSimDspLogSyncFile under the board root; a module counts its log time
//   from there, or from its own start while the file is missing.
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
constexpr const char kSimDspLogSyncFile[] = "/sim/dsp-logging-sync";

// Samples per record and channel of a cycle-time code.
int simDspLogSamples(std::uint32_t code);
// Sample k of channel c of node.
std::uint16_t simDspLogSample(int node, int channel, int sample);
// The bytes of record r (0 the oldest) of node at the code, its newest
// sample stamped newestUs microseconds after the synchronisation.
std::vector<std::uint8_t> simDspLogRecord(int node, std::uint32_t code, int record, std::uint64_t newestUs);
// The stamp of the newest sample of record r of count records when the
// newest record's newest sample is at newestOfAllUs: n samples earlier per
// record, 0 at the earliest.
std::uint64_t simDspLogRecordStampUs(std::uint32_t code, int record, int count, std::uint64_t newestOfAllUs);

// The host's time now, in microseconds since 1970.
std::int64_t simDspLogHostNowUs(void);
// Notes the host's time now as the synchronisation (kSimDspLogSyncFile,
// replaced whole). 0 written, -1 not.
int simDspLogNoteSync(void);
// Microseconds from the last synchronisation noted on the board to now;
// from originUs (host time, the module's start) when none is noted; 0 when
// that moment lies ahead.
std::uint64_t simDspLogSinceSyncUs(std::int64_t originUs);

#endif
