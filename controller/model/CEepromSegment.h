#ifndef C_EEPROM_SEGMENT_H
#define C_EEPROM_SEGMENT_H

// A storage segment kept in a region of the board EEPROM (hardware 8): the
// block (ParameterStorageFormat.h) starts at the region offset. The three
// regions of the parameter manager also keep a second copy of their block
// outside the regions (ParameterStorageFormat.h); a flush writes the copy and
// the region one after the other, never both at once out of date, so a flush
// cut off at any moment leaves the last complete block loadable. A block
// that does not fit into its region (or its copy) is not written at all. A
// write-through segment flushes after every changed record; while power is
// failing, flushes are deferred until the condition ends.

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
    std::uint16_t copyOffset;                // byte offset of the second copy
    std::uint16_t copySize;                  // bytes; 0: the region has no copy
    std::uint8_t regionValid;                // the region holds the last written block (under mutex)
    std::uint8_t copyValid;                  // the copy holds the last written block (under mutex)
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
// Writes the block into the copy and the region, each with its magic last:
// 0 complete; 1 when the block would reach the last byte of the region or
// the copy (nothing written), a write failed or power is failing (the flush
// is deferred).
int CEepromSegment_flush(CEepromSegment* me);
// Reads the region, else its copy: 0 when one holds a valid block, or when
// neither was ever written (blank or erased: an empty image); 1 when what is
// there does not load (empty image).
int CEepromSegment_load(CEepromSegment* me);
void CEepromSegment_signalVuvudFail(CEepromSegment* me);
// Ends the power-fail condition; a deferred flush runs now.
void CEepromSegment_unreportVuvudFail(CEepromSegment* me);

std::uint16_t CEepromSegment_getRegionOffset(const CEepromSegment* me);
std::uint16_t CEepromSegment_getRegionSize(const CEepromSegment* me);
CAdapter* CEepromSegment_getItsAdapter(const CEepromSegment* me);
void CEepromSegment_setItsAdapter(CEepromSegment* me, CAdapter* adapter);

#endif
