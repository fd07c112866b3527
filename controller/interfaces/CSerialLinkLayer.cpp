#include "interfaces/CSerialLinkLayer.h"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstring>
#include <new>
#include <system_error>

#include "adapter/CAdapter.h"
#include "base/CCrc16.h"
#include "adapter/OHardware.h"
#include "base/ModelEvents.h"
#include "framework/FrameworkActiveObject.h"
#include "framework/RepeatedLines.h"
#include "base/DeveloperOutput.h"

namespace {

// Settings texts of the automatic search, by rate index.
const char* const kFlexRates[kSerialFlexRateCount] = {"115200:8N1", "57600:8N1", "9600:8N1"};
constexpr std::uint8_t kRate115200 = 0;
constexpr std::uint8_t kRate57600 = 1;
constexpr std::uint8_t kRate9600 = 2;

// What a slower master's start byte sounds like at a faster listening rate.
constexpr std::uint8_t kHeard57600At115200First = 0x98;
constexpr std::uint8_t kHeard57600At115200Second = 0xE6;
constexpr std::uint8_t kHeard9600At115200 = 0x00;
constexpr std::uint8_t kHeard9600At57600First = 0x00;
constexpr std::uint8_t kHeard9600At57600Next = 0xE0;

// Reader waits until the queue has drained to this many bytes.
constexpr int kResumePendingBytes = kSerialMaxPendingBytes / 2;

void stopAckGuard(CSerialLinkLayer* me);

void serialLinkLayerCleanupOperation(void* owner) {
    auto* me = static_cast<CSerialLinkLayer*>(owner);
    frameworkReactiveCleanup(&me->reactive);
    frameworkTaskCleanup(&me->task);
    stopAckGuard(me);
}

const RiCReactiveVtbl kSerialLinkLayerReactiveVtbl =
    frameworkReactiveTable<CSerialLinkLayer_dispatchEvent, CSerialLinkLayer_initialTransition, CSerialLinkLayer_Destroy,
                           serialLinkLayerCleanupOperation, frameworkFreeConstructed<CSerialLinkLayer>>;

int setApplicationCallbacksOperation(ILinkLayer* table, CServiceApplicationLayer* applicationLayer,
                                     ServiceRequestHandler requestHandler, LinkStateCallback linkStateCallback) {
    auto* me = reinterpret_cast<CSerialLinkLayer*>(reinterpret_cast<char*>(table) -
                                                   offsetof(CSerialLinkLayer, linkLayer));
    return CSerialLinkLayer_setApplicationCallbacks(me, applicationLayer, requestHandler, linkStateCallback);
}

const ILinkLayerVtbl kLinkLayerVtbl = {setApplicationCallbacksOperation};

bool oddParity(std::uint8_t byte) { return (__builtin_popcount(byte) & 1) == 1; }

void say(const char* text) {
    std::fputs(text, stdout);
    std::fflush(stdout);
}

void updateCrc(CSerialLinkLayer* me, std::uint8_t byte) { me->computedCrc = CCrc16_update(me->computedCrc, byte); }

// --- the gap timer of the waiting states ------------------------------------------
//
// One timer at most is pending. Entering a timed state arms it when none is
// pending; bytes and state changes only note their time (one reading of the
// clock per received block). When the timer fires it measures the silence
// since the last byte, or since the last block the reader queued, and
// sleeps on for the rest or ends the wait. A timer left over from a state
// already left fires once and is ignored. So a frame costs one or two timers
// instead of an arm and a cancel per state change.

bool stateHasTimer(std::int32_t state) {
    return state != CSerialLinkLayer_noState && state != CSerialLinkLayer_waitForSettings &&
           state != CSerialLinkLayer_fixWaitStart && state != CSerialLinkLayer_flexWaitStart;
}

void armGapTimer(CSerialLinkLayer* me, long delayMs) {
    if (!me->gapTimerArmed) {
        me->gapTimerArmed =
            frameworkScheduleTimeout(&me->task, delayMs, kSerialGapTimerId, &me->reactive) != nullptr;
    }
}

void leaveState(CSerialLinkLayer*) {}

// Leaves the current state and enters the waiting state; a timed one counts
// its 60 ms from the time of the event being handled.
void enter(CSerialLinkLayer* me, std::int32_t next) {
    leaveState(me);
    me->state = next;
    if (stateHasTimer(next)) {
        me->lastByteMs = me->eventMs;
        armGapTimer(me, kSerialByteTimeoutMs);
    }
}

// A byte in a state that stays: its 60 ms count again from its block's time.
void restartTimer(CSerialLinkLayer* me) { me->lastByteMs = me->eventMs; }

// true when the gap timer fired before 60 ms of silence and was armed again.
bool timerRearmed(CSerialLinkLayer* me) {
    std::uint64_t last = me->lastByteMs;
    const std::uint64_t arrived = me->lastArrivalMs.load(std::memory_order_acquire);
    if (arrived > last) {
        last = arrived;  // a block is on its way through the queue
    }
    const std::uint64_t silent = me->eventMs > last ? me->eventMs - last : 0;
    if (silent >= static_cast<std::uint64_t>(kSerialByteTimeoutMs)) {
        return false;
    }
    armGapTimer(me, kSerialByteTimeoutMs - static_cast<long>(silent));
    return true;
}

// --- the port ------------------------------------------------------------------

void setPortClosing(CSerialLinkLayer* me, bool closing) {
    std::lock_guard<std::mutex> lock(me->pendingMutex);
    me->portClosing = closing;
    me->pendingDrained.notify_all();
}

// Closes the port; the descriptor is dropped whatever the close says. true closed.
bool closePort(CSerialLinkLayer* me) {
    setPortClosing(me, true);  // a reader waiting for room must not hold the close up
    int result = CAdapter_close(me->itsCAdapter, me->portDescriptor);
    setPortClosing(me, false);
    me->portDescriptor = -1;
    if (result != 0) {
        std::printf("\n CSerialLinkLayer: statechart ERROR [%s trouble with close] \n", me->name);
        std::fflush(stdout);
        return false;
    }
    return true;
}

// Opens the closed port with the settings text (under the mutex).
void openPort(CSerialLinkLayer* me, const char* settings, const char* rateLabel) {
    std::lock_guard<std::mutex> lock(me->mutex);
    char address[kSerialSettingsTextSize + 8];
    const bool rs485 = me->requestedRs485Mode == 1;
    if (rs485) {
        std::snprintf(address, sizeof address, "%s:CRS485", settings);
    } else {
        std::snprintf(address, sizeof address, "%s", settings);
    }
    me->portDescriptor =
        CAdapter_open(me->itsCAdapter, me->hardwareNumber, address, CSerialLinkLayer_receiveCallback, me);
    if (me->portDescriptor >= 0) {
        std::snprintf(me->baudRate, sizeof me->baudRate, "%s", settings);
        me->rs485Mode = me->requestedRs485Mode;
        me->slaveAddress = me->requestedSlaveAddress;
        me->maxSlaveAddress = me->requestedMaxSlaveAddress;
        me->reopenRequested = 0;
        developerPrint("\n\n CSerialLinkLayer: statechart [opened %s as %s, %s=%s, slaveAddress=0x%X] \n\n", me->name,
                       rs485 ? "RS485" : "RS232", rateLabel, me->baudRate, me->slaveAddress);
        return;
    }
    me->portDescriptor = -1;
    std::printf("\n\n CSerialLinkLayer: statechart ERROR [%s trouble with open] \n\n", me->name);
    std::fflush(stdout);
    if (me->applicationLayer != nullptr && me->linkStateCallback != nullptr) {
        me->linkStateCallback(me->applicationLayer, 0);
    }
}

// Whether setSettings asked for the port to be opened again; the flag is
// set in the caller's thread, so it is read under the mutex.
bool reopenPending(CSerialLinkLayer* me) {
    std::lock_guard<std::mutex> lock(me->mutex);
    return me->reopenRequested == 1;
}

void fixOpenPort(CSerialLinkLayer* me) {
    if (me->portDescriptor >= 0 && reopenPending(me)) {
        closePort(me);
    }
    if (me->portDescriptor < 0) {
        char settings[kSerialSettingsTextSize];
        {
            std::lock_guard<std::mutex> lock(me->mutex);
            std::snprintf(settings, sizeof settings, "%s", me->fixedRateSettings);
        }
        openPort(me, settings, "baudRate(fix)");
    }
}

void flexOpenPort(CSerialLinkLayer* me) {
    if (me->portDescriptor >= 0 && reopenPending(me)) {
        closePort(me);
        me->rateIndex = kRate115200;
    } else if (me->portDescriptor >= 0 && me->rateSwitchRequested == 1) {
        if (!closePort(me)) {
            me->rateIndex = kRate115200;
        }
        me->rateSwitchRequested = 0;
    }
    if (me->portDescriptor < 0) {
        openPort(me, me->flexRates[me->rateIndex], "baudRate(flex)");
    }
}

// --- frame search ----------------------------------------------------------------

void frameReset(CSerialLinkLayer* me) {
    me->remainingBytes = 0;
    me->crcBytesLeft = 2;
    me->receivedCrc = 0;
    CFrameBuffer_clear(&me->requestFrame);
    CFrameBuffer_clear(&me->responseFrame);
}

void enterFlexWaitStart(CSerialLinkLayer* me) {
    enter(me, CSerialLinkLayer_flexWaitStart);
    frameReset(me);
    me->strayByteCount = 0;
    me->rateGuess = SERIAL_GUESS_NONE;
}

void enterFlexOpenPort(CSerialLinkLayer* me) {
    flexOpenPort(me);
    enterFlexWaitStart(me);
}

// Leaves the current state and enters the operating state again: the
// mode's open procedure, then its waiting state.
void enterOperating(CSerialLinkLayer* me) {
    leaveState(me);
    me->state = CSerialLinkLayer_noState;
    std::uint8_t fixed;
    {
        std::lock_guard<std::mutex> lock(me->mutex);
        fixed = me->fixedRateMode;
    }
    if (fixed == 1) {
        me->usingSearch = 0;
        fixOpenPort(me);
        enter(me, CSerialLinkLayer_fixWaitStart);
        frameReset(me);
    } else {
        me->usingSearch = 1;
        me->searchErrorCount = 0;
        enterFlexOpenPort(me);
    }
}

void startCrc(CSerialLinkLayer* me) {
    me->computedCrc = CCrc16_init();
    updateCrc(me, kSerialStartByte);
}

bool isOwnAddress(const CSerialLinkLayer* me, std::uint8_t byte) {
    return oddParity(byte) && (byte & 0x7F) == me->slaveAddress;
}

bool isOtherSlaveAddress(const CSerialLinkLayer* me, std::uint8_t byte) {
    const std::uint8_t address = byte & 0x7F;
    return me->rs485Mode == 1 && oddParity(byte) && address >= kSerialMinSlaveAddress &&
           address <= me->maxSlaveAddress;
}

// An address byte: true when accepted (own or, on RS485, another slave's).
bool takeAddress(CSerialLinkLayer* me, std::uint8_t byte) {
    if (isOwnAddress(me, byte)) {
        me->addressedToMe = 1;
    } else if (isOtherSlaveAddress(me, byte)) {
        me->addressedToMe = 0;
    } else {
        return false;
    }
    updateCrc(me, byte);
    enter(me, CSerialLinkLayer_waitLength);
    return true;
}

// --- sending -----------------------------------------------------------------------

void busLog(CSerialLinkLayer* me, const std::uint8_t* bytes, int count, std::int32_t direction) {
    if (me->busLogInstance != nullptr && me->busLogFunction != nullptr) {
        me->busLogFunction(me->busLogInstance, me->interfaceNumber, bytes, static_cast<std::uint16_t>(count),
                           direction);
    }
}

int writePort(CSerialLinkLayer* me, const std::uint8_t* bytes, int count) {
    if (me->portDescriptor < 0) {
        return -1;
    }
    return CAdapter_write(me->itsCAdapter, me->portDescriptor, bytes, count);
}

// --- the held ACK ----------------------------------------------------------------------
//
// The ACK of a good frame is logged before the request runs and held: when
// the answer is ready within kSerialAckHoldMs both go out in one write (the
// same bytes in the same order, one wake-up of the far end instead of two);
// otherwise the guard thread writes the ACK alone when that time is up. The
// guard waits on a period only while frames come, and without a deadline
// once the line has been quiet for a second.

constexpr std::uint64_t kAckGuardIdleMs = 1000;

std::uint64_t steadyMs() {
    return static_cast<std::uint64_t>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                          std::chrono::steady_clock::now().time_since_epoch())
                                          .count());
}

