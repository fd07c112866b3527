// Fuzz target: frames from the bus through the receive loop's frame
// handling, the ring and the frame dispatch, mixed with registrations,
// reply data, status reads and resets. Built with AddressSanitizer; under
// clang with libFuzzer, else with a driver that feeds random input for a
// given time (canopen_dispatch_fuzz [--seconds N] [--seed S]).

#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "canopen/CANDriver.h"
#include "canopen/DLLInterface.h"
#include "canopen/NMTDispatch.h"
#include "canopen/fuzz/RandomInputDriver.h"

namespace {

// The own state the dispatch gets for each line. It is set once from the first byte of an input
// and holds until that input ends.
std::uint8_t g_state = NMT_STATE_OPERATIONAL;
// Volatile, so the compiler has to keep the loads in touch; dropped loads would leave
// AddressSanitizer nothing to check.
volatile std::uint32_t g_sink = 0;

// Reads each byte a handler was promised, so a length larger than the memory behind it shows up as
// an AddressSanitizer report.
void touch(const std::uint8_t* data, std::size_t n) {
    for (std::size_t i = 0; i < n; ++i) g_sink = g_sink + data[i];
}

std::uint8_t ownState(std::uint8_t) { return g_state; }
std::uint8_t pdoReceive(std::uint8_t, std::uint16_t, std::uint8_t length, const std::uint8_t* data) {
    touch(data, length);
    // Odd lengths return 1 and even ones 0, so the dispatch meets both results.
    return length & 1;
}
std::uint8_t pdoOnSync(std::uint8_t) { return 0; }
std::uint8_t sdo(std::uint8_t, std::uint8_t, const std::uint8_t* data) {
    // No length comes with SDO data, so the caller owes the full 8 bytes.
    touch(data, 8);
    return 0;
}
std::uint8_t errorControl(std::uint8_t, std::uint8_t row, std::uint8_t state) {
    g_sink = g_sink + row + state;
    return 0;
}
std::uint8_t emergency(std::uint8_t, std::uint8_t, std::uint8_t length, const std::uint8_t* data) {
    touch(data, length);
    return 0;
}
void indication(std::uint8_t line) { g_sink = g_sink + line; }

struct Input {
    const std::uint8_t* p;
    std::size_t left;
    std::uint8_t u8() {
        // An exhausted input goes on as zeros, so an operation cut short still gets its arguments.
        if (left == 0) return 0;
        --left;
        return *p++;
    }
    std::uint16_t u16() { return static_cast<std::uint16_t>(u8() | u8() << 8); }
    std::uint32_t u32() { return static_cast<std::uint32_t>(u16() | static_cast<std::uint32_t>(u16()) << 16); }
};

bool g_ready = false;

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (!g_ready) {
        DLL_InitLines();
        DLL_SetRxCallback(indication);
        NMT_DispatchHandlers h{ownState, pdoReceive, pdoOnSync, sdo, sdo, errorControl, emergency};
        NMT_SetDispatchHandlers(&h);
        g_ready = true;
    }
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        // The full reset works in steps and also drops registrations, so an input does not inherit
        // those of the one before.
        while (DLL_ResetController(line, DLL_RESET_FULL) == CAN_NOT_FINISHED) {
        }
        // Pending status can take several reads to drain; 0 means nothing is left.
        while (DLL_GetCanStatus(line) != 0) {
        }
    }
    Input in{data, size};
    static const std::uint8_t kStates[] = {0, 4, 5, 127};
    g_state = kStates[in.u8() & 3];
    while (in.left > 0) {
        std::uint8_t op = in.u8();
        std::uint8_t line = static_cast<std::uint8_t>((op >> 4) & 3);  // also lines the build lacks
        switch (op & 7) {
        case 0: {
            // The mask lets COB-IDs above the 11-bit limit of 0x7FF through as well.
            std::uint16_t cob = in.u16() & 0x0FFF;
            std::uint8_t length = in.u8() & 0x0F;
            std::uint8_t kind = in.u8() % 3;
            DLL_RegisterCobId(line, cob, length, kind, in.u16());
            break;
        }
        case 1:
        case 2: {
            CAN_Frame f{};
            f.id = in.u32();
            if (op & 0x40) f.id &= CAN_SFF_MASK | CAN_RTR_FLAG;  // mostly standard frames
            // Not limited to 8, so the frame handling also meets lengths larger than the data
            // field.
            f.dlc = in.u8();
            for (auto& b : f.data) b = in.u8();
            CAN_HandleFrame(line, &f);
            break;
        }
        case 3:
            NMT_DispatchFrame(line);
            break;
        case 4: {
            std::uint16_t cob = in.u16() & 0x0FFF;
            std::uint8_t length = in.u8();
            std::uint8_t bytes[8];
            for (auto& b : bytes) b = in.u8();
            // Lengths 9 to 15 exceed the 8-byte array, so a copy that trusted them would be
            // reported.
            DLL_SetRemoteReplyData(line, cob, length & 0x0F, bytes);
            break;
        }
        case 5:
            DLL_UnregisterCobId(line, in.u16() & 0x0FFF);
            break;
        case 6:
            DLL_GetCanStatus(line);
            CAN_Send(line, in.u16() & 0x0FFF, in.u8(), nullptr, 0);
            break;
        case 7:
            // One call only: a reset that needs more stays half done while other operations run on
            // the line.
            DLL_ResetController(line, in.u8() & 1);
            break;
        }
    }
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        // Empties the ring; the limit of 200 keeps a ring that never reports empty from hanging
        // the run.
        for (int i = 0; i < 200 && NMT_DispatchFrame(line) != NMT_DISPATCH_EMPTY; ++i) {
        }
    }
    return 0;
}

#ifndef KM_LIBFUZZER
int main(int argc, char** argv) {
    const int result = runRandomInputs(argc, argv, "canopen_dispatch_fuzz", 1024);
    return result;
}
#endif
