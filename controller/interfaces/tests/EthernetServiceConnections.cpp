// The service protocol over TCP end to end: a simulated board, the real
// parameter and interface managers, the Ethernet service handler on a free
// port, clients over loopback; the service interface of each slot is the
// recording fake.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <fstream>
#include <memory>
#include <sstream>
#include <thread>

#include "InterfaceTestSupport.h"
#include "adapter/CAdapter.h"
#include "fakes/RecordingServiceInterface.h"
#include "interfaces/CBusComLogger.h"
#include "interfaces/CEthernetDataLinkLayer.h"
#include "interfaces/CEthernetServiceHandler.h"
#include "interfaces/CServiceApplicationLayer.h"
#include "system/services/OSystemServicesPackage.h"
#include "testsupport/TimeScale.h"

namespace {

// Limits of the waits for what the server does on its own threads: an
// answer, a close, a slot taken or freed. A connection's end runs through
// the reader's, the link layer's and the slot's threads; on a busy host that
// took more than 4 s now and then, so the limit is generous (it is only
// reached when the server fails) and stretched for a sanitizer build.
int ethServiceWaitMs() { return static_cast<int>(scaledMs(20000)); }

// --- fake service interfaces, one per slot -------------------------------------

std::mutex gFakesMutex;
std::vector<std::unique_ptr<RecordingServiceInterface>> gFakes;  // kept to the end of the test
std::atomic<int> gTerminated{0};

RecordingServiceInterface* newFake() {
    auto fake = std::make_unique<RecordingServiceInterface>();
    fake->status = 0x48;
    fake->setValue(105, 1, 4, {0x02, 0x00, 0x00, 0x00});  // INTEGER32 2 in this host's order
    fake->setValue(404, 1, 6, {0x12, 0x34});              // the challenge
    std::lock_guard<std::mutex> lock(gFakesMutex);
    gFakes.push_back(std::move(fake));
    return gFakes.back().get();
}

const EthServiceInterfaceOps kFakeOps = {
    [](std::int32_t, const char*, InterfaceId) -> void* { return newFake(); },
    [](void* object) { return static_cast<RecordingServiceInterface*>(object)->table(); },
    nullptr,
    [](void*) { return 1; },
    [](void*) { ++gTerminated; },
    [](void*) {},
};

// --- a loopback client -----------------------------------------------------------

class ServiceClient {
public:
    explicit ServiceClient(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~ServiceClient() { close(); }
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    bool connected() const { return connected_; }
    void send(const Bytes& bytes) { ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL)); }
    // Up to `count` bytes, waiting at most timeoutMs for each.
    Bytes receive(std::size_t count, int timeoutMs = ethServiceWaitMs()) {
        Bytes got;
        while (got.size() < count) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) {
                break;
            }
            std::uint8_t buffer[512];
            const ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, count - got.size()), 0);
            if (n <= 0) {
                break;
            }
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }
    // True when the server closed the connection within the time.
    bool closedByPeer(int timeoutMs = ethServiceWaitMs()) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) {
            return false;
        }
        std::uint8_t byte;
        return ::recv(fd_, &byte, 1, 0) <= 0;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

const Bytes kReadIdentification = {0x06, 0x00, 0x01, 0x69, 0x00, 0x01, 0xFF};
const Bytes kIdentificationAnswer = {0x0B, 0x48, 0x01, 0x69, 0x00, 0x01, 0x00, 0x04, 0x02, 0x00, 0x00, 0x00};