// Writes the held ACK alone (under ackMutex).
void writeHeldAck(CSerialLinkLayer* me) {
    me->ackHeld = false;
    const std::uint8_t ack = kSerialAck;
    if (writePort(me, &ack, 1) < 1) {
        say("\n CSerialLinkLayer: sendAck() ERROR [ACK lost] \n");
    }
}

void ackGuardLoop(CSerialLinkLayer* me) {
    std::unique_lock<std::mutex> lock(me->ackMutex);
    while (!me->ackGuardStop) {
        const std::uint64_t now = steadyMs();
        if (me->ackHeld) {
            const std::uint64_t due = me->ackHeldSince + static_cast<std::uint64_t>(kSerialAckHoldMs);
            if (now >= due) {
                writeHeldAck(me);
            } else {
                me->ackWake.wait_for(lock, std::chrono::milliseconds(due - now));
            }
        } else if (now - me->ackHeldSince >= kAckGuardIdleMs) {
            me->ackGuardSleeping = true;
            me->ackWake.wait(lock);
            me->ackGuardSleeping = false;
        } else {
            me->ackWake.wait_for(lock, std::chrono::milliseconds(kSerialAckHoldMs));
        }
    }
}

void stopAckGuard(CSerialLinkLayer* me) {
    {
        std::lock_guard<std::mutex> lock(me->ackMutex);
        me->ackGuardStop = true;
        me->ackWake.notify_all();
    }
    if (me->ackGuard.joinable()) {
        me->ackGuard.join();
    }
}

