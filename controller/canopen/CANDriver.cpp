/*
 * Carries CAN frames between the protocol stack and a backend, the simulated line or SocketCAN,
 * chosen by an environment variable. DLL_InitLines must run first, then DLL_SetRxCallback, as
 * DLL_OpenSocket starts a line's receive task only once an indication is set. The task waits in
 * select, takes frames under the line's rxLock and puts the registered ones into the line's ring;
 * error frames become status bits. Sends go straight to the backend from the calling thread. A
 * pipe per line wakes the task when its socket changes, and a lost socket is reported as a bus-off
 * and then rejoined.
 */
#include "canopen/CANDriver.h"

#include <fcntl.h>
#include <sys/select.h>
#include <unistd.h>

#include <algorithm>
#include <condition_variable>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "canopen/CANBackend.h"
#include "canopen/DLLInterface.h"
#include "canopen/USRHooks.h"
#include "framework/RepeatedLines.h"

// Of the two locks in a line, rxLock guards the ring's positions and the exchange of the socket,
// statusLock the status bits. Where both are held, rxLock was taken first, as in handleLocked
// calling setStatus; the reverse order could deadlock.
DLL_LineData DLL_Lines[CRT_LINE_COUNT];
CAN_LineRecord CAN_LineRecords[CRT_LINE_COUNT];
char CAN_LineNames[CRT_LINE_COUNT][6];

// CAN_SetBitRate picks a row by its index, so rows marked 0 keep their place: index 2 gives
// 500000, while index 1, 800000, is rejected.
const CAN_BitRateRow CAN_BitRateTable[CAN_BIT_RATE_ROWS] = {
    {1000000, 1}, {800000, 0}, {500000, 1}, {250000, 1}, {125000, 1},
    {100000, 0},  {50000, 0},  {20000, 0},  {10000, 0},
};

namespace {

std::atomic<void (*)(std::uint8_t)> g_rxIndication{nullptr};
std::atomic<const CAN_Backend*> g_backend{&CAN_LineBackend};
std::once_flag g_linesMade;

// The receive tasks' ends (DLL_CleanupLines): a line's task leaves its loop
// once asked, then says so under the lock. Made once and never freed, as a
// task may still be on its way out while the process ends.
struct RxTaskEnds {
    std::atomic<bool> ending[CRT_LINE_COUNT] = {};
    std::mutex lock;
    std::condition_variable ended;
    bool running[CRT_LINE_COUNT] = {};  // under the lock
};
RxTaskEnds& rxTaskEnds() {
    static RxTaskEnds* const ends = new RxTaskEnds;
    return *ends;
}

void rxTaskEnded(std::uint8_t line) {
    RxTaskEnds& ends = rxTaskEnds();
    std::lock_guard<std::mutex> guard(ends.lock);
    ends.running[line] = false;
    ends.ended.notify_all();
}

constexpr std::uint32_t kErrorClassMask = CAN_ERR_MASK;
constexpr std::uint32_t kErrorCtrl = 0x04;
constexpr std::uint32_t kErrorBusOff = 0x40;
// Pause between attempts to join a line whose socket failed (its hub ended).
constexpr std::int32_t kLineReconnectIntervalMs = 100;

// Bits are only added here, so setting CAN_STATUS_ACTIVE does not take away a bus-off; CAN_Send
// refuses until that bit is cleared.
void setStatus(DLL_LineData& d, std::uint8_t bits) {
    std::lock_guard<std::mutex> guard(d.statusLock);
    d.status = static_cast<std::uint8_t>(d.status | bits);
}

// The pipe does not block. If it is full the byte is lost without harm, as the bytes already in it
// wake the task.
void wakeRxTask(DLL_LineData& d) {
    char one = 1;
    (void)!::write(d.wakePipe[1], &one, 1);
}

}  // namespace

const CAN_Backend* CAN_GetBackend(void) { return g_backend.load(); }

// Pipes, records and the first values are made once; the backend and the names are set at every
// call.
std::uint8_t DLL_InitLines(void) {
    std::call_once(g_linesMade, [] {
        for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
            DLL_LineData& d = DLL_Lines[line];
            d.rxTask = nullptr;
            d.firstReset = 1;
            d.resetStep = 0;
            d.ringFree = DLL_RING_SIZE;
            CAN_LineRecords[line].socketDescriptor = -1;
            if (::pipe2(d.wakePipe, O_CLOEXEC | O_NONBLOCK) != 0) {
                d.wakePipe[0] = d.wakePipe[1] = -1;
            }
            CAN_LineRecords[line].name = CAN_LineNames[line];
            DLL_SetCanInterface(line, &CAN_LineRecords[line]);
        }
    });
    const char* chosen = std::getenv("KM09_CAN_BACKEND");
    g_backend = chosen != nullptr && std::strcmp(chosen, "socketcan") == 0 ? &CAN_SocketCanBackend : &CAN_LineBackend;
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        std::snprintf(CAN_LineNames[line], sizeof CAN_LineNames[line], "can%u", line);
    }
    return 0;
}

