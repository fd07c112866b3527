// The event and error histories: nothing is taken before activation, entries
// are stored big-endian in their slots and read out newest first as records
// of types 82 and 80, the error read-out selects by class, the three clear
// modes, a failed activation, and the power-failure notices.
#include <cstdio>
#include <vector>

#include "system/logging/CCircularBuffer.h"
#include "system/logging/CErrorHistory.h"
#include "system/logging/CErrorLogItem.h"
#include "system/logging/CEventHistory.h"
#include "system/logging/CEventLogItem.h"
#include "system/errors/ErrorHandlerTypes.h"
#include "HistoryTestSupport.h"
#include "sim/SimClock.h"

using namespace history_test;

namespace {

// Empties the list and frees it with its items, so each list from CEventHistory_getItems can be
// passed in directly and must not be used afterwards. Null, the answer for no entries, becomes an
// empty vector.
std::vector<EventHistoryRecord> eventRecords(RiCList* list) {
    std::vector<EventHistoryRecord> records;
    if (list == nullptr) {
        return records;
    }
    while (void* item = frameworkListRemoveHead(list)) {
        auto* logItem = static_cast<CEventLogItem*>(item);
        EventHistoryRecord record{};
        // The record is 4 bytes longer than the 20-byte stored entry, because its seconds are
        // widened from 32 to 64 bits.
        EXPECT_EQ(24u, CEventLogItem_getSize(logItem));
        EXPECT_EQ(0, CEventLogItem_getRecord(logItem, &record));
        records.push_back(record);
        CEventLogItem_Destroy(logItem);
    }
    frameworkListDestroy(list);
    return records;
}

// Works like eventRecords for error items: it uses up the list, and null gives an empty vector.
// The order is kept, so index 0 is the newest entry.
std::vector<ErrorHistoryRecord> errorRecords(RiCList* list) {
    std::vector<ErrorHistoryRecord> records;
    if (list == nullptr) {
        return records;
    }
    while (void* item = frameworkListRemoveHead(list)) {
        auto* logItem = static_cast<CErrorLogItem*>(item);
        ErrorHistoryRecord record{};
        EXPECT_EQ(0, CErrorLogItem_getRecord(logItem, &record));
        records.push_back(record);
        CErrorLogItem_Destroy(logItem);
    }
    frameworkListDestroy(list);
    return records;
}

}  // namespace

class EventAndErrorHistories : public HistoryFileTest {
protected:
    void SetUp() override {
        HistoryFileTest::SetUp();
        events = CEventHistory_Create();
        errors = CErrorHistory_Create();
        // The return values differ in sense: startBehavior gives 1 for success, while activate and
        // clear give 0. Started histories still take no entries until a test activates them.
        ASSERT_EQ(1, CEventHistory_startBehavior(events));
        ASSERT_EQ(1, CErrorHistory_startBehavior(errors));
    }
    void TearDown() override {
        // Work still queued has to finish before the buffers are dropped, and the second settle
        // below lets the dropping itself finish before the histories are destroyed.
        settle();
        // the histories do not own their buffers' end: drop them first
        CEventHistory_clear(events, eHistoryDrop);
        CErrorHistory_clear(errors, eHistoryDrop);
        settle();
        CEventHistory_Destroy(events);
        CErrorHistory_Destroy(errors);
        HistoryFileTest::TearDown();
    }
    // A history as after a restart: the old one ends with its buffer (the
    // file stays), a new one is created and activated.
    void restartEvents() {
        // Queued entries must reach the file first, since the new history knows only what it loads
        // from there.
        settle();
        CCircularBuffer_terminate(events->itsCircularBuffer);
        // The buffer has been ended separately, so the pointer is taken away before
        // CEventHistory_Destroy could meet it again.
        events->itsCircularBuffer = nullptr;
        settle();
        CEventHistory_Destroy(events);
        events = CEventHistory_Create();
        ASSERT_EQ(1, CEventHistory_startBehavior(events));
        // A failed ASSERT leaves only this helper, not the calling test, which would then go on
        // with a history that is not active.
        ASSERT_EQ(0, CEventHistory_activate(events));
    }

