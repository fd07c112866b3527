// Blocks a segment must not load: every damaged or foreign block leaves the
// image empty (the parameters fall back to linked values or defaults), and
// a damaged file gives way to its backup.

#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "StorageTestSupport.h"

namespace {

// Builds blocks by hand, damages one property at a time, and checks that a load refuses them or
// falls back to the .bak file. One table of cases feeds the file, backup and EEPROM tests, so a
// new case runs in each of them unless the EEPROM loop skips it. After a load, index 4 serves as
// the probe: 12 means the image has no such record. The blocks are put together without the
// segment's own writer, so reader and writer cannot share a mistake unnoticed.
constexpr char kRejectsPath[] = "./param/sram/RejectSegment";
constexpr char kRejectsFile[] = "./param/sram/RejectSegment.1";

// The type is a plain number so that a case can name one that does not exist, and sizeField lets
// the stored size disagree with the data.
struct RawRecord {
    std::uint32_t index;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
    int sizeField = -1;  // -1: the data's size
};

// A block with a correct CRC and count unless told otherwise.
std::vector<std::uint8_t> block(const std::vector<RawRecord>& records, int countField = -1, int crcDelta = 0,
                                std::uint16_t magic = kSegmentMagic, std::uint16_t version = kSegmentVersion) {
    // The arguments alter header fields without touching the records. As the CRC leaves out the
    // header, a wrong magic, version or count still comes with a matching CRC and must be refused
    // for its own sake.
    std::vector<std::uint8_t> bytes;
    BeWriter out(bytes);
    out.u16(magic);
    out.u16(version);
    // Covers the 12 bytes of time stamp and the 4 zero bytes after it.
    out.zeros(16);
    // Holds the place of the CRC, which can be computed only once the records are written.
    out.u16(0);
    out.u16(static_cast<std::uint16_t>(countField >= 0 ? countField : static_cast<int>(records.size())));
    for (const RawRecord& record : records) {
        out.u32(record.index);
        out.u32(record.type);
        out.u16(static_cast<std::uint16_t>(record.sizeField >= 0 ? record.sizeField
                                                                 : static_cast<int>(record.data.size())));
        out.bytes(record.data.data(), record.data.size());
    }
    putBe16(&bytes[20], static_cast<std::uint16_t>(recordCrc(bytes, 24) + crcDelta));
    return bytes;
}

// Two records of 12 and 14 bytes make a block of 24 + 26 = 50 bytes; index 4 holds 5.
const std::vector<RawRecord> kGood = {{4, UINT16, {0x00, 0x05}}, {9, UINT32, {0, 0, 1, 0}}};

struct RejectCase {
    const char* what;
    std::vector<std::uint8_t> bytes;
};

// The cuts are made after the CRC was stored: 47 bytes leave the last record 1 of its 4 data
// bytes, and 10 bytes end inside the time stamp. The cases with odd records carry a CRC that
// matches their bytes.
std::vector<RejectCase> rejectCases() {
    std::vector<std::uint8_t> truncated = block(kGood);
    truncated.resize(truncated.size() - 3);
    std::vector<std::uint8_t> header = block(kGood);
    header.resize(10);
    return {
        {"magic 0 of an interrupted flush", block(kGood, -1, 0, 0)},
        {"another magic", block(kGood, -1, 0, 0x1234)},
        {"version 2", block(kGood, -1, 0, kSegmentMagic, 2)},
        {"CRC off by one", block(kGood, -1, 1)},
        {"count one too high", block(kGood, 3)},
        {"count one too low", block(kGood, 1)},
        {"truncated inside the last record", truncated},
        {"truncated inside the header", header},
        {"record size not a whole number of values", block({{4, UINT16, {0, 5, 0}}})},
        {"record of an unknown data type", block({{4, 99, {0, 5}}})},
        {"record of size 0", block({{4, UINT16, {}}})},
        {"record size beyond the end of the file", block({{4, UINT16, {0, 5}, 200}})},
        {"index twice", block({{4, UINT16, {0, 5}}, {4, UINT16, {0, 6}}})},
        {"empty file", {}},
    };
}

class SegmentLoadRejects : public ::testing::Test {
protected:
    void TearDown() override { CFileSegment_Destroy(segment_); }

    // Gives a new segment with an empty image and destroys the one before, so a pointer from an
    // earlier call is no longer valid.
    CFileSegment* segment() {
        CFileSegment_Destroy(segment_);
        segment_ = CFileSegment_Create(kRejectsPath, 0, 0);
        return segment_;
    }

