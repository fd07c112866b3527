/*
 * Tests the plain file device through the adapter, where the address text holds the path and,
 * after colons, the open flags and the mode as decimal numbers. Without a receive callback the
 * caller reads, writes and seeks by itself; with one, a reader thread polls the file and hands
 * over its content in pieces. The streaming tests advance a test clock by hand, which fixes when a
 * piece is due, and then wait for the receiver because the delivery happens in another thread.
 */
#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>

#include <string>
#include <thread>

#include "AdapterTestSupport.h"

namespace {

using FileDevice = AdapterTest;

std::string address(const std::string& path, int flags, int mode) {
    // The mode is written in decimal, so 0700 becomes 448. With O_RDWR | O_CREAT, which is 66 on
    // Linux, the first test's address reads "./log/test.bin:66:448".
    return path + ":" + std::to_string(flags) + ":" + std::to_string(mode);
}

TEST_F(FileDevice, ReadWriteSeekAndSizeOfAFile) {
    const int kCreate = O_RDWR | O_CREAT;
    AdapterFd fd = CAdapter_open(adapter, kHwFile, address("./log/test.bin", kCreate, 0700).c_str(), nullptr,
                                 nullptr);
    ASSERT_GE(fd, 0);
    std::string data(1000, 'x');
    // A different last byte shows that the seek to 999 lands exactly there and not one byte early.
    data[999] = 'z';
    EXPECT_EQ(CAdapter_write(adapter, fd, data.data(), 1000), 1000);
    EXPECT_EQ(CAdapter_getSize(adapter, fd), 1000);
    EXPECT_EQ(CAdapter_lseek(adapter, fd, 999, SEEK_SET), 999);
    EXPECT_EQ(CAdapter_getSize(adapter, fd), 1000);  // whatever the position
    char last = 0;
    EXPECT_EQ(CAdapter_read(adapter, fd, &last, 1), 1);
    EXPECT_EQ(last, 'z');
    // The position is now 1000, the end of the file: the read returns 0, which is not an error.
    EXPECT_EQ(CAdapter_read(adapter, fd, &last, 1), 0);
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);

    struct stat info {};
    ASSERT_EQ(stat(simBoardPath("./log/test.bin").c_str(), &info), 0);
    // 0700 has no group or other bits, so a usual umask such as 022 takes nothing away and the
    // exact comparison holds.
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    // Written through a relative path and read back through an absolute one: relative addresses
    // start at /opt/ZQ/prog on the board.
    EXPECT_EQ(TestBoard::readFile("/opt/ZQ/prog/log/test.bin"), data);
}

