// VPC3 driver, second half: interrupt handling, parameter and configuration
// checks, the slave diagnosis, the DP cycle and the input and output images.

#include <algorithm>
#include <cstring>

#include "adapter/core/AdapterPrint.h"
#include "adapter/profibus/Vpc3.h"
#include "adapter/profibus/Vpc3Internal.h"

namespace {

// Slots in g_slots. Vpc3_userAlarm gives up when all of them are in use, and sendDiagLocked
// reduces a slot index modulo this number, so an index of 33 addresses slot 1.
constexpr int kUserSlotCount = 32;
constexpr int kSlotDataSize = 5;
constexpr int kDiagBuildSize = 64;
constexpr int kConfigBufferSize = 1 + kVpc3CfgBufferLength;
// One length byte plus kModuleMaxBytes bytes. Records keep this fixed stride even when a module is
// shorter, which lets moduleRecord compute an address without walking the list.
constexpr int kModuleRecordSize = 5;
// The count byte and the current index byte that precede the first record.
constexpr int kModuleHeaderSize = 2;
constexpr int kModuleMaxBytes = 4;
// Repetitions of a parameter or configuration check while the chip answers
// that newer data arrived meanwhile.
constexpr int kMaxCheckRounds = 16;
// Bits of the parameter byte that Vpc3_checkPrm reads at index 7: this one enables DPV1, while
// either of the two in the next mask refuses the telegram.
constexpr std::uint8_t kDpv1EnableBit = 0x80;
constexpr std::uint8_t kDpv1UnsupportedBits = 0x18;
constexpr std::uint8_t kTypeDpv0 = 0x81;
constexpr std::uint8_t kTypeDpv1Alarm = 1;
constexpr std::uint8_t kTypeDpv1Status = 2;
constexpr std::uint8_t kSpecifierKindMask = 0x03;
constexpr std::uint8_t kSpecifierAppears = 0x01;
constexpr std::uint8_t kHeaderSlot5 = 0x85;
constexpr std::uint8_t kHeaderOtherSlot = 0x84;
constexpr std::uint8_t kBlockKindMask = 0xC0;
constexpr std::uint8_t kBlockLengthMask = 0x3F;
constexpr std::uint8_t kBlockDevice = 0x00;
constexpr std::uint8_t kBlockIdentifier = 0x40;
constexpr std::uint8_t kBlockChannel = 0x80;
// The smallest accepted device block equals the fixed part that buildSlot writes: length, type,
// slot number and specifier.
constexpr unsigned kMinDeviceBlock = 4;
constexpr unsigned kChannelBlock = 3;
constexpr std::uint8_t kMasterAddressOffset = 3;
constexpr std::uint8_t kNoMaster = 0xFF;

// One user diagnosis before it is laid out by buildSlot. blockLength counts the four fixed bytes
// as well as the data: 9 with five data bytes, 7 with three.
struct UserSlot {
    std::uint8_t inUse;
    std::uint8_t blockLength;
    std::uint8_t typeByte;
    std::uint8_t slotNumber;
    std::uint8_t specifier;
    std::uint8_t dataLength;
    std::uint8_t data[kSlotDataSize];
};

// Events passed between threads. Consumers test and clear a bit in one fetch_and, so a bit set
// again during the work that follows stays set for the next cycle.
std::atomic<std::uint32_t> g_flags{0};
// 0 makes the next DP cycle clear the output image. The interrupt handler sets it back to 0 when
// the chip has left data exchange.
std::atomic<std::uint8_t> g_firstCycle{0};
// Becomes 1 in Vpc3_startDataExchange; until then Vpc3_dpCycle does not take up new input data.
// Leaving data exchange withdraws it.
std::atomic<std::uint8_t> g_release{0};
// Holds the masked bit itself, so the value is 0 or 0x80, not 0 or 1.
std::atomic<std::uint8_t> g_dpv1Enable{0};
// Non-zero while a placed diagnosis waits for the chip's buffer change, and sendDiagLocked then
// suppresses others. It is changed under diagMutex, yet atomic because Vpc3_getDiagBusy reads it
// without the lock.
std::atomic<std::uint8_t> g_diagBusy{0};

// Guarded by g_vpc3.diagMutex.
std::uint16_t g_lastDiagKey = 0;
std::uint8_t g_diagBuild[kDiagBuildSize];
UserSlot g_slots[kUserSlotCount];
// The two counters feed the upper five bits of a slot's specifier. Vpc3_resetDataExchange leaves
// them as they are, so numbering continues across a chip start.
std::uint8_t g_alarmCounter = 0;
std::uint8_t g_statusCounter = 0;
bool g_pendingUserDiag = false;
std::uint8_t g_pendingDiag[1 + kDiagBuildSize];  // length byte and data

std::mutex g_inputMutex;  // guards g_input
std::uint8_t g_input[kVpc3ImageSize];
std::mutex g_outputMutex;  // guards g_output
std::uint8_t g_output[kVpc3ImageSize];

std::mutex g_modulesMutex;          // guards g_modules (its current index) and g_cfgBuffer
std::uint8_t* g_modules = nullptr;  // count, current index, records
std::uint8_t g_cfgBuffer[kConfigBufferSize];

bool chipMapped() { return Vpc3Window_isMapped(g_vpc3.chip); }

std::uint8_t dpState() { return vpc3Read(kVpc3StatusLow) & kVpc3StatusDpStateMask; }

// Record 2, for example, starts at offset 2 + 5 * 2 = 12. The index is not checked here; callers
// compare it with the count first.
std::uint8_t* moduleRecord(std::uint8_t* modules, unsigned index) {
    return modules + kModuleHeaderSize + kModuleRecordSize * index;
}

// Copies the current module into the configuration buffer; with g_modulesMutex held.
void loadCurrentModuleLocked() {
    std::memset(g_cfgBuffer, 0, sizeof g_cfgBuffer);
    // An index at or beyond the count means no current module, which also covers an empty list.
    // The configuration buffer then stays all zero, with length byte 0.
    if (g_modules == nullptr || g_modules[1] >= g_modules[0]) {
        return;
    }
    const std::uint8_t* record = moduleRecord(g_modules, g_modules[1]);
    // The clamp keeps the copy inside the record's four bytes, whatever its length byte says.
    std::uint8_t length = std::min<std::uint8_t>(record[0], kModuleMaxBytes);
    g_cfgBuffer[0] = length;
    std::memcpy(g_cfgBuffer + 1, record + 1, length);
}

// --- diagnosis, with g_vpc3.diagMutex held ------------------------------------

std::uint32_t diagBuffer1() { return vpc3Buffer(kVpc3DiagPtr1); }
std::uint32_t diagBuffer2() { return vpc3Buffer(kVpc3DiagPtr2); }

// Hands the owned buffer to the chip and adopts the one it offers in return. After the call the
// old buffer must not be written any more. With no owned buffer nothing is written and 0 is
// returned.
std::uint32_t setDiagBufferLocked(std::uint8_t status, std::uint8_t length) {
    std::uint32_t owned = g_vpc3.ownedDiag;
    std::uint32_t buffer1 = diagBuffer1();
    std::uint32_t buffer2 = diagBuffer2();
    if (owned == 0) {
        return 0;
    }
    // Each of the two buffers has its own length register, so the owned offset is compared with
    // both pointers to find the right one.
    if (owned == buffer1) {
        vpc3Write(kVpc3DiagLength1, length);
    } else if (owned == buffer2) {
        vpc3Write(kVpc3DiagLength2, length);
    }
    vpc3Write(owned, status);
    // Reading this register is the command that passes the buffer over, so length and status have
    // to be written before it. The answer 1 or 2 names the buffer the driver may fill next;
    // anything else means none is free yet.
    std::uint8_t answer = vpc3Read(kVpc3NewDiagBufferCmd) & kVpc3NewDiagAnswerMask;
    std::uint32_t next = answer == 1 ? buffer1 : (answer == 2 ? buffer2 : 0);
    g_vpc3.ownedDiag = next;
    return next;
}

// Walks the extended data block by block, taking the kind from the top two bits of each header.
// For 0x85, 0xC1, 0x82, 0x09 and so on, 0x85 is a channel block and skips 3 bytes, which jumps
// over 0xC1; 0x09 is then a device block of 9 bytes, and the walk ends at 12.
std::uint8_t checkDiagBlocks(const std::uint8_t* data, std::uint8_t length, bool dataExchange) {
    unsigned i = 0;
    while (i < length) {
        std::uint8_t header = data[i];
        // For device and identifier blocks the length includes the header byte. Zero has to be
        // refused, as the walk would otherwise never advance.
        unsigned blockLength = header & kBlockLengthMask;
        switch (header & kBlockKindMask) {
        case kBlockDevice:
            if (blockLength < kMinDeviceBlock) {
                return kVpc3DiagErrBlock;
            }
            i += blockLength;
            break;
        case kBlockIdentifier:
            if (blockLength == 0) {
                return kVpc3DiagErrBlock;
            }
            i += blockLength;
            break;
        case kBlockChannel:
            i += kChannelBlock;
            break;
        default:  // revision byte
            // A revision byte is accepted in data exchange and refused in the other states.
            if (!dataExchange) {
                return kVpc3DiagErrRevision;
            }
            i += 1;
            break;
        }
    }
    return kVpc3DiagOk;
}

std::uint8_t setUserDiagLocked(const std::uint8_t* data, std::uint8_t length, std::uint8_t status, int checkFlag) {
    // A buffer found here serves the next call; this one still reports that it had none. The
    // caller must place the diagnosis again.
    if (g_vpc3.ownedDiag == 0) {
        g_vpc3.ownedDiag = Vpc3_getDiagBuffer();
        return kVpc3DiagErrNoBuffer;
    }
    std::uint8_t statusRegister = vpc3Read(kVpc3StatusLow);
    // The status register is read once, so the state test and the diagnosis flag test below see
    // the same moment.
    bool dataExchange = (statusRegister & kVpc3StatusDpStateMask) == kVpc3DpStateDataEx;
    // The limit covers the whole chip buffer, so the standard diagnosis bytes at its start are
    // taken off before the user length is compared.
    if (length > g_vpc3.limits.diagBufferLength - kVpc3DiagStandardLength) {
        return kVpc3DiagErrLength;
    }
    // With checkFlag 1 a diagnosis that is still flagged in the chip is not overwritten during
    // data exchange. Other values of checkFlag skip this test.
    if (dataExchange && checkFlag == 1 && (statusRegister & kVpc3StatusDiagFlag) != 0) {
        return kVpc3DiagErrNotFetched;
    }
    if (status == kVpc3DiagStatusExt && length == 0) {
        return kVpc3DiagErrNoData;
    }
    std::uint8_t blocks = checkDiagBlocks(data, length, dataExchange);
    if (blocks != kVpc3DiagOk) {
        return blocks;
    }
    // User data goes behind the standard part, and must be complete before setDiagBufferLocked
    // gives the buffer away. The length reported to the chip counts both parts.
    Vpc3Window_writeBlock(g_vpc3.chip, g_vpc3.ownedDiag + kVpc3DiagStandardLength, data, length);
    setDiagBufferLocked(status, static_cast<std::uint8_t>(length + kVpc3DiagStandardLength));
    return kVpc3DiagOk;
}

// Appends the block header and the slot's four bytes and `dataBytes` of its data.
std::uint8_t buildSlot(std::uint8_t* out, const UserSlot& slot, bool header, int dataBytes) {
    std::uint8_t n = 0;
    if (header) {
        out[n++] = slot.slotNumber == 5 ? kHeaderSlot5 : kHeaderOtherSlot;
        out[n++] = 0xC1;
        out[n++] = 0x82;
    }
    out[n++] = slot.blockLength;
    out[n++] = slot.typeByte;
    out[n++] = slot.slotNumber;
    out[n++] = slot.specifier;
    for (int i = 0; i < dataBytes; ++i) {
        out[n++] = slot.data[i];
    }
    return n;
}

std::uint8_t sendDiagLocked(std::uint8_t kind, std::uint8_t value, std::uint8_t slotIndex, int checkFlag) {
    // Kind and value form the key, the slot index does not. Kind 250 with value 0x09 gives 0xFA09,
    // and a second request with that key is suppressed while it is the last one placed.
    std::uint16_t key = static_cast<std::uint16_t>((kind << 8) | value);
    if (key == g_lastDiagKey || g_diagBusy.load() != 0) {
        return 0;
    }
    std::memset(g_diagBuild, 0, sizeof g_diagBuild);
    std::uint8_t status = kVpc3DiagStatusNone;
    std::uint8_t length = 0;
    const UserSlot& slot = g_slots[slotIndex % kUserSlotCount];
    switch (kind) {
    case kVpc3DiagCfgOk:
        status = kVpc3DiagStatusStatic;
        break;
    case kVpc3DiagCfgRefused:
        status = kVpc3DiagStatusExt;
        length = 6;
        break;
    case kVpc3DiagAlarm:
        status = kVpc3DiagStatusExt;
        length = buildSlot(g_diagBuild, slot, true, kSlotDataSize);
        break;
    case kVpc3DiagUserSlot:
        if (slot.typeByte == kTypeDpv0) {
            // A DPV0 slot whose specifier has 1 in its low two bits goes out as extended diagnosis
            // with the header. Otherwise the block is sent without header and without the extended
            // status.
            bool appears = (slot.specifier & kSpecifierKindMask) == kSpecifierAppears;
            status = appears ? kVpc3DiagStatusExt : kVpc3DiagStatusNone;
            length = buildSlot(g_diagBuild, slot, appears, kSlotDataSize);
        } else {
            length = buildSlot(g_diagBuild, slot, false, 3);
        }
        break;
    default:  // 251, 255 and kinds not listed: plain
        break;
    }
    // A successful diagnosis of kind 250 or below stays busy until Vpc3_isr sees the buffer change
    // or the data exchange is reset. Higher kinds release it at once.
    g_diagBusy = 1;
    std::uint8_t result = setUserDiagLocked(g_diagBuild, length, status, checkFlag);
    if (result == kVpc3DiagOk) {
        // Remembered after success alone, so a diagnosis that failed can be requested again with
        // the same kind and value.
        g_lastDiagKey = key;
        if (kind > kVpc3DiagUserSlot) {
            g_diagBusy = 0;
        }
        return 1;
    }
    g_diagBusy = 0;
    return result;
}

void clearAlarmSlotsLocked() {
    for (UserSlot& slot : g_slots) {
        slot.inUse = 0;
    }
}

// Takes the newest output buffer and drops its data.
void discardOutputs() {
    // Fetching the buffer without reading it moves the chip's buffers on, so data received outside
    // data exchange is not delivered later as new.
    if ((g_flags.fetch_and(~kVpc3FlagNewOutput) & kVpc3FlagNewOutput) != 0) {
        Vpc3_getDoutBuffer();
    }
}

// Parameter and configuration checks of the interrupt handling: repeated
// while the chip answers that newer data arrived, at most kMaxCheckRounds.
void handleNewPrm() {
    for (int round = 0;; ++round) {
        if (round == kMaxCheckRounds) {
            adapterPrint("%s: Error: new parameter data did not settle\n", "Vpc3_isr");
            return;
        }
        // The clamp to the driver's limit keeps a length reported by the chip within the local
        // array.
        std::uint8_t length = std::min(vpc3Read(kVpc3PrmLength), g_vpc3.limits.prmBufferLength);
        std::uint8_t prm[kVpc3MaxBufferLength];
        Vpc3Window_readBlock(g_vpc3.chip, vpc3Buffer(kVpc3PrmPtr), prm, length);
        // Reading one of these two registers is itself the answer to the master's parameters. A
        // conflict answer means a newer telegram has arrived, so length and data are read again.
        std::uint8_t answer =
            Vpc3_checkPrm(prm, length) == kVpc3PrmOk ? vpc3Read(kVpc3UserPrmDataOk) : vpc3Read(kVpc3UserPrmDataNotOk);
        if (answer != kVpc3AnswerConflict) {
            return;
        }
    }
}

void handleNewCfg() {
    for (int round = 0;; ++round) {
        if (round == kMaxCheckRounds) {
            adapterPrint("%s: Error: new configuration data did not settle\n", "Vpc3_isr");
            return;
        }
        std::uint8_t length = std::min(vpc3Read(kVpc3CfgLength), g_vpc3.limits.cfgBufferLength);
        std::uint32_t cfgBuffer = vpc3Buffer(kVpc3CfgPtr);
        std::uint8_t cfg[kVpc3MaxBufferLength];
        Vpc3Window_readBlock(g_vpc3.chip, cfgBuffer, cfg, length);
        std::uint8_t answer;
        if (Vpc3_checkCfg(cfg, length) == kVpc3CfgUpdate) {
            // An accepted configuration still needs computable lengths. Lengths and the read-back
            // configuration are written before the positive answer, so the chip has them when it
            // goes on.
            if (Vpc3_calcIoLengths(cfg, length) == kVpc3Ok) {
                Vpc3_setIoLengths();
                vpc3Write(kVpc3ReadCfgLength, length);
                Vpc3Window_writeBlock(g_vpc3.chip, vpc3Buffer(kVpc3ReadCfgPtr), cfg, length);
                answer = vpc3Read(kVpc3UserCfgDataOk);
            } else {
                // refused after all: data exchange must not be released for it
                g_flags.fetch_and(~kVpc3FlagCfgAccepted);
                answer = vpc3Read(kVpc3UserCfgDataNotOk);
            }
        } else {
            answer = vpc3Read(kVpc3UserCfgDataNotOk);
        }
        if (answer != kVpc3AnswerConflict) {
            return;
        }
    }
}

}  // namespace

