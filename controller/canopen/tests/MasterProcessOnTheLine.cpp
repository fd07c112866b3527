// The master application process: RootTask started on "can0" (and "can1")
// with a peer endpoint watching, its line states, SYNC timing from 0x1006,
// resume after a reset of the own node, bus-off recovery, the value callback
// of bound outputs and the own-node write shortcut.

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <mutex>
#include <thread>

#include "base/ByteOrder.h"
#include "canopen/CRTMainTask.h"
#include "canopen/CRTSdoRequest.h"
#include "canopen/CRTTimer.h"
#include "canopen/NMTDispatch.h"
#include "canopen/NmtOwnNode.h"
#include "canopen/Pdo.h"
#include "canopen/USRMaster.h"
#include "canopen/USRHooks.h"
#include "fakes/DataLinkFixture.h"
#include "testsupport/StdoutCapture.h"
#include "testsupport/TimeScale.h"

namespace {

struct ValueCall {
    std::uint16_t parameter;
    std::vector<std::uint8_t> value;
    std::uint8_t size;
    bool operator==(const ValueCall& o) const
    {
        return parameter == o.parameter && value == o.value && size == o.size;
    }
};

std::ostream& operator<<(std::ostream& os, const ValueCall& c)
{
    os << "{" << c.parameter << " size " << int(c.size) << ":";
    for (std::uint8_t b : c.value)
        os << " " << int(b);
    return os << "}";
}

std::mutex g_callLock;
std::vector<ValueCall> g_calls;
int g_instance = 0;

void recordValue(void*, std::uint16_t parameter, const std::uint8_t* value, std::uint8_t size)
{
    std::lock_guard<std::mutex> guard(g_callLock);
    g_calls.push_back({parameter, std::vector<std::uint8_t>(value, value + 4), size});
}

std::vector<ValueCall> valueCalls()
{
    std::lock_guard<std::mutex> guard(g_callLock);
    return g_calls;
}

std::vector<std::uint8_t> trace(std::uint8_t line)
{
    std::uint8_t states[64];
    const int n = USR_GetStateTrace(line, states, 64);
    return std::vector<std::uint8_t>(states, states + n);
}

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

// The SYNC window opens and the SYNC falls due on these ticks of a period.
TEST(SyncTiming, WindowAndSyncForShortAndNormalPeriods)
{
    struct {
        std::uint16_t period;
        int windowOpensAt;
        int dueAt;
    } const cases[] = {{1, 1, 1}, {2, 1, 2}, {4, 1, 4}, {5, 1, 5}, {6, 1, 6}, {10, 5, 10}, {100, 95, 100}};
    USR_InitLineData();
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "period " << c.period);
        USR_SetSyncTiming(0, c.period);
        USR_Lines.syncCounter[0] = 0;
        USR_Lines.syncWindowOpen[0] = 0;
        USR_Lines.syncDue[0] = 0;
        USR_Lines.syncActive[0] = 1;
        int open = -1;
        int due = -1;
        for (int t = 1; t <= c.period && due < 0; ++t) {
            USR_SyncTick(0);
            if (open < 0 && USR_Lines.syncWindowOpen[0])
                open = t;
            if (USR_Lines.syncDue[0])
                due = t;
        }
        EXPECT_EQ(c.windowOpensAt, open);
        EXPECT_EQ(c.dueAt, due);
        EXPECT_EQ(0, USR_Lines.syncCounter[0]);
    }
    USR_InitLineData();
}