TEST_F(FileDevice, AddressWithoutColonOpensReadOnly) {
    TestBoard::writeFile("/tmp/GenericReadFile", "hello");
    AdapterFd fd = CAdapter_open(adapter, kHwFile, "/tmp/GenericReadFile", nullptr, nullptr);
    ASSERT_GE(fd, 0);
    // Only 5 of the 8 bytes asked for arrive; the zeros set here end the text for the string
    // comparison.
    char text[8] = {};
    EXPECT_EQ(CAdapter_read(adapter, fd, text, 8), 5);
    EXPECT_STREQ(text, "hello");
    StdoutCapture out;
    // A write that the system refuses is reported as 0 with a message, not as -1.
    EXPECT_EQ(CAdapter_write(adapter, fd, "x", 1), 0);
    EXPECT_EQ(out.text(), "CFileFdsNa_write: Error: write failed\n");
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(FileDevice, TwoOpensOfOnePathHaveTheirOwnPositions) {
    TestBoard::writeFile("/tmp/ab", "ab");
    AdapterFd one = CAdapter_open(adapter, kHwFile, "/tmp/ab:0", nullptr, nullptr);
    AdapterFd two = CAdapter_open(adapter, kHwFile, "/tmp/ab:0", nullptr, nullptr);
    ASSERT_GE(one, 0);
    ASSERT_NE(one, two);
    char c = 0;
    EXPECT_EQ(CAdapter_read(adapter, one, &c, 1), 1);
    EXPECT_EQ(c, 'a');
    // With a shared position this read would already give 'b'.
    EXPECT_EQ(CAdapter_read(adapter, two, &c, 1), 1);
    EXPECT_EQ(c, 'a');
    EXPECT_EQ(CAdapter_read(adapter, one, &c, 1), 1);
    EXPECT_EQ(c, 'b');
    CAdapter_close(adapter, one);
    CAdapter_close(adapter, two);
}

// Every refused open leaves nothing behind: no descriptor, no open file.
TEST_F(FileDevice, BadAddressesAreRefusedWithTheirMessage) {
    // "/tmp/" has 5 characters, so these paths are 255 and 256 long: the longest accepted and the
    // shortest refused.
    const std::string path255 = "/tmp/" + std::string(250, 'p');
    const std::string path256 = "/tmp/" + std::string(251, 'p');
    struct Case {
        std::string address;
        const char* message;
    };
    // The 256 digits fail on their length before any conversion, while the 20 nines are short
    // enough but exceed a 64-bit long. 66 is O_RDWR | O_CREAT on Linux, so only the case in the
    // missing directory tries to make a file and gets a message with the reason.
    const Case cases[] = {
        {path256, "CFileFdsNa_open: Error during addr parsing; pathstr to long\n"},
        {"/tmp/f:" + std::string(256, '6'), "CFileFdsNa_open: Error during addr parsing; flagsstr to long\n"},
        {"/tmp/f:66:" + std::string(256, '4'), "CFileFdsNa_open: Error during addr parsing; modestr to long\n"},
        {"/tmp/f:99999999999999999999", "CFileFdsNa_open: Error during addr parsing; could not convert flagstr to long\n"},
        {"/tmp/f:66:99999999999999999999", "CFileFdsNa_open: Error during addr parsing; could not convert modestr to long\n"},
        // A file that is not there is left to the caller, silently; a file
        // that cannot be made is named with the reason.
        {":0", ""},
        {"", ""},
        {"/tmp/missing", ""},
        {"/tmp/dir-missing/x:66:448", "CFileFdsNa_open: Error: open(/tmp/dir-missing/x) failed: No such file or directory\n"},
        {path255, ""},  // accepted length, no such file
    };
    int before = settledDescriptorCount();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.substr(0, 40));
        StdoutCapture out;
        EXPECT_EQ(CAdapter_open(adapter, kHwFile, c.address.c_str(), nullptr, nullptr), -1);
        EXPECT_EQ(out.text(), c.message);
        EXPECT_EQ(descriptorsInUse(), 0);
    }
    // and the same with a receive callback (the reading kind of open)
    Receiver receiver;
    StdoutCapture out;
    EXPECT_EQ(CAdapter_open(adapter, kHwFile, path256.c_str(), Receiver::callback, &receiver), -1);
    // The prefix is CFileFds_open here and CFileFdsNa_open in the cases above: the open with a
    // callback parses the address in its own function, so the length limit needs its own check.
    EXPECT_EQ(out.text(), "CFileFds_open: Error during addr parsing; pathstr to long\n");
    EXPECT_EQ(descriptorsInUse(), 0);
    EXPECT_EQ(settledDescriptorCount(before), before);

    TestBoard::writeFile(path255, "ok");
    // The same path now opens, so its -1 above came from the missing file and not from its length.
    AdapterFd fd = CAdapter_open(adapter, kHwFile, path255.c_str(), nullptr, nullptr);
    EXPECT_GE(fd, 0);
    CAdapter_close(adapter, fd);
}

