// The system start-up object: its start-up sequence through the package
// getters, the build identity, the identity and clock checks with their
// errors, the observers of 337, 338, 460, 396 and 5, the power-failure
// fan-out, the safe state and safe mode, and the services it offers the
// generator application.

#include <sys/utsname.h>

#include <algorithm>
#include <cstring>
#include <filesystem>
#include <thread>

#include "adapter/CAdapter.h"
#include "base/CDataType.h"
#include "system/logging/CErrorHistory.h"
#include "system/logging/CEventHistory.h"
#include "system/startup/CFactoryReset.h"
#include "model/CFileSegment.h"
#include "system/services/SystemServiceTables.h"
#include "system/logging/CLoggingManager.h"
#include "model/CParameter.h"
#include "system/counters/COperatingHourCounter.h"
#include "system/startup/CSoftwareWatchdog.h"
#include "system/startup/CSystemStartup.h"
#include "base/ModelEvents.h"
#include "adapter/OHardware.h"
#include "system/services/OSystemServicesPackage.h"
#include "sim/SimBoard.h"
#include "sim/SimClock.h"
#include "sim/SimCommand.h"
#include "sim/SimEeprom.h"
#include "SystemServicesTestSupport.h"
#include "system/startup/SystemStartupDefs.h"

namespace {

using Bytes = std::vector<std::uint8_t>;

// The identity record of the test dictionary's identity (see IdentityBlockChain.cpp).
const Bytes kIdentityRecord = {0xAB, 0xCD, 0x00, 0x10, 0x3E, 0xB7, 0x00, 0x01, 0x00, 0x01,
                               0x00, 0x00, 0x00, 0x12, 0x00, 0x00, 0x12, 0x67, 0x00, 0x01,
                               0xE2, 0x40, 0x00, 0x00, 0x00, 0x03};

// A time value as the date device and parameters 337 and 338 hold it.
struct TimeValue {
    // Values of this type are passed to the parameter manager as raw memory, so the order and
    // width of the fields are the stored layout.
    std::int64_t seconds;
    std::uint32_t microseconds;
    // Names the last four bytes, so that initialising the struct also sets them: 8 + 4 + 4 = 16
    // without padding.
    std::uint32_t spare;
};
static_assert(sizeof(TimeValue) == kSystemTimeSize, "16 bytes");

// Takes a device of the adapter away for the life of the object.
class MissingDevice {
public:
    // Only the pointer in the adapter's table is cleared; the device object itself lives on and is
    // put back by the destructor.
    explicit MissingDevice(int hardware) : hardware_(hardware) {
        CAdapter* adapter = OHardware_getAdapter();
        saved_ = adapter->devices[hardware_];
        adapter->devices[hardware_] = nullptr;
    }
    // The adapter is looked up again here, so the object must end before takeDown destroys the
    // adapter whose pointer was saved.
    ~MissingDevice() { OHardware_getAdapter()->devices[hardware_] = saved_; }
    // A copy would restore the device a second time, possibly while another object still wants it
    // missing.
    MissingDevice(const MissingDevice&) = delete;
    MissingDevice& operator=(const MissingDevice&) = delete;

private:
    int hardware_;
    void* saved_;
};

// Adds a start helper and short readers for parameters, the clock and errors. Anything a start-up
// should find, such as the chip contents, the stored time or the variant, has to be prepared
// before start is called.
class SystemStartup : public SystemServicesTest {
protected:
    // Getting the instance runs the start sequence, and settling afterwards lets the events it
    // queued take effect before the test looks. A null result is reported but still returned,
    // since EXPECT does not stop the test.
    CSystemStartup* start() {
        CSystemStartup* startup = CSystemStartup_getInstance();
        EXPECT_NE(nullptr, startup);
        settle();
        return startup;
    }
    // Kept as a void function because ASSERT needs one. A timeout marks the test as failed but
    // returns only from here, so the calling test goes on.
    void settle() { ASSERT_EQ(1, frameworkWaitAllIdle(5000)); }
    // Writes a full-size chip image with the chain at its start and 0xFF behind it, so an empty
    // chain gives a blank chip. The chain must not be longer than the image.
    void externalEeprom(const Bytes& chain) {
        Bytes all(kSimEepromSize, 0xFF);
        std::copy(chain.begin(), chain.end(), all.begin());
        writeBoardFile(kSimEepromExtPath, all);
    }
    // The text's length is stored in a byte of the value itself, so the string is cut by that
    // count and not by a terminator.
    static std::string text(CParameterManager* manager, std::uint16_t index) {
        std::uint8_t value[kVectorSize] = {};
        EXPECT_EQ(0, CParameterManager_getValue(manager, index, 1, value, kVectorSize));
        return std::string(reinterpret_cast<const char*>(value), value[kVectorLengthByte]);
    }
    // The choice matters for parameter 337: an ordinary read delivers the board clock, while the
    // internal read delivers the value held in the parameter.
    static TimeValue timeOf(CParameterManager* manager, std::uint16_t index, bool internal = false) {
        TimeValue value{};
        if (internal) {
            EXPECT_EQ(0, CParameterManager_getValueInternal(manager, index, 1, &value, sizeof value));
        } else {
            EXPECT_EQ(0, CParameterManager_getValue(manager, index, 1, &value, sizeof value));
        }
        return value;
    }
    // The fraction is dropped, so comparisons with this value need a tolerance.
    static std::int64_t boardSeconds() {
        timeval now{};
        simClockNow(&now);
        return now.tv_sec;
    }
    // False covers both an error that was never reported and one whose entry is still listed but
    // has been withdrawn.
    bool present(CErrorHandler* handler, std::uint32_t number, std::uint32_t source = 0) {
        std::vector<ActiveError> errors = activeErrors(handler);
        const ActiveError* error = findError(errors, number, source);
        return error != nullptr && error->present;
    }
};

TEST_F(SystemStartup, CreationRunsTheStartSequenceThroughTheGetters) {
    CSystemStartup* startup = start();
    const std::vector<std::string> expected = {
        // the parameter manager's start: error handler (with the logging
        // manager), interface manager
        "CInterfaceManager_Create", "CInterfaceManager_start",
        // the start-up object's own steps (the watchdog and the logging
        // manager are the real ones)
        "CInterfaceManager_setItsParameterManager", "CInterfaceManager_setItsErrorHandler",
        "CGenericSoftwareUpdater_Create", "CGenericSoftwareUpdater_startBehavior"};
    // The whole log is compared, so an additional, missing or reordered call fails as well.
    EXPECT_EQ(expected, fakeCallLog());
    // the event history is switched on and holds "controller started"; the
    // error history (switched on by the error handler) holds the identity alarm
    EXPECT_EQ((std::vector<std::uint32_t>{kEventControllerStarted}), loggedEvents());
    // With number 61308 the code looked for is 12161308. It is searched for instead of comparing
    // the whole list, so other errors of the start-up do not matter here.
    const std::vector<std::uint32_t> errors = loggedErrors();
    EXPECT_NE(std::find(errors.begin(), errors.end(), 12000000U + 100000U + kErrorIdentityMismatch), errors.end());

    CParameterManager* manager = CSystemStartup_getParameterManager(startup);
    ASSERT_EQ(packageSingletonGet(eSlotParameterManager), manager);
    CErrorHandler* handler = CSystemStartup_getErrorHandler(startup);
    ASSERT_EQ(CErrorHandler_peekInstance(), handler);
    EXPECT_EQ(manager, CErrorHandler_getItsParameterManager(handler));
    FakeInterfaceManager* interfaces = fakeInterfaceManager(CSystemStartup_getInterfaceManager(startup));
    EXPECT_EQ(manager, interfaces->parameterManager);
    EXPECT_EQ(handler, interfaces->errorHandler);
    CSoftwareWatchdog* watchdog = CSystemStartup_getSoftwareWatchdog(startup);
    ASSERT_EQ(packageSingletonGet(eSlotSoftwareWatchdog), watchdog);
    EXPECT_EQ(1, watchdog->running.load()) << "the watchdog is registered at the device";
    EXPECT_EQ(handler, CSoftwareWatchdog_getItsCErrorHandler(watchdog));
    EXPECT_EQ(packageSingletonGet(eSlotSoftwareUpdater), CSystemStartup_getSoftwareUpdater(startup));
    EXPECT_EQ(eSystemStartupRunning, CSystemStartup_getState(startup));
    EXPECT_EQ(eOperatingHourCounting, COperatingHourCounter_getState(CSystemStartup_getOperatingHourCounter(startup)));
    ASSERT_NE(nullptr, CSystemStartup_getFactoryReset(startup));
    // Asking again must return the existing object and not start a second one.
    EXPECT_EQ(startup, CSystemStartup_getInstance());
}

TEST_F(SystemStartup, BuildIdentityAndKernelVersionArePublished) {
    CParameterManager* manager = start()->itsCParameterManager;
    EXPECT_EQ(0, readParameter<std::uint8_t>(manager, kParamRescueSystemActivity));
    EXPECT_EQ(14473U, readParameter<std::uint32_t>(manager, kParamBuildNumber));
    EXPECT_EQ("Apr 14 2010 08:37:26 161:14473M", text(manager, kParamBuildText));
    utsname names{};
    ASSERT_EQ(0, uname(&names));
    // The kernel's strings can be longer than the parameter holds, so the expectation is cut to
    // the same limit; shorter strings stay whole.
    EXPECT_EQ(std::string(names.version).substr(0, kSystemTextMax), text(manager, kParamLinuxVersion));
    EXPECT_EQ(std::string(names.release).substr(0, kSystemTextMax), text(manager, kParamLinuxRelease));
}

TEST_F(SystemStartup, TheTestFirmwarePublishesItsOwnBuildAndKeepsNoSafeModeFlag) {
    // Has to come before start, because the build identity is published during the start-up.
    CParameter_selectPlatformVariant(1);
    CSystemStartup* startup = start();
    CParameterManager* manager = startup->itsCParameterManager;
    EXPECT_EQ(15735U, readParameter<std::uint32_t>(manager, kParamBuildNumber));
    EXPECT_EQ("Jun 10 2010 13:10:33 161:15735M", text(manager, kParamBuildText));
    int answer = 1;
    CSystemStartup_setSafeStateCallback(startup, [](void*) { return 1; }, &answer);
    CSystemStartup_signalSafeMode(startup);
    settle();
    // The callback and its context are both set, so the answer stays 1 after the safe-mode signal.
    // With variant 0 the same signal turns it to 0, as
    // SafeStateCallbackAndSafeModeForTheSoftwareUpdate shows.
    EXPECT_EQ(1, CSystemStartup_needsSafeStateCallback(startup)) << "no safe-mode flag";
    EXPECT_EQ((std::vector<std::int16_t>{evUpdateSystemSecured_id}),
              fakeSoftwareUpdater(CSystemStartup_getSoftwareUpdater(startup))->eventLog());
}

TEST_F(SystemStartup, IdentityCheckReportsItsErrors) {
    struct Case {
        const char* name;
        bool chipPresent;
        Bytes chain;
        bool mismatch;  // 61308 reported
        bool eeprom;    // 60412 reported
    };
    const Case cases[] = {
        {"empty chip", true, {}, true, false},
        {"matching record", true, kIdentityRecord, false, false},
        {"no chip", false, {}, true, true},
    };
    // Every case needs a start-up of its own, since the identity is checked while the object is
    // being created.
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        externalEeprom(c.chain);
        // The image was just written for every case, so the file is removed again to stand for an
        // absent chip. That start-up must report both errors, whereas a blank chip that can be
        // read gives the mismatch alone.
        if (!c.chipPresent) {
            std::filesystem::remove(host(kSimEepromExtPath));
        }
        CSystemStartup* startup = start();
        CErrorHandler* handler = startup->itsCErrorHandler;
        EXPECT_EQ(c.mismatch, present(handler, kErrorIdentityMismatch));
        EXPECT_EQ(c.eeprom, present(handler, kErrorIdentityEeprom));
        EXPECT_FALSE(present(handler, kErrorStartupWithdrawn));
        // TearDown runs only after the last case, so the singletons and fakes of this one are
        // cleared here; otherwise the next start would get the existing object and skip the check.
        takeDown();
        fakeServicesReset();
        simBoardPrepareModels();
    }
}

TEST_F(SystemStartup, WritingTheDeviceIdWritesTheIdentityRecordAndReportsFailure) {
    // Starting with a blank chip makes the mismatch appear, which proves that the matching record
    // found later comes from the parameter write.
    externalEeprom({});
    CSystemStartup* startup = start();
    CParameterManager* manager = startup->itsCParameterManager;
    CErrorHandler* handler = startup->itsCErrorHandler;
    EXPECT_TRUE(present(handler, kErrorIdentityMismatch));
    EXPECT_EQ(0, writeParameter<std::uint8_t>(manager, kParamWriteDeviceId, 1));
    EXPECT_FALSE(present(handler, kErrorIdentityEeprom));
    // Only the first 26 bytes, the length of the record, are compared; the rest of the chip image
    // is filler.
    Bytes chip = readBoardFile(kSimEepromExtPath);
    EXPECT_EQ(kIdentityRecord, Bytes(chip.begin(), chip.begin() + static_cast<long>(kIdentityRecord.size())));
    EXPECT_EQ(kIdentityMatches, CIdentityBlock_check(CSystemStartup_getIdentityBlock(startup)));
    {
        // The inner block limits the missing device to this one write, so it is back before the
        // remaining checks and the teardown.
        MissingDevice missing(kHwEepromEXT);
        EXPECT_EQ(kIdentityNotWritten, writeParameter<std::uint8_t>(manager, kParamWriteDeviceId, 1))
            << "the failure is the write's result";
    }
    // The report outlasts the device's absence: the chip is reachable again here, yet the error is
    // still active.
    EXPECT_TRUE(present(handler, kErrorIdentityEeprom));
}

