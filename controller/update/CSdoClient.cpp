/*
 * Turns a read or write of an object into one blocking transfer on the front of the client's CAN
 * line. The public read and write calls fill a CCANopenSdoRequest and hand it to the local
 * transfer, which waits for the line, starts the request under two locks, waits for its result and
 * keeps the result code in the client. The line wait limit and the default time-out are shared by
 * all clients.
 */
#include "update/CSdoClient.h"

#include <atomic>
#include <chrono>
#include <new>
#include <thread>

#include "canopen/CCANopenFront.h"
#include "framework/FrameworkMemory.h"
#include "system/logging/CLoggingManager.h"

namespace {

// Read once at the start of each line wait, so a new limit does not change a wait that is already
// running.
std::atomic<int> gLineWaitLimitMs{kSdoClientLineWaitMs};
// Read by CSdoClient_Init only, so a change leaves existing clients with the time-out they have.
std::atomic<int> gDefaultTimeoutMs{kSdoClientDefaultTimeout};

// With the default time-out of 100 ms, transfer waits up to 400 ms for the result; the longest
// 16-bit time-out gives 262140, which still fits an int.
constexpr int kConfirmationWaitFactor = 4;

void trace(CSdoClient* me, std::uint32_t code) {
    if (me->itsCLoggingManager != nullptr)
        CLoggingManager_logEvent(me->itsCLoggingManager, code, 0, 0);
}

int transfer(CSdoClient* me, CCANopenSdoRequest& request, std::uint16_t timeout) {
    // The wait for the line holds nothing: another user of this client is
    // not kept waiting behind it.
    CCANopenFront* front = CSdoClient_waitForLine(me);
    // Held until the result is stored, so that lastResult and abortCode are not mixed with those
    // of another transfer. The front's lock is taken inside this one; taking the two in the
    // opposite order elsewhere could deadlock.
    std::lock_guard<std::mutex> guard(me->transferLock);
    me->itsCCANopenFront = front;
    // Nothing was sent, so abortCode keeps the value of the earlier transfer.
    if (front == nullptr) {
        me->lastResult = kSdoClientNoLine;
        return kSdoClientNoLine;
    }
    request.nodeId = me->nodeId;
    request.timeout = timeout;
    // Covers request, wait and error query together, so that the slot and the front's last error
    // are those of this request.
    CCANopenFront_lock(front);
    const int slot = CCANopenFront_sdoRequest(front, &request);
    int result;
    if (slot < 0) {
        result = CCANopenFront_getLastError(front);
    } else {
        std::uint32_t abortCode = 0;
        result = CCANopenFront_sdoResult(front, slot, kConfirmationWaitFactor * timeout, &abortCode);
        // The front hands an abort code over only for a finished transfer.
        me->abortCode = result == kSdoClientNoConfirmation ? 0 : abortCode;
    }
    me->lastResult = result;
    CCANopenFront_unlock(front);
    return result;
}

}  // namespace

CSdoClient* CSdoClient_Create(std::uint8_t line, std::uint8_t nodeId) {
    void* memory = frameworkAlloc(sizeof(CSdoClient));
    if (memory == nullptr)
        return nullptr;
    // Placement new constructs transferLock in the raw framework memory; CSdoClient_Destroy runs
    // the matching destructor before it frees.
    auto* me = new (memory) CSdoClient();
    CSdoClient_Init(me, line, nodeId);
    return me;
}

void CSdoClient_Init(CSdoClient* me, std::uint8_t line, std::uint8_t nodeId) {
    me->line = line;
    me->abortCode = 0;
    me->lastResult = 0;
    me->nodeId = nodeId;
    // The cast loses nothing, since CSdoClient_setDefaultTimeout stores at most 32767.
    me->timeout = static_cast<std::uint16_t>(gDefaultTimeoutMs.load());
    me->itsCCANopenFront = nullptr;
    me->itsCLoggingManager = CLoggingManager_getInstance();
}

void CSdoClient_cleanUpRelations(CSdoClient* me) {
    me->itsCCANopenFront = nullptr;
    me->itsCLoggingManager = nullptr;
}

void CSdoClient_Cleanup(CSdoClient* me) { CSdoClient_cleanUpRelations(me); }

// No transfer may be running on the client, as a mutex must not be destroyed while it is locked.
void CSdoClient_Destroy(CSdoClient* me) {
    if (me == nullptr)
        return;
    CSdoClient_Cleanup(me);
    me->~CSdoClient();
    frameworkFree(me);
}

