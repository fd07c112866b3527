// The stack's main task with its command interface and SDO request rows, on
// the user-space CAN line with a peer endpoint: line start, commands of a
// running line, refusals, reset and resume, restart, SDO confirmations, and
// a burst of frames while a sender waits. The stack tick runs from a test
// thread (1 ms passes); the line state machine is also driven by hand.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "NmtTestSupport.h"
#include "canopen/CRTMainTask.h"
#include "canopen/CRTSdoRequest.h"
#include "canopen/SdoAbortCodes.h"
#include "testsupport/StdoutCapture.h"
#include "testsupport/TimeScale.h"

namespace {

struct MainTaskReports {
    std::mutex lock;
    std::vector<std::uint32_t> lineEvents;
    std::vector<CCANopenCommandMessage> messages;
    std::vector<std::uint16_t> runtimeErrors;
    std::vector<NodeStateReport> nodeStates;
};

MainTaskReports& reports()
{
    static MainTaskReports r;
    return r;
}

USR_Hooks recordingMainTaskHooks()
{
    USR_Hooks hooks{};
    hooks.postLineEvent = [](std::uint8_t, std::uint32_t value) {
        std::lock_guard<std::mutex> guard(reports().lock);
        reports().lineEvents.push_back(value);
    };
    hooks.postMessage = [](const CCANopenCommandMessage* m) {
        std::lock_guard<std::mutex> guard(reports().lock);
        reports().messages.push_back(*m);
    };
    hooks.runtimeError = [](std::uint16_t bit, void*) {
        std::lock_guard<std::mutex> guard(reports().lock);
        reports().runtimeErrors.push_back(bit);
    };
    hooks.postNodeState = [](std::uint8_t, std::uint8_t state, std::uint8_t node) {
        std::lock_guard<std::mutex> guard(reports().lock);
        reports().nodeStates.push_back({state, node, CRT_Tick.load()});
    };
    return hooks;
}

CCANopenCommandMessage command(std::int16_t code, std::uint8_t line = 0)
{
    CCANopenCommandMessage m{};
    m.command = code;
    m.line = line;
    return m;
}

// Line 0 without the main task: its line state machine stepped by hand.
class LineControl : public NmtLine {
protected:
    void SetUp() override
    {
        NmtLine::SetUp();
        if (HasFatalFailure())
            return;
        reports().lineEvents.clear();
        reports().messages.clear();
        USR_Hooks hooks = recordingMainTaskHooks();
        USR_SetHooks(&hooks);
        CRT_Init();
        for (auto& s : CRT_LineState)
            s = CRT_LINE_IDLE;
        CRT_ClearSdoRows();
        response_ = CRT_CreateMailbox(20, sizeof(CCANopenCommandMessage), "test response");
    }

    void TearDown() override
    {
        CRT_DeleteMailbox(response_);
        for (auto& s : CRT_LineState)
            s = CRT_LINE_IDLE;
        NmtLine::TearDown();
    }

    CCANopenCommandMessage startCommand(std::uint8_t node = kOwnNode, std::uint8_t* base = nullptr)
    {
        CCANopenCommandMessage m = command(CRT_CMD_START);
        m.response = response_;
        m.p.start.nodeId = node;
        m.p.start.options = kStartOptions;
        m.p.start.bitRateIndex = kFixtureBitRateIndex;
        m.p.start.processImage = base ? base : image_.data();
        return m;
    }

    // The next confirmation in the response mailbox; result 254 when none.
    CCANopenCommandMessage confirmation(int waitMs = 0)
    {
        CCANopenCommandMessage m{};
        m.result = 254;
        if (CRT_ReceiveMail(response_, &m, waitMs, sizeof m) != CRT_MAIL_RECEIVED)
            m.result = 254;
        return m;
    }

    std::uint8_t pollUntilSettled()
    {
        CCANopenCommandMessage poll = command(CRT_CMD_POLL);
        std::uint8_t r;
        int calls = 0;
        do {
            r = CRT_LineControl(0, &poll);
        } while (r == CO_PENDING && ++calls < 20000);
        return r;
    }

