// The network manager on a CAN line with simulated slaves (canopen-slave-sim
// as a child process): load, configuration, start, restart and the member
// table; slaves that are silent or run their boot loader; bad lists; domain
// transfers; a reload while another thread transfers.

#include "NetworkTestSupport.h"

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <mutex>

#include "canopen/CCANopenFront.h"
#include "update/CANopenNodeAccess.h"
#include "update/CCANopenMasterNode.h"
#include "update/CCANopenSlaveNode.h"
#include "update/CSdoClient.h"
#include "testsupport/TimeScale.h"

namespace {

// Node 5 is mandatory and node 6 optional, so the same list gives both outcomes: without node 5
// the configuration fails, without node 6 it succeeds. Tests that need both slaves running
// simulate both.
const char kListFiveAndSix[] =
    "  <master nodeId=\"1\" heartbeatTime=\"100\" syncCyclePeriod=\"100000\"/>\n"
    "  <slave nodeId=\"5\" nmtOptional=\"no\" heartbeatTime=\"200\"/>\n"
    "  <slave nodeId=\"6\" nmtOptional=\"yes\" heartbeatTime=\"200\"/>\n";

// An entry with withdrawn set to true describes an error being taken back, not raised. Number,
// value and source stay the same in both, so a test can name the pair with the same arguments.
RecordedError alarm(std::uint32_t number, std::uint32_t value, std::uint32_t source, bool withdrawn = false) {
    return RecordedError{kErrorClassAlarm, number, value, source, withdrawn};
}
RecordedError warning(std::uint32_t number, std::uint32_t value, std::uint32_t source, bool withdrawn = false) {
    return RecordedError{kErrorClassWarning, number, value, source, withdrawn};
}

class NetworkOnLine : public NetworkLine {
protected:
    // Reads one of the master's own objects through the SDO client for its node id. The helper
    // returns a value, so it can only use EXPECT: a fatal ASSERT needs a void function.
    std::uint32_t readMaster(std::uint16_t index) {
        CSdoClient* client = CCANopenNetworkManager_getSdoClient(manager_, kMasterId);
        // A start value that no test expects. Some tests expect 0 here, and a read that failed
        // without touching the variable must not pass for it.
        std::uint32_t value = 0xDEADBEEF;
        EXPECT_EQ(0, CANopenNode_readU32(client, index, 0, &value)) << std::hex << index;
        return value;
    }
    // Sends the load and then the configure request. It does not check the outcome of the
    // configuration, because some tests want it to fail. The ASSERT leaves only this helper, not
    // the test, so callers check the manager's state themselves.
    void loadAndConfigure(const std::string& list) {
        // The event is created from a bare character pointer. The static string keeps those
        // characters alive after the helper returns, until the next call assigns a new path.
        static std::string path;
        path = writeList(list);
        startManager();
        send(evLoadNetworkAssignment_Create(path.c_str()));
        ASSERT_EQ(eNetworkLoaded, CCANopenNetworkManager_getState(manager_));
        send(evNetworkConfigure_Create());
    }
};

TEST_F(NetworkOnLine, BringUpPublishesTheMembersStartsSyncAndRestarts) {
    // The argument of slaveObjects comes back as the ZQ device type in the member table: 5 in row
    // 2 and 6 in row 3. The two slaves differ in it, so swapped rows would be noticed.
    start(true, {{5, slaveObjects("0x00000005")}, {6, slaveObjects("0x00000006")}});
    loadAndConfigure(kListFiveAndSix);
    ASSERT_EQ(eNetworkConfigured, CCANopenNetworkManager_getState(manager_));
    EXPECT_EQ(1, transitions_.configuredCount());
    EXPECT_EQ(0, transitions_.operationalCount()) << "configured is not running yet";

    // Member table: master first, then the slaves in node-id order.
    EXPECT_EQ(3, readU8(kParamSyscanMembers, 1));
    EXPECT_EQ(1, readU8(kParamSyscanNodeId, 1));
    EXPECT_EQ(5, readU8(kParamSyscanNodeId, 2));
    EXPECT_EQ(6, readU8(kParamSyscanNodeId, 3));
    EXPECT_EQ(0x00030191u, readU32(kParamSyscanDeviceType, 1)) << "the master's own device type";
    EXPECT_EQ(0x0000029Au, readU32(kParamSyscanVendorId, 1));
    EXPECT_EQ(4711u, readU32(kParamSyscanProductCode, 1));
    EXPECT_EQ(0x01020304u, readU32(kParamSyscanSoftware, 1));
    EXPECT_EQ(77u, readU32(kParamSyscanBuild, 1));
    EXPECT_EQ(2u, readU32(kParamSyscanHardware, 1));
    EXPECT_EQ(0x00020191u, readU32(kParamSyscanDeviceType, 2));
    EXPECT_EQ(5u, readU32(kParamSyscanDeviceTypeZQ, 2));
    EXPECT_EQ(6u, readU32(kParamSyscanDeviceTypeZQ, 3));
    EXPECT_EQ(0x01000203u, readU32(kParamSyscanSoftware, 2));
    EXPECT_EQ(321u, readU32(kParamSyscanBuild, 2));
    EXPECT_EQ(0x11u, readU32(kParamSyscanHardware, 3));
    EXPECT_EQ(eNodeConfigured, readU8(kParamSyscanNodeState, 2));
    EXPECT_EQ(eNodeConfigured, readU8(kParamSyscanNodeState, 3));
    EXPECT_EQ(4, readU8(kParamSyscanTaskState, 1)) << "line running";
    // Heartbeats: the slave consumes the master's (node 1, 10 x 100 ms) and produces its own.
    EXPECT_EQ("66536", sim_->get(5, 0x1016, 1));
    EXPECT_EQ("200", sim_->get(6, 0x1017, 0));

    // Cleared so that the search for the SYNC trace below finds only what this start has recorded.
    serviceRecorder().clear();
    send(evNetworkOperational_Create());
    ASSERT_EQ(eNetworkOperational, CCANopenNetworkManager_getState(manager_));
    // NMT commands are not confirmed in CANopen. The manager can be operational before the slaves
    // have reported their new state, so their states are polled, not checked at once.
    EXPECT_TRUE(waitUntil([&] { return nodeState(5) == eNodeOperational && nodeState(6) == eNodeOperational; }));
    EXPECT_EQ(eNodeOperational, readU8(kParamSyscanNodeState, 2));
    // Two different columns: the one above holds the manager's own node state, this one the NMT
    // state of the slave.
    EXPECT_EQ(kNmtOperational, readU8(kParamSyscanRealNodeState, 2));
    EXPECT_EQ(kNmtOperational, readU8(kParamSyscanRealNodeState, 3));
    // SYNC producer: period 0, COB-ID 0x80 with generation on, then the period.
    EXPECT_EQ(0x40000080u, readMaster(0x1005));
    // CANopen gives this period in microseconds, so the syncCyclePeriod of the list arrives
    // unchanged: 100000 is one SYNC every 100 ms.
    EXPECT_EQ(100000u, readMaster(0x1006));
    {
        // The event list is read directly here, so the recorder's lock must be held against
        // threads that still record. The block gives it back before the test goes on.
        std::lock_guard<std::mutex> guard(serviceRecorder().lock);
        bool logged = false;
        for (const RecordedEvent& e : serviceRecorder().events) {
            logged = logged || (e.code == kTraceOperational && e.value == kSyncStarted);
        }
        EXPECT_TRUE(logged);
    }
    EXPECT_EQ(1, transitions_.operationalCount()) << "the line runs, the SYNC producer with it";

    // A node that boots while operational: node state 7 and 60708.
    CCANopenFront* front = CCANopenNetworkManager_getItsCCANopenFront(manager_);
    // 129 is the NMT command "reset node". Node 5 starts anew, sends its boot-up message and stays
    // pre-operational, since nobody starts it again.
    ASSERT_EQ(0, CCANopenFront_nmtCommand(front, 129, 5, 0));
    EXPECT_TRUE(waitUntil([&] { return nodeState(5) == eNodeBooted; }));
    EXPECT_TRUE(serviceRecorder().hasError(warning(kErrorNodeBooted, kMasterId, 5)));
    // The three numbers are the state left, the state entered and the result. Here 3 is
    // operational, and -1 with an unchanged state reports a problem without leaving it.
    EXPECT_TRUE(waitUntil([&] { return transitions_.has(3, 3, -1); })) << "the running network is not complete";

    // Restart leads from operational straight back to configured (3, 7, 0), without passing
    // through loaded, and it stops SYNC on the way.
    send(evNetworkRestart_Create());
    EXPECT_EQ(eNetworkConfigured, CCANopenNetworkManager_getState(manager_));
    EXPECT_EQ(0u, readMaster(0x1006)) << "SYNC period cleared";
    // A restart configures nothing: only the line running again tells that it is back.
    EXPECT_EQ(1, transitions_.configuredCount());
    EXPECT_EQ(1, transitions_.operationalCount());
    send(evNetworkOperational_Create());
    ASSERT_EQ(eNetworkOperational, CCANopenNetworkManager_getState(manager_));
    EXPECT_EQ(2, transitions_.operationalCount());
    send(evNetworkRestart_Create());
    ASSERT_EQ(eNetworkConfigured, CCANopenNetworkManager_getState(manager_));

    // Slave errors are reset on configured slaves only.
    for (std::int32_t skipped : {eNodeUnassigned, eNodeOptionalPending, eNodeMandatoryPending}) {
        setNodeState(6, skipped);
        EXPECT_EQ(0, CCANopenNetworkManager_resetSlaveErrors(manager_, 6));
        EXPECT_EQ("0", sim_->get(6, 0x5002, 0)) << "node state " << skipped;
    }
    setNodeState(6, eNodeOptionalPending);
    // Node id 0 addresses all slaves. The state filter still holds: node 5 gets its 42, while node
    // 6, set to pending just above, keeps its 0.
    EXPECT_EQ(0, CCANopenNetworkManager_resetSlaveErrors(manager_, 0));
    EXPECT_EQ("42", sim_->get(5, 0x5002, 0));
    EXPECT_EQ("0", sim_->get(6, 0x5002, 0));
    setNodeState(6, eNodeConfigured);
    EXPECT_EQ(0, CCANopenNetworkManager_resetSlaveErrors(manager_, 6));
    EXPECT_EQ("42", sim_->get(6, 0x5002, 0));

    // Back to 6 and configured again: the booted node returns to 4, 60708 withdrawn.
    send(evNetworkPreOperational_Create());
    EXPECT_EQ(eNetworkLoaded, CCANopenNetworkManager_getState(manager_));
    // Set by hand, so that the withdrawal below does not depend on what the restarts above have
    // made of node 5's state.
    setNodeState(5, eNodeBooted);
    serviceRecorder().clear();
    send(evNetworkConfigure_Create());
    EXPECT_EQ(eNetworkConfigured, CCANopenNetworkManager_getState(manager_));
    EXPECT_EQ(eNodeConfigured, nodeState(5));
    EXPECT_TRUE(serviceRecorder().hasError(warning(kErrorNodeBooted, kMasterId, 5, true)));
    // Not the number of entries into state 7. The list below has four of those, but the two that
    // came from the restart event (3, 7, 0) configured nothing and are not counted.
    EXPECT_EQ(2, transitions_.configuredCount());
    EXPECT_EQ(3, readU8(kParamSyscanMembers, 1)) << "the table is written again from row 1";

    // The whole history is compared, so one extra or missing transition fails the test. With 4
    // waiting for the list, 6 loaded, 7 configured and 3 operational, it reads: load, configure,
    // start, node 5 lost, restart, start, restart, back to loaded, configure. The resets of slave
    // errors add no entry.
    const std::vector<std::tuple<int, int, int>> expected = {
        {0, 4, 0}, {4, 6, 0}, {6, 7, 0}, {7, 3, 0}, {3, 3, -1}, {3, 7, 0}, {7, 3, 0}, {3, 7, 0}, {7, 6, 0}, {6, 7, 0}};
    EXPECT_EQ(expected, transitions_.list());
}

// A slave that restarts (power off and on) under the running network boots
// and stays pre-operational: node state 7 with 60708, and the network, still
// in 3, tells once that it is not complete (3, 3, -1). The error handler's
// reset of the slave errors has the slaves configured again: (3, 7, 0), the
// booted slaves back in 4 with 60708 withdrawn; the start then runs them.
TEST_F(NetworkOnLine, SlavesRestartingUnderTheRunningNetworkAreConfiguredAgainOnTheErrorReset) {
    start(true, {{5, slaveObjects("0x00000005")}, {6, slaveObjects("0x00000006")}});
    loadAndConfigure(kListFiveAndSix);
    ASSERT_EQ(eNetworkConfigured, CCANopenNetworkManager_getState(manager_));
    send(evNetworkOperational_Create());
    ASSERT_EQ(eNetworkOperational, CCANopenNetworkManager_getState(manager_));
    ASSERT_TRUE(waitUntil([&] { return nodeState(5) == eNodeOperational && nodeState(6) == eNodeOperational; }));
    // Counts the reports that the running network is not complete. has() could not tell one report
    // from two, and the test needs exactly one per run.
    auto outOfOperation = [&] {
        const auto list = transitions_.list();
        return std::count(list.begin(), list.end(), std::make_tuple(3, 3, -1));
    };
    EXPECT_EQ(0, CCANopenNetworkManager_resetSlaveErrors(manager_, 0));
    // Lets the manager's task work off what the reset may have queued. Without the wait the state
    // check below could pass before the task had a chance to leave operational.
    ASSERT_EQ(1, frameworkTaskWaitIdle(&manager_->ric_task, scaledMs(9000)));
    EXPECT_EQ(eNetworkOperational, CCANopenNetworkManager_getState(manager_)) << "a complete network stays running";

    serviceRecorder().clear();
    ASSERT_TRUE(sim_->command("restart 5"));
    ASSERT_TRUE(waitUntil([&] { return nodeState(5) == eNodeBooted; }));
    EXPECT_TRUE(serviceRecorder().hasError(warning(kErrorNodeBooted, kMasterId, 5)));
    // The network's report follows the node state and may come a little later, so it is awaited
    // separately.
    ASSERT_TRUE(waitUntil([&] { return outOfOperation() == 1; }));
    EXPECT_EQ(eNetworkOperational, CCANopenNetworkManager_getState(manager_)) << "nothing is sent to the slaves yet";
    ASSERT_TRUE(sim_->command("restart 6"));
    ASSERT_TRUE(waitUntil([&] { return nodeState(6) == eNodeBooted; }));
    // A second report for node 6 would come from the manager's task. Only when that task is idle
    // does a count still at 1 prove that none was sent.
    ASSERT_EQ(1, frameworkTaskWaitIdle(&manager_->ric_task, scaledMs(9000)));
    EXPECT_EQ(1, outOfOperation()) << "told once";
    EXPECT_EQ("0", sim_->get(6, 0x1016, 1)) << "the restarted slave has its file's values";

    serviceRecorder().clear();
    // The call returns before the slaves are configured again; that work is done afterwards, so
    // the new state is awaited with a longer limit.
    EXPECT_EQ(0, CCANopenNetworkManager_resetSlaveErrors(manager_, 0));
    ASSERT_TRUE(waitUntil([&] { return CCANopenNetworkManager_getState(manager_) == eNetworkConfigured; }, 9000));
    EXPECT_TRUE(transitions_.has(3, 7, 0));
    // Unlike the restart event, this way from 3 to 7 does configure the slaves and is counted:
    // once for the first bring-up and once now.
    EXPECT_EQ(2, transitions_.configuredCount());
    EXPECT_EQ(eNodeConfigured, nodeState(5));
    EXPECT_EQ(eNodeConfigured, nodeState(6));
    EXPECT_TRUE(serviceRecorder().hasError(warning(kErrorNodeBooted, kMasterId, 5, true)));
    EXPECT_TRUE(serviceRecorder().hasError(warning(kErrorNodeBooted, kMasterId, 6, true)));
    // 66536 is 0x000103E8: the producer's node id 1 in bits 16 to 23 and the time of 1000 ms in
    // the low 16 bits, so 65536 + 1000.
    EXPECT_EQ("66536", sim_->get(6, 0x1016, 1)) << "the master's heartbeat consumed again";
    EXPECT_EQ(0u, readMaster(0x1006)) << "SYNC stopped while configured";

    // The network stays configured after the error reset until this event asks for the start; it
    // does not go back to operational by itself.
    send(evNetworkOperational_Create());
    ASSERT_EQ(eNetworkOperational, CCANopenNetworkManager_getState(manager_));
    EXPECT_TRUE(waitUntil([&] { return nodeState(5) == eNodeOperational && nodeState(6) == eNodeOperational; }));
    EXPECT_EQ(100000u, readMaster(0x1006));
    // a configuration that fails (node 5 silent) leaves the network in 6 to be configured again
    ASSERT_TRUE(sim_->command("restart 5"));
    // The second report in all. The network has been started again since the first one, so a new
    // loss is told again.
    ASSERT_TRUE(waitUntil([&] { return outOfOperation() == 2; }));
    ASSERT_TRUE(sim_->command("silence 5 on"));
    // Waits for the simulator to confirm the silence. Otherwise node 5 could still answer the
    // reset that follows.
    ASSERT_TRUE(sim_->readUntil("ok silent", nullptr));
    EXPECT_EQ(-1, CCANopenNetworkManager_resetSlaveErrors(manager_, 0)) << "node 5 does not answer";
    // The failed reset does not keep the configuration from being tried: it runs, fails on node 5
    // and ends in loaded. The limit is longer here because requests to a silent node end only by
    // their time-out.
    ASSERT_TRUE(waitUntil([&] { return CCANopenNetworkManager_getState(manager_) == eNetworkLoaded; }, 20000));
    EXPECT_TRUE(transitions_.has(3, 6, -1));
    EXPECT_TRUE(serviceRecorder().hasError(alarm(kErrorCanConfigurationFailed, 0, 0)));
    ASSERT_TRUE(sim_->command("silence 5 off"));
    ASSERT_TRUE(sim_->readUntil("ok speaking", nullptr));
    // Loaded is the state from which this event configures, so the same request that is used at
    // first start also recovers the network once node 5 speaks again.
    send(evNetworkConfigure_Create());
    EXPECT_EQ(eNetworkConfigured, CCANopenNetworkManager_getState(manager_));
}

TEST_F(NetworkOnLine, SilentMandatorySlaveFailsTheConfiguration) {
    // Only node 6 is simulated. Node 5 is in the list as mandatory, but nothing on the line
    // answers for it.
    start(true, {{6, slaveObjects("0x00000006")}});
    loadAndConfigure(kListFiveAndSix);
    EXPECT_EQ(eNetworkLoaded, CCANopenNetworkManager_getState(manager_));
    EXPECT_TRUE(transitions_.has(6, 6, -1));
    EXPECT_EQ(0, transitions_.configuredCount());
    EXPECT_EQ(eNodeMandatoryPending, nodeState(5));
    // The failure of node 5 does not stop the work on the others: node 6 comes later in the list
    // and is still configured.
    EXPECT_EQ(eNodeConfigured, nodeState(6));
    // For this warning the value is the node id and the source is 0. The boot warning is the other
    // way about, with the master as value and the slave as source.
    EXPECT_TRUE(serviceRecorder().hasError(warning(kErrorSlaveIdentity, 5, 0)));
    EXPECT_TRUE(serviceRecorder().hasError(alarm(kErrorCanConfigurationFailed, 0, 0)));
    // Its row is published all the same.
    EXPECT_EQ(3, readU8(kParamSyscanMembers, 1));
    EXPECT_EQ(5, readU8(kParamSyscanNodeId, 2));
    EXPECT_EQ(eNodeMandatoryPending, readU8(kParamSyscanNodeState, 2));
}

TEST_F(NetworkOnLine, SilentOptionalSlaveOnlyStaysUnconfirmed) {
    start(true, {{5, slaveObjects("0x00000005")}});
    loadAndConfigure(kListFiveAndSix);
    EXPECT_EQ(eNetworkConfigured, CCANopenNetworkManager_getState(manager_));
    EXPECT_EQ(eNodeOptionalPending, nodeState(6));
    EXPECT_EQ(eNodeConfigured, nodeState(5));
    // Withdrawals may be recorded, since a successful step takes back errors that an earlier
    // failure could have raised. Any entry that raises an error fails the test.
    for (const RecordedError& e : serviceRecorder().errorLog()) {
        EXPECT_TRUE(e.withdrawn) << "reported " << e.number;
    }
    EXPECT_EQ(1, transitions_.configuredCount());
}

TEST_F(NetworkOnLine, SlaveInItsBootLoaderIsCheckedButNotConfigured) {
    // The same slave as elsewhere, but with the top bit of the value set, which marks an active
    // boot loader.
    start(true, {{5, slaveObjects("0x80000005")}});
    loadAndConfigure("  <master nodeId=\"1\" heartbeatTime=\"100\"/>\n"
                     "  <slave nodeId=\"5\" heartbeatTime=\"200\"/>\n");
    EXPECT_EQ(eNetworkConfigured, CCANopenNetworkManager_getState(manager_));
    // The node counts as configured although nothing was written to it, so it does not hold up the
    // network. The alarm below is the sign that something is different.
    EXPECT_EQ(eNodeConfigured, nodeState(5));
    EXPECT_TRUE(serviceRecorder().hasError(alarm(kErrorSlaveBootLoader, 5, 0)));
    EXPECT_EQ("0", sim_->get(5, 0x1016, 1)) << "no heartbeat configured";
    EXPECT_EQ(5u, readU32(kParamSyscanDeviceTypeZQ, 2)) << "without the boot-loader bit";
}

TEST_F(NetworkOnLine, BadListsKeepTheManagerWaitingForTheList) {
    start(true);
    startManager();
    send(evLoadNetworkAssignment_Create("/opt/ZQ/prog/config/missing.xml"));
    EXPECT_EQ(eNetworkWaitAssignment, CCANopenNetworkManager_getState(manager_));
    EXPECT_TRUE(serviceRecorder().hasError(alarm(kErrorCanAssignmentNotLoaded, 0, 0)));
    // A failed load reports the waiting state as both old and new, with result -1, and the manager
    // is ready for the next list.
    EXPECT_TRUE(transitions_.has(4, 4, -1));

    // Another version loads as an empty list: the set-up fails for want of a master.
    static std::string other;
    other = "/opt/ZQ/prog/config/other.xml";
    SimTestRoot::writeFile(other, "<?xml version=\"1.0\"?>\n<network version=\"0.2\">\n"
                                  "  <master nodeId=\"1\"/>\n</network>\n");
    serviceRecorder().clear();
    send(evLoadNetworkAssignment_Create(other.c_str()));
    EXPECT_EQ(eNetworkWaitAssignment, CCANopenNetworkManager_getState(manager_));
    // The order matters: the second file could be read, which withdraws the first alarm, and only
    // then does the line set-up raise its own.
    EXPECT_EQ((std::vector<RecordedError>{alarm(kErrorCanAssignmentNotLoaded, 0, 0, true), alarm(kErrorCanLineSetupFailed, 0, 0)}),
              serviceRecorder().errorLog());
    // One entry is the start of the manager (0, 4, 0). The other two are the failed attempts, one
    // for each bad list.
    EXPECT_EQ(2u, transitions_.list().size() - 1);
}

TEST_F(NetworkOnLine, LineSetUpRunsAgainOnTheSameLine) {
    // The NMT master refuses a node it has already: a second set-up (a retry after a
    // failed one, a new list) must not fail on the nodes the first one registered.
    start(true, {{5, slaveObjects("0x00000005")}});
    static std::string path;
    path = writeList("  <master nodeId=\"1\"/>\n  <slave nodeId=\"5\" heartbeatTime=\"200\"/>\n");
    startManager();
    send(evLoadNetworkAssignment_Create(path.c_str()));
    ASSERT_EQ(eNetworkLoaded, CCANopenNetworkManager_getState(manager_));
    // The load event has already set up the line once. This call repeats it with the same nodes,
    // and the two calls below repeat it with a newly loaded assignment.
    EXPECT_EQ(0, CCANopenNetworkManager_setupLine(manager_));
    EXPECT_EQ(0, CCANopenNetworkManager_loadAssignment(manager_, path.c_str()));
    EXPECT_EQ(0, CCANopenNetworkManager_setupLine(manager_));
}

TEST_F(NetworkOnLine, DomainTransfersRefuseOversizeAndEmptyPieces) {
    start(true, {{5, slaveObjects("0x00000005",
                                  "0x2100 0 DOMAIN rw 01 02 03 04 05 06 07 08 09 0A 0B 0C\n"
                                  "0x2101 0 DOMAIN rw\n")}});
    static std::string path;
    path = writeList("  <master nodeId=\"1\"/>\n  <slave nodeId=\"5\"/>\n");
    startManager();
    send(evLoadNetworkAssignment_Create(path.c_str()));
    ASSERT_EQ(eNetworkLoaded, CCANopenNetworkManager_getState(manager_));

    // As long as the largest length asked for below, 300, so that even a transfer wrongly let
    // through would stay inside the buffer.
    std::uint8_t buffer[300] = {};
    // The length is followed by the piece size: 12 bytes in one piece of 12, the whole content of
    // the object.
    EXPECT_EQ(0, CCANopenNetworkManager_readDomain(manager_, 5, 0x2100, 0, 12, 12, buffer));
    EXPECT_EQ((std::vector<std::uint8_t>{1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12}),
              std::vector<std::uint8_t>(buffer, buffer + 12));
    const auto begin = std::chrono::steady_clock::now();
    // 256 is the first length refused. A piece size of 255 is itself within the limit, so it is
    // the total that is turned down.
    EXPECT_EQ(1, CCANopenNetworkManager_readDomain(manager_, 5, 0x2100, 0, 256, 255, buffer)) << "above 255";
    EXPECT_EQ(1, CCANopenNetworkManager_writeDomain(manager_, 5, 0x2100, 0, 300, 255, buffer)) << "above 255";
    // 0x2101 has no content yet, so a piece brings no bytes and the remaining 10 would never
    // shrink. This check must come before the write below, which fills the object.
    EXPECT_EQ(1, CCANopenNetworkManager_readDomain(manager_, 5, 0x2101, 0, 10, 10, buffer)) << "zero-byte piece";
    EXPECT_EQ(1, CCANopenNetworkManager_readDomain(manager_, 5, 0x2100, 0, 10, 0, buffer)) << "piece size 0";
    // The four refusals must come at once and not by way of time-outs or endless repeats. The
    // bound is stretched by the test time scale for slow hosts.
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::seconds(2) * testTimeScale());

