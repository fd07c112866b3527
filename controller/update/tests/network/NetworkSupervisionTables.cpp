// The network manager's tables that need no slave: node-state supervision,
// emergencies, CAN status flags, the start without CAN line and the bounded
// read of the task state.

#include "NetworkTestSupport.h"

#include "canopen/USRMaster.h"
#include "update/CCANopenMasterNode.h"
#include "update/CCANopenSlaveNode.h"
#include "testsupport/TimeScale.h"

namespace {

// Builds an expected warning for comparison with the recorded log. With withdrawn true it stands
// for the same warning being taken back.
RecordedError warning(std::uint32_t number, std::uint32_t value, std::uint32_t source, bool withdrawn = false) {
    return RecordedError{kErrorClassWarning, number, value, source, withdrawn};
}

// Gives each test a manager whose statechart is not running yet. Tests that need it running call
// startManager themselves; the table tests call the manager's functions directly.
class NetworkWithoutLine : public NetworkLine {
protected:
    void SetUp() override { start(false); }
    // The master node 1, as a load would give it.
    void giveMaster() {
        CCANopenMasterNode* master = CCANopenMasterNode_Create(1, kMasterId);
        ASSERT_NE(nullptr, master);
        CCANopenNetworkManager_setMasterNode(manager_, master);
    }
};

// The manager ends in the no-line state by itself, and that state is final for the events sent
// here.
TEST_F(NetworkWithoutLine, StartEndsInStateTwoWithAlarmSourceOneAndNoNotification) {
    startManager();
    EXPECT_EQ(eNetworkNoLine, CCANopenNetworkManager_getState(manager_));
    EXPECT_EQ(1, CCANopenNetworkManager_isInNoLine(manager_));
    // Compares the whole log, so a second error or a different source would fail as well.
    EXPECT_EQ((std::vector<RecordedError>{{kErrorClassAlarm, kErrorCanConfigurationFailed, 0, kSourceNoLine, false}}),
              serviceRecorder().errorLog());
    EXPECT_TRUE(transitions_.list().empty()) << "no state-change notification";
    // Every later event is ignored.
    send(evLoadNetworkAssignment_Create("/no/such/file.xml"));
    // send waits until the manager's task is idle, so the checks below see the state after the
    // events were handled. The log is not cleared in between: its size of 1 is still the alarm
    // from the start.
    send(evNetworkConfigure_Create());
    send(evNetworkRestart_Create());
    EXPECT_EQ(eNetworkNoLine, CCANopenNetworkManager_getState(manager_));
    EXPECT_EQ(1u, serviceRecorder().errorLog().size());
    EXPECT_TRUE(transitions_.list().empty());
}

// The read goes through the parameter manager. The time is checked too, because a read that waited
// for an answer could return the same value, only late.
TEST_F(NetworkWithoutLine, TaskStateReadsTwoFortyAtOnceWithoutFront) {
    const auto begin = std::chrono::steady_clock::now();
    EXPECT_EQ(kTaskStateNoFront, readU8(kParamSyscanTaskState, 1));
    EXPECT_LT(std::chrono::steady_clock::now() - begin, std::chrono::milliseconds(500) * testTimeScale());
}

TEST_F(NetworkWithoutLine, SlaveStateOfIdsOutOfRangeAndServicesWithoutNodes) {
    // Ids above 127 answer 5, while id 0 and an id not loaded yet answer 0. Callers thus get a
    // state for an id outside the table instead of an access beyond it.
    EXPECT_EQ(5, CCANopenNetworkManager_getSlaveState(manager_, 200));
    EXPECT_EQ(5, CCANopenNetworkManager_getSlaveState(manager_, 128));
    EXPECT_EQ(0, CCANopenNetworkManager_getSlaveState(manager_, 0));
    EXPECT_EQ(0, CCANopenNetworkManager_getSlaveState(manager_, 5)) << "before the first load";
    EXPECT_EQ(nullptr, CCANopenNetworkManager_getSlaveNode(manager_, 0));
    EXPECT_EQ(nullptr, CCANopenNetworkManager_getSlaveNode(manager_, 130));
    EXPECT_EQ(nullptr, CCANopenNetworkManager_getSdoClient(manager_, 5));
    std::uint8_t buffer[8] = {};
    // Both domain services answer 1 when the node is missing, whereas the reset below answers -1
    // for the missing line.
    EXPECT_EQ(1, CCANopenNetworkManager_readDomain(manager_, 5, 0x2100, 0, 8, 8, buffer)) << "no node";
    EXPECT_EQ(1, CCANopenNetworkManager_writeDomain(manager_, 5, 0x2100, 0, 8, 8, buffer)) << "no node";
    EXPECT_EQ(-1, CCANopenNetworkManager_resetSlaveErrors(manager_, 0)) << "no line";
}

// Operational and NotOperational: evNodeOperational, evNodeNotOperational
// (the latter also when a configured or operational slave leaves operation).
enum class Sent { None, Operational, NotOperational };

// One row: the node state set beforehand, the NMT state reported for the node, and the node state,
// errors and queued event expected afterwards.
struct NodeStateCase {
    std::int32_t state;
    std::uint8_t reported;
    std::int32_t next;
    std::vector<RecordedError> errors;  // value master id 1, source node 5
    Sent sent;
};

// Events the manager queued to itself (its task is not started here).
unsigned long queued(CCANopenNetworkManager* manager) { return frameworkTaskQueueHighWater(&manager->ric_task); }

// State 5 is entered on a lost heartbeat or a guarding event and reports the guarding warning
// once: a further loss in state 5 adds nothing, and leaving it withdraws the warning. A boot-up in
// state 4 or 6 leads to 7, and the rows for 7 show that neither a boot-up nor an operational
// report leads out of it.
TEST_F(NetworkWithoutLine, NodeStateSupervisionTable) {
    // The master's id is the value in the expected warnings, so it has to be set before the first
    // row.
    giveMaster();
    const std::vector<NodeStateCase> cases = {
        {1, kNmtBootUp, 1, {warning(kErrorNodeBooted, 1, 5)}, Sent::None},
        {1, kNmtPreOperational, 1, {warning(kErrorNodeBooted, 1, 5)}, Sent::None},
        {1, kNmtOperational, 1, {}, Sent::None},
        {2, kNmtBootUp, 4, {}, Sent::NotOperational},
        {3, kNmtPreOperational, 4, {}, Sent::NotOperational},
        {2, kNmtOperational, 6, {}, Sent::Operational},
        {3, kNmtOperational, 6, {}, Sent::Operational},
        {3, kNmtHeartbeatLost, 3, {}, Sent::None},
        {4, kNmtOperational, 6, {}, Sent::Operational},
        {4, kNmtBootUp, 7, {warning(kErrorNodeBooted, 1, 5)}, Sent::NotOperational},
        {4, kNmtPreOperational, 4, {}, Sent::None},
        {4, kNmtHeartbeatLost, 5, {warning(kErrorNodeGuarding, 1, 5)}, Sent::NotOperational},
        {4, kNmtGuardingUnexpected, 5, {warning(kErrorNodeGuarding, 1, 5)}, Sent::NotOperational},
        {5, kNmtBootUp, 4, {warning(kErrorNodeGuarding, 1, 5, true)}, Sent::NotOperational},
        {5, kNmtPreOperational, 4, {warning(kErrorNodeGuarding, 1, 5, true)}, Sent::NotOperational},
        {5, kNmtOperational, 6, {warning(kErrorNodeGuarding, 1, 5, true)}, Sent::Operational},
        {5, kNmtHeartbeatLost, 5, {}, Sent::None},
        {6, kNmtBootUp, 7, {warning(kErrorNodeBooted, 1, 5)}, Sent::NotOperational},
        {6, kNmtPreOperational, 7, {warning(kErrorNodeBooted, 1, 5)}, Sent::NotOperational},
        {6, kNmtHeartbeatLost, 5, {warning(kErrorNodeGuarding, 1, 5)}, Sent::NotOperational},
        {6, kNmtGuardingUnexpected, 5, {warning(kErrorNodeGuarding, 1, 5)}, Sent::NotOperational},
        {6, kNmtStopped, 6, {}, Sent::None},
        {7, kNmtOperational, 7, {}, Sent::None},
        {7, kNmtBootUp, 7, {}, Sent::None},
        {0, kNmtBootUp, 0, {}, Sent::None},
    };
    for (const NodeStateCase& c : cases) {
        SCOPED_TRACE(testing::Message() << "node state " << c.state << ", reported " << int(c.reported));
        // The state is forced for each row, so no row depends on the result of the one before.
        setNodeState(5, c.state);
        serviceRecorder().clear();
        // The mark is the highest fill of the queue. As no task takes events out, it rises by one
        // with each event sent and can be compared before and after the call.
        const unsigned long before = queued(manager_);
        CCANopenNetworkManager_onNodeState(manager_, 5, c.reported);
        EXPECT_EQ(c.next, nodeState(5));
        // The reported NMT state is stored even where the node state stays as it was, as in the
        // row with node state 7 and kNmtOperational.
        EXPECT_EQ(c.reported, CCANopenNetworkManager_getRealNmtState(manager_, 5));
        EXPECT_EQ(c.errors, serviceRecorder().errorLog());
        // Both kinds of sent event count the same here: one more entry in the queue.
        EXPECT_EQ(c.sent == Sent::None ? before : before + 1, queued(manager_));
    }
}

// Between the load and the configuration an assigned slave is in node state
// 1 too: its boot-up and pre-operational heartbeats are expected then and
// report nothing (an unassigned node's still report 60708, table above).
TEST_F(NetworkWithoutLine, AnAssignedSlaveBootingBeforeItsConfigurationReportsNothing) {
    giveMaster();
    // The slave node in the table is the difference from the row {1, kNmtBootUp} above: with the
    // same state and the same report, the warning is left out once the node is assigned.
    CCANopenSlaveNode* slave = CCANopenSlaveNode_Create(1, 5);
    ASSERT_NE(nullptr, slave);
    CCANopenNetworkManager_addSlave(manager_, slave);
    for (std::uint8_t reported : {kNmtBootUp, kNmtPreOperational}) {
        // Set again for each report, so the pre-operational case also starts from state 1.
        setNodeState(5, eNodeUnassigned);
        serviceRecorder().clear();
        const unsigned long before = queued(manager_);
        CCANopenNetworkManager_onNodeState(manager_, 5, reported);
        EXPECT_EQ(eNodeUnassigned, nodeState(5));
        EXPECT_EQ(reported, CCANopenNetworkManager_getRealNmtState(manager_, 5));
        EXPECT_TRUE(serviceRecorder().errorLog().empty()) << int(reported);
        EXPECT_EQ(before, queued(manager_));
    }
}

TEST_F(NetworkWithoutLine, NodeOperationalWhileWaitingForTheNodesGoesOperationalOnceNoneIsConfigured) {
    // Nothing enters state 1; its transitions still hold when it is in it.
    frameworkUseTestClock(1);
    startManager();
    giveMaster();
    {
        // The block ends before setNodeState is called, because that function takes tableLock
        // itself and the mutex is not recursive.
        std::lock_guard<std::mutex> guard(manager_->tableLock);
        // Forced by hand: without a line the manager has settled in eNetworkNoLine, where it
        // ignores events.
        manager_->state = eNetworkWaitOperational;
    }
    // One node that is configured but not operational is enough to hold the network in the waiting
    // state when the event arrives.
    setNodeState(5, eNodeConfigured);
    serviceRecorder().clear();
    send(evNodeOperational_Create());
    EXPECT_EQ(eNetworkWaitOperational, CCANopenNetworkManager_getState(manager_));
    // The list is compared as a whole, so it depends on the recorder having been cleared just
    // before the event.
    EXPECT_EQ((std::vector<std::uint32_t>{kTraceWaitOperational}), serviceRecorder().eventCodes());
    // The node stays configured: after 5000 ms the network goes back to 7 with 60713.
    serviceRecorder().clear();
    frameworkTestClockAdvance(kWaitOperationalMs);
    // Advancing the clock only makes the time-out due; the manager's own task handles it, so the
    // state is read after that task is idle.
    ASSERT_EQ(1, frameworkTaskWaitIdle(&manager_->ric_task, 2000));
    EXPECT_EQ(eNetworkConfigured, CCANopenNetworkManager_getState(manager_));
    // The callback gets 7 as the old state too, although getState answered eNetworkWaitOperational
    // before the time-out.
    EXPECT_TRUE(transitions_.has(7, 7, -1));
    EXPECT_TRUE(serviceRecorder().hasError({kErrorClassAlarm, kErrorCanNotOperational, 0, 0, false}));
    // Returns to real time, since the clock setting is not part of the fixture.
    frameworkUseTestClock(0);
}

// The emergency's error code and five manufacturer bytes, followed by the action, error id and
// source expected in the record.
struct EmergencyCase {
    std::uint16_t errorCode;
    std::uint8_t bytes[5];
    std::uint32_t action;
    std::uint32_t errorId;
    std::uint32_t source;
};

// Collects the records passed to the error callback. Each is copied, so the test can read it after
// the callback has returned; instance carries the object, as the callback is a plain function.
struct EmergencySeen {
    std::vector<CCANopenErrorRecord> records;
    static void take(void* instance, const CCANopenErrorRecord* record) {
        static_cast<EmergencySeen*>(instance)->records.push_back(*record);
    }
};

TEST_F(NetworkWithoutLine, EmergencyActionsTable) {
    // The top hexadecimal digit of the code picks the action for 0xA to 0xE. The bytes then hold
    // the id in three and the source in two, lowest byte first: 0x39, 0xEA, 0x00 is 0x00EA39 =
    // 59961, and 0x05, 0x00 is 5. Other codes become an information with kErrorSlaveEmergency and
    // the code itself as source, whatever the bytes are.
    const EmergencyCase cases[] = {
        {0xA123, {0x39, 0xEA, 0x00, 0x05, 0x00}, eCANopenReportAlarm, 59961, 5},
        {0xB123, {0x39, 0xEA, 0x00, 0x05, 0x00}, eCANopenUnreportAlarm, 59961, 5},
        {0xC000, {0x01, 0x02, 0x03, 0x04, 0x05}, eCANopenReportWarning, 0x030201, 0x0504},
        {0xD7FF, {0x01, 0x02, 0x03, 0x04, 0x05}, eCANopenUnreportWarning, 0x030201, 0x0504},
        {0xEFFF, {0xFF, 0xFF, 0xFF, 0xFF, 0xFF}, eCANopenReportInformation, 0xFFFFFF, 0xFFFF},
        {0x8130, {0x39, 0xEA, 0x00, 0x05, 0x00}, eCANopenReportInformation, kErrorSlaveEmergency, 0x8130},
        {0x9FFF, {0, 0, 0, 0, 0}, eCANopenReportInformation, kErrorSlaveEmergency, 0x9FFF},
        {0xF000, {1, 1, 1, 1, 1}, eCANopenReportInformation, kErrorSlaveEmergency, 0xF000},
        {0x0000, {0, 0, 0, 0, 0}, eCANopenReportInformation, kErrorSlaveEmergency, 0},
    };
    USR_EmergencyRecord emergency{};
    CCANopenNetworkManager_onEmergency(manager_, 9, &emergency);  // no callback yet: nothing
    EmergencySeen seen;
    CCANopenNetworkManager_setErrorCallback(manager_, &seen, EmergencySeen::take);
    // The callback is set by now, so it is the null record that keeps the list empty.
    CCANopenNetworkManager_onEmergency(manager_, 9, nullptr);
    EXPECT_TRUE(seen.records.empty());
    for (const EmergencyCase& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << "error code 0x" << c.errorCode);
        seen.records.clear();
        emergency.errorCode = c.errorCode;
        emergency.errorRegister = 0x11;
        std::copy(c.bytes, c.bytes + 5, emergency.manufacturer);
        CCANopenNetworkManager_onEmergency(manager_, 9, &emergency);
        ASSERT_EQ(1u, seen.records.size());
        EXPECT_EQ(c.action, seen.records[0].action);
        EXPECT_EQ(c.errorId, seen.records[0].errorId);
        EXPECT_EQ(c.source, seen.records[0].source);
        // The record names the sending node separately from the source: in the first row the
        // sender is 9 and the source 5.
        EXPECT_EQ(9, seen.records[0].nodeId);
    }
    // seen is local to this test while the manager lives until TearDown, so the callback must not
    // stay registered. The emergency sent next is the last row's, which did produce a record while
    // the callback was set.
    CCANopenNetworkManager_clearErrorCallback(manager_);
    seen.records.clear();
    CCANopenNetworkManager_onEmergency(manager_, 9, &emergency);
    EXPECT_TRUE(seen.records.empty());
}

