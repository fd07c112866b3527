#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <csignal>
#include <mutex>
#include <string>
#include <thread>

#include "AdapterTestSupport.h"
#include "adapter/core/CDFile.h"
#include "adapter/core/Cfd.h"
#include "sim/SimDevice.h"

namespace {

// A device file on a FIFO under the board root: the test writes the "device
// side" into the FIFO, the CDFile reads it.
class DeviceFileReader : public ::testing::Test {
protected:
    void SetUp() override {
        frameworkInit();
        table = Cfd_Create();
        ASSERT_NE(table, nullptr);
        file = CDFile_Create(table);
        ASSERT_NE(file, nullptr);
        ASSERT_EQ(mkfifo(simBoardPath(kFifo).c_str(), 0600), 0);
        baseline = settledDescriptorCount();
    }
    void TearDown() override {
        if (deviceSide >= 0) {
            close(deviceSide);
        }
        CDFile_destroyMe(file, CDFile_getFd(file));
        Cfd_Destroy(table);
    }
    AdapterFd openFifo(int callbackFlag) { return CDFile_open(file, kFifo, O_RDWR, callbackFlag); }
    void openDeviceSide() {
        deviceSide = open(simBoardPath(kFifo).c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
        ASSERT_GE(deviceSide, 0);
    }
    void setCallback(AdapterFd fd, Receiver* receiver) {
        FileOp* op = Cfd_getFileOp(table, fd);
        frameworkMutexLock(&op->mutex);
        op->callbackFkt = Receiver::callback;
        op->callbackInstance = receiver;
        frameworkMutexUnlock(&op->mutex);
        op->afterSetCallback(op->instance, op);
    }

    static constexpr const char* kFifo = "/dev/ttyTest";
    TestBoard board;
    Cfd* table = nullptr;
    CDFile* file = nullptr;
    int baseline = 0;
    int deviceSide = -1;
};

TEST_F(DeviceFileReader, WithoutReaderReadsGoStraightToTheFile) {
    AdapterFd fd = openFifo(0);
    ASSERT_GE(fd, 0);
    EXPECT_EQ(settledDescriptorCount(baseline + 3), baseline + 3);  // file and the pipe's two ends
    openDeviceSide();
    ASSERT_EQ(write(deviceSide, "abc", 3), 3);
    char buffer[8] = {};
    EXPECT_EQ(CDFile_read(file, fd, buffer, sizeof buffer), 3);
    EXPECT_STREQ(buffer, "abc");
    EXPECT_EQ(CDFile_close(file, fd), 0);
    EXPECT_EQ(settledDescriptorCount(baseline + 1), baseline + 1);  // only the test's device side
    EXPECT_EQ(Cfd_getFileOp(table, fd)->fd, -1);
}

// A device model whose requests wait until the test lets them go.
struct HeldDeviceModel {
    std::mutex mutex;
    std::condition_variable changed;
    int calls = 0;
    bool released = false;

