/*
 * Turns each request payload of one service interface into a response and watches for a connection
 * that has gone silent. The link layer calls in through the two callbacks that setLinkLayer
 * registers; handleRequest then takes the request through checkRequest, checkResponseRoom and the
 * item handler of its service number. The object's own thread handles no requests: it wakes on a
 * time-out and compares the clock with lastRequestMs. Both threads take requestLock for this, so
 * Init must have made the lock before either runs.
 */
#include "interfaces/CServiceApplicationLayer.h"

#include <mutex>
#include <new>

#include "framework/FrameworkActiveObject.h"
#include "interfaces/CFrameBuffer.h"
#include "interfaces/ILinkLayer.h"
#include "base/CDataType.h"
#include "base/CUtil.h"
#include "base/ModelEvents.h"

namespace {

const RiCReactiveVtbl kServiceApplicationLayerReactiveVtbl =
    frameworkReactiveTable<CServiceApplicationLayer_dispatchEvent, CServiceApplicationLayer_initialTransition,
                           CServiceApplicationLayer_Destroy, CServiceApplicationLayer_Cleanup>;

// Gives string literals, so me->name needs no freeing. An unknown type gives null, which Init uses
// both as the task name and as me->name.
const char* nameOfType(std::int32_t interfaceType) {
    switch (interfaceType) {
    case ServiceIFC:
        return "ServiceIFC";
    case CustomerIFC:
        return "CustomerIFC";
    case EthernetIFC:
        return "EthernetIFC";
    default:
        return nullptr;
    }
}

// An item counts only when its index and subindex are read. With headerOnce the count therefore
// stays at 1 however many flagged fields follow, and exactlyOne still holds.
struct ServiceRules {
    std::uint8_t allowNoValue;  // flag 0xFF allowed
    std::uint8_t allowValue;    // flag 0x00 allowed
    std::uint8_t exactlyOne;    // the request holds exactly one item
    std::uint8_t headerOnce;    // fields after the first item carry no index and subindex
};

// The rules of a service number; false for a number not served.
bool rulesOf(std::uint8_t service, ServiceRules* rules) {
    switch (service) {
    // The reads carry no data: each item is index, subindex and flag 0xFF, so n items make 2 + 4n
    // bytes, for example 14 for three.
    case SERVICE_READ_PARAMETERS:
    case SERVICE_READ_LOWER_LIMITS:
    case SERVICE_READ_UPPER_LIMITS:
        *rules = {1, 0, 0, 0};
        return true;
    case SERVICE_WRITE_PARAMETERS:
        *rules = {0, 1, 0, 0};
        return true;
    // One header, then one or more flagged fields of either kind. A select for writing needs this:
    // the name is its first field and the size its second.
    case SERVICE_DATA_TRANSFER:
        *rules = {1, 1, 1, 1};
        return true;
    case SERVICE_DOWNLOAD:
        *rules = {1, 0, 1, 1};
        return true;
    case SERVICE_CONTROL_ACCESS:
        *rules = {1, 0, 1, 0};
        return true;
    default:
        return false;
    }
}

// Arms the supervision for delayMs, by default the whole requestTimeout.
void armTimeout(CServiceApplicationLayer* me, long delayMs = -1) {
    frameworkScheduleTimeout(&me->task, delayMs < 0 ? me->requestTimeout : delayMs, kServiceRequestTimeoutId,
                             &me->reactive);
}

void cancelTimeout(CServiceApplicationLayer* me) {
    frameworkCancelTimeout(&me->task, kServiceRequestTimeoutId, &me->reactive);
}

// The supervision's due time: connectionTimeout when no request has come for
// requestTimeout after the last answer. The look and the call hold the
// request lock, so a request that comes meanwhile waits for the call (the
// idle time then counts from its answer), and one handled before the look
// is seen by it. The delay until the next look.
long superviseIdleTime(CServiceApplicationLayer* me) {
    std::lock_guard<std::mutex> guard(*me->requestLock);
    const std::uint64_t now = frameworkNowMs();
    const std::uint64_t last = me->lastRequestMs.load(std::memory_order_relaxed);
    // Unsigned subtraction would wrap to a huge idle time if the stored time were ahead of now, so
    // that case counts as no idle time.
    const std::uint64_t idle = now >= last ? now - last : 0;
    // With a requestTimeout of 5000 and the last answer 1200 ms ago, the next look is due in 3800
    // ms. The rest is at least 1 here, so armTimeout does not take it for its negative default.
    if (idle < static_cast<std::uint64_t>(me->requestTimeout)) {
        // A request came meanwhile: wait for the rest of the time after it.
        return static_cast<long>(me->requestTimeout - idle);
    }
    if (IServiceInterface_isUsable(me->itsIServiceInterface)) {
        IServiceInterface_connectionTimeout(me->itsIServiceInterface);
    }
    // Restarts the count after the call, so a lasting silence is reported once per requestTimeout
    // and the time spent in the call is left out.
    me->lastRequestMs.store(frameworkNowMs(), std::memory_order_relaxed);
    return me->requestTimeout;
}

}  // namespace

