// Cost of the typed value on the road of a device answer: copy a value,
// decode the item's bytes, format the text; against copying the same bytes
// with memcpy and formatting the number with QString::number.
#include "Source_Com/CComVariant.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

const char kItem[4] = {0x78, 0x56, 0x34, 0x12};

void BM_VariantCopyDecodeFormat(benchmark::State& state)
{
    const CComVariant prototype(CComVariant::uint32);
    QByteArray bytes(kItem, sizeof(kItem));
    for (auto _ : state) {
        CComVariant value(prototype);
        value.fromByteArray(CComVariant::uint32, bytes);
        QString text = CComVariant::toString(value, 10, 1.0, 'f', 3);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_MemcpyAndNumber(benchmark::State& state)
{
    QByteArray bytes(kItem, sizeof(kItem));
    for (auto _ : state) {
        quint32 raw;
        std::memcpy(&raw, bytes.constData(), sizeof(raw));
        benchmark::DoNotOptimize(raw);
        QString text = QString::number(double(raw), 'f', 3);
        benchmark::DoNotOptimize(text);
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_VariantCopyOnly(benchmark::State& state)
{
    CComVariant value(CComVariant::uint32);
    for (auto _ : state) {
        CComVariant copy(value);
        benchmark::DoNotOptimize(copy);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_VariantCopyDecodeFormat);
BENCHMARK(BM_MemcpyAndNumber);
BENCHMARK(BM_VariantCopyOnly);
