// ctrl_platform's update run over the system line: an update archive on the
// USB stick for the controller and the three components of the slave of
// "can0" (a DSP and two programmable-logic parts, each with a boot loader),
// taken and started through parameter 21 over the service port. The run's
// states in 22, the components in 30 to 38, the downloaded amount in 27,
// the integration level in 15, the console lines, the images the slave
// stored and the program unpacked into the program folder.

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "PlatformProcessFixture.h"
#include "base/CDataType.h"
#include "interfaces/ServiceProtocol.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TimeScale.h"

namespace {

using namespace platformprocess;

constexpr std::uint16_t kRunLineControlHolder = 400;
constexpr std::uint16_t kRunLineChallenge = 404;
constexpr std::uint16_t kRunLineAccessCode = 405;
constexpr std::uint16_t kRunLineRequestedLevel = 407;
constexpr std::uint16_t kRunLineOwnInterfaceId = 411;
constexpr std::uint8_t kRunLineSessionLevel = 5;
constexpr int kRunLineNode = 2;
// Limit for one waitForState call, before scaledMs stretches it. The three waits of the test each
// get the full time.
constexpr long kRunLineStateWaitMs = 120000;

// The lowest size bytes of the value, low byte first: 0x1234 with size 2 gives 0x34, 0x12. Bytes
// of the value above size are dropped, so size has to fit the parameter's type.
Bytes runLineLe(std::uint32_t value, std::size_t size) {
    Bytes bytes;
    for (std::size_t i = 0; i < size; ++i) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * i)));
    }
    return bytes;
}

// The value of one element (low byte first); -1 when the read failed.
long long runLineRead(int fd, std::uint16_t index, std::uint8_t sub = 1) {
    // serviceExchange puts the length byte in front and takes the status byte off the answer, so
    // the offsets below count from the service number.
    const Bytes answer = serviceExchange(fd, {0x00, SERVICE_READ_PARAMETERS, static_cast<std::uint8_t>(index & 0xFF),
                                              static_cast<std::uint8_t>(index >> 8), sub, kServiceFlagNoValue});
    // The answer holds service, index (2), subindex, result and type, then the value from offset
    // 6. Seven bytes are thus the least that carries a value, and a timeout (empty answer) ends
    // here too.
    if (answer.size() < 7 || answer[4] != kItemRead) {
        return -1;
    }
    long long value = 0;
    // Goes from the last byte down to offset 6, because the high byte comes last: E8 03 gives 0x03
    // first, then 0x03E8 = 1000. Values of up to four bytes stay non-negative in a long long, so
    // -1 can only mean a failed read.
    for (std::size_t i = answer.size(); i > 6; --i) {
        value = value << 8 | answer[i - 1];
    }
    return value;
}

// Writes one element and returns the item's result code, or -1 when the answer is missing or too
// short to hold one. The caller gives the value already in wire order and in the size of the type.
int runLineWrite(int fd, std::uint16_t index, std::uint8_t sub, std::uint8_t type, const Bytes& value) {
    Bytes payload = {0x00, SERVICE_WRITE_PARAMETERS, static_cast<std::uint8_t>(index & 0xFF),
                     static_cast<std::uint8_t>(index >> 8), sub, kServiceFlagValue, type};
    payload.insert(payload.end(), value.begin(), value.end());
    const Bytes answer = serviceExchange(fd, payload);
    return answer.size() >= 5 ? answer[4] : -1;
}

// One Intel-HEX data record of the bytes at the address.
std::string runLineHexRecord(std::uint16_t address, const std::string& data) {
    char text[16];
    // The checksum covers the length, both address bytes, the record type and the data. The type
    // is 00 here and adds nothing.
    unsigned sum = static_cast<unsigned>(data.size()) + (address >> 8) + (address & 0xFF);
    std::string record = ":";
    std::snprintf(text, sizeof text, "%02X%04X00", static_cast<unsigned>(data.size()), address);
    record += text;
    // Taken as unsigned char, so that a byte from 0x80 up prints as two digits and adds its plain
    // value to the sum instead of a negative one.
    for (unsigned char c : data) {
        std::snprintf(text, sizeof text, "%02X", c);
        record += text;
        sum += c;
    }
    // Two's complement of the sum's low byte. Sixteen 'A' at address 0 sum to 0x10 + 0x410 =
    // 0x420, so the record ends in E0. The outer mask turns 0x100 into 00 when the low byte is
    // zero; without it three digits would be printed.
    std::snprintf(text, sizeof text, "%02X", (0x100 - (sum & 0xFF)) & 0xFF);
    return record + text;
}