// --- life ---------------------------------------------------------------------

CServiceApplicationLayer* CServiceApplicationLayer_Create(std::int32_t interfaceType) {
    auto* me = static_cast<CServiceApplicationLayer*>(frameworkAlloc(sizeof(CServiceApplicationLayer)));
    if (me == nullptr) {
        return nullptr;
    }
    if (CServiceApplicationLayer_Init(me, interfaceType) == 0) {
        CServiceApplicationLayer_Cleanup(me);
        frameworkFree(me);
        return nullptr;
    }
    frameworkSetStatusFlag(&me->reactive, 1);
    return me;
}

void CServiceApplicationLayer_Destroy(CServiceApplicationLayer* me) {
    if (me != nullptr) {
        CServiceApplicationLayer_Cleanup(me);
    }
    frameworkFree(me);
}

int CServiceApplicationLayer_Init(CServiceApplicationLayer* me, std::int32_t interfaceType) {
    if (frameworkTaskInitEx(&me->task, nameOfType(interfaceType), 0, 0, 0) == 0) {
        return 0;
    }
    frameworkReactiveInit(&me->reactive, me, &me->task, &kServiceApplicationLayerReactiveVtbl);
    me->requestLock = new (std::nothrow) std::mutex();
    if (me->requestLock == nullptr) {
        return 0;
    }
    me->itsILinkLayer = nullptr;
    me->itsIServiceInterface = nullptr;
    me->requestTimeout = kServiceRequestTimeoutMs;
    me->lastRequestMs.store(0, std::memory_order_relaxed);
    me->rootState = CServiceApplicationLayer_noState;
    me->activeState = CServiceApplicationLayer_noState;
    me->byteOrderFlag = CUtil_isBigEndianHost() ? 1 : 0;
    me->interfaceType = interfaceType;
    me->name = nameOfType(interfaceType);
    return 1;
}

// Ends the statechart and the task before the lock is deleted, since superviseIdleTime locks it
// from that task's thread. The link layer must have stopped calling handleRequest by then, which
// locks it too. The link layer and the service interface are not owned, so their pointers are only
// cleared.
void CServiceApplicationLayer_Cleanup(CServiceApplicationLayer* me) {
    frameworkReactiveCleanup(&me->reactive);
    frameworkTaskCleanup(&me->task);
    delete me->requestLock;
    me->requestLock = nullptr;
    me->itsILinkLayer = nullptr;
    me->itsIServiceInterface = nullptr;
}

// --- relations ----------------------------------------------------------------

void CServiceApplicationLayer_setServiceInterface(CServiceApplicationLayer* me,
                                                  IServiceInterface* serviceInterface) {
    me->itsIServiceInterface = serviceInterface;
}

// The callbacks receive me as their object, so me must outlive the registration. Passing null only
// forgets the link layer here; it does not withdraw callbacks registered earlier.
int CServiceApplicationLayer_setLinkLayer(CServiceApplicationLayer* me, ILinkLayer* linkLayer) {
    me->itsILinkLayer = linkLayer;
    if (linkLayer == nullptr) {
        return 1;
    }
    return ILinkLayer_setApplicationCallbacks(linkLayer, me, CServiceApplicationLayer_handleRequest,
                                              CServiceApplicationLayer_notifyLinkState);
}

IServiceInterface* CServiceApplicationLayer_getItsIServiceInterface(const CServiceApplicationLayer* me) {
    return me->itsIServiceInterface;
}

void CServiceApplicationLayer_setItsIServiceInterface(CServiceApplicationLayer* me,
                                                      IServiceInterface* serviceInterface) {
    me->itsIServiceInterface = serviceInterface;
}

