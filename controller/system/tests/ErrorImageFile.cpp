// The error image "./log/Error.image" with the switch on: its format and CRC,
// adding, re-reporting, withdrawing and removing records with the slot
// renumbering, the replay into the active list, the power-failure queue, and
// files with a wrong check word, version or capacity recreated empty.
#include <fstream>
#include <iterator>

#include "ErrorHandlerTestSupport.h"
#include "sim/SimBoard.h"

namespace {

// Changes the image through the handler's own functions, then reads the raw file and decodes it
// with separate big-endian and CRC code. The file holds a 12-byte header of check word, version
// and capacity, then n table words listing slot numbers newest first, with a zero ending the used
// part, then 28-byte records of seven words, found by slot number. The check word covers
// everything behind its own four bytes, so an edit needs a new one unless the mismatch is the
// point. ImageRemove and BadImage build on the ErrorImage fixture's helpers.
constexpr std::uint32_t kImageFlagged = 60610;
constexpr std::uint32_t n = kErrorImageCapacity;
// Header and table without any record: with n = 40 this is 12 + 160.
constexpr std::size_t kEmptySize = 12 + 4 * n;          // 172
// Each slot costs 4 table bytes and 28 record bytes, so 40 slots give 12 + 1280.
constexpr std::size_t kFullSize = 12 + 32 * n;          // 1292

// Does not check bounds; the caller must make sure that four bytes exist from this offset.
std::uint32_t imageBe32(const std::vector<std::uint8_t>& b, std::size_t at) {
    return (std::uint32_t(b[at]) << 24) | (std::uint32_t(b[at + 1]) << 16) | (std::uint32_t(b[at + 2]) << 8) |
           std::uint32_t(b[at + 3]);
}

// Overwrites four existing bytes and never grows the vector, so the offset must lie inside it.
void putBe(std::vector<std::uint8_t>& b, std::size_t at, std::uint32_t v) {
    b[at] = std::uint8_t(v >> 24);
    b[at + 1] = std::uint8_t(v >> 16);
    b[at + 2] = std::uint8_t(v >> 8);
    b[at + 3] = std::uint8_t(v);
}

// CRC-16/CCITT-FALSE, bit by bit, independent of the firmware's routine.
std::uint16_t crc16(const std::uint8_t* data, std::size_t count) {
    std::uint16_t crc = 0xFFFF;
    for (std::size_t i = 0; i < count; ++i) {
        // The byte enters at the top and is shifted out high bit first. With a first byte of 0xFF,
        // 0xFFFF becomes 0x00FF; its top bit stays clear for all eight shifts, which leaves
        // 0xFF00.
        crc ^= std::uint16_t(data[i] << 8);
        for (int bit = 0; bit < 8; ++bit) {
            crc = (crc & 0x8000) ? std::uint16_t((crc << 1) ^ 0x1021) : std::uint16_t(crc << 1);
        }
    }
    return crc;
}

// The members stand in file order, one 32-bit word each, at offsets 0 to 24 of the record.
struct Record {
    std::uint32_t state, seconds, microseconds, errorClass, number, value, source;
};

class ErrorImage : public ErrorHandlerTest {
protected:
    void SetUp() override {
        ErrorHandlerTest::SetUp();
        CErrorHandler_setImageSwitch(handler, 1);
        // The path can be resolved only after the base SetUp has set the board root.
        path = simBoardPath(kErrorImagePath);
    }

