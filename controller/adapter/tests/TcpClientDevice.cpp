#include <gtest/gtest.h>

#include <csignal>
#include <string>

#include "AdapterTestSupport.h"
#include "adapter/tcp/CEthCFds.h"
#include "TcpTestSupport.h"

namespace {

// The client device against a plain loopback server of the test's own.
class TcpClientDevice : public AdapterTest {
protected:
    void SetUp() override {
        AdapterTest::SetUp();
        server = listenLoopback();
        ASSERT_GE(server, 0);
        baseline = settledDescriptorCount();  // the adapter's threads have started
    }
    void TearDown() override {
        if (peer >= 0) {
            close(peer);
        }
        close(server);
        AdapterTest::TearDown();
    }
    std::string address() { return "127.0.0.1:" + std::to_string(localPort(server)); }
    // Connects the device (with the receiver as callback, or none) and
    // accepts the connection on the server side.
    AdapterFd connectDevice(StreamReceiver* receiver) {
        AdapterFd fd = CAdapter_open(adapter, kHwEthC, address().c_str(),
                                     receiver != nullptr ? StreamReceiver::callback : nullptr, receiver);
        if (fd >= 0) {
            peer = acceptWithin(server);
        }
        return fd;
    }
    CEthCFds* connectionOf(AdapterFd fd) {
        FileOp* op = Cfd_getFileOp(CAdapter_getItsCfd(adapter), fd);
        return op == nullptr ? nullptr : static_cast<CEthCFds*>(op->instance);
    }