// Status flags and the warnings they must give, in the order in which they are reported.
struct FlagCase {
    std::uint16_t flags;
    std::vector<std::pair<std::uint32_t, bool>> errors;  // number, withdrawn
};

TEST_F(NetworkWithoutLine, CanStatusFlagsTable) {
    // Two bits may share one error: 0x0001 and 0x0040 both mean bus-off, and 0x0041 reports it
    // once. 0x0010 and 0x0800 withdraw what 0x0008 and 0x0400 report. 0x8C1E sets seven reporting
    // bits and gives seven entries from the lowest bit up; the bits of 0x7300 report nothing.
    const std::vector<FlagCase> cases = {
        {0x0001, {{kErrorCanBusOff, false}}},
        {0x0002, {{kErrorCanRxOverflow, false}}},
        {0x0004, {{kErrorCanTxOverflow, false}}},
        {0x0008, {{kErrorCanErrorPassive, false}}},
        {0x0010, {{kErrorCanErrorPassive, true}}},
        {0x0020, {{kErrorCanWarning, false}}},
        {0x0040, {{kErrorCanBusOff, false}}},
        {0x0041, {{kErrorCanBusOff, false}}},
        {0x0080, {{kErrorCanWarning, false}}},
        {0x0400, {{kErrorNodeGuarding, false}}},
        {0x0800, {{kErrorNodeGuarding, true}}},
        {0x8000, {{kErrorCanDriver, false}}},
        {0x0401, {{kErrorCanBusOff, false}, {kErrorNodeGuarding, false}}},
        {0x8C1E,
         {{kErrorCanRxOverflow, false},
          {kErrorCanTxOverflow, false},
          {kErrorCanErrorPassive, false},
          {kErrorCanErrorPassive, true},
          {kErrorNodeGuarding, false},
          {kErrorNodeGuarding, true},
          {kErrorCanDriver, false}}},
        {0x0000, {}},
        {0x7300, {}},
    };
    // The round without a master has to come first, since the master stays set once given.
    for (int withMaster = 0; withMaster < 2; ++withMaster) {
        if (withMaster == 1) {
            giveMaster();
        }
        const std::uint32_t id = withMaster == 1 ? kMasterId : 0;
        for (const FlagCase& c : cases) {
            SCOPED_TRACE(testing::Message() << std::hex << "flags 0x" << c.flags << " master " << withMaster);
            serviceRecorder().clear();
            CCANopenNetworkManager_onLineStatus(manager_, c.flags);
            std::vector<RecordedError> expected;
            for (const auto& e : c.errors) {
                // Line errors carry the master's id both as value and as source, or 0 in both
                // without a master; the node warnings above name the slave as source.
                expected.push_back(warning(e.first, id, id, e.second));
            }
            EXPECT_EQ(expected, serviceRecorder().errorLog());
        }
    }
}

}  // namespace
