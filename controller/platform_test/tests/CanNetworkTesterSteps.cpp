// The two CAN network testers against a recording stand-in of the network
// manager and the system start-up object, on a task of their own and the
// test clock: what each announced network state prints (and where), which
// request follows after which wait, an event lost while a request waits,
// no network manager, the line settings of a first and a second tester, and
// the growing pause between repeated requests while a step keeps failing.

#include <malloc.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "adapter/OHardware.h"
#include "base/ModelEvents.h"
#include "platform_test/testapp/CModuleCANTester.h"
#include "platform_test/testapp/CSystemCANTester.h"
#include "update/CANopenNetworkDefs.h"
#include "update/CCANopenNetworkManager.h"

namespace {

// --- the recording stand-in ------------------------------------------------------------------

struct CanTesterRequest {
    // Test clock time at which the request reached the fake. Pauses are worked out as differences
    // between neighbouring entries, so it has to be taken on arrival and not when the test reads
    // the list.
    std::uint64_t atMs;
    std::int16_t id;
    // Filled for load requests and left empty for the others.
    std::string path;
};

// State shared between the test's thread and the tester's task. The fakes append to the lists
// under the mutex while the test may be looking at them, so a test that reads requests while the
// task runs takes a copy under the same mutex.
struct CanTesterWorld {
    std::mutex mutex;
    bool haveManager = true;
    bool refuseLoads = false;  // a load is answered at once as not executed
    std::vector<std::uint8_t> connectedLines;
    std::vector<void*> registeredInstances;
    std::vector<CanTesterRequest> requests;
    void (*callback)(void*, std::int32_t, std::int32_t, std::int32_t) = nullptr;
    void* instance = nullptr;
    // Only the address matters: it is a non-null manager pointer that the fakes pass around
    // without looking inside.
    alignas(16) unsigned char managerStorage[16] = {};
};

// The services are plain function pointers, and the manager lookup gets nothing but a line number,
// so the fakes find their world here. It must be set before a tester is created and stay set until
// the last one is destroyed.
CanTesterWorld* g_canTesterWorld = nullptr;

// The line is ignored, so both tester classes get the same manager. A null answer plays the case
// where access is not granted.
CCANopenNetworkManager* canTesterFakeManager(std::uint8_t /*line*/) {
    return g_canTesterWorld->haveManager ? reinterpret_cast<CCANopenNetworkManager*>(g_canTesterWorld->managerStorage)
                                         : nullptr;
}
// The world's own address serves as a non-null start-up object; the fake that receives it ignores
// it and goes through the global instead.
CSystemStartup* canTesterFakeStartup() { return reinterpret_cast<CSystemStartup*>(g_canTesterWorld); }
void canTesterFakeConnect(CSystemStartup*, std::uint8_t line) {
    std::lock_guard<std::mutex> guard(g_canTesterWorld->mutex);
    g_canTesterWorld->connectedLines.push_back(line);
}
// Each registration is appended to the list, while callback and instance keep just the latest one,
// which is where a refused load gets its answer.
void canTesterFakeSetCallback(CCANopenNetworkManager*, void* instance,
                              void (*callback)(void*, std::int32_t, std::int32_t, std::int32_t)) {
    std::lock_guard<std::mutex> guard(g_canTesterWorld->mutex);
    g_canTesterWorld->registeredInstances.push_back(instance);
    g_canTesterWorld->callback = callback;
    g_canTesterWorld->instance = instance;
}
// Takes over the event: id and path are copied out first, then the event is destroyed through its
// own function. The path goes into a std::string because the event's memory can't be read
// afterwards.
void canTesterFakeSend(CCANopenNetworkManager*, CModelEvent* event, void*) {
    CanTesterRequest request{frameworkNowMs(), event->id, {}};
    if (event->id == evLoadNetworkAssignment_id) {
        request.path = reinterpret_cast<evLoadNetworkAssignment*>(event)->path;
    }
    event->destroy(event);
    bool refuse = false;
    {
        std::lock_guard<std::mutex> guard(g_canTesterWorld->mutex);
        g_canTesterWorld->requests.push_back(request);
        refuse = g_canTesterWorld->refuseLoads && request.id == evLoadNetworkAssignment_id;
    }
    // The answer goes out after the guard's block has closed. std::mutex is not recursive, so a
    // callback that led back into a locking fake would hang if the lock were still held. Equal old
    // and new states with -1 are the manager's way of saying that a request was not executed.
    if (refuse) {
        g_canTesterWorld->callback(g_canTesterWorld->instance, eNetworkWaitAssignment, eNetworkWaitAssignment, -1);
    }
}
int canTesterFakeLineConfig(std::uint8_t, std::int32_t, std::uint8_t) { return 1; }

// Filled by position, so the order has to match the fields of CanNetworkTesterServices.
const CanNetworkTesterServices kCanTesterFakes = {canTesterFakeLineConfig, canTesterFakeStartup,
                                                  canTesterFakeConnect,    canTesterFakeManager,
                                                  canTesterFakeSetCallback, canTesterFakeSend};

// --- the two classes behind one face ----------------------------------------------------------

struct CanTesterKind {
    const char* name;
    std::uint8_t line;
    std::uint8_t nodeId;
    const char* file;
    // The three waits run from the announcement of a state to the request it leads to: load,
    // configure, switch to operational.
    long loadWaitMs;
    long configureWaitMs;
    long operationalWaitMs;
    // Compared byte for byte with what is printed, spelling included; changing the text on one
    // side alone breaks the count.
    const char* notExecuted;
    // The classes are handled as void* so that one test body can drive both. A pointer made by one
    // row's create may be passed only to functions of the same row, since each casts it back to
    // its own class.
    void* (*create)(RiCTask*);
    void (*destroy)(void*);
    int (*start)(void*);
    int (*state)(void*);  // CanNetworkTesterState
    void (*callback)(void*, std::int32_t, std::int32_t, std::int32_t);
};

// The rows differ on purpose in line, node, file and waits (load 50 against 100 ms, operational 50
// against 30 ms), so a tester that picked up the other one's settings would fail. The lambdas
// capture nothing, which lets them convert to plain function pointers.
const CanTesterKind kCanTesterKinds[] = {
    {"CSystemCANTester", 1, 1, "/opt/ZQ/prog/config/network.xml", 50, 50, 50,
     "SysCAN +++ networkCallback: requested transision not executed!\n",
     [](RiCTask* t) -> void* { return CSystemCANTester_Create(t); },
     [](void* p) { CSystemCANTester_Destroy(static_cast<CSystemCANTester*>(p)); },
     [](void* p) { return CSystemCANTester_startBehavior(static_cast<CSystemCANTester*>(p)); },
     [](void* p) { return static_cast<CSystemCANTester*>(p)->tester.rootState.load(); },
     CSystemCANTester_networkCallback},
    {"CModuleCANTester", 2, 7, "/opt/ZQ/prog/config/network2.xml", 100, 50, 30,
     "ModCAN +++ networkCallback: requested transision not executed!\n",
     [](RiCTask* t) -> void* { return CModuleCANTester_Create(t); },
     [](void* p) { CModuleCANTester_Destroy(static_cast<CModuleCANTester*>(p)); },
     [](void* p) { return CModuleCANTester_startBehavior(static_cast<CModuleCANTester*>(p)); },
     [](void* p) { return static_cast<CModuleCANTester*>(p)->tester.rootState.load(); },
     CModuleCANTester_networkCallback},
};

// Counts matches that do not overlap, as the search resumes behind each hit. The part must not be
// empty, or the search would stay on the spot.
std::size_t canTesterCount(const std::string& text, const std::string& part) {
    std::size_t count = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size())) {
        ++count;
    }
    return count;
}