    const std::uint8_t data[4] = {0xA, 0xB, 0xC, 0xD};
    EXPECT_EQ(0, CCANopenNetworkManager_writeDomain(manager_, 5, 0x2101, 0, 4, 4, data));
    EXPECT_EQ(0, CCANopenNetworkManager_readDomain(manager_, 5, 0x2101, 0, 4, 4, buffer));
    EXPECT_EQ((std::vector<std::uint8_t>{0xA, 0xB, 0xC, 0xD}), std::vector<std::uint8_t>(buffer, buffer + 4));
}

TEST_F(NetworkOnLine, ReloadWhileAnotherThreadTransfersFreesNothingInUse) {
    start(true, {{5, slaveObjects("0x00000005", "0x2100 0 DOMAIN rw 01 02 03 04 05 06 07 08\n")}});
    static std::string path;
    path = writeList("  <master nodeId=\"1\"/>\n  <slave nodeId=\"5\"/>\n");
    startManager();
    send(evLoadNetworkAssignment_Create(path.c_str()));
    ASSERT_EQ(eNetworkLoaded, CCANopenNetworkManager_getState(manager_));

    // The reader uses these variables by reference, so they have to outlive it; the join at the
    // end sees to that.
    std::atomic<bool> stop{false};
    std::atomic<int> transfers{0};
    std::atomic<int> failures{0};
    std::atomic<int> lastFailure{0};
    std::atomic<int> late{0};
    std::mutex progressLock;
    std::condition_variable progress;
    std::thread reader([&] {
        std::uint8_t buffer[8];
        while (!stop.load()) {
            if (CCANopenNetworkManager_readDomain(manager_, 5, 0x2100, 0, 8, 8, buffer) == 0) {
                // The count is raised under the lock that the waiting side holds while it checks.
                // Without it, a notification could fall between check and sleep and be lost.
                std::lock_guard<std::mutex> guard(progressLock);
                ++transfers;
                progress.notify_all();
            } else {
                // A slave that a busy host lets answer after the SDO time-out
                // is no fault of the reload; any other failure is.
                const CSdoClient* client = CCANopenNetworkManager_getSdoClient(manager_, 5);
                // With no client for node 5 the result is -1, which counts as a failure: a reload
                // must not leave the reader without one.
                const int result = client != nullptr ? CSdoClient_getLastResult(client) : -1;
                if (result == kCoFrontSdoTimeout || result == kSdoClientNoConfirmation) {
                    ++late;
                } else {
                    lastFailure = result;
                    ++failures;
                }
            }
            // The results of these two calls are not looked at. They are here to search the slaves
            // while the other thread replaces them.
            CCANopenNetworkManager_getSlaveState(manager_, 5);
            CCANopenNetworkManager_getSlaveNode(manager_, 5);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));  // as a periodic reader does
        }
    });
    // Reloads go on until the reader has transferred across them, however
    // slowly a busy host lets it run (at least three reloads, each of them
    // with transfers before and after it).
    const auto transfersAfter = [&](int count) {
        std::unique_lock<std::mutex> lock(progressLock);
        // Returns false if the count is not reached within 20 seconds, so a reader that is stuck
        // fails the test instead of hanging it.
        return progress.wait_for(lock, std::chrono::seconds(20), [&] { return transfers.load() >= count; });
    };
    // EXPECT, not ASSERT, from here to the join: a fatal failure would return with the thread
    // still joinable, and destroying it then ends the whole process.
    EXPECT_TRUE(transfersAfter(1));
    for (int k = 0; k < 3; ++k) {
        EXPECT_EQ(0, CCANopenNetworkManager_loadAssignment(manager_, path.c_str()));
        CCANopenNetworkManager_onNodeState(manager_, 5, kNmtPreOperational);
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        // The target is taken after the reload. With 7 transfers done by now it waits for the 8th,
        // so at least one ends after each reload.
        EXPECT_TRUE(transfersAfter(transfers.load() + 1)) << "reload " << k;
    }
    // Must come before the join, since the reader's loop ends only on this flag.
    stop.store(true);
    reader.join();
    EXPECT_EQ(0, failures.load()) << "last result " << lastFailure.load() << ", " << late.load() << " late";
    EXPECT_NE(nullptr, CCANopenNetworkManager_getSlaveNode(manager_, 5));
}

}  // namespace

