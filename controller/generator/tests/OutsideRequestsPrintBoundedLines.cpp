// Requests from outside never flood the program's output: every writable
// parameter of the dictionary is read and written 1,000 times through the
// service port and the customer port (the value it holds, then the largest
// value of its limits, which the parameter takes and a follower of it may
// refuse), and no line the program prints repeats more than a few times.
// On a bare board and on a test board with the CAN line's slaves, where a
// sample of each slave's rows is read and written as well.
// A write whose follow-up fails prints its line once per change of the
// result, not once per write.

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "base/CDataType.h"
#include "generator/GeneratorParameterDictionary.h"
#include "interfaces/AccessCode.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/GeneratorTestBoard.h"
#include "testsupport/TestBoardRoot.h"
#include "testsupport/TimeScale.h"
#include "GeneratorClients.h"

namespace outsiderequests {

using namespace generatortest;

constexpr int kRequests = 1000;
// A slave's rows on the CAN line: so many of each node, so many requests each.
constexpr int kLineRowsPerNode = 30;
constexpr int kLineRequests = 40;
// Requests sent before their answers are read.
constexpr int kBatch = 16;
// The most one text may be printed in the whole run: a few lines per
// change of a result, never one per request.
constexpr int kMostRepeats = 8;
constexpr std::uint8_t kLevel = 5;

// The rows of the client's own session (control, log-on level, challenge,
// access code, interface id) and those whose write ends or restarts the
// program or the session: not written.
constexpr std::uint16_t kSessionRows[] = {99, 400, 404, 405, 406, 407, 411, 452};

bool sessionRow(std::uint16_t index) {
    for (std::uint16_t row : kSessionRows) {
        if (row == index) {
            return true;
        }
    }
    return false;
}

// One client of a port, logged on at level 5 and in control.
class Client {
public:
    Client(bool service, std::uint16_t port) : service_(service), fd_(connectTo(port)) {}
    ~Client() {
        if (fd_ >= 0) {
            close(fd_);
        }
    }
    Client(const Client&) = delete;
    Client& operator=(const Client&) = delete;

    bool logOn() {
        if (fd_ < 0) {
            return false;
        }
        if (service_) {
            const Bytes id = exchange(readFrame(411, 1));
            if (id.size() != 9) {
                return false;
            }
            id_ = id[8];
        }
        if (!writeOk(407, id_, UINT8, {kLevel})) {
            return false;
        }
        const Bytes challenge = exchange(readFrame(404, id_));
        if (challenge.size() < 4) {
            return false;
        }
        const std::uint16_t r = static_cast<std::uint16_t>(challenge[challenge.size() - 2] |
                                                           (challenge[challenge.size() - 1] << 8));
        const std::uint16_t code = accessCodeForLevel(kLevel, r, kT1);
        return writeOk(405, id_, UINT16, {static_cast<std::uint8_t>(code), static_cast<std::uint8_t>(code >> 8)}) &&
               writeOk(400, 1, UINT8, {id_});
    }
    // Hands control back.
    void release() { exchange(writeFrame(400, 1, UINT8, {0xFF})); }

    // The type and value bytes of element 1; false when the read is refused.
    bool read(std::uint16_t index, std::uint8_t* type, Bytes* value) {
        const Bytes answer = exchange(readFrame(index, 1));
        const std::size_t at = service_ ? 7 : 5;
        if (answer.size() <= at + 1 || answer[2] != 0x01 || (service_ ? answer[6] : answer[1]) != 0x00) {
            return false;
        }
        *type = answer[at];
        value->assign(answer.begin() + static_cast<long>(at) + 1, answer.end());
        return true;
    }

    // The frames sent count times, kBatch at a time; false when an answer
    // did not come (the program stopped serving).
    bool repeat(const Bytes& frame, int count) {
        for (int sent = 0; sent < count;) {
            const int batch = std::min(kBatch, count - sent);
            Bytes all;
            for (int n = 0; n < batch; ++n) {
                all.insert(all.end(), frame.begin(), frame.end());
            }
            if (write(fd_, all.data(), all.size()) != static_cast<ssize_t>(all.size())) {
                return false;
            }
            for (int n = 0; n < batch; ++n) {
                const Bytes length = readBytes(fd_, 1, static_cast<int>(scaledMs(10000)));
                if (length.empty() || readBytes(fd_, length[0], static_cast<int>(scaledMs(10000))).size() != length[0]) {
                    return false;
                }
            }
            sent += batch;
        }
        return true;
    }