class CanNetworkTesterSteps : public ::testing::TestWithParam<CanTesterKind> {
protected:
    void SetUp() override {
        // World, services and test clock are in place before the task starts, because whatever
        // runs on the task may use them.
        g_canTesterWorld = &world;
        CanNetworkTester_setServices(&kCanTesterFakes);
        frameworkUseTestClock(1);
        ASSERT_EQ(1, frameworkTaskInit(&task));
        ASSERT_EQ(1, frameworkTaskStart(&task));
    }
    void TearDown() override {
        if (tester != nullptr) {
            // Lets the task finish its queued events first, so that none is handled by a tester
            // already destroyed. The task goes next, and the services and the world are withdrawn
            // last, when nothing can call the fakes any more.
            frameworkTaskWaitIdle(&task, 10000);
            GetParam().destroy(tester);
        }
        frameworkTaskCleanup(&task);
        frameworkUseTestClock(0);
        CanNetworkTester_setServices(nullptr);
        g_canTesterWorld = nullptr;
    }
    void startTester() {
        // googletest allows one capture per stream at a time, so a caller must not be capturing
        // stdout here; capturing stderr around it is fine.
        testing::internal::CaptureStdout();
        tester = GetParam().create(&task);
        ASSERT_NE(nullptr, tester);
        ASSERT_EQ(1, GetParam().start(tester));
        createText = testing::internal::GetCapturedStdout();
    }
    // An announcement from the manager's side; the texts it printed.
    void announce(std::int32_t oldState, std::int32_t newState, std::string* out, std::string* err) {
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        // Equal states stand for a request that was not executed and carry -1; a real change
        // carries 0.
        GetParam().callback(tester, oldState, newState, oldState == newState ? -1 : 0);
        // The printing happens on the task, so the captured text is complete only once the task is
        // idle.
        ASSERT_EQ(1, frameworkTaskWaitIdle(&task, 10000));
        *err = testing::internal::GetCapturedStderr();
        *out = testing::internal::GetCapturedStdout();
    }
    void quietAnnounce(std::int32_t oldState, std::int32_t newState) {
        std::string out, err;
        announce(oldState, newState, &out, &err);
    }
    std::vector<CanTesterRequest> requests() {
        std::lock_guard<std::mutex> guard(world.mutex);
        return world.requests;
    }
    int state() { return GetParam().state(tester); }

