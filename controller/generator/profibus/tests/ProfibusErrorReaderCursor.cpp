// The active-error reader: n records, then the end, nothing more until the
// next open; an empty class opens without a report.

#include "ProfibusApplicationFixture.h"
#include "base/ErrorNumbers.h"
#include "base/HistoryEntries.h"

namespace {

using namespace pbapp;

// Walks the reader over active errors that the tests put into the fake application services. A
// reader is opened for a class, read record by record until it returns 0, and closed before the
// next open. The fixture supplies the application that owns the reader.
class ProfibusErrorReaderTest : public ProfibusApplicationFixture {};

TEST_F(ProfibusErrorReaderTest, WalksTheSnapshotOnceUntilTheNextOpen) {
    start();
    for (std::uint32_t i = 0; i < 3; ++i) {
        fakeApplicationServices().activeErrors.push_back({1, 100 + i, 1, i, 0});
    }
    CQR77ProfibusErrorReader* reader = CQR77ProfibusApplication_getItsCQR77ProfibusErrorReader(app);
    ASSERT_EQ(CQR77ProfibusErrorReader_open(reader, 1), 1);
    EXPECT_EQ(CQR77ProfibusErrorReader_getCount(reader), 3);
    // This is 1 before the first read and 0 after each record, the last included, so the end of
    // the walk shows in isEndReached instead.
    EXPECT_EQ(CQR77ProfibusErrorReader_isAtEnd(reader), 1);
    ErrorHistoryRecord record{};
    for (std::uint32_t i = 0; i < 3; ++i) {
        ASSERT_EQ(CQR77ProfibusErrorReader_getNextRecord(reader, &record), 1);
        // Class 1 adds 12100000 to the error number: 100 becomes 12100100.
        EXPECT_EQ(record.errorCode, 12100000u + 100 + i);
        EXPECT_EQ(CQR77ProfibusErrorReader_isAtEnd(reader), 0);
    }
    EXPECT_EQ(CQR77ProfibusErrorReader_getNextRecord(reader, &record), 0);
    EXPECT_EQ(CQR77ProfibusErrorReader_isEndReached(reader), 1);
    // Three records and the one read that met the end make 4; further reads do not move it.
    EXPECT_EQ(CQR77ProfibusErrorReader_getPosition(reader), 4);
    for (int i = 0; i < 3; ++i) {  // no second round
        EXPECT_EQ(CQR77ProfibusErrorReader_getNextRecord(reader, &record), 0);
    }
    EXPECT_EQ(CQR77ProfibusErrorReader_getPosition(reader), 4);
    ASSERT_EQ(CQR77ProfibusErrorReader_close(reader), 1);
    EXPECT_EQ(CQR77ProfibusErrorReader_close(reader), 1);  // closed already
    // The pushed errors have class 1, yet opening with 4 delivers them too.
    ASSERT_EQ(CQR77ProfibusErrorReader_open(reader, 4), 1);
    EXPECT_EQ(CQR77ProfibusErrorReader_isEndReached(reader), 0);
    EXPECT_EQ(CQR77ProfibusErrorReader_getNextRecord(reader, &record), 1);
    EXPECT_EQ(record.errorCode, 12100000u + 100);
    EXPECT_TRUE(fakeReportsSnapshot().empty());
}

TEST_F(ProfibusErrorReaderTest, EmptyClassOpensQuietlyAndAnUnknownClassIsRefused) {
    start();
    CQR77ProfibusErrorReader* reader = CQR77ProfibusApplication_getItsCQR77ProfibusErrorReader(app);
    ASSERT_EQ(CQR77ProfibusErrorReader_open(reader, 0), 1);
    EXPECT_EQ(CQR77ProfibusErrorReader_getCount(reader), 0);
    ErrorHistoryRecord record{};
    EXPECT_EQ(CQR77ProfibusErrorReader_getNextRecord(reader, &record), 0);
    EXPECT_EQ(CQR77ProfibusErrorReader_isEndReached(reader), 1);
    EXPECT_TRUE(fakeReportsSnapshot().empty());
    CQR77ProfibusErrorReader_close(reader);
    EXPECT_EQ(CQR77ProfibusErrorReader_open(reader, 2), 0);
    EXPECT_EQ(reportsOf(kErrorSoftwareFault, 16), 1);
    // After a refused open a read is reported with source 18, while reading past the end of an
    // open empty list reports nothing.
    EXPECT_EQ(CQR77ProfibusErrorReader_getNextRecord(reader, &record), 0);
    EXPECT_EQ(reportsOf(kErrorSoftwareFault, 18), 1);
}

}  // namespace
