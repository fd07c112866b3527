// The read-out records made from stored entries: the error code, the sign
// extension of the seconds, the size of a parameter value item by data type,
// items made without an entry, and the stored form of the entries.
#include <cstring>

#include "base/CDataType.h"
#include "system/logging/CErrorLogItem.h"
#include "system/logging/CEventLogItem.h"
#include "system/logging/CParameterLogItem.h"
#include "system/errors/ErrorHandlerTypes.h"
#include "HistoryTestSupport.h"

using namespace history_test;

namespace {

// Gives an entry in its stored big-endian form, in a block from frameworkAlloc. The caller passes
// it to CErrorLogItem_Create and does not free it. The fixed 7, 11 and 12 are microseconds, value
// and source, which the test checks in the record.
void* storedError(std::int32_t seconds, std::int32_t errorClass, std::int32_t number) {
    ErrorHistoryEntry entry{seconds, 7, errorClass, number, 11, 12};
    auto* block = static_cast<std::uint8_t*>(frameworkAlloc(kErrorHistoryEntrySize));
    ErrorHistoryEntry_toBytes(&entry, block);
    return block;
}

}  // namespace

TEST(HistoryRecords, ErrorCodeAndSecondsOfAnErrorRecord) {
    struct Case {
        std::int32_t seconds;
        std::int32_t errorClass;
        std::int32_t number;
        std::int64_t expectedSeconds;
        std::uint32_t expectedCode;
    };
    // Class 3 with number 60000 gives 12360000, and class 0 leaves the hundred thousands to the
    // number alone. The negative seconds, down to the smallest 32-bit number, must keep their sign
    // in the 64-bit field.
    const Case cases[] = {
        {1000, kErrorClassAlarm, 61301, 1000, 12000000 + 100000 + 61301},
        {1000, kErrorClassInformation, 60000, 1000, 12000000 + 3 * 100000 + 60000},
        {0, kErrorClassWarning, 60001, 0, 12060001},
        {-1, kErrorClassAlarm, 60000, -1, 12160000},
        {INT32_MIN, kErrorClassWarning, 61504, -2147483648LL, 12061504},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.number);
        CErrorLogItem* item = CErrorLogItem_Create(storedError(c.seconds, c.errorClass, c.number));
        ErrorHistoryRecord record{};
        ASSERT_EQ(0, CErrorLogItem_getRecord(item, &record));
        EXPECT_EQ(c.expectedSeconds, record.seconds);
        EXPECT_EQ(c.expectedCode, record.errorCode);
        EXPECT_EQ(7u, record.microseconds);
        EXPECT_EQ(11u, record.value);
        EXPECT_EQ(12u, record.source);
        // The size is that of the read-out record. The stored error entry also takes 24 bytes, but
        // with other fields: it has class and number apart and shorter seconds.
        EXPECT_EQ(24u, CErrorLogItem_getSize(item));
        CErrorLogItem_Destroy(item);
    }
}

TEST(HistoryRecords, ItemsMadeWithoutAnEntryAreEmpty) {
    // Creating an item from null still gives an object that must be destroyed; it answers with
    // size 0 and refuses the record with 1.
    CEventLogItem* event = CEventLogItem_Create(nullptr);
    CErrorLogItem* error = CErrorLogItem_Create(nullptr);
    CParameterLogItem* parameter = CParameterLogItem_Create(nullptr);
    EventHistoryRecord eventRecord{};
    ErrorHistoryRecord errorRecord{};
    ParameterHistoryRecord parameterRecord{};
    EXPECT_EQ(0u, CEventLogItem_getSize(event));
    EXPECT_EQ(0u, CErrorLogItem_getSize(error));
    EXPECT_EQ(0u, CParameterLogItem_getSize(parameter));
    EXPECT_EQ(1, CEventLogItem_getRecord(event, &eventRecord));
    EXPECT_EQ(1, CErrorLogItem_getRecord(error, &errorRecord));
    EXPECT_EQ(1, CParameterLogItem_getRecord(parameter, &parameterRecord));
    EXPECT_EQ(0u, CParameterLogItem_getValueSize(parameter));
    CEventLogItem_Destroy(event);
    CErrorLogItem_Destroy(error);
    CParameterLogItem_Destroy(parameter);
}

