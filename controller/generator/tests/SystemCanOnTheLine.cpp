// The system-CAN application with the real network manager of line 1 on the
// user-space CAN line: with the simulated slaves of one module it loads the
// module file of 5112 from the board's config folder and reaches
// operational (one ready call, 5129 = 1, the state traces); without the
// module file every load fails, and the manager's reports (60710) come one
// per retry delay, not in a busy loop.

#include "GeneratorSupportPlatform.h"

#include <filesystem>

#include "base/ErrorNumbers.h"
#include "generator/CQR77SystemCanApplication.h"
#include "generator/GeneratorConfigFiles.h"
#include "generator/GeneratorSupportDefs.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TimeScale.h"

namespace {

// Counts ready calls only, so a "not ready" in between would not show here. It is never reset,
// which works because a single test registers onReady.
std::atomic<int> gReadyCalls{0};
int onReady(void*, std::uint8_t status) {
    if (status == kApplStatusReady) {
        ++gReadyCalls;
    }
    return 0;
}

class SystemCanOnTheLine : public GeneratorSupportPlatform {
protected:
    // The real clock is for the test with slaves, which run in a process of their own and do not
    // follow the test clock. The files are written below the board's root before any application
    // exists, since its creation already asks for one. An ASSERT leaves only this function, so
    // callers wrap it in ASSERT_NO_FATAL_FAILURE.
    void start(bool testClock) {
        Options options;
        options.testClock = testClock;
        ASSERT_NO_FATAL_FAILURE(startPlatform(options));
        root = simBoardPath("/");
        ASSERT_EQ(0, GeneratorConfigFiles_write(root + "/opt/ZQ/prog/config", root + "/sim/canopen"));
    }
    void TearDown() override {
        if (app != nullptr) {
            CCANopenNetworkManager* manager = CCANopenNetworkManager_getInstanceOfLine1();
            // Lets a load or configuration still running on the manager's task come to its end
            // before the application it reports to is destroyed. The slaves are stopped only
            // afterwards, so that work still has its partners on the line.
            frameworkTaskWaitIdle(&manager->ric_task, 30000);
            CQR77SystemCanApplication_Destroy(app);
        }
        if (slaves_ != nullptr) {
            slaves_->killNow();
        }
        GeneratorSupportPlatform::TearDown();
    }
    // One process plays all the nodes on can0, with a --node and --objects pair for each. The
    // objects files have to exist already, so start() comes first.
    void startSlaves(const std::vector<int>& nodes) {
        std::vector<std::string> args{KM_CANOPEN_SLAVE_SIM_TOOL, "--root", root, "--log", root + "/sim/canopen/sdo.log", "can0"};
        for (int node : nodes) {
            args.insert(args.end(), {"--node", std::to_string(node), "--objects",
                                     root + "/sim/canopen/" + GeneratorConfigFiles_objectsName(node)});
        }
        slaves_ = std::make_unique<ChildProcess>(args, true, true);
        std::string line;
        bool ready = false;
        // Up to 50 reads of 100 ms, so about 5 s if the tool stays silent. Lines without "ready"
        // are skipped, and each of them uses up one of the reads.
        for (int i = 0; i < 50 && !ready; ++i) {
            ready = slaves_->readLine(&line, 100) && line.find("ready") != std::string::npos;
        }
        ASSERT_TRUE(ready);
    }

