// The customer protocol on TCP (loopback, a free port): the commands' exact
// answers, framing, the shared interface "Ethernet", the connection limit,
// idle connections and what the last closing connection leaves behind.

#include <arpa/inet.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <unistd.h>

#include <chrono>
#include <functional>
#include <memory>
#include <thread>

#include "InterfaceTestSupport.h"
#include "fakes/ServiceInterfaceFakes.h"
#include "interfaces/CEthernetCustomerInterface.h"
#include "interfaces/CEthernetHandler.h"
#include "system/services/OSystemServicesPackage.h"
#include "testsupport/TimeScale.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// Waits for what the server does on its own threads (a connection taken or
// ended, a level set): a generous limit, only reached when it fails, and
// stretched for a sanitizer build; a connection's end took over 4 s now and
// then on a busy host.
bool waitFor(const std::function<bool()>& condition, int timeoutMs = static_cast<int>(scaledMs(20000))) {
    // Uses real time and not the test clock, because the server's threads run in real time while
    // the test clock stands still between advances.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    // The condition is tested before the deadline, so it is evaluated at least once, and a success
    // found late still counts.
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return true;
}

// A plain blocking client for the framing of the protocol: one length byte, then that many payload
// bytes. A successful connect does not mean that the server keeps the connection, since the system
// completes the handshake before the server decides; closedByPeer tells the difference.
class Client {
public:
    explicit Client(std::uint16_t port) {
        fd_ = ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
        sockaddr_in address{};
        address.sin_family = AF_INET;
        address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
        address.sin_port = htons(port);
        // Without this option small pieces could be held back and joined by the system. The
        // framing tests need each send to leave at once.
        int one = 1;
        ::setsockopt(fd_, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
        connected_ = ::connect(fd_, reinterpret_cast<sockaddr*>(&address), sizeof address) == 0;
    }
    ~Client() { close(); }
    // Resetting the descriptor makes a second close harmless, so a test may close early and leave
    // the rest to the destructor.
    void close() {
        if (fd_ >= 0) {
            ::close(fd_);
            fd_ = -1;
        }
    }
    bool connected() const { return connected_; }
    void send(const Bytes& bytes) {
        // MSG_NOSIGNAL turns a write to a closed connection into an error result. Otherwise
        // SIGPIPE would end the whole test program.
        ASSERT_EQ(static_cast<ssize_t>(bytes.size()), ::send(fd_, bytes.data(), bytes.size(), MSG_NOSIGNAL));
    }
    // Returns fewer bytes than asked for when the peer closes or stays silent. The time limit
    // applies to each wait, not to the whole call.
    Bytes receive(std::size_t count, int timeoutMs = 3000) {
        Bytes got;
        while (got.size() < count) {
            pollfd p{fd_, POLLIN, 0};
            if (::poll(&p, 1, timeoutMs) <= 0) {
                break;
            }
            std::uint8_t buffer[512];
            // Asks for no more than is still missing, so bytes of a following answer stay in the
            // socket for the next call.
            const ssize_t n = ::recv(fd_, buffer, std::min(sizeof buffer, count - got.size()), 0);
            if (n <= 0) {
                break;
            }
            got.insert(got.end(), buffer, buffer + n);
        }
        return got;
    }
    // One answer frame's payload; empty when none came.
    Bytes answer(int timeoutMs = 3000) {
        Bytes length = receive(1, timeoutMs);
        if (length.empty()) {
            return {};
        }
        return receive(length[0], timeoutMs);
    }
    // The payload sent as one frame, its answer's payload.
    Bytes request(const Bytes& payload) {
        Bytes frame = payload;
        // The length has one byte, so a payload may have at most 255 bytes; a longer one would be
        // sent with a wrong length.
        frame.insert(frame.begin(), static_cast<std::uint8_t>(payload.size()));
        send(frame);
        return answer();
    }
    bool silent(int timeoutMs = 100) {
        pollfd p{fd_, POLLIN, 0};
        // Poll returns 0 only when the time ran out. Arriving data and a closed connection both
        // count as not silent.
        return ::poll(&p, 1, timeoutMs) == 0;
    }
    bool closedByPeer(int timeoutMs = 3000) {
        pollfd p{fd_, POLLIN, 0};
        if (::poll(&p, 1, timeoutMs) <= 0) {
            return false;
        }
        std::uint8_t byte;
        // A closed connection is readable and delivers no byte. If data is waiting instead, one
        // byte is taken from it and the answer is false.
        return ::recv(fd_, &byte, 1, 0) <= 0;
    }

private:
    int fd_ = -1;
    bool connected_ = false;
};

// Low byte first, as the protocol sends its numbers: 5000 = 0x1388 becomes 88 13.
Bytes u16(std::uint16_t value) { return {static_cast<std::uint8_t>(value & 0xFF), static_cast<std::uint8_t>(value >> 8)}; }

Bytes join(std::initializer_list<Bytes> parts) {
    Bytes all;
    for (const Bytes& part : parts) {
        all.insert(all.end(), part.begin(), part.end());
    }
    return all;
}

// Command 1, index, subindex: reading 5000 gives 01 88 13 01.
Bytes readCommand(std::uint16_t index, std::uint8_t subindex = 1) { return join({{1}, u16(index), {subindex}}); }

Bytes writeU8(std::uint16_t index, std::uint8_t subindex, std::uint8_t value) {
    return join({{2}, u16(index), {subindex, UINT8, value}});
}
// Command 2, index, subindex, type, value. Writing 1234 = 0x04D2 to 5000 gives 02 88 13 01, the
// type byte, then D2 04.
Bytes writeU16(std::uint16_t index, std::uint8_t subindex, std::uint16_t value) {
    return join({{2}, u16(index), {subindex, UINT16}, u16(value)});
}

// Runs the real server on the loopback address against the manager and parameters of the base
// fixture. All client connections act as one interface, id 1, which the manager creates when it
// starts. The handler is made by start(), so a test can choose the idle time first, and it must be
// gone before the customer interface it serves.
class CustomerProtocol : public InterfaceTest {
protected:
    void SetUp() override {
        InterfaceTest::SetUp();
        packageSingletonSet(eSlotParameterManager, parameters);
        packageSingletonSet(eSlotInterfaceManager, manager);
        // The two slots are filled before the start, and the start creates the customer interface
        // used from here on.
        CInterfaceManager_start(manager);
        customer = manager->itsCEthernetCustomerInterface;
        ASSERT_NE(nullptr, customer);
        ASSERT_EQ(1, customer->interfaceId) << "the first registration of the process";
        CEthernetCustomerInterface_setItsErrorHandler(customer, testErrorHandler());
        CEthernetCustomerInterface_setItsParameterManager(customer, parameters);
        // Port 0 lets the system choose a free port, so parallel test runs do not collide. start()
        // asks the handler which one it was.
        CEthernetHandler_setListenAddress("127.0.0.1:0");
        {
            ServiceFakes& fakes = serviceFakes();
            // The fakes are shared by the tests of the process, so leftovers of an earlier test
            // are removed, under the lock the fakes provide.
            std::lock_guard<std::mutex> lock(fakes.mutex);
            fakes.activeErrors.clear();
            fakes.resets = 0;
        }
        // Registered after the customer interface, so that the tests have a second id, 2, to which
        // "Ethernet" must get no access.
        other = registerInterface("OtherInterface");
    }

