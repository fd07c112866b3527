// The variable-length backend over a pseudo-terminal against the simulated
// generator (type 13): a status poll, a save, and a read of 255 pending
// alarms and 255 warnings, each beside the same telegrams through a bare
// termios loop (write the request, read the answer by its header, write
// the acknowledge): the floor of terminal and simulator alone.
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComMessage.h"
#include "Source_Com/CComVariableLengthSerialBackend.h"
#include "Source_Com/CComVariableLengthSerialMaster.h"

#include "LegacyBench.h"

#include <benchmark/benchmark.h>

#include <string>
#include <vector>

namespace {

using Telegram = std::vector<std::uint8_t>;
// Used for both the simulator and the backend configuration, which must agree on the generator
// type.
constexpr unsigned kType = 13;

// Builds a request of header, command, optional index byte and an XOR checksum over all bytes
// before it. The low three bits of the header count the data bytes, so an index turns 0x08 into
// 0x09. For example, request(0xDA, 3) gives 09 DA 03 D0, and request(0xA2) gives 08 A2 AA. The
// default -1 means no index; 0 is a real index and is sent.
Telegram request(std::uint8_t command, int index = -1)
{
    Telegram t{0x08, command};
    if (index >= 0) {
        t[0] = 0x09;
        t.push_back(static_cast<std::uint8_t>(index));
    }
    std::uint8_t x = 0;
    for (std::uint8_t b : t)
        x ^= b;
    t.push_back(x);
    return t;
}

bool vlBareExchanges(int fd, const std::vector<Telegram>& requests)
{
    const std::uint8_t ack = 0x06;
    for (const Telegram& r : requests) {
        if (write(fd, r.data(), r.size()) != static_cast<ssize_t>(r.size()))
            return false;
        // Large enough for the longest answer: four leading bytes, 255 data bytes and a checksum
        // make 260.
        std::uint8_t answer[260];
        if (!readBare(fd, answer, 2))
            return false;
        // The length sits in the low three bits of the second byte; the 2 adds the command and the
        // checksum. A length of 2 therefore leaves 4 bytes to read.
        std::size_t rest = (answer[1] & 7u) + 2;
        // A length of 7 marks the long form: two more bytes follow, and the second of them holds
        // the real data length. After that only the data and the checksum remain, so a length byte
        // of 20 leaves 21 to read.
        if ((answer[1] & 7u) == 7) {
            if (!readBare(fd, answer + 2, 2))
                return false;
            rest = answer[3] + 1u;
        }
        // Both forms store the remainder from offset 4; the short form leaves a gap, which doesn't
        // matter because the content isn't evaluated. The acknowledge goes out only after the
        // whole answer is in, and before the next request.
        if (!readBare(fd, answer + 4, rest) || write(fd, &ack, 1) != 1)
            return false;
    }
    return true;
}

// Prepares a generator with the given number of alarms and as many warnings. For 255 the codes run
// from 1000 to 1254 and from 2000 to 2254, so the two groups never share a code. Whether the start
// worked is left in ok for the caller.
std::unique_ptr<SimOnTerminal> simulator(int messages)
{
    auto s = std::make_unique<SimOnTerminal>("vl", kType);
    std::string alarms = "alarm";
    std::string warnings = "warning";
    for (int i = 0; i < messages; ++i) {
        alarms += " " + std::to_string(1000 + i);
        warnings += " " + std::to_string(2000 + i);
    }
    s->sim->command(alarms);
    s->sim->command(warnings);
    s->sim->command("status 0x9008");
    s->sim->command("control 1");
    return s;
}

// The configuration must be set before connecting. A simulator that didn't start ends the check
// early, without a connection attempt.
bool connect(CComVariableLengthSerialBackend* backend, const SimOnTerminal& s)
{
    CComInterfaceSerialConfiguration c;
    c.setPortName(QString::fromStdString(s.link));
    c.setProtocolType(2);
    c.setGeneratorType(kType);
    backend->setInterfaceConfiguration(c);
    return s.ok && backend->connectDevice() == TOOL_ERROR_COM_NONE;
}

// Two opening requests, then all alarms, then all warnings: 2 + 255 + 255 = 512 exchanges for 255
// messages of each kind.
std::vector<Telegram> messageTelegrams(int messages)
{
    std::vector<Telegram> t{request(0xD9), request(0xEA)};
    for (int i = 0; i < messages; ++i)
        t.push_back(request(0xDA, i));
    for (int i = 0; i < messages; ++i)
        t.push_back(request(0xEB, i));
    return t;
}

// Shared body of the bare benchmarks. The requests arrive ready made, and the simulator stays
// alive in s until the descriptor is closed.
void bareLoop(benchmark::State& state, const std::vector<Telegram>& requests, int messages)
{
    auto s = simulator(messages);
    const int fd = openRaw(s->link);
    if (!s->ok || fd < 0) {
        state.SkipWithError("no simulator");
        return;
    }
    for (auto _ : state)
        if (!vlBareExchanges(fd, requests))
            state.SkipWithError("bare exchange failed");
    close(fd);
}

void BM_VlStatusPoll(benchmark::State& state)
{
    auto s = simulator(0);
    CComVariableLengthSerialBackend backend;
    if (!connect(&backend, *s)) {
        state.SkipWithError("no simulator");
        return;
    }
    for (auto _ : state) {
        CComGeneratorStatus status;
        // The status must also be fresh, so that a poll which kept older values doesn't count as a
        // measured exchange.
        if (backend.readGeneratorStatus(&status) != TOOL_ERROR_COM_NONE || !backend.master()->isStatusFresh())
            state.SkipWithError("status read failed");
    }
}
BENCHMARK(BM_VlStatusPoll)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_VlStatusPollBareTermios(benchmark::State& state)
{
    // The bare counterpart of BM_VlStatusPoll: two telegrams per iteration, with no messages
    // pending, as there.
    bareLoop(state, {request(0xA2), request(0x9B)}, 0);
}
BENCHMARK(BM_VlStatusPollBareTermios)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_VlSave(benchmark::State& state)
{
    auto s = simulator(0);
    CComVariableLengthSerialBackend backend;
    if (!connect(&backend, *s)) {
        state.SkipWithError("no simulator");
        return;
    }
    for (auto _ : state)
        if (backend.saveParameters() != TOOL_ERROR_COM_NONE)
            state.SkipWithError("save failed");
}
BENCHMARK(BM_VlSave)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_VlSaveBareTermios(benchmark::State& state)
{
    // A save costs two exchanges on the bare side, and they are sent in this order.
    bareLoop(state, {request(0x7C), request(0x7D)}, 0);
}
BENCHMARK(BM_VlSaveBareTermios)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_VlRead255Alarms255Warnings(benchmark::State& state)
{
    auto s = simulator(255);
    CComVariableLengthSerialBackend backend;
    if (!connect(&backend, *s)) {
        state.SkipWithError("no simulator");
        return;
    }
    for (auto _ : state) {
        CComMessageList messages;
        // 255 alarms and 255 warnings make 510; a smaller number means that part of the list was
        // lost.
        if (backend.readPendingMessages(4, &messages) != TOOL_ERROR_COM_NONE || messages.count() != 510)
            state.SkipWithError("message read failed");
    }
}
BENCHMARK(BM_VlRead255Alarms255Warnings)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_VlRead255Alarms255WarningsBareTermios(benchmark::State& state)
{
    // The second 255 loads the simulator with as many messages of each kind as the telegrams ask
    // for.
    bareLoop(state, messageTelegrams(255), 255);
}
BENCHMARK(BM_VlRead255Alarms255WarningsBareTermios)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace
