#ifndef CANOPEN_TESTS_RECORDING_HOOKS_H
#define CANOPEN_TESTS_RECORDING_HOOKS_H

// The application's hooks for tests: every call is recorded. Installed by
// RecordingHooks' constructor through the hook table, removed by its
// destructor.

#include <cstdint>
#include <mutex>
#include <vector>

struct RecordingHooks {
    RecordingHooks();
    ~RecordingHooks();
    RecordingHooks(const RecordingHooks&) = delete;
    RecordingHooks& operator=(const RecordingHooks&) = delete;

    std::vector<std::uint16_t> runtimeErrors();
    int timerTicks();
    std::vector<std::uint8_t> syncIndications();
};

#endif
