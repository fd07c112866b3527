/*
 * Gives block-wise access to one file through the adapter's open, read, lseek and close calls.
 * Create opens the file and records its size, successful reads advance position, and isAtEnd
 * compares the two. A failed or refused read goes through fail, which makes later reads fail as
 * well, so the object is then only good for being destroyed.
 */
#include "update/CBinaryFileReader.h"

#include <unistd.h>

#include <new>

#include "adapter/CAdapter.h"
#include "adapter/OHardware.h"
#include "framework/FrameworkMemory.h"
#include "update/UpdateFileAccess.h"

namespace {

constexpr int kBinaryFileReaderFailed = -1;

// Leaves fd as it is, so Destroy still closes the file after a failure.
int fail(CBinaryFileReader* me) {
    me->size = -1;
    return kBinaryFileReaderFailed;
}

}  // namespace

CBinaryFileReader* CBinaryFileReader_Create(const char* path) {
    void* memory = frameworkAlloc(sizeof(CBinaryFileReader));
    if (memory == nullptr) {
        return nullptr;
    }
    auto* me = new (memory) CBinaryFileReader();
    me->fd = -1;
    me->size = -1;
    me->position = 0;
    me->itsCAdapter = OHardware_getAdapter();
    std::int32_t fd = -1;
    std::int32_t size = -1;
    // A failed open still yields an object, with fd and size at -1; null is returned only when the
    // allocation fails.
    if (updateOpenFile(me->itsCAdapter, path, &fd, &size)) {
        me->fd = fd;
        me->size = size;
    }
    return me;
}

void CBinaryFileReader_Destroy(CBinaryFileReader* me) {
    if (me == nullptr) {
        return;
    }
    if (me->fd >= 0) {
        CAdapter_close(me->itsCAdapter, me->fd);
    }
    frameworkFree(me);
}

std::int32_t CBinaryFileReader_getSize(const CBinaryFileReader* me) { return me->size; }
std::int32_t CBinaryFileReader_getPosition(const CBinaryFileReader* me) { return me->position; }

bool CBinaryFileReader_isAtEnd(const CBinaryFileReader* me) {
    return me->fd < 0 || me->size < 0 || me->position >= me->size;
}

int CBinaryFileReader_readFirstBlock(CBinaryFileReader* me, std::uint8_t* buffer, int length) {
    if (me->fd < 0 || me->size < 0 || buffer == nullptr || length < 1) {
        return fail(me);
    }
    if (me->position > 0) {
        if (CAdapter_lseek(me->itsCAdapter, me->fd, 0, SEEK_SET) != 0) {
            return fail(me);
        }
        me->position = 0;
    }
    return CBinaryFileReader_readNextBlock(me, buffer, length);
}

int CBinaryFileReader_readNextBlock(CBinaryFileReader* me, std::uint8_t* buffer, int length) {
    if (me->fd < 0 || me->size < 0 || buffer == nullptr || length < 1) {
        return fail(me);
    }
    const int count = CAdapter_read(me->itsCAdapter, me->fd, buffer, length);
    // Zero bytes are accepted only once position has reached size, so reading a 250-byte file
    // again after its end returns 0.
    if (count < 0 || (count == 0 && me->position < me->size)) {
        return fail(me);  // an early end of the file would never reach the end
    }
    me->bufferCount = static_cast<std::int16_t>(count);
    me->position += count;
    return count;
}