    void TearDown() override {
        // The handler goes first, while the customer interface and the manager it works with are
        // still there. The slots are cleared only after the tasks have become idle.
        CEthernetHandler_Destroy(handler);
        CEthernetHandler_setListenAddress(nullptr);
        frameworkWaitAllIdle(2000);
        packageSingletonSet(eSlotParameterManager, nullptr);
        packageSingletonSet(eSlotInterfaceManager, nullptr);
        InterfaceTest::TearDown();  // the manager destroys the customer interface its start made
    }

    void start(long idleMs = kCustomerDefaultIdleMs) {
        handler = CEthernetHandler_CreateWithIdleTime(customer, idleMs);
        ASSERT_NE(nullptr, handler);
        ASSERT_GE(handler->serverDescriptor, 0);
        port = CEthernetHandler_getBoundPort(handler);
        ASSERT_NE(0, port);
    }

    bool connections(int count) {
        // Taking and ending connections happens on the server's side, so the count has to be
        // waited for after a connect or a close.
        return waitFor([&] { return CEthernetHandler_countConnections(handler) == count; });
    }

    // Waits until the only connection took every byte sent (its frame state
    // is as expected) and its thread is idle, so the test clock may move.
    bool settled(int expected) {
        CEthernetConnection* connection = nullptr;
        // The lock covers the look into the list, which the server changes. The pointer is used
        // after the unlock, so the caller must keep the connection open meanwhile.
        frameworkMutexLock(&handler->mutex);
        if (handler->connections.size() == 1) {
            connection = handler->connections.front();
        }
        frameworkMutexUnlock(&handler->mutex);
        if (connection == nullptr) {
            return false;
        }
        const bool reached = waitFor([&] {
            // State 1 waits for a length byte. State 2 with one byte expected means that a frame
            // lacks just its last byte.
            return expected == kWaitingForLength ? connection->state == 1
                                                 : connection->state == 2 && connection->bytesExpected == 1;
        });
        // The state alone is not enough: the task could still be busy with its timer when the test
        // moves the clock, and the limits would be off.
        return reached && frameworkTaskWaitIdle(&connection->task, 2000) == 1;
    }
    // Arguments for settled(). The second one stands for state 2 together with one missing byte,
    // not for a state alone.
    static constexpr int kWaitingForLength = 1;
    static constexpr int kReceivingOneMore = 2;