TEST(MasterAccessCallback, OutputsCallTheBoundParameterWithTheValue)
{
    USR_InitLineData();
    std::memset(OBD_ProcessImage[0], 0, kObdProcessImageSize);
    std::memset(USR_NetVarBinding[0], 0, sizeof USR_NetVarBinding[0]);
    USR_Lines.valueCallback[0] = recordValue;
    USR_Lines.valueInstance[0] = &g_instance;
    USR_NetVarBinding[0][4066] = 5102;           // 0xA581 sub 3, UNSIGNED16
    USR_NetVarBinding[0][5 * 1270 + 0] = 5103;   // 0xA680 sub 1, UNSIGNED32
    USR_NetVarBinding[0][0] = 5104;              // 0xA480 sub 1, INTEGER8
    OBD_ProcessImage[0][23372] = 0x12;
    OBD_ProcessImage[0][23373] = 0x34;
    putBe32(OBD_ProcessImage[0] + 30480, 0xA1B2C3D4);
    OBD_ProcessImage[0][17780] = 0x80;
    struct {
        std::uint16_t offset;
        std::uint8_t code;
        std::vector<ValueCall> calls;
        std::uint8_t result;
    } const cases[] = {
        {23373, 4, {{5102, {0x12, 0x34, 0, 0}, 2}}, 0},
        {30483, 4, {{5103, {0xA1, 0xB2, 0xC3, 0xD4}, 4}}, 0},
        {17780, 4, {{5104, {0x80, 0, 0, 0}, 1}}, 0},
        {23375, 4, {}, 0},    // unbound output
        {100, 4, {}, 0},      // input
        {35560, 4, {}, 0},    // beyond the image
        {23373, 3, {}, 16},
        {23373, 8, {}, 16},
        {23373, 1, {}, 0},
        {23373, 0, {}, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << "offset " << c.offset << " code " << int(c.code));
        {
            std::lock_guard<std::mutex> guard(g_callLock);
            g_calls.clear();
        }
        EXPECT_EQ(c.result, USR_AccessCallback(0, c.offset, c.code));
        EXPECT_EQ(c.calls, valueCalls());
    }
    USR_InitLineData();
}

class MasterProcess : public DataLink {
protected:
    void SetUp() override
    {
        DataLink::SetUp();
        if (HasFatalFailure())
            return;
        {
            std::lock_guard<std::mutex> guard(g_callLock);
            g_calls.clear();
        }
        NMT_ResetLines();
        USR_InitLineData();
        USR_InstallHooks();
        CRT_Tick = 0;
        response_ = CRT_CreateMailbox(10, sizeof(CCANopenCommandMessage), "test response");
        sdo_ = CRT_CreateMailbox(10, CRT_SDO_MESSAGE_SIZE, "test SDO");
    }

    void TearDown() override
    {
        USR_Terminate();
        USR_WaitTerminated();
        USR_SetHooks(nullptr);
        NMT_ResetLines();
        for (auto& s : CRT_LineState)
            s = CRT_LINE_IDLE;
        CRT_DeleteMailbox(response_);
        CRT_DeleteMailbox(sdo_);
        USR_InitLineData();
        DataLink::TearDown();
    }

    void startRunning()
    {
        ASSERT_NE(nullptr, USR_StartRootTask());
        ASSERT_TRUE(waitFor([] { return USR_Lines.lineState[0] == USR_LINE_RUNNING; }));
        ASSERT_TRUE(waitFor([] { return USR_Lines.lineState[CRT_LINE_COUNT - 1] == USR_LINE_RUNNING; }));
        ASSERT_TRUE(waitFor([] { return NMT_GetOwnState(0) == NMT_STATE_OPERATIONAL; }));
    }

    // A write into the own dictionary through command 80: the SDO result.
    std::uint8_t localWrite(std::uint16_t index, std::uint8_t sub, std::uint32_t value, std::uint8_t size)
    {
        std::uint8_t bytes[4] = {};
        if (size == 1)
            bytes[0] = static_cast<std::uint8_t>(value);
        else if (size == 2)
            putBe16(bytes, static_cast<std::uint16_t>(value));
        else
            putBe32(bytes, value);
        CCANopenCommandMessage m{};
        m.command = CRT_CMD_SDO_ACCESS;
        m.line = 0;
        CCANopenSdoTransfer& t = m.p.sdo.transfer;
        t.channel = kSdoOwnDictionary;
        t.direction = kSdoDirectionDownload;
        t.index = index;
        t.subIndex = sub;
        t.size = size;
        t.data = bytes;
        m.p.sdo.sdoResponse = sdo_;
        if (CRT_SendCommandAndWait(&m, response_, 3000, 1) != CO_PENDING)
            return 254;
        CCANopenSdoMessage c{};
        std::uint8_t result = 254;
        CRT_ReceiveSdoConfirmation(sdo_, &c, 3000, &result);
        return result;
    }

