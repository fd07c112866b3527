#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/resource.h>

#include <chrono>
#include <condition_variable>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <thread>

#include "AdapterTestSupport.h"
#include "adapter/tcp/CEthS.h"
#include "adapter/tcp/CEthSC.h"
#include "adapter/tcp/CEthSFds.h"
#include "adapter/tcp/EthSocketIo.h"
#include "framework/RepeatedLines.h"
#include "TcpTestSupport.h"
#include "testsupport/TimeScale.h"

namespace {

// Holds the accept loop in the callback of its first client until the test
// releases it: between two accepts of a running loop, with every thread of
// the device started, the test can take the descriptors away.
class HeldAcceptor {
public:
    explicit HeldAcceptor(AcceptReceiver* receiver) : receiver_(receiver) {}

    static int callback(void* instance, void* peer, int fd) {
        auto* me = static_cast<HeldAcceptor*>(instance);
        const int answer = AcceptReceiver::callback(me->receiver_, peer, fd);
        std::unique_lock<std::mutex> lock(me->mutex_);
        me->inside_ = true;
        me->changed_.notify_all();
        me->changed_.wait(lock, [me] { return me->released_; });
        return answer;
    }
    bool waitInside() {
        std::unique_lock<std::mutex> lock(mutex_);
        return changed_.wait_for(lock, std::chrono::seconds(5), [this] { return inside_; });
    }
    void release() {
        std::lock_guard<std::mutex> lock(mutex_);
        released_ = true;
        changed_.notify_all();
    }

private:
    AcceptReceiver* receiver_;
    std::mutex mutex_;
    std::condition_variable changed_;
    bool inside_ = false;
    bool released_ = false;
};

// The server device on the loopback address; the test's clients are plain
// sockets.
class TcpServerDevice : public AdapterTest {
protected:
    void SetUp() override {
        AdapterTest::SetUp();
        baseline = settledDescriptorCount();
    }
    void TearDown() override {
        for (int client : clients) {
            close(client);
        }
        AdapterTest::TearDown();
    }
    // Listens on 127.0.0.1 with a port the system chooses; accepting starts
    // when an accept receiver is given.
    AdapterFd listenDevice(AcceptReceiver* acceptor) {
        AdapterFd fd = CAdapter_open(adapter, kHwEthS, "127.0.0.1:",
                                     acceptor != nullptr ? AcceptReceiver::callback : nullptr, acceptor);
        if (fd >= 0) {
            port = localPort(socketOf(fd));
        }
        return fd;
    }
    int socketOf(AdapterFd fd) { return Cfd_getFileOp(CAdapter_getItsCfd(adapter), fd)->fd; }
    void* objectOf(AdapterFd fd) {
        FileOp* op = Cfd_getFileOp(CAdapter_getItsCfd(adapter), fd);
        return op == nullptr ? nullptr : op->instance;
    }
    int connectClient() {
        int client = connectLoopback(port);
        if (client >= 0) {
            clients.push_back(client);
        }
        return client;
    }
    // Listens, connects one client and keeps it with the receiver as its
    // data callback (set from inside the accept callback).
    AdapterFd acceptOne(AcceptReceiver& acceptor, StreamReceiver* receiver, int* client) {
        acceptor.deliverTo(adapter, receiver);
        if (listenDevice(&acceptor) < 0) {
            return -1;
        }
        *client = connectClient();
        if (*client < 0 || !acceptor.waitFor(1)) {
            return -1;
        }
        return acceptor.offers()[0].fd;
    }