    // Log-on of "Ethernet" at the level through the protocol (T1 codes).
    void logOnThrough(Client& client, std::uint8_t level, std::uint16_t challenge) {
        // The challenge is queued first so that the read below returns a known value. The
        // requested level must be in place before the code, because writing the code starts the
        // evaluation.
        challenges.push({challenge});
        ASSERT_EQ((Bytes{0, 2, 0x97, 0x01}), client.request(writeU8(kParamRequestedRole, 1, level)));
        ASSERT_EQ(join({{0, 1, 0x94, 0x01, UINT16}, u16(challenge)}), client.request(readCommand(kParamReferenceCode)));
        const std::uint16_t code = static_cast<std::uint16_t>(accessCodeForLevel(level, challenge, kT1));
        ASSERT_EQ((Bytes{0, 2, 0x95, 0x01}), client.request(writeU16(kParamAccessCode, 1, code)));
        ASSERT_EQ(level, CInterfaceManager_getAccessLevel(manager, 1));
    }

    void takeControlThrough(Client& client) {
        // Writes the interface's own id, 1, to parameter 400 (0x190). Ordinary parameters can be
        // written only once this has succeeded.
        ASSERT_EQ((Bytes{0, 2, 0x90, 0x01}), client.request(writeU8(kParamActiveInterface, 1, 1)));
        ASSERT_EQ(1, CInterfaceManager_getControllingInterface(manager));
    }

