#ifndef C_EEPROM_SEGMENT_H
#define C_EEPROM_SEGMENT_H

// A storage segment kept in a region of the board EEPROM (hardware 8): the
// block (ParameterStorageFormat.h) starts at the region offset. A block that
// does not fit into its region is not written at all. A write-through
// segment flushes after every changed record; while power is failing,
// flushes are deferred until the condition ends.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "model/StorageSegment.h"

struct CAdapter;
class SegmentImage;

struct CEepromSegment {
    StorageSegment base;                     // the interface parameters use; first field
    std::uint16_t writePosition;             // bytes of the block written by the last flush
    std::uint16_t regionSize;                // bytes
    RiCOSMutex mutex;                        // guards records; held through a flush and a parse
    std::uint16_t regionOffset;              // byte offset in the EEPROM
    std::atomic<std::uint8_t> vuvudFail;     // power failing: flushes are deferred
    std::uint8_t writeThrough;               // flush after every successful write
    std::atomic<std::uint8_t> flushPending;  // a flush was deferred
    CAdapter* itsAdapter;
    SegmentImage* records;
};

// New segment with an empty image and the adapter; null when out of memory.
CEepromSegment* CEepromSegment_Create(int writeThrough, std::uint16_t regionOffset, std::uint16_t regionSize);
int CEepromSegment_Init(CEepromSegment* me, int writeThrough, std::uint16_t regionOffset,
                        std::uint16_t regionSize);
void CEepromSegment_Cleanup(CEepromSegment* me);
// Empties the image and frees the segment; null is ignored.
void CEepromSegment_Destroy(CEepromSegment* me);

// The interface of the segment.
StorageSegment* CEepromSegment_getStorageSegment(CEepromSegment* me);

// As CFileSegment_read.
int CEepromSegment_read(CEepromSegment* me, std::uint32_t index, int dataType, void* destination,
                        std::uint32_t capacity);
// As CFileSegment_write.
int CEepromSegment_write(CEepromSegment* me, std::uint32_t index, int dataType, std::uint8_t elementCount,
                         const void* source);
// Writes the block into the region, the magic last: 0 complete; 1 when the
// block would reach the region's last byte (nothing written), a write failed
// or power is failing (the flush is deferred).
int CEepromSegment_flush(CEepromSegment* me);
// Reads the region: 0 when it holds a valid block, 1 otherwise (empty image).
int CEepromSegment_load(CEepromSegment* me);
void CEepromSegment_signalVuvudFail(CEepromSegment* me);
// Ends the power-fail condition; a deferred flush runs now.
void CEepromSegment_unreportVuvudFail(CEepromSegment* me);

std::uint16_t CEepromSegment_getRegionOffset(const CEepromSegment* me);
std::uint16_t CEepromSegment_getRegionSize(const CEepromSegment* me);
CAdapter* CEepromSegment_getItsAdapter(const CEepromSegment* me);
void CEepromSegment_setItsAdapter(CEepromSegment* me, CAdapter* adapter);

#endif