// Each lock is released before the next is taken, and the windows go last. Dropping the owned
// buffer matters because its offset means nothing once the chip is unmapped.
void Vpc3_detach(void) {
    {
        std::lock_guard<std::mutex> lock(g_modulesMutex);
        g_modules = nullptr;
        std::memset(g_cfgBuffer, 0, sizeof g_cfgBuffer);
    }
    {
        std::lock_guard<std::mutex> lock(g_vpc3.diagMutex);
        g_vpc3.ownedDiag = 0;
    }
    Vpc3_setWindows(nullptr, nullptr);
}

// The owned diagnosis buffer is not touched here. Key 0 means no diagnosis placed yet, so the
// first diagnosis of a new start is not taken for a repetition.
void Vpc3_resetDataExchange(void) {
    g_flags = 0;
    g_firstCycle = 0;
    g_release = 0;
    g_dpv1Enable = 0;
    std::lock_guard<std::mutex> lock(g_vpc3.diagMutex);
    g_diagBusy = 0;
    g_lastDiagKey = 0;
    std::memset(g_diagBuild, 0, sizeof g_diagBuild);
    std::memset(g_slots, 0, sizeof g_slots);
}

void Vpc3_setModules(std::uint8_t* modules) {
    {
        std::lock_guard<std::mutex> lock(g_modulesMutex);
        g_modules = modules;
        // An empty list gets index 0. A non-empty list keeps the caller's index, which may lie
        // beyond the count and then selects no module.
        if (g_modules != nullptr && g_modules[0] == 0) {
            g_modules[1] = 0;
        }
        loadCurrentModuleLocked();
    }
    {
        std::lock_guard<std::mutex> lock(g_inputMutex);
        for (int i = 0; i < kVpc3ImageSize; ++i) {
            g_input[i] = static_cast<std::uint8_t>(2 * i);
        }
    }
    std::lock_guard<std::mutex> lock(g_vpc3.diagMutex);
    g_pendingUserDiag = false;
    std::memset(g_pendingDiag, 0, sizeof g_pendingDiag);
}