    CRT_Mailbox* response_ = nullptr;
};

TEST_F(LineControl, StartThenCommandsDuringTheStartAreRefusedAtOnce)
{
    CCANopenCommandMessage start = startCommand();
    EXPECT_EQ(CO_PENDING, CRT_LineControl(0, &start));
    EXPECT_EQ(CRT_LINE_STARTING, CRT_LineState[0]);
    // A command while starting: confirmed 2 at once, the start goes on.
    CCANopenCommandMessage status = command(CRT_CMD_LINE_STATUS);
    status.response = response_;
    CRT_LineControl(0, &status);
    CCANopenCommandMessage c = confirmation();
    EXPECT_EQ(CRT_CMD_LINE_STATUS, c.command);
    EXPECT_EQ(CRT_REJECTED, c.result);
    EXPECT_EQ(0, pollUntilSettled());
    EXPECT_EQ(CRT_LINE_RUNNING, CRT_LineState[0]);
    c = confirmation();
    EXPECT_EQ(CRT_CMD_START, c.command);
    EXPECT_EQ(CO_DONE, c.result);
    EXPECT_EQ(0, c.p.start.startResult);
}

TEST_F(LineControl, RefusedStartsAndRestartsLeaveTheStateAlone)
{
    std::uint8_t* none = nullptr;
    struct {
        const char* name;
        CCANopenCommandMessage m;
    } cases[] = {
        {"node 0", startCommand(0)},
        {"node 128", startCommand(128)},
        {"null base", startCommand(kOwnNode, none)},
        {"restart while idle", command(CRT_CMD_RESTART)},
        {"resume while idle", command(CRT_CMD_RESUME)},
    };
    cases[2].m.p.start.processImage = nullptr;
    for (auto& c : cases) {
        SCOPED_TRACE(c.name);
        c.m.response = response_;
        EXPECT_EQ(0, CRT_LineControl(0, &c.m));
        EXPECT_EQ(CRT_REJECTED, confirmation().result);
        EXPECT_EQ(CRT_LINE_IDLE, CRT_LineState[0]);
    }
}

TEST_F(LineControl, AFailedStartStopsTheLineWithItsCodeAfterTheBase)
{
    CCANopenCommandMessage start = startCommand();
    start.p.start.bitRateIndex = 1;   // not usable by the driver
    CRT_LineControl(0, &start);
    EXPECT_EQ(0, pollUntilSettled());
    EXPECT_EQ(CRT_LINE_STOPPED, CRT_LineState[0]);
    CCANopenCommandMessage c = confirmation();
    EXPECT_EQ(CRT_REJECTED, c.result);
    EXPECT_EQ(NMT_START_CAN_FAILED, c.p.start.startResult);
}

TEST_F(LineControl, ARestartWhileTheInterfaceIsDownLeavesTheLineRestartable)
{
    CCANopenCommandMessage start = startCommand();
    CRT_LineControl(0, &start);
    ASSERT_EQ(0, pollUntilSettled());
    ASSERT_EQ(CRT_LINE_RUNNING, CRT_LineState[0]);
    ASSERT_EQ(CO_DONE, confirmation().result);
    // the interface goes away: its hub ends
    SimCanEndpoint_close(peers_[0]);
    peers_[0] = nullptr;
    SimCanHub_stop(hubs_[0]);
    hubs_[0] = nullptr;
    for (int attempt = 1; attempt <= 2; ++attempt) {
        SCOPED_TRACE(attempt);
        CCANopenCommandMessage restart = command(CRT_CMD_RESTART);
        restart.response = response_;
        CRT_LineControl(0, &restart);
        EXPECT_EQ(0, pollUntilSettled());
        const CCANopenCommandMessage c = confirmation();
        EXPECT_EQ(CRT_CMD_RESTART, c.command);
        EXPECT_EQ(NMT_START_CAN_FAILED, c.result);
        // failed, so that the next restart is taken rather than refused
        EXPECT_EQ(CRT_LINE_FAILED, CRT_LineState[0]);
    }
}

// The main task running on line 0 with a test thread as timer task.
class MainTask : public LineControl {
protected:
    void SetUp() override
    {
        LineControl::SetUp();
        if (HasFatalFailure())
            return;
        reports().runtimeErrors.clear();
        reports().nodeStates.clear();
        ticking_ = true;
        ticker_ = std::thread([this] {
            while (ticking_) {
                USR_TimerPass();
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            }
        });
        ASSERT_EQ(0, CRT_StartMainTask());
        sdoMailbox_ = CRT_CreateMailbox(10, CRT_SDO_MESSAGE_SIZE, "test SDO");
    }

    void TearDown() override
    {
        CRT_StopMainTask();
        ticking_ = false;
        if (ticker_.joinable())
            ticker_.join();
        CRT_DeleteMailbox(sdoMailbox_);
        LineControl::TearDown();
    }

    std::uint8_t send(CCANopenCommandMessage m, int waitMs = 3000 * testTimeScale())
    {
        last_ = m;
        return CRT_SendCommandAndWait(&last_, response_, waitMs, 1);
    }

    void startRunningLine()
    {
        ASSERT_EQ(CO_DONE, send(startCommand()));
        ASSERT_EQ(CRT_LINE_RUNNING, CRT_LineState[0]);
        SimCanFrame f{};
        ASSERT_TRUE(peerReceive(0, &f));
        ASSERT_EQ(0x77Fu, f.id);
    }

    CCANopenCommandMessage nmt(std::int16_t code, std::uint8_t node, std::uint8_t sub)
    {
        CCANopenCommandMessage m = command(code);
        m.p.nmt.nodeId = node;
        m.p.nmt.subCode = sub;
        return m;
    }

    CCANopenCommandMessage sdoAccess(std::uint8_t channel, std::uint8_t node, std::uint16_t index, std::uint8_t sub,
                                     std::uint8_t* data, std::uint8_t size, std::uint8_t direction,
                                     std::uint16_t timeout = 500)
    {
        CCANopenCommandMessage m = command(CRT_CMD_SDO_ACCESS);
        CCANopenSdoTransfer& t = m.p.sdo.transfer;
        t.node = node;
        t.channel = channel;
        t.direction = direction;
        t.index = index;
        t.subIndex = sub;
        t.size = size;
        t.data = data;
        t.timeout = timeout;
        t.sizeOut = &sizeOut_;
        m.p.sdo.sdoResponse = sdoMailbox_;
        return m;
    }

