/*
 * Simulates a Profibus slave chip in memory, seen from two sides at once: a driver reads and
 * writes its registers through memory windows, and a simulated master sends telegrams and
 * exchanges data through the simVpc3 calls. Both sides work on the single g_model under its mutex.
 * Driver accesses go through locked() into readLocked() and writeLocked(), where a plain read can
 * be a command that swaps buffers or answers a telegram. Events collect in a pending word, and the
 * interrupt hook runs after the mutex is released, so a handler may access the chip again. The
 * usual order is to power on or reset, program the buffer pointers and lengths, start, have
 * parameters and then configuration accepted, and exchange data.
 */
#include "sim/SimVpc3.h"

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <utility>

#include "sim/SimUio.h"
#include "sim/Vpc3Registers.h"

namespace {

constexpr std::uint8_t kSmUser = 1;  // buffer states of the diagnosis buffers
constexpr std::uint8_t kSmNext = 2;
constexpr std::uint8_t kSmSend = 3;
constexpr std::uint8_t kAnswerDone = 0;
constexpr std::uint8_t kAnswerNotAllowed = 3;
constexpr std::uint8_t kNoMaster = 0xFF;
constexpr std::uint8_t kResetRunBit = 0x10;  // reset byte: chip runs while set
constexpr std::uint8_t kChipRelease = static_cast<std::uint8_t>(kVpc3ReleaseD << 4);
// Shortest parameter telegram that is taken; the check also ensures that the identity bytes at
// index 4 and 5 exist before they are compared.
constexpr int kMinPrmTelegram = 7;
constexpr int kIdentHighByte = 4;
constexpr int kIdentLowByte = 5;
constexpr int kMaxTelegram = 244;
// Station status bits of the standard diagnosis.
constexpr std::uint8_t kStatus1CfgFault = 0x04;
constexpr std::uint8_t kStatus1ExtDiag = 0x08;
constexpr std::uint8_t kStatus1StatDiag = 0x02;
constexpr std::uint8_t kStatus1PrmFault = 0x40;
constexpr std::uint8_t kStatus2PrmReq = 0x01;
constexpr std::uint8_t kStatus2Always = 0x04;
constexpr std::uint8_t kStatus2WdOn = 0x08;

// A received telegram, held by value. A slot with valid false is empty, and assigning Telegram{}
// empties it.
struct Telegram {
    bool valid;
    std::uint8_t master;
    int length;
    std::uint8_t bytes[kMaxTelegram];
};

struct SimVpc3Model {
    std::mutex mutex;  // guards everything below
    // Notified when a telegram slot is emptied by an answer, a reset or a start;
    // simVpc3WaitAnswered then looks at the slots again.
    std::condition_variable answered;
    std::uint8_t mem[kVpc3WindowSize];  // RAM from 0x16; below: last values written
    std::uint8_t resetWindow[kSimVpc3ResetSize];
    bool online;
    bool goingOffline;
    // Reads of the low status byte that still report online before the chip goes offline; a
    // negative count is not run down, so the chip stays online.
    int offlineCountdown;
    std::uint8_t dpState;
    std::uint8_t wdState;
    bool diagFlag;
    // One bit per event: the low register in bits 0 to 7, the high register in bits 8 to 15.
    // High-register bit 0x01 is thus 0x0100 here. A set bit in mask keeps the event off the line
    // but not out of pending.
    std::uint16_t pending;
    std::uint16_t mask;
    // Stays set from the interrupt until the driver writes end of interrupt or the chip is reset;
    // events in between add no further interrupt.
    bool lineAsserted;
    int toRaise;  // interrupts to signal once the lock is released
    // Buffer numbers 1 to 3, one for each role. They change only by swaps between two roles, so no
    // buffer is ever held by both the driver and the bus. The din numbers follow the same rule.
    std::uint8_t doutUser, doutNext, doutSend;
    bool doutNew;
    std::uint8_t dinUser, dinNext, dinSend;
    bool dinNew;
    std::uint8_t diagSm[2];
    // prm and cfg hold the telegram the driver is checking. A telegram that arrives meanwhile goes
    // to the queued slot, where a still newer one replaces it.
    Telegram prm, prmQueued, cfg, cfgQueued;
    SimVpc3Answer prmAnswer, cfgAnswer;
    std::uint8_t masterAddress;
    bool prmFault, cfgFault;
    unsigned registerWrites[kVpc3RamStart];
    unsigned long interrupts;
    unsigned long diagPlacements;
    unsigned long userWatchdogResets;
    // fault switches
    int offlineDelay;
    bool onlineAfterReset;
    // RAM offset whose reads come back with bit 0 inverted; -1 for none.
    int ramFault;
    bool holdDiag;
    // From 0 up, this value is returned for each parameter or configuration answer and the answer
    // has no other effect; negative means normal answers.
    int answerOverride;
    // outside the chip
    SimVpc3InterruptHook hook;
    void* hookContext;
    std::string attachedPath;
};

SimVpc3Model g_model;

std::uint16_t bitsHigh(std::uint8_t bits) { return static_cast<std::uint16_t>(bits << 8); }

// --- with the lock held ---------------------------------------------------------

void evaluateLine(SimVpc3Model& m) {
    // Only the change from idle to asserted counts as an interrupt. With pending 0x0300 and mask
    // 0xFEFF, just 0x0100 gets through, and it gives one interrupt however many events follow
    // before the line is released.
    if (!m.lineAsserted && (m.pending & ~m.mask) != 0) {
        m.lineAsserted = true;
        ++m.toRaise;
        ++m.interrupts;
    }
}

// Masked events are recorded too, so a later write that opens the mask can still assert the line
// for them.
void raise(SimVpc3Model& m, std::uint16_t events) {
    m.pending = static_cast<std::uint16_t>(m.pending | events);
    evaluateLine(m);
}

// Pointer registers hold a segment number, not a byte offset: a register value of 5 means 5 *
// kVpc3SegmentSize.
std::uint32_t pointer(const SimVpc3Model& m, std::uint32_t reg) {
    return static_cast<std::uint32_t>(m.mem[reg]) * kVpc3SegmentSize;
}

// Bytes that would land in the register area or past the window are dropped. With a pointer
// register still 0, a telegram therefore cannot overwrite the control registers: its first
// kVpc3RamStart bytes are lost and the rest goes to RAM.
void copyIn(SimVpc3Model& m, std::uint32_t offset, const std::uint8_t* data, int length) {
    for (int i = 0; i < length && offset + i < kVpc3WindowSize; ++i) {
        if (offset + i >= kVpc3RamStart) {
            m.mem[offset + i] = data[i];
        }
    }
}

// Reads the stored bytes directly, so no register command runs and the RAM fault does not show;
// offsets past the window give 0xFF.
void copyOut(const SimVpc3Model& m, std::uint32_t offset, std::uint8_t* data, int length) {
    for (int i = 0; i < length; ++i) {
        data[i] = offset + i < kVpc3WindowSize ? m.mem[offset + i] : 0xFF;
    }
}

std::uint32_t diagBuffer(const SimVpc3Model& m, int index) { return pointer(m, index == 0 ? kVpc3DiagPtr1 : kVpc3DiagPtr2); }

// Puts the master address into byte 3 of both diagnosis buffers. A buffer whose pointer is still 0
// is skipped, so the driver must set the pointers before the start for the address to appear
// there.
void writeMasterAddress(SimVpc3Model& m) {
    for (int i = 0; i < 2; ++i) {
        std::uint32_t buffer = diagBuffer(m, i);
        if (buffer >= kVpc3RamStart && buffer + 3 < kVpc3WindowSize) {
            m.mem[buffer + 3] = m.masterAddress;
        }
    }
}

// Clears the registers with their buffer pointers and lengths, so the driver must program them
// again before it starts the chip. RAM, fault switches, hook and the interrupt, diagnosis and
// watchdog counters survive; powerOnLocked resets these except for the hook.
void chipReset(SimVpc3Model& m) {
    std::memset(m.mem, 0, kVpc3RamStart);  // control registers; the RAM keeps its content
    m.online = m.onlineAfterReset;
    m.goingOffline = false;
    m.dpState = kVpc3DpStateWaitPrm;
    m.wdState = kVpc3WdStateBaudSearch;
    m.diagFlag = false;
    m.pending = 0;
    // Everything is masked after a reset: events are recorded but cause no interrupt until the
    // driver opens the mask.
    m.mask = 0xFFFF;
    m.lineAsserted = false;
    m.doutSend = 1;
    m.doutNext = 2;
    m.doutUser = 3;
    m.doutNew = false;
    m.dinSend = 1;
    m.dinNext = 2;
    m.dinUser = 3;
    m.dinNew = false;
    // The driver owns the first diagnosis buffer and the chip sends the second, so the state
    // register reads 1 | (3 << 2) = 0x0D after a reset.
    m.diagSm[0] = kSmUser;
    m.diagSm[1] = kSmSend;
    m.prm = Telegram{};
    m.prmQueued = Telegram{};
    m.cfg = Telegram{};
    m.cfgQueued = Telegram{};
    m.prmAnswer = kSimVpc3NoTelegram;
    m.cfgAnswer = kSimVpc3NoTelegram;
    m.masterAddress = kNoMaster;
    m.prmFault = false;
    m.cfgFault = false;
    std::memset(m.registerWrites, 0, sizeof m.registerWrites);
    m.answered.notify_all();
}

// Drops the bus states but keeps pending events, buffer roles and waiting telegrams; the telegrams
// are discarded at the next start or reset.
void goOffline(SimVpc3Model& m) {
    m.online = false;
    m.goingOffline = false;
    m.dpState = kVpc3DpStateWaitPrm;
    m.wdState = kVpc3WdStateBaudSearch;
}

void start(SimVpc3Model& m) {
    // A start bit written again while online must change nothing, or it would throw away telegrams
    // the driver is still checking.
    if (m.online) {
        return;
    }
    m.online = true;
    m.dpState = kVpc3DpStateWaitPrm;
    m.wdState = kVpc3WdStateBaudSearch;
    m.masterAddress = kNoMaster;
    m.prm = Telegram{};
    m.prmQueued = Telegram{};
    m.cfg = Telegram{};
    m.cfgQueued = Telegram{};
    writeMasterAddress(m);
    m.answered.notify_all();
}

// The chip sends the next diagnosis: N becomes the buffer it sends and the
// one it sent goes back to the driver.
void exchangeDiag(SimVpc3Model& m) {
    // Without a buffer in the next state there is nothing to send, and the current diagnosis stays
    // in place without an event.
    int next = m.diagSm[0] == kSmNext ? 0 : (m.diagSm[1] == kSmNext ? 1 : -1);
    if (next < 0) {
        return;
    }
    int other = 1 - next;
    // The driver gets its free buffer back only here. States N and S (register 0x0E) become S and
    // U (0x07).
    if (m.diagSm[other] == kSmSend) {
        m.diagSm[other] = kSmUser;
    }
    m.diagSm[next] = kSmSend;
    m.diagFlag = true;
    raise(m, bitsHigh(kVpc3IntHighDiagBufferChanged));
}

// Room for a received telegram: the auxiliary buffer its select bit names
// (bit 0 parameters, bit 1 configuration).
int capacity(const SimVpc3Model& m, std::uint8_t selectBit) {
    // A length register of 0 leaves no room, so telegrams with any content are refused until the
    // driver has set the lengths.
    return (m.mem[kVpc3AuxSelect] & selectBit) != 0 ? m.mem[kVpc3AuxLength2] : m.mem[kVpc3AuxLength1];
}

// dpState and wdState are kept as bits already in their register positions, so they can be
// combined without shifts.
std::uint8_t statusLow(const SimVpc3Model& m) {
    return static_cast<std::uint8_t>((m.online ? kVpc3StatusOnline : 0) | (m.diagFlag ? kVpc3StatusDiagFlag : 0) |
                                     m.dpState | m.wdState);
}

void placeTelegram(SimVpc3Model& m, const Telegram& t, std::uint32_t lengthReg, std::uint32_t pointerReg) {
    m.mem[lengthReg] = static_cast<std::uint8_t>(t.length);
    copyIn(m, pointer(m, pointerReg), t.bytes, t.length);
}

// Handles the driver's verdict on the current parameter telegram, given by reading the OK or
// not-OK register. The result tells the driver whether the verdict counted: done, not allowed
// because nothing was waiting, or conflict because newer data took its place.
std::uint8_t answerPrm(SimVpc3Model& m, bool ok) {
    if (m.answerOverride >= 0) {
        return static_cast<std::uint8_t>(m.answerOverride);
    }
    if (!m.prm.valid) {
        return kAnswerNotAllowed;
    }
    // No new event is raised for the newer telegram, so the driver has to act on the conflict
    // result. If B arrives while A is checked, the OK for A returns conflict and places B, and the
    // next OK accepts B.
    if (m.prmQueued.valid) {  // newer data: the driver checks again
        m.prm = m.prmQueued;
        m.prmQueued = Telegram{};
        placeTelegram(m, m.prm, kVpc3PrmLength, kVpc3PrmPtr);
        return kVpc3AnswerConflict;
    }
    // The answer itself clears the event; the interrupt line still waits for the end-of-interrupt
    // write.
    m.pending = static_cast<std::uint16_t>(m.pending & ~bitsHigh(kVpc3IntHighNewPrmData));
    if (ok) {
        m.masterAddress = m.prm.master;
        writeMasterAddress(m);
        m.wdState = kVpc3WdStateDpControl;
        m.prmFault = false;
        // Parameters accepted during data exchange leave the state alone, so the exchange goes on
        // without a new configuration.
        if (m.dpState == kVpc3DpStateWaitPrm) {
            m.dpState = kVpc3DpStateWaitCfg;
        }
        m.prmAnswer = kSimVpc3Accepted;
    } else {
        m.prmFault = true;
        // Tested before the state is overwritten below, since the event is due only when data
        // exchange really ends.
        if (m.dpState == kVpc3DpStateDataEx) {
            raise(m, kVpc3IntLowGoLeaveDataEx);
        }
        m.dpState = kVpc3DpStateWaitPrm;
        m.prmAnswer = kSimVpc3Refused;
    }
    m.prm = Telegram{};
    m.answered.notify_all();
    return kAnswerDone;
}

// Same steps as answerPrm for the configuration telegram, but acceptance leads into data exchange.
// Refusal falls back to waiting for parameters, so the master must send these again before
// simVpc3ReceiveCfg takes another configuration.
std::uint8_t answerCfg(SimVpc3Model& m, bool ok) {
    if (m.answerOverride >= 0) {
        return static_cast<std::uint8_t>(m.answerOverride);
    }
    if (!m.cfg.valid) {
        return kAnswerNotAllowed;
    }
    if (m.cfgQueued.valid) {
        m.cfg = m.cfgQueued;
        m.cfgQueued = Telegram{};
        placeTelegram(m, m.cfg, kVpc3CfgLength, kVpc3CfgPtr);
        return kVpc3AnswerConflict;
    }
    m.pending = static_cast<std::uint16_t>(m.pending & ~bitsHigh(kVpc3IntHighNewCfgData));
    if (ok) {
        m.cfgFault = false;
        // Only the entry into data exchange raises the event; a configuration accepted while
        // already there does not.
        if (m.dpState != kVpc3DpStateDataEx) {
            m.dpState = kVpc3DpStateDataEx;
            raise(m, kVpc3IntLowGoLeaveDataEx);
        }
        m.cfgAnswer = kSimVpc3Accepted;
    } else {
        m.cfgFault = true;
        if (m.dpState == kVpc3DpStateDataEx) {
            raise(m, kVpc3IntLowGoLeaveDataEx);
        }
        m.dpState = kVpc3DpStateWaitPrm;
        m.cfgAnswer = kSimVpc3Refused;
    }
    m.cfg = Telegram{};
    m.answered.notify_all();
    return kAnswerDone;
}

// Reads one byte as the driver sees it. Reads can change the model: the command registers swap
// buffers or answer telegrams, and a status read runs the offline countdown. Code that only wants
// to look uses m.mem or statusLow.
std::uint8_t readLocked(SimVpc3Model& m, std::uint32_t offset) {
    if (offset >= kVpc3WindowSize) {
        return 0xFF;
    }
    if (offset >= kVpc3RamStart) {
        std::uint8_t value = m.mem[offset];
        // Only the value read is falsified, not the stored one: 0x55 in RAM reads as 0x54, while
        // simVpc3Peek still shows 0x55.
        return static_cast<int>(offset) == m.ramFault ? static_cast<std::uint8_t>(value ^ 0x01) : value;
    }
    switch (offset) {
    case kVpc3IntReqLow:
        return static_cast<std::uint8_t>(m.pending & 0xFF);
    case kVpc3IntReqHigh:
        return static_cast<std::uint8_t>(m.pending >> 8);
    // The interrupt registers show only unmasked events, the request registers above show masked
    // ones as well.
    case kVpc3IntLow:
        return static_cast<std::uint8_t>((m.pending & ~m.mask) & 0xFF);
    case kVpc3IntHigh:
        return static_cast<std::uint8_t>((m.pending & ~m.mask) >> 8);
    case kVpc3StatusLow:
        // With the default delay of 1, the first status read after the go-offline command still
        // reports online and the second reports offline, so a driver has to poll.
        if (m.goingOffline && m.offlineCountdown >= 0) {
            if (m.offlineCountdown == 0) {
                goOffline(m);
            } else {
                --m.offlineCountdown;
            }
        }
        return statusLow(m);
    case kVpc3StatusHigh:
        return kChipRelease;
    case kVpc3DinBufferSm:
        return static_cast<std::uint8_t>(m.dinUser << 4);
    case kVpc3NewDinBufferCmd:
        // Hands the filled buffer over and returns the free one in bits 4 and 5. After a reset the
        // driver fills buffer 3 and gets 0x20, buffer 2. A second command before the next exchange
        // replaces the unsent inputs with the newer ones.
        std::swap(m.dinUser, m.dinNext);
        m.dinNew = true;
        return static_cast<std::uint8_t>(m.dinUser << 4);
    case kVpc3DoutBufferSm:
        return static_cast<std::uint8_t>(m.doutUser << 4);
    case kVpc3NextDoutBufferCmd:
        // Without new outputs the driver keeps its buffer, so reading the command again does not
        // bring back older data.
        if (m.doutNew) {
            std::swap(m.doutUser, m.doutNext);
            m.doutNew = false;
        }
        return static_cast<std::uint8_t>(m.doutUser << 4);
    case kVpc3DiagBufferSm:
        return static_cast<std::uint8_t>(m.diagSm[0] | (m.diagSm[1] << 2));
    case kVpc3NewDiagBufferCmd: {
        // If the driver owns no buffer, the command is ignored and not counted as a placement.
        int user = m.diagSm[0] == kSmUser ? 0 : (m.diagSm[1] == kSmUser ? 1 : -1);
        if (user >= 0) {
            ++m.diagPlacements;
            m.diagSm[user] = kSmNext;
            // When held, the diagnosis stays in the next state until the master has read the
            // current one in simVpc3ReadDiag.
            if (!m.holdDiag) {
                exchangeDiag(m);
            }
        }
        return 0;  // the buffer comes back with the diagnosis-buffer-changed event
    }
    case kVpc3UserPrmDataOk:
    case kVpc3UserPrmDataNotOk:
        // The address read carries the verdict: one register accepts, the other refuses.
        return answerPrm(m, offset == kVpc3UserPrmDataOk);
    case kVpc3UserCfgDataOk:
    case kVpc3UserCfgDataNotOk:
        return answerCfg(m, offset == kVpc3UserCfgDataOk);
    default:
        return m.mem[offset];
    }
}

void writeLocked(SimVpc3Model& m, std::uint32_t offset, std::uint8_t value) {
    if (offset >= kVpc3WindowSize) {
        return;
    }
    if (offset >= kVpc3RamStart) {
        m.mem[offset] = value;
        return;
    }
    // Counted before the register is decoded, so writes without any modelled effect are counted as
    // well.
    ++m.registerWrites[offset];
    m.mem[offset] = value;
    switch (offset) {
    case kVpc3IntReqLow:
        // Writing a request register sets events by hand, and they can cause an interrupt like
        // those from the bus.
        raise(m, value);
        break;
    case kVpc3IntReqHigh:
        raise(m, bitsHigh(value));
        break;
    case kVpc3IntLow:
        // Each 1 bit written clears its event: pending 0x0005 with 0x01 written leaves 0x0004. The
        // line is not released by this.
        m.pending = static_cast<std::uint16_t>(m.pending & ~value);
        break;
    case kVpc3IntHigh:
        m.pending = static_cast<std::uint16_t>(m.pending & ~bitsHigh(value));
        break;
    case kVpc3IntMaskLow:
        m.mask = static_cast<std::uint16_t>((m.mask & 0xFF00) | value);
        // An event that was recorded while masked asserts the line as soon as its mask bit is
        // cleared.
        evaluateLine(m);
        break;
    case kVpc3IntMaskHigh:
        m.mask = static_cast<std::uint16_t>((m.mask & 0x00FF) | bitsHigh(value));
        evaluateLine(m);
        break;
    case kVpc3Mode1Set:
        // One write may carry several command bits; they are handled independently, in the order
        // below.
        if ((value & kVpc3Mode1Start) != 0) {
            start(m);
        }
        if ((value & kVpc3Mode1GoOffline) != 0 && m.online) {
            m.goingOffline = true;
            m.offlineCountdown = m.offlineDelay;
            // A delay of 0 takes the chip offline within this write, before any status read.
            if (m.offlineDelay == 0) {
                goOffline(m);
            }
        }
        if ((value & kVpc3Mode1ResUserWd) != 0) {
            ++m.userWatchdogResets;
        }
        if ((value & kVpc3Mode1Eoi) != 0) {
            // The line drops first and is then evaluated again. If event B came while A was being
            // handled, it made no interrupt of its own; with A cleared, this write raises one for
            // B, so it is not lost.
            m.lineAsserted = false;
            evaluateLine(m);
        }
        break;
    default:
        break;
    }
}

// Runs `action` under the lock, then signals the interrupts it raised.
template <typename Action>
auto locked(Action action) -> decltype(action(g_model)) {
    // The hook, its context and the number of interrupts are copied under the lock and used after
    // it is released. The mutex is not recursive, so a hook called with the lock held would block
    // as soon as it touched the chip.
    SimVpc3InterruptHook hook;
    void* context;
    int raises;
    using Result = decltype(action(g_model));
    if constexpr (std::is_void_v<Result>) {
        {
            std::lock_guard<std::mutex> lock(g_model.mutex);
            action(g_model);
            // Takes the count and zeroes it in one locked step, so no other thread signals the
            // same interrupts again. With no hook installed they are dropped here, though the
            // interrupt counter has them.
            raises = std::exchange(g_model.toRaise, 0);
            hook = g_model.hook;
            context = g_model.hookContext;
        }
        for (int i = 0; hook != nullptr && i < raises; ++i) {
            hook(context);
        }
    } else {
        Result result;
        {
            std::lock_guard<std::mutex> lock(g_model.mutex);
            // The result is fixed before the hook runs, so what a handler changes does not alter
            // the value returned.
            result = action(g_model);
            raises = std::exchange(g_model.toRaise, 0);
            hook = g_model.hook;
            context = g_model.hookContext;
        }
        for (int i = 0; hook != nullptr && i < raises; ++i) {
            hook(context);
        }
        return result;
    }
}

// --- window operations --------------------------------------------------------

std::uint8_t chipRead8(void*, std::uint32_t offset) {
    return locked([offset](SimVpc3Model& m) { return readLocked(m, offset); });
}
void chipWrite8(void*, std::uint32_t offset, std::uint8_t value) {
    locked([offset, value](SimVpc3Model& m) { writeLocked(m, offset, value); });
}
void chipReadBlock(void*, std::uint32_t offset, std::uint8_t* data, std::size_t length) {
    // The whole block is read under one lock, byte by byte in rising order. Command registers
    // inside the range act just as in single reads, and interrupts are signalled after the last
    // byte.
    locked([&](SimVpc3Model& m) {
        for (std::size_t i = 0; i < length; ++i) {
            data[i] = readLocked(m, offset + static_cast<std::uint32_t>(i));
        }
    });
}
void chipWriteBlock(void*, std::uint32_t offset, const std::uint8_t* data, std::size_t length) {
    locked([&](SimVpc3Model& m) {
        for (std::size_t i = 0; i < length; ++i) {
            writeLocked(m, offset + static_cast<std::uint32_t>(i), data[i]);
        }
    });
}

void resetWrite(SimVpc3Model& m, std::uint32_t offset, std::uint8_t value) {
    if (offset >= kSimVpc3ResetSize) {
        return;
    }
    m.resetWindow[offset] = value;
    // The reset happens at the write that leaves the run bit clear, and again at each further such
    // write. Setting the bit is only stored: the model does not hold the chip in reset in between.
    if (offset == kVpc3ResetOffset && (value & kResetRunBit) == 0) {
        chipReset(m);
    }
}

std::uint8_t resetRead8(void*, std::uint32_t offset) {
    return locked(
        [offset](SimVpc3Model& m) -> std::uint8_t { return offset < kSimVpc3ResetSize ? m.resetWindow[offset] : 0xFF; });
}
void resetWrite8(void*, std::uint32_t offset, std::uint8_t value) {
    locked([offset, value](SimVpc3Model& m) { resetWrite(m, offset, value); });
}
void resetReadBlock(void*, std::uint32_t offset, std::uint8_t* data, std::size_t length) {
    locked([&](SimVpc3Model& m) {
        for (std::size_t i = 0; i < length; ++i) {
            data[i] = offset + i < kSimVpc3ResetSize ? m.resetWindow[offset + i] : 0xFF;
        }
    });
}
void resetWriteBlock(void*, std::uint32_t offset, const std::uint8_t* data, std::size_t length) {
    locked([&](SimVpc3Model& m) {
        for (std::size_t i = 0; i < length; ++i) {
            resetWrite(m, offset + static_cast<std::uint32_t>(i), data[i]);
        }
    });
}

const SimWindowOps kChipOps = {chipRead8, chipWrite8, chipReadBlock, chipWriteBlock};
const SimWindowOps kResetOps = {resetRead8, resetWrite8, resetReadBlock, resetWriteBlock};

// Picks the window by its map offset: 0 is the chip, one page further the reset byte's window.
// Shorter mappings are accepted, longer ones or other offsets fail with EINVAL.
int mapHandler(void*, std::size_t length, off_t offset, SimWindow* window) {
    if (offset == 0 && length <= kSimVpc3ChipSize) {
        *window = SimWindow{&kChipOps, &g_model, length};
        return 0;
    }
    if (offset == kSimVpc3PageSize && length <= kSimVpc3ResetSize) {
        *window = SimWindow{&kResetOps, &g_model, length};
        return 0;
    }
    errno = EINVAL;
    return -1;
}

void powerOnLocked(SimVpc3Model& m) {
    std::memset(m.mem, 0, sizeof m.mem);
    std::memset(m.resetWindow, 0, sizeof m.resetWindow);
    m.offlineDelay = 1;
    m.onlineAfterReset = false;
    m.ramFault = -1;
    m.holdDiag = false;
    m.answerOverride = -1;
    m.interrupts = 0;
    m.diagPlacements = 0;
    m.userWatchdogResets = 0;
    m.toRaise = 0;
    // Must follow the switches above, because chipReset takes the online state from
    // onlineAfterReset.
    chipReset(m);
    m.resetWindow[kVpc3ResetOffset] = kVpc3ResetRelease;
}

// Gives the model valid values before its first use. Left at zero, answerOverride would be active
// and every answer would return 0 without effect. g_model is defined earlier in this file and so
// is constructed first.
struct PowerOnAtStart {
    PowerOnAtStart() {
        std::lock_guard<std::mutex> lock(g_model.mutex);
        powerOnLocked(g_model);
    }
} g_powerOnAtStart;

Telegram makeTelegram(std::uint8_t master, const std::uint8_t* bytes, int length) {
    Telegram t{};
    t.valid = true;
    t.master = master;
    t.length = length;
    std::memcpy(t.bytes, bytes, static_cast<std::size_t>(length));
    return t;
}

// The first telegram after a start or reset ends the baud rate search and raises its event once,
// even if the telegram itself is then refused.
void telegramSeen(SimVpc3Model& m) {
    if (m.wdState == kVpc3WdStateBaudSearch) {
        m.wdState = kVpc3WdStateBaudControl;
        raise(m, kVpc3IntLowBaudDetect);
    }
}

// The context is the device number itself packed into the pointer, so there is nothing to keep
// alive or free.
void raiseUioDevice(void* context) { simUioRaiseNumber(static_cast<int>(reinterpret_cast<std::intptr_t>(context))); }

}  // namespace

