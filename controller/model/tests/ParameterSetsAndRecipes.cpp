// Parameter sets and recipes: the file a save writes, the list texts, loads
// that apply only what a set may hold, the files a load refuses, delete and
// the listing at start.

#include <ctime>
#include <filesystem>

#include "base/CCrc16.h"
#include "StorageTestSupport.h"

namespace {

// Interface id that command() writes from. SetUp gives it control, and the logged events are
// expected to carry it in value2.
constexpr std::uint8_t kRecipePanel = 2;

// The number goes in without padding: setFile(3) is the stem followed by "3.1", setFile(10) the
// stem followed by "10.1".
std::string setFile(int n) { return std::string(kParameterSetStem) + std::to_string(n) + ".1"; }
std::string recipeFile(int n) { return std::string(kRecipeStem) + std::to_string(n) + ".1"; }

// The name text a save at `seconds` gives.
std::string nameText(const char* format, int n, std::int64_t seconds) {
    // The text is in local time, so it depends on the time zone of the process. It matches a list
    // text only when that text was built in the same zone.
    std::time_t when = static_cast<std::time_t>(seconds);
    std::tm local {};
    localtime_r(&when, &local);
    char time[32];
    std::strftime(time, sizeof time, "%d.%m.%Y %H:%M:%S", &local);
    char name[64];
    // The format must take an int and then a string, as "ParameterSet%i %s" does. A longer text
    // would be cut to 63 characters.
    std::snprintf(name, sizeof name, format, n, time);
    return name;
}

// One record as setBytes() lays it out: index (4 bytes), subindex (1), type (4), size (2), then
// the data. That puts 11 bytes in front of the data.
struct SetRecordBytes {
    std::uint32_t index;
    std::uint8_t subindex;
    std::uint32_t type;
    std::vector<std::uint8_t> data;
    // Size to write in front of the data. A negative value means the real length of the data.
    int sizeField = -1;
};

// A set file for this device (parameter 1 = 18, parameter 2 = 4711).
std::vector<std::uint8_t> setBytes(const std::vector<SetRecordBytes>& records, std::uint32_t deviceType = 18,
                                   std::uint32_t productCode = 4711, int crcDelta = 0, int countField = -1,
                                   std::uint16_t magic = kSetMagic, std::uint16_t version = kSetVersion) {
    // The header is 32 bytes, big-endian: magic at 0, version at 2, device type at 4, product code
    // at 8, zeros from 12 to 27, CRC at 28, record count at 30. Records start at 32. A real save
    // puts its time into bytes 12 to 23, which stay zero here.
    std::vector<std::uint8_t> bytes;
    BeWriter out(bytes);
    out.u16(magic);
    out.u16(version);
    out.u32(deviceType);
    out.u32(productCode);
    out.zeros(16);
    // Holds the place of the CRC, which can be computed only once the records are appended.
    out.u16(0);
    // A countField of 0 or more replaces the true count, so a header can claim records that are
    // not there: one record with countField 2 is "count one too high".
    out.u16(static_cast<std::uint16_t>(countField >= 0 ? countField : static_cast<int>(records.size())));
    for (const SetRecordBytes& record : records) {
        out.u32(record.index);
        out.u8(record.subindex);
        out.u32(record.type);
        out.u16(static_cast<std::uint16_t>(record.sizeField >= 0 ? record.sizeField
                                                                 : static_cast<int>(record.data.size())));
        out.bytes(record.data.data(), record.data.size());
    }
    // The CRC covers the records from offset 32 on, not the header, so a changed magic, version or
    // device number still comes with a matching CRC. crcDelta spoils the CRC on purpose, and the
    // cast wraps the sum to 16 bits.
    putBe16(&bytes[28], static_cast<std::uint16_t>(recordCrc(bytes, 32) + crcDelta));
    return bytes;
}

class SetsAndRecipes : public ManagerTest {
protected:
    // The panel gets control and level 2 before createManager(), so the manager starts with the
    // panel already in charge.
    void SetUp() override {
        ManagerTest::SetUp();
        fakeInterfaceManager().controlHolder = kRecipePanel;
        fakeInterfaceManager().levels[kRecipePanel] = 2;
        createManager();
    }

