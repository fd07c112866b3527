/*
 * Keeps the newest records, up to a fixed capacity, in a memory ring and mirrors them in a file
 * with a CRC, which is loaded again at start-up. Records arrive as events and go through addItem
 * into the ring and through fileStep into the file; while a power failure is signalled, copies
 * wait in a queue instead. Each file write saves an undo record first and renews the CRC word
 * last, so the next start can roll back an interrupted one. One lock covers the ring, the queue
 * and the remembered file state.
 */
#include "system/logging/CCircularBuffer.h"

#include <algorithm>
#include <array>
#include <climits>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>
#include <utility>
#include <vector>

#include "base/ByteOrder.h"
#include "adapter/AdapterIo.h"
#include "adapter/CAdapter.h"
#include "framework/FrameworkActiveObject.h"
#include "system/logging/CCircularBufferItem.h"
#include "base/CCrc16.h"
#include "system/logging/CVuvudFailItem.h"
#include "base/ModelEvents.h"
#include "adapter/OHardware.h"
#include "sim/SimBoard.h"

namespace {

constexpr int kSeekSet = 0;
// Bytes the CRC routine reads from the file at a time.
constexpr std::uint32_t kCrcChunk = 4096;

// --- the CRC over a changed file ------------------------------------------------------

// The CRC register is linear in its start value and in the data, so the CRC
// of a file with a changed window is the old CRC xor the CRC (from 0) of the
// difference, carried through the zero bytes that follow the window. Moving a
// register over n zero bytes is a linear map; its powers of two are kept as
// 16 columns each (column i: the image of bit i).
struct ZeroShifts {
    static constexpr int kPowers = 40;  // 2^40 bytes: beyond every file
    std::array<std::array<std::uint16_t, 16>, kPowers> map{};

    // Xors together the columns that belong to the set bits of value: for value 5 the result is
    // m[0] ^ m[2].
    static std::uint16_t apply(const std::array<std::uint16_t, 16>& m, std::uint16_t value) {
        std::uint16_t result = 0;
        for (int bit = 0; bit < 16; ++bit) {
            if ((value >> bit) & 1u) {
                result ^= m[bit];
            }
        }
        return result;
    }

    // The first map comes from the real CRC routine, fed one zero byte for each single bit. Every
    // further map is the one before it applied twice, so map[k] moves over 2^k bytes: map[3] is
    // map[2] done twice, 4 + 4 = 8 bytes.
    ZeroShifts() {
        for (int bit = 0; bit < 16; ++bit) {
            map[0][bit] = CCrc16_update(static_cast<std::uint16_t>(1u << bit), 0);
        }
        for (int k = 1; k < kPowers; ++k) {
            for (int bit = 0; bit < 16; ++bit) {
                map[k][bit] = apply(map[k - 1], map[k - 1][bit]);
            }
        }
    }

    // The register after `count` zero bytes.
    std::uint16_t afterZeros(std::uint16_t crc, std::uint64_t count) const {
        // Goes through the binary digits of count, so the cost depends on the number of digits and
        // not on the bytes. 76 zero bytes are 4 + 8 + 64 and take maps 2, 3 and 6.
        for (int k = 0; count != 0 && k < kPowers; ++k, count >>= 1) {
            if (count & 1u) {
                crc = apply(map[k], crc);
            }
        }
        return crc;
    }
};

const ZeroShifts& zeroShifts() {
    // The table is built once, at the first use, and is constant afterwards; C++ makes this first
    // initialisation safe between threads.
    static const ZeroShifts shifts;
    return shifts;
}

// The CRC of a file of oldEnd bytes (CRC start value crc) after the bytes at
// offset changed from oldBytes to newBytes (count bytes, all before oldEnd).
std::uint16_t crcAfterChange(std::uint16_t crc, std::uint64_t oldEnd, std::uint64_t offset,
                             const std::uint8_t* oldBytes, const std::uint8_t* newBytes, std::uint32_t count) {
    // Starting from 0, unchanged bytes before the window would leave the register at 0, so they
    // are left out. The unchanged bytes behind it count as zeros: with 4 bytes changed at offset
    // 20 of 100, delta is carried over 100 - 20 - 4 = 76 of them. The window must end at or before
    // oldEnd, or this unsigned difference wraps.
    std::uint16_t delta = 0;
    for (std::uint32_t i = 0; i < count; ++i) {
        delta = CCrc16_update(delta, static_cast<std::uint8_t>(oldBytes[i] ^ newBytes[i]));
    }
    return static_cast<std::uint16_t>(crc ^ zeroShifts().afterZeros(delta, oldEnd - offset - count));
}

std::uint16_t crcOver(std::uint16_t crc, const std::uint8_t* data, std::uint32_t count) {
    for (std::uint32_t i = 0; i < count; ++i) {
        crc = CCrc16_update(crc, data[i]);
    }
    return crc;
}

// --- the file -----------------------------------------------------------------------------

// One open of the buffer's file through the adapter's file device; closed
// when it goes out of scope.
class HistoryFile {
public:
    explicit HistoryFile(CCircularBuffer* me) : me_(me), path_(me->path) {}
    // Another file of the buffer (its undo record).
    HistoryFile(CCircularBuffer* me, std::string path) : me_(me), path_(std::move(path)) {}
    ~HistoryFile() { close(); }
    HistoryFile(const HistoryFile&) = delete;
    HistoryFile& operator=(const HistoryFile&) = delete;

    bool open() { return openAddress(false); }
    bool create() { return openAddress(true); }