// Points at the live buffer: Vpc3_setModules and an accepted configuration in Vpc3_checkCfg change
// what the caller sees.
const std::uint8_t* Vpc3_getConfigBuffer(void) { return g_cfgBuffer; }

int Vpc3_getCurrentModule(std::uint8_t module[5]) {
    std::lock_guard<std::mutex> lock(g_modulesMutex);
    if (g_modules == nullptr || g_modules[1] >= g_modules[0]) {
        return 0;
    }
    std::memcpy(module, moduleRecord(g_modules, g_modules[1]), kModuleRecordSize);
    return 1;
}

// Runs on the reader thread and tests the events one by one, reading the interrupt registers anew
// each time. Parameters come before configuration, since the DP start-up sequence delivers them in
// that order. The end-of-interrupt write closes the pass after every event has been served.
void Vpc3_isr(void) {
    if (!chipMapped()) {
        return;
    }
    if ((vpc3Read(kVpc3IntHigh) & kVpc3IntHighNewPrmData) != 0) {
        handleNewPrm();
    }
    if ((vpc3Read(kVpc3IntHigh) & kVpc3IntHighNewCfgData) != 0) {
        handleNewCfg();
    }
    if ((vpc3Read(kVpc3IntLow) & kVpc3IntLowGoLeaveDataEx) != 0) {
        // The event reports entering as well as leaving data exchange, so the current state
        // decides. After leaving, outputs are cleared by the next cycle and inputs wait for a new
        // release.
        if (dpState() != kVpc3DpStateDataEx) {
            g_firstCycle = 0;
            g_release = 0;
        }
        vpc3Write(kVpc3IntLow, kVpc3IntLowGoLeaveDataEx);
    }
    if ((vpc3Read(kVpc3IntHigh) & kVpc3IntHighNewDoutData) != 0) {
        // The flag is set before the event is acknowledged; the data itself is fetched later by
        // Vpc3_dpCycle on the worker thread.
        g_flags.fetch_or(kVpc3FlagNewOutput);
        vpc3Write(kVpc3IntHigh, kVpc3IntHighNewDoutData);
    }
    if ((vpc3Read(kVpc3IntHigh) & kVpc3IntHighDiagBufferChanged) != 0) {
        {
            std::lock_guard<std::mutex> lock(g_vpc3.diagMutex);
            g_diagBusy = 0;
            // Vpc3_getDiagBuffer takes no lock of its own, so it can be called with diagMutex
            // held. Public functions such as Vpc3_setDiagBuffer would block on it.
            g_vpc3.ownedDiag = Vpc3_getDiagBuffer();
        }
        vpc3Write(kVpc3IntHigh, kVpc3IntHighDiagBufferChanged);
    }
    if ((vpc3Read(kVpc3IntLow) & kVpc3IntLowWdDpTimeout) != 0) {
        {
            std::lock_guard<std::mutex> lock(g_vpc3.diagMutex);
            // The predicate stores what it finds, so a successful wait leaves the buffer owned.
            // diagMutex is held throughout, and the worker's diagnoses wait meanwhile.
            if (g_vpc3.ownedDiag == 0 && !vpc3WaitFor([] { return (g_vpc3.ownedDiag = Vpc3_getDiagBuffer()) != 0; })) {
                adapterPrint("%s: Error: no diagnosis buffer in time\n", "Vpc3_isr");
            } else {
                setDiagBufferLocked(kVpc3DiagStatusNone, kVpc3DiagStandardLength);
            }
        }
        vpc3Write(kVpc3IntLow, kVpc3IntLowWdDpTimeout);
    }
    if ((vpc3Read(kVpc3IntLow) & kVpc3IntLowBaudDetect) != 0) {
        vpc3Write(kVpc3IntLow, kVpc3IntLowBaudDetect);
    }
    if ((vpc3Read(kVpc3IntLow) & kVpc3IntLowUserTimerClock) != 0) {
        vpc3Write(kVpc3IntLow, kVpc3IntLowUserTimerClock);
    }
    vpc3Write(kVpc3Mode1Set, kVpc3Mode1Eoi);
}

