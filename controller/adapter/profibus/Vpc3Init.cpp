// VPC3 driver, first half: windows, reset and initialisation, the I/O
// lengths of a configuration and the layout of the chip's buffer RAM.

#include <algorithm>

#include "adapter/core/AdapterPrint.h"
#include "adapter/profibus/Vpc3.h"
#include "adapter/profibus/Vpc3Internal.h"

// Single instance behind both driver halves: vpc3Read and vpc3Write reach the chip through its
// chip pointer, and the lengths, limits and used memory computed here stay in it for later calls.
// Only ownedDiag is stored under diagMutex in this half; the lengths and usedMemory are plain
// fields without a lock.
Vpc3State g_vpc3;

// The initialisers are positional, with the input maximum ahead of the output maximum; swapping
// the two would still compile.
const Vpc3Limits kVpc3Limits = {kVpc3MaxDin,           kVpc3MaxDout,         kVpc3PrmBufferLength,
                                kVpc3DiagBufferLength, kVpc3CfgBufferLength, kVpc3SsaBufferLength};

namespace {

constexpr std::uint32_t kRamTestEnd = kVpc3WindowSize - 2;  // last word offset 0xFFE
constexpr std::uint16_t kNoSplitYet = 0xFFFF;
// Stored in both lengths when a configuration is refused, so a failed calculation differs from a
// valid length of 0.
constexpr std::uint8_t kFailedLength = 0xFF;
constexpr std::uint8_t kGeneralFormatMask = 0x30;
constexpr std::uint8_t kGeneralLengthMask = 0x0F;
constexpr std::uint8_t kWordsBit = 0x40;
constexpr std::uint8_t kOutputBit = 0x20;
constexpr std::uint8_t kInputBit = 0x10;
constexpr std::uint8_t kSpecialOutputBit = 0x80;
// Same value as kWordsBit, but the meaning depends on the byte: in a special identifier 0x40
// announces an input length byte, while in a general identifier or a length byte it selects words.
constexpr std::uint8_t kSpecialInputBit = 0x40;
constexpr std::uint8_t kSpecialLengthMask = 0x3F;
constexpr std::uint8_t kManufacturerCountMask = 0x0F;
constexpr std::uint8_t kManufacturerCountInvalid = 15;

// RAM test: a 16-bit counter into every word from 0x16 on, read back.
bool ramTestPasses() {
    // The whole area is written before anything is read back, so a word overwritten through a
    // wrongly decoded address also shows up. Offset 0x16 gets 0, 0x18 gets 1 and 0xFFE gets 0x7F4,
    // low byte first, so no two words hold the same value. The test destroys the RAM contents,
    // which is why Vpc3_init zeroes the area afterwards.
    std::uint16_t counter = 0;
    for (std::uint32_t offset = kVpc3RamStart; offset <= kRamTestEnd; offset += 2, ++counter) {
        vpc3Write(offset, static_cast<std::uint8_t>(counter & 0xFF));
        vpc3Write(offset + 1, static_cast<std::uint8_t>(counter >> 8));
    }
    counter = 0;
    bool passed = true;
    for (std::uint32_t offset = kVpc3RamStart; offset <= kRamTestEnd; offset += 2, ++counter) {
        std::uint16_t word = static_cast<std::uint16_t>(vpc3Read(offset) | (vpc3Read(offset + 1) << 8));
        if (word != counter) {
            passed = false;
        }
    }
    return passed;
}

void writeConstants(std::uint16_t identNumber) {
    // The limits come first because the kVpc3RealNoAddChange value below depends on them, as do
    // Vpc3_calcIoLengths and Vpc3_layoutBuffers later. The mode 0 high byte written here is also
    // read back by Vpc3_layoutBuffers to choose the parameter buffer scheme.
    g_vpc3.limits = kVpc3Limits;
    vpc3Write(kVpc3IntReqLow, 0x00);
    vpc3Write(kVpc3IntReqHigh, 0x00);
    vpc3Write(kVpc3IntLow, 0xFF);
    vpc3Write(kVpc3IntHigh, 0xFF);
    vpc3Write(kVpc3Mode1Reset, 0xFF);
    vpc3Write(kVpc3Mode0High, kVpc3Mode0HighValue);
    vpc3Write(kVpc3Mode0Low, kVpc3Mode0LowValue);
    vpc3Write(kVpc3Mode2, kVpc3Mode2Value);
    vpc3Write(kVpc3IntMaskHigh, kVpc3IntMaskHighValue);
    vpc3Write(kVpc3IntMaskLow, kVpc3IntMaskLowValue);
    vpc3Write(kVpc3WdBaudControl, kVpc3WdBaudControlValue);
    vpc3Write(kVpc3MinTsdr, kVpc3MinTsdrValue);
    vpc3Write(kVpc3UserWdHigh, kVpc3UserWdHighValue);
    vpc3Write(kVpc3UserWdLow, kVpc3UserWdLowValue);
    vpc3Write(kVpc3SapListPtr, kVpc3SapListPtrValue);
    vpc3Write(kVpc3SapList, kVpc3SapListEmpty);
    vpc3Write(kVpc3RealNoAddChange, g_vpc3.limits.ssaBufferLength == 0 ? 0xFF : 0x00);
    vpc3Write(kVpc3IdentHigh, static_cast<std::uint8_t>(identNumber >> 8));
    vpc3Write(kVpc3IdentLow, static_cast<std::uint8_t>(identNumber & 0xFF));
}

// Length of a special-format length byte.
unsigned specialLength(std::uint8_t lengthByte) {
    // The low six bits hold the length minus one, so zero is not expressible: 0x03 gives 4 bytes,
    // 0x41 gives 2 words or 4 bytes, and the largest result is 128.
    unsigned length = (lengthByte & kSpecialLengthMask) + 1u;
    return (lengthByte & kWordsBit) != 0 ? length * 2 : length;
}

}  // namespace

