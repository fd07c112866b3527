#ifndef STORAGE_SEGMENT_H
#define STORAGE_SEGMENT_H

// The interface of a parameter storage segment, as parameters and the
// parameter manager use it. A segment kind embeds a StorageSegment as its
// first field and points it at its operation table; callers use the inline
// functions below. Values cross this interface in host order; the segment
// writes them big-endian.

#include <cstdint>

struct StorageSegment;

struct StorageSegmentVtbl {
    // Copies the record of the index into the destination, which holds
    // capacity bytes: 0; 1 for index 0, a null destination or a record larger
    // than the capacity; 12 no record of that index; 16 the record has
    // another data type.
    int (*read)(StorageSegment* me, std::uint32_t index, int dataType, void* destination,
                std::uint32_t capacity);
    // Creates or overwrites the record of the index with the whole value of a
    // parameter (element count elements; a TIME96 element takes 16 bytes, of
    // which the first 12 are the value): 0; 1 for index 0, a null source or
    // no memory; 16 the record has another data type; a write-through
    // segment gives the result of its flush.
    int (*write)(StorageSegment* me, std::uint32_t index, int dataType, std::uint8_t elementCount,
                 const void* source);
    // Writes the block: 0 complete, 1 otherwise.
    int (*flush)(StorageSegment* me);
    // Reads a valid block into the image: 0, also for a segment never
    // written (empty image); 1 when what is stored does not load.
    int (*load)(StorageSegment* me);
    void (*signalVuvudFail)(StorageSegment* me);
    void (*unreportVuvudFail)(StorageSegment* me);
    // As write, but a write-through segment keeps the record in its image
    // until its next flush: for a value that a new start derives again in the
    // same way when the record is missing (the record's own value, a default
    // where there was no record), so a kill before that flush loses nothing.
    int (*writeUnflushed)(StorageSegment* me, std::uint32_t index, int dataType, std::uint8_t elementCount,
                          const void* source);
};

struct StorageSegment {
    const StorageSegmentVtbl* vtbl;
};

inline int StorageSegment_read(StorageSegment* me, std::uint32_t index, int dataType, void* destination,
                               std::uint32_t capacity) {
    return me->vtbl->read(me, index, dataType, destination, capacity);
}

inline int StorageSegment_write(StorageSegment* me, std::uint32_t index, int dataType,
                                std::uint8_t elementCount, const void* source) {
    return me->vtbl->write(me, index, dataType, elementCount, source);
}

inline int StorageSegment_writeUnflushed(StorageSegment* me, std::uint32_t index, int dataType,
                                        std::uint8_t elementCount, const void* source) {
    return me->vtbl->writeUnflushed(me, index, dataType, elementCount, source);
}

inline int StorageSegment_flush(StorageSegment* me) { return me->vtbl->flush(me); }
inline int StorageSegment_load(StorageSegment* me) { return me->vtbl->load(me); }
inline void StorageSegment_signalVuvudFail(StorageSegment* me) { me->vtbl->signalVuvudFail(me); }
inline void StorageSegment_unreportVuvudFail(StorageSegment* me) { me->vtbl->unreportVuvudFail(me); }

#endif