    // receivers outlive the adapter: its threads may call them until it is gone
    AcceptReceiver acceptor;
    AcceptReceiver otherAcceptor;
    HeldAcceptor held{&acceptor};
    StreamReceiver receiver;
    StreamReceiver second;
    int baseline = 0;
    std::uint16_t port = 0;
    std::vector<int> clients;
};

TEST_F(TcpServerDevice, AcceptsClientsAndDeliversTheirDataInOrderInChunks) {
    int client = -1;
    AdapterFd connection = acceptOne(acceptor, &receiver, &client);
    ASSERT_GE(connection, 0);

    AcceptReceiver::Offer offer = acceptor.offers()[0];
    EXPECT_EQ(offer.peer.sin_family, AF_INET);
    EXPECT_EQ(ntohl(offer.peer.sin_addr.s_addr), INADDR_LOOPBACK);
    EXPECT_EQ(ntohs(offer.peer.sin_port), localPort(client));

    std::string data = pattern(600);
    ASSERT_TRUE(sendAll(client, data));  // at once
    ASSERT_TRUE(receiver.waitForBytes(data.size()));
    EXPECT_EQ(receiver.bytes(), data);
    for (const Delivery& d : receiver.deliveries()) {
        EXPECT_TRUE(d.withData);
        EXPECT_GE(d.length, 1);
        EXPECT_LE(d.length, kAdapterReadChunk);
        EXPECT_NE(d.thread, std::this_thread::get_id());
    }

    // a second client is a connection of its own
    acceptor.deliverTo(adapter, &second);
    int other = connectClient();
    ASSERT_TRUE(acceptor.waitFor(2));
    EXPECT_NE(acceptor.offers()[1].fd, connection);
    ASSERT_TRUE(sendAll(other, "second"));
    ASSERT_TRUE(second.waitForBytes(6));
    EXPECT_EQ(second.bytes(), "second");
    EXPECT_EQ(receiver.bytes(), data);
}

TEST_F(TcpServerDevice, ConnectionWritesReachTheClient) {
    int client = -1;
    AdapterFd connection = acceptOne(acceptor, &receiver, &client);
    ASSERT_GE(connection, 0);
    std::string answer = pattern(1000);
    EXPECT_EQ(CAdapter_write(adapter, connection, answer.data(), static_cast<int>(answer.size())), 1000);
    EXPECT_EQ(CAdapter_write(adapter, connection, "", 0), 0);
    EXPECT_EQ(CAdapter_write(adapter, connection, "!", 1), 1);
    EXPECT_EQ(readBytes(client, 1002, 500), answer + "!");
}

TEST_F(TcpServerDevice, ClientCloseIsReportedOnceAndTheLoopStops) {
    int client = -1;
    AdapterFd connection = acceptOne(acceptor, &receiver, &client);
    ASSERT_GE(connection, 0);
    ASSERT_TRUE(sendAll(client, "bye"));
    ASSERT_TRUE(receiver.waitForBytes(3));
    shutdown(client, SHUT_WR);
    ASSERT_TRUE(receiver.waitForEndReport());
    auto* object = static_cast<CEthSC*>(objectOf(connection));
    ASSERT_NE(object, nullptr);
    EXPECT_EQ(frameworkTaskWaitIdle(&object->task, 2000), 1);  // reads no more
    EXPECT_EQ(receiver.endReports(), std::vector<int>{0});
    // the descriptor stays usable until the user closes it
    EXPECT_EQ(CAdapter_write(adapter, connection, "ok", 2), 2);
    EXPECT_EQ(readBytes(client, 2), "ok");
    std::size_t calls = receiver.calls();
    EXPECT_EQ(CAdapter_close(adapter, connection), 0);
    EXPECT_TRUE(eventually([&] { return descriptorsInUse() == 1; }));  // the listening one
    EXPECT_EQ(receiver.calls(), calls);
}

TEST_F(TcpServerDevice, RefusedClientIsClosedAtOnce) {
    acceptor.setAnswer(-1);
    ASSERT_GE(listenDevice(&acceptor), 0);
    int client = connectClient();
    ASSERT_GE(client, 0);
    ASSERT_TRUE(acceptor.waitFor(1));
    EXPECT_TRUE(seesEndOfStream(client, 2000));
    EXPECT_TRUE(eventually([&] { return descriptorsInUse() == 1; }));
    EXPECT_EQ(Cfd_getFileOp(CAdapter_getItsCfd(adapter), acceptor.offers()[0].fd), nullptr);
    EXPECT_EQ(settledDescriptorCount(baseline + 2), baseline + 2);  // listener + client
    // the loop goes on: the next client is offered too
    acceptor.setAnswer(0);
    ASSERT_GE(connectClient(), 0);
    EXPECT_TRUE(acceptor.waitFor(2));
}

TEST_F(TcpServerDevice, WithoutCallbackItListensButOffersNobody) {
    AdapterFd listener = listenDevice(nullptr);
    ASSERT_GE(listener, 0);
    int client = connectClient();  // waits in the backlog
    ASSERT_GE(client, 0);
    ASSERT_EQ(CAdapter_setCallback(adapter, listener, AcceptReceiver::callback, &acceptor), 0);
    EXPECT_TRUE(acceptor.waitFor(1));
    EXPECT_EQ(CAdapter_close(adapter, listener), 0);
}

// The close of a listening descriptor must not wait for the next client:
// it wakes the blocked accept, and the thread, socket and port go at once.
TEST_F(TcpServerDevice, CloseOfAListeningSocketEndsItAtOnce) {
    AdapterFd listener = listenDevice(&acceptor);
    ASSERT_GE(listener, 0);
    auto* object = static_cast<CEthSFds*>(objectOf(listener));
    EXPECT_EQ(frameworkTaskWaitIdle(&object->task, 50), 0);  // blocked in accept
    EXPECT_EQ(CAdapter_close(adapter, listener), 0);
    EXPECT_TRUE(eventually([&] { return descriptorsInUse() == 0; }, 2000));
    EXPECT_EQ(settledDescriptorCount(baseline), baseline);
    EXPECT_EQ(connectLoopback(port), -1);  // nobody listens any more
    EXPECT_TRUE(acceptor.offers().empty());
}

TEST_F(TcpServerDevice, CloseOfAConnectionWakesItsBlockedReceive) {
    int client = -1;
    AdapterFd connection = acceptOne(acceptor, &receiver, &client);
    ASSERT_GE(connection, 0);
    EXPECT_EQ(CAdapter_close(adapter, connection), 0);
    EXPECT_TRUE(seesEndOfStream(client, 2000));
    EXPECT_TRUE(eventually([&] { return descriptorsInUse() == 1; }, 2000));
    EXPECT_EQ(receiver.calls(), 0u);
}

// A connection that its listening socket closes (not its user) tells its
// user, once, as a peer's close would: else the user would wait for the
// connection forever. The user's own close then returns once it has ended.
TEST_F(TcpServerDevice, ClosingTheListeningSocketReportsTheEndToItsConnections) {
    acceptor.deliverTo(adapter, &receiver);
    const AdapterFd listener = listenDevice(&acceptor);
    ASSERT_GE(listener, 0);
    const int client = connectClient();
    ASSERT_GE(client, 0);
    ASSERT_TRUE(acceptor.waitFor(1));
    const AdapterFd connection = acceptor.offers()[0].fd;
    EXPECT_EQ(CAdapter_close(adapter, listener), 0);
    ASSERT_TRUE(receiver.waitForEndReport(2000));
    EXPECT_TRUE(seesEndOfStream(client, 2000));
    CAdapter_close(adapter, connection);  // the user's close, after the end
    EXPECT_EQ(Cfd_getFileOp(CAdapter_getItsCfd(adapter), connection), nullptr);
    EXPECT_EQ(receiver.endReports(), std::vector<int>{-1});
    EXPECT_TRUE(eventually([&] { return descriptorsInUse() == 0; }, 2000));
}

TEST_F(TcpServerDevice, DestroyingTheDeviceDoesNotWaitForSilentClients) {
    int client = -1;
    ASSERT_GE(acceptOne(acceptor, &receiver, &client), 0);
    ASSERT_GE(CAdapter_open(adapter, kHwEthS, "127.0.0.1:", AcceptReceiver::callback, &otherAcceptor), 0);
    ASSERT_GE(CAdapter_open(adapter, kHwEthS, "127.0.0.1:", nullptr, nullptr), 0);
    destroyWithin(adapter, 5000);
    adapter = nullptr;
    EXPECT_TRUE(seesEndOfStream(client, 2000));
    EXPECT_EQ(settledDescriptorCount(baseline + 1), baseline + 1);  // the client
}

TEST_F(TcpServerDevice, BadAddressesAndTakenPortsLeaveNothingBehind) {
    ASSERT_GE(listenDevice(&acceptor), 0);
    std::string taken = "127.0.0.1:" + std::to_string(port);
    baseline = settledDescriptorCount();
    struct Case {
        std::string address;
        const char* message;
    };
    const Case cases[] = {
        {"60001", "CEthS_reOpen: Error during addr parsing; no :\n"},
        {"127.0.0.1:600010", "CEthS_reOpen: Error during addr parsing; portstr to long\n"},
        {std::string(256, '1') + ":60001", "CEthS_reOpen: Error during addr parsing; ipstr to long\n"},
        {"999.1.1.1:0", "CEthS_reOpen: Error: bind() failed\n"},
        {taken, "CEthS_reOpen: Error: bind() failed\n"},  // a second open of the same port
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.address.substr(0, 40));
        StdoutCapture out;
        EXPECT_EQ(CAdapter_open(adapter, kHwEthS, c.address.c_str(), AcceptReceiver::callback, &acceptor), -1);
        EXPECT_EQ(out.text(), c.message);
        EXPECT_EQ(descriptorsInUse(), 1);
        EXPECT_EQ(settledDescriptorCount(baseline), baseline);
    }
    // the first listener still serves
    ASSERT_GE(connectClient(), 0);
    EXPECT_TRUE(acceptor.waitFor(1));
}