    // A missing file gives an empty vector, so callers check the size before they decode.
    std::vector<std::uint8_t> bytes() {
        std::ifstream in(path, std::ios::binary);
        return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), {});
    }

    // With fixCrc the check word matches the altered content, so a later check such as version or
    // capacity has to catch the change; without it the CRC check itself is tested. Fixing needs at
    // least four bytes, since the length is computed by subtraction.
    void store(const std::vector<std::uint8_t>& b, bool fixCrc) {
        std::vector<std::uint8_t> copy = b;
        if (fixCrc) {
            putBe(copy, 0, crc16(copy.data() + 4, copy.size() - 4));
        }
        std::ofstream out(path, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(copy.data()), static_cast<std::streamsize>(copy.size()));
    }

    bool exists() { return std::ifstream(path).good(); }

    std::vector<std::uint32_t> table() {
        auto b = bytes();
        std::vector<std::uint32_t> t;
        // The size condition ends the loop at the end of a short file, so the result can hold
        // fewer than n words.
        for (std::uint32_t i = 0; i < n && 12 + 4 * i + 4 <= b.size(); ++i) {
            t.push_back(imageBe32(b, 12 + 4 * i));
        }
        return t;
    }

    // The used part of the table.
    std::vector<std::uint32_t> used() {
        std::vector<std::uint32_t> t = table();
        std::vector<std::uint32_t> u;
        for (std::uint32_t slot : t) {
            // Slots are numbered from 1, so zero cannot be a slot and marks the end.
            if (slot == 0) {
                break;
            }
            u.push_back(slot);
        }
        return u;
    }

    Record record(std::uint32_t slot) {
        auto b = bytes();
        // Slot 1 starts at 172 and slot 3 at 228. Slot 0 is not allowed, because the subtraction
        // would wrap around.
        std::size_t at = 12 + 4 * n + 28 * (slot - 1);
        // The expectation reports a record that is cut off; the check after it keeps the decoder
        // from reading past the end.
        EXPECT_LE(at + 28, b.size());
        if (at + 28 > b.size()) {
            return Record{};
        }
        return Record{imageBe32(b, at),      imageBe32(b, at + 4),  imageBe32(b, at + 8), imageBe32(b, at + 12),
                      imageBe32(b, at + 16), imageBe32(b, at + 20), imageBe32(b, at + 24)};
    }

    void expectValidEmpty() {
        auto b = bytes();
        // Fatal, so that the header words are not read from a missing or short file.
        ASSERT_EQ(kEmptySize, b.size());
        EXPECT_EQ(crc16(b.data() + 4, b.size() - 4), imageBe32(b, 0));
        EXPECT_EQ(kErrorImageVersion, imageBe32(b, 4));
        EXPECT_EQ(n, imageBe32(b, 8));
        EXPECT_TRUE(used().empty());
    }

    void expectValidCrc() {
        auto b = bytes();
        ASSERT_GE(b.size(), 4U);
        EXPECT_EQ(crc16(b.data() + 4, b.size() - 4), imageBe32(b, 0));
    }

    // Calls the image function directly on the test's thread, without an active entry or a queued
    // event. Number and source are fixed, so the value alone tells records apart. The result is 1
    // when the record was written and 0 when it was lost.
    int add(std::uint32_t value, std::int32_t seconds = 100, ErrorClass errorClass = kErrorClassAlarm) {
        return CErrorHandler_writeImage(handler, eErrorReport, errorClass, kImageFlagged, value, 9, seconds, 5,
                                        eErrorImageAdd);
    }

    std::string path;
};

TEST_F(ErrorImage, CreatedImageIsEmptyWithVersionCapacityAndCheckWord) {
    ASSERT_EQ(1, CErrorHandler_createImage(handler));
    expectValidEmpty();
}

TEST_F(ErrorImage, FlaggedNewEntriesAreWrittenBigEndianOthersNot) {
    report(kErrorClassAlarm, 60001, 1, 2);  // no needs-unreport flag
    EXPECT_FALSE(exists());
    report(kErrorClassWarning, kImageFlagged, 0x01020304, 0x0A0B0C0D);
    report(kErrorClassAlarm, kImageFlagged, 0x01020304, 0x0A0B0C0D);  // not a new entry
    EXPECT_EQ((std::vector<std::uint32_t>{1}), used());
    Record r = record(1);
    EXPECT_EQ(0U, r.state);
    // The alarm escalated the active entry, but the record keeps the class it was first written
    // with.
    EXPECT_EQ(std::uint32_t(kErrorClassWarning), r.errorClass);
    EXPECT_EQ(kImageFlagged, r.number);
    EXPECT_EQ(0x01020304U, r.value);
    EXPECT_EQ(0x0A0B0C0DU, r.source);
    EXPECT_NE(0U, r.seconds);
    // 172 + 28 = 200 bytes: the file grows record by record and is not laid out at full size in
    // advance.
    EXPECT_EQ(kEmptySize + 28, bytes().size());
    expectValidCrc();
}

TEST_F(ErrorImage, SwitchOffWritesNothing) {
    CErrorHandler_setImageSwitch(handler, 0);
    report(kErrorClassAlarm, kImageFlagged);
    EXPECT_FALSE(exists());
}

