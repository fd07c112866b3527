// The ZR4400 process-data round trip (23-byte request, 39-byte answer) over
// a pseudo-terminal against the simulated generator, beside the same bytes
// through a bare termios loop (the floor: terminal and simulator alone).
// The status poll is one such exchange.
#include "Source_Com/CComGeneratorStatus.h"
#include "Source_Com/CComZR4400SerialBackend.h"
#include "Source_Com/CComZR4400SerialMaster.h"

#include "legacy-sim/LegacySim.h"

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

// Same idea as a fixture: starting the simulator fills link and ok, and callers check ok. Members
// are destroyed in reverse order, so the simulator ends before its temporary folder is removed.
struct ZrBench {
    ZrBench()
    {
        LegacySim::Options options;
        options.linkPath = folder.filePath("ttyZR4400").toStdString();
        options.protocol = "zr4400";
        sim = std::make_unique<LegacySim>(options);
        std::string error;
        ok = sim->start(&error);
        sim->command("statusbytes 0x42 0x80 0");
        link = options.linkPath;
    }
    QTemporaryDir folder;
    std::unique_ptr<LegacySim> sim;
    std::string link;
    bool ok = false;
};

// Builds the 23-byte request: the length, its bitwise complement (23 gives 0xE8), 19 further bytes
// and a 16-bit sum, high byte first.
std::vector<std::uint8_t> processRequest()
{
    std::vector<std::uint8_t> f{23, static_cast<std::uint8_t>(~23), 0xFF, 0xFF, 0, 0, 0x60, 0x40,
                                0x64, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0, 0x22};
    unsigned sum = 0;
    // The sum starts at offset 2 and so leaves out the length and its complement. Here 0xFF + 0xFF
    // + 0x60 + 0x40 + 0x64 + 0x22 = 804 = 0x0324, which appends 0x03 and 0x24.
    for (std::size_t i = 2; i < f.size(); ++i)
        sum += f[i];
    f.push_back(static_cast<std::uint8_t>(sum >> 8));
    f.push_back(static_cast<std::uint8_t>(sum));
    return f;
}

// Writes the request, reads the length byte and the rest of the answer.
bool bareRoundTrip(int fd, const std::vector<std::uint8_t>& request)
{
    if (write(fd, request.data(), request.size()) != static_cast<ssize_t>(request.size()))
        return false;
    std::uint8_t answer[256];
    std::size_t got = 0;
    // Only the length byte is wanted at first; asking for more would need a size that isn't known
    // yet.
    std::size_t want = 1;
    while (got < want) {
        pollfd p{fd, POLLIN, 0};
        if (poll(&p, 1, 300) <= 0)
            return false;
        const ssize_t n = read(fd, answer + got, want - got);
        if (n <= 0)
            return false;
        got += static_cast<std::size_t>(n);
        // The first byte counts the whole answer including itself, so 39 means 38 more bytes. A
        // value below 2 can't be a valid length: want stays 1, the loop ends and the size check
        // below fails. At most 255 bytes are read, which fits the buffer.
        if (got == 1)
            want = answer[0] < 2 ? 1 : answer[0];
    }
    return want == 39;
}

void BM_ZR4400ProcessData(benchmark::State& state)
{
    ZrBench bench;
    CComZR4400SerialBackend backend;
    CComInterfaceSerialConfiguration c;
    c.setPortName(QString::fromStdString(bench.link));
    c.setProtocolType(3);
    backend.setInterfaceConfiguration(c);
    if (!bench.ok || backend.connectDevice() != TOOL_ERROR_COM_NONE) {
        state.SkipWithError("no simulator");
        return;
    }
    // Both writes come before the timed loop. Their values, 0x22 and 100, match the 0x22 and 0x64
    // in processRequest(), so both benchmarks work with the same settings.
    backend.writeParameter(CComParamVal(9004, 1, CComVariant(quint32(0x22), CComVariant::uint8), 0));
    backend.writeParameter(CComParamVal(9001, 1, CComVariant(100.0, CComVariant::float32), 0));
    for (auto _ : state) {
        CComGeneratorStatus status;
        // An exchange that succeeds but reports no active control counts as failed.
        if (backend.readGeneratorStatus(&status) != TOOL_ERROR_COM_NONE || !status.isControlActive())
            state.SkipWithError("process-data exchange failed");
    }
}
BENCHMARK(BM_ZR4400ProcessData)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_ZR4400ProcessDataBareTermios(benchmark::State& state)
{
    ZrBench bench;
    const int fd = open(bench.link.c_str(), O_RDWR | O_NOCTTY);
    termios t{};
    tcgetattr(fd, &t);
    // Raw mode stops the terminal from echoing, translating or holding back bytes until a line
    // end, which would damage binary telegrams.
    cfmakeraw(&t);
    tcsetattr(fd, TCSANOW, &t);
    const std::vector<std::uint8_t> request = processRequest();
    for (auto _ : state)
        if (!bareRoundTrip(fd, request))
            state.SkipWithError("bare exchange failed");
    close(fd);
}
BENCHMARK(BM_ZR4400ProcessDataBareTermios)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace
