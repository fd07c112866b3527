/*
 * Keeps a segment's records in a memory image and stores them as one block in a file, with an
 * optional ".bak" beside it. Parameters come in through the table of thunks; reads and writes go
 * through shared helpers, which are handed the flush to use. A flush first copies the current file
 * to the backup if asked to, then writes the block to a fresh file and puts that in the current
 * file's place. A load takes the first of current file and backup that parses.
 */
#include "model/CFileSegment.h"

#include <cstring>
#include <mutex>
#include <new>
#include <string>
#include <vector>

#include "base/ByteOrder.h"
#include "base/CDataType.h"
#include "framework/FrameworkMemory.h"
#include "model/ParameterStorageIo.h"
#include "model/SegmentCommon.h"
#include "model/SegmentImage.h"
#include "model/SegmentLock.h"

namespace {

// Largest segment file a load reads.
constexpr int kMaxFileSize = 1 << 24;
// Copying in small pieces lets the backup work from a fixed buffer, whatever the size of the file.
constexpr int kBackupPiece = 64;

// The cast requires base to be the first field of CFileSegment.
CFileSegment* fileSegmentSelf(StorageSegment* segment) { return reinterpret_cast<CFileSegment*>(segment); }

int readThunk(StorageSegment* me, std::uint32_t index, int dataType, void* destination, std::uint32_t capacity) {
    return CFileSegment_read(fileSegmentSelf(me), index, dataType, destination, capacity);
}
int writeThunk(StorageSegment* me, std::uint32_t index, int dataType, std::uint8_t count, const void* source) {
    return CFileSegment_write(fileSegmentSelf(me), index, dataType, count, source);
}
// The flush of a record kept in the image: none now.
int keepInImage(CFileSegment* /*me*/) { return 0; }
int writeUnflushedThunk(StorageSegment* me, std::uint32_t index, int dataType, std::uint8_t count,
                        const void* source) {
    // Passing keepInImage as the flush leaves the file alone even for a write-through segment. The
    // record reaches the file with the next real flush, which writes the whole image.
    return segmentWrite(fileSegmentSelf(me), index, dataType, count, source, keepInImage);
}
int flushThunk(StorageSegment* me) { return CFileSegment_flush(fileSegmentSelf(me)); }
int loadThunk(StorageSegment* me) { return CFileSegment_load(fileSegmentSelf(me)); }
void signalThunk(StorageSegment* me) { CFileSegment_signalVuvudFail(fileSegmentSelf(me)); }
void unreportThunk(StorageSegment* me) { CFileSegment_unreportVuvudFail(fileSegmentSelf(me)); }

const StorageSegmentVtbl kVtbl = {readThunk,   writeThunk,    flushThunk,         loadThunk,
                                  signalThunk, unreportThunk, writeUnflushedThunk};

// The fresh file and the backup append their suffixes to this name, so a change here moves all
// three.
std::string fileName(const CFileSegment* me) {
    return std::string(me->path) + "." + std::to_string(kSegmentGeneration);
}

// Copies the current file into the backup in pieces of 64 bytes: 0, or 1
// when the current file cannot be read (no backup is made then).
int copyToBackup(CFileSegment* me) {
    const std::string current = fileName(me);
    StorageHandle from = parameterStorageOpenFile(me->itsAdapter, current, kFileOpenReadOnly, 0);
    if (from == kNoStorageHandle) {
        return 1;
    }
    StorageHandle to = parameterStorageOpenFile(me->itsAdapter, current + ".bak", kFileOpenCreate, kFileCreateMode);
    // A backup that cannot be opened is skipped and still gives 0; the result speaks for the
    // current file alone.
    if (to != kNoStorageHandle) {
        std::uint8_t piece[kBackupPiece];
        int got;
        // A file of 150 bytes is copied as 64, 64 and 22, and the following read of 0 ends the
        // loop. A negative result ends it as well.
        while ((got = parameterStorageRead(me->itsAdapter, from, piece, kBackupPiece)) > 0) {
            if (parameterStorageWrite(me->itsAdapter, to, piece, got) != got) {
                break;
            }
        }
        parameterStorageClose(me->itsAdapter, to);
    }
    parameterStorageClose(me->itsAdapter, from);
    return 0;
}

// Writes the block into a new file and puts it in place of "<path>.1".
int writeBlock(CFileSegment* me, const std::vector<std::uint8_t>& block) {
    const std::string target = fileName(me);
    // The current file is not touched while the fresh one is being written, so a flush cut off
    // here leaves the previous block in place.
    const std::string fresh = target + kFreshFileSuffix;
    StorageHandle file = parameterStorageOpenFile(me->itsAdapter, fresh, kFileOpenCreate, kFileCreateMode);
    if (file == kNoStorageHandle) {
        return 1;
    }
    std::uint8_t magic[2];
    putBe16(magic, kSegmentMagic);
    const int length = static_cast<int>(block.size());
    // The magic is written over the first two bytes as the last step, and only if the whole block
    // went out.
    bool ok = parameterStorageWrite(me->itsAdapter, file, block.data(), length) == length &&
              parameterStorageSeek(me->itsAdapter, file, 0) == 0 &&
              parameterStorageWrite(me->itsAdapter, file, magic, 2) == 2;
    // The close comes first in the expression so that it runs after a failed write too. A file
    // whose close failed is not put in place.
    ok = parameterStorageClose(me->itsAdapter, file) == 0 && ok;
    if (ok && parameterStorageReplaceFile(fresh, target) == 0) {
        return 0;
    }
    // Reached when writing, closing or replacing failed; removes what is left of the fresh file.
    parameterStorageRemoveFile(fresh);
    return 1;
}

// Reads a whole file: true with its bytes, false when it cannot be read.
bool readFile(CFileSegment* me, const std::string& name, std::vector<std::uint8_t>& bytes) {
    StorageHandle file = parameterStorageOpenFile(me->itsAdapter, name, kFileOpenReadWrite, 0);
    if (file == kNoStorageHandle) {
        return false;
    }
    int size = parameterStorageSize(me->itsAdapter, file);
    // A negative size means the query failed. The limit of 1 << 24 is 16777216 bytes and is tested
    // before the resize, so an oversized file does not cause a huge allocation.
    bool ok = size >= 0 && size <= kMaxFileSize;
    if (ok) {
        bytes.resize(static_cast<std::size_t>(size));
        ok = parameterStorageRead(me->itsAdapter, file, bytes.data(), size) == size;
    }
    parameterStorageClose(me->itsAdapter, file);
    return ok;
}

}  // namespace

int CFileSegment_Init(CFileSegment* me, const char* path, int writeThrough, int backup) {
    // A path that is too long is refused and not cut, since a shortened path would name a
    // different file.
    if (path == nullptr || std::strlen(path) > kSegmentPathMax) {
        return 1;
    }
    me->base.vtbl = &kVtbl;
    me->backup = backup != 0 ? 1 : 0;
    std::strncpy(me->path, path, kSegmentPathMax);
    // strncpy adds no terminator when the path is exactly kSegmentPathMax characters long, so it
    // is set here.
    me->path[kSegmentPathMax] = '\0';
    if (RiCOSMutex_init(&me->mutex) != 1) {
        return 1;
    }
    me->vuvudFail.store(0);
    me->writeThrough = writeThrough != 0 ? 1 : 0;
    me->flushPending.store(0);
    me->itsAdapter = parameterStorageAdapter();
    me->records = new (std::nothrow) SegmentImage();
    return me->records == nullptr ? 1 : 0;
}

CFileSegment* CFileSegment_Create(const char* path, int writeThrough, int backup) {
    auto* me = static_cast<CFileSegment*>(frameworkAlloc(sizeof(CFileSegment)));
    if (me == nullptr) {
        return nullptr;
    }
    if (CFileSegment_Init(me, path, writeThrough, backup) != 0) {
        CFileSegment_Cleanup(me);
        frameworkFree(me);
        return nullptr;
    }
    return me;
}

void CFileSegment_Cleanup(CFileSegment* me) {
    // Both pointers are null afterwards, so a repeated cleanup does nothing.
    delete me->records;
    me->records = nullptr;
    if (me->base.vtbl != nullptr) {
        RiCOSMutex_cleanup(&me->mutex);
        me->base.vtbl = nullptr;
    }
}

void CFileSegment_Destroy(CFileSegment* me) {
    if (me == nullptr) {
        return;
    }
    CFileSegment_Cleanup(me);
    frameworkFree(me);
}

StorageSegment* CFileSegment_getStorageSegment(CFileSegment* me) { return me == nullptr ? nullptr : &me->base; }

int CFileSegment_read(CFileSegment* me, std::uint32_t index, int dataType, void* destination, std::uint32_t capacity) {
    return segmentRead(me, index, dataType, destination, capacity);
}

int CFileSegment_write(CFileSegment* me, std::uint32_t index, int dataType, std::uint8_t elementCount, const void* source) {
    return segmentWrite(me, index, dataType, elementCount, source, CFileSegment_flush);
}

int CFileSegment_flush(CFileSegment* me) {
    if (segmentFlushHeld(me)) {
        return 1;
    }
    int result = 0;
    // A failed backup does not stop the flush. The new block is still written, but the result
    // stays 1, for instance when there is no current file yet to copy.
    if (me->backup != 0 && copyToBackup(me) != 0) {
        result = 1;
    }
    // Held until the file has been replaced, so no write under this mutex alters the records
    // meanwhile and two flushes do not write the same fresh file at once.
    SegmentLock lock(&me->mutex);
    std::vector<std::uint8_t> block;
    if (!segmentBuildBlock(me->itsAdapter, me->records, block)) {
        // Nothing has been written at this point, so the current file keeps its last block.
        return 1;
    }
    if (writeBlock(me, block) != 0) {
        result = 1;
    }
    return result;
}

int CFileSegment_load(CFileSegment* me) {
    const std::string name = fileName(me);
    // The order matters: the backup holds an older state and is used when the current file is
    // unreadable or does not parse.
    for (const std::string& candidate : {name, name + ".bak"}) {
        std::vector<std::uint8_t> bytes;
        if (!readFile(me, candidate, bytes)) {
            continue;
        }
        // Taken after the file has been read, so users of the image wait for the parse and not for
        // the file access.
        SegmentLock lock(&me->mutex);
        // The file holds nothing but the block, so here the end of the data can serve as the
        // block's limit.
        if (me->records->parse(bytes.data(), bytes.size(), SegmentImage::Extent::UpToEnd) == 0) {
            return 0;
        }
    }
    // Reached when neither candidate could be used. A damaged current file gives 1 even if there
    // is no backup, because stored values were lost.
    SegmentLock lock(&me->mutex);
    me->records->clear();
    // Neither file was ever written: nothing was stored, nothing is lost.
    return parameterStorageFileAbsent(name) && parameterStorageFileAbsent(name + ".bak") ? 0 : 1;
}

void CFileSegment_signalVuvudFail(CFileSegment* me) { me->vuvudFail.store(1); }

// Hands over the flush so that one held back during the power failure can be made up for.
void CFileSegment_unreportVuvudFail(CFileSegment* me) { segmentUnreportVuvudFail(me, CFileSegment_flush); }

// This is the path without the generation suffix. The pointer leads into the segment and is valid
// as long as the segment exists.
const char* CFileSegment_getPath(const CFileSegment* me) { return me->path; }

CAdapter* CFileSegment_getItsAdapter(const CFileSegment* me) { return me->itsAdapter; }

void CFileSegment_setItsAdapter(CFileSegment* me, CAdapter* adapter) { me->itsAdapter = adapter; }
