// A value that ctrl_generator answered OK survives the program's end at any
// moment: killed (SIGKILL) or stopped (SIGTERM, SIGINT) in the middle of
// write-through writes to EEPROM region 2 (parameter 15) and of saves of
// every segment (452 = 0x3F, which flushes EEPROM regions 1 to 3 and the
// files) after writes to region 1 (parameter 3). One board for each row of
// the table; every start first checks what the last one left, then writes
// round after round through the customer port until the program ends at a
// random moment. A stop ends with status 0 within 2 s, printing its one line
// and no error.
//
// KM09_PROGRAM_END_ROUNDS scales the number of ends of every row in percent
// of the full trial (100 kills, 20 SIGTERMs and 10 SIGINTs); the default 25
// keeps the run within a minute.

#include <gtest/gtest.h>

#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <random>
#include <string>
#include <thread>

#include "interfaces/AccessCode.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/TestBoardRoot.h"
#include "testsupport/TimeScale.h"
#include "GeneratorClients.h"

namespace {

using namespace generatortest;

constexpr std::uint16_t kIntegrationLevel = 15;  // EEPROM region 2, written through
constexpr std::uint16_t kSerialNumber = 3;       // EEPROM region 1, flushed by a save
constexpr std::uint16_t kSave = 452;
constexpr std::uint8_t kSaveEverySegment = 0x3F;
constexpr std::uint8_t kCustomerInterface = 1;
constexpr std::uint8_t kTypeUint8 = 5;
constexpr std::uint8_t kTypeUint16 = 6;
constexpr std::uint8_t kTypeUint32 = 7;

Bytes le(std::uint32_t value, int size) {
    Bytes bytes;
    for (int n = 0; n < size; ++n) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * n)));
    }
    return bytes;
}

// A customer-protocol write: true when answered OK.
bool writeValue(int fd, std::uint16_t index, std::uint8_t type, std::uint32_t value, int size) {
    Bytes frame = {0x02, static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8), 0x01, type};
    const Bytes data = le(value, size);
    frame.insert(frame.end(), data.begin(), data.end());
    frame.insert(frame.begin(), static_cast<std::uint8_t>(frame.size()));
    const Bytes answer = frameExchange(fd, frame, static_cast<int>(scaledMs(5000)));
    return answer == Bytes{0x04, 0x00, 0x02, static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8)};
}

// A customer-protocol read of a 32-bit value; false when not answered OK.
bool readUint32(int fd, std::uint16_t index, std::uint32_t* value) {
    const Bytes answer = frameExchange(
        fd, {0x04, 0x01, static_cast<std::uint8_t>(index), static_cast<std::uint8_t>(index >> 8), 0x01},
        static_cast<int>(scaledMs(5000)));
    if (answer.size() != 10 || answer[1] != 0x00) {
        return false;
    }
    *value = static_cast<std::uint32_t>(answer[6] | (answer[7] << 8) | (answer[8] << 16) | (answer[9] << 24));
    return true;
}

// Logs the customer port on at level 5 and takes control: true when done.
bool logOn(int fd) {
    if (!writeValue(fd, 407, kTypeUint8, 5, 1)) {
        return false;
    }
    const Bytes challenge = frameExchange(fd, {0x04, 0x01, 0x94, 0x01, kCustomerInterface});
    if (challenge.size() != 8) {
        return false;
    }
    const std::uint16_t r = static_cast<std::uint16_t>(challenge[6] | (challenge[7] << 8));
    return writeValue(fd, 405, kTypeUint16, accessCodeForLevel(5, r, kT1), 2) &&
           writeValue(fd, 400, kTypeUint8, kCustomerInterface, 1);
}

struct EndCase {
    const char* name;
    int signalNumber;
    int ends;
};

const EndCase kEndCases[] = {
    {"SIGKILL", SIGKILL, 100},
    {"SIGTERM", SIGTERM, 20},
    {"SIGINT", SIGINT, 10},
};

int endsOf(const EndCase& row) {
    const char* text = std::getenv("KM09_PROGRAM_END_ROUNDS");
    const long percent = text == nullptr ? 25 : std::strtol(text, nullptr, 10);
    return std::max(1, static_cast<int>(row.ends * (percent < 1 ? 1 : percent) / 100));
}

// A board of its own with the access-code settings T1.
class ProgramEndBoard : public ::testing::Test {
protected:
    void SetUp() override {
        folder = testMakeTempFolder("km09-program-end");
        ASSERT_FALSE(folder.empty());
        ASSERT_TRUE(installAccessCodeSettingsT1(folder + "/board"));
    }
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(folder, ec);
    }
    std::unique_ptr<CtrlGeneratorProcess> start() {
        auto program = std::make_unique<CtrlGeneratorProcess>(
            std::vector<std::string>{"--root", folder + "/board", "--service-port", "0", "--customer-port", "0"},
            std::vector<std::string>{"KM09_MOUNTED_NFS=1"});
        return program;
    }
    std::string folder;
};

class StoredValuesSurviveProgramEnd : public ProgramEndBoard, public ::testing::WithParamInterface<EndCase> {};
class ModuleSettingsWithoutModules : public ProgramEndBoard {};

