// The parameter history reads a changed parameter back at level 9 and stores
// one element: big-endian by its data type in the file, a text with its
// length in front, a time stamp as 8 + 4 bytes; its read-out gives a record
// of type 83 and the value item. Busy remote parameters are retried up to 100
// times; failed reads, unknown indexes and over-long texts leave no entry.
#include <chrono>
#include <cstring>

#include "system/logging/CCircularBuffer.h"
#include "base/CDataType.h"
#include "model/CParameter.h"
#include "system/logging/CParameterHistory.h"
#include "system/logging/CParameterLogItem.h"
#include "HistoryTestSupport.h"
#include "model/ParameterTypes.h"
#include "fakes/FakeParameterReadBack.h"

using namespace history_test;

namespace {

// One read-out item copied into plain values, so that it outlives the CParameterLogItem it came
// from.
struct LoggedValue {
    ParameterHistoryRecord record;
    std::uint32_t dataType;
    std::vector<std::uint8_t> value;  // the value item
};

// Takes over the list: each item is destroyed once copied, then the list itself. A null list,
// which is what a history without entries returns, becomes an empty vector, so callers can compare
// sizes without a null check. The order is kept, newest first.
std::vector<LoggedValue> readOut(RiCList* list) {
    std::vector<LoggedValue> out;
    if (list == nullptr) {
        return out;
    }
    while (void* head = frameworkListRemoveHead(list)) {
        auto* item = static_cast<CParameterLogItem*>(head);
        LoggedValue logged{};
        EXPECT_EQ(32u, CParameterLogItem_getSize(item));
        EXPECT_EQ(0, CParameterLogItem_getRecord(item, &logged.record));
        logged.dataType = CParameterLogItem_getDataType(item);
        // copyValue is given no length, so the vector must have the item's full size before the
        // call.
        logged.value.resize(CParameterLogItem_getValueSize(item));
        CParameterLogItem_copyValue(item, logged.value.data());
        out.push_back(logged);
        CParameterLogItem_Destroy(item);
    }
    frameworkListDestroy(list);
    return out;
}

// Builds a text as the parameter holds it: characters from byte 0, zeros behind them and the
// length at kVectorLengthByte. The file and the value item put the length in front instead. The
// length byte is the caller's and is not checked against the text, which must fit into kVectorSize
// bytes.
std::vector<std::uint8_t> text248(const char* text, std::uint8_t lengthByte) {
    std::vector<std::uint8_t> value(kVectorSize, 0);
    std::memcpy(value.data(), text, std::strlen(text));
    value[kVectorLengthByte] = lengthByte;
    return value;
}

}  // namespace

class ParameterHistoryReadBack : public HistoryFileTest {
protected:
    // The base class goes first because the history needs the framework and the board root. The
    // fake store is emptied before the history is created, so no parameters or read counts of an
    // earlier test remain.
    void SetUp() override {
        HistoryFileTest::SetUp();
        store().reset();
        history = CParameterHistory_Create();
        // The history finds its parameter manager itself during creation; this makes sure that it
        // is the fake one and that the read counts below mean something.
        ASSERT_EQ(store().handle(), history->itsParameterManager);
        ASSERT_EQ(1, CParameterHistory_startBehavior(history));
        ASSERT_EQ(0, CParameterHistory_activate(history));
    }
    // Pending changes are taken before the clear, and whatever the clear sets off is finished
    // before the history is destroyed. The base class comes last since it removes the folder the
    // history file lies in.
    void TearDown() override {
        settle();
        CParameterHistory_clear(history, eHistoryDrop);
        settle();
        CParameterHistory_Destroy(history);
        store().reset();
        HistoryFileTest::TearDown();
    }
    static FakeParameterStore& store() { return fakeParameterStore(); }
    // Logs one change and waits until the tasks are idle, so the file and the read-out can be
    // checked right after it returns.
    void log(std::uint16_t index, std::uint8_t subindex = 1, std::uint32_t interfaceId = 2,
             std::uint32_t level = 3) {
        CParameterHistory_logChange(history, interfaceId, level, index, subindex);
        settle();
    }

    CParameterHistory* history = nullptr;
};

