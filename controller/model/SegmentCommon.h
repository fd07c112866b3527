#ifndef SEGMENT_COMMON_H
#define SEGMENT_COMMON_H

// What the EEPROM segment and the file segment do alike: their records in a
// SegmentImage under the segment's lock, a write that flushes at once when
// the segment writes through, and a flush that waits while the supply
// fails (the pending flush runs when the failure is taken back). A segment
// type has the members mutex, records, writeThrough, vuvudFail,
// flushPending and itsAdapter.

#include <cstdint>
#include <vector>

#include "model/SegmentImage.h"
#include "model/SegmentLock.h"

struct CAdapter;

template <typename Segment>
int segmentRead(Segment* me, std::uint32_t index, int dataType, void* destination, std::uint32_t capacity) {
    SegmentLock lock(&me->mutex);
    return me->records->read(index, dataType, destination, capacity);
}

template <typename Segment>
int segmentWrite(Segment* me, std::uint32_t index, int dataType, std::uint8_t elementCount, const void* source,
                 int (*flush)(Segment*)) {
    int result;
    {
        SegmentLock lock(&me->mutex);
        result = me->records->write(index, dataType, elementCount, source);
    }
    if (result == 0 && me->writeThrough != 0) {
        result = flush(me);
    }
    return result;
}

// True when the supply fails: the flush is then noted as pending, not done.
template <typename Segment>
bool segmentFlushHeld(Segment* me) {
    if (me->vuvudFail.load() != 0) {
        me->flushPending.store(1);
        return true;
    }
    return false;
}

template <typename Segment>
void segmentUnreportVuvudFail(Segment* me, int (*flush)(Segment*)) {
    me->vuvudFail.store(0);
    if (me->flushPending.exchange(0) != 0) {
        flush(me);
    }
}

// The records' block, time-stamped when the board clock reads (the caller
// holds the lock): false when it cannot be built for want of memory.
bool segmentBuildBlock(CAdapter* adapter, const SegmentImage* records, std::vector<std::uint8_t>& block);

#endif