    // Stack ticks at which the peer saw frames of the COB-ID (count of them).
    std::vector<std::uint16_t> framesAt(std::uint32_t id, std::size_t count, std::vector<SimCanFrame>* frames = nullptr)
    {
        std::vector<std::uint16_t> ticks;
        SimCanFrame f{};
        while (ticks.size() < count && peerReceive(0, &f, 3000)) {
            if (f.id == id) {
                ticks.push_back(CRT_Tick.load());
                if (frames)
                    frames->push_back(f);
            }
        }
        return ticks;
    }

    void drainPeer(int waitMs)
    {
        SimCanFrame f{};
        while (peerReceive(0, &f, waitMs)) {
        }
    }

    CRT_Mailbox* response_ = nullptr;
    CRT_Mailbox* sdo_ = nullptr;
};

struct AccessSeen {
    std::uint16_t index;
    std::uint8_t sub;
    const std::uint8_t* bytes;
    std::uint8_t count;
    const OBD_CallbackContext* context;
    std::uint8_t* base;
};
std::vector<AccessSeen> g_accesses;

std::uint32_t recordAccess(void*, std::uint16_t index, std::uint8_t sub, const std::uint8_t* bytes,
                           std::uint8_t count, std::uint8_t subAgain, OBD_CallbackContext* context,
                           std::uint16_t indexAgain, std::uint8_t* base)
{
    EXPECT_EQ(sub, subAgain);
    EXPECT_EQ(index, indexAgain);
    g_accesses.push_back({index, sub, bytes, count, context, base});
    return 0x1105;   // the low byte counts: refused with 5
}

TEST(MasterAccessCallback, TheTestFirmwareHandsNetworkVariableAccessesToItsCallbacks)
{
    if (CRT_LINE_COUNT < 2)
        GTEST_SKIP() << "two-line build only";
    USR_InitLineData();
    g_accesses.clear();
    OBD_CallbackContext* c = OBD_GetCallbackContext(0);
    std::uint8_t variable[2] = {};
    const std::uint8_t source[2] = {1, 2};
    c->index = static_cast<std::int16_t>(0xA581);
    c->subIndex = 3;
    c->byteCount = 2;
    c->variable = variable;
    c->source = source;
    // Nothing registered: allowed.
    EXPECT_EQ(0, USR_AccessCallback(0, 23373, 1));
    USR_Lines.writeAccessCallback[0] = recordAccess;
    USR_Lines.writeAccessInstance[0] = &g_instance;
    USR_Lines.readAccessCallback[0] = recordAccess;
    USR_Lines.readAccessInstance[0] = &g_instance;
    EXPECT_EQ(5, USR_AccessCallback(0, 23373, 1));
    EXPECT_EQ(5, USR_AccessCallback(0, 23373, 0));
    ASSERT_EQ(2u, g_accesses.size());
    EXPECT_EQ(0xA581, g_accesses[0].index);
    EXPECT_EQ(3, g_accesses[0].sub);
    EXPECT_EQ(source, g_accesses[0].bytes);
    EXPECT_EQ(variable, g_accesses[1].bytes);
    EXPECT_EQ(2, g_accesses[0].count);
    EXPECT_EQ(c, g_accesses[0].context);
    EXPECT_EQ(OBD_ProcessImage[0], g_accesses[0].base);
    USR_InitLineData();
}