// Logs the ACK of a good frame and holds it for the answer; written at once
// when no guard can be started.
void sendAck(CSerialLinkLayer* me) {
    const std::uint8_t ack = kSerialAck;
    busLog(me, &ack, 1, 1);
    std::lock_guard<std::mutex> lock(me->ackMutex);
    me->ackHeld = true;
    me->ackHeldSince = steadyMs();
    if (!me->ackGuard.joinable()) {
        try {
            me->ackGuard = std::thread(ackGuardLoop, me);
        } catch (const std::system_error&) {
            writeHeldAck(me);
        }
    } else if (me->ackGuardSleeping) {
        me->ackWake.notify_one();
    }
}

// Writes a held ACK that no answer follows.
void releaseAck(CSerialLinkLayer* me) {
    std::lock_guard<std::mutex> lock(me->ackMutex);
    if (me->ackHeld) {
        writeHeldAck(me);
    }
}

void sendNak(CSerialLinkLayer* me, std::int32_t code) {
    const std::uint8_t nak[2] = {kSerialNak, static_cast<std::uint8_t>(code & 0xFF)};
    busLog(me, nak, 2, 1);
    if (writePort(me, nak, 2) < 2) {
        say("\n CSerialLinkLayer: sendNak() ERROR [NAK lost] \n");
    }
}