TEST_F(FileDevice, TextThatIsNoNumberCountsAsZero) {
    TestBoard::writeFile("/tmp/f", "f");
    // Text without a leading digit converts to 0 with no range error, unlike the oversized
    // numbers, which are refused.
    AdapterFd fd = CAdapter_open(adapter, kHwFile, "/tmp/f:abc:xyz", nullptr, nullptr);
    ASSERT_GE(fd, 0);  // flags 0: read-only
    char c = 0;
    EXPECT_EQ(CAdapter_read(adapter, fd, &c, 1), 1);
    CAdapter_close(adapter, fd);
}

TEST_F(FileDevice, PathsNeverLeaveTheBoardRoot) {
    // The ".." parts stop at the board root, so the file ends up as /tmp/escape.txt below it. 66
    // creates the file and 384 is mode 0600.
    AdapterFd fd = CAdapter_open(adapter, kHwFile, "/../../tmp/escape.txt:66:384", nullptr, nullptr);
    ASSERT_GE(fd, 0);
    CAdapter_write(adapter, fd, "x", 1);
    CAdapter_close(adapter, fd);
    EXPECT_TRUE(std::filesystem::exists(simBoardPath("/tmp/escape.txt")));
}

TEST_F(FileDevice, ManyOpensReuseNumbersAndLeakNothing) {
    TestBoard::writeFile("/tmp/small", "0123456789");
    int before = settledDescriptorCount();
    for (int i = 0; i < 5000; ++i) {
        AdapterFd fd = CAdapter_open(adapter, kHwFile, "/tmp/small", nullptr, nullptr);
        ASSERT_GE(fd, 0);
        ASSERT_LE(fd, kCfdMaxFd);
        char buffer[16];
        ASSERT_EQ(CAdapter_read(adapter, fd, buffer, sizeof buffer), 10);
        ASSERT_EQ(CAdapter_close(adapter, fd), 0);
    }
    EXPECT_EQ(descriptorsInUse(), 0);
    EXPECT_EQ(settledDescriptorCount(before), before);
}

// With a receive callback the file streams in pieces of 256 bytes, one
// piece a second, in the reader's own thread.
TEST_F(FileDevice, ReceiveCallbackStreamsTheFileOncePerSecond) {
    // Switched on before the open, so that the reader's first wait already runs on the test clock.
    frameworkUseTestClock(1);
    std::string content;
    for (int i = 0; i < 600; ++i) {
        content += static_cast<char>('A' + i % 26);
    }
    TestBoard::writeFile("/tmp/stream", content);
    Receiver receiver;
    AdapterFd fd = CAdapter_open(adapter, kHwFile, "/tmp/stream", Receiver::callback, &receiver);
    ASSERT_GE(fd, 0);
    // The reader waits a full second before its first piece too; nothing may come right after the
    // open.
    frameworkTestClockAdvance(999);
    EXPECT_EQ(receiver.count(), 0u);
    const std::size_t expected[] = {256, 256, 88};
    // Each turn advances 1 + 999 ms. The single millisecond completes a second and releases one
    // piece, and the 999 stop just short of the next. The pieces come at 1000, 2000 and 3000 ms,
    // and 256 + 256 + 88 makes the 600 bytes.
    for (std::size_t i = 0; i < 3; ++i) {
        frameworkTestClockAdvance(1);
        ASSERT_TRUE(receiver.waitFor(i + 1));
        EXPECT_EQ(receiver.chunks()[i].size(), expected[i]);
        frameworkTestClockAdvance(999);
        EXPECT_EQ(receiver.count(), i + 1);
    }
    EXPECT_EQ(receiver.joined(), content);
    EXPECT_NE(receiver.threads()[0], std::this_thread::get_id());

    // data appended later is picked up by the next poll
    {
        std::ofstream append(simBoardPath("/tmp/stream"), std::ios::app);
        append << "tail";
    }
    // The loop left the clock at 3999 ms, so this reaches the poll at 4000. The reader has met the
    // end of the file by then and must keep polling instead of ending.
    frameworkTestClockAdvance(1);
    ASSERT_TRUE(receiver.waitFor(4));
    EXPECT_EQ(receiver.chunks()[3], "tail");

    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    std::size_t atClose = receiver.count();
    TestBoard::writeFile("/tmp/stream", content);
    frameworkTestClockAdvance(5000);
    frameworkWaitAllIdle(2000);
    EXPECT_EQ(receiver.count(), atClose);
}

TEST_F(FileDevice, RefusedBuffersAreFreedByTheReader) {
    frameworkUseTestClock(1);
    TestBoard::writeFile("/tmp/stream", std::string(300, 'r'));
    Receiver receiver;
    receiver.setAnswer(-1);
    AdapterFd fd = CAdapter_open(adapter, kHwFile, "/tmp/stream", Receiver::callback, &receiver);
    ASSERT_GE(fd, 0);
    StdoutCapture out;
    // One jump covers two periods, and both polls must still take place: 300 bytes give pieces of
    // 256 and 44, hence two messages.
    frameworkTestClockAdvance(2000);
    ASSERT_TRUE(receiver.waitFor(2));
    // The receiver counts a piece inside the callback, but the reader prints only after the
    // callback has returned. Without this wait the second message could be missing from the
    // comparison.
    frameworkWaitAllIdle(2000);
    EXPECT_EQ(out.text(), "nextRead: Error: callback return -1\nnextRead: Error: callback return -1\n");
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(FileDevice, ReaderStartsWhenACallbackIsSetLaterAndDropsWithoutOne) {
    frameworkUseTestClock(1);
    TestBoard::writeFile("/tmp/late", std::string(512, 'l'));
    AdapterFd fd = CAdapter_open(adapter, kHwFile, "/tmp/late:0", nullptr, nullptr);
    ASSERT_GE(fd, 0);
    frameworkTestClockAdvance(3000);  // no reader without a callback
    char c = 0;
    EXPECT_EQ(CAdapter_read(adapter, fd, &c, 1), 1);
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);

    Receiver receiver;
    fd = CAdapter_open(adapter, kHwFile, "/tmp/late:0", Receiver::callback, &receiver);
    // Taking the callback away does not stop the reader: it goes on polling, and what it reads
    // moves the position on and is lost.
    EXPECT_EQ(CAdapter_setCallback(adapter, fd, nullptr, nullptr), 0);
    frameworkTestClockAdvance(1000);  // the reader reads, nobody receives
    // Lets the reader finish this piece while there is no callback. If the callback were set again
    // too early, the first piece could be delivered instead of dropped.
    frameworkWaitAllIdle(2000);
    EXPECT_EQ(receiver.count(), 0u);
    EXPECT_EQ(CAdapter_setCallback(adapter, fd, Receiver::callback, &receiver), 0);
    frameworkTestClockAdvance(1000);
    ASSERT_TRUE(receiver.waitFor(1));
    EXPECT_EQ(receiver.chunks()[0].size(), 256u);  // the second piece: the first was dropped
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(FileDevice, ClosingTheAdapterWaitsForItsReaders) {
    frameworkUseTestClock(1);
    TestBoard::writeFile("/tmp/s", std::string(1000, 's'));
    Receiver receiver;
    for (int i = 0; i < 4; ++i) {
        // Each open gets its own reader and position, so one second brings four pieces, one from
        // each, all to the same receiver.
        ASSERT_GE(CAdapter_open(adapter, kHwFile, "/tmp/s", Receiver::callback, &receiver), 0);
    }
    frameworkTestClockAdvance(1000);
    ASSERT_TRUE(receiver.waitFor(4));
    // The receiver is a local of this test, so no reader may still call it once the test body
    // ends.
    CAdapter_Destroy(adapter);  // every reader ends before this returns
    // Replaces the pointer to the destroyed adapter in the fixture's member.
    adapter = CAdapter_Create(nullptr, 0);
    // Each reader had 1000 - 256 = 744 bytes left, so one that survived the destroy would raise
    // the count during these five seconds.
    frameworkTestClockAdvance(5000);
    EXPECT_EQ(receiver.count(), 4u);
}

}  // namespace