TEST_F(TcpServerDevice, EmptyIpListensOnEveryLocalAddress) {
    AdapterFd fd = CAdapter_open(adapter, kHwEthS, ":0", AcceptReceiver::callback, &acceptor);
    ASSERT_GE(fd, 0);
    sockaddr_in bound{};
    socklen_t length = sizeof bound;
    getsockname(socketOf(fd), reinterpret_cast<sockaddr*>(&bound), &length);
    EXPECT_EQ(bound.sin_addr.s_addr, htonl(INADDR_ANY));
    EXPECT_NE(bound.sin_port, 0);
    port = ntohs(bound.sin_port);
    ASSERT_GE(connectClient(), 0);  // reached over the loopback address
    EXPECT_TRUE(acceptor.waitFor(1));
}

// A client that went away (closed, or reset the connection) fails the
// answers still queued for it. Formerly a send to a reset peer raised
// SIGPIPE and ended the process; it is no fault of this side either, so
// normal output shows no error line for it.
TEST_F(TcpServerDevice, SendToAClientThatWentAwayFailsQuietlyWithoutEndingTheProcess) {
    signal(SIGPIPE, SIG_DFL);  // the process would end if the device raised it
    struct Case {
        const char* name;
        void (*goAway)(int fd);
        bool receiving;  // a receive loop on the connection (it ends the connection at an orderly close)
    };
    const Case cases[] = {{"reset", resetAndClose, true}, {"closed", [](int fd) { close(fd); }, false}};
    AcceptReceiver* listeners[] = {&acceptor, &otherAcceptor};  // a listener of its own per case
    for (int i = 0; i < 2; ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(c.name);
        repeatedLinesReset();
        int client = -1;
        AdapterFd connection = acceptOne(*listeners[i], c.receiving ? &receiver : nullptr, &client);
        ASSERT_GE(connection, 0);
        c.goAway(client);
        clients.clear();
        std::string block(4096, 'x');
        StdoutCapture out;
        int result = 0;
        for (int attempt = 0; attempt < 100 && result >= 0; ++attempt) {
            result = CAdapter_write(adapter, connection, block.data(), static_cast<int>(block.size()));
        }
        EXPECT_EQ(result, -1);
        EXPECT_EQ(out.text().find("Error"), std::string::npos) << out.text();
        EXPECT_EQ(CAdapter_close(adapter, connection), 0);
    }
}

