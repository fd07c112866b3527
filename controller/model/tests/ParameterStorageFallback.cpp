// What parameters start from when their segment cannot be used, and many
// writers and savers at once.

#include <atomic>
#include <thread>

#include "StorageTestSupport.h"

namespace {

// Adds no SetUp, so no manager exists when a test starts. Each test calls createManager() itself
// and can put files in place first.
class StorageFallback : public ManagerTest {};

// Saves 222, spoils the file and restarts. The value must go back to its default, with exactly one
// alarm for the segment.
TEST_F(StorageFallback, ADamagedFlashFileIsReportedAndItsParametersStartFromTheirDefaults) {
    createManager();
    ASSERT_EQ(0, set<std::uint16_t>(kTestConfig, 222));
    ASSERT_EQ(0, set<std::uint8_t>(kParamSaveParameters, kSegmentFlash));
    std::vector<std::uint8_t> file = readBoardFile("./param/flash/CFlashSegment.1");
    // The header of a segment file takes 24 bytes, so a longer file ends in record data, and that
    // is what the next line changes.
    ASSERT_GT(file.size(), 24u);
    file.back() ^= 0xFF;  // the CRC no longer matches
    writeBoardFile("./param/flash/CFlashSegment.1", file);
    // Reports made before the restart must not count towards the single one expected from the
    // load.
    clearReports();
    restart();
    EXPECT_EQ(5, get<std::uint16_t>(kTestConfig)) << "the default";
    EXPECT_EQ(5, get<std::uint16_t>(kTestLinked)) << "linked to the default of 500";
    std::vector<FakeErrorReport> reported = reportsOf(kErrorFlashSegment);
    ASSERT_EQ(1u, reported.size());
    EXPECT_EQ(kErrorClassAlarm, reported[0].errorClass);
    EXPECT_EQ(kSegmentErrorSourceLoad, reported[0].source);
}

TEST_F(StorageFallback, StaleFilesOfInterruptedSavesAreRemovedAtStart) {
    createManager();
    ASSERT_EQ(0, set<std::uint16_t>(kTestConfig, 222));
    ASSERT_EQ(0, set<std::uint8_t>(kParamSaveParameters, kSegmentFlash));
    // The files are planted while no manager runs, as they would lie there after a kill.
    destroyManager();
    const std::vector<std::uint8_t> flash = readBoardFile("./param/flash/CFlashSegment.1");
    // Holds magic and version only. It need not be loadable, it just has to come through the
    // clean-up unchanged.
    const std::vector<std::uint8_t> set3 = {0x12, 0x34, 0x00, 0x01};
    writeBoardFile("./param/flash/ParameterSet3.1", set3);
    ASSERT_FALSE(flash.empty());
    // One name for each kind of file a save writes: three segments, sets with a one-digit and a
    // two-digit number, and recipe 0.
    const char* const stale[] = {
        "./param/flash/CFlashSegment.1.tmp", "./param/flash/CPwrFailSegment.1.tmp",
        "./param/sram/CSRAMSegment.1.tmp",   "./param/flash/ParameterSet3.1.tmp",
        "./param/flash/ParameterSet10.1.tmp", "./param/flash/Recipe0.1.tmp",
    };
    for (const char* path : stale) {
        writeBoardFile(path, {0x00, 0x00, 0x01});  // a save cut off before its magic
    }
    // Ends in ".tmp" but belongs to no save. The clean-up has to go by the whole name, not by the
    // ending alone.
    writeBoardFile("./param/flash/Notes.tmp", {0x01});
    createManager();
    for (const char* path : stale) {
        EXPECT_FALSE(boardFileExists(path)) << path;
    }
    EXPECT_TRUE(boardFileExists("./param/flash/Notes.tmp")) << "not a file of a save";
    // The finished files beside the removed ones must be the same byte for byte.
    EXPECT_EQ(flash, readBoardFile("./param/flash/CFlashSegment.1"));
    EXPECT_EQ(set3, readBoardFile("./param/flash/ParameterSet3.1"));
    EXPECT_EQ(222, get<std::uint16_t>(kTestConfig));
}

TEST_F(StorageFallback, ARecordOfAnotherDataTypeIsNotUsedAndRefusesWrites) {
    // A flash file from a dictionary in which 500 was an UINT32.
    std::vector<std::uint8_t> block;
    // A segment file has a 24-byte header: magic, version, 16 zeros, CRC at 20 and record count at
    // 22. Its record is index, type, size and data, without the subindex that a set record has.
    BeWriter out(block);
    out.u16(kSegmentMagic);
    out.u16(kSegmentVersion);
    out.zeros(16);
    out.u16(0);
    out.u16(1);
    out.u32(kTestConfig);
    out.u32(UINT32);
    out.u16(4);
    out.u32(77);
    // Put in last, since it covers the record that starts at offset 24.
    putBe16(&block[20], recordCrc(block, 24));
    writeBoardFile("./param/flash/CFlashSegment.1", block);
    createManager();
    EXPECT_TRUE(reportsOf(kErrorFlashSegment).empty()) << "the block itself is valid";
    EXPECT_EQ(5, get<std::uint16_t>(kTestConfig)) << "the default, not the foreign record";
    // The value is changed first and then fails to be stored, so the write reports 16 although the
    // next read gives 6.
    EXPECT_EQ(16, set<std::uint16_t>(kTestConfig, 6)) << "the segment holds the index with another type";
    EXPECT_EQ(6, get<std::uint16_t>(kTestConfig)) << "the value itself changed";
}

// Three threads write different parameters while a fourth keeps saving. Afterwards the segments
// must load without a report and give back the final values.
TEST_F(StorageFallback, ConcurrentWritersAndSavesLeaveEverySegmentLoadable) {
    createManager();
    // Shared by four threads, hence atomic. It only ever goes from false to true, so one failure
    // is enough to be seen at the end.
    std::atomic<bool> failed {false};
    std::vector<std::thread> writers;
    for (int thread = 0; thread < 4; ++thread) {
        writers.emplace_back([this, thread, &failed] {
            for (std::uint32_t round = 1; round <= 20; ++round) {
                // Tens for the round and units for the thread: round 3 of thread 2 writes 32.
                const std::uint32_t value = round * 10 + static_cast<std::uint32_t>(thread);
                int result = 0;
                switch (thread) {
                case 0:
                    result = set<std::uint32_t>(kTestCounter, value);  // SRAM, written through
                    break;
                case 1:
                    // round % 4 keeps the value between 0 and 3.
                    result = set<std::uint8_t>(kTestIntegrationLevel, static_cast<std::uint8_t>(round % 4));
                    break;
                case 2:
                    // 1 + round % 4 walks through subindexes 1 to 4. Round 20 is the last and
                    // writes 202 to element 1.
                    result = set<std::uint16_t>(kTestArray, static_cast<std::uint16_t>(value),
                                                static_cast<std::uint8_t>(1 + round % 4));
                    break;
                default:
                    result = set<std::uint8_t>(kParamSaveParameters, 0x3F);
                    break;
                }
                if (result != 0) {
                    failed = true;
                }
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    EXPECT_FALSE(failed);
    const std::uint32_t counter = get<std::uint32_t>(kTestCounter);
    const std::uint8_t level = get<std::uint8_t>(kTestIntegrationLevel);
    // The saving thread may have finished before the last writes of the others, so one more save
    // after the join brings the final values into the files.
    ASSERT_EQ(0, set<std::uint8_t>(kParamSaveParameters, 0x3F));
    std::vector<std::uint16_t> array;
    for (std::uint8_t subindex = 1; subindex <= 4; ++subindex) {
        array.push_back(get<std::uint16_t>(kTestArray, subindex));
    }
    clearReports();
    restart();
    EXPECT_TRUE(reportsOf(kErrorFlashSegment).empty());
    EXPECT_TRUE(reportsOf(kErrorSramSegment).empty());
    EXPECT_TRUE(reportsOf(kErrorEepromSegment).empty());
    EXPECT_EQ(counter, get<std::uint32_t>(kTestCounter));
    EXPECT_EQ(level, get<std::uint8_t>(kTestIntegrationLevel));
    for (std::uint8_t subindex = 1; subindex <= 4; ++subindex) {
        EXPECT_EQ(array[subindex - 1], get<std::uint16_t>(kTestArray, subindex));
    }
}

}  // namespace
