// Figures of the network records, each against its baseline in the same run:
// - an SDO read of 0x1000 from simulated node 5 through CSdoClient against
//   the bare front request and result (the client adds the line test, the
//   lock and its bookkeeping);
// - reading a slave assignment list of 127 nodes into node tables against
//   Expat alone with empty handlers on the same file.

#include <benchmark/benchmark.h>
#include <expat.h>

#include <chrono>
#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <thread>

#include "adapter/OHardware.h"
#include "canopen/CANDriver.h"
#include "canopen/CCANopenFront.h"
#include "canopen/NmtOwnNode.h"
#include "canopen/OCANopenPackage.h"
#include "canopen/USRHooks.h"
#include "canopen/USRMaster.h"
#include "model/CParameterManager.h"
#include "sim/SimCanLine.h"
#include "system/logging/CLoggingManager.h"
#include "testsupport/ChildProcess.h"
#include "testsupport/SimTestRoot.h"
#include "update/CCANopenAssignmentList.h"
#include "update/CCANopenMasterNode.h"
#include "update/CCANopenPdo.h"
#include "update/CCANopenSlaveNode.h"
#include "update/CSdoClient.h"

// No parameters (no dictionary installed) and no event history in the figures.
CLoggingManager* CLoggingManager_getInstance(void) { return nullptr; }
void CLoggingManager_logEvent(CLoggingManager*, std::uint32_t, std::int32_t, std::int32_t) {}

namespace {

// ---------------------------------------------------------------- SDO read

struct Line {
    // Members are destroyed in reverse order, so the directory outlives the slave process that
    // logs into it.
    SimTestRoot root;
    SimCanHub* hub = nullptr;
    std::unique_ptr<ChildProcess> sim;
    CCANopenFront* front = nullptr;

