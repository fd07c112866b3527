// The power-fail handler on the framework's main task and test clock: an
// interrupt of the simulated power-fail line (UIO "of_powerfail"), then the
// GPIO line 207 polled each millisecond, table of poll outcomes: released
// in time (withdrawn), held (shutdown), released only at the third poll
// (shutdown before the release is handled), unreadable polls (not counted;
// polling goes on). The power failure is signalled and withdrawn through the
// system start-up object (the error handler queues its image writes while
// it lasts); the handler re-arms after a withdrawal; repeated interrupts of
// one failure give one signal.

#include "GeneratorSupportPlatform.h"

#include <string>
#include <utility>
#include <vector>

#include "base/ErrorNumbers.h"
#include "generator/CQR77VuvudFailHandler.h"
#include "generator/GeneratorSupportDefs.h"
#include "sim/SimGpio.h"
#include "sim/SimUio.h"

namespace {

constexpr int kPowerFailLine = 207;
const std::string kOn = "VuvudFail_ON detected!!!";
const std::string kOff = "VuvudFail_OFF detected!!!";
const std::string kShutDown = "VuvudFail_ShutDown detected!!!";

int occurrences(const std::string& text, const std::string& what) {
    int count = 0;
    for (std::size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1)) {
        ++count;
    }
    return count;
}

struct PollCase {
    const char* name;
    const char* polls;  // per poll: '0' held, '1' released, 'x' the line cannot be read
    QR77VuvudFailState end;
    const char* lastPollLine;  // the status line of the last poll that read the line, or ""
};

const PollCase kCases[] = {
    {"released at the first poll", "1", eVuvudFailOff, "Status of VuvudFailLine: 49,     Count: 1"},
    {"released at the second poll", "01", eVuvudFailOff, "Status of VuvudFailLine: 49,     Count: 2"},
    {"released only at the third poll", "001", eVuvudFailShutDown, "Status of VuvudFailLine: 49,     Count: 3"},
    {"held", "000", eVuvudFailShutDown, "Status of VuvudFailLine: 48,     Count: 3"},
    {"unreadable polls do not count", "xxx1", eVuvudFailOff, "Status of VuvudFailLine: 49,     Count: 1"},
    {"unreadable, then held", "xx0x00", eVuvudFailShutDown, "Status of VuvudFailLine: 48,     Count: 3"},
    {"unreadable for long", "xxxxxxxxxx", eVuvudFailOn, ""},
};

class PowerFailLine : public GeneratorSupportPlatform {
protected:
    void SetUp() override {
        Options options;
        options.testClock = true;
        // the system start-up object's services never all rest at once on the test clock
        options.settleAll = false;
        ASSERT_NO_FATAL_FAILURE(startPlatform(options));
        handler = CQR77VuvudFailHandler_Create(nullptr);
        ASSERT_NE(nullptr, handler);
        ASSERT_NE(nullptr, handler->itsCSystemStartup);
        ASSERT_EQ(1, CQR77VuvudFailHandler_startBehavior(handler));
        ASSERT_NE(-1, handler->vuvudFailFd);
        ASSERT_NE(-1, handler->vuvudFailLineFd);
        EXPECT_EQ(eVuvudFailOff, CQR77VuvudFailHandler_getState(handler));
        simGpioSetLevel(kPowerFailLine, 0);
    }
    void TearDown() override {
        if (capturing_) {
            ::testing::internal::GetCapturedStdout();
        }
        settle();
        if (handler != nullptr) {
            CQR77VuvudFailHandler_Cleanup(handler);
            frameworkFree(handler);
        }
        GeneratorSupportPlatform::TearDown();
    }

    void capture() {
        ::testing::internal::CaptureStdout();
        capturing_ = true;
    }
    std::string captured() {
        capturing_ = false;
        return ::testing::internal::GetCapturedStdout();
    }

    // One interrupt of the power-fail line, handled.
    // The device's reader thread may not listen yet right after the open;
    // an interrupt before that is lost, as on the board, so the line is
    // raised again until one arrives.
    void interrupt() {
        for (int i = 0; i < 50 && handler->vuvudOnReceived.load() == 0; ++i) {
            raised = simUioRaise(kSimUioPowerFailName);
            waitUntil([&] { return handler->vuvudOnReceived.load() == 1; }, 100);
        }
        // the callback marks the interrupt before its event is queued
        waitUntil([&] { return CQR77VuvudFailHandler_getState(handler) != eVuvudFailOff; }, 2000);
        settle();
    }
    void poll(char outcome) {
        if (outcome == 'x') {
            TestBoardRoot::writeFile(simGpioLinePath(kPowerFailLine, "value"), "");
        } else {
            simGpioSetLevel(kPowerFailLine, outcome == '1' ? 1 : 0);
        }
        advance(kVuvudFailPollMs);
    }
    bool signalled() const { return eh->vuvudFail.load() != 0; }

