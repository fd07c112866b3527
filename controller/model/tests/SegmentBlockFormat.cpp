// The block a file segment writes: layout, byte order, record order, CRC,
// and what the segment's read and write answer.

#include <cstring>
#include <filesystem>

#include "base/CCrc16.h"
#include "model/CFileSegment.h"
#include "StorageTestSupport.h"

namespace {

// Drives a file segment through its C interface and compares the bytes it leaves on a temporary
// board root with blocks spelled out by hand. Values go into the segment's memory image by write,
// reach the file by flush, and come back by load into a second segment on the same path. Segments
// share nothing but that file, so a value read from a fresh segment proves what was stored. A
// block is a 24-byte header followed by records of index, type, size and data.
constexpr char kPath[] = "./param/flash/TestSegment";
constexpr char kFile[] = "./param/flash/TestSegment.1";

// In memory a TIME96 element takes 8 + 4 + 4 = 16 bytes, but a record stores 12 of them per
// element, without the padding.
struct Time96Element {
    std::int64_t seconds;
    std::uint32_t microseconds;
    std::uint32_t padding;  // the 4 bytes a parameter element holds beyond the value
};
static_assert(sizeof(Time96Element) == kTime96ElementSize, "a TIME96 element is 16 bytes");

class FileSegmentTest : public ::testing::Test {
protected:
    // The vector holds raw pointers, so the segments are destroyed here, also after a failed
    // ASSERT, and while the board root still exists.
    void TearDown() override {
        for (CFileSegment* segment : segments_) {
            CFileSegment_Destroy(segment);
        }
    }

    // Each call makes a further segment with its own image on the same path; the fixture keeps
    // ownership, so tests must not destroy the result.
    CFileSegment* segment(int writeThrough = 0, int backup = 0) {
        CFileSegment* made = CFileSegment_Create(kPath, writeThrough, backup);
        EXPECT_NE(nullptr, made);
        segments_.push_back(made);
        return made;
    }

    // An array binds by reference, so &value is the address of its first element; count must then
    // be passed, as the default stores a single element.
    template <typename T>
    int write(CFileSegment* me, std::uint32_t index, int type, const T& value, std::uint8_t count = 1) {
        return CFileSegment_write(me, index, type, count, &value);
    }

