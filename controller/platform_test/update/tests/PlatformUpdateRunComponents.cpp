// The update run of the test firmware: the components of the controller
// and of the slaves of line 1 (read through a table of object values
// instead of the line), their matching, the updaters, the tracker, and
// parameters 15, 26, 27 and 30 to 38 with the console and the history.

#include <malloc.h>
#include <unistd.h>

#include <atomic>
#include <condition_variable>
#include <map>
#include <set>
#include <thread>
#include <tuple>

#include "PlatformUpdaterFixture.h"
#include "base/ErrorNumbers.h"
#include "framework/FrameworkMemory.h"
#include "testsupport/StdoutCapture.h"
#include "update/CCANopenNetworkManager.h"
#include "update/CUpdateComponent.h"
#include "update/CUpdateProgress.h"

namespace {

constexpr char kRunProgramArchive[] = "./UpdateFiles/prog.tar.bz2";
constexpr char kRunDefinitionPath[] = "./UpdateFiles/UpdateFileDefinition.xml";

// One component of a simulated slave: 0x5F60..0x5F64 at its sub-index.
struct RunSlaveComponent {
    std::uint32_t status, productCode, version, build, hardware;
};

// The slaves the discovery sees, with the reads that fail.
struct RunSlaveLine {
    std::map<std::uint8_t, std::vector<RunSlaveComponent>> nodes;  // node id -> sub-indexes 1..n
    std::set<std::tuple<std::uint8_t, std::uint16_t, std::uint8_t>> failing;  // node, object, sub
    std::function<void(std::uint8_t nodeId)> onCount;  // called at each count read
};
RunSlaveLine gRunLine;

int runLineIsSlave(PlatformSoftwareUpdater*, std::uint8_t nodeId) { return gRunLine.nodes.count(nodeId) ? 1 : 0; }
std::uint32_t runLineDeviceType(PlatformSoftwareUpdater*, std::uint8_t nodeId) { return 0x1000u + nodeId; }
int runLineReadU8(PlatformSoftwareUpdater*, std::uint8_t nodeId, std::uint16_t index, std::uint8_t sub,
                  std::uint8_t* value) {
    if (gRunLine.onCount) {
        gRunLine.onCount(nodeId);
    }
    if (gRunLine.failing.count({nodeId, index, sub}) != 0) {
        return 8;
    }
    *value = static_cast<std::uint8_t>(gRunLine.nodes.at(nodeId).size());
    return 0;
}
int runLineReadU32(PlatformSoftwareUpdater*, std::uint8_t nodeId, std::uint16_t index, std::uint8_t sub,
                   std::uint32_t* value) {
    const std::vector<RunSlaveComponent>& subs = gRunLine.nodes.at(nodeId);
    if (gRunLine.failing.count({nodeId, index, sub}) != 0 || sub == 0 || sub > subs.size()) {
        return 8;
    }
    const RunSlaveComponent& c = subs[sub - 1];
    const std::uint32_t values[] = {c.status, c.productCode, c.version, c.build, c.hardware};
    *value = values[index - kObjComponentStatus];
    return 0;
}
const PlatformSlaveReads kRunLineReads = {runLineIsSlave, runLineIsSlave, runLineDeviceType, runLineReadU8,
                                          runLineReadU32};

// The controller's row (0x96, 4711, hardware 2).
std::string runMasterEntry(std::uint32_t newVersion, int force = 0) {
    return platformUpdaterEntry(0x96, 4711, 2, newVersion, "localTarBz", kRunProgramArchive, force);
}

// Standard output into a pipe read by a thread of its own, so that a test
// can wait for a line that another task prints.
class RunConsole {
public:
    RunConsole() {
        std::fflush(stdout);
        if (pipe(fds_) != 0) {
            return;
        }
        saved_ = dup(STDOUT_FILENO);
        dup2(fds_[1], STDOUT_FILENO);
        close(fds_[1]);
        reader_ = std::thread([this] {
            char buffer[4096];
            ssize_t n = 0;
            while ((n = read(fds_[0], buffer, sizeof buffer)) > 0) {
                std::lock_guard<std::mutex> guard(lock_);
                text_.append(buffer, static_cast<std::size_t>(n));
                changed_.notify_all();
            }
        });
    }
    ~RunConsole() {
        std::fflush(stdout);
        if (saved_ >= 0) {
            dup2(saved_, STDOUT_FILENO);
            close(saved_);
        }
        if (reader_.joinable()) {
            reader_.join();
        }
        close(fds_[0]);
    }
    bool waitFor(const std::string& part, int ms) {
        std::unique_lock<std::mutex> guard(lock_);
        return changed_.wait_for(guard, std::chrono::milliseconds(ms),
                                 [&] { return text_.find(part) != std::string::npos; });
    }
    std::string text() {
        std::lock_guard<std::mutex> guard(lock_);
        return text_;
    }

private:
    int fds_[2] = {-1, -1};
    int saved_ = -1;
    std::thread reader_;
    std::mutex lock_;
    std::condition_variable changed_;
    std::string text_;
};

// A history entry of a component: first value 12, second its number.
PlatformUpdaterRecord runComponentLog(std::uint32_t code, std::int64_t number) {
    return PlatformUpdaterRecord{'L', code, 0, 12, number};
}

class PlatformUpdateRun : public PlatformUpdaterTest {
protected:
    void SetUp() override {
        PlatformUpdaterTest::SetUp();
        setenv("KM09STARTUPRESULT", "1", 1);  // no backup of the program folder
        gRunLine = RunSlaveLine{};
        CGenericSoftwareUpdater_setSlaveReads(&kRunLineReads);
        std::filesystem::create_directories(simBoardPath("/opt/ZQ/prog"));
        startManager();
    }
    void TearDown() override {
        CGenericSoftwareUpdater_setSlaveReads(nullptr);
        gRunLine = RunSlaveLine{};
        PlatformUpdaterTest::TearDown();
    }
    void define(const std::string& components) {
        writeBoardFile(kRunDefinitionPath, platformUpdaterDefinition(kPlatformUpdaterHeader, components));
        ASSERT_EQ(0, CGenericSoftwareUpdater_readUpdateDefinition(me_, kRunDefinitionPath));
    }
    void programArchive() { tarArchive(kRunProgramArchive, {{"ctrl_platform.new", "the new program\n"}}); }
    std::uint32_t u32(std::uint16_t index, std::uint8_t sub = 1) {
        std::uint32_t value = 0xEEEEEEEE;
        EXPECT_EQ(0, CParameterManager_getValue(parameters_, index, sub, &value, sizeof value)) << index;
        return value;
    }
    std::uint8_t u8(std::uint16_t index, std::uint8_t sub = 1) {
        std::uint8_t value = 0xEE;
        EXPECT_EQ(0, CParameterManager_getValue(parameters_, index, sub, &value, sizeof value)) << index;
        return value;
    }
    void setU32(std::uint16_t index, std::uint32_t value) {
        ASSERT_EQ(0, CParameterManager_setValue(parameters_, index, 1, &value, sizeof value));
    }
    // The run in the test's thread, its console text returned.
    std::string run() {
        StdoutCapture out;
        CGenericSoftwareUpdater_updateAllComponents(me_);
        return out.text();
    }
    static bool has(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }
    static std::vector<PlatformUpdaterRecord> of(const std::vector<PlatformUpdaterRecord>& records, char kind,
                                                 std::uint32_t number) {
        std::vector<PlatformUpdaterRecord> out;
        for (const auto& r : records) {
            if (r.kind == kind && r.number == number) {
                out.push_back(r);
            }
        }
        return out;
    }
};

// --- matching -------------------------------------------------------------------------------

TEST_F(PlatformUpdateRun, VersionsAndForceDecideTheIndicationAndTheFirstMatchingEntryWins) {
    const struct {
        std::uint32_t actual, offered;
        int force;
        std::uint8_t indication;
        bool warning;
    } cases[] = {
        {7, 7, 0, 0, false},  // equal, not forced: left alone
        {7, 7, 1, 1, false},  // equal, forced
        {7, 5, 0, 1, true},   // a downgrade is reported and carried out
        {5, 7, 0, 1, false},  // an upgrade
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.actual << " -> " << c.offered << " force " << c.force);
        setU32(kParamSoftwareVersion, c.actual);
        // a second entry of the same identity must not be looked at
        define(platformUpdaterEntry(0x96, 4711, 2, c.offered, "localTarBz", kRunProgramArchive, c.force) +
               platformUpdaterEntry(0x96, 4711, 2, 99, "hex", "./UpdateFiles/other.hex", 1));
        // in the manager's task, as a run does: the writes of parameter 35
        // come back to that task, which must not meet records being destroyed
        CUpdateComponent* master = nullptr;
        inManagerTask([&] {
            CGenericSoftwareUpdater_resetComponentParameters(me_);
            master = CGenericSoftwareUpdater_getUpdatableComponentForMaster(me_);
        });
        ASSERT_NE(nullptr, master);
        takeRecords();
        int matched = 0;
        std::uint8_t indication = 0xEE;
        inManagerTask([&] {
            matched = CGenericSoftwareUpdater_updateComponentInformation(me_, master);
            indication = master->shallComponentBeeUpdated;
        });
        EXPECT_EQ(1, matched);
        EXPECT_EQ(c.indication, indication);
        EXPECT_EQ(c.indication, u8(kParamComponentUpdateIndication, 1));
        EXPECT_EQ(c.offered, u32(kParamComponentNewSwVersion, 1));
        EXPECT_EQ(eDownloadLocalTarBz, master->downloadFormat);
        EXPECT_STREQ(kRunProgramArchive, master->fileName);
        const std::vector<PlatformUpdaterRecord> warnings = of(takeRecords(), 'E', kErrorUpdateDowngrade);
        EXPECT_EQ(c.warning ? 1u : 0u, warnings.size());
    }
    StdoutCapture out;
    EXPECT_EQ(0, CGenericSoftwareUpdater_updateComponentInformation(me_, nullptr));
    EXPECT_TRUE(has(out.text(), "[ pComponent = NULL]"));
}