// Only the pointers are kept, so both windows must outlive their use by the driver. With a null
// window, reads give 0xFF and writes are dropped.
void Vpc3_setWindows(Vpc3Window* chip, Vpc3Window* reset) {
    g_vpc3.chip = chip;
    g_vpc3.reset = reset;
}

// A negative limit becomes 0; vpc3WaitFor then still tests its condition before giving up.
void Vpc3_setWaitLimitMs(long ms) { g_vpc3.waitLimitMs = ms < 0 ? 0 : ms; }

// The wait is bounded by waitLimitMs, so a chip that never clears its online bit costs one time
// limit and a message instead of blocking the caller.
bool vpc3GoOfflineAndWait(const char* who) {
    vpc3Write(kVpc3Mode1Set, kVpc3Mode1GoOffline);
    if (vpc3WaitFor([] { return (vpc3Read(kVpc3StatusLow) & kVpc3StatusOnline) == 0; })) {
        return true;
    }
    adapterPrint("%s: Error: chip did not go offline in time\n", who);
    return false;
}

// Brings the chip from reset to a configured, still offline state; Vpc3_start puts it into
// operation. Byte 0 of cfgBuffer is the count of configuration bytes that follow it. The steps
// build on each other, and the first failure returns its own error code, leaving the later steps
// undone. Without a chip window the RAM test fails, since 0xFFFF matches no counter value.
std::uint8_t Vpc3_init(std::uint8_t stationAddress, const std::uint8_t* cfgBuffer, std::uint16_t identNumber) {
    // The driver's own state is cleared while reset is asserted, so lengths and a diagnosis buffer
    // from an earlier run do not survive into the new one.
    Vpc3Window_write(g_vpc3.reset, kVpc3ResetOffset, kVpc3ResetAssert);
    g_vpc3.outputLength = 0;
    g_vpc3.inputLength = 0;
    g_vpc3.usedMemory = 0;
    {
        std::lock_guard<std::mutex> lock(g_vpc3.diagMutex);
        g_vpc3.ownedDiag = 0;
    }
    Vpc3Window_write(g_vpc3.reset, kVpc3ResetOffset, kVpc3ResetRelease);

    vpc3Write(kVpc3IntReqLow, kVpc3AfterReset);
    vpc3Write(kVpc3Mode2, kVpc3Mode2Value);
    if (!ramTestPasses()) {
        return kVpc3ErrRamTest;
    }
    // Removes the counter pattern of the RAM test, which would otherwise remain in the registers
    // and buffers from kVpc3RamStart on.
    Vpc3Window_fill(g_vpc3.chip, kVpc3RamStart, 0, kVpc3WindowSize - kVpc3RamStart);
    if ((vpc3Read(kVpc3StatusLow) & kVpc3StatusOnline) != 0) {
        return kVpc3ErrNotOffline;
    }

    writeConstants(identNumber);
    if (stationAddress < kVpc3MinStationAddress || stationAddress > kVpc3MaxStationAddress) {
        return kVpc3ErrAddress;
    }
    vpc3Write(kVpc3StationAddress, stationAddress);

    // Must follow writeConstants, which restores the limits this check uses. The count byte itself
    // is not part of the configuration, hence the + 1.
    if (cfgBuffer == nullptr || Vpc3_calcIoLengths(cfgBuffer + 1, cfgBuffer[0]) != kVpc3Ok) {
        return kVpc3ErrCalcIoLengths;
    }
    std::uint8_t layout = Vpc3_layoutBuffers(&g_vpc3.limits);
    if (layout != kVpc3Ok) {
        return layout;
    }
    vpc3Write(kVpc3ReadCfgLength, cfgBuffer[0]);
    // Possible only after the layout, because vpc3Buffer reads the pointer register that
    // Vpc3_layoutBuffers has just written.
    Vpc3Window_writeBlock(g_vpc3.chip, vpc3Buffer(kVpc3ReadCfgPtr), cfgBuffer + 1, cfgBuffer[0]);
    Vpc3_setIoLengths();
    return kVpc3Ok;
}

