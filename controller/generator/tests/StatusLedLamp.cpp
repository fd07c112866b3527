// The status LED on the framework's main task and test clock, against the
// real signal outputs, parameter manager and error handler: the lamp while
// starting, when 5110 becomes 3 (at once, without a tick), under the
// safe-mode lock (within one 100 ms tick) and while an alarm is active; a
// warning or information does not make it show ready while 5110 is 2.

#include "GeneratorSupportPlatform.h"

#include "base/ErrorNumbers.h"
#include "generator/CQR77StatusLed.h"
#include "generator/GeneratorSupportDefs.h"
#include "system/startup/CSignalOutput.h"

namespace {

struct Lamp {
    int output;
    int mode;
    bool operator==(const Lamp& other) const { return output == other.output && mode == other.mode; }
};

std::ostream& operator<<(std::ostream& out, const Lamp& lamp) {
    return out << "output " << lamp.output << " mode " << lamp.mode;
}

const Lamp kStarting{kSignalOutput1, eSignalModeBlink};
const Lamp kReady{kSignalOutput1, eSignalModeFlash1};
const Lamp kLocked{kSignalOutput2, eSignalModeFlash1};
const Lamp kAlarm{kSignalOutput2, eSignalModeBlink};

constexpr std::uint32_t kWarningSource = 901;
constexpr std::uint32_t kAlarmSource = 902;

class StatusLedLamp : public GeneratorSupportPlatform {
protected:
    void SetUp() override {
        Options options;
        options.testClock = true;
        ASSERT_NO_FATAL_FAILURE(startPlatform(options));
        // a fresh board's segments are not loaded yet: the lamp starts from no error
        ASSERT_NO_FATAL_FAILURE(withdrawActiveErrors());
        led = CQR77StatusLed_Create(nullptr);
        ASSERT_NE(nullptr, led);
        signals = CSignalOutput_getInstance();
        ASSERT_NE(nullptr, signals);
        ASSERT_EQ(1, CQR77StatusLed_startBehavior(led));
        settle();
    }
    void TearDown() override {
        settle();
        // The statechart stops now (ticks cancelled, later events refused);
        // the observer and the callback stay registered, so the record goes
        // after the parameter manager and the error handler.
        if (led != nullptr) {
            frameworkReactiveCleanup(&led->ric_reactive);
        }
        ledToFree = led;
        GeneratorSupportPlatform::TearDown();
        CQR77StatusLed_Destroy(ledToFree);
    }

    Lamp lamp() const { return Lamp{signals->selectedOutput.load(), signals->mode.load()}; }
    void writeSystemState(std::uint8_t state) {
        ASSERT_EQ(0, CParameterManager_setValue(pm, kParamSystemStatus, 1, &state, 1));
        settle();
    }
    void lock(bool on) {
        if (on) {
            CParameterManager_setWriteProtectFlags(pm, kSafeModeLockFlag);
        } else {
            CParameterManager_clearWriteProtectFlags(pm, kSafeModeLockFlag);
        }
    }
    void tick() { advance(kStatusLedTickMs, kStatusLedTickMs); }
    void reportAndSettle(ErrorClass errorClass, std::uint32_t number, std::uint32_t source, ErrorState expected) {
        CErrorHandler_reportError(eh, errorClass, number, 1, source);
        ASSERT_TRUE(waitUntil([&] { return CErrorHandler_getErrorState(eh) == expected; }));
        settle();
    }