// Sends the answer frame, behind the held ACK when it is still held.
void sendFrame(CSerialLinkLayer* me) {
    std::uint8_t bytes[1 + kSerialMaxFrameSize];
    std::uint8_t* const frame = bytes + 1;
    int size = 0;
    std::uint16_t crc = CCrc16_init();
    auto append = [&](std::uint8_t byte) {
        frame[size++] = byte;
        crc = CCrc16_update(crc, byte);
    };
    const int length = CFrameBuffer_getLength(&me->responseFrame);
    append(kSerialStartByte);
    append(kSerialMasterAddress);
    append(static_cast<std::uint8_t>(length));
    CFrameBuffer_rewind(&me->responseFrame);
    std::uint8_t byte = 0;
    while (CFrameBuffer_getU8(&me->responseFrame, &byte) == 0) {
        append(byte);
    }
    crc = CCrc16_finalize(crc);
    frame[size++] = static_cast<std::uint8_t>(crc & 0xFF);
    frame[size++] = static_cast<std::uint8_t>(crc >> 8);
    frame[size++] = kSerialEndByte;
    busLog(me, frame, size, 1);
    std::lock_guard<std::mutex> lock(me->ackMutex);
    const int ack = me->ackHeld ? 1 : 0;
    me->ackHeld = false;
    bytes[0] = kSerialAck;
    const int written = writePort(me, frame - ack, size + ack);
    if (ack == 1 && written < 1) {
        say("\n CSerialLinkLayer: sendAck() ERROR [ACK lost] \n");
    }
    if (written < size + ack) {
        say("\n CSerialLinkLayer: sendFrame() ERROR [bytes lost in responseFrame] \n");
    }
}

void printErrorFlag(CSerialLinkLayer* me) {
    // a garbled stream repeats it per frame: once per interval with a count
    printLimited("\n CSerialLinkLayer: statechart [%s, errorFlag = 0x%X] \n", me->name,
                 static_cast<unsigned>(me->errorFlag));
}

// nakDecision: answers a damaged frame for this slave, then searches again.
void nakDecision(CSerialLinkLayer* me) {
    leaveState(me);
    me->state = CSerialLinkLayer_noState;
    if (me->addressedToMe == 1) {
        sendNak(me, me->errorFlag);
    }
    enterOperating(me);
}

// frameError: a time-out is answered at once; other errors first skip the
// rest of the damaged frame and wait for silence.
void frameError(CSerialLinkLayer* me, std::int32_t code) {
    me->errorFlag = code;
    if (code == SERIAL_ERROR_TIMEOUT) {
        printErrorFlag(me);
        nakDecision(me);
    } else {
        enter(me, CSerialLinkLayer_resynchronise);
    }
}

// End of a frame: acknowledge, run the request, answer in time or not at all.
void frameEnd(CSerialLinkLayer* me) {
    leaveState(me);
    me->state = CSerialLinkLayer_noState;
    if (me->addressedToMe != 1) {
        enterOperating(me);
        return;
    }
    sendAck(me);
    const std::uint64_t before = frameworkNowMs();
    CServiceApplicationLayer* applicationLayer = nullptr;
    ServiceRequestHandler requestHandler = nullptr;
    {
        std::lock_guard<std::mutex> lock(me->mutex);  // the callbacks may be set while the link runs
        applicationLayer = me->applicationLayer;
        requestHandler = me->requestHandler;
    }
    if (applicationLayer != nullptr && requestHandler != nullptr) {
        requestHandler(applicationLayer, &me->requestFrame, &me->responseFrame);
    }
    me->eventMs = frameworkNowMs();  // bytes still in the block count from the answer on
    const std::uint64_t elapsed = me->eventMs - before;
    if (elapsed > kSerialResponseLimitMs) {
        printLimited("\n\n CSerialLinkLayer: statechart ERROR [%s, responseFrame has timeout] \n\n", me->name);
        std::fflush(stdout);
    } else if (CFrameBuffer_getLength(&me->responseFrame) == 0) {
        printLimited("\n\n CSerialLinkLayer: statechart ERROR [%s, responseFrame is empty] \n\n", me->name);
        std::fflush(stdout);
    } else {
        sendFrame(me);
    }
    releaseAck(me);
    enterOperating(me);
}

// --- automatic search ---------------------------------------------------------------