namespace {

// Opens the file anew on each call and so sees what the simulator has added since. A line counts
// once however often it contains the text, and a file that cannot be opened gives 0.
std::size_t countLines(const std::string& path, const std::string& part) {
    std::ifstream log(path);
    std::size_t count = 0;
    for (std::string line; std::getline(log, line);) {
        count += line.find(part) != std::string::npos ? 1 : 0;
    }
    return count;
}

// Answers that come after the client's time-out are lost transfers: the
// configuration is refused, and the next request configures the slave in
// full, every transfer on the line again (none held by a lost one).
TEST_F(NetworkOnLine, AConfigurationWhoseAnswersCameTooLateIsDoneInFullByTheNextRequest) {
    start(true, {{5, slaveObjects("0x00000005")}});
    static std::string path;
    path = writeList("  <master nodeId=\"1\" heartbeatTime=\"100\" syncCyclePeriod=\"100000\"/>\n"
                     "  <slave nodeId=\"5\" nmtOptional=\"no\" heartbeatTime=\"200\"/>\n");
    startManager();
    send(evLoadNetworkAssignment_Create(path.c_str()));
    ASSERT_EQ(eNetworkLoaded, CCANopenNetworkManager_getState(manager_));
    CSdoClient* client = CCANopenNetworkManager_getSdoClient(manager_, 5);
    ASSERT_NE(nullptr, client);
    // 20 ms against an answer delay of at least several hundred: each transfer to node 5 is given
    // up long before its answer arrives. Both are set only after the load, which needs normal
    // answers.
    CSdoClient_setTimeout(client, 20);
    ASSERT_TRUE(sim_->command("delay 5 " + std::to_string(scaledMs(600))));
    send(evNetworkConfigure_Create());
    EXPECT_EQ(eNetworkLoaded, CCANopenNetworkManager_getState(manager_));
    EXPECT_TRUE(transitions_.has(eNetworkLoaded, eNetworkLoaded, -1));
    EXPECT_EQ(0, transitions_.configuredCount());

    ASSERT_TRUE(sim_->command("delay 5 0"));
    // The same client is used again, so its time-out has to be put back before the second attempt.
    CSdoClient_setTimeout(client, kPatientSdoTimeoutMs);
    const std::string log = board_.root->dir() + "/sdo.log";
    // Late answers still under way when the delay ends are let pass first.
    std::this_thread::sleep_for(std::chrono::milliseconds(scaledMs(700)));
    // Counted only after the pause, so that writes of the refused attempt are already in the
    // number.
    const std::size_t heartbeatWrites = countLines(log, "write 0x1017:00");
    send(evNetworkConfigure_Create());
    ASSERT_EQ(eNetworkConfigured, CCANopenNetworkManager_getState(manager_));
    EXPECT_EQ(1, transitions_.configuredCount());
    EXPECT_EQ(eNodeConfigured, nodeState(5));
    EXPECT_EQ(0, CSdoClient_getLastResult(client));
    // Exactly one more write is wanted: none would mean the step was skipped as already done. It
    // is polled because the log is written by another process and may lag behind.
    EXPECT_TRUE(waitUntil([&] { return countLines(log, "write 0x1017:00") == heartbeatWrites + 1; }))
        << "the slave's heartbeat is written by the configuration that succeeded";
    EXPECT_EQ("200", sim_->get(5, 0x1017, 0));
    EXPECT_EQ("66536", sim_->get(5, 0x1016, 1));
}

}  // namespace