    CEthernetCustomerInterface* customer = nullptr;
    CEthernetHandler* handler = nullptr;
    InterfaceId other = 0;
    std::uint16_t port = 0;
};

// --- commands ---------------------------------------------------------------------------

struct CommandCase {
    const char* name;
    Bytes request;
    Bytes answer;
};

TEST_F(CustomerProtocol, CommandsWithoutControlAnswerTheExactBytes) {
    {
        // 300 alarms, one warning, two informations; the fake's state is
        // none of 1..4
        ServiceFakes& fakes = serviceFakes();
        std::lock_guard<std::mutex> lock(fakes.mutex);
        fakes.activeErrors.clear();
        fakes.resets = 0;
        // 300 does not fit into the one count byte. The answer must show 0xFF, the highest count,
        // and not 300 modulo 256 = 44.
        for (int i = 0; i < 300; ++i) {
            fakes.activeErrors.push_back(ActiveErrorRow{1, 1000u + i, 0, 0, 0});
        }
        fakes.activeErrors.push_back(ActiveErrorRow{0, 900, 0, 0, 0});
        fakes.activeErrors.push_back(ActiveErrorRow{3, 901, 0, 0, 0});
        fakes.activeErrors.push_back(ActiveErrorRow{3, 902, 0, 0, 0});
    }
    // Answer 00 to command 03, then the state, which is FF because the fake's state is none of 1
    // to 4, then the counts of alarms, warnings and informations: FF, 1 and 2.
    const Bytes status = {0x00, 0x03, 0xFF, 0xFF, 0x01, 0x02};
    // A refused read carries its error in two bytes, as in 05 00, and a refused write in one, as
    // in 24. An unknown command costs one byte, is answered with FE and that byte, and the rest of
    // the request is still worked through.
    const CommandCase cases[] = {
        {"error status, alarm count above 255", {0x03}, status},
        {"unknown command, then status", {0x07, 0x03}, join({{0xFE, 0x07}, status})},
        {"unknown bytes 0 and FF", {0x00, 0xFF}, {0xFE, 0x00, 0xFE, 0xFF}},
        {"read without index", {0x01}, {0xFF, 0x01, 0x00, 0x00, 0x05, 0x00}},
        {"read without subindex", {0x01, 0x88, 0x13}, {0xFF, 0x01, 0x88, 0x13, 0x05, 0x00}},
        {"read index 0", readCommand(0), {0xFF, 0x01, 0x00, 0x00, 0x05, 0x00}},
        {"read unknown index", readCommand(0x1234), {0xFF, 0x01, 0x34, 0x12, 0x05, 0x00}},
        {"read UNSIGNED16", readCommand(kTestApplicationParameter), {0x00, 0x01, 0x88, 0x13, UINT16, 0x07, 0x00}},
        {"read UNSIGNED32", readCommand(573), {0x00, 0x01, 0x3D, 0x02, UINT32, 0xE8, 0x03, 0x00, 0x00}},
        {"read INTEGER16", readCommand(kTestSignedParameter), {0x00, 0x01, 0x8C, 0x13, SINT16, 0x00, 0x00}},
        {"read own id", readCommand(kParamInterfaceIdOfInterface), {0x00, 0x01, 0x9B, 0x01, UINT8, 0x01}},
        {"read own level", readCommand(kParamRoleOfInterface), {0x00, 0x01, 0x9A, 0x01, UINT8, 0x02}},
        {"read above the level", readCommand(kTestSecretParameter), {0xFF, 0x01, 0x8D, 0x13, 0x23, 0x00}},
        {"read bad subindex", readCommand(kTestApplicationParameter, 2), {0xFF, 0x01, 0x88, 0x13, 0x24, 0x00}},
        {"read another id's challenge", readCommand(kParamReferenceCode, 2), {0xFF, 0x01, 0x94, 0x01, 0x23, 0x00}},
        {"write without control", writeU16(kTestApplicationParameter, 1, 9), {0xFF, 0x02, 0x88, 0x13, 0x24}},
        {"error reset without control", {0x04}, {0xFF, 0x04, 0x24}},
        {"two reads in one request", join({readCommand(kParamInterfaceIdOfInterface), readCommand(0)}),
         {0x00, 0x01, 0x9B, 0x01, UINT8, 0x01, 0xFF, 0x01, 0x00, 0x00, 0x05, 0x00}},
    };
    start();
    Client client(port);
    ASSERT_TRUE(client.connected());
    for (const CommandCase& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.answer, client.request(c.request));
    }
    EXPECT_EQ(0, serviceFakes().resets) << "no reset without control access";
    // The refused write of 9 left the value at 7.
    EXPECT_EQ(7, getParameter<std::uint16_t>(kTestApplicationParameter));
}

TEST_F(CustomerProtocol, AnswersThatWouldOverflowTheFrameAnswerError51) {
    start();
    Client client(port);
    // a text alone fits: 5 + 248 bytes
    const Bytes text = client.request(readCommand(kTestTextParameter));
    ASSERT_EQ(253u, text.size());
    EXPECT_EQ((Bytes{0x00, 0x01, 0x89, 0x13, VECTOR}), Bytes(text.begin(), text.begin() + 5));
    // after the status answer it would not fit any more
    const Bytes both = client.request(join({{0x03}, readCommand(kTestTextParameter)}));
    // The status takes 6 bytes and the text answer 253, together 259 and above the 255 a frame can
    // hold. The text is replaced by a 6-byte refusal with error 51 = 0x33.
    EXPECT_EQ(join({{0x00, 0x03, 0xFF, 0x00, 0x00, 0x00}, {0xFF, 0x01, 0x89, 0x13, 0x33, 0x00}}), both);
    // 63 reads fill the request; every answer that no longer fits is dropped whole
    Bytes many;
    // 63 reads of 4 bytes are 252 bytes; a 64th would make 256, more than a length byte can state.
    for (int i = 0; i < 63; ++i) {
        many = join({many, readCommand(kParamInterfaceIdOfInterface)});
    }
    const Bytes answers = client.request(many);
    // After 42 answers, 3 of the 255 bytes are left. That is too little even for the 6-byte error
    // answer, so nothing more is added.
    EXPECT_EQ(252u, answers.size()) << "42 whole answers of 6 bytes, no piece of a 43rd";
}