void classify(CSerialLinkLayer* me, std::uint8_t byte) {
    const std::uint32_t n = me->strayByteCount;
    if (me->rateIndex == kRate9600) {
        me->rateGuess = SERIAL_GUESS_NONE;
        return;
    }
    if (n >= 5) {
        return;
    }
    if (me->rateIndex == kRate115200) {
        if (n == 1) {
            me->rateGuess = byte == kHeard57600At115200First ? SERIAL_GUESS_57600
                            : byte == kHeard9600At115200   ? SERIAL_GUESS_9600
                                                           : SERIAL_GUESS_NONE;
        } else if (n == 2) {
            if (!((byte == kHeard57600At115200Second && me->rateGuess == SERIAL_GUESS_57600) ||
                  (byte == kHeard9600At115200 && me->rateGuess == SERIAL_GUESS_9600))) {
                me->rateGuess = SERIAL_GUESS_NONE;
            }
        } else if (me->rateGuess == SERIAL_GUESS_9600 && byte != kHeard9600At115200) {
            me->rateGuess = SERIAL_GUESS_NONE;
        }
        return;
    }
    // 57600
    if (n == 1) {
        me->rateGuess = byte == kHeard9600At57600First ? SERIAL_GUESS_9600 : SERIAL_GUESS_NONE;
    } else if (!(byte == kHeard9600At57600Next && me->rateGuess == SERIAL_GUESS_9600)) {
        me->rateGuess = SERIAL_GUESS_NONE;
    }
}

// A burst ended with a guess: picks the rate it points to, or drops the guess.
void decide(CSerialLinkLayer* me) {
    if (me->rateIndex == kRate115200 && me->rateGuess == SERIAL_GUESS_57600 && me->strayByteCount > 1) {
        me->previousRateIndex = kRate115200;
        me->rateIndex = kRate57600;
    } else if (me->rateIndex == kRate115200 && me->rateGuess == SERIAL_GUESS_9600 && me->strayByteCount > 3) {
        me->previousRateIndex = kRate115200;
        me->rateIndex = kRate9600;
    } else if (me->rateIndex == kRate57600 && me->rateGuess == SERIAL_GUESS_9600 && me->strayByteCount > 3) {
        me->previousRateIndex = kRate57600;
        me->rateIndex = kRate9600;
    } else if (me->rateIndex == kRate57600 && me->rateGuess == SERIAL_GUESS_57600) {
        // already there
    } else {
        me->rateGuess = SERIAL_GUESS_NONE;
    }
}

void switchRate(CSerialLinkLayer* me) {
    me->rateSwitchRequested = 1;
    me->searchErrorCount = 0;
    enterFlexOpenPort(me);
}

void checkErrors(CSerialLinkLayer* me) {
    if (me->searchErrorCount <= 1) {
        enterFlexWaitStart(me);
        return;
    }
    const std::uint8_t left = me->rateIndex;
    if (left == kRate115200) {
        me->rateIndex = me->previousRateIndex == kRate57600 ? kRate9600 : kRate57600;
    } else {
        me->rateIndex = kRate115200;
    }
    me->previousRateIndex = left;
    switchRate(me);
}

void strayBurstEnded(CSerialLinkLayer* me) {
    leaveState(me);
    me->state = CSerialLinkLayer_noState;
    if (me->rateIndex == kRate115200 && me->strayByteCount <= 1) {
        if (me->searchErrorCount > 0) {
            --me->searchErrorCount;
        }
        enterFlexWaitStart(me);
        return;
    }
    if (me->rateGuess == SERIAL_GUESS_NONE) {
        checkErrors(me);
        return;
    }
    decide(me);
    if (me->rateGuess == SERIAL_GUESS_NONE) {
        checkErrors(me);
    } else {
        switchRate(me);
    }
}

void countFailedBurst(CSerialLinkLayer* me) {
    if (me->searchErrorCount < 0xFF) {
        ++me->searchErrorCount;
    }
    ++me->strayByteCount;
}

// --- bytes by state ------------------------------------------------------------------