void simVpc3Prepare(void) {
    const SimUioMap maps[2] = {{kSimVpc3ChipAddress, kSimVpc3ChipSize}, {kSimVpc3ResetAddress, kSimVpc3ResetSize}};
    const int number = simUioFindOrAddDevice(kSimVpc3UioName, kSimVpc3UioNumber, "1.0", maps, 2);
    // On failure the earlier attachment and hook stay as they were.
    if (number < 0) {
        return;
    }
    // Uses the number returned, since a device found by name may sit at another number than the
    // preferred one. The state of the chip is not reset here.
    simVpc3AttachDevice("/dev/uio" + std::to_string(number));
    simVpc3SetInterruptHook(raiseUioDevice, reinterpret_cast<void*>(static_cast<std::intptr_t>(number)));
}

void simVpc3AttachDevice(const std::string& boardPath) {
    {
        std::lock_guard<std::mutex> lock(g_model.mutex);
        g_model.attachedPath = boardPath;
    }
    simMapRegister(boardPath, mapHandler, &g_model);
}

void simVpc3PowerOn(void) {
    std::lock_guard<std::mutex> lock(g_model.mutex);
    powerOnLocked(g_model);
}

// An access already under way may still call the previous hook after this returns, because
// locked() works on its own copy. The old context must stay valid until such accesses have ended.
void simVpc3SetInterruptHook(SimVpc3InterruptHook hook, void* context) {
    std::lock_guard<std::mutex> lock(g_model.mutex);
    g_model.hook = hook;
    g_model.hookContext = context;
}