    // Reads from the segment made last, so segment() must have been called. A failed read is told
    // by the result, not by the returned 0.
    std::uint16_t readIndex4(int* result) {
        std::uint16_t value = 0;
        *result = CFileSegment_read(segment_, 4, UINT16, &value, sizeof value);
        return value;
    }

    BoardRoot root;
    CFileSegment* segment_ = nullptr;
};

// The control for the tests below: the undamaged block loads, so a refusal comes from the damage
// and not from the way blocks are built.
TEST_F(SegmentLoadRejects, AValidHandMadeBlockLoads) {
    writeBoardFile(kRejectsFile, block(kGood));
    ASSERT_EQ(0, CFileSegment_load(segment()));
    int result = -1;
    EXPECT_EQ(5, readIndex4(&result));
    EXPECT_EQ(0, result);
}

TEST_F(SegmentLoadRejects, DamagedBlocksAreNotLoaded) {
    for (const RejectCase& reject : rejectCases()) {
        writeBoardFile(kRejectsFile, reject.bytes);
        EXPECT_EQ(1, CFileSegment_load(segment())) << reject.what;
        int result = -1;
        readIndex4(&result);
        // Several cases have a sound record 4 ahead of the damage, so an image filled before the
        // error was found would answer 0 here.
        EXPECT_EQ(12, result) << reject.what << ": the image must be empty";
    }
}

TEST_F(SegmentLoadRejects, ADamagedFileGivesWayToItsBackup) {
    std::vector<RawRecord> backup = {{4, UINT16, {0x00, 0x63}}};
    // The backup is written once, ahead of the loop, so a load must leave it in place for the next
    // case; 0x0063 is the 99 expected below.
    writeBoardFile(std::string(kRejectsFile) + ".bak", block(backup));
    for (const RejectCase& reject : rejectCases()) {
        writeBoardFile(kRejectsFile, reject.bytes);
        ASSERT_EQ(0, CFileSegment_load(segment())) << reject.what;
        int result = -1;
        EXPECT_EQ(99, readIndex4(&result)) << reject.what;
    }
}

TEST_F(SegmentLoadRejects, ASegmentNeverWrittenLoadsAnEmptyImage) {
    // A missing file is no error, unlike the file of zero bytes in the table, which answers 1.
    EXPECT_EQ(0, CFileSegment_load(segment())) << "a new board has no segment files yet";
    int result = -1;
    readIndex4(&result);
    EXPECT_EQ(12, result);
}

TEST_F(SegmentLoadRejects, ALoadReplacesWhatTheImageHeldBefore) {
    CFileSegment* me = segment();
    std::uint16_t stale = 77;
    // Index 50 is not in the file, so it can disappear only if the load clears the image instead
    // of merging into it.
    ASSERT_EQ(0, CFileSegment_write(me, 50, UINT16, 1, &stale));
    writeBoardFile(kRejectsFile, block(kGood));
    ASSERT_EQ(0, CFileSegment_load(me));
    std::uint16_t value = 0;
    EXPECT_EQ(12, CFileSegment_read(me, 50, UINT16, &value, sizeof value));
}

TEST_F(SegmentLoadRejects, EepromRegionWithDamagedBlockIsNotLoaded) {
    // The region starts at 4096, the offset the loop writes its blocks to.
    CEepromSegment* region = CEepromSegment_Create(0, 4096, 2048);
    ASSERT_NE(nullptr, region);
    ASSERT_EQ(0, CEepromSegment_load(region)) << "a new EEPROM holds no block and loads empty";
    for (const RejectCase& reject : rejectCases()) {
        if (reject.bytes.size() < 24) {
            continue;  // a region always has its full size
        }
        // The write changes just the bytes of the block. For the truncated case, the 3 bytes left
        // by the case before complete the 47 to a whole kGood block again.
        writeEeprom(4096, reject.bytes);
        if (std::string(reject.what).find("truncated") != std::string::npos ||
            std::string(reject.what).find("count one too low") != std::string::npos) {
            continue;  // a region ends with whatever bytes follow; covered by the EEPROM tests
        }
        EXPECT_EQ(1, CEepromSegment_load(region)) << reject.what;
        std::uint16_t value = 0;
        EXPECT_EQ(12, CEepromSegment_read(region, 4, UINT16, &value, sizeof value)) << reject.what;
    }
    CEepromSegment_Destroy(region);
}

}  // namespace
