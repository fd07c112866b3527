// The CANopen front of the generator firmware's one-line stack: the start
// checks, the operations of a front that is not started, and a started
// line on the user-space CAN bus with a test endpoint playing node 5.

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "canopen/CANDriver.h"
#include "canopen/CCANopenFront.h"
#include "canopen/NMTDispatch.h"
#include "canopen/NmtOwnNode.h"
#include "canopen/USRHooks.h"
#include "canopen/USRMaster.h"
#include "sim/SimCanLine.h"
#include "testsupport/SimTestRoot.h"
#include "testsupport/TimeScale.h"

namespace {

// Polls about once per millisecond and asks once more after the last sleep, so a condition met
// during that sleep still counts. With ms = 0 the condition is tested once.
template <typename F>
bool waitFor(F done, int ms = 5000)
{
    for (int k = 0; k < ms; ++k) {
        if (done())
            return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    return done();
}

struct StartCase {
    CCANopenLineStart start;
    bool nullRecord;
    int result;
};

// Rows with several wrong fields pin the order of the checks. {1, nullptr, 1, 0} is wrong in all
// four and gives 6 for the line; with a valid line, {0, "can000", 1, 0} gives 7 for the name, {0,
// "can0", 9, 0} gives 8 for the bit rate, and {0, "can0", 4, 0} gives 9 for the node.
TEST(OneLineFront, StartChecksComeInTheirOrderAndChangeNothing)
{
    const StartCase cases[] = {
        {{0, "can0", 4, 1}, true, 21},
        {{1, "can0", 4, 1}, false, 6},        // one line only
        {{1, nullptr, 1, 0}, false, 6},       // the line number first
        {{0, nullptr, 4, 1}, false, 21},
        {{0, "can000", 4, 1}, false, 7},      // six characters
        {{0, "can000", 1, 0}, false, 7},      // the name before the bit rate
        {{0, "can0", 1, 1}, false, 8},
        {{0, "can0", 9, 1}, false, 8},
        {{0, "can0", 9, 0}, false, 8},        // the bit rate before the node
        {{0, "can0", 4, 0}, false, 9},
        {{0, "can0", 4, 128}, false, 9},
    };
    CCANopenFront* front = CCANopenFront_Create();
    ASSERT_NE(nullptr, front);
    // One front serves all rows: a refused start leaves it unstarted, so no row depends on the one
    // before it.
    for (const StartCase& c : cases) {
        EXPECT_EQ(c.result, CCANopenFront_startLine(front, c.nullRecord ? nullptr : &c.start))
            << "bit rate " << c.start.bitRateIndex << " node " << int(c.start.nodeId);
        EXPECT_EQ(c.result, CCANopenFront_getLastError(front));
        EXPECT_EQ(0, CCANopenFront_isStarted(front));
    }
    EXPECT_EQ(USR_LINE_START, CCANopenFront_getLineState(front)) << "no RootTask was started";
    CCANopenFront_Destroy(front);
}

TEST(OneLineFront, AFrontNotStartedAnswersTwoAndSetsNothing)
{
    CCANopenFront* front = CCANopenFront_Create();
    ASSERT_NE(nullptr, front);
    // Queries set the last error too: on a front that is not started, both isFailed and isRunning
    // leave 2 behind.
    EXPECT_EQ(1, CCANopenFront_isFailed(front));
    EXPECT_EQ(2, CCANopenFront_getLastError(front));
    EXPECT_EQ(0, CCANopenFront_isRunning(front));
    EXPECT_EQ(2, CCANopenFront_getLastError(front));
    CCANopenSdoRequest request{};
    // The null request is refused with 21 before the front's state is looked at; only a real
    // request gets as far as error 2.
    EXPECT_EQ(-1, CCANopenFront_sdoRequest(front, nullptr));
    EXPECT_EQ(21, CCANopenFront_getLastError(front));
    EXPECT_EQ(-1, CCANopenFront_sdoRequest(front, &request));
    EXPECT_EQ(2, CCANopenFront_getLastError(front));
    EXPECT_EQ(2, CCANopenFront_sdoResult(front, 0, 0, nullptr));
    EXPECT_EQ(2, CCANopenFront_writeNetworkVariable(front, 0xA480, 1, 7));
    EXPECT_EQ(21, CCANopenFront_setDeviceName(front, nullptr)) << "the null text is tested first";
    EXPECT_EQ(2, CCANopenFront_setDeviceName(front, "x"));
    EXPECT_EQ(2, CCANopenFront_setVendorId(front, 1));
    EXPECT_EQ(2, CCANopenFront_setNodeStateCallback(front, front, nullptr));
    // isMaster returns no error code, so the last error is compared when it answers 0; an answer
    // other than 0 turns into -1 and fails the check.
    EXPECT_EQ(2, CCANopenFront_isMaster(front) == 0 ? CCANopenFront_getLastError(front) : -1);
    CCANopenNodeConfig node{5, 1500};
    EXPECT_EQ(2, CCANopenFront_addNode(front, &node));
    EXPECT_EQ(21, CCANopenFront_addNode(front, nullptr));
    EXPECT_STREQ("operation successully executed", CCANopenFront_getResultText(front, 0));
    EXPECT_STREQ("a NULL-pointer was passed", CCANopenFront_getResultText(front, 21));
    // 22 stands for a code without a text of its own and gets the general one, as the unknown
    // abort code does below.
    EXPECT_STREQ("an unspecific error occurred", CCANopenFront_getResultText(front, 22));
    EXPECT_STREQ("object does not exist in the object dictionary", CCANopenFront_getSdoAbortText(front, 0x06020000));
    EXPECT_STREQ("(unknown SDO abort code)", CCANopenFront_getSdoAbortText(front, 0x12345678));
    CCANopenFront_Destroy(front);
}

// The started line, with node 5 played by a test endpoint.
class FrontOnTheLine : public ::testing::Test {
protected:
    void SetUp() override
    {
        unsetenv("KM09_CAN_BACKEND");
        std::string error;
        // The hub and the peer are up before any test calls startLine, so the line finds its bus
        // and the peer can see the very first frame, the boot-up.
        hub = SimCanHub_start("can0", -1, 125000, &error);
        ASSERT_NE(nullptr, hub) << error;
        peer = SimCanEndpoint_open("can0", "node5");
        SimCanEndpoint_setBitRate(peer, 125000);
        SimCanEndpoint_setStarted(peer, 1);
        NMT_ResetLines();
        front = CCANopenFront_Create();
        ASSERT_NE(nullptr, front);
    }
    void TearDown() override
    {
        // The stack's 1 ms loops end with the test.
        USR_Terminate();
        // Waits until the stack's loops have ended before the socket is closed and the front
        // destroyed, since those loops may still be using both.
        USR_WaitTerminated();
        USR_SetHooks(nullptr);
        CAN_CloseSocket(0);
        CCANopenFront_Destroy(front);
        SimCanEndpoint_close(peer);
        SimCanHub_stop(hub);
    }
    // The next frame of the id, others skipped.
    bool receive(std::uint32_t id, SimCanFrame* f, int ms = 2000)
    {
        // Skipped frames are gone, so calls must follow the order on the bus. Each receive waits
        // up to 50 ms, which lets the total exceed ms by that much. After a false return, f may
        // hold a frame with another id.
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
        while (std::chrono::steady_clock::now() < end) {
            if (SimCanEndpoint_receive(peer, f, 50) == 1 && f->id == id)
                return true;
        }
        return false;
    }
    void send(std::uint32_t id, std::initializer_list<std::uint8_t> bytes)
    {
        SimCanFrame f{};
        f.id = id;
        f.dlc = static_cast<std::uint8_t>(bytes.size());
        // The length is not checked, so callers must pass no more than the 8 data bytes of a CAN
        // frame.
        std::copy(bytes.begin(), bytes.end(), f.data);
        SimCanEndpoint_send(peer, &f);
    }
    CCANopenSdoRequest readRequest(std::uint16_t index, std::uint8_t* buffer, std::uint8_t* size)
    {
        // The request holds pointers to buffer and size, which the front fills when the result is
        // collected, so both must live until then. The timeout of 1000 belongs to the transfer and
        // is separate from the wait given to sdoResult.
        CCANopenSdoRequest r{};
        r.nodeId = 5;
        r.index = index;
        r.subindex = 0;
        r.direction = kSdoRead;
        r.dataType = 7;
        r.status = size;
        r.data = buffer;
        r.size = 4;
        r.timeout = 1000;
        return r;
    }

    SimTestRoot root;
    SimCanHub* hub = nullptr;
    SimCanEndpoint* peer = nullptr;
    CCANopenFront* front = nullptr;
};

// The parts of this test build on each other: all use one started front, and each collects its SDO
// results so that the slots are free for the next. A request added here without its sdoResult
// shifts the slot numbers expected further down.
TEST_F(FrontOnTheLine, StartNmtSdoSlotsAndNetworkVariables)
{
    const CCANopenLineStart start{0, "can0", 4, 1};
    ASSERT_EQ(0, CCANopenFront_startLine(front, &start));
    EXPECT_NE(USR_LINE_START, CCANopenFront_getLineState(front));
    EXPECT_EQ(1, CCANopenFront_startLine(front, &start)) << "a second start changes nothing";
    ASSERT_TRUE(waitFor([&] { return CCANopenFront_isRunning(front) == 1; }));
    SimCanFrame f{};
    // A boot-up frame has the id 0x700 plus the node number, so node 1 sends 0x701.
    ASSERT_TRUE(receive(0x701, &f)) << "boot-up of the master as node 1";
    EXPECT_EQ(1, CCANopenFront_isMaster(front));
    EXPECT_EQ(0, CCANopenFront_getLastError(front));

    // NMT.
    CCANopenNodeConfig node{0, 1500};
    EXPECT_EQ(9, CCANopenFront_addNode(front, &node));
    node.nodeId = 5;
    EXPECT_EQ(0, CCANopenFront_addNode(front, &node));
    EXPECT_EQ(16, CCANopenFront_addNode(front, &node)) << "the node is held already";
    const auto before = std::chrono::steady_clock::now();
    // The command is refused, and its last argument asks for a pause of 1000 ms. Returning in
    // under 500 ms, scaled for slow machines, shows that the pause is skipped.
    EXPECT_EQ(16, CCANopenFront_nmtCommand(front, 3, 5, 1000));
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(500) * testTimeScale()) << "no sleep";
    // 0x85 is 133, above the highest node number 127, so the answer is the same 9 as for node 0
    // above.
    EXPECT_EQ(9, CCANopenFront_nmtCommand(front, 1, 0x85, 0));
    EXPECT_EQ(0, CCANopenFront_nmtCommand(front, 1, 5, 0));
    // (The master's start of its own node, 000#0101, may come first.)
    do {
        // Byte 1 of an NMT frame is the addressed node. Frames for node 1 are passed over until
        // the one for node 5 comes; if none comes, the assertion ends the loop.
        ASSERT_TRUE(receive(0x000, &f));
    } while (f.data[1] == 1);
    EXPECT_EQ(2, f.dlc);
    EXPECT_EQ(1, f.data[0]);
    EXPECT_EQ(5, f.data[1]);

    // A read answered by the node: the value reaches the caller's buffer.
    std::uint8_t buffer[4] = {};
    std::uint8_t size = 0;
    CCANopenSdoRequest r = readRequest(0x1000, buffer, &size);
    const int slot = CCANopenFront_sdoRequest(front, &r);
    ASSERT_EQ(0, slot);
    ASSERT_TRUE(receive(0x605, &f));
    // 0x40 opens an SDO upload. The index follows with its low byte first, so 0x1000 appears as 00
    // 10.
    EXPECT_EQ(0x40, f.data[0]);
    EXPECT_EQ(0x00, f.data[1]);
    EXPECT_EQ(0x10, f.data[2]);
    // 0x43 answers with the value in the same frame, all four bytes used. Bytes 1 to 3 repeat
    // index and sub-index of the request.
    send(0x585, {0x43, 0x00, 0x10, 0x00, 0x91, 0x01, 0x02, 0x00});
    // Starts at a value that is no expected result, so the 0 checked below must have been written
    // by sdoResult.
    std::uint32_t abort = 99;
    EXPECT_EQ(0, CCANopenFront_sdoResult(front, slot, 2000, &abort));
    EXPECT_EQ(0u, abort);
    EXPECT_EQ(4, size);
    std::uint32_t value = 0;
    std::memcpy(&value, buffer, 4);
    // Either byte order in the buffer is accepted: on a little-endian host, 91 01 02 00 reads as
    // 0x00020191 and 00 02 01 91 as 0x91010200.
    EXPECT_TRUE(value == 0x00020191u || value == 0x91010200u) << std::hex << value;
    EXPECT_EQ(15, CCANopenFront_sdoResult(front, slot, 0, nullptr)) << "the slot is free again";

    // An abort by the node.
    r = readRequest(0x2000, buffer, &size);
    const int aborted = CCANopenFront_sdoRequest(front, &r);
    ASSERT_TRUE(receive(0x605, &f));
    // 0x80 is an abort; its code follows with the low byte first, so 00 00 02 06 is 0x06020000.
    // The front reports it as result 13 and keeps it as the last abort code.
    send(0x585, {0x80, 0x00, 0x20, 0x00, 0x00, 0x00, 0x02, 0x06});
    EXPECT_EQ(13, CCANopenFront_sdoResult(front, aborted, 2000, &abort));
    EXPECT_EQ(0x06020000u, abort);
    EXPECT_EQ(0x06020000u, CCANopenFront_getLastAbortCode(front));

    // A caller that gives up: the late answer never reaches its buffer and
    // the slot stays taken until the stack confirms.
    std::uint8_t callerBuffer[4] = {0xAA, 0xAA, 0xAA, 0xAA};
    std::uint8_t callerSize = 0xEE;
    r = readRequest(0x1000, callerBuffer, &callerSize);
    const int late = CCANopenFront_sdoRequest(front, &r);
    ASSERT_GE(late, 0);
    ASSERT_TRUE(receive(0x605, &f));
    // The node stays silent, so the 20 ms wait ends with 10, while the transfer with its own
    // timeout of 1000 is still running in the stack.
    EXPECT_EQ(10, CCANopenFront_sdoResult(front, late, 20, nullptr));
    EXPECT_EQ(15, CCANopenFront_sdoResult(front, late, 0, nullptr)) << "one chance per request";
    std::uint8_t other[4] = {};
    // Node 1 is the master itself, so this write is settled in its own dictionary and its result
    // can be collected with a wait of 0.
    CCANopenSdoRequest own{};
    own.nodeId = 1;
    own.index = 0xA000;
    own.subindex = 1;
    own.direction = kSdoWrite;
    own.data = other;
    own.size = 1;
    const int next = CCANopenFront_sdoRequest(front, &own);
    EXPECT_NE(late, next) << "the given-up slot is not handed out before its confirmation";
    EXPECT_EQ(0, CCANopenFront_sdoResult(front, next, 0, nullptr));
    send(0x585, {0x43, 0x00, 0x10, 0x00, 0x11, 0x22, 0x33, 0x44});
    // Gives the stack's threads time to take in the late answer; the front itself frees the slot
    // only during the next request.
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    const int again = CCANopenFront_sdoRequest(front, &own);  // collects the late confirmation
    EXPECT_EQ(late, again) << "freed by its confirmation";
    EXPECT_EQ(0, CCANopenFront_sdoResult(front, again, 0, nullptr));
    for (std::uint8_t b : callerBuffer)
        EXPECT_EQ(0xAA, b);
    EXPECT_EQ(0xEE, callerSize);

    // Own-node downloads complete at once; refusals are passed on.
    struct OwnCase {
        std::uint16_t index;
        std::uint8_t sub;
        std::uint8_t size;
        int result;
        std::uint32_t abort;
    };
    // Result 11 marks a refusal by the own dictionary, unlike 13 for an abort sent by a remote
    // node. 0x06090011 means that the sub-index does not exist, 0x06070010 that the length does
    // not match: 0xA0C1 takes 2 bytes, while 4 bytes for 0xA0C0 are refused.
    const OwnCase ownCases[] = {
        {0xA000, 1, 1, 0, 0},
        {0xA0C1, 1, 2, 0, 0},
        {0xA080, 1, 1, 11, 0x06020000},   // outside the input blocks
        {0xA000, 255, 1, 11, 0x06090011},
        {0xA0C0, 1, 4, 11, 0x06070010},    // not the variable's size
    };
    for (const OwnCase& c : ownCases) {
        own.index = c.index;
        own.subindex = c.sub;
        own.size = c.size;
        const int s = CCANopenFront_sdoRequest(front, &own);
        ASSERT_GE(s, 0);
        abort = 99;
        EXPECT_EQ(c.result, CCANopenFront_sdoResult(front, s, 0, &abort)) << std::hex << c.index;
        EXPECT_EQ(c.abort, abort) << std::hex << c.index;
    }

    // 25 slots, then none.
    own.index = 0xA000;
    own.subindex = 1;
    own.size = 1;
    // The results are deliberately left uncollected, so each request keeps its slot. Slots are
    // handed out from the lowest free one, which gives 0 to 24 in order, and the 26th request
    // fails with 14.
    for (int k = 0; k < 25; ++k)
        EXPECT_EQ(k, CCANopenFront_sdoRequest(front, &own));
    EXPECT_EQ(-1, CCANopenFront_sdoRequest(front, &own));
    EXPECT_EQ(14, CCANopenFront_getLastError(front));
    // Numbers outside 0 to 24 get the same 15 as a slot that holds no request, as slot 3 shows
    // once its result has been collected.
    EXPECT_EQ(15, CCANopenFront_sdoResult(front, 25, 0, nullptr));
    EXPECT_EQ(15, CCANopenFront_sdoResult(front, -1, 0, nullptr));
    EXPECT_EQ(0, CCANopenFront_sdoResult(front, 3, 0, nullptr));
    EXPECT_EQ(15, CCANopenFront_sdoResult(front, 3, 0, nullptr));

    // Network variables: sub-index 0 and 255 and other indexes are refused.
    struct BindCase {
        std::uint16_t index;
        std::uint8_t sub;
        int result;
        int entry;
    };
    // Each block has 5 indexes of 254 sub-indexes, 1270 entries in all, so an entry is block *
    // 1270 + (index - block start) * 254 + sub - 1. 0xA484 sub 254 gives 4 * 254 + 253 = 1269, and
    // 0xA684 sub 254, in block 5, gives 6350 + 1269 = 7619.
    const BindCase bindCases[] = {
        {0xA480, 1, 0, 0},     {0xA484, 254, 0, 1269}, {0xA4C0, 1, 0, 1270}, {0xA580, 1, 0, 3 * 1270},
        {0xA684, 254, 0, 7619}, {0xA500, 1, 20, -1},    {0xA480, 0, 20, -1},  {0xA481, 0, 20, -1},
        {0xA480, 255, 20, -1}, {0xA485, 1, 20, -1},     {0xA47F, 1, 20, -1},
    };
    for (const BindCase& c : bindCases) {
        // Cleared for every row, so a 4711 found below comes from this call; a refused row must
        // leave none, which keeps found at -1.
        std::memset(USR_NetVarBinding, 0, sizeof USR_NetVarBinding);
        EXPECT_EQ(c.result, CCANopenFront_writeNetworkVariable(front, c.index, c.sub, 4711)) << std::hex << c.index;
        int found = -1;
        for (int e = 0; e < USR_NET_VAR_BINDINGS; ++e)
            if (USR_NetVarBinding[0][e] == 4711)
                found = e;
        EXPECT_EQ(c.entry, found) << std::hex << c.index << " sub " << std::dec << int(c.sub);
    }
    EXPECT_EQ(0, CCANopenFront_clearNetworkVariable(front, 0xA684, 254));
    EXPECT_EQ(0, USR_NetVarBinding[0][7619]);
}

TEST_F(FrontOnTheLine, ARemoteRequestWaitsUntilTheTransferGivenUpBeforeItLeavesTheStack)
{
    const CCANopenLineStart start{0, "can0", 4, 1};
    ASSERT_EQ(0, CCANopenFront_startLine(front, &start));
    ASSERT_TRUE(waitFor([&] { return CCANopenFront_isRunning(front) == 1; }));
    SimCanFrame f{};
    ASSERT_TRUE(receive(0x701, &f));

    // The first caller gives up while the node has not answered yet.
    std::uint8_t first[4] = {};
    std::uint8_t firstSize = 0;
    CCANopenSdoRequest r = readRequest(0x1000, first, &firstSize);
    const int givenUp = CCANopenFront_sdoRequest(front, &r);
    ASSERT_GE(givenUp, 0);
    ASSERT_TRUE(receive(0x605, &f));
    ASSERT_EQ(10, CCANopenFront_sdoResult(front, givenUp, 20, nullptr));
    // The late answer needs a thread of its own, because the next sdoRequest is expected to hold
    // the test's thread until the first transfer is over.
    std::thread lateNode([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(150));
        send(0x585, {0x43, 0x00, 0x10, 0x00, 0x91, 0x01, 0x02, 0x00});
    });

