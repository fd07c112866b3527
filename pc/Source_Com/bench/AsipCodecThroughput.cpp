// Codec cost of a 20-item parameter read: encoding the request and decoding
// the answer with the codec, against building and splitting the same bytes
// with plain appends and index arithmetic.
#include "Source_Com/CComAsipMasterProtocol.h"

#include <benchmark/benchmark.h>

#include <cstring>

namespace {

const int kItems = 20;

// Gives the items the indices 100 to 119, sub-index 1, matching what deviceAnswer writes.
CComParamDefList definitions()
{
    CComParamDefList list;
    for (int i = 0; i < kItems; ++i)
        list.append(CComParamDef(100 + i, 1, CComVariant::uint32));
    return list;
}

// The device's answer: status, service, then per item idx, sub, 00, type 7, value.
QByteArray deviceAnswer()
{
    // Builds 2 + 20 * 9 = 182 bytes, low byte first in index and value. Item 19 carries index 119
    // as 77 00 and value 19000 as 38 4A 00 00.
    QByteArray answer;
    answer.append(char(0x48));
    answer.append(char(0x01));
    for (int i = 0; i < kItems; ++i) {
        const int index = 100 + i;
        answer.append(char(index & 0xFF));
        answer.append(char(index >> 8));
        answer.append(char(1));
        answer.append(char(0));
        answer.append(char(7));
        const quint32 value = quint32(i * 1000);
        for (int b = 0; b < 4; ++b)
            answer.append(char((value >> (8 * b)) & 0xFF));
    }
    return answer;
}

// The list, the answer and the codec object are made before the loop, so that only encoding and
// decoding are timed; the value list is new in each pass and its growth is part of the cost.
void BM_CodecRead20(benchmark::State& state)
{
    const CComParamDefList list = definitions();
    const QByteArray answer = deviceAnswer();
    CComAsipMasterProtocol codec;
    for (auto _ : state) {
        QByteArray request = CComAsipMasterProtocol::buildReadRequest(list, 1);
        benchmark::DoNotOptimize(request);
        CComParamValList values;
        codec.parseParameterResponse(answer, &values);
        benchmark::DoNotOptimize(values);
    }
    // One item here is a whole 20-parameter exchange, not one parameter, and the plain variant
    // counts the same way.
    state.SetItemsProcessed(state.iterations());
}

// Serves as the lower bound for BM_CodecRead20: fixed offsets, no checks and a plain array for the
// results.
void BM_PlainAppendsRead20(benchmark::State& state)
{
    const QByteArray answer = deviceAnswer();
    struct Item {
        int index;
        int subIndex;
        quint32 value;
    };
    for (auto _ : state) {
        QByteArray request;
        request.append(char(0));
        request.append(char(0));
        request.append(char(1));
        for (int i = 0; i < kItems; ++i) {
            const int index = 100 + i;
            request.append(char(index & 0xFF));
            request.append(char(index >> 8));
            request.append(char(1));
            request.append(char(0xFF));
        }
        // The length byte does not count itself: 3 + 20 * 4 = 83 bytes give 82. It is filled in
        // last, once the size is known.
        request[0] = char(request.size() - 1);
        benchmark::DoNotOptimize(request);
        Item items[kItems];
        // Skips the status and service bytes; each item then takes 9 bytes, with its value at
        // offset 5.
        int p = 2;
        for (int i = 0; i < kItems; ++i) {
            const unsigned char* b = reinterpret_cast<const unsigned char*>(answer.constData()) + p;
            items[i].index = b[0] | (b[1] << 8);
            items[i].subIndex = b[2];
            // Copies the bytes in host order, which equals the answer's low-byte-first order on a
            // little-endian machine.
            std::memcpy(&items[i].value, b + 5, 4);
            p += 9;
        }
        benchmark::DoNotOptimize(items);
    }
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(BM_CodecRead20);
BENCHMARK(BM_PlainAppendsRead20);