std::uint8_t Vpc3_checkPrm(const std::uint8_t* prm, std::uint8_t length) {
    // Short telegrams read as zero, so one of 7 bytes passes the check with DPV1 off. With byte 7
    // at 0x80 and bytes 8 and 9 zero it passes with DPV1 on; 0x88 also sets a bit of 0x18 and is
    // refused.
    auto byteAt = [prm, length](unsigned i) -> std::uint8_t { return i < length ? prm[i] : 0; };
    std::uint8_t dpv1Status1 = byteAt(7);
    g_dpv1Enable = dpv1Status1 & kDpv1EnableBit;
    std::uint8_t result = kVpc3PrmOk;
    if ((dpv1Status1 & kDpv1UnsupportedBits) != 0 || byteAt(8) != 0 || byteAt(9) != 0) {
        result = kVpc3PrmErrDpv1;
    }
    // Despite the name of the kind, this diagnosis is also requested for accepted parameters while
    // the chip is not in data exchange. Accepted parameters during data exchange leave the
    // diagnosis alone.
    if (dpState() != kVpc3DpStateDataEx || result != kVpc3PrmOk) {
        Vpc3_sendDiag(kVpc3DiagPrmRefused, 0, 0, 0);
    }
    return result;
}

std::uint8_t Vpc3_checkCfg(const std::uint8_t* cfg, std::uint8_t length) {
    bool matched = false;
    {
        std::lock_guard<std::mutex> lock(g_modulesMutex);
        unsigned count = g_modules != nullptr ? g_modules[0] : 0;
        for (unsigned i = 0; i < count && !matched; ++i) {
            const std::uint8_t* record = moduleRecord(g_modules, i);
            // A module matches by exact length and bytes, and the first match wins. It becomes the
            // current module in the caller's own list.
            if (record[0] == length && length <= kModuleMaxBytes && std::memcmp(record + 1, cfg, length) == 0) {
                matched = true;
                g_modules[1] = static_cast<std::uint8_t>(i);
                g_cfgBuffer[0] = length;
                std::memcpy(g_cfgBuffer + 1, cfg, length);
            }
        }
    }
    std::uint8_t result;
    if (matched) {
        // Done after g_modulesMutex is released, so this lock and diagMutex are never nested here.
        Vpc3_sendDiag(kVpc3DiagCfgOk, 0, 0, 0);
        // Asks the worker to start the data exchange; Vpc3_dpCycle takes the bit at the end of a
        // cycle.
        g_flags.fetch_or(kVpc3FlagCfgAccepted);
        result = kVpc3CfgUpdate;
    } else {
        Vpc3_sendDiag(kVpc3DiagCfgRefused, 0, 0, 0);
        result = kVpc3CfgRefused;
    }
    Vpc3_clearAlarmSlots();
    return result;
}

