#include "Source_App/CsvNumberText.h"

#include <charconv>
#include <cmath>
#include <cstdint>

namespace {

constexpr int kDigits = 6;
constexpr std::int64_t kLeastSixDigits = 100000;
constexpr std::int64_t kPastSixDigits = 1000000;
// The decimal exponents written without the exponent form.
constexpr int kLowestExponent = -4;
constexpr int kHighestExponent = 5;
// Powers of ten from 1e-4 to 1e5 (those below 1 are the nearest doubles),
// and the exact ones from 1e0 to 1e9 that bring six digits before the point.
constexpr double kDecades[] = {1e-4, 1e-3, 1e-2, 1e-1, 1e0, 1e1, 1e2, 1e3, 1e4, 1e5};
constexpr double kExactPowers[] = {1e0, 1e1, 1e2, 1e3, 1e4, 1e5, 1e6, 1e7, 1e8, 1e9};
// The scaled value is at most 1e6 and off by one rounding of the product
// (about 1e-10 there); a fraction this close to one half could round either
// way and goes the exact path.
constexpr double kHalfMargin = 1e-7;

char* exactPath(char* out, double value)
{
    return std::to_chars(out, out + kCsvNumberTextMax, value, std::chars_format::general, kDigits).ptr;
}

} // namespace

char* csvGeneralNumber(char* out, double value)
{
    const double magnitude = std::fabs(value);
    // Below 1e-4, past 999999, zero, NaN and infinities: the exact path.
    if (!(magnitude >= kDecades[0] && magnitude < double(kPastSixDigits - 1)))
        return exactPath(out, value);
    int exponent = kHighestExponent;
    while (magnitude < kDecades[exponent - kLowestExponent])
        --exponent;
    const double scaled = magnitude * kExactPowers[kHighestExponent - exponent];
    const double whole = std::floor(scaled);
    // A magnitude within a rounding of a power of ten may land a decade off.
    if (whole < double(kLeastSixDigits) || whole >= double(kPastSixDigits))
        return exactPath(out, value);
    const double fraction = scaled - whole;
    if (std::fabs(fraction - 0.5) < kHalfMargin)
        return exactPath(out, value);
    std::int64_t digits = static_cast<std::int64_t>(whole) + (fraction > 0.5 ? 1 : 0);
    if (digits == kPastSixDigits) {
        digits = kLeastSixDigits;
        ++exponent;
        if (exponent > kHighestExponent)
            return exactPath(out, value);
    }
    char text[kDigits];
    for (int i = kDigits - 1; i >= 0; --i) {
        text[i] = static_cast<char>('0' + digits % 10);
        digits /= 10;
    }
    // Integer digits stay; zeros at the end of the fraction go.
    const int integerDigits = exponent >= 0 ? exponent + 1 : 0;
    int kept = kDigits;
    while (kept > integerDigits && text[kept - 1] == '0')
        --kept;

    char* at = out;
    if (value < 0)
        *at++ = '-';
    if (exponent >= 0) {
        for (int i = 0; i < integerDigits; ++i)
            *at++ = text[i];
        if (kept > integerDigits) {
            *at++ = '.';
            for (int i = integerDigits; i < kept; ++i)
                *at++ = text[i];
        }
    } else {
        *at++ = '0';
        *at++ = '.';
        for (int i = exponent + 1; i < 0; ++i)
            *at++ = '0';
        for (int i = 0; i < kept; ++i)
            *at++ = text[i];
    }
    return at;
}
