#ifndef C_ERROR_IMAGE_QUEUE_ITEM_H
#define C_ERROR_IMAGE_QUEUE_ITEM_H

// An image write held back while a power failure is signalled; the error
// handler's image queue owns it.

#include <cstdint>

#include "system/errors/ErrorHandlerTypes.h"

struct CErrorImageQueueItem {
    ErrorReportKind kind;
    ErrorClass errorClass;
    std::uint32_t errorNumber;
    std::uint32_t value;
    std::uint32_t source;
    std::int32_t seconds;
    std::uint32_t microseconds;
    ErrorImageOperation operation;
};

// A new item with the given fields; null when out of memory.
CErrorImageQueueItem* CErrorImageQueueItem_Create(ErrorReportKind kind, ErrorClass errorClass,
                                                  std::uint32_t errorNumber, std::uint32_t value,
                                                  std::uint32_t source, std::int32_t seconds,
                                                  std::uint32_t microseconds, ErrorImageOperation operation);
// Frees the item. Null does nothing.
void CErrorImageQueueItem_Destroy(CErrorImageQueueItem* me);

#endif