// --- the run over a table of nodes --------------------------------------------------------

TEST_F(PlatformUpdateRun, NodesAreVisitedAsTheyReportAndFailuresSkipOnlyWhatTheyMust) {
    programArchive();
    setU32(kParamIntegrationLevel, 1);
    define(runMasterEntry(8) + platformUpdaterEntry(0xA01, 0x100, 2, 9, "hex", "./UpdateFiles/dsp.hex") +
           platformUpdaterEntry(0xB02, 0x200, 1, 9, "bin", "./UpdateFiles/pl.bin") +
           platformUpdaterEntry(0xB03, 0x300, 1, 9, "bin", "./UpdateFiles/pl.bin"));
    writeBoardFile("./UpdateFiles/dsp.hex", ":00000001FF\n");
    writeBoardFile("./UpdateFiles/pl.bin", std::string(100, 'x'));
    const RunSlaveComponent dsp{0x80000A01, 0x100, 7, 1, 2}, pl2{0xB02, 0x200, 7, 1, 1}, pl3{0xB03, 0x300, 7, 1, 1};
    gRunLine.nodes[4] = {};                // answers, but has no component
    gRunLine.nodes[5] = {dsp, pl2, pl3};   // 0x5F62 of sub 2 cannot be read
    gRunLine.failing.insert({5, kObjComponentSwVersion, 2});
    gRunLine.nodes[6] = {dsp, pl2, pl3};   // its first logic fails (no line): sub 3 waits
    const std::string text = run();
    const auto records = takeRecords();

    // node 3 comes before any slave component: sub-index 0; node 4 comes after none either
    // (the tracker prints from its own task: every line on its own)
    EXPECT_TRUE(has(text, "numberOfUpdatableComponents before DSPUpdate = 0 [nodeId=3]\n"));
    EXPECT_TRUE(has(text, "CGenericSoftwareUpdater_getNrOfUpdatableComponents is not > 0 [pComponent=NULL, nodeId=3, "
                          "subIndex=0, numberOfUpdatableComponents=0]\n"));
    EXPECT_TRUE(has(text, "nodeId=4, subIndex=0, numberOfUpdatableComponents=0]"));
    // node 5: sub 2 not updatable, reported; sub 3 still handled
    EXPECT_TRUE(has(text, "object 0x5F62 not read, nodeId = 5, subIndex = 2"));
    EXPECT_TRUE(has(text, "CGenericSoftwareUpdater_getUpdatableComponentForSlave failed [pComponent=NULL, nodeId=5, "
                          "subIndex=2]"));
    EXPECT_TRUE(has(text, "CPLD/FPGA is updating now !!! [nodeId=5, subIndex=3]"));
    EXPECT_EQ(1, std::count(records.begin(), records.end(), platformAlarm(kErrorUpdatePrepareFailed, 0, 5)));
    // node 6: the failed logic update leaves the node
    EXPECT_TRUE(has(text, "CGenericSoftwareUpdater_updateFile failed [CBinaryUpdater, nodeId=6, subIndex=2]"));
    EXPECT_FALSE(has(text, "nodeId=6, subIndex=3"));
    EXPECT_TRUE(has(text, "numberOfUpdatableComponents before DSPUpdate = 0 [nodeId=127]"));

    // components: 1 controller, node 5: 2 (DSP), 3 (sub 3); node 6: 4 (DSP), 5 (sub 2)
    EXPECT_EQ(5, u8(kParamComponentCount));
    EXPECT_EQ(1, u8(kParamComponentBootLoaderActive, 1));
    EXPECT_EQ(1, u8(kParamComponentBootLoaderActive, 2)) << "bit 31 of 0x5F60";
    EXPECT_EQ(0xA01u, u32(kParamComponentDeviceTypeZQ, 2));
    EXPECT_EQ(0xB03u, u32(kParamComponentDeviceTypeZQ, 3));
    EXPECT_EQ(0u, u32(kParamComponentDeviceTypeZQ, 6));
    // the controller was updated: 33 = 8, 35 = 0, its archive unpacked
    EXPECT_EQ(8u, u32(kParamComponentActSwVersion, 1));
    EXPECT_EQ(0, u8(kParamComponentUpdateIndication, 1));
    EXPECT_TRUE(boardFileExists("/opt/ZQ/prog/ctrl_platform.new"));
    EXPECT_EQ(runComponentLog(eUpdateEventComponentEnded, 1), of(records, 'L', eUpdateEventComponentEnded).at(0));
    EXPECT_EQ(12, of(records, 'L', eUpdateEventComponentStarts).at(0).value);
    // the slaves' updaters failed: the integration level stays, with a report
    EXPECT_EQ(1u, u32(kParamIntegrationLevel));
    EXPECT_EQ(1, std::count(records.begin(), records.end(), platformAlarm(kErrorUpdateAborted)));
    EXPECT_TRUE(has(text, "integration level kept = 1"));
    EXPECT_EQ(0, me_->numberOfIntelHexUpdaters + me_->numberOfBinaryUpdaters + me_->numberOfLocalTarBzUpdaters);
}