    CanTesterWorld world;
    RiCTask task{};
    void* tester = nullptr;
    std::string createText;
};

// The manager's state codes as the testers show them.
struct CanTesterAnnouncementRow {
    std::int32_t oldState;
    std::int32_t newState;
    const char* line;
    // Three lines per refusal, expected in the rows whose old and new state are equal.
    int notExecutedTimes;
    // State directly after the announcement, with the clock standing still, so a request state has
    // not yet run out its wait.
    int stateAfter;
};

// The printed words do not follow the names of the codes: eNetworkLoaded shows as 'configured' and
// eNetworkConfigured as 'booted'. The new state alone picks the text and the next step. For
// example eNetworkConfigured to eNetworkConfigured prints 'booted', adds three refusal lines and
// still leads to the operational request, which is what makes a retry happen.
const CanTesterAnnouncementRow kCanTesterAnnouncements[] = {
    {eNetworkNotStarted, eNetworkWaitAssignment, "SystemCAN Network: 'initialized'\n", 0, eCanTesterLoadingAssignment},
    {eNetworkWaitAssignment, eNetworkLoaded, "SystemCAN Network: 'configured'\n", 0, eCanTesterConfiguringNodes},
    {eNetworkLoaded, eNetworkConfigured, "SystemCAN Network: 'booted'\n", 0, eCanTesterSwitchingOperational},
    {eNetworkConfigured, eNetworkOperational, "SystemCAN Network: 'started'\n", 0, eCanTesterWaitingForNetwork},
    {eNetworkWaitAssignment, eNetworkWaitAssignment, "SystemCAN Network: 'initialized'\n", 3,
     eCanTesterLoadingAssignment},
    {eNetworkConfigured, eNetworkConfigured, "SystemCAN Network: 'booted'\n", 3, eCanTesterSwitchingOperational},
    {eNetworkOperational, eNetworkOperational, "SystemCAN Network: 'started'\n", 3, eCanTesterWaitingForNetwork},
    {eNetworkConfigured, eNetworkNotStarted, "SystemCAN Network: '(none)'\n", 0, eCanTesterWaitingForNetwork},
    {eNetworkStarting, eNetworkWaitOperational, "SystemCAN Network: '(unknown)'\n", 0, eCanTesterWaitingForNetwork},
    {eNetworkStarting, eNetworkNoLine, "SystemCAN Network: '(unknown)'\n", 0, eCanTesterWaitingForNetwork},
    {eNetworkNotStarted, eNetworkStarting, "SystemCAN Network: '(unknown)'\n", 0, eCanTesterWaitingForNetwork},
    {eNetworkNotStarted, 99, "SystemCAN Network: '(unknown)'\n", 0, eCanTesterWaitingForNetwork},
};

