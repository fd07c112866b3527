/*
 * Tests the date device through an adapter and, in one case, the real-time clock device on its
 * own. A date record is 12 bytes: the seconds as a 64-bit integer, then the microseconds as a
 * 32-bit one, in the machine's byte order. A write sets the simulated board clock first and the
 * RTC after it, so the tests look at both to see how far a write got. The fixture opens the device
 * once, and further opens are expected to give that same descriptor.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <linux/rtc.h>
#include <sys/stat.h>
#include <sys/time.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <thread>
#include <vector>

#include "AdapterTestSupport.h"
#include "adapter/files/CDate.h"
#include "sim/SimClock.h"
#include "sim/SimRtc.h"

namespace {

class ClockDevice : public AdapterTest {
protected:
    void SetUp() override {
        AdapterTest::SetUp();
        // The simulated clocks do not belong to the adapter, so an offset or a set count from an
        // earlier test would otherwise carry over.
        simClockReset();
        simRtcReset();
        fd = CAdapter_open(adapter, kHwDate, "", nullptr, nullptr);
        ASSERT_GE(fd, 0);
    }
    void TearDown() override {
        simClockReset();
        simRtcReset();
        AdapterTest::TearDown();
    }
    // Copies the fields one by one, because a struct of these two types is commonly padded to 16
    // bytes and would not match the 12-byte record.
    static void record(unsigned char* buffer, std::int64_t seconds, std::uint32_t micro) {
        std::memcpy(buffer, &seconds, 8);
        std::memcpy(buffer + 8, &micro, 4);
    }
    AdapterFd fd = -1;
};

TEST_F(ClockDevice, ReadFillsTwelveBytesAndReturnsTheBufferLength) {
    unsigned char buffer[16];
    // The fill pattern shows which bytes the read touched: 12 to 15 must still be 0xAB, although
    // the call returns the full length of 16.
    std::memset(buffer, 0xAB, sizeof buffer);
    timeval before{};
    simClockNow(&before);
    EXPECT_EQ(CAdapter_read(adapter, fd, buffer, 16), 16);
    std::int64_t seconds;
    std::uint32_t micro;
    std::memcpy(&seconds, buffer, 8);
    std::memcpy(&micro, buffer + 8, 4);
    // The clock runs on between the two readings, hence the tolerance of 2 seconds.
    EXPECT_NEAR(static_cast<double>(seconds), static_cast<double>(before.tv_sec), 2.0);
    EXPECT_LT(micro, 1000000u);
    for (int i = 12; i < 16; ++i) {
        EXPECT_EQ(buffer[i], 0xAB);
    }
}

TEST_F(ClockDevice, ShortBuffersAreRefusedAndLeftUnchanged) {
    unsigned char buffer[11];
    std::memset(buffer, 0x5A, sizeof buffer);
    // No data at all, the seconds alone, and one byte short of a record.
    for (int length : {0, 8, 11}) {
        StdoutCapture out;
        EXPECT_EQ(CAdapter_read(adapter, fd, buffer, length), -1);
        EXPECT_EQ(CAdapter_write(adapter, fd, buffer, length), -1);
        EXPECT_EQ(out.text(),
                  "CDate_read: Error: size of buf to small\nCDate_write: Error: size of buf to small\n");
    }
    for (unsigned char byte : buffer) {
        EXPECT_EQ(byte, 0x5A);
    }
    // The refusal comes before either clock is touched, so nothing is half written.
    EXPECT_EQ(simClockOffsetUs(), 0);
    EXPECT_EQ(simRtcSetCount(), 0u);
}

TEST_F(ClockDevice, WriteSetsTheBoardClockAndTheRtcInUtc) {
    // Berlin is one hour ahead of UTC in January, so a conversion to local time would show up as
    // hour 1 instead of 0 below.
    setenv("TZ", "Europe/Berlin", 1);  // a local time zone must not matter
    tzset();
    unsigned char buffer[16] = {};
    record(buffer, 1704067200, 0);  // 2024-01-01 00:00:00 UTC
    EXPECT_EQ(CAdapter_write(adapter, fd, buffer, 16), 16);
    // Put back before the checks, because a failing ASSERT leaves the test at once and would keep
    // the time zone for later tests.
    unsetenv("TZ");
    tzset();

    timeval board{};
    simClockNow(&board);
    EXPECT_NEAR(static_cast<double>(board.tv_sec), 1704067200.0, 2.0);
    rtc_time rtc{};
    ASSERT_EQ(simRtcLastSet(&rtc), 1);
    // tm_year counts from 1900, so 124 is 2024, and tm_mon counts from 0.
    EXPECT_EQ(rtc.tm_year, 124);
    EXPECT_EQ(rtc.tm_mon, 0);
    EXPECT_EQ(rtc.tm_mday, 1);
    EXPECT_EQ(rtc.tm_hour, 0);
    EXPECT_LE(rtc.tm_min, 1);
    EXPECT_EQ(rtc.tm_isdst, 0);
    EXPECT_EQ(rtc.tm_wday, 1);  // a Monday

    unsigned char readBack[12];
    EXPECT_EQ(CAdapter_read(adapter, fd, readBack, 12), 12);
    std::int64_t seconds;
    std::memcpy(&seconds, readBack, 8);
    EXPECT_NEAR(static_cast<double>(seconds), 1704067200.0, 2.0);
}

TEST_F(ClockDevice, WriteWithoutRtcKeepsTheNewTimeAndFails) {
    // With the RTC's device file gone, the board clock is set and then the RTC fails to open. The
    // write returns -1, but the new board time is not rolled back.
    std::filesystem::remove(simBoardPath(kSimRtcPath));
    unsigned char buffer[12];
    record(buffer, 1704067200, 0);
    StdoutCapture out;
    EXPECT_EQ(CAdapter_write(adapter, fd, buffer, 12), -1);
    EXPECT_EQ(out.text(), "CDFile_open: Error: open() failed\nCDate_write: Error: CRtc_open() failed\n");
    timeval board{};
    simClockNow(&board);
    EXPECT_NEAR(static_cast<double>(board.tv_sec), 1704067200.0, 2.0);
    EXPECT_EQ(simRtcSetCount(), 0u);
    // Brings the device file back. The same descriptor then writes successfully, so the earlier
    // failure did not use it up.
    simBoardPrepareModels();
    EXPECT_EQ(CAdapter_write(adapter, fd, buffer, 12), 12);  // the clock's descriptor is kept
    EXPECT_EQ(simRtcSetCount(), 1u);
}

TEST_F(ClockDevice, InvalidMicrosecondsAreRefusedBeforeAnythingChanges) {
    unsigned char buffer[12];
    // 1000000 is the first value out of range, as the microseconds of a second end at 999999.
    record(buffer, 1704067200, 1000000);
    StdoutCapture out;
    EXPECT_EQ(CAdapter_write(adapter, fd, buffer, 12), -1);
    EXPECT_EQ(out.text(), "CDate_write: Error: settimeofday() failed\n");
    EXPECT_EQ(simClockOffsetUs(), 0);
}

TEST_F(ClockDevice, EveryOpenReturnsTheSameDescriptorAndCloseKeepsIt) {
    EXPECT_EQ(CAdapter_open(adapter, kHwDate, "", nullptr, nullptr), fd);
    // Close reports success but does not release the descriptor: the read after it works, and so
    // does a second close.
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    unsigned char buffer[12];
    EXPECT_EQ(CAdapter_read(adapter, fd, buffer, 12), 12);
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    {
        StdoutCapture out;
        EXPECT_EQ(CAdapter_getSize(adapter, fd), -1);
        int argument = 0;
        EXPECT_EQ(CAdapter_ioctl(adapter, fd, RTC_RD_TIME, &argument), -1);
    }
}

TEST_F(ClockDevice, ConcurrentWritesEachReachTheRtc) {
    std::vector<std::thread> writers;
    for (int t = 0; t < 4; ++t) {
        // `t` is captured by value because the loop changes it while the threads run. Each thread
        // has its own buffer, so the device is the only thing they share.
        writers.emplace_back([&, t] {
            unsigned char buffer[12];
            record(buffer, 1704067200 + t, 0);
            for (int i = 0; i < 25; ++i) {
                EXPECT_EQ(CAdapter_write(adapter, fd, buffer, 12), 12);
            }
        });
    }
    for (std::thread& writer : writers) {
        writer.join();
    }
    // 4 threads with 25 writes each. A write that skipped the RTC would lower the count.
    EXPECT_EQ(simRtcSetCount(), 100u);
}

}  // namespace

namespace {

// The real-time clock is written through its own device file; while that
// file's reader runs, a second open is refused.
TEST(RealTimeClock, RefusesASecondOpenWhileItsReaderRuns) {
    TestBoard board;
    frameworkInit();
    std::filesystem::remove(simBoardPath(kSimRtcPath));
    // A FIFO takes the place of the device file, so that the reader finds no data and keeps
    // waiting while the second open is tried.
    ASSERT_EQ(mkfifo(simBoardPath(kSimRtcPath).c_str(), 0600), 0);
    Cfd* table = Cfd_Create();
    CRtc* rtc = CRtc_Create(table);
    ASSERT_NE(rtc, nullptr);
    {
        StdoutCapture out;
        EXPECT_EQ(CRtc_close(rtc, -1), -1);
        EXPECT_EQ(out.text(), "CRtc_close: Error: Cfd_getFileOp() failed\n");
    }
    // On Linux, opening a FIFO for reading and writing does not wait for a partner. Holding it
    // open also keeps a writer present, so the reader does not see an end of file.
    int keepOpen = open(simBoardPath(kSimRtcPath).c_str(), O_RDWR | O_NONBLOCK);  // the FIFO's other side
    AdapterFd fd = CRtc_open(rtc, "", 1);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(CRtc_getFd(rtc), fd);
    Receiver receiver;
    FileOp* op = Cfd_getFileOp(table, fd);
    // No adapter is involved here, so the test does by hand what setting a callback takes: it
    // fills both fields under the record's mutex, then calls afterSetCallback, which gets the
    // reader going.
    frameworkMutexLock(&op->mutex);
    op->callbackFkt = Receiver::callback;
    op->callbackInstance = &receiver;
    frameworkMutexUnlock(&op->mutex);
    op->afterSetCallback(op->instance, op);
    // The reader may take a moment to start, so this polls for it, up to 2000 times with a pause
    // of 1 ms.
    for (int i = 0; i < 2000 && !CDFile_isReading(CRtc_getItsCDFile(rtc)); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    {
        StdoutCapture out;
        EXPECT_EQ(CRtc_open(rtc, "", 0), -1);
        EXPECT_EQ(out.text(), "CRtc_open: Error: CRtc allready opened!!!\n");
    }
    EXPECT_EQ(CRtc_close(rtc, fd), 0);
    EXPECT_EQ(CRtc_open(rtc, "", 0), fd);  // after the close: the same descriptor again
    EXPECT_EQ(CRtc_close(rtc, fd), 0);
    close(keepOpen);
    CRtc_Destroy(rtc);
    CRtc_Destroy(nullptr);
    // Counted after the clock is destroyed and before the table is, to show that the clock gave
    // its descriptor back.
    EXPECT_EQ(Cfd_count(table), 0);
    Cfd_Destroy(table);
}

TEST_F(ClockDevice, ConcurrentOpensShareOneDescriptor) {
    // The clock is one device: opens from several threads must agree on it,
    // and reads on the descriptor go on meanwhile (an open must not rewrite
    // what a read is dispatched through; the thread checker sees it).
    std::vector<AdapterFd> seen(8, -2);
    // Both vectors have their full size before a thread starts, and each thread writes only its
    // own element, so no lock is needed. The initial -2 is neither a descriptor nor the error
    // result -1.
    std::vector<int> reads(seen.size(), 0);
    std::vector<std::thread> openers;
    for (std::size_t i = 0; i < seen.size(); ++i) {
        openers.emplace_back([&, i] {
            unsigned char buffer[kDateRecordSize];
            // Reading before opening lets the reads of some threads overlap with the opens of
            // others.
            reads[i] = CAdapter_read(adapter, fd, buffer, sizeof buffer);
            seen[i] = CAdapter_open(adapter, kHwDate, "", nullptr, nullptr);
        });
    }
    for (auto& t : openers) {
        t.join();
    }
    for (AdapterFd opened : seen) {
        EXPECT_EQ(fd, opened);
    }
    for (int read : reads) {
        EXPECT_EQ(kDateRecordSize, read);
    }
}

}  // namespace
