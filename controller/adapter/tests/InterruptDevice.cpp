/*
 * Opens the two interrupt devices through the adapter and raises interrupts on simulated UIO
 * devices. An open finds its device by the UIO name and, if it gets a callback, a reader thread
 * turns interrupts into callbacks; without one the caller reads for itself. IrqReceiver stands at
 * the end of that path: the reader thread enters it while the test thread waits on its condition
 * variable. Holding a callback keeps the reader busy, which lets the tests place a close or
 * further interrupts at that exact moment. The result of simUioRaise, 1 or 0, tells whether
 * somebody holds the device.
 */
#include <gtest/gtest.h>
#include <poll.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <filesystem>
#include <future>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "AdapterTestSupport.h"
#include "adapter/spi/CJumpyIrq.h"
#include "adapter/spi/CVuvudFail.h"
#include "sim/SimUio.h"

namespace {

// Counts interrupt callbacks; can hold a callback until released, and
// answers with a chosen value.
class IrqReceiver {
public:
    // Static, so that it can be passed as a plain function pointer; the instance pointer leads
    // back to the receiver. The call is recorded and signalled before the hold is looked at, so
    // waitFor also sees a call that is still held. The wait gives up the mutex, which keeps
    // release, setAnswer and count usable meanwhile, and an answer set during a hold still counts
    // for that call.
    static int callback(void* instance, void* data, int length) {
        auto* me = static_cast<IrqReceiver*>(instance);
        std::unique_lock<std::mutex> lock(me->mutex_);
        me->calls_.push_back(Call{data, length, std::this_thread::get_id()});
        me->changed_.notify_all();
        me->changed_.wait(lock, [&] { return !me->holding_; });
        return me->answer_;
    }

    // Has to be set before the interrupt is raised; a callback that has already returned is not
    // held any more.
    void hold() {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = true;
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        holding_ = false;
        // Without this a held callback would sleep on, as changing the flag alone does not wake
        // it.
        changed_.notify_all();
    }
    void setAnswer(int answer) {
        std::lock_guard<std::mutex> lock(mutex_);
        answer_ = answer;
    }
    // The number n counts from the creation of the receiver, so a caller that wants one more call
    // passes count() + 1. Returns false if the calls have not come in time.
    bool waitFor(std::size_t n, long timeoutMs = adapterWaitMs()) {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::milliseconds(timeoutMs), [&] { return calls_.size() >= n; });
    }
    std::size_t count() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_.size();
    }

    struct Call {
        void* data;
        int length;
        // Tells calls from the device's reader apart from calls on the test's own thread.
        std::thread::id thread;
    };
    // Returns a copy, so the test can go through it without the lock while further calls arrive.
    std::vector<Call> calls() {
        std::lock_guard<std::mutex> lock(mutex_);
        return calls_;
    }

private:
    std::mutex mutex_;
    // Signals both a new call and the end of a hold. Each waiter checks its own condition, hence
    // notify_all on both occasions.
    std::condition_variable changed_;
    std::vector<Call> calls_;
    bool holding_ = false;
    int answer_ = 0;
};

// Standard output redirected into a pipe for the scope, so that a test can
// wait for a line that another thread prints.
class StdoutLines {
public:
    StdoutLines() {
        // Text still in the buffer belongs to the old output; without the flush it would go into
        // the pipe and be taken for the first line.
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        if (pipe(pipe_) == 0) {
            dup2(pipe_[1], STDOUT_FILENO);
        }
    }
    ~StdoutLines() {
        // Has to come before the output is switched back, otherwise text left in the buffer would
        // land in the real output.
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
        close(pipe_[0]);
        close(pipe_[1]);
    }
    // A copy would restore and close the same descriptors a second time.
    StdoutLines(const StdoutLines&) = delete;
    StdoutLines& operator=(const StdoutLines&) = delete;

    // The next line with its newline; empty after 5 s without one.
    std::string nextLine() {
        std::string line;
        char c = 0;
        while (c != '\n') {
            pollfd ready{pipe_[0], POLLIN, 0};
            // Reading single characters leaves the following line in the pipe for the next call.
            // The 5 s start anew with each character, and a timeout in the middle of a line drops
            // the part read so far.
            if (poll(&ready, 1, 5000) != 1 || read(pipe_[0], &c, 1) != 1) {
                return "";
            }
            line += c;
        }
        return line;
    }

private:
    int saved_ = -1;
    int pipe_[2] = {-1, -1};
};

