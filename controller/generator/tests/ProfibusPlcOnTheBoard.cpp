// ctrl_generator with the simulated PLC on a board set up as scripts/run.sh
// sets it up: the PLC synchronises with the DP link and starts the module
// data download, its requests reach the DP application through the toggle
// handshake and come back as checked responses, a request with a wrong
// check byte is refused without touching the application, the package
// filter 5113 slows the handshake down, the station address follows the
// rotary switch, and the connection supervision follows the packages
// stopping and resuming, with the control access it requests and gives up.
// Seen through the service port and the PLC's control socket (the peer
// tool's protocol).

#include <gtest/gtest.h>

#include <cstdint>
#include <fstream>
#include <string>

#include "GeneratorClients.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/QR77ApplicationDefs.h"
#include "generator/profibus/ProfibusApplicationDefs.h"
#include "interfaces/ServiceProtocol.h"
#include "sim/SimBoard.h"
#include "sim/SimPcf8575.h"
#include "sim/SimPlc.h"
#include "testsupport/GeneratorTestBoard.h"
#include "testsupport/TimeScale.h"

namespace {

using generatortest::Bytes;
using generatortest::connectTo;
using generatortest::frameExchange;

constexpr std::uint8_t kPlcBoardUnsigned32 = 7;
// The waits below end as soon as the board shows what they expect; their
// bounds (ms before the time scale) are only against a hang. The board's
// start and the module-data download take the bound of a bring-up to
// "system ready".
constexpr long kPlcBoardStartMs = kGeneratorSystemReadyLimitMs;
constexpr long kPlcBoardStepMs = 15000;
constexpr long kPlcBoardCycleMs = 10;
constexpr long kPlcBoardLossMs = 30000;  // the supervision's 10 s and some

class PlcBoard : public GeneratorTestBoard {
public:
    explicit PlcBoard(unsigned profibusSwitch) : GeneratorTestBoard(1, 0, 125000, false) {
        simPcf8575SetPort(simPcf8575PortForSwitches(1, profibusSwitch, 0));
        std::ofstream(simBoardPath(kSimPlcSetting)) << kSimPlcRun << " " << kPlcBoardCycleMs << "\n";
    }

    void start() {
        GeneratorTestBoard::start();
        service = servicePort() == 0 ? -1 : connectTo(servicePort());
    }

