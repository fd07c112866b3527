// The system-CAN application against a stand-in of the network manager of
// line 1 (its record in the package's slot, its statechart recording the
// requests it gets on the main task): the file each module count asks for,
// the walk load -> configure -> operational with one ready call and 5129,
// notifications that do not match, a failed step asked for again only after
// a delay (on the test clock, counting the requests a failing manager would
// answer with one report each), and bad input (module count, no network
// manager, null observers, unreadable 5112).

#include "GeneratorSupportPlatform.h"

#include <array>
#include <atomic>
#include <string>
#include <vector>

#include "base/ErrorNumbers.h"
#include "base/ModelEvents.h"
#include "generator/CQR77SystemCanApplication.h"
#include "generator/GeneratorSupportDefs.h"

namespace {

constexpr std::uint32_t kSourceIncomplete = 34;  // parameter access error of result 5
const std::string kConfigure = "configure";
const std::string kOperational = "operational";

// Builds the same text that dispatch records for a load event, so expected and recorded requests
// compare as plain strings: load("a.xml") gives "load a.xml".
std::string load(const char* file) { return std::string("load ") + file; }

// The network manager as the application sees it: a record in the slot of
// line 1 whose statechart notes each request; optionally it answers a load
// as a manager whose load fails.
struct ManagerStandIn {
    CCANopenNetworkManager record{};
    // Guards requests, which dispatch fills on the framework's task while the test thread reads
    // and clears it.
    std::mutex lock;
    std::vector<std::string> requests;
    // Set before create when the very first load has to fail, because the application already asks
    // for its file while it is being created.
    bool failLoads = false;

    static int dispatch(void* owner, std::int16_t id) {
        auto* me = static_cast<ManagerStandIn*>(owner);
        CModelEvent* event = frameworkCurrentEvent(&me->record.ric_reactive);
        std::string request;
        if (id == evLoadNetworkAssignment_id) {
            request = load(reinterpret_cast<evLoadNetworkAssignment*>(event)->path);
        } else if (id == evNetworkConfigure_id) {
            request = kConfigure;
        } else if (id == evNetworkOperational_id) {
            request = kOperational;
        } else {
            return eventNotConsumed;
        }
        {
            // The guard covers the push alone and is gone before the failure is reported below.
            // std::mutex is not recursive, so a callback that led back to this lock on the same
            // thread would block itself.
            std::lock_guard<std::mutex> guard(me->lock);
            me->requests.push_back(request);
        }
        // A failed step is reported as "no change" with flag -1, here from inside the handling of
        // the request. Each load thus yields one failure at once, and an application that asked
        // again without a delay would keep both threads busy; the request count would show it.
        if (id == evLoadNetworkAssignment_id && me->failLoads) {
            me->notify(eNetworkWaitAssignment, eNetworkWaitAssignment, -1);
        }
        return eventConsumed;
    }

    // Goes through the callback the application entered in the record, as a manager would. The
    // pointer is null once the application is destroyed, and then the notification is dropped.
    void notify(std::int32_t from, std::int32_t to, std::int32_t flag) {
        if (record.stateChangeCallback != nullptr) {
            record.stateChangeCallback(record.stateChangeInstance, from, to, flag);
        }
    }
    // Returns a copy made under the lock, so a comparison in a test is not disturbed by requests
    // that arrive meanwhile.
    std::vector<std::string> taken() {
        std::lock_guard<std::mutex> guard(lock);
        return requests;
    }
    void clear() {
        std::lock_guard<std::mutex> guard(lock);
        requests.clear();
    }
};

const RiCReactiveVtbl kStandInVtbl = {ManagerStandIn::dispatch, nullptr, nullptr, nullptr, nullptr};

// A callback target whose context pointer is the object itself. Several observers can share one
// order vector, each adding its id, which shows both the sequence of the calls and who was left
// out; answer is what the application gets back.
struct Observer {
    int answer = 0;
    std::vector<int>* order = nullptr;
    int id = 0;
    std::atomic<int> calls{0};
    // Starts at -1, which no std::uint8_t status can equal, so "never called" stays distinct from
    // a reported status 0.
    std::atomic<int> lastStatus{-1};
    static int call(void* context, std::uint8_t status) {
        auto* me = static_cast<Observer*>(context);
        ++me->calls;
        me->lastStatus = status;
        if (me->order != nullptr) {
            me->order->push_back(me->id);
        }
        return me->answer;
    }
};

class SystemCanApplicationSteps : public GeneratorSupportPlatform {
protected:
    void SetUp() override {
        Options options;
        options.testClock = true;
        options.line = false;
        options.networkManager = false;
        ASSERT_NO_FATAL_FAILURE(startPlatform(options));
    }
    void TearDown() override {
        settle();
        CQR77SystemCanApplication_Destroy(app);
        app = nullptr;
        if (standIn_ != nullptr) {
            settle();
            packageSingletonSet(eSlotNetworkManagerLine1, nullptr);
            frameworkReactiveCleanup(&standIn_->record.ric_reactive);
        }
        GeneratorSupportPlatform::TearDown();
        standIn_.reset();
    }