    CEventHistory* events = nullptr;
    CErrorHistory* errors = nullptr;
};

TEST_F(EventAndErrorHistories, NothingIsTakenBeforeActivation) {
    // Neither call reports the loss of its entry; the checks below find it in the null read-outs
    // and, for the events, in the absent file.
    CEventHistory_logEvent(events, 0x00000001, 1, 0);
    CErrorHistory_logError(errors, 10, 0, kErrorClassAlarm, 61301, 0, 0);
    settle();
    EXPECT_EQ(nullptr, CEventHistory_getItems(events));
    EXPECT_EQ(nullptr, CErrorHistory_getItems(errors, eErrorHistoryAll));
    EXPECT_FALSE(exists(kEventHistoryPath));

    ASSERT_EQ(0, CEventHistory_activate(events));
    // Activation alone already creates the file, with its header and no entries.
    EXPECT_EQ(emptyFile(1, kEventHistoryCapacity), bytes(kEventHistoryPath));
    EXPECT_EQ(nullptr, CEventHistory_getItems(events)) << "the early event left no trace";
    CEventHistory_logEventAt(events, 100, 5, 0x00020003, 7, 8);
    settle();
    auto records = eventRecords(CEventHistory_getItems(events));
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(100, records[0].seconds);
    EXPECT_EQ(0x00020003u, records[0].eventCode);
    // The entry logged before must still be there afterwards, so activating again neither empties
    // the history nor loads the entry twice.
    EXPECT_EQ(0, CEventHistory_activate(events)) << "a second activation reuses the buffer";
    EXPECT_EQ(1u, eventRecords(CEventHistory_getItems(events)).size());
}

TEST_F(EventAndErrorHistories, EntriesAreStoredBigEndianAndReadOutNewestFirst) {
    ASSERT_EQ(0, CEventHistory_activate(events));
    ASSERT_EQ(0, CErrorHistory_activate(errors));
    // Nearly all bytes differ within each field, so a wrong byte order or swapped fields cannot
    // pass unseen. The value -1 checks that a negative number is stored as four FF bytes.
    CEventHistory_logEventAt(events, 0x01020304, 0x00050607, 0x0E000002, -1, 0x0A0B0C0D);
    // The bit pattern 0x80000000 is the smallest 32-bit number, -2147483648, and 999999 is the
    // last microsecond of a second.
    CEventHistory_logEventAt(events, static_cast<std::int32_t>(0x80000000u), 999999, 0x00000001, 1, 0);
    CErrorHistory_logError(errors, 0x11223344, 0x00010203, kErrorClassAlarm, 61301, 0xA1A2A3A4u, 0xB1B2B3B4u);
    settle();

    std::vector<std::uint8_t> eventFile = bytes(kEventHistoryPath);
    EXPECT_TRUE(crcMatches(eventFile));
    // Five fields of four bytes: seconds, microseconds, event code and the two values. The older
    // entry is in slot 0, as slots fill in the order of logging.
    const std::vector<std::uint8_t> firstEvent = {0x01, 0x02, 0x03, 0x04, 0x00, 0x05, 0x06, 0x07, 0x0E, 0x00,
                                                  0x00, 0x02, 0xFF, 0xFF, 0xFF, 0xFF, 0x0A, 0x0B, 0x0C, 0x0D};
    EXPECT_EQ(firstEvent, slot(eventFile, 0));
    std::vector<std::uint8_t> errorFile = bytes(kErrorHistoryPath);
    EXPECT_TRUE(crcMatches(errorFile));
    // Six fields of four bytes: seconds, microseconds, class, number, value and source. The class
    // is 1 for an alarm, and the number 61301 is 0xEF75. The class and number are stored
    // separately and joined to one code only at read-out.
    const std::vector<std::uint8_t> firstError = {0x11, 0x22, 0x33, 0x44, 0x00, 0x01, 0x02, 0x03,
                                                  0x00, 0x00, 0x00, 0x01, 0x00, 0x00, 0xEF, 0x75,
                                                  0xA1, 0xA2, 0xA3, 0xA4, 0xB1, 0xB2, 0xB3, 0xB4};
    EXPECT_EQ(firstError, slot(errorFile, 0));

    auto records = eventRecords(CEventHistory_getItems(events));
    ASSERT_EQ(2u, records.size());
    // The second event logged comes first. Its place follows the order of logging and not the time
    // stamps, as its seconds are far below those of the other one.
    EXPECT_EQ(-2147483648LL, records[0].seconds) << "32-bit seconds are sign-extended";
    EXPECT_EQ(999999u, records[0].microseconds);
    EXPECT_EQ(0x01020304LL, records[1].seconds);
    EXPECT_EQ(0x00050607u, records[1].microseconds);
    EXPECT_EQ(0x0E000002u, records[1].eventCode);
    EXPECT_EQ(0xFFFFFFFFu, records[1].value1);
    EXPECT_EQ(0x0A0B0C0Du, records[1].value2);

    auto errorList = errorRecords(CErrorHistory_getItems(errors, eErrorHistoryAll));
    ASSERT_EQ(1u, errorList.size());
    EXPECT_EQ(0x11223344LL, errorList[0].seconds);
    // The sum is 12161301: the base, one times 100000 for the alarm class, and the error number.
    EXPECT_EQ(12000000u + 100000u + 61301u, errorList[0].errorCode);
    EXPECT_EQ(0xA1A2A3A4u, errorList[0].value);
    EXPECT_EQ(0xB1B2B3B4u, errorList[0].source);
}

TEST_F(EventAndErrorHistories, LogEventStampsTheBoardTime) {
    ASSERT_EQ(0, CEventHistory_activate(events));
    struct timeval board {};
    board.tv_sec = 1700000000;
    ASSERT_EQ(0, simClockSet(&board));
    CEventHistory_logEvent(events, 0x00000003, 0, 0);
    settle();
    // The clock goes back only after settle, when the entry already has its stamp, and before the
    // checks, so that a failing ASSERT cannot leave the changed time to later tests.
    simClockReset();
    auto records = eventRecords(CEventHistory_getItems(events));
    ASSERT_EQ(1u, records.size());
    // The simulated clock may run on between setting it and logging, so a range of one minute is
    // accepted instead of one exact second.
    EXPECT_GE(records[0].seconds, 1700000000);
    EXPECT_LT(records[0].seconds, 1700000000 + 60);
}

TEST_F(EventAndErrorHistories, ErrorReadOutSelectsByClass) {
    ASSERT_EQ(0, CErrorHistory_activate(errors));
    // The times 1 to 4 give the order of logging. The classes are mixed, so a selector has to skip
    // entries in between: the alarms are the second and the fourth.
    CErrorHistory_logError(errors, 1, 0, kErrorClassWarning, 60001, 0, 0);
    CErrorHistory_logError(errors, 2, 0, kErrorClassAlarm, 61301, 0, 0);
    CErrorHistory_logError(errors, 3, 0, kErrorClassInformation, 60000, 0, 0);
    CErrorHistory_logError(errors, 4, 0, kErrorClassAlarm, 60100, 0, 0);
    settle();
    struct Case {
        int selector;
        std::vector<std::uint32_t> codes;  // newest first
    };
    // The read-out selectors are not the class numbers: warnings have class 0 in their code, yet
    // selector 0 gives nothing. An unknown selector such as 5 gives nothing either.
    const Case cases[] = {
        {eErrorHistoryAll, {12160100, 12360000, 12161301, 12060001}},
        {eErrorHistoryAlarms, {12160100, 12161301}},
        {eErrorHistoryWarnings, {12060001}},
        {eErrorHistoryInformation, {12360000}},
        {5, {}},
        {0, {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.selector);
        RiCList* list = CErrorHistory_getItems(errors, c.selector);
        // No matching entry means a null list, although the history itself holds four entries.
        if (c.codes.empty()) {
            EXPECT_EQ(nullptr, list);
            continue;
        }
        std::vector<std::uint32_t> codes;
        for (const ErrorHistoryRecord& record : errorRecords(list)) {
            codes.push_back(record.errorCode);
        }
        EXPECT_EQ(c.codes, codes);
    }
}

TEST_F(EventAndErrorHistories, ClearModes) {
    ASSERT_EQ(0, CEventHistory_activate(events));
    CEventHistory_logEventAt(events, 1, 0, 1, 0, 0);
    settle();

    // 0: off; entries and file stay, read-outs still work, new entries dropped
    EXPECT_EQ(0, CEventHistory_clear(events, eHistorySwitchOff));
    // Time and code are both 2, so this entry could be told from the first; the count of 1 below
    // shows that it was not taken.
    CEventHistory_logEventAt(events, 2, 0, 2, 0, 0);
    settle();
    EXPECT_EQ(1u, eventRecords(CEventHistory_getItems(events)).size());
    EXPECT_TRUE(exists(kEventHistoryPath));

    // 1: the file goes, the history stays on and keeps its entries in memory;
    // the next entry starts a new file at slot 0
    ASSERT_EQ(0, CEventHistory_activate(events));
    EXPECT_EQ(0, CEventHistory_clear(events, eHistoryDeleteFile));
    EXPECT_FALSE(exists(kEventHistoryPath));
    EXPECT_EQ(0, CEventHistory_clearFile(events)) << "nothing to delete";
    EXPECT_EQ(1u, eventRecords(CEventHistory_getItems(events)).size());
    CEventHistory_logEventAt(events, 3, 0, 3, 0, 0);
    settle();
    // Memory holds entries 1 and 3 while the new file holds only 3. The two differ until the next
    // restart.
    EXPECT_EQ(2u, eventRecords(CEventHistory_getItems(events)).size());
    std::vector<std::uint8_t> file = bytes(kEventHistoryPath);
    // Next is 1 because one slot is used, and offset 8 in the slot is the event code, behind four
    // bytes of seconds and four of microseconds.
    EXPECT_EQ(1u, header(file).next);
    EXPECT_EQ(3u, be32(slot(file, 0), 8));
    // after a restart only what the new file holds is left
    restartEvents();
    auto records = eventRecords(CEventHistory_getItems(events));
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(3u, records[0].eventCode);

    // 2: off, buffer dropped, file deleted; entries are dropped until the
    // next activation, which builds a new buffer from what is there then
    EXPECT_EQ(0, CEventHistory_clear(events, eHistoryDrop));
    settle();
    // The buffer is let go by the time settle returns, so a read-out has nothing to read and gives
    // null.
    EXPECT_EQ(nullptr, events->itsCircularBuffer);
    EXPECT_FALSE(exists(kEventHistoryPath));
    EXPECT_EQ(nullptr, CEventHistory_getItems(events));
    CEventHistory_logEventAt(events, 4, 0, 4, 0, 0);
    settle();
    ASSERT_EQ(0, CEventHistory_activate(events));
    // Entry 4 was logged while the history was off and is lost for good; it was not kept back for
    // the new buffer.
    EXPECT_EQ(nullptr, CEventHistory_getItems(events));
    CEventHistory_logEventAt(events, 5, 0, 5, 0, 0);
    settle();
    records = eventRecords(CEventHistory_getItems(events));
    ASSERT_EQ(1u, records.size());
    EXPECT_EQ(5u, records[0].eventCode);

    // Modes outside 0 to 2 are refused with 1, on either side of the range.
    EXPECT_EQ(1, CEventHistory_clear(events, 3));
    EXPECT_EQ(1, CErrorHistory_clear(errors, -1));
}

TEST_F(EventAndErrorHistories, PowerFailureKeepsTheFileAndQueuesTheEntries) {
    ASSERT_EQ(0, CErrorHistory_activate(errors));
    CErrorHistory_logError(errors, 1, 0, kErrorClassAlarm, 61301, 0, 0);
    settle();
    // These bytes, with one entry stored, are the reference for the whole time of the power
    // failure: the file must not change by a single byte.
    std::vector<std::uint8_t> before = bytes(kErrorHistoryPath);

    CErrorHistory_signalVuvudFail(errors);
    CErrorHistory_logError(errors, 2, 0, kErrorClassWarning, 60001, 0, 0);
    CErrorHistory_logError(errors, 3, 0, kErrorClassInformation, 60000, 0, 0);
    settle();
    // The read-out comes from memory, so the two entries that are not in the file yet are already
    // included.
    EXPECT_EQ(3u, errorRecords(CErrorHistory_getItems(errors, eErrorHistoryAll)).size());
    EXPECT_EQ(before, bytes(kErrorHistoryPath));
    EXPECT_EQ(1, CErrorHistory_clear(errors, eHistoryDeleteFile)) << "the file stays during a power failure";
    EXPECT_EQ(before, bytes(kErrorHistoryPath));

    CErrorHistory_unreportVuvudFail(errors);
    // There is no settle before this read, so the queued entries must be in the file by the time
    // CErrorHistory_unreportVuvudFail returns.
    std::vector<std::uint8_t> file = bytes(kErrorHistoryPath);
    EXPECT_TRUE(crcMatches(file));
    EXPECT_EQ(3u, header(file).next);
    // Offset 0 holds the seconds, here 2 and 3, so the queued entries were written in the order of
    // logging behind the one in slot 0.
    EXPECT_EQ(2u, be32(slot(file, 1), 0));
    EXPECT_EQ(3u, be32(slot(file, 2), 0));
    // The same call that was refused during the power failure succeeds once the notice is
    // withdrawn.
    EXPECT_EQ(0, CErrorHistory_clear(errors, eHistoryDeleteFile));
}

TEST_F(EventAndErrorHistories, ActivationWithoutMemoryLeavesTheHistoryOff) {
    frameworkTestFailAllocations(1);
    EXPECT_EQ(1, CEventHistory_activate(events));
    // Failing is switched off before the checks, so that settle, the read-out and the second
    // activation work with normal allocations.
    frameworkTestFailAllocations(0);
    EXPECT_EQ(0, events->active.load());
    CEventHistory_logEventAt(events, 1, 0, 1, 0, 0);
    settle();
    EXPECT_EQ(nullptr, CEventHistory_getItems(events));
    // A failed activation must not block a later one: the same object can be activated once memory
    // is available.
    EXPECT_EQ(0, CEventHistory_activate(events));
}

// Calls with a result answer null with their failure value, 1 or a null list; those without one
// only have to return.
TEST_F(EventAndErrorHistories, NullHistoryIsANoOp) {
    EXPECT_EQ(1, CEventHistory_activate(nullptr));
    EXPECT_EQ(1, CErrorHistory_clear(nullptr, eHistorySwitchOff));
    EXPECT_EQ(nullptr, CErrorHistory_getItems(nullptr, eErrorHistoryAll));
    CEventHistory_logEvent(nullptr, 1, 0, 0);
    CErrorHistory_logError(nullptr, 0, 0, 0, 0, 0, 0);
    CEventHistory_Destroy(nullptr);
    CErrorHistory_Destroy(nullptr);
}

TEST_F(EventAndErrorHistories, DroppedBufferWritesNoFileBehindTheDeletion) {
    ASSERT_EQ(0, CEventHistory_activate(events));
    // The many entries make it likely that the buffer is still writing when it is dropped, which
    // is the moment this test is about.
    for (int n = 0; n < 100; ++n) {
        CEventHistory_logEventAt(events, n, 0, 1, n, 0);
    }
    // the entries wait in the buffer's queue or are being written
    ASSERT_EQ(1, frameworkTaskWaitIdle(&events->ric_task, 5000));
    EXPECT_EQ(0, CEventHistory_clear(events, eHistoryDrop));
    settle();
    // Checked after settle, because a late write by the ending buffer would create the file again
    // after clear had deleted it.
    EXPECT_FALSE(exists(kEventHistoryPath));
}
