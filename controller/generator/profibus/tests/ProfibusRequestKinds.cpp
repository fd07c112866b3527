// Request records of the master to response records, one row per request
// kind, the paging of the error lists, and malformed requests.

#include <functional>
#include <string>

#include "ProfibusApplicationFixture.h"
#include "base/ErrorNumbers.h"

namespace {

using namespace pbapp;
using Bytes = std::vector<std::uint8_t>;

// Sends request records straight to the application, without a link, and compares the response
// records. Most answers are compared in tables, where each row gets a freshly started application
// and the response data, its status byte and side effects are checked. The paged error lists need
// several requests to one application, because the position in the list carries over from one
// request to the next. Parameter writes, reports and error resets are read from the fakes.
class ProfibusRequestKindsTest : public ProfibusApplicationFixture {};

struct KindRow {
    const char* name;
    int modules;
    // Runs after the start and before the request, to bring the process data into the state the
    // answer depends on.
    std::function<void(CQR77ProfibusApplication*)> setup;
    Record request;
    Bytes response;  // D[0..L-1]
};

// Builds the expected answer to a range request: six header bytes, then one 16-bit value per
// channel, low byte first. Channels 0 to 32 take 6 + 66 = 72 bytes. With 8 modules 166 channels
// exist, but 0 to 36 already take 6 + 74 = 80 bytes, the largest L, so the answer stops there.
Bytes rangeAnswer(std::uint8_t d0, int first, int last, int n, std::function<std::uint16_t(int)> value) {
    Bytes out{d0, 0, 0, 0, static_cast<std::uint8_t>(last), static_cast<std::uint8_t>(n)};
    for (int ch = first; ch <= last; ++ch) {
        le16(out, value(ch));
    }
    return out;
}

TEST_F(ProfibusRequestKindsTest, EachKindAnswersItsRecord) {
    const auto none = [](CQR77ProfibusApplication*) {};
    // Channel 3 holds 100 with flag 0x0200 set, and the rows expect 0xFF9C, which is -100 in 16
    // bits.
    const auto flagged = [](CQR77ProfibusApplication* a) {
        CQR77ProcessDataTable_setActualValue(a->itsCQR77ProcessDataTable, 3, 100);
        CQR77ProcessDataTable_setAnalogInputFlag(a->itsCQR77ProcessDataTable, 3, 0x0200);
    };
    Bytes readBack{1, 0, 0x12, 0x34, 1};
    // Each item is its code and a 32-bit value. 4660 is 0x1234, the digits of bytes 2 and 3; code
    // 99 is answered with all bits set.
    for (std::uint8_t code : {20, 99, 25}) {
        readBack.push_back(code);
        le32(readBack, code == 20 ? 4660 : code == 25 ? 1 : 0xFFFFFFFF);
    }
    // In "mdf ai" items 4 and 17 are taken and 21 is not: D5 counts the codes not taken, and they
    // follow from D7 on.
    const KindRow rows[] = {
        {"ident 1", 1, none, request(1, {1, 0xA1, 0xA2, 0xA3}), {1, 0xA1, 0xA2, 2}},
        {"ident 2", 1, none, request(1, {2, 0xA1, 0xA2, 0xA3}), {2, 0xA1, 0xA2, 3, 8, 11, 0, 0}},
        {"ident 3", 1, none, request(1, {3}), {3, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"mdf ai", 1, none, request(3, withItems({1, 0, 0x12, 0x34, 2, 0, 5}, {{4, 100}, {17, 9}, {21, 1}})),
         {1, 0, 0x12, 0x34, 2, 1, 5, 21}},
        {"mdf end", 1, none, request(3, {1, 0, 0x12, 0x34, 0xFF, 0, 7}), {1, 0, 0x12, 0x34, 0xFF, 0, 7}},
        {"error state", 1, none, request(4, {1, 0, 0x12, 0x34, 0, 0, 0, 0}),
         {1, 0, 0x12, 0x34, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}},
        {"acknowledge", 1, none, request(6, {1}), {1}},
        {"values 1 module", 1, flagged, request(7, {1, 0, 0, 0, 0}),
         rangeAnswer(1, 0, 32, 33, [](int ch) { return ch == 3 ? 0xFF9C : 0; })},
        {"values 8 modules", 8, none, request(7, {1, 0, 0, 0, 0}),
         rangeAnswer(1, 0, 36, 166, [](int) { return 0; })},
        {"values past the end", 8, none, request(7, {5, 0, 0, 0, 200}), {5, 0, 0, 0, 166, 166}},
        {"values list", 1, flagged, request(7, {2, 0, 0, 0, 3, 0, 0, 40, 0, 0}),
         {2, 0, 0, 0, 3, 0x9C, 0xFF, 0, 0, 0}},
        {"control read-back", 1, none, request(9, withItems({1, 0, 0x12, 0x34, 0}, {{20, 0}, {99, 0}, {25, 0}})),
         readBack},
        {"error detail without errors", 1, none, request(250, {0, 0, 1}), {0, 0, 0, 0}},
    };
    for (const KindRow& row : rows) {
        SCOPED_TRACE(row.name);
        start(row.modules);
        row.setup(app);
        const Record response = transact(row.request);
        EXPECT_EQ(responseData(response), row.response);
        EXPECT_EQ(response[3], 0);
        // The next row may need another module count, so the application is rebuilt; clearing app
        // keeps no pointer to the destroyed one.
        TearDown();
        app = nullptr;
    }
}

TEST_F(ProfibusRequestKindsTest, MdfItemsReachTheTableAndTheEndStartsTheDownload) {
    start(3);
    // One item list for channel 20 reaches all three modules, whose channels lie 19 apart: 20, 39
    // and 58. 0xFFFFFFFE is -2 as a signed value.
    transact(request(3, withItems({1, 0, 0, 0, 2, 0, 20}, {{4, 500}, {13, 0xFFFFFFFE}})));
    CQR77ProcessDataTable* t = app->itsCQR77ProcessDataTable;
    for (int ch : {20, 39, 58}) {
        EXPECT_EQ(CQR77ProcessDataTable_getAnalogInputValues(t, ch).minValue, 500) << ch;
        EXPECT_EQ(CQR77ProcessDataTable_getAnalogInputValues(t, ch).exponent, -2) << ch;
    }
    // Item 12 carries 0x1FF, but the table keeps 9, the channel number from D6.
    transact(request(3, withItems({1, 0, 0, 0, 4, 0, 9}, {{6, 7}, {12, 0x1FF}})));
    EXPECT_EQ(CQR77ProcessDataTable_getDigitalIOValues(t, 9).timeValue, 7);
    EXPECT_EQ(CQR77ProcessDataTable_getDigitalIOValues(t, 9).channelIdent, 9);  // its own number in a module block
    // Block 0xFF carries no items; it ends the transfer, resets the errors once and leaves the
    // trace looked for below.
    transact(request(3, {1, 0, 0, 0, 0xFF, 0, 0}));
    EXPECT_EQ(fakeApplicationServices().errorResets.load(), 1);
    bool traced = false;
    for (const FakeEvent& e : fakeEventsSnapshot()) {
        traced = traced || (e.code == 0x0F000000u && e.value1 == 1);
    }
    EXPECT_TRUE(traced);
}

TEST_F(ProfibusRequestKindsTest, ClockFromTheMasterSetsTheBoardTimeBeyondTwoSeconds) {
    start();
    // The time follows the four header bytes as 32-bit seconds, low byte first.
    const auto timeRequest = [](std::uint32_t t) {
        Bytes d{1, 0, 0, 0};
        le32(d, t);
        return request(4, d);
    };
    setTime(1700000000);
    transact(timeRequest(1700000002));  // the first is always taken
    EXPECT_EQ(writesOf(337), 1);
    // Set again so that the difference is exactly 2 s, whatever the first request left behind.
    setTime(1700000000);
    transact(timeRequest(1700000002));  // 2 s ahead: left alone
    EXPECT_EQ(writesOf(337), 1);
    transact(timeRequest(1700000003));
    EXPECT_EQ(writesOf(337), 2);
    const FakeParameter written = fakeParameterSnapshot(337);
    std::int64_t seconds = 0;
    // Must stop the test on another size, since the copy below reads eight bytes.
    ASSERT_EQ(written.bytes.size(), 16u);
    std::memcpy(&seconds, written.bytes.data(), sizeof seconds);
    EXPECT_EQ(seconds, 1700000003);
}

TEST_F(ProfibusRequestKindsTest, ErrorCodesComeInPagesOfEighteen) {
    start();
    // Two more than a page holds: 18 codes take 6 + 72 = 78 bytes, and a 19th would make 82, above
    // the limit of 80.
    for (std::uint32_t i = 0; i < 20; ++i) {
        fakeApplicationServices().activeErrors.push_back({1, 60000 + i, 1, i, 0});
    }
    Record first = transact(request(5, {1, 0, 0, 0}));
    EXPECT_EQ(first[kLength], 6 + 18 * 4);
    // Bytes 2 and 3 give the index of the last code sent, 17 here; once the list is finished they
    // give the count, 20. Bytes 4 and 5 give the last index of the list, 19.
    EXPECT_EQ(readLe16(first, 2), 17);
    EXPECT_EQ(readLe16(first, 4), 19);
    EXPECT_EQ(readLe32(first, 6), 12100000u + 60000);
    // D2 = 1 asks for the next page, D2 = 0 for the first.
    Record second = transact(request(5, {1, 0, 1, 0}));
    EXPECT_EQ(second[kLength], 6 + 2 * 4);
    EXPECT_EQ(readLe32(second, 6), 12100000u + 60018);
    EXPECT_EQ(readLe16(second, 2), 20);
    // after the end nothing is sent again until a new first page
    Record third = transact(request(5, {1, 0, 1, 0}));
    EXPECT_EQ(third[kLength], 6);
    EXPECT_EQ(readLe16(third, 2), 20);
    Record again = transact(request(5, {1, 0, 0, 0}));
    EXPECT_EQ(again[kLength], 6 + 18 * 4);
}

TEST_F(ProfibusRequestKindsTest, ErrorDetailsComeInPagesOfThree) {
    start();
    // A detail takes 25 bytes, so three make 4 + 75 = 79 and a fourth has to wait for the second
    // page.
    for (std::uint32_t i = 0; i < 4; ++i) {
        fakeApplicationServices().activeErrors.push_back({0, 61000 + i, 10 + i, 20 + i, 1000 + static_cast<int>(i)});
    }
    // Another class than the one requested, so it must not appear: the second page holds the
    // fourth warning alone.
    fakeApplicationServices().activeErrors.push_back({1, 61600, 1, 1, 5});
    Record first = transact(request(250, {0, 0, 0}));
    EXPECT_EQ(first[kLength], 4 + 3 * 25);
    EXPECT_EQ(readLe16(first, 0), 1);
    EXPECT_EQ(readLe16(first, 2), 2);
    // Class 0 adds 12000000 to the error number, where class 1 adds 12100000.
    EXPECT_EQ(readLe32(first, 4), 12000000u + 61000);
    EXPECT_EQ(readLe32(first, 8), 1000u);
    EXPECT_EQ(first[kData + 12], 7);
    EXPECT_EQ(readLe32(first, 13), 1u);  // unit number
    EXPECT_EQ(readLe32(first, 17), 10u);
    EXPECT_EQ(readLe32(first, 21), 20u);
    // D0 = 1 continues the list; the class in D2 stays the same.
    Record second = transact(request(250, {1, 0, 0}));
    EXPECT_EQ(second[kLength], 4 + 25);
    EXPECT_EQ(readLe32(second, 4), 12000000u + 61003);
    EXPECT_EQ(readLe16(second, 2), 0);
    Record third = transact(request(250, {1, 0, 0}));
    EXPECT_EQ(responseData(third), (Bytes{0, 0, 0, 0}));
    Record all = transact(request(250, {0, 0}));  // L 2: every class
    EXPECT_EQ(all[kLength], 4 + 3 * 25);
}

TEST_F(ProfibusRequestKindsTest, ClassWithoutActiveErrorsIsAnEmptyAnswerWithoutWarning) {
    start();
    fakeApplicationServices().activeErrors.push_back({1, 61600, 1, 1, 5});  // alarms only
    Record r = transact(request(250, {0, 0, 0}));  // warnings
    EXPECT_EQ(responseData(r), (Bytes{0, 0, 0, 0}));
    // 16 is the source the reader reports for a refused open and 18 for a read without one; an
    // empty class must cause neither.
    EXPECT_EQ(reportsOf(kErrorSoftwareFault, 16), 0);
    EXPECT_EQ(reportsOf(kErrorSoftwareFault, 18), 0);
}

struct BadRow {
    const char* name;
    Record request;
    Bytes response;         // D[0..L-1]
    std::uint8_t status;    // response byte 3
    // Called after the response and before TearDown, as it may look into the application.
    std::function<void(CQR77ProfibusApplication*)> check;
};

TEST_F(ProfibusRequestKindsTest, MalformedRequestsGetThePlannedAnswers) {
    const auto nothing = [](CQR77ProfibusApplication*) {};
    const auto noClock = [](CQR77ProfibusApplication*) { EXPECT_EQ(writesOf(337), 0); };
    // Filled up to 80 data bytes, so that only the L of 200 given with the request is wrong.
    Bytes tooLong = withItems({2, 0, 0, 0, 0xFF}, {{1, 9}});
    tooLong.resize(80, 0);
    // Some numbers behind the rows: one module has channels 0 to 32, so 33 is out of range. L = 9
    // leaves four of the item's five bytes after the five header bytes, so the item is dropped.
    // 12345 is 0x3039 and comes back as 0x39, 0x30. An L above 80 gives status 16 for a control
    // request, but status 0 and an untouched table for an mdf request.
    const BadRow rows[] = {
        {"ident with D0 9", request(1, {9}), {}, 0, nothing},
        {"mdf with D0 2", request(3, withItems({2, 0, 0, 0, 2, 0, 5}, {{4, 1}})), {}, 0,
         [](CQR77ProfibusApplication* a) {
             EXPECT_EQ(CQR77ProcessDataTable_getAnalogInputValues(a->itsCQR77ProcessDataTable, 5).minValue, 0);
         }},
        {"mdf channel past the range", request(3, withItems({1, 0, 0, 0, 2, 0, 33}, {{4, 1}})),
         {}, 0, nothing},
        {"mdf unknown codes", request(3, withItems({1, 0, 0, 0, 3, 0, 1}, {{0, 1}, {9, 1}, {200, 1}})),
         {1, 0, 0, 0, 3, 3, 1, 0, 9, 200}, 0, nothing},
        {"mdf above 80", request(3, withItems({1, 0, 0, 0, 2, 0, 5}, {{4, 1}}), 81), {1, 0, 0, 0, 2, 0, 5}, 0,
         [](CQR77ProfibusApplication* a) {
             EXPECT_EQ(CQR77ProcessDataTable_getAnalogInputValues(a->itsCQR77ProcessDataTable, 5).minValue, 0);
         }},
        {"control above 80", request(9, tooLong, 200), {}, 16, [](CQR77ProfibusApplication*) {
             EXPECT_EQ(writesOf(5100), 0);
         }},
        {"control item cut by L", request(9, withItems({2, 0, 0, 0, 0xFF}, {{1, 9}}), 9), {2, 0, 0, 0, 1}, 0,
         [](CQR77ProfibusApplication*) { EXPECT_EQ(writesOf(5100), 0); }},
        {"generator type unknown", request(9, withItems({2, 0, 0, 0, 0xFF}, {{21, 12345}})),
         {2, 0, 0, 0, 1, 21, 0x39, 0x30, 0, 0}, 0,
         [](CQR77ProfibusApplication*) { EXPECT_EQ(reportsOf(kErrorGeneratorTypeCode, 12345), 1); }},
        {"module count differs", request(9, withItems({2, 0, 0, 0, 0xFF}, {{24, 3}})), {2, 0, 0, 0, 1, 24, 3, 0, 0, 0},
         0,
         [](CQR77ProfibusApplication*) {
             EXPECT_EQ(reportsOf(kErrorModuleCountMismatch, 3), 1);
             EXPECT_EQ(writesOf(5204), 0);
         }},
        {"detail with class 2", request(250, {0, 0, 2}), {0, 0, 0, 0}, 0, nothing},
        {"clock zero", request(4, {1, 0, 0, 0, 0, 0, 0, 0}), {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0, noClock},
        {"clock before 2000", request(4, {1, 0, 0, 0, 1, 0, 0, 0}), {1, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0}, 0,
         noClock},
        {"acknowledge D0 0", request(6, {0}), {}, 0,
         [](CQR77ProfibusApplication*) { EXPECT_EQ(fakeApplicationServices().errorResets.load(), 0); }},
        {"unknown kind", request(2, {1, 2, 3}), {}, 0, nothing},
    };
    for (const BadRow& row : rows) {
        SCOPED_TRACE(row.name);
        start();
        const Record response = transact(row.request);
        EXPECT_EQ(responseData(response), row.response);
        EXPECT_EQ(response[3], row.status);
        row.check(app);
        TearDown();
        app = nullptr;
    }
}

TEST_F(ProfibusRequestKindsTest, ModuleCountTakenOnceAndWrittenOnlyWhenItAgrees) {
    start();
    transact(request(9, withItems({2, 0, 0, 0, 0xFF}, {{24, 1}})));
    EXPECT_EQ(u8Of(5204), 1);
    // The count was settled by the first request, so 4 is neither written nor kept.
    transact(request(9, withItems({2, 0, 0, 0, 0xFF}, {{24, 4}})));
    EXPECT_EQ(writesOf(5204), 1);
    EXPECT_EQ(app->nrOf12kWModulesMaster.load(), 1);
}

TEST_F(ProfibusRequestKindsTest, UnreadableClockLeavesItAlone) {
    start();
    Bytes d{1, 0, 0, 0};
    le32(d, 1700000100);
    transact(request(4, d));  // the first: set
    // Only the second request meets the failure; the first has already used up the rule that the
    // first time is always taken.
    fakeFail(337, 14);
    le32(d, 0);
    Bytes d2{1, 0, 0, 0};
    // Far more than 2 s ahead, so it would be written if the clock could be read.
    le32(d2, 1800000000);
    // Drops the write of the first request, which the count below would otherwise include.
    fakeClearRecords();
    transact(request(4, d2));
    EXPECT_EQ(writesOf(337), 0);
    EXPECT_EQ(reportsOf(kErrorSoftwareFault, 14), 1);  // the fake reports the result code as source
}

}  // namespace
