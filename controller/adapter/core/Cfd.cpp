/*
 * Hands out adapter descriptor numbers and keeps one record for each. An entry is held twice: in a
 * map, used under the mutex for allocation, removal and listing, and in an array of atomic
 * pointers indexed by number, which Cfd_getFileOp reads without the lock. addRecord and
 * removeRecord change both together. Records are destroyed, and devices called, outside the lock.
 */
#include "adapter/core/Cfd.h"

#include <vector>

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"

namespace {

struct TableLock {
    explicit TableLock(Cfd* table) : me(table) { frameworkMutexLock(&me->mutex); }
    ~TableLock() { frameworkMutexUnlock(&me->mutex); }
    TableLock(const TableLock&) = delete;
    TableLock& operator=(const TableLock&) = delete;
    Cfd* me;
};

// Copies the numbers so that callers can loop without the lock or a live map iterator, since the
// calls made in those loops take the mutex and remove entries.
std::vector<int> numbersInUse(Cfd* me) {
    std::vector<int> numbers;
    TableLock lock(me);
    RiCMapIterator it;
    for (frameworkMapIterFirst(&me->map, &it); !frameworkMapIterAtEnd(&it); frameworkMapIterNext(&it)) {
        numbers.push_back(frameworkMapIterKey(&it));
    }
    return numbers;
}

static_assert(std::atomic<CfdList*>::is_always_lock_free, "the slots are read without the lock");

bool inRange(AdapterFd fd) { return fd >= 0 && fd <= kCfdMaxFd; }

// Both under the table's lock.
void addRecord(Cfd* me, AdapterFd fd, CfdList* list) {
    frameworkMapAdd(&me->map, fd, list);
    // The release store pairs with the acquire load in Cfd_getFileOp: a thread that sees the
    // pointer also sees the finished record.
    me->slots[fd].store(list, std::memory_order_release);
}

// The array index is not checked here; callers first find fd in the map, which holds only numbers
// within 0..kCfdMaxFd.
void removeRecord(Cfd* me, AdapterFd fd) {
    frameworkMapRemoveKey(&me->map, fd);
    me->slots[fd].store(nullptr, std::memory_order_release);
}

void freeSlots(Cfd* me) {
    frameworkFree(me->slots);
    me->slots = nullptr;
}

}  // namespace

int Cfd_Init(Cfd* me) {
    // Set up before anything can fail, because Cfd_Create cleans the map up after a failed call.
    frameworkMapInit(&me->map);
    me->nextCandidate = 0;
    // zero-filled: every slot empty (a null pointer), the pages mapped as used
    me->slots = static_cast<std::atomic<CfdList*>*>(
        frameworkAlloc(sizeof(std::atomic<CfdList*>) * (static_cast<std::size_t>(kCfdMaxFd) + 1)));
    if (me->slots == nullptr) {
        adapterPrint("%s: Error: no memory for the table\n", "Cfd_Init");
        return 0;
    }
    if (RiCOSMutex_init(&me->mutex) == 0) {
        adapterPrint("%s: Error: RiCOSMutex_init() failed\n", "Cfd_Init");
        freeSlots(me);
        return 0;
    }
    return 1;
}

void Cfd_Cleanup(Cfd* me) {
    for (int number : numbersInUse(me)) {
        FileOp* op = Cfd_getFileOp(me, number);
        if (op != nullptr && op->close != nullptr && op->instance != nullptr) {
            op->close(op->instance, number);
        }
        // Looked up again because a device's close may have removed the number itself;
        // CDFile_close, for one, leaves it in the table.
        if (Cfd_getFileOp(me, number) != nullptr) {
            Cfd_removeFd(me, number);
        }
    }
    RiCOSMutex_cleanup(&me->mutex);
    frameworkMapCleanup(&me->map);
    freeSlots(me);
}

void Cfd_releaseAll(Cfd* me) {
    for (int number : numbersInUse(me)) {
        // Taken out first, so that no new look-up finds the record while it is released and
        // destroyed.
        CfdList* list = Cfd_takeFd(me, number);
        FileOp* op = CfdList_getFileOp(list);
        if (op != nullptr && op->release != nullptr && op->instance != nullptr) {
            op->release(op->instance, op);
        }
        CfdList_Destroy(list);
    }
}

Cfd* Cfd_Create(void) {
    auto* me = static_cast<Cfd*>(frameworkAlloc(sizeof(Cfd)));
    if (me != nullptr && Cfd_Init(me) == 0) {
        frameworkMapCleanup(&me->map);
        frameworkFree(me);
        return nullptr;
    }
    return me;
}

void Cfd_Destroy(Cfd* me) {
    if (me == nullptr) {
        return;
    }
    Cfd_Cleanup(me);
    frameworkFree(me);
}

AdapterFd Cfd_getNewFd(Cfd* me) {
    TableLock lock(me);
    // Tries each of the 32768 numbers at most once. With nextCandidate 5 and the numbers 5 and 6
    // in use it returns 7 and leaves 8 for the next call; after 0x7FFF the search goes on at 0.
    for (int tries = 0; tries <= kCfdMaxFd; ++tries) {
        int candidate = me->nextCandidate;
        me->nextCandidate = (candidate >= kCfdMaxFd) ? 0 : candidate + 1;
        if (frameworkMapLookUp(&me->map, candidate) != nullptr) {
            continue;
        }
        CfdList* list = CfdList_Create();
        if (list == nullptr) {
            adapterPrint("%s: Error: CfdList_Create() failed\n", "Cfd_getNewFd");
            continue;
        }
        addRecord(me, candidate, list);
        return candidate;
    }
    adapterPrint("%s: Error: no free fd found\n", "Cfd_getNewFd");
    return kAdapterError;
}

FileOp* Cfd_getFileOp(Cfd* me, AdapterFd fd) {
    if (me == nullptr) {
        return nullptr;
    }
    // the table holds a record for every number it holds, so an absent
    // record is an unknown number: no message
    return inRange(fd) ? CfdList_getFileOp(me->slots[fd].load(std::memory_order_acquire)) : nullptr;
}

int Cfd_removeFd(Cfd* me, AdapterFd fd) {
    CfdList* list = nullptr;
    {
        TableLock lock(me);
        list = static_cast<CfdList*>(frameworkMapLookUp(&me->map, fd));
        if (list == nullptr) {
            adapterPrint("%s: Error: Cfd_getItsCfdList_Key() failed\n", "Cfd_removeFd");
            return kAdapterError;
        }
        removeRecord(me, fd);
    }
    // The number is already out of the map and the array, so new look-ups miss it, but record
    // pointers fetched earlier become invalid here.
    CfdList_Destroy(list);
    return 0;
}

CfdList* Cfd_takeFd(Cfd* me, AdapterFd fd) {
    TableLock lock(me);
    // An unknown number gives null without a message, unlike in Cfd_removeFd.
    auto* list = static_cast<CfdList*>(frameworkMapLookUp(&me->map, fd));
    if (list != nullptr) {
        removeRecord(me, fd);
    }
    return list;
}

int Cfd_count(Cfd* me) {
    TableLock lock(me);
    return static_cast<int>(frameworkMapSize(&me->map));
}
