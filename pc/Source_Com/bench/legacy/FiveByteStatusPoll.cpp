// The 5-byte backend over a pseudo-terminal against the simulated legacy
// generator: a status poll of each type group and a read of 255 pending
// alarms, each beside the same telegrams through a bare termios loop (the
// floor: terminal and simulator alone). A poll must stay well inside the
// program's 500 ms poll period.
#include "Source_Com/CCom5ByteSerialBackend.h"
#include "Source_Com/CCom5ByteSerialMaster.h"
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComMessage.h"

#include "LegacyBench.h"

#include <QCoreApplication>
#include <QTemporaryDir>

#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

#include <memory>
#include <string>
#include <vector>

namespace {

using Telegram = std::vector<std::uint8_t>;

// Builds one request: a zero byte, the command, the list, the index and a checksum that is the XOR
// of those three. For example, telegram(0xE4, 1, 2) ends in 0xE4 ^ 1 ^ 2 = 0xE7. With list and
// index left at 0 the checksum equals the command.
Telegram telegram(std::uint8_t command, std::uint8_t list = 0, std::uint8_t index = 0)
{
    return {0, command, list, index, static_cast<std::uint8_t>(command ^ list ^ index)};
}

// One simulated generator per benchmark run. The folder is declared before sim, so it is destroyed
// after it: the simulator goes away while the directory holding its terminal link still exists.
// The constructor doesn't stop on a failed start; callers read ok before they use the link.
struct Bench {
    explicit Bench(unsigned type, int alarms)
    {
        LegacySim::Options options;
        options.linkPath = folder.filePath("ttyLegacy").toStdString();
        options.generatorType = type;
        sim = std::make_unique<LegacySim>(options);
        std::string error;
        ok = sim->start(&error);
        // All codes go into one command line: 255 alarms give the codes 100 to 354. With 0 alarms
        // the line is the bare word "alarm" without a code.
        std::string command = "alarm";
        for (int i = 0; i < alarms; ++i)
            command += " " + std::to_string(100 + i);
        sim->command(command);
        sim->command("status 0x0302");
        link = options.linkPath;
    }
    QTemporaryDir folder;
    std::unique_ptr<LegacySim> sim;
    std::string link;
    bool ok = false;
};

// Exchanges the telegrams one by one on a raw terminal: write five bytes,
// read five.
bool bareExchanges(int fd, const std::vector<Telegram>& requests)
{
    for (const Telegram& request : requests) {
        if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
            return false;
        std::uint8_t answer[5];
        // The next request leaves only after all five bytes have come in, so answers can't
        // overlap. Just the number of bytes counts here, not their content.
        if (!readBare(fd, answer, sizeof answer))
            return false;
    }
    return true;
}

// Type 9 needs two telegrams, every other type three, with 0xE1 sent twice. The sequence has to
// match what the backend sends for a poll, otherwise the floor isn't comparable.
std::vector<Telegram> statusTelegrams(unsigned type)
{
    if (type == 9)
        return {telegram(0xE1), telegram(0xCE)};
    return {telegram(0xE3), telegram(0xE1), telegram(0xE1)};
}

// One opening telegram, then a pair per alarm: 255 alarms make 1 + 2 * 255 = 511 exchanges. The
// index travels in one byte, so 255 alarms use 0 to 254 without wrapping.
std::vector<Telegram> alarmTelegrams(int alarms)
{
    std::vector<Telegram> t{telegram(0xE3)};
    for (int i = 0; i < alarms; ++i) {
        t.push_back(telegram(0xE4, 1, static_cast<std::uint8_t>(i)));
        t.push_back(telegram(0xE5, 1, static_cast<std::uint8_t>(i)));
    }
    return t;
}

void BM_StatusPoll(benchmark::State& state)
{
    const unsigned type = static_cast<unsigned>(state.range(0));
    Bench bench(type, 0);
    CCom5ByteSerialBackend backend;
    CComInterfaceSerialConfiguration c;
    c.setPortName(QString::fromStdString(bench.link));
    c.setGeneratorType(type);
    backend.setInterfaceConfiguration(c);
    // bench.ok is tested first, so no connection is tried when the simulator didn't start.
    if (!bench.ok || backend.connectDevice() != TOOL_ERROR_COM_NONE) {
        state.SkipWithError("no simulator");
        return;
    }
    for (auto _ : state) {
        CComGeneratorStatus status;
        // A success code alone isn't enough: the master must also report the status as fresh, so a
        // poll that leaves an old status in place fails the run.
        if (backend.readGeneratorStatus(&status) != TOOL_ERROR_COM_NONE || !backend.master()->isStatusFresh())
            state.SkipWithError("status read failed");
    }
}
// Real time is measured because a poll mostly waits for the terminal, and CPU time would leave
// that waiting out.
BENCHMARK(BM_StatusPoll)->Arg(9)->Arg(18)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_StatusPollBareTermios(benchmark::State& state)
{
    const unsigned type = static_cast<unsigned>(state.range(0));
    Bench bench(type, 0);
    const int fd = openRaw(bench.link);
    // Built before the timed loop, so that composing the telegrams doesn't count towards the
    // floor.
    const std::vector<Telegram> requests = statusTelegrams(type);
    for (auto _ : state)
        if (!bareExchanges(fd, requests))
            state.SkipWithError("bare exchange failed");
    close(fd);
}
BENCHMARK(BM_StatusPollBareTermios)->Arg(9)->Arg(18)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_Read255Alarms(benchmark::State& state)
{
    Bench bench(9, 255);
    CCom5ByteSerialBackend backend;
    CComInterfaceSerialConfiguration c;
    c.setPortName(QString::fromStdString(bench.link));
    c.setGeneratorType(9);
    backend.setInterfaceConfiguration(c);
    if (!bench.ok || backend.connectDevice() != TOOL_ERROR_COM_NONE) {
        state.SkipWithError("no simulator");
        return;
    }
    for (auto _ : state) {
        CComMessageList messages;
        // The count is checked as well as the code, so a list cut short can't pass as a fast read.
        if (backend.readPendingMessages(2, &messages) != TOOL_ERROR_COM_NONE || messages.count() != 255)
            state.SkipWithError("alarm read failed");
    }
}
BENCHMARK(BM_Read255Alarms)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_Read255AlarmsBareTermios(benchmark::State& state)
{
    Bench bench(9, 255);
    const int fd = openRaw(bench.link);
    const std::vector<Telegram> requests = alarmTelegrams(255);
    for (auto _ : state)
        if (!bareExchanges(fd, requests))
            state.SkipWithError("bare exchange failed");
    close(fd);
}
BENCHMARK(BM_Read255AlarmsBareTermios)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Created before any benchmark runs and destroyed after the last one, since the Qt objects
    // inside them rely on a living application object.
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