TEST_F(SystemStartup, ClockIsCheckedAgainstTheStoredTime) {
    struct Case {
        const char* name;
        std::int64_t storedFromNow;  // seconds relative to the board clock; 0 with `none`
        bool none;
        bool device;
        std::uint32_t source;  // 60414 source, 0 none
    };
    const Case cases[] = {
        {"no stored time", 0, true, true, kClockSourceNoStoredTime},
        {"stored time ahead", 100, false, true, kClockSourceNotLater},
        {"same second", 0, false, true, kClockSourceNotLater},
        {"clock later", -100, false, true, 0},
        {"no date device", -100, false, false, kClockSourceNoDevice},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Each case sets the clock to the same base. An offset of 100 then stores 1700000100,
        // which is ahead of the clock, and -100 stores 1699999900, which is behind it. Offset 0
        // stores the clock's own second, which still counts as not later.
        timeval base{1700000000, 0};
        ASSERT_EQ(0, simClockSet(&base));
        const std::int64_t clockOffset = simClockOffsetUs();  // what only setting the clock changes
        // The parameter manager is created ahead of the start-up object so that the stored time is
        // already in place when the clock is checked.
        CParameterManager* manager = CParameterManager_getInstance();
        TimeValue stored{c.none ? 0 : base.tv_sec + c.storedFromNow, 250, 0};
        ASSERT_EQ(0, CParameterManager_setValueInternal(manager, kParamSystemTimeStorage, 1, &stored, sizeof stored));
        CSystemStartup* startup = nullptr;
        {
            // The pointer makes the guard optional: with a device present it stays null and
            // nothing is taken away. The stored time of that case is plausible, so only the
            // missing device can cause the error.
            std::unique_ptr<MissingDevice> date(c.device ? nullptr : new MissingDevice(kHwDate));
            startup = start();
        }
        CErrorHandler* handler = startup->itsCErrorHandler;
        // Checks all three sources each time, so a case fails if the right source is missing or if
        // a wrong one is reported beside it. Source 0 matches none of them and expects no error.
        for (std::uint32_t source : {kClockSourceNoStoredTime, kClockSourceNotLater, kClockSourceNoDevice}) {
            EXPECT_EQ(source == c.source, present(handler, kErrorClockImplausible, source)) << source;
        }
        // Read internally, because an ordinary read would deliver the clock and hide what the
        // check put into the parameter.
        TimeValue system = timeOf(manager, kParamSystemTime, true);
        if (c.source == kClockSourceNotLater) {
            EXPECT_EQ(stored.seconds, system.seconds) << "the stored time taken into 337";
            EXPECT_EQ(stored.microseconds, system.microseconds);
            EXPECT_EQ(clockOffset, simClockOffsetUs()) << "the clock itself is not set";
        } else {
            EXPECT_EQ(0, system.seconds);
        }
        // Ends this start-up so that the next case creates its own manager and runs the check
        // again.
        takeDown();
    }
}