// Samples the chip status once and acts on that state for the whole cycle. Inputs go out before
// outputs are fetched, and a newly accepted configuration is handled last, so its release affects
// input handling from the next cycle on.
void Vpc3_dpCycle(void) {
    if (!chipMapped()) {
        return;
    }
    // Restarts the chip's user watchdog before any branch, so each cycle on a mapped chip does it
    // whatever the DP state.
    vpc3Write(kVpc3Mode1Set, kVpc3Mode1ResUserWd);
    if (g_firstCycle == 0) {
        Vpc3_storeOutputs(nullptr, 1);
        g_firstCycle = 1;
    }
    std::uint8_t status = vpc3Read(kVpc3StatusLow);
    std::uint8_t state = status & kVpc3StatusDpStateMask;
    switch (state) {
    case kVpc3DpStateWaitPrm:
        // Restarts the chip when a master address is still recorded although the chip waits for
        // parameters with one of two exact status values. The start is skipped if the chip did not
        // go offline in time.
        if (Vpc3_getMasterAddress() != kNoMaster && (status == kVpc3StatusRestart1 || status == kVpc3StatusRestart2)) {
            if (vpc3GoOfflineAndWait("Vpc3_dpCycle")) {
                Vpc3_start();
            }
        }
        discardOutputs();
        break;
    case kVpc3DpStateWaitCfg:
    case kVpc3DpStateDpError:
        discardOutputs();
        break;
    default:  // data exchange
        // The fetch_and stands last so that the new-input bit is not consumed before the release.
        // Clearing it ahead of the copy means that data written during the copy is sent in the
        // next cycle.
        if (g_release == 1 && g_firstCycle == 1 && (g_flags.fetch_and(~kVpc3FlagNewInput) & kVpc3FlagNewInput) != 0) {
            if (Vpc3_updateInputs() == 0) {
                g_flags.fetch_or(kVpc3FlagNewInput);  // no buffer now: next cycle
            }
        }
        break;
    }
    if (state == kVpc3DpStateDataEx && (g_flags.fetch_and(~kVpc3FlagNewOutput) & kVpc3FlagNewOutput) != 0) {
        std::uint32_t buffer = Vpc3_getDoutBuffer();
        if (buffer != 0) {
            // The local copy keeps g_outputMutex free during the slower chip access, so
            // Vpc3_copyOutputs waits for a memory copy at most.
            std::uint8_t data[kVpc3ImageSize];
            Vpc3Window_readBlock(g_vpc3.chip, buffer, data, sizeof data);
            Vpc3_storeOutputs(data, 0);
            std::lock_guard<std::mutex> lock(g_vpc3.diagMutex);
            if (g_pendingUserDiag) {
                setUserDiagLocked(g_pendingDiag + 1, g_pendingDiag[0], kVpc3DiagStatusExt, 1);
                g_pendingUserDiag = false;
            }
        }
    }
    if ((g_flags.fetch_and(~kVpc3FlagCfgAccepted) & kVpc3FlagCfgAccepted) != 0) {
        Vpc3_startDataExchange();
    }
}

