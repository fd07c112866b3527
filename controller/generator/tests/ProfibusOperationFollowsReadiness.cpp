// ctrl_generator on a board set up as scripts/run.sh sets it up, the DSP
// board's alarm raised right after the start: the safe-mode lock is set
// before the generator becomes ready, so it becomes ready locked (5110 = 4).
// The Profibus application enters operation then (control-mode bit 9 of
// 5102, the PLC's correction factors to the DSP board), and once only: the
// error reset that unlocks (5110 = 4 to 3) replays no correction factor.
// Seen through the service port, the PLC's control socket and the simulated
// slaves' objects.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdlib>
#include <string>

#include "GeneratorClients.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/QR77ApplicationDefs.h"
#include "generator/QR77SpiDefs.h"
#include "generator/profibus/ProfibusApplicationDefs.h"
#include "interfaces/CServiceInterface.h"
#include "interfaces/InterfaceDefs.h"
#include "interfaces/ServiceProtocol.h"
#include "testsupport/GeneratorTestBoard.h"
#include "testsupport/TimeScale.h"

namespace {

using generatortest::connectTo;
using generatortest::serviceReadValue;
using generatortest::serviceWriteValue;

constexpr std::uint8_t kOperationInteger32 = 4;
constexpr std::uint8_t kOperationUnsigned8 = 5;
constexpr long kOperationStepMs = 20000;
// The analog outputs PI and PR of the DSP board (node 2): their item
// objects, the correction factor's subindex, and the PLC's write request
// of that factor (kind 9, items 4 and 6, little-endian values).
constexpr const char kFactorPiObject[] = "2 0x5300 5";
constexpr const char kFactorPrObject[] = "2 0x5301 5";
constexpr const char kPlcWritePi111[] = "request 9 02 00 00 00 FF 04 6F 00 00 00";
constexpr const char kPlcWritePr222[] = "request 9 02 00 00 00 FF 06 DE 00 00 00";

class OperationBoard : public GeneratorTestBoard {
public:
    OperationBoard() : GeneratorTestBoard(1, 0, 125000, true) { givePatientSdoTimeout(); }
    ~OperationBoard() {
        if (service >= 0) {
            ::close(service);
        }
    }
    void start() {
        GeneratorTestBoard::start();
        service = servicePort() == 0 ? -1 : connectTo(servicePort());
    }
    long value(std::uint16_t index) { return serviceReadValue(service, index); }
    // The slave's object ("NODE INDEX SUB") as the simulated slaves show
    // it: "ok NAME = VALUE (0xHEX)".
    std::string object(const char* which) { return slaves(std::string("get ") + which); }
    bool objectIs(const char* which, long v) {
        const std::string line = object(which);
        const std::size_t at = line.find(" = ");
        return line.substr(0, 3) == "ok " && at != std::string::npos &&
               std::strtol(line.c_str() + at + 3, nullptr, 10) == v;
    }
    // The operator's error reset through the service port, then control given back.
    bool serviceErrorReset() {
        generatortest::frameExchange(service, {0x06, 0x00, SERVICE_CONTROL_ACCESS, 0x01, 0x00, 0x00, 0xFF});
        return serviceWriteValue(service, kParamErrorReset, kOperationInteger32, kErrorResetValue) == kItemDone &&
               serviceWriteValue(service, kParamActiveInterface, kOperationUnsigned8, kNoInterface) == kItemDone;
    }

    int service = -1;
};

bool operationAnsweredOk(const std::string& answer) { return answer.substr(0, 2) == "ok"; }

TEST(ProfibusOperationFollowsReadiness, ReadyWhileLockedEntersOperationOnceAndTheUnlockReplaysNothing) {
    OperationBoard board;
    ASSERT_TRUE(board.ok());
    board.start();
    ASSERT_GE(board.service, 0) << board.program()->text();
    // the DSP board's alarm before the generator is ready: safe mode locks
    ASSERT_TRUE(board.within(scaledMs(kOperationStepMs), [&] { return operationAnsweredOk(board.dspBoard("alarm on")); }));
    ASSERT_TRUE(board.within(GeneratorTestBoard::systemReadyLimitMs(),
                             [&] { return board.value(kParamSystemStatus) == kSystemStateLocked; }))
        << "5110 = " << board.value(kParamSystemStatus) << "\n" << board.program()->text();

    // ready while locked: in operation, and the PLC's factor reaches the DSP board at once
    EXPECT_TRUE(board.within(scaledMs(2000), [&] {
        const long mode = board.value(kParamSpiControlMode);
        return mode >= 0 && (mode & kPbControlOperation) != 0;
    })) << "5102 = " << board.value(kParamSpiControlMode);
    ASSERT_TRUE(operationAnsweredOk(board.plc(kPlcWritePi111))) << board.plc("status");
    ASSERT_TRUE(board.within(scaledMs(kOperationStepMs), [&] { return board.objectIs(kFactorPiObject, 111); }))
        << board.object(kFactorPiObject);

    // the DSP board's own value changed behind the controller's back: an
    // entry into operation would write 111 over it again
    ASSERT_TRUE(operationAnsweredOk(board.slaves(std::string("set ") + kFactorPiObject + " 999")));
    ASSERT_TRUE(operationAnsweredOk(board.dspBoard("alarm off")));
    ASSERT_TRUE(board.serviceErrorReset()) << board.program()->text();
    ASSERT_TRUE(board.within(scaledMs(kOperationStepMs), [&] { return board.value(kParamSystemStatus) == kSystemStateReady; }))
        << "5110 = " << board.value(kParamSystemStatus) << "\n" << board.program()->text();

    // a later factor goes the same way as a replay would, behind it: once
    // it arrived, a replay would have arrived too
    ASSERT_TRUE(operationAnsweredOk(board.plc(kPlcWritePr222))) << board.plc("status");
    ASSERT_TRUE(board.within(scaledMs(kOperationStepMs), [&] { return board.objectIs(kFactorPrObject, 222); }))
        << board.object(kFactorPrObject);
    EXPECT_TRUE(board.objectIs(kFactorPiObject, 999)) << "replayed at the unlock: " << board.object(kFactorPiObject);
    EXPECT_NE(0, board.value(kParamSpiControlMode) & kPbControlOperation);
}

}  // namespace