TEST_F(SystemStartup, SystemTimeParameterSetsAndReadsTheBoardClock) {
    CParameterManager* manager = start()->itsCParameterManager;
    TimeValue wanted{2000000000, 123456, 0};
    EXPECT_EQ(0, CParameterManager_setValue(manager, kParamSystemTime, 1, &wanted, sizeof wanted));
    // The clock keeps running after the write, hence the tolerance of two seconds.
    EXPECT_NEAR(2000000000.0, static_cast<double>(boardSeconds()), 2.0) << "the board clock is set";
    TimeValue stored = timeOf(manager, kParamSystemTimeStorage);
    EXPECT_EQ(wanted.seconds, stored.seconds);
    EXPECT_EQ(wanted.microseconds, stored.microseconds);
    // Moves the clock without using the parameter. A read that returns about 2100000000 must
    // therefore come from the clock, and the storage parameter must still hold 2000000000.
    timeval later{2100000000, 0};
    ASSERT_EQ(0, simClockSet(&later));
    TimeValue read = timeOf(manager, kParamSystemTime);
    EXPECT_NEAR(2100000000.0, static_cast<double>(read.seconds), 2.0) << "a read gives the clock";
    EXPECT_EQ(wanted.seconds, timeOf(manager, kParamSystemTimeStorage).seconds) << "only a write stores";
}

