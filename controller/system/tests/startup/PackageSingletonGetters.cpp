// The package getters: one object per slot, created once, stored before its
// start, also when two threads ask at the same moment; a failed creation is
// tried again; the package initialiser empties every slot.

#include <chrono>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>

#include "system/services/SystemServiceTables.h"
#include "system/logging/CLoggingManager.h"
#include "system/counters/COperatingTimeCounter.h"
#include "system/startup/CSignalOutput.h"
#include "system/startup/CSoftwareWatchdog.h"
#include "system/services/OSystemServicesPackage.h"
#include "SystemServicesTestSupport.h"

namespace {

// Checks how the package creates its single objects, mostly on fakes that count their creations
// and starts and can run a hook inside either. A GetterCase ties a fake to its slot and getter, so
// the parameterised tests run the same checks for each entry of the table. They look into the slot
// with packageSingletonGet, which creates nothing, and use the hooks to call a getter from within
// its own creation or start. The tests behind them cover the initialiser, the error handler's
// peek, and the parameter manager, watchdog, signal outputs and operating time counter.
struct GetterCase {
    const char* name;
    FakeService service;
    PackageSingletonSlot slot;
    std::function<void*()> get;
    bool hasStart;
};

// The access code calculator is the one entry without a start; the tests expect 0 starts for it
// where the others have 1.
const GetterCase kGetters[] = {
    {"InterfaceManager", FakeService::InterfaceManager, eSlotInterfaceManager,
     [] { return OSystemServicesPackage_obtain(eSlotInterfaceManager); }, true},
    {"NetworkManagerLine1", FakeService::NetworkManagerLine1, eSlotNetworkManagerLine1,
     [] { return OSystemServicesPackage_obtain(eSlotNetworkManagerLine1); }, true},
    {"NetworkManagerLine2", FakeService::NetworkManagerLine2, eSlotNetworkManagerLine2,
     [] { return OSystemServicesPackage_obtain(eSlotNetworkManagerLine2); }, true},
    {"SoftwareUpdater", FakeService::SoftwareUpdater, eSlotSoftwareUpdater,
     [] { return OSystemServicesPackage_obtain(eSlotSoftwareUpdater); }, true},
    {"AccessCodeCalculator", FakeService::AccessCodeCalculator, eSlotAccessCodeCalculator,
     [] { return OSystemServicesPackage_obtain(eSlotAccessCodeCalculator); }, false},
};

// GoogleTest finds this function through the namespace of GetterCase and prints the name in
// failure messages in place of the object's raw bytes.
void PrintTo(const GetterCase& c, std::ostream* out) { *out << c.name; }

class PackageGetters : public SystemServicesTest, public ::testing::WithParamInterface<GetterCase> {};

TEST_P(PackageGetters, FirstCallCreatesStoresAndStartsLaterCallsAnswerTheSameObject) {
    const GetterCase& c = GetParam();
    FakeServiceControl& control = fakeService(c.service);
    // Reads the slot without creating anything, so this shows that the object does not exist
    // before the first call of the getter.
    EXPECT_EQ(nullptr, packageSingletonGet(c.slot));
    void* first = c.get();
    ASSERT_NE(nullptr, first);
    EXPECT_EQ(first, packageSingletonGet(c.slot));
    EXPECT_EQ(first, c.get());
    EXPECT_EQ(first, c.get());
    // Three calls of the getter so far, but one creation.
    EXPECT_EQ(1, control.creates.load());
    EXPECT_EQ(c.hasStart ? 1 : 0, control.starts.load());
}

TEST_P(PackageGetters, FailedCreationAnswersNullAndTheNextCallTriesAgain) {
    const GetterCase& c = GetParam();
    FakeServiceControl& control = fakeService(c.service);
    control.createFails = true;
    EXPECT_EQ(nullptr, c.get());
    // A failed creation leaves the slot empty, and that is what lets the next call try again.
    EXPECT_EQ(nullptr, packageSingletonGet(c.slot));
    EXPECT_EQ(0, control.starts.load()) << "nothing to start";
    control.createFails = false;
    void* object = c.get();
    ASSERT_NE(nullptr, object);
    // The count includes the failed attempt: one failure and one success.
    EXPECT_EQ(2, control.creates.load());
    EXPECT_EQ(c.hasStart ? 1 : 0, control.starts.load());
}

// A suite of its own for the cases with a start. Without one the hook would never run, and seen
// would stay null.
class PackageGettersWithStart : public PackageGetters {};

TEST_P(PackageGettersWithStart, StartThatAsksItsOwnGetterGetsTheObjectBeingStarted) {
    const GetterCase& c = GetParam();
    void* seen = nullptr;
    // Runs while the outer c.get() is still in progress. The inner call can give the same object
    // only if the slot was filled before the start.
    fakeService(c.service).duringStart = [&](void*) { seen = c.get(); };
    void* object = c.get();
    EXPECT_NE(nullptr, object);
    EXPECT_EQ(object, seen) << "stored before the start";
    EXPECT_EQ(1, fakeService(c.service).creates.load());
}

// A Create that reaches its own getter (through other getters) must not make
// a second object: the getter answers null there.
TEST_P(PackageGetters, GetterCalledFromItsOwnCreationAnswersNullAndMakesNoSecond) {
    const GetterCase& c = GetParam();
    // Begins with its own address, a value that is not null, so the null expected below can come
    // only from the hook having run.
    void* seen = &seen;
    fakeService(c.service).duringCreate = [&] { seen = c.get(); };
    void* object = c.get();
    ASSERT_NE(nullptr, object);
    EXPECT_EQ(nullptr, seen);
    EXPECT_EQ(1, fakeService(c.service).creates.load());
    // The null answered inside the creation leaves no trace: the outer call still stores its
    // object, and later calls find it.
    EXPECT_EQ(object, packageSingletonGet(c.slot));
    EXPECT_EQ(object, c.get());
}

TEST_P(PackageGetters, AfterTheInitialiserTheGetterCreatesAnew) {
    const GetterCase& c = GetParam();
    ASSERT_NE(nullptr, c.get());
    // Empties the slot, so the next call cannot know of the first object and creates a second.
    OSystemServicesPackage_init();
    EXPECT_EQ(nullptr, packageSingletonGet(c.slot));
    ASSERT_NE(nullptr, c.get());
    EXPECT_EQ(2, fakeService(c.service).creates.load());
}

// The first caller's creation waits a while for a second creation to come;
// the second thread asks only once the first is inside the creation.
TEST_P(PackageGetters, TwoThreadsAskingAtOnceGetOneObjectCreatedOnce) {
    const GetterCase& c = GetParam();
    std::mutex mutex;
    std::condition_variable changed;
    int inside = 0;
    fakeService(c.service).duringCreate = [&] {
        std::unique_lock<std::mutex> lock(mutex);
        ++inside;
        changed.notify_all();
        // The wait releases the mutex, so a second creation could enter and raise inside to 2.
        // When the getter keeps the second thread out, nobody does, and the wait ends after 100
        // ms. Without this pause the first creation might be over before the second thread asks.
        changed.wait_for(lock, std::chrono::milliseconds(100), [&] { return inside > 1; });
    };
    void* fromFirst = nullptr;
    void* fromSecond = nullptr;
    std::thread first([&] { fromFirst = c.get(); });
    {
        // The block releases the mutex before the joins. The hook needs it to return from its
        // wait, so holding it longer would block the first thread for good.
        std::unique_lock<std::mutex> lock(mutex);
        ASSERT_TRUE(changed.wait_for(lock, std::chrono::seconds(5), [&] { return inside > 0; }));
    }
    std::thread second([&] { fromSecond = c.get(); });
    // Both threads are joined before their results are read, which also makes the writes to the
    // two pointers visible here.
    first.join();
    second.join();
    ASSERT_NE(nullptr, fromFirst);
    EXPECT_EQ(fromFirst, fromSecond);
    EXPECT_EQ(1, fakeService(c.service).creates.load());
    EXPECT_EQ(c.hasStart ? 1 : 0, fakeService(c.service).starts.load());
}

// GoogleTest allows only letters, digits and underscores in these names and wants them unique, so
// the names in kGetters must keep to that.
std::string caseName(const ::testing::TestParamInfo<GetterCase>& info) { return info.param.name; }

// Leaves out the access code calculator, so four of the five cases remain.
std::vector<GetterCase> withStart() {
    std::vector<GetterCase> cases;
    for (const GetterCase& c : kGetters) {
        if (c.hasStart) {
            cases.push_back(c);
        }
    }
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Slots, PackageGetters, ::testing::ValuesIn(kGetters), caseName);
// The derived suite runs only the tests written for it; those of PackageGetters are not repeated
// by the inheritance.
INSTANTIATE_TEST_SUITE_P(Slots, PackageGettersWithStart, ::testing::ValuesIn(withStart()), caseName);

class PackageSingletons : public SystemServicesTest {};

TEST_F(PackageSingletons, InitialiserEmptiesEveryOneOfTheTwelveSlots) {
    // Only the addresses serve, as distinct values that are not null for the slots. The integers
    // are never read, and the initialiser below removes the addresses before the fixture's
    // take-down.
    int marker[kPackageSingletonSlotCount];
    for (int slot = 0; slot < kPackageSingletonSlotCount; ++slot) {
        packageSingletonSet(static_cast<PackageSingletonSlot>(slot), &marker[slot]);
    }
    OSystemServicesPackage_init();
    for (int slot = 0; slot < kPackageSingletonSlotCount; ++slot) {
        EXPECT_EQ(nullptr, packageSingletonGet(static_cast<PackageSingletonSlot>(slot))) << slot;
    }
}

TEST_F(PackageSingletons, ForgettingEmptiesTheSlotsAndKeepsTheObjects) {
    CInterfaceManager* manager = SystemServices_getInterfaceManager();
    ASSERT_NE(nullptr, manager);
    // Unlike a take-down this only empties the slots. The pointer held by the test stays usable,
    // which the call below shows: the 3 set in the fake comes back through it.
    forgetPackageSingletons();
    EXPECT_EQ(nullptr, packageSingletonGet(eSlotInterfaceManager));
    fakeInterfaceManager(manager)->serialServiceResult = 3;  // still alive
    EXPECT_EQ(3, SystemServices_startSerialServiceInterface(manager));
}

TEST_F(PackageSingletons, PeekAnswersTheErrorHandlerWithoutEverCreatingIt) {
    EXPECT_EQ(nullptr, CErrorHandler_peekInstance());
    // Asked twice, because a peek that created the handler could still answer null the first time
    // and give it away only on the second call.
    EXPECT_EQ(nullptr, CErrorHandler_peekInstance());
    EXPECT_EQ(nullptr, packageSingletonGet(eSlotErrorHandler));
    ASSERT_NE(nullptr, CParameterManager_getInstance());  // its start asks for the error handler
    CErrorHandler* handler = CErrorHandler_peekInstance();
    ASSERT_NE(nullptr, handler);
    EXPECT_EQ(handler, CErrorHandler_getInstance());
    EXPECT_EQ(handler, CErrorHandler_peekInstance());
}

// The parameter manager's start asks for the error handler, the interface
// manager and the logging manager; the interface manager's start asks for
// the parameter manager again and must get the one being started.
TEST_F(PackageSingletons, ParameterManagerStartBringsUpItsServicesAndIsSeenByThem) {
    CParameterManager* manager = CParameterManager_getInstance();
    ASSERT_NE(nullptr, manager);
    // The finished start must have left the same manager in place, even though its services asked
    // for it in the meantime.
    EXPECT_EQ(manager, CParameterManager_getInstance());
    CErrorHandler* handler = CErrorHandler_peekInstance();
    ASSERT_NE(nullptr, handler) << "created by the manager's start";
    EXPECT_EQ(handler, CParameterManager_getItsErrorHandler(manager));
    CInterfaceManager* interfaces = CParameterManager_getItsInterfaceManager(manager);
    ASSERT_NE(nullptr, interfaces);
    EXPECT_EQ(interfaces, packageSingletonGet(eSlotInterfaceManager));
    // The fake notes which manager it was given during its own start. A null or a second manager
    // here would mean that the manager was not stored before it was started.
    EXPECT_EQ(manager, fakeInterfaceManager(interfaces)->managerSeenAtStart);
    CLoggingManager* logging = CParameterManager_getItsLoggingManager(manager);
    ASSERT_NE(nullptr, logging) << "made by the error handler's creation";
    EXPECT_EQ(logging, packageSingletonGet(eSlotLoggingManager));
    EXPECT_EQ(logging, CErrorHandler_getItsLoggingManager(handler));
    EXPECT_EQ(manager, CLoggingManager_getItsParameterManager(logging)) << "the manager being started";
    // Several objects ask for the interface manager while the services come up, yet it is created
    // once.
    EXPECT_EQ(1, fakeService(FakeService::InterfaceManager).creates.load());
}

TEST_F(PackageSingletons, TwoThreadsAskingForTheParameterManagerGetOneManager) {
    CParameterManager* fromFirst = nullptr;
    CParameterManager* fromSecond = nullptr;
    // Unlike the parameterised test, nothing holds the first thread inside the creation, so how
    // far the two calls overlap is up to the scheduler. The result must be the same either way.
    std::thread first([&] { fromFirst = CParameterManager_getInstance(); });
    std::thread second([&] { fromSecond = CParameterManager_getInstance(); });
    first.join();
    second.join();
    ASSERT_NE(nullptr, fromFirst);
    EXPECT_EQ(fromFirst, fromSecond);
    EXPECT_EQ(1, fakeService(FakeService::InterfaceManager).creates.load()) << "one start";
}

TEST_F(PackageSingletons, WatchdogAndSignalOutputGettersStartTheRealObjectsOnce) {
    ASSERT_NE(nullptr, CParameterManager_getInstance());  // the platform as the start-up object brings it up
    CSoftwareWatchdog* watchdog = nullptr;
    CSoftwareWatchdog* again = nullptr;
    // Both threads ask for the watchdog after the parameter manager is up, so they compete for the
    // watchdog's slot only.
    std::thread first([&] { watchdog = CSoftwareWatchdog_getInstance(); });
    std::thread second([&] { again = CSoftwareWatchdog_getInstance(); });
    first.join();
    second.join();
    ASSERT_NE(nullptr, watchdog);
    EXPECT_EQ(watchdog, again);
    EXPECT_EQ(1, watchdog->running.load()) << "registered at the watchdog device";
    EXPECT_EQ(CErrorHandler_peekInstance(), CSoftwareWatchdog_getItsCErrorHandler(watchdog));
    EXPECT_NE(nullptr, CErrorHandler_peekInstance()) << "the watchdog reports to the package's error handler";

    CSignalOutput* outputs = CSignalOutput_getInstance();
    ASSERT_NE(nullptr, outputs);
    EXPECT_EQ(outputs, CSignalOutput_getInstance());
    // 0 is a valid file descriptor, so only a negative value means that an output is not open.
    EXPECT_GE(outputs->output1Fd, 0) << "started: both outputs open";
    EXPECT_GE(outputs->output2Fd, 0);
}

TEST_F(PackageSingletons, OperatingTimeCounterGetterCreatesAndStartsItOnce) {
    COperatingTimeCounter* counter = COperatingTimeCounter_getInstance();
    ASSERT_NE(nullptr, counter);
    EXPECT_EQ(counter, COperatingTimeCounter_getInstance());
    // Idle is the state of a started counter whose RF has not been switched on.
    EXPECT_EQ(eOperatingTimeIdle, COperatingTimeCounter_getState(counter)) << "started";
    // The test has not asked for the parameter manager before, so the counter obtained it by
    // itself and must hold the package's one.
    EXPECT_EQ(CParameterManager_getInstance(), COperatingTimeCounter_getItsCParameterManager(counter));
}

}  // namespace