TEST_F(PlatformUpdateRun, WithoutNetworkManagerOnlyTheControllerIsUpdatedAndTheLevelTaken) {
    CGenericSoftwareUpdater_setSlaveReads(nullptr);  // through the network manager, which is not linked
    programArchive();
    define(runMasterEntry(8));
    const std::string text = run();
    for (int id = 1; id <= 127; ++id) {
        const std::string node = std::to_string(id);
        EXPECT_TRUE(has(text, "numberOfUpdatableComponents before DSPUpdate = 0 [nodeId=" + node + "]\n")) << id;
        EXPECT_TRUE(has(text, "CGenericSoftwareUpdater_getNrOfUpdatableComponents is not > 0 [pComponent=NULL, nodeId=" +
                                  node + ", subIndex=0, numberOfUpdatableComponents=0]\n"))
            << id;
    }
    EXPECT_TRUE(has(text, "MPC is updating now !!! \n"));
    EXPECT_EQ(1, u8(kParamComponentCount));
    EXPECT_EQ(3u, u32(kParamIntegrationLevel)) << "every component due was updated";
    EXPECT_TRUE(boardFileExists("/opt/ZQ/prog/ctrl_platform.new"));
}

// The run's reset, run, stop and end are the tracker's reset, start of
// timing, end of timing and end: the download counts only while timing, so
// 27 reaches the archive's size, and the time and the rate come after it.
TEST_F(PlatformUpdateRun, TheRunsStepsAreTheTrackersResetTimingAndEnd) {
    programArchive();
    define(runMasterEntry(8));
    const auto size = static_cast<std::uint32_t>(std::filesystem::file_size(simBoardPath(kRunProgramArchive)));
    RunConsole console;
    std::int32_t trackerMidRun = -1;
    gRunLine.nodes[2] = {};
    gRunLine.onCount = [this, &trackerMidRun](std::uint8_t) {
        ASSERT_EQ(1, frameworkTaskWaitIdle(&me_->itsCUpdateProgress->ric_task, scaledMs(30000)));
        trackerMidRun = CUpdateProgress_getState(me_->itsCUpdateProgress);
        gRunLine.onCount = nullptr;
    };
    CGenericSoftwareUpdater_updateAllComponents(me_);
    EXPECT_EQ(eProgressTiming, trackerMidRun) << "the run's run starts the timing";
    EXPECT_EQ(nullptr, me_->itsCUpdateProgress);
    ASSERT_TRUE(console.waitFor("byte(s) per second\n", scaledMs(30000))) << console.text();
    EXPECT_EQ(size, u32(kParamCurrentDownloadAmount)) << "downloaded bytes are counted only while timing";
    const std::string text = console.text();
    const std::size_t reset = text.find("Update the System\n");
    const std::size_t done = text.find("\b\b\b\b\b\b\b\b\b\b" + std::string(10 - std::to_string(size).size(), ' ') +
                                       std::to_string(size));
    const std::size_t seconds = text.find("second(s) download time\n");
    const std::size_t rate = text.find("byte(s) per second\n");
    ASSERT_NE(std::string::npos, reset) << text;
    ASSERT_NE(std::string::npos, done) << text;
    ASSERT_NE(std::string::npos, seconds) << text;
    EXPECT_LT(reset, done);
    EXPECT_LT(done, seconds);
    EXPECT_LT(seconds, rate);
    EXPECT_EQ(size, u32(kParamTotalDownloadAmount)) << "26 is published once the updater registered its file";
}

// --- bad input ------------------------------------------------------------------------------

TEST_F(PlatformUpdateRun, TheResetClearsTwoHundredComponentsAndThe201stIsRefused) {
    CGenericSoftwareUpdater_resetComponentParameters(me_);
    for (int i = 1; i <= 200; ++i) {
        ASSERT_NE(nullptr, CGenericSoftwareUpdater_getUpdatableComponentForMaster(me_)) << i;
    }
    takeRecords();
    StdoutCapture out;
    EXPECT_EQ(nullptr, CGenericSoftwareUpdater_getUpdatableComponentForMaster(me_));
    EXPECT_TRUE(has(out.text(), "numberOfComponents = 200, at most 200 components"));
    EXPECT_EQ(std::vector<PlatformUpdaterRecord>{platformAlarm(kErrorUpdatePrepareFailed, 0, 201)}, takeRecords());
    EXPECT_EQ(200, u8(kParamComponentCount));
    EXPECT_EQ(0x96u, u32(kParamComponentDeviceTypeZQ, 200));
    CGenericSoftwareUpdater_resetComponentParameters(me_);
    EXPECT_EQ(0u, u32(kParamComponentDeviceTypeZQ, 200));
    EXPECT_EQ(0, u8(kParamComponentBootLoaderActive, 200));
    EXPECT_EQ(nullptr, CGenericSoftwareUpdater_getComponent(me_, 200));
}