ILinkLayer* CServiceApplicationLayer_getItsILinkLayer(const CServiceApplicationLayer* me) {
    return me->itsILinkLayer;
}

// Only stores the pointer; the callbacks are registered by setLinkLayer alone.
void CServiceApplicationLayer_setItsILinkLayer(CServiceApplicationLayer* me, ILinkLayer* linkLayer) {
    me->itsILinkLayer = linkLayer;
}

void CServiceApplicationLayer_setByteOrderFlag(CServiceApplicationLayer* me, std::uint8_t flag) {
    me->byteOrderFlag = flag ? 1 : 0;
}

// --- statechart ---------------------------------------------------------------

int CServiceApplicationLayer_startBehavior(CServiceApplicationLayer* me) {
    // The statechart has to be in waitingForRequest before the thread dispatches anything, because
    // an event that meets noState is left unconsumed. If this step fails, the thread is not
    // started.
    if (frameworkStartBehavior(&me->reactive) == 0) {
        return 0;
    }
    return frameworkTaskStart(&me->task);
}

// Idle time counts from here, as if a request had just been answered. requestTimeout goes back to
// its default, so a value set before startBehavior is lost.
void CServiceApplicationLayer_initialTransition(void* owner) {
    auto* me = static_cast<CServiceApplicationLayer*>(owner);
    me->rootState = CServiceApplicationLayer_waitingForRequest;
    me->activeState = CServiceApplicationLayer_waitingForRequest;
    me->requestTimeout = kServiceRequestTimeoutMs;
    me->lastRequestMs.store(frameworkNowMs(), std::memory_order_relaxed);
    armTimeout(me);
}

int CServiceApplicationLayer_dispatchEvent(void* owner, std::int16_t eventId) {
    auto* me = static_cast<CServiceApplicationLayer*>(owner);
    // Before the initial transition and after evAppLayerTerminate there is no active state, and
    // every event is handed back unconsumed.
    if (me->activeState != CServiceApplicationLayer_waitingForRequest) {
        return eventNotConsumed;
    }
    switch (eventId) {
    case RiC_TIMEOUT_EVENT_ID:
        if (frameworkCurrentTimeoutId(&me->reactive) != kServiceRequestTimeoutId) {
            return eventNotConsumed;
        }
        cancelTimeout(me);
        // The look runs first, as an argument, so the next time-out is armed only after a
        // connectionTimeout call has returned.
        armTimeout(me, superviseIdleTime(me));
        return eventConsumed;
    case evAppLayerTerminate_id:
        cancelTimeout(me);
        me->activeState = CServiceApplicationLayer_noState;
        me->rootState = CServiceApplicationLayer_noState;
        frameworkSetTerminate(&me->reactive);
        return eventConsumed;
    default:
        return eventNotConsumed;
    }
}

// --- requests -----------------------------------------------------------------

void CServiceApplicationLayer_notifyLinkState(CServiceApplicationLayer* me, std::int32_t state) {
    if (IServiceInterface_isUsable(me->itsIServiceInterface)) {
        IServiceInterface_notifyLinkState(me->itsIServiceInterface, state);
    }
}

// Emptying the response first drops the answers of items that ran before the failure. A code of 2
// gives 00, the marker, 02, 00, 00, FF; handleRequest then puts the status over the leading 00.
void CServiceApplicationLayer_buildErrorReply(CServiceApplicationLayer* me, CFrameBuffer* response,
                                              std::uint8_t code) {
    (void)me;
    CFrameBuffer_clear(response);
    CFrameBuffer_putU8(response, 0x00);
    CFrameBuffer_putU8(response, kServiceErrorReplyMarker);
    CFrameBuffer_putU8(response, code);
    CFrameBuffer_putU8(response, 0x00);
    CFrameBuffer_putU8(response, 0x00);
    CFrameBuffer_putU8(response, 0xFF);
}

