// One tab check whose condition makes ten paramVal calls against the running
// ctrl_generator (temporary board, service port on loopback), next to the
// same ten reads through the backend alone, in the same run: the cost the
// script engine adds to the device reads.
#include "Source_App/CAppAccessLevel.h"
#include "Source_App/CAppBackendFactory.h"
#include "Source_App/CAppConnectionSettings.h"
#include "Source_App/CAppExpressionValidator.h"
#include "Source_Com/CComParamDef.h"
#include "Source_Com/CComParamVal.h"
#include "testsupport/CtrlGeneratorProcess.h"

#include <QApplication>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

// Ten parameters of the firmware's dictionary.
const int kIndices[10] = {1, 2, 3, 5, 396, 408, 410, 411, 403, 407};

// Members are destroyed in reverse order, so the factory goes before the process it talks to. The
// backend is a plain pointer obtained from the factory; this struct does not delete it.
struct Device {
    std::unique_ptr<CtrlGeneratorProcess> generator;
    std::unique_ptr<CAppBackendFactory> factory;
    CComAbstractBackend* backend = nullptr;
};

Device* g_device = nullptr;

// Publishes g_device only once the connection stands. The benchmarks use the pointer without a
// check and rely on main leaving when this returns false.
bool startDevice()
{
    auto* device = new Device;
    device->generator = CtrlGeneratorProcess::startOnTemporaryBoard();
    if (!device->generator || !device->generator->started())
        return false;
    const std::uint16_t port = device->generator->servicePort();
    if (port == 0)
        return false;
    CAppConnectionSettings chosen;
    chosen.setSelectedInterface(CAppConnectionSettings::e_si_Ethernet);
    chosen.setIpAddress("127.0.0.1");
    chosen.setPort(port);
    chosen.setBackendType(CAppConnectionSettings::e_bt_AsipEthernet);
    device->factory = std::make_unique<CAppBackendFactory>();
    // The backend can be fetched only after this call, because the factory picks it from the
    // settings.
    device->factory->slotChangeBackend(chosen);
    device->backend = device->factory->currentBackend();
    if (!device->backend || device->backend->connectDevice() != TOOL_ERROR_COM_NONE)
        return false;
    g_device = device;
    return true;
}

// Builds "paramVal(1, 1) + paramVal(2, 1) + ... + paramVal(407, 1) >= 0". A sum needs every term,
// whereas a chain of && could stop early and make fewer reads.
QString tenReads()
{
    QStringList calls;
    for (int index : kIndices)
        calls << QStringLiteral("paramVal(%1, 1)").arg(index);
    return calls.join(QStringLiteral(" + ")) + QStringLiteral(" >= 0");
}

void BM_TabCheckTenParamVal(benchmark::State& state)
{
    // Condition and context are built before the loop, so the timing covers the check but not the
    // assembly of the text.
    CAppStorageConditionPtr condition(new CAppStorageCondition);
    condition->setExpression(tenReads());
    S_AccessCheckContext context;
    context.backend = g_device->backend;
    context.descriptionVerified = true;
    for (auto _ : state) {
        // Level 3 is the result expected when the condition holds; any other level marks the
        // measurement as failed.
        const int level = checkAccessLevel({condition}, {}, context);
        if (level != 3)
            state.SkipWithError("condition not true");
        benchmark::DoNotOptimize(level);
    }
}

void BM_TenBackendReads(benchmark::State& state)
{
    for (auto _ : state) {
        double sum = 0;
        for (int index : kIndices) {
            CComParamVal value;
            if (g_device->backend->readParameter(CComParamDef(index, 1, CComVariant::uint32), &value)
                != TOOL_ERROR_COM_NONE)
                state.SkipWithError("read failed");
            // The values are converted and summed as in the condition, so both benchmarks do the
            // same arithmetic on the same ten parameters.
            sum += value.getValue().toFloat64();
        }
        benchmark::DoNotOptimize(sum);
    }
}

// Real time is used because waiting for the device's answer takes no CPU time in this thread and
// would otherwise go uncounted.
BENCHMARK(BM_TenBackendReads)->Unit(benchmark::kMicrosecond)->UseRealTime();
BENCHMARK(BM_TabCheckTenParamVal)->Unit(benchmark::kMicrosecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    // Must come before QApplication, which loads the platform plugin. A platform chosen by the
    // caller is kept.
    qputenv("QT_QPA_PLATFORM", qgetenv("QT_QPA_PLATFORM").isEmpty() ? QByteArray("offscreen") : qgetenv("QT_QPA_PLATFORM"));
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    if (!startDevice()) {
        std::fprintf(stderr, "ctrl_generator did not start or answer\n");
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    g_device->backend->disconnectDevice();
    delete g_device;
    return 0;
}
