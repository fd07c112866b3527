// Fuzz target: random frames into the SDO server of line 1 and the SDO
// client of line 0, mixed with transfers the client starts, polls, timer
// passes, ticks and accesses through the access service. Both lines join
// one user-space CAN line, so the two ends also talk to each other. Buffers
// have exactly the size the transfer names, so AddressSanitizer sees every
// access past them. libFuzzer under clang, else a random-input driver
// (canopen_sdo_fuzz [--seconds N] [--seed S]).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <random>
#include <string>
#include <vector>

#include "canopen/CANDriver.h"
#include "canopen/CRTRuntime.h"
#include "canopen/CRTTimer.h"
#include "canopen/DLLInterface.h"
#include "canopen/NMTDispatch.h"
#include "canopen/Obd.h"
#include "canopen/SdoAccess.h"
#include "canopen/SdoClient.h"
#include "canopen/SdoServer.h"
#include "canopen/Sync.h"
#include "canopen/fuzz/RandomInputDriver.h"
#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"
#include "testsupport/TestBoardRoot.h"

namespace {

std::uint8_t g_state = NMT_STATE_PRE_OPERATIONAL;
std::uint8_t ownState(std::uint8_t) { return g_state; }

struct Input {
    const std::uint8_t* p;
    std::size_t left;
    std::uint8_t u8() {
        if (left == 0) return 0;
        --left;
        return *p++;
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | u8() << 8); }
};

// The process images of the two lines. startLine passes on the raw pointer, so setUp sizes an
// image before that and nothing may resize it later.
std::vector<std::uint8_t> g_image[2];
// The transfer buffers live outside the fuzz function because a transfer can span several
// operations and even several inputs.
std::unique_ptr<std::uint8_t[]> g_clientBuffer;
std::unique_ptr<std::uint8_t[]> g_accessBuffer;
std::unique_ptr<std::uint8_t[]> g_remoteBuffer;
CCANopenSdoTransfer g_access[2];   // 0 remote, 1 local
std::uint8_t g_sizeOut;
bool g_ready = false;
std::string g_root;

// Brings up one line's dictionary and then its SDO ends. The node and image are set before the
// tables are built, and the SDO channels come after the server and client parameters.
void startLine(std::uint8_t line, std::uint8_t node) {
    OBD_SetLineParameters(line, node, g_image[line].data());
    OBD_ResetInitStep(line);
    // Works in steps; CO_PENDING asks for another call.
    while (OBD_InitTables(line) == CO_PENDING) {
    }
    OBD_InitCommTable(line);
    SYNC_DisableProducer(line);
    OBD_InitSdoServerParams(line);
    OBD_InitSdoClientParams(line);
    OBD_InitCommObjects(line);
    SDO_SetOwnNodeId(line, node);
    while (SDO_InitChannels(line) == CO_PENDING) {
    }
    SDO_ResetRequests(line);
}

// Closes both lines' endpoints and removes the board folder.
void tearDown() {
    for (std::uint8_t line = 0; line < 2; ++line) CAN_CloseSocket(line);
    std::error_code ec;
    // The overload with an error code does not throw, so a folder that cannot be removed does not
    // disturb the exit.
    std::filesystem::remove_all(g_root, ec);
}

void setUp() {
    g_root = testMakeTempFolder("km09-sdofuzz");
    if (g_root.empty()) {
        std::fprintf(stderr, "canopen_sdo_fuzz: no temporary folder\n");
        std::abort();
    }
    simBoardSetRoot(g_root);
    DLL_InitLines();
    // The indication does nothing because dispatch() fetches the frames when an input asks for it.
    DLL_SetRxCallback([](std::uint8_t) {});
    std::snprintf(CAN_LineNames[1], sizeof CAN_LineNames[1], "can0");
    std::string error;
    SimCanHub_start("can0", -1, 125000, &error);
    for (std::uint8_t line = 0; line < 2; ++line) {
        while (DLL_ResetController(line, DLL_RESET_FULL) == 255) {
        }
        // Index 4 is 125 kbit/s, the rate the hub was started with; ends at different rates would
        // not hear each other.
        DLL_SetBitRate(line, 4);
        if (!CRT_ObdSemaphore[line]) CRT_ObdSemaphore[line] = CRT_CreateSemaphore(CRT_SEMAPHORE_BINARY, "OBDSemaphore");
        g_image[line].assign(kObdProcessImageSize, 0);
    }
    // Handlers not named here stay null; only the own state and the two SDO directions are served.
    NMT_DispatchHandlers h{};
    h.ownState = ownState;
    h.sdoServerReceive = &SDO_ServerReceive;
    h.sdoClientReceive = &SDO_ClientReceive;
    NMT_SetDispatchHandlers(&h);
    startLine(0, 127);
    startLine(1, 5);
    SDO_ConfigureClientChannel(0, 1, 5);
#ifdef KM_LIBFUZZER
    // libFuzzer ends the program by exit(): the endpoints are closed before
    // the backend's table of them goes with the static objects.
    std::atexit(tearDown);
#endif
}

void dispatch() {
    for (std::uint8_t line = 0; line < 2; ++line)
        for (int i = 0; i < 50 && NMT_DispatchFrame(line) != NMT_DISPATCH_EMPTY; ++i) {
        }
}