// Walks the request once without running anything. consumed counts the bytes the layout calls for,
// while the buffer stops giving at its end, so a header cut short shows up as consumed differing
// from length. The item count stays 0 until every test has passed.
int CServiceApplicationLayer_checkRequest(CServiceApplicationLayer* me, CFrameBuffer* request, int* itemCount) {
    (void)me;
    *itemCount = 0;
    const int length = CFrameBuffer_getLength(request);
    if (length <= kServiceMinimumRequestSize) {
        return SERVICE_ERROR_SIZE;
    }
    CFrameBuffer_rewind(request);
    std::uint8_t last = 0;  // a take beyond the end leaves the byte taken before
    CFrameBuffer_getU8(request, &last);
    int consumed = 1;
    if (last != kServiceRequestStart) {
        return SERVICE_ERROR_START_BYTE;
    }
    CFrameBuffer_getU8(request, &last);
    consumed = 2;
    ServiceRules rules{};
    if (!rulesOf(last, &rules)) {
        return SERVICE_ERROR_UNKNOWN_SERVICE;
    }
    int items = 0;
    int error = SERVICE_OK;
    while (CFrameBuffer_getRemaining(request) > 0 && error == SERVICE_OK) {
        const bool newItem = !(items != 0 && rules.headerOnce);
        if (newItem) {
            // These takes are not tested one by one. A read request of 7 bytes has one complete
            // item and a stray byte: the second round raises consumed from 6 to 10, and the result
            // is SERVICE_ERROR_FORMAT.
            for (int i = 0; i < 3; ++i) {
                CFrameBuffer_getU8(request, &last);
            }
            consumed += 3;
        }
        CFrameBuffer_getU8(request, &last);
        consumed += 1;
        const std::uint8_t flag = last;
        if ((flag == kServiceFlagNoValue && !rules.allowNoValue) ||
            (flag == kServiceFlagValue && !rules.allowValue) ||
            (flag != kServiceFlagNoValue && flag != kServiceFlagValue)) {
            error = SERVICE_ERROR_FORMAT;
            break;
        }
        if (flag == kServiceFlagValue) {
            std::uint8_t typeCode = 0;
            if (CFrameBuffer_getU8(request, &typeCode) != 0) {
                error = SERVICE_ERROR_SIZE;
                break;
            }
            consumed += 1;
            int size = CDataType_getSize(typeCode);
            if (size == 0) {
                error = SERVICE_ERROR_FORMAT;
                break;
            }
            if (typeCode == kServiceStringType) {
                std::uint8_t count = 0;
                if (CFrameBuffer_getU8(request, &count) != 0) {
                    error = SERVICE_ERROR_SIZE;
                    break;
                }
                consumed += 1;
                // The length byte replaces the size given by the type. A string of 3 characters
                // takes 1 + 1 + 3 bytes after its flag; a count of 0 is accepted.
                size = count;
            }
            for (int i = 0; i < size; ++i) {
                std::uint8_t data = 0;
                if (CFrameBuffer_getU8(request, &data) != 0) {
                    error = SERVICE_ERROR_SIZE;
                    // Leaves only the byte loop; the error then ends the outer loop through its
                    // condition and keeps the item from being counted.
                    break;
                }
                consumed += 1;
            }
        }
        if (error == SERVICE_OK && newItem) {
            ++items;
        }
    }
    if (error != SERVICE_OK) {
        return error;
    }
    if (consumed != length) {
        return SERVICE_ERROR_FORMAT;
    }
    if (rules.exactlyOne && items != 1) {
        return SERVICE_ERROR_FORMAT;
    }
    *itemCount = items;
    return SERVICE_OK;
}

// Refuses an overlong read before its first item runs instead of halfway through. It relies on
// checkRequest having passed: each item of a read is then exactly four bytes.
int CServiceApplicationLayer_checkResponseRoom(CServiceApplicationLayer* me, CFrameBuffer* request,
                                               int itemCount) {
    // Only reads answer more than they ask; a write, control-access or
    // data-transfer answer is bounded below 255 bytes, and a block read asks
    // for the size of each value before it reads it.
    CFrameBuffer_rewind(request);
    std::uint8_t start = 0;
    std::uint8_t service = 0;
    CFrameBuffer_getU8(request, &start);
    CFrameBuffer_getU8(request, &service);
    std::int32_t kind = READ_VALUE;
    if (service == SERVICE_READ_LOWER_LIMITS) {
        kind = READ_LOWER_LIMIT;
    } else if (service == SERVICE_READ_UPPER_LIMITS) {
        kind = READ_UPPER_LIMIT;
    } else if (service != SERVICE_READ_PARAMETERS) {
        return SERVICE_OK;
    }
    // One item answers at most 4 + 1 + 1 + 247 bytes: alone it always fits.
    if (itemCount <= 1) {
        return SERVICE_OK;
    }
    // The status and service bytes.
    int needed = 2;
    for (int i = 0; i < itemCount; ++i) {
        std::uint16_t index = 0;
        std::uint8_t subindex = 0;
        std::uint8_t flag = 0;
        CFrameBuffer_getU16(request, &index);
        CFrameBuffer_getU8(request, &subindex);
        CFrameBuffer_getU8(request, &flag);
        const int size = IServiceInterface_getReadSize(me->itsIServiceInterface, index, subindex, kind,
                                                       static_cast<std::uint8_t>(me->interfaceType));
        // An item answers index, subindex and result in 4 bytes, and with a value also the type
        // code and the value. Four-byte values take 9 bytes each: 28 items need 2 + 252 = 254 and
        // fit in 255, a 29th makes 263 and is refused. A size of 0 or less counts as an answer
        // without a value.
        needed += 4 + (size > 0 ? 1 + size : 0);
        if (needed > kFrameBufferCapacity) {
            return SERVICE_ERROR_SIZE;
        }
    }
    return SERVICE_OK;
}

void CServiceApplicationLayer_handleRequest(CServiceApplicationLayer* me, CFrameBuffer* request,
                                            CFrameBuffer* response) {
    // Nothing is written on this path: response stays as the link layer passed it, and
    // lastRequestMs does not move.
    if (!IServiceInterface_isUsable(me->itsIServiceInterface)) {
        return;
    }
    // The supervision neither looks nor ends anything while the request is in
    // hand; the idle time counts from its answer.
    std::lock_guard<std::mutex> guard(*me->requestLock);

    int itemCount = 0;
    int error = CServiceApplicationLayer_checkRequest(me, request, &itemCount);
    if (error == SERVICE_OK) {
        error = CServiceApplicationLayer_checkResponseRoom(me, request, itemCount);
    }
    if (error != SERVICE_OK) {
        CServiceApplicationLayer_buildErrorReply(me, response, static_cast<std::uint8_t>(error));
    } else {
        CFrameBuffer_rewind(request);
        CFrameBuffer_clear(response);
        std::uint8_t start = 0;
        std::uint8_t service = 0;
        CFrameBuffer_getU8(request, &start);
        CFrameBuffer_putU8(response, 0x00);
        CFrameBuffer_getU8(request, &service);
        CFrameBuffer_putU8(response, service);
        // A result reported by the interface goes into the response and the loop carries on; only
        // a handler's own error ends it. Items already run are not undone then, only their answers
        // give way to the error reply.
        for (int i = 0; i < itemCount && error == SERVICE_OK; ++i) {
            switch (service) {
            case SERVICE_READ_PARAMETERS:
                error = CServiceApplicationLayer_readItem(me, request, response);
                break;
            case SERVICE_READ_LOWER_LIMITS:
                error = CServiceApplicationLayer_limitItem(me, request, response, READ_LOWER_LIMIT);
                break;
            case SERVICE_READ_UPPER_LIMITS:
                error = CServiceApplicationLayer_limitItem(me, request, response, READ_UPPER_LIMIT);
                break;
            case SERVICE_WRITE_PARAMETERS:
                error = CServiceApplicationLayer_writeItem(me, request, response);
                break;
            case SERVICE_DATA_TRANSFER:
                error = CServiceApplicationLayer_dataTransferItem(me, request, response);
                break;
            case SERVICE_DOWNLOAD:
                error = CServiceApplicationLayer_downloadItem(me, request, response);
                break;
            case SERVICE_CONTROL_ACCESS:
                error = CServiceApplicationLayer_controlAccessItem(me, request, response);
                break;
            default:
                error = SERVICE_ERROR_UNKNOWN_SERVICE;
                break;
            }
        }
        if (error != SERVICE_OK) {
            CServiceApplicationLayer_buildErrorReply(me, response, static_cast<std::uint8_t>(error));
        }
    }
    // Filled in last, for error replies too, so the byte shows the status after the items have
    // run.
    CFrameBuffer_setU8At(response, IServiceInterface_getStatus(me->itsIServiceInterface, me->interfaceType), 0);
    // Stored while the lock is still held, so a supervision waiting for it sees this answer and
    // not the one before.
    me->lastRequestMs.store(frameworkNowMs(), std::memory_order_relaxed);
}