    CQR77VuvudFailHandler* handler = nullptr;
    int raised = 0;  // simUioRaise's answer to the last interrupt
    bool capturing_ = false;
};

TEST_F(PowerFailLine, PollOutcomesDecideBetweenWithdrawalAndShutdown) {
    for (const PollCase& c : kCases) {
        SCOPED_TRACE(c.name);
        TearDown();
        ASSERT_NO_FATAL_FAILURE(SetUp());
        capture();
        interrupt();
        const int stateOn = CQR77VuvudFailHandler_getState(handler);
        const bool signalledOn = signalled();
        for (const char* p = c.polls; *p != '\0'; ++p) {
            poll(*p);
        }
        const int stateEnd = CQR77VuvudFailHandler_getState(handler);
        const std::string text = captured();
        EXPECT_EQ(1, raised) << "the handler holds the interrupt device open";
        EXPECT_EQ(eVuvudFailOn, stateOn) << text;
        EXPECT_TRUE(signalledOn);
        EXPECT_EQ(c.end, stateEnd) << text;
        EXPECT_EQ(1, occurrences(text, kOn));
        EXPECT_EQ(c.end == eVuvudFailOff ? 1 : 0, occurrences(text, kOff)) << text;
        EXPECT_EQ(c.end == eVuvudFailShutDown ? 1 : 0, occurrences(text, kShutDown)) << text;
        EXPECT_EQ(c.end != eVuvudFailOff, signalled()) << "withdrawn only when released in time";
        if (*c.lastPollLine != '\0') {
            EXPECT_NE(std::string::npos, text.find(c.lastPollLine)) << text;
        } else {
            EXPECT_EQ(std::string::npos, text.find("Status of VuvudFailLine")) << text;
        }
        // after the decision nothing changes any more: no further poll is made
        capture();
        advance(5 * kVuvudFailPollMs);
        const std::string later = captured();
        if (c.end != eVuvudFailOn) {
            EXPECT_EQ(std::string::npos, later.find("Status of VuvudFailLine")) << later;
        }
        EXPECT_EQ(c.end, CQR77VuvudFailHandler_getState(handler)) << later;
    }
}

TEST_F(PowerFailLine, SecondPowerFailureIsSignalledAgain) {
    // what happened at each step, checked once the output is taken back
    std::vector<std::pair<int, bool>> steps;
    auto note = [&] { steps.emplace_back(CQR77VuvudFailHandler_getState(handler), signalled()); };
    capture();
    interrupt();
    note();
    poll('1');
    note();
    interrupt();
    note();
    poll('0');
    poll('1');
    note();
    const std::string text = captured();
    const std::vector<std::pair<int, bool>> expected = {
        {eVuvudFailOn, true}, {eVuvudFailOff, false}, {eVuvudFailOn, true}, {eVuvudFailOff, false}};
    EXPECT_EQ(expected, steps) << text;
    EXPECT_EQ(2, occurrences(text, kOn));
    EXPECT_EQ(2, occurrences(text, kOff));
}

TEST_F(PowerFailLine, RepeatedInterruptsOfOneFailureSignalOnce) {
    capture();
    interrupt();
    for (int i = 0; i < 5; ++i) {
        simUioRaise(kSimUioPowerFailName);
    }
    ASSERT_TRUE(waitUntil([&] { return simUioEventCount(kSimUioPowerFailName) >= 6; }));
    settle();
    poll('0');
    poll('0');
    poll('0');
    const int state = CQR77VuvudFailHandler_getState(handler);
    // more interrupts after the shutdown change nothing
    simUioRaise(kSimUioPowerFailName);
    settle();
    const std::string text = captured();
    EXPECT_EQ(eVuvudFailShutDown, state) << text;
    EXPECT_EQ(1, occurrences(text, kOn));
    EXPECT_EQ(1, occurrences(text, kShutDown));
}

TEST_F(PowerFailLine, DevicesThatDoNotOpenAreReportedEachOnce) {
    CQR77VuvudFailHandler_Cleanup(handler);
    frameworkFree(handler);
    handler = nullptr;
    clearReports();
    simUioRemoveDevice(kSimUioPowerFailNumber);
    simGpioRemoveLine(kPowerFailLine);
    handler = CQR77VuvudFailHandler_Create(nullptr);
    ASSERT_NE(nullptr, handler);
    ASSERT_EQ(1, CQR77VuvudFailHandler_startBehavior(handler));
    settle();
    EXPECT_EQ(-1, handler->vuvudFailFd);
    EXPECT_EQ(-1, handler->vuvudFailLineFd);
    EXPECT_EQ(2, countReports(kErrorSoftwareFault, ePlacePowerFailDevice));
    EXPECT_EQ(eVuvudFailOff, CQR77VuvudFailHandler_getState(handler));
}

}  // namespace
