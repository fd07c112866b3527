#include "sim/SimDspLogging.h"

namespace {

constexpr int kChannels = 4;
constexpr int kHeaderBytes = 16;
constexpr std::uint64_t kMicrosecondsPerSecond = 1000000;

void putLe(std::vector<std::uint8_t>* out, std::size_t at, std::uint64_t value, int bytes) {
    for (int i = 0; i < bytes; ++i) {
        (*out)[at + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
    }
}

std::uint32_t effectiveCode(std::uint32_t code) { return code >= 1 && code <= 5 ? code : 1; }

}  // namespace

int simDspLogSamples(std::uint32_t code) { return 16 >> (effectiveCode(code) - 1); }

std::uint16_t simDspLogSample(int node, int channel, int sample) {
    return static_cast<std::uint16_t>((node << 10) | (channel << 8) | (sample & 0xFF));
}

std::vector<std::uint8_t> simDspLogRecord(int node, std::uint32_t code, int record) {
    const int n = simDspLogSamples(code);
    std::vector<std::uint8_t> out(static_cast<std::size_t>(kHeaderBytes + kChannels * 2 * n), 0);
    const std::uint64_t spacing = 2u * effectiveCode(code);
    const std::uint64_t newest = (static_cast<std::uint64_t>(record + 1) * n - 1) * spacing;
    putLe(&out, 0, newest / kMicrosecondsPerSecond, 8);
    putLe(&out, 8, newest % kMicrosecondsPerSecond, 4);
    for (int c = 0; c < kChannels; ++c) {
        for (int i = 0; i < n; ++i) {
            putLe(&out, static_cast<std::size_t>(kHeaderBytes + 2 * (c * n + i)),
                  simDspLogSample(node, c, record * n + i), 2);
        }
    }
    return out;
}