    Bytes readFrame(std::uint16_t index, std::uint8_t subindex) const {
        Bytes frame = service_ ? Bytes{0x00, 0x01, lo(index), hi(index), subindex, 0xFF}
                               : Bytes{0x01, lo(index), hi(index), subindex};
        frame.insert(frame.begin(), static_cast<std::uint8_t>(frame.size()));
        return frame;
    }
    Bytes writeFrame(std::uint16_t index, std::uint8_t subindex, std::uint8_t type, const Bytes& value) const {
        Bytes frame = service_ ? Bytes{0x00, 0x02, lo(index), hi(index), subindex, 0x00, type}
                               : Bytes{0x02, lo(index), hi(index), subindex, type};
        frame.insert(frame.end(), value.begin(), value.end());
        frame.insert(frame.begin(), static_cast<std::uint8_t>(frame.size()));
        return frame;
    }

private:
    static std::uint8_t lo(std::uint16_t v) { return static_cast<std::uint8_t>(v & 0xFF); }
    static std::uint8_t hi(std::uint16_t v) { return static_cast<std::uint8_t>(v >> 8); }
    Bytes exchange(const Bytes& frame) { return frameExchange(fd_, frame, static_cast<int>(scaledMs(10000))); }
    bool writeOk(std::uint16_t index, std::uint8_t subindex, std::uint8_t type, const Bytes& value) {
        const Bytes answer = exchange(writeFrame(index, subindex, type, value));
        return service_ ? answer.size() >= 7 && answer.back() == 0xFF : answer.size() >= 2 && answer[1] == 0x00;
    }

    bool service_;
    int fd_;
    std::uint8_t id_ = 1;  // the customer port's interface
};

// The largest value of a numeric row's limits in the size of its value;
// empty for a row without one.
Bytes maximumOf(const ParameterDefinition& row, std::uint8_t type, std::size_t size) {
    if (row.limitCount != 2 || row.maximum == nullptr || type == FLOAT32 || type == FLOAT64 || size == 0 ||
        size > 8) {
        return {};
    }
    char* end = nullptr;
    const bool negative = row.maximum[0] == '-';
    const std::uint64_t value = negative ? static_cast<std::uint64_t>(std::strtoll(row.maximum, &end, 0))
                                         : std::strtoull(row.maximum, &end, 0);
    if (end == row.maximum || *end != '\0') {
        return {};
    }
    Bytes bytes;
    for (std::size_t n = 0; n < size; ++n) {
        bytes.push_back(static_cast<std::uint8_t>(value >> (8 * n)));
    }
    return bytes;
}

// Lines of the text by how often each came.
std::map<std::string, int> countLines(const std::string& text) {
    std::map<std::string, int> counts;
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.find_first_not_of(" \t\r") != std::string::npos) {
            ++counts[line];
        }
    }
    return counts;
}

// A node of the CAN line that a row maps to ("cop://line/node/..."); -1 for
// a row of the program's own.
int mappedNode(const ParameterDefinition& row) {
    if (row.mapping == nullptr) {
        return -1;
    }
    int line = 0;
    int node = 0;
    return std::sscanf(row.mapping, "cop://%d/%d/", &line, &node) == 2 ? line * 256 + node : -1;
}

struct Board {
    const char* name;
    bool service;
    // on a test board with the CAN line's slaves (1 module), its rows of
    // the slaves sampled; else a bare board, where those rows are refused
    bool onTheLine;
};

