/*
 * Keeps a segment's records in a memory image and stores them as one block in an EEPROM region
 * and, for known regions, in a second copy. Parameters reach it through the table of thunks, which
 * lead to the public functions. A flush builds the block from the image and writes both places in
 * turn; a load tries the region first and then the copy. Both leave regionValid and copyValid
 * behind, and the next flush uses regionValid to choose which place to overwrite first. The
 * segment's mutex guards image and flags, while a separate lock guards the EEPROM.
 */
#include "model/CEepromSegment.h"

#include <new>
#include <vector>

#include "base/ByteOrder.h"
#include "base/CDataType.h"
#include "framework/FrameworkMemory.h"
#include "model/ParameterStorageFormat.h"
#include "model/ParameterStorageIo.h"
#include "model/SegmentCommon.h"
#include "model/SegmentImage.h"
#include "model/SegmentLock.h"

namespace {

// The cast relies on base being the first field, so that both pointers hold the same address.
CEepromSegment* self(StorageSegment* segment) { return reinterpret_cast<CEepromSegment*>(segment); }

int eepromSegmentReadThunk(StorageSegment* me, std::uint32_t index, int dataType, void* destination, std::uint32_t capacity) {
    return CEepromSegment_read(self(me), index, dataType, destination, capacity);
}
int eepromSegmentWriteThunk(StorageSegment* me, std::uint32_t index, int dataType, std::uint8_t count, const void* source) {
    return CEepromSegment_write(self(me), index, dataType, count, source);
}
int eepromSegmentFlushThunk(StorageSegment* me) { return CEepromSegment_flush(self(me)); }
int eepromSegmentLoadThunk(StorageSegment* me) { return CEepromSegment_load(self(me)); }
void eepromSegmentSignalThunk(StorageSegment* me) { CEepromSegment_signalVuvudFail(self(me)); }
void eepromSegmentUnreportThunk(StorageSegment* me) { CEepromSegment_unreportVuvudFail(self(me)); }

// The entries are positional, so their order must follow the fields of StorageSegmentVtbl.
const StorageSegmentVtbl kEepromSegmentVtbl = {eepromSegmentReadThunk, eepromSegmentWriteThunk, eepromSegmentFlushThunk, eepromSegmentLoadThunk, eepromSegmentSignalThunk, eepromSegmentUnreportThunk,
    // every record of the EEPROM is stored at once (its copy above region 3 included)
    eepromSegmentWriteThunk};

// Holds the board EEPROM, whose one descriptor all regions share.
class EepromLock {
public:
    // Tying the lock to a scope releases it on every way out, including the early return in
    // writeRegion when the EEPROM does not open.
    EepromLock() { parameterStorageLockEeprom(); }
    ~EepromLock() { parameterStorageUnlockEeprom(); }
    EepromLock(const EepromLock&) = delete;
    EepromLock& operator=(const EepromLock&) = delete;
};

// Where a region keeps its second copy; the copy size is 0 for a region of
// no known place.
struct CopyPlace {
    std::uint16_t regionOffset;
    std::uint16_t regionSize;
    std::uint16_t copyOffset;
    std::uint16_t copySize;
};
constexpr CopyPlace kCopyPlaces[] = {
    {kEepromRegion1Offset, kEepromRegion1Size, kEepromRegion1CopyOffset, kEepromRegion1CopySize},
    {kEepromRegion2Offset, kEepromRegion2Size, kEepromRegion2CopyOffset, kEepromRegion2CopySize},
    {kEepromRegion3Offset, kEepromRegion3Size, kEepromRegion3CopyOffset, kEepromRegion3CopySize},
};

// Offset and size must both match. A region at a known offset but with another size gets copySize
// 0 and is kept in a single place.
CopyPlace copyPlaceOf(std::uint16_t regionOffset, std::uint16_t regionSize) {
    for (const CopyPlace& place : kCopyPlaces) {
        if (place.regionOffset == regionOffset && place.regionSize == regionSize) {
            return place;
        }
    }
    return CopyPlace{regionOffset, regionSize, 0, 0};
}

// Writes the block at the offset, then its magic: true when complete.
bool writeBlockAt(CEepromSegment* me, StorageHandle eeprom, std::uint16_t offset,
                  const std::vector<std::uint8_t>& block) {
    std::uint8_t magic[2];
    putBe16(magic, kSegmentMagic);
    const int length = static_cast<int>(block.size());
    // The chain stops at the first failure, so the magic is not written after a short block write.
    // The second seek goes back to the block's start, because the magic occupies its first two
    // bytes.
    return parameterStorageSeek(me->itsAdapter, eeprom, offset) == 0 &&
           parameterStorageWrite(me->itsAdapter, eeprom, block.data(), length) == length &&
           parameterStorageSeek(me->itsAdapter, eeprom, offset) == 0 &&
           parameterStorageWrite(me->itsAdapter, eeprom, magic, 2) == 2;
}

// Writes the block into the copy and the region: 0, or 1. The one that holds
// the last complete block is rewritten second (normally the region), so at
// every moment one of the two holds a complete block. Under the mutex.
int writeRegion(CEepromSegment* me, const std::vector<std::uint8_t>& block) {
    EepromLock lock;
    StorageHandle eeprom = parameterStorageOpenEeprom(me->itsAdapter);
    if (eeprom == kNoStorageHandle) {
        // Nothing has been touched yet, so both valid flags keep their values.
        return 1;
    }
    // The pointer leads to the segment's own flag, so the loop below updates regionValid or
    // copyValid directly.
    struct Target {
        std::uint16_t offset;
        std::uint8_t* valid;
    };
    Target region{me->regionOffset, &me->regionValid};
    Target copy{me->copyOffset, &me->copyValid};
    // Example: the region write fails after the copy succeeded, leaving regionValid 0 and
    // copyValid 1. The next flush then starts with the region, and the copy stays loadable
    // meanwhile. Had the copy failed first, regionValid would still be 1 and the copy would go
    // first again.
    Target order[2] = {copy, region};
    int targets = 2;
    if (me->copySize == 0) {
        order[0] = region;
        targets = 1;
    } else if (me->regionValid == 0) {
        order[0] = region;
        order[1] = copy;
    }
    bool ok = true;
    // Stopping at the first failure leaves the other place alone, which may hold the last complete
    // block. A flag is cleared before its place is overwritten and set again after the magic is
    // written.
    for (int n = 0; n < targets && ok; ++n) {
        *order[n].valid = 0;
        ok = writeBlockAt(me, eeprom, order[n].offset, block);
        *order[n].valid = ok ? 1 : 0;
    }
    if (ok) {
        // The cast cannot truncate, because the flush refuses blocks that are not smaller than the
        // 16-bit regionSize. After a failure the position stays at the 0 set by the flush.
        me->writePosition = static_cast<std::uint16_t>(block.size());
    }
    // The close stands before the && so that the handle is released after a failed write too. A
    // failing close turns the result into 1.
    ok = parameterStorageClose(me->itsAdapter, eeprom) == 0 && ok;
    return ok ? 0 : 1;
}

// True when the header of a block place was never written.
bool isBlank(const std::vector<std::uint8_t>& bytes) {
    // Too few bytes for a header count as not blank, so a load reports them as a failure and not
    // as an empty segment.
    if (bytes.size() < kSegmentHeaderSize) {
        return false;
    }
    // The whole header must consist of one of the two values; a mixture of both is not blank.
    for (std::uint8_t erased : {kEepromBlankByte, kEepromErasedByte}) {
        bool blank = true;
        for (std::size_t n = 0; n < kSegmentHeaderSize && blank; ++n) {
            blank = bytes[n] == erased;
        }
        if (blank) {
            return true;
        }
    }
    return false;
}

// Reads size bytes at the offset: true when all were read.
bool readPlace(CEepromSegment* me, StorageHandle eeprom, std::uint16_t offset, std::vector<std::uint8_t>& bytes) {
    // The caller sizes the vector beforehand; its length decides how much is read.
    const int size = static_cast<int>(bytes.size());
    return parameterStorageSeek(me->itsAdapter, eeprom, offset) == 0 &&
           parameterStorageRead(me->itsAdapter, eeprom, bytes.data(), size) == size;
}

}  // namespace