TEST_F(PlatformUpdateRun, UpdatersAreFreedWithTheirRunSoThatRunsNeverRunOutOfSlots) {
    programArchive();
    define(runMasterEntry(7, 1));  // equal, forced: set up in every run
    for (int runs = 1; runs <= 256; ++runs) {
        takeRecords();
        run();
        ASSERT_EQ(0, me_->numberOfLocalTarBzUpdaters) << runs;
        ASSERT_EQ(1u, of(takeRecords(), 'L', eUpdateEventComponentEnded).size()) << runs;
    }
    // within one run a list takes 255
    CGenericSoftwareUpdater_resetComponentParameters(me_);
    CUpdateComponent* master = CGenericSoftwareUpdater_getUpdatableComponentForMaster(me_);
    ASSERT_EQ(1, CGenericSoftwareUpdater_updateComponentInformation(me_, master));
    for (int i = 0; i < 255; ++i) {
        ASSERT_NE(nullptr, CGenericSoftwareUpdater_getLocalTarBzUpdater(me_, master)) << i;
    }
    StdoutCapture out;
    EXPECT_EQ(nullptr, CGenericSoftwareUpdater_getLocalTarBzUpdater(me_, master));
    EXPECT_TRUE(has(out.text(), "no free updater slot"));
    CGenericSoftwareUpdater_releaseUpdaters(me_);
    EXPECT_EQ(0, me_->numberOfLocalTarBzUpdaters);
}