class OutsideRequestsPrintBoundedLines : public ::testing::TestWithParam<Board> {
protected:
    void SetUp() override {
        if (GetParam().onTheLine) {
            board = std::make_unique<GeneratorTestBoard>(1, 0, 125000, true);
            ASSERT_TRUE(board->ok());
            board->givePatientSdoTimeout();
            ASSERT_TRUE(installAccessCodeSettingsT1(board->root()));
            board->start();
            program = board->program();
            ASSERT_NE(nullptr, program);
            ASSERT_TRUE(board->systemReadyPrinted()) << program->text();
        } else {
            folder = testMakeTempFolder("km09-outside-requests");
            ASSERT_FALSE(folder.empty());
            ASSERT_TRUE(installAccessCodeSettingsT1(folder + "/board"));
            bare = std::make_unique<CtrlGeneratorProcess>(
                std::vector<std::string>{"--root", folder + "/board", "--service-port", "0", "--customer-port", "0"},
                std::vector<std::string>{"KM09_MOUNTED_NFS=1"});
            program = bare.get();
            ASSERT_TRUE(program->started());
            ASSERT_TRUE(program->waitUntilCatching(SIGTERM));
        }
        ASSERT_NE(0, program->servicePort()) << program->text();
        ASSERT_NE(0, program->customerPort()) << program->text();
    }
    void TearDown() override {
        if (bare != nullptr) {
            bare->endWith(SIGKILL);
        }
        board.reset();
        if (!folder.empty()) {
            std::error_code ec;
            std::filesystem::remove_all(folder, ec);
        }
    }
    std::string folder;
    std::unique_ptr<CtrlGeneratorProcess> bare;
    std::unique_ptr<GeneratorTestBoard> board;
    CtrlGeneratorProcess* program = nullptr;
};

TEST_P(OutsideRequestsPrintBoundedLines, NoLineRepeatsPerRequest) {
    const Board& setup = GetParam();
    Client client(setup.service, setup.service ? program->servicePort() : program->customerPort());
    ASSERT_TRUE(client.logOn()) << program->text();
    std::size_t printed = program->text().size();
    const GeneratorDictionaryTable table = GeneratorParameterDictionary_table();
    std::map<int, int> sampled;  // rows of each slave's node written
    int written = 0;
    int writtenOnTheLine = 0;
    for (std::size_t n = 0; n < table.count; ++n) {
        const ParameterDefinition& row = table.rows[n];
        if (row.writeLevel > kLevel || row.readLevel > kLevel || sessionRow(row.index)) {
            continue;
        }
        const int node = mappedNode(row);
        // each request to a slave's row is a transfer on the line: a sample
        // of each node's rows, enough requests to tell a line per request
        if (node >= 0 && sampled[node] >= kLineRowsPerNode) {
            continue;
        }
        const int requests = node >= 0 ? kLineRequests : kRequests;
        SCOPED_TRACE(std::to_string(row.index) + " " + row.name);
        std::uint8_t type = 0;
        Bytes held;
        if (!client.read(row.index, &type, &held)) {
            continue;  // a row this board does not serve
        }
        ASSERT_TRUE(client.repeat(client.readFrame(row.index, 1), requests)) << program->text();
        ASSERT_TRUE(client.repeat(client.writeFrame(row.index, 1, type, held), requests / 2)) << program->text();
        const Bytes maximum = maximumOf(row, type, held.size());
        if (!maximum.empty()) {
            ASSERT_TRUE(client.repeat(client.writeFrame(row.index, 1, type, maximum), requests / 2))
                << program->text();
            // back to what it held, so that later rows see a board as it was
            ASSERT_TRUE(client.repeat(client.writeFrame(row.index, 1, type, held), 1));
        }
        ++written;
        if (node >= 0) {
            ++sampled[node];
            ++writtenOnTheLine;
        }
        // what the requests of this row printed (a line printed later by
        // another thread may come with the next row)
        const std::string text = program->text();
        for (const auto& [line, count] : countLines(text.substr(printed))) {
            EXPECT_LE(count, kMostRepeats) << "printed " << count << " times: " << line;
        }
        printed = text.size();
    }
    client.release();
    EXPECT_GT(written - writtenOnTheLine, 80) << "most of the program's own rows were written";
    if (setup.onTheLine) {
        EXPECT_GE(sampled.size(), 3u) << "rows of the master DSP, the module DSP and the high-voltage supply";
    }
}

const Board kBoards[] = {
    {"ServicePort", true, false},
    {"CustomerPort", false, false},
    {"ServicePortOnTheLine", true, true},
    {"CustomerPortOnTheLine", false, true},
};

INSTANTIATE_TEST_SUITE_P(Ports, OutsideRequestsPrintBoundedLines, ::testing::ValuesIn(kBoards),
                         [](const ::testing::TestParamInfo<Board>& info) { return std::string(info.param.name); });

}  // namespace outsiderequests
