/*
 * Records parameter changes in a history file. The caller's thread reads the changed value back,
 * stamps it and sends it as an event to the history's own task; the task turns the entry into its
 * stored bytes and hands them to the shared history operations. Those operations also do the
 * switching on, clearing, read-out and power-fail handling, working on the fields set during
 * initialisation. A change is recorded only after the history has been both started and activated.
 */
#include "CParameterHistory.h"

#include <sys/time.h>

#include <chrono>
#include <cstring>
#include <thread>

#include "CDataType.h"
#include "CParameter.h"
#include "CParameterLogItem.h"
#include "CParameterManager.h"
#include "HistoryOperations.h"
#include "ModelEvents.h"
#include "OHardware.h"
#include "ParameterTypes.h"
#include "SimClock.h"

namespace ops = history_operations;

namespace {

// Runs for events sent by logChange. The id is checked before the cast, because only this event
// type carries an entry.
int dispatchHistory(void* owner, std::int16_t id) {
    auto* me = static_cast<CParameterHistory*>(owner);
    if (id != evParameterHistoryEntry_id) {
        return eventNotConsumed;
    }
    auto* event = reinterpret_cast<const evParameterHistoryEntry*>(frameworkCurrentEvent(&me->ric_reactive));
    CParameterHistory_addEntry(me, &event->entry);
    return eventConsumed;
}

void initialHistory(void* owner) { static_cast<CParameterHistory*>(owner)->rootState = eParameterHistoryReady; }
void destroyHistory(void* owner) { CParameterHistory_Destroy(static_cast<CParameterHistory*>(owner)); }
void cleanupHistory(void* owner) { CParameterHistory_Cleanup(static_cast<CParameterHistory*>(owner)); }
void freeHistory(void* owner) { frameworkFree(owner); }

// Lets the framework drive the object through plain function pointers. The destroy entry cleans up
// and frees, while the cleanup entry leaves the memory allocated.
const RiCReactiveVtbl kHistoryVtbl = {dispatchHistory, initialHistory, destroyHistory, cleanupHistory,
                                      freeHistory};

// Outcome of one read of the changed value.
enum class ReadBack { kDone, kBusy, kNoEntry };

// Reads one element of (index, subindex) of data type t (size s) into the
// entry's value field, in its logged form.
ReadBack readValue(CParameterManager* manager, std::uint16_t index, std::uint8_t subindex, int t, int s,
                   std::uint8_t* value) {
    // Stays a failure when the type is neither VECTOR nor TIME96 and its size is zero or larger
    // than the value field, so such a change gets no entry.
    int result = eParamFailure;
    if (t == VECTOR) {
        std::uint8_t text[kVectorSize] = {};
        result = CParameterManager_getValueInternal(manager, index, subindex, text, kVectorSize);
        if (result == eParamDone) {
            // The length comes from the device, so it is bounded before it sizes the copy. The
            // logged form puts it first: a text of 5 characters gives value[0] = 5 and the
            // characters in value[1] to value[5].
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
            // Keeps the first 12 bytes of the element at their offsets; anything behind them is
            // not logged.
            std::memcpy(value, time, 8);
            std::memcpy(value + 8, time + 8, 4);
        }
    } else if (s > 0 && s <= kParameterHistoryValueSize) {
        result = CParameterManager_getValueInternal(manager, index, subindex, value, static_cast<std::uint16_t>(s));
    }
    if (result == eParamDone) {
        return ReadBack::kDone;
    }
    // Only a remote timeout is worth another try. Every other failure ends the attempt at once.
    return result == eParamRemoteTimeout ? ReadBack::kBusy : ReadBack::kNoEntry;
}

// Compares the index alone, so all subindexes of a listed parameter are covered.
bool isSecret(std::uint16_t index) {
    for (std::uint16_t secret : kHistorySecretParameters) {
        if (index == secret) {
            return true;
        }
    }
    return false;
}

}  // namespace

CParameterHistory* CParameterHistory_Create(void) {
    auto* me = static_cast<CParameterHistory*>(frameworkAlloc(sizeof(CParameterHistory)));
    if (me != nullptr) {
        CParameterHistory_Init(me);
        frameworkSetStatusFlag(&me->ric_reactive, 1);
    }
    return me;
}

// Leaves the history switched off and without a buffer. Path, format version and capacity have to
// be in place before activate, which works from this object.
void CParameterHistory_Init(CParameterHistory* me) {
    frameworkTaskInit(&me->ric_task);
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kHistoryVtbl);
    me->active.store(0);
    me->vuvudFailing.store(0);
    me->itsCircularBuffer = nullptr;
    me->rootState = eParameterHistoryReady;
    if (RiCOSMutex_init(&me->lock) != 1) {
        std::printf("%s: Error: RiCOSMutex_init() failed\n", "CParameterHistory_Init");
    }
    me->itsAdapter = OHardware_getAdapter();
    std::snprintf(me->filePath, sizeof me->filePath, "%s", kParameterHistoryPath);
    me->formatVersion = kHistoryFormatVersion;
    me->capacity = kParameterHistoryCapacity;
    me->itsParameterManager = CParameterManager_getInstance();
}

// The buffer is only unlinked here, not destroyed, so a caller that has to dispose of it must
// fetch the pointer beforehand.
void CParameterHistory_Cleanup(CParameterHistory* me) {
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    RiCOSMutex_cleanup(&me->lock);
    me->itsCircularBuffer = nullptr;
    me->itsAdapter = nullptr;
    me->itsParameterManager = nullptr;
}

void CParameterHistory_Destroy(CParameterHistory* me) {
    if (me == nullptr) {
        return;
    }
    CParameterHistory_Cleanup(me);
    frameworkFree(me);
}