void DLL_SetRxCallback(void (*indication)(std::uint8_t line)) { g_rxIndication = indication; }

// Holding rxLock keeps the task from receiving on the descriptor while it is closed. The wake-up
// is sent even when no socket was open, which DLL_CleanupLines relies on to end a waiting task.
void CAN_CloseSocket(std::uint8_t line) {
    if (line >= CRT_LINE_COUNT) return;
    DLL_LineData& d = DLL_Lines[line];
    std::lock_guard<std::mutex> guard(d.rxLock);
    int old = CAN_LineRecords[line].socketDescriptor.exchange(-1);
    if (old >= 0) {
        g_backend.load()->close(line, old);
    }
    wakeRxTask(d);
}

std::uint8_t DLL_OpenSocket(std::uint8_t line) {
    if (line >= CRT_LINE_COUNT || DLL_Lines[line].record == nullptr) return CAN_FAILED;
    DLL_LineData& d = DLL_Lines[line];
    // The old socket goes first, so that one controller stands for the line.
    CAN_CloseSocket(line);
    int fd = g_backend.load()->open(line, d.record);
    std::fflush(stdout);
    if (fd < 0) {
        return CAN_FAILED;
    }
    {
        std::lock_guard<std::mutex> guard(d.rxLock);
        d.record->socketDescriptor = fd;
        wakeRxTask(d);
    }
    DLL_StartRxTask(line);
    return CAN_OK;
}

// Also gives 1 when there is nothing to start, such as for a task that exists or without an
// indication; 0 means the task could not be made.
std::uint8_t DLL_StartRxTask(std::uint8_t line) {
    if (line >= CRT_LINE_COUNT || g_rxIndication.load() == nullptr || DLL_Lines[line].rxTask != nullptr) {
        return 1;
    }
    void (*entry)(void) = line == 0 ? DLL_RxTaskEntry : DLL_RxTask1Entry;
    const char* name = line == 0 ? "DLL_RxTask" : "DLL_RxTask1";
    {
        // Set before the task exists: a task that ended at once would otherwise clear the flag
        // first, and DLL_CleanupLines would wait for it without end.
        std::lock_guard<std::mutex> guard(rxTaskEnds().lock);
        rxTaskEnds().running[line] = true;
    }
    DLL_Lines[line].rxTask = CRT_CreateTask(entry, 4096, DLL_RX_TASK_PRIORITY, name);
    if (DLL_Lines[line].rxTask == nullptr) {
        rxTaskEnded(line);
        std::printf("DLL_StartRxTask: %s spawn failed\n", name);
        return 0;
    }
    return 1;
}

void DLL_RxTaskEntry(void) {
    CAN_RxLoop(0);
    rxTaskEnded(0);
}

void DLL_RxTask1Entry(void) {
    const std::uint8_t line = CRT_LINE_COUNT > 1 ? 1 : 0;
    CAN_RxLoop(line);
    rxTaskEnded(line);
}

void DLL_CleanupLines(void) {
    RxTaskEnds& ends = rxTaskEnds();
    for (std::uint8_t line = 0; line < CRT_LINE_COUNT; ++line) {
        DLL_LineData& d = DLL_Lines[line];
        if (d.rxTask == nullptr) {
            continue;
        }
        // Asked before it is woken; the other way round the task could check too early and go back
        // to sleep in select.
        ends.ending[line] = true;
        CAN_CloseSocket(line);  // wakes the task
        {
            std::unique_lock<std::mutex> lock(ends.lock);
            // The condition covers a task that has already ended and a wake-up meant for another
            // line. A task pausing in rejoinLine answers only after its pause of 100 ms.
            ends.ended.wait(lock, [&] { return !ends.running[line]; });
        }
        CRT_DeleteTask(d.rxTask);
        d.rxTask = nullptr;
        ends.ending[line] = false;
    }
}

