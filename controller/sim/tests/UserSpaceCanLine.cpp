// The user-space CAN line: hub, endpoints, the canline tools, socketcand.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <atomic>
#include <cstring>
#include <fstream>
#include <thread>

#include "testsupport/ChildProcess.h"
#include "testsupport/SimTestRoot.h"
#include "sim/SimCanLine.h"
#include "testsupport/TimeScale.h"

namespace {

constexpr std::uint32_t kRate = 125000;

// Fills all eight data bytes, counting up from the first and wrapping after 0xFF, whatever the
// length code says. A code of 0 or 12 therefore still comes with eight known bytes to compare.
SimCanFrame makeFrame(std::uint32_t id, std::uint8_t dlc, std::uint8_t first) {
    SimCanFrame f{};
    f.id = id;
    f.dlc = dlc;
    for (int i = 0; i < 8; ++i) f.data[i] = static_cast<std::uint8_t>(first + i);
    return f;
}

// Runs a hub for can0 inside the test process and keeps the endpoints that join it. The root is
// declared first and so is destroyed last, after TearDown has closed the endpoints and stopped the
// hub.
class CanLine : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // Started with 0 here, the hub has a socketcand port, which SimCanHub_socketcandPort
        // returns and the Python client connects to.
        hub_ = SimCanHub_start("can0", 0, kRate, &error);
        ASSERT_NE(hub_, nullptr) << error;
    }
    void TearDown() override {
        for (auto* e : endpoints_) SimCanEndpoint_close(e);
        SimCanHub_stop(hub_);
    }
    // Opens an endpoint, sets its rate and starts it if asked. The fixture owns the result and
    // closes it in TearDown, so a test must not close it itself.
    SimCanEndpoint* join(const char* name, std::uint32_t rate, bool started) {
        SimCanEndpoint* e = SimCanEndpoint_open("can0", name);
        EXPECT_NE(e, nullptr);
        if (e == nullptr) return nullptr;
        EXPECT_EQ(SimCanEndpoint_setBitRate(e, rate), 0);
        EXPECT_EQ(SimCanEndpoint_setStarted(e, started ? 1 : 0), 0);
        endpoints_.push_back(e);
        return e;
    }

    SimTestRoot root_;
    SimCanHub* hub_ = nullptr;
    std::vector<SimCanEndpoint*> endpoints_;
};

TEST_F(CanLine, FramesPassOnlyBetweenStartedEndpointsOfOneRateAndUnchanged) {
    struct Case {
        const char* name;
        std::uint32_t rate;
        bool started;
        bool sees;
    } cases[] = {
        {"same rate, started", kRate, true, true},
        {"other rate", 250000, true, false},
        {"stopped", kRate, false, false},
    };
    SimCanEndpoint* sender = join("sender", kRate, true);
    std::vector<SimCanEndpoint*> receivers;
    // Receivers are added in the order of the cases, so one index serves both lists below.
    for (const auto& c : cases) receivers.push_back(join(c.name, c.rate, c.started));

    // Covers an 11-bit id, a 29-bit id, a remote request, and a length code of 12 with eight data
    // bytes. The comparison spans the whole struct, so bytes beyond the length code must survive
    // as well.
    SimCanFrame frames[] = {makeFrame(0x181, 2, 0x34), makeFrame(0x12345678 | kSimCanEffFlag, 8, 1),
                            makeFrame(0x700 | kSimCanRtrFlag, 0, 0), makeFrame(0x201, 12, 9)};
    for (const auto& f : frames) ASSERT_EQ(SimCanEndpoint_send(sender, &f), 0);

    for (std::size_t i = 0; i < receivers.size(); ++i) {
        SCOPED_TRACE(cases[i].name);
        for (const auto& sent : frames) {
            SimCanFrame got{};
            // A receiver that should see the frames gets up to two seconds for each one. For the
            // others, 100 ms of silence settles it, as the whole batch was sent before the first
            // receive.
            int rc = SimCanEndpoint_receive(receivers[i], &got, cases[i].sees ? 2000 : 100);
            if (cases[i].sees) {
                ASSERT_EQ(rc, 1);
                EXPECT_EQ(std::memcmp(&got, &sent, sizeof got), 0);
            } else {
                EXPECT_EQ(rc, 0);
                break;
            }
        }
    }
    SimCanFrame own{};
    EXPECT_EQ(SimCanEndpoint_receive(sender, &own, 50), 0) << "a sender never gets its own frame";
}

TEST_F(CanLine, StoppedEndpointCannotSend) {
    SimCanEndpoint* e = join("stopped", kRate, false);
    SimCanFrame f = makeFrame(0x100, 1, 0);
    EXPECT_EQ(SimCanEndpoint_send(e, &f), -1);
    EXPECT_EQ(errno, ENETDOWN);
}

