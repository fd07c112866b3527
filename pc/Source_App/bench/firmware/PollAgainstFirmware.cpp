// The 500 ms poll of 1,000 registered parameters against the running
// ctrl_generator (temporary board, service port on loopback): the PC
// process's CPU time per cycle and its share of one core over the poll's
// period of 500 ms (the cycles' own mean period is counted beside it), and
// the longest time the GUI thread stood still in a cycle; next to it, in
// the same run, the same exchanges (status, then the value list) through
// the backend alone. The GUI thread's stand-still is seen by a 10 ms
// heartbeat timer (the longest gap between its beats, so at most 10 ms more
// than the block), whose own CPU time counts into the poll's figures; a
// cycle's end is awaited in one event loop that sleeps until it comes.
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppConnectionSettings.h"
#include "Source_App/CAppManagement.h"
#include "Source_Com/ComParameterIndices.h"
#include "testsupport/CtrlGeneratorProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <time.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <functional>
#include <memory>

namespace {

constexpr int kPollBenchParameters = 1000;
constexpr double kPollBenchPeriodS = 0.5;  // the program's poll period
// Parameters of the generator's dictionary that every level reads.
const int kPollBenchIds[] = {kParamDeviceType, kParamSoftwareVersion, kParamIntegrationLevel, 573};

struct PollBenchDevice {
    std::unique_ptr<CtrlGeneratorProcess> generator;
    CAppConnectionSettings settings;
};
PollBenchDevice* g_pollDevice = nullptr;

bool pollBenchStart()
{
    auto* device = new PollBenchDevice;
    device->generator = CtrlGeneratorProcess::startOnTemporaryBoard();
    if (!device->generator || !device->generator->started() || device->generator->servicePort() == 0)
        return false;
    device->settings.setSelectedInterface(CAppConnectionSettings::e_si_Ethernet);
    device->settings.setIpAddress("127.0.0.1");
    device->settings.setPort(device->generator->servicePort());
    device->settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
    g_pollDevice = device;
    return true;
}

double pollBenchCpuSeconds()
{
    timespec t = {};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

bool pollBenchWait(const std::function<bool()>& done, int timeoutMs = 10000)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < timeoutMs) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

CAppParamValList pollBenchList()
{
    CAppParamValList list;
    list.setTabId(1);
    list.setListKind(CAppParamValList::e_values);
    for (int i = 0; i < kPollBenchParameters; ++i) {
        CAppParamVal value(kPollBenchIds[i % 4], 1);
        value.setValue(CComVariant(quint32(0), CComVariant::uint32));
        value.setWidgetIndex(i);
        list.append(value);
    }
    return list;
}

void BM_PollCycle(benchmark::State& state)
{
    CAppBackendFactory factory;
    CAppManagement management;
    QObject::connect(&factory, &CAppBackendFactory::signalBackendChanged, &management,
                     &CAppManagement::slotBackendChanged);
    management.slotSetConnectionSettings(g_pollDevice->settings);
    factory.slotChangeBackend(g_pollDevice->settings);
    management.slotRegisterParameterValues(pollBenchList());
    int cycles = 0;
    int answered = 0;
    // The loop that waits for the end of a cycle; the event loop sleeps in
    // between, as the program's does.
    QEventLoop* waiting = nullptr;
    QObject::connect(&management, &CAppManagement::signalNewParameterInformation, &management,
                     [&](CAppParamValList l) {
                         ++cycles;
                         answered = l.count();
                         if (waiting)
                             waiting->quit();
                     });
    CAppStateDescriptor request;
    request.setStateLayerOne(kStateLayerOneDisconnected);
    request.setStateLayerTwo(kStateLayerTwoConnectDevice);
    management.slotSetStateApplication(request);
    if (!pollBenchWait([&] { return cycles >= 1; })) {
        state.SkipWithError("no poll");
        return;
    }
    // The heartbeat's longest gap within a cycle is the GUI thread's
    // longest stand-still.
    QTimer heartbeat;
    auto last = std::chrono::steady_clock::now();
    double longest = 0;
    QObject::connect(&heartbeat, &QTimer::timeout, [&] {
        const auto now = std::chrono::steady_clock::now();
        longest = std::max(longest, std::chrono::duration<double>(now - last).count());
        last = now;
    });
    heartbeat.setTimerType(Qt::PreciseTimer);
    heartbeat.start(10);
    double cpu = 0;
    double wall = 0;
    for (auto _ : state) {
        const int before = cycles;
        const double cpuBegin = pollBenchCpuSeconds();
        const auto begin = std::chrono::steady_clock::now();
        QEventLoop loop;
        waiting = &loop;
        QTimer::singleShot(10000, &loop, &QEventLoop::quit);
        loop.exec();
        waiting = nullptr;
        if (cycles == before) {
            state.SkipWithError("poll stopped");
            break;
        }
        cpu += pollBenchCpuSeconds() - cpuBegin;
        wall += std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    }
    const double n = double(state.iterations());
    state.counters["cpu_ms_per_cycle"] = 1000 * cpu / n;
    state.counters["period_ms"] = 1000 * wall / n;
    // the share of a core over the poll's own period (500 ms), not over the
    // longer one that a slow cycle makes
    state.counters["cpu_share_pct"] = 100 * cpu / (n * kPollBenchPeriodS);
    state.counters["longest_block_ms"] = 1000 * longest;
    state.counters["parameters"] = answered;
    request.setStateLayerOne(kStateLayerOneReset);
    management.slotSetStateApplication(request);
    pollBenchWait([&] { return management.currentState().getStateLayerOne() == kStateLayerOneReset; });
}

void BM_RawExchanges(benchmark::State& state)
{
    CAppBackendFactory factory;
    factory.slotChangeBackend(g_pollDevice->settings);
    CComAbstractBackend* backend = factory.currentBackend();
    if (backend->connectDevice() != TOOL_ERROR_COM_NONE) {
        state.SkipWithError("not connected");
        return;
    }
    const CComParamDefList definitions = pollBenchList().toComParamValList().toParamDefList();
    double cpu = 0;
    int answered = 0;
    for (auto _ : state) {
        const double cpuBegin = pollBenchCpuSeconds();
        CComGeneratorStatus status;
        CComParamValList values;
        if (!comIsSuccess(backend->readGeneratorStatus(&status)) ||
            !comIsSuccess(backend->readParameterValues(definitions, &values))) {
            state.SkipWithError("exchange failed");
            break;
        }
        cpu += pollBenchCpuSeconds() - cpuBegin;
        answered = values.size();
    }
    state.counters["cpu_ms_per_cycle"] = 1000 * cpu / double(state.iterations());
    state.counters["parameters"] = answered;
    backend->disconnectDevice();
}

BENCHMARK(BM_RawExchanges)->Unit(benchmark::kMillisecond)->Iterations(10);
BENCHMARK(BM_PollCycle)->Unit(benchmark::kMillisecond)->Iterations(10);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!pollBenchStart()) {
        std::fprintf(stderr, "ctrl_generator did not start or answer\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    delete g_pollDevice;
    return 0;
}
