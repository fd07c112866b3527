// The byte reader: whole files, reads at and past the end, header and entry
// fields converted from file byte order, fields cut short by the end.

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>

#include "GPF/readBuffer.h"
#include "TempFolder.h"

using namespace GPF;

namespace {

// The bytes are CR, LF, 0x1A and zero, which a text-mode read may translate or stop at, so an
// exact match shows a binary read. The length 4 is given because the string would otherwise end
// before its zero byte.
TEST(ByteReader, LoadsEveryByteAndForgetsOnAMissingFile) {
    TempFolder folder;
    const std::string path = folder.write("four.bin", std::string("\x0D\x0A\x1A\x00", 4));
    readBuffer buffer;
    buffer.loadFile(path.c_str());
    EXPECT_EQ(std::string("\x0D\x0A\x1A\x00", 4), buffer.m_bytes);
    // The position is moved off 0 by hand, so that the check after the failed load shows a reset
    // and not a value that was 0 all along.
    buffer.m_position = 2;
    buffer.loadFile(folder.path("missing.bin").c_str());
    EXPECT_TRUE(buffer.m_bytes.empty());
    EXPECT_EQ(0u, buffer.m_position);
    buffer.loadFile(nullptr);
    EXPECT_TRUE(buffer.m_bytes.empty());
}

TEST(ByteReader, FilesAboveTheCapAreNotLoaded) {
    TempFolder folder;
    // The cap is inclusive: a file of exactly GPF_MAX_FILE_SIZE bytes loads in full, one byte more
    // loads nothing.
    const std::string atCap = folder.write("cap.bin", std::string(GPF_MAX_FILE_SIZE, 'a'));
    const std::string above = folder.write("above.bin", std::string(GPF_MAX_FILE_SIZE + 1, 'a'));
    readBuffer buffer;
    buffer.loadFile(atCap.c_str());
    EXPECT_EQ(GPF_MAX_FILE_SIZE, buffer.m_bytes.size());
    // The buffer still holds the file loaded before, so finding it empty shows that a refused file
    // also drops the old bytes.
    buffer.loadFile(above.c_str());
    EXPECT_TRUE(buffer.m_bytes.empty());
}

TEST(ByteReader, ReadsAtAndPastTheEnd) {
    readBuffer buffer;
    buffer.assign("abcdef");
    std::string out;
    // A null target is refused without moving the position: the next reads still begin at "a".
    EXPECT_FALSE(buffer.read(1, nullptr));
    ASSERT_TRUE(buffer.read(0, &out));
    EXPECT_EQ("", out);
    ASSERT_TRUE(buffer.read(4, &out));
    EXPECT_EQ("abcd", out);
    // Four bytes are asked for and two are left. The read succeeds with the two, and the position
    // stops at 6, not 8.
    ASSERT_TRUE(buffer.read(4, &out));
    EXPECT_EQ("ef", out);
    EXPECT_EQ(6u, buffer.m_position);
    EXPECT_FALSE(buffer.read(1, &out));
    // At the end even a read of 0 bytes fails, although the same read succeeded at position 0.
    EXPECT_FALSE(buffer.read(0, &out));
    EXPECT_EQ(6u, buffer.m_position);
}

TEST(ByteReader, HeaderFieldsInFileOrder) {
    readBuffer buffer;
    // Big-endian fields, one literal each: 2 bytes of magic number, 4 of device type, 8 of seconds
    // and 4 of microseconds, 18 in all. The last four, 0x0001E870, are 125040.
    buffer.assign(std::string("\x12\x34" "\x00\x00\x01\x02" "\x00\x00\x00\x00\x4F\xA2\x9C\xDF" "\x00\x01\xE8\x70", 18));
    paramFile header;
    ASSERT_TRUE(buffer.readHeaderField(header, GPF_FIELD_MAGIC_NUMBER));
    EXPECT_EQ(0x1234, header.m_magicNumber);
    ASSERT_TRUE(buffer.readHeaderField(header, GPF_FIELD_DEVICE_TYPE));
    EXPECT_EQ(0x0102u, header.m_deviceType);
    ASSERT_TRUE(buffer.readHeaderField(header, GPF_FIELD_TIME));
    EXPECT_EQ(0x4FA29CDF, header.m_time.seconds);
    EXPECT_EQ(125040u, header.m_time.microseconds);
    // The three fields before have used all 18 bytes, so nothing is left for another one.
    EXPECT_FALSE(buffer.readHeaderField(header, GPF_FIELD_CHECKSUM));
    EXPECT_FALSE(buffer.readHeaderField(header, GPF_FIELD_SERIAL_NUMBER));
}

TEST(ByteReader, EntryFieldsAndTheValueByItsType) {
    readBuffer buffer;
    // 13 bytes: index 4, subindex 1, data type 4, length 2 and value 2.
    buffer.assign(std::string("\x00\x00\x00\x05\x01\x00\x00\x00\x06\x00\x02\x12\x34", 13));
    paramFileData entry;
    // The order matters: the value comes last because its width and conversion depend on the type
    // and length read before it.
    for (std::uint32_t id : {1u, 2u, 3u, 4u, 5u}) {
        ASSERT_TRUE(buffer.readEntryField(entry, id)) << id;
    }
    EXPECT_EQ(5, entry.m_index);
    EXPECT_EQ(1, entry.m_subIndex);
    EXPECT_EQ(6, entry.m_dataType);
    EXPECT_EQ(2, entry.m_length);
    EXPECT_EQ(0x1234u, entry.getValueAsUInt());
    EXPECT_EQ(buffer.size(), buffer.m_position);

    paramFileData empty;
    buffer.assign("abc");
    // The type is known but the length is still 0, so the value is refused. Unlike a field cut
    // short by the end, a refusal of this kind leaves the position where it was.
    empty.m_dataType = 6;
    EXPECT_FALSE(buffer.readEntryField(empty, GPF_FIELD_VALUE)) << "Length 0";
    EXPECT_FALSE(buffer.readEntryField(empty, GPF_FIELD_DESCRIPTION)) << "no binary width";
    EXPECT_EQ(0u, buffer.m_position);
}

// One field read that must fail. The flag header picks the header or the entry reader; type and
// length matter to the value rows, which need them before the read.
struct ShortRow {
    const char* what;
    std::string bytes;
    bool header;
    std::uint32_t id;
    std::int32_t type;
    std::uint16_t length;
};

TEST(ByteReader, AFieldWithFewerBytesLeftThanItsWidthFails) {
    const ShortRow rows[] = {
        {"magic of 1 byte", "\x12", true, GPF_FIELD_MAGIC_NUMBER, 0, 0},
        {"device type of 3 bytes", "\x01\x02\x03", true, GPF_FIELD_DEVICE_TYPE, 0, 0},
        {"time of 11 bytes", std::string(11, '\x01'), true, GPF_FIELD_TIME, 0, 0},
        {"index of 3 bytes", "\x01\x02\x03", false, GPF_FIELD_INDEX, 0, 0},
        {"length of 1 byte", "\x01", false, GPF_FIELD_LENGTH, 0, 0},
        {"UINT32 value of 2 bytes", "\x01\x02", false, GPF_FIELD_VALUE, 7, 4},
        {"VECTOR value past the end", "abc", false, GPF_FIELD_VALUE, 95, 248},
        {"TIME96 value of 8 bytes", std::string(8, '\x01'), false, GPF_FIELD_VALUE, 65, 12},
    };
    for (const ShortRow& row : rows) {
        readBuffer buffer;
        buffer.assign(row.bytes);
        paramFile header;
        paramFileData entry;
        entry.m_dataType = row.type;
        entry.m_length = row.length;
        const bool ok = row.header ? buffer.readHeaderField(header, row.id) : buffer.readEntryField(entry, row.id);
        EXPECT_FALSE(ok) << row.what;
        // A short field uses up what is left, so a caller cannot retry it as a narrower field from
        // the same position.
        EXPECT_EQ(buffer.size(), buffer.m_position) << row.what << ": the rest is consumed";
        EXPECT_EQ(0, header.m_magicNumber + header.m_deviceType + header.m_time.seconds) << row.what;
        // The loop preset m_length to row.length, so it is subtracted again; what remains is 0 if
        // the failed read changed neither field.
        EXPECT_EQ(0, entry.m_index + entry.m_length - row.length) << row.what;
        EXPECT_EQ(0u, entry.m_valueSize) << row.what;
    }
}

}  // namespace
