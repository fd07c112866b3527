/*
 * Keeps the byte order of the frame in one word getter and setter; the check word, the request
 * builder and the reply test all go through them.
 */
#include "generator/CQR77SpiFrame.h"

#include <cstring>

std::uint16_t CQR77SpiFrame_getWord(const CQR77SpiFrame* me, int n) {
    return static_cast<std::uint16_t>(me->bytes[2 * n] << 8 | me->bytes[2 * n + 1]);
}

void CQR77SpiFrame_setWord(CQR77SpiFrame* me, int n, std::uint16_t value) {
    me->bytes[2 * n] = static_cast<std::uint8_t>(value >> 8);
    me->bytes[2 * n + 1] = static_cast<std::uint8_t>(value & 0xFF);
}

// For header 0x0104, control 0x0003, PI 0x0010, PR 0x0020 and spare 0 the result is 0x0137. The
// loop stops before the check word, so a finished frame can be tested the same way.
std::uint16_t CQR77SpiFrame_computeCheckWord(const CQR77SpiFrame* me) {
    std::uint16_t check = 0;
    for (int n = eSpiWordHeader; n < eSpiWordCheck; ++n) {
        check = static_cast<std::uint16_t>(check ^ CQR77SpiFrame_getWord(me, n));
    }
    return check;
}

void CQR77SpiFrame_buildRequest(CQR77SpiFrame* me, std::uint16_t controlWord, std::uint16_t nominalPI,
                                std::uint16_t nominalPR) {
    CQR77SpiFrame_setWord(me, eSpiWordHeader, kSpiRequestHeader);
    CQR77SpiFrame_setWord(me, eSpiWordControl, controlWord);
    CQR77SpiFrame_setWord(me, eSpiWordValuePI, nominalPI);
    CQR77SpiFrame_setWord(me, eSpiWordValuePR, nominalPR);
    CQR77SpiFrame_setWord(me, eSpiWordSpare, 0);
    // Must come last, since it covers the five words stored above.
    CQR77SpiFrame_setWord(me, eSpiWordCheck, CQR77SpiFrame_computeCheckWord(me));
}

int CQR77SpiFrame_checkWordValid(const CQR77SpiFrame* me) {
    return CQR77SpiFrame_computeCheckWord(me) == CQR77SpiFrame_getWord(me, eSpiWordCheck) ? 1 : 0;
}

int CQR77SpiFrame_isValidReply(const void* data, int length) {
    if (data == nullptr || length != kSpiFrameLength) {
        return 0;
    }
    CQR77SpiFrame frame;
    std::memcpy(frame.bytes, data, sizeof frame.bytes);
    // The header test is needed too: an all-zero frame has a matching check word, because the XOR
    // of zeros is 0.
    return CQR77SpiFrame_checkWordValid(&frame) == 1 &&
                   CQR77SpiFrame_getWord(&frame, eSpiWordHeader) == kSpiReplyHeader
               ? 1
               : 0;
}