int CEepromSegment_Init(CEepromSegment* me, int writeThrough, std::uint16_t regionOffset,
                        std::uint16_t regionSize) {
    me->base.vtbl = &kEepromSegmentVtbl;
    me->writePosition = 0;
    me->regionSize = regionSize;
    if (RiCOSMutex_init(&me->mutex) != 1) {
        return 1;
    }
    me->regionOffset = regionOffset;
    me->vuvudFail.store(0);
    me->writeThrough = writeThrough != 0 ? 1 : 0;
    me->flushPending.store(0);
    me->itsAdapter = parameterStorageAdapter();
    const CopyPlace place = copyPlaceOf(regionOffset, regionSize);
    me->copyOffset = place.copyOffset;
    me->copySize = place.copySize;
    // Until a load has run, the flags do not reflect what the EEPROM holds, and a flush would
    // overwrite the region first. Load before the first flush.
    me->regionValid = 0;
    me->copyValid = 0;
    me->records = new (std::nothrow) SegmentImage();
    return me->records == nullptr ? 1 : 0;
}

CEepromSegment* CEepromSegment_Create(int writeThrough, std::uint16_t regionOffset, std::uint16_t regionSize) {
    auto* me = static_cast<CEepromSegment*>(frameworkAlloc(sizeof(CEepromSegment)));
    if (me == nullptr) {
        return nullptr;
    }
    if (CEepromSegment_Init(me, writeThrough, regionOffset, regionSize) != 0) {
        CEepromSegment_Cleanup(me);
        frameworkFree(me);
        return nullptr;
    }
    return me;
}

