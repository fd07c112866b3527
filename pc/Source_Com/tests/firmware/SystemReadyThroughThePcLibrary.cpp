// ctrl_generator on a board set up as scripts/run.sh sets it up (the CAN
// line's hub with the simulated slaves, the master DSP board and the PLC
// simulated in the program, the switches), seen through the PC library: the
// TCP backend on the service port reads the system state, the module count
// and the generator status, and switches RF with the power command.
#include "GeneratorBackendBoard.h"
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/ComParameterIndices.h"
#include "generator/QR77ApplicationDefs.h"
#include "generator/QR77SpiDefs.h"
#include "system/counters/OperatingTimeCounterDefs.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/GeneratorTestBoard.h"
#include "testsupport/TimeScale.h"

#include <gtest/gtest.h>

#include <QString>

#include <cstdint>
#include <ostream>
#include <string>

namespace {

constexpr char kPcRefusedInSafeModeLine[] = "CQR77PowerBridge: safe mode, RF request refused";
// A step the board takes on its own (a download, the connection back): seconds,
// a busy host that loses a transfer takes longer.
constexpr long kPcStepLimitMs = 60000;
constexpr long kPcReadinessTicksMs = 2500;  // two ticks of the readiness poll and a margin
// 5115 without the error handler's and the safe-mode handler's bits: on a
// fresh board the standing alarms (no stored segments yet) hold the
// safe-mode lock until an error reset; these bits are not readiness.
constexpr int kPcReadinessBits = ~(kGenStatusAlarm | kGenStatusWarning | kGenStatusSafeModeLock) & 0xFF;

// The board of one test, its backend, and what the readiness tests read.
class PcReadyBoard : public GeneratorBackendBoard
{
public:
    using GeneratorBackendBoard::GeneratorBackendBoard;

