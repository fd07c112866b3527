#ifndef CQR77_TIME_STAMP_CALC_H
#define CQR77_TIME_STAMP_CALC_H

// Addition and subtraction of time stamps of data type 65 (seconds as i64,
// then microseconds as i32; 0..999999 when normalised). The object has no
// state; the soft oscilloscope uses one to turn sample offsets into
// absolute times. The record below is the value in memory (host order);
// CQR77TimeStamp_toBigEndian / _fromBigEndian convert it at the borders.
//
// CQR77TimeStampCalculator is the same object under the name the soft
// oscilloscope uses.

#include <cstdint>

constexpr std::int32_t kMicrosecondsPerSecond = 1000000;
constexpr int kTimeStampSize = 12;  // bytes of a type-65 value

struct CQR77TimeStamp {
    std::int64_t seconds;
    std::int32_t microseconds;
};

struct CQR77TimeStampCalc {
    std::uint8_t unused;  // the object carries only its operations
};

// A new calculator (frameworkAlloc); null when out of memory.
CQR77TimeStampCalc* CQR77TimeStampCalc_Create(void);
// Frees it; null does nothing.
void CQR77TimeStampCalc_Destroy(CQR77TimeStampCalc* me);
// result = a + b: the seconds added (64 bits), the microseconds added, and
// a sum above 999999 microseconds carried into the seconds. Returns me.
CQR77TimeStampCalc* CQR77TimeStampCalc_add(CQR77TimeStampCalc* me, CQR77TimeStamp* result, const CQR77TimeStamp* a,
                                           const CQR77TimeStamp* b);
// result = later - earlier, computed in signed total microseconds; a
// negative difference gives 0 s 0 us (whether or not the microseconds
// borrow). Returns me.
CQR77TimeStampCalc* CQR77TimeStampCalc_subtract(CQR77TimeStampCalc* me, CQR77TimeStamp* result,
                                                const CQR77TimeStamp* earlier, const CQR77TimeStamp* later);

// The stamp as 12 big-endian bytes, and back.
void CQR77TimeStamp_toBigEndian(const CQR77TimeStamp* stamp, std::uint8_t bytes[kTimeStampSize]);
void CQR77TimeStamp_fromBigEndian(CQR77TimeStamp* stamp, const std::uint8_t bytes[kTimeStampSize]);

// --- the soft oscilloscope's name for it ---------------------------------------------------

typedef CQR77TimeStampCalc CQR77TimeStampCalculator;

CQR77TimeStampCalculator* CQR77TimeStampCalculator_Create(void);
void CQR77TimeStampCalculator_Destroy(CQR77TimeStampCalculator* me);
CQR77TimeStampCalculator* CQR77TimeStampCalculator_add(CQR77TimeStampCalculator* me, CQR77TimeStamp* result,
                                                       const CQR77TimeStamp* a, const CQR77TimeStamp* b);
// result = from - amount, as CQR77TimeStampCalc_subtract (amount earlier, from later).
CQR77TimeStampCalculator* CQR77TimeStampCalculator_subtract(CQR77TimeStampCalculator* me, CQR77TimeStamp* result,
                                                            const CQR77TimeStamp* amount, const CQR77TimeStamp* from);

#endif