void Vpc3_writeInputs(const std::uint8_t* data) {
    {
        std::lock_guard<std::mutex> lock(g_inputMutex);
        std::memcpy(g_input, data, sizeof g_input);
    }
    // Set after the image is complete, so a cycle that sees the bit finds the new data.
    g_flags.fetch_or(kVpc3FlagNewInput);
}

void Vpc3_copyInputs(std::uint8_t* buffer) {
    std::lock_guard<std::mutex> lock(g_inputMutex);
    std::memcpy(buffer, g_input, sizeof g_input);
}

void Vpc3_storeOutputs(const std::uint8_t* buffer, int mode) {
    std::lock_guard<std::mutex> lock(g_outputMutex);
    // A null buffer clears the image in any mode, as zero outputs are the safe fallback for
    // missing data.
    if (mode == 1 || buffer == nullptr) {
        std::memset(g_output, 0, sizeof g_output);
    } else {
        std::memcpy(g_output, buffer, sizeof g_output);
    }
}

void Vpc3_copyOutputs(std::uint8_t* buffer) {
    std::lock_guard<std::mutex> lock(g_outputMutex);
    std::memcpy(buffer, g_output, sizeof g_output);
}

std::uint32_t Vpc3_getDoutBuffer(void) {
    // The read is a command and its value is unused: it makes the chip pass over its newest output
    // buffer, and the state read next tells which one that is.
    vpc3Read(kVpc3NextDoutBufferCmd);
    switch (vpc3Read(kVpc3DoutBufferSm) & kVpc3BufferSmMask) {
    case 0x10:
        return vpc3Buffer(kVpc3DoutPtr1);
    case 0x20:
        return vpc3Buffer(kVpc3DoutPtr1 + 1);
    case 0x30:
        return vpc3Buffer(kVpc3DoutPtr1 + 2);
    default:
        return 0;
    }
}