TEST_F(ErrorImage, FortyOneRecordsOverwriteTheOldestAndListNewestFirst) {
    // Values 0 to 40 make 41 reports for 40 slots. Value v goes to slot v + 1, until value 40
    // finds no free slot and takes slot 1 from value 0, the oldest.
    for (std::uint32_t v = 0; v <= n; ++v) {
        ASSERT_EQ(0, CErrorHandler_reportError(handler, kErrorClassAlarm, kImageFlagged, v, 9));
    }
    settle();
    // Slot 1 was just reused and is therefore the newest, followed by 40, 39 and so on down to 2.
    std::vector<std::uint32_t> expected{1};
    for (std::uint32_t slot = n; slot >= 2; --slot) {
        expected.push_back(slot);
    }
    EXPECT_EQ(expected, table());
    EXPECT_EQ(n, record(1).value) << "the first record was overwritten by the last";
    EXPECT_EQ(n - 1, record(n).value);
    EXPECT_EQ(1U, record(2).value);
    EXPECT_EQ(kFullSize, bytes().size());
    expectValidCrc();
}

TEST_F(ErrorImage, ReReportMovesTheSlotToTheFrontWithoutANewSlot) {
    ASSERT_EQ(1, add(1));
    ASSERT_EQ(1, add(2));
    ASSERT_EQ(1, add(3));
    EXPECT_EQ((std::vector<std::uint32_t>{3, 2, 1}), used());
    // Value 1 sits in slot 1, the oldest. Its record is rewritten in place and only the table
    // changes, from 3, 2, 1 to 1, 3, 2.
    ASSERT_EQ(1, CErrorHandler_writeImage(handler, eErrorReport, kErrorClassWarning, kImageFlagged, 1, 9, 500, 6,
                                          eErrorImageModify));
    EXPECT_EQ((std::vector<std::uint32_t>{1, 3, 2}), used());
    Record r = record(1);
    EXPECT_EQ(500U, r.seconds);
    EXPECT_EQ(6U, r.microseconds);
    EXPECT_EQ(std::uint32_t(kErrorClassWarning), r.errorClass);
    ASSERT_EQ(1, CErrorHandler_writeImage(handler, eErrorUnreport, kErrorClassAlarm, kImageFlagged, 2, 9, 600, 0,
                                          eErrorImageModify));
    EXPECT_EQ(1U, record(2).state) << "withdrawn";
    EXPECT_EQ(600U, record(2).seconds);
    EXPECT_EQ((std::vector<std::uint32_t>{1, 3, 2}), used()) << "a withdrawal does not move";
    // Withdrawing a record that is not in the image succeeds and adds nothing.
    ASSERT_EQ(1, CErrorHandler_writeImage(handler, eErrorUnreport, kErrorClassAlarm, kImageFlagged, 77, 9, 600, 0,
                                          eErrorImageModify));
    EXPECT_EQ(3U, used().size());
    ASSERT_EQ(1, CErrorHandler_writeImage(handler, eErrorReport, kErrorClassAlarm, kImageFlagged, 4, 9, 700, 0,
                                          eErrorImageModify));
    EXPECT_EQ((std::vector<std::uint32_t>{4, 1, 3, 2}), used()) << "an unknown re-report is added";
    expectValidCrc();
}

// Describes the image after one of three records is removed; table is newest first, while values
// follows the slot order.
struct RemoveCase {
    const char* name;
    std::uint32_t value;                  // of the record removed (values 1, 2, 3 in slots 1, 2, 3)
    std::vector<std::uint32_t> table;     // used table afterwards
    std::vector<std::uint32_t> values;    // values of slots 1.. afterwards
};

class ImageRemove : public ErrorImage, public ::testing::WithParamInterface<RemoveCase> {};

TEST_P(ImageRemove, RenumbersTheSlotsBehindAndFreesTheLast) {
    const RemoveCase& c = GetParam();
    ASSERT_EQ(1, add(1));
    ASSERT_EQ(1, add(2));
    ASSERT_EQ(1, add(3));
    ASSERT_EQ(1, CErrorHandler_imageRemove(handler, kImageFlagged, c.value, 9));
    EXPECT_EQ(c.table, used());
    // The used part must be followed by a real zero word; used() alone would also stop at the end
    // of a truncated table.
    EXPECT_EQ(0U, table()[c.table.size()]);
    for (std::size_t s = 0; s < c.values.size(); ++s) {
        EXPECT_EQ(c.values[s], record(std::uint32_t(s + 1)).value) << "slot " << s + 1;
    }
    // The last slot is not cut off the file: it stays as a cleared record with the freed state.
    // The unknown case removes nothing, so it has no freed slot to check.
    if (c.values.size() < 3) {
        Record freed = record(3);
        EXPECT_EQ(kErrorImageFreedState, freed.state);
        EXPECT_EQ(0U, freed.seconds);
        EXPECT_EQ(0U, freed.number);
        EXPECT_EQ(0U, freed.value);
        EXPECT_EQ(0U, freed.source);
    }
    expectValidCrc();
}