TEST_F(MasterProcess, LineComesUpThroughItsStatesAndStartsItsOwnNode)
{
    startRunning();
    EXPECT_EQ((std::vector<std::uint8_t>{0, 1, 2, 3, 4}), trace(0));
    EXPECT_EQ((std::vector<std::uint8_t>{0, 1, 2, 3, 4}), trace(1));
    std::vector<SimCanFrame> frames;
    SimCanFrame f{};
    while (peerReceive(0, &f, 200))
        frames.push_back(f);
    ASSERT_GE(frames.size(), 2u);
    EXPECT_EQ(0x77Fu, frames[0].id);
    EXPECT_EQ(0x000u, frames[1].id);
    EXPECT_EQ(0x01, frames[1].data[0]);
    EXPECT_EQ(127, frames[1].data[1]);
}

TEST_F(MasterProcess, SyncEveryTenPassesAndAChangeWaitsForTheClosedWindow)
{
    startRunning();
    ASSERT_EQ(0, localWrite(0x1005, 0, 0x40000080, 4));
    ASSERT_EQ(0, localWrite(0x1006, 0, 10000, 4));
    ASSERT_EQ(1u, framesAt(0x080, 1).size()) << "SYNC runs";
    // From here the test runs the timer passes itself, so the periods are
    // counted in passes whatever the host's load; the root task sends.
    USR_StopTimer();
    // A SYNC of the last timer pass may still be on its way: one that came
    // after the drain would shift every later frame by one and show as a
    // SYNC after the switch-off at the end.
    drainPeer(static_cast<int>(scaledMs(300)));
    // The passes until the next SYNC: the pass that makes one due (its
    // counter starts again) is followed by the wait for the frame.
    const auto passesToSync = [this](int most) {
        for (int n = 1; n <= most; ++n) {
            USR_TimerPass();
            if (USR_Lines.syncActive[0].load() == 1 && USR_Lines.syncCounter[0].load() == 0)
                return framesAt(0x080, 1).size() == 1 ? n : -n;
        }
        return 0;
    };
    passesToSync(20);   // from wherever the counter stood
    for (int k = 0; k < 5; ++k)
        EXPECT_EQ(10, passesToSync(40)) << k;
    // A change inside the open window (5 ms before the SYNC) waits for it:
    // this SYNC comes on time, the new period counts after it.
    for (int k = 0; k < 9; ++k)
        USR_TimerPass();
    ASSERT_EQ(1, USR_Lines.syncWindowOpen[0].load());
    ASSERT_EQ(0, localWrite(0x1006, 0, 30000, 4));
    EXPECT_EQ(1, passesToSync(40)) << "the SYNC of the old period";
    // The line clears its reload flag before it takes the period, so the
    // wait is for the period itself.
    ASSERT_TRUE(waitFor([] { return USR_Lines.syncReload[0].load() == 0 && USR_Lines.syncPeriod[0].load() == 30; }))
        << "the change taken";
    for (int k = 0; k < 3; ++k)
        EXPECT_EQ(30, passesToSync(60)) << k;
    // 0 switches SYNC off.
    ASSERT_EQ(0, localWrite(0x1006, 0, 0, 4));
    ASSERT_TRUE(waitFor([] { return USR_Lines.syncReload[0].load() == 0 && USR_Lines.syncActive[0].load() == 0; }));
    EXPECT_EQ(0, passesToSync(100));
    int late = 0;
    SimCanFrame f{};
    while (peerReceive(0, &f, 300))
        late += f.id == 0x080 ? 1 : 0;
    EXPECT_EQ(0, late);
}

