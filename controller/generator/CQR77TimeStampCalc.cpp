/*
 * Adds and subtracts time stamps of whole seconds plus microseconds, and converts them to and from
 * a 12-byte big-endian form. Adding works on the two fields with a carry, while subtracting goes
 * through total microseconds and stops at zero. The arithmetic reads nothing from the calculator
 * object; it is only handed back so that calls can be chained. The CQR77TimeStampCalculator
 * functions pass straight on to the CQR77TimeStampCalc ones.
 */
#include "generator/CQR77TimeStampCalc.h"

#include "base/ByteOrder.h"
#include "framework/FrameworkMemory.h"

namespace {

// Total microseconds of a stamp; wraps like the 64-bit seconds for stamps
// beyond +-292,000 years, which no clock gives.
std::int64_t totalMicroseconds(const CQR77TimeStamp* stamp) {
    // 2 s and 500000 us give 2500000. The microseconds are widened with their sign before the
    // unsigned cast, so a negative part still subtracts.
    return static_cast<std::int64_t>(static_cast<std::uint64_t>(stamp->seconds) * kMicrosecondsPerSecond +
                                     static_cast<std::uint64_t>(static_cast<std::int64_t>(stamp->microseconds)));
}

}  // namespace

CQR77TimeStampCalc* CQR77TimeStampCalc_Create(void) {
    return static_cast<CQR77TimeStampCalc*>(frameworkAlloc(sizeof(CQR77TimeStampCalc)));
}

void CQR77TimeStampCalc_Destroy(CQR77TimeStampCalc* me) { frameworkFree(me); }

// Example: 1 s 700000 us plus 2 s 600000 us gives 3 s 1300000 us, carried to 4 s 300000 us. The
// result is written last, so it may be the same object as a or b.
CQR77TimeStampCalc* CQR77TimeStampCalc_add(CQR77TimeStampCalc* me, CQR77TimeStamp* result, const CQR77TimeStamp* a,
                                           const CQR77TimeStamp* b) {
    // unsigned arithmetic: wraps instead of overflowing
    std::int64_t seconds = static_cast<std::int64_t>(static_cast<std::uint64_t>(a->seconds) +
                                                     static_cast<std::uint64_t>(b->seconds));
    std::int64_t micro = static_cast<std::int64_t>(a->microseconds) + b->microseconds;
    // One carry is enough as long as both inputs hold 0 to 999999 microseconds, since their sum is
    // then at most 1999998.
    if (micro > kMicrosecondsPerSecond - 1) {
        micro -= kMicrosecondsPerSecond;
        seconds = static_cast<std::int64_t>(static_cast<std::uint64_t>(seconds) + 1u);
    }
    result->seconds = seconds;
    result->microseconds = static_cast<std::int32_t>(micro);
    return me;
}

// Gives later minus earlier: from 1 s 900000 us to 3 s 100000 us is 3100000 - 1900000 = 1200000,
// thus 1 s 200000 us.
CQR77TimeStampCalc* CQR77TimeStampCalc_subtract(CQR77TimeStampCalc* me, CQR77TimeStamp* result,
                                                const CQR77TimeStamp* earlier, const CQR77TimeStamp* later) {
    const std::int64_t difference = static_cast<std::int64_t>(static_cast<std::uint64_t>(totalMicroseconds(later)) -
                                                              static_cast<std::uint64_t>(totalMicroseconds(earlier)));
    // Equal or swapped stamps give zero, never a negative span.
    if (difference <= 0) {
        result->seconds = 0;
        result->microseconds = 0;
        return me;
    }
    // The difference is positive here, so the remainder always lies within 0 to 999999.
    result->seconds = difference / kMicrosecondsPerSecond;
    result->microseconds = static_cast<std::int32_t>(difference % kMicrosecondsPerSecond);
    return me;
}

// Seconds take bytes 0 to 7 and microseconds bytes 8 to 11; negative values travel as two's
// complement.
void CQR77TimeStamp_toBigEndian(const CQR77TimeStamp* stamp, std::uint8_t bytes[kTimeStampSize]) {
    putBe64(bytes, static_cast<std::uint64_t>(stamp->seconds));
    putBe32(bytes + 8, static_cast<std::uint32_t>(stamp->microseconds));
}

// Must keep the same layout as toBigEndian. The microseconds are taken over as received, without
// carrying them into the seconds.
void CQR77TimeStamp_fromBigEndian(CQR77TimeStamp* stamp, const std::uint8_t bytes[kTimeStampSize]) {
    stamp->seconds = static_cast<std::int64_t>(getBe64(bytes));
    stamp->microseconds = static_cast<std::int32_t>(getBe32(bytes + 8));
}

CQR77TimeStampCalculator* CQR77TimeStampCalculator_Create(void) { return CQR77TimeStampCalc_Create(); }

void CQR77TimeStampCalculator_Destroy(CQR77TimeStampCalculator* me) { CQR77TimeStampCalc_Destroy(me); }

CQR77TimeStampCalculator* CQR77TimeStampCalculator_add(CQR77TimeStampCalculator* me, CQR77TimeStamp* result,
                                                       const CQR77TimeStamp* a, const CQR77TimeStamp* b) {
    return CQR77TimeStampCalc_add(me, result, a, b);
}

// The amount comes before the stamp it is taken from, which matches the order of earlier and later
// in the call below.
CQR77TimeStampCalculator* CQR77TimeStampCalculator_subtract(CQR77TimeStampCalculator* me, CQR77TimeStamp* result,
                                                            const CQR77TimeStamp* amount, const CQR77TimeStamp* from) {
    return CQR77TimeStampCalc_subtract(me, result, amount, from);
}