// Holds what differs between the two device classes. openName and driverWord build the expected
// messages, such as "CVuvudFail_open: powerfail driver found on Dev uio1".
struct IrqClass {
    int hardware;
    const char* uioName;
    int uioNumber;
    const char* openName;
    const char* driverWord;
};
const IrqClass kClasses[] = {
    {kHwJumpyIrq, kSimUioJumpyName, kSimUioJumpyNumber, "CJumpyIrq_open", "jumpy"},
    {kHwVuvudFail, kSimUioPowerFailName, kSimUioPowerFailNumber, "CVuvudFail_open", "powerfail"},
};

class InterruptDevice : public AdapterTest {
protected:
    AdapterFd openPowerFail(IrqReceiver* receiver) {
        StdoutCapture out;  // the lookup's lines
        // Without a receiver the open gets no callback. No reader thread takes the interrupts
        // then, and the test can read them itself.
        return CAdapter_open(adapter, kHwVuvudFail, "", receiver == nullptr ? nullptr : IrqReceiver::callback,
                             receiver);
    }
    // Raises one interrupt and waits for the callback it causes.
    void interruptAndWait(IrqReceiver& receiver) {
        // Taken before the raise. Afterwards the count could already include the new call, and the
        // wait would ask for one too many.
        std::size_t before = receiver.count();
        ASSERT_EQ(simUioRaise(kSimUioPowerFailName), 1);
        // A failed ASSERT leaves only this helper; the calling test goes on.
        ASSERT_TRUE(receiver.waitFor(before + 1));
    }
};

TEST_F(InterruptDevice, EachDeviceIsFoundByItsName) {
    for (const IrqClass& c : kClasses) {
        SCOPED_TRACE(c.uioName);
        simUioRaise(c.uioName);  // counted only: nobody holds the device yet
        StdoutCapture out;
        AdapterFd fd = CAdapter_open(adapter, c.hardware, "", nullptr, nullptr);
        ASSERT_GE(fd, 0);
        std::string uio = "uio" + std::to_string(c.uioNumber);
        // The event count of 1 is the interrupt raised before the open, counted although nobody
        // held the device.
        EXPECT_EQ(out.text(), std::string(c.openName) + ": " + c.driverWord + " driver found on Dev " + uio + "\n" +
                                  c.openName + ":   Name:    " + c.uioName + "\n" + c.openName + ":   Version :1.0\n" +
                                  c.openName + ":   Events:  1\n");
        EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    }
}

TEST_F(InterruptDevice, TheNameNotTheNumberFindsTheDevice) {
    simUioRemoveDevice(kSimUioPowerFailNumber);
    // The same name under another number, so that only a lookup by name can find it.
    ASSERT_EQ(simUioAddDevice(kSimUioPowerFailName, 7), 7);
    IrqReceiver receiver;
    AdapterFd fd;
    {
        StdoutCapture out;
        fd = CAdapter_open(adapter, kHwVuvudFail, "", IrqReceiver::callback, &receiver);
        ASSERT_GE(fd, 0);
        // With position 0, rfind matches only at the very start, so this checks how the output
        // begins and ignores the rest.
        EXPECT_EQ(out.text().rfind("CVuvudFail_open: powerfail driver found on Dev uio7\n", 0), 0u) << out.text();
    }
    interruptAndWait(receiver);
    EXPECT_EQ(simUioRaise(kSimUioJumpyName), 0);  // another line: nobody listens there
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    EXPECT_EQ(receiver.count(), 1u);
}

TEST_F(InterruptDevice, CloseOfAnUnknownDescriptorIsRefused) {
    // Calls the device directly, past the adapter, with a number that no open has returned.
    auto* device = static_cast<CJumpyIrq*>(CAdapter_getDevice(adapter, kHwJumpyIrq));
    StdoutCapture out;
    EXPECT_EQ(CJumpyIrq_close(device, 4711), -1);
    EXPECT_EQ(out.text(), "CJumpyIrq_close: Error: Cfd_getFileOp failed\n");
}