void simVpc3ChipWindow(SimWindow* window) { *window = SimWindow{&kChipOps, &g_model, kSimVpc3ChipSize}; }
void simVpc3ResetWindow(SimWindow* window) { *window = SimWindow{&kResetOps, &g_model, kSimVpc3ResetSize}; }

// Delivers a parameter telegram from the master. 1 means it waits for the driver's check; 0 means
// that the chip was offline, the pointer was null or the chip refused it without asking the
// driver.
int simVpc3ReceivePrm(std::uint8_t masterAddress, const std::uint8_t* prm, int length) {
    return locked([&](SimVpc3Model& m) -> int {
        if (!m.online || prm == nullptr) {
            return 0;
        }
        telegramSeen(m);
        // The length is tested first so that a short telegram is not read beyond its end.
        bool foreign = length >= kMinPrmTelegram &&
                       (prm[kIdentHighByte] != m.mem[kVpc3IdentHigh] || prm[kIdentLowByte] != m.mem[kVpc3IdentLow]);
        // Too short, too long for the selected buffer or meant for another identity: the chip
        // refuses on its own and leaves data exchange.
        if (length < kMinPrmTelegram || length > capacity(m, 0x01) || foreign) {
            m.prmFault = true;
            if (m.dpState == kVpc3DpStateDataEx) {
                raise(m, kVpc3IntLowGoLeaveDataEx);
            }
            m.dpState = kVpc3DpStateWaitPrm;
            m.prmAnswer = kSimVpc3Refused;
            return 0;
        }
        Telegram t = makeTelegram(masterAddress, prm, length);
        m.prmAnswer = kSimVpc3Pending;
        // The buffer under check must not change beneath the driver, so the telegram is queued
        // without an event; answerPrm places it later.
        if (m.prm.valid) {
            m.prmQueued = t;
            return 1;
        }
        m.prm = t;
        placeTelegram(m, t, kVpc3PrmLength, kVpc3PrmPtr);
        raise(m, bitsHigh(kVpc3IntHighNewPrmData));
        return 1;
    });
}

