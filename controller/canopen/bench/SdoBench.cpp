// SDO figures between two nodes on one user-space line (line 0 node 127
// client, line 1 node 5 server), measured side by side:
// - expedited upload round trips of the SDO client and server against a
//   bare request/answer frame pair between the same two lines;
// - 255 bytes uploaded segmented against block (block size 3) from a
//   scripted server on line 1.

#include <benchmark/benchmark.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>

#include "canopen/CANDriver.h"
#include "canopen/CRTRuntime.h"
#include "canopen/DLLInterface.h"
#include "canopen/NMTDispatch.h"
#include "canopen/Obd.h"
#include "canopen/SdoAccess.h"
#include "canopen/SdoClient.h"
#include "canopen/SdoServer.h"
#include "canopen/Sync.h"
#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"
#include "testsupport/TestBoardRoot.h"

namespace {

std::uint8_t preOperational(std::uint8_t) { return NMT_STATE_PRE_OPERATIONAL; }

// Holds the whole set-up for one benchmark run. The dictionary is given pointers into image, so
// the object must outlive every transfer and the vectors must not be resized after start().
struct TwoNodes {
    std::string dir;
    SimCanHub* hub = nullptr;
    std::vector<std::uint8_t> image[2];

    TwoNodes() {
        std::string pattern = testMakeTempFolder("km09-sdobench");
        dir = pattern;
        simBoardSetRoot(dir);
        DLL_InitLines();
        DLL_SetRxCallback([](std::uint8_t) {});
        std::snprintf(CAN_LineNames[1], sizeof CAN_LineNames[1], "can0");
        hub = SimCanHub_start("can0", -1, 125000, nullptr);
        for (std::uint8_t line = 0; line < 2; ++line) {
            while (DLL_ResetController(line, DLL_RESET_FULL) == CAN_NOT_FINISHED) {
            }
            DLL_SetBitRate(line, 4);
        }
        // Both controllers have to be on the hub before the first frame, or a request could go out
        // with nobody there to hear it.
        SimCanHub_waitEndpoints(hub, "ctrl", 2, 125000, 3000);
        NMT_DispatchHandlers h{};
        h.ownState = preOperational;
        h.sdoServerReceive = &SDO_ServerReceive;
        h.sdoClientReceive = &SDO_ClientReceive;
        NMT_SetDispatchHandlers(&h);
        start(0, 127);
        start(1, 5);
    }
    ~TwoNodes() {
        NMT_SetDispatchHandlers(nullptr);
        for (std::uint8_t line = 0; line < 2; ++line) {
            // Takes the image pointer back from the dictionary before the vectors are destroyed
            // with this object.
            OBD_SetLineParameters(line, 0, nullptr);
            CAN_CloseSocket(line);
        }
        std::snprintf(CAN_LineNames[1], sizeof CAN_LineNames[1], "can1");
        SimCanHub_stop(hub);
        std::error_code ec;
        // The overload with an error code reports a failed removal there instead of throwing out
        // of the destructor.
        std::filesystem::remove_all(dir, ec);
    }
    void start(std::uint8_t line, std::uint8_t node) {
        if (!CRT_ObdSemaphore[line]) CRT_ObdSemaphore[line] = CRT_CreateSemaphore(CRT_SEMAPHORE_BINARY, "OBDSemaphore");
        image[line].assign(kObdProcessImageSize, 0);
        OBD_SetLineParameters(line, node, image[line].data());
        // An earlier TwoNodes in this process has already run the table set-up to its end, so the
        // step is put back before the loop below.
        OBD_ResetInitStep(line);
        while (OBD_InitTables(line) == CO_PENDING) {
        }
        OBD_InitCommTable(line);
        // Keeps SYNC frames of this node off the line, where they would take bus time from the
        // measured transfers.
        SYNC_DisableProducer(line);
        OBD_InitSdoServerParams(line);
        OBD_InitSdoClientParams(line);
        OBD_InitCommObjects(line);
        SDO_SetOwnNodeId(line, node);
        while (SDO_InitChannels(line) == CO_PENDING) {
        }
        SDO_ResetRequests(line);
    }
};

void dispatch(std::uint8_t line) {
    while (NMT_DispatchFrame(line) != NMT_DISPATCH_EMPTY) {
    }
}

// Serves both lines before each poll, so an answer that has already arrived is seen in the same
// pass. Returns the client's final result, 0 for success.
std::uint8_t finish() {
    std::uint8_t r;
    for (;;) {
        dispatch(0);
        dispatch(1);
        r = SDO_ClientPoll(0, 1, nullptr);
        if (r != CO_PENDING) return r;
    }
}

void BM_SdoExpeditedRoundTrip(benchmark::State& state) {
    TwoNodes nodes;
    SDO_ConfigureClientChannel(0, 1, 5);
    std::uint8_t buffer[4];
    for (auto _ : state) {
        SDO_ClientStartUpload(0, 1, 0x3000, 0, 4, kObdUnsigned32, buffer, 0);
        if (finish() != 0) state.SkipWithError("transfer failed");
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_SdoExpeditedRoundTrip)->UseRealTime();

// The same two lines, one request frame and one answer, no protocol.
void BM_BareFramePairRoundTrip(benchmark::State& state) {
    TwoNodes nodes;
    DLL_RegisterCobId(1, 0x7E0, 8, DLL_KIND_PLAIN, 0x0001);
    DLL_RegisterCobId(0, 0x7E1, 8, DLL_KIND_PLAIN, 0x0001);
    // Has the shape of an upload request: command 0x40, then index 0x3000 with the low byte first,
    // the same object the expedited benchmark reads.
    std::uint8_t data[8] = {0x40, 0, 0x30, 0};
    std::uint16_t code;
    std::uint8_t length;
    for (auto _ : state) {
        DLL_SendFrame(0, 0x7E0, 8, data);
        while (DLL_GetNextFrame(1, &code, &length) == nullptr) {
        }
        DLL_ReleaseFrame(1);
        DLL_SendFrame(1, 0x7E1, 8, data);
        while (DLL_GetNextFrame(0, &code, &length) == nullptr) {
        }
        DLL_ReleaseFrame(0);
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_BareFramePairRoundTrip)->UseRealTime();

// A scripted server of 255 bytes on line 1 for node 9 (0x609 / 0x589). Its
// initiate answers carry the request's index and sub-index, as the client
// checks.
struct ScriptedServer {
    std::uint8_t value[255];
    // Next byte of value to send. It runs on across segments and blocks, so upload255 sets it back
    // to 0 before each transfer.
    unsigned offset = 0;
    std::uint8_t seq = 0;
    bool done = false;

    void send(std::uint8_t* f) { DLL_SendFrame(1, 0x589, 8, f); }
    // Sends up to three segments numbered from 1, the last of the value marked with 0x80. The 255
    // bytes need 37 segments: twelve full blocks carry 252 bytes, and the thirteenth is a single
    // segment 0x81 with 3 bytes.
    void sendBlock() {
        for (std::uint8_t s = 1; s <= 3 && offset < 255; ++s) {
            std::uint8_t f[8] = {s};
            unsigned n = 255 - offset < 7 ? 255 - offset : 7;
            std::memcpy(f + 1, value + offset, n);
            offset += n;
            if (offset == 255) f[0] |= 0x80;
            send(f);
        }
    }
    void handle(const std::uint8_t* r) {
        std::uint8_t f[8] = {};
        switch (r[0]) {
        case 0x40: f[0] = 0x41; std::memcpy(f + 1, r + 1, 3); f[4] = 255; send(f); break;
        case 0x60: case 0x70: {
            unsigned n = 255 - offset < 7 ? 255 - offset : 7;
            // The answer repeats the toggle bit of the request, which alternates between 0x60 and
            // 0x70.
            f[0] = static_cast<std::uint8_t>(r[0] & 0x10);
            // Bits 1 to 3 give the unused bytes and bit 0 marks the end: with 3 bytes left, (7 -
            // 3) << 1 | 1 = 9.
            if (offset + n == 255) f[0] |= static_cast<std::uint8_t>((7 - n) << 1 | 1);
            std::memcpy(f + 1, value + offset, n);
            offset += n;
            send(f);
            break;
        }
        case 0xA0: f[0] = 0xC2; std::memcpy(f + 1, r + 1, 3); f[4] = 255; send(f); break;
        case 0xA3: sendBlock(); break;
        case 0xA2:
            // An acknowledgement counts for the entire block; its sequence number is not read and
            // nothing is sent again. Once all bytes are out, the end frame is 0xC1 | 4 << 2 =
            // 0xD1, for 4 unused bytes in the last segment.
            if (offset < 255) sendBlock();
            else { f[0] = static_cast<std::uint8_t>(0xC1 | (7 - 3) << 2); send(f); }   // 255 = 36 * 7 + 3
            break;
        case 0xA1: done = true; break;
        default: break;
        }
    }
    void step() {
        std::uint16_t code;
        std::uint8_t length;
        while (const std::uint8_t* r = DLL_GetNextFrame(1, &code, &length)) {
            // The frame is copied out because its buffer is given back before handle() sends the
            // answers. Copying 8 bytes fits the length 0x609 is registered with.
            std::uint8_t copy[8];
            std::memcpy(copy, r, 8);
            DLL_ReleaseFrame(1);
            handle(copy);
        }
    }
};

void upload255(benchmark::State& state, std::uint8_t block) {
    TwoNodes nodes;
    SDO_ConfigureClientChannel(0, 1, 9);
    DLL_RegisterCobId(1, 0x609, 8, DLL_KIND_PLAIN, 0x0001);
    std::uint8_t buffer[255];
    ScriptedServer server;
    // Each byte equals its position, so a segment stored in the wrong place fails the comparison
    // below.
    for (unsigned i = 0; i < 255; ++i) server.value[i] = static_cast<std::uint8_t>(i);
    for (auto _ : state) {
        server.offset = 0;
        SDO_ClientStartUpload(0, 1, 0x2200, 1, 255, kObdOctetString, buffer, block);
        // Nothing runs the client's time-out here: a transfer that stalls
        // (an answer the client does not take) ends the benchmark after 1 s.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(1);
        std::uint8_t r;
        for (unsigned spins = 1;; ++spins) {
            server.step();
            dispatch(0);
            r = SDO_ClientPoll(0, 1, nullptr);
            if (r != CO_PENDING) break;
            // Reads the clock only on every 4096th pass, to keep its cost out of the measurement.
            // Leaving here keeps r at CO_PENDING, which tells a stall from a failed transfer.
            if (spins % 4096 == 0 && std::chrono::steady_clock::now() > deadline) break;
        }
        if (r == CO_PENDING) {
            state.SkipWithError("transfer stalled");
            break;
        }
        if (r != 0 || std::memcmp(buffer, server.value, 255) != 0) {
            state.SkipWithError("transfer failed");
            break;
        }
    }
    state.SetBytesProcessed(state.iterations() * 255);
}

void BM_Sdo255BytesSegmented(benchmark::State& state) { upload255(state, 0); }
void BM_Sdo255BytesBlock(benchmark::State& state) { upload255(state, 1); }
BENCHMARK(BM_Sdo255BytesSegmented)->UseRealTime();
BENCHMARK(BM_Sdo255BytesBlock)->UseRealTime();

}  // namespace