TEST_F(ParameterHistoryReadBack, ValuesAreStoredByTheirDataType) {
    struct Case {
        const char* what;
        int dataType;
        std::vector<std::uint8_t> held;       // what the parameter holds (host order)
        std::vector<std::uint8_t> stored;     // value field in the file, before the zeros
        std::vector<std::uint8_t> valueItem;  // what the read-out's value item gives
    };
    // The bytes of these values differ from one another, so a wrong byte order shows up in the
    // file.
    const std::uint16_t u16 = 0x1234;
    const std::int32_t s32 = -2;
    const float f32 = 1.5f;
    // The parameter holds 16 bytes, of which the last 4 stay zero and are not stored. The file
    // gets the first 8 and the next 4 bytes as two separate big-endian numbers: 00 00 00 01 00 00
    // 00 02, then 00 03 04 05.
    std::uint8_t time[16] = {};
    const std::int64_t seconds = 0x0000000100000002LL;
    const std::uint32_t micro = 0x00030405;
    std::memcpy(time, &seconds, 8);
    std::memcpy(time + 8, &micro, 4);
    // The read-out gives the same 12 bytes, but in host order.
    std::uint8_t timeItem[12];
    std::memcpy(timeItem, &seconds, 8);
    std::memcpy(timeItem + 8, &micro, 4);
    auto bytesOf = [](const void* p, std::size_t n) {
        const auto* b = static_cast<const std::uint8_t*>(p);
        return std::vector<std::uint8_t>(b, b + n);
    };
    const Case cases[] = {
        {"UINT16", UINT16, bytesOf(&u16, 2), {0x12, 0x34}, bytesOf(&u16, 2)},
        {"SINT32", SINT32, bytesOf(&s32, 4), {0xFF, 0xFF, 0xFF, 0xFE}, bytesOf(&s32, 4)},
        {"FLOAT32", FLOAT32, bytesOf(&f32, 4), {0x3F, 0xC0, 0x00, 0x00}, bytesOf(&f32, 4)},
        {"UINT8", UINT8, {0xA5}, {0xA5}, {0xA5}},
        {"TIME96", TIME96, bytesOf(time, 16), {0, 0, 0, 1, 0, 0, 0, 2, 0, 3, 4, 5}, bytesOf(timeItem, 12)},
        {"VECTOR", VECTOR, text248("abc", 3), {3, 'a', 'b', 'c'}, {3, 'a', 'b', 'c'}},
        {"empty VECTOR", VECTOR, text248("", 0), {0}, {0}},
    };
    std::uint16_t index = 100;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Counts up before use, so the cases take parameters 101 to 107 and none sees the value of
        // another.
        ++index;
        ASSERT_NE(nullptr, store().add(index, c.dataType));
        ASSERT_EQ(0, store().write(index, 1, c.held.data(), static_cast<std::uint16_t>(c.held.size())));
        log(index, 1, 4, 9);

        std::vector<std::uint8_t> file = bytes(kParameterHistoryPath);
        ASSERT_TRUE(crcMatches(file));
        // next is the slot to be written next, so the newest record lies one before it. At 0 the
        // ring has just wrapped and the newest is in the last of the 100 slots, 99.
        std::vector<std::uint8_t> entry = slot(file, header(file).next == 0 ? 99 : header(file).next - 1);
        ASSERT_EQ(kParameterHistoryEntrySize, entry.size());
        EXPECT_EQ(0u, be32(entry, 0)) << "kind: parameter change";
        EXPECT_EQ(4u, be32(entry, 12));
        EXPECT_EQ(9u, be32(entry, 16));
        EXPECT_EQ(index, be32(entry, 20));
        EXPECT_EQ(1u, be32(entry, 24));
        EXPECT_EQ(std::uint32_t(c.dataType), be32(entry, 28));
        // Comparing the whole field also proves that the bytes behind the value are zero, with
        // nothing left over from another record.
        std::vector<std::uint8_t> expected(kParameterHistoryValueSize, 0);
        std::copy(c.stored.begin(), c.stored.end(), expected.begin());
        EXPECT_EQ(expected, std::vector<std::uint8_t>(entry.begin() + 32, entry.end()));

        auto logged = readOut(CParameterHistory_getItems(history));
        ASSERT_FALSE(logged.empty());
        // Entries of earlier cases are still in the history, so the newest one, at the front, is
        // the one to check.
        EXPECT_EQ(index, logged[0].record.index);
        EXPECT_EQ(4u, logged[0].record.interfaceId);
        EXPECT_EQ(9u, logged[0].record.accessLevel);
        EXPECT_EQ(std::uint32_t(c.dataType), logged[0].record.dataType);
        EXPECT_EQ(std::uint32_t(c.dataType), logged[0].dataType);
        EXPECT_EQ(c.valueItem, logged[0].value);
    }
}

TEST_F(ParameterHistoryReadBack, ChangesWithoutAnEntry) {
    // a text whose stored length byte is out of range, as a damaged store
    // could hand it out
    CParameter* text = store().add(200, VECTOR);
    ASSERT_NE(nullptr, text);
    std::vector<std::uint8_t> abc = text248("abc", 3);
    ASSERT_EQ(0, store().write(200, 1, abc.data(), kVectorSize));
    // Patched straight into the fake after write() took the valid length 3, so the bad length is
    // first met when the history reads the value back.
    text->value[kVectorLengthByte] = 250;
    log(200);
    log(201);  // no such parameter
    ASSERT_NE(nullptr, store().add(202, UINT32));
    log(202, 7);  // the read fails (no such subindex)
    // None of the three changes may leave a trace: there is no list to read out, and the file's
    // next slot is still 0.
    EXPECT_EQ(nullptr, CParameterHistory_getItems(history));
    EXPECT_EQ(0u, header(bytes(kParameterHistoryPath)).next);

    CParameterHistory_clear(history, eHistorySwitchOff);
    int readsBefore = store().reads;
    // Parameter 202 exists and subindex 1 is the default, so only the switched-off history can
    // keep the read count unchanged.
    log(202);
    EXPECT_EQ(readsBefore, store().reads) << "a switched-off history reads nothing";
    EXPECT_EQ(nullptr, CParameterHistory_getItems(history));
}

