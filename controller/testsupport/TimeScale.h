#pragma once

#include <cstdlib>

// Factor for the wall-clock limits of tests: 1 in a plain build, larger under
// a sanitizer, where everything runs several times slower (the build puts
// KM_TEST_TIME_SCALE into the environment of its tests). Scale the upper
// bounds that only a slow host can reach; a lower bound that proves a wait
// stays as it is.
inline double testTimeScale()
{
    static const double scale = [] {
        const char* text = std::getenv("KM_TEST_TIME_SCALE");
        const double value = text ? std::strtod(text, nullptr) : 1.0;
        return value > 1.0 ? value : 1.0;
    }();
    return scale;
}