// The behaviour starts before the task does, and if that fails the task is not started. A null
// history answers 0, which here means failure.
int CParameterHistory_startBehavior(CParameterHistory* me) {
    if (me == nullptr || frameworkStartBehavior(&me->ric_reactive) != 1) {
        return 0;
    }
    return frameworkTaskStart(&me->ric_task);
}

// Here and in the two clear operations a null history answers 1, the failure code, unlike
// startBehavior, where 1 is success.
int CParameterHistory_activate(CParameterHistory* me) {
    return me == nullptr ? 1 : ops::activate(me, kParameterHistoryEntrySize);
}

int CParameterHistory_clear(CParameterHistory* me, int mode) { return me == nullptr ? 1 : ops::clear(me, mode); }

int CParameterHistory_clearFile(CParameterHistory* me) { return me == nullptr ? 1 : ops::clearFile(me); }

// Called from the history's task for each queued change. The entry is serialised into a local
// buffer first, so the file layout does not depend on the struct's layout in memory.
void CParameterHistory_addEntry(CParameterHistory* me, const ParameterHistoryEntry* entry) {
    if (me == nullptr || entry == nullptr) {
        return;
    }
    std::uint8_t stored[kParameterHistoryEntrySize];
    ParameterHistoryEntry_toBytes(entry, stored);
    ops::addStored(me, stored, kParameterHistoryEntrySize);
}

// Blocks its caller during the read-back and gives no answer: a change that cannot be recorded is
// dropped silently.
void CParameterHistory_logChange(CParameterHistory* me, std::uint32_t interfaceId, std::uint32_t accessLevel,
                                 std::uint16_t index, std::uint8_t subindex) {
    // Tested before the read-back, so a switched-off history costs the writer no parameter access.
    if (me == nullptr || me->active.load() != 1) {
        return;
    }
    ParameterHistoryEntry entry{};
    CParameterManager* manager = me->itsParameterManager;
    CParameter* parameter = manager == nullptr ? nullptr : CParameterManager_findParameter(manager, index);
    if (parameter == nullptr) {
        return;
    }
    const int t = CParameter_getDataType(parameter);
    const int s = CDataType_getSize(t);
    // a secret is not read at all: its entry keeps a zero value
    ReadBack outcome = isSecret(index) ? ReadBack::kDone : ReadBack::kBusy;
    // A busy parameter is read up to 100 times with a pause of at least 1000 microseconds after
    // each, so the caller can be held for 100 ms or more. A secret arrives here as done and skips
    // the loop.
    for (int tries = 0; outcome == ReadBack::kBusy && tries < kParameterReadBackTries; ++tries) {
        outcome = readValue(manager, index, subindex, t, s, entry.value);
        if (outcome != ReadBack::kBusy) {
            break;
        }
        std::this_thread::sleep_for(std::chrono::microseconds(kParameterReadBackPauseUs));
    }
    if (outcome != ReadBack::kDone) {
        return;
    }
    struct timeval now {};
    // The stamp is taken after the read-back, so for a busy remote parameter it lies later than
    // the change itself.
    simClockNow(&now);
    entry.kind = eParameterChangeEntry;
    entry.seconds = static_cast<std::int32_t>(now.tv_sec);
    entry.microseconds = static_cast<std::uint32_t>(now.tv_usec);
    entry.interfaceId = interfaceId;
    entry.accessLevel = accessLevel;
    entry.index = index;
    entry.subindex = subindex;
    entry.dataType = static_cast<std::uint32_t>(t);
    // From here the entry travels in the event, and the task does the storing.
    evParameterHistoryEntry* event = evParameterHistoryEntry_Create(entry);
    if (event != nullptr) {
        frameworkSendEvent(&me->ric_reactive, &event->ric_event, nullptr);
    }
}

// The filter accepts every record, since this history has no selector. The other two functions
// tell the shared read-out how to build an item from a record and how to dispose of one.
RiCList* CParameterHistory_getItems(CParameterHistory* me) {
    if (me == nullptr) {
        return nullptr;
    }
    return ops::getItems(
        me, kParameterHistoryEntrySize, [](const std::uint8_t*) { return true; },
        [](void* copy) { return CParameterLogItem_Create(copy); },
        [](CParameterLogItem* item) { CParameterLogItem_Destroy(item); });
}

void CParameterHistory_signalVuvudFail(CParameterHistory* me) {
    if (me != nullptr) {
        ops::signalVuvudFail(me);
    }
}

void CParameterHistory_unreportVuvudFail(CParameterHistory* me) {
    if (me != nullptr) {
        ops::unreportVuvudFail(me);
    }
}

CCircularBuffer* CParameterHistory_getItsCircularBuffer(const CParameterHistory* me) {
    return me == nullptr ? nullptr : me->itsCircularBuffer;
}

// Replaces the pointer only; a buffer linked before is not destroyed.
void CParameterHistory_setItsCircularBuffer(CParameterHistory* me, CCircularBuffer* buffer) {
    if (me != nullptr) {
        me->itsCircularBuffer = buffer;
    }
}

CAdapter* CParameterHistory_getItsAdapter(const CParameterHistory* me) {
    return me == nullptr ? nullptr : me->itsAdapter;
}

void CParameterHistory_setItsAdapter(CParameterHistory* me, CAdapter* adapter) {
    if (me != nullptr) {
        me->itsAdapter = adapter;
    }
}

CParameterManager* CParameterHistory_getItsParameterManager(const CParameterHistory* me) {
    return me == nullptr ? nullptr : me->itsParameterManager;
}

// With a null manager logChange finds no parameter and records nothing.
void CParameterHistory_setItsParameterManager(CParameterHistory* me, CParameterManager* manager) {
    if (me != nullptr) {
        me->itsParameterManager = manager;
    }
}