    BoardRoot root;

private:
    std::vector<CFileSegment*> segments_;
};

TEST_F(FileSegmentTest, EmptyImageFlushesA24ByteBlockWithTheCrcOfNoData) {
    ASSERT_EQ(0, CFileSegment_flush(segment()));
    std::vector<std::uint8_t> block = readBoardFile(kFile);
    ASSERT_EQ(24u, block.size());
    EXPECT_EQ(kSegmentMagic, getBe16(&block[0]));
    EXPECT_EQ(1, getBe16(&block[2]));
    // The CRC covers the bytes after the header; with no records it is the finalized start value,
    // not 0.
    EXPECT_EQ(CCrc16_finalize(CCrc16_init()), getBe16(&block[20]));
    EXPECT_EQ(0, getBe16(&block[22]));
}

TEST_F(FileSegmentTest, FlushStampsTheBlockWithTheBoardClockBigEndian) {
    // The clock keeps running after it is set, so the seconds are checked against a window of two
    // and the microseconds just for being below one million.
    const timeval board {1700000000, 250000};
    ASSERT_EQ(0, simClockSet(&board));
    ASSERT_EQ(0, CFileSegment_flush(segment()));
    simClockReset();
    std::vector<std::uint8_t> block = readBoardFile(kFile);
    ASSERT_EQ(24u, block.size());
    const auto seconds = static_cast<std::int64_t>(getBe64(&block[4]));
    EXPECT_GE(seconds, 1700000000);
    EXPECT_LE(seconds, 1700000002);
    EXPECT_LT(getBe32(&block[12]), 1000000u);
    // Bytes 16 to 19 lie between the time stamp and the CRC and are written as zero.
    EXPECT_EQ(hex("00 00 00 00"), std::vector<std::uint8_t>(block.begin() + 16, block.begin() + 20));
}

TEST_F(FileSegmentTest, RecordsAreWrittenBigEndianInAscendingIndexOrder) {
    CFileSegment* me = segment();
    std::uint32_t word = 0x01020304;
    std::int16_t negative = -2;
    float one = 1.0f;
    // The padding is set to EE bytes so that it would show up if the record copied the element
    // whole; the expected size is 000C, 12 bytes.
    Time96Element stamp {0x0102030405060708LL, 0x0A0B0C0D, 0xEEEEEEEE};
    std::uint16_t array[20];
    for (int i = 0; i < 20; ++i) {
        // The elements run from 0x0100 to 0x0113, so a swap of bytes or of elements changes the
        // expected data.
        array[i] = static_cast<std::uint16_t>(0x0100 + i);
    }
    std::uint8_t text[kVectorSize] = {};
    ASSERT_EQ(0, CDataType_parseLiteral(VECTOR, "ab", text));
    // The indexes are written as 7, 3, 9, 5, 6, 4 on purpose; the block must hold them as 3, 4, 5,
    // 6, 7, 9.
    ASSERT_EQ(0, write(me, 7, UINT32, word));
    ASSERT_EQ(0, write(me, 3, SINT16, negative));
    ASSERT_EQ(0, write(me, 9, TIME96, stamp));
    ASSERT_EQ(0, write(me, 5, FLOAT32, one));
    ASSERT_EQ(0, write(me, 6, UINT16, array, 20));
    ASSERT_EQ(0, CFileSegment_write(me, 4, VECTOR, 1, text));
    ASSERT_EQ(0, CFileSegment_flush(me));

    // Each record starts with a 4-byte index, a 4-byte type and a 2-byte data size; here index 3,
    // type 3, size 2 and FFFE, which is -2.
    std::vector<std::uint8_t> expected = hex(
        "00000003 00000003 0002 FFFE"
        "00000004 0000005F 00F8");
    std::vector<std::uint8_t> vector(text, text + kVectorSize);
    expected.insert(expected.end(), vector.begin(), vector.end());
    for (const char* part : {"00000005 00000008 0004 3F800000", "00000006 00000006 0028"}) {
        std::vector<std::uint8_t> bytes = hex(part);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    for (int i = 0; i < 20; ++i) {
        expected.push_back(0x01);
        expected.push_back(static_cast<std::uint8_t>(i));
    }
    for (const char* part : {"00000007 00000007 0004 01020304", "00000009 00000041 000C 0102030405060708 0A0B0C0D"}) {
        std::vector<std::uint8_t> bytes = hex(part);
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }

    std::vector<std::uint8_t> block = readBoardFile(kFile);
    ASSERT_EQ(24 + expected.size(), block.size());
    EXPECT_EQ(toHex(expected), toHex(std::vector<std::uint8_t>(block.begin() + 24, block.end())));
    EXPECT_EQ(recordCrc(block, 24), getBe16(&block[20]));
    // The count is of records, not of values: the array of 20 elements counts once.
    EXPECT_EQ(6, getBe16(&block[22]));
}

TEST_F(FileSegmentTest, LoadGivesBackEveryValueAlsoOfTimeStampArrays) {
    CFileSegment* writer = segment();
    // A negative second count checks the sign across all 8 bytes, and the nonzero padding must not
    // come back: the reader sees 0 there.
    Time96Element stamps[2] = {{-5, 999999, 0xAAAAAAAA}, {1700000000, 7, 0x55555555}};
    double real = -1.25;
    ASSERT_EQ(0, CFileSegment_write(writer, 338, TIME96, 2, stamps));
    ASSERT_EQ(0, write(writer, 17, FLOAT64, real));
    ASSERT_EQ(0, CFileSegment_flush(writer));

    CFileSegment* reader = segment();
    ASSERT_EQ(0, CFileSegment_load(reader));
    Time96Element back[2] {};
    ASSERT_EQ(0, CFileSegment_read(reader, 338, TIME96, back, sizeof back));
    for (int i = 0; i < 2; ++i) {
        EXPECT_EQ(stamps[i].seconds, back[i].seconds);
        EXPECT_EQ(stamps[i].microseconds, back[i].microseconds);
        EXPECT_EQ(0u, back[i].padding);
    }
    double realBack = 0;
    ASSERT_EQ(0, CFileSegment_read(reader, 17, FLOAT64, &realBack, sizeof realBack));
    // -1.25 has an exact binary form, so comparing with == is sound.
    EXPECT_EQ(real, realBack);
}

TEST_F(FileSegmentTest, ReadAndWriteAnswerAsTheInterfaceSays) {
    CFileSegment* me = segment();
    std::uint16_t value = 0x1234;
    ASSERT_EQ(0, write(me, 5, UINT16, value));
    std::uint32_t wide = 0;
    std::uint16_t back = 0;
    struct Case {
        const char* what;
        int result;
    };
    // The braces evaluate the reads from left to right on one image that holds a 2-byte record at
    // index 5. The last read offers 4 bytes, so its answer comes from the type and not from a
    // short buffer.
    const Case reads[] = {
        {"index 0", CFileSegment_read(me, 0, UINT16, &back, 2)},
        {"null destination", CFileSegment_read(me, 5, UINT16, nullptr, 2)},
        {"record larger than the capacity", CFileSegment_read(me, 5, UINT16, &back, 1)},
        {"no record", CFileSegment_read(me, 6, UINT16, &back, 2)},
        {"another data type", CFileSegment_read(me, 5, UINT32, &wide, 4)},
    };
    // 1 stands for a bad argument or too small a buffer, 12 for no record at the index, 16 for a
    // record of another type.
    const int expected[] = {1, 1, 1, 12, 16};
    for (std::size_t i = 0; i < std::size(reads); ++i) {
        EXPECT_EQ(expected[i], reads[i].result) << reads[i].what;
    }
    EXPECT_EQ(1, write(me, 0, UINT16, value));
    EXPECT_EQ(1, CFileSegment_write(me, 8, UINT16, 1, nullptr));
}

TEST_F(FileSegmentTest, AWriteWithAnotherDataTypeReturns16AndKeepsTheOldBytes) {
    CFileSegment* me = segment();
    std::uint16_t value = 0x0A0B;
    std::uint32_t other = 0x01020304;
    ASSERT_EQ(0, write(me, 5, UINT16, value));
    EXPECT_EQ(16, write(me, 5, UINT32, other));
    std::uint16_t back = 0;
    // A capacity of 2 is enough only if the record kept its old size as well as its type.
    ASSERT_EQ(0, CFileSegment_read(me, 5, UINT16, &back, 2));
    EXPECT_EQ(0x0A0B, back);
}

TEST_F(FileSegmentTest, OnlyAWriteThroughSegmentFlushesOnWrite) {
    std::uint32_t value = 42;
    // Both segments use one path, so the plain one has to be checked first; after the second write
    // the file exists.
    CFileSegment* plain = segment(0);
    ASSERT_EQ(0, write(plain, 1, UINT32, value));
    EXPECT_FALSE(boardFileExists(kFile));
    CFileSegment* through = segment(1);
    ASSERT_EQ(0, write(through, 1, UINT32, value));
    std::vector<std::uint8_t> block = readBoardFile(kFile);
    // One UINT32 record takes 4 + 4 + 2 + 4 = 14 bytes after the header.
    ASSERT_EQ(24u + 14u, block.size());
    EXPECT_EQ(hex("00000001 00000007 0004 0000002A"), std::vector<std::uint8_t>(block.begin() + 24, block.end()));
}

TEST_F(FileSegmentTest, ABackupSegmentKeepsThePreviousBlockAsBak) {
    CFileSegment* me = segment(0, 1);
    std::uint16_t value = 1;
    ASSERT_EQ(0, write(me, 1, UINT16, value));
    // A flush that cannot make its backup answers 1; the second flush finds the first file and
    // answers 0.
    EXPECT_EQ(1, CFileSegment_flush(me)) << "no previous file to copy";
    std::vector<std::uint8_t> first = readBoardFile(kFile);
    value = 2;
    ASSERT_EQ(0, write(me, 1, UINT16, value));
    ASSERT_EQ(0, CFileSegment_flush(me));
    EXPECT_EQ(first, readBoardFile(std::string(kFile) + ".bak"));
    EXPECT_NE(first, readBoardFile(kFile));
}

TEST_F(FileSegmentTest, AFailedFlushKeepsThePreviousFileLoadable) {
    CFileSegment* me = segment();
    std::uint32_t value = 7;
    ASSERT_EQ(0, write(me, 1, UINT32, value));
    ASSERT_EQ(0, CFileSegment_flush(me));
    std::vector<std::uint8_t> before = readBoardFile(kFile);
    std::uint8_t text[kVectorSize] = {};
    // A VECTOR is stored at its full size of 248 bytes however short the text, so this record adds
    // 258 bytes to the block.
    ASSERT_EQ(0, CDataType_parseLiteral(VECTOR, "a longer record", text));
    ASSERT_EQ(0, CFileSegment_write(me, 2, VECTOR, 1, text));
    value = 8;
    ASSERT_EQ(0, write(me, 1, UINT32, value));
    {
        // The first block of 38 bytes fits under 100, the new one of 296 does not. The limit holds
        // for the whole process, so the inner scope ends it before the checks.
        FileSizeLimit limit(100);
        EXPECT_EQ(1, CFileSegment_flush(me));
    }
    EXPECT_EQ(before, readBoardFile(kFile));
    EXPECT_FALSE(boardFileExists(std::string(kFile) + ".tmp"));
    // The old segment's image already holds 8; a fresh one has to be loaded to show that the file
    // still gives 7.
    CFileSegment* reader = segment();
    ASSERT_EQ(0, CFileSegment_load(reader));
    std::uint32_t back = 0;
    ASSERT_EQ(0, CFileSegment_read(reader, 1, UINT32, &back, 4));
    EXPECT_EQ(7u, back);
}

}  // namespace
