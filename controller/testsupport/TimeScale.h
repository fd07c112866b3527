#ifndef TEST_TIME_SCALE_H
#define TEST_TIME_SCALE_H

// The factor by which tests on the real clock stretch their waits and gaps
// where the code under test runs slower (a sanitizer build): the value of
// KM_TEST_TIME_SCALE (a whole number 1..100), else 1. Header only, so any
// test program can use it without linking the test support.

#include <cstdlib>

inline int testTimeScale() {
    const char* text = std::getenv("KM_TEST_TIME_SCALE");
    if (text == nullptr || text[0] == '\0') {
        return 1;
    }
    const long value = std::strtol(text, nullptr, 10);
    return value < 1 ? 1 : (value > 100 ? 100 : static_cast<int>(value));
}

// A duration in milliseconds stretched by the factor.
inline long scaledMs(long ms) { return ms * testTimeScale(); }

#endif