    // Runs a command by writing the set or recipe number as the one-byte value of the command
    // parameter. The result of the command comes back as the result of the write: 0 when done, 1
    // when, for example, the file to load does not exist.
    int command(std::uint16_t index, std::uint8_t n) { return setFrom<std::uint8_t>(kRecipePanel, index, n); }
};

// Changes three parameters, saves at a known time and compares the file piece by piece: the fixed
// header fields, the records, CRC and count, and last the time, which can only be checked within
// bounds.
TEST_F(SetsAndRecipes, ASavedSetIsByteExact) {
    // The two bytes of the value differ, so a swapped byte order would show: 0x0102 must appear in
    // the file as 01 02.
    ASSERT_EQ(0, set<std::uint16_t>(kTestConfig, 0x0102));
    // The last argument is the subindex. Only element 2 changes, yet the file must hold all four
    // elements.
    ASSERT_EQ(0, set<std::uint16_t>(kTestArray, 0x0A0B, 2));
    ASSERT_EQ(0, set<float>(kTestReal, -2.0f));
    // Set directly before the save, so the time in the file is known to within the two seconds
    // allowed below.
    const timeval board {1600000000, 0};
    ASSERT_EQ(0, simClockSet(&board));
    ASSERT_EQ(0, command(kParamSaveParameterSet, 3));
    simClockReset();
    std::vector<std::uint8_t> file = readBoardFile(setFile(3));
    // Stops the test here on a short file, since the slices and offsets below would run past its
    // end.
    ASSERT_GE(file.size(), 32u);
    // Magic 1234, version 1, device type 0x12 = 18 and product code 0x1267 = 4711.
    EXPECT_EQ(hex("12 34 00 01 00 00 00 12 00 00 12 67"), std::vector<std::uint8_t>(file.begin(), file.begin() + 12));
    EXPECT_EQ(hex("00 00 00 00"), std::vector<std::uint8_t>(file.begin() + 24, file.begin() + 28));

    // Kinds 2 and 3 with write level 1..3, ascending, every element.
    std::string text = "61 62 63";
    // Builds a whole VECTOR element: the text, zeros up to the length byte, then the length. With
    // the 0xF8 = 248 bytes of the record, "abc" takes bytes 0 to 2, zeros fill 3 to 246 and byte
    // 247 holds 3.
    for (int i = 3; i < kVectorLengthByte; ++i) {
        text += " 00";
    }
    text += " 03";
    // Each row is index, subindex, type, size and data in file order, and the indexes ascend. A
    // new dictionary entry of a kind and write level that a set holds needs its own row here, at
    // its place in the order.
    const std::string rows[] = {
        "00000063 01 00000004 0004 00000000",  // 99 (kind 3, write level 1)
        "000001C5 01 00000005 0001 00",        // 453 (kind 3, write level 2)
        "000001F4 01 00000006 0002 0102",      // 500
        "000001F5 01 00000004 0004 FFFFFFF9",  // 501 = -7
        "000001F6 01 00000006 0002 0064",      // 502, every element
        "000001F6 02 00000006 0002 0A0B",
        "000001F6 03 00000006 0002 0064",
        "000001F6 04 00000006 0002 0064",
        "000001F8 01 00000006 0002 0102",      // 504 took 500's value at its first access
        "000001FA 01 00000008 0004 C0000000",  // 506 = -2.0f
        "000001FB 01 0000005F 00F8 " + text,   // 507, VECTOR "abc"
        "00000208 01 00000005 0001 03",        // 520
        "000002BC 01 00000006 0002 0000",      // 700, the local value
    };
    std::vector<std::uint8_t> expected;
    for (const std::string& row : rows) {
        std::vector<std::uint8_t> bytes = hex(row.c_str());
        expected.insert(expected.end(), bytes.begin(), bytes.end());
    }
    // Compared as hex text, so a difference shows up as readable digits.
    EXPECT_EQ(toHex(expected), toHex(std::vector<std::uint8_t>(file.begin() + 32, file.end())));
    EXPECT_EQ(recordCrc(file, 32), getBe16(&file[28]));
    // The count is of elements, not parameters: the 13 rows come from 10 parameters, because 502
    // has four elements.
    EXPECT_EQ(std::size(rows), getBe16(&file[30]));

    // The time is 64 bits of seconds at offset 12, followed by 32 bits at offset 20 that must stay
    // below one million.
    const auto seconds = static_cast<std::int64_t>(getBe64(&file[12]));
    EXPECT_GE(seconds, 1600000000);
    EXPECT_LE(seconds, 1600000002);
    EXPECT_LT(getBe32(&file[20]), 1000000u);
    // The expected text is built from the time stored in the file, so the list and the file must
    // agree to the second.
    EXPECT_EQ(nameText("ParameterSet%i %s", 3, seconds), listText(kParamParameterSetList, 3));
}

// Excludes every dictionary entry from recipes, so the saved file is a bare header.
TEST_F(SetsAndRecipes, ARecipeWithoutRecipeParametersIs32BytesLong) {
    for (DictionaryEntry& entry : fakeDictionary()) {
        entry.recipeExcluded = 1;
    }
    // The manager made in SetUp started before the flags were changed, so a new start is needed.
    restart();
    ASSERT_EQ(0, command(kParamSaveRecipe, 1));
    std::vector<std::uint8_t> file = readBoardFile(recipeFile(1));
    ASSERT_EQ(32u, file.size());
    // With no records the CRC is that of zero bytes: initialised and finalised with nothing in
    // between.
    EXPECT_EQ(CCrc16_finalize(CCrc16_init()), getBe16(&file[28]));
    EXPECT_EQ(0, getBe16(&file[30]));
    // find() giving 0 means the text starts with "Recipe1 ". The space keeps "Recipe10" from
    // matching.
    EXPECT_EQ(0, listText(kParamRecipeList, 1).find("Recipe1 "));
}

// Saves three values, changes each of them and loads the set, so a value that was not restored
// would still show the later number. A load of a number without a file then adds the failure
// event.
TEST_F(SetsAndRecipes, ASavedSetLoadsBackAndTheCommandsLogTheirEvents) {
    ASSERT_EQ(0, set<std::uint16_t>(kTestConfig, 300));
    ASSERT_EQ(0, set<std::int32_t>(kTestSetPoint, 12));
    ASSERT_EQ(0, set<std::uint16_t>(kTestArray, 9, 4));
    // Drops whatever was logged so far, so exactly the three commands below are counted.
    fakeLoggingManager().events.clear();
    ASSERT_EQ(0, command(kParamSaveParameterSet, 5));
    ASSERT_EQ(0, set<std::uint16_t>(kTestConfig, 301));
    ASSERT_EQ(0, set<std::int32_t>(kTestSetPoint, 13));
    ASSERT_EQ(0, set<std::uint16_t>(kTestArray, 10, 4));
    ASSERT_EQ(0, command(kParamLoadParameterSet, 5));
    EXPECT_EQ(300, get<std::uint16_t>(kTestConfig));
    EXPECT_EQ(12, get<std::int32_t>(kTestSetPoint));
    EXPECT_EQ(9, get<std::uint16_t>(kTestArray, 4));
    // A skipped record does not fail a load: the command above returned 0 although one record was
    // passed over.
    EXPECT_EQ(1u, CParameterManager_getSkippedRecords(manager)) << "the reset command's record";
    EXPECT_EQ(1, command(kParamLoadParameterSet, 4)) << "no such file";

    std::vector<FakeLoggedEvent> events = fakeLoggingManager().events;
    ASSERT_EQ(3u, events.size());
    // In the order of the commands: the save of 5, the load of 5 and the failed load of 4. value1
    // carries the number of the set.
    const std::uint32_t codes[] = {0x30004, 0x30008, 0x30009};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(codes[i], events[i].code);
        EXPECT_EQ(kRecipePanel, events[i].value2);
    }
    EXPECT_EQ(5, events[0].value1);
    EXPECT_EQ(4, events[2].value1);
}