// One sender feeds a reader that keeps up and an endpoint that reads nothing until the end. The
// idle one must lose frames and be told so once, without slowing the sender or costing the other
// reader a frame.
TEST_F(CanLine, SlowEndpointLosesFramesGetsOverflowAndNeverStallsTheLine) {
    SimCanEndpoint* sender = join("sender", kRate, true);
    SimCanEndpoint* fast = join("fast", kRate, true);
    SimCanEndpoint* slow = join("slow", kRate, true);
    constexpr int kFrames = 3000;
    std::atomic<int> fastCount{0};
    // Counts up to kFrames + 1, because one more frame follows after the slow endpoint has been
    // drained. Three seconds without a frame also end the thread, so a loss shows up as a short
    // count and not as a hang.
    std::thread reader([&] {
        SimCanFrame f{};
        while (fastCount < kFrames + 1 && SimCanEndpoint_receive(fast, &f, 3000) == 1) ++fastCount;
    });
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < kFrames; ++i) {
        SimCanFrame f = makeFrame(0x180, 4, static_cast<std::uint8_t>(i));
        EXPECT_EQ(SimCanEndpoint_send(sender, &f), 0);
        // After frames 50, 100 and so on, the sender waits until the fast reader has them all.
        // That reader is then at most 50 frames behind, so its own queue does not have to hold the
        // full run.
        if (i % 50 == 49) {
            while (fastCount < i + 1) std::this_thread::yield();  // keep the fast reader close
        }
    }
    // A line that waited for the slow endpoint would overrun this limit, which is stretched by the
    // test time scale.
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5) * testTimeScale());

    // The slow endpoint reads again: what fit in its queue, the overflow
    // error frame once there was room, then whatever came later.
    int slowCount = 0;
    int overflowFrames = 0;
    SimCanFrame f{};
    while (SimCanEndpoint_receive(slow, &f, 100) == 1) {
        if (f.id & kSimCanErrFlag) {
            EXPECT_EQ(f.id, kSimCanErrFlag | kSimCanErrCtrl);
            EXPECT_EQ(f.data[1], kSimCanCtrlRxOverflow);
            ++overflowFrames;
        } else {
            ++slowCount;
        }
    }
    EXPECT_GT(slowCount, 0);
    EXPECT_LT(slowCount, kFrames) << "the slow endpoint's queue never filled";

    // The overflow frame may have come during the drain or only now, ahead of this one. The loop
    // counts error frames until a normal frame is left in f, so the total of one holds in both
    // cases.
    SimCanFrame after = makeFrame(0x181, 1, 0x55);
    EXPECT_EQ(SimCanEndpoint_send(sender, &after), 0);
    while (SimCanEndpoint_receive(slow, &f, 2000) == 1 && (f.id & kSimCanErrFlag)) ++overflowFrames;
    EXPECT_EQ(f.id, 0x181u);
    EXPECT_EQ(overflowFrames, 1);
    // The thread ends by itself once it has the extra frame; only after the join is its count
    // final.
    reader.join();
    EXPECT_EQ(fastCount, kFrames + 1);
}

// An injected error arrives as an error frame whose id carries the class and whose second data
// byte carries the status. The target is picked by the name it opened with, and neither a
// bystander nor the injecting endpoint may see it.
TEST_F(CanLine, InjectedErrorFramesReachOnlyTheirTarget) {
    struct Case {
        std::uint32_t errorClass;
        std::uint8_t status;
    } cases[] = {{kSimCanErrBusOff, 0}, {kSimCanErrCtrl, 0x05}, {kSimCanErrCtrl, 0x00}};
    SimCanEndpoint* target = join("ctrl", kRate, true);
    SimCanEndpoint* other = join("other", kRate, true);
    SimCanEndpoint* tool = join("tool", kRate, true);
    for (const auto& c : cases) {
        ASSERT_EQ(SimCanEndpoint_inject(tool, "ctrl", c.errorClass, c.status), 0);
        SimCanFrame f{};
        ASSERT_EQ(SimCanEndpoint_receive(target, &f, 2000), 1);
        EXPECT_EQ(f.id, kSimCanErrFlag | c.errorClass);
        EXPECT_EQ(f.data[1], c.status);
        EXPECT_EQ(SimCanEndpoint_receive(other, &f, 50), 0);
        // No wait is needed: the 50 ms spent on the other endpoint gave a stray frame time to
        // arrive.
        EXPECT_EQ(SimCanEndpoint_receive(tool, &f, 0), 0);
    }
}

