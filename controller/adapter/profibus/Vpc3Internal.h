#ifndef VPC3_INTERNAL_H
#define VPC3_INTERNAL_H

// Process-wide state of the VPC3 driver shared by its two halves
// (Vpc3Init.cpp: initialisation and buffer layout; Vpc3DpState.cpp: DP state
// handling and data exchange). Not for use outside the driver.

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>
#include <thread>

#include "adapter/profibus/Vpc3.h"

struct Vpc3State {
    Vpc3Window* chip = nullptr;   // chip window, null when none
    Vpc3Window* reset = nullptr;  // reset window, null when none
    Vpc3Limits limits{kVpc3MaxDin,          kVpc3MaxDout,        kVpc3PrmBufferLength, kVpc3DiagBufferLength,
                      kVpc3CfgBufferLength, kVpc3SsaBufferLength};  // set again by the constants step
    std::uint8_t outputLength = 0;
    std::uint8_t inputLength = 0;
    std::uint32_t usedMemory = 0;
    std::atomic<long> waitLimitMs{kVpc3DefaultWaitLimitMs};

    std::mutex diagMutex;         // guards ownedDiag and the diagnosis state of the DP half
    std::uint32_t ownedDiag = 0;  // diagnosis buffer the driver owns (offset), 0 none
};

extern Vpc3State g_vpc3;

inline std::uint8_t vpc3Read(std::uint32_t offset) { return Vpc3Window_read(g_vpc3.chip, offset); }
inline void vpc3Write(std::uint32_t offset, std::uint8_t value) { Vpc3Window_write(g_vpc3.chip, offset, value); }
// Byte offset of the buffer whose segment number is in a pointer register.
inline std::uint32_t vpc3Buffer(std::uint32_t pointerRegister) {
    return static_cast<std::uint32_t>(vpc3Read(pointerRegister)) * kVpc3SegmentSize;
}
inline std::uint32_t vpc3Up16(std::uint32_t x) {
    return (x + kVpc3SegmentSize - 1) / kVpc3SegmentSize * kVpc3SegmentSize;
}

// Polls `done` until it holds or the wait limit has passed. true when done.
template <typename Predicate>
bool vpc3WaitFor(Predicate done) {
    constexpr int kSpinsBeforeSleeping = 64;
    constexpr auto kPollPause = std::chrono::microseconds(50);
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(g_vpc3.waitLimitMs.load());
    for (int tries = 0;; ++tries) {
        if (done()) {
            return true;
        }
        if (std::chrono::steady_clock::now() >= deadline) {
            return done();
        }
        if (tries >= kSpinsBeforeSleeping) {
            std::this_thread::sleep_for(kPollPause);
        }
    }
}

// Writes go-offline to mode register 1 and waits (bounded) until the status
// register says offline; prints "<who>: Error: chip did not go offline in
// time" when it does not. true when offline.
bool vpc3GoOfflineAndWait(const char* who);

#endif