TEST_F(CustomerProtocol, WithControlAWriteIsDoneAndAValueCutShortWritesNothing) {
    start();
    Client client(port);
    // Log-on first, then control: the writes below need both a sufficient level and control
    // access.
    logOnThrough(client, 3, 40001);
    takeControlThrough(client);
    EXPECT_EQ((Bytes{0x00, 0x02, 0x88, 0x13}), client.request(writeU16(kTestApplicationParameter, 1, 1234)));
    EXPECT_EQ(1234, getParameter<std::uint16_t>(kTestApplicationParameter));
    // With control held, the refusals fall into two kinds. A value that is incomplete, untyped or
    // out of range gives 24; a missing right gives 26, which includes values belonging to another
    // interface's id.
    const CommandCase refused[] = {
        {"value cut short", join({{2}, u16(kTestApplicationParameter), {1, UINT16, 0x55}}), {0xFF, 0x02, 0x88, 0x13, 0x24}},
        {"no type", join({{2}, u16(kTestApplicationParameter), {1}}), {0xFF, 0x02, 0x88, 0x13, 0x24}},
        {"type without size", join({{2}, u16(kTestApplicationParameter), {1, 0x00, 0x55, 0x55}}),
         {0xFF, 0x02, 0x88, 0x13, 0x24}},
        {"above the level", writeU16(kTestSecretParameter, 1, 5), {0xFF, 0x02, 0x8D, 0x13, 0x26}},
        {"out of range", writeU16(kTestApplicationParameter, 1, 60001), {0xFF, 0x02, 0x88, 0x13, 0x24}},
        {"another id's requested level", writeU8(kParamRequestedRole, 2, 3), {0xFF, 0x02, 0x97, 0x01, 0x26}},
        {"another id's access code", writeU16(kParamAccessCode, 2, 1), {0xFF, 0x02, 0x95, 0x01, 0x26}},
        {"control for another id", writeU8(kParamActiveInterface, 1, 2), {0xFF, 0x02, 0x90, 0x01, 0x26}},
    };
    for (const CommandCase& c : refused) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.answer, client.request(c.request));
        // The 1234 written above must survive each refusal, so a value cut short may not be stored
        // in part.
        EXPECT_EQ(1234, getParameter<std::uint16_t>(kTestApplicationParameter));
    }
    // The refused request on behalf of id 2 took control from nobody.
    EXPECT_EQ(1, CInterfaceManager_getControllingInterface(manager));
    EXPECT_EQ((Bytes{0x00, 0x04}), client.request({0x04}));
    EXPECT_EQ(1, serviceFakes().resets);
}

// --- framing --------------------------------------------------------------------------------

TEST_F(CustomerProtocol, ZeroLengthBytesAreSkippedAndSplitFramesJoined) {
    start();
    Client client(port);
    // Two empty frames, then the length of a frame whose single payload byte is still missing.
    // None of this may cause an answer.
    client.send({0x00, 0x00, 0x01});
    EXPECT_TRUE(client.silent());
    // 03 completes the open frame. 02 03 03 is a second frame with two status commands, which are
    // answered together in one frame of 12 bytes.
    client.send({0x03, 0x02, 0x03, 0x03});  // end of the first frame, then a second one in one segment
    EXPECT_EQ((Bytes{0x00, 0x03, 0xFF, 0x00, 0x00, 0x00}), client.answer());
    EXPECT_EQ((Bytes{0x00, 0x03, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x03, 0xFF, 0x00, 0x00, 0x00}), client.answer());
}

TEST_F(CustomerProtocol, AFrameWithAGapOfASecondIsDroppedUnanswered) {
    start();
    Client client(port);
    ASSERT_TRUE(connections(1));
    client.send({0x02, 0x03});
    // Without this wait the clock could move before the server has taken the two bytes, and the
    // gap would not be measured from them.
    ASSERT_TRUE(settled(kReceivingOneMore));
    frameworkTestClockAdvance(999);
    client.send({0x03});  // 999 ms: still the same frame
    EXPECT_EQ((Bytes{0x00, 0x03, 0xFF, 0x00, 0x00, 0x00, 0x00, 0x03, 0xFF, 0x00, 0x00, 0x00}), client.answer());
    client.send({0x02, 0x03});
    ASSERT_TRUE(settled(kReceivingOneMore));
    // 1000 ms reach the limit that 999 ms did not. The started frame is dropped and the connection
    // waits for a length byte again.
    frameworkTestClockAdvance(1000);
    ASSERT_TRUE(settled(kWaitingForLength));
    // If the old frame were still open, the 01 would complete it and be answered as a command. The
    // single status answer proves that it was read as a length.
    client.send({0x01, 0x03});  // a new frame: the 01 is a length byte
    EXPECT_EQ((Bytes{0x00, 0x03, 0xFF, 0x00, 0x00, 0x00}), client.answer());
    EXPECT_TRUE(client.silent());
}