void Vpc3_start(void) {
    vpc3Write(kVpc3Mode1Set, kVpc3Mode1Start);
    // The first diagnosis buffer is requested after the start command. The mutex is taken only to
    // store the result, not across the call.
    std::uint32_t owned = Vpc3_getDiagBuffer();
    std::lock_guard<std::mutex> lock(g_vpc3.diagMutex);
    g_vpc3.ownedDiag = owned;
}

std::uint8_t Vpc3_goOffline(void) { return vpc3GoOfflineAndWait("Vpc3_goOffline") ? kVpc3Ok : kVpc3ErrTimeout; }

std::uint8_t Vpc3_calcIoLengths(const std::uint8_t* cfg, std::uint8_t length) {
    // Both lengths are marked failed up front and replaced only once the whole configuration has
    // passed, so every error return leaves 0xFF in both.
    g_vpc3.outputLength = kFailedLength;
    g_vpc3.inputLength = kFailedLength;
    if (cfg == nullptr || length == 0 || length > g_vpc3.limits.cfgBufferLength) {
        return kVpc3ErrCalcIoLengths;
    }
    unsigned outputs = 0;
    unsigned inputs = 0;
    unsigned i = 0;
    while (i < length) {
        std::uint8_t id = cfg[i++];
        // Either direction bit makes this a one-byte general identifier. 0x13 means 4 input bytes,
        // 0x61 means 2 output words or 4 bytes, and 0x31 adds 2 bytes to both directions.
        if ((id & kGeneralFormatMask) != 0) {
            unsigned dataLength = (id & kGeneralLengthMask) + 1u;
            if ((id & kWordsBit) != 0) {
                dataLength *= 2;
            }
            if ((id & kOutputBit) != 0) {
                outputs += dataLength;
            }
            if ((id & kInputBit) != 0) {
                inputs += dataLength;
            }
            continue;
        }
        // Special format: optional output length byte, optional input length byte, then the
        // manufacturer bytes, in that order. For C1 03 41 xx the outputs grow by 4, the inputs by
        // 2 words or 4 bytes, and the one manufacturer byte is skipped.
        unsigned manufacturerBytes = id & kManufacturerCountMask;
        if (manufacturerBytes == kManufacturerCountInvalid) {
            return kVpc3ErrCalcIoLengths;
        }
        if ((id & kSpecialOutputBit) != 0) {
            if (i >= length) {
                return kVpc3ErrCalcIoLengths;
            }
            outputs += specialLength(cfg[i++]);
        }
        if ((id & kSpecialInputBit) != 0) {
            if (i >= length) {
                return kVpc3ErrCalcIoLengths;
            }
            inputs += specialLength(cfg[i++]);
        }
        i += manufacturerBytes;
    }
    // The skip over manufacturer bytes is not checked in the loop, so a count reaching past the
    // end is caught here by i being larger than length.
    if (i != length || outputs > g_vpc3.limits.maxDout || inputs > g_vpc3.limits.maxDin) {
        return kVpc3ErrCalcIoLengths;
    }
    g_vpc3.outputLength = static_cast<std::uint8_t>(outputs);
    g_vpc3.inputLength = static_cast<std::uint8_t>(inputs);
    return kVpc3Ok;
}