TEST(HistoryRecords, ValueItemSizeFollowsTheDataType) {
    struct Case {
        std::uint32_t dataType;
        std::uint8_t firstByte;
        std::uint32_t size;
    };
    // For VECTOR the first value byte is the length, and the size counts that byte too: 3 gives 4,
    // and 0 gives 1. The limit is 248 bytes in all, so 247 just fits and 248 gives 0. Other types
    // have a fixed size whatever the first byte is, and types 0 and 200 give 0.
    const Case cases[] = {
        {0, 0, 0},           {VECTOR, 3, 4},   {VECTOR, 0, 1},    {VECTOR, 247, 248}, {VECTOR, 248, 0},
        {UINT8, 0, 1},       {UINT16, 0, 2},   {SINT32, 0, 4},    {FLOAT64, 0, 8},    {TIME96, 0, 12},
        {FILE_SIZE, 0, 4},   {200, 0, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(::testing::Message() << c.dataType << "/" << int(c.firstByte));
        ParameterHistoryEntry entry{};
        entry.dataType = c.dataType;
        entry.value[0] = c.firstByte;
        // The entry has to pass through its stored form, because the item is made from those bytes
        // and not from the struct.
        auto* block = static_cast<std::uint8_t*>(frameworkAlloc(kParameterHistoryEntrySize));
        ParameterHistoryEntry_toBytes(&entry, block);
        CParameterLogItem* item = CParameterLogItem_Create(block);
        EXPECT_EQ(c.size, CParameterLogItem_getValueSize(item));
        CParameterLogItem_Destroy(item);
    }
}

TEST(HistoryRecords, StoredEntriesAreBigEndianFieldByField) {
    // Starting from zeros matters for the end of the test, where the unused value bytes are
    // compared as well.
    ParameterHistoryEntry entry{};
    entry.kind = eCyclicSetSampleEntry;
    entry.seconds = -2;
    entry.microseconds = 0x01020304;
    entry.interfaceId = 5;
    entry.accessLevel = 6;
    entry.index = 0x1234;
    entry.subindex = 7;
    entry.dataType = FLOAT64;
    const double value = -0.5;
    // The value is copied in the byte order of the machine, but the stored form must begin with
    // the sign byte: -0.5 as a double is BF E0 and six zero bytes. The conversion therefore
    // depends on dataType, which has to be set to match.
    std::memcpy(entry.value, &value, 8);
    std::vector<std::uint8_t> stored(kParameterHistoryEntrySize);
    ParameterHistoryEntry_toBytes(&entry, stored.data());
    const std::vector<std::uint8_t> head = {0, 0, 0, 7, 0xFF, 0xFF, 0xFF, 0xFE, 1, 2, 3, 4, 0, 0, 0, 5,
                                            0, 0, 0, 6, 0,    0,    0x12, 0x34, 0, 0, 0, 7, 0, 0, 0, 17,
                                            0xBF, 0xE0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(head, std::vector<std::uint8_t>(stored.begin(), stored.begin() + 40));
    // Eight fields of 4 bytes and the 8-byte double make 40 bytes. The other 240 belong to the
    // value area of 248 bytes and must be written as zeros, not left as they were.
    EXPECT_EQ(std::vector<std::uint8_t>(240, 0), std::vector<std::uint8_t>(stored.begin() + 40, stored.end()));

    ParameterHistoryEntry back{};
    ParameterHistoryEntry_fromBytes(stored.data(), &back);
    // Converting back must restore the double in the machine's byte order too, so the whole struct
    // is compared and not only its fields one by one.
    EXPECT_EQ(0, std::memcmp(&entry, &back, sizeof entry));

    // The negative seconds and first value show the two's complement form: -3 ends in FD and -5 in
    // FB.
    EventHistoryEntry event{-3, 4, 0x00010002, -5, 6};
    std::vector<std::uint8_t> eventBytes(kEventHistoryEntrySize);
    EventHistoryEntry_toBytes(&event, eventBytes.data());
    EXPECT_EQ((std::vector<std::uint8_t>{0xFF, 0xFF, 0xFF, 0xFD, 0, 0, 0, 4, 0, 1, 0, 2, 0xFF, 0xFF, 0xFF, 0xFB, 0,
                                         0, 0, 6}),
              eventBytes);
}