    int server = -1;
    int peer = -1;
    // receivers outlive the adapter: its threads may call them until it is gone
    StreamReceiver receiver;
    StreamReceiver second;
    int baseline = 0;
};

TEST_F(TcpClientDevice, ConnectsSendsAndReceivesInChunksInItsOwnThread) {
    AdapterFd fd = connectDevice(&receiver);
    ASSERT_GE(fd, 0);
    ASSERT_GE(peer, 0);

    EXPECT_EQ(CAdapter_write(adapter, fd, "hello", 5), 5);
    EXPECT_EQ(readBytes(peer, 5), "hello");

    std::string data = pattern(300);
    ASSERT_TRUE(sendAll(peer, data));
    ASSERT_TRUE(receiver.waitForBytes(data.size()));
    EXPECT_EQ(receiver.bytes(), data);
    for (const Delivery& d : receiver.deliveries()) {
        EXPECT_TRUE(d.withData);
        EXPECT_GE(d.length, 1);
        EXPECT_LE(d.length, kAdapterReadChunk);
        EXPECT_NE(d.thread, std::this_thread::get_id());
    }
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(TcpClientDevice, EveryOpenIsAConnectionOfItsOwn) {
    AdapterFd a = connectDevice(&receiver);
    int peerA = peer;
    AdapterFd b = connectDevice(&second);
    ASSERT_GE(a, 0);
    ASSERT_GE(b, 0);
    EXPECT_NE(a, b);
    ASSERT_TRUE(sendAll(peerA, "to a"));
    ASSERT_TRUE(sendAll(peer, "to b"));
    ASSERT_TRUE(receiver.waitForBytes(4));
    ASSERT_TRUE(second.waitForBytes(4));
    EXPECT_EQ(receiver.bytes(), "to a");
    EXPECT_EQ(second.bytes(), "to b");
    close(peerA);
}

// Formerly the loop called back with length 0 for ever once the server had
// closed: the close is reported once and the connection's thread goes idle.
TEST_F(TcpClientDevice, ServerCloseIsReportedOnceAndTheLoopStops) {
    AdapterFd fd = connectDevice(&receiver);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(sendAll(peer, "last words"));
    ASSERT_TRUE(receiver.waitForBytes(10));
    close(peer);
    peer = -1;
    ASSERT_TRUE(receiver.waitForEndReport());
    CEthCFds* connection = connectionOf(fd);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(frameworkTaskWaitIdle(&connection->task, 2000), 1);  // no busy loop
    EXPECT_EQ(receiver.endReports(), std::vector<int>{0});
    EXPECT_EQ(receiver.bytes(), "last words");
    std::size_t calls = receiver.calls();
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    EXPECT_TRUE(eventually([&] { return descriptorsInUse() == 0; }));
    EXPECT_EQ(receiver.calls(), calls);
    EXPECT_EQ(settledDescriptorCount(baseline), baseline);
}

// A close must not wait for data from a server that never sends: it wakes
// the blocked receive, and the thread, socket and descriptor go at once.
TEST_F(TcpClientDevice, CloseWakesABlockedReceive) {
    AdapterFd fd = connectDevice(&receiver);
    ASSERT_GE(peer, 0);
    CEthCFds* connection = connectionOf(fd);
    ASSERT_NE(connection, nullptr);
    EXPECT_EQ(frameworkTaskWaitIdle(&connection->task, 50), 0);  // blocked in recv
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    EXPECT_TRUE(seesEndOfStream(peer, 2000));
    EXPECT_TRUE(eventually([&] { return descriptorsInUse() == 0; }, 2000));
    EXPECT_EQ(settledDescriptorCount(baseline + 1), baseline + 1);  // + peer
    EXPECT_EQ(receiver.calls(), 0u);  // the wake-up is no close of the peer
    EXPECT_EQ(CAdapter_close(adapter, fd), -1);
}

TEST_F(TcpClientDevice, DestroyingTheDeviceDoesNotWaitForASilentServer) {
    ASSERT_GE(connectDevice(&receiver), 0);
    ASSERT_GE(connectDevice(nullptr), 0);  // one without callback, too
    destroyWithin(adapter, 5000);
    adapter = nullptr;
    EXPECT_TRUE(seesEndOfStream(peer, 2000));
    EXPECT_EQ(receiver.calls(), 0u);
}

TEST_F(TcpClientDevice, BadAddressesAndRefusedConnectsLeaveNothingBehind) {
    // a bound port without listener refuses connects
    int bound = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in any = loopback(0);
    ASSERT_EQ(bind(bound, reinterpret_cast<sockaddr*>(&any), sizeof any), 0);
    std::string refused = "127.0.0.1:" + std::to_string(localPort(bound));
    baseline = settledDescriptorCount();
    struct Case {
        std::string address;
        const char* message;
    };
    const Case cases[] = {
        {"12345", "CEthC_open: Error during addr parsing; no :\n"},
        {"", "CEthC_open: Error during addr parsing; no :\n"},
        {"127.0.0.1:123456", "CEthC_open: Error during addr parsing; portstr to long\n"},
        {std::string(256, '1') + ":80", "CEthC_open: Error during addr parsing; ipstr to long\n"},
        {"not.an.ip:80", "CEthC_open: Error: inet_addr() failed"},
        {"127.0.0.1.5:80", "CEthC_open: Error: inet_addr() failed"},
        {refused, "CEthC_open: Error: connect() failed\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.substr(0, 40));
        StdoutCapture out;
        EXPECT_EQ(CAdapter_open(adapter, kHwEthC, c.address.c_str(), StreamReceiver::callback, &receiver), -1);
        EXPECT_EQ(out.text(), c.message);
        EXPECT_EQ(descriptorsInUse(), 0);
        EXPECT_EQ(settledDescriptorCount(baseline), baseline);
    }
    EXPECT_EQ(receiver.calls(), 0u);
    close(bound);
}

// The port text counts modulo 65536: "65536 + port" reaches port.
TEST_F(TcpClientDevice, PortTextCountsModulo65536) {
    int low = -1;  // a listener on a port that still has five digits after adding 65536
    for (std::uint16_t port = 30000; port < 34400 && low < 0; port += 7) {
        low = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address = loopback(port);
        if (bind(low, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0 || listen(low, 1) != 0) {
            close(low);
            low = -1;
        }
    }
    ASSERT_GE(low, 0);
    std::string wrapped = "127.0.0.1:" + std::to_string(65536 + localPort(low));
    AdapterFd fd = CAdapter_open(adapter, kHwEthC, wrapped.c_str(), nullptr, nullptr);
    ASSERT_GE(fd, 0);
    int accepted = acceptWithin(low);
    EXPECT_GE(accepted, 0);
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    close(accepted);
    close(low);
}

// Formerly a send to a reset peer raised SIGPIPE and ended the process. A
// server that went away is no fault of this side: no error line for it.
TEST_F(TcpClientDevice, SendToAResetServerFailsWithoutEndingTheProcess) {
    signal(SIGPIPE, SIG_DFL);  // the process would end if the device raised it
    AdapterFd fd = connectDevice(nullptr);
    ASSERT_GE(peer, 0);
    resetAndClose(peer);
    peer = -1;
    std::string block(4096, 'x');
    StdoutCapture out;
    int result = 0;
    for (int attempt = 0; attempt < 100 && result >= 0; ++attempt) {
        result = CAdapter_write(adapter, fd, block.data(), static_cast<int>(block.size()));
    }
    EXPECT_EQ(result, -1);
    EXPECT_EQ(out.text().find("Error"), std::string::npos) << "a peer that went away is no error here: " << out.text();
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

// A server that resets the connection ends the receive loop as a failed
// receive (-1 to the callback, reported once), without an error line.
TEST_F(TcpClientDevice, AServerThatResetsEndsTheReceiveLoopWithoutAnErrorLine) {
    AdapterFd fd = connectDevice(&receiver);
    ASSERT_GE(peer, 0);
    StdoutCapture out;
    resetAndClose(peer);
    peer = -1;
    ASSERT_TRUE(receiver.waitForEndReport(scaledMs(5000)));
    EXPECT_EQ(receiver.endReports(), std::vector<int>{-1});
    EXPECT_EQ(out.text().find("Error"), std::string::npos) << out.text();
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(TcpClientDevice, WriteOfNothingSendsNothing) {
    AdapterFd fd = connectDevice(nullptr);
    ASSERT_GE(peer, 0);
    EXPECT_EQ(CAdapter_write(adapter, fd, "", 0), 0);
    EXPECT_EQ(CAdapter_write(adapter, fd, "x", 1), 1);
    EXPECT_EQ(readBytes(peer, 2, 200), "x");
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

TEST_F(TcpClientDevice, WithoutCallbackTheUserReadsAndSeesTheClose) {
    AdapterFd fd = connectDevice(nullptr);
    ASSERT_GE(peer, 0);
    ASSERT_TRUE(sendAll(peer, "sync"));
    char buffer[16] = {};
    EXPECT_EQ(CAdapter_read(adapter, fd, buffer, sizeof buffer), 4);
    EXPECT_STREQ(buffer, "sync");
    close(peer);
    peer = -1;
    EXPECT_EQ(CAdapter_read(adapter, fd, buffer, sizeof buffer), 0);
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
    EXPECT_EQ(descriptorsInUse(), 0);  // without a thread the close is immediate
    EXPECT_EQ(settledDescriptorCount(baseline), baseline);
}

TEST_F(TcpClientDevice, OffersNeitherSeekNorSizeNorIoctl) {
    AdapterFd fd = connectDevice(nullptr);
    ASSERT_GE(fd, 0);
    StdoutCapture out;
    int argument = 0;
    EXPECT_EQ(CAdapter_lseek(adapter, fd, 0, SEEK_SET), -1);
    EXPECT_EQ(CAdapter_getSize(adapter, fd), -1);
    EXPECT_EQ(CAdapter_ioctl(adapter, fd, 1, &argument), -1);
    EXPECT_EQ(out.text(),
              "CGeneric_lseek: Error: Cfd_getFileOp() failed\n"
              "CGeneric_getSize: Error: fileOp->getSize == NULL\n"
              "CGeneric_ioctl: Error: Cfd_getFileOp() failed\n");
    EXPECT_EQ(CAdapter_close(adapter, fd), 0);
}

}  // namespace