void onByte(CSerialLinkLayer* me, std::uint8_t byte) {
    switch (me->state) {
    case CSerialLinkLayer_fixWaitStart:
        if (byte == kSerialStartByte) {
            startCrc(me);
            enter(me, CSerialLinkLayer_fixWaitAddress);
        } else {
            frameReset(me);
        }
        break;
    case CSerialLinkLayer_fixWaitAddress:
        if (!takeAddress(me, byte)) {
            enter(me, CSerialLinkLayer_fixWaitStart);
            frameReset(me);
        }
        break;
    case CSerialLinkLayer_flexWaitStart:
        if (byte == kSerialStartByte) {
            startCrc(me);
            enter(me, CSerialLinkLayer_flexWaitAddress);
        } else {
            me->guessEnabled = 1;
            countFailedBurst(me);
            classify(me, byte);
            enter(me, CSerialLinkLayer_flexStrayBytes);
        }
        break;
    case CSerialLinkLayer_flexWaitAddress:
        if (!takeAddress(me, byte)) {
            me->guessEnabled = 0;
            countFailedBurst(me);
            me->rateGuess = SERIAL_GUESS_NONE;
            enter(me, CSerialLinkLayer_flexStrayBytes);
        }
        break;
    case CSerialLinkLayer_flexStrayBytes:
        ++me->strayByteCount;
        if (me->guessEnabled == 1) {
            classify(me, byte);
        } else {
            me->rateGuess = SERIAL_GUESS_NONE;
        }
        restartTimer(me);
        break;
    case CSerialLinkLayer_waitLength:
        updateCrc(me, byte);
        if (byte == 0) {
            frameError(me, SERIAL_ERROR_FORMAT);
        } else {
            me->remainingBytes = byte;
            enter(me, CSerialLinkLayer_receivePayload);
        }
        break;
    case CSerialLinkLayer_receivePayload:
        CFrameBuffer_putU8(&me->requestFrame, byte);
        updateCrc(me, byte);
        if (--me->remainingBytes == 0) {
            me->computedCrc = CCrc16_finalize(me->computedCrc);
            enter(me, CSerialLinkLayer_receiveCrc);
        } else {
            restartTimer(me);
        }
        break;
    case CSerialLinkLayer_receiveCrc:
        if (me->crcBytesLeft == 2) {
            me->receivedCrc = byte;
            me->crcBytesLeft = 1;
            restartTimer(me);
        } else {
            me->receivedCrc = static_cast<std::uint16_t>(me->receivedCrc | (byte << 8));
            me->crcBytesLeft = 0;
            if (me->receivedCrc == me->computedCrc) {
                enter(me, CSerialLinkLayer_waitEndByte);
            } else {
                frameError(me, SERIAL_ERROR_CRC);
            }
        }
        break;
    case CSerialLinkLayer_waitEndByte:
        if (byte == kSerialEndByte) {
            frameEnd(me);
        } else {
            me->errorFlag = SERIAL_ERROR_FORMAT;
            enter(me, CSerialLinkLayer_waitLineSilence);
        }
        break;
    case CSerialLinkLayer_resynchronise:
        if (byte == kSerialEndByte) {
            enter(me, CSerialLinkLayer_waitLineSilence);
        } else {
            restartTimer(me);
        }
        break;
    case CSerialLinkLayer_waitLineSilence:
        restartTimer(me);
        break;
    default:  // waitForSettings: bytes are ignored
        break;
    }
}

void onTimeout(CSerialLinkLayer* me, int timeoutId) {
    if (timeoutId != kSerialGapTimerId) {
        return;
    }
    me->gapTimerArmed = false;
    if (!stateHasTimer(me->state)) {
        return;  // left over from a state already left
    }
    if (timerRearmed(me)) {
        return;
    }
    switch (me->state) {
    case CSerialLinkLayer_fixWaitAddress:
        enter(me, CSerialLinkLayer_fixWaitStart);
        frameReset(me);
        break;
    case CSerialLinkLayer_flexWaitAddress:
        enterFlexWaitStart(me);
        break;
    case CSerialLinkLayer_flexStrayBytes:
        strayBurstEnded(me);
        break;
    case CSerialLinkLayer_waitLength:
    case CSerialLinkLayer_receivePayload:
    case CSerialLinkLayer_receiveCrc:
    case CSerialLinkLayer_waitEndByte:
    case CSerialLinkLayer_resynchronise:
        frameError(me, SERIAL_ERROR_TIMEOUT);
        break;
    case CSerialLinkLayer_waitLineSilence:
        printErrorFlag(me);
        nakDecision(me);
        break;
    default:
        break;
    }
}

// The payload bytes of a block but a frame's last one, taken in one step:
// the same as one by one (each appended while there is room, each in the
// CRC, the 60 ms counted from the block's time); the last byte goes
// through onByte, which ends the payload. The bytes used.
int takePayloadRun(CSerialLinkLayer* me, const std::uint8_t* bytes, int available) {
    const int run = std::min(static_cast<int>(me->remainingBytes) - 1, available);
    const int room = CFrameBuffer_getFreeSpace(&me->requestFrame);
    CFrameBuffer_putBytes(&me->requestFrame, bytes, std::min(run, room));
    me->computedCrc = CCrc16_updateBlock(me->computedCrc, bytes, static_cast<std::uint16_t>(run));
    me->remainingBytes = static_cast<std::uint8_t>(me->remainingBytes - run);
    restartTimer(me);
    return run;
}

// The bytes of one received block, in order.
void takeBlock(CSerialLinkLayer* me, const std::uint8_t* bytes, int count) {
    for (int i = 0; i < count;) {
        if (me->state == CSerialLinkLayer_receivePayload && me->remainingBytes > 1) {
            i += takePayloadRun(me, bytes + i, count - i);
        } else {
            onByte(me, bytes[i]);
            ++i;
        }
    }
}

void bytesTaken(CSerialLinkLayer* me, int count) {
    me->bytesReceived.fetch_add(static_cast<unsigned long>(count), std::memory_order_relaxed);
    const int left = me->pendingBytes.fetch_sub(count) - count;
    if (left <= kResumePendingBytes && me->readerWaiting.load()) {
        std::lock_guard<std::mutex> lock(me->pendingMutex);
        me->pendingDrained.notify_all();
    }
}

