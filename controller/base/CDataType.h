#ifndef C_DATA_TYPE_H
#define C_DATA_TYPE_H

// Data-type codes of parameters, stored values and protocol items, and the
// routines on them. Values are held in host order; multi-byte fields are
// two's-complement or IEEE 754 numbers. Plain functions without state.

#include <cstddef>

enum DataTypeCode {
    IND = 1,                       // 1 byte, 0 or 1
    SINT8 = 2,
    SINT16 = 3,
    SINT32 = 4,
    UINT8 = 5,
    UINT16 = 6,
    UINT32 = 7,
    FLOAT32 = 8,
    FLOAT64 = 17,
    FILE_SIZE = 64,                // unsigned 32-bit byte count
    TIME96 = 65,                   // signed 64-bit seconds, unsigned 32-bit microseconds
    SINT16_TIME96 = 66,            // signed 16-bit value, then a TIME96
    UINT16_TIME96 = 67,            // unsigned 16-bit value, then a TIME96
    STRUCT_IND = 80,               // error history record
    STRUCT_IND_SHORT = 81,         // one 16-bit word
    STRUCT_EVENT = 82,             // event history record
    STRUCT_PARAM_LOG = 83,         // parameter history record
    STRUCT_SSM_DATA_LOG = 84,
    STRUCT_SSM_LATENCY_LOG = 85,
    VECTOR = 95                    // text of up to 247 characters, count in byte 247
};

// CANopen (CiA 301) type numbers that have no code of their own here.
constexpr int kCANopenVisibleString = 9;
constexpr int kCANopenOctetString = 10;
constexpr int kCANopenDomain = 15;

// Size of a TIME96 value; a parameter element of that type takes 16 bytes.
constexpr int kTime96Size = 12;
constexpr int kTime96ElementSize = 16;
// Size of a VECTOR value, the most characters it holds and where its count is.
constexpr int kVectorSize = 248;
constexpr int kVectorMaxLength = 247;
constexpr int kVectorLengthByte = 247;

// Size in bytes of one value of the code; 0 for an unknown code.
int CDataType_getSize(int code);

// 0 when the code is known (1..8, 17, 64..67, 80..85, 95), 1 otherwise.
int CDataType_checkCode(int code);

// Converts a literal text into one value of the code in the buffer (the
// code's size; 12 bytes for TIME96, 248 for VECTOR). Integers in base 0
// (decimal, 0x hexadecimal, 0 octal) that must fill the whole text and lie in
// the code's range; an empty text is 0. FLOAT32/FLOAT64 any number (overflow
// gives an infinity). TIME96 takes unsigned 32-bit seconds. VECTOR takes 1 to
// 247 characters. 0 converted; 1 refused (buffer contents then undefined).
int CDataType_parseLiteral(int code, const char* text, void* buffer);

// Reverses the byte order of every field of one value in place (the
// conversion between big-endian and low-byte-first). 0 done; 1 for an unknown
// code, value untouched.
int CDataType_swapValue(int code, void* value);

// The code of a CANopen type name ("Integer8" .. "Real32", "VisibleString",
// "OctetString", "Domain"); 0 for any other name or null.
int CDataType_fromName(const char* name);

#endif