// Writes whatever the last Vpc3_calcIoLengths left, including the 0xFF of a failure, so call it
// only after a successful calculation.
void Vpc3_setIoLengths(void) {
    vpc3Write(kVpc3DoutLength, g_vpc3.outputLength);
    vpc3Write(kVpc3DinLength, g_vpc3.inputLength);
}

// Divides two or three buffers between two auxiliary buffers so that buffers plus auxiliaries take
// the least RAM. A buffer must be as large as the auxiliary it uses, so lengths is updated in
// place with the enlarged sizes. Bit n of select set means buffer n uses auxiliary 2. Returns the
// total bytes, or 0 for bad arguments or when all lengths are zero.
std::uint16_t Vpc3_assignAuxBuffers(std::uint8_t count, std::uint8_t* lengths, std::uint8_t* select,
                                    std::uint8_t sizes[2]) {
    constexpr std::uint8_t kMaxLengths = 3;
    if (count < 2 || count > kMaxLengths || lengths == nullptr || select == nullptr || sizes == nullptr) {
        return 0;
    }
    unsigned sorted[kMaxLengths];
    std::uint8_t index[kMaxLengths];
    for (std::uint8_t i = 0; i < count; ++i) {
        sorted[i] = vpc3Up16(lengths[i]);
        index[i] = i;
    }
    // pairwise exchange sort, descending; equal lengths keep their order
    for (std::uint8_t i = 0; i + 1 < count; ++i) {
        for (std::uint8_t j = static_cast<std::uint8_t>(i + 1); j < count; ++j) {
            if (sorted[j] > sorted[i]) {
                std::swap(sorted[i], sorted[j]);
                std::swap(index[i], index[j]);
            }
        }
    }
    // Zero lengths have sorted to the end and are dropped; their entries in lengths stay 0 and
    // they cost nothing.
    std::uint8_t used = count;
    while (used > 0 && sorted[used - 1] == 0) {
        --used;
    }
    if (used == 0) {
        return 0;
    }
    unsigned bestCost = kNoSplitYet;
    std::uint8_t bestSplit = 0;
    // Buffers before split share auxiliary 2, the rest auxiliary 1; each group costs its largest
    // size times its members plus one for the auxiliary. For 64, 32 and 16 the costs are 64*4 =
    // 256, then 32*3 + 64*2 = 224, then 16*2 + 64*3 = 224. The strict comparison keeps the earlier
    // split, so the sizes become 32 and 64.
    for (std::uint8_t split = 0; split < used; ++split) {
        unsigned aux1 = sorted[split];  // largest of split..used-1
        unsigned aux2 = split > 0 ? sorted[0] : 0;
        unsigned cost = aux1 * (used - split + 1u) + aux2 * (split + 1u);
        if (cost < bestCost) {
            bestCost = cost;
            bestSplit = split;
        }
    }
    unsigned size1 = sorted[bestSplit];
    unsigned size2 = bestSplit > 0 ? sorted[0] : 0;
    std::uint8_t selectByte = 0;
    for (std::uint8_t k = 0; k < used; ++k) {
        if (k < bestSplit) {
            lengths[index[k]] = static_cast<std::uint8_t>(std::min(size2, 255u));
            selectByte = static_cast<std::uint8_t>(selectByte | (1u << index[k]));
        } else {
            lengths[index[k]] = static_cast<std::uint8_t>(std::min(size1, 255u));
        }
    }
    if ((selectByte & 0x02) != 0) {  // the configuration always uses auxiliary buffer 1
        // Flipping the bits and swapping the sizes renames the two auxiliaries without changing
        // the cost. Lengths 32, 64, 16 first give select 0x02 with sizes 32 and 64, then 0x05 with
        // 64 and 32.
        selectByte = static_cast<std::uint8_t>(selectByte ^ 0x07);
        std::swap(size1, size2);
    }
    *select = selectByte;
    sizes[0] = static_cast<std::uint8_t>(std::min(size1, 255u));
    sizes[1] = static_cast<std::uint8_t>(std::min(size2, 255u));
    return static_cast<std::uint16_t>(bestCost);
}