    void close() {
        // Setting fd_ back to -1 makes a second close do nothing. Callers close early before they
        // remove or replace the file, and the destructor still runs afterwards.
        if (fd_ >= 0) {
            CAdapter_close(me_->itsAdapter, fd_);
            fd_ = -1;
        }
    }

    // Size in bytes, -1 on failure.
    long size() { return CAdapter_getSize(me_->itsAdapter, fd_); }

    // All or nothing for the caller: a read that ends early counts as a failure, even though the
    // buffer may then be partly filled.
    bool readAt(std::uint64_t offset, std::uint8_t* buffer, std::uint32_t count) {
        if (!seek(offset)) {
            return false;
        }
        return adapterReadAll(me_->itsAdapter, fd_, buffer, static_cast<int>(count)) == static_cast<int>(count);
    }

    // A short write is a failure too, but the bytes that did get out stay in the file; the undo
    // record exists for this case.
    bool writeAt(std::uint64_t offset, const std::uint8_t* data, std::uint32_t count) {
        if (!seek(offset)) {
            return false;
        }
        return adapterWriteAll(me_->itsAdapter, fd_, data, static_cast<int>(count)) == static_cast<int>(count);
    }

    bool writeWord(std::uint64_t offset, std::uint32_t value) {
        std::uint8_t bytes[4];
        putBe32(bytes, value);
        return writeAt(offset, bytes, sizeof bytes);
    }

private:
    // The adapter takes the path and the open flags as one string in the form path:flags, and a
    // file to be created has its mode added behind a further colon. Without an adapter the open
    // fails before fd_ is touched.
    bool openAddress(bool create) {
        if (me_->itsAdapter == nullptr) {
            return false;
        }
        char address[kHistoryPathSize + 32];
        if (create) {
            std::snprintf(address, sizeof address, "%s:%i:%i", path_.c_str(), kHistoryCreateFlags,
                          kHistoryCreateMode);
        } else {
            std::snprintf(address, sizeof address, "%s:%i", path_.c_str(), kHistoryOpenFlags);
        }
        fd_ = CAdapter_open(me_->itsAdapter, kHwFile, address, nullptr, nullptr);
        return fd_ >= 0;
    }

    bool seek(std::uint64_t offset) {
        // The device takes its offset as int, so a larger one is refused before the cast could
        // change it. The seek counts as done when the device reports exactly the wanted position.
        return offset <= INT_MAX &&
               CAdapter_lseek(me_->itsAdapter, fd_, static_cast<int>(offset), kSeekSet) == static_cast<int>(offset);
    }