int simVpc3ReceiveCfg(const std::uint8_t* cfg, int length) {
    return locked([&](SimVpc3Model& m) -> int {
        if (!m.online || cfg == nullptr) {
            return 0;
        }
        telegramSeen(m);
        // A configuration counts only after accepted parameters. Unlike a refused parameter
        // telegram, a refusal here leaves the current state as it is.
        bool parameterised = m.dpState == kVpc3DpStateWaitCfg || m.dpState == kVpc3DpStateDataEx;
        if (!parameterised || length < 0 || length > capacity(m, 0x02)) {
            m.cfgFault = true;
            m.cfgAnswer = kSimVpc3Refused;
            return 0;
        }
        Telegram t = makeTelegram(m.masterAddress, cfg, length);
        m.cfgAnswer = kSimVpc3Pending;
        if (m.cfg.valid) {
            m.cfgQueued = t;
            return 1;
        }
        m.cfg = t;
        placeTelegram(m, t, kVpc3CfgLength, kVpc3CfgPtr);
        raise(m, bitsHigh(kVpc3IntHighNewCfgData));
        return 1;
    });
}

// One data cycle: stores the master's outputs and returns the slave's inputs. -1 means the chip is
// not in data exchange or the output length differs from the configured one.
int simVpc3Exchange(const std::uint8_t* output, int outputLength, std::uint8_t* input, int capacity) {
    return locked([&](SimVpc3Model& m) -> int {
        if (!m.online || m.dpState != kVpc3DpStateDataEx || outputLength != m.mem[kVpc3DoutLength]) {
            return -1;
        }
        // Buffer numbers 1 to 3 select consecutive pointer registers, hence the - 1. After a reset
        // the first outputs go to buffer 1, which the swap makes the next one; the driver's
        // command then takes it and reads 0x10.
        copyIn(m, pointer(m, kVpc3DoutPtr1 + m.doutSend - 1), output, outputLength);
        std::swap(m.doutSend, m.doutNext);
        m.doutNew = true;
        raise(m, bitsHigh(kVpc3IntHighNewDoutData));
        // Without new inputs from the driver, the last buffer is sent again.
        if (m.dinNew) {
            std::swap(m.dinSend, m.dinNext);
            m.dinNew = false;
        }
        int inputLength = m.mem[kVpc3DinLength];
        if (input != nullptr) {
            copyOut(m, pointer(m, kVpc3DinPtr1 + m.dinSend - 1), input, std::min(inputLength, capacity));
        }
        // The configured length is returned even when the caller's room was smaller and fewer
        // bytes were copied.
        return inputLength;
    });
}

