#include "model/CEepromSegment.h"

#include <new>
#include <vector>

#include "base/ByteOrder.h"
#include "base/CDataType.h"
#include "framework/FrameworkMemory.h"
#include "model/ParameterStorageFormat.h"
#include "model/ParameterStorageIo.h"
#include "model/SegmentImage.h"
#include "model/SegmentLock.h"

namespace {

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

const StorageSegmentVtbl kEepromSegmentVtbl = {eepromSegmentReadThunk, eepromSegmentWriteThunk, eepromSegmentFlushThunk, eepromSegmentLoadThunk, eepromSegmentSignalThunk, eepromSegmentUnreportThunk};

// Holds the board EEPROM, whose one descriptor all regions share.
class EepromLock {
public:
    EepromLock() { parameterStorageLockEeprom(); }
    ~EepromLock() { parameterStorageUnlockEeprom(); }
    EepromLock(const EepromLock&) = delete;
    EepromLock& operator=(const EepromLock&) = delete;
};

// Writes the block at the region offset, then the magic: 0, or 1.
int writeRegion(CEepromSegment* me, const std::vector<std::uint8_t>& block) {
    EepromLock lock;
    StorageHandle eeprom = parameterStorageOpenEeprom(me->itsAdapter);
    if (eeprom == kNoStorageHandle) {
        return 1;
    }
    std::uint8_t magic[2];
    putBe16(magic, kSegmentMagic);
    const int length = static_cast<int>(block.size());
    bool ok = parameterStorageSeek(me->itsAdapter, eeprom, me->regionOffset) == 0 &&
              parameterStorageWrite(me->itsAdapter, eeprom, block.data(), length) == length;
    if (ok) {
        me->writePosition = static_cast<std::uint16_t>(length);
        ok = parameterStorageSeek(me->itsAdapter, eeprom, me->regionOffset) == 0 &&
             parameterStorageWrite(me->itsAdapter, eeprom, magic, 2) == 2;
    }
    ok = parameterStorageClose(me->itsAdapter, eeprom) == 0 && ok;
    return ok ? 0 : 1;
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

int CEepromSegment_read(CEepromSegment* me, std::uint32_t index, int dataType, void* destination,
                        std::uint32_t capacity) {
    SegmentLock lock(&me->mutex);
    return me->records->read(index, dataType, destination, capacity);
}

int CEepromSegment_write(CEepromSegment* me, std::uint32_t index, int dataType, std::uint8_t elementCount,
                         const void* source) {
    int result;
    {
        SegmentLock lock(&me->mutex);
        result = me->records->write(index, dataType, elementCount, source);
    }
    if (result == 0 && me->writeThrough != 0) {
        result = CEepromSegment_flush(me);
    }
    return result;
}

int CEepromSegment_flush(CEepromSegment* me) {
    if (me->vuvudFail.load() != 0) {
        me->flushPending.store(1);
        return 1;
    }
    SegmentLock lock(&me->mutex);
    me->writePosition = 0;
    // The block must end before the region's last byte; a block that does
    // not is not written at all, so the region keeps its last valid block.
    if (me->records->blockSize() >= me->regionSize) {
        return 1;
    }
    std::uint8_t time96[kTime96Size];
    const bool clock = parameterStorageReadClock(me->itsAdapter, time96) == 0;
    std::vector<std::uint8_t> block;
    try {
        block = me->records->buildBlock(clock ? time96 : nullptr);
    } catch (const std::bad_alloc&) {
        return 1;
    }
    return writeRegion(me, block);
}

int CEepromSegment_load(CEepromSegment* me) {
    std::vector<std::uint8_t> region(me->regionSize);
    bool ok = false;
    {
        EepromLock eepromLock;
        StorageHandle eeprom = parameterStorageOpenEeprom(me->itsAdapter);
        if (eeprom != kNoStorageHandle) {
            const int size = static_cast<int>(region.size());
            ok = parameterStorageSeek(me->itsAdapter, eeprom, me->regionOffset) == 0 &&
                 parameterStorageRead(me->itsAdapter, eeprom, region.data(), size) == size;
            parameterStorageClose(me->itsAdapter, eeprom);
        }
    }
    SegmentLock lock(&me->mutex);
    if (!ok) {
        me->records->clear();
        return 1;
    }
    return me->records->parse(region.data(), region.size(), SegmentImage::Extent::StoredCount);
}

void CEepromSegment_signalVuvudFail(CEepromSegment* me) { me->vuvudFail.store(1); }

void CEepromSegment_unreportVuvudFail(CEepromSegment* me) {
    me->vuvudFail.store(0);
    if (me->flushPending.exchange(0) != 0) {
        CEepromSegment_flush(me);
    }
}

std::uint16_t CEepromSegment_getRegionOffset(const CEepromSegment* me) { return me->regionOffset; }

std::uint16_t CEepromSegment_getRegionSize(const CEepromSegment* me) { return me->regionSize; }

CAdapter* CEepromSegment_getItsAdapter(const CEepromSegment* me) { return me->itsAdapter; }

void CEepromSegment_setItsAdapter(CEepromSegment* me, CAdapter* adapter) { me->itsAdapter = adapter; }