    // Built on first use, so a test that never calls it runs without a network manager. It has to
    // be called before create(), because the application sends its first load request during
    // creation.
    ManagerStandIn& standIn() {
        if (standIn_ == nullptr) {
            standIn_ = std::make_unique<ManagerStandIn>();
            frameworkReactiveInit(&standIn_->record.ric_reactive, standIn_.get(), nullptr, &kStandInVtbl);
            packageSingletonSet(eSlotNetworkManagerLine1, &standIn_->record);
        }
        return *standIn_;
    }
    // The write must succeed for 0 and 9 too, counts that have no file, so that it is the
    // application and not the parameter that has to turn them down.
    void setModules(std::uint8_t count) {
        ASSERT_EQ(0, CParameterManager_setValueInternal(pm, kParamNrOf12kWModules, 1, &count, 1));
    }
    // Settles before it returns, so the load request or the error report of the creation can be
    // checked right away.
    void create() {
        app = CQR77SystemCanApplication_Create(0);
        ASSERT_NE(nullptr, app);
        settle();
    }
    void start() {
        ASSERT_EQ(1, CQR77SystemCanApplication_startBehavior(app));
        settleApp();
    }
    // Two rounds, because work crosses between the tasks: a step on the application's task posts a
    // request to the manager, and the manager's answer can put new work on the application's task.
    // After one round such an answer, for example a failed load, could still be waiting.
    void settleApp() {
        frameworkTaskWaitIdle(&app->ric_task, 5000);
        settle();
        frameworkTaskWaitIdle(&app->ric_task, 5000);
        settle();
    }
    void notify(std::int32_t from, std::int32_t to, std::int32_t flag = 0) {
        CQR77SystemCanApplication_networkStateCallback(app, from, to, flag);
        settleApp();
    }
    std::uint8_t applStatus() {
        // A start value that is neither 0 nor 1, so a read that fills nothing in cannot pass for a
        // real status.
        std::uint8_t value = 0xEE;
        EXPECT_EQ(0, CParameterManager_getValue(pm, kParamApplStatusSystemCan, 1, &value, 1));
        return value;
    }