// A client that resets its connection ends the connection's receive loop as
// a failed receive (-1 to the data callback, as before), but the reset is
// the client's doing: normal output shows no error line for it.
TEST_F(TcpServerDevice, AClientThatResetsEndsTheReceiveLoopWithoutAnErrorLine) {
    repeatedLinesReset();
    int client = -1;
    AdapterFd connection = acceptOne(acceptor, &receiver, &client);
    ASSERT_GE(connection, 0);
    StdoutCapture out;
    resetAndClose(client);
    clients.clear();
    ASSERT_TRUE(receiver.waitForEndReport(scaledMs(5000)));
    EXPECT_EQ(receiver.endReports(), std::vector<int>{-1});
    EXPECT_EQ(out.text().find("Error"), std::string::npos) << out.text();
    EXPECT_EQ(CAdapter_close(adapter, connection), 0);
}

// Any other failure of a send is one of this side and keeps its error line.
TEST_F(TcpServerDevice, OtherSendFailureKeepsTheErrorLine) {
    int pipeEnds[2] = {-1, -1};
    ASSERT_EQ(pipe(pipeEnds), 0);
    repeatedLinesReset();
    StdoutCapture out;
    EXPECT_EQ(ethSendAll("CEthSC_write", pipeEnds[1], "x", 1), -1);  // no socket: ENOTSOCK
    EXPECT_EQ(out.text(), "CEthSC_write: Error: send failed\n");
    close(pipeEnds[0]);
    close(pipeEnds[1]);
    repeatedLinesReset();
}