TEST_F(SetsAndRecipes, RecipesHoldTheRecipeParameters) {
    ASSERT_EQ(0, set<std::int32_t>(kTestSetPoint, 44));
    ASSERT_EQ(0, set<float>(kTestReal, 3.5f));
    ASSERT_EQ(0, set<std::uint16_t>(kTestConfig, 1));
    ASSERT_EQ(0, command(kParamSaveRecipe, 2));
    std::vector<std::uint8_t> file = readBoardFile(recipeFile(2));
    // Three parameters were written, but just the set point and the real value are recipe
    // parameters, so the file holds two records.
    EXPECT_EQ(2, getBe16(&file[30]));
    ASSERT_EQ(0, set<std::int32_t>(kTestSetPoint, 45));
    ASSERT_EQ(0, set<float>(kTestReal, 4.5f));
    ASSERT_EQ(0, set<std::uint16_t>(kTestConfig, 2));
    ASSERT_EQ(0, command(kParamLoadRecipe, 2));
    EXPECT_EQ(44, get<std::int32_t>(kTestSetPoint));
    EXPECT_EQ(3.5f, get<float>(kTestReal));
    // Saved while it was 1 and changed to 2 before the load. Had the recipe held it, it would be 1
    // again.
    EXPECT_EQ(2, get<std::uint16_t>(kTestConfig)) << "not a recipe parameter";
    EXPECT_EQ(0x3000Au, fakeLoggingManager().events.back().code);
}

