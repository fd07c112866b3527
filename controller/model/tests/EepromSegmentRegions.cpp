// EEPROM segments: the block sits at its region's offset, stays inside the
// region, and a block that would not fit is not written at all; each region
// of the manager keeps a second copy of its block, which loads when the
// region does not, and a region never written loads empty.

#include "model/CEepromSegment.h"
#include "StorageTestSupport.h"

namespace {

// Fixture that owns each segment a test makes through region(). A second region() call at the same
// offset gives an independent image filled from the EEPROM alone, which is how the tests play a
// restart: one segment writes, another one reads back.
class EepromSegmentTest : public ::testing::Test {
protected:
    // Runs before the fixture's members are destroyed, so the segments go while root still exists.
    // A test must not destroy a segment from region() itself, or it would be destroyed twice.
    void TearDown() override {
        for (CEepromSegment* segment : segments_) {
            CEepromSegment_Destroy(segment);
        }
    }

    // With writeThrough left at 0, writes change only the image until a flush. The result of the
    // load is dropped on purpose, because some tests open a region holding a damaged block; a test
    // that cares about the result calls load again.
    CEepromSegment* region(std::uint16_t offset, std::uint16_t size, int writeThrough = 0) {
        CEepromSegment* made = CEepromSegment_Create(writeThrough, offset, size);
        EXPECT_NE(nullptr, made);
        segments_.push_back(made);
        CEepromSegment_load(made);  // makes the (erased) EEPROM exist
        return made;
    }

    // Writes an UINT8 array record of `count` elements.
    int writeBytes(CEepromSegment* me, std::uint32_t index, std::uint8_t count, std::uint8_t fill) {
        // One record takes 10 header bytes plus count data bytes, so 250 elements cost 260 bytes
        // of the block.
        std::vector<std::uint8_t> bytes(count, fill);
        return CEepromSegment_write(me, index, UINT8, count, bytes.data());
    }