std::string readFile(const std::string& boardPath) {
    std::ifstream in(simBoardPath(boardPath), std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::vector<std::string> linesOf(const std::string& text) {
    std::vector<std::string> lines;
    std::stringstream in(text);
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// "in : 12.000005 : 03000164 05" -> "in : 03000164 05"
std::string withoutTime(const std::string& line) {
    const std::size_t first = line.find(": ");
    const std::size_t second = line.find(" : ", first + 2);
    if (first == std::string::npos || second == std::string::npos) {
        return line;
    }
    return line.substr(0, first + 2) + line.substr(second + 3);
}

std::string busLog(int slot) {
    return std::string(kBusLogFolder) + "/EthernetIfc" + std::to_string(slot) + ".busLog";
}

bool waitForServer(const std::function<bool()>& condition, int timeoutMs = ethServiceWaitMs()) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

class EthernetService : public InterfaceTest {
protected:
    void SetUp() override {
        InterfaceTest::SetUp();
        gTerminated = 0;
        packageSingletonSet(eSlotParameterManager, parameters);
        packageSingletonSet(eSlotInterfaceManager, manager);
        CEthernetServiceHandler_setServiceInterfaceOps(&kFakeOps);
        CEthernetServiceHandler_setListenAddress("127.0.0.1:0");
    }

    void TearDown() override {
        if (handler != nullptr) {
            CEthernetServiceHandler_shutdown(handler, 3000);
            frameworkWaitAllIdle(2000);
            if (CEthernetServiceHandler_countConnections(handler) == 0) {
                CEthernetServiceHandler_Destroy(handler);
            } else {
                // a connection whose end was never reported still calls back into it
                std::fprintf(stderr, "EthernetService: a connection did not end; the handler is kept\n");
            }
        }
        CEthernetServiceHandler_setServiceInterfaceOps(nullptr);
        CEthernetServiceHandler_setListenAddress(nullptr);
        CEthernetDataLinkLayer_setDefaultClock(nullptr);
        packageSingletonSet(eSlotParameterManager, nullptr);
        packageSingletonSet(eSlotInterfaceManager, nullptr);
        InterfaceTest::TearDown();
        std::lock_guard<std::mutex> lock(gFakesMutex);
        gFakes.clear();
    }

    void start() {
        handler = CEthernetServiceHandler_Create();
        ASSERT_NE(nullptr, handler);
        ASSERT_GE(handler->serverDescriptor, 0);
        port = CEthernetServiceHandler_getBoundPort(handler);
        ASSERT_NE(0, port);
    }

    bool connections(int count) {
        return waitForServer([&] { return CEthernetServiceHandler_countConnections(handler) == count; });
    }

    CEthernetServiceHandler* handler = nullptr;
    std::uint16_t port = 0;
};

// --- requests and framing ---------------------------------------------------------

TEST_F(EthernetService, OneParameterReadGetsTheExactAnswer) {
    start();
    ServiceClient client(port);
    ASSERT_TRUE(client.connected());
    client.send(kReadIdentification);
    EXPECT_EQ(kIdentificationAnswer, client.receive(kIdentificationAnswer.size()));
}

TEST_F(EthernetService, FramesSplitOrJoinedInSegmentsAreServedInOrder) {
    start();
    ServiceClient client(port);
    // split into single bytes with pauses, then two frames and zero fill in one segment
    for (std::uint8_t byte : kReadIdentification) {
        client.send({byte});
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    EXPECT_EQ(kIdentificationAnswer, client.receive(kIdentificationAnswer.size()));
    Bytes two = {0x00, 0x00};
    two.insert(two.end(), kReadIdentification.begin(), kReadIdentification.end());
    two.insert(two.end(), kReadIdentification.begin(), kReadIdentification.end());
    client.send(two);
    Bytes both = kIdentificationAnswer;
    both.insert(both.end(), kIdentificationAnswer.begin(), kIdentificationAnswer.end());
    EXPECT_EQ(both, client.receive(both.size()));
}

TEST_F(EthernetService, PartialFrameIsDroppedAfterASecondOfSilence) {
    start();
    // the pauses let the bytes reach the link layer before the test clock moves
    ServiceClient client(port);
    client.send({0x06, 0x00, 0x01});
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    frameworkTestClockAdvance(999);
    client.send({0x69});  // still the same frame: the time runs again
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    frameworkTestClockAdvance(1000);
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    // the partial frame is gone: this is a whole new request
    client.send(kReadIdentification);
    EXPECT_EQ(kIdentificationAnswer, client.receive(kIdentificationAnswer.size()));
    EXPECT_EQ(Bytes{}, client.receive(1, 100));
}

std::atomic<std::int64_t> gFakeNow{0};
std::atomic<std::int64_t> gFakeStep{0};
std::int64_t steppingClock() { return gFakeNow.fetch_add(gFakeStep.load()); }

TEST_F(EthernetService, HandlingSlowerThanTheLimitGetsNoAnswer) {
    // each reading of the link layer's clock moves it on by the step
    CEthernetDataLinkLayer_setDefaultClock(steppingClock);
    start();
    ServiceClient client(port);
    struct Case {
        std::int64_t stepUs;
        bool answered;
    };
    for (const Case& c : {Case{901000, false}, Case{900999, true}, Case{900000, true}, Case{950000, false}}) {
        gFakeStep = c.stepUs;
        client.send(kReadIdentification);
        EXPECT_EQ(c.answered ? kIdentificationAnswer : Bytes{},
                  client.receive(kIdentificationAnswer.size(), c.answered ? ethServiceWaitMs() : 300))
            << c.stepUs;
    }
    // a clock that goes back counts as too slow
    gFakeStep = -1000;
    client.send(kReadIdentification);
    EXPECT_EQ(Bytes{}, client.receive(1, 300));
}

// --- slots -----------------------------------------------------------------------------

TEST_F(EthernetService, FiveClientsAreServedAndASixthIsClosedAtOnce) {
    start();
    std::vector<std::unique_ptr<ServiceClient>> clients;
    for (int i = 0; i < kEthServiceSlots; ++i) {
        clients.push_back(std::make_unique<ServiceClient>(port));
        ASSERT_TRUE(connections(i + 1));
    }
    ServiceClient sixth(port);
    EXPECT_TRUE(sixth.closedByPeer());
    for (auto& client : clients) {
        client->send(kReadIdentification);
        EXPECT_EQ(kIdentificationAnswer, client->receive(kIdentificationAnswer.size()));
    }
    // one leaves: the next client gets its slot (slot 2 here)
    clients[2]->close();
    ASSERT_TRUE(connections(4));
    EXPECT_EQ(1, gTerminated.load());
    ServiceClient next(port);
    ASSERT_TRUE(connections(5));
    EXPECT_NE(nullptr, handler->serviceInterfaces[2]);
    next.send(kReadIdentification);
    EXPECT_EQ(kIdentificationAnswer, next.receive(kIdentificationAnswer.size()));
}

TEST_F(EthernetService, PeerClosingMidFrameFreesTheSlotOnce) {
    start();
    {
        ServiceClient client(port);
        ASSERT_TRUE(connections(1));
        client.send({0x06, 0x00, 0x01});
    }
    ASSERT_TRUE(connections(0));
    EXPECT_EQ(1, gTerminated.load());
    // the time-out of the dropped frame does no harm
    frameworkTestClockAdvance(2000);
    ServiceClient again(port);
    again.send(kReadIdentification);
    EXPECT_EQ(kIdentificationAnswer, again.receive(kIdentificationAnswer.size()));
}

// Clients that come and go in every way at once: each end is reported, so
// every slot is free again afterwards and serves the next one. Two at a time:
// more overflow the listening backlog (3) now and then, and the kernel makes
// the surplus wait a second before it tries to connect again.
TEST_F(EthernetService, ManyClientsComingAndGoingLeaveEverySlotFree) {
    start();
    constexpr int kWorkers = 2;
    constexpr int kRounds = 20;
    std::vector<std::thread> workers;
    std::atomic<int> answered{0};
    for (int w = 0; w < kWorkers; ++w) {
        workers.emplace_back([&, w] {
            for (int round = 0; round < kRounds; ++round) {
                ServiceClient client(port);
                switch ((round + w) % 4) {
                case 0:  // a whole request, the answer, then gone
                    client.send(kReadIdentification);
                    if (client.receive(kIdentificationAnswer.size()) == kIdentificationAnswer) {
                        ++answered;
                    }
                    break;
                case 1:  // gone mid-frame
                    client.send({0x06, 0x00, 0x01});
                    break;
                case 2:  // a request, gone before the answer
                    client.send(kReadIdentification);
                    break;
                default:  // gone without a word
                    break;
                }
            }
        });
    }
    for (auto& worker : workers) {
        worker.join();
    }
    // a client may find every slot still held by ends not yet reported: refused
    EXPECT_GT(answered.load(), 0);
    ASSERT_TRUE(connections(0));
    ServiceClient last(port);
    last.send(kReadIdentification);
    EXPECT_EQ(kIdentificationAnswer, last.receive(kIdentificationAnswer.size()));
}

// Closing the listening socket ends its connections as the peers' closes
// would: every slot is freed and its service interface ended.
TEST_F(EthernetService, ClosingTheServerEndsEveryConnectionAndFreesItsSlot) {
    start();
    ServiceClient a(port);
    ServiceClient b(port);
    ASSERT_TRUE(connections(2));
    EXPECT_EQ(0, CAdapter_close(CEthernetServiceHandler_getItsAdapter(handler), handler->serverDescriptor));
    handler->serverDescriptor = -1;
    EXPECT_TRUE(connections(0));
    EXPECT_EQ(2, gTerminated.load());
    EXPECT_TRUE(a.closedByPeer());
    EXPECT_TRUE(b.closedByPeer());
}

TEST_F(EthernetService, ClosingReleasesTheSlotsControlAndDropsItsSession) {
    start();
    const InterfaceId slot0 = handler->interfaceIds[0];
    std::uint16_t challengeBefore = 0;  // read while connected: the close makes a new one
    {
        ServiceClient client(port);
        ASSERT_TRUE(connections(1));
        logOnWithRightCode(slot0, 4);
        ASSERT_EQ(4, level(slot0));
        ASSERT_EQ(0, CInterfaceManager_requestControl(manager, slot0));
        ASSERT_EQ(slot0, CInterfaceManager_getControllingInterface(manager));
        challengeBefore = CAccessLevelSession_getReferenceCode(session(slot0));
    }
    ASSERT_TRUE(connections(0));
    EXPECT_EQ(kNoInterface, CInterfaceManager_getControllingInterface(manager));
    EXPECT_FALSE(eventsWith(kEventControlReleased).empty());
    const InterfaceId fresh = registerInterface("Fresh");
    EXPECT_EQ(level(fresh), level(slot0));
    EXPECT_LT(level(slot0), 4);
    EXPECT_NE(challengeBefore, CAccessLevelSession_getReferenceCode(session(slot0)));
    // another interface's control is left alone by a closing slot
    const InterfaceId other = registerInterface("Other");
    ASSERT_EQ(0, CInterfaceManager_requestControl(manager, other));
    {
        ServiceClient client(port);
        ASSERT_TRUE(connections(1));
    }
    ASSERT_TRUE(connections(0));
    EXPECT_EQ(other, CInterfaceManager_getControllingInterface(manager));
}

TEST_F(EthernetService, StartRegistersFiveInterfacesEvenWhenThePortIsTaken) {
    start();
    // a second handler on the same port
    CEthernetServiceHandler_setListenAddress(("127.0.0.1:" + std::to_string(port)).c_str());
    testRecorder().clear();
    CEthernetServiceHandler* second = CEthernetServiceHandler_Create();
    ASSERT_NE(nullptr, second);
    EXPECT_EQ(-1, second->serverDescriptor);
    EXPECT_EQ(1u, errorsWith(kErrorEthServerOpen, false).size());
    for (int i = 0; i < kEthServiceSlots; ++i) {
        EXPECT_NE(kNoInterface, second->interfaceIds[i]);
        EXPECT_NE(handler->interfaceIds[i], second->interfaceIds[i]);
    }
    CEthernetServiceHandler_Destroy(second);
    // the first one serves on
    ServiceClient client(port);
    client.send(kReadIdentification);
    EXPECT_EQ(kIdentificationAnswer, client.receive(kIdentificationAnswer.size()));
}

// --- bus log ---------------------------------------------------------------------------

TEST_F(EthernetService, BusLogHoldsOneLinePerReadAndPerAnswer) {
    start();
    ServiceClient client(port);
    client.send({0x06, 0x00, 0x01});
    // the second piece goes once the first was read as a block of its own
    ASSERT_TRUE(waitFor([] { return linesOf(readFile(busLog(0))).size() == 1; }, 30000));
    client.send({0x69, 0x00, 0x01, 0xFF});
    ASSERT_EQ(kIdentificationAnswer, client.receive(kIdentificationAnswer.size()));
    client.close();
    ASSERT_TRUE(connections(0));
    const std::vector<std::string> lines = linesOf(readFile(busLog(0)));
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("in : 060001", withoutTime(lines[0]));
    EXPECT_EQ("in : 690001ff", withoutTime(lines[1]));
    EXPECT_EQ("out: 0b480169 00010004 02000000", withoutTime(lines[2]));
}

TEST_F(EthernetService, BusLogShowsLogOnValuesAsxx) {
    start();
    ServiceClient client(port);
    // write 405.1 = 0xBEEF split so that the value straddles two reads, then read 404.1
    client.send({0x09, 0x00, 0x02, 0x95, 0x01, 0x01, 0x00, 0x06, 0xEF});
    ASSERT_TRUE(waitFor([] { return linesOf(readFile(busLog(0))).size() == 1; }, 30000)) << "first piece read";
    client.send({0xBE});
    ASSERT_EQ(7u, client.receive(7).size());
    client.send({0x06, 0x00, 0x01, 0x94, 0x01, 0x01, 0xFF});
    ASSERT_EQ(10u, client.receive(10).size());
    client.close();
    ASSERT_TRUE(connections(0));
    const std::vector<std::string> lines = linesOf(readFile(busLog(0)));
    ASSERT_EQ(5u, lines.size());
    EXPECT_EQ("in : 09000295 01010006 xx", withoutTime(lines[0]));
    EXPECT_EQ("in : xx", withoutTime(lines[1]));
    EXPECT_EQ("out: 06480295 0101ff", withoutTime(lines[2]));
    EXPECT_EQ("in : 06000194 0101ff", withoutTime(lines[3]));
    EXPECT_EQ("out: 09480194 01010006 xxxx", withoutTime(lines[4]));
}

TEST_F(EthernetService, Parameter572SwitchesTheLogsOfConnectedSlots) {
    start();
    ServiceClient a(port);
    ServiceClient b(port);
    ASSERT_TRUE(connections(2));
    a.send(kReadIdentification);
    b.send(kReadIdentification);
    a.receive(kIdentificationAnswer.size());
    b.receive(kIdentificationAnswer.size());
    ASSERT_EQ(2u, linesOf(readFile(busLog(0))).size());
    ASSERT_EQ(2u, linesOf(readFile(busLog(1))).size());
    ASSERT_EQ(0, setParameter<std::uint8_t>(572, 0));
    a.send(kReadIdentification);
    a.receive(kIdentificationAnswer.size());
    EXPECT_EQ(2u, linesOf(readFile(busLog(0))).size());
    ASSERT_EQ(0, setParameter<std::uint8_t>(572, 1));
    EXPECT_EQ("", readFile(busLog(0)));
    EXPECT_EQ("", readFile(busLog(1)));
    b.send(kReadIdentification);
    b.receive(kIdentificationAnswer.size());
    EXPECT_EQ(2u, linesOf(readFile(busLog(1))).size());
    EXPECT_TRUE(errorsWith(kErrorEthBusLogSettings, false).empty());
}

TEST_F(EthernetService, Writing572WithoutAClientReportsWarning61322) {
    // kept as specified: with no slot in use there is no logger to switch
    start();
    ASSERT_EQ(0, setParameter<std::uint8_t>(572, 1));
    EXPECT_EQ(1u, errorsWith(kErrorEthBusLogSettings, false).size());
}

TEST_F(EthernetService, FullBusLogStopsLoggingAndServiceGoesOn) {
    start();
    ServiceClient client(port);
    ASSERT_TRUE(connections(1));
    for (int i = 0; i < 40; ++i) {
        client.send(kReadIdentification);
        ASSERT_EQ(kIdentificationAnswer, client.receive(kIdentificationAnswer.size()));
    }
    const std::string text = readFile(busLog(0));
    EXPECT_LT(text.size(), 1000u);
    EXPECT_GT(text.size(), 900u);
    EXPECT_FALSE(CBusComLogger_isLogging(handler->busLoggers[0]));
}

}  // namespace

namespace {

// --- the real service interface in the slots ---------------------------------------------

TEST_F(EthernetService, RealServiceInterfaceReadsAndControlIsReleasedOnClose) {
    CEthernetServiceHandler_setServiceInterfaceOps(nullptr);
    start();
    const InterfaceId slot0 = handler->interfaceIds[0];
    {
        ServiceClient client(port);
        ASSERT_TRUE(connections(1));
        // read the test application value (UINT16 7)
        client.send({0x06, 0x00, 0x01, 0x88, 0x13, 0x01, 0xFF});
        Bytes answer = client.receive(10);
        ASSERT_EQ(10u, answer.size());
        answer[1] = 0;  // the status byte depends on the error state
        EXPECT_EQ((Bytes{0x09, 0x00, 0x01, 0x88, 0x13, 0x01, 0x00, 0x06, 0x07, 0x00}), answer);
        // take control access over the wire
        client.send({0x06, 0x00, 0x05, 0x01, 0x00, 0x00, 0xFF});
        Bytes control = client.receive(7);
        ASSERT_EQ(7u, control.size());
        EXPECT_EQ(0x08, control[1] & 0x08);
        EXPECT_EQ(0xFF, control[6]);
        ASSERT_EQ(slot0, CInterfaceManager_getControllingInterface(manager));
    }
    ASSERT_TRUE(connections(0));
    EXPECT_EQ(kNoInterface, CInterfaceManager_getControllingInterface(manager));
    EXPECT_FALSE(eventsWith(kEventControlReleased).empty());
    // the next client in the slot starts without control
    ServiceClient next(port);
    ASSERT_TRUE(connections(1));
    next.send({0x06, 0x00, 0x01, 0x88, 0x13, 0x01, 0xFF});
    Bytes answer = next.receive(10);
    ASSERT_EQ(10u, answer.size());
    EXPECT_EQ(0x00, answer[1] & 0x08);
}

}  // namespace