// The heap in use (bytes); 0 where the allocator does not tell (sanitizers).
std::size_t runHeapInUse() {
    return mallinfo2().uordblks;
}

TEST_F(PlatformUpdateRun, ThreeHundredRunsLeaveTheHeapFlat) {
    programArchive();
    // the controller forced in every run, two slaves whose components are
    // discovered and published but not due
    define(runMasterEntry(7, 1) + platformUpdaterEntry(0xA01, 0x100, 2, 7, "hex", "./UpdateFiles/dsp.hex") +
           platformUpdaterEntry(0xB02, 0x200, 1, 7, "bin", "./UpdateFiles/pl.bin"));
    const RunSlaveComponent dsp{0xA01, 0x100, 7, 1, 2}, pl{0xB02, 0x200, 7, 1, 1};
    gRunLine.nodes[2] = {dsp, pl, pl};
    gRunLine.nodes[3] = {dsp, pl};
    auto runs = [&](int count) {
        for (int i = 0; i < count; ++i) {
            takeRecords();
            run();
            simCommandLogClear();  // the board's own record of the commands it ran
        }
    };
    runs(20);  // the heap's own pools and the first-use allocations settle
    ASSERT_EQ(6, u8(kParamComponentCount));
    const std::size_t before = runHeapInUse();
    runs(300);
    const std::size_t after = runHeapInUse();
    RecordProperty("heapInUseBefore", static_cast<int>(before));
    RecordProperty("heapInUseAfter300Runs", static_cast<int>(after));
    EXPECT_EQ(6, u8(kParamComponentCount));
    EXPECT_EQ(0, me_->numberOfLocalTarBzUpdaters);
    // a leak of one component record, updater or tracker per run would be
    // hundreds of bytes a run: 300 runs stay within a few pages
    constexpr std::size_t kRunHeapSlack = 16 * 1024;
    EXPECT_LE(after, before + kRunHeapSlack) << "heap in use grew from " << before << " to " << after;
}

TEST_F(PlatformUpdateRun, AnAbortDuringTheRunRefusesEveryLaterUpdaterAndKeepsTheLevel) {
    programArchive();
    setU32(kParamIntegrationLevel, 1);
    define(runMasterEntry(8) + platformUpdaterEntry(0xA01, 0x100, 2, 9, "hex", "./UpdateFiles/dsp.hex"));
    writeBoardFile("./UpdateFiles/dsp.hex", ":00000001FF\n");
    gRunLine.nodes[2] = {{0xA01, 0x100, 7, 1, 2}};
    gRunLine.nodes[9] = {{0xA01, 0x100, 7, 1, 2}};
    gRunLine.onCount = [this](std::uint8_t nodeId) {
        if (nodeId == 2) {
            const std::uint8_t abort = ePlatformCommandAbort;
            CParameterManager_setValue(parameters_, kParamSwUpdateCommand, 1, &abort, sizeof abort);
            gRunLine.onCount = nullptr;
        }
    };
    const std::string text = run();
    const auto records = takeRecords();
    // the controller was done before; both DSPs are refused, the loop goes on to node 9
    EXPECT_EQ(8u, u32(kParamComponentActSwVersion, 1));
    EXPECT_EQ((std::vector<PlatformUpdaterRecord>{runComponentLog(eUpdateEventComponentFailed, 2),
                                                  runComponentLog(eUpdateEventComponentFailed, 3)}),
              of(records, 'L', eUpdateEventComponentFailed));
    EXPECT_EQ(1u, of(records, 'L', eUpdateEventComponentStarts).size()) << "only the controller's started";
    EXPECT_TRUE(has(text, "DSP is updating now !!! [nodeId=9, subIndex=1]"));
    EXPECT_EQ(1u, u32(kParamIntegrationLevel));
    EXPECT_TRUE(has(text, "abortRequested = 1"));
    EXPECT_EQ(nullptr, me_->itsCUpdateProgress);
}