// Rows for the slave's objects file that give it three components. The subindex is the component's
// number and the last digit of 0x5F60 to 0x5F64 picks the field, so the version of part 2 becomes
// "0x5F62 2 UNSIGNED32 rw 0x00000007". 0x1F50 and 0x1F51 are CANopen's program data and program
// control objects, one subindex per component.
std::string runLineComponentObjects() {
    struct Part {
        std::uint32_t status, productCode, version, build, hardware;
    };
    // These values are repeated in the archive's entries and in the published table of the test:
    // type, product code and hardware have to agree there, and build has to come back unchanged.
    // Version 7 lies below the 8, 8 and 9 that the archive brings.
    const Part parts[] = {{0xA01, 0x100, 7, 11, 2}, {0xB02, 0x200, 7, 12, 1}, {0xB03, 0x300, 7, 13, 1}};
    std::string out = "0x5F53 0 UNSIGNED8 ro 1\n0x5F60 0 UNSIGNED8 ro 3\n";
    for (int j = 1; j <= 3; ++j) {
        const Part& p = parts[j - 1];
        const std::uint32_t values[] = {p.status, p.productCode, p.version, p.build, p.hardware};
        for (int k = 0; k < 5; ++k) {
            char row[64];
            std::snprintf(row, sizeof row, "0x5F6%d %d UNSIGNED32 rw 0x%08X\n", k, j, values[k]);
            out += row;
        }
        out += "0x1F50 " + std::to_string(j) + " DOMAIN rw\n0x1F51 " + std::to_string(j) + " UNSIGNED8 rw 1\n";
    }
    return out;
}

class UpdateRunOnTheSystemLine : public PlatformProcessTest {
protected:
    // The connection is closed before the base class ends the program and removes the board
    // folder. fd is still -1 if the test stopped before connecting.
    void TearDown() override {
        if (fd >= 0) {
            close(fd);
        }
        PlatformProcessTest::TearDown();
    }
    // Needs a connected fd. The interface's own id comes first, because it is the subindex of the
    // level, challenge and access code elements; the level is requested before the challenge is
    // read, and the code is worked out from both.
    void logOn() {
        const long long own = runLineRead(fd, kRunLineOwnInterfaceId, 1);
        ASSERT_GT(own, 0);
        id = static_cast<std::uint8_t>(own);
        ASSERT_EQ(kItemDone, runLineWrite(fd, kRunLineRequestedLevel, id, UINT8, {kRunLineSessionLevel}));
        const long long r = runLineRead(fd, kRunLineChallenge, id);
        ASSERT_GE(r, 0);
        // The code is computed with the constant set T1, which the fixture's SetUp wrote to the
        // board's AccessCode.conf. The program and the test must use the same set, or the log-on
        // is refused.
        ASSERT_EQ(kItemDone, runLineWrite(fd, kRunLineAccessCode, id, UINT16,
                                  runLineLe(accessCodeForLevel(kRunLineSessionLevel, static_cast<std::uint16_t>(r),
                                                               kT1),
                                            2)));
        // Control access is taken last, by writing the own id as its holder. PlatformRowsOverTcp
        // checks that a session without it has its write to a parameter refused.
        ASSERT_EQ(kItemDone, runLineWrite(fd, kRunLineControlHolder, 1, UINT8, {id}));
    }
    // kItemDone says only that the write was taken; how far the run got is read from parameter 22
    // with waitForState.
    void command(std::uint8_t value) { ASSERT_EQ(kItemDone, runLineWrite(fd, 21, 1, UINT8, {value})) << int(value); }
    // Polls parameter 22 until it reads the state; the states seen on the way.
    bool waitForState(long long state, std::vector<long long>* seen) {
        const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(kRunLineStateWaitMs));
        while (std::chrono::steady_clock::now() < end) {
            const long long now = runLineRead(fd, 22);
            // Only changes are stored, also across calls that share the list: polls of 2, 2, 9 add
            // 2 and 9. A failed read is stored as -1, and a state that comes and goes between two
            // polls is not seen.
            if (seen->empty() || seen->back() != now) {
                seen->push_back(now);
            }
            if (now == state) {
                return true;
            }
            // The text is not one the program is expected to print, so the call also serves as the
            // pause of about 20 ms between polls.
            program->waitForOutput("\x01", 20);  // reads the console meanwhile
        }
        return false;
    }
    // Packs the folder's content, not the folder itself, with bzip2: "-C folder ." makes the
    // member names start at "./". The archive has to lie outside the packed folder.
    static void tar(const std::string& archive, const std::string& folder) {
        ChildProcess tar({"/usr/bin/tar", "-cjf", archive, "-C", folder, "."});
        ASSERT_TRUE(tar.started());
        ASSERT_EQ(0, tar.wait(30000));
    }
    int fd = -1;
    std::uint8_t id = 0;
};