    CCANopenSdoMessage sdoConfirmation(int waitMs = 3000 * testTimeScale())
    {
        CCANopenSdoMessage c{};
        std::uint8_t result = 0;
        if (CRT_ReceiveSdoConfirmation(sdoMailbox_, &c, waitMs, &result) != CRT_MAIL_RECEIVED)
            c.result = 254;
        return c;
    }

    template <typename F>
    bool waitFor(F done, int ms = 3000 * testTimeScale())
    {
        for (int k = 0; k < ms; ++k) {
            if (done())
                return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        return done();
    }

    // The test's clock plays the peer as well: after every timer pass it
    // takes the frames the peer has received and hands each to onFrame with
    // the tick it was seen at (onFrame may answer at once). A busy host that
    // holds this thread up holds the ticks up with it, so the ticks a frame
    // is seen after its sending do not grow with the load. afterPass, when
    // given, runs at the end of every pass. Passes last at least passMicros;
    // none runs while holding_ is set. While stand(tick), when given, is true
    // the clock stands but the peer's frames are still taken: the test waits
    // for the main task there, however long a busy host keeps it from running.
    void tickAsPeer(std::function<void(const SimCanFrame&, std::uint16_t)> onFrame, int passMicros = 1000,
                    std::function<void(std::uint16_t)> afterPass = {},
                    std::function<bool(std::uint16_t)> stand = {})
    {
        ticking_ = false;
        ticker_.join();
        ticking_ = true;
        ticker_ = std::thread([this, onFrame, passMicros, afterPass, stand] {
            while (ticking_) {
                if (!holding_) {
                    if (!stand || !stand(CRT_Tick.load()))
                        USR_TimerPass();
                    SimCanFrame f{};
                    while (SimCanEndpoint_receive(peers_[0], &f, 0) == 1)
                        onFrame(f, CRT_Tick.load());
                    if (afterPass)
                        afterPass(CRT_Tick.load());
                }
                std::this_thread::sleep_for(std::chrono::microseconds(passMicros));
            }
        });
    }

    // The peer as node 5's SDO server for tickAsPeer: every request answered
    // at once with the value 0x00020191 of 0x1000, counted in *requests.
    std::function<void(const SimCanFrame&, std::uint16_t)> node5AnswersReads(std::atomic<int>* requests)
    {
        return [this, requests](const SimCanFrame& f, std::uint16_t) {
            if (f.id != 0x605)
                return;
            ++*requests;
            const std::uint8_t answer[8] = {0x43, 0x00, 0x10, 0x00, 0x91, 0x01, 0x02, 0x00};
            peerSend(0, 0x585, 8, answer);
        };
    }

    // Ends the ticks of tickAsPeer when it goes: declared after what the
    // peer's callbacks use, so that no pass runs once they are gone.
    struct TicksEnd {
        MainTask* test;
        ~TicksEnd()
        {
            test->ticking_ = false;
            if (test->ticker_.joinable())
                test->ticker_.join();
        }
    };

    std::atomic<bool> holding_{false};

    std::atomic<bool> ticking_{false};
    std::thread ticker_;
    CRT_Mailbox* sdoMailbox_ = nullptr;
    CCANopenCommandMessage last_{};
    std::uint8_t sizeOut_ = 0;
};

// Two root tasks that end together both stop the main task: it is stopped
// and its task record freed once, the later call finding it stopped.
TEST_F(MainTask, StopsAtTheSameTimeStopTheTaskOnce)
{
    for (int round = 0; round < 20; ++round) {
        SCOPED_TRACE(round);
        if (round > 0)
            ASSERT_EQ(0, CRT_StartMainTask());
        std::atomic<int> ready{0};
        std::vector<std::thread> stoppers;
        for (int k = 0; k < 2; ++k) {
            stoppers.emplace_back([&ready] {
                ++ready;
                while (ready.load() < 2) {
                }
                CRT_StopMainTask();
            });
        }
        for (std::thread& t : stoppers)
            t.join();
    }
    // started again for the fixture's own stop
    ASSERT_EQ(0, CRT_StartMainTask());
}

TEST_F(MainTask, StartedLineTakesCommandsAndStartsItsOwnNode)
{
    startRunningLine();
    EXPECT_EQ(CO_DONE, send(nmt(CRT_CMD_NMT_STATE, kOwnNode, 1)));
    EXPECT_EQ(std::vector<std::string>{"000#017F"}, peerTexts());
    EXPECT_TRUE(waitFor([] { return NMT_GetOwnState(0) == NMT_STATE_OPERATIONAL; }));
    std::uint8_t flag = 0;
    CCANopenCommandMessage master = command(CRT_CMD_IS_MASTER);
    master.p.query.out = &flag;
    EXPECT_EQ(CO_DONE, send(master));
    EXPECT_EQ(1, flag);
    CCANopenCommandMessage add = command(CRT_CMD_ADD_NODE);
    add.p.addNode = {5, 0, 500, 3};
    EXPECT_EQ(CO_DONE, send(add));
    EXPECT_EQ(0, NMT_FindNode(0, 5));
    // Command 16 on a running line starts it again.
    EXPECT_EQ(CO_DONE, send(startCommand()));
    EXPECT_EQ(std::vector<std::string>{"77F#00"}, peerTexts());
    EXPECT_EQ(-1, NMT_FindNode(0, 5));
}

TEST_F(MainTask, RefusedCommandsOfARunningLine)
{
    startRunningLine();
    CCANopenCommandMessage timeout = command(CRT_CMD_SDO_TIMEOUT);
    timeout.p.timeout.channel = 1;
    timeout.p.timeout.timeout = 0x8000;
    CCANopenCommandMessage badChannelTimeout = command(CRT_CMD_SDO_TIMEOUT);
    badChannelTimeout.p.timeout.channel = 2;
    CCANopenCommandMessage addZero = command(CRT_CMD_ADD_NODE);
    addZero.p.addNode = {0, 0, 500, 3};
    CCANopenCommandMessage add128 = command(CRT_CMD_ADD_NODE);
    add128.p.addNode = {128, 0, 500, 3};
    struct {
        const char* name;
        CCANopenCommandMessage m;
        std::uint8_t result;
    } const cases[] = {
        {"unknown command", command(99), 2},
        {"resume while running", command(CRT_CMD_RESUME), 2},
        {"49 sub-code 3", nmt(CRT_CMD_NMT_STATE, 5, 3), 2},
        {"48 sub-code 5", nmt(CRT_CMD_NMT_RESET, 5, 5), 2},
        {"51 sub-code 2", nmt(CRT_CMD_SUPERVISION, 5, 2), 2},
        {"49 to a node not in the table", nmt(CRT_CMD_NMT_STATE, 9, 1), 2},
        {"client time-out 0x8000", timeout, 12},
        {"client time-out on channel 2", badChannelTimeout, 12},
        {"add node 0", addZero, 2},
        {"add node 128", add128, 2},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(c.result, send(c.m));
        EXPECT_EQ(CRT_LINE_RUNNING, CRT_LineState[0]);
    }
    EXPECT_TRUE(peerTexts(30).empty());
    // Refusals of commands without response mailbox reach the application.
    CCANopenCommandMessage unanswered = command(99);
    CRT_SendCommand(&unanswered);
    EXPECT_TRUE(waitFor([] {
        std::lock_guard<std::mutex> guard(reports().lock);
        return !reports().messages.empty();
    }));
    std::lock_guard<std::mutex> guard(reports().lock);
    EXPECT_EQ(99, reports().messages.front().command);
    EXPECT_EQ(CRT_REJECTED, reports().messages.front().result);
}

TEST_F(MainTask, RestartAndLineStatusThroughCommands)
{
    EXPECT_EQ(CRT_REJECTED, send(command(CRT_CMD_RESTART)));
    startRunningLine();
    EXPECT_EQ(CO_DONE, send(command(CRT_CMD_RESTART)));
    EXPECT_EQ(CRT_LINE_RUNNING, CRT_LineState[0]);
    EXPECT_TRUE(DLL_IsRegistered(0, 0x67F));
    std::uint8_t status = 0;
    CCANopenCommandMessage query = command(CRT_CMD_LINE_STATUS);
    query.p.query.out = &status;
    EXPECT_EQ(CO_DONE, send(query));
    EXPECT_EQ(CO_PENDING, status);
}

TEST_F(MainTask, ResetOfTheOwnNodeWaitsForResumeThenRunsAgain)
{
    startRunningLine();
    EXPECT_EQ(CO_DONE, send(nmt(CRT_CMD_NMT_RESET, kOwnNode, 4)));
    EXPECT_TRUE(waitFor([] { return CRT_LineState[0] == CRT_LINE_RESET_PENDING; }));
    // The main task posts the event after it has set the state.
    EXPECT_TRUE(waitFor([] {
        std::lock_guard<std::mutex> guard(reports().lock);
        return !reports().lineEvents.empty();
    }));
    {
        std::lock_guard<std::mutex> guard(reports().lock);
        EXPECT_EQ(std::vector<std::uint32_t>{CRT_LINE_EVENT_RESET}, reports().lineEvents);
    }
    // Other commands are refused until the resume.
    EXPECT_EQ(CRT_REJECTED, send(nmt(CRT_CMD_NMT_STATE, kOwnNode, 1)));
    EXPECT_EQ(CO_DONE, send(command(CRT_CMD_RESUME)));
    EXPECT_EQ(CRT_LINE_RUNNING, CRT_LineState[0]);
    EXPECT_EQ(NMT_STATE_PRE_OPERATIONAL, NMT_GetOwnState(0));
    EXPECT_EQ((std::vector<std::string>{"000#827F", "77F#00"}), peerTexts());
}

TEST_F(MainTask, SdoRequestsAreConfirmedInTheRequestersMailbox)
{
    startRunningLine();
    std::uint8_t value[2] = {0x00, 0x64};   // 100 ms, controller byte order
    // Own dictionary: confirmed before the command's own confirmation returns.
    EXPECT_EQ(CO_PENDING, send(sdoAccess(kSdoOwnDictionary, 0, 0x1017, 0, value, 2, kSdoDirectionDownload)));
    CCANopenSdoMessage c = sdoConfirmation(0);
    EXPECT_EQ(CRT_CMD_SDO_ACCESS, c.command);
    EXPECT_EQ(0, c.result);
    EXPECT_EQ(last_.sequence, c.sequence);
    EXPECT_EQ(100, NMT_GetProducerTime(0));
    std::uint8_t back[2] = {};
    EXPECT_EQ(CO_PENDING, send(sdoAccess(1, kOwnNode, 0x1017, 0, back, 2, kSdoDirectionUpload)));
    c = sdoConfirmation(0);
    EXPECT_EQ(0, c.result);
    EXPECT_EQ(2, c.receivedSize);
    EXPECT_EQ(0x64, back[1]);
    // Local failure: reason 19 with its error number and abort code.
    EXPECT_EQ(CO_PENDING, send(sdoAccess(kSdoOwnDictionary, 0, 0x1018, 9, back, 2, kSdoDirectionUpload)));
    c = sdoConfirmation(0);
    EXPECT_EQ(3, c.result);
    EXPECT_EQ(CRT_SDO_REASON_LOCAL_FIRST_STEP, c.reason);
    EXPECT_EQ(3, c.errorNumber);
    EXPECT_EQ(SDO_GetAbortCode(3), c.abortCode);

    // Bad channel selectors.
    for (std::uint8_t channel : {0, 2}) {
        EXPECT_EQ(CO_PENDING, send(sdoAccess(channel, 5, 0x1000, 0, back, 2, kSdoDirectionUpload)));
        c = sdoConfirmation(0);
        EXPECT_EQ(12, c.result);
        EXPECT_EQ(CRT_SDO_REASON_REMOTE_FIRST_STEP, c.reason);
    }

    // A silent node 5: busy row for a second request, then the time-out.
    std::uint8_t remote[4] = {};
    EXPECT_EQ(CO_PENDING, send(sdoAccess(1, 5, 0x1000, 0, remote, 4, kSdoDirectionUpload, 60)));
    EXPECT_EQ(CO_PENDING, send(sdoAccess(1, 6, 0x1000, 0, remote, 4, kSdoDirectionUpload, 60)));
    c = sdoConfirmation();
    EXPECT_EQ(CRT_REJECTED, c.result);
    EXPECT_EQ(CRT_SDO_REASON_REMOTE_FIRST_STEP, c.reason);
    c = sdoConfirmation();
    EXPECT_EQ(255, c.result);
    EXPECT_EQ(CRT_SDO_REASON_CLIENT_FAILURE, c.reason);
    EXPECT_EQ(0x05040000u, c.abortCode);
    EXPECT_EQ(0, CRT_GetPendingSdo(0));
    std::uint8_t result = 0;
    CCANopenSdoMessage empty{};
    EXPECT_EQ(CRT_MAIL_TIMEOUT, CRT_ReceiveSdoConfirmation(sdoMailbox_, &empty, 0, &result));
    EXPECT_EQ(CO_PENDING, result);
}

TEST_F(MainTask, RemoteReadOfNode5IsConfirmedWithTheValue)
{
    startRunningLine();
    std::uint8_t remote[4] = {};
    CCANopenCommandMessage read = sdoAccess(1, 5, 0x1018, 1, remote, 4, kSdoDirectionUpload, 1000);
    read.p.sdo.transfer.dataType = kObdUnsigned32;
    EXPECT_EQ(CO_PENDING, send(read));
    // The peer plays node 5's server: the initiate request, then the answer.
    SimCanFrame f{};
    ASSERT_TRUE(peerReceive(0, &f));
    EXPECT_EQ(0x605u, f.id);
    EXPECT_EQ((std::vector<std::uint8_t>{0x40, 0x18, 0x10, 0x01}), std::vector<std::uint8_t>(f.data, f.data + 4));
    const std::uint8_t answer[8] = {0x43, 0x18, 0x10, 0x01, 0x78, 0x56, 0x34, 0x12};
    peerSend(0, 0x585, 8, answer);
    CCANopenSdoMessage c = sdoConfirmation();
    EXPECT_EQ(0, c.result);
    EXPECT_EQ(4, c.receivedSize);
    EXPECT_EQ(last_.sequence, c.sequence);
    EXPECT_EQ(0x12345678u, getBe32(remote));
    EXPECT_EQ(0, CRT_GetPendingSdo(0));
}

// An SDO request that a line which does not run refuses is confirmed in the
// requester's SDO mailbox like every other end of a request, not only told to
// the application: a requester waiting for it would otherwise keep its
// transfer open until it gives up, and its place with it.
TEST_F(LineControl, SdoRequestsRefusedByALineThatDoesNotRunAreConfirmedToTheRequester)
{
    CRT_Mailbox* sdo = CRT_CreateMailbox(4, CRT_SDO_MESSAGE_SIZE, "test sdo");
    ASSERT_NE(nullptr, sdo);
    const struct {
        std::uint32_t state;
        const char* name;
    } kStates[] = {{CRT_LINE_IDLE, "idle"},
                   {CRT_LINE_STOPPED, "stopped"},
                   {CRT_LINE_RESET_PENDING, "waiting for the resume"},
                   {CRT_LINE_FAILED, "failed"},
                   {CRT_LINE_RESTARTING, "restarting"}};
    std::uint8_t data[4] = {};
    std::uint8_t sequence = 40;
    for (const auto& c : kStates) {
        reports().messages.clear();
        CRT_LineState[0] = c.state;
        for (std::int16_t code : {CRT_CMD_SDO_ACCESS, CRT_CMD_SDO_UPLOAD}) {
            CCANopenCommandMessage m = command(code);
            m.sequence = ++sequence;
            if (code == CRT_CMD_SDO_ACCESS) {
                m.p.sdo.transfer.node = 5;
                m.p.sdo.transfer.channel = 1;
                m.p.sdo.transfer.index = 0x1000;
                m.p.sdo.transfer.size = 4;
                m.p.sdo.transfer.data = data;
                m.p.sdo.transfer.timeout = 100;
                m.p.sdo.sdoResponse = sdo;
            } else {
                m.p.client.channel = 1;
                m.p.client.index = 0x1000;
                m.p.client.size = 4;
                m.p.client.data = data;
                m.p.client.sdoResponse = sdo;
            }
            CRT_LineControl(0, &m);
            CCANopenSdoMessage confirmation{};
            std::uint8_t result = 0;
            ASSERT_EQ(CRT_MAIL_RECEIVED, CRT_ReceiveSdoConfirmation(sdo, &confirmation, 0, &result))
                << c.name << ", command " << code;
            EXPECT_EQ(code, confirmation.command) << c.name;
            EXPECT_EQ(sequence, confirmation.sequence) << c.name;
            EXPECT_EQ(CRT_REJECTED, result) << c.name;
            EXPECT_EQ(CRT_SDO_REASON_LINE_STOPPED, confirmation.reason) << c.name;
            EXPECT_EQ(1, confirmation.channel) << c.name;
        }
        EXPECT_EQ(c.state, CRT_LineState[0]) << c.name;
    }
    CRT_DeleteMailbox(sdo);
}

TEST_F(LineControl, AConfirmationThatNeverComesIsSentAgainThenReported)
{
    ASSERT_EQ(0, CRT_StartMainTask());
    CRT_StopMainTask();   // nobody takes commands now
    StdoutCapture out;
    CCANopenCommandMessage m = command(CRT_CMD_LINE_STATUS);
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(CO_PENDING, CRT_SendCommandAndWait(&m, response_, 60, 3));
    const auto waited = std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - begin);
    EXPECT_GE(waited.count(), 170);
    EXPECT_LT(waited.count(), 2000 * testTimeScale());
    EXPECT_NE(std::string::npos, out.text().find("no confirmation of command 18 on line 0 after 3 sends"));
}

TEST_F(MainTask, ARunningRemoteAccessIsCancelledWhenTheLineWaitsForResume)
{
    startRunningLine();
    std::uint8_t remote[4] = {};
    EXPECT_EQ(CO_PENDING, send(sdoAccess(1, 5, 0x1000, 0, remote, 4, kSdoDirectionUpload, 5000)));
    EXPECT_EQ(CO_DONE, send(nmt(CRT_CMD_NMT_RESET, kOwnNode, 3)));
    CCANopenSdoMessage c = sdoConfirmation();
    EXPECT_EQ(CRT_REJECTED, c.result);
    EXPECT_EQ(CRT_SDO_REASON_LINE_STOPPED, c.reason);
    EXPECT_EQ(CRT_SDO_ROW_CANCELLED, CRT_GetSdoRowState(0, 1));
    EXPECT_EQ(CO_DONE, send(command(CRT_CMD_RESUME)));
    EXPECT_EQ(CRT_SDO_ROW_FREE, CRT_GetSdoRowState(0, 1));
    EXPECT_EQ(0, CRT_GetPendingSdo(0));
}

TEST_F(MainTask, ABurstOfFramesNeverCostsACommand)
{
    startRunningLine();
    CCANopenCommandMessage add = command(CRT_CMD_ADD_NODE);
    add.p.addNode = {5, 0, 500, 3};
    ASSERT_EQ(CO_DONE, send(add));
    const std::uint32_t wakeUpsBefore = CRT_GetWakeUpCount();
    std::atomic<std::uint8_t> answer{254};
    std::thread sender([&] {
        std::uint8_t status = 0;
        CCANopenCommandMessage query = command(CRT_CMD_LINE_STATUS);
        query.p.query.out = &status;
        CRT_Mailbox* own = CRT_CreateMailbox(4, sizeof(CCANopenCommandMessage), "burst sender");
        answer = CRT_SendCommandAndWait(&query, own, 5000, 1);
        CRT_DeleteMailbox(own);
    });
    for (int k = 0; k < 1000; ++k)
        peerSend(0, 0x705, 1, std::vector<std::uint8_t>{0x00}.data());
    sender.join();
    EXPECT_EQ(CO_DONE, answer.load());
    EXPECT_LT(CRT_GetWakeUpCount() - wakeUpsBefore, 1000u);
    std::lock_guard<std::mutex> guard(reports().lock);
    for (std::uint16_t bit : reports().runtimeErrors)
        EXPECT_NE(CRT_ERR_MAILBOX_POST, bit);
    EXPECT_FALSE(reports().nodeStates.empty());
}

TEST_F(MainTask, WithoutCommandsTheRunningLineWorksEvery10Ms)
{
    startRunningLine();
    std::mutex lock;
    std::condition_variable seen;
    std::vector<std::uint16_t> ticks;
    constexpr std::size_t kBeats = 10;
    constexpr std::uint16_t kProducerTime = 100;
    // A heartbeat is sent by the first periodic work at or after its tick,
    // which comes within a work period (10 ticks) and the pass it is seen
    // after. A busy host may keep the main task from running for many ticks:
    // the clock stands once a beat is that late, until it is seen, so the
    // ticks count the task's work and not the host's load. A line whose
    // work stopped or came at the wrong ticks still misses the beats.
    constexpr std::uint16_t kLateTicks = 15;
    tickAsPeer(
        [&](const SimCanFrame& f, std::uint16_t tick) {
            if (f.id != 0x77F)
                return;
            std::lock_guard<std::mutex> guard(lock);
            ticks.push_back(tick);
            seen.notify_all();
        },
        1000, {},
        [&](std::uint16_t tick) {
            std::lock_guard<std::mutex> guard(lock);
            if (ticks.empty() || ticks.size() >= kBeats)
                return false;
            const auto late = static_cast<std::uint16_t>(ticks[0] + kProducerTime * ticks.size() + kLateTicks);
            return CRT_TickReached(tick, late);
        });
    const TicksEnd ticksEnd{this};
    std::uint8_t value[2] = {0x00, 0x64};   // 100 ms
    ASSERT_EQ(CO_PENDING, send(sdoAccess(kSdoOwnDictionary, 0, 0x1017, 0, value, 2, kSdoDirectionDownload)));
    ASSERT_EQ(0, sdoConfirmation().result);
    std::unique_lock<std::mutex> guard(lock);
    ASSERT_TRUE(seen.wait_for(guard, std::chrono::seconds(10) * testTimeScale(), [&] { return ticks.size() >= kBeats; }))
        << ticks.size() << " heartbeats";
    // The ticks a frame is seen after its sending vary a little; the mean
    // period over eight does not.
    const double mean = static_cast<std::uint16_t>(ticks[kBeats - 1] - ticks[1]) / static_cast<double>(kBeats - 2);
    EXPECT_GE(mean, 90.0);
    EXPECT_LE(mean, 130.0);
}

// With heartbeats watched and nothing else to do, the task sleeps through
// the periods until a loss falls due, and reports the loss in the first
// period at or after its deadline: every row of the node table watches a
// heartbeat, heard at one tick, so every period's row scan finds some due
// from then on. The clock stands while the heartbeats are taken and, once
// the loss is due, at the end of that period until it is seen: a busy host
// delays the task, not the ticks the report carries.
TEST_F(MainTask, WatchedHeartbeatsCostFewPeriodsAndALossComesInItsPeriod)
{
    startRunningLine();
    constexpr std::uint16_t kHeartbeatTime = 3000;
    constexpr std::uint16_t kPeriod = 10;
    constexpr std::uint8_t kWatched = kOwnNode - 1;
    for (std::uint8_t node = 1; node <= kWatched; ++node) {
        CCANopenCommandMessage add = command(CRT_CMD_ADD_NODE);
        add.p.addNode = {node, 0, kHeartbeatTime, 3};
        ASSERT_EQ(CO_DONE, send(add));
    }
    std::atomic<bool> heard{false};
    std::atomic<std::uint16_t> standAt{0};
    tickAsPeer([](const SimCanFrame&, std::uint16_t) {}, 1000, {}, [&](std::uint16_t tick) {
        return !heard.load() || CRT_TickReached(tick, standAt.load());
    });
    const TicksEnd ticksEnd{this};
    const auto count = [](std::uint8_t state) {
        std::lock_guard<std::mutex> guard(reports().lock);
        return std::count_if(reports().nodeStates.begin(), reports().nodeStates.end(),
                             [state](const NodeStateReport& r) { return r.state == state; });
    };
    const std::uint8_t operational[1] = {NMT_STATE_OPERATIONAL};
    for (std::uint8_t node = 1; node <= kWatched; ++node)
        peerSend(0, static_cast<std::uint16_t>(0x700 + node), 1, operational);
    ASSERT_TRUE(waitFor([&] { return count(NMT_STATE_OPERATIONAL) == kWatched; }, 10000 * testTimeScale()));
    const std::uint16_t deadline = CRT_TickAfter(CRT_Tick.load(), kHeartbeatTime);
    standAt = CRT_TickAfter(deadline, kPeriod);
    const std::uint32_t passesBefore = CRT_GetPassCount();
    heard = true;
    ASSERT_TRUE(waitFor([&] { return count(NMT_NODE_LOST) > 0; }, 30000 * testTimeScale()));
    const std::uint32_t passes = CRT_GetPassCount() - passesBefore;
    std::uint16_t lostAt = 0;
    {
        std::lock_guard<std::mutex> guard(reports().lock);
        for (const NodeStateReport& r : reports().nodeStates) {
            if (r.state == NMT_NODE_LOST) {
                lostAt = r.tick;
                break;
            }
        }
    }
    const int late = CRT_TicksUntil(deadline, lostAt);
    EXPECT_GE(late, 0);
    EXPECT_LE(late, kPeriod);
    // 300 periods when run every 10 ms.
    EXPECT_LE(passes, 30u);
    // The rest go three rows a period, each once.
    standAt = CRT_TickAfter(deadline, 10000);
    EXPECT_TRUE(waitFor([&] { return count(NMT_NODE_LOST) == kWatched; }, 10000 * testTimeScale()));
    EXPECT_EQ(kWatched, count(NMT_NODE_LOST));
}

// A chain of remote reads needs no tick at all: the request goes out with
// its command and the answer is confirmed with its frame. The clock stands
// through the whole chain, so a read left to the period's SDO work (two
// periods a read) would never be sent.
TEST_F(MainTask, RemoteReadsGoOnWithTheirFramesWhileTheClockStands)
{
    startRunningLine();
    std::atomic<int> requests{0};
    tickAsPeer(
        node5AnswersReads(&requests),
        1000, {}, [](std::uint16_t) { return true; });
    const TicksEnd ticksEnd{this};
    const std::uint16_t start = CRT_Tick.load();
    constexpr int kReads = 5;
    for (int k = 0; k < kReads; ++k) {
        SCOPED_TRACE(k);
        std::uint8_t remote[4] = {};
        CCANopenCommandMessage read = sdoAccess(1, 5, 0x1000, 0, remote, 4, kSdoDirectionUpload, 1000);
        read.p.sdo.transfer.dataType = kObdUnsigned32;
        ASSERT_EQ(CO_PENDING, send(read));
        const CCANopenSdoMessage c = sdoConfirmation();
        ASSERT_EQ(0, c.result);
        EXPECT_EQ(last_.sequence, c.sequence);
        EXPECT_EQ(0x00020191u, getBe32(remote));
    }
    EXPECT_EQ(kReads, requests.load());
    EXPECT_EQ(start, CRT_Tick.load());
    EXPECT_EQ(0, CRT_GetPendingSdo(0));
}

// A timer pass lasts a little more than a millisecond (work plus sleep), so
// ten ticks take more than the 10 ms of one receive wait: the periodic work
// must still come every ten ticks, not after every second wait. A remote read
// no longer waits for the SDO work of the period (the request goes out with
// its command, the answer is confirmed with its frame), so with the peer
// answering at once it takes well under two periods.
TEST_F(MainTask, RemoteReadsTakeLessThanTwoWorkPeriodsOfTheTick)
{
    startRunningLine();
    // Passes of a little more than 1.1 ms, in which the peer answers the
    // read and the confirmation is taken: a busy host makes passes longer,
    // never shorter, so the ten-millisecond waits cover fewer ticks still,
    // and a test thread it holds up adds no ticks to a read. The clock
    // stands while the test hands the read over.
    std::atomic<int> requests{0};
    std::mutex lock;
    std::condition_variable confirmed;
    bool done = false;
    std::uint8_t result = 0;
    std::uint16_t doneTick = 0;
    tickAsPeer(
        node5AnswersReads(&requests),
        1100,
        [&](std::uint16_t tick) {
            CCANopenSdoMessage c{};
            std::uint8_t received = 0;
            if (CRT_ReceiveSdoConfirmation(sdoMailbox_, &c, 0, &received) != CRT_MAIL_RECEIVED)
                return;
            std::lock_guard<std::mutex> guard(lock);
            done = true;
            result = c.result;
            doneTick = tick;
            confirmed.notify_all();
        });
    const TicksEnd ticksEnd{this};
    constexpr int kReads = 11;
    std::uint8_t remote[4] = {};
    std::vector<int> spent;
    for (int k = 0; k < kReads; ++k) {
        CCANopenCommandMessage read = sdoAccess(1, 5, 0x1000, 0, remote, 4, kSdoDirectionUpload, 1000);
        read.p.sdo.transfer.dataType = kObdUnsigned32;
        holding_ = true;
        const std::uint16_t start = CRT_Tick.load();
        ASSERT_EQ(CO_PENDING, send(read));
        holding_ = false;
        std::unique_lock<std::mutex> guard(lock);
        ASSERT_TRUE(confirmed.wait_for(guard, std::chrono::seconds(5) * testTimeScale(), [&] { return done; }));
        ASSERT_EQ(0, result);
        spent.push_back(static_cast<std::uint16_t>(doneTick - start));
        done = false;
    }
    EXPECT_EQ(kReads, requests.load());
    // Two periods are 20 ticks; periods stretched to two waits of 10 ms make
    // about 30; a read that waits for no period takes a tick or two. The
    // median leaves out reads held up by a busy host.
    std::sort(spent.begin(), spent.end());
    EXPECT_LE(spent[kReads / 2], 10) << ::testing::PrintToString(spent);
}

}  // namespace