// rxLock is a plain mutex, so a thread that holds it must not call CAN_CloseSocket, DLL_OpenSocket
// or CAN_HandleFrame for the line, which take it themselves.
void DLL_LockRx(std::uint8_t line) {
    if (line < CRT_LINE_COUNT) DLL_Lines[line].rxLock.lock();
}

void DLL_UnlockRx(std::uint8_t line) {
    if (line < CRT_LINE_COUNT) DLL_Lines[line].rxLock.unlock();
}

void DLL_UsrCanIntDeInstall(void) { std::printf("DLL_UsrCanIntDeInstall not implemented\n"); }

namespace {

// Steps 5-9 of the receive loop, with the receive lock held.
void handleLocked(std::uint8_t line, const CAN_Frame& frame) {
    DLL_LineData& d = DLL_Lines[line];
    if (frame.id & CAN_ERR_FLAG) {
        std::uint32_t errorClass = frame.id & kErrorClassMask;
        if (errorClass & kErrorCtrl) {
            std::uint8_t ctrl = frame.data[1];
            if (ctrl == 0) {
                setStatus(d, CAN_STATUS_ACTIVE);
            } else {
                // A controller byte of 0x05 sets both bits: overflow for 0x01, and warning because
                // 0x04 lies within 0x3C.
                if (ctrl & 0x01) setStatus(d, CAN_STATUS_RX_OVERFLOW);
                if (ctrl & 0x3C) setStatus(d, CAN_STATUS_WARNING);
            }
        }
        // Tested on its own, since one error frame can carry several classes.
        if (errorClass & kErrorBusOff) {
            setStatus(d, CAN_STATUS_BUS_OFF);
        }
        // the stack's next step reports the status: a quiet main task wakes for it
        if (auto indication = g_rxIndication.load()) {
            indication(line);
        }
        return;
    }
    d.busActivity = 1;
    if (frame.id & CAN_EFF_FLAG) {
        return;
    }
    std::uint16_t cobId = static_cast<std::uint16_t>(frame.id & CAN_SFF_MASK);
    if (!DLL_IsRegistered(line, cobId)) {
        return;
    }
    // When the ring is full the newest frame is lost and the waiting ones stay. ringFree decides,
    // as equal read and write positions can mean full or empty.
    if (d.ringFree == 0) {
        setStatus(d, CAN_STATUS_RING_FULL);
        return;
    }
    DLL_RxEntry& e = d.ring[d.ringWrite];
    // A peer may send a data length code above 8; a classic frame carries
    // at most 8 bytes, so no more are ever taken.
    std::uint8_t dlc = std::min<std::uint8_t>(frame.dlc, 8);
    bool remote = (frame.id & CAN_RTR_FLAG) != 0;
    e.cobId = cobId;
    e.length = static_cast<std::uint8_t>(dlc | (remote ? CAN_LENGTH_REMOTE : 0));
    // Clears what the slot's former frame left: with a length of 2, bytes 2 to 7 read as 0.
    std::memset(e.data, 0, sizeof e.data);
    if (!remote) {
        std::memcpy(e.data, frame.data, dlc);
    }
    d.ringWrite = static_cast<std::uint8_t>(d.ringWrite + 1 == DLL_RING_SIZE ? 0 : d.ringWrite + 1);
    --d.ringFree;
    // Called with rxLock held and the entry already in the ring; an indication that took the lock
    // itself would hang.
    if (auto indication = g_rxIndication.load()) {
        indication(line);
    }
}

}  // namespace

void CAN_HandleFrame(std::uint8_t line, const CAN_Frame* frame) {
    if (line >= CRT_LINE_COUNT || frame == nullptr) return;
    std::lock_guard<std::mutex> guard(DLL_Lines[line].rxLock);
    handleLocked(line, *frame);
}