std::uint32_t Vpc3_getDinBuffer(void) {
    // No command is needed here, as the driver's input buffer is merely looked up. State 0x20, for
    // example, selects the second of three consecutive pointer registers.
    switch (vpc3Read(kVpc3DinBufferSm) & kVpc3BufferSmMask) {
    case 0x10:
        return vpc3Buffer(kVpc3DinPtr1);
    case 0x20:
        return vpc3Buffer(kVpc3DinPtr1 + 1);
    case 0x30:
        return vpc3Buffer(kVpc3DinPtr1 + 2);
    default:
        return 0;
    }
}

int Vpc3_updateInputs(void) {
    std::uint32_t buffer = Vpc3_getDinBuffer();
    if (buffer == 0) {
        return 0;
    }
    std::uint8_t data[kVpc3ImageSize];
    Vpc3_copyInputs(data);
    Vpc3Window_writeBlock(g_vpc3.chip, buffer, data, sizeof data);
    // Reading the command register gives the filled buffer to the chip, so it must follow the
    // block write.
    vpc3Read(kVpc3NewDinBufferCmd);
    return 1;
}

void Vpc3_startDataExchange(void) {
    // The chip receives current inputs before the diagnosis that replaces the one placed by
    // Vpc3_checkCfg, and the release comes last.
    Vpc3_updateInputs();
    Vpc3_sendDiag(kVpc3DiagReleased, 0, 0, 0);
    g_release = 1;
}

// Looks up which buffer the chip leaves to the user, the first one taking precedence. It stores
// nothing; callers set ownedDiag themselves and hold diagMutex for that.
std::uint32_t Vpc3_getDiagBuffer(void) {
    std::uint8_t state = vpc3Read(kVpc3DiagBufferSm);
    if ((state & kVpc3DiagSmBuffer1Mask) == kVpc3DiagSmBuffer1User) {
        return diagBuffer1();
    }
    if ((state & kVpc3DiagSmBuffer2Mask) == kVpc3DiagSmBuffer2User) {
        return diagBuffer2();
    }
    return 0;
}