    static int ioctl(void* model, unsigned long /*request*/, void* /*argument*/) {
        auto* me = static_cast<HeldDeviceModel*>(model);
        std::unique_lock<std::mutex> lock(me->mutex);
        ++me->calls;
        me->changed.notify_all();
        me->changed.wait(lock, [me] { return me->released; });
        return 0;
    }
    bool waitForCall() {
        std::unique_lock<std::mutex> lock(mutex);
        return changed.wait_for(lock, std::chrono::milliseconds(adapterWaitMs()), [this] { return calls > 0; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex);
        released = true;
        changed.notify_all();
    }
    int callCount() {
        std::lock_guard<std::mutex> lock(mutex);
        return calls;
    }
};

// A close from another thread (the shutdown's) waits for a device request
// under way, and a request after the close is refused without reaching a
// descriptor, which may by then be closed or belong to another file.
TEST_F(DeviceFileReader, CloseWaitsForADeviceRequestUnderWayAndLaterRequestsAreRefused) {
    constexpr unsigned long kRequest = 0x4242;
    HeldDeviceModel model;
    simDeviceRegister(kFifo, HeldDeviceModel::ioctl, &model);
    AdapterFd fd = openFifo(0);
    ASSERT_GE(fd, 0);
    std::atomic<int> requestResult{1};
    std::thread requester([&] { requestResult = CDFile_ioctl(file, fd, kRequest, nullptr); });
    if (!model.waitForCall()) {
        model.release();
        requester.join();
        FAIL() << "the request did not reach the device model";
    }
    std::atomic<bool> closed{false};
    std::thread closer([&] {
        EXPECT_EQ(CDFile_close(file, fd), 0);
        closed = true;
    });
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_FALSE(closed) << "the close went ahead while the request was under way";
    model.release();
    closer.join();
    requester.join();
    EXPECT_EQ(requestResult, 0);
    EXPECT_EQ(Cfd_getFileOp(table, fd)->fd, -1);
    EXPECT_EQ(CDFile_ioctl(file, fd, kRequest, nullptr), -1);
    EXPECT_EQ(model.callCount(), 1);
    simDeviceUnregister(kFifo);
}

TEST_F(DeviceFileReader, OpenCloseOpenKeepsTheDescriptor) {
    AdapterFd first = openFifo(0);
    ASSERT_GE(first, 0);
    EXPECT_EQ(CDFile_close(file, first), 0);
    EXPECT_EQ(openFifo(0), first);
    EXPECT_EQ(CDFile_close(file, first), 0);
    EXPECT_EQ(Cfd_count(table), 1);
}

TEST_F(DeviceFileReader, DeliversInPiecesOfAtMost256BytesInItsOwnThread) {
    AdapterFd fd = openFifo(1);
    ASSERT_GE(fd, 0);
    Receiver receiver;
    setCallback(fd, &receiver);
    openDeviceSide();
    std::string data(1000, 'd');
    ASSERT_EQ(write(deviceSide, data.data(), data.size()), static_cast<ssize_t>(data.size()));
    ASSERT_TRUE(receiver.waitFor(4));
    EXPECT_EQ(receiver.joined(), data);
    for (const std::string& chunk : receiver.chunks()) {
        EXPECT_LE(chunk.size(), 256u);
    }
    EXPECT_NE(receiver.threads()[0], std::this_thread::get_id());
    EXPECT_TRUE(CDFile_isReading(file));
    EXPECT_EQ(CDFile_close(file, fd), 0);
    EXPECT_FALSE(CDFile_isReading(file));
}

// The reader waits in select; a close from another thread wakes it, and
// once close returned the file and the pipe are closed and nothing more is
// delivered, while the device side keeps sending.
TEST_F(DeviceFileReader, CloseFromAnotherThreadEndsABlockedRead) {
    signal(SIGPIPE, SIG_IGN);  // the device side writes on after the close
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        AdapterFd fd = openFifo(1);
        ASSERT_GE(fd, 0);
        Receiver receiver;
        setCallback(fd, &receiver);
        openDeviceSide();
        std::atomic<bool> sending{true};
        std::thread device([&] {
            while (sending.load()) {
                if (write(deviceSide, "ping", 4) < 0) {
                    std::this_thread::yield();  // FIFO full or closed: try again
                }
            }
        });
        ASSERT_TRUE(receiver.waitFor(1));
        std::thread closer([&] { EXPECT_EQ(CDFile_close(file, fd), 0); });
        closer.join();
        std::size_t atClose = receiver.count();
        EXPECT_EQ(Cfd_getFileOp(table, fd)->fd, -1);
        EXPECT_EQ(file->pipeFd[0], -1);
        frameworkTaskWaitIdle(&file->task, 2000);
        EXPECT_EQ(receiver.count(), atClose);
        sending.store(false);
        device.join();
        close(deviceSide);
        deviceSide = -1;
        EXPECT_EQ(settledDescriptorCount(baseline), baseline);
    }
}

TEST_F(DeviceFileReader, CloseWhileTheReaderWaitsForData) {
    AdapterFd fd = openFifo(1);
    Receiver receiver;
    setCallback(fd, &receiver);
    // nothing is written: the reader blocks in select until the close wakes it
    for (int i = 0; i < 2000 && !CDFile_isReading(file); ++i) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(CDFile_isReading(file));
    EXPECT_EQ(CDFile_close(file, fd), 0);
    EXPECT_FALSE(CDFile_isReading(file));
    EXPECT_EQ(settledDescriptorCount(baseline), baseline);
    EXPECT_EQ(receiver.count(), 0u);
}

TEST_F(DeviceFileReader, ReopenWithCallbackRestartsTheRunningReader) {
    AdapterFd fd = openFifo(1);
    Receiver receiver;
    setCallback(fd, &receiver);
    EXPECT_EQ(CDFile_close(file, fd), 0);
    ASSERT_EQ(openFifo(1), fd);
    FileOp* op = Cfd_getFileOp(table, fd);
    frameworkMutexLock(&op->mutex);
    op->callbackFkt = Receiver::callback;  // the adapter sets the callback again after the open
    frameworkMutexUnlock(&op->mutex);
    openDeviceSide();
    ASSERT_EQ(write(deviceSide, "again", 5), 5);
    ASSERT_TRUE(receiver.waitFor(1));
    EXPECT_EQ(receiver.joined(), "again");
    EXPECT_EQ(CDFile_close(file, fd), 0);
}

// A file opened before the reader starts must stay open when the reader's
// statechart starts: its first entry into the closed state closes nothing,
// also after an earlier close.
TEST_F(DeviceFileReader, StartingTheReaderClosesNothing) {
    AdapterFd fd = openFifo(0);
    EXPECT_EQ(CDFile_close(file, fd), 0);
    ASSERT_EQ(openFifo(1), fd);
    Receiver receiver;
    setCallback(fd, &receiver);
    openDeviceSide();
    ASSERT_EQ(write(deviceSide, "x", 1), 1);
    ASSERT_TRUE(receiver.waitFor(1));
    EXPECT_EQ(CDFile_close(file, fd), 0);
}

TEST_F(DeviceFileReader, CallbackSetAfterAnOpenWithoutFlagClosesInTheCaller) {
    AdapterFd fd = openFifo(0);
    Receiver receiver;
    setCallback(fd, &receiver);  // starts the thread, not the reading loop
    EXPECT_FALSE(CDFile_isReading(file));
    EXPECT_EQ(CDFile_close(file, fd), 0);
    EXPECT_EQ(settledDescriptorCount(baseline), baseline);
}

TEST_F(DeviceFileReader, FailedOpenKeepsTheDescriptorAndRefusesWrites) {
    StdoutCapture out;
    EXPECT_EQ(CDFile_open(file, "/dev/does-not-exist", O_RDWR, 0), -1);
    EXPECT_EQ(out.text(), "CDFile_open: Error: open() failed\n");
    AdapterFd kept = CDFile_getFd(file);
    ASSERT_GE(kept, 0);
    StdoutCapture writeOut;
    EXPECT_EQ(CDFile_write(file, kept, "x", 1), -1);
    EXPECT_EQ(writeOut.text(), "CDFile_write: Error no fd\n");
    EXPECT_EQ(settledDescriptorCount(baseline), baseline);
}

TEST_F(DeviceFileReader, FlagsZeroOpensReadOnlyAndCreateUsesMode0666) {
    TestBoard::writeFile("/sys/ro", "r");
    AdapterFd fd = CDFile_open(file, "/sys/ro", 0, 0);
    ASSERT_GE(fd, 0);
    {
        StdoutCapture out;
        EXPECT_EQ(CDFile_write(file, fd, "x", 1), 0);
        EXPECT_EQ(out.text(), "CDFile_write: Error: write failed\n");
    }
    EXPECT_EQ(CDFile_close(file, fd), 0);

    mode_t mask = umask(0);
    umask(mask);
    ASSERT_EQ(CDFile_open(file, "/sys/created", O_RDWR | O_CREAT, 0), fd);
    EXPECT_EQ(CDFile_write(file, fd, "abc", 3), 3);
    EXPECT_EQ(CDFile_lseek(file, fd, 1, SEEK_SET), 1);
    char c = 0;
    EXPECT_EQ(CDFile_read(file, fd, &c, 1), 1);
    EXPECT_EQ(c, 'b');
    EXPECT_EQ(CDFile_close(file, fd), 0);
    struct stat info {};
    ASSERT_EQ(stat(simBoardPath("/sys/created").c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0666u & ~mask);
}

TEST_F(DeviceFileReader, SecondOpenOfAnOpenFileDoesNotLeak) {
    AdapterFd fd = openFifo(0);
    EXPECT_EQ(openFifo(0), fd);
    EXPECT_EQ(settledDescriptorCount(baseline + 3), baseline + 3);
    EXPECT_EQ(CDFile_close(file, fd), 0);
    EXPECT_EQ(settledDescriptorCount(baseline), baseline);
}

TEST_F(DeviceFileReader, DestroyWithARunningReaderStopsIt) {
    AdapterFd fd = openFifo(1);
    Receiver receiver;
    setCallback(fd, &receiver);
    EXPECT_EQ(CDFile_destroyMe(file, fd), 0);
    file = CDFile_Create(table);  // for the fixture's teardown
    EXPECT_EQ(Cfd_getFileOp(table, fd), nullptr);
    EXPECT_EQ(settledDescriptorCount(baseline), baseline);
}

// The destroy races the reader's start and its first read: a reader that
// started after the destroy looked, or read after it, would wait in select
// forever and the destroy with it.
TEST_F(DeviceFileReader, DestroyRightAfterTheReaderStartsEndsItEveryTime) {
    Receiver receiver;
    for (int round = 0; round < 2000; ++round) {
        const AdapterFd fd = openFifo(1);
        ASSERT_GE(fd, 0);
        setCallback(fd, &receiver);
        ASSERT_EQ(CDFile_destroyMe(file, fd), 0);
        file = CDFile_Create(table);
        ASSERT_NE(file, nullptr);
    }
    EXPECT_EQ(settledDescriptorCount(baseline), baseline);
}

}  // namespace