// Removing the middle record takes slot 2 out of the table 3, 2, 1. The record of slot 3 moves
// down to slot 2, so the remaining entries 3, 1 become 2, 1 and slots 1 and 2 hold values 1 and 3.
INSTANTIATE_TEST_SUITE_P(Records, ImageRemove,
                         ::testing::Values(RemoveCase{"Oldest", 1, {2, 1}, {2, 3}},
                                           RemoveCase{"Middle", 2, {2, 1}, {1, 3}},
                                           RemoveCase{"Newest", 3, {2, 1}, {1, 2}},
                                           RemoveCase{"Unknown", 99, {3, 2, 1}, {1, 2, 3}}),
                         [](const ::testing::TestParamInfo<RemoveCase>& info) {
                             return std::string(info.param.name);
                         });

// A full table has no zero behind its last entry, so the removal itself has to put one into the
// final position.
TEST_F(ErrorImage, RemovingFromAFullTableLeavesItsLastPositionZero) {
    for (std::uint32_t v = 1; v <= n; ++v) {
        ASSERT_EQ(1, add(v));
    }
    ASSERT_EQ(n, used().size());
    ASSERT_EQ(1, CErrorHandler_imageRemove(handler, kImageFlagged, 20, 9));
    EXPECT_EQ(n - 1, used().size());
    EXPECT_EQ(0U, table()[n - 1]);
    EXPECT_EQ(kErrorImageFreedState, record(n).state);
}

// One word overwritten in an otherwise good file. The offset counts from the start of the file,
// and fixCrc decides whether the check word is made to match again.
struct Corruption {
    const char* name;
    std::size_t offset;  // word to change
    std::uint32_t value;
    bool fixCrc;
};

class BadImage : public ErrorImage, public ::testing::WithParamInterface<Corruption> {
protected:
    void corrupt() {
        ASSERT_EQ(1, add(1));
        ASSERT_EQ(1, add(2));
        auto b = bytes();
        putBe(b, GetParam().offset, GetParam().value);
        store(b, GetParam().fixCrc);
    }
};

TEST_P(BadImage, RestoreRecreatesItEmpty) {
    corrupt();
    recordReports(1);
    // The result is still 1, because putting an empty image in place counts as success.
    EXPECT_EQ(1, CErrorHandler_restoreImage(handler));
    expectValidEmpty();
    EXPECT_TRUE(entries().empty());
    // Nothing is replayed, not even the second record, which was left untouched.
    EXPECT_TRUE(reportCalls.empty());
}

// With 40 slots, RecordState hits offset 172, the state word of slot 1, and Body hits 188, its
// number word. The cases with a corrected check word pass the CRC and must be turned down for
// their content.
INSTANTIATE_TEST_SUITE_P(Files, BadImage,
                         ::testing::Values(Corruption{"CheckWord", 0, 0x1234, false},
                                           Corruption{"Body", 12 + 4 * n + 16, 0x0BADF00D, false},
                                           Corruption{"Version3", 4, 3, true},
                                           Corruption{"OldVersion1", 4, 1, true},
                                           Corruption{"Capacity39", 8, 39, true},
                                           Corruption{"RecordState", 12 + 4 * n, 7, true}),
                         [](const ::testing::TestParamInfo<Corruption>& info) {
                             return std::string(info.param.name);
                         });

TEST_F(ErrorImage, AWriteOnAWrongCheckWordLosesTheRecordAndRecreatesTheFile) {
    // One offset damages the check word itself, the other the content it covers. The second round
    // starts from the empty file that the first one left behind.
    const std::size_t offsets[] = {0, 12 + 4 * n + 16};
    for (std::size_t offset : offsets) {
        ASSERT_EQ(1, add(1));
        auto b = bytes();
        putBe(b, offset, 0x0BADF00D);
        store(b, false);
        // Unlike a restore, the write answers 0 here, because its record was not kept.
        EXPECT_EQ(0, add(3)) << offset;
        expectValidEmpty();
    }
}

TEST_F(ErrorImage, ATruncatedOrMissingFileIsRecreatedOnRestore) {
    EXPECT_EQ(1, CErrorHandler_restoreImage(handler));
    expectValidEmpty();
    // Twenty bytes are more than the header but less than the 172 of an empty image.
    store(std::vector<std::uint8_t>(20, 0), false);
    EXPECT_EQ(1, CErrorHandler_restoreImage(handler));
    expectValidEmpty();
}