TEST_F(ParameterHistoryReadBack, BusyRemoteParameterIsRetried) {
    ASSERT_NE(nullptr, store().add(300, UINT32, "0xCAFE"));

    store().busyReads = 3;
    log(300);
    // Three busy answers and then the read that succeeds.
    EXPECT_EQ(4, store().reads);
    auto logged = readOut(CParameterHistory_getItems(history));
    ASSERT_EQ(1u, logged.size());

    store().reads = 0;
    // Far more busy answers than there are tries, so the read never succeeds.
    store().busyReads = 1000;
    auto start = std::chrono::steady_clock::now();
    // Called directly instead of through log(), so that the time measured is what the caller is
    // held up and does not include settle().
    CParameterHistory_logChange(history, 0, 7, 300, 1);
    auto held = std::chrono::steady_clock::now() - start;
    settle();
    EXPECT_EQ(kParameterReadBackTries, store().reads);
    EXPECT_GE(held, std::chrono::milliseconds(95)) << "the writer waits about 100 x 1 ms";
    // The one entry is that of the first change. Reading the items out does not remove them from
    // the history.
    EXPECT_EQ(1u, readOut(CParameterHistory_getItems(history)).size()) << "no entry for the busy parameter";
}

TEST_F(ParameterHistoryReadBack, FullHistoryKeepsTheNewestHundred) {
    ASSERT_NE(nullptr, store().add(400, UINT16));
    for (std::uint16_t n = 0; n < 130; ++n) {
        ASSERT_EQ(0, store().write(400, 1, &n, 2));
        // There is no settle between the changes, yet each must record its own n. The value
        // therefore has to be read during the call, before the next turn overwrites it.
        CParameterHistory_logChange(history, 0, 7, 400, 1);
    }
    settle();
    auto logged = readOut(CParameterHistory_getItems(history));
    ASSERT_EQ(kParameterHistoryCapacity, logged.size());
    std::uint16_t newest = 0;
    std::memcpy(&newest, logged.front().value.data(), 2);
    std::uint16_t oldest = 0;
    std::memcpy(&oldest, logged.back().value.data(), 2);
    EXPECT_EQ(129, newest);
    // Values 0 to 129 were logged and 100 are kept, so 0 to 29 have been overwritten.
    EXPECT_EQ(30, oldest);
    std::vector<std::uint8_t> file = bytes(kParameterHistoryPath);
    // 24 bytes of header and 100 records of 280 bytes, each made of 32 bytes of fields and 248 of
    // value.
    EXPECT_EQ(28024u, file.size());
    // The 130 records filled all 100 slots and then slots 0 to 29 again.
    EXPECT_EQ(30u, header(file).next);
}

TEST_F(ParameterHistoryReadBack, SecretsAreRecordedWithoutTheirValue) {
    for (std::uint16_t index : kHistorySecretParameters) {
        SCOPED_TRACE(index);
        ASSERT_NE(nullptr, store().add(index, UINT16));
        const std::uint16_t secret = 0x5EC7;
        ASSERT_EQ(0, store().write(index, 1, &secret, 2));
        // Set to zero after the store has been prepared, so that any count left comes from logging
        // the change.
        store().reads = 0;
        log(index, 1, 3, 3);
        EXPECT_EQ(0, store().reads) << "the value is not even read";

        std::vector<std::uint8_t> file = bytes(kParameterHistoryPath);
        // Plain next - 1 is enough as long as the ring has not wrapped, unlike in the data type
        // test.
        std::vector<std::uint8_t> entry = slot(file, header(file).next - 1);
        EXPECT_EQ(index, be32(entry, 20));
        EXPECT_EQ(std::vector<std::uint8_t>(kParameterHistoryValueSize, 0),
                  std::vector<std::uint8_t>(entry.begin() + 32, entry.end()));
        auto logged = readOut(CParameterHistory_getItems(history));
        ASSERT_FALSE(logged.empty());
        EXPECT_EQ(index, logged[0].record.index);
        // The value item keeps the two bytes of a UINT16, both zero, so the entry shows that the
        // parameter changed but not to what.
        EXPECT_EQ((std::vector<std::uint8_t>{0, 0}), logged[0].value);
    }
}