// Fills f with 8 input bytes and steers about half of them towards valid commands. With the top
// bit of f[1] set, f[0] = 0x1A becomes 0x43: its low three bits pick 0x40 and the upper five give
// 3.
void frame(Input& in, std::uint8_t* f) {
    static const std::uint8_t kCommands[] = {0x00, 0x20, 0x40, 0x60, 0x80, 0xA0, 0xC0, 0xE0};
    for (int i = 0; i < 8; ++i) f[i] = in.u8();
    // Mostly well-formed commands with small indexes the dictionary has.
    if (f[1] & 0x80) f[0] = static_cast<std::uint8_t>(kCommands[f[0] & 7] | (f[0] >> 3 & 0x1F));
    // For f[2] = 0x81 the index is 0x1008, stored low byte first as 0x08, 0x10. The subindex is
    // cut to 0 to 3.
    if (f[2] & 0x80) {
        static const std::uint16_t kIndexes[] = {0x1000, 0x1008, 0x1017, 0x1280, 0x2000, 0x3000, 0x4000, 0xA680};
        std::uint16_t index = kIndexes[f[2] & 7];
        f[1] = static_cast<std::uint8_t>(index);
        f[2] = static_cast<std::uint8_t>(index >> 8);
        f[3] &= 3;
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    // Set up once per process. Transfers, slots and buffers carry on from one input to the next.
    if (!g_ready) {
        setUp();
        g_ready = true;
    }
    Input in{data, size};
    static const std::uint8_t kStates[] = {0, 4, 5, 127};
    g_state = kStates[in.u8() & 3];
    while (in.left > 0) {
        std::uint8_t op = in.u8();
        std::uint8_t f[8];
        switch (op & 7) {
        case 0:
            frame(in, f);
            // Goes straight into the server without the bus; bit 7 of op gives the second
            // argument, 0 or 1.
            SDO_ServerReceive(1, op >> 7, f);
            break;
        case 1:
            frame(in, f);
            SDO_ClientReceive(0, op >> 7, f);
            break;
        case 2:
        case 3: {
            CCANopenSdoClientChannel* c = SDO_GetClientChannel(0, 1);
            std::uint16_t index = in.u8() & 1 ? 0x3000 : 0x1008;
            std::uint8_t n = in.u8();
            std::uint8_t type = in.u8() % 16;
            std::uint8_t block = in.u8() & 1;
            // Replaced only while the channel is idle, since a running transfer still uses the old
            // buffer. Size 0 gets one byte so that the pointer is not null.
            if (c && c->state == kSdoClientIdle) g_clientBuffer.reset(new std::uint8_t[n ? n : 1]());
            // Operation 3 downloads and operation 2 uploads.
            if (op & 1)
                SDO_ClientStartDownload(0, 1, index, 0, n, type, g_clientBuffer.get(), block);
            else
                SDO_ClientStartUpload(0, 1, index, 0, n, type, g_clientBuffer.get(), block);
            break;
        }
        case 4:
            SDO_ClientPoll(0, 1, &g_sizeOut);
            SDO_ClientSetTimeout(0, 1, static_cast<std::int16_t>(in.u8()));
            break;
        case 5:
            // Up to 63 timer passes before each end ticks once; timeouts longer than that run out
            // over several such operations.
            for (int i = in.u8() & 63; i > 0; --i) USR_TimerPass();
            SDO_ServerTick(1);
            SDO_ClientTick(0);
            break;
        case 6: {
            std::uint8_t which = in.u8() & 1;
            CCANopenSdoTransfer& t = g_access[which];
            // The request and its buffer change only while the slot is idle. Otherwise the same
            // request is handed in again, which lets a pending access go on.
            if (SDO_GetSlotState(0, which) == kSdoSlotIdle) {
                t.node = which ? 127 : static_cast<std::uint8_t>(in.u8() & 0x87);
                // Remote channels run from 0 to 2, of which setUp configured channel 1.
                t.channel = which ? 0x80 : static_cast<std::uint8_t>(in.u8() % 3);
                t.direction = in.u8() & 1;
                t.index = in.u8() & 1 ? 0x1017 : 0x1008;
                t.subIndex = 0;
                t.size = in.u8() & 31;
                t.dataType = in.u8() % 16;
                std::unique_ptr<std::uint8_t[]>& buffer = which ? g_accessBuffer : g_remoteBuffer;
                buffer.reset(new std::uint8_t[t.size ? t.size : 1]());
                t.data = buffer.get();
                t.timeout = static_cast<std::uint16_t>(in.u8() * 4);
                t.sizeOut = &g_sizeOut;
                t.blockFlag = in.u8() & 1;
            }
            SDO_ProcessRequest(0, &t);
            break;
        }
        case 7:
            dispatch();
            break;
        }
    }
    dispatch();
    return 0;
}

#ifndef KM_LIBFUZZER
int main(int argc, char** argv) {
    const int result = runRandomInputs(argc, argv, "canopen_sdo_fuzz", 512);
    // Runs before the static objects are destroyed, while g_root and the endpoints still exist.
    tearDown();
    return result;
}
#endif