// A block event owns its bytes until they are taken: an event purged
// unhandled (the link layer ended first) frees them too.
void destroyBlockEvent(CModelEvent* event) {
    auto* block = reinterpret_cast<evServiceDataReceived*>(event);
    if (block->data != nullptr) {
        frameworkFree(block->data);
        block->data = nullptr;
    }
    evServiceDataReceived_Destroy(block);
}

}  // namespace

// --- life ---------------------------------------------------------------------------

CSerialLinkLayer* CSerialLinkLayer_Create(std::uint8_t interfaceNumber) {
    void* memory = frameworkAlloc(sizeof(CSerialLinkLayer));
    if (memory == nullptr) {
        return nullptr;
    }
    auto* me = new (memory) CSerialLinkLayer{};
    const bool customer = interfaceNumber == 1;
    if (frameworkTaskInitEx(&me->task, customer ? "CustomerIFC" : "ServiceIFC", 0, 0, 0) == 0) {
        frameworkFreeConstructed<CSerialLinkLayer>(me);
        return nullptr;
    }
    frameworkReactiveInit(&me->reactive, me, &me->task, &kSerialLinkLayerReactiveVtbl);
    me->linkLayer.vtbl = &kLinkLayerVtbl;
    me->interfaceNumber = interfaceNumber;
    me->hardwareNumber = customer ? kSerialCustomerHardware : kSerialServiceHardware;
    me->name = customer ? "CustomerIFC" : "ServiceIFC";
    me->portDescriptor = -1;
    for (int i = 0; i < kSerialFlexRateCount; ++i) {
        me->flexRates[i] = kFlexRates[i];
    }
    me->errorFlag = SERIAL_ERROR_NONE;
    me->crcBytesLeft = 2;
    me->fixedRateMode = 1;
    std::snprintf(me->fixedRateSettings, sizeof me->fixedRateSettings, "%s", kFlexRates[kRate115200]);
    std::snprintf(me->baudRate, sizeof me->baudRate, "%s", kFlexRates[kRate115200]);
    me->requestedSlaveAddress = kSerialRs232SlaveAddress;
    me->slaveAddress = kSerialRs232SlaveAddress;
    me->requestedMaxSlaveAddress = kSerialRs232SlaveAddress;
    me->maxSlaveAddress = kSerialRs232SlaveAddress;
    me->addressedToMe = 1;
    me->rateGuess = 0;
    CFrameBuffer_Init(&me->requestFrame);
    CFrameBuffer_Init(&me->responseFrame);
    me->state = CSerialLinkLayer_noState;
    frameworkSetStatusFlag(&me->reactive, 1);
    return me;
}

void CSerialLinkLayer_Destroy(CSerialLinkLayer* me) {
    if (me == nullptr) {
        return;
    }
    setPortClosing(me, true);  // a reader waiting for room goes on
    frameworkReactiveCleanup(&me->reactive);
    frameworkTaskCleanup(&me->task);
    stopAckGuard(me);  // writes to the port
    // the port's reader must not deliver to a freed object
    if (me->portDescriptor >= 0 && me->itsCAdapter != nullptr) {
        CAdapter_close(me->itsCAdapter, me->portDescriptor);
        me->portDescriptor = -1;
    }
    me->itsCAdapter = nullptr;
    frameworkFreeConstructed<CSerialLinkLayer>(me);
}

int CSerialLinkLayer_setBusLogCallback(CSerialLinkLayer* me, void* instance, SerialBusLogFunction function) {
    if (me == nullptr || instance == nullptr || function == nullptr) {
        return 1;
    }
    me->busLogInstance = instance;
    me->busLogFunction = function;
    return 0;
}

int CSerialLinkLayer_setApplicationCallbacks(CSerialLinkLayer* me, CServiceApplicationLayer* applicationLayer,
                                             ServiceRequestHandler requestHandler,
                                             LinkStateCallback linkStateCallback) {
    if (me == nullptr || applicationLayer == nullptr || requestHandler == nullptr || linkStateCallback == nullptr) {
        return 1;
    }
    std::lock_guard<std::mutex> lock(me->mutex);
    me->applicationLayer = applicationLayer;
    me->requestHandler = requestHandler;
    me->linkStateCallback = linkStateCallback;
    return 0;
}

ILinkLayer* CSerialLinkLayer_getILinkLayer(CSerialLinkLayer* me) { return me == nullptr ? nullptr : &me->linkLayer; }

void CSerialLinkLayer_setItsCAdapter(CSerialLinkLayer* me, CAdapter* adapter) { me->itsCAdapter = adapter; }

int CSerialLinkLayer_startBehavior(CSerialLinkLayer* me) {
    return me == nullptr ? 0 : frameworkStartOwnTask(&me->reactive, &me->task);
}