// Eight records that must be passed over, each for its own reason, stand before one good record.
// The good one comes last, which proves that the load goes on after a skip.
TEST_F(SetsAndRecipes, ALoadAppliesOnlyWhatASetMayHold) {
    const std::vector<SetRecordBytes> records = {
        {kParamResetParameters, 1, SINT32, hex("000000FF")},   // reset to defaults
        {kParamWriteProtectFlags, 1, UINT8, hex("00")},
        {kParamSaveParameters, 1, UINT8, hex("3F")},
        {kTestServiceConfig, 1, UINT8, hex("07")},             // write level 4
        {kTestResult, 1, UINT32, hex("00000009")},             // kind 4
        {kTestConfig, 1, UINT32, hex("00000009")},             // another data type
        {kTestConfig, 9, UINT16, hex("0009")},                 // no such element
        {9999, 1, UINT16, hex("0009")},                        // no such parameter
        {kTestConfig, 1, UINT16, hex("0021")},                 // applied
    };
    // setBytes() adds a matching header, count and CRC, so the file is accepted and the outcome
    // depends on the single records.
    writeBoardFile(setFile(6), setBytes(records));
    ASSERT_EQ(0, set<std::int32_t>(kTestSetPoint, 50));
    // Differs from the 0x00 in the file, so an applied record would clear the flag.
    CParameterManager_setWriteProtectFlags(manager, 0x02);
    fakeLoggingManager().events.clear();
    // Called directly and not through command(), since the command would log an event of its own
    // and the log has to stay empty.
    ASSERT_EQ(0, CParameterManager_loadParameterSet(manager, 6));
    EXPECT_EQ(8u, CParameterManager_getSkippedRecords(manager));
    EXPECT_EQ(0x21, get<std::uint16_t>(kTestConfig));
    EXPECT_EQ(50, get<std::int32_t>(kTestSetPoint)) << "no reset ran";
    EXPECT_EQ(0x02, CParameterManager_getWriteProtectFlags(manager));
    EXPECT_EQ(1, get<std::uint8_t>(kTestServiceConfig));
    EXPECT_EQ(0u, get<std::uint32_t>(kTestResult));
    EXPECT_TRUE(fakeLoggingManager().events.empty()) << "no command ran";
    // The record for kParamSaveParameters carries 0x3F. Had it been written as a command, this
    // segment file would exist.
    EXPECT_FALSE(boardFileExists("./param/flash/CFlashSegment.1")) << "no save ran";
}

