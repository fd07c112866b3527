/*
 * Converts numbers between host order and big-endian bytes, and builds on that an appending writer
 * and a bounds-checked reader. The fixed-width put and get functions work by shifting, so they
 * give the same bytes on any host. Values described by a data type code are instead copied whole
 * and swapped by CDataType, on little-endian hosts only. The writer grows its output vector with
 * each call. The reader passes each access through one check that moves the position, and its
 * first failure makes all later reads fail, so a caller may read several fields and test the
 * outcome at the end.
 */
#include "base/ByteOrder.h"

#include <cstring>

#include "base/CDataType.h"
#include "base/CUtil.h"

// The operands are promoted to int, so the left shift keeps bits above 16 that the cast then
// drops: 0x1234 gives 0x0012 | 0x123400 = 0x123412, which is cut to 0x3412.
std::uint16_t CByteOrder_swap16(std::uint16_t value) {
    return static_cast<std::uint16_t>((value >> 8) | (value << 8));
}

std::uint32_t CByteOrder_swap32(std::uint32_t value) {
    return ((value & 0x000000FFu) << 24) | ((value & 0x0000FF00u) << 8) |
           ((value & 0x00FF0000u) >> 8) | ((value & 0xFF000000u) >> 24);
}

// Reversing eight bytes also exchanges the halves, so the swapped low word becomes the upper one.
// High 0x11223344 with low 0x55667788 gives 0x8877665544332211.
std::uint64_t CByteOrder_swap64(std::uint32_t high, std::uint32_t low) {
    return (static_cast<std::uint64_t>(CByteOrder_swap32(low)) << 32) | CByteOrder_swap32(high);
}

void putBe16(std::uint8_t* out, std::uint16_t value) {
    out[0] = static_cast<std::uint8_t>(value >> 8);
    out[1] = static_cast<std::uint8_t>(value);
}

void putBe32(std::uint8_t* out, std::uint32_t value) {
    for (int i = 0; i < 4; ++i) {
        // The shifts run 24, 16, 8, 0, so 0x11223344 is stored as 11 22 33 44. The caller provides
        // room for four bytes.
        out[i] = static_cast<std::uint8_t>(value >> (24 - 8 * i));
    }
}

void putBe64(std::uint8_t* out, std::uint64_t value) {
    for (int i = 0; i < 8; ++i) {
        out[i] = static_cast<std::uint8_t>(value >> (56 - 8 * i));
    }
}

void putBeFloat(std::uint8_t* out, float value) {
    std::uint32_t bits;
    // Copying the bits keeps the exact pattern without a numeric conversion and without breaking
    // the aliasing rules; 1.0f in IEEE format is stored as 3F 80 00 00.
    std::memcpy(&bits, &value, sizeof bits);
    putBe32(out, bits);
}

void putBeDouble(std::uint8_t* out, double value) {
    std::uint64_t bits;
    std::memcpy(&bits, &value, sizeof bits);
    putBe64(out, bits);
}

std::uint16_t getBe16(const std::uint8_t* in) {
    return static_cast<std::uint16_t>((in[0] << 8) | in[1]);
}

std::uint32_t getBe32(const std::uint8_t* in) {
    std::uint32_t value = 0;
    for (int i = 0; i < 4; ++i) {
        // Earlier bytes move up by eight bits as each new one enters at the bottom: 00 00 01 02
        // becomes 0x01, then 0x0102, which is 258.
        value = (value << 8) | in[i];
    }
    return value;
}

std::uint64_t getBe64(const std::uint8_t* in) {
    std::uint64_t value = 0;
    for (int i = 0; i < 8; ++i) {
        value = (value << 8) | in[i];
    }
    return value;
}

