// Master and slave node records against the simulated slaves and the
// controller's own dictionary: identity checks, and the object sequences of
// the PDO configuration, the heartbeats and the NMT master's assignment as
// the slave's SDO access log shows them.

#include "SimLineFixture.h"

#include "update/CCANopenMasterNode.h"
#include "update/CCANopenPdo.h"
#include "update/CCANopenSlaveNode.h"
#include "update/CSdoClient.h"
#include "testsupport/TimeScale.h"

#include <atomic>
#include <chrono>
#include <thread>

namespace {

// The C-style Destroy function runs when the pointer leaves its scope, so a record is also
// released when an ASSERT ends its test early.
struct SlaveDeleter {
    void operator()(CCANopenSlaveNode* n) const { CCANopenSlaveNode_Destroy(n); }
};
struct MasterDeleter {
    void operator()(CCANopenMasterNode* n) const { CCANopenMasterNode_Destroy(n); }
};
using SlavePtr = std::unique_ptr<CCANopenSlaveNode, SlaveDeleter>;
using MasterPtr = std::unique_ptr<CCANopenMasterNode, MasterDeleter>;

using NodeConfigurationOnTheLine = SimLine;

// Where the object sequence is the point, not the time-out: a slave process
// that a busy host starves still answers within this SDO time-out, and the
// wait for its access log is bounded only against a hang.
constexpr std::uint16_t kPatientSdoTimeoutMs = 2000;
constexpr int kSdoLogWaitMs = 30000;

// Returns the pointer it was given, so that a Create call can be wrapped directly in a SlavePtr
// initialiser. Ownership does not change here.
CCANopenSlaveNode* patient(CCANopenSlaveNode* slave) {
    CSdoClient_setTimeout(CCANopenSlaveNode_getSdoClient(slave), kPatientSdoTimeoutMs);
    return slave;
}

// A zero field means no expectation: the check fills it from the slave. A non-zero field is
// compared. The codes go by object in tens: in the second group, -20 is a maker device type that
// cannot be read and -21 one that differs.
TEST_F(NodeConfigurationOnTheLine, SlaveIdentityChecksTakeOverMissingValuesAndCompareGivenOnes) {
    const struct {
        const char* what;
        std::uint8_t node;
        std::uint32_t deviceType, deviceTypeZQ, vendor, product, revision, serial;
        int result;
    } cases[] = {
        {"nothing expected: all taken over", 5, 0, 0, 0, 0, 0, 0, 0},
        {"all expected and right", 5, 0x20191, 0x24, 0x5A51, 0x77, 0x10002, 0x1234, 0},
        {"device type differs", 5, 0x20192, 0, 0, 0, 0, 0, -11},
        {"maker device type differs", 5, 0, 0x25, 0, 0, 0, 0, -21},
        {"vendor differs", 5, 0, 0, 0x5A52, 0, 0, 0, -31},
        {"product differs", 5, 0, 0, 0, 0x78, 0, 0, -41},
        {"revision differs", 5, 0, 0, 0, 0, 0x10003, 0, -51},
        {"serial differs", 5, 0, 0, 0, 0, 0, 0x1235, -61},
        {"no maker device type", 6, 0, 0, 0, 0, 0, 0, -20},
        {"boot loader active passes", 7, 0, 0x24, 0, 0, 0, 0, 0},
    };
    // Each row needs a record of its own. A passing check stores the slave's values in the fields
    // that were zero, and the next check would take them as expectations.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SlavePtr slave(CCANopenSlaveNode_Create(1, c.node));
        slave->deviceType = c.deviceType;
        slave->deviceTypeZQ = c.deviceTypeZQ;
        slave->vendorID = c.vendor;
        slave->productCode = c.product;
        slave->revisionNumber = c.revision;
        slave->serialNumber = c.serial;
        ASSERT_EQ(0, CCANopenSlaveNode_ensureSdoClient(slave.get()));
        // 333 differs from the 100 ms a new client starts with in these tests, so a check that
        // left the default behind instead of the caller's value would be noticed.
        CSdoClient_setTimeout(CCANopenSlaveNode_getSdoClient(slave.get()), 333);
        EXPECT_EQ(c.result, CCANopenSlaveNode_checkIdentity(slave.get()));
        EXPECT_EQ(333, CSdoClient_getTimeout(CCANopenSlaveNode_getSdoClient(slave.get()))) << "time-out restored";
        // Both passing rows of node 5 must end in the same record, whether its identity fields
        // started at zero or already held the right values. The versions, the build number and the
        // two flags are results only; no row sets them beforehand.
        if (c.result == 0 && c.node == 5) {
            EXPECT_EQ(0x20191u, slave->deviceType);
            EXPECT_EQ(0x24u, slave->deviceTypeZQ);
            EXPECT_EQ(0x5A51u, slave->vendorID);
            EXPECT_EQ(0x77u, slave->productCode);
            EXPECT_EQ(0x10002u, slave->revisionNumber);
            EXPECT_EQ(0x1234u, slave->serialNumber);
            EXPECT_EQ(3u, slave->hardwareVersion);
            EXPECT_EQ(0x01020304u, slave->softwareVersion);
            EXPECT_EQ(77u, slave->buildNumber);
            EXPECT_EQ(1, slave->updateFlag);
            EXPECT_EQ(1, slave->applicationActive);
        }
        // The row expects 0x24 and passes, so the boot loader bit is taken off before the
        // comparison, not just before the value is stored.
        if (c.node == 7) {
            EXPECT_EQ(0, slave->applicationActive) << "the top bit marks the boot loader";
            EXPECT_EQ(0x24u, slave->deviceTypeZQ) << "stored without the bit";
            EXPECT_EQ(0u, slave->hardwareVersion) << "absent versions leave their fields";
        }
    }
}

