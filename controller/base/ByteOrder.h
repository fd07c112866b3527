#ifndef BYTE_ORDER_H
#define BYTE_ORDER_H

// Byte order at the borders.
//
// The controller board is big-endian; values in memory are in host order.
// Every file and stored value the firmware writes is big-endian, whatever the
// host: write it with the put/get functions or the writer and reader below,
// never by copying host memory.

#include <cstddef>
#include <cstdint>
#include <vector>

// --- swaps ------------------------------------------------------------------

// The value with its two bytes exchanged.
std::uint16_t CByteOrder_swap16(std::uint16_t value);
// The value with its four bytes in reverse order.
std::uint32_t CByteOrder_swap32(std::uint32_t value);
// The 64-bit value given as its high and low 32-bit halves, with its eight
// bytes in reverse order.
std::uint64_t CByteOrder_swap64(std::uint32_t high, std::uint32_t low);

// --- big-endian fields in a byte buffer ---------------------------------------

void putBe16(std::uint8_t* out, std::uint16_t value);
void putBe32(std::uint8_t* out, std::uint32_t value);
void putBe64(std::uint8_t* out, std::uint64_t value);
void putBeFloat(std::uint8_t* out, float value);     // IEEE 754 single
void putBeDouble(std::uint8_t* out, double value);   // IEEE 754 double

std::uint16_t getBe16(const std::uint8_t* in);
std::uint32_t getBe32(const std::uint8_t* in);
std::uint64_t getBe64(const std::uint8_t* in);
float getBeFloat(const std::uint8_t* in);
double getBeDouble(const std::uint8_t* in);

// One value of a data-type code (CDataType.h) between host order and its
// big-endian bytes, field by field; CDataType_getSize(code) bytes each way
// (12 for a time stamp). 0 done, 1 for a code without a size.
int valueToBigEndian(int code, const void* hostValue, std::uint8_t* out);
int valueFromBigEndian(int code, const std::uint8_t* in, void* hostValue);

// --- writer and reader --------------------------------------------------------

// Appends big-endian fields to a byte vector.
class BeWriter {
public:
    explicit BeWriter(std::vector<std::uint8_t>& out) : out_(out) {}

    void u8(std::uint8_t value) { out_.push_back(value); }
    void u16(std::uint16_t value);
    void u32(std::uint32_t value);
    void u64(std::uint64_t value);
    void i16(std::int16_t value) { u16(static_cast<std::uint16_t>(value)); }
    void i32(std::int32_t value) { u32(static_cast<std::uint32_t>(value)); }
    void i64(std::int64_t value) { u64(static_cast<std::uint64_t>(value)); }
    void f32(float value);
    void f64(double value);
    void bytes(const void* data, std::size_t count);  // copied as they are
    void zeros(std::size_t count);
    // One value of a data-type code, as valueToBigEndian; 1 for a code
    // without a size (nothing appended).
    int value(int code, const void* hostValue);

    std::size_t size() const { return out_.size(); }

private:
    std::vector<std::uint8_t>& out_;
};

// Reads big-endian fields from a byte range. A read past the end fails,
// leaves its target untouched and makes ok() false for good.
class BeReader {
public:
    BeReader(const std::uint8_t* data, std::size_t size) : data_(data), size_(size) {}
    explicit BeReader(const std::vector<std::uint8_t>& data) : data_(data.data()), size_(data.size()) {}

    bool u8(std::uint8_t& value);
    bool u16(std::uint16_t& value);
    bool u32(std::uint32_t& value);
    bool u64(std::uint64_t& value);
    bool i16(std::int16_t& value);
    bool i32(std::int32_t& value);
    bool i64(std::int64_t& value);
    bool f32(float& value);
    bool f64(double& value);
    bool bytes(void* out, std::size_t count);
    bool skip(std::size_t count);
    // One value of a data-type code, as valueFromBigEndian.
    bool value(int code, void* hostValue);

    bool ok() const { return ok_; }
    std::size_t position() const { return position_; }
    std::size_t remaining() const { return size_ - position_; }

private:
    const std::uint8_t* take(std::size_t count);

    const std::uint8_t* data_;
    std::size_t size_;
    std::size_t position_ = 0;
    bool ok_ = true;
};

#endif
