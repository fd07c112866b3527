// ctrl_generator on a board set up as scripts/run.sh sets it up: an RF-on
// request (5102 bit 2) is refused on every port before the system is ready
// while the module data are not loaded, and while the safe-mode handler
// holds the generator secured; RF already on goes off when safe mode comes,
// and after the error reset RF can be switched on again. Seen through the
// service port, the customer port, the simulated PLC and the DSP board's
// control socket. Besides: RF on again after the DSP board was lost shows in
// 5105, and a software update started with RF on switches RF off before it
// writes anything.

#include <archive.h>
#include <archive_entry.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <vector>

#include "GeneratorClients.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/QR77ApplicationDefs.h"
#include "generator/QR77SpiDefs.h"
#include "generator/profibus/ProfibusApplicationDefs.h"
#include "interfaces/AccessCode.h"
#include "interfaces/CServiceInterface.h"
#include "interfaces/ServiceProtocol.h"
#include "testsupport/GeneratorTestBoard.h"
#include "testsupport/TimeScale.h"
#include "update/UpdateDefs.h"

namespace {

using generatortest::Bytes;
using generatortest::connectTo;
using generatortest::frameExchange;

// Test constant set T1 (tests only; never shipped to a device).
constexpr AccessCodeConstants kRfT1 = {0x1F3D, 0x2A5B, 0x3C47, 0x0D19, 0x00B5, 0x4E1F, 0x7A31, 0x5AA5};
constexpr const char kRfT1Text[] =
    "M1 = 0x1F3D\nA1 = 0x2A5B\nM2 = 0x3C47\nA2 = 0x0D19\n"
    "M3 = 0x00B5\nM4 = 0x4E1F\nA3 = 0x7A31\nK = 0x5AA5\n";
constexpr std::uint8_t kRfUnsigned8 = 5;
constexpr std::uint8_t kRfUnsigned16 = 6;
constexpr std::uint8_t kRfUnsigned32 = 7;
constexpr std::uint8_t kRfInteger32 = 4;
constexpr std::uint16_t kRfOnWord = kSpiCloseInterlockRequest | kSpiRfOnRequest;
constexpr long kRfStepMs = 15000;
constexpr const char kRfRefusedLine[] = "CQR77Application: RF-on request refused (";

class RfBoard : public GeneratorTestBoard {
public:
    explicit RfBoard(bool plc) : GeneratorTestBoard(1, 0, 125000, plc) {
        // The module-data download writes the slaves' objects: a slave that a
        // busy host holds back past the 100 ms default fails a download step,
        // whose alarm brings safe mode before the test asks for it.
        givePatientSdoTimeout();
        const std::string config = root() + "/opt/ZQ/prog/config";
        std::filesystem::create_directories(config);
        const std::string file = config + "/AccessCode.conf";
        std::ofstream(file) << kRfT1Text;
        ::chmod(file.c_str(), 0600);
    }
    ~RfBoard() {
        for (int fd : {service, customer}) {
            if (fd >= 0) {
                ::close(fd);
            }
        }
    }

    void start() {
        GeneratorTestBoard::start();
        service = servicePort() == 0 ? -1 : connectTo(servicePort());
        const std::uint16_t port = program() == nullptr ? 0 : program()->customerPort();
        customer = port == 0 ? -1 : connectTo(port);
    }

    // --- service port -------------------------------------------------------------------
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
    // The item's result byte (255 done), -1 without an answer.
    int serviceWrite(std::uint16_t index, std::uint8_t type, std::uint32_t v) {
        const Bytes answer = frameExchange(
            service, {0x0B, 0x00, SERVICE_WRITE_PARAMETERS, static_cast<std::uint8_t>(index & 0xFF),
                      static_cast<std::uint8_t>(index >> 8), 0x01, 0x00, type, static_cast<std::uint8_t>(v),
                      static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16),
                      static_cast<std::uint8_t>(v >> 24)});
        return answer.size() >= 7 ? answer[6] : -1;
    }
    // Takes control access, or gives it back (400 := 255).
    int serviceControl(bool take) {
        const Bytes answer =
            take ? frameExchange(service, {0x06, 0x00, SERVICE_CONTROL_ACCESS, 0x01, 0x00, 0x00, 0xFF})
                 : frameExchange(service, {0x08, 0x00, SERVICE_WRITE_PARAMETERS, 0x90, 0x01, 0x01, 0x00, kRfUnsigned8, 0xFF});
        return answer.size() >= 7 ? answer[6] : -1;
    }

