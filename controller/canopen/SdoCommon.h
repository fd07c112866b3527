#ifndef SDO_COMMON_H
#define SDO_COMMON_H

// Pieces shared by the SDO server, client and access service: the
// dictionary they reach, the own NMT state, byte-order conversion between
// frames (least significant byte first) and values (controller order), and
// the size check of a download.

#include <cstdint>
#include <cstring>

#include "canopen/NMTDispatch.h"
#include "canopen/Obd.h"
#include "canopen/SdoErrorNumbers.h"

// The dictionary the SDO services work on: OBD_Lookup/OBD_Write unless a
// test enters its own (which may serve extra entries and pass the rest on).
struct SDO_Dictionary {
    void (*lookup)(std::uint8_t line, std::uint16_t index, std::uint8_t subIndex);
    std::uint8_t (*write)(std::uint8_t line, std::uint16_t index, std::uint8_t subIndex,
                          const std::uint8_t* source);
};

// Enters the dictionary (copied; null = the line's object dictionary).
void SDO_SetDictionary(const SDO_Dictionary* dictionary);
const SDO_Dictionary& SDO_GetDictionary();

// Frame length of every SDO frame.
constexpr std::uint8_t kSdoFrameBytes = 8;

// Whether the line's own node talks SDO (pre-operational or operational).
inline bool sdoLineTalks(std::uint8_t line)
{
    NMT_DispatchHandlers h = NMT_GetDispatchHandlers();
    std::uint8_t state = h.ownState ? h.ownState(line) : NMT_STATE_INITIALISING;
    return state == NMT_STATE_PRE_OPERATIONAL || state == NMT_STATE_OPERATIONAL;
}

// Bytes of a numeric type (whose order is reversed on the bus); 0 for the
// byte strings and the types that move nothing.
inline std::uint8_t sdoNumericWidth(std::uint8_t type)
{
    switch (type) {
    case kObdInteger8: case kObdUnsigned8: return 1;
    case kObdInteger16: case kObdUnsigned16: return 2;
    case kObdInteger32: case kObdUnsigned32: case kObdReal32: return 4;
    default: return 0;
    }
}

inline bool sdoIsByteString(std::uint8_t type)
{
    return type == kObdVisibleString || type == kObdOctetString || type == kObdDomain;
}

// Converts by type between a frame's data field and a value: numbers are
// reversed, byte strings copied in order (count bytes), other types move
// nothing. Never reads more than fromRoom bytes nor writes more than toRoom
// bytes (a number that does not fit is cut at the room's end).
inline void sdoConvert(std::uint8_t type, std::uint8_t* to, std::size_t toRoom, const std::uint8_t* from,
                       std::size_t fromRoom, std::size_t count)
{
    std::size_t w = sdoNumericWidth(type);
    if (w != 0) {
        if (w > fromRoom)
            return;
        for (std::size_t i = 0; i < w && i < toRoom; ++i)
            to[i] = from[w - 1 - i];
        return;
    }
    if (!sdoIsByteString(type))
        return;
    std::size_t n = count;
    if (n > toRoom)
        n = toRoom;
    if (n > fromRoom)
        n = fromRoom;
    std::memcpy(to, from, n);
}

// Size check of a download of n bytes to an entry of m bytes: 0 passes, 8
// too long, 9 too short (byte strings may be shorter).
inline std::uint8_t sdoSizeCheck(std::uint32_t n, std::uint32_t m, std::uint8_t type)
{
    if (n == m)
        return kSdoErrNone;
    if (n > m)
        return kSdoErrLengthTooHigh;
    return sdoIsByteString(type) ? kSdoErrNone : kSdoErrLengthTooLow;
}

inline void sdoPutLe32(std::uint8_t* to, std::uint32_t v)
{
    to[0] = static_cast<std::uint8_t>(v);
    to[1] = static_cast<std::uint8_t>(v >> 8);
    to[2] = static_cast<std::uint8_t>(v >> 16);
    to[3] = static_cast<std::uint8_t>(v >> 24);
}

inline std::uint32_t sdoGetLe32(const std::uint8_t* from)
{
    return static_cast<std::uint32_t>(from[0]) | static_cast<std::uint32_t>(from[1]) << 8 |
           static_cast<std::uint32_t>(from[2]) << 16 | static_cast<std::uint32_t>(from[3]) << 24;
}

// Index and sub-index into bytes 1-3 of a frame.
inline void sdoPutMultiplexer(std::uint8_t* frame, std::uint16_t index, std::uint8_t subIndex)
{
    frame[1] = static_cast<std::uint8_t>(index);
    frame[2] = static_cast<std::uint8_t>(index >> 8);
    frame[3] = subIndex;
}

#endif
