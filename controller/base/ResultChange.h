#ifndef RESULT_CHANGE_H
#define RESULT_CHANGE_H

// A line about the result of an operation that outside requests repeat (a
// parameter write and what follows it) is printed once per change of that
// result, not on every repetition: a client that repeats a refused request
// must not flood the output. The caller keeps the last result (0 done) of
// each such operation.

#include <atomic>
#include <cstdint>

// Keeps result as the last one: true when it differs from the one before.
inline bool resultChanged(std::atomic<std::int32_t>& last, std::int32_t result) {
    return last.exchange(result) != result;
}

#endif
