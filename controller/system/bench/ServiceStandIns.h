#ifndef SERVICE_STAND_INS_H
#define SERVICE_STAND_INS_H

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <mutex>

// The last write of the overall-state parameter, as the stand-in parameter
// manager saw it.
struct StateWriteProbe {
    std::mutex mutex;
    std::condition_variable written;
    std::uint64_t count = 0;
    std::chrono::steady_clock::time_point at;
};

StateWriteProbe& stateWriteProbe();

#endif