    CCircularBuffer* me_;
    std::string path_;
    AdapterFd fd_ = -1;
};

// The header in host form; in the file each field is a big-endian 32-bit word. The zero defaults
// describe a file without records, so createFile has to fill in the version, the capacity and the
// CRC alone.
struct FileHeader {
    std::uint32_t crc = 0;
    std::uint32_t version = 0;
    std::uint32_t capacity = 0;
    std::uint32_t recordSize = 0;
    std::uint32_t wrapped = 0;
    std::uint32_t next = 0;
};

void encodeHeader(const FileHeader& header, std::uint8_t* bytes) {
    putBe32(bytes + kHistoryCrcOffset, header.crc);
    putBe32(bytes + kHistoryVersionOffset, header.version);
    putBe32(bytes + kHistoryCapacityOffset, header.capacity);
    putBe32(bytes + kHistoryRecordSizeOffset, header.recordSize);
    putBe32(bytes + kHistoryWrappedOffset, header.wrapped);
    putBe32(bytes + kHistoryNextOffset, header.next);
}

// Hands out the raw bytes beside the decoded fields, because writeToFile needs the old header
// unchanged for the undo record and for the CRC difference. On failure the decoded header is not
// changed.
bool readHeader(HistoryFile& file, FileHeader* header, std::uint8_t* bytes) {
    if (!file.readAt(0, bytes, kHistoryHeaderSize)) {
        return false;
    }
    header->crc = getBe32(bytes + kHistoryCrcOffset);
    header->version = getBe32(bytes + kHistoryVersionOffset);
    header->capacity = getBe32(bytes + kHistoryCapacityOffset);
    header->recordSize = getBe32(bytes + kHistoryRecordSizeOffset);
    header->wrapped = getBe32(bytes + kHistoryWrappedOffset);
    header->next = getBe32(bytes + kHistoryNextOffset);
    return true;
}

// Largest record size the buffer accepts in its file.
std::uint32_t maxRecordSize(const CCircularBuffer* me) {
    // A record size of 0 in the buffer means that it is not fixed in advance: the first record
    // written then sets it for the file, up to the general limit.
    return me->recordSize != 0 ? me->recordSize : kHistoryMaxRecordSize;
}

// Size of a full file with records of the given size.
std::uint64_t fullFileSize(const CCircularBuffer* me, std::uint32_t recordSize) {
    // The cast comes before the multiplication, so the product is formed in 64 bits and can't wrap
    // for large capacities.
    return kHistoryHeaderSize + static_cast<std::uint64_t>(me->capacity) * recordSize;
}

// A header of the buffer's own version that the writer can have produced
// for a file of this size: the buffer's capacity, wrapped 0 or 1, next below
// the capacity, a record size the buffer takes, no bytes beyond a full file;
// before the first record, nothing behind the header.
bool headerIsSound(const CCircularBuffer* me, const FileHeader& header, std::uint64_t fileSize) {
    // With a capacity of 3, next runs through 0, 1 and 2; a 3 would place the next record behind
    // the last slot.
    if (header.capacity != me->capacity || header.wrapped > 1 || header.next >= header.capacity) {
        return false;
    }
    // The record size is set together with the first record, so 0 goes only with an empty file.
    if (header.recordSize == 0) {
        return header.wrapped == 0 && header.next == 0 && fileSize == kHistoryHeaderSize;
    }
    if (header.recordSize > maxRecordSize(me) || (me->recordSize != 0 && header.recordSize != me->recordSize)) {
        return false;
    }
    return fileSize <= fullFileSize(me, header.recordSize);
}

// The CRC over the open file from offset 4 to its end (size bytes), read in
// chunks. False on a short read or a size outside 4..a full file.
bool crcOfFile(CCircularBuffer* me, HistoryFile& file, long size, std::uint16_t* crc) {
    // The lower test also catches the -1 that size() gives on failure. The upper one keeps a file
    // that has grown too large from being read at length.
    if (size < static_cast<long>(kHistoryCrcStart) ||
        static_cast<std::uint64_t>(size) > fullFileSize(me, maxRecordSize(me))) {
        return false;
    }
    std::uint8_t chunk[kCrcChunk];
    std::uint16_t value = CCrc16_init();
    std::uint64_t offset = kHistoryCrcStart;
    while (offset < static_cast<std::uint64_t>(size)) {
        // The last chunk is cut to what is left: a file of 10000 bytes has 9996 bytes behind the
        // CRC word, read as 4096, 4096 and 1804.
        std::uint32_t count = static_cast<std::uint32_t>(
            std::min<std::uint64_t>(kCrcChunk, static_cast<std::uint64_t>(size) - offset));
        if (!file.readAt(offset, chunk, count)) {
            return false;
        }
        value = crcOver(value, chunk, count);
        offset += count;
    }
    *crc = CCrc16_finalize(value);
    return true;
}

void forgetFile(CCircularBuffer* me) {
    // Clearing fileKnown makes the next write check the whole file again in fileMatches. Call it
    // whenever the file may differ from what was remembered.
    me->fileKnown = 0;
    me->fileSize = 0;
    me->fileCrc = 0;
}

void knowFile(CCircularBuffer* me, std::uint64_t size, std::uint16_t crc) {
    // Size and CRC remembered here are what writeToFile continues from, so they must describe the
    // file as it stands on disk, with this CRC in its CRC word.
    me->fileKnown = 1;
    me->fileSize = static_cast<std::uint32_t>(size);
    me->fileCrc = crc;
}

// --- the undo record --------------------------------------------------------------------

std::string undoPath(const CCircularBuffer* me) { return std::string(me->path) + kHistoryUndoSuffix; }

// The result is ignored, as there is mostly no undo record to remove.
void removeUndo(const CCircularBuffer* me) { std::remove(simBoardPath(undoPath(me)).c_str()); }

std::uint16_t undoCrc(const std::vector<std::uint8_t>& undo) {
    return CCrc16_finalize(crcOver(CCrc16_init(), undo.data() + kHistoryCrcStart,
                                   static_cast<std::uint32_t>(undo.size() - kHistoryCrcStart)));
}

// Keeps what the record about to be written changes: the file's size and
// header and, when the record overwrites a slot, the slot's old bytes
// (slotBytes of them). True when the undo record is complete.
bool writeUndo(CCircularBuffer* me, std::uint64_t fileSize, const std::uint8_t* header, std::uint64_t slotOffset,
               const std::uint8_t* slot, std::uint32_t slotBytes) {
    // The layout is a fixed part, with the sizes, the offset and the old header, followed by the
    // old slot bytes. A record that is appended has no old bytes, so slotBytes is 0 and the fixed
    // part stands alone.
    std::vector<std::uint8_t> undo(kHistoryUndoSize + slotBytes);
    putBe32(undo.data() + kHistoryUndoFileSizeOffset, static_cast<std::uint32_t>(fileSize));
    putBe32(undo.data() + kHistoryUndoSlotOffsetOffset, static_cast<std::uint32_t>(slotOffset));
    putBe32(undo.data() + kHistoryUndoSlotSizeOffset, slotBytes);
    std::memcpy(undo.data() + kHistoryUndoHeaderOffset, header, kHistoryHeaderSize);
    if (slotBytes != 0) {
        std::memcpy(undo.data() + kHistoryUndoSize, slot, slotBytes);
    }
    // Computed when all other fields are in place. If the write of the undo record itself is cut
    // off, readUndo sees the mismatch and ignores it; the buffer's file has not been touched at
    // that point.
    putBe32(undo.data() + kHistoryUndoCrcOffset, undoCrc(undo));
    HistoryFile file(me, undoPath(me));
    return file.create() && file.writeAt(0, undo.data(), static_cast<std::uint32_t>(undo.size()));
}

// Reads a complete, sound undo record that fits the buffer's file.
bool readUndo(CCircularBuffer* me, std::vector<std::uint8_t>* undo) {
    std::error_code ignored;
    if (!std::filesystem::exists(simBoardPath(undoPath(me)), ignored)) {
        return false;  // the common case: the last record was complete
    }
    HistoryFile file(me, undoPath(me));
    if (!file.open()) {
        return false;
    }
    undo->assign(kHistoryUndoSize, 0);
    if (!file.readAt(0, undo->data(), kHistoryUndoSize)) {
        return false;
    }
    const std::uint32_t slotBytes = getBe32(undo->data() + kHistoryUndoSlotSizeOffset);
    const std::uint64_t fileSize = getBe32(undo->data() + kHistoryUndoFileSizeOffset);
    const std::uint64_t slotOffset = getBe32(undo->data() + kHistoryUndoSlotOffsetOffset);
    const std::uint64_t fullSize = fullFileSize(me, maxRecordSize(me));
    // These values come from the disk and are checked before they are used as a length or a
    // position. The slot must lie wholly between the header and the old end of the file; the
    // 64-bit sum can't wrap with 32-bit values.
    if (slotBytes > maxRecordSize(me) || fileSize < kHistoryHeaderSize || fileSize > fullSize ||
        (slotBytes != 0 && (slotOffset < kHistoryHeaderSize || slotOffset + slotBytes > fileSize))) {
        return false;
    }
    undo->resize(kHistoryUndoSize + slotBytes);
    if (slotBytes != 0 && !file.readAt(kHistoryUndoSize, undo->data() + kHistoryUndoSize, slotBytes)) {
        return false;
    }
    // The CRC can be tested only now, since it covers the slot bytes too and their number had to
    // be read first.
    return getBe32(undo->data() + kHistoryUndoCrcOffset) == undoCrc(*undo);
}

// At start-up: a file that fails its CRC beside a sound undo record was cut
// off in the middle of a record; it is put back as it was before that
// record. The undo record is removed in every case.
void undoInterruptedRecord(CCircularBuffer* me) {
    std::vector<std::uint8_t> undo;
    // A file whose CRC is right needs no repair even when an undo record is left: the cut came
    // before the first change to the file, or after the new CRC word was written. In the second
    // case the new record is kept.
    if (readUndo(me, &undo) && CCircularBuffer_checkOrWriteCrc(me, 1) != 1) {
        const std::uint32_t slotBytes = getBe32(undo.data() + kHistoryUndoSlotSizeOffset);
        const std::uint64_t slotOffset = getBe32(undo.data() + kHistoryUndoSlotOffsetOffset);
        bool restored = false;
        {
            // The old slot goes back first and the header, which holds the old CRC word, last. The
            // undo record is still there during all this, so a restore that is itself cut off can
            // be repeated at the next start. The inner block closes the file before its size is
            // changed.
            HistoryFile file(me);
            restored = file.open() &&
                       (slotBytes == 0 || file.writeAt(slotOffset, undo.data() + kHistoryUndoSize, slotBytes)) &&
                       file.writeAt(0, undo.data() + kHistoryUndoHeaderOffset, kHistoryHeaderSize);
        }
        std::error_code ignored;
        if (restored) {
            // a record that went behind the old end is cut off again
            std::filesystem::resize_file(simBoardPath(me->path), getBe32(undo.data() + kHistoryUndoFileSizeOffset),
                                         ignored);
        }
    }
    // The check above may have remembered a state that the restore has changed since; init checks
    // the file again afterwards.
    forgetFile(me);
    removeUndo(me);
}

void removeFile(CCircularBuffer* me) {
    // The undo record goes with the file, as it would otherwise be applied to a new file it does
    // not belong to.
    forgetFile(me);
    std::remove(simBoardPath(me->path).c_str());
    removeUndo(me);
}

// Removes the file and writes a new empty one.
int replaceFile(CCircularBuffer* me) {
    // All records on disk are lost here, while the ring in memory is left alone. An open
    // HistoryFile on this path has to be closed first.
    removeFile(me);
    return CCircularBuffer_createFile(me);
}

// Is the open file (size bytes, CRC word storedCrc) as the buffer last left
// it? Otherwise it is checked in full.
bool fileMatches(CCircularBuffer* me, HistoryFile& file, long size, std::uint32_t storedCrc) {
    // The quick way, which spares reading the whole file for each record: same size and same CRC
    // word as after the last write. A change by others that alters neither of them is not noticed
    // here.
    if (me->fileKnown == 1 && size == static_cast<long>(me->fileSize) && storedCrc == me->fileCrc) {
        return true;
    }
    std::uint16_t crc = 0;
    if (!crcOfFile(me, file, size, &crc) || storedCrc != crc) {
        forgetFile(me);
        return false;
    }
    knowFile(me, static_cast<std::uint64_t>(size), crc);
    return true;
}

void destroyRing(CCircularBuffer* me) {
    while (void* item = frameworkListRemoveHead(&me->ring)) {
        CCircularBufferItem_Destroy(static_cast<CCircularBufferItem*>(item));
    }
    // The count has to follow the list, as addItem decides by it whether there is still room or
    // the oldest item must be reused.
    me->count = 0;
}

void destroyQueue(CCircularBuffer* me) {
    while (void* item = frameworkListRemoveHead(&me->vuvudFailQueue)) {
        CVuvudFailItem_Destroy(static_cast<CVuvudFailItem*>(item));
    }
    me->queuePending = 0;
}

// --- statechart ------------------------------------------------------------------

int dispatchBuffer(void* owner, std::int16_t id) {
    auto* me = static_cast<CCircularBuffer*>(owner);
    switch (id) {
    case evBufferStoreItem_id: {
        auto* event = reinterpret_cast<evBufferStoreItem*>(frameworkCurrentEvent(&me->ric_reactive));
        // The entry is taken out of the event, so from here on it has one owner: it is freed just
        // below or handed to addItem, which takes it over in every case.
        void* entry = event->item;
        event->item = nullptr;
        // The length is signed in the event and unsigned in addItem; a negative one would turn
        // into a huge size there.
        if (event->length <= 0) {
            frameworkFree(entry);
            return eventConsumed;
        }
        CCircularBuffer_addItem(me, entry, static_cast<std::uint32_t>(event->length), 1);
        return eventConsumed;
    }
    case evBufferTerminate_id:
        frameworkSetTerminate(&me->ric_reactive);
        return eventConsumed;
    default:
        return eventNotConsumed;
    }
}

void initialBuffer(void* owner) { static_cast<CCircularBuffer*>(owner)->rootState = eCircularBufferReady; }

const RiCReactiveVtbl kBufferVtbl =
    frameworkReactiveTable<dispatchBuffer, initialBuffer, CCircularBuffer_Destroy, CCircularBuffer_Cleanup>;

// Holds the buffer's lock for a scope, so that the early returns in the functions below release it
// as well.
struct BufferLock {
    explicit BufferLock(CCircularBuffer* buffer) : me(buffer) { frameworkMutexLock(&me->lock); }
    ~BufferLock() { frameworkMutexUnlock(&me->lock); }
    BufferLock(const BufferLock&) = delete;
    BufferLock& operator=(const BufferLock&) = delete;
    CCircularBuffer* me;
};

// The file step of addItem, under the lock.
void fileStep(CCircularBuffer* me, const void* entry, std::uint32_t length) {
    // Without a usable file the record stays in the ring only. While init loads the file this flag
    // is still 0.
    if (me->initialised != 1) {
        return;
    }
    if (me->vuvudFailing.load() == 0) {
        CCircularBuffer_writeToFile(me, entry, length);
        return;
    }
    // The queue gets its own copy, because the ring owns the entry and frees it when the slot is
    // reused, possibly before the power failure is taken back. If memory runs out, the record is
    // missing in the file but stays in the ring.
    me->queuePending = 1;
    void* copy = frameworkAlloc(length);
    if (copy == nullptr) {
        return;
    }
    std::memcpy(copy, entry, length);
    CVuvudFailItem* item = CVuvudFailItem_Create(copy, length);
    if (item == nullptr) {
        frameworkFree(copy);
        return;
    }
    frameworkListAdd(&me->vuvudFailQueue, item);
}

}  // namespace

