// ctrl_generator on a board set up as scripts/run.sh sets it up: the system
// status 5110 never says ready (3) while the safe-mode lock is set, since
// the generator refuses RF then. A safe shutdown (the PLC's link lost, an
// alarm of the DSP board) turns a ready generator's 5110 to 4; it stays 4
// after the cause went and every input of the readiness holds again (the
// alarm waits for its reset), and turns back to 3 only with the error reset
// that unlocks safe mode. Seen through the service port, as a client sees it.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <functional>
#include <string>

#include "GeneratorClients.h"
#include "ServiceConnectedBoard.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/QR77ApplicationDefs.h"
#include "generator/QR77SpiDefs.h"
#include "interfaces/CServiceInterface.h"
#include "interfaces/InterfaceDefs.h"
#include "interfaces/ServiceProtocol.h"
#include "testsupport/GeneratorTestBoard.h"
#include "testsupport/TimeScale.h"

namespace {

using generatortest::kServiceUnsigned8;
using generatortest::serviceWriteValue;

constexpr long kLockStepMs = 20000;
// The Profibus supervision's time without data (10 s) and some room.
constexpr long kLockLinkLostMs = 25000;

class LockBoard : public generatortest::ServiceConnectedBoard {
public:
    bool locked() { return (value(kParamGeneratorStatus) & kGenStatusSafeModeLock) != 0; }
    bool lockIs(bool set, long ms = kLockStepMs) {
        return within(scaledMs(ms), [&] {
            const long status = value(kParamGeneratorStatus);
            return status >= 0 && ((status & kGenStatusSafeModeLock) != 0) == set;
        });
    }
    // Every input of the readiness holds: the links up, the module data in.
    bool inputsHold() {
        return value(kParamProfibusConnectionStatus) == 1 && value(kParamSpiConnectionStatus) == kSpiConnected &&
               value(kParamApplStatusSystemCan) == kApplStatusReady && value(kParamPbMdfStatus) == kPbMdfDone;
    }
};

// A safe shutdown: what brings it, what ends its cause, and the error reset
// the holder of control gives afterwards.
struct LockCase {
    const char* name;
    std::function<bool(LockBoard&)> cause;
    std::function<bool(LockBoard&)> causeGone;
    std::function<bool(LockBoard&)> errorReset;
    long lockWithinMs;
};

bool answeredOk(const std::string& answer) { return answer.substr(0, 2) == "ok"; }

class SystemStatusFollowsTheSafeModeLock : public ::testing::TestWithParam<LockCase> {};

TEST_P(SystemStatusFollowsTheSafeModeLock, NoReadyWhileLockedAndReadyAgainAfterTheErrorReset) {
    const LockCase& c = GetParam();
    LockBoard board;
    ASSERT_TRUE(board.ok());
    board.start();
    ASSERT_GE(board.service, 0) << board.program()->text();
    ASSERT_TRUE(board.systemReadyPrinted()) << board.program()->text();
    // a fresh board's start may leave an alarm of its own: the operator's
    // error reset ends that first, and the PC gives control back
    if (!board.lockIs(false, 3000)) {
        ASSERT_TRUE(board.serviceErrorReset()) << board.program()->text();
        ASSERT_TRUE(board.lockIs(false)) << board.program()->text();
    }
    ASSERT_EQ(kItemDone, serviceWriteValue(board.service, kParamActiveInterface, kServiceUnsigned8, kNoInterface)) << "control given back";
    ASSERT_TRUE(board.within(scaledMs(kLockStepMs), [&] { return board.value(kParamSystemStatus) == kSystemStateReady; }))
        << "ready before the fault: " << board.value(kParamSystemStatus) << "\n" << board.program()->text();

    ASSERT_TRUE(c.cause(board));
    ASSERT_TRUE(board.lockIs(true, c.lockWithinMs)) << board.program()->text();
    EXPECT_TRUE(board.within(scaledMs(2000), [&] { return board.value(kParamSystemStatus) == kSystemStateLocked; }))
        << "5110 = " << board.value(kParamSystemStatus);

    // the cause gone: every input of the readiness holds again, yet the
    // alarm waits for its reset and the lock with it: still not ready
    ASSERT_TRUE(c.causeGone(board));
    ASSERT_TRUE(board.within(scaledMs(kLockLinkLostMs), [&] { return board.inputsHold(); }))
        << "5116 " << board.value(kParamProfibusConnectionStatus) << ", 5129 "
        << board.value(kParamApplStatusSystemCan) << ", 5130 " << board.value(kParamPbMdfStatus);
    for (int sample = 0; sample < 10; ++sample) {
        const long state = board.value(kParamSystemStatus);
        const bool lock = board.locked();
        EXPECT_TRUE(!lock || state != kSystemStateReady) << "ready while locked, sample " << sample;
        EXPECT_TRUE(lock) << "the lock waits for the error reset, sample " << sample;
        ::usleep(200000);
    }
    EXPECT_EQ(kSystemStateLocked, board.value(kParamSystemStatus));

    ASSERT_TRUE(c.errorReset(board)) << board.program()->text();
    ASSERT_TRUE(board.lockIs(false)) << board.program()->text();
    EXPECT_TRUE(board.within(scaledMs(2000), [&] { return board.value(kParamSystemStatus) == kSystemStateReady; }))
        << "5110 = " << board.value(kParamSystemStatus) << "\n" << board.program()->text();
    EXPECT_TRUE(board.program()->waitForOutput("CQR77Application: system ready, locked by safe mode"));
}

INSTANTIATE_TEST_SUITE_P(
    Faults, SystemStatusFollowsTheSafeModeLock,
    ::testing::Values(
        // The PLC's link lost (alarm 60610); back, the Profibus interface
        // takes control, and the PLC's acknowledge is the error reset.
        LockCase{"PlcLinkLost", [](LockBoard& b) { return answeredOk(b.plc("stop")); },
                 [](LockBoard& b) { return answeredOk(b.plc("resume")); },
                 [](LockBoard& b) {
                     return b.within(scaledMs(kLockStepMs), [&] { return b.value(kParamActiveInterface) != kNoInterface; }) &&
                            answeredOk(b.plc("request 6 01"));
                 },
                 kLockLinkLostMs},
        // An alarm of the DSP board; gone, the operator's error reset.
        LockCase{"DspBoardAlarm", [](LockBoard& b) { return answeredOk(b.dspBoard("alarm on")); },
                 [](LockBoard& b) { return answeredOk(b.dspBoard("alarm off")); },
                 [](LockBoard& b) { return b.serviceErrorReset(); }, kLockStepMs}),
    [](const ::testing::TestParamInfo<LockCase>& info) { return std::string(info.param.name); });

}  // namespace
