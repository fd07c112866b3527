/*
 * Stores one payload in a fixed array and hands it out again in order. Puts append at the length
 * and gets take from the read position, so both can advance independently on the same buffer. Each
 * operation checks its space or remainder before touching anything, and those checks also keep the
 * two one-byte counters from wrapping at 255.
 */
#include "interfaces/CFrameBuffer.h"

#include <cstring>

#include "framework/FrameworkMemory.h"

CFrameBuffer* CFrameBuffer_Create(void) {
    auto* me = static_cast<CFrameBuffer*>(frameworkAlloc(sizeof(CFrameBuffer)));
    if (me != nullptr) {
        CFrameBuffer_Init(me);
    }
    return me;
}

void CFrameBuffer_Destroy(CFrameBuffer* me) {
    if (me != nullptr) {
        CFrameBuffer_Cleanup(me);
    }
    frameworkFree(me);
}

void CFrameBuffer_Init(CFrameBuffer* me) { CFrameBuffer_clear(me); }

void CFrameBuffer_Cleanup(CFrameBuffer* me) { (void)me; }

void CFrameBuffer_clear(CFrameBuffer* me) {
    me->readPosition = 0;
    me->length = 0;
    std::memset(me->data, 0, sizeof me->data);
}

int CFrameBuffer_getLength(const CFrameBuffer* me) { return me->length; }

int CFrameBuffer_getFreeSpace(const CFrameBuffer* me) { return kFrameBufferCapacity - me->length; }

int CFrameBuffer_putU8(CFrameBuffer* me, std::uint8_t value) {
    // With 255 bytes stored the length is at the top of its type; one more increment would wrap it
    // to 0 and lose the payload.
    if (me->length >= kFrameBufferCapacity) {
        return 1;
    }
    me->data[me->length++] = value;
    return 0;
}

int CFrameBuffer_putU16(CFrameBuffer* me, std::uint16_t value) {
    if (CFrameBuffer_getFreeSpace(me) < 2) {
        return 1;
    }
    // 0x1234 is stored as 0x34, then 0x12.
    me->data[me->length++] = static_cast<std::uint8_t>(value & 0xFFu);
    me->data[me->length++] = static_cast<std::uint8_t>(value >> 8);
    return 0;
}

int CFrameBuffer_putU32(CFrameBuffer* me, std::uint32_t value) {
    if (CFrameBuffer_getFreeSpace(me) < 4) {
        return 1;
    }
    // The shifts 0, 8, 16 and 24 pick the bytes from the lowest up: 0x11223344 is stored as 44 33
    // 22 11.
    for (int shift = 0; shift < 32; shift += 8) {
        me->data[me->length++] = static_cast<std::uint8_t>((value >> shift) & 0xFFu);
    }
    return 0;
}

int CFrameBuffer_putBytes(CFrameBuffer* me, const std::uint8_t* bytes, int count) {
    // A negative count is refused before it could turn into a huge size in memcpy. A null source
    // is accepted only with count 0, which succeeds and changes nothing.
    if (count < 0 || count > CFrameBuffer_getFreeSpace(me) || (count > 0 && bytes == nullptr)) {
        return 1;
    }
    if (count > 0) {
        std::memcpy(&me->data[me->length], bytes, static_cast<std::size_t>(count));
        me->length = static_cast<std::uint8_t>(me->length + count);
    }
    return 0;
}

void CFrameBuffer_rewind(CFrameBuffer* me) { me->readPosition = 0; }

int CFrameBuffer_getRemaining(const CFrameBuffer* me) {
    // The comparison comes first so that the result is never negative, which the getters rely on
    // when they test for enough bytes.
    return me->readPosition > me->length ? 0 : me->length - me->readPosition;
}

int CFrameBuffer_getU8(CFrameBuffer* me, std::uint8_t* value) {
    if (CFrameBuffer_getRemaining(me) < 1) {
        return 1;
    }
    *value = me->data[me->readPosition++];
    return 0;
}

int CFrameBuffer_getU16(CFrameBuffer* me, std::uint16_t* value) {
    if (CFrameBuffer_getRemaining(me) < 2) {
        return 1;
    }
    // Reads the low byte first, matching putU16: 0x34 and 0x12 give 0x34 | 0x1200 = 0x1234.
    const std::uint8_t* at = &me->data[me->readPosition];
    *value = static_cast<std::uint16_t>(at[0] | (at[1] << 8));
    me->readPosition = static_cast<std::uint8_t>(me->readPosition + 2);
    return 0;
}

int CFrameBuffer_getU32(CFrameBuffer* me, std::uint32_t* value) {
    if (CFrameBuffer_getRemaining(me) < 4) {
        return 1;
    }
    // Each byte is widened to 32 unsigned bits before its shift; as a plain int, a top byte of
    // 0x80 or more would be shifted into the sign bit.
    const std::uint8_t* at = &me->data[me->readPosition];
    *value = static_cast<std::uint32_t>(at[0]) | (static_cast<std::uint32_t>(at[1]) << 8) |
             (static_cast<std::uint32_t>(at[2]) << 16) | (static_cast<std::uint32_t>(at[3]) << 24);
    me->readPosition = static_cast<std::uint8_t>(me->readPosition + 4);
    return 0;
}

int CFrameBuffer_getBytes(CFrameBuffer* me, std::uint8_t* out, int count) {
    // Mirrors putBytes: all the requested bytes or none, and a null target only with count 0.
    if (count < 0 || count > CFrameBuffer_getRemaining(me) || (count > 0 && out == nullptr)) {
        return 1;
    }
    if (count > 0) {
        std::memcpy(out, &me->data[me->readPosition], static_cast<std::size_t>(count));
        me->readPosition = static_cast<std::uint8_t>(me->readPosition + count);
    }
    return 0;
}

int CFrameBuffer_setU8At(CFrameBuffer* me, std::uint8_t value, int position) {
    // Only bytes already stored can be replaced, so the length stays as it is. With length 3,
    // positions 0 to 2 are accepted and 3 is refused.
    if (position < 0 || position >= me->length) {
        return 1;
    }
    me->data[position] = value;
    return 0;
}