// Builds the diagnosis the master would receive: the first six bytes come from the chip's state,
// the rest from the buffer being sent.
int simVpc3ReadDiag(std::uint8_t* diagnosis, int capacity) {
    return locked([&](SimVpc3Model& m) -> int {
        if (!m.online || diagnosis == nullptr) {
            return 0;
        }
        int sending = m.diagSm[0] == kSmSend ? 0 : 1;
        std::uint32_t buffer = diagBuffer(m, sending);
        int length = m.mem[sending == 0 ? kVpc3DiagLength1 : kVpc3DiagLength2];
        // The driver's length is limited on both sides; a length register of 0 still gives the
        // standard part.
        length = std::max<int>(length, kVpc3DiagStandardLength);
        length = std::min<int>(length, kVpc3DiagBufferLength);
        std::uint8_t diag[kVpc3DiagBufferLength];
        copyOut(m, buffer, diag, length);
        // Saved before the byte is overwritten: the driver's extended and static flags sit in it
        // and are moved to their places in the station status.
        std::uint8_t userStatus = diag[0];
        diag[0] = static_cast<std::uint8_t>((m.cfgFault ? kStatus1CfgFault : 0) | (m.prmFault ? kStatus1PrmFault : 0) |
                                            ((userStatus & kVpc3DiagStatusExt) != 0 ? kStatus1ExtDiag : 0) |
                                            ((userStatus & kVpc3DiagStatusStatic) != 0 ? kStatus1StatDiag : 0));
        // Waiting for parameters without the DP watchdog state gives 0x05; data exchange with it
        // gives 0x0C.
        diag[1] = static_cast<std::uint8_t>(kStatus2Always | (m.dpState == kVpc3DpStateWaitPrm ? kStatus2PrmReq : 0) |
                                            (m.wdState == kVpc3WdStateDpControl ? kStatus2WdOn : 0));
        diag[2] = 0;
        diag[3] = m.masterAddress;
        diag[4] = m.mem[kVpc3IdentHigh];
        diag[5] = m.mem[kVpc3IdentLow];
        int copied = std::min(length, capacity);
        std::memcpy(diagnosis, diag, static_cast<std::size_t>(copied));
        // The flag is cleared before the held diagnosis is released, because exchangeDiag sets it
        // again for the new one. The data was copied above, so the master gets the old diagnosis
        // now and the new one at its next read.
        m.diagFlag = false;
        if (m.holdDiag) {
            exchangeDiag(m);
        }
        return copied;
    });
}