std::uint32_t Vpc3_setDiagBuffer(std::uint8_t status, std::uint8_t length) {
    std::lock_guard<std::mutex> lock(g_vpc3.diagMutex);
    return setDiagBufferLocked(status, length);
}

std::uint8_t Vpc3_setUserDiag(const std::uint8_t* data, std::uint8_t length, std::uint8_t status, int checkFlag) {
    std::lock_guard<std::mutex> lock(g_vpc3.diagMutex);
    return setUserDiagLocked(data, length, status, checkFlag);
}

std::uint8_t Vpc3_sendDiag(std::uint8_t kind, std::uint8_t value, std::uint8_t slot, int checkFlag) {
    std::lock_guard<std::mutex> lock(g_vpc3.diagMutex);
    return sendDiagLocked(kind, value, slot, checkFlag);
}

std::uint8_t Vpc3_getMasterAddress(void) {
    // Either buffer may hold the valid standard diagnosis, so the second is consulted when the
    // first shows no master.
    std::uint8_t address = vpc3Read(diagBuffer1() + kMasterAddressOffset);
    if (address == kNoMaster) {
        address = vpc3Read(diagBuffer2() + kMasterAddressOffset);
    }
    return address;
}

std::uint8_t Vpc3_userAlarm(std::uint8_t type, std::uint8_t value) {
    static const std::uint8_t kAlarmAppears[kSlotDataSize] = {0x01, 0x07, 0x0F, 0x67, 0x33};
    static const std::uint8_t kAlarmGoes[kSlotDataSize] = {0x01, 0x00, 0x0F, 0x00, 0x00};
    static const std::uint8_t kStatusAppears[3] = {0x02, 0x01, 0x00};
    static const std::uint8_t kStatusGoes[3] = {0x02, 0x00, 0x01};
    std::lock_guard<std::mutex> lock(g_vpc3.diagMutex);
    int index = 0;
    while (index < kUserSlotCount && g_slots[index].inUse != 0) {
        ++index;
    }
    if (index == kUserSlotCount) {
        return 1;
    }
    UserSlot& slot = g_slots[index];
    slot = UserSlot{};
    slot.inUse = 1;
    bool dpv1 = g_dpv1Enable != 0;
    switch (type) {
    case 1:
    case 2:
    case 3:
    case 4: {
        ++g_alarmCounter;
        bool appears = type == 1 || type == 3;
        slot.blockLength = 9;
        slot.typeByte = dpv1 ? kTypeDpv1Alarm : kTypeDpv0;
        slot.slotNumber = value;
        // The counter fills bits 3 to 7 and the low bits tell appearing (1) from going (2).
        // Counter 1 with type 1 gives 0x09; counter 33 gives 265, cut to 0x09 again, so the
        // numbers repeat after 32 alarms.
        slot.specifier = static_cast<std::uint8_t>((g_alarmCounter << 3) + (appears ? 1 : 2));
        slot.dataLength = kSlotDataSize;
        std::memcpy(slot.data, appears ? kAlarmAppears : kAlarmGoes, kSlotDataSize);
        break;
    }
    case 5:
    case 6:
        ++g_statusCounter;
        slot.blockLength = 7;
        slot.typeByte = dpv1 ? kTypeDpv1Status : kTypeDpv0;
        slot.slotNumber = value;
        slot.specifier = static_cast<std::uint8_t>(g_statusCounter << 3);
        slot.dataLength = 3;
        std::memcpy(slot.data, type == 5 ? kStatusAppears : kStatusGoes, 3);
        break;
    default:
        break;
    }
    if (!dpv1) {
        // The locked variant is required because diagMutex is already held here and is not
        // recursive. The counted specifier serves as the value, so consecutive alarms get
        // different keys.
        sendDiagLocked(kVpc3DiagUserSlot, slot.specifier, static_cast<std::uint8_t>(index), 0);
        slot.inUse = 0;
        return 1;
    }
    slot.inUse = 0;
    return 0;
}

void Vpc3_clearAlarmSlots(void) {
    std::lock_guard<std::mutex> lock(g_vpc3.diagMutex);
    clearAlarmSlotsLocked();
}

void Vpc3_fatalError(int file, int line) { adapterPrint("FATAL ERROR File %d, Line %d\n", file, line); }

std::uint32_t Vpc3_getFlags(void) { return g_flags.load(); }
std::uint8_t Vpc3_getRelease(void) { return g_release.load(); }
std::uint8_t Vpc3_getFirstCycle(void) { return g_firstCycle.load(); }
std::uint8_t Vpc3_getDpv1Enable(void) { return g_dpv1Enable.load(); }
std::uint8_t Vpc3_getDiagBusy(void) { return g_diagBusy.load(); }