    Line() {
        unsetenv("KM09_CAN_BACKEND");
        std::string error;
        // The hub comes first because the slave process started below joins the same "can0".
        hub = SimCanHub_start("can0", -1, 125000, &error);
        const std::string objects = root.dir() + "/node5.txt";
        // The temporary stream closes at the end of this statement, so the object file is complete
        // on disk before the child process is started with it.
        std::ofstream(objects) << "0x1000 0 UNSIGNED32 ro 0x00020191\n";
        sim.reset(new ChildProcess({KM_CANOPEN_SLAVE_SIM_TOOL, "--root", root.dir(), "--log", root.dir() + "/log",
                                    "can0", "--node", "5", "--objects", objects},
                                   true, true));
        std::string line;
        for (int i = 0; i < 50 && line.find("ready") == std::string::npos; ++i)
            sim->readLine(&line, 100);
        OHardware_init();
        NMT_ResetLines();
        OCANopenPackage_init();
        OHardware_setCanLineConfig(1, 4, 1);
        // The wait below takes at most 5000 sleeps of 1 ms, so at least 5 s when the front never
        // runs; a null front ends it at once.
        front = OHardware_getCanLine(1);
        for (int i = 0; i < 5000 && front != nullptr && !CCANopenFront_isRunning(front); ++i)
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    // Takes the line down from the top: the master is told to end and waited for before its socket
    // and front go away, then the slave process ends, and the hub both sides used stops last.
    ~Line() {
        USR_Terminate();
        USR_WaitTerminated();
        USR_SetHooks(nullptr);
        CAN_CloseSocket(0);
        CCANopenFront_Destroy(front);
        OHardware_init();
        sim.reset();
        SimCanHub_stop(hub);
    }
};

Line& line() {
    // Built on first use and shared by both SDO benchmarks, so a run filtered to the list
    // benchmarks starts no slave process.
    static Line l;
    return l;
}

void BM_SdoReadThroughTheClient(benchmark::State& state) {
    // Brings the line up before the client is created and outside the timed loop; the reference
    // itself is not used further.
    Line& l = line();
    CSdoClient* client = CSdoClient_Create(1, 5);
    std::uint8_t bytes[4];
    for (auto _ : state) {
        // Set again for every read, because the call gets its address and may change it.
        std::uint8_t size = 4;
        if (CSdoClient_read(client, 0x1000, 0, 7, 0, &size, bytes, 4) != 0)
            state.SkipWithError("read failed");
    }
    CSdoClient_Destroy(client);
    (void)l;
}
// Real time is measured because the answer comes from another process; the CPU time of this thread
// would leave out the waiting.
BENCHMARK(BM_SdoReadThroughTheClient)->UseRealTime()->MinTime(2.0);

void BM_SdoReadBareFront(benchmark::State& state) {
    Line& l = line();
    std::uint8_t bytes[4];
    std::uint8_t size = 4;
    CCANopenSdoRequest r{};
    r.nodeId = 5;
    r.index = 0x1000;
    r.direction = kSdoRead;
    r.dataType = 7;
    // The request keeps pointers to size and bytes, so both are declared outside the loop and
    // outlive every transfer.
    r.status = &size;
    r.data = bytes;
    r.size = 4;
    r.timeout = 100;
    for (auto _ : state) {
        CCANopenFront_lock(l.front);
        // The lock is held from the request until its result is fetched. A negative slot means
        // there is nothing to wait for, and the result call is skipped.
        const int slot = CCANopenFront_sdoRequest(l.front, &r);
        std::uint32_t abort = 0;
        if (slot < 0 || CCANopenFront_sdoResult(l.front, slot, 400, &abort) != 0)
            state.SkipWithError("read failed");
        CCANopenFront_unlock(l.front);
    }
}
BENCHMARK(BM_SdoReadBareFront)->UseRealTime()->MinTime(2.0);

// ---------------------------------------------------------- list reading

struct ListFile {
    SimTestRoot root;
    std::string boardPath = "/opt/ZQ/prog/config/qr77_big.xml";
    std::string hostPath;
    ListFile() {
        CCANopenNodeTables t;
        CCANopenNodeTables_init(&t, 1);
        // The master takes node 127 and the loop below ids 1 to 126, which together make the 127
        // nodes of the list.
        t.master = CCANopenMasterNode_Create(1, 127);
        for (std::uint8_t id = 1; id <= 126; ++id) {
            CCANopenSlaveNode* s = CCANopenSlaveNode_Create(1, id);
            s->deviceType = 0x20191;
            s->vendorID = 0x5A51;
            s->heartbeatTime = 100;
            s->pdoParameters = 1;
            s->pdoMapping = 1;
            for (std::uint16_t n = 1; n <= 2; ++n) {
                CCANopenPdo* rx = CCANopenPdo_Create(n);
                // Receive PDOs get 0x200 + id and 0x300 + id: node 5 has 0x205 for n = 1 and 0x305
                // for n = 2.
                CCANopenPdo_setCobId(rx, 0x100u * (n + 1) + id);
                // A mapping entry holds index, sub-index and bit length: k = 1 gives 0x20000110,
                // object 0x2000 sub 1 with 16 bits. Four of them fill the 8 bytes of a CAN frame.
                for (std::uint8_t k = 1; k <= 4; ++k)
                    CCANopenPdo_setMapping(rx, k, 0x20000010u + (k << 8));
                CCANopenSlaveNode_addReceivePdo(s, rx);
                CCANopenPdo* tx = CCANopenPdo_Create(n);
                // Transmit PDOs get 0x180 + id and 0x280 + id, so node 5 has 0x185 and 0x285,
                // apart from the receive ids.
                CCANopenPdo_setCobId(tx, 0x100u * n + 0x80 + id);
                CCANopenPdo_setEventTimer(tx, 100);
                CCANopenPdo_setHighestSubIndex(tx, 5);
                for (std::uint8_t k = 1; k <= 4; ++k)
                    CCANopenPdo_setMapping(tx, k, 0x21000010u + (k << 8));
                CCANopenSlaveNode_addTransmitPdo(s, tx);
            }
            t.slaves[id] = s;
        }
        CCANopenNodeTables_writeAssignment(&t, boardPath.c_str(), 0);
        CCANopenNodeTables_clear(&t);
        // The list reader takes the board path, while plain fopen in the Expat baseline needs the
        // host path of the same file.
        hostPath = simBoardPath(boardPath);
    }
};

ListFile& listFile() {
    static ListFile f;
    return f;
}

void BM_ReadListIntoNodeTables(benchmark::State& state) {
    ListFile& f = listFile();
    for (auto _ : state) {
        // Fresh tables in each pass, so the figure covers creating the nodes as well as reading
        // the file.
        CCANopenNodeTables t;
        CCANopenNodeTables_init(&t, 1);
        if (CCANopenNodeTables_loadAssignment(&t, f.boardPath.c_str()) != 0 || t.slaves[126] == nullptr)
            state.SkipWithError("load failed");
        // Clearing is timed too; without it the nodes of every pass would pile up in memory.
        CCANopenNodeTables_clear(&t);
    }
}
BENCHMARK(BM_ReadListIntoNodeTables);

void onStart(void*, const char*, const char**) {}
void onEnd(void*, const char*) {}

void BM_ExpatWithEmptyHandlers(benchmark::State& state) {
    ListFile& f = listFile();
    for (auto _ : state) {
        std::FILE* in = std::fopen(f.hostPath.c_str(), "rb");
        // A parser that has been given its final block takes no second document without a reset,
        // so each pass creates its own.
        XML_Parser parser = XML_ParserCreate(nullptr);
        XML_SetElementHandler(parser, onStart, onEnd);
        char block[8192];
        for (;;) {
            const std::size_t n = std::fread(block, 1, sizeof block, in);
            // A short read marks the end: 20000 bytes come as 8192, 8192 and 3616. A file of
            // exactly 16384 bytes needs a third read of 0 bytes, which Expat accepts as the final
            // block.
            const int last = n < sizeof block;
            if (XML_Parse(parser, block, static_cast<int>(n), last) == XML_STATUS_ERROR)
                state.SkipWithError("parse failed");
            if (last)
                break;
        }
        XML_ParserFree(parser);
        std::fclose(in);
    }
}
BENCHMARK(BM_ExpatWithEmptyHandlers);

}  // namespace