// Returns to waiting for parameters as if the master had gone silent. The master address and the
// watchdog state are kept, and the leave event comes only out of data exchange.
void simVpc3MasterLost(void) {
    locked([](SimVpc3Model& m) {
        if (m.online && m.dpState != kVpc3DpStateWaitPrm) {
            if (m.dpState == kVpc3DpStateDataEx) {
                raise(m, kVpc3IntLowGoLeaveDataEx);
            }
            m.dpState = kVpc3DpStateWaitPrm;
        }
    });
}

void simVpc3RaiseEvents(std::uint16_t events) {
    locked([events](SimVpc3Model& m) { raise(m, events); });
}

SimVpc3Answer simVpc3PrmAnswer(void) {
    return locked([](SimVpc3Model& m) { return m.prmAnswer; });
}

SimVpc3Answer simVpc3CfgAnswer(void) {
    return locked([](SimVpc3Model& m) { return m.cfgAnswer; });
}

int simVpc3WaitAnswered(long timeoutMs) {
    // The wait releases the mutex, so the driver's thread can answer meanwhile. With nothing
    // waiting it returns 1 at once; a conflict answer does not end the wait, since the newer
    // telegram then fills the slot.
    std::unique_lock<std::mutex> lock(g_model.mutex);
    return g_model.answered.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                                     [] { return !g_model.prm.valid && !g_model.cfg.valid; })
               ? 1
               : 0;
}

