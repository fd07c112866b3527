// The soft-oscilloscope tab's cost in the GUI thread.
//
// One poll tick of a shown tab against a scripted backend that answers at
// once (state, counter, the display updated), against a 10 ms goal.
//
// A recording of 8 channels x 10,000 samples fetched by the tab (force
// refresh: the "SoftOszi" read into its temporary file, parsed, named and
// plotted) from ctrl_generator over loopback TCP, which serves the dataset
// placed as its read file: the GUI thread is blocked for the whole fetch.
// Side by side with the backend's readDataLog of the same recording alone.
#include "DataVisuFakeBackend.h"

#include "Pkg_Com/Pkg_ComProtocols/Pkg_ComProtocolAsip/C_ComDataLog.h"
#include "Pkg_Ui/Pkg_UiDataVisu/C_UiDataVisuHelper.h"
#include "Pkg_Ui/Pkg_UiDataVisu/Pkg_UiDataVisuSoftOsci/C_UiDataVisuSoftOsciTab.h"
#include "Source_Com/CComAsipEthernetBackend.h"
#include "Source_Com/CComAsipMaster.h"
#include "testsupport/CtrlGeneratorProcess.h"
#include "testsupport/PcDataFolderCopy.h"
#include "testsupport/SoftOsziReadFile.h"

#include <QApplication>
#include <QDataStream>
#include <QDir>
#include <QFile>
#include <QMetaObject>
#include <QTemporaryDir>
#include <QTimer>
#include <QWidget>

#include <benchmark/benchmark.h>

#include <cstdio>
#include <memory>

namespace {

constexpr int kFetchChannels = 8;
constexpr int kFetchSamples = 10000;

// A recording as the controller writes it: big-endian, UNSIGNED16 channels
// 5148.. (sub-index 0), one sample per millisecond.
QByteArray recordingBytes()
{
    QByteArray bytes;
    QDataStream out(&bytes, QIODevice::WriteOnly);
    out.setByteOrder(QDataStream::BigEndian);
    const quint16 rowBytes = 12 + 2 * kFetchChannels;
    out << quint8(1) << quint8(1) << quint8(0) << quint32(0) << quint32(0) << quint32(1000000) << quint32(0)
        << quint16(kFetchChannels) << rowBytes << quint32(kFetchSamples);
    for (int c = 0; c < kFetchChannels; ++c)
        out << quint16(5148 + c) << quint8(0) << quint8(CComVariant::uint16);
    for (int i = 0; i < kFetchSamples; ++i) {
        out << quint64(1700000000 + i / 1000) << quint32((i % 1000) * 1000);
        for (int c = 0; c < kFetchChannels; ++c)
            out << quint16((c * 1000 + i) & 0xFFFF);
    }
    return bytes;
}

struct FetchDevice {
    std::unique_ptr<CtrlGeneratorProcess> generator;
    std::unique_ptr<CComAsipEthernetBackend> backend;
};
FetchDevice* g_fetchDevice = nullptr;

void BM_SoftOsciPollTick(benchmark::State& state)
{
    DataVisuFakeBackend backend;
    backend.set(377, 0, 2);
    QWidget window;
    auto* tab = new C_UiDataVisuSoftOsciTab(&window);
    tab->slotSetPBackend(&backend);
    window.resize(1000, 640);
    window.show();
    tab->getPollingTimer()->stop();
    QApplication::processEvents();
    int tick = 0;
    for (auto _ : state) {
        // waiting, triggered (the activity mark turns), waiting again
        backend.set(377, 1, (tick++ % 3) == 1 ? 3 : 2);
        QMetaObject::invokeMethod(tab, "slotPollingFunction");
    }
    state.counters["reads"] = backend.reads.size();
}
BENCHMARK(BM_SoftOsciPollTick)->Unit(benchmark::kMicrosecond)->UseRealTime();

void BM_SoftOsciFetchBlocksGui8x10k(benchmark::State& state)
{
    QWidget window;
    auto* tab = new C_UiDataVisuSoftOsciTab(&window);
    tab->slotSetPBackend(g_fetchDevice->backend.get());
    window.resize(1000, 640);
    window.show();
    tab->getPollingTimer()->stop();
    QApplication::processEvents();
    for (auto _ : state) {
        tab->slotReqDataLog();
        if (tab->getLastDataLogResult() != TOOL_ERROR_COM_NONE || !tab->getShownDataLog() ||
            tab->getShownDataLog()->m_timeStamps.size() != kFetchSamples) {
            state.SkipWithError("the recording was not fetched");
            break;
        }
    }
    state.counters["samples"] = kFetchSamples * kFetchChannels;
}
BENCHMARK(BM_SoftOsciFetchBlocksGui8x10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

void BM_Floor_ReadDataLogAlone8x10k(benchmark::State& state)
{
    QTemporaryDir local;
    for (auto _ : state) {
        C_ComDataLog log;
        if (g_fetchDevice->backend->readDataLog(local.filePath(QStringLiteral("SoftOszi")), &log) !=
                TOOL_ERROR_COM_NONE ||
            log.m_timeStamps.size() != kFetchSamples) {
            state.SkipWithError("the recording was not read");
            break;
        }
    }
}
BENCHMARK(BM_Floor_ReadDataLogAlone8x10k)->Unit(benchmark::kMillisecond)->UseRealTime()->Iterations(5);

} // namespace

int main(int argc, char** argv)
{
    QTemporaryDir folder;
    if (!folder.isValid())
        return 1;
    qputenv("HOME", folder.path().toLocal8Bit());
    qputenv("QT_QPA_PLATFORM", "offscreen");
    QDir::setCurrent(folder.path());
    QApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // The program's data files: the texts of the tab and its plotter.
    if (!pcCopyDataFolder(QStringLiteral(KM_PC_DATA_DIR), folder.path())) {
        std::fprintf(stderr, "the data folder could not be copied\n");
        return 1;
    }
    const QString accessCodes = folder.filePath("pc-AccessCode.conf");
    QFile::copy(QStringLiteral(KM_ACCESS_CODE_SETTINGS), accessCodes);
    CComAsipMaster::setAccessCodeSettingsFile(accessCodes);
    auto* device = new FetchDevice;
    device->generator = CtrlGeneratorProcess::startOnTemporaryBoard();
    if (!device->generator || !device->generator->started() || device->generator->servicePort() == 0) {
        std::fprintf(stderr, "ctrl_generator did not start or answer\n");
        return 1;
    }
    device->backend = std::make_unique<CComAsipEthernetBackend>();
    if (device->backend->setInterfaceConfiguration(CComInterfaceEthernetConfiguration(
            "127.0.0.1", device->generator->servicePort())) != TOOL_ERROR_COM_NONE ||
        device->backend->connectDevice() != TOOL_ERROR_COM_NONE) {
        std::fprintf(stderr, "no connection to ctrl_generator\n");
        return 1;
    }
    // The recording as the controller's read file of "SoftOszi".
    const QString placed =
        placeSoftOsziReadFile(*device->backend, QString::fromStdString(device->generator->root()), recordingBytes());
    if (!placed.isEmpty()) {
        std::fprintf(stderr, "the recording could not be placed: %s\n", qPrintable(placed));
        return 1;
    }
    g_fetchDevice = device;
    benchmark::RunSpecifiedBenchmarks();
    g_fetchDevice = nullptr;
    device->backend->disconnectDevice();
    delete device;
    CComAsipMaster::setAccessCodeSettingsFile(QString());
    return 0;
}