// Checks the limits, totals the RAM need and only then hands out segments in ascending order. It
// reads mode 0 from the chip and the I/O lengths from g_vpc3, so writeConstants and
// Vpc3_calcIoLengths come first.
std::uint8_t Vpc3_layoutBuffers(const Vpc3Limits* limits) {
    const Vpc3Limits& l = *limits;
    if (l.maxDout > kVpc3MaxBufferLength) {
        return kVpc3ErrDoutLength;
    }
    if (l.maxDin > kVpc3MaxBufferLength) {
        return kVpc3ErrDinLength;
    }
    if (l.diagBufferLength < kVpc3MinDiagBufferLength || l.diagBufferLength > kVpc3MaxBufferLength) {
        return kVpc3ErrDiagLength;
    }
    if (l.prmBufferLength < kVpc3MinPrmBufferLength || l.prmBufferLength > kVpc3MaxBufferLength) {
        return kVpc3ErrPrmLength;
    }
    if (l.cfgBufferLength == 0 || l.cfgBufferLength > kVpc3MaxBufferLength) {
        return kVpc3ErrCfgLength;
    }
    if (l.ssaBufferLength != 0 &&
        (l.ssaBufferLength < kVpc3MinSsaBufferLength || l.ssaBufferLength > kVpc3MaxBufferLength)) {
        return kVpc3ErrSsaLength;
    }

    bool specialPrm = (vpc3Read(kVpc3Mode0High) & kVpc3Mode0HighSpecPrmBuf) != 0;
    // A special parameter buffer takes no part in the auxiliary exchange, so it enters the
    // assignment with length 0 and is counted separately below.
    std::uint8_t aux[3] = {static_cast<std::uint8_t>(specialPrm ? 0 : l.prmBufferLength), l.cfgBufferLength,
                           l.ssaBufferLength};
    std::uint8_t select = 0;
    std::uint8_t sizes[2] = {0, 0};
    std::uint32_t used = Vpc3_assignAuxBuffers(3, aux, &select, sizes);
    const std::uint32_t dout = vpc3Up16(l.maxDout);
    const std::uint32_t din = vpc3Up16(l.maxDin);
    const std::uint32_t diag = vpc3Up16(l.diagBufferLength);
    // The assignment result already covers the configuration, parameter, address and auxiliary
    // buffers. Outputs and inputs have three buffers each and diagnosis two; aux[1] is used
    // because the assignment may have enlarged it.
    used += 3 * (dout + din);
    used += aux[1];  // read-configuration buffer
    used += 2 * diag;
    if (specialPrm) {
        used += vpc3Up16(l.prmBufferLength);
        vpc3Write(kVpc3SpecPrmLength, l.prmBufferLength);
    } else {
        vpc3Write(kVpc3SpecPrmLength, 0);
    }
    // Tested before any pointer register is written, so a layout that does not fit leaves the
    // pointers as they were.
    if (used > kVpc3BufferRamSize) {
        g_vpc3.usedMemory = 0;
        return kVpc3ErrMemory;
    }
    g_vpc3.usedMemory = used;
    vpc3Write(kVpc3AuxSelect, select);

    std::uint32_t segment = kVpc3FirstSegment;
    // Pointer registers hold segment numbers, not byte offsets; vpc3Buffer converts back. The
    // order of the calls is the order in RAM.
    auto place = [&segment](std::uint32_t pointerRegister, std::uint32_t bytes) {
        vpc3Write(pointerRegister, static_cast<std::uint8_t>(segment));
        segment += bytes / kVpc3SegmentSize;
    };
    for (std::uint32_t k = 0; k < 3; ++k) {
        place(kVpc3DoutPtr1 + k, dout);
    }
    for (std::uint32_t k = 0; k < 3; ++k) {
        place(kVpc3DinPtr1 + k, din);
    }
    place(kVpc3DiagPtr1, diag);
    place(kVpc3DiagPtr2, diag);
    place(kVpc3CfgPtr, aux[1]);
    place(kVpc3ReadCfgPtr, aux[1]);
    place(kVpc3PrmPtr, aux[0]);
    place(kVpc3AuxPtr1, sizes[0]);
    if (sizes[1] != 0) {
        place(kVpc3AuxPtr2, sizes[1]);
    } else {
        vpc3Write(kVpc3AuxPtr2, 0);
    }
    if (l.ssaBufferLength != 0) {
        place(kVpc3SsaPtr, aux[2]);
    } else {
        vpc3Write(kVpc3SsaPtr, 0);
    }

    // The buffers were sized for the maximum lengths, while these registers get the actual lengths
    // of the configuration.
    vpc3Write(kVpc3DoutLength, g_vpc3.outputLength);
    vpc3Write(kVpc3DinLength, g_vpc3.inputLength);
    vpc3Write(kVpc3DiagLength1, kVpc3DiagStandardLength);
    vpc3Write(kVpc3DiagLength2, kVpc3DiagStandardLength);
    vpc3Write(kVpc3AuxLength1, std::min<std::uint8_t>(sizes[0], kVpc3MaxBufferLength));
    vpc3Write(kVpc3AuxLength2, std::min<std::uint8_t>(sizes[1], kVpc3MaxBufferLength));
    vpc3Write(kVpc3CfgLength, l.cfgBufferLength);
    vpc3Write(kVpc3PrmLength, l.prmBufferLength);
    vpc3Write(kVpc3SsaLength, l.ssaBufferLength);
    return kVpc3Ok;
}

std::uint16_t Vpc3_freeMemory(std::uint32_t* start) {
    if (start != nullptr) {
        *start = kVpc3BufferRam + g_vpc3.usedMemory;
    }
    // Zero is returned only when nothing is left. Before a layout, or after one that ran out of
    // memory, usedMemory is 0 and the whole buffer RAM counts as free.
    if (g_vpc3.usedMemory > kVpc3BufferRamSize - 1) {
        return 0;
    }
    return static_cast<std::uint16_t>(kVpc3BufferRamSize - g_vpc3.usedMemory);
}

void Vpc3_chipRelease(Vpc3ChipRelease* release) {
    if (release == nullptr) {
        return;
    }
    // The release is in the upper four bits of the status high byte. Each known release maps to
    // its own flag bit, an unknown one to 0; the fixed numbers do not depend on the chip.
    std::uint8_t nibble = static_cast<std::uint8_t>(vpc3Read(kVpc3StatusHigh) >> 4);
    switch (nibble) {
    case kVpc3ReleaseB:
        release->flags = 0x1000;
        break;
    case kVpc3ReleaseC:
        release->flags = 0x2000;
        break;
    case kVpc3ReleaseD:
        release->flags = 0x4000;
        break;
    default:
        release->flags = 0;
        break;
    }
    release->fixed[0] = 5;
    release->fixed[1] = 0;
    release->fixed[2] = 4;
}

// Callers must expect 0xFF here after a refused configuration, and 0 between a reset and the next
// calculation.
std::uint8_t Vpc3_getOutputLength(void) { return g_vpc3.outputLength; }
std::uint8_t Vpc3_getInputLength(void) { return g_vpc3.inputLength; }
std::uint32_t Vpc3_getUsedMemory(void) { return g_vpc3.usedMemory; }
