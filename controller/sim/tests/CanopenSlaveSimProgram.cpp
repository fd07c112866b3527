// The program canopen-slave-sim on the user-space CAN line of a test.

#include <gtest/gtest.h>
#include <signal.h>

#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "sim/SimCanLine.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/SimTestRoot.h"
#include "testsupport/TimeScale.h"

namespace {

// A line of the simulation awaited: 3 s stretched by the test time scale.
const int kLineWaitMs = static_cast<int>(scaledMs(3000));

// The hub, the tester and the "250000" text in args() all use this rate, so a change here must be
// made there too.
constexpr std::uint32_t kRate = 250000;

// The test process owns both the hub of can0 and the tester endpoint that talks to the simulated
// nodes, while the program under test runs as a child. The two meet through the temporary root
// directory, which args() hands to the child as --root.
class SlaveSimProgram : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        hub_ = SimCanHub_start("can0", -1, kRate, &error);
        ASSERT_NE(hub_, nullptr) << error;
        tester_ = SimCanEndpoint_open("can0", "tester");
        ASSERT_NE(tester_, nullptr);
        ASSERT_EQ(SimCanEndpoint_setBitRate(tester_, kRate), 0);
        ASSERT_EQ(SimCanEndpoint_setStarted(tester_, 1), 0);
    }
    // GoogleTest calls this even after a failed assertion in SetUp(), and one test stops the hub
    // itself, so hub_ may be null here. The endpoint is closed before the hub it is attached to.
    void TearDown() override {
        SimCanEndpoint_close(tester_);
        if (hub_ != nullptr) SimCanHub_stop(hub_);
    }
    std::string file(const std::string& name, const std::string& text) {
        std::string path = root_.dir() + "/" + name;
        std::ofstream(path) << text;
        return path;
    }
    // The interface name is left to the caller, so a case can leave it out or misspell it.
    std::vector<std::string> args(std::vector<std::string> more) {
        std::vector<std::string> a = {KM_CANOPEN_SLAVE_SIM_TOOL, "--root", root_.dir(), "--bitrate", "250000"};
        a.insert(a.end(), more.begin(), more.end());
        return a;
    }
    // On a timeout this records a failure and returns a zeroed frame, so the caller's own checks
    // still run, against zeros.
    SimCanFrame next() {
        SimCanFrame f{};
        EXPECT_EQ(SimCanEndpoint_receive(tester_, &f, 3000), 1);
        return f;
    }
    // Lines before the wanted one are read and dropped, so waits must follow the order in which
    // the program prints. The time limit applies to each line, not to the whole search.
    void waitFor(ChildProcess& child, const std::string& want) {
        std::string line;
        while (child.readLine(&line, kLineWaitMs)) {
            if (line == want) return;
        }
        ADD_FAILURE() << "no line \"" << want << "\"";
    }

    SimTestRoot root_;
    SimCanHub* hub_ = nullptr;
    SimCanEndpoint* tester_ = nullptr;
};

TEST_F(SlaveSimProgram, BootsItsNodesServesSdoAndTakesCommandsFromStandardInput) {
    // The one --objects option that follows both --node options serves nodes 5 and 6, and $NODEID
    // takes the value of the node being asked.
    std::string objects = file("slave.txt", "0x1000 0 UNSIGNED32 ro $NODEID\n0x2000 0 UNSIGNED8 rw 0\n");
    std::string log = root_.dir() + "/access.log";
    ChildProcess sim(args({"can0", "--node", "5", "--node", "6", "--objects", objects, "--log", log}), true, true);
    ASSERT_TRUE(sim.started());
    std::string line;
    ASSERT_TRUE(sim.readLine(&line, kLineWaitMs));
    EXPECT_EQ(line, "canopen-slave-sim: can0: nodes 5, 6 at 250000 bit/s");
    waitFor(sim, "ready");
    // A CANopen boot-up message has the id 0x700 plus the node and one zero byte: 0x705 for node
    // 5, then 0x706.
    for (std::uint32_t id : {0x705u, 0x706u}) {
        SimCanFrame f = next();
        EXPECT_EQ(f.id, id);
        EXPECT_EQ(f.dlc, 1);
        EXPECT_EQ(f.data[0], 0);
    }
    // An SDO read request to node 6 (0x600 + 6): 0x40 asks for an upload, and the index 0x1000
    // follows low byte first as 00 10, then subindex 0.
    SimCanFrame read{0x606, 8, {}, {0x40, 0x00, 0x10, 0, 0, 0, 0, 0}};
    ASSERT_EQ(SimCanEndpoint_send(tester_, &read), 0);
    SimCanFrame f = next();
    EXPECT_EQ(f.id, 0x586u);
    // 0x43 announces an expedited answer of four bytes, which start at data[4]. $NODEID became 6
    // there.
    EXPECT_EQ(f.data[0], 0x43);
    EXPECT_EQ(f.data[4], 6);

    ASSERT_TRUE(sim.writeInput("emcy 6 0x8110 0x11\nstate 5\n"));
    waitFor(sim, "ok emcy sent");
    waitFor(sim, "ok 127 pre-operational");
    // The emergency frame of node 6 (0x80 + 6) carries 0x8110 low byte first as 10 81, then the
    // error register 0x11.
    f = next();
    EXPECT_EQ(f.id, 0x86u);
    EXPECT_EQ(f.data[0], 0x10);
    EXPECT_EQ(f.data[1], 0x81);
    EXPECT_EQ(f.data[2], 0x11);

    sim.closeInput();  // the end of the commands does not end the program
    // The NMT command 1 starts node 5. The remote request that follows asks for its state, and the
    // answer 0x05 means operational with the toggle bit still clear.
    SimCanFrame start{0x000, 2, {}, {0x01, 5}};
    ASSERT_EQ(SimCanEndpoint_send(tester_, &start), 0);
    SimCanFrame guard{0x705 | kSimCanRtrFlag, 0, {}, {}};
    ASSERT_EQ(SimCanEndpoint_send(tester_, &guard), 0);
    f = next();
    EXPECT_EQ(f.id, 0x705u);
    EXPECT_EQ(f.data[0], 0x05);

    ASSERT_EQ(kill(sim.pid(), SIGTERM), 0);
    // The log is read only after the program has ended. The exact match also shows that the
    // emergency, the state query and the NMT start leave no entry.
    EXPECT_EQ(sim.wait(3000), 0);
    std::ifstream in(log);
    std::stringstream text;
    text << in.rdbuf();
    EXPECT_EQ(text.str(), "sdo node 6 read 0x1000:00 expedited 4 bytes: 06 00 00 00 ok\n");
}