    // The next read reaches the node once the stack is done with the first.
    std::uint8_t second[4] = {};
    std::uint8_t secondSize = 0;
    // A different index from the first read, so that the 0x605 frame checked below can be told
    // from a repeat of the first request.
    r = readRequest(0x1018, second, &secondSize);
    const int next = CCANopenFront_sdoRequest(front, &r);
    // Joined before the next assertion: a failing ASSERT returns from the test, and destroying a
    // thread that is still joinable ends the whole process.
    lateNode.join();
    ASSERT_GE(next, 0);
    ASSERT_TRUE(receive(0x605, &f)) << "the read was refused instead of sent";
    EXPECT_EQ(0x18, f.data[1]);
    EXPECT_EQ(0x10, f.data[2]);
    send(0x585, {0x43, 0x18, 0x10, 0x00, 0x0A, 0x0B, 0x0C, 0x0D});
    EXPECT_EQ(0, CCANopenFront_sdoResult(front, next, 2000 * testTimeScale(), nullptr));
    EXPECT_EQ(4, secondSize);
    std::uint32_t value = 0;
    std::memcpy(&value, second, 4);
    EXPECT_TRUE(value == 0x0D0C0B0Au || value == 0x0A0B0C0Du) << std::hex << value;
    EXPECT_EQ(0, firstSize) << "the given-up read never reaches its caller";
}

TEST_F(FrontOnTheLine, ABitRateTheDriverCannotUseFailsTheLineWithoutAHang)
{
    // Index 6 passes the front's own range check, which would answer 8, and fails only later in
    // the driver.
    const CCANopenLineStart start{0, "can0", 6, 1};
    const auto before = std::chrono::steady_clock::now();
    const int result = CCANopenFront_startLine(front, &start);
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::seconds(6) * testTimeScale());
    // Both results are allowed, since the start may return before the driver's failure is known or
    // only after it. The line state is therefore polled until it shows the failure.
    EXPECT_TRUE(result == 0 || result == 17) << result;
    EXPECT_TRUE(waitFor([&] { return CCANopenFront_getLineState(front) == USR_LINE_FAILED; }));
    EXPECT_EQ(1, CCANopenFront_isFailed(front));
    // If the start was accepted, the front reports the failed line as 4. If it was refused, the
    // front counts as not started and isFailed has replaced the 17 with 2.
    EXPECT_EQ(result == 0 ? 4 : 2, CCANopenFront_getLastError(front));
    EXPECT_EQ(-1, CCANopenFront_sdoRequest(front, nullptr));
}

}  // namespace