TEST_F(MasterProcess, HeartbeatAndSyncPeriodsFollowTheClockUnderTheRunningStack)
{
    // Periods measured at the peer across 20 of them, so that the delay of
    // a single frame counts little; the stack's tick must neither run slow
    // (passes lost or made only when the timer wakes) nor fast. The exact
    // pass counts are checked on the test's own passes above; here the
    // clock drives the passes, and a host that starves the sending task for
    // tens of milliseconds stretches a period by a third, so the slow limit
    // is half a period over (widened with the time scale under a
    // sanitizer): a tick that runs slow by half or more still fails it.
    struct Case {
        const char* name;
        std::uint16_t index;
        std::uint32_t value;
        std::uint8_t size;
        std::uint32_t cobId;
        double periodMs;
    } const cases[] = {
        {"heartbeat every 50 ms", 0x1017, 50, 2, 0x77F, 50.0},
        {"SYNC every 30 ms", 0x1006, 30000, 4, 0x080, 30.0},
    };
    startRunning();
    ASSERT_EQ(0, localWrite(0x1005, 0, 0x40000080, 4));
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        drainPeer(100);
        ASSERT_EQ(0, localWrite(c.index, 0, c.value, c.size));
        // The first two frames may still carry the start of the period.
        std::vector<std::chrono::steady_clock::time_point> seen;
        SimCanFrame f{};
        while (seen.size() < 23 && peerReceive(0, &f, 3000)) {
            if (f.id == c.cobId)
                seen.push_back(std::chrono::steady_clock::now());
        }
        ASSERT_EQ(0, localWrite(c.index, 0, 0, c.size));
        ASSERT_EQ(23u, seen.size());
        // A frame is seen late now and then (a busy host holds the reader
        // up), never early. So the slow side takes the shortest mean from
        // frame 2 to any of the last eleven, the fast side the longest from
        // any of the first eleven to the last: one late frame moves neither,
        // while a tick that runs slow or fast moves both.
        const auto meanBetween = [&seen](std::size_t from, std::size_t to) {
            return std::chrono::duration<double, std::milli>(seen[to] - seen[from]).count() /
                   static_cast<double>(to - from);
        };
        double slowSide = meanBetween(2, 22);
        double fastSide = slowSide;
        for (std::size_t k = 12; k < 22; ++k) {
            slowSide = std::min(slowSide, meanBetween(2, k));
            fastSide = std::max(fastSide, meanBetween(k - 10, 22));
        }
        EXPECT_GE(fastSide, 0.75 * c.periodMs);
        EXPECT_LE(slowSide, (1.0 + 0.5 * testTimeScale()) * c.periodMs);
    }
}

TEST_F(MasterProcess, ResetCommunicationOfTheOwnNodeGoesThroughResumeBackToRunning)
{
    startRunning();
    CCANopenCommandMessage m{};
    m.command = CRT_CMD_NMT_RESET;
    m.line = 0;
    m.p.nmt.nodeId = 127;
    m.p.nmt.subCode = 4;
    ASSERT_EQ(CO_DONE, CRT_SendCommandAndWait(&m, response_, 3000, 1));
    ASSERT_TRUE(waitFor([] {
        const std::vector<std::uint8_t> t = trace(0);
        return t.size() >= 11 && t.back() == USR_LINE_RUNNING;
    }));
    EXPECT_EQ((std::vector<std::uint8_t>{0, 1, 2, 3, 4, 16, 17, 5, 2, 3, 4}), trace(0));
    EXPECT_TRUE(waitFor([] { return NMT_GetOwnState(0) == NMT_STATE_OPERATIONAL; }));
}

TEST_F(MasterProcess, BusOffIsRecoveredWithRestartEmergencyAndStatusQueries)
{
    startRunning();
    drainPeer(100);
    ASSERT_EQ(0, SimCanEndpoint_inject(peers_[0], "ctrl", kSimCanErrBusOff, 0));
    ASSERT_TRUE(waitFor([] {
        const std::vector<std::uint8_t> t = trace(0);
        return t.size() >= 7 && t.back() == USR_LINE_RUNNING;
    }));
    EXPECT_EQ((std::vector<std::uint8_t>{0, 1, 2, 3, 4, 6, 4}), trace(0));
    std::vector<SimCanFrame> frames;
    framesAt(0x0FF, 1, &frames);
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ((std::vector<std::uint8_t>{0x81, 0x00, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF}),
              std::vector<std::uint8_t>(frames[0].data, frames[0].data + 8));
}

