// While power is failing, segments defer their flushes and keep the newest
// values in memory; when the condition ends, the deferred flush runs.

#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "StorageTestSupport.h"

namespace {

// Takes segments through the start and end of a power failure and compares the stored bytes
// before, during and after. A flush asked for in between answers 1 and leaves the medium alone,
// while the image goes on taking values. The call that ends the condition performs the owed flush
// before it returns, so the tests read the result straight after it.
constexpr char kPowerFailPath[] = "./param/sram/PowerFailSegment";
constexpr char kPowerFailFile[] = "./param/sram/PowerFailSegment.1";

class SegmentPowerFail : public ::testing::Test {
protected:
    BoardRoot root;
};

TEST_F(SegmentPowerFail, AWriteThroughFileSegmentDefersItsFlushUntilTheConditionEnds) {
    CFileSegment* me = CFileSegment_Create(kPowerFailPath, 1, 0);
    std::uint32_t hours = 10;
    ASSERT_EQ(0, CFileSegment_write(me, 610, UINT32, 1, &hours));
    std::vector<std::uint8_t> before = readBoardFile(kPowerFailFile);

    CFileSegment_signalVuvudFail(me);
    hours = 11;
    // The 1 comes from the flush that write-through asks for; the value itself is taken, as the
    // read below shows.
    EXPECT_EQ(1, CFileSegment_write(me, 610, UINT32, 1, &hours)) << "the flush is deferred";
    EXPECT_EQ(1, CFileSegment_flush(me));
    std::uint32_t back = 0;
    ASSERT_EQ(0, CFileSegment_read(me, 610, UINT32, &back, 4));
    EXPECT_EQ(11u, back) << "the image keeps the newest value";
    EXPECT_EQ(before, readBoardFile(kPowerFailFile));

    CFileSegment_unreportVuvudFail(me);
    std::vector<std::uint8_t> after = readBoardFile(kPowerFailFile);
    ASSERT_EQ(38u, after.size());
    // The value lies after the 24-byte header and 10 bytes of index, type and size: 24 + 10 = 34.
    EXPECT_EQ(11u, getBe32(&after[34]));
    CFileSegment_Destroy(me);
}

TEST_F(SegmentPowerFail, WithoutADeferredFlushTheEndOfTheConditionWritesNothing) {
    CFileSegment* me = CFileSegment_Create(kPowerFailPath, 0, 0);
    CFileSegment_signalVuvudFail(me);
    CFileSegment_unreportVuvudFail(me);
    // No flush was asked for during the failure, so none is owed and no file appears.
    EXPECT_FALSE(boardFileExists(kPowerFailFile));
    CFileSegment_Destroy(me);
}

TEST_F(SegmentPowerFail, AnEepromRegionDefersItsFlushLikeAFile) {
    CEepromSegment* me = CEepromSegment_Create(0, kEepromRegion1Offset, kEepromRegion1Size);
    CEepromSegment_load(me);
    std::vector<std::uint8_t> before = readEeprom(0, 64);
    std::uint32_t type = 18;
    // This write answers 0 and stores nothing yet; the explicit flush below is the one that gets
    // deferred.
    ASSERT_EQ(0, CEepromSegment_write(me, 1, UINT32, 1, &type));
    CEepromSegment_signalVuvudFail(me);
    EXPECT_EQ(1, CEepromSegment_flush(me));
    EXPECT_EQ(before, readEeprom(0, 64));
    CEepromSegment_unreportVuvudFail(me);
    // The magic and version 1 at the start of the region show that the block has now been written.
    EXPECT_EQ(hex("C7 A5 00 01"), readEeprom(0, 4));
    CEepromSegment_Destroy(me);
}

}  // namespace