    BoardRoot root;

private:
    std::vector<CEepromSegment*> segments_;
};

TEST_F(EepromSegmentTest, TheBlockStartsAtTheRegionOffsetAndLeavesTheNeighboursAlone) {
    // Write-through is on, so the single write below must reach the EEPROM without a flush.
    CEepromSegment* me = region(kEepromRegion2Offset, kEepromRegion2Size, 1);
    std::uint8_t level = 2;
    ASSERT_EQ(0, CEepromSegment_write(me, 15, UINT8, 1, &level)) << "written through";
    // Reads one byte before the region, the 24 header bytes, a record of 10 + 1 bytes and one byte
    // behind it: 37 in all. Byte k of the block is therefore bytes[k + 1].
    std::vector<std::uint8_t> bytes = readEeprom(kEepromRegion2Offset - 1, 24 + 11 + 2);
    ASSERT_EQ(37u, bytes.size());
    EXPECT_EQ(0xFF, bytes[0]) << "the byte before the region";
    EXPECT_EQ(hex("C7 A5 00 01"), std::vector<std::uint8_t>(bytes.begin() + 1, bytes.begin() + 5));
    // Block bytes 22 and 23 hold the number of records, high byte first; here it is 1.
    EXPECT_EQ(hex("00 01"), std::vector<std::uint8_t>(bytes.begin() + 23, bytes.begin() + 25));
    // A record is the index in four bytes (0x0F is 15), the type code in four, the data length in
    // two and then the data, each number high byte first.
    EXPECT_EQ(hex("0000000F 00000005 0001 02"), std::vector<std::uint8_t>(bytes.begin() + 25, bytes.begin() + 36));
    EXPECT_EQ(0xFF, bytes[36]) << "the byte after the block";

    // The read goes through a second segment, so the value can only come from the EEPROM and not
    // from the writer's image.
    CEepromSegment* reader = region(kEepromRegion2Offset, kEepromRegion2Size);
    ASSERT_EQ(0, CEepromSegment_load(reader));
    std::uint8_t back = 0;
    ASSERT_EQ(0, CEepromSegment_read(reader, 15, UINT8, &back, 1));
    EXPECT_EQ(2, back);
}

TEST_F(EepromSegmentTest, ABlockMustEndBeforeTheRegionsLastByte) {
    // 24 header + 10 record header + n data bytes in a region of 64 bytes.
    struct Case {
        std::uint8_t elements;
        int result;
    };
    // 28 elements make 62 bytes and 29 make 63, which are accepted. 30 make 64, exactly the region
    // size, and are already refused: a block may use at most size - 1 bytes.
    for (Case c : {Case{28, 0}, Case{29, 0}, Case{30, 1}, Case{31, 1}}) {
        CEepromSegment* me = region(100, 64);
        // The write succeeds even for 31 elements, since it only changes the image; the size is
        // judged at the flush.
        ASSERT_EQ(0, writeBytes(me, 1, c.elements, 0x11));
        EXPECT_EQ(c.result, CEepromSegment_flush(me)) << int(c.elements) << " elements";
    }
}

TEST_F(EepromSegmentTest, ABlockThatDoesNotFitIsNotWrittenAndTheOldBlockStillLoads) {
    CEepromSegment* me = region(kEepromRegion2Offset, kEepromRegion2Size);
    std::uint8_t level = 3;
    ASSERT_EQ(0, CEepromSegment_write(me, 15, UINT8, 1, &level));
    ASSERT_EQ(0, CEepromSegment_flush(me));
    // The snapshot covers the whole EEPROM, so a partial write to the region, its copy or a
    // neighbour would show up.
    std::vector<std::uint8_t> before = readEeprom(0, 65536);
    // With the header and the first record the block would need 24 + 11 + 2340 = 2375 bytes.
    for (std::uint32_t index = 100; index < 109; ++index) {
        ASSERT_EQ(0, writeBytes(me, index, 250, 0x22));  // 9 x 260 bytes: beyond 2048
    }
    // The size has to be checked before the first byte is written. A flush that invalidated the
    // old block first and then gave up would lose the value 3 read back below.
    EXPECT_EQ(1, CEepromSegment_flush(me));
    EXPECT_EQ(before, readEeprom(0, 65536)) << "nothing of the EEPROM changed";
    CEepromSegment* reader = region(kEepromRegion2Offset, kEepromRegion2Size);
    ASSERT_EQ(0, CEepromSegment_load(reader));
    std::uint8_t back = 0;
    ASSERT_EQ(0, CEepromSegment_read(reader, 15, UINT8, &back, 1));
    EXPECT_EQ(3, back);
}

TEST_F(EepromSegmentTest, LoadReadsExactlyTheStoredCountWhateverFollows) {
    CEepromSegment* me = region(6144, 30720);
    std::uint16_t value = 0x0102;
    ASSERT_EQ(0, CEepromSegment_write(me, 800, UINT16, 1, &value));
    ASSERT_EQ(0, CEepromSegment_flush(me));
    // The address is the first byte behind the block: 24 header bytes plus one UINT16 record of 10
    // + 2. The bytes imitate a record with index 5, type code 6 and two data bytes, so a load that
    // scanned on instead of stopping at the count would pick it up.
    writeEeprom(6144 + 24 + 12, hex("00 00 00 05 00 00 00 06 00 02 AA BB"));  // looks like a record
    CEepromSegment* reader = region(6144, 30720);
    ASSERT_EQ(0, CEepromSegment_load(reader));
    std::uint16_t back = 0;
    EXPECT_EQ(0, CEepromSegment_read(reader, 800, UINT16, &back, 2));
    EXPECT_EQ(0x0102, back);
    // 12 is what a read returns for an index the image does not hold.
    EXPECT_EQ(12, CEepromSegment_read(reader, 5, UINT16, &back, 2));
}

TEST_F(EepromSegmentTest, ACountBeyondTheRegionIsRejected) {
    CEepromSegment* me = region(200, 64);
    // The block takes 24 + 10 + 20 = 54 of the 64 bytes.
    ASSERT_EQ(0, writeBytes(me, 1, 20, 0x33));
    ASSERT_EQ(0, CEepromSegment_flush(me));
    // Raises the record count at block offset 22 from 1 to 2. The second record would start at
    // byte 54, where the 10 bytes left hold its header at most and no data.
    writeEeprom(200 + 22, hex("00 02"));  // a second record would run past the region
    CEepromSegment* reader = region(200, 64);
    EXPECT_EQ(1, CEepromSegment_load(reader));
}

TEST_F(EepromSegmentTest, RegionsOfOneEepromKeepTheirOwnBlocks) {
    CEepromSegment* first = region(kEepromRegion1Offset, kEepromRegion1Size);
    CEepromSegment* second = region(kEepromRegion2Offset, kEepromRegion2Size);
    std::uint32_t type = 18;
    std::uint8_t level = 1;
    ASSERT_EQ(0, CEepromSegment_write(first, 1, UINT32, 1, &type));
    ASSERT_EQ(0, CEepromSegment_write(second, 15, UINT8, 1, &level));
    ASSERT_EQ(0, CEepromSegment_flush(first));
    ASSERT_EQ(0, CEepromSegment_flush(second));
    // Both regions are flushed before either is read back, so a flush of the second that spilled
    // into the first would be noticed.
    CEepromSegment* firstBack = region(kEepromRegion1Offset, kEepromRegion1Size);
    CEepromSegment* secondBack = region(kEepromRegion2Offset, kEepromRegion2Size);
    ASSERT_EQ(0, CEepromSegment_load(firstBack));
    ASSERT_EQ(0, CEepromSegment_load(secondBack));
    std::uint32_t typeBack = 0;
    std::uint8_t levelBack = 0;
    EXPECT_EQ(0, CEepromSegment_read(firstBack, 1, UINT32, &typeBack, 4));
    // Index 15 was written to the second region only, so the first must not know it.
    EXPECT_EQ(12, CEepromSegment_read(firstBack, 15, UINT8, &levelBack, 1));
    EXPECT_EQ(0, CEepromSegment_read(secondBack, 15, UINT8, &levelBack, 1));
    EXPECT_EQ(18u, typeBack);
    EXPECT_EQ(1, levelBack);
}

// Where a region and its copy start. There is no size for the copy, since the tests using this
// table touch only the beginning of it.
struct RegionPlace {
    std::uint16_t offset;
    std::uint16_t size;
    std::uint16_t copyOffset;
};
constexpr RegionPlace kRegionPlaces[] = {
    {kEepromRegion1Offset, kEepromRegion1Size, kEepromRegion1CopyOffset},
    {kEepromRegion2Offset, kEepromRegion2Size, kEepromRegion2CopyOffset},
    {kEepromRegion3Offset, kEepromRegion3Size, kEepromRegion3CopyOffset},
};

TEST_F(EepromSegmentTest, AFlushLeavesTheSameBlockInTheRegionAndItsCopy) {
    for (const RegionPlace& place : kRegionPlaces) {
        CEepromSegment* me = region(place.offset, place.size);
        ASSERT_EQ(0, writeBytes(me, 7, 5, 0x5A));
        ASSERT_EQ(0, CEepromSegment_flush(me));
        const std::size_t length = 24 + 10 + 5;
        std::vector<std::uint8_t> primary = readEeprom(place.offset, length);
        // Without this check two blank stretches would compare equal and the test would pass with
        // nothing written.
        EXPECT_EQ(0xC7, primary[0]);
        // The comparison includes the header, so the block must not contain anything that depends
        // on where it is stored.
        EXPECT_EQ(primary, readEeprom(place.copyOffset, length)) << "region at " << place.offset;
    }
}

// What a start finds in a region and its copy after the last flush wrote
// 0x42: a flush cut off leaves the magic 0, a new chip 0xFF, an erased one 0.
TEST_F(EepromSegmentTest, TheCopyStandsInForARegionThatDoesNotLoad) {
    enum Place { kRegion, kCopy };
    // One row: the bytes laid over the region or the copy after a good flush, then the load result
    // and the value expected at index 9.
    struct Damage {
        const char* what;
        std::vector<std::pair<Place, std::vector<std::uint8_t>>> writes;  // header bytes over the place
        int load;
        int value;  // -1: the image is empty
    };
    // Overwrites the two magic bytes only; the rest of the flushed block stays in place.
    const std::vector<std::uint8_t> cutMagic = hex("00 00");
    const std::vector<std::uint8_t> blank(24, 0xFF);
    const std::vector<std::uint8_t> erased(24, 0x00);
    // Covers the first 22 of the 24 header bytes, so the record count behind them stays as
    // flushed. The wrong CRC is the last pair, at offsets 20 and 21.
    const std::vector<std::uint8_t> badCrc = hex("00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 00 12 34");
    std::vector<std::uint8_t> badCrcWithMagic = badCrc;
    // Restores the C7 A5 00 01 that a flushed block starts with, so that the place looks written
    // and is turned down for its CRC and not for its magic.
    badCrcWithMagic[0] = 0xC7;
    badCrcWithMagic[1] = 0xA5;
    badCrcWithMagic[3] = 0x01;
    // Load gives 0 if either place holds a good block or if both are blank, and 1 if neither loads
    // and at least one shows traces of a block. A cut-off block and an erased one both have magic
    // 0 but expect different results, so the magic alone cannot tell them apart.
    const Damage cases[] = {
        {"both complete", {}, 0, 0x42},
        {"region cut off", {{kRegion, cutMagic}}, 0, 0x42},
        {"region never written", {{kRegion, blank}}, 0, 0x42},
        {"region with a wrong CRC", {{kRegion, badCrcWithMagic}}, 0, 0x42},
        {"copy cut off", {{kCopy, cutMagic}}, 0, 0x42},
        {"both cut off", {{kRegion, cutMagic}, {kCopy, cutMagic}}, 1, -1},
        {"region with a wrong CRC, copy never written", {{kRegion, badCrcWithMagic}, {kCopy, blank}}, 1, -1},
        {"region never written, copy cut off", {{kRegion, blank}, {kCopy, cutMagic}}, 1, -1},
        {"both never written", {{kRegion, blank}, {kCopy, blank}}, 0, -1},
        {"both erased", {{kRegion, erased}, {kCopy, erased}}, 0, -1},
    };
    for (const RegionPlace& place : kRegionPlaces) {
        for (const Damage& damage : cases) {
            CEepromSegment* me = region(place.offset, place.size);
            // Two flushes with different values: if the copy were left one flush behind, the rows
            // that damage the region would read 0x41. They also replace the damage left by the
            // previous round in both places.
            ASSERT_EQ(0, writeBytes(me, 9, 1, 0x41));
            ASSERT_EQ(0, CEepromSegment_flush(me));
            ASSERT_EQ(0, writeBytes(me, 9, 1, 0x42));
            ASSERT_EQ(0, CEepromSegment_flush(me));
            for (const auto& write : damage.writes) {
                writeEeprom(write.first == kRegion ? place.offset : place.copyOffset, write.second);
            }
            // Created after the damage, so that its image comes only from what the two places now
            // hold.
            CEepromSegment* reader = region(place.offset, place.size);
            EXPECT_EQ(damage.load, CEepromSegment_load(reader)) << damage.what << ", region at " << place.offset;
            std::uint8_t back = 0;
            const int read = CEepromSegment_read(reader, 9, UINT8, &back, 1);
            if (damage.value < 0) {
                // A failed load must not leave a half-read image behind, so index 9 has to be
                // missing even where load returned 1.
                EXPECT_EQ(12, read) << damage.what << ": the image must be empty";
            } else {
                EXPECT_EQ(0, read) << damage.what;
                EXPECT_EQ(damage.value, back) << damage.what << ", region at " << place.offset;
            }
        }
    }
}

TEST_F(EepromSegmentTest, ABlockLargerThanRegionThreesCopyIsNotWritten) {
    CEepromSegment* me = region(kEepromRegion3Offset, kEepromRegion3Size);
    // Flushing first puts a valid block in place, so the snapshot also shows that the refused
    // flush leaves an existing block alone.
    ASSERT_EQ(0, CEepromSegment_flush(me));
    std::vector<std::uint8_t> before = readEeprom(0, 65536);
    for (std::uint32_t index = 1; index <= 90; ++index) {
        ASSERT_EQ(0, writeBytes(me, index, 250, 0x22));  // 90 x 260 bytes: fits the region, not its copy
    }
    // The block would need 24 + 23400 = 23424 bytes. Both places must be measured before either is
    // written: a flush that filled the region and only then found the copy too small would differ
    // from the snapshot.
    EXPECT_EQ(1, CEepromSegment_flush(me));
    EXPECT_EQ(before, readEeprom(0, 65536)) << "nothing of the EEPROM changed";
}

}  // namespace