// The canline tools are processes of their own, which start and run slower
// in a sanitizer build and on a busy host: every wait for them is scaled.
TEST_F(CanLine, CanlineSendIsSeenByDumpAndInProcessEndpoints) {
    SimCanEndpoint* listener = join("listener", kRate, true);
    std::string rootArg = "--root=" + root_.dir();
    ChildProcess dump({KM_CANLINE_TOOL, rootArg, "dump", "can0"});
    ASSERT_TRUE(dump.started());
    // Waits until the dump process has joined under the name canline at this rate. A frame sent
    // earlier would not be printed, and the lines below would no longer match their cases.
    ASSERT_EQ(SimCanHub_waitEndpoints(hub_, "canline", 1, kRate, static_cast<int>(scaledMs(5000))), 1);

    // Three id digits give a standard frame and eight an extended one. R marks a remote request
    // with an optional length, and _C after eight data bytes sets the length code to hex C, which
    // is 12. The dump shows that code in brackets but prints only the eight bytes.
    struct Case {
        const char* arg;
        std::uint32_t id;
        std::uint8_t dlc;
        const char* dumped;
    } cases[] = {
        {"181#3412", 0x181, 2, "  can0  181   [2]  34 12"},
        {"701#R", 0x701 | kSimCanRtrFlag, 0, "  can0  701   [0]  remote request"},
        {"602#R8", 0x602 | kSimCanRtrFlag, 8, "  can0  602   [8]  remote request"},
        {"12345678#01", 0x12345678 | kSimCanEffFlag, 1, "  can0  12345678   [1]  01"},
        {"201#0102030405060708_C", 0x201, 12, "  can0  201   [12]  01 02 03 04 05 06 07 08"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.arg);
        ChildProcess send({KM_CANLINE_TOOL, rootArg, "send", "can0", c.arg});
        EXPECT_EQ(send.wait(5000), 0);
        SimCanFrame f{};
        // One frame and one line are taken for each send, which keeps the listener and the dump in
        // step with the cases.
        ASSERT_EQ(SimCanEndpoint_receive(listener, &f, static_cast<int>(scaledMs(2000))), 1);
        EXPECT_EQ(f.id, c.id);
        EXPECT_EQ(f.dlc, c.dlc);
        std::string line;
        ASSERT_TRUE(dump.readLine(&line, static_cast<int>(scaledMs(2000))));
        EXPECT_EQ(line, c.dumped);
    }
    // Four id digits fit neither form, and the tool refuses the argument with exit code 2.
    ChildProcess bad({KM_CANLINE_TOOL, rootArg, "send", "can0", "1234#00"});
    EXPECT_EQ(bad.wait(5000), 2);
}

TEST_F(CanLine, CanlineInjectReachesTheNamedEndpoint) {
    SimCanEndpoint* target = join("ctrl", kRate, true);
    SimCanEndpoint* other = join("other", kRate, true);
    std::string rootArg = "--root=" + root_.dir();
    // The first ctrl is the name of the endpoint; the one before the colon is the error class,
    // with 0x08 as its status.
    ChildProcess inject({KM_CANLINE_TOOL, rootArg, "--to", "ctrl", "inject", "can0", "ctrl:0x08"});
    ASSERT_EQ(inject.wait(5000), 0);
    SimCanFrame f{};
    ASSERT_EQ(SimCanEndpoint_receive(target, &f, static_cast<int>(scaledMs(2000))), 1);
    EXPECT_EQ(f.id, kSimCanErrFlag | kSimCanErrCtrl);
    EXPECT_EQ(f.data[1], 0x08);
    EXPECT_EQ(SimCanEndpoint_receive(other, &f, 50), 0);
}