TEST_F(SlaveSimProgram, EndsWhenTheLineGoes) {
    std::string objects = file("slave.txt", "0x1017 0 UNSIGNED16 rw 0\n");
    ChildProcess sim(args({"can0", "--node", "9", "--objects", objects}), false, true);
    waitFor(sim, "ready");
    SimCanHub_stop(hub_);
    // Cleared so that TearDown() does not stop the same hub a second time.
    hub_ = nullptr;
    waitFor(sim, "canopen-slave-sim: can0: line gone");
    EXPECT_EQ(sim.wait(3000), 1);
}

TEST_F(SlaveSimProgram, ServesTheLineItselfWhenNoHubAnswers) {
    std::string objects = file("slave.txt", "0x1017 0 UNSIGNED16 rw 20\n");
    // The fixture's hub serves can0 only, so nothing answers on can1.
    ChildProcess sim(args({"can1", "--node", "3", "--objects", objects}), false, true);
    waitFor(sim, "canopen-slave-sim: can1: no hub answered; this process serves the line until it ends");
    waitFor(sim, "ready");
    SimCanEndpoint* peer = SimCanEndpoint_open("can1", "peer");
    ASSERT_NE(peer, nullptr);
    ASSERT_EQ(SimCanEndpoint_setBitRate(peer, kRate), 0);
    ASSERT_EQ(SimCanEndpoint_setStarted(peer, 1), 0);
    SimCanFrame f{};
    ASSERT_EQ(SimCanEndpoint_receive(peer, &f, 3000), 1);
    // The peer joins after the boot-up message, so its first frame is a heartbeat, sent every 20
    // ms as object 0x1017 sets. 0x7F is pre-operational, where a boot-up would carry 0.
    EXPECT_EQ(f.id, 0x703u);
    EXPECT_EQ(f.data[0], 0x7F);
    SimCanEndpoint_close(peer);
}

TEST_F(SlaveSimProgram, BadFilesAndArgumentsAreRefusedWithAClearMessage) {
    std::string good = file("good.txt", "0x2000 0 UNSIGNED8 rw 1\n");
    std::string bad = file("bad.txt", "0x2000 0 UNSIGNED8 rw 1\n0x2001 0 UNSIGNED99 rw 1\n");
    struct Case {
        std::vector<std::string> argv;
        int status;
        std::string message;
    } cases[] = {
        {{"can0", "--node", "5", "--objects", bad}, 1, "canopen-slave-sim: " + bad + ":2: unknown type UNSIGNED99"},
        {{"can0", "--node", "5", "--objects", root_.dir() + "/none.txt"}, 1,
         "canopen-slave-sim: " + root_.dir() + "/none.txt: cannot read the objects file: No such file or directory"},
        {{"can0", "--node", "5", "--node", "5", "--objects", good}, 1, "canopen-slave-sim: node 5 is given twice"},
        {{"can0", "--node", "128", "--objects", good}, 2, "canopen-slave-sim: bad node id (1..127): 128"},
        {{"can0", "--node", "5"}, 2, "canopen-slave-sim: --node 5 has no --objects"},
        {{"can0", "--objects", good}, 2, "canopen-slave-sim: --objects " + good + " follows no --node"},
        {{"--node", "5", "--objects", good}, 2, "canopen-slave-sim: no interface"},
        {{"can0", "--node", "5", "--objects", good, "--fast"}, 2, "canopen-slave-sim: unknown option --fast"},
        {{"can/0", "--node", "5", "--objects", good}, 2, "canopen-slave-sim: bad interface name can/0"},
    };
    // Each message must be the first line printed. Status 2 goes with a malformed command line,
    // status 1 with an unusable objects file or a node given twice.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.message);
        ChildProcess sim(args(c.argv), false, true);
        std::string line;
        ASSERT_TRUE(sim.readLine(&line, kLineWaitMs));
        EXPECT_EQ(line, c.message);
        EXPECT_EQ(sim.wait(3000), c.status);
    }
    // The tester has listened since SetUp(), so a boot-up frame from any of these runs would be
    // waiting here.
    SimCanFrame f{};
    EXPECT_EQ(SimCanEndpoint_receive(tester_, &f, 50), 0);  // none of them joined the line
}

}  // namespace
