#ifndef C_FRAME_BUFFER_H
#define C_FRAME_BUFFER_H

// One service payload of at most 255 bytes with a read position. Link
// layers embed one for the request and one for the response; the record
// owns no further memory. 16- and 32-bit values are appended and taken low
// byte first. Results: 0 done, 1 refused (nothing changed).

#include <cstdint>

// Most bytes one payload holds.
constexpr int kFrameBufferCapacity = 255;

struct CFrameBuffer {
    std::uint8_t readPosition;                 // next byte to take
    std::uint8_t data[kFrameBufferCapacity];
    std::uint8_t length;                       // valid bytes, 0..255
};

// A new, empty buffer; null when memory is short.
CFrameBuffer* CFrameBuffer_Create(void);
// Frees the buffer; null is ignored.
void CFrameBuffer_Destroy(CFrameBuffer* me);
// Read position 0, length 0, every data byte 0.
void CFrameBuffer_Init(CFrameBuffer* me);
void CFrameBuffer_Cleanup(CFrameBuffer* me);

// Length 0, read position 0, every data byte 0.
void CFrameBuffer_clear(CFrameBuffer* me);
int CFrameBuffer_getLength(const CFrameBuffer* me);
// 255 minus the length.
int CFrameBuffer_getFreeSpace(const CFrameBuffer* me);

// Appends one byte; 1 when the buffer is full.
int CFrameBuffer_putU8(CFrameBuffer* me, std::uint8_t value);
// Appends the low byte, then the high byte; 1 when fewer than 2 bytes are free.
int CFrameBuffer_putU16(CFrameBuffer* me, std::uint16_t value);
// Appends four bytes from the lowest; 1 when fewer than 4 bytes are free.
int CFrameBuffer_putU32(CFrameBuffer* me, std::uint32_t value);
// Appends count bytes; 1 when fewer than count bytes are free.
int CFrameBuffer_putBytes(CFrameBuffer* me, const std::uint8_t* bytes, int count);

// Read position 0.
void CFrameBuffer_rewind(CFrameBuffer* me);
// Bytes not yet taken; 0 when the read position lies beyond the length.
int CFrameBuffer_getRemaining(const CFrameBuffer* me);
// Takes one byte; 1 when nothing remains (value untouched).
int CFrameBuffer_getU8(CFrameBuffer* me, std::uint8_t* value);
// Takes two bytes, the first as the low byte; 1 when fewer remain (nothing taken).
int CFrameBuffer_getU16(CFrameBuffer* me, std::uint16_t* value);
// Takes four bytes, the first as the lowest; 1 when fewer remain (nothing taken).
int CFrameBuffer_getU32(CFrameBuffer* me, std::uint32_t* value);
// Takes count bytes into out; 1 when fewer remain (nothing taken).
int CFrameBuffer_getBytes(CFrameBuffer* me, std::uint8_t* out, int count);

// Replaces the byte at the position; 1 unless the position is below the length.
int CFrameBuffer_setU8At(CFrameBuffer* me, std::uint8_t value, int position);

#endif