// The check polls object 0x1000 up to 20 times, each for at most 200 ms, and then answers -10. The
// later identity objects are not asked for, which is why the log may show nothing but 0x1000.
TEST_F(NodeConfigurationOnTheLine, ASilentSlaveIsMissingWithItsTimeoutRestored) {
    // A silenced node still logs the requests that reach it, so the log can show the polling
    // although no answer comes back.
    ASSERT_TRUE(command("silence 5 on", "ok silent"));
    SlavePtr slave(CCANopenSlaveNode_Create(1, 5));
    ASSERT_EQ(0, CCANopenSlaveNode_ensureSdoClient(slave.get()));
    CSdoClient* client = CCANopenSlaveNode_getSdoClient(slave.get());
    CSdoClient_setTimeout(client, 250);
    // Entries from this position on belong to the check below; earlier ones are left out of the
    // count.
    const std::size_t before = sdoLog(5).size();
    // Another task sends through the same client while the identity is
    // polled (the error handler's slave reset): it keeps the client's own
    // time-out all the while.
    std::atomic<bool> polling{true};
    // The thread only counts deviations, and the test asserts the sum after the join, so many bad
    // samples give one report.
    std::atomic<int> otherTimeouts{0};
    std::thread otherTask([&] {
        while (polling.load()) {
            if (CSdoClient_getTimeout(client) != 250)
                ++otherTimeouts;
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-10, CCANopenSlaveNode_checkIdentity(slave.get()));
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    // The flag must be cleared before the join, or the thread would loop for ever. Between the
    // thread's start and its join only EXPECT is used: an ASSERT would return from the test with
    // the thread still joinable, and its destructor would terminate the process.
    polling = false;
    otherTask.join();
    EXPECT_EQ(0, otherTimeouts.load()) << "the poll's own time-out stays out of the shared client";
    EXPECT_EQ(250, CSdoClient_getTimeout(CCANopenSlaveNode_getSdoClient(slave.get())));
    // 20 reads of 200 ms make 4000 ms; the further 1000 ms, scaled for slow hosts, is scheduling
    // slack.
    EXPECT_LT(took, 20 * 200 + 1000 * testTimeScale()) << "each read waits at most 200 ms";
    // Leaves requests that are still on their way time to appear in the slave's log before it is
    // read.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    const std::vector<SdoAccess> log = sdoLog(5);
    // What reached the slave (a request may be refused by the stack while an
    // earlier given-up one still holds its channel, so not always all 20).
    EXPECT_GT(log.size(), before);
    EXPECT_LE(log.size(), before + 20);
    for (std::size_t i = before; i < log.size(); ++i)
        EXPECT_EQ(0x1000, log[i].index);
    EXPECT_EQ(0u, slave->deviceType) << "nothing taken over";
}

TEST_F(NodeConfigurationOnTheLine, AnUnansweredSlaveCostsExactlyTwentyReadsOf200Ms) {
    // With the stack stopped nothing is confirmed: every read waits its full
    // 4 x 50 ms and leaves its transfer slot taken, so the slots count the reads.
    USR_Terminate();
    // USR_Terminate only asks the stack to stop. The reads may start once it has ended, otherwise
    // an early one could still be confirmed and give back its slot.
    USR_WaitTerminated();
    SlavePtr slave(CCANopenSlaveNode_Create(1, 5));
    ASSERT_EQ(0, CCANopenSlaveNode_ensureSdoClient(slave.get()));
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(-10, CCANopenSlaveNode_checkIdentity(slave.get()));
    const auto took =
        std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() - start).count();
    EXPECT_EQ(100, CSdoClient_getTimeout(CCANopenSlaveNode_getSdoClient(slave.get()))) << "time-out restored";
    int taken = 0;
    // A slot stays in use when its transfer is given up without a confirmation, so the sum equals
    // the number of reads as long as none was taken before the check.
    for (const CCANopenSdoSlot& slot : front_->slots)
        taken += slot.inUse ? 1 : 0;
    EXPECT_EQ(20, taken) << "exactly 20 reads";
    // The lower bound is 3980 ms: the 20 ms allowance gives each of the 20 reads one millisecond
    // for timer rounding.
    EXPECT_GE(took, 20 * 200 - 20);
    EXPECT_LT(took, 20 * 200 + 2000 * testTimeScale());
}

TEST_F(NodeConfigurationOnTheLine, TheMastersCheckRunsAgainstTheControllersOwnDictionary) {
    ASSERT_EQ(0, CCANopenFront_setDeviceType(front_, 0x191));
    // The top bit is set on purpose. The check has to drop it, 0x80000024 becoming 0x24, to match
    // the second row and to store the value expected below.
    ASSERT_EQ(0, CCANopenFront_setDeviceTypeZQ(front_, 0x80000024));
    ASSERT_EQ(0, CCANopenFront_setVendorId(front_, 0x5A51));
    ASSERT_EQ(0, CCANopenFront_setProductCode(front_, 0x99));
    ASSERT_EQ(0, CCANopenFront_setRevisionNumber(front_, 0x10001));
    ASSERT_EQ(0, CCANopenFront_setSerialNumber(front_, 42));
    const struct {
        const char* what;
        std::uint32_t deviceType, deviceTypeZQ, vendor, serial;
        int result;
    } cases[] = {
        {"nothing expected", 0, 0, 0, 0, 0},
        {"expected and right (maker type without its top bit)", 0x191, 0x24, 0x5A51, 42, 0},
        {"device type differs", 0x192, 0, 0, 0, -11},
        {"maker device type differs", 0, 0x25, 0, 0, -21},
        {"vendor differs", 0, 0, 1, 0, -31},
        {"serial differs", 0, 0, 0, 43, -61},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MasterPtr master(CCANopenMasterNode_Create(1, kMaster));
        master->deviceType = c.deviceType;
        master->deviceTypeZQ = c.deviceTypeZQ;
        master->vendorID = c.vendor;
        master->serialNumber = c.serial;
        EXPECT_EQ(c.result, CCANopenMasterNode_checkIdentity(master.get()));
        // Product code and revision have no column in the table, so both passing rows also show
        // these two fields being taken over from the dictionary.
        if (c.result == 0) {
            EXPECT_EQ(0x191u, master->deviceType);
            EXPECT_EQ(0x24u, master->deviceTypeZQ);
            EXPECT_EQ(0x99u, master->productCode);
            EXPECT_EQ(0x10001u, master->revisionNumber);
        }
    }
    EXPECT_TRUE(sdoLog(5).empty() && sdoLog(6).empty()) << "nothing went over the line";
}

// Builds a PDO record from pairs of mapping sub-index and mapping value. In 0x20000108 the value
// names object 0x2000, sub-index 1, with 8 bits. Sub-indexes left out are not filled here. The
// tests hand the returned pointer to a slave record and do not destroy it themselves.
CCANopenPdo* pdo(std::uint16_t number, std::uint32_t cobId, std::uint8_t type,
                 std::initializer_list<std::pair<std::uint8_t, std::uint32_t>> mappings) {
    CCANopenPdo* p = CCANopenPdo_Create(number);
    CCANopenPdo_setCobId(p, cobId);
    CCANopenPdo_setTransmissionType(p, type);
    for (const auto& m : mappings)
        CCANopenPdo_setMapping(p, m.first, m.second);
    return p;
}

// The order matters to the slave: a PDO is made invalid through the top bit of its COB-ID before
// its mapping changes, the mapping count is 0 while entries are written, and the real COB-ID comes
// last because it makes the PDO valid again.
TEST_F(NodeConfigurationOnTheLine, PdoConfigurationWritesItsObjectsInOrder) {
    const std::vector<SdoAccess> full = {
        // receive PDO 1: invalid, mapping count 0, entries, count, type, COB-ID
        W(0x1400, 1, 0x80000000), W(0x1600, 0, 0), W(0x1600, 1, 0x20000108), W(0x1600, 2, 0x20000210),
        W(0x1600, 0, 2), W(0x1400, 2, 254), W(0x1400, 1, 0x205),
        // transmit PDO 1 with an event timer
        W(0x1800, 1, 0x80000000), W(0x1A00, 0, 0), W(0x1A00, 1, 0x20010020), W(0x1A00, 0, 1),
        W(0x1800, 5, 1000), W(0x1800, 2, 255), W(0x1800, 1, 0x185)};
    // The full list without the seven writes to 0x1600 and 0x1A00. The PDOs are still made invalid
    // first, because their type and timer change.
    const std::vector<SdoAccess> parametersOnly = {W(0x1400, 1, 0x80000000), W(0x1400, 2, 254), W(0x1400, 1, 0x205),
                                                   W(0x1800, 1, 0x80000000), W(0x1800, 5, 1000),
                                                   W(0x1800, 2, 255),        W(0x1800, 1, 0x185)};
    // Only a mapping value of 1 writes mappings; 0 and -1 lead to the same writes. With
    // pdoParameters 0 nothing is written at all, even though the mapping value is 1.
    const struct {
        const char* what;
        std::int32_t pdoParameters, pdoMapping;
        int result;
        std::vector<SdoAccess> writes;
    } cases[] = {
        {"parameters and mappings", 1, 1, 0, full},
        {"static mappings stay", 1, -1, 0, parametersOnly},
        {"default mappings stay", 1, 0, 0, parametersOnly},
        {"the slave's own parameters stay", 0, 1, 0, {}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        SlavePtr slave(patient(CCANopenSlaveNode_Create(1, 5)));
        slave->pdoParameters = c.pdoParameters;
        slave->pdoMapping = c.pdoMapping;
        CCANopenSlaveNode_addReceivePdo(slave.get(), pdo(1, 0x205, 254, {{1, 0x20000108}, {2, 0x20000210}}));
        CCANopenPdo* tx = pdo(1, 0x185, 255, {{1, 0x20010020}});
        CCANopenPdo_setEventTimer(tx, 1000);
        // The timer appears in the expected writes as 1000 at sub-index 5 of 0x1800. The receive
        // PDO sets neither value and gets no such write.
        CCANopenPdo_setHighestSubIndex(tx, 5);
        CCANopenSlaveNode_addTransmitPdo(slave.get(), tx);
        const std::size_t before = sdoLog(5).size();
        EXPECT_EQ(c.result, CCANopenSlaveNode_configurePdos(slave.get()));
        // The log comes from the simulator and may lag behind the client's return, so the test
        // waits for the expected number of entries before it compares the whole sequence.
        ASSERT_TRUE(waitFor([&] { return sdoLog(5).size() >= before + c.writes.size(); }, kSdoLogWaitMs));
        EXPECT_EQ(c.writes, writesSince(5, before));
    }
}

// Entries 1 and 3 give a highest entry of 3, so entry 2 is sent as 0 and the count as 3. The
// refused count ends the configuration: neither the transmission type nor the real COB-ID follows,
// and the PDO stays invalid.
TEST_F(NodeConfigurationOnTheLine, AMappingGapIsWrittenAsZeroAndCountsToTheHighestEntry) {
    SlavePtr slave(patient(CCANopenSlaveNode_Create(1, 5)));
    slave->pdoParameters = 1;
    slave->pdoMapping = 1;
    // PDO numbers start at 1 and the objects at an offset of 0, so PDO 2 is found at 0x1401 and
    // 0x1601.
    CCANopenSlaveNode_addReceivePdo(slave.get(), pdo(2, 0x305, 1, {{1, 0x20000108}, {3, 0x20000210}}));
    const std::size_t before = sdoLog(5).size();
    // The slave refuses an entry 0 in its mapping when the count is written.
    EXPECT_EQ(-1, CCANopenSlaveNode_configurePdos(slave.get()));
    ASSERT_TRUE(waitFor([&] { return sdoLog(5).size() >= before + 6; }, kSdoLogWaitMs));
    std::vector<SdoAccess> writes = writesSince(5, before);
    // An ASSERT, because the lines below index entries 0 to 5 and would read past the end of a
    // shorter list.
    ASSERT_EQ(6u, writes.size());
    EXPECT_EQ(W(0x1401, 1, 0x80000000), writes[0]);
    EXPECT_EQ(W(0x1601, 0, 0), writes[1]);
    EXPECT_EQ(W(0x1601, 1, 0x20000108), writes[2]);
    EXPECT_EQ(W(0x1601, 2, 0), writes[3]);
    EXPECT_EQ(W(0x1601, 3, 0x20000210), writes[4]);
    EXPECT_EQ(0x1601, writes[5].index);
    EXPECT_EQ(0, writes[5].sub);
    EXPECT_FALSE(writes[5].ok) << "the count (3) is refused: entry 2 maps nothing";
}

// A consumer entry holds the watched node in its upper half and the time in milliseconds in its
// lower 16 bits. A master heartbeat of 100 ms gives 1000 ms, with kMaster shifted left by 16. The
// slave's own 250 ms goes to 0x1017 afterwards.
TEST_F(NodeConfigurationOnTheLine, HeartbeatsGoToTheConsumerThenTheProducerObject) {
    SlavePtr slave(patient(CCANopenSlaveNode_Create(1, 5)));
    slave->heartbeatTime = 250;
    const struct {
        std::uint32_t masterHeartbeat;
        std::uint32_t consumer;
    } cases[] = {
        {100, (kMaster << 16) | 1000},
        {6553, (kMaster << 16) | 65530},
        {7000, (kMaster << 16) | 0xFFFF},  // saturates instead of wrapping to 4464 ms
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.masterHeartbeat);
        const std::size_t before = sdoLog(5).size();
        EXPECT_EQ(0, CCANopenSlaveNode_configureHeartbeat(slave.get(), kMaster,
                                                          CCANopenSlaveNode_consumerTimeOf(c.masterHeartbeat)));
        ASSERT_TRUE(waitFor([&] { return sdoLog(5).size() >= before + 2; }, kSdoLogWaitMs));
        EXPECT_EQ((std::vector<SdoAccess>{W(0x1016, 1, c.consumer), W(0x1017, 0, 250)}), writesSince(5, before));
    }
    SlavePtr noConsumer(CCANopenSlaveNode_Create(1, 7));
    EXPECT_EQ(-2, CCANopenSlaveNode_configureHeartbeat(noConsumer.get(), kMaster, 1000)) << "node 7 has no 0x1016";
}

// The assigned node's number is the sub-index in all seven objects, and the values go out in the
// order of the arguments, starting with 26 into 0x1F81. Clearing writes zeros through the same
// sequence.
TEST_F(NodeConfigurationOnTheLine, TheNmtAssignmentOfANodeIsWrittenAtItsSubIndex) {
    // Node 6 holds an NMT master's assignment objects: the sequence on the line.
    MasterPtr other(CCANopenMasterNode_Create(1, 6));
    CSdoClient_setTimeout(CCANopenMasterNode_getSdoClient(other.get()), kPatientSdoTimeoutMs);
    std::size_t before = sdoLog(6).size();
    EXPECT_EQ(0, CCANopenMasterNode_writeAssignment(other.get(), 5, 26, 0x20191, 0x24, 0x5A51, 0x77, 0x10002, 0x1234));
    ASSERT_TRUE(waitFor([&] { return sdoLog(6).size() >= before + 7; }, kSdoLogWaitMs));
    EXPECT_EQ((std::vector<SdoAccess>{W(0x1F81, 5, 26), W(0x1F84, 5, 0x20191), W(0x5F84, 5, 0x24),
                                      W(0x1F85, 5, 0x5A51), W(0x1F86, 5, 0x77), W(0x1F87, 5, 0x10002),
                                      W(0x1F88, 5, 0x1234)}),
              writesSince(6, before));
    // The start position is taken again, so that the seven writes of the assignment are not
    // compared with those of the clearing.
    before = sdoLog(6).size();
    EXPECT_EQ(0, CCANopenMasterNode_clearAssignment(other.get(), 5));
    ASSERT_TRUE(waitFor([&] { return sdoLog(6).size() >= before + 7; }, kSdoLogWaitMs));
    EXPECT_EQ((std::vector<SdoAccess>{W(0x1F81, 5, 0), W(0x1F84, 5, 0), W(0x5F84, 5, 0), W(0x1F85, 5, 0),
                                      W(0x1F86, 5, 0), W(0x1F87, 5, 0), W(0x1F88, 5, 0)}),
              writesSince(6, before));
    // The first failure ends it with its step's code: node 6 has no sub-index 9.
    EXPECT_EQ(-10, CCANopenMasterNode_writeAssignment(other.get(), 9, 10, 0, 0, 0, 0, 0, 0));

    // In the controller's own dictionary, read back by the slave.
    MasterPtr master(CCANopenMasterNode_Create(1, kMaster));
    EXPECT_EQ(0, CCANopenMasterNode_writeAssignment(master.get(), 5, 10, 0x20191, 0x24, 0x5A51, 0x77, 0x10002, 0x1234));
    ASSERT_TRUE(sim_->writeInput("read 1 0x1F81 5\n"));
    EXPECT_TRUE(readUntil(" 10"));
    // The simulator prints values in decimal, so the 0x24 written above is awaited as 36.
    ASSERT_TRUE(sim_->writeInput("read 1 0x5F84 5\n"));
    EXPECT_TRUE(readUntil(" 36"));
}

TEST_F(NodeConfigurationOnTheLine, TheMastersSyncProducerAndHeartbeatInItsOwnDictionary) {
    MasterPtr master(CCANopenMasterNode_Create(1, kMaster));
    EXPECT_EQ(0, CCANopenMasterNode_setHeartbeat(master.get(), 300));
    ASSERT_TRUE(sim_->writeInput("read 1 0x1017 0\n"));
    EXPECT_TRUE(readUntil(" 300"));
    EXPECT_EQ(0, CCANopenMasterNode_startSyncProducer(master.get()));
    ASSERT_TRUE(sim_->writeInput("read 1 0x1005 0\n"));
    // Bit 30 marks the node as SYNC producer and 0x80 is the COB-ID; the text awaited is the
    // decimal 1073741952.
    EXPECT_TRUE(readUntil(std::to_string(0x40000080)));
    EXPECT_EQ(0, CCANopenMasterNode_setSyncPeriod(master.get(), 0));
    EXPECT_EQ(0, CCANopenMasterNode_stopSyncProducer(master.get()));
    ASSERT_TRUE(sim_->writeInput("read 1 0x1005 0\n"));
    EXPECT_TRUE(readUntil("bytes"));
}

// 6553 is the last period whose tenfold fits 16 bits, as 65530; 6554 would give 65540 and is held
// at 65535. A producer time of 0 stays 0. No simulator is needed, hence a plain TEST.
TEST(ConsumerHeartbeatTime, TenProducerPeriodsSaturatedAtTheLongestTime) {
    const struct {
        std::uint32_t producer;
        std::uint16_t consumer;
    } cases[] = {{0, 0}, {100, 1000}, {6553, 65530}, {6554, 0xFFFF}, {7000, 0xFFFF}, {0xFFFFFFFF, 0xFFFF}};
    for (const auto& c : cases)
        EXPECT_EQ(c.consumer, CCANopenSlaveNode_consumerTimeOf(c.producer)) << c.producer;
}

}  // namespace
