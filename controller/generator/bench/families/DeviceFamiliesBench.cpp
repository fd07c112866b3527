// The device families on the system CAN line, side by side in one run:
// - dictionary start-up (the parameter manager's creation, which builds all
//   3,842 rows) with the line running against a line the front refuses to
//   start (the 180 process-image rows then drop out);
// - one read of an SDO row (S_DSP_NV_PULSE_FREQUENCY, node 2, 0x5102/00)
//   through the parameter manager against the bare front round trip of the
//   same object;
// - the latency from a value set on the simulated master DSP (its TPDO) to
//   the value of its process-image row (S_DSP_MDF_AI_PI_A).
// The simulated slave runs as its own process (canopen-slave-sim) with its
// generated objects file; the hub is hosted here.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include "adapter/OHardware.h"
#include "base/ByteOrder.h"
#include "canopen/CANDriver.h"
#include "canopen/CCANopenFront.h"
#include "canopen/OCANopenPackage.h"
#include "canopen/USRHooks.h"
#include "canopen/USRMaster.h"
#include "framework/Framework.h"
#include "generator/GeneratorConfigFiles.h"
#include "model/CANopenAccess.h"
#include "model/CEepromSegment.h"
#include "model/CFileSegment.h"
#include "model/CParameter.h"
#include "model/CParameterManager.h"
#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/TestBoardRoot.h"
#include "testsupport/services/ManagerTeardown.h"