TEST_F(PlatformUpdateRun, ARunWithoutTrackerStillUpdatesAndSaysSo) {
    programArchive();
    define(runMasterEntry(8));
    StdoutCapture out;
    frameworkTestFailAllocations(1);  // the tracker is the run's first allocation
    CGenericSoftwareUpdater_updateAllComponents(me_);
    frameworkTestFailAllocations(0);
    const std::string text = out.text();
    EXPECT_TRUE(has(text, "pProgress = NULL")) << text;
    EXPECT_FALSE(has(text, "Update the System"));
    EXPECT_EQ(8u, u32(kParamComponentActSwVersion, 1));
    EXPECT_EQ(3u, u32(kParamIntegrationLevel));
    EXPECT_EQ(0u, u32(kParamTotalDownloadAmount));
}

// --- through the manager's task ---------------------------------------------------------------

// A write to 35 while the run rebuilds the records is handed to the
// manager's task: it changes the record only once the run is over.
TEST_F(PlatformUpdateRun, AWriteToTheIndicationDuringTheRunIsTakenAfterIt) {
    tarArchive("/stage/System.tar.bz2",
               {{"UpdateFileDefinition.xml",
                 platformUpdaterDefinition(kPlatformUpdaterHeader,
                                           platformUpdaterEntry(0xA01, 0x100, 2, 7, "hex", "./UpdateFiles/dsp.hex"))},
                {"dsp.hex", ":00000001FF\n"}});
    gRunLine.nodes[2] = {{0xA01, 0x100, 7, 1, 2}};  // equal version: not marked
    std::atomic<int> seenDuringRun{-1};
    int countReads = 0;
    gRunLine.onCount = [this, &seenDuringRun, &countReads](std::uint8_t) {
        if (++countReads == 2) {  // node 2 asked again after its DSP: its record is there
            const std::uint8_t one = 1;
            CParameterManager_setValue(parameters_, kParamComponentUpdateIndication, 2, &one, sizeof one);
            seenDuringRun = CGenericSoftwareUpdater_getComponent(me_, 2)->shallComponentBeeUpdated;
        }
    };
    serviceArchive([] {
        std::filesystem::copy_file(simBoardPath("/stage/System.tar.bz2"),
                                   simBoardPath("./UpdateFiles/System.tar.bz2"),
                                   std::filesystem::copy_options::overwrite_existing);
    });
    ASSERT_EQ(ePlatformStateReadyToUpdate, updateState());
    ASSERT_EQ(0, command(ePlatformCommandStart));
    EXPECT_EQ(ePlatformStateUpdateFinished, updateState());
    EXPECT_EQ(0, seenDuringRun.load());
    EXPECT_EQ(1, CGenericSoftwareUpdater_getComponent(me_, 2)->shallComponentBeeUpdated);
}

// After its restart the run waits until line 1 reports booted again.
TEST_F(PlatformUpdateRun, WithLineOneLinkedTheStartWaitsForItToBootAgain) {
    CCANopenNetworkManager* line1 = CCANopenNetworkManager_Create(1, 0);
    ASSERT_NE(nullptr, line1);
    CGenericSoftwareUpdater_linkNetworkManager(static_cast<CGenericSoftwareUpdater*>(me_), line1);
    EXPECT_EQ(line1, me_->itsCCANopenNetworkManager);
    goodArchive("/stage/System.tar.bz2");
    serviceArchive([] {
        std::filesystem::copy_file(simBoardPath("/stage/System.tar.bz2"),
                                   simBoardPath("./UpdateFiles/System.tar.bz2"),
                                   std::filesystem::copy_options::overwrite_existing);
    });
    ASSERT_EQ(ePlatformStateReadyToUpdate, updateState());
    StdoutCapture out;
    ASSERT_EQ(0, command(ePlatformCommandStart));
    EXPECT_EQ(ePlatformStateStartingUpdate, updateState()) << "no discovery while the line restarts";
    CGenericSoftwareUpdater_networkBootedCallback(me_);
    settle();
    EXPECT_EQ(ePlatformStateUpdateFinished, updateState());
    EXPECT_TRUE(has(out.text(), "numberOfUpdatableComponents before DSPUpdate = 0 [nodeId=127]"));
    stopManager();
    CCANopenNetworkManager_Destroy(line1);
}

}  // namespace
