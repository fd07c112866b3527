// PDO figures, each beside its baseline in the same run:
//   - an RPDO frame into the process image with its callbacks, against a
//     plain 8-byte copy under the same dictionary lock;
//   - a trigger-index lookup over 7,620 keys, against a linear scan of the
//     same entries;
//   - TPDOs per second sent on the user-space line to a peer, against the
//     line's own endpoint-to-endpoint rate (DataLinkBench).

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "canopen/CANDriver.h"
#include "canopen/CRTRuntime.h"
#include "canopen/DLLInterface.h"
#include "canopen/Obd.h"
#include "canopen/Pdo.h"
#include "canopen/PdoTrigger.h"
#include "canopen/USRHooks.h"
#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"
#include "testsupport/TestBoardRoot.h"

namespace {

constexpr std::uint8_t kPdoBenchLine = 1;   // line 0 belongs to the line benchmarks

// startLine hands the raw data pointer of these vectors to the dictionary, so they must keep their
// size. There are two of them, so the line must be 0 or 1.
std::vector<std::uint8_t>& image(std::uint8_t line)
{
    static std::vector<std::uint8_t> bytes[2] = {std::vector<std::uint8_t>(kObdProcessImageSize),
                                                 std::vector<std::uint8_t>(kObdProcessImageSize)};
    return bytes[line];
}

long g_callbacks = 0;
std::uint8_t countCallback(std::uint8_t, std::uint16_t, std::uint8_t)
{
    ++g_callbacks;
    return 0;
}

// The benchmark library may call a benchmark function several times while it looks for an
// iteration count, so each line is set up on the first call and later calls return at once.
void startLine(std::uint8_t line)
{
    static bool started[2] = {};
    if (started[line])
        return;
    if (!CRT_ObdSemaphore[line])
        CRT_ObdSemaphore[line] = CRT_CreateSemaphore(CRT_SEMAPHORE_BINARY, "OBDSemaphore");
    OBD_SetLineParameters(line, 127, image(line).data());
    // The tables are built in steps. CO_PENDING asks for another call, and the communication
    // tables follow only when the loop has ended.
    while (OBD_InitTables(line) == CO_PENDING) {
    }
    OBD_InitCommTable(line);
    PDO_InitCommParams(line);
    USR_Hooks hooks{};
    hooks.accessCallback = countCallback;
    USR_SetHooks(&hooks);
    started[line] = true;
}

// PDO 0 of the direction: two UNSIGNED32 outputs, 8 bytes, type 255, valid.
void mapPdo(std::uint8_t line, PDO_Direction d, std::uint16_t cobId)
{
    PDO_RxParam* p = d == kPdoReceive ? PDO_GetRxParam(line, 0) : PDO_GetTxParam(line, 0);
    p->cobId = cobId;
    p->transmissionType = 255;
    p->count = 2;
    // Each entry packs index, sub-index and bit length: 0xA6800120 is 0xA680, sub-index 1, 0x20 =
    // 32 bits. Two of them fill the 64 bits of a frame.
    p->entries[0] = 0xA6800120;
    p->entries[1] = 0xA6800220;
    // The fields above are written straight into the record, so the PDO code has to be told of
    // both changes, the mapping first.
    PDO_Build(line, d, kPdoMappingChanged, 0);
    PDO_Build(line, d, kPdoCommunicationChanged, 0);
}

void BM_RpdoFrameToImageAndCallbacks(benchmark::State& state)
{
    startLine(kPdoBenchLine);
    mapPdo(kPdoBenchLine, kPdoReceive, 0x201);
    std::uint8_t frame[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    // Cleared for each run, because the counter below divides by the iterations of this run alone.
    g_callbacks = 0;
    for (auto _ : state) {
        // Changes the payload so that no two consecutive frames are equal; the byte wraps after
        // 255.
        frame[0]++;
        PDO_Receive(kPdoBenchLine, 0, 8, frame);
        benchmark::ClobberMemory();
    }
    state.counters["callbacks_per_frame"] =
        static_cast<double>(g_callbacks) / static_cast<double>(state.iterations());
}
BENCHMARK(BM_RpdoFrameToImageAndCallbacks);

void BM_PlainEightByteCopyUnderLock(benchmark::State& state)
{
    startLine(kPdoBenchLine);
    std::uint8_t frame[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::uint8_t* target = image(kPdoBenchLine).data() + 30480;
    for (auto _ : state) {
        frame[0]++;
        CRT_LockObd(kPdoBenchLine);
        std::memcpy(target, frame, 8);
        CRT_UnlockObd(kPdoBenchLine);
        benchmark::ClobberMemory();
    }
}
BENCHMARK(BM_PlainEightByteCopyUnderLock);

// 7,620 keys (every other offset of the first half of the image) and 4,096
// lookups of stored keys in an order the branch predictor cannot learn.
std::vector<std::uint16_t> fillTriggerIndex()
{
    PDO_TriggerRemove(kPdoBenchLine, 0);
    // Adds the keys in descending order, from 7619 * 2 = 15238 down to 0, so each new key is
    // smaller than those added before it.
    for (std::uint16_t k = 0; k < kPdoTriggerEntries; ++k)
        PDO_TriggerAdd(kPdoBenchLine, static_cast<std::uint16_t>((kPdoTriggerEntries - 1 - k) * 2),
                       static_cast<std::uint8_t>(k % 256));
    std::vector<std::uint16_t> keys;
    std::uint32_t x = 4711;
    for (int i = 0; i < 4096; ++i) {
        // Unsigned overflow wraps by definition, and the fixed seed gives both lookup benchmarks
        // the same sequence of keys.
        x = x * 1103515245u + 12345u;
        // The shift drops the low bits, which repeat with short periods in this kind of generator.
        // Remainder and doubling give an even key from 0 to 15238, so each lookup finds an entry.
        keys.push_back(static_cast<std::uint16_t>(((x >> 8) % kPdoTriggerEntries) * 2));
    }
    return keys;
}

void BM_TriggerLookup7620Keys(benchmark::State& state)
{
    std::vector<std::uint16_t> keys = fillTriggerIndex();
    // The mask 4095 wraps the position without a division; it must stay one less than the number
    // of keys, a power of two.
    std::size_t i = 0;
    for (auto _ : state)
        benchmark::DoNotOptimize(PDO_TriggerLookup(kPdoBenchLine, keys[i++ & 4095]));
}
BENCHMARK(BM_TriggerLookup7620Keys);

void BM_LinearScan7620Keys(benchmark::State& state)
{
    std::vector<std::uint16_t> keys = fillTriggerIndex();
    const PDO_TriggerIndex* x = PDO_GetTriggerIndex(kPdoBenchLine);
    std::size_t i = 0;
    for (auto _ : state) {
        const std::uint16_t key = keys[i++ & 4095];
        int found = -1;
        // last is the position of the last entry, not a count, hence the inclusive bound.
        for (int p = 0; p <= x->last; ++p) {
            if (x->entries[p].key == key) {
                found = p;
                break;
            }
        }
        benchmark::DoNotOptimize(found);
    }
}
BENCHMARK(BM_LinearScan7620Keys);

void BM_TpdosOnTheLine(benchmark::State& state)
{
    constexpr int kBurst = 64;
    std::string pattern = testMakeTempFolder("km09-pdobench");
    std::string dir = pattern;
    simBoardSetRoot(dir);
    SimCanHub* hub = SimCanHub_start("can0", -1, 125000, nullptr);
    DLL_InitLines();
    while (DLL_ResetController(0, DLL_RESET_FULL) == CAN_NOT_FINISHED) {
    }
    DLL_SetBitRate(0, 4);
    SimCanHub_waitEndpoints(hub, "ctrl", 1, 125000, 3000);
    startLine(0);
    mapPdo(0, kPdoTransmit, 0x181);
    PDO_EnableTx(0, 0);
    SimCanEndpoint* peer = SimCanEndpoint_open("can0", "peer");
    SimCanEndpoint_setBitRate(peer, 125000);
    SimCanEndpoint_setStarted(peer, 1);
    long received = 0;
    long refused = 0;
    SimCanFrame f{};
    for (auto _ : state) {
        for (int i = 0; i < kBurst; ++i) {
            image(0)[30480]++;
            refused += PDO_Transmit(0, 0, true);
        }
        // Collects the burst only after all of it was handed over. Each missing frame can cost the
        // full wait of 1000, which then counts in the measured time.
        for (int i = 0; i < kBurst; ++i)
            received += SimCanEndpoint_receive(peer, &f, 1000) > 0 ? 1 : 0;
    }
    // The rate counts frames that arrived, not frames sent. With 10 iterations and 638 arrivals,
    // 640 - 638 = 2 are reported as lost.
    state.SetItemsProcessed(received);
    state.counters["lost"] = static_cast<double>(state.iterations() * kBurst - received);
    state.counters["refused"] = static_cast<double>(refused);
    PDO_DisableTx(0, 0);
    CAN_CloseSocket(0);
    SimCanEndpoint_close(peer);
    SimCanHub_stop(hub);
    std::filesystem::remove_all(dir);
}
BENCHMARK(BM_TpdosOnTheLine)->UseRealTime();

}  // namespace