    CQR77StatusLed* led = nullptr;
    CQR77StatusLed* ledToFree = nullptr;
    CSignalOutput* signals = nullptr;
};

TEST_F(StatusLedLamp, ShowsStartingReadyLockAndAlarm) {
    EXPECT_EQ(eLedStarting, CQR77StatusLed_getState(led));
    EXPECT_EQ(kStarting, lamp());
    const std::vector<std::array<std::uint32_t, 3>> logged = {{kTraceStatusLedCreated, 0, 0}};
    EXPECT_EQ(logged, traces(kTraceStatusLedCreated >> 24));
    tick();
    EXPECT_EQ(kStarting, lamp());

    // a warning while 5110 is 2: still starting
    reportAndSettle(kErrorClassWarning, kErrorSoftwareFault, kWarningSource, ActiveWarning);
    tick();
    EXPECT_EQ(eLedStarting, CQR77StatusLed_getState(led));
    EXPECT_EQ(kStarting, lamp());
    writeSystemState(kSystemStateStarting);
    EXPECT_EQ(kStarting, lamp());

    // ready as soon as 5110 = 3 is handled, before any tick
    writeSystemState(kSystemStateReady);
    EXPECT_EQ(eLedReady, CQR77StatusLed_getState(led));
    EXPECT_EQ(kReady, lamp());

    // the lock shows within one tick, and goes with it
    lock(true);
    tick();
    EXPECT_EQ(eLedLocked, CQR77StatusLed_getState(led));
    EXPECT_EQ(kLocked, lamp());
    tick();
    EXPECT_EQ(kLocked, lamp());
    lock(false);
    tick();
    EXPECT_EQ(eLedReady, CQR77StatusLed_getState(led));
    EXPECT_EQ(kReady, lamp());

    // an alarm shows at once; the lock goes before it
    reportAndSettle(kErrorClassAlarm, kErrorModuleCount, kAlarmSource, ActiveAlarm);
    EXPECT_EQ(eLedIndicating, CQR77StatusLed_getState(led));
    EXPECT_EQ(kAlarm, lamp());
    lock(true);
    tick();
    EXPECT_EQ(kLocked, lamp());
    lock(false);
    tick();
    EXPECT_EQ(eLedIndicating, CQR77StatusLed_getState(led)) << "the alarm is still active";
    EXPECT_EQ(kAlarm, lamp());

    // alarm gone: back to ready within one tick
    CErrorHandler_unreportError(eh, kErrorClassAlarm, kErrorModuleCount, 1, kAlarmSource);
    CErrorHandler_resetErrors(eh);
    ASSERT_TRUE(waitUntil([&] { return CErrorHandler_getErrorState(eh) != ActiveAlarm; }));
    settle();
    tick();
    EXPECT_EQ(eLedReady, CQR77StatusLed_getState(led));
    EXPECT_EQ(kReady, lamp());

    // system no longer ready (a module's node left operation): starting
    // within one tick, ready again as soon as 5110 is 3 again
    writeSystemState(kSystemStateStarting);
    tick();
    EXPECT_EQ(eLedStarting, CQR77StatusLed_getState(led));
    EXPECT_EQ(kStarting, lamp());
    writeSystemState(kSystemStateReady);
    EXPECT_EQ(eLedReady, CQR77StatusLed_getState(led));
    EXPECT_EQ(kReady, lamp());

    // system no longer ready: a lock then ends in starting
    writeSystemState(kSystemStateStarting);
    lock(true);
    tick();
    lock(false);
    tick();
    EXPECT_EQ(eLedStarting, CQR77StatusLed_getState(led));
    EXPECT_EQ(kStarting, lamp());
}

TEST_F(StatusLedLamp, AlarmWhileStartingShowsAndReturnsToStarting) {
    reportAndSettle(kErrorClassAlarm, kErrorModuleCount, kAlarmSource, ActiveAlarm);
    EXPECT_EQ(kAlarm, lamp());
    EXPECT_EQ(eLedIndicating, CQR77StatusLed_getState(led));
    CErrorHandler_unreportError(eh, kErrorClassAlarm, kErrorModuleCount, 1, kAlarmSource);
    CErrorHandler_resetErrors(eh);
    ASSERT_TRUE(waitUntil([&] { return CErrorHandler_getErrorState(eh) != ActiveAlarm; }));
    settle();
    tick();
    EXPECT_EQ(eLedStarting, CQR77StatusLed_getState(led)) << "5110 is still 2";
    EXPECT_EQ(kStarting, lamp());
}

TEST_F(StatusLedLamp, ObserverOfAnotherIndexIsReported) {
    std::uint8_t value = kSystemStateReady;
    EXPECT_EQ(0, CQR77StatusLed_callback_ParameterCatalog(led, kParamSystemStatus + 1, 1, &value, 7, 0));
    settle();
    EXPECT_EQ(1, countReports(kErrorSoftwareFault, ePlaceStatusLedObserver));
    EXPECT_EQ(eLedStarting, CQR77StatusLed_getState(led)) << "the other index is not taken for 5110";
    EXPECT_EQ(kSystemStateStarting, led->systemState.load());
}

}  // namespace