float getBeFloat(const std::uint8_t* in) {
    std::uint32_t bits = getBe32(in);
    float value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

double getBeDouble(const std::uint8_t* in) {
    std::uint64_t bits = getBe64(in);
    double value;
    std::memcpy(&value, &bits, sizeof value);
    return value;
}

// A value in host order becomes big-endian by the field-wise swap of its
// data type, on a little-endian host only.
int valueToBigEndian(int code, const void* hostValue, std::uint8_t* out) {
    int size = CDataType_getSize(code);
    if (size == 0 || hostValue == nullptr || out == nullptr) {
        return 1;
    }
    // The swap works in place on the copy, so the caller's value stays as it was.
    std::memcpy(out, hostValue, static_cast<std::size_t>(size));
    if (CUtil_isBigEndianHost() == 0) {
        CDataType_swapValue(code, out);
    }
    return 0;
}

int valueFromBigEndian(int code, const std::uint8_t* in, void* hostValue) {
    int size = CDataType_getSize(code);
    if (size == 0 || hostValue == nullptr || in == nullptr) {
        return 1;
    }
    std::memcpy(hostValue, in, static_cast<std::size_t>(size));
    if (CUtil_isBigEndianHost() == 0) {
        CDataType_swapValue(code, hostValue);
    }
    return 0;
}

void BeWriter::u16(std::uint16_t value) {
    std::uint8_t field[2];
    putBe16(field, value);
    out_.insert(out_.end(), field, field + 2);
}

void BeWriter::u32(std::uint32_t value) {
    std::uint8_t field[4];
    putBe32(field, value);
    out_.insert(out_.end(), field, field + 4);
}

void BeWriter::u64(std::uint64_t value) {
    std::uint8_t field[8];
    putBe64(field, value);
    out_.insert(out_.end(), field, field + 8);
}

void BeWriter::f32(float value) {
    std::uint8_t field[4];
    putBeFloat(field, value);
    out_.insert(out_.end(), field, field + 4);
}

void BeWriter::f64(double value) {
    std::uint8_t field[8];
    putBeDouble(field, value);
    out_.insert(out_.end(), field, field + 8);
}

void BeWriter::bytes(const void* data, std::size_t count) {
    const auto* first = static_cast<const std::uint8_t*>(data);
    out_.insert(out_.end(), first, first + count);
}

void BeWriter::zeros(std::size_t count) { out_.insert(out_.end(), count, 0); }

// Returns 1 for a refused code or a null value, checked before the vector grows, so a refusal adds
// no bytes.
int BeWriter::value(int code, const void* hostValue) {
    int size = CDataType_getSize(code);
    if (size == 0 || hostValue == nullptr) {
        return 1;
    }
    std::size_t at = out_.size();
    out_.resize(at + static_cast<std::size_t>(size));
    // The start is kept as an index and the pointer is taken after the resize, because growing the
    // vector may move its storage.
    return valueToBigEndian(code, hostValue, out_.data() + at);
}

// Gives a pointer to the next bytes and steps over them, or null when too few are left. With size
// 10 and position 8, a request for 4 exceeds the remaining 2: the position stays at 8 and the
// reader is marked failed, so even a later request for 1 byte is refused.
const std::uint8_t* BeReader::take(std::size_t count) {
    // Comparing with the remaining size, not with position plus count, keeps a huge count from
    // wrapping round and passing the check.
    if (!ok_ || count > size_ - position_) {
        ok_ = false;
        return nullptr;
    }
    const std::uint8_t* at = data_ + position_;
    position_ += count;
    return at;
}

// As in the other typed reads, the caller's variable is left unchanged when the read fails.
bool BeReader::u8(std::uint8_t& value) {
    const std::uint8_t* at = take(1);
    if (at == nullptr) {
        return false;
    }
    value = *at;
    return true;
}

bool BeReader::u16(std::uint16_t& value) {
    const std::uint8_t* at = take(2);
    if (at == nullptr) {
        return false;
    }
    value = getBe16(at);
    return true;
}

bool BeReader::u32(std::uint32_t& value) {
    const std::uint8_t* at = take(4);
    if (at == nullptr) {
        return false;
    }
    value = getBe32(at);
    return true;
}

bool BeReader::u64(std::uint64_t& value) {
    const std::uint8_t* at = take(8);
    if (at == nullptr) {
        return false;
    }
    value = getBe64(at);
    return true;
}

bool BeReader::i16(std::int16_t& value) {
    std::uint16_t raw;
    if (!u16(raw)) {
        return false;
    }
    // The cast reinterprets the bits as two's complement: FF FE is read as 0xFFFE and becomes -2.
    value = static_cast<std::int16_t>(raw);
    return true;
}

bool BeReader::i32(std::int32_t& value) {
    std::uint32_t raw;
    if (!u32(raw)) {
        return false;
    }
    value = static_cast<std::int32_t>(raw);
    return true;
}

bool BeReader::i64(std::int64_t& value) {
    std::uint64_t raw;
    if (!u64(raw)) {
        return false;
    }
    value = static_cast<std::int64_t>(raw);
    return true;
}

bool BeReader::f32(float& value) {
    const std::uint8_t* at = take(4);
    if (at == nullptr) {
        return false;
    }
    value = getBeFloat(at);
    return true;
}

bool BeReader::f64(double& value) {
    const std::uint8_t* at = take(8);
    if (at == nullptr) {
        return false;
    }
    value = getBeDouble(at);
    return true;
}

bool BeReader::bytes(void* out, std::size_t count) {
    const std::uint8_t* at = take(count);
    if (at == nullptr) {
        return false;
    }
    // A read of zero bytes does not call memcpy, which requires valid pointers even for a length
    // of 0.
    if (count > 0) {
        std::memcpy(out, at, count);
    }
    return true;
}

bool BeReader::skip(std::size_t count) { return take(count) != nullptr; }

bool BeReader::value(int code, void* hostValue) {
    int size = CDataType_getSize(code);
    if (size == 0 || hostValue == nullptr) {
        // A refused code or a null target also marks the reader as failed: the size of the field
        // is unknown or its value has nowhere to go, so later fields are not read from a wrong
        // position.
        ok_ = false;
        return false;
    }
    const std::uint8_t* at = take(static_cast<std::size_t>(size));
    if (at == nullptr) {
        return false;
    }
    return valueFromBigEndian(code, at, hostValue) == 0;
}