// Spoils one detail of a good file per case and expects the load to fail before it writes
// anything. The same file without a change is loaded at the end.
TEST_F(SetsAndRecipes, ALoadRefusesForeignDamagedAndMalformedFiles) {
    const SetRecordBytes good = {kTestConfig, 1, UINT16, hex("0021")};
    // The header still describes one complete record: 32 + 11 + 2 = 45 bytes, of which 44 remain.
    std::vector<std::uint8_t> truncated = setBytes({good});
    truncated.pop_back();
    std::vector<std::uint8_t> flipped = setBytes({good});
    // The last byte is data, so 0x21 becomes 0x20 while the CRC in the header stays that of 0x21.
    flipped.back() ^= 0x01;
    // The size field says 260 as well, so the record is consistent in itself and only exceeds the
    // 248 bytes of the largest element.
    SetRecordBytes oversized = {kTestText, 1, VECTOR, std::vector<std::uint8_t>(260, 0x41)};
    struct Case {
        const char* what;
        std::vector<std::uint8_t> bytes;
    };
    // The arguments of setBytes() are positional: device type, product code, CRC offset, count,
    // magic, version. Those in front of the changed one repeat their defaults, and a count of -1
    // means the true one.
    const Case cases[] = {
        {"another device type", setBytes({good}, 19)},
        {"another product code", setBytes({good}, 18, 4712)},
        {"a changed data byte", flipped},
        {"CRC off by one", setBytes({good}, 18, 4711, 1)},
        {"count one too high", setBytes({good}, 18, 4711, 0, 2)},
        {"truncated", truncated},
        {"magic 0 of an unfinished save", setBytes({good}, 18, 4711, 0, -1, 0)},
        {"version 2", setBytes({good}, 18, 4711, 0, -1, kSetMagic, 2)},
        {"record size not the data type's", setBytes({{kTestConfig, 1, UINT16, hex("000021"), 3}})},
        {"record larger than 248 bytes", setBytes({oversized})},
        {"record of an unknown data type", setBytes({{kTestConfig, 1, 99, hex("0021")}})},
        {"header only", std::vector<std::uint8_t>(truncated.begin(), truncated.begin() + 20)},
    };
    // The good record would write 0x21 = 33, so a value still at 7 shows that a refused file wrote
    // nothing.
    ASSERT_EQ(0, set<std::uint16_t>(kTestConfig, 7));
    for (const Case& c : cases) {
        writeBoardFile(setFile(7), c.bytes);
        EXPECT_EQ(1, CParameterManager_loadParameterSet(manager, 7)) << c.what;
        EXPECT_EQ(7, get<std::uint16_t>(kTestConfig)) << c.what << ": nothing written";
    }
    // Same number, same record, nothing spoiled. Its success shows that the refusals above came
    // from the changed details and not from the setup.
    writeBoardFile(setFile(7), setBytes({good}));
    EXPECT_EQ(0, CParameterManager_loadParameterSet(manager, 7));
    EXPECT_EQ(0x21, get<std::uint16_t>(kTestConfig));
}

// Two more files are planted beside the saved set 2, one with a suffix and one ending in ".2",
// because a delete goes by the number and not by one exact file name.
TEST_F(SetsAndRecipes, DeleteRemovesEveryFileOfTheNumberAndShowsEmpty) {
    ASSERT_EQ(0, command(kParamSaveParameterSet, 2));
    ASSERT_EQ(0, command(kParamSaveParameterSet, 10));
    writeBoardFile(setFile(2) + ".bak", {1, 2, 3});
    writeBoardFile(std::string(kParameterSetStem) + "2.2", {1, 2, 3});
    // Makes sure the list had an entry, so "empty" after the delete is the work of the delete.
    ASSERT_NE("empty", listText(kParamParameterSetList, 2));
    fakeLoggingManager().events.clear();
    EXPECT_EQ(0, command(kParamDeleteParameterSet, 2));
    EXPECT_EQ("empty", listText(kParamParameterSetList, 2));
    EXPECT_FALSE(boardFileExists(setFile(2)));
    EXPECT_FALSE(boardFileExists(setFile(2) + ".bak"));
    EXPECT_FALSE(boardFileExists(std::string(kParameterSetStem) + "2.2"));
    EXPECT_TRUE(boardFileExists(setFile(10))) << "ParameterSet10 is another number";
    // Deleting a number that has no file counts as success and is logged like any other delete,
    // which is why three events are expected below.
    EXPECT_EQ(0, command(kParamDeleteParameterSet, 4)) << "nothing to delete";
    EXPECT_EQ(0, command(kParamDeleteRecipe, 4));
    ASSERT_EQ(3u, fakeLoggingManager().events.size());
    EXPECT_EQ(0x3000Cu, fakeLoggingManager().events[0].code);
    EXPECT_EQ(0x3000Eu, fakeLoggingManager().events[2].code);
}

