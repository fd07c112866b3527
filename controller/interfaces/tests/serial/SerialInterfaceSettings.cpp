// The serial communication handler: both interfaces built and answering,
// line settings from their parameters with the write checks, refusals
// reported as warnings, the start failing when the line settings are
// refused, and the bus-log switch.
#include "SerialComHandlerSetup.h"

namespace {

bool hasRs485(const termios& settings) { return (settings.c_cflag & kTtyRs485Flag) != 0; }

TEST_F(SerialComHandlerTest, BothInterfacesAreBuiltOnceAndAnswerOnTheirPorts) {
    ASSERT_EQ(0, start(0));
    ASSERT_EQ(0, start(1));
    settle();
    EXPECT_EQ((std::vector<std::string>{"SerialServiceInterface", "SerialCustomerInterface"}), parts.registered);
    for (int port : {0, 1}) {
        SCOPED_TRACE(port);
        EXPECT_EQ(static_cast<speed_t>(B115200), speedOf(port));  // defaults: RS232:flex
        Bytes got = exchange(port);
        ASSERT_EQ(13u, got.size());
        EXPECT_EQ(kSerialAck, got[0]);
        EXPECT_EQ(0xAA, got[1]);
        ASSERT_EQ(1u, parts.interfaces[port]->callsOf("read").size());
        EXPECT_EQ(port == 0 ? ServiceIFC : CustomerIFC, parts.interfaces[port]->callsOf("read")[0].interfaceType);
    }
    EXPECT_EQ(1, start(0));
    EXPECT_EQ(1, start(1));
    EXPECT_EQ(2u, parts.registered.size());
    EXPECT_TRUE(reportedErrors().empty());
}

TEST_F(SerialComHandlerTest, EachPortsTrafficGoesToItsOwnBusLog) {
    ASSERT_EQ(0, start(0));
    ASSERT_EQ(0, start(1));
    exchange(1);
    std::vector<std::string> lines = parts.linesOf("/tmp/CustomerIfc.busLog");
    ASSERT_EQ(3u, lines.size());
    EXPECT_EQ("in : aa 02 06 00 01 69 00 01 ff 12 ec 55", lines[0]);
    EXPECT_EQ("out: 06", lines[1]);
    EXPECT_EQ(0u, lines[2].rfind("out: aa 01 06", 0));
    EXPECT_TRUE(parts.linesOf("/tmp/ServiceIfc.busLog").empty());
    EXPECT_EQ(1000u, parts.logger("/tmp/CustomerIfc.busLog")->sizeLimit);
}

// Both RS485 modes can be set through a parameter write; the addresses
// follow in an RS485 mode and the port reopens with them.
TEST_F(SerialComHandlerTest, BothRs485ModesCanBeSetAndTheAddressesFollow) {
    ASSERT_EQ(0, start(0));
    ASSERT_EQ(0, writeU32(551, 38400));
    ASSERT_EQ(0, writeText(550, "RS485:fix"));
    EXPECT_EQ("RS485:fix", readText(550));
    EXPECT_TRUE(hasRs485(lastSettings(0)));
    EXPECT_EQ(static_cast<speed_t>(B38400), speedOf(0));
    ASSERT_EQ(0, writeU8(553, 5));
    ASSERT_EQ(0, writeU8(552, 3));
    EXPECT_EQ(Bytes{}, exchange(0, addressByte(2), 100));  // another slave of the bus now
    Bytes got = exchange(0, addressByte(3));
    ASSERT_EQ(13u, got.size());
    EXPECT_EQ(kSerialAck, got[0]);

    ASSERT_EQ(0, writeText(550, "RS485:flex"));
    EXPECT_TRUE(hasRs485(lastSettings(0)));
    EXPECT_EQ(static_cast<speed_t>(B115200), speedOf(0));
    EXPECT_EQ(3, readU8(552));
    EXPECT_EQ(13u, exchange(0, addressByte(3)).size());
    EXPECT_TRUE(reportedErrors().empty());
}

// A mode text the line does not know is refused and leaves the address as
// it was; an RS232 mode brings address 2 once its write went through.
TEST_F(SerialComHandlerTest, TheAddressChangesOnlyAfterTheModeWriteSucceeded) {
    ASSERT_EQ(0, start(0));
    ASSERT_EQ(0, writeText(550, "RS485:fix"));
    ASSERT_EQ(0, writeU8(553, 9));
    ASSERT_EQ(0, writeU8(552, 7));
    for (const char* refused : {"RS232:fox", "rs232:fix", "RS232:fix ", ""}) {
        SCOPED_TRACE(refused);
        EXPECT_NE(0, writeText(550, refused));
        EXPECT_EQ("RS485:fix", readText(550));
        EXPECT_EQ(7, readU8(552));
    }
    ASSERT_EQ(0, writeU32(551, 19200));
    ASSERT_EQ(0, writeText(550, "RS232:fix"));
    EXPECT_EQ(2, readU8(552));
    EXPECT_FALSE(hasRs485(lastSettings(0)));
    EXPECT_EQ(static_cast<speed_t>(B19200), speedOf(0));
    EXPECT_EQ(13u, exchange(0).size());
    EXPECT_TRUE(reportedErrors().empty());
}

TEST_F(SerialComHandlerTest, WritesOutsideTheLineRulesAreRefused) {
    ASSERT_EQ(0, start(0));
    ASSERT_EQ(0, writeText(550, "RS232:fix"));
    const unsigned opened = simSerialSetCount(0);
    EXPECT_NE(0, writeU8(552, 3));   // addresses only in an RS485 mode
    EXPECT_NE(0, writeU8(553, 5));
    EXPECT_NE(0, writeU8(556, 3));   // the customer interface's mode is RS232 too
    EXPECT_NE(0, writeU32(551, 14400));
    EXPECT_NE(0, writeU32(555, 14400));
    EXPECT_EQ(opened, simSerialSetCount(0));
    ASSERT_EQ(0, writeU32(551, 19200));
    EXPECT_EQ(static_cast<speed_t>(B19200), speedOf(0));
    EXPECT_EQ(2, readU8(552));
    EXPECT_EQ(2, readU8(553));
}

// A parameter reset writes every line parameter again. Where that leaves
// the settings as they are, the port stays open (a reopen flushes the line,
// the answer to the request that asked for the reset included); where it
// changes them, the port follows.
TEST_F(SerialComHandlerTest, AParameterResetReopensThePortOnlyWhenTheSettingsChange) {
    ASSERT_EQ(0, start(0));
    ASSERT_EQ(0, start(1));
    const unsigned service = simSerialSetCount(0);
    const unsigned customer = simSerialSetCount(1);
    for (int command : {kParameterResetUpToLevel3, kParameterResetFromDefault}) {
        SCOPED_TRACE(command);
        ASSERT_EQ(0, CParameterManager_resetParameters(parameters, command));
        settle();
        EXPECT_EQ(service, simSerialSetCount(0));
        EXPECT_EQ(customer, simSerialSetCount(1));
    }
    EXPECT_EQ(13u, exchange(0).size());

    ASSERT_EQ(0, writeU32(551, 19200));
    ASSERT_EQ(0, writeText(550, "RS232:fix"));
    ASSERT_EQ(static_cast<speed_t>(B19200), speedOf(0));
    const unsigned fixed = simSerialSetCount(0);
    ASSERT_EQ(0, CParameterManager_resetParameters(parameters, kParameterResetUpToLevel3));
    settle();
    EXPECT_NE(fixed, simSerialSetCount(0));
    EXPECT_EQ(static_cast<speed_t>(B115200), speedOf(0)) << "back to RS232:flex";
    EXPECT_EQ("RS232:flex", readText(550));
    EXPECT_EQ(13u, exchange(0).size());
    EXPECT_EQ(customer, simSerialSetCount(1));
    EXPECT_TRUE(reportedErrors().empty());
}

// A combination that passes each write's check but not the line's rules:
// message and warning 61314, the port keeps its settings.
TEST_F(SerialComHandlerTest, RefusedSettingsOfARunningInterfaceKeepThePortAsItWas) {
    ASSERT_EQ(0, start(0));
    ASSERT_EQ(0, writeText(550, "RS485:fix"));
    ASSERT_EQ(0, writeU8(553, 5));
    ASSERT_EQ(0, writeU8(552, 5));
    const unsigned opened = simSerialSetCount(0);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(0, writeU8(553, 4));
    std::string text = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos, text.find("CSerialComHandler: setInterfaceSettings() ERROR [ServiceIfc invalid settings]"))
        << text;
    EXPECT_EQ(std::string::npos, text.find("no bootup"));
    EXPECT_EQ(std::vector<std::uint32_t>{kErrorServiceIfcSettings}, reportedNumbers());
    EXPECT_EQ(0, reportedErrors()[0].errorClass);
    EXPECT_EQ(opened, simSerialSetCount(0));
    EXPECT_EQ(13u, exchange(0, addressByte(5)).size());
}

// Refused line settings at the start: the start fails (the interface stays
// silent), "-> no bootup", warning 61314 or 61315; a later good write brings
// the interface up.
TEST_F(SerialComHandlerTest, RefusedLineSettingsMakeTheStartFail) {
    storeText(550, "RS485:fix");
    storeU8(552, 5);
    storeU8(553, 4);
    storeText(554, "RS422:fix");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(1, start(0));
    EXPECT_EQ(1, start(1));
    std::string text = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(std::string::npos,
              text.find("CSerialComHandler: setInterfaceSettings() ERROR [ServiceIfc invalid settings -> no bootup]"));
    EXPECT_NE(std::string::npos,
              text.find("CSerialComHandler: setInterfaceSettings() ERROR [CustomerIfc invalid settings -> no bootup]"));
    EXPECT_EQ((std::vector<std::uint32_t>{kErrorServiceIfcSettings, kErrorCustomerIfcSettings}), reportedNumbers());
    settle();
    EXPECT_EQ(0u, simSerialSetCount(0));
    EXPECT_EQ(0u, simSerialSetCount(1));
    EXPECT_EQ(Bytes{}, exchange(0, addressByte(5), 100));
    ASSERT_EQ(0, writeU8(553, 6));
    EXPECT_TRUE(hasRs485(lastSettings(0)));
    EXPECT_EQ(13u, exchange(0, addressByte(5)).size());
    ASSERT_EQ(0, writeText(554, "RS232:fix"));
    EXPECT_EQ(13u, exchange(1).size());
}