TEST_P(CanNetworkTesterSteps, EachAnnouncedStatePrintsItsLineAndLeadsToItsRequestState) {
    for (const CanTesterAnnouncementRow& row : kCanTesterAnnouncements) {
        SCOPED_TRACE(std::to_string(row.oldState) + " -> " + std::to_string(row.newState));
        // Each row gets a new tester, so no state carries over from the row before.
        startTester();
        ASSERT_EQ(eCanTesterWaitingForNetwork, state());
        std::string out, err;
        announce(row.oldState, row.newState, &out, &err);
        EXPECT_EQ(row.line, out);
        EXPECT_EQ(static_cast<std::size_t>(row.notExecutedTimes), canTesterCount(err, GetParam().notExecuted));
        // Count and total length together prove that stderr holds the refusal lines and nothing
        // else.
        EXPECT_EQ(std::strlen(GetParam().notExecuted) * static_cast<std::size_t>(row.notExecutedTimes), err.size())
            << err;
        EXPECT_EQ(row.stateAfter, state());
        frameworkTaskWaitIdle(&task, 10000);
        GetParam().destroy(tester);
        // Tells TearDown that there is nothing left to destroy.
        tester = nullptr;
    }
}

TEST_P(CanNetworkTesterSteps, DrivesTheNetworkToOperationalWithItsWaitsFileAndLine) {
    startTester();
    EXPECT_EQ("=== " + std::string(GetParam().name) + "_Init ===\n", createText.substr(0, createText.find('\n') + 1));
    EXPECT_EQ((std::vector<std::uint8_t>{GetParam().line}), world.connectedLines);
    EXPECT_EQ((std::vector<void*>{tester}), world.registeredInstances);

    const struct {
        std::int32_t from, to;
        long waitMs;
        std::int16_t request;
    } steps[] = {
        {eNetworkNotStarted, eNetworkWaitAssignment, GetParam().loadWaitMs, evLoadNetworkAssignment_id},
        {eNetworkWaitAssignment, eNetworkLoaded, GetParam().configureWaitMs, evNetworkConfigure_id},
        {eNetworkLoaded, eNetworkConfigured, GetParam().operationalWaitMs, evNetworkOperational_id},
    };
    std::size_t made = 0;
    for (const auto& step : steps) {
        quietAnnounce(step.from, step.to);
        // Stops 1 ms short of the wait, then adds the last one: a request that comes early and one
        // that comes late both fail.
        frameworkTestClockAdvance(step.waitMs - 1);
        EXPECT_EQ(made, requests().size()) << "no request before the wait is over";
        frameworkTestClockAdvance(1);
        ASSERT_EQ(1, frameworkTaskWaitIdle(&task, 10000));
        ASSERT_EQ(++made, requests().size());
        EXPECT_EQ(step.request, requests().back().id);
        // The tester must be back in waiting here, or the next announcement of the loop would be
        // lost.
        EXPECT_EQ(eCanTesterWaitingForNetwork, state());
    }
    EXPECT_EQ(GetParam().file, requests().front().path);
    quietAnnounce(eNetworkConfigured, eNetworkOperational);
    frameworkTestClockAdvance(5000);
    EXPECT_EQ(3u, requests().size()) << "started asks for nothing more";
    EXPECT_EQ(eCanTesterWaitingForNetwork, state());
    // every return to waiting connected and registered again
    EXPECT_EQ(4u, world.connectedLines.size());
    // One entry at the start plus one after each of the three requests makes 4; the 'started'
    // announcement adds none.
    EXPECT_EQ(4u, world.registeredInstances.size());
}

TEST_P(CanNetworkTesterSteps, AnAnnouncementWhileARequestWaitsIsLost) {
    startTester();
    quietAnnounce(eNetworkNotStarted, eNetworkWaitAssignment);
    frameworkTestClockAdvance(20);
    quietAnnounce(eNetworkWaitAssignment, eNetworkLoaded);
    // Long enough to expose an announcement that was merely put off. With a load wait of 50 ms the
    // load goes out at 50, and a kept eNetworkLoaded would bring the configure request at 100,
    // well before the clock stops at 1070.
    frameworkTestClockAdvance(GetParam().loadWaitMs + 1000);
    ASSERT_EQ(1u, requests().size());
    EXPECT_EQ(evLoadNetworkAssignment_id, requests()[0].id);
    EXPECT_EQ(eCanTesterWaitingForNetwork, state());
}