TEST_F(ErrorImage, RestoreReplaysTheRecordsOldestFirstWithoutHistoryOrImageWrites) {
    ASSERT_EQ(1, add(1, 100, kErrorClassAlarm));
    ASSERT_EQ(1, add(2, 200, kErrorClassWarning));
    // Gives the newer record the withdrawn state, so the replay has to repeat an unreport as well
    // as the report.
    ASSERT_EQ(1, CErrorHandler_writeImage(handler, eErrorUnreport, kErrorClassWarning, kImageFlagged, 2, 9, 300, 0,
                                          eErrorImageModify));
    auto before = bytes();
    recordReports(1);
    ASSERT_EQ(1, CErrorHandler_restoreImage(handler));
    auto list = entries();
    ASSERT_EQ(2U, list.size());
    // Value 1 is replayed first and value 2 after it. The latest entry stands at the front of the
    // active list, so the list ends up in the order of the image table.
    EXPECT_EQ(2U, list[0].value) << "the image's order: newest first";
    EXPECT_EQ(eErrorEntryAwaitingReset, list[0].state) << "replayed withdrawal";
    EXPECT_EQ(kErrorClassWarning, list[0].errorClass);
    EXPECT_EQ(1U, list[1].value);
    EXPECT_EQ(eErrorEntryPresent, list[1].state);
    EXPECT_EQ(2U, reportCalls.size()) << "restored entries notify";
    EXPECT_TRUE(fakeLoggingManager().errorLog().empty()) << "no history";
    EXPECT_EQ(before, bytes()) << "no image writes";
    // The overall state follows from the older alarm, which is still present.
    EXPECT_EQ(ActiveAlarm, parameters.last(kParamOverallErrorState));
}

TEST_F(ErrorImage, WritesWaitWhilePowerFailsAndFollowWhenItIsOver) {
    testing::internal::CaptureStdout();
    CErrorHandler_signalVuvudFail(handler);
    report(kErrorClassAlarm, kImageFlagged, 1);
    report(kErrorClassAlarm, kImageFlagged, 2);
    std::string out = testing::internal::GetCapturedStdout();
    EXPECT_FALSE(exists());
    EXPECT_NE(std::string::npos, out.find("[powerfail -> don't write to sram, errorId= 60610]")) << out;
    // Both records wait in memory, in the order in which they were reported.
    EXPECT_EQ(2U, frameworkListSize(&handler->imageQueue));
    CErrorHandler_deleteImage(handler);  // skipped: nothing to see, and nothing may be removed
    // Writes the waiting records before it returns: value 1 takes slot 1 and value 2 slot 2, which
    // gives the table 2, 1.
    CErrorHandler_unreportVuvudFail(handler);
    EXPECT_EQ((std::vector<std::uint32_t>{2, 1}), used());
    EXPECT_EQ(1U, record(1).value);
    EXPECT_TRUE(frameworkListIsEmpty(&handler->imageQueue));
    EXPECT_EQ(0, handler->imagePending);
}

TEST_F(ErrorImage, DeleteRemovesTheFileExceptDuringAPowerFailure) {
    ASSERT_EQ(1, CErrorHandler_createImage(handler));
    // From here until the matching unreport the image file may not be touched, so the deletion
    // below must leave it in place.
    CErrorHandler_signalVuvudFail(handler);
    CErrorHandler_deleteImage(handler);
    EXPECT_TRUE(exists());
    CErrorHandler_unreportVuvudFail(handler);
    CErrorHandler_deleteImage(handler);
    EXPECT_FALSE(exists());
    CErrorHandler_deleteImage(handler);  // nothing there
    EXPECT_FALSE(exists());
}

TEST_F(ErrorImage, WithoutAnAdapterEveryImageOperationFails) {
    // Kept so that the link can be restored before the fixture destroys the handler.
    CAdapter* adapter = CErrorHandler_getItsAdapter(handler);
    CErrorHandler_setItsAdapter(handler, nullptr);
    EXPECT_EQ(0, CErrorHandler_createImage(handler));
    EXPECT_EQ(0, add(1));
    EXPECT_EQ(0, CErrorHandler_restoreImage(handler));
    CErrorHandler_setItsAdapter(handler, adapter);
    // Confirms that none of the three failed operations left a file behind.
    EXPECT_FALSE(exists());
}

}  // namespace
