/*
 * Builds and frees the queue's items in one block of framework memory, with every field set from
 * the arguments.
 */
#include "system/errors/CErrorImageQueueItem.h"

#include "framework/FrameworkMemory.h"

CErrorImageQueueItem* CErrorImageQueueItem_Create(ErrorReportKind kind, ErrorClass errorClass,
                                                  std::uint32_t errorNumber, std::uint32_t value,
                                                  std::uint32_t source, std::int32_t seconds,
                                                  std::uint32_t microseconds, ErrorImageOperation operation) {
    auto* me = static_cast<CErrorImageQueueItem*>(frameworkAlloc(sizeof(CErrorImageQueueItem)));
    // When the allocation fails nothing is written and the null goes back to the caller, who has
    // to test it before queueing the item.
    if (me != nullptr) {
        me->kind = kind;
        me->errorClass = errorClass;
        me->errorNumber = errorNumber;
        me->value = value;
        me->source = source;
        me->seconds = seconds;
        me->microseconds = microseconds;
        me->operation = operation;
    }
    return me;
}

void CErrorImageQueueItem_Destroy(CErrorImageQueueItem* me) { frameworkFree(me); }
