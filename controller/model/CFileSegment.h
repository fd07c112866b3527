#ifndef C_FILE_SEGMENT_H
#define C_FILE_SEGMENT_H

// A storage segment kept in a file of the board's flash or SRAM file system:
// "<path>.1" holds the block (ParameterStorageFormat.h). A flush writes the
// whole image into a new file and puts it in place of the old one in one
// step, so an interrupted flush leaves the previous block valid. A
// write-through segment flushes after every changed record. While power is
// failing, flushes are deferred until the condition ends.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "model/ParameterStorageFormat.h"
#include "model/StorageSegment.h"

struct CAdapter;
class SegmentImage;

struct CFileSegment {
    StorageSegment base;                 // the interface parameters use; first field
    std::uint8_t backup;                 // 1: copy the previous file to "<path>.1.bak" before a flush
    char path[kSegmentPathMax + 1];
    RiCOSMutex mutex;                    // guards records; held through a flush and a parse
    std::atomic<std::uint8_t> vuvudFail;     // power failing: flushes are deferred
    std::uint8_t writeThrough;               // flush after every successful write
    std::atomic<std::uint8_t> flushPending;  // a flush was deferred
    CAdapter* itsAdapter;
    SegmentImage* records;
};

// New segment with an empty image and the adapter; null when out of memory
// or for a path longer than 102 characters.
CFileSegment* CFileSegment_Create(const char* path, int writeThrough, int backup);
int CFileSegment_Init(CFileSegment* me, const char* path, int writeThrough, int backup);
void CFileSegment_Cleanup(CFileSegment* me);
// Empties the image and frees the segment; null is ignored.
void CFileSegment_Destroy(CFileSegment* me);

// The interface of the segment.
StorageSegment* CFileSegment_getStorageSegment(CFileSegment* me);

// Copies the record into the destination of capacity bytes: 0; 1 for index
// 0, a null destination or a record larger than the capacity; 12 no record;
// 16 another data type.
int CFileSegment_read(CFileSegment* me, std::uint32_t index, int dataType, void* destination,
                      std::uint32_t capacity);
// Creates or overwrites the record with the whole value (elementCount
// elements in host order): 0; 1 for index 0, a null source or no memory;
// 16 another data type; a write-through segment then gives its flush's result.
int CFileSegment_write(CFileSegment* me, std::uint32_t index, int dataType, std::uint8_t elementCount,
                       const void* source);
// Writes the block: 0 when "<path>.1" holds the complete new block; 1
// otherwise (the previous file is untouched; while power is failing the
// flush is deferred and gives 1).
int CFileSegment_flush(CFileSegment* me);
// Loads "<path>.1", else "<path>.1.bak": 0 when a valid block was read or
// neither file exists (never written: an empty image); 1 otherwise (empty
// image).
int CFileSegment_load(CFileSegment* me);
void CFileSegment_signalVuvudFail(CFileSegment* me);
// Ends the power-fail condition; a deferred flush runs now.
void CFileSegment_unreportVuvudFail(CFileSegment* me);

const char* CFileSegment_getPath(const CFileSegment* me);
CAdapter* CFileSegment_getItsAdapter(const CFileSegment* me);
void CFileSegment_setItsAdapter(CFileSegment* me, CAdapter* adapter);

#endif