// A resume request that finds nothing to resume: refused by a stack line
// that runs (a start overtook the request) the line is checked and runs on;
// refused by a stack line that stopped, the line has failed.
TEST_F(MasterProcess, ARefusedResumeFailsTheLineOnlyWhenTheStackStoppedIt)
{
    struct {
        const char* name;
        std::uint32_t stackState;
        std::vector<std::uint8_t> states;
    } const cases[] = {
        {"stack runs the line", CRT_LINE_RUNNING, {0, 1, 2, 3, 4, 16, 17, 5, 2, 3, 4}},
        {"stack stopped the line", CRT_LINE_STOPPED, {0, 1, 2, 3, 4, 16, 17, 5, 255}},
    };
    if (CRT_LINE_COUNT < 2)
        GTEST_SKIP() << "one case per line";
    startRunning();
    std::uint8_t line = 0;
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        CRT_LineState[line] = c.stackState;
        USR_PostLineEvent(line, CRT_LINE_EVENT_RESET);
        ASSERT_TRUE(waitFor([&] {
            const std::vector<std::uint8_t> t = trace(line);
            return t.size() > 5 && (t.back() == USR_LINE_RUNNING || t.back() == USR_LINE_FAILED);
        }));
        EXPECT_EQ(c.states, trace(line));
        EXPECT_EQ(c.stackState, CRT_LineState[line].load());
        ++line;
    }
}

TEST_F(MasterProcess, RpdoIntoABoundOutputCallsTheValueCallback)
{
    startRunning();
    USR_NetVarBinding[0][4066] = 5102;
    USR_Lines.valueCallback[0] = recordValue;
    USR_Lines.valueInstance[0] = &g_instance;
    // RPDO 0 on 0x205: 0xA581 sub 3 (bound) and 0xA581 sub 4 (unbound).
    ASSERT_EQ(0, localWrite(0x1400, 1, 0x80000205, 4));
    ASSERT_EQ(0, localWrite(0x1600, 0, 0, 1));
    ASSERT_EQ(0, localWrite(0x1600, 1, 0xA5810310, 4));
    ASSERT_EQ(0, localWrite(0x1600, 2, 0xA5810410, 4));
    ASSERT_EQ(0, localWrite(0x1600, 0, 2, 1));
    ASSERT_EQ(0, localWrite(0x1400, 2, 255, 1));
    ASSERT_EQ(0, localWrite(0x1400, 1, 0x205, 4));
    const std::uint8_t frame[4] = {0x34, 0x12, 0x78, 0x56};
    peerSend(0, 0x205, 4, frame);
    ASSERT_TRUE(waitFor([] { return !valueCalls().empty(); }));
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
    EXPECT_EQ((std::vector<ValueCall>{{5102, {0x12, 0x34, 0, 0}, 2}}), valueCalls());
    EXPECT_EQ(0x56, OBD_ProcessImage[0][23374]);   // the unbound output got its value
    EXPECT_EQ(0x78, OBD_ProcessImage[0][23375]);
}