namespace {

// The line's socket failed (the interface went down; on the simulated board
// its hub ended): the loss goes to the stack as a bus-off, which stops the
// sends and starts the stack's bus-off recovery (restarts of the controller
// until one succeeds), then the socket is opened afresh until the interface
// is back, which is reported as the return to error active. Ends early when
// the stack closes or re-opens the socket itself, or the task is to end.
void rejoinLine(std::uint8_t line, int lostFd) {
    DLL_LineData& d = DLL_Lines[line];
    const CAN_Backend* backend = g_backend.load();
    setStatus(d, CAN_STATUS_BUS_OFF);
    if (auto indication = g_rxIndication.load()) {
        indication(line);
    }
    printLimited("CAN_RxLoop: line %s lost, waiting for it to return\n", d.record->name);
    for (;;) {
        CRT_Sleep(kLineReconnectIntervalMs);
        if (d.record->socketDescriptor.load() != lostFd || rxTaskEnds().ending[line].load()) {
            return;
        }
        // Unless the stack closes it, lostFd stays open during this call, so the fresh socket
        // cannot get the same number.
        const int fresh = backend->rejoin(line, d.record);
        if (fresh < 0) {
            continue;
        }
        // The rejoin ran without the lock, so the stack may have opened its own socket meanwhile;
        // then the fresh one is given up.
        std::lock_guard<std::mutex> guard(d.rxLock);
        if (d.record->socketDescriptor.load() != lostFd) {
            backend->close(line, fresh);
            return;
        }
        d.record->socketDescriptor = fresh;
        backend->close(line, lostFd);
        setStatus(d, CAN_STATUS_ACTIVE);
        if (auto indication = g_rxIndication.load()) {
            indication(line);
        }
        std::printf("CAN_RxLoop: line %s back\n", d.record->name);
        std::fflush(stdout);
        return;
    }
}

}  // namespace

void CAN_RxLoop(std::uint8_t line) {
    DLL_LineData& d = DLL_Lines[line];
    const std::atomic<bool>& ending = rxTaskEnds().ending[line];
    while (!ending.load()) {
        int fd = d.record != nullptr ? d.record->socketDescriptor.load() : -1;
        fd_set readable;
        FD_ZERO(&readable);
        FD_SET(d.wakePipe[0], &readable);
        // Without a socket the task sleeps on the pipe alone until DLL_OpenSocket or a close wakes
        // it.
        if (fd >= 0) FD_SET(fd, &readable);
        int top = std::max(fd, d.wakePipe[0]);
        if (::select(top + 1, &readable, nullptr, nullptr, nullptr) <= 0) {
            continue;
        }
        if (FD_ISSET(d.wakePipe[0], &readable)) {
            char drain[16];
            while (::read(d.wakePipe[0], drain, sizeof drain) > 0) {
            }
            continue;  // look at the line's socket afresh
        }
        if (fd < 0 || !FD_ISSET(fd, &readable)) {
            continue;
        }
        int rc;
        {
            std::lock_guard<std::mutex> guard(d.rxLock);
            if (d.record->socketDescriptor.load() != fd) {
                continue;  // the socket changed meanwhile
            }
            CAN_Frame frame;
            rc = g_backend.load()->receive(line, fd, &frame);
            if (rc == 1) {
                handleLocked(line, frame);
            }
        }
        if (rc < 0) {
            rejoinLine(line, fd);
        }
    }
}

// CAN_OK means that the request was valid, not that the frame was written: a missing socket or a
// failed write gives it too. A bus-off is answered before the id is checked.
std::uint8_t CAN_Send(std::uint8_t line, std::uint16_t cobId, std::uint8_t length, const std::uint8_t* data,
                      std::uint8_t /*kind*/) {
    if (line >= CRT_LINE_COUNT) return CAN_FAILED;
    DLL_LineData& d = DLL_Lines[line];
    {
        std::lock_guard<std::mutex> guard(d.statusLock);
        if (d.status & CAN_STATUS_BUS_OFF) return CAN_BUS_OFF;
    }
    if (cobId >= DLL_COB_ID_COUNT) return CAN_FAILED;
    CAN_Frame frame{};
    frame.id = cobId;
    if (length & CAN_LENGTH_REMOTE) frame.id |= CAN_RTR_FLAG;
    // Never more than the 8 bytes of a classic frame.
    frame.dlc = std::min<std::uint8_t>(length & CAN_LENGTH_MASK, 8);
    if (data != nullptr && !(length & CAN_LENGTH_REMOTE)) {
        std::memcpy(frame.data, data, frame.dlc);
    }
    int fd = d.record != nullptr ? d.record->socketDescriptor.load() : -1;
    if (fd >= 0) {
        (void)g_backend.load()->send(line, fd, &frame);
    }
    d.busActivity = 1;
    return CAN_OK;
}

std::uint8_t CAN_SendRemote(std::uint8_t line, std::uint16_t cobId, std::uint8_t length, std::uint8_t kind) {
    return CAN_Send(line, cobId, static_cast<std::uint8_t>(length | CAN_LENGTH_REMOTE), nullptr, kind);
}

