// The time the GUI thread stands still in the connection sequence (request
// 109 to the announced connected state: connect, identity, user role)
// against the running ctrl_generator (temporary board, service port on
// loopback), next to the bare connect and identity exchanges through the
// backend alone, in the same run. The reset after each sequence (and the
// disconnect after each bare run) is not timed.
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppConnectionSettings.h"
#include "Source_App/CAppManagement.h"
#include "Source_Com/CComSystemData.h"
#include "testsupport/CtrlGeneratorProcess.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QEventLoop>
#include <QTimer>

#include <benchmark/benchmark.h>

#include <chrono>
#include <functional>
#include <cstdio>
#include <memory>

namespace {

struct ConnectBenchDevice {
    std::unique_ptr<CtrlGeneratorProcess> generator;
    CAppConnectionSettings settings;
};
ConnectBenchDevice* g_connectDevice = nullptr;

bool connectBenchStart()
{
    auto* device = new ConnectBenchDevice;
    device->generator = CtrlGeneratorProcess::startOnTemporaryBoard();
    if (!device->generator || !device->generator->started() || device->generator->servicePort() == 0)
        return false;
    device->settings.setSelectedInterface(CAppConnectionSettings::e_si_Ethernet);
    device->settings.setIpAddress("127.0.0.1");
    device->settings.setPort(device->generator->servicePort());
    device->settings.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
    g_connectDevice = device;
    return true;
}

// Runs the event loop until `done` holds (at most 10 s).
bool connectBenchWait(const std::function<bool()>& done)
{
    QElapsedTimer timer;
    timer.start();
    while (!done() && timer.elapsed() < 10000) {
        QEventLoop loop;
        QTimer::singleShot(1, &loop, &QEventLoop::quit);
        loop.exec();
    }
    return done();
}

void BM_ConnectionSequence(benchmark::State& state)
{
    CAppBackendFactory factory;
    CAppManagement management;
    QObject::connect(&factory, &CAppBackendFactory::signalBackendChanged, &management,
                     &CAppManagement::slotBackendChanged);
    management.slotSetConnectionSettings(g_connectDevice->settings);
    factory.slotChangeBackend(g_connectDevice->settings);
    // The sequence runs inside the layer-one step; the time of that step is
    // the GUI thread's stand-still.
    std::chrono::steady_clock::time_point begin;
    double blocked = 0;
    bool connected = false;
    QObject::connect(&management, &CAppManagement::signalStateChanged, &management, [&](CAppStateDescriptor s) {
        connected = s.getStateLayerOne() == kStateLayerOneConnected;
        if (connected)
            blocked = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    });
    for (auto _ : state) {
        state.PauseTiming();
        CAppStateDescriptor request;
        request.setStateLayerOne(kStateLayerOneDisconnected);
        request.setStateLayerTwo(kStateLayerTwoConnectDevice);
        management.slotSetStateApplication(request);
        connected = false;
        begin = std::chrono::steady_clock::now();
        // Only the scheduled step runs in this turn of the loop.
        QCoreApplication::processEvents();
        if (!connectBenchWait([&] { return connected; })) {
            state.SkipWithError("not connected");
            break;
        }
        state.SetIterationTime(blocked);
        request.setStateLayerOne(kStateLayerOneReset);
        management.slotSetStateApplication(request);
        connectBenchWait([&] { return management.currentState().getStateLayerOne() == kStateLayerOneReset; });
        state.ResumeTiming();
    }
}

void BM_BareConnectAndIdentity(benchmark::State& state)
{
    CAppBackendFactory factory;
    factory.slotChangeBackend(g_connectDevice->settings);
    CComAbstractBackend* backend = factory.currentBackend();
    for (auto _ : state) {
        const auto begin = std::chrono::steady_clock::now();
        CComSystemData data;
        int role = 0;
        if (backend->connectDevice() != TOOL_ERROR_COM_NONE || backend->readSystemData(&data) != TOOL_ERROR_COM_NONE ||
            backend->getUserRole(&role) != TOOL_ERROR_COM_NONE) {
            state.SkipWithError("exchange failed");
            break;
        }
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        benchmark::DoNotOptimize(role);
        backend->disconnectDevice();
        // As after the sequence's reset: the loop turns before the next connect.
        QEventLoop loop;
        QTimer::singleShot(20, &loop, &QEventLoop::quit);
        loop.exec();
    }
}

BENCHMARK(BM_BareConnectAndIdentity)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);
BENCHMARK(BM_ConnectionSequence)->Unit(benchmark::kMillisecond)->UseManualTime()->Iterations(20);

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!connectBenchStart()) {
        std::fprintf(stderr, "ctrl_generator did not start or answer\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    delete g_connectDevice;
    return 0;
}