    // --- customer port (answers: 0x04 0x00 0x02 ... done, 0x05 0xFF ... refused) -----------
    bool customerDone(const Bytes& answer) { return answer.size() >= 2 && answer[1] == 0x00; }
    Bytes customerWrite(std::uint16_t index, std::uint8_t type, const Bytes& value) {
        Bytes frame = {0x00, 0x02, static_cast<std::uint8_t>(index & 0xFF), static_cast<std::uint8_t>(index >> 8), 0x01,
                       type};
        frame.insert(frame.end(), value.begin(), value.end());
        frame[0] = static_cast<std::uint8_t>(frame.size() - 1);
        return frameExchange(customer, frame);
    }
    // Log-on at level 3 and control of the generator through the customer port.
    bool customerTakesControl() {
        if (!customerDone(customerWrite(407, kRfUnsigned8, {0x03}))) {
            return false;
        }
        const Bytes challenge = frameExchange(customer, {0x04, 0x01, 0x94, 0x01, 0x01});
        if (challenge.size() != 8) {
            return false;
        }
        const std::uint16_t r = static_cast<std::uint16_t>(challenge[6] | (challenge[7] << 8));
        const std::uint16_t code = static_cast<std::uint16_t>(accessCodeForLevel(3, r, kRfT1));
        return customerDone(customerWrite(405, kRfUnsigned16, {static_cast<std::uint8_t>(code & 0xFF),
                                                              static_cast<std::uint8_t>(code >> 8)})) &&
               customerDone(customerWrite(400, kRfUnsigned8, {0x01}));
    }
    bool customerGivesUpControl() { return customerDone(customerWrite(400, kRfUnsigned8, {0xFF})); }

    // --- the PLC's state bytes ---------------------------------------------------------------
    // The generator applies the PLC's operating state on a change: a state
    // set and replaced before the PLC's next package is never seen. This sets
    // it and waits until two more packages went out, the first of which may
    // have been on its way already.
    long plcPackages() {
        const std::string status = plc("status");
        const std::string::size_type at = status.find("packages=");
        return at == std::string::npos ? -1 : std::stol(status.substr(at + 9));
    }
    bool plcStateSeen(const std::string& bytes) {
        const long before = plcPackages();
        if (before < 0 || plc("state " + bytes).substr(0, 2) != "ok") {
            return false;
        }
        return within(scaledMs(2000), [&] { return plcPackages() >= before + 2; });
    }

    // --- what the DSP board has and what the generator asks of it ---------------------------
    bool rfAtTheBoard(bool on) {
        return within(scaledMs(5000), [&] {
            return dspBoard("status").find(on ? "rf=1" : "rf=0") != std::string::npos;
        });
    }
    bool rfRequested() { return (value(kParamSpiControlMode) & kSpiRfOnRequest) != 0; }
    bool reaches(std::uint16_t index, long expected, long ms = kRfStepMs) {
        return within(scaledMs(ms), [&] { return value(index) == expected; });
    }
    bool safeModeLock(bool set) {
        return within(scaledMs(kRfStepMs), [&] {
            const long status = value(kParamGeneratorStatus);
            return status >= 0 && ((status & kGenStatusSafeModeLock) != 0) == set;
        });
    }
    // RF on from the service port (control taken) once the generator takes
    // it: a safe state the board's start left is ended by an error reset,
    // which downloads the module data again.
    bool serviceRfOn() {
        serviceControl(true);
        if (!safeModeLock(false)) {
            if (serviceWrite(kParamErrorReset, kRfInteger32, kErrorResetValue) != kItemDone || !safeModeLock(false))
                return false;
        }
        return within(scaledMs(kGeneratorSystemReadyLimitMs),
                      [&] { return serviceWrite(kParamSpiControlMode, kRfUnsigned32, kRfOnWord) == kItemDone; });
    }

    int service = -1;
    int customer = -1;
};

// One port's write of the control word: true when the port answered it as done.
struct RfPort {
    const char* name;
    std::function<void(RfBoard&)> takeControl;
    std::function<bool(RfBoard&, std::uint16_t)> writeControlWord;
    std::function<void(RfBoard&)> giveUpControl;
};

std::vector<RfPort> rfPorts() {
    return {
        {"service port", [](RfBoard& b) { b.serviceControl(true); },
         [](RfBoard& b, std::uint16_t word) {
             return b.serviceWrite(kParamSpiControlMode, kRfUnsigned32, word) == kItemDone;
         },
         [](RfBoard& b) { b.serviceControl(false); }},
        {"customer port", [](RfBoard& b) { b.customerTakesControl(); },
         [](RfBoard& b, std::uint16_t word) {
             return b.customerDone(b.customerWrite(kParamSpiControlMode, kRfUnsigned16,
                                                   {static_cast<std::uint8_t>(word & 0xFF),
                                                    static_cast<std::uint8_t>(word >> 8)}));
         },
         [](RfBoard& b) { b.customerGivesUpControl(); }},
    };
}

// Each port in turn: its RF-on request refused, nothing asked of the board,
// while the same port's write of the interlock request alone passes.
void expectRfRefusedOnEveryPort(RfBoard& board) {
    for (const RfPort& port : rfPorts()) {
        SCOPED_TRACE(port.name);
        port.takeControl(board);
        EXPECT_FALSE(port.writeControlWord(board, kRfOnWord)) << "refused";
        EXPECT_FALSE(board.rfRequested());
        EXPECT_TRUE(board.rfAtTheBoard(false));
        EXPECT_TRUE(port.writeControlWord(board, kSpiCloseInterlockRequest)) << "the port has control";
        EXPECT_EQ(kSpiCloseInterlockRequest, board.value(kParamSpiControlMode));
        port.giveUpControl(board);
    }
}

TEST(RfOnRefusedOnTheBoard, BeforeReadyWithoutTheModuleDataEveryPortIsRefused) {
    RfBoard board(false);  // no PLC: the module data are never downloaded, 5110 stays 2
    ASSERT_TRUE(board.ok());
    board.start();
    ASSERT_GE(board.service, 0) << board.program()->text();
    ASSERT_GE(board.customer, 0) << board.program()->text();
    ASSERT_TRUE(board.reaches(kParamSpiConnectionStatus, kSpiConnected)) << "the DSP link is up";
    ASSERT_TRUE(board.reaches(kParamApplStatusSystemCan, kApplStatusReady, 60000)) << "the modules are configured";
    EXPECT_EQ(kSystemStateStarting, board.value(kParamSystemStatus));
    EXPECT_NE(kPbMdfDone, board.value(kParamPbMdfStatus));
    // a fresh board's start leaves it in safe mode: the operator's error reset ends it
    board.serviceControl(true);
    ASSERT_EQ(kItemDone, board.serviceWrite(kParamErrorReset, kRfInteger32, kErrorResetValue));
    ASSERT_TRUE(board.safeModeLock(false)) << board.program()->text();

    expectRfRefusedOnEveryPort(board);
    EXPECT_TRUE(board.program()->waitForOutput(std::string(kRfRefusedLine) + "module data not loaded)"))
        << board.program()->text();
}