    CQR77SystemCanApplication* app = nullptr;
    std::unique_ptr<ManagerStandIn> standIn_;
};

TEST_F(SystemCanApplicationSteps, EachModuleCountAsksForItsOwnFile) {
    // Indexed by the module count: 1 to 8 have a file, while the null entries at 0 and 9 mark the
    // counts just outside the range.
    const char* files[] = {nullptr,
                           "/opt/ZQ/prog/config/qr77_12kw.xml",
                           "/opt/ZQ/prog/config/qr77_24kw.xml",
                           "/opt/ZQ/prog/config/qr77_36kw.xml",
                           "/opt/ZQ/prog/config/qr77_48kw.xml",
                           "/opt/ZQ/prog/config/qr77_60kw.xml",
                           "/opt/ZQ/prog/config/qr77_72kw.xml",
                           "/opt/ZQ/prog/config/qr77_84kw.xml",
                           "/opt/ZQ/prog/config/qr77_96kw.xml",
                           nullptr};
    ManagerStandIn& manager = standIn();
    for (std::uint8_t count = 0; count <= 9; ++count) {
        SCOPED_TRACE(static_cast<int>(count));
        manager.clear();
        // Has to come before create(), since a count without a file is reported during creation
        // and the reports of the pass before must not be added in.
        clearReports();
        ASSERT_NO_FATAL_FAILURE(setModules(count));
        ASSERT_NO_FATAL_FAILURE(create());
        EXPECT_EQ(count, CQR77SystemCanApplication_getNrOf12kWModules(app));
        if (files[count] != nullptr) {
            EXPECT_STREQ(files[count], CQR77SystemCanApplication_moduleFile(count));
            EXPECT_EQ(std::vector<std::string>{load(files[count])}, manager.taken()) << "asked while being created";
            EXPECT_EQ(0, countReports(kErrorModuleCount));
        } else {
            EXPECT_EQ(nullptr, CQR77SystemCanApplication_moduleFile(count));
            EXPECT_TRUE(manager.taken().empty());
            EXPECT_EQ(1, countReports(kErrorModuleCount, count)) << "alarm 61500 with the count as source";
            // every later attempt reports again and asks for nothing
            start();
            // A change that is not the awaited one triggers the next attempt. The total becomes 2:
            // one report from the creation and one from this notification, while start() adds
            // none.
            notify(eNetworkNotStarted, eNetworkWaitAssignment);
            EXPECT_EQ(2, countReports(kErrorModuleCount, count));
            EXPECT_TRUE(manager.taken().empty());
            EXPECT_EQ(eSystemCanLoadingAssignment, CQR77SystemCanApplication_getState(app));
        }
        CQR77SystemCanApplication_Destroy(app);
        app = nullptr;
        EXPECT_EQ(nullptr, manager.record.stateChangeCallback) << "withdrawn with the application";
    }
}

TEST_F(SystemCanApplicationSteps, WalksToOperationalAndReportsReadyOnce) {
    ManagerStandIn& manager = standIn();
    ASSERT_NO_FATAL_FAILURE(setModules(3));
    ASSERT_NO_FATAL_FAILURE(create());
    Observer root;
    ASSERT_EQ(0, CQR77SystemCanApplication_registerCallback(app, &root, Observer::call));
    start();
    EXPECT_EQ(eSystemCanLoadingAssignment, CQR77SystemCanApplication_getState(app));
    const std::string file = load("/opt/ZQ/prog/config/qr77_36kw.xml");

    notify(eNetworkNotStarted, eNetworkWaitAssignment);  // not the one waited for: asked again at once
    notify(eNetworkWaitAssignment, eNetworkLoaded);
    EXPECT_EQ(eSystemCanConfiguringNodes, CQR77SystemCanApplication_getState(app));
    notify(eNetworkLoaded, eNetworkConfigured);
    EXPECT_EQ(eSystemCanStartingNetwork, CQR77SystemCanApplication_getState(app));
    EXPECT_EQ(0, root.calls.load());
    EXPECT_EQ(0, applStatus());
    notify(eNetworkConfigured, eNetworkOperational);
    EXPECT_EQ(eSystemCanNetworkOperational, CQR77SystemCanApplication_getState(app));
    EXPECT_EQ(1, root.calls.load());
    EXPECT_EQ(kApplStatusReady, root.lastStatus.load());
    EXPECT_EQ(1, applStatus());
    // The file appears twice: the creation asks first, and the change to eNetworkWaitAssignment,
    // which is not awaited, makes the application ask again. start() itself requests nothing.
    EXPECT_EQ((std::vector<std::string>{file, file, kConfigure, kOperational}), manager.taken());
    const std::vector<std::array<std::uint32_t, 3>> expected = {
        {kTraceSystemCanCreated, 0, 0},     {kTraceSystemCanLoading, 1, 0},  {kTraceSystemCanLoading, 1, 0},
        {kTraceSystemCanConfiguring, 1, 0}, {kTraceSystemCanStarting, 1, 0}, {kTraceSystemCanOperational, 1, 0}};
    // The top byte of a trace code names its group, so the shift selects the traces of this
    // application alone.
    EXPECT_EQ(expected, traces(kTraceSystemCanCreated >> 24));

    // a restart of the network later changes nothing here
    notify(eNetworkOperational, eNetworkConfigured);
    notify(eNetworkConfigured, eNetworkConfigured, -1);
    // Twice the longest retry delay: if one of the two notifications had started a retry, it would
    // have run out by now and shown up as a fifth request.
    advance(2 * kSystemCanLongestRetryMs, 100);
    EXPECT_EQ(eSystemCanNetworkOperational, CQR77SystemCanApplication_getState(app));
    EXPECT_EQ(1, root.calls.load());
    EXPECT_EQ(1, applStatus());
    EXPECT_EQ(4u, manager.taken().size());
}

// A slave that leaves operation under the running network (3, 3, -1): not
// ready (observers told 0, 5129 = 0) until the manager has configured the
// slaves again; (3, 7, 0) asks for the start at once, (3, 6, -1) for the
// configuration after the retry delay.
TEST_F(SystemCanApplicationSteps, ASlaveOutOfOperationMakesItNotReadyUntilTheNetworkRunsAgain) {
    ManagerStandIn& manager = standIn();
    ASSERT_NO_FATAL_FAILURE(create());
    Observer root;
    ASSERT_EQ(0, CQR77SystemCanApplication_registerCallback(app, &root, Observer::call));
    start();
    // The awaited changes as plain state numbers: 4 waiting for the assignment, 6 loaded, 7
    // configured, 3 operational. They end loading, configuring and starting in turn.
    for (const auto& n : std::vector<std::array<int, 2>>{{4, 6}, {6, 7}, {7, 3}}) {
        notify(n[0], n[1]);
    }
    ASSERT_EQ(eSystemCanNetworkOperational, CQR77SystemCanApplication_getState(app));
    struct Row {
        const char* name;
        std::array<int, 3> back;  // the manager's answer to the error reset
        std::vector<std::string> atOnce;
        std::vector<std::string> afterDelay;
    };
    const std::vector<Row> rows = {
        {"configured again", {3, 7, 0}, {kOperational}, {}},
        {"the configuration failed", {3, 6, -1}, {}, {kConfigure}},
    };
    // Counts the ready call of the walk above. Each row then adds two, one for not ready and one
    // for ready again: 1 becomes 3 after the first row and 5 after the second.
    int calls = 1;
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        manager.clear();
        // The size before the failure lets the check below demand exactly one new trace, whatever
        // the earlier rows have written.
        const std::size_t traced = traces(kTraceSystemCanCreated >> 24).size();
        notify(eNetworkOperational, eNetworkOperational, -1);
        EXPECT_EQ(eSystemCanSlaveOutOfOperation, CQR77SystemCanApplication_getState(app));
        EXPECT_EQ(++calls, root.calls.load());
        EXPECT_EQ(kApplStatusNotReady, root.lastStatus.load());
        EXPECT_EQ(0, applStatus());
        const auto traced2 = traces(kTraceSystemCanCreated >> 24);
        ASSERT_EQ(traced + 1, traced2.size());
        EXPECT_EQ((std::array<std::uint32_t, 3>{kTraceSystemCanOperational, 0, 0}), traced2.back());
        notify(eNetworkOperational, eNetworkOperational, -1);
        notify(eNetworkConfigured, eNetworkOperational);  // not waited for here
        EXPECT_EQ(calls, root.calls.load()) << "told once";
        EXPECT_TRUE(manager.taken().empty()) << "the error reset asks the manager, not the application";

        notify(row.back[0], row.back[1], row.back[2]);
        EXPECT_EQ(row.atOnce, manager.taken());
        // Separates the two kinds of answer. After (3, 7, 0) the start was requested before the
        // clock moved and nothing may follow; after (3, 6, -1) the list is still empty and the
        // configure request appears only once the first delay has passed.
        advance(kSystemCanFirstRetryMs, 100);
        std::vector<std::string> all = row.atOnce;
        all.insert(all.end(), row.afterDelay.begin(), row.afterDelay.end());
        EXPECT_EQ(all, manager.taken());
        // In the row whose configuration failed the network is back at loaded and has to pass
        // through configured first; in the other row it is there already.
        if (row.back[1] == eNetworkLoaded) {
            notify(eNetworkLoaded, eNetworkConfigured);
        }
        notify(eNetworkConfigured, eNetworkOperational);
        EXPECT_EQ(eSystemCanNetworkOperational, CQR77SystemCanApplication_getState(app));
        EXPECT_EQ(++calls, root.calls.load());
        EXPECT_EQ(kApplStatusReady, root.lastStatus.load());
        EXPECT_EQ(1, applStatus());
    }
}