// Runs the hub as a separate process so that it can be killed without any cleanup. Afterwards
// clients must notice the loss, and a new hub must be able to take over the same name.
TEST(CanLineHub, KilledHubIsNoticedAndItsStaleSocketReplaced) {
    SimTestRoot root;
    ChildProcess hubProcess({KM_CANLINE_HUB_TOOL, "--root", root.dir(), "can1"});
    std::string line;
    // The hub prints this line when it is up; opening an endpoint before that could fail.
    ASSERT_TRUE(hubProcess.readLine(&line, 5000));
    EXPECT_NE(line.find("can1 at "), std::string::npos) << line;

    SimCanEndpoint* e = SimCanEndpoint_open("can1", "ctrl");
    ASSERT_NE(e, nullptr);
    std::string error;
    EXPECT_EQ(SimCanHub_start("can1", -1, kRate, &error), nullptr) << "a second hub on a live line";
    EXPECT_NE(error.find("already"), std::string::npos) << error;

    hubProcess.killNow();
    SimCanFrame f{};
    // A lost hub gives -1, which a caller can tell from the 0 of a quiet line.
    EXPECT_EQ(SimCanEndpoint_receive(e, &f, 2000), -1);
    EXPECT_EQ(SimCanEndpoint_setStarted(e, 1), -1);
    SimCanEndpoint_close(e);
    struct stat st;
    ASSERT_EQ(stat(simCanSocketPath("can1").c_str(), &st), 0) << "the killed hub leaves its socket file";
    // The socket file is still there but nothing answers on it, so opening fails.
    EXPECT_EQ(SimCanEndpoint_open("can1", "ctrl"), nullptr);

    // The same call that was refused while the line was live now succeeds and replaces the
    // leftover file. The frame sent below shows that the new hub carries traffic.
    SimCanHub* hub = SimCanHub_start("can1", -1, kRate, &error);
    ASSERT_NE(hub, nullptr) << error;
    SimCanEndpoint* a = SimCanEndpoint_open("can1", "a");
    SimCanEndpoint* b = SimCanEndpoint_open("can1", "b");
    ASSERT_NE(a, nullptr);
    ASSERT_NE(b, nullptr);
    for (auto* x : {a, b}) {
        SimCanEndpoint_setBitRate(x, kRate);
        SimCanEndpoint_setStarted(x, 1);
    }
    SimCanFrame sent = makeFrame(0x77, 1, 7);
    ASSERT_EQ(SimCanEndpoint_send(a, &sent), 0);
    EXPECT_EQ(SimCanEndpoint_receive(b, &f, 2000), 1);
    SimCanEndpoint_close(a);
    SimCanEndpoint_close(b);
    SimCanHub_stop(hub);
}

TEST(CanLineHub, BadInterfaceNamesAreRefused) {
    SimTestRoot root;
    // Besides the empty name and those with path parts, one name has 16 characters, one more than
    // Linux allows for an interface. The name becomes part of the socket path, so a slash or dots
    // could lead out of its directory.
    for (const char* name : {"", "../x", "a/b", "0123456789abcdef", ".."}) {
        std::string error;
        EXPECT_EQ(SimCanHub_start(name, -1, kRate, &error), nullptr) << name;
        EXPECT_EQ(SimCanEndpoint_open(name, "x"), nullptr) << name;
    }
}

TEST_F(CanLine, SocketcandClientOfPythonCanSendsAndReceives) {
    const char* python = "/usr/bin/python3";
    // without them the client cannot be tried: the test fails, naming the package
    ASSERT_EQ(access(python, X_OK), 0) << "no /usr/bin/python3 (package python3); scripts/setup.sh installs it";
    {
        // Tries the import in a process of its own, so a missing package is reported as such and
        // not as a client that never spoke.
        ChildProcess probe({python, "-c", "import can.interfaces.socketcand"});
        ASSERT_EQ(probe.wait(20000), 0)
            << "python-can with socketcand is not installed (package python3-can); scripts/setup.sh installs it";
    }
    SimCanEndpoint* e = join("ctrl", kRate, true);
    // The script sends one frame, reports it, then waits up to 60 seconds for a reply and prints
    // its id and data in hex. Each print is flushed, as output to a pipe would otherwise stay in
    // Python's buffer.
    std::string script =
        "import can, sys\n"
        "bus = can.Bus(interface='socketcand', channel='can0', host='127.0.0.1', port=int(sys.argv[1]))\n"
        "bus.send(can.Message(arbitration_id=0x123, data=[1, 2, 3], is_extended_id=False))\n"
        "print('sent', flush=True)\n"
        "m = bus.recv(60)\n"
        "print('none' if m is None else '%X %s' % (m.arbitration_id, m.data.hex()), flush=True)\n"
        "bus.shutdown()\n";
    ChildProcess py({python, "-c", script, std::to_string(SimCanHub_socketcandPort(hub_))});
    // Python and python-can start slowly on a busy host: the client says
    // when its frame is out, and the waits below only bound a hang.
    std::string line;
    ASSERT_TRUE(py.readLine(&line, scaledMs(60000)));
    ASSERT_EQ(line, "sent");
    SimCanFrame f{};
    ASSERT_EQ(SimCanEndpoint_receive(e, &f, scaledMs(8000)), 1);
    EXPECT_EQ(f.id, 0x123u);
    ASSERT_EQ(f.dlc, 3);
    EXPECT_EQ(f.data[2], 3);
    // The two data bytes are 0x34 and 0x35, which the client prints as 181 3435.
    SimCanFrame reply = makeFrame(0x181, 2, 0x34);
    ASSERT_EQ(SimCanEndpoint_send(e, &reply), 0);
    ASSERT_TRUE(py.readLine(&line, scaledMs(30000)));
    EXPECT_EQ(line, "181 3435");
    EXPECT_EQ(py.wait(8000), 0);
}

}  // namespace