TEST(RfOnRefusedOnTheBoard, SafeModeSwitchesRfOffAndRefusesItOnEveryPortUntilTheErrorReset) {
    RfBoard board(true);
    ASSERT_TRUE(board.ok());
    board.start();
    ASSERT_GE(board.service, 0) << board.program()->text();
    ASSERT_GE(board.customer, 0) << board.program()->text();

    // the PLC asks for RF before the module data are downloaded: refused
    ASSERT_TRUE(board.within(scaledMs(kGeneratorSystemReadyLimitMs),
                             [&] { return board.plc("status").find("synchronised=1") != std::string::npos; }));
    ASSERT_EQ("ok", board.plc("state 03 00 00 00").substr(0, 2));
    const bool downloaded = board.within(scaledMs(2000), [&] { return board.value(kParamPbMdfStatus) == kPbMdfDone; });
    if (!downloaded) {
        EXPECT_FALSE(board.rfRequested()) << "the PLC's request before the download";
        EXPECT_TRUE(board.rfAtTheBoard(false));
    }
    ASSERT_EQ("ok", board.plc("state 00 00 00 00").substr(0, 2));
    ASSERT_TRUE(board.systemReadyPrinted()) << board.program()->text();
    ASSERT_TRUE(board.within(scaledMs(5000), [&] { return !board.rfRequested(); }));

    // ready: the PLC switches RF on (its operating state applies on a change,
    // once no safe mode holds it back); an alarm of the DSP board brings safe
    // mode, which switches it off. An alarm of the board's own start (a
    // board without its factory set-up) may still hold it secured: an error
    // reset ends that first.
    if (!board.safeModeLock(false)) {
        board.serviceControl(true);
        ASSERT_EQ(kItemDone, board.serviceWrite(kParamErrorReset, kRfInteger32, kErrorResetValue));
        // Safe mode refuses the control's release too: the service port
        // gives it back once safe mode ended, else the PLC stays refused.
        ASSERT_TRUE(board.safeModeLock(false)) << board.program()->text();
        ASSERT_EQ(kItemDone, board.serviceControl(false)) << "control held by " << board.value(400);
    }
    ASSERT_TRUE(board.safeModeLock(false)) << board.program()->text();
    bool on = false;
    for (int attempt = 0; attempt < 6 && !on; ++attempt) {
        // an error reset downloads the module data again: ready first
        board.within(scaledMs(kGeneratorSystemReadyLimitMs), [&] {
            return board.value(kParamSystemStatus) == kSystemStateReady &&
                   board.value(kParamPbMdfStatus) == kPbMdfDone;
        });
        ASSERT_TRUE(board.plcStateSeen("00 00 00 00")) << board.plc("status");
        board.within(scaledMs(1000), [&] { return !board.rfRequested(); });
        ASSERT_TRUE(board.plcStateSeen("03 00 00 00")) << board.plc("status");
        on = board.rfAtTheBoard(true);
    }
    ASSERT_TRUE(on) << "control held by " << board.value(400) << ", system status " << board.value(kParamSystemStatus) << ", module data "
                    << board.value(kParamPbMdfStatus) << ", RF requested " << board.rfRequested() << "\nPLC "
                    << board.plc("status") << "\nDSP board " << board.dspBoard("status") << "\n"
                    << board.program()->text();
    ASSERT_EQ("ok", board.dspBoard("alarm on").substr(0, 2));
    ASSERT_TRUE(board.safeModeLock(true)) << board.program()->text();
    EXPECT_TRUE(board.rfAtTheBoard(false)) << "switched off when safe mode came";
    EXPECT_FALSE(board.rfRequested());

    // held secured: every port is refused, the PLC's request included
    ASSERT_TRUE(board.plcStateSeen("00 00 00 00")) << board.plc("status");
    ASSERT_TRUE(board.plcStateSeen("03 00 00 00")) << board.plc("status");
    EXPECT_FALSE(board.within(scaledMs(1000), [&] { return board.rfRequested(); })) << "the PLC";
    expectRfRefusedOnEveryPort(board);
    EXPECT_TRUE(board.program()->waitForOutput(std::string(kRfRefusedLine) + "safe mode)"));

    // the alarm gone and reset: safe mode ends and RF can be switched on again
    ASSERT_EQ("ok", board.plc("state 00 00 00 00").substr(0, 2));
    ASSERT_EQ("ok", board.dspBoard("alarm off").substr(0, 2));
    board.serviceControl(true);
    ASSERT_EQ(kItemDone, board.serviceWrite(kParamErrorReset, kRfInteger32, kErrorResetValue));
    ASSERT_TRUE(board.safeModeLock(false)) << board.program()->text();
    EXPECT_TRUE(rfPorts().front().writeControlWord(board, kRfOnWord));
    EXPECT_TRUE(board.rfAtTheBoard(true)) << board.dspBoard("status");
    EXPECT_TRUE(board.within(scaledMs(5000), [&] { return (board.value(kParamSpiStatus) & kSpiStatusRfOn) != 0; }))
        << "5105 = " << board.value(kParamSpiStatus) << ", board " << board.dspBoard("status");
}