TEST_F(SystemStartup, SoftwareVersionWritesResetTheSoftwareUpdate) {
    CSystemStartup* startup = start();
    FakeSoftwareUpdater* updater = fakeSoftwareUpdater(CSystemStartup_getSoftwareUpdater(startup));
    EXPECT_EQ(0, writeParameter<std::uint32_t>(startup->itsCParameterManager, kParamSoftwareVersion, 7));
    // The counter is cumulative: one reset for the software version, then a second for the
    // application build.
    EXPECT_EQ(1, updater->resets.load());
    EXPECT_EQ(0, writeParameter<std::uint32_t>(startup->itsCParameterManager, kParamApplicationBuild, 7));
    EXPECT_EQ(2, updater->resets.load());
}

TEST_F(SystemStartup, PowerFailureIsFannedOutAndWithdrawn) {
    CSystemStartup* startup = start();
    // Drops the calls made by the start-up, so the empty log expected at the end speaks for the
    // power failure alone.
    fakeCallLogClear();
    CFileSegment* sram = CParameterManager_getSramSegment(startup->itsCParameterManager);
    CErrorHandler* handler = startup->itsCErrorHandler;
    CLoggingManager* logging = CSystemStartup_getLoggingManager(startup);
    CEventHistory* events = CLoggingManager_getItsEventHistory(logging);
    CErrorHistory* errors = CLoggingManager_getItsErrorHistory(logging);
    // Counts the recorded commands that consist of exactly the word sync and were not executed, so
    // the test does not depend on the host writing out its own disks.
    auto syncs = [] {
        int count = 0;
        for (const SimCommandRecord& r : simCommandLog())
            count += r.argv == std::vector<std::string>{"sync"} && !r.executed ? 1 : 0;
        return count;
    };
    simCommandLogClear();
    CSystemStartup_signalVuvudFail(startup);
    // Checked before settling, because the commands have to be issued within the call itself. The
    // flags below are read only after the queued events have been handled.
    EXPECT_EQ(3, syncs()) << "the file systems are written out three times";
    settle();
    EXPECT_EQ(1, sram->vuvudFail.load()) << "parameter store";
    EXPECT_EQ(1, handler->vuvudFail.load()) << "error handler";
    EXPECT_EQ(1, events->vuvudFailing.load()) << "logging manager";
    EXPECT_EQ(1, errors->vuvudFailing.load());
    CSystemStartup_unreportVuvudFail(startup);
    // No settling comes first, so the withdrawal must have taken effect by the time the call
    // returns.
    EXPECT_EQ(0, sram->vuvudFail.load());
    EXPECT_EQ(0, handler->vuvudFail.load());
    EXPECT_EQ(0, events->vuvudFailing.load());

    // Without clearing, the three commands of the first signal would be counted again and give
    // six.
    simCommandLogClear();
    CSystemStartup_signalVuvudFailAndLog(startup);
    EXPECT_EQ(3, syncs());
    EXPECT_EQ(1, events->vuvudFailing.load());
    CSystemStartup_unreportVuvudFailAndLog(startup);
    EXPECT_EQ(0, events->vuvudFailing.load());
    // The newest entry comes first. The first failure and its withdrawal left no entries, so the
    // two power events stem from the logging pair of calls alone.
    EXPECT_EQ((std::vector<std::uint32_t>{kEventPowerFailEnd, kEventPowerFail, kEventControllerStarted}),
              loggedEvents());
    EXPECT_EQ((std::vector<std::string>{}), fakeCallLog()) << "nothing else is told";
    EXPECT_EQ(eSystemStartupRunning, CSystemStartup_getState(startup));
}