TEST_P(StoredValuesSurviveProgramEnd, NoValueAnsweredOkIsLost) {
    const EndCase& row = GetParam();
    std::mt19937 random(20261216);
    std::uniform_int_distribution<int> delayMs(0, 60);
    std::uint32_t level = 0;     // last value answered OK, per parameter
    std::uint32_t serial = 0;
    std::uint32_t attempted = 0;  // the round being written when the program ended
    const int ends = endsOf(row);
    for (int end = 0; end <= ends; ++end) {
        SCOPED_TRACE(std::string(row.name) + " " + std::to_string(end));
        auto program = start();
        ASSERT_TRUE(program->started());
        const std::uint16_t port = program->customerPort();
        ASSERT_NE(port, 0) << program->text();
        ASSERT_TRUE(program->waitUntilCatching(SIGTERM));
        EXPECT_EQ(std::string::npos, program->text().find("killCallback")) << "no warning at start";
        const int fd = connectTo(port);
        ASSERT_GE(fd, 0);
        ASSERT_TRUE(logOn(fd)) << program->text();
        std::uint32_t value = 0;
        ASSERT_TRUE(readUint32(fd, kIntegrationLevel, &value));
        EXPECT_GE(value, level) << "the integration level answered OK came back older";
        EXPECT_LE(value, attempted);
        ASSERT_TRUE(readUint32(fd, kSerialNumber, &value));
        EXPECT_GE(value, serial) << "the serial number saved OK came back older";
        EXPECT_LE(value, attempted);
        if (end == ends) {
            close(fd);
            break;
        }
        // Write rounds until the program ends; the last value answered OK of
        // each parameter is kept for the next start.
        std::atomic<std::uint32_t> levelOk{level};
        std::atomic<std::uint32_t> serialOk{serial};
        std::atomic<std::uint32_t> round{attempted};
        std::atomic<int> rounds{0};
        std::thread writer([&] {
            for (;;) {
                const std::uint32_t n = round.load() + 1;
                round.store(n);
                if (!writeValue(fd, kIntegrationLevel, kTypeUint32, n, 4)) {
                    return;
                }
                levelOk.store(n);
                if (!writeValue(fd, kSerialNumber, kTypeUint32, n, 4) ||
                    !writeValue(fd, kSave, kTypeUint8, kSaveEverySegment, 1)) {
                    return;
                }
                serialOk.store(n);
                rounds.fetch_add(1);
            }
        });
        while (rounds.load() < 1 && round.load() < attempted + 50) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(delayMs(random)));
        const auto stopped = std::chrono::steady_clock::now();
        const int status = program->endWith(row.signalNumber);
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - stopped).count();
        writer.join();
        close(fd);
        level = levelOk.load();
        serial = serialOk.load();
        attempted = round.load();
        ASSERT_GT(attempted, 0u) << program->text();
        if (row.signalNumber != SIGKILL) {
            EXPECT_EQ(0, status) << program->text();
            EXPECT_LT(seconds, 2.0 * testTimeScale());
            const std::string text = program->text();
            const std::string line = "OSignalHandler_signalHandler: SIGTERM/SIGINT (" +
                                     std::to_string(row.signalNumber) + ") received!!!\n";
            const std::size_t at = text.find(line);
            ASSERT_NE(std::string::npos, at) << text;
            const std::string after = text.substr(at + line.size());
            EXPECT_EQ(std::string::npos, after.find(": Error")) << "no error line at the stop: " << after;
            EXPECT_EQ(std::string::npos, after.find("ERROR")) << "no error line at the stop: " << after;
            EXPECT_EQ(std::string::npos, after.find("SIGTERM")) << "one line: " << after;
        }
    }
}

// A board without module slaves: the soft oscilloscope's settings for the
// modules (5133, 5135) cannot reach them. Every write is answered with the
// failure of the module write, and the failure's line comes once, not once
// per write.
TEST_F(ModuleSettingsWithoutModules, AreRefusedWithOneLineNotOnePerWrite) {
    struct Setting {
        std::uint16_t index;
        std::uint8_t type;
        int size;
        const char* line;
    };
    const Setting settings[] = {
        {5133, kTypeUint32, 4, "parameter 'logParamCycleTimeRemote' has any error"},
        {5135, kTypeUint16, 2, "parameter 'logParamTriggerEventRemote' has any error"},
    };
    constexpr int kWrites = 1000;
    auto program = start();
    ASSERT_TRUE(program->started());
    const std::uint16_t port = program->customerPort();
    ASSERT_NE(port, 0) << program->text();
    const int fd = connectTo(port);
    ASSERT_GE(fd, 0);
    ASSERT_TRUE(logOn(fd)) << program->text();
    for (const Setting& setting : settings) {
        SCOPED_TRACE(setting.index);
        int refused = 0;
        for (int n = 1; n <= kWrites; ++n) {
            Bytes frame = {0x02, static_cast<std::uint8_t>(setting.index), static_cast<std::uint8_t>(setting.index >> 8),
                           0x01, setting.type};
            const Bytes data = le(static_cast<std::uint32_t>(n), setting.size);
            frame.insert(frame.end(), data.begin(), data.end());
            frame.insert(frame.begin(), static_cast<std::uint8_t>(frame.size()));
            const Bytes answer = frameExchange(fd, frame, static_cast<int>(scaledMs(5000)));
            ASSERT_GE(answer.size(), 2u) << "write " << n;
            if (answer[1] == 0xFF) {
                ++refused;
            }
        }
        EXPECT_EQ(kWrites, refused) << "no module took the value";
        std::size_t lines = 0;
        const std::string text = program->text();
        for (std::size_t at = text.find(setting.line); at != std::string::npos; at = text.find(setting.line, at + 1)) {
            ++lines;
        }
        EXPECT_GE(lines, 1u) << text.substr(text.size() > 3000 ? text.size() - 3000 : 0);
        EXPECT_LE(lines, 3u) << "printed once per change of the error";
    }
    close(fd);
}

INSTANTIATE_TEST_SUITE_P(Ends, StoredValuesSurviveProgramEnd, ::testing::ValuesIn(kEndCases),
                         [](const ::testing::TestParamInfo<EndCase>& info) { return std::string(info.param.name); });

}  // namespace