    // The bits of index.1 are all set (or all clear); a read that fails
    // shows neither, so that a wait does not end on a lost answer.
    bool bitsAre(int index, long bits, bool set)
    {
        const long v = value(index);
        return v >= 0 && (v & bits) == (set ? bits : 0);
    }
    bool powerOn()
    {
        CComGeneratorStatus status;
        return backend->readGeneratorStatus(&status) == TOOL_ERROR_COM_NONE && status.isVuvudOn();
    }
    bool rfAtTheDspBoard(bool on)
    {
        return board.dspBoard("status").find(on ? "rf=1" : "rf=0") != std::string::npos;
    }
};

// A readiness input withheld at the start: the PLC stopped or the DSP board
// silent. The system stays starting until it returns.
enum class PcWithheldInput { none, plc, dspBoard };

struct PcReadyCase {
    const char* name;
    unsigned modules;
    unsigned canSwitch;
    std::uint32_t bitRate;  // the CAN switch position's bit rate
    PcWithheldInput withheld;
};

void PrintTo(const PcReadyCase& c, std::ostream* out)
{
    *out << c.name;
}

class SystemReadyThroughThePcLibrary : public ::testing::TestWithParam<PcReadyCase>
{
};

TEST_P(SystemReadyThroughThePcLibrary, ReadyOnceEveryInputHoldsWithTheModuleCountAndStatusBits)
{
    const PcReadyCase c = GetParam();
    // with an input withheld the PLC starts stopped: the system is not ready
    // before the withheld input is seen missing (the DSP board's supervision
    // notices silence within its 5 s)
    PcReadyBoard pc(c.modules, c.canSwitch, c.bitRate, c.withheld == PcWithheldInput::none);
    ASSERT_TRUE(pc.board.ok());
    ASSERT_TRUE(pc.startAndConnect()) << pc.output();
    EXPECT_TRUE(pc.board.bootUpSeen(20000)) << "node 1 at the switch's bit rate";

    if (c.withheld == PcWithheldInput::dspBoard) {
        ASSERT_EQ("ok", pc.board.dspBoard("fault absent").substr(0, 2));
        ASSERT_TRUE(GeneratorTestBoard::within(scaledMs(kPcStepLimitMs), [&] { return pc.value(kParamSpiConnectionStatus) == 0; }));
    }
    if (c.withheld != PcWithheldInput::none) {
        ASSERT_TRUE(GeneratorTestBoard::within(GeneratorTestBoard::systemReadyLimitMs(), [&] {
            return pc.value(kParamGeneratorSystemCanState) == kGeneratorSystemCanReady;
        })) << pc.output();
        if (c.withheld == PcWithheldInput::dspBoard) {
            pc.board.setPlc(true);
            // the download is most of a bring-up: it takes the same bound
            ASSERT_TRUE(GeneratorTestBoard::within(GeneratorTestBoard::systemReadyLimitMs(),
                                                   [&] { return pc.value(kParamPbMdfStatus) == kPbMdfDone; }))
                << pc.output();
        }
        EXPECT_FALSE(GeneratorTestBoard::within(kPcReadinessTicksMs, [&] {
            return pc.value(kParamGeneratorSystemState) == kGeneratorSystemReady;
        })) << "not ready while an input is missing";
        EXPECT_EQ(kGeneratorSystemStarting, pc.value(kParamGeneratorSystemState));
        const long status = pc.value(kParamGeneratorStatus);
        ASSERT_GE(status, 0);
        if (c.withheld == PcWithheldInput::plc) {
            EXPECT_EQ(0, status & kGenStatusProfibusConnected) << "no PLC";
            EXPECT_EQ(0, status & kGenStatusMdfDone) << "no download without the PLC";
        } else {
            EXPECT_EQ(kGenStatusProfibusConnected | kGenStatusMdfDone,
                      status & (kGenStatusProfibusConnected | kGenStatusMdfDone)) << "only the DSP board missing";
        }
        EXPECT_FALSE(pc.board.program()->waitForOutput(kGeneratorSystemReadyLine, 100));
        if (c.withheld == PcWithheldInput::plc) {
            pc.board.setPlc(true);
        } else {
            ASSERT_EQ("ok", pc.board.dspBoard("fault none").substr(0, 2));
        }
    }

    // ready; locked by safe mode (4) while an alarm of the start (the
    // silent DSP board's) waits for its error reset
    ASSERT_TRUE(GeneratorTestBoard::within(GeneratorTestBoard::systemReadyLimitMs(), [&] {
        const long state = pc.value(kParamGeneratorSystemState);
        return state == kGeneratorSystemReady || state == kGeneratorSystemLocked;
    })) << pc.output();
    EXPECT_TRUE(pc.board.program()->waitForOutput(kGeneratorSystemReadyLine, 5000)) << "the root's trace follows 5110";
    EXPECT_EQ(static_cast<long>(c.modules), pc.value(kParamGeneratorModuleCount));
    const long status = pc.value(kParamGeneratorStatus);
    ASSERT_GE(status, 0);
    EXPECT_EQ((status & kGenStatusSafeModeLock) != 0 ? kGeneratorSystemLocked : kGeneratorSystemReady,
              pc.value(kParamGeneratorSystemState));
    EXPECT_EQ(kGenStatusSystemCanReady | kGenStatusProfibusConnected | kGenStatusMdfDone, status & kPcReadinessBits)
        << "system CAN ready, PLC connected, download done, no RF";
    EXPECT_FALSE(pc.powerOn());
    EXPECT_EQ(TOOL_ERROR_COM_NONE, pc.backend->disconnectDevice());
}

INSTANTIATE_TEST_SUITE_P(
    InputsAndSwitches, SystemReadyThroughThePcLibrary,
    ::testing::Values(PcReadyCase{"OneModuleAt125kbit", 1, 0, 125000, PcWithheldInput::none},
                      PcReadyCase{"TwoModulesAt500kbit", 2, 2, 500000, PcWithheldInput::none},
                      PcReadyCase{"PlcStoppedAtTheStart", 1, 0, 125000, PcWithheldInput::plc},
                      PcReadyCase{"DspBoardSilentAtTheStart", 1, 0, 125000, PcWithheldInput::dspBoard}),
    [](const ::testing::TestParamInfo<PcReadyCase>& info) { return std::string(info.param.name); });

TEST(SystemReadyThroughThePcLibraryPower, ThePowerCommandSwitchesRfAtTheBoardExceptInSafeMode)
{
    PcReadyBoard pc(1, 0, 125000, true);
    ASSERT_TRUE(pc.board.ok());
    ASSERT_TRUE(pc.startAndConnect()) << pc.output();
    ASSERT_TRUE(pc.board.systemReadyPrinted()) << pc.output();
    ASSERT_EQ(TOOL_ERROR_COM_NONE, pc.backend->takeControl());

    // in safe mode from a standing alarm: the PLC's error reset at its start
    // cleared the fresh board's alarms, so its packages stop (the Profibus
    // connection's alarm after 10 s); the command is refused, nothing at the board
    ASSERT_EQ("ok", pc.board.plc("stop"));
    ASSERT_TRUE(GeneratorTestBoard::within(scaledMs(30000), [&] {
        return pc.bitsAre(kParamGeneratorStatus, kGenStatusSafeModeLock, true);
    })) << pc.output();
    EXPECT_NE(TOOL_ERROR_COM_NONE, pc.backend->setVuvud(true)) << "refused in safe mode";
    EXPECT_TRUE(pc.board.program()->waitForOutput(kPcRefusedInSafeModeLine, 5000));
    EXPECT_FALSE(pc.powerOn());
    EXPECT_TRUE(pc.rfAtTheDspBoard(false)) << pc.board.dspBoard("status");
    EXPECT_EQ(0, pc.value(kParamSpiControlMode) & kSpiRfOnRequest);

    // the packages back (the connection's alarm withdrawn), the operator's error reset ends safe mode
    ASSERT_EQ("ok", pc.board.plc("resume"));
    ASSERT_TRUE(GeneratorTestBoard::within(scaledMs(kPcStepLimitMs), [&] { return pc.value(kParamProfibusConnectionStatus) == kProfibusConnected; }));
    ASSERT_EQ(TOOL_ERROR_COM_NONE, pc.backend->resetErrors());
    ASSERT_TRUE(GeneratorTestBoard::within(scaledMs(kPcStepLimitMs), [&] {
        return pc.bitsAre(kParamGeneratorStatus, kGenStatusSafeModeLock, false);
    })) << pc.output();
    const long periods = pc.value(kParamVuvudCycleCount);
    ASSERT_GE(periods, 0);

    ASSERT_EQ(TOOL_ERROR_COM_NONE, pc.backend->setVuvud(true));
    EXPECT_TRUE(GeneratorTestBoard::within(5000, [&] { return pc.powerOn(); })) << "status bit 4";
    EXPECT_TRUE(pc.rfAtTheDspBoard(true)) << pc.board.dspBoard("status");
    EXPECT_TRUE(pc.bitsAre(kParamGeneratorStatus, kGenStatusRfOn, true));
    EXPECT_TRUE(GeneratorTestBoard::within(5000, [&] { return pc.value(kParamVuvudCycleCount) == periods + 1; }))
        << "the RF-on period counted";

    ASSERT_EQ(TOOL_ERROR_COM_NONE, pc.backend->setVuvud(false));
    EXPECT_TRUE(GeneratorTestBoard::within(5000, [&] { return !pc.powerOn(); }));
    EXPECT_TRUE(pc.rfAtTheDspBoard(false)) << pc.board.dspBoard("status");
    EXPECT_TRUE(pc.bitsAre(kParamGeneratorStatus, kGenStatusRfOn, false));
    EXPECT_EQ(periods + 1, pc.value(kParamVuvudCycleCount)) << "one period";
    EXPECT_EQ(TOOL_ERROR_COM_NONE, pc.backend->releaseControl());
    EXPECT_EQ(TOOL_ERROR_COM_NONE, pc.backend->disconnectDevice());
}

} // namespace