int CSerialLinkLayer_setSettings(CSerialLinkLayer* me, std::uint32_t baudRate, std::uint8_t fixedRateFlag,
                                 std::int32_t rs485Flag, std::uint8_t slaveAddress, std::uint8_t maxSlaveAddress) {
    if (me == nullptr || baudRate < kSerialMinBaudRate || baudRate > kSerialMaxBaudRate || fixedRateFlag > 1 ||
        (rs485Flag != 0 && rs485Flag != 1) || maxSlaveAddress < kSerialMinSlaveAddress ||
        maxSlaveAddress > kSerialMaxSlaveAddress || slaveAddress < kSerialMinSlaveAddress ||
        slaveAddress > maxSlaveAddress || (rs485Flag == 0 && slaveAddress != kSerialRs232SlaveAddress)) {
        return 1;
    }
    std::lock_guard<std::mutex> lock(me->mutex);
    me->fixedRateMode = fixedRateFlag;
    std::snprintf(me->fixedRateSettings, sizeof me->fixedRateSettings, "%lu:8N1",
                  static_cast<unsigned long>(baudRate));
    me->requestedRs485Mode = rs485Flag;
    me->requestedSlaveAddress = slaveAddress;
    me->requestedMaxSlaveAddress = maxSlaveAddress;
    me->reopenRequested = 1;
    evSerialSettingsChanged* event = evSerialSettingsChanged_Create();
    frameworkSendEvent(&me->reactive, event == nullptr ? nullptr : &event->ric_event, me);
    return 0;
}

int CSerialLinkLayer_receiveCallback(void* instance, void* data, int count) {
    auto* me = static_cast<CSerialLinkLayer*>(instance);
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (me == nullptr) {
        frameworkFree(data);
        return 0;
    }
    if (count > 0) {
        busLog(me, bytes, count, 0);
        if (me->pendingBytes.load() >= kSerialMaxPendingBytes) {
            std::unique_lock<std::mutex> lock(me->pendingMutex);
            me->readerWaiting = true;
            me->pendingDrained.wait(lock, [me] {
                return me->portClosing || me->pendingBytes.load() <= kResumePendingBytes;
            });
            me->readerWaiting = false;
            if (me->portClosing) {
                // the port is being closed (to re-open it with other settings):
                // its input is flushed, as closing a terminal flushes it, rather
                // than queued without bound while the close waits for the reader
                me->bytesFlushed.fetch_add(static_cast<unsigned long>(count), std::memory_order_relaxed);
                frameworkFree(data);
                return 0;
            }
        }
        me->lastArrivalMs.store(frameworkNowMs(), std::memory_order_release);
        const int pending = me->pendingBytes += count;
        if (pending > me->pendingHighWater.load()) {
            me->pendingHighWater = pending;  // the reader is the only writer
        }
        // The whole block goes as one event; the statechart takes its bytes
        // one by one.
        evServiceDataReceived* event = evServiceDataReceived_Create(static_cast<std::uint8_t*>(data), count);
        if (event == nullptr) {
            me->bytesLost.fetch_add(static_cast<unsigned long>(count), std::memory_order_relaxed);
            me->pendingBytes -= count;
        } else {
            event->ric_event.destroy = destroyBlockEvent;
            if (frameworkSendEvent(&me->reactive, &event->ric_event, me) != 1) {
                // the refused event was destroyed with its block
                me->bytesLost.fetch_add(static_cast<unsigned long>(count), std::memory_order_relaxed);
                me->pendingBytes -= count;
            }
            return 0;
        }
    }
    frameworkFree(data);
    return 0;
}

int CSerialLinkLayer_dispatchEvent(void* owner, std::int16_t eventId) {
    auto* me = static_cast<CSerialLinkLayer*>(owner);
    me->eventMs = frameworkNowMs();  // the bytes of one block arrived together
    switch (eventId) {
    case evServiceDataReceived_id: {
        auto* event = reinterpret_cast<evServiceDataReceived*>(frameworkCurrentEvent(&me->reactive));
        if (event == nullptr || event->data == nullptr) {
            return eventConsumed;
        }
        takeBlock(me, event->data, event->length);
        bytesTaken(me, event->length);
        return eventConsumed;
    }
    case evSerialSettingsChanged_id:
        enterOperating(me);
        return eventConsumed;
    case RiC_TIMEOUT_EVENT_ID:
        onTimeout(me, frameworkCurrentTimeoutId(&me->reactive));
        return eventConsumed;
    default:
        return eventNotConsumed;
    }
}

void CSerialLinkLayer_initialTransition(void* owner) {
    auto* me = static_cast<CSerialLinkLayer*>(owner);
    if (me->itsCAdapter == nullptr) {
        me->itsCAdapter = OHardware_getAdapter();
    }
    me->state = CSerialLinkLayer_waitForSettings;
}

unsigned long CSerialLinkLayer_getBytesReceived(const CSerialLinkLayer* me) {
    return me->bytesReceived.load(std::memory_order_relaxed);
}

std::int32_t CSerialLinkLayer_getState(const CSerialLinkLayer* me) { return me->state; }
