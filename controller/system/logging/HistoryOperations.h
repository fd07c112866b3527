#ifndef HISTORY_OPERATIONS_H
#define HISTORY_OPERATIONS_H

// What the event, error and parameter histories do alike: activation,
// clearing, deleting the file, handing an entry to the buffer, the
// power-failure notices and the walk of a read-out; and, for the two
// parameter histories, reading a parameter's value back. Each history's own file
// calls these with its record; they use the fields every history has
// (lock, active, file path, format version, capacity, power failing,
// adapter, circular buffer). Lock order: the history's lock, then the
// buffer's.

#include <chrono>
#include <cstdio>
#include <cstring>
#include <thread>

#include "adapter/CAdapter.h"
#include "system/logging/CCircularBuffer.h"
#include "base/CDataType.h"
#include "model/CParameter.h"
#include "model/CParameterManager.h"
#include "framework/Framework.h"
#include "system/logging/HistoryDefs.h"
#include "model/ParameterTypes.h"
#include "sim/SimBoard.h"

namespace history_operations {

template <class History>
struct HistoryLock {
    explicit HistoryLock(History* history) : me(history) { frameworkMutexLock(&me->lock); }
    ~HistoryLock() { frameworkMutexUnlock(&me->lock); }
    HistoryLock(const HistoryLock&) = delete;
    HistoryLock& operator=(const HistoryLock&) = delete;
    History* me;
};

// Switches the history on, creating and starting its buffer the first time.
// 0 active, 1 no buffer.
template <class History>
int activate(History* me, std::uint32_t recordSize) {
    HistoryLock<History> lock(me);
    if (me->itsCircularBuffer == nullptr) {
        CCircularBuffer* buffer = CCircularBuffer_Create(me->capacity, me->filePath, me->formatVersion, recordSize);
        if (buffer != nullptr && CCircularBuffer_startBehavior(buffer) != 1) {
            CCircularBuffer_Destroy(buffer);
            buffer = nullptr;
        }
        me->itsCircularBuffer = buffer;
    }
    if (me->itsCircularBuffer == nullptr) {
        return 1;
    }
    me->active.store(1);
    return 0;
}

// Deletes the history file unless a power failure is signalled. 0 deleted
// or absent, 1 not deleted. The caller may hold the history's lock.
template <class History>
int clearFile(History* me) {
    int result = 1;
    CCircularBuffer* buffer = me->itsCircularBuffer;
    CCircularBuffer_lock(buffer);
    if (me->vuvudFailing.load() != 1) {
        char address[kHistoryPathSize + 16];
        std::snprintf(address, sizeof address, "%s:%i", me->filePath, kHistoryOpenFlags);
        AdapterFd fd =
            me->itsAdapter == nullptr ? -1 : CAdapter_open(me->itsAdapter, kHwFile, address, nullptr, nullptr);
        if (fd < 0) {
            result = 0;
        } else {
            CAdapter_close(me->itsAdapter, fd);
            result = std::remove(simBoardPath(me->filePath).c_str()) == 0 ? 0 : 1;
        }
    }
    CCircularBuffer_unlock(buffer);
    return result;
}

// 0 switch off, 1 delete the file, 2 switch off, drop the buffer and delete
// the file; 0 done, 1 failed or another mode.
template <class History>
int clear(History* me, int mode) {
    HistoryLock<History> lock(me);
    switch (mode) {
    case eHistorySwitchOff:
        me->active.store(0);
        return 0;
    case eHistoryDeleteFile:
        return clearFile(me);
    case eHistoryDrop:
        me->active.store(0);
        if (me->itsCircularBuffer != nullptr) {
            // entries still queued to the buffer end with it in memory: no
            // file comes back behind the deletion
            CCircularBuffer_lock(me->itsCircularBuffer);
            me->itsCircularBuffer->initialised = 0;
            CCircularBuffer_unlock(me->itsCircularBuffer);
            CCircularBuffer_terminate(me->itsCircularBuffer);
            me->itsCircularBuffer = nullptr;
        }
        return clearFile(me);
    default:
        return 1;
    }
}

// Copies the stored entry (size bytes) into a new block and queues it to the
// buffer, when the history has one and is on; otherwise drops it.
template <class History>
void addStored(History* me, const std::uint8_t* stored, std::uint32_t size) {
    HistoryLock<History> lock(me);
    if (me->itsCircularBuffer == nullptr || me->active.load() != 1) {
        return;
    }
    void* block = frameworkAlloc(size);
    if (block == nullptr) {
        return;
    }
    std::memcpy(block, stored, size);
    CCircularBuffer_storeItem(me->itsCircularBuffer, block, static_cast<std::int32_t>(size));
}

// Under the history's lock: a buffer that an activation creates meanwhile
// in another thread is seen whole or not at all.
template <class History>
void signalVuvudFail(History* me) {
    HistoryLock<History> lock(me);
    me->vuvudFailing.store(1);
    if (me->itsCircularBuffer != nullptr) {
        CCircularBuffer_signalVuvudFail(me->itsCircularBuffer);
    }
}

template <class History>
void unreportVuvudFail(History* me) {
    HistoryLock<History> lock(me);
    me->vuvudFailing.store(0);
    if (me->itsCircularBuffer != nullptr) {
        CCircularBuffer_unreportVuvudFail(me->itsCircularBuffer);
    }
}

// A read-out: for every stored entry (size bytes), newest first, that
// select(entry) takes, a copy goes to make(copy), which takes it over and
// answers the log item (null: not made); destroy frees an item that could
// not be appended. A new list, or null when no item was appended.
template <class History, class Select, class Make, class DestroyItem>
RiCList* getItems(History* me, std::uint32_t size, Select select, Make make, DestroyItem destroy) {
    HistoryLock<History> lock(me);
    CCircularBuffer* buffer = me->itsCircularBuffer;
    if (buffer == nullptr) {
        return nullptr;
    }
    RiCList* list = frameworkListCreate();
    if (list == nullptr) {
        return nullptr;
    }
    CCircularBuffer_lock(buffer);
    RiCIterator it;
    for (void* entry = CCircularBuffer_getFirstItem(buffer, &it); !CCircularBuffer_isAtEnd(buffer, &it);
         entry = CCircularBuffer_getNextItem(buffer, &it)) {
        if (entry == nullptr || !select(static_cast<const std::uint8_t*>(entry))) {
            continue;
        }
        void* copy = frameworkAlloc(size);
        if (copy == nullptr) {
            continue;
        }
        std::memcpy(copy, entry, size);
        auto* item = make(copy);
        if (item == nullptr) {
            continue;
        }
        std::size_t before = frameworkListSize(list);
        frameworkListAdd(list, item);
        if (frameworkListSize(list) == before) {
            destroy(item);
        }
    }
    CCircularBuffer_unlock(buffer);
    if (frameworkListIsEmpty(list)) {
        frameworkListDestroy(list);
        return nullptr;
    }
    return list;
}

// True for a parameter whose value never goes into a history.
inline bool isSecretParameter(std::uint16_t index) {
    for (std::uint16_t secret : kHistorySecretParameters) {
        if (index == secret) {
            return true;
        }
    }
    return false;
}

// Outcome of one read of a parameter's value.
enum class ReadBack { kDone, kBusy, kNoEntry };

// Reads one element of (index, subindex) of data type t (size s) at level 9
// into an entry's value field, in its logged form: a text as its length byte
// and the characters (kNoEntry for a length byte above 247), a time stamp as
// its 8 + 4 bytes, anything else as it is held.
inline ReadBack readValueOnce(CParameterManager* manager, std::uint16_t index, std::uint8_t subindex, int t, int s,
                              std::uint8_t* value) {
    int result = eParamFailure;
    if (t == VECTOR) {
        std::uint8_t text[kVectorSize] = {};
        result = CParameterManager_getValueInternal(manager, index, subindex, text, kVectorSize);
        if (result == eParamDone) {
            std::uint8_t length = text[kVectorLengthByte];
            if (length > kVectorMaxLength) {
                return ReadBack::kNoEntry;
            }
            value[0] = length;
            std::memcpy(value + 1, text, length);
        }
    } else if (t == TIME96) {
        std::uint8_t time[kTime96ElementSize] = {};
        result = CParameterManager_getValueInternal(manager, index, subindex, time, kTime96ElementSize);
        if (result == eParamDone) {
            std::memcpy(value, time, 8);
            std::memcpy(value + 8, time + 8, 4);
        }
    } else if (s > 0 && s <= kParameterHistoryValueSize) {
        result = CParameterManager_getValueInternal(manager, index, subindex, value, static_cast<std::uint16_t>(s));
    }
    if (result == eParamDone) {
        return ReadBack::kDone;
    }
    return result == eParamRemoteTimeout ? ReadBack::kBusy : ReadBack::kNoEntry;
}

// Fills the entry's data type and value field from (index, subindex): the
// parameter is looked up and, with readValue, read at level 9, up to
// kParameterReadBackTries times while the remote node is busy, each time
// after the parameter completed a transfer or write, at the latest after
// kParameterReadBackPauseUs. Without readValue the value field stays zero. False (no entry to make) for an index without parameter, a failed
// read or a text whose length byte is above 247.
inline bool readBack(CParameterManager* manager, std::uint16_t index, std::uint8_t subindex, bool readValue,
                     ParameterHistoryEntry* entry) {
    std::memset(entry->value, 0, sizeof entry->value);
    CParameter* parameter = manager == nullptr ? nullptr : CParameterManager_findParameter(manager, index);
    if (parameter == nullptr) {
        return false;
    }
    const int t = CParameter_getDataType(parameter);
    const int s = CDataType_getSize(t);
    ReadBack outcome = ReadBack::kDone;
    if (readValue) {
        auto readOnce = [&] {
            outcome = readValueOnce(manager, index, subindex, t, s, entry->value);
            return outcome == ReadBack::kBusy ? eParamRemoteTimeout : eParamDone;
        };
        CParameter_askUntilCompleteWith(parameter, kParameterReadBackTries, kParameterReadBackPauseUs, readOnce);
    }
    if (outcome != ReadBack::kDone) {
        return false;
    }
    entry->dataType = static_cast<std::uint32_t>(t);
    return true;
}

}  // namespace history_operations

#endif