TEST_F(TcpServerDevice, WithoutDataCallbackTheUserReadsTheConnection) {
    int client = -1;
    AdapterFd connection = acceptOne(acceptor, nullptr, &client);
    ASSERT_GE(connection, 0);
    ASSERT_TRUE(sendAll(client, "polled"));
    char buffer[16] = {};
    EXPECT_EQ(CAdapter_read(adapter, connection, buffer, sizeof buffer), 6);
    EXPECT_STREQ(buffer, "polled");
    shutdown(client, SHUT_WR);
    EXPECT_EQ(CAdapter_read(adapter, connection, buffer, sizeof buffer), 0);
    EXPECT_EQ(CAdapter_close(adapter, connection), 0);
}

TEST_F(TcpServerDevice, ListeningDescriptorNeitherReadsNorWrites) {
    AdapterFd listener = listenDevice(nullptr);
    ASSERT_GE(listener, 0);
    char buffer[4] = {};
    StdoutCapture out;
    EXPECT_EQ(CAdapter_read(adapter, listener, buffer, sizeof buffer), -1);
    EXPECT_EQ(CAdapter_write(adapter, listener, "x", 1), -1);
    EXPECT_EQ(CAdapter_getSize(adapter, listener), -1);
    EXPECT_EQ(out.text(), "CGeneric_getSize: Error: fileOp->getSize == NULL\n");
    EXPECT_EQ(CAdapter_close(adapter, listener), 0);
    EXPECT_EQ(descriptorsInUse(), 0);
    EXPECT_EQ(settledDescriptorCount(baseline), baseline);
}

