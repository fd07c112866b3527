// Fuzz target: NMT commands, boot-up, heartbeat, guarding and emergency
// frames from the bus through the receive loop's frame handling and the
// frame dispatch into the NMT master, mixed with adding nodes, NMT
// commands, supervision steps, own NMT commands, NMT work steps and jumps
// of the stack time. Built with AddressSanitizer; under clang with
// libFuzzer, else with a driver that feeds random input for a given time
// (canopen_nmt_fuzz [--seconds N] [--seed S]).

#include <cstdint>
#include <cstring>

#include "canopen/CANDriver.h"
#include "canopen/CRTRuntime.h"
#include "canopen/CRTTimer.h"
#include "canopen/DLLInterface.h"
#include "canopen/NMTDispatch.h"
#include "canopen/NmtMaster.h"
#include "canopen/NmtOwnNode.h"
#include "canopen/USRHooks.h"
#include "canopen/fuzz/RandomInputDriver.h"

namespace {

volatile std::uint32_t g_sink = 0;

void nodeState(std::uint8_t line, std::uint8_t state, std::uint8_t node) { g_sink = g_sink + line + state + node; }

void emergency(std::uint8_t line, std::uint8_t node, std::uint16_t code, std::uint8_t reg, const std::uint8_t* bytes)
{
    g_sink = g_sink + line + node + code + reg;
    for (int i = 0; i < 5; ++i)
        g_sink = g_sink + bytes[i];
}

void lineStatus(std::uint8_t line, std::uint16_t status) { g_sink = g_sink + line + status; }

struct Input {
    const std::uint8_t* p;
    std::size_t left;
    std::uint8_t u8()
    {
        if (left == 0)
            return 0;
        --left;
        return *p++;
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | u8() << 8); }
};

// COB-IDs of the NMT families: command, emergency, error control, anything.
std::uint32_t frameId(Input& in)
{
    const std::uint8_t kind = in.u8();
    const std::uint8_t node = in.u8() & 0x7F;
    switch (kind & 3) {
    case 0: return NMT_COMMAND_COB_ID;
    case 1: return NMT_EMERGENCY_BASE + node;
    case 2: return (NMT_ERROR_CONTROL_BASE + node) | ((kind & 4) ? CAN_RTR_FLAG : 0);
    default: return in.u16() & (CAN_SFF_MASK | CAN_RTR_FLAG);
    }
}

bool g_ready = false;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    if (!g_ready) {
        DLL_InitLines();
        for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line)
            CRT_ObdSemaphore[line] = CRT_CreateSemaphore(CRT_SEMAPHORE_BINARY, "OBDSemaphore");
        NMT_InstallStackServices();
        USR_Hooks hooks{};
        hooks.postNodeState = nodeState;
        hooks.postEmergency = emergency;
        hooks.postLineStatus = lineStatus;
        USR_SetHooks(&hooks);
        g_ready = true;
    }
    NMT_ResetLines();
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        while (DLL_ResetController(line, DLL_RESET_FULL) == CAN_NOT_FINISHED) {
        }
        while (DLL_GetCanStatus(line) != 0) {
        }
        NMT_ClearNodeTable(line);
        NMT_SetMasterFlag(line);
    }
    Input in{data, size};
    while (in.left > 0) {
        const std::uint8_t op = in.u8();
        const std::uint8_t line = static_cast<std::uint8_t>((op >> 4) & 3);   // also lines the build lacks
        switch (op & 15) {
        case 0:
        case 1: {
            const std::uint8_t node = in.u8();
            const std::uint16_t time = in.u16() & 0x7FFF;
            const std::uint8_t factor = in.u8();
            NMT_AddNode(line, node, time, factor, in.u8() & 3);
            break;
        }
        case 2:
        case 3:
        case 4: {
            CAN_Frame f{};
            f.id = frameId(in);
            f.dlc = in.u8() & 0x0F;
            for (auto& b : f.data)
                b = in.u8();
            CAN_HandleFrame(line, &f);
            break;
        }
        case 5:
            NMT_DispatchFrame(line);
            break;
        case 6: {
            const std::uint8_t node = in.u8();
            switch (in.u8() % 5) {
            case 0: NMT_StartNode(line, node); break;
            case 1: NMT_StopNode(line, node); break;
            case 2: NMT_EnterPreOperational(line, node); break;
            case 3: NMT_ResetNode(line, node); break;
            default: NMT_ResetCommunication(line, node); break;
            }
            break;
        }
        case 7:
            if (in.u8() & 1)
                NMT_StartSupervision(line, in.u8());
            else
                NMT_StopSupervision(line, in.u8());
            break;
        case 8:
        case 9:
            NMT_SuperviseNodes(line);
            NMT_CheckHeartbeatConsumers(line);
            break;
        case 10: {
            // An own command; the resets would start the controller's
            // sequence on a line without socket, so they drop the command.
            std::uint8_t frame[2] = {in.u8(), in.u8()};
            if (frame[0] == NMT_CS_RESET_NODE || frame[0] == NMT_CS_RESET_COMMUNICATION)
                frame[0] = 0x83;
            NMT_ReceiveCommand(line, frame);
            break;
        }
        case 11:
            NMT_Process(line, in.u8() & 3);
            break;
        case 12:
            CRT_Tick = static_cast<std::uint16_t>(CRT_Tick.load() + in.u16());
            break;
        case 13:
            if (in.u8() & 1)
                NMT_ClearMasterFlag(line);
            else
                NMT_SetMasterFlag(line);
            break;
        case 14:
            NMT_ReceiveErrorControl(line, in.u8(), in.u8());
            break;
        default: {
            std::uint8_t bytes[8];
            for (auto& b : bytes)
                b = in.u8();
            NMT_ReceiveEmergency(line, in.u8(), in.u8() & 0x0F, bytes);
            break;
        }
        }
    }
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        for (int i = 0; i < 200 && NMT_DispatchFrame(line) != NMT_DISPATCH_EMPTY; ++i) {
        }
    }
    return 0;
}

#ifndef KM_LIBFUZZER
int main(int argc, char** argv)
{
    return runRandomInputs(argc, argv, "canopen_nmt_fuzz", 1024);
}
#endif