    std::string root;
    CQR77SystemCanApplication* app = nullptr;
    std::unique_ptr<ChildProcess> slaves_;
};

TEST_F(SystemCanOnTheLine, OneModuleReachesOperational) {
    ASSERT_NO_FATAL_FAILURE(start(false));
    ASSERT_NO_FATAL_FAILURE(startSlaves({2, 10, 20}));
    const std::uint8_t one = 1;
    ASSERT_EQ(0, CParameterManager_setValue(pm, kParamNrOf12kWModules, 1, &one, 1));
    app = CQR77SystemCanApplication_Create(0);
    ASSERT_NE(nullptr, app);
    // Registered before the behaviour starts, so the single ready call cannot come too early. The
    // callback ignores its context; the counter's address is passed because a null context would
    // be refused.
    ASSERT_EQ(0, CQR77SystemCanApplication_registerCallback(app, &gReadyCalls, onReady));
    ASSERT_EQ(1, CQR77SystemCanApplication_startBehavior(app));
    ASSERT_TRUE(waitUntil([&] { return CQR77SystemCanApplication_getState(app) == eSystemCanNetworkOperational; },
                          scaledMs(20000)));
    settle();
    EXPECT_EQ(1, gReadyCalls.load());
    std::uint8_t status = 0;
    EXPECT_EQ(0, CParameterManager_getValue(pm, kParamApplStatusSystemCan, 1, &status, 1));
    EXPECT_EQ(1, status);
    CCANopenNetworkManager* manager = CCANopenNetworkManager_getInstanceOfLine1();
    EXPECT_EQ(eNetworkOperational, CCANopenNetworkManager_getState(manager));
    // Each slave is polled, as its own state may be seen as operational later than the network's.
    for (std::uint8_t node : {2, 10, 20}) {
        EXPECT_TRUE(waitUntil([&] { return CCANopenNetworkManager_getSlaveState(manager, node) == eNodeOperational; }))
            << int(node);
    }
    // Node 11 would belong to a second module, so its absence shows that the count of 1 chose the
    // file.
    EXPECT_EQ(nullptr, CCANopenNetworkManager_getSlaveNode(manager, 11)) << "the file of one module";
    const auto logged = traces(kTraceSystemCanCreated >> 24);
    ASSERT_FALSE(logged.empty());
    // Only the first and last traces are fixed; repeated requests in between are allowed.
    EXPECT_EQ(kTraceSystemCanCreated, logged.front()[0]);
    EXPECT_EQ(kTraceSystemCanOperational, logged.back()[0]);
    EXPECT_EQ(0, countReports(kErrorCanAssignmentNotLoaded));
}

TEST_F(SystemCanOnTheLine, MissingModuleFileIsRetriedWithoutFloodingTheErrors) {
    ASSERT_NO_FATAL_FAILURE(start(true));
    // Removed after start() has written it and before the creation asks for it. No slaves are
    // needed, since the walk does not get past loading.
    std::filesystem::remove(root + "/opt/ZQ/prog/config/qr77_12kw.xml");
    app = CQR77SystemCanApplication_Create(0);
    ASSERT_NE(nullptr, app);
    ASSERT_EQ(1, CQR77SystemCanApplication_startBehavior(app));
    CCANopenNetworkManager* manager = CCANopenNetworkManager_getInstanceOfLine1();
    ASSERT_TRUE(waitUntil([&] { return countReports(kErrorCanAssignmentNotLoaded) >= 1; }));
    std::this_thread::sleep_for(std::chrono::milliseconds(300));  // real time, the test clock stands
    settle();
    EXPECT_LE(countReports(kErrorCanAssignmentNotLoaded), 2) << "no busy loop";
    advance(10000, 100);
    // The loads run on the manager's task, so it has to be idle before settle() can bring in the
    // last reports.
    frameworkTaskWaitIdle(&manager->ric_task, 5000);
    settle();
    const int reports = countReports(kErrorCanAssignmentNotLoaded);
    // Attempts at 0, 1, 3 and 7 s give 4 reports within the 10 s, and the next would be due at 12
    // s. The upper bound leaves room for an extra early attempt, as the check before the clock
    // moved does.
    EXPECT_GE(reports, 4);
    EXPECT_LE(reports, 6) << "one attempt per delay of 1, 2, 4, 5 s";
    EXPECT_EQ(eSystemCanLoadingAssignment, CQR77SystemCanApplication_getState(app));
    EXPECT_EQ(eNetworkWaitAssignment, CCANopenNetworkManager_getState(manager));
}

}  // namespace