TEST_F(SerialComHandlerTest, APortThatWillNotOpenReachesTheServiceInterfaceAsLinkState) {
    std::filesystem::remove(simBoardPath(simSerialPortPath(0)));
    EXPECT_EQ(0, start(0));
    settle();
    EXPECT_EQ(1, parts.interfaces[0]->linkStates.load());
    EXPECT_EQ(0, parts.interfaces[0]->lastLinkState.load());
}

TEST_F(SerialComHandlerTest, TheBusLogFollowsItsSwitchAndRefusalsAreWarnings) {
    storeU8(570, 0);
    ASSERT_EQ(0, start(0));
    exchange(0);
    EXPECT_TRUE(parts.linesOf("/tmp/ServiceIfc.busLog").empty());
    ASSERT_EQ(0, writeU32(573, 5000));
    ASSERT_EQ(0, writeU8(570, 1));
    EXPECT_EQ(5000u, parts.logger("/tmp/ServiceIfc.busLog")->sizeLimit);
    exchange(0);
    EXPECT_EQ(3u, parts.linesOf("/tmp/ServiceIfc.busLog").size());
    ASSERT_EQ(0, writeU8(570, 0));
    exchange(0);
    EXPECT_EQ(3u, parts.linesOf("/tmp/ServiceIfc.busLog").size());
    EXPECT_TRUE(reportedErrors().empty());

    parts.setLoggingResult = 1;
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(0, writeU8(570, 1));
    EXPECT_NE(std::string::npos,
              ::testing::internal::GetCapturedStdout().find(
                  "CSerialComHandler: setSerialBusComLoggerSettings() ERROR [ServiceIfc invalid settings]"));
    EXPECT_EQ(std::vector<std::uint32_t>{kErrorServiceIfcBusLog}, reportedNumbers());
}

// A refused bus log alone does not fail the start.
TEST_F(SerialComHandlerTest, AMissingBusLoggerIsAWarningNotAFailedStart) {
    parts.refuseBusLogger = true;
    EXPECT_EQ(0, start(1));
    EXPECT_EQ(std::vector<std::uint32_t>{kErrorCustomerIfcBusLog}, reportedNumbers());
    EXPECT_EQ(13u, exchange(1).size());
}

TEST_F(SerialComHandlerTest, AStartWithoutItsPartsFailsAndCanBeRepeated) {
    parts.refuseServiceInterface = true;
    EXPECT_EQ(1, start(0));
    EXPECT_EQ(nullptr, handler->linkLayers[0]);
    parts.refuseServiceInterface = false;
    EXPECT_EQ(0, start(0));
    EXPECT_EQ(13u, exchange(0).size());
}

}  // namespace