// --- connections ------------------------------------------------------------------------------

TEST_F(CustomerProtocol, FiveConnectionsAreServedAndASixthIsClosedAtOnce) {
    start();
    std::vector<std::unique_ptr<Client>> clients;
    for (int i = 0; i < kCustomerMaxConnections; ++i) {
        clients.push_back(std::make_unique<Client>(port));
        // Waiting after each connect makes sure the five places are taken before the sixth client
        // arrives.
        ASSERT_TRUE(connections(i + 1));
    }
    Client sixth(port);
    EXPECT_TRUE(sixth.closedByPeer());
    for (auto& client : clients) {
        EXPECT_EQ((Bytes{0x00, 0x01, 0x9B, 0x01, UINT8, 0x01}), client->request(readCommand(kParamInterfaceIdOfInterface)));
    }
    clients[2]->close();
    // The place must be free before the next client connects, or that one would be turned away
    // like the sixth.
    ASSERT_TRUE(connections(4));
    Client next(port);
    EXPECT_EQ((Bytes{0xFE, 0x09}), next.request({0x09}));
}

TEST_F(CustomerProtocol, AConnectionSilentForTheIdleTimeIsClosed) {
    start();
    auto quiet = std::make_unique<Client>(port);
    ASSERT_TRUE(connections(1));
    // The server must be waiting for a length byte before the clock moves, so that the idle time
    // counts from a known moment.
    ASSERT_TRUE(settled(kWaitingForLength));
    // One millisecond short of the limit the connection must still stand; the next millisecond
    // closes it.
    frameworkTestClockAdvance(kCustomerDefaultIdleMs - 1);
    EXPECT_TRUE(quiet->silent(50)) << "not yet";
    EXPECT_EQ(1, CEthernetHandler_countConnections(handler));
    frameworkTestClockAdvance(1);
    EXPECT_TRUE(quiet->closedByPeer());
    ASSERT_TRUE(connections(0));
    quiet.reset();

    Client busy(port);
    ASSERT_TRUE(connections(1));
    ASSERT_TRUE(settled(kWaitingForLength));
    frameworkTestClockAdvance(kCustomerDefaultIdleMs - 1000);
    // The request comes 1 s before the limit. The later advance brings the connection's age far
    // above the idle time, yet it stays open, because the time counts from the last request.
    EXPECT_EQ((Bytes{0xFE, 0x09}), busy.request({0x09}));
    ASSERT_TRUE(settled(kWaitingForLength));
    frameworkTestClockAdvance(kCustomerDefaultIdleMs - 1);
    EXPECT_TRUE(busy.silent(50)) << "the request restarted its idle time";
    frameworkTestClockAdvance(1);
    EXPECT_TRUE(busy.closedByPeer());
}

TEST_F(CustomerProtocol, ConnectionsShareTheLevelWhichDropsWhenTheLastOneCloses) {
    start();
    auto first = std::make_unique<Client>(port);
    Client second(port);
    ASSERT_TRUE(connections(2));
    logOnThrough(*first, 3, 40001);
    takeControlThrough(*first);
    // The log-on came through the first connection, but the level belongs to the interface, so the
    // second connection reads 3 as well.
    EXPECT_EQ((Bytes{0x00, 0x01, 0x9A, 0x01, UINT8, 0x03}), second.request(readCommand(kParamRoleOfInterface)))
        << "the other connection has the same level";
    first->close();
    ASSERT_TRUE(connections(1));
    // A closing connection must leave level and control alone while another one is still open.
    EXPECT_EQ(3, CInterfaceManager_getAccessLevel(manager, 1)) << "one connection is left";
    EXPECT_EQ(1, CInterfaceManager_getControllingInterface(manager));
    second.close();
    ASSERT_TRUE(connections(0));
    // The count can reach 0 before the server's thread has lowered the level, so the level is
    // waited for and not read at once.
    EXPECT_TRUE(waitFor([&] { return CInterfaceManager_getAccessLevel(manager, 1) == 2; }));
    EXPECT_EQ(kNoInterface, CInterfaceManager_getControllingInterface(manager));
    // Two connections closed, but control was given up once, with the last of them.
    EXPECT_EQ(1u, eventsWith(kEventControlReleased).size());
}

}  // namespace