TEST_F(SystemCanApplicationSteps, ChangesNotWaitedForAskForTheStepAgainAtOnce) {
    struct Row {
        const char* name;
        std::vector<std::array<int, 3>> before;  // notifications that lead to the state
        std::array<int, 3> other;                // (from, to, flag 0) not waited for there
        QR77SystemCanState state;
        std::string again;
    };
    // No test step sets the module count here, so the platform's starting value applies, and it
    // leads to the file of one module.
    const std::string file = load("/opt/ZQ/prog/config/qr77_12kw.xml");
    // Loading waits for 4 -> 6, configuring for 6 -> 7 and starting for 7 -> 3. The rows bring a
    // change that belongs to another step, a repeat of the one just handled, a step backwards, or
    // no change at all. All carry flag 0, so the request is repeated without the delay that flag
    // -1 brings.
    const std::vector<Row> rows = {
        {"6 -> 7 while loading", {}, {6, 7, 0}, eSystemCanLoadingAssignment, file},
        {"4 -> 6 while configuring", {{4, 6, 0}}, {4, 6, 0}, eSystemCanConfiguringNodes, kConfigure},
        {"7 -> 6 while configuring", {{4, 6, 0}}, {7, 6, 0}, eSystemCanConfiguringNodes, kConfigure},
        {"6 -> 7 while starting", {{4, 6, 0}, {6, 7, 0}}, {6, 7, 0}, eSystemCanStartingNetwork, kOperational},
        {"no change while starting", {{4, 6, 0}, {6, 7, 0}}, {7, 7, 0}, eSystemCanStartingNetwork, kOperational},
    };
    ManagerStandIn& manager = standIn();
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        ASSERT_NO_FATAL_FAILURE(create());
        start();
        for (const auto& n : row.before) {
            notify(n[0], n[1], n[2]);
        }
        // Drops the requests made on the way to the state, so that exactly one remains to be seen:
        // the one caused by the change that was not awaited.
        manager.clear();
        notify(row.other[0], row.other[1], row.other[2]);
        EXPECT_EQ(row.state, CQR77SystemCanApplication_getState(app));
        EXPECT_EQ(std::vector<std::string>{row.again}, manager.taken());
        CQR77SystemCanApplication_Destroy(app);
        app = nullptr;
    }
}