TEST_F(InterruptDevice, AnyAddressStringOpensTheDevice) {
    // Not even a path that names another device changes the result, as the address plays no part
    // in the lookup.
    for (const char* address : {"", "whatever:1:2", "/dev/uio7"}) {
        SCOPED_TRACE(address);
        StdoutCapture out;
        AdapterFd fd = CAdapter_open(adapter, kHwVuvudFail, address, nullptr, nullptr);
        EXPECT_GE(fd, 0);
        EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    }
}

TEST_F(InterruptDevice, EachInterruptGivesOneCallbackWithoutData) {
    IrqReceiver receiver;
    AdapterFd fd = openPowerFail(&receiver);
    ASSERT_GE(fd, 0);
    for (int i = 0; i < 5; ++i) {
        interruptAndWait(receiver);
    }
    std::vector<IrqReceiver::Call> calls = receiver.calls();
    ASSERT_EQ(calls.size(), 5u);
    for (const IrqReceiver::Call& call : calls) {
        EXPECT_EQ(call.data, nullptr);
        EXPECT_EQ(call.length, 0);
        EXPECT_NE(call.thread, std::this_thread::get_id());  // the device's reader thread
        EXPECT_EQ(call.thread, calls[0].thread);
    }
    EXPECT_EQ(simUioEventCount(kSimUioPowerFailName), 5u);
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(InterruptDevice, InterruptsDuringACallbackMergeIntoOneMore) {
    IrqReceiver receiver;
    AdapterFd fd = openPowerFail(&receiver);
    ASSERT_GE(fd, 0);
    receiver.hold();
    ASSERT_EQ(simUioRaise(kSimUioPowerFailName), 1);
    ASSERT_TRUE(receiver.waitFor(1));  // the reader is inside the callback
    // A read of a UIO device returns the interrupt counter and not one entry for each interrupt.
    // While the reader is held in the callback these three only advance the counter, and a single
    // read then covers them.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(simUioRaise(kSimUioPowerFailName), 1);
    }
    receiver.release();
    ASSERT_TRUE(receiver.waitFor(2));
    // one completed read for the three: the next interrupt is the next callback
    interruptAndWait(receiver);
    // The callbacks are the held one, one for the three merged interrupts and one for the last: 3.
    // The interrupts are 1 + 3 + 1 = 5.
    EXPECT_EQ(receiver.count(), 3u);
    EXPECT_EQ(simUioEventCount(kSimUioPowerFailName), 5u);
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(InterruptDevice, NoCallbackAfterClose) {
    IrqReceiver receiver;
    AdapterFd fd = openPowerFail(&receiver);
    ASSERT_GE(fd, 0);
    interruptAndWait(receiver);
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    EXPECT_EQ(simUioRaise(kSimUioPowerFailName), 0);  // nobody holds the device any more
    EXPECT_EQ(receiver.count(), 1u);
    EXPECT_EQ(descriptorsInUse(), 0);
}

TEST_F(InterruptDevice, AnInterruptWhileCloseWaitsForTheCallbackIsNotDelivered) {
    IrqReceiver receiver;
    AdapterFd fd = openPowerFail(&receiver);
    ASSERT_GE(fd, 0);
    receiver.hold();
    ASSERT_EQ(simUioRaise(kSimUioPowerFailName), 1);
    ASSERT_TRUE(receiver.waitFor(1));
    // The close blocks until the held callback returns, so it needs a thread of its own; the test
    // thread has to stay free to release the callback.
    std::future<int> closing = std::async(std::launch::async, [&] { return CAdapter_close(adapter, fd); });
    // close waits for the callback to return; an interrupt arrives meanwhile
    EXPECT_EQ(closing.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    // The device is still held during the close, so this interrupt does arrive there. The reader
    // must end without passing it on.
    ASSERT_EQ(simUioRaise(kSimUioPowerFailName), 1);
    receiver.release();
    ASSERT_EQ(closing.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(closing.get(), 0);
    EXPECT_EQ(receiver.count(), 1u);  // close has returned: the reader has stopped
}

TEST_F(InterruptDevice, CloseWakesAWaitingReaderAndGivesEverythingBack) {
    int baseline = settledDescriptorCount();
    IrqReceiver receiver;
    AdapterFd fd = openPowerFail(&receiver);
    ASSERT_GE(fd, 0);
    // One descriptor for the device file and two for the ends of the pipe make 3.
    EXPECT_EQ(settledDescriptorCount(baseline + 3), baseline + 3);  // /dev/uio1 and the wake-up pipe
    // No interrupt is raised in this test, so the close itself has to wake the reader.
    std::future<int> closing = std::async(std::launch::async, [&] { return CAdapter_close(adapter, fd); });
    ASSERT_EQ(closing.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(closing.get(), 0);
    EXPECT_EQ(settledDescriptorCount(baseline), baseline);
    EXPECT_EQ(descriptorsInUse(), 0);
    EXPECT_EQ(receiver.count(), 0u);
}

TEST_F(InterruptDevice, TheDeviceCanBeOpenedAgainAfterClose) {
    for (int round = 0; round < 3; ++round) {
        SCOPED_TRACE(round);
        // A new receiver in each round, so that the 2 below counts only the callbacks of this
        // round.
        IrqReceiver receiver;
        AdapterFd fd = openPowerFail(&receiver);
        ASSERT_GE(fd, 0);
        interruptAndWait(receiver);
        interruptAndWait(receiver);
        EXPECT_EQ(CAdapter_close(adapter, fd), 0);
        EXPECT_EQ(receiver.count(), 2u);
    }
}

TEST_F(InterruptDevice, ASecondOpenWhileOpenIsRefused) {
    IrqReceiver receiver;
    AdapterFd fd = openPowerFail(&receiver);
    ASSERT_GE(fd, 0);
    {
        StdoutCapture out;
        EXPECT_EQ(CAdapter_open(adapter, kHwVuvudFail, "", IrqReceiver::callback, &receiver), -1);
        EXPECT_EQ(out.text(), "CVuvudFail_open: Error: device already open\n");
    }
    interruptAndWait(receiver);  // the first descriptor still works
    EXPECT_EQ(receiver.count(), 1u);
    // Still 1: the refused open has neither taken a descriptor nor given up the first one.
    EXPECT_EQ(descriptorsInUse(), 1);
}

TEST_F(InterruptDevice, ARefusingCallbackIsReportedAndTheReaderGoesOn) {
    IrqReceiver receiver;
    receiver.setAnswer(-1);
    AdapterFd fd = openPowerFail(&receiver);
    ASSERT_GE(fd, 0);
    StdoutCapture out;
    interruptAndWait(receiver);
    // This cannot change the first answer any more. A callback that is not held keeps the mutex
    // from recording the call until it has read the answer, so the wait above returns only after
    // that.
    receiver.setAnswer(0);
    interruptAndWait(receiver);
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    // Looked at after the close, when the reader has stopped, so that no message can still be on
    // its way. The second callback answered 0 and adds nothing.
    EXPECT_EQ(out.text(), "nextIrq: Error: callback return -1\n");
}

TEST_F(InterruptDevice, AClearedCallbackDropsInterruptsWithAMessage) {
    IrqReceiver receiver;
    AdapterFd fd = openPowerFail(&receiver);
    ASSERT_GE(fd, 0);
    interruptAndWait(receiver);
    ASSERT_EQ(CAdapter_setCallback(adapter, fd, nullptr, nullptr), 0);
    {
        // The dropped interrupt causes no callback to wait for, so the test waits for the printed
        // line instead. Only then is it certain that this interrupt has been handled and cannot
        // reach the new callback.
        StdoutLines out;
        ASSERT_EQ(simUioRaise(kSimUioPowerFailName), 1);
        EXPECT_EQ(out.nextLine(), "nextIrq: Error: unable to call CallbackFkt\n");
    }
    // the reader still runs: a new callback gets the next interrupt
    IrqReceiver second;
    ASSERT_EQ(CAdapter_setCallback(adapter, fd, IrqReceiver::callback, &second), 0);
    ASSERT_EQ(simUioRaise(kSimUioPowerFailName), 1);
    ASSERT_TRUE(second.waitFor(1));
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    // Three interrupts but two callbacks: the one in the middle went to neither receiver.
    EXPECT_EQ(receiver.count(), 1u);
    EXPECT_EQ(second.count(), 1u);
}

TEST_F(InterruptDevice, ReadWithoutReaderWaitsForTheNextInterrupt) {
    AdapterFd fd = openPowerFail(nullptr);
    ASSERT_GE(fd, 0);
    ASSERT_EQ(simUioRaise(kSimUioPowerFailName), 1);
    char unused[4];
    // The interrupt came before the read, which therefore returns at once. The answer is 0 because
    // an interrupt brings no data.
    EXPECT_EQ(CAdapter_read(adapter, fd, unused, sizeof unused), 0);
    // The first read has used up the pending interrupt, so this one blocks until the next raise
    // and runs on a thread of its own.
    std::future<int> reading =
        std::async(std::launch::async, [&] { return CAdapter_read(adapter, fd, unused, sizeof unused); });
    EXPECT_EQ(reading.wait_for(std::chrono::milliseconds(50)), std::future_status::timeout);
    ASSERT_EQ(simUioRaise(kSimUioPowerFailName), 1);
    ASSERT_EQ(reading.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    EXPECT_EQ(reading.get(), 0);
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(InterruptDevice, LookupFailuresPrintTheirMessageAndKeepNothing) {
    namespace fs = std::filesystem;
    struct Case {
        const char* name;
        // Damages the prepared board in one place. The lambdas capture nothing, so they convert to
        // a plain function pointer.
        void (*spoil)();
        const char* message;
    };
    const Case cases[] = {
        {"no such device", [] { simUioRemoveDevice(kSimUioPowerFailNumber); },
         "CVuvudFail_open: powerfail driver not found.\n"},
        {"no UIO class folder", [] { fs::remove_all(simBoardPath(kSimUioClassDir)); },
         "CVuvudFail_open: Error: No UIO device found\n"},
        {"entry without a number", [] { fs::create_directories(simBoardPath(std::string(kSimUioClassDir) + "/uio")); },
         "CVuvudFail_open: Error during addr parsing; could not convert uionrstr to int\n"},
        {"unreadable version", [] { fs::remove(simBoardPath(std::string(kSimUioClassDir) + "/uio1/version")); },
         "lineFromFile: Error: fopen() failed\nCVuvudFail_open: getUipInfo failed.\n"},
        {"empty name file", [] { TestBoard::writeFile(std::string(kSimUioClassDir) + "/uio1/name", ""); },
         "lineFromFile: Error: fgets() failed\nCVuvudFail_open: getUipInfo failed.\n"},
    };
    IrqReceiver receiver;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        simBoardPrepareModels();
        c.spoil();
        // Counted after the damage is done and before the open, so that a difference can only come
        // from the failed open.
        int baseline = settledDescriptorCount();
        {
            StdoutCapture out;
            EXPECT_EQ(CAdapter_open(adapter, kHwVuvudFail, "", IrqReceiver::callback, &receiver), -1);
            EXPECT_EQ(out.text(), c.message);
        }
        EXPECT_EQ(descriptorsInUse(), 0);
        EXPECT_EQ(settledDescriptorCount(baseline), baseline);
        // Takes away what this round has left, such as the folder "uio" without a number, before
        // the next round prepares the models again.
        fs::remove_all(simBoardPath(kSimUioClassDir));
    }
}

TEST_F(InterruptDevice, AMissingDeviceFileFailsTheOpen) {
    // The class folder stays, so the lookup still succeeds and prints its lines; only the opening
    // of the device file fails. For that reason the message is searched for in the output and not
    // compared with all of it.
    std::filesystem::remove(simBoardPath("/dev/uio1"));
    StdoutCapture out;
    EXPECT_EQ(CAdapter_open(adapter, kHwVuvudFail, "", nullptr, nullptr), -1);
    EXPECT_NE(out.text().find("CVuvudFail_open: Cannot open uio.\n"), std::string::npos);
    EXPECT_EQ(descriptorsInUse(), 0);
}

TEST_F(InterruptDevice, DestroyingTheAdapterStopsAWaitingReader) {
    IrqReceiver receiver;
    AdapterFd fd = openPowerFail(&receiver);
    ASSERT_GE(fd, 0);
    interruptAndWait(receiver);
    // The device is still open and its reader waits for the next interrupt, so the destroy has to
    // end the thread. It runs on its own thread to put a time limit on the check.
    std::future<void> destroying = std::async(std::launch::async, [&] { CAdapter_Destroy(adapter); });
    ASSERT_EQ(destroying.wait_for(std::chrono::seconds(5)), std::future_status::ready);
    // The adapter is gone, and the fixture's teardown must not meet the old pointer.
    adapter = nullptr;
    EXPECT_EQ(simUioRaise(kSimUioPowerFailName), 0);
}

}  // namespace
