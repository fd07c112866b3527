#ifndef PROCESS_DATA_LOCKED_FIELD_H
#define PROCESS_DATA_LOCKED_FIELD_H

// Reads and writes of one value field of a process-data record under the
// record's lock (used by the record sources only).

#include <cstdint>
#include <type_traits>

#include "framework/RiCOS.h"

template <typename Record, typename Field>
Field processDataGet(Record* me, Field Record::*field) {
    frameworkMutexLock(&me->lock);
    const Field value = me->*field;
    frameworkMutexUnlock(&me->lock);
    return value;
}

// Keeps the low bits of the value, as many as the field has.
template <typename Record, typename Field>
void processDataSet(Record* me, Field Record::*field, std::int32_t value) {
    using Bits = typename std::make_unsigned<Field>::type;
    const Field cut = static_cast<Field>(static_cast<Bits>(static_cast<std::uint32_t>(value)));
    frameworkMutexLock(&me->lock);
    me->*field = cut;
    frameworkMutexUnlock(&me->lock);
}

#endif