TEST_P(CanNetworkTesterSteps, WithoutANetworkManagerItSaysSoOnEachEntryAndEachCall) {
    // Has to be set before the start, since the first entry into waiting already asks for the
    // manager.
    world.haveManager = false;
    testing::internal::CaptureStderr();
    startTester();
    std::string err = testing::internal::GetCapturedStderr();
    const std::string noAccess = "+++ error: access to the SystemCAN not granted!\n";
    EXPECT_EQ(48u, noAccess.size());
    EXPECT_EQ(noAccess, err);
    EXPECT_TRUE(world.registeredInstances.empty());
    std::string out;
    announce(eNetworkNotStarted, eNetworkWaitAssignment, &out, &err);
    EXPECT_EQ(noAccess, err);
    EXPECT_EQ("", out);
    EXPECT_EQ(eCanTesterWaitingForNetwork, state());
}

// A load that keeps failing (the assignment file is missing): the first
// retry comes one wait later, every further one after twice the pause
// before, up to the longest pause; a step that goes through starts over.
TEST_P(CanNetworkTesterSteps, ARefusedStepIsRepeatedWithGrowingPausesAndFlatMemory) {
    world.refuseLoads = true;
    startTester();
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // Called directly and not through announce(), which would open a second capture on streams
    // already being captured.
    GetParam().callback(tester, eNetworkNotStarted, eNetworkWaitAssignment, 0);
    ASSERT_EQ(1, frameworkTaskWaitIdle(&task, 10000));
    const std::uint64_t start = frameworkNowMs();
    std::size_t heapAfterWarmUp = 0;
    for (int second = 1; second <= 30; ++second) {
        frameworkTestClockAdvance(1000);
        // The first 10 s let buffers reach their working size; growth is measured from there to
        // the end.
        if (second == 10) {
            heapAfterWarmUp = mallinfo2().uordblks;
        }
    }
    const std::size_t heapAtEnd = mallinfo2().uordblks;
    const std::string err = testing::internal::GetCapturedStderr();
    testing::internal::GetCapturedStdout();

    const std::vector<CanTesterRequest> made = requests();
    ASSERT_GE(made.size(), 3u);
    const long wait = GetParam().loadWaitMs;
    std::vector<long> pauses{static_cast<long>(made[0].atMs - start)};
    for (std::size_t i = 1; i < made.size(); ++i) {
        pauses.push_back(static_cast<long>(made[i].atMs - made[i - 1].atMs));
    }
    // The first request and the first retry both come after the plain wait, then the pause
    // doubles. With 50 ms the requests fall at 50, 100, 200, 400, 800, 1600, 3200 and 6400, then
    // every 4000 ms up to 26400: 13 in 30 s, under the limit of 16.
    std::vector<long> expected{wait, wait};
    while (expected.size() < pauses.size()) {
        expected.push_back(std::min(expected.back() * 2, kCanTesterLongestRetryWaitMs));
    }
    EXPECT_EQ(expected, pauses);
    EXPECT_LE(made.size(), 16u) << "not one every " << wait << " ms (600 in 30 s)";
    EXPECT_EQ(3 * made.size(), canTesterCount(err, GetParam().notExecuted));
    // The margin leaves room for the test's own request list, which still grows after the first
    // sample.
    EXPECT_LT(heapAtEnd, heapAfterWarmUp + 16 * 1024) << "memory stays flat";

    // a step that goes through: the next request waits the state's own wait again
    {
        // The fake reads the flag on the task under this mutex.
        std::lock_guard<std::mutex> guard(world.mutex);
        world.refuseLoads = false;
    }
    // One longest pause is enough to reach the pending retry, wherever in its pause the 30 s
    // ended.
    frameworkTestClockAdvance(kCanTesterLongestRetryWaitMs);
    ASSERT_EQ(1, frameworkTaskWaitIdle(&task, 10000));
    ASSERT_EQ(eCanTesterWaitingForNetwork, state());
    quietAnnounce(eNetworkWaitAssignment, eNetworkLoaded);
    // Advances by just the plain wait. If the long pause were still in force, the last request
    // would still be the load.
    frameworkTestClockAdvance(GetParam().configureWaitMs);
    ASSERT_EQ(1, frameworkTaskWaitIdle(&task, 10000));
    EXPECT_EQ(evNetworkConfigure_id, requests().back().id);
}