// The list has elements 1 to 10, so number 0 has no element to appear in, and its save must not
// spill into a neighbour.
TEST_F(SetsAndRecipes, SetZeroIsSavedButListedNowhere) {
    ASSERT_EQ(0, command(kParamSaveParameterSet, 0));
    EXPECT_TRUE(boardFileExists(setFile(0)));
    for (std::uint8_t n = 1; n <= 10; ++n) {
        EXPECT_EQ("empty", listText(kParamParameterSetList, n));
    }
}

TEST_F(SetsAndRecipes, TheStartListsTheStoredFilesOfThisDevice) {
    ASSERT_EQ(0, command(kParamSaveParameterSet, 1));
    ASSERT_EQ(0, command(kParamSaveRecipe, 9));
    // Kept from before the restart. The new manager has to arrive at the same text, time included,
    // from the stored file.
    const std::string saved = listText(kParamParameterSetList, 1);
    const std::string recipe = listText(kParamRecipeList, 9);
    // These files have no records, and each one differs in a single header field. The third ends
    // after four bytes, inside the header.
    writeBoardFile(setFile(4), setBytes({}, 19));                       // another device
    writeBoardFile(setFile(5), setBytes({}, 18, 4711, 0, -1, 0x4321));  // another magic
    writeBoardFile(setFile(6), {0x12, 0x34});                           // too short
    restart();
    EXPECT_EQ(saved, listText(kParamParameterSetList, 1));
    EXPECT_EQ(recipe, listText(kParamRecipeList, 9));
    // Number 2 never had a file. Numbers 4 to 6 have one that must not be listed.
    for (std::uint8_t n : {2, 4, 5, 6}) {
        EXPECT_EQ("empty", listText(kParamParameterSetList, n)) << int(n);
    }
}

TEST_F(SetsAndRecipes, AFailedSaveKeepsTheOldFileAndItsListText) {
    ASSERT_EQ(0, command(kParamSaveParameterSet, 3));
    const std::vector<std::uint8_t> before = readBoardFile(setFile(3));
    const std::string text = listText(kParamParameterSetList, 3);
    // Without a changed value a save that wrongly went through would differ from the old file only
    // in its time.
    ASSERT_EQ(0, set<std::uint16_t>(kTestConfig, 999));
    {
        // Half the size of the former file lets the write begin but not finish. The inner block
        // ends the limit before the files are checked and the next save is tried.
        FileSizeLimit limit(before.size() / 2);
        EXPECT_EQ(1, command(kParamSaveParameterSet, 3));
    }
    EXPECT_EQ(before, readBoardFile(setFile(3)));
    EXPECT_EQ(text, listText(kParamParameterSetList, 3));
    EXPECT_FALSE(boardFileExists(setFile(3) + ".tmp"));
    // The failed save logs its own code, not the 0x30004 of a completed one.
    EXPECT_EQ(0x30005u, fakeLoggingManager().events.back().code);

    // A directory under the temporary name makes opening the file fail, so this save ends before
    // it writes a byte, unlike the one above that ran out of room.
    std::filesystem::create_directories(hostPath(setFile(3) + ".tmp"));
    EXPECT_EQ(1, command(kParamSaveParameterSet, 3)) << "the file cannot be created";
    EXPECT_EQ(before, readBoardFile(setFile(3)));
}

}  // namespace