// The DSP board lost and back (a board that no longer answers, then answers
// again): once RF is on again at the board, 5105 shows it, and the status
// words follow the board's replies as before the fault.
TEST(RfOnRefusedOnTheBoard, AfterTheDspBoardRecoveredTheStatusWordsFollowItsReplies) {
    RfBoard board(true);
    ASSERT_TRUE(board.ok());
    board.start();
    ASSERT_GE(board.service, 0) << board.program()->text();
    ASSERT_TRUE(board.systemReadyPrinted()) << board.program()->text();
    ASSERT_TRUE(board.serviceRfOn()) << board.program()->text();
    ASSERT_TRUE(board.rfAtTheBoard(true)) << board.dspBoard("status");
    ASSERT_TRUE(board.within(scaledMs(5000), [&] { return (board.value(kParamSpiStatus) & kSpiStatusRfOn) != 0; }));

    for (const char* fault : {"absent", "checkword"}) {
        SCOPED_TRACE(fault);
        ASSERT_EQ("ok", board.dspBoard(std::string("fault ") + fault).substr(0, 2));
        ASSERT_TRUE(board.reaches(kParamSpiConnectionStatus, 0, 30000)) << "lost";
        ASSERT_TRUE(board.safeModeLock(true));
        ASSERT_EQ("ok", board.dspBoard("fault none").substr(0, 2));
        ASSERT_TRUE(board.reaches(kParamSpiConnectionStatus, kSpiConnected)) << "back";
        EXPECT_TRUE(board.within(scaledMs(5000), [&] { return (board.value(kParamSpiStatus) & kSpiStatusRfOn) == 0; }))
            << "RF off after the safe shutdown: " << board.dspBoard("status");
        ASSERT_EQ(kItemDone, board.serviceWrite(kParamErrorReset, kRfInteger32, kErrorResetValue));
        ASSERT_TRUE(board.safeModeLock(false)) << board.program()->text();
        // RF on again: on at the board, and in 5105
        ASSERT_TRUE(board.serviceRfOn()) << board.program()->text();
        ASSERT_TRUE(board.rfAtTheBoard(true)) << board.dspBoard("status");
        EXPECT_TRUE(board.within(scaledMs(5000), [&] { return (board.value(kParamSpiStatus) & kSpiStatusRfOn) != 0; }))
            << "5105 = " << board.value(kParamSpiStatus) << ", board " << board.dspBoard("status");
    }
}

// A bzip2-compressed tar archive of plain files at the host path.
bool writeRfArchive(const std::string& path, const std::vector<std::pair<std::string, std::string>>& files) {
    archive* a = archive_write_new();
    archive_write_add_filter_bzip2(a);
    archive_write_set_format_ustar(a);
    bool ok = archive_write_open_filename(a, path.c_str()) == ARCHIVE_OK;
    for (const auto& file : files) {
        archive_entry* entry = archive_entry_new();
        archive_entry_set_pathname(entry, file.first.c_str());
        archive_entry_set_filetype(entry, AE_IFREG);
        archive_entry_set_perm(entry, 0644);
        archive_entry_set_size(entry, static_cast<la_int64_t>(file.second.size()));
        ok = ok && archive_write_header(a, entry) == ARCHIVE_OK &&
             archive_write_data(a, file.second.data(), file.second.size()) == static_cast<la_ssize_t>(file.second.size());
        archive_entry_free(entry);
    }
    ok = archive_write_close(a) == ARCHIVE_OK && ok;
    archive_write_free(a);
    return ok;
}