// Formerly a failed accept (here: no descriptor left) re-created the
// listening socket at once, again and again, dropping the waiting client.
// Now the socket stays, the loop waits kEthSAcceptBackOffMs between tries,
// and the waiting client is accepted once descriptors are free again.
// The descriptors go while the loop is in the callback of a first client,
// so every thread of the device is started while descriptors are free.
TEST_F(TcpServerDevice, FailedAcceptKeepsTheSocketAndBacksOff) {
    frameworkUseTestClock(1);
    AdapterFd listener = listenDevice(nullptr);
    ASSERT_GE(listener, 0);
    auto* object = static_cast<CEthSFds*>(objectOf(listener));
    int listeningSocket = socketOf(listener);
    int client = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);  // made while descriptors are free
    clients.push_back(client);

    StdoutCapture out;
    ASSERT_EQ(CAdapter_setCallback(adapter, listener, HeldAcceptor::callback, &held), 0);
    ASSERT_GE(connectClient(), 0);
    ASSERT_TRUE(held.waitInside());  // the first client is accepted and its connection runs
    rlimit saved{};
    ASSERT_EQ(getrlimit(RLIMIT_NOFILE, &saved), 0);
    int lowestFree = open("/dev/null", O_RDONLY | O_CLOEXEC);
    close(lowestFree);
    rlimit none = saved;
    none.rlim_cur = static_cast<rlim_t>(lowestFree);  // no new descriptor from here on
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &none), 0);
    held.release();

    ASSERT_EQ(frameworkTaskWaitIdle(&object->task, 2000), 1);  // the failed accept waits for its retry
    sockaddr_in server = loopback(port);
    int connected = connect(client, reinterpret_cast<sockaddr*>(&server), sizeof server);
    for (int retry = 0; retry < 5; ++retry) {
        frameworkTestClockAdvance(kEthSAcceptBackOffMs);
    }
    ASSERT_EQ(frameworkTaskWaitIdle(&object->task, 2000), 1);
    ASSERT_EQ(setrlimit(RLIMIT_NOFILE, &saved), 0);

    ASSERT_EQ(connected, 0);
    std::string text = out.text();
    std::size_t failures = 0;
    for (std::size_t at = text.find("accept() failed"); at != std::string::npos;
         at = text.find("accept() failed", at + 1)) {
        ++failures;
    }
    EXPECT_EQ(failures, 6u);  // the first try and one per back-off period
    EXPECT_NE(text.find("nextConnection: Error: accept() failed and returns with -1\n"), std::string::npos);
    EXPECT_EQ(socketOf(listener), listeningSocket);
    EXPECT_EQ(acceptor.offers().size(), 1u) << "only the first client so far";

    frameworkUseTestClock(0);  // the pending retry comes in real time now
    ASSERT_TRUE(acceptor.waitFor(2));
    EXPECT_EQ(ntohs(acceptor.offers()[1].peer.sin_port), localPort(client));
}

// A listening socket that can no longer accept (here: shut down behind the
// device's back) is created anew from the address of the open, on its port.
TEST_F(TcpServerDevice, SocketThatCannotAcceptIsCreatedAnew) {
    int probe = listenLoopback();  // a free port for a fixed address
    port = localPort(probe);
    close(probe);
    std::string address = "127.0.0.1:" + std::to_string(port);
    StdoutCapture out;
    AdapterFd listener = CAdapter_open(adapter, kHwEthS, address.c_str(), nullptr, nullptr);
    ASSERT_GE(listener, 0);
    int listening = socketOf(listener);  // read before the accept thread may replace it
    ASSERT_EQ(CAdapter_setCallback(adapter, listener, AcceptReceiver::callback, &acceptor), 0);
    shutdown(listening, SHUT_RDWR);
    int client = -1;
    ASSERT_TRUE(eventually([&] {  // refused until the new socket listens
        client = connectLoopback(port);
        return client >= 0;
    }));
    clients.push_back(client);
    ASSERT_TRUE(acceptor.waitFor(1));
    EXPECT_EQ(ntohs(acceptor.offers()[0].peer.sin_port), localPort(client));
    EXPECT_EQ(out.text(), "nextConnection: Error: accept() failed and returns with -1\n");
}

}  // namespace
