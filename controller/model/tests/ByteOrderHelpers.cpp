// The big-endian helpers that every file writer uses, and the swaps.

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "base/ByteOrder.h"
#include "base/CDataType.h"
#include "TestBytes.h"

namespace {

// Checks the big-endian helpers at three levels: the plain swaps, put and get on a raw buffer, and
// the writer and reader that run over a byte vector. Expected bytes are given as hex text, and
// both sides go through toHex, so a mismatch prints as readable bytes. The stream carries no type
// marks, so what was written by data-type code has to be read back with the same codes in the same
// order.
TEST(ByteOrderSwaps, ReverseTheBytes) {
    EXPECT_EQ(0x3412u, CByteOrder_swap16(0x1234));
    EXPECT_EQ(0x78563412u, CByteOrder_swap32(0x12345678u));
    // The first argument is the upper half: 01234567 89ABCDEF reversed as a whole gives EFCDAB89
    // 67452301, so the halves change places as well.
    EXPECT_EQ(0xEFCDAB8967452301ull, CByteOrder_swap64(0x01234567u, 0x89ABCDEFu));
    EXPECT_EQ(0x0123456789ABCDEFull, CByteOrder_swap64(0xEFCDAB89u, 0x67452301u));
}

TEST(BigEndianFields, PutAndGetEachWidth) {
    std::uint8_t buffer[8];
    putBe16(buffer, 0xC7A5);
    EXPECT_EQ(toHex(hex("C7 A5")), toHex(std::vector<std::uint8_t>(buffer, buffer + 2)));
    EXPECT_EQ(0xC7A5, getBe16(buffer));
    putBe32(buffer, 0x01020304u);
    EXPECT_EQ(toHex(hex("01 02 03 04")), toHex(std::vector<std::uint8_t>(buffer, buffer + 4)));
    EXPECT_EQ(0x01020304u, getBe32(buffer));
    putBe64(buffer, 0x0102030405060708ull);
    EXPECT_EQ(toHex(hex("01 02 03 04 05 06 07 08")), toHex(std::vector<std::uint8_t>(buffer, buffer + 8)));
    EXPECT_EQ(0x0102030405060708ull, getBe64(buffer));
    putBeFloat(buffer, 1.5f);
    EXPECT_EQ(toHex(hex("3F C0 00 00")), toHex(std::vector<std::uint8_t>(buffer, buffer + 4)));
    EXPECT_EQ(1.5f, getBeFloat(buffer));
    putBeDouble(buffer, -2.0);
    EXPECT_EQ(toHex(hex("C0 00 00 00 00 00 00 00")), toHex(std::vector<std::uint8_t>(buffer, buffer + 8)));
    EXPECT_EQ(-2.0, getBeDouble(buffer));
}

TEST(BigEndianWriter, LaysOutARecordAsTheBoardDoes) {
    std::vector<std::uint8_t> out;
    BeWriter writer(out);
    writer.u16(0xC7A5);
    writer.u16(1);
    writer.i64(-1);
    writer.u32(7);
    writer.zeros(2);
    writer.u8(0x42);
    writer.i16(-2);
    writer.i32(-3);
    writer.f32(1.5f);
    writer.bytes("ab", 2);
    // Fields follow each other without padding: the i16 starts right after the single byte 42, and
    // the two zeros before it come only from zeros(2). The sum is 31 bytes.
    EXPECT_EQ(toHex(hex("C7 A5 00 01 FF FF FF FF FF FF FF FF 00 00 00 07 00 00 42 FF FE FF FF FF FD"
                        " 3F C0 00 00 61 62")),
              toHex(out));
    EXPECT_EQ(out.size(), writer.size());
}

TEST(BigEndianWriter, TypedValuesAreSwappedFieldByField) {
    std::vector<std::uint8_t> out;
    BeWriter writer(out);
    std::uint8_t time[kTime96ElementSize] = {};
    ASSERT_EQ(0, CDataType_parseLiteral(TIME96, "3600", time));
    EXPECT_EQ(0, writer.value(TIME96, time));  // 12 bytes, the unused 4 of an element stay behind
    const std::uint16_t word = 0x1234;
    EXPECT_EQ(0, writer.value(UINT16, &word));
    std::uint8_t text[kVectorSize];
    ASSERT_EQ(0, CDataType_parseLiteral(VECTOR, "Hi", text));
    EXPECT_EQ(0, writer.value(VECTOR, text));
    // An unknown code reports 1 and appends nothing; the size check below would show a stray byte.
    EXPECT_EQ(1, writer.value(99, &word));
    ASSERT_EQ(12u + 2u + 248u, out.size());
    // 3600 is 0x0E10 and ends the 8-byte field, four zero bytes complete the 12, then come the
    // word and the letters "Hi".
    EXPECT_EQ(toHex(hex("00 00 00 00 00 00 0E 10 00 00 00 00 12 34 48 69")),
              toHex(std::vector<std::uint8_t>(out.begin(), out.begin() + 16)));
    // The last byte of a VECTOR is its character count, here 2.
    EXPECT_EQ(2, out.back());

    BeReader reader(out);
    std::uint8_t timeBack[kTime96ElementSize] = {};
    std::uint16_t wordBack = 0;
    std::uint8_t textBack[kVectorSize];
    ASSERT_TRUE(reader.value(TIME96, timeBack));
    ASSERT_TRUE(reader.value(UINT16, &wordBack));
    ASSERT_TRUE(reader.value(VECTOR, textBack));
    EXPECT_EQ(0, std::memcmp(time, timeBack, kTime96Size));
    EXPECT_EQ(word, wordBack);
    EXPECT_EQ(0, std::memcmp(text, textBack, kVectorSize));
    EXPECT_EQ(0u, reader.remaining());
}

TEST(BigEndianReader, ReadsFieldsAndStopsAtTheEnd) {
    const std::vector<std::uint8_t> in = hex("C7 A5 00 00 00 07 FF FE 3F C0 00 00 AA");
    BeReader reader(in);
    std::uint16_t magic = 0;
    std::uint32_t count = 0;
    std::int16_t minusTwo = 0;
    float real = 0;
    ASSERT_TRUE(reader.u16(magic));
    ASSERT_TRUE(reader.u32(count));
    ASSERT_TRUE(reader.i16(minusTwo));
    ASSERT_TRUE(reader.f32(real));
    EXPECT_EQ(0xC7A5, magic);
    EXPECT_EQ(7u, count);
    EXPECT_EQ(-2, minusTwo);
    EXPECT_EQ(1.5f, real);
    // 2 + 4 + 2 + 4 bytes are consumed, which leaves the single AA.
    EXPECT_EQ(12u, reader.position());

    std::uint32_t tooWide = 0x11111111u;
    EXPECT_FALSE(reader.u32(tooWide));  // one byte left
    // A refused read leaves the target as it was.
    EXPECT_EQ(0x11111111u, tooWide);
    EXPECT_FALSE(reader.ok());
    std::uint8_t last = 0;
    EXPECT_FALSE(reader.u8(last));  // a failed reader stays failed
}

TEST(BigEndianReader, SkipAndBytesAreBounded) {
    const std::vector<std::uint8_t> in = hex("01 02 03");
    BeReader reader(in.data(), in.size());
    std::uint8_t two[2] = {};
    EXPECT_TRUE(reader.skip(1));
    EXPECT_TRUE(reader.bytes(two, 2));
    EXPECT_EQ(0x02, two[0]);
    EXPECT_EQ(0x03, two[1]);
    // One skipped and two read bytes use up all three, so even one more is refused.
    EXPECT_FALSE(reader.skip(1));
    // A new reader, because the first has failed and would refuse whatever the count.
    BeReader huge(in.data(), in.size());
    EXPECT_FALSE(huge.skip(static_cast<std::size_t>(-1)));  // no wrap-around
}

}  // namespace