void CEepromSegment_Cleanup(CEepromSegment* me) {
    // Records and vtbl are null afterwards, so a second cleanup does nothing.
    delete me->records;
    me->records = nullptr;
    if (me->base.vtbl != nullptr) {
        RiCOSMutex_cleanup(&me->mutex);
        me->base.vtbl = nullptr;
    }
}

void CEepromSegment_Destroy(CEepromSegment* me) {
    if (me == nullptr) {
        return;
    }
    CEepromSegment_Cleanup(me);
    frameworkFree(me);
}

StorageSegment* CEepromSegment_getStorageSegment(CEepromSegment* me) {
    return me == nullptr ? nullptr : &me->base;
}

int CEepromSegment_read(CEepromSegment* me, std::uint32_t index, int dataType, void* destination, std::uint32_t capacity) {
    return segmentRead(me, index, dataType, destination, capacity);
}

int CEepromSegment_write(CEepromSegment* me, std::uint32_t index, int dataType, std::uint8_t elementCount, const void* source) {
    return segmentWrite(me, index, dataType, elementCount, source, CEepromSegment_flush);
}

int CEepromSegment_flush(CEepromSegment* me) {
    // Tested before the mutex is taken, so a deferred flush returns without waiting for another
    // one.
    if (segmentFlushHeld(me)) {
        return 1;
    }
    SegmentLock lock(&me->mutex);
    me->writePosition = 0;
    // The block must end before the region's last byte; a block that does
    // not is not written at all, so the region keeps its last valid block.
    const std::size_t blockSize = me->records->blockSize();
    // A region of 100 bytes takes a block of at most 99. The copy has the same limit, since one
    // block goes to both places.
    if (blockSize >= me->regionSize || (me->copySize != 0 && blockSize >= me->copySize)) {
        return 1;
    }
    std::vector<std::uint8_t> block;
    if (!segmentBuildBlock(me->itsAdapter, me->records, block)) {
        return 1;
    }
    // The mutex is still held here and writeRegion takes the EEPROM lock inside it. Any code that
    // needs both must keep this order.
    return writeRegion(me, block);
}

int CEepromSegment_load(CEepromSegment* me) {
    std::vector<std::uint8_t> region(me->regionSize);
    std::vector<std::uint8_t> copy(me->copySize);
    bool regionRead = false;
    // A region without a copy counts as read here, so that the missing copy does not stand in the
    // way of the never-written test at the end.
    bool copyRead = me->copySize == 0;
    {
        // This scope ends before the mutex is taken. Holding the EEPROM lock while waiting for the
        // mutex would reverse the order used by a flush, and the two could block each other for
        // good.
        EepromLock eepromLock;
        StorageHandle eeprom = parameterStorageOpenEeprom(me->itsAdapter);
        if (eeprom != kNoStorageHandle) {
            regionRead = readPlace(me, eeprom, me->regionOffset, region);
            copyRead = copyRead || readPlace(me, eeprom, me->copyOffset, copy);
            parameterStorageClose(me->itsAdapter, eeprom);
        }
    }
    SegmentLock lock(&me->mutex);
    me->regionValid = 0;
    me->copyValid = 0;
    // The buffer spans the whole region, which is larger than any block a flush accepts, so its
    // size does not tell where the block ends.
    if (regionRead &&
        me->records->parse(region.data(), region.size(), SegmentImage::Extent::StoredCount) == 0) {
        // The copy is not checked in this case and stays marked invalid. That suits the next
        // flush, which overwrites the copy first and keeps the region as the fallback.
        me->regionValid = 1;
        return 0;
    }
    if (me->copySize != 0 && copyRead &&
        me->records->parse(copy.data(), copy.size(), SegmentImage::Extent::StoredCount) == 0) {
        // With regionValid still 0, the next flush repairs the region first while this copy
        // remains intact.
        me->copyValid = 1;
        return 0;
    }
    // Drops the records held before, so a failed load does not leave old values in the image.
    me->records->clear();
    // Never written: nothing was stored, nothing is lost.
    const bool neverWritten = regionRead && copyRead && isBlank(region) && (me->copySize == 0 || isBlank(copy));
    return neverWritten ? 0 : 1;
}

// Sets an atomic flag without taking the mutex, so the call does not wait for a flush in progress.
void CEepromSegment_signalVuvudFail(CEepromSegment* me) { me->vuvudFail.store(1); }

void CEepromSegment_unreportVuvudFail(CEepromSegment* me) { segmentUnreportVuvudFail(me, CEepromSegment_flush); }

std::uint16_t CEepromSegment_getRegionOffset(const CEepromSegment* me) { return me->regionOffset; }

std::uint16_t CEepromSegment_getRegionSize(const CEepromSegment* me) { return me->regionSize; }

CAdapter* CEepromSegment_getItsAdapter(const CEepromSegment* me) { return me->itsAdapter; }

// The pointer is neither atomic nor set under the mutex, so change it while no flush or load is
// running.
void CEepromSegment_setItsAdapter(CEepromSegment* me, CAdapter* adapter) { me->itsAdapter = adapter; }