TEST_F(SystemCanApplicationSteps, FailedStepIsAskedForAgainOnlyAfterADelay) {
    ManagerStandIn& manager = standIn();
    manager.failLoads = true;  // each load fails: one report (60710) per attempt in a real manager
    ASSERT_NO_FATAL_FAILURE(create());
    start();
    // real time passes, the test clock stands: no busy loop between the two threads
    std::this_thread::sleep_for(std::chrono::milliseconds(200));
    settleApp();
    EXPECT_EQ(1u, manager.taken().size());
    // attempts at 0, 1, 3 and 7 s (delays of 1, 2, 4, then at most 5 s)
    advance(999, 1);
    EXPECT_EQ(1u, manager.taken().size());
    advance(1, 1);
    EXPECT_EQ(2u, manager.taken().size()) << "after 1 s";
    advance(2000, 100);
    EXPECT_EQ(3u, manager.taken().size()) << "after 3 s";
    advance(7000, 100);
    EXPECT_EQ(4u, manager.taken().size()) << "after 10 s: 7 s was the last";
    // The clock now goes from 10 s to 20 s. With the delay held at 5 s the attempts after 7 s fall
    // at 12 s and 17 s, which makes 4 + 2 = 6.
    advance(10000, 100);
    EXPECT_EQ(6u, manager.taken().size()) << "then every 5 s";

    // configuring fails the same way; a success ends the delays
    manager.failLoads = false;
    // Lets the attempt due at 22 s pass. It gets no failure answer any more, so no load retry is
    // pending when the success is reported next.
    advance(kSystemCanLongestRetryMs, 100);
    notify(eNetworkWaitAssignment, eNetworkLoaded);
    manager.clear();
    notify(eNetworkLoaded, eNetworkLoaded, -1);
    EXPECT_TRUE(manager.taken().empty()) << "not at once";
    // Loading had reached the 5 s delay. Had that carried over into configuring, nothing would
    // have been requested after this first, short delay.
    advance(kSystemCanFirstRetryMs, 100);
    EXPECT_EQ(std::vector<std::string>{kConfigure}, manager.taken()) << "the first delay again";
    EXPECT_EQ(eSystemCanConfiguringNodes, CQR77SystemCanApplication_getState(app));
}