std::string rfFileText(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// The start-up's safe shutdown of a fresh board left the start-up object's
// safe-mode flag set; RF was switched on afterwards. The update's start
// still brings the generator into its safe state first.
TEST(RfOnRefusedOnTheBoard, AnUpdateStartedWithRfOnSwitchesRfOffBeforeItWritesAnything) {
    RfBoard board(true);
    ASSERT_TRUE(board.ok());
    board.start();
    ASSERT_GE(board.service, 0) << board.program()->text();
    ASSERT_TRUE(board.systemReadyPrinted()) << board.program()->text();
    ASSERT_NE(std::string::npos, board.program()->text().find("SafeModeHandler: System stopped and secured."))
        << "the start's safe shutdown";
    ASSERT_TRUE(board.serviceRfOn()) << board.program()->text();
    ASSERT_TRUE(board.rfAtTheBoard(true)) << board.dspBoard("status");

    // an archive for this system on the USB stick: the controller's program
    const std::string deviceType = std::to_string(board.value(1));
    const std::string productCode = std::to_string(board.value(2));
    const std::string hardware = std::to_string(board.value(11));
    const std::string definition =
        "<GenericUpdateInformation IntegrationLevel=\"3\" SystemDeviceTypeZQ=\"" + deviceType +
        "\" SystemProductCode=\"" + productCode + "\">\n<Component DeviceTypeZQ=\"" + deviceType +
        "\" ProductCode=\"" + productCode + "\" requestedHardwareVersion=\"" + hardware +
        "\" newSoftwareVersion=\"0x7FFFFFFF\" downloadFormat=\"localTarBz\" fileName=\"./UpdateFiles/ctrl.tar.bz2\"/>\n"
        "</GenericUpdateInformation>\n";
    const std::string program = board.root() + "/tmp-ctrl.tar.bz2";
    ASSERT_TRUE(writeRfArchive(program, {{"bin/km09-updated.txt", "new program"}}));
    std::filesystem::create_directories(board.root() + "/mnt/usb-stick");
    ASSERT_TRUE(writeRfArchive(board.root() + "/mnt/usb-stick/System.tar.bz2",
                               {{"UpdateFileDefinition.xml", definition}, {"ctrl.tar.bz2", rfFileText(program)}}));
    ASSERT_TRUE(board.reaches(kParamSwUpdateState, eUpdateStateWaitingForArchive, 30000));
    ASSERT_EQ(kItemDone, board.serviceWrite(kParamSwUpdateCommand, kRfUnsigned32, eUpdateCommandUsbStick));
    ASSERT_TRUE(board.reaches(kParamSwUpdateState, eUpdateStateReadyToUpdate)) << board.program()->text();
    EXPECT_TRUE(board.rfAtTheBoard(true)) << "still on: nothing started yet";

    const std::size_t before = board.program()->text().size();
    ASSERT_EQ(kItemDone, board.serviceWrite(kParamSwUpdateCommand, kRfUnsigned32, eUpdateCommandStart));
    ASSERT_TRUE(board.within(scaledMs(kRfStepMs), [&] {
        const long state = board.value(kParamSwUpdateState);
        return state == eUpdateStateFinished || state == eUpdateStateController;
    })) << board.program()->text().substr(before);
    EXPECT_TRUE(board.rfAtTheBoard(false)) << board.dspBoard("status");
    const std::string run = board.program()->text().substr(before);
    EXPECT_NE(std::string::npos, run.find("SafeModeHandler: System stopped and secured.")) << run;
}

}  // namespace