    long value(std::uint16_t index) {
        const Bytes answer = frameExchange(service, {0x06, 0x00, SERVICE_READ_PARAMETERS,
                                                     static_cast<std::uint8_t>(index & 0xFF),
                                                     static_cast<std::uint8_t>(index >> 8), 0x01, 0xFF});
        if (answer.size() < 9 || answer[6] != 0x00) {
            return -1;
        }
        long result = 0;
        for (std::size_t i = answer.size(); i > 8; --i) {
            result = (result << 8) | answer[i - 1];
        }
        return result;
    }
    int write(std::uint16_t index, std::uint32_t v) {
        const Bytes answer = frameExchange(
            service, {0x0B, 0x00, SERVICE_WRITE_PARAMETERS, static_cast<std::uint8_t>(index & 0xFF),
                      static_cast<std::uint8_t>(index >> 8), 0x01, 0x00, kPlcBoardUnsigned32,
                      static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                      static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
        return answer.size() >= 7 ? answer[6] : -1;
    }
    int takeControl() {
        const Bytes answer = frameExchange(service, {0x06, 0x00, SERVICE_CONTROL_ACCESS, 0x01, 0x00, 0x00, 0xFF});
        return answer.size() >= 7 ? answer[6] : -1;
    }
    bool reaches(std::uint16_t index, long expected, long ms = kPlcBoardStepMs) {
        return within(scaledMs(ms), [&] { return value(index) == expected; });
    }

    bool plcShows(const std::string& text, long ms = kPlcBoardStepMs) {
        return within(scaledMs(ms), [&] { return plc("status").find(text) != std::string::npos; });
    }

    int service = -1;
};

// Kind 9: D[0] 2 stores the unit number (item 25, no control access
// needed), D[0] 1 reads it back (data: 01 00 00 00, the set-point flag,
// then the item with its LE32 value).
std::string plcBoardUnitNumber(const char* verb, std::uint8_t unit) {
    char text[64];
    std::snprintf(text, sizeof text, "%s 9 02 00 00 00 02 19 %02x 00 00 00", verb, unit);
    return text;
}
constexpr const char kPlcBoardReadUnitNumber[] = "request 9 01 00 00 00 00 19 00 00 00 00";
constexpr const char kPlcBoardIdentAnswer[] = "ok answered status=0 check=good length=4 data=01000003";

bool plcBoardEndsWith(const std::string& text, const std::string& end) {
    return text.size() >= end.size() && text.compare(text.size() - end.size(), end.size(), end) == 0;
}

TEST(ProfibusPlcOnTheBoard, RequestsTravelThroughTheHandshakeAndBadOnesAreRefused) {
    PlcBoard board(5);
    ASSERT_TRUE(board.ok());
    board.start();
    ASSERT_GE(board.service, 0) << board.program()->text();

    ASSERT_TRUE(board.plcShows("synchronised=1", kPlcBoardStartMs)) << board.plc("status");
    EXPECT_TRUE(board.reaches(kParamProfibusConnectionStatus, kProfibusConnected));
    EXPECT_TRUE(board.reaches(kParamApplicationStatusPb, kApplStatusReady)) << "both parts started";
    EXPECT_EQ(5, board.value(kParamPbAddress)) << "the switch value";
    EXPECT_TRUE(board.plcShows("station=5")) << board.plc("status");
    EXPECT_TRUE(board.reaches(kParamPbMdfStatus, kPbMdfDone, kPlcBoardStartMs)) << "the PLC's error reset downloads";
    EXPECT_TRUE(board.plcShows("errorresets=1")) << board.plc("status");

    // identification, kind 1: D[0] 1 answers the download state (3: done)
    EXPECT_EQ(kPlcBoardIdentAnswer, board.plc("request 1 01"));

    // a wrong check byte: refused, the application untouched
    const std::string before = board.plc(kPlcBoardReadUnitNumber);
    EXPECT_TRUE(plcBoardEndsWith(before, "length=10 data=01000000011901000000")) << "unit 1: " << before;
    const std::string refused = board.plc(plcBoardUnitNumber("spoil", 0x2A));
    EXPECT_EQ(0u, refused.find("ok refused status=16")) << refused;
    std::string readBack = board.plc(kPlcBoardReadUnitNumber);
    EXPECT_EQ(before, readBack);
    // a length byte above 80: fails the check before any sum, refused
    const std::string tooLong = board.plc("length 51 9 02 00 00 00 02 19 2a 00 00 00");
    EXPECT_EQ(0u, tooLong.find("ok refused status=16")) << tooLong;
    EXPECT_EQ(before, board.plc(kPlcBoardReadUnitNumber));
    const std::string taken = board.plc(plcBoardUnitNumber("request", 0x2A));
    EXPECT_EQ(0u, taken.find("ok answered status=0 check=good")) << taken;
    readBack = board.plc(kPlcBoardReadUnitNumber);
    EXPECT_TRUE(plcBoardEndsWith(readBack, "length=10 data=010000000119" "2a000000")) << readBack;

    // one package of 255 processed: a transaction cannot end within the PLC's 5 s
    ASSERT_EQ(kItemDone, board.takeControl());
    ASSERT_EQ(kItemDone, board.write(kParamPbDiscardPackages, 255));
    EXPECT_EQ("error no answer", board.plc("request 1 01"));
    ASSERT_EQ(kItemDone, board.write(kParamPbDiscardPackages, 1));
    ASSERT_TRUE(board.plcShows("synchronised=1")) << board.plc("status");
    EXPECT_EQ(kPlcBoardIdentAnswer, board.plc("request 1 01"));
}

TEST(ProfibusPlcOnTheBoard, StoppedPackagesLoseTheConnectionAndControlFollowsIt) {
    PlcBoard board(9);
    ASSERT_TRUE(board.ok());
    board.start();
    ASSERT_GE(board.service, 0) << board.program()->text();
    ASSERT_TRUE(board.plcShows("synchronised=1", kPlcBoardStartMs)) << board.plc("status");
    EXPECT_EQ(9, board.value(kParamPbAddress)) << "the switch value, outside the station addresses";
    EXPECT_TRUE(board.plcShows("station=3")) << board.plc("status");
    ASSERT_TRUE(board.reaches(kParamProfibusConnectionStatus, kProfibusConnected));

    // lost and back: the Profibus interface requests control on its return
    EXPECT_EQ("ok", board.plc("stop"));
    EXPECT_TRUE(board.reaches(kParamProfibusConnectionStatus, 0, kPlcBoardLossMs)) << "lost after 10 s";
    EXPECT_EQ("ok", board.plc("resume"));
    ASSERT_TRUE(board.reaches(kParamProfibusConnectionStatus, kProfibusConnected, kPlcBoardStartMs));
    EXPECT_NE(kItemDone, board.takeControl()) << "the Profibus interface holds control";

    // lost again: control given up, a service PC takes it and keeps it over the return
    EXPECT_EQ("ok", board.plc("stop"));
    EXPECT_TRUE(board.reaches(kParamProfibusConnectionStatus, 0, kPlcBoardLossMs));
    EXPECT_EQ(kItemDone, board.takeControl());
    EXPECT_EQ("ok", board.plc("resume"));
    ASSERT_TRUE(board.reaches(kParamProfibusConnectionStatus, kProfibusConnected, kPlcBoardStartMs));
    EXPECT_EQ(kItemDone, board.write(kParamPbDiscardPackages, 1)) << "the PC still holds control";
    ASSERT_TRUE(board.plcShows("synchronised=1", kPlcBoardStartMs)) << board.plc("status");
    const std::string ident = board.plc("request 1 01");
    EXPECT_EQ(0u, ident.find("ok answered status=0 check=good length=4 data=010000")) << "requests go on: " << ident;
}

}  // namespace
