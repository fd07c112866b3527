// The serial port list of the machine's device folder next to a bare
// listing of that folder's names (the floor), measured in one run.
#include "Pkg_Connection/CGuiComPortList.h"

#include <benchmark/benchmark.h>

#include <dirent.h>

namespace {

void BM_BareDeviceFolderListing(benchmark::State& state)
{
    for (auto _ : state) {
        int count = 0;
        if (DIR* dir = ::opendir(kComPortDeviceFolder)) {
            while (::readdir(dir))
                ++count;
            ::closedir(dir);
        }
        benchmark::DoNotOptimize(count);
    }
}
BENCHMARK(BM_BareDeviceFolderListing);

void BM_ComPortListing(benchmark::State& state)
{
    for (auto _ : state) {
        QStringList ports = listComPorts(QLatin1String(kComPortDeviceFolder));
        benchmark::DoNotOptimize(ports);
    }
}
BENCHMARK(BM_ComPortListing);

} // namespace
