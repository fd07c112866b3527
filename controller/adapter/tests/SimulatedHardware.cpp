/*
 * Drives the adapter's simulated hardware through the public adapter calls: a small text memory, a
 * single descriptor and a message sent to the receiver callback once a second. The timed cases put
 * the framework on a test clock and move it on by hand, so no case waits for real seconds. The
 * message arrives on another thread, so those cases wait for the receiver or for idle threads
 * before they check.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "AdapterTestSupport.h"

namespace {

using SimulatedHardware = AdapterTest;

TEST_F(SimulatedHardware, MemoryStartsWithHalloAndKeepsWhatIsWritten) {
    AdapterFd fd = CAdapter_open(adapter, kHwSimHW, "ignored", nullptr, nullptr);
    ASSERT_GE(fd, 0);
    char buffer[8];
    // The X fill shows which bytes a read touched: after a read of 6, index 6 must still hold X.
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(CAdapter_read(adapter, fd, buffer, 6), 6);
    EXPECT_EQ(std::memcmp(buffer, "Hallo\0", 6), 0);
    EXPECT_EQ(buffer[6], 'X');

    EXPECT_EQ(CAdapter_write(adapter, fd, "abc", 4), 4);
    std::memset(buffer, 'X', sizeof buffer);
    EXPECT_EQ(CAdapter_read(adapter, fd, buffer, 4), 4);
    EXPECT_EQ(std::memcmp(buffer, "abc\0", 4), 0);
    // A plain copy of 4 bytes would leave the 'o' of "Hallo" at index 4. The zero expected there
    // shows that a write also clears what follows the text.
    EXPECT_EQ(CAdapter_read(adapter, fd, buffer, 8), 8);
    EXPECT_EQ(std::memcmp(buffer, "abc\0\0\0\0\0", 8), 0);  // the rest is zero: text copy

    EXPECT_EQ(CAdapter_getSize(adapter, fd), 256);
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(SimulatedHardware, LengthsAreBoundByTheMemory) {
    AdapterFd fd = CAdapter_open(adapter, kHwSimHW, "", nullptr, nullptr);
    std::string big(400, 'b');
    // Too long a length is cut to the memory size, not refused; only negative lengths give -1.
    EXPECT_EQ(CAdapter_write(adapter, fd, big.data(), 400), 256);
    std::string out(400, '\0');
    EXPECT_EQ(CAdapter_read(adapter, fd, out.data(), 400), 256);
    EXPECT_EQ(out.substr(0, 256), std::string(256, 'b'));
    EXPECT_EQ(CAdapter_read(adapter, fd, out.data(), -1), -1);
    EXPECT_EQ(CAdapter_write(adapter, fd, out.data(), -5), -1);
    CAdapter_close(adapter, fd);
}

TEST_F(SimulatedHardware, OneDescriptorAtATime) {
    AdapterFd fd = CAdapter_open(adapter, kHwSimHW, "", nullptr, nullptr);
    ASSERT_GE(fd, 0);
    {
        StdoutCapture out;
        EXPECT_EQ(CAdapter_open(adapter, kHwSimHW, "", nullptr, nullptr), -1);
        EXPECT_EQ(out.text(), "");
    }
    // The refused open must not use up an entry, or the count would be 2 here.
    EXPECT_EQ(descriptorsInUse(), 1);
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    EXPECT_EQ(descriptorsInUse(), 0);
    AdapterFd again = CAdapter_open(adapter, kHwSimHW, "", nullptr, nullptr);
    EXPECT_GE(again, 0);  // the device lives on for a later open
    EXPECT_EQ(CAdapter_close(adapter, again), 0);
    StdoutCapture out;
    EXPECT_EQ(CAdapter_close(adapter, again), -1);
    EXPECT_EQ(out.text(), "CGeneric_close: Error: close failed; no fileOp\n");
}

TEST_F(SimulatedHardware, DeliversMoinMoinEverySecond) {
    // The test clock is set before the open, so that the device's period runs on it from the
    // start.
    frameworkUseTestClock(1);
    Receiver receiver;
    AdapterFd fd = CAdapter_open(adapter, kHwSimHW, "", Receiver::callback, &receiver);
    ASSERT_GE(fd, 0);
    frameworkTestClockAdvance(999);
    EXPECT_EQ(receiver.count(), 0u);
    frameworkTestClockAdvance(1);
    ASSERT_TRUE(receiver.waitFor(1));
    // One jump over two periods must give two messages, 1 + 2 = 3, not a single late one.
    frameworkTestClockAdvance(2000);
    ASSERT_TRUE(receiver.waitFor(3));
    EXPECT_EQ(receiver.count(), 3u);
    for (const std::string& chunk : receiver.chunks()) {
        // The length of 10 is the 9 characters and the closing zero, which belongs to the message.
        EXPECT_EQ(chunk, std::string("Moin Moin\0", 10));
    }
    EXPECT_NE(receiver.threads()[0], std::this_thread::get_id());
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    frameworkTestClockAdvance(5000);
    EXPECT_EQ(receiver.count(), 3u);  // nothing after the close

    // a later open with a callback delivers again
    fd = CAdapter_open(adapter, kHwSimHW, "", Receiver::callback, &receiver);
    ASSERT_GE(fd, 0);
    frameworkTestClockAdvance(1000);
    // The receiver keeps counting over both opens: 3 from the first and 1 from this one.
    ASSERT_TRUE(receiver.waitFor(4));
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(SimulatedHardware, RefusedAndMissingReceivers) {
    frameworkUseTestClock(1);
    Receiver receiver;
    receiver.setAnswer(-1);
    AdapterFd fd = CAdapter_open(adapter, kHwSimHW, "", Receiver::callback, &receiver);
    {
        StdoutCapture out;
        frameworkTestClockAdvance(1000);
        ASSERT_TRUE(receiver.waitFor(1));
        // The receiver counts the message while the callback runs, but the error is printed only
        // after it has returned -1, so the text is complete only once the threads are idle.
        frameworkWaitAllIdle(2000);
        EXPECT_EQ(out.text(), "nextRead: Error: callback return -1\n");
    }
    EXPECT_EQ(CAdapter_setCallback(adapter, fd, nullptr, nullptr), 0);
    {
        StdoutCapture out;
        frameworkTestClockAdvance(1000);
        frameworkWaitAllIdle(2000);
        EXPECT_EQ(out.text(), "nextRead: Error: unable to call CallbackFkt\n");
    }
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(SimulatedHardware, AllocationFailureDeliversNothing) {
    frameworkUseTestClock(1);
    Receiver receiver;
    AdapterFd fd = CAdapter_open(adapter, kHwSimHW, "", Receiver::callback, &receiver);
    frameworkSetErrorHook([](const char*) {});
    // Failing starts after the open, so it strikes the allocation made for the message and not
    // those of the open.
    frameworkTestFailAllocations(1);
    {
        StdoutCapture out;
        frameworkTestClockAdvance(1000);
        frameworkWaitAllIdle(2000);
        EXPECT_NE(out.text().find("nextRead: Error: malloc failed\n"), std::string::npos);
    }
    // Allocation and error hook are put back before the close, which must run under normal
    // conditions.
    frameworkTestFailAllocations(0);
    frameworkSetErrorHook(nullptr);
    EXPECT_EQ(receiver.count(), 0u);
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

}  // namespace