std::uint8_t CAN_Start(std::uint8_t line) {
    if (line >= CRT_LINE_COUNT || DLL_Lines[line].record == nullptr) return CAN_FAILED;
    return g_backend.load()->start(DLL_Lines[line].record->name) < 0 ? CAN_FAILED : CAN_OK;
}

std::uint8_t CAN_Restart(std::uint8_t line) {
    if (line >= CRT_LINE_COUNT || DLL_Lines[line].record == nullptr) return CAN_FAILED;
    const CAN_Backend* b = g_backend.load();
    if (b->stop(DLL_Lines[line].record->name) < 0) return CAN_FAILED;
    return b->start(DLL_Lines[line].record->name) < 0 ? CAN_FAILED : CAN_OK;
}

std::uint8_t CAN_SetBitRate(std::uint8_t line, std::uint8_t bitRateIndex) {
    if (line >= CRT_LINE_COUNT || DLL_Lines[line].record == nullptr) return CAN_FAILED;
    if (bitRateIndex >= CAN_BIT_RATE_ROWS || !CAN_BitRateTable[bitRateIndex].usable) return CAN_REJECTED;
    const CAN_Backend* b = g_backend.load();
    const char* name = DLL_Lines[line].record->name;
    (void)CAN_Restart(line);
    // Each step runs only if the one before succeeded, so a refused bit rate leaves the interface
    // stopped.
    if (b->stop(name) < 0 || b->setBitRate(name, CAN_BitRateTable[bitRateIndex].bitRate) < 0 || b->start(name) < 0) {
        return CAN_FAILED;
    }
    std::uint8_t opened = DLL_OpenSocket(line);
    {
        DLL_LineData& d = DLL_Lines[line];
        std::lock_guard<std::mutex> guard(d.statusLock);
        // A bus-off left from before would keep CAN_Send refusing, so it goes once the interface
        // runs at the new rate.
        d.status = static_cast<std::uint8_t>(
            d.status & ~(CAN_STATUS_RX_OVERFLOW | CAN_STATUS_BUS_OFF | CAN_STATUS_WARNING | CAN_STATUS_ACTIVE));
    }
    // A line without a working socket is a failed start, not a quiet one.
    return opened;
}

std::uint8_t CAN_ResetHook(std::uint8_t line) { return line; }
std::uint8_t CAN_StatusHook(std::uint8_t line) { return line; }

// Works in steps, one for each call, and the caller repeats it while it gets CAN_NOT_FINISHED. A
// full reset counts from 2 to 8, so the seventh call returns CAN_OK: step 2 calls the hook, 4
// drops the reply allocation, 7 clears the filter. A quick reset begun afresh ends at step 2, on
// its first call, and leaves the filter as it is.
std::uint8_t CAN_ResetController(std::uint8_t lineNumber, CAN_LineRecord* record, std::uint8_t quick) {
    if (lineNumber >= CRT_LINE_COUNT) return CAN_FAILED;
    DLL_LineData& d = DLL_Lines[lineNumber];
    d.lineNumber = lineNumber;
    if (record == nullptr) return CAN_FAILED;
    if (d.resetStep == 0) d.resetStep = 1;
    std::int32_t step = ++d.resetStep;
    bool final = false;
    if (quick) {
        final = step == 2;
    } else if (step == 2) {
        // The locks exist from the start, so even the first reset takes it.
        std::lock_guard<std::mutex> guard(d.rxLock);
        CAN_ResetHook(lineNumber);
    } else if (step == 4) {
        d.replyAllocation = 0;
    } else if (step == 7) {
        for (auto& byte : d.filter) byte = 0;
    } else if (step > 7 && step <= 9) {
        final = true;
    }
    if (final) {
        {
            // The ring is emptied under the lock, so that the receive task cannot add an entry
            // halfway through.
            std::lock_guard<std::mutex> guard(d.rxLock);
            d.ringRead = 0;
            d.ringWrite = 0;
            d.ringFree = DLL_RING_SIZE;
            d.busActivity = 0;
        }
        {
            std::lock_guard<std::mutex> guard(d.statusLock);
            d.status = static_cast<std::uint8_t>(d.status & ~(0x01 | 0x20 | CAN_STATUS_RING_FULL | 0x80));
        }
        d.firstReset = 0;
        d.resetStep = 1;
        return CAN_OK;
    }
    if (step <= 8) return CAN_NOT_FINISHED;
    // A quick reset that takes over a full one past step 2 does not meet its own end; at step 9 it
    // fails and the count starts again.
    d.firstReset = 0;
    d.resetStep = 1;
    return CAN_FAILED;
}