INSTANTIATE_TEST_SUITE_P(BothLines, CanNetworkTesterSteps, ::testing::ValuesIn(kCanTesterKinds),
                         [](const ::testing::TestParamInfo<CanTesterKind>& info) { return std::string(info.param.name); });

TEST(CanNetworkTesterPauses, DoubleFromTheSecondRetryUpToTheLongestPause) {
    // Zero and one refusal give the plain wait, and each further one doubles it up to 4000. For
    // example 30 ms after 8 refusals is 30 * 128 = 3840, and after 9 it would be 7680, so 4000.
    // The rows with 400 and 0xFFFFFFFF refusals check that the limit holds where plain doubling
    // would overflow.
    const struct {
        long stateWait;
        std::uint32_t refused;
        long pause;
    } rows[] = {{50, 0, 50},    {50, 1, 50},    {50, 2, 100},   {50, 3, 200},    {50, 7, 3200},
                {50, 8, 4000},  {50, 400, 4000}, {100, 1, 100}, {100, 6, 3200},  {100, 7, 4000},
                {30, 2, 60},    {30, 8, 3840},  {30, 9, 4000}, {30, 0xFFFFFFFFu, 4000}};
    for (const auto& row : rows) {
        EXPECT_EQ(row.pause, CanNetworkTester_requestWaitMs(row.stateWait, row.refused))
            << row.stateWait << " ms after " << row.refused << " refusals";
    }
}

// The real line table: the first tester of a line sets it, a second one for
// the same line is refused while the other line is still free.
TEST(CanNetworkTesterLines, ASecondTesterOfALockedLineIsRefusedWhileTheOtherLineIsFree) {
    CanTesterWorld world;
    g_canTesterWorld = &world;
    CanNetworkTesterServices services = kCanTesterFakes;
    // Everything stays faked except the line settings, which go to the real table. The copy lives
    // on this test's stack, so the services are reset before it ends.
    services.setCanLineConfig = OHardware_setCanLineConfig;
    CanNetworkTester_setServices(&services);
    OHardware_selectCanLineLocking(1);
    // The table outlives a single test, so it is emptied before and after; a line left set would
    // get the first tester refused.
    OHardware_resetCanLines();

    testing::internal::CaptureStdout();
    // Created without a task and not started: the line is already claimed during creation.
    CSystemCANTester* first = CSystemCANTester_Create(nullptr);
    CSystemCANTester* second = CSystemCANTester_Create(nullptr);
    CModuleCANTester* module = CModuleCANTester_Create(nullptr);
    const std::string out = testing::internal::GetCapturedStdout();
    // The second tester is refused although it asks for the same settings as the first. What
    // counts is that the line is taken, not whether the values differ.
    EXPECT_EQ("=== CSystemCANTester_Init ===\n"
              "+++ CTesterFactory: CANopen -> new settings, BaudrateIndex = 2, NodeId = 1 +++\n"
              "=== CSystemCANTester_Init ===\n"
              "+++ CTesterFactory: CANopen !! no possible to set settings !! +++\n"
              "=== CModuleCANTester_Init ===\n"
              "+++ CTesterFactory: CANopen -> new settings, BaudrateIndex = 2, NodeId = 7 +++\n",
              out);
    CanLineEntry entry{};
    ASSERT_EQ(0, OHardware_getCanLineEntry(1, &entry));
    EXPECT_EQ(2, entry.baudCode);
    EXPECT_EQ(1, entry.nodeId);
    ASSERT_EQ(0, OHardware_getCanLineEntry(2, &entry));
    EXPECT_EQ(2, entry.baudCode);
    EXPECT_EQ(7, entry.nodeId);

    CSystemCANTester_Destroy(first);
    // A tester refused its line is still a complete object and has to be destroyed like the
    // others.
    CSystemCANTester_Destroy(second);
    CModuleCANTester_Destroy(module);
    OHardware_resetCanLines();
    CanNetworkTester_setServices(nullptr);
    g_canTesterWorld = nullptr;
}

}  // namespace