// Looks at the stored byte without running register commands; a register shows what was last
// written, not its live value.
std::uint8_t simVpc3Peek(std::uint32_t offset) {
    std::lock_guard<std::mutex> lock(g_model.mutex);
    return offset < kVpc3WindowSize ? g_model.mem[offset] : 0xFF;
}

// Unlike the driver's status read, this does not advance the offline countdown.
std::uint8_t simVpc3Status(void) {
    std::lock_guard<std::mutex> lock(g_model.mutex);
    return statusLow(g_model);
}

unsigned simVpc3RegisterWrites(std::uint32_t offset) {
    std::lock_guard<std::mutex> lock(g_model.mutex);
    return offset < kVpc3RamStart ? g_model.registerWrites[offset] : 0;
}

// Counts assertions of the line, not events: several events before an end of interrupt count once.
unsigned long simVpc3InterruptCount(void) {
    std::lock_guard<std::mutex> lock(g_model.mutex);
    return g_model.interrupts;
}

unsigned long simVpc3DiagPlacements(void) {
    std::lock_guard<std::mutex> lock(g_model.mutex);
    return g_model.diagPlacements;
}

std::uint16_t simVpc3PendingEvents(void) {
    std::lock_guard<std::mutex> lock(g_model.mutex);
    return g_model.pending;
}

