// One service-protocol exchange through the serial link layer against a
// raw write and read of the same bytes on the same kind of pseudo-terminal
// pair, the device side answering in both cases from the same thread code.
#include "fakes/ScriptedSerialDevice.h"

#include "Source_Com/CComSerialLinkLayer.h"

#include <benchmark/benchmark.h>

#include <QFile>

#include <fcntl.h>
#include <poll.h>
#include <termios.h>
#include <unistd.h>

namespace {

using H = ScriptedSerialDevice;

// A read of the device type (kParamDeviceType.1) and the controller's answer to it.
const QByteArray kRequest = H::hex("06 00 01 69 00 01 FF");
const QByteArray kRequestFrame = H::hex("AA 02 06 00 01 69 00 01 FF 12 EC 55");
const QByteArray kAnswer = H::hex("06 AA 01 0B 40 01 69 00 01 00 04 02 00 00 00 40 E8 55");

void serve(ScriptedSerialDevice& device)
{
    device.serveFrames([](const QByteArray&) { return kAnswer; });
    device.start();
}

void BM_AsipExchangeThroughLinkLayer(benchmark::State& state)
{
    ScriptedSerialDevice device;
    serve(device);
    CComSerialLinkLayer link;
    link.setPortName(device.path());
    if (!link.open(QIODevice::NotOpen)) {
        state.SkipWithError("port does not open");
        return;
    }
    QByteArray answer;
    for (auto _ : state) {
        if (link.transceive(&kRequest, &answer, CComSerialLinkLayer::e_pk_asip) != TOOL_ERROR_COM_NONE) {
            state.SkipWithError("exchange failed");
            break;
        }
        benchmark::DoNotOptimize(answer.data());
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_AsipExchangeThroughLinkLayer)->UseRealTime();

void BM_RawWriteAndReadOfTheSameBytes(benchmark::State& state)
{
    ScriptedSerialDevice device;
    serve(device);
    const int fd = ::open(QFile::encodeName(device.path()).constData(), O_RDWR | O_NOCTTY | O_NONBLOCK);
    termios tio{};
    ::tcgetattr(fd, &tio);
    ::cfmakeraw(&tio);
    ::tcsetattr(fd, TCSANOW, &tio);
    char buffer[64];
    for (auto _ : state) {
        if (::write(fd, kRequestFrame.constData(), kRequestFrame.size()) != kRequestFrame.size()) {
            state.SkipWithError("write failed");
            break;
        }
        int got = 0;
        while (got < kAnswer.size()) {
            pollfd pfd{fd, POLLIN, 0};
            ::poll(&pfd, 1, 1000);
            const ssize_t n = ::read(fd, buffer + got, sizeof buffer - got);
            if (n > 0) {
                got += static_cast<int>(n);
            }
        }
        benchmark::DoNotOptimize(buffer);
    }
    state.SetItemsProcessed(state.iterations());
    ::close(fd);
}
BENCHMARK(BM_RawWriteAndReadOfTheSameBytes)->UseRealTime();

} // namespace