// --- life cycle ----------------------------------------------------------------------

CCircularBuffer* CCircularBuffer_Create(std::uint32_t capacity, const char* path, std::uint32_t version,
                                        std::uint32_t recordSize) {
    auto* me = static_cast<CCircularBuffer*>(frameworkAlloc(sizeof(CCircularBuffer)));
    if (me != nullptr) {
        CCircularBuffer_Init(me, capacity, path, version, recordSize);
        frameworkSetStatusFlag(&me->ric_reactive, 1);
    }
    return me;
}

void CCircularBuffer_Init(CCircularBuffer* me, std::uint32_t capacity, const char* path, std::uint32_t version,
                          std::uint32_t recordSize) {
    frameworkTaskInit(&me->ric_task);
    // Everything the file code reads, from the adapter to the record size, has to be set before
    // CCircularBuffer_init further down, which opens, checks and loads the file at once.
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kBufferVtbl);
    frameworkListInit(&me->ring);
    frameworkListInit(&me->vuvudFailQueue);
    me->count = 0;
    me->initialised = 0;
    me->vuvudFailing.store(0);
    me->queuePending = 0;
    me->rootState = eCircularBufferReady;
    forgetFile(me);
    if (RiCOSMutex_init(&me->lock) != 1) {
        std::printf("%s: Error: RiCOSMutex_init() failed\n", "CCircularBuffer_Init");
    }
    me->itsAdapter = OHardware_getAdapter();
    me->capacity = capacity;
    // Cuts a path that is too long to the size of the field; a null path becomes an empty one.
    std::snprintf(me->path, sizeof me->path, "%s", path == nullptr ? "" : path);
    me->version = version;
    me->recordSize = recordSize;
    // A failure here does not stop the creation: the buffer then works in memory, and fileStep
    // leaves the file alone.
    me->initialised = static_cast<std::uint8_t>(CCircularBuffer_init(me));
    if (me->initialised != 1) {
        std::printf("CCircularBuffer: init() ERROR [for %s, SRAM not initialized] \n", me->path);
    }
}

void CCircularBuffer_Cleanup(CCircularBuffer* me) {
    // The reactive part and the task are cleaned up before the data they work on. The inner block
    // releases the lock before the mutex itself is cleaned up. Records still waiting in the queue
    // are dropped and not written.
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    {
        BufferLock lock(me);
        destroyRing(me);
        destroyQueue(me);
    }
    frameworkListCleanup(&me->ring);
    frameworkListCleanup(&me->vuvudFailQueue);
    RiCOSMutex_cleanup(&me->lock);
    me->itsAdapter = nullptr;
}

void CCircularBuffer_Destroy(CCircularBuffer* me) { frameworkDestroy(me, CCircularBuffer_Cleanup); }

int CCircularBuffer_startBehavior(CCircularBuffer* me) {
    // The task is started only after the reactive part has started successfully; a failure of
    // either gives a result other than 1.
    if (me == nullptr || frameworkStartBehavior(&me->ric_reactive) != 1) {
        return 0;
    }
    return frameworkTaskStart(&me->ric_task);
}

// --- entries ---------------------------------------------------------------------------

void CCircularBuffer_storeItem(CCircularBuffer* me, void* entry, std::int32_t length) {
    // The buffer takes the entry over whatever happens, so the caller must not touch or free it
    // after this call. Each path that can't deliver it frees it here.
    if (me == nullptr) {
        frameworkFree(entry);
        return;
    }
    evBufferStoreItem* event = evBufferStoreItem_Create(entry, length);
    if (event == nullptr) {
        frameworkFree(entry);
        return;
    }
    if (frameworkSendEvent(&me->ric_reactive, &event->ric_event, nullptr) != 1) {
        frameworkFree(entry);  // the framework destroyed the event
    }
}

void CCircularBuffer_terminate(CCircularBuffer* me) {
    if (me == nullptr) {
        return;
    }
    // The request travels as an event, so the reactive part is ended from its own dispatch and not
    // in the middle of a record.
    evBufferTerminate* event = evBufferTerminate_Create();
    if (event != nullptr) {
        frameworkSendEvent(&me->ric_reactive, &event->ric_event, nullptr);
    }
}

void CCircularBuffer_addItem(CCircularBuffer* me, void* entry, std::uint32_t length, int writeToFile) {
    if (me == nullptr) {
        frameworkFree(entry);
        return;
    }
    // The entry is owned by this function from the start, so a refused one is freed. A capacity of
    // 0 has to be caught here, because the full-ring path below would look for an oldest item that
    // does not exist.
    if (entry == nullptr || length == 0 || me->capacity == 0) {
        frameworkFree(entry);
        return;
    }
    BufferLock lock(me);
    if (me->count < me->capacity) {
        CCircularBufferItem* item = CCircularBufferItem_Create(entry);
        if (item == nullptr) {
            frameworkFree(entry);
            return;
        }
        // New records go to the head, which keeps the oldest at the tail. The file step is done
        // under the same lock, so ring and file get the records in the same order.
        frameworkListAddHead(&me->ring, item);
        if (writeToFile == 1) {
            fileStep(me, entry, length);
        }
        ++me->count;
        return;
    }
    // The ring is full: the oldest item gives up its data, takes the new entry and moves to the
    // head. No allocation is needed, so this path can't fail for lack of memory, and the count
    // stays at the capacity.
    auto* oldest = static_cast<CCircularBufferItem*>(frameworkListGetLast(&me->ring));
    frameworkFree(CCircularBufferItem_getData(oldest));
    CCircularBufferItem_setData(oldest, entry);
    frameworkListRemove(&me->ring, oldest);
    frameworkListAddHead(&me->ring, oldest);
    if (writeToFile == 1) {
        fileStep(me, entry, length);
    }
}

// --- read-out ----------------------------------------------------------------------------

void CCircularBuffer_lock(CCircularBuffer* me) {
    // Meant to be held around a whole walk with getFirstItem and getNextItem, which take no lock
    // themselves. The entries belong to the ring, and addItem may free one as soon as the lock is
    // released.
    if (me != nullptr) {
        frameworkMutexLock(&me->lock);
    }
}

void CCircularBuffer_unlock(CCircularBuffer* me) {
    if (me != nullptr) {
        frameworkMutexUnlock(&me->lock);
    }
}

void* CCircularBuffer_getFirstItem(CCircularBuffer* me, RiCIterator* iterator) {
    // The walk begins at the head, so the newest record comes first; an empty ring gives null.
    frameworkListIterFirst(&me->ring, iterator);
    return frameworkListIterAtEnd(iterator)
               ? nullptr
               : CCircularBufferItem_getData(static_cast<CCircularBufferItem*>(frameworkListIterValue(iterator)));
}

void* CCircularBuffer_getNextItem(CCircularBuffer* /*me*/, RiCIterator* iterator) {
    // An iterator that is already at the end is not moved, so further calls keep returning null.
    if (frameworkListIterAtEnd(iterator)) {
        return nullptr;
    }
    frameworkListIterNext(iterator);
    return frameworkListIterAtEnd(iterator)
               ? nullptr
               : CCircularBufferItem_getData(static_cast<CCircularBufferItem*>(frameworkListIterValue(iterator)));
}

int CCircularBuffer_isAtEnd(CCircularBuffer* /*me*/, const RiCIterator* iterator) {
    return frameworkListIterAtEnd(iterator) ? 1 : 0;
}

std::uint32_t CCircularBuffer_getCount(CCircularBuffer* me) {
    if (me == nullptr) {
        return 0;
    }
    // Takes the lock itself, so it is not meant to be called between CCircularBuffer_lock and
    // CCircularBuffer_unlock.
    BufferLock lock(me);
    return me->count;
}

// --- power failure ---------------------------------------------------------------------

void CCircularBuffer_signalVuvudFail(CCircularBuffer* me) {
    if (me != nullptr) {
        // under the lock: a record being written is complete on return, and
        // every later one is queued
        BufferLock lock(me);
        me->vuvudFailing.store(1);
    }
}

void CCircularBuffer_unreportVuvudFail(CCircularBuffer* me) {
    if (me == nullptr) {
        return;
    }
    // The lock is held until the queue is empty. A record that arrives meanwhile waits in addItem
    // and so can't get into the file before the queued ones.
    BufferLock lock(me);
    me->vuvudFailing.store(0);
    if (me->queuePending != 1) {
        return;
    }
    me->queuePending = 0;
    while (void* head = frameworkListRemoveHead(&me->vuvudFailQueue)) {
        auto* item = static_cast<CVuvudFailItem*>(head);
        // The result is not looked at: a record that can't be written is dropped from the queue,
        // and the next one is tried.
        CCircularBuffer_writeToFile(me, CVuvudFailItem_getData(item), CVuvudFailItem_getLength(item));
        CVuvudFailItem_Destroy(item);
    }
}

// --- the file ----------------------------------------------------------------------------

int CCircularBuffer_init(CCircularBuffer* me) {
    if (fullFileSize(me, kHistoryMaxRecordSize) > INT_MAX) {
        return 0;  // the file device counts in int
    }
    FileHeader header;
    long size = -1;
    bool headerRead = false;
    {
        HistoryFile file(me);
        // No file to open means a first start or a lost file; an undo record left from an earlier
        // file is of no use then.
        if (!file.open()) {
            removeUndo(me);
            return CCircularBuffer_createFile(me);
        }
    }
    // Has to come before the checks below, which would otherwise replace a file that can still be
    // repaired. The file is closed here and opened again, since the repair may change its content
    // and size.
    undoInterruptedRecord(me);
    {
        HistoryFile file(me);
        if (!file.open()) {
            return CCircularBuffer_createFile(me);
        }
        std::uint8_t bytes[kHistoryHeaderSize];
        size = file.size();
        headerRead = readHeader(file, &header, bytes);
    }
    // A successful check also remembers size and CRC, so the first record written later needs no
    // second pass over the file.
    bool bad = !headerRead || CCircularBuffer_checkOrWriteCrc(me, 1) != 1;
    // An older version is decided before headerIsSound is asked, as that function judges by the
    // rules of the buffer's own version.
    if (!bad && header.version < me->version) {
        if (CCircularBuffer_updateFile(me, header.version) == 0) {
            bad = true;
        } else {
            return CCircularBuffer_loadFile(me) == 1 ? 1 : replaceFile(me);
        }
    }
    // A newer version than the buffer's own is treated like a damaged file, because its layout is
    // not known here.
    if (!bad && (header.version > me->version || !headerIsSound(me, header, static_cast<std::uint64_t>(size)))) {
        bad = true;
    }
    if (!bad) {
        if (CCircularBuffer_loadFile(me) == 1) {
            return 1;
        }
        // Loading may have stopped half-way, with some records already in the ring. They are
        // removed, so that ring and file both start empty.
        destroyRing(me);
    }
    std::printf("CCircularBuffer: init() ERROR [for %s, bad file replaced by an empty one] \n", me->path);
    return replaceFile(me);
}

int CCircularBuffer_createFile(CCircularBuffer* me) {
    // Record size, wrapped and next keep their zero defaults, which headerIsSound accepts as a
    // file without records.
    FileHeader header;
    header.version = me->version;
    header.capacity = me->capacity;
    std::uint8_t bytes[kHistoryHeaderSize];
    encodeHeader(header, bytes);
    // the CRC goes in with the header, in one write: a file cut off while
    // it is created is either without a header or complete
    header.crc = CCrc16_finalize(crcOver(CCrc16_init(), bytes + kHistoryCrcStart, kHistoryHeaderSize - kHistoryCrcStart));
    encodeHeader(header, bytes);
    forgetFile(me);
    HistoryFile file(me);
    if (!file.create()) {
        return 0;
    }
    if (!file.writeAt(0, bytes, kHistoryHeaderSize)) {
        // Closed first, so that the file is not removed while it is still open here.
        file.close();
        removeFile(me);
        return 0;
    }
    file.close();
    removeUndo(me);
    // Reads the new file back and compares its CRC; on success this also marks the file as known,
    // so that a record can follow without a full check.
    return CCircularBuffer_checkOrWriteCrc(me, 1);
}

// With verify 1 the stored CRC word is compared, with any other value it is written anew. Both
// ways need the CRC over the whole file, and both remember the file on success and forget it on
// failure.
int CCircularBuffer_checkOrWriteCrc(CCircularBuffer* me, int verify) {
    HistoryFile file(me);
    std::uint8_t word[4];
    if (!file.open() || !file.readAt(kHistoryCrcOffset, word, sizeof word)) {
        forgetFile(me);
        return 0;
    }
    long size = file.size();
    std::uint16_t crc = 0;
    if (!crcOfFile(me, file, size, &crc)) {
        forgetFile(me);
        return 0;
    }
    if (verify == 1) {
        // The whole 32-bit word is compared with the 16-bit CRC, so set bits in its upper half
        // count as a mismatch too.
        if (getBe32(word) != crc) {
            forgetFile(me);
            return 0;
        }
        knowFile(me, static_cast<std::uint64_t>(size), crc);
        return 1;
    }
    if (!file.writeWord(kHistoryCrcOffset, crc)) {
        forgetFile(me);
        return 0;
    }
    knowFile(me, static_cast<std::uint64_t>(size), crc);
    return 1;
}

// Expects that the lock is not held, since addItem takes it for each record. Records read before a
// failure stay in the ring, and it is up to the caller to clear them.
int CCircularBuffer_loadFile(CCircularBuffer* me) {
    HistoryFile file(me);
    FileHeader header;
    std::uint8_t bytes[kHistoryHeaderSize];
    if (!file.open() || !readHeader(file, &header, bytes)) {
        return 0;
    }
    // A file without records is a success, not an error; there is just nothing to load.
    if (header.recordSize == 0) {
        return 1;
    }
    long size = file.size();
    if (size < 0 || !headerIsSound(me, header, static_cast<std::uint64_t>(size))) {
        return 0;
    }
    // every slot in use once, oldest first; a record the file does not hold
    // in full is skipped
    const std::uint32_t slots = header.wrapped == 1 ? header.capacity : header.next;
    // In a wrapped file next points at the oldest record. With capacity 3 and next 1 the slots are
    // read in the order 1, 2, 0; without wrapping, next 2 means slots 0 and 1. As addItem puts
    // each one at the head, the newest ends up there.
    std::uint32_t slot = header.wrapped == 1 ? header.next : 0;
    for (std::uint32_t read = 0; read < slots; ++read) {
        auto* block = static_cast<std::uint8_t*>(frameworkAlloc(header.recordSize));
        if (block == nullptr) {
            return 0;
        }
        std::uint64_t offset = kHistoryHeaderSize + static_cast<std::uint64_t>(slot) * header.recordSize;
        if (file.readAt(offset, block, header.recordSize)) {
            // Passing 0 for writeToFile keeps a loaded record from being written back to the file
            // it came from. The block belongs to the ring afterwards.
            CCircularBuffer_addItem(me, block, header.recordSize, 0);
        } else {
            frameworkFree(block);
        }
        slot = slot + 1 == header.capacity ? 0 : slot + 1;
    }
    return 1;
}