TEST_F(SystemCanApplicationSteps, ObserversNewestFirstUntilOneAnswers) {
    // Fills the slot only so that the creation finds a network manager; the requests themselves
    // are not looked at here.
    standIn();
    ASSERT_NO_FATAL_FAILURE(create());
    std::vector<int> order;
    Observer first;
    first.order = &order;
    first.id = 1;
    Observer second;
    second.order = &order;
    second.id = 2;
    second.answer = 7;
    Observer third;
    third.order = &order;
    third.id = 3;
    ASSERT_EQ(0, CQR77SystemCanApplication_registerCallback(app, &first, Observer::call));
    ASSERT_EQ(0, CQR77SystemCanApplication_registerCallback(app, &second, Observer::call));
    ASSERT_EQ(0, CQR77SystemCanApplication_registerCallback(app, &third, Observer::call));
    // Registered as 1, 2, 3 and called from the newest: 3 answers 0, so the next is asked; 2
    // answers 7, which ends the round and becomes the result; 1 is never reached.
    EXPECT_EQ(7, CQR77SystemCanApplication_notifyCallbacks(app, kApplStatusReady));
    EXPECT_EQ((std::vector<int>{3, 2}), order);
    EXPECT_EQ(0, first.calls.load());

    clearReports();
    EXPECT_EQ(-1, CQR77SystemCanApplication_registerCallback(app, nullptr, Observer::call));
    EXPECT_EQ(-1, CQR77SystemCanApplication_registerCallback(app, &first, nullptr));
    settle();
    EXPECT_EQ(2, countReports(kErrorSoftwareFault, ePlaceRegisterCallback));
    order.clear();
    EXPECT_EQ(7, CQR77SystemCanApplication_notifyCallbacks(app, kApplStatusReady));
    EXPECT_EQ((std::vector<int>{3, 2}), order) << "the refused ones were not added";
}

TEST_F(SystemCanApplicationSteps, WithoutNetworkManagerNothingIsAsked) {
    ASSERT_NO_FATAL_FAILURE(create());
    EXPECT_EQ(1, countReports(kErrorSoftwareFault, ePlaceNoNetworkManager));
    EXPECT_EQ(0, CQR77SystemCanApplication_loadNetworkAssignment(app));
    EXPECT_EQ(0, CQR77SystemCanApplication_configureNetwork(app));
    EXPECT_EQ(0, CQR77SystemCanApplication_startNetwork(app));
    settle();
    // One report from the creation plus one for each of the three direct calls. None of those
    // calls fails with an error code; each returns 0.
    EXPECT_EQ(4, countReports(kErrorSoftwareFault, ePlaceNoNetworkManager));
    start();
    EXPECT_EQ(eSystemCanLoadingAssignment, CQR77SystemCanApplication_getState(app));
}

// Makes each read of the observed parameter fail with result 5, leaving the stored value alone.
// The application prints that 5 as it is, while its error report carries kSourceIncomplete.
int refuseRead(void*, std::uint16_t, std::uint8_t, void*, AccessLevel, std::uint8_t) { return 5; }

TEST_F(SystemCanApplicationSteps, UnreadableModuleCountWaitsAndThenLoadsOneModule) {
    ManagerStandIn& manager = standIn();
    // Registered before create(), because the module count is read during creation. refuseRead
    // ignores its context, so the fixture pointer serves only as an argument.
    ASSERT_EQ(0, CParameterManager_addPreReadObserver(pm, kParamNrOf12kWModules, this, refuseRead));
    ::testing::internal::CaptureStdout();
    ASSERT_NO_FATAL_FAILURE(create());
    const std::string text = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, text.find("parameter 'nrOf12kWModules_FACTORY' has any error 5\n")) << text;
    EXPECT_EQ(1, countReports(kErrorSoftwareFault, kSourceIncomplete));
    EXPECT_TRUE(manager.taken().empty());
    start();
    notify(eNetworkNotStarted, eNetworkWaitAssignment);
    // The observer is still registered, so the count has not become readable in the meantime; the
    // next attempt nevertheless asks for the file of one module. The list has a single entry
    // because the creation requested nothing.
    EXPECT_EQ(std::vector<std::string>{load("/opt/ZQ/prog/config/qr77_12kw.xml")}, manager.taken());
}

}  // namespace