int CSdoClient_readWithTimeout(CSdoClient* me, std::uint16_t timeout, std::uint16_t index, std::uint8_t subIndex, std::uint32_t dataType,
                    std::uint8_t blockTransfer, std::uint8_t* sizeInOut, void* buffer, std::uint8_t bufferSize) {
    CCANopenSdoRequest request{};
    request.index = index;
    request.subindex = subIndex;
    request.direction = kSdoRead;
    request.flags = blockTransfer;
    request.dataType = static_cast<std::int32_t>(dataType);
    request.status = sizeInOut;
    request.data = buffer;
    request.size = bufferSize;
    return transfer(me, request, timeout);
}

int CSdoClient_writeWithTimeout(CSdoClient* me, std::uint16_t timeout, std::uint16_t index, std::uint8_t subIndex, std::uint32_t dataType,
                     std::uint8_t blockTransfer, std::uint8_t size, const void* data) {
    // The request's status points to a byte count; this local one takes the place of the sizeInOut
    // of a read, and whatever is left in it is dropped.
    std::uint8_t scratchSize = size;
    CCANopenSdoRequest request{};
    request.index = index;
    request.subindex = subIndex;
    request.direction = kSdoWrite;
    request.flags = blockTransfer;
    request.dataType = static_cast<std::int32_t>(dataType);
    request.status = &scratchSize;
    // The front copies the data into its slot before it starts the transfer.
    request.data = const_cast<void*>(data);
    request.size = size;
    return transfer(me, request, timeout);
}

int CSdoClient_read(CSdoClient* me, std::uint16_t index, std::uint8_t subIndex, std::uint32_t dataType,
                    std::uint8_t blockTransfer, std::uint8_t* sizeInOut, void* buffer, std::uint8_t bufferSize) {
    return CSdoClient_readWithTimeout(me, me->timeout, index, subIndex, dataType, blockTransfer, sizeInOut, buffer,
                                      bufferSize);
}

int CSdoClient_write(CSdoClient* me, std::uint16_t index, std::uint8_t subIndex, std::uint32_t dataType,
                     std::uint8_t blockTransfer, std::uint8_t size, const void* data) {
    return CSdoClient_writeWithTimeout(me, me->timeout, index, subIndex, dataType, blockTransfer, size, data);
}

std::uint32_t CSdoClient_getAbortCode(const CSdoClient* me) { return me->abortCode; }
std::int32_t CSdoClient_getLastResult(const CSdoClient* me) { return me->lastResult; }
std::uint16_t CSdoClient_getTimeout(const CSdoClient* me) { return me->timeout; }
void CSdoClient_setTimeout(CSdoClient* me, std::uint16_t timeout) { me->timeout = timeout; }
std::uint8_t CSdoClient_getLine(const CSdoClient* me) { return me->line; }
std::uint8_t CSdoClient_getNodeId(const CSdoClient* me) { return me->nodeId; }

CCANopenFront* CSdoClient_getItsCCANopenFront(const CSdoClient* me) { return me->itsCCANopenFront; }
void CSdoClient_setItsCCANopenFront(CSdoClient* me, CCANopenFront* front) { me->itsCCANopenFront = front; }
CLoggingManager* CSdoClient_getItsCLoggingManager(const CSdoClient* me) { return me->itsCLoggingManager; }
void CSdoClient_setItsCLoggingManager(CSdoClient* me, CLoggingManager* manager) { me->itsCLoggingManager = manager; }

// Polls about once per millisecond until the front runs, reports failure or the deadline has
// passed. A front that runs at the first look is returned without a trace. The running check comes
// before the deadline check, so a line that comes up during the last sleep still counts.
CCANopenFront* CSdoClient_waitForLine(CSdoClient* me) {
    CCANopenFront* front = OHardware_getCanLine(me->line);
    if (front == nullptr)
        return nullptr;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(gLineWaitLimitMs.load());
    bool waited = false;
    while (!CCANopenFront_isRunning(front)) {
        if (!waited) {
            trace(me, kSdoTraceLineWait);
            waited = true;
        }
        // A line that neither runs nor fails within the limit counts as failed.
        if (CCANopenFront_isFailed(front) || std::chrono::steady_clock::now() >= deadline) {
            trace(me, kSdoTraceLineFailed);
            return nullptr;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    if (waited)
        trace(me, kSdoTraceLineUp);
    return front;
}

void CSdoClient_setLineWaitLimit(int ms) { gLineWaitLimitMs.store(ms > 0 ? ms : kSdoClientLineWaitMs); }

// A value of 40000 is above 32767 and therefore stores the default 100, not the nearest limit.
void CSdoClient_setDefaultTimeout(int ms) {
    gDefaultTimeoutMs.store(ms > 0 && ms <= kSdoClientLongestTimeout ? ms : kSdoClientDefaultTimeout);
}