namespace {

namespace fs = std::filesystem;

// Parameter numbers handed to the manager: 1000 is the row that follows the slave's process data,
// 5201 the row read by SDO.
constexpr std::uint16_t kPiA = 1000;
constexpr std::uint16_t kPulseFrequency = 5201;

// Only its address is used, as a non-null handle of either type; none of the functions below reads
// through it.
int gDummy;
CCANopenNetworkManager* line1Manager() { return reinterpret_cast<CCANopenNetworkManager*>(&gDummy); }
CCANopenNetworkManager* noManager() { return nullptr; }
CCANopenMasterNode* masterOf(CCANopenNetworkManager*) { return reinterpret_cast<CCANopenMasterNode*>(&gDummy); }
// Answers the same for whichever node is asked about, so the slave's real state does not enter
// through this table.
std::uint8_t operational(CCANopenNetworkManager*, std::uint8_t) { return 4; }
std::uint8_t masterNodeId(CCANopenMasterNode*) { return 1; }
// Filled by position, so the functions must stay in the order of the struct's members. At
// namespace scope its address remains valid for the whole run once line() has passed it on.
const CANopenNetworkServices kNetwork = {line1Manager, noManager, masterOf, operational, masterNodeId};

// The work happens on the first call only. A failure is kept as an empty string and not tried
// again, and hub() tests for that before it starts anything.
const std::string& boardRoot() {
    static const std::string root = [] {
        std::string pattern = testMakeTempFolder("km09-familiesbench");
        if (pattern.empty() || simBoardSetRoot(pattern) != 0) {
            return std::string();
        }
        frameworkInit();
        unsetenv("KM09_CAN_BACKEND");
        return pattern;
    }();
    return root;
}

// Ends the stack and forgets the front of line 1.
void endLine() {
    // Fetched first because it is destroyed last, once the steps between have ended the stack and
    // cleared the hardware layer.
    CCANopenFront* front = OHardware_getCanLine(1);
    USR_Terminate();
    // Without this wait the hooks and the socket could be taken away from a stack that is still
    // winding down.
    USR_WaitTerminated();
    USR_SetHooks(nullptr);
    CAN_CloseSocket(0);
    OHardware_setCanFrontOps(nullptr);
    OHardware_init();
    CCANopenFront_Destroy(front);
}

// One hub serves all the benchmarks here and is not stopped before the process ends. Asking for
// boardRoot() first makes sure the board's root is set before the line opens; a null result is
// final.
SimCanHub* hub() {
    static SimCanHub* hub = [] {
        std::string error;
        return boardRoot().empty() ? nullptr : SimCanHub_start("can0", -1, 125000, &error);
    }();
    return hub;
}

// Creating the manager with the line's bit-rate code: 4 runs, 9 is refused.
void dictionaryStart(benchmark::State& state, std::int32_t baudCode) {
    if (hub() == nullptr) {
        state.SkipWithError("no hub");
        return;
    }
    std::uint16_t count = 0;
    for (auto _ : state) {
        // Every pass starts from a freshly initialised hardware layer and CANopen package, as
        // endLine() took the previous ones down. The line's configuration has to be in place
        // before the manager is created, and all of this stays outside the timed span.
        OHardware_init();
        OCANopenPackage_init();
        OHardware_setCanLineConfig(1, baudCode, 1);
        const auto begin = std::chrono::steady_clock::now();
        CParameterManager* manager = CParameterManager_Create();
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        if (manager == nullptr) {
            state.SkipWithError("no manager");
            break;
        }
        // Holds the count of the last start; comparing the counter of the two benchmarks shows how
        // many rows a refused line costs.
        count = CParameterManager_getDictionaryCount(manager);
        // Taken down in reverse: the manager goes before the adapter, and the line with its front
        // goes last.
        testDestroyParameterManager(manager);
        OHardware_destroyAdapter();
        endLine();
    }
    state.counters["parameters"] = count;
}

void BM_DictionaryStartWithLine(benchmark::State& state) { dictionaryStart(state, 4); }
void BM_DictionaryStartWithoutLine(benchmark::State& state) { dictionaryStart(state, 9); }

// The running line with the master DSP as node 2, its master RPDO set up.
struct Line {
    std::unique_ptr<ChildProcess> sim;
    // Plain pointers that this struct does not release; they stay in use until the process ends.
    CParameterManager* manager = nullptr;
    CCANopenFront* front = nullptr;
    // Set only after the slave itself has reported being operational, so the benchmarks need to
    // test nothing else.
    bool ready = false;
};

// Matches a part of a line and discards the lines before it, so a caller cannot look for those
// again. The deadline is tested between reads of up to 50 ms and may be overrun by about one of
// them.
bool readUntil(ChildProcess& child, const std::string& text, int ms) {
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(ms);
    std::string line;
    while (std::chrono::steady_clock::now() < end) {
        if (child.readLine(&line, 50) && line.find(text) != std::string::npos) {
            return true;
        }
    }
    return false;
}

// Writes an entry of the master's own object dictionary (node 1) through the SDO interface. Four
// bytes go out as UNSIGNED32, big-endian, so 0x80000182 becomes 80 00 01 82; otherwise a single
// byte goes out as UNSIGNED8. Returns 0 on success and -1 when no slot was given.
int ownWrite(CCANopenFront* front, std::uint16_t index, std::uint8_t subindex, std::uint32_t value, int size) {
    std::uint8_t data[4] = {};
    std::uint8_t got = 0;
    if (size == 4) {
        putBe32(data, value);
    } else {
        data[0] = static_cast<std::uint8_t>(value);
    }
    CCANopenSdoRequest request{};
    request.nodeId = 1;
    request.index = index;
    request.subindex = subindex;
    request.direction = kSdoWrite;
    request.dataType = size == 4 ? 7 : 5;
    request.status = &got;
    request.data = data;
    request.size = static_cast<std::uint8_t>(size);
    request.timeout = 1000;
    // The lock is held from the request to its result. The request points at locals of this
    // function, so the result is awaited before returning, for longer (2000) than the request's
    // own time-out (1000).
    CCANopenFront_lock(front);
    const int slot = CCANopenFront_sdoRequest(front, &request);
    const int result = slot < 0 ? -1 : CCANopenFront_sdoResult(front, slot, 2000, nullptr);
    CCANopenFront_unlock(front);
    return result;
}

// Sets the line up once, on first use; any early return leaves ready false, and later calls get
// that same result.
Line& line() {
    static Line l = [] {
        Line made;
        if (hub() == nullptr) {
            return made;
        }
        const std::string objects = boardRoot() + "/objects";
        if (GeneratorConfigFiles_write(boardRoot() + "/opt/ZQ/prog/config", objects) != 0) {
            return made;
        }
        made.sim = std::make_unique<ChildProcess>(
            std::vector<std::string>{KM_CANOPEN_SLAVE_SIM_TOOL, "--root", boardRoot(), "--log", objects + "/sdo.log",
                                     "can0", "--node", "2", "--objects", objects + "/node2.objects"},
            true, true);
        // The slave must be up before the master starts, or it could miss the NMT start command
        // sent below.
        if (!made.sim->started() || !readUntil(*made.sim, "ready", 3000)) {
            return made;
        }
        OHardware_init();
        OCANopenPackage_init();
        OHardware_setCanLineConfig(1, 4, 1);
        CANopenAccess_setNetwork(&kNetwork);
        made.manager = CParameterManager_Create();
        made.front = OHardware_getCanLine(1);
        if (made.manager == nullptr || made.front == nullptr) {
            return made;
        }
        for (int k = 0; k < 3000 && CCANopenFront_isRunning(made.front) != 1; ++k) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        CCANopenNodeConfig node{2, 1500};
        CCANopenFront_addNode(made.front, &node);
        // A CANopen node sends its PDOs only in the operational state, which this command asks
        // for.
        CCANopenFront_nmtCommand(made.front, kCoFrontNmtStart, 2, 0);
        // RPDO 1: the master DSP's TPDO 1 (0x182) onto A580/01..04
        bool configured = ownWrite(made.front, 0x1400, 1, 0x80000182u, 4) == 0 &&
                          ownWrite(made.front, 0x1600, 0, 0, 1) == 0;
        // Each mapping entry is index, subindex and length in bits: k = 1 gives 0xA5800110, which
        // is A580/01 with 16 bits. The PDO was disabled (bit 31 of its COB-ID) and its count set
        // to 0 beforehand, as the mapping may only change then.
        for (std::uint32_t k = 1; k <= 4 && configured; ++k) {
            configured = ownWrite(made.front, 0x1600, static_cast<std::uint8_t>(k), 0xA5800010u | k << 8, 4) == 0;
        }
        // The count of 4 activates the mapping, 4 x 16 bits filling the 8-byte frame. Type 255
        // makes reception event-driven, and the COB-ID without bit 31 comes last, so the PDO turns
        // valid only when complete.
        configured = configured && ownWrite(made.front, 0x1600, 0, 4, 1) == 0 &&
                     ownWrite(made.front, 0x1400, 2, 255, 1) == 0 && ownWrite(made.front, 0x1400, 1, 0x182u, 4) == 0;
        // The NMT command may take a while to reach the slave, so its state is asked for up to 50
        // times, about 5 s in all.
        for (int k = 0; k < 50 && configured; ++k) {
            made.sim->writeInput("state 2\n");
            if (readUntil(*made.sim, "ok 5 operational", 100)) {
                made.ready = true;
                break;
            }
        }
        return made;
    }();
    return l;
}

void BM_SdoRowReadThroughManager(benchmark::State& state) {
    Line& l = line();
    if (!l.ready) {
        state.SkipWithError("line not ready");
        return;
    }
    for (auto _ : state) {
        std::uint16_t value = 0;
        if (CParameterManager_getValue(l.manager, kPulseFrequency, 1, &value, sizeof value) != 0) {
            state.SkipWithError("read failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
}

void BM_SdoBareFrontRoundTrip(benchmark::State& state) {
    Line& l = line();
    if (!l.ready) {
        state.SkipWithError("line not ready");
        return;
    }
    for (auto _ : state) {
        std::uint8_t value[4] = {};
        std::uint8_t size = 0;
        CCANopenSdoRequest request{};
        request.nodeId = 2;
        // The subindex stays 0 from the value initialisation, giving the same object as the
        // manager's row.
        request.index = 0x5102;
        request.direction = kSdoRead;
        request.dataType = 7;
        request.status = &size;
        request.data = value;
        request.size = 4;
        request.timeout = 100;
        CCANopenFront_lock(l.front);
        const int slot = CCANopenFront_sdoRequest(l.front, &request);
        const int result = slot < 0 ? -1 : CCANopenFront_sdoResult(l.front, slot, 400, nullptr);
        CCANopenFront_unlock(l.front);
        if (result != 0) {
            state.SkipWithError("transfer failed");
            break;
        }
        benchmark::DoNotOptimize(value);
    }
}

void BM_TransmitPdoToParameterValue(benchmark::State& state) {
    Line& l = line();
    if (!l.ready) {
        state.SkipWithError("line not ready");
        return;
    }
    std::uint16_t next = 100;
    for (auto _ : state) {
        // Alternates 200, 100, 200, so each pass waits for a real change; a repeated value would
        // match the old one at once. An even number of passes ends on 100, which also differs from
        // the first value of a further run.
        next = next == 100 ? 200 : 100;
        const auto begin = std::chrono::steady_clock::now();
        l.sim->writeInput("set 2 0x2000 1 " + std::to_string(next) + "\n");
        std::uint16_t value = 0;
        const auto deadline = begin + std::chrono::seconds(2);
        // Polls without sleeping, so the resolution is one read of the row. A failed read counts
        // as not yet arrived.
        while ((CParameterManager_getValue(l.manager, kPiA, 1, &value, sizeof value) != 0 || value != next) &&
               std::chrono::steady_clock::now() < deadline) {
        }
        // Taken before the slave's answer is read, which keeps that pipe read out of the latency.
        state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count());
        if (value != next) {
            state.SkipWithError("value did not arrive");
            break;
        }
        readUntil(*l.sim, "ok", 1000);  // the command's answer, so the pipe never fills
    }
}

// The order matters: benchmarks run as registered, and these two reinitialise the hardware layer
// and end the stack on each pass, which would pull the line from under the three below once line()
// has built it.
BENCHMARK(BM_DictionaryStartWithLine)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_DictionaryStartWithoutLine)->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
// Real time, because the thread mostly waits for the slave's answer and its CPU time would leave
// that out.
BENCHMARK(BM_SdoRowReadThroughManager)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_SdoBareFrontRoundTrip)->UseRealTime()->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_TransmitPdoToParameterValue)->UseManualTime()->Iterations(200)->Unit(benchmark::kMicrosecond);

}  // namespace