TEST_F(MasterProcess, OwnNodeWriteFillsTheImageAndSendsTheTpdoThatMapsIt)
{
    startRunning();
    ASSERT_EQ(0, localWrite(0x1800, 1, 0x80000185, 4));
    ASSERT_EQ(0, localWrite(0x1A00, 0, 0, 1));
    ASSERT_EQ(0, localWrite(0x1A00, 1, 0xA0C10110, 4));
    ASSERT_EQ(0, localWrite(0x1A00, 0, 1, 1));
    ASSERT_EQ(0, localWrite(0x1800, 2, 254, 1));
    ASSERT_EQ(0, localWrite(0x1800, 1, 0x40000185, 4));
    drainPeer(50);
    std::uint8_t value[2] = {0xBE, 0xEF};
    CCANopenSdoTransfer t{};
    t.index = 0xA0C1;
    t.subIndex = 1;
    t.size = 2;
    t.data = value;
    CCANopenCommandMessage buffer{};
    EXPECT_EQ(0, USR_WriteOwnNetworkVariable(0, &buffer, &t));
    EXPECT_EQ(0xBE, OBD_ProcessImage[0][3048]);
    EXPECT_EQ(0xEF, OBD_ProcessImage[0][3049]);
    std::vector<SimCanFrame> frames;
    framesAt(0x185, 1, &frames);
    ASSERT_EQ(1u, frames.size());
    EXPECT_EQ(2, frames[0].dlc);
    EXPECT_EQ(0xEF, frames[0].data[0]);   // least significant byte first on CAN
    EXPECT_EQ(0xBE, frames[0].data[1]);
}

TEST(MasterOwnWrite, RefusedAddressesAndSizes)
{
    std::uint8_t value[4] = {1, 2, 3, 4};
    struct {
        std::uint16_t index;
        std::uint8_t sub;
        std::uint8_t size;
        std::uint8_t result;
    } const cases[] = {
        {0xA0C1, 0, 2, 29}, {0xA0C1, 255, 2, 3}, {0xA0C5, 1, 2, 14}, {0xA480, 1, 1, 14},
        {0x1000, 1, 4, 14}, {0xA0C1, 1, 4, 7},  {0xA000, 1, 2, 7},   {0xA204, 254, 4, 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.index << " sub " << std::dec << int(c.sub));
        CCANopenSdoTransfer t{};
        t.index = c.index;
        t.subIndex = c.sub;
        t.size = c.size;
        t.data = value;
        CCANopenCommandMessage buffer{};
        EXPECT_EQ(c.result, USR_WriteOwnNetworkVariable(0, &buffer, &t));
    }
    EXPECT_EQ(4, OBD_ProcessImage[0][12700 + 1269 * 4 + 3]);
}

TEST_F(MasterProcess, AStartUpFailureIsReportedAndFailsTheLines)
{
    StdoutCapture out;
    USR_Terminate();
    ASSERT_NE(nullptr, USR_StartRootTask());
    USR_WaitTerminated();
    EXPECT_EQ(USR_LINE_FAILED, USR_Lines.lineState[0].load());
    EXPECT_NE(std::string::npos, out.text().find("USR_RootTask: Error:"));
}

TEST_F(MasterProcess, AFailedLineLeavesTheOtherRunning)
{
    if (CRT_LINE_COUNT < 2)
        GTEST_SKIP() << "one line";
    startRunning();
    ASSERT_TRUE(waitFor([] { return USR_Lines.lineState[1] == USR_LINE_RUNNING; }));
    USR_PostLineEvent(1, 1);
    ASSERT_TRUE(waitFor([] { return USR_Lines.lineState[1] == USR_LINE_FAILED; }));
    // Line 0 is still served: a reset of its own node goes through its resume.
    CCANopenCommandMessage m{};
    m.command = CRT_CMD_NMT_RESET;
    m.line = 0;
    m.p.nmt.nodeId = 127;
    m.p.nmt.subCode = 4;
    ASSERT_EQ(CO_DONE, CRT_SendCommandAndWait(&m, response_, 3000, 1));
    EXPECT_TRUE(waitFor([] {
        const std::vector<std::uint8_t> t = trace(0);
        return t.size() >= 11 && t.back() == USR_LINE_RUNNING;
    }));
    EXPECT_EQ(USR_LINE_FAILED, USR_Lines.lineState[1].load());
}

}  // namespace