// The context is dereferenced without a check, so the test that registers it with a null context
// also proves that the callback is not called then.
int safeAnswer(void* context) { return *static_cast<int*>(context); }

TEST_F(SystemStartup, SafeStateCallbackAndSafeModeForTheSoftwareUpdate) {
    CSystemStartup* startup = start();
    EXPECT_EQ(0, CSystemStartup_needsSafeStateCallback(startup));
    EXPECT_EQ(0, CSystemStartup_callSafeStateCallback(startup));
    int answer = 1;
    CSystemStartup_setSafeStateCallback(startup, safeAnswer, nullptr);
    // A callback counts as set only together with a context; without one the call also yields 0.
    EXPECT_EQ(0, CSystemStartup_needsSafeStateCallback(startup)) << "no context";
    EXPECT_EQ(0, CSystemStartup_callSafeStateCallback(startup));
    CSystemStartup_setSafeStateCallback(startup, safeAnswer, &answer);
    EXPECT_EQ(1, CSystemStartup_needsSafeStateCallback(startup));
    EXPECT_EQ(1, CSystemStartup_callSafeStateCallback(startup));
    // The callback reads the variable through its context at each call, so the new answer shows
    // without registering again.
    answer = 0;
    EXPECT_EQ(0, CSystemStartup_callSafeStateCallback(startup));
    // The callback is still registered, but once safe mode is signalled it is no longer needed.
    // The updater must have received exactly one event, the one saying that the system is secured.
    CSystemStartup_signalSafeMode(startup);
    settle();
    EXPECT_EQ(0, CSystemStartup_needsSafeStateCallback(startup));
    FakeSoftwareUpdater* updater = fakeSoftwareUpdater(CSystemStartup_getSoftwareUpdater(startup));
    EXPECT_EQ((std::vector<std::int16_t>{evUpdateSystemSecured_id}), updater->eventLog());
}