TEST_F(UpdateRunOnTheSystemLine, TheControllerAndTheSlavesComponentsAreUpdatedFromOneArchive) {
    const std::string objects = board + "/sim/canopen";
    // The steps of startBoardLines are done one by one here, because the component rows must be in
    // node2.objects after the tool has written it and before the slave is started on it.
    ChildProcess config({KM_PLATFORM_CONFIG_TOOL, board + "/opt/ZQ/prog/config", objects});
    ASSERT_TRUE(config.started());
    ASSERT_EQ(0, config.wait(10000));
    std::ofstream(objects + "/node2.objects", std::ios::app) << runLineComponentObjects();
    const std::string failed = lines.start(board, {objects + "/node2.objects", objects + "/node10.objects"});
    ASSERT_TRUE(failed.empty()) << failed;
    startProgram();
    waitForPorts();
    // Bound ports do not show that the CAN network is up, so its console line is awaited before an
    // update of the slave's parts is commanded.
    ASSERT_TRUE(program->waitForOutput("SystemCAN Network: 'started'", static_cast<int>(scaledMs(60000))))
        << program->text();
    fd = connectTo(servicePort);
    ASSERT_GE(fd, 0);
    logOn();

    // the archive: this controller's identity from its parameters
    const long long deviceType = runLineRead(fd, 1), productCode = runLineRead(fd, 2), hardware = runLineRead(fd, 11),
                    version = runLineRead(fd, 396);
    ASSERT_GE(deviceType, 0);
    // A failed read would be -1, and the archive would then offer version + 1 = 0.
    ASSERT_GE(version, 0);
    const std::string stage = folder + "/stage", program_ = folder + "/program";
    std::filesystem::create_directories(stage);
    std::filesystem::create_directories(program_);
    std::ofstream(program_ + "/ctrl_platform.new") << "the new program\n";
    tar(stage + "/prog.tar.bz2", program_);
    // The same records twice: the file in the archive has a line end after each one, while the
    // image stored by the slave is expected without them.
    std::string hex;
    std::string hexImage;
    for (int i = 0; i < 40; ++i) {
        // Forty records at addresses 0, 16 and so on up to 624, each filled with one letter, so
        // that a lost or swapped record shows in the image.
        const std::string record = runLineHexRecord(static_cast<std::uint16_t>(16 * i), std::string(16, char('A' + i % 26)));
        hex += record + "\n";
        hexImage += record;
    }
    hex += ":00000001FF\n";
    hexImage += ":00000001FF";
    std::ofstream(stage + "/dsp.hex") << hex;
    // Neither size is a multiple of the entries' blockSize of 64: 1000 leaves 40 bytes over and
    // 333 leaves 13, so short last pieces are covered too.
    std::string pl2(1000, '\0'), pl3(333, '\0');
    for (std::size_t i = 0; i < pl2.size(); ++i) {
        pl2[i] = static_cast<char>(i * 7);
    }
    for (std::size_t i = 0; i < pl3.size(); ++i) {
        // The cast keeps the low byte, so the pattern wraps: i = 255 gives 0x00 and i = 256 gives
        // 0xFF again.
        pl3[i] = static_cast<char>(255 - i);
    }
    std::ofstream(stage + "/pl2.bin", std::ios::binary) << pl2;
    std::ofstream(stage + "/pl3.bin", std::ios::binary) << pl3;
    // Numbers go into the XML in decimal, so type 0xA01 is written as 2561. forceUpdate stays 0,
    // and each call passes a version above the one in place.
    auto entry = [](long long type, long long product, long long hw, long long newVersion, const char* format,
                    const char* file) {
        return "<Component DeviceTypeZQ=\"" + std::to_string(type) + "\" ProductCode=\"" + std::to_string(product) +
               "\" requestedHardwareVersion=\"" + std::to_string(hw) + "\" newSoftwareVersion=\"" +
               std::to_string(newVersion) + "\" timeoutForErase=\"3000\" timeoutForTransfer=\"1000\" downloadFormat=\"" +
               format + "\" fileName=\"./UpdateFiles/" + file + "\" forceUpdate=\"0\" blockSize=\"64\"/>\n";
    };
    std::ofstream(stage + "/UpdateFileDefinition.xml")
        << "<?xml version=\"1.0\"?>\n<GenericUpdateInformation date=\"2026-12-14\" author=\"km\" version=\"1\" "
           "IntegrationLevel=\"3\" SystemDeviceTypeZQ=\"" << deviceType << "\" SystemProductCode=\"" << productCode
        << "\" SoftwareVersion=\"1\" GeneratorSystemId=\"2\">\n"
        << entry(deviceType, productCode, hardware, version + 1, "localTarBz", "prog.tar.bz2")
        << entry(0xA01, 0x100, 2, 8, "hex", "dsp.hex") << entry(0xB02, 0x200, 1, 8, "bin", "pl2.bin")
        << entry(0xB03, 0x300, 1, 9, "bin", "pl3.bin") << "</GenericUpdateInformation>\n";
    std::filesystem::create_directories(board + "/mnt/usb-stick");
    // Packed last, when everything in stage is complete: the streams above are temporaries that
    // close at the end of their statements.
    tar(board + "/mnt/usb-stick/System.tar.bz2", stage);
    // The sum of the four component files as they lie in the archive, the line ends of dsp.hex
    // included. The XML and the outer archive do not count.
    const long long total = static_cast<long long>(std::filesystem::file_size(stage + "/prog.tar.bz2") + hex.size() +
                                                   pl2.size() + pl3.size());

    std::vector<long long> states;
    // Each command is sent only once the run has reached the state that the one before leads to: 4
    // to state 2, 6 to state 9, 3 to state 7.
    command(4);
    ASSERT_TRUE(waitForState(2, &states)) << program->text();
    command(6);
    ASSERT_TRUE(waitForState(9, &states)) << program->text();
    command(3);
    ASSERT_TRUE(waitForState(7, &states)) << program->text();
    const std::string text = program->text();

    // the components, numbered in the order of discovery
    EXPECT_EQ(4, runLineRead(fd, 30));
    // The controller comes first, with its build read from parameter 5 and the only boot loader
    // value of 1. The slave's parts follow in subindex order, with the archive's versions and the
    // builds and hardware of runLineComponentObjects.
    const struct {
        std::uint8_t number;
        long long type, product, version, build, hardware, bootLoader;
    } published[] = {{1, deviceType, productCode, version + 1, runLineRead(fd, 5), hardware, 1},
                     {2, 0xA01, 0x100, 8, 11, 2, 0},
                     {3, 0xB02, 0x200, 8, 12, 1, 0},
                     {4, 0xB03, 0x300, 9, 13, 1, 0}};
    for (const auto& p : published) {
        SCOPED_TRACE(int(p.number));
        EXPECT_EQ(p.type, runLineRead(fd, 31, p.number));
        EXPECT_EQ(p.product, runLineRead(fd, 32, p.number));
        EXPECT_EQ(p.version, runLineRead(fd, 33, p.number)) << "the new version once updated";
        EXPECT_EQ(p.version, runLineRead(fd, 34, p.number));
        EXPECT_EQ(0, runLineRead(fd, 35, p.number)) << "done: no longer due";
        EXPECT_EQ(p.build, runLineRead(fd, 36, p.number));
        EXPECT_EQ(p.hardware, runLineRead(fd, 37, p.number));
        EXPECT_EQ(p.bootLoader, runLineRead(fd, 38, p.number));
    }
    EXPECT_EQ(total, runLineRead(fd, 26));
    EXPECT_EQ(total, runLineRead(fd, 27));
    // The level is the IntegrationLevel="3" of the archive's XML.
    EXPECT_EQ(3, runLineRead(fd, 15)) << "every component due was updated";
    for (const char* line : {"MPC is updating now !!! ", "DSP is updating now !!! [nodeId=2, subIndex=1]",
                             "numberOfUpdatableComponents after DSPUpdate = 3 [nodeId=2]",
                             "CPLD/FPGA is updating now !!! [nodeId=2, subIndex=2]",
                             "CPLD/FPGA is updating now !!! [nodeId=2, subIndex=3]", "Update the System",
                             "byte(s) per second"}) {
        EXPECT_NE(std::string::npos, text.find(line)) << line;
    }
    EXPECT_EQ(std::string::npos, text.find("updateFile failed")) << text;
    // the images the slave stored and the unpacked program
    const std::string image = board + "/sim/canopen/node" + std::to_string(kRunLineNode) + "_";
    // The number in the file name is the component's subindex on the node. readText gives an empty
    // string for a missing file, so an image that was not stored fails here as well.
    EXPECT_EQ(hexImage, readText(image + "1.image"));
    EXPECT_EQ(pl2, readText(image + "2.image"));
    EXPECT_EQ(pl3, readText(image + "3.image"));
    EXPECT_EQ("the new program\n", readText(board + "/opt/ZQ/prog/ctrl_platform.new"));
    // 22 went through the run's states to 7
    for (long long state : {10LL, 7LL}) {
        // No wait above asks for state 10; it is in the list only if a poll met it on the way from
        // 9 to 7.
        EXPECT_NE(states.end(), std::find(states.begin(), states.end(), state)) << state;
    }
}

}  // namespace
