/*
 * Makes the log records of simulated modules and keeps the moment from which their time stamps
 * count. A record is a 16-byte time header followed by the samples of four channels, each sample
 * carrying its own origin in its bits. The synchronisation moment passes through a board file, so
 * another process can read it.
 */
#include "sim/SimDspLogging.h"

#include <chrono>
#include <cstdio>
#include <fstream>
#include <string>

#include "sim/SimBoard.h"

namespace {

constexpr int kChannels = 4;
constexpr int kHeaderBytes = 16;
constexpr std::uint64_t kMicrosecondsPerSecond = 1000000;

void putLe(std::vector<std::uint8_t>* out, std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        (*out)[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

// Codes outside 1 to 5 count as 1, which keeps the shift in simDspLogSamples between 0 and 4: 16,
// 8, 4, 2 or 1 samples.
std::uint32_t effectiveCode(std::uint32_t code) { return code >= 1 && code <= 5 ? code : 1; }

}  // namespace

int simDspLogSamples(std::uint32_t code) { return 16 >> (effectiveCode(code) - 1); }

std::uint16_t simDspLogSample(int node, int channel, int sample) {
    // Node 2, channel 1, sample 5 gives 0x0800 + 0x0100 + 0x05 = 0x0905; the sample number wraps
    // at 256.
    return static_cast<std::uint16_t>((node << 10) | (channel << 8) | (sample & 0xFF));
}

std::vector<std::uint8_t> simDspLogRecord(int node, std::uint32_t code, int record, std::uint64_t newestUs) {
    const int n = simDspLogSamples(code);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kHeaderBytes + kChannels * 2 * n), 0);
    const std::uint64_t newest = newestUs;
    putLe(&out, 0, newest / kMicrosecondsPerSecond, 8);
    putLe(&out, 8, newest % kMicrosecondsPerSecond, 4);
    for (int c = 0; c < kChannels; ++c) {
        for (int i = 0; i < n; ++i) {
            // All samples of one channel come before the next channel's, and their numbering runs
            // on from record to record.
            putLe(&out, static_cast<std::size_t>(kHeaderBytes + 2 * (c * n + i)),
                  simDspLogSample(node, c, record * n + i), 2);
        }
    }
    return out;
}

std::uint64_t simDspLogRecordStampUs(std::uint32_t code, int record, int count, std::uint64_t newestOfAllUs) {
    // Code 3 gives 4 * 2 * 3 = 24 us per record, so record 0 of 3 lies 48 us before the newest.
    const std::uint64_t recordSpan = static_cast<std::uint64_t>(simDspLogSamples(code)) * 2u * effectiveCode(code);
    const std::uint64_t back = recordSpan * static_cast<std::uint64_t>(count - 1 - record);
    return newestOfAllUs > back ? newestOfAllUs - back : 0;
}

std::int64_t simDspLogHostNowUs(void) {
    return std::chrono::duration_cast<std::chrono::microseconds>(
               std::chrono::system_clock::now().time_since_epoch())
        .count();
}

int simDspLogNoteSync(void) {
    const std::string path = simBoardPath(kSimDspLogSyncFile);
    // Written beside the target and renamed once closed, so a reader finds the old moment or the
    // whole new one.
    const std::string partial = path + ".new";
    {
        std::ofstream out(partial, std::ios::trunc);
        out << simDspLogHostNowUs() << "\n";
        if (!out.flush()) {
            return -1;
        }
    }
    return std::rename(partial.c_str(), path.c_str()) == 0 ? 0 : -1;
}

std::uint64_t simDspLogSinceSyncUs(std::int64_t originUs) {
    std::int64_t from = originUs;
    std::ifstream in(simBoardPath(kSimDspLogSyncFile));
    std::int64_t noted = 0;
    // Without a readable moment the caller's originUs stays the origin.
    if (in >> noted) {
        from = noted;
    }
    const std::int64_t since = simDspLogHostNowUs() - from;
    // The wall clock can be set back; a negative span becomes 0 instead of a huge unsigned value.
    return since > 0 ? static_cast<std::uint64_t>(since) : 0;
}