unsigned long simVpc3UserWatchdogResets(void) {
    std::lock_guard<std::mutex> lock(g_model.mutex);
    return g_model.userWatchdogResets;
}

std::uint8_t simVpc3ResetByte(void) {
    std::lock_guard<std::mutex> lock(g_model.mutex);
    return g_model.resetWindow[kVpc3ResetOffset];
}

// Copied when the go-offline command is written, so a change does not affect a shutdown already
// running. With 3, three status reads report online and the fourth offline.
void simVpc3SetOfflineDelay(int statusReads) {
    std::lock_guard<std::mutex> lock(g_model.mutex);
    g_model.offlineDelay = statusReads;
}

// Takes effect at the next chip reset; simVpc3PowerOn sets it back to false first.
void simVpc3SetOnlineAfterReset(bool online) {
    std::lock_guard<std::mutex> lock(g_model.mutex);
    g_model.onlineAfterReset = online;
}

// Works for offsets in RAM only; register reads are not falsified.
void simVpc3SetRamFault(int offset) {
    std::lock_guard<std::mutex> lock(g_model.mutex);
    g_model.ramFault = offset;
}

void simVpc3SetHoldDiag(bool hold) {
    std::lock_guard<std::mutex> lock(g_model.mutex);
    g_model.holdDiag = hold;
}

// While an override is active telegrams stay unanswered, so simVpc3WaitAnswered runs into its
// timeout if one is waiting.
void simVpc3SetAnswerOverride(int value) {
    std::lock_guard<std::mutex> lock(g_model.mutex);
    g_model.answerOverride = value;
}
