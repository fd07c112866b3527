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

std::vector<int> numbersInUse(Cfd* me) {
    std::vector<int> numbers;
    TableLock lock(me);
    RiCMapIterator it;
    for (frameworkMapIterFirst(&me->map, &it); !frameworkMapIterAtEnd(&it); frameworkMapIterNext(&it)) {
        numbers.push_back(frameworkMapIterKey(&it));
    }
    return numbers;
}

}  // namespace

int Cfd_Init(Cfd* me) {
    frameworkMapInit(&me->map);
    me->nextCandidate = 0;
    if (RiCOSMutex_init(&me->mutex) == 0) {
        adapterPrint("%s: Error: RiCOSMutex_init() failed\n", "Cfd_Init");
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
        if (Cfd_getFileOp(me, number) != nullptr) {
            Cfd_removeFd(me, number);
        }
    }
    RiCOSMutex_cleanup(&me->mutex);
    frameworkMapCleanup(&me->map);
}

void Cfd_releaseAll(Cfd* me) {
    for (int number : numbersInUse(me)) {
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
        frameworkMapAdd(&me->map, candidate, list);
        return candidate;
    }
    adapterPrint("%s: Error: no free fd found\n", "Cfd_getNewFd");
    return kAdapterError;
}

FileOp* Cfd_getFileOp(Cfd* me, AdapterFd fd) {
    if (me == nullptr) {
        return nullptr;
    }
    TableLock lock(me);
    // the table holds a record for every number it holds, so an absent
    // record is an unknown number: no message
    return CfdList_getFileOp(static_cast<CfdList*>(frameworkMapLookUp(&me->map, fd)));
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
        frameworkMapRemoveKey(&me->map, fd);
    }
    CfdList_Destroy(list);
    return 0;
}

CfdList* Cfd_takeFd(Cfd* me, AdapterFd fd) {
    TableLock lock(me);
    auto* list = static_cast<CfdList*>(frameworkMapLookUp(&me->map, fd));
    if (list != nullptr) {
        frameworkMapRemoveKey(&me->map, fd);
    }
    return list;
}

int Cfd_count(Cfd* me) {
    TableLock lock(me);
    return static_cast<int>(frameworkMapSize(&me->map));
}