// Called with the lock held, from fileStep and when the queue is emptied. A result of 0 means the
// record is not safely in the file; the ring still has it.
int CCircularBuffer_writeToFile(CCircularBuffer* me, const void* entry, std::uint32_t length) {
    if (entry == nullptr || length == 0) {
        return 0;
    }
    HistoryFile file(me);
    if (!file.open()) {
        // The file can vanish while the buffer runs; it is then created again and the record goes
        // into the new one.
        if (CCircularBuffer_createFile(me) != 1 || !file.open()) {
            return 0;
        }
    }
    FileHeader header;
    std::uint8_t oldHeader[kHistoryHeaderSize];
    long size = file.size();
    if (size < static_cast<long>(kHistoryHeaderSize) || !readHeader(file, &header, oldHeader) ||
        !fileMatches(me, file, size, header.crc)) {
        // The damaged file is replaced, but this record is not written into the new one; the next
        // record starts it.
        file.close();
        replaceFile(me);
        return 0;
    }
    if (!headerIsSound(me, header, static_cast<std::uint64_t>(size))) {
        file.close();
        replaceFile(me);
        return 0;
    }
    // All slots have the size of the first record, since a slot's place is computed from it. A
    // record of another length is refused and the file left as it is.
    if (header.recordSize != 0 && header.recordSize != length) {
        return 0;
    }
    if (length > maxRecordSize(me)) {
        return 0;  // a record the file could not be checked with
    }

    const std::uint64_t oldEnd = static_cast<std::uint64_t>(size);
    header.recordSize = length;
    const std::uint64_t slotOffset = kHistoryHeaderSize + static_cast<std::uint64_t>(header.next) * length;
    // Decided by the file's real size and not by the wrapped flag: a slot that lies wholly inside
    // the old extent has bytes that must be saved for the undo record and for the CRC.
    const bool overwrite = slotOffset + length <= oldEnd;
    std::vector<std::uint8_t> oldSlot(length, 0);
    if (overwrite && !file.readAt(slotOffset, oldSlot.data(), length)) {
        forgetFile(me);
        return 0;
    }
    // With capacity 3, writing slot 2 sets next to 0 and wrapped to 1, and wrapped then stays 1.
    // Only the header in memory changes here; slotOffset was computed before with the old next.
    if (header.next == header.capacity - 1) {
        header.next = 0;
        header.wrapped = 1;
    } else {
        ++header.next;
    }
    std::uint8_t newHeader[kHistoryHeaderSize];
    encodeHeader(header, newHeader);
    const auto* bytes = static_cast<const std::uint8_t*>(entry);
    // what this record changes is kept first: cut off before the CRC word
    // is renewed, the file goes back to its state before the record
    if (!writeUndo(me, oldEnd, oldHeader, slotOffset, oldSlot.data(), overwrite ? length : 0)) {
        // Nothing in the file has been changed yet, so it stays valid without this record.
        removeUndo(me);
        return 0;
    }
    // The header words are written singly, and the CRC word is left for the end. Until it is
    // renewed, a cut at any of these steps leaves a file that fails its check, which is what makes
    // the next start use the undo record.
    bool written = true;
    if (getBe32(oldHeader + kHistoryRecordSizeOffset) == 0) {
        written = file.writeAt(kHistoryRecordSizeOffset, newHeader + kHistoryRecordSizeOffset, 4);
    }
    written = written && file.writeAt(slotOffset, bytes, length);
    if (written && getBe32(oldHeader + kHistoryWrappedOffset) != header.wrapped) {
        written = file.writeAt(kHistoryWrappedOffset, newHeader + kHistoryWrappedOffset, 4);
    }
    written = written && file.writeAt(kHistoryNextOffset, newHeader + kHistoryNextOffset, 4);
    if (!written) {
        forgetFile(me);  // the CRC stays stale: the next check replaces the file
        return 0;
    }

    // the new CRC: from the old one when the record went into the file's old
    // extent or right behind it, else over the whole file
    std::uint16_t crc = me->fileCrc;
    std::uint64_t newEnd = oldEnd;
    // The header's change is worked in first, over the old length of the file. An overwritten slot
    // is then a second change in the same length, while an appended record simply continues the
    // CRC over its own bytes, so no unchanged part of the file is read.
    if (overwrite || slotOffset == oldEnd) {
        crc = crcAfterChange(crc, oldEnd, kHistoryCrcStart, oldHeader + kHistoryCrcStart,
                             newHeader + kHistoryCrcStart, kHistoryHeaderSize - kHistoryCrcStart);
        if (overwrite) {
            crc = crcAfterChange(crc, oldEnd, slotOffset, oldSlot.data(), bytes, length);
        } else {
            crc = crcOver(crc, bytes, length);
            newEnd = slotOffset + length;
        }
    } else {
        long grown = file.size();
        if (!crcOfFile(me, file, grown, &crc)) {
            forgetFile(me);
            return 0;
        }
        newEnd = static_cast<std::uint64_t>(grown);
    }
    if (!file.writeWord(kHistoryCrcOffset, crc)) {
        forgetFile(me);
        return 0;
    }
    // The undo record is removed only after the new CRC word is written. A cut between the two
    // does no harm, as the check then passes and the start-up drops the undo record.
    knowFile(me, newEnd, crc);
    removeUndo(me);
    return 1;
}

// Old records are not converted: the file of an earlier version is replaced by an empty one of the
// current version.
int CCircularBuffer_updateFile(CCircularBuffer* me, std::uint32_t /*versionFound*/) { return replaceFile(me); }