TEST_F(SystemStartup, InterfacesStartOnRequestAndTheCustomerLineWaitsForTheServiceLine) {
    CSystemStartup* startup = start();
    FakeInterfaceManager* interfaces = fakeInterfaceManager(CSystemStartup_getInterfaceManager(startup));
    fakeCallLogClear();
    // A result other than 0 from the service line ends the call with that result, so the customer
    // line is not started. The expected log therefore shows the service line twice but the
    // customer line once.
    interfaces->serialServiceResult = 2;
    EXPECT_EQ(2, CSystemStartup_createSerialInterfaces(startup));
    interfaces->serialServiceResult = 0;
    interfaces->serialCustomerResult = 3;
    EXPECT_EQ(3, CSystemStartup_createSerialInterfaces(startup));
    // The Ethernet interfaces are independent of each other: the customer interface starts
    // although the service interface has just returned 1.
    interfaces->ethernetServiceResult = 1;
    EXPECT_EQ(1, CSystemStartup_createEthernetServiceInterface(startup));
    EXPECT_EQ(0, CSystemStartup_createEthernetCustomerInterface(startup));
    EXPECT_EQ((std::vector<std::string>{"CInterfaceManager_startSerialServiceInterface",
                                        "CInterfaceManager_startSerialServiceInterface",
                                        "CInterfaceManager_startSerialCustomerInterface",
                                        "CInterfaceManager_startEthernetServiceInterface",
                                        "CInterfaceManager_startEthernetCustomerInterface"}),
              fakeCallLog());
}

TEST_F(SystemStartup, NetworkManagerOfLineOneIsCreatedAndLinkedToTheErrorHandlerAndTheUpdater) {
    CSystemStartup* startup = start();
    // The start-up itself creates no network manager; it appears only on the explicit connect
    // call.
    EXPECT_EQ(nullptr, CSystemStartup_getNetworkManager(startup));
    CSystemStartup_connectNetworkManager(startup);
    CCANopenNetworkManager* network = CSystemStartup_getNetworkManager(startup);
    ASSERT_NE(nullptr, network);
    EXPECT_EQ(packageSingletonGet(eSlotNetworkManagerLine1), network);
    EXPECT_EQ(network, CErrorHandler_getItsNetworkManager(startup->itsCErrorHandler));
    ASSERT_NE(nullptr, startup->itsCGenericSoftwareUpdater);
    EXPECT_EQ(network, fakeSoftwareUpdater(startup->itsCGenericSoftwareUpdater)->linkedNetworkManager.load())
        << "the updater reaches the slaves of line 1 only through it";
    // Connecting must also start the manager, and do so once.
    EXPECT_EQ(1, fakeService(FakeService::NetworkManagerLine1).starts.load());
    EXPECT_EQ(0, fakeService(FakeService::NetworkManagerLine2).creates.load()) << "line 2 is never asked for";
}

TEST_F(SystemStartup, TwoThreadsAskingAtOnceGetOneStartUpObject) {
    CSystemStartup* fromFirst = nullptr;
    CSystemStartup* fromSecond = nullptr;
    // Each thread writes its own variable, and both are joined before either is read, so the
    // results need no lock.
    std::thread first([&] { fromFirst = CSystemStartup_getInstance(); });
    std::thread second([&] { fromSecond = CSystemStartup_getInstance(); });
    first.join();
    second.join();
    settle();
    ASSERT_NE(nullptr, fromFirst);
    EXPECT_EQ(fromFirst, fromSecond);
    EXPECT_EQ(packageSingletonGet(eSlotSoftwareWatchdog), CSystemStartup_getSoftwareWatchdog(fromFirst));
    // Equal pointers alone would not reveal a second start sequence whose object was discarded.
    // The single updater creation and the single start event rule that out.
    EXPECT_EQ(1, fakeService(FakeService::SoftwareUpdater).creates.load());
    EXPECT_EQ((std::vector<std::uint32_t>{kEventControllerStarted}), loggedEvents()) << "one start-up";
}

}  // namespace
