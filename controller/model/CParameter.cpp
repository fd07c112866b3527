/*
 * Keeps the parameter records of the controller: a typed value of one or more elements with its
 * limits, default, access levels, observers, storage segment and an optional object on a CANopen
 * node. A read or write first checks definition, subindex, level and range, then works on the
 * value and, where mapped, runs an SDO transfer. An uninitialised value is filled on first access
 * from segment, linked parameter or default. The access lock orders accesses below level 9,
 * valueLock guards the bytes and observerLock the observer lists; the access lock is taken before
 * valueLock. The manager is reached through a table of function pointers.
 */
#include "model/CParameter.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <condition_variable>
#include <cstring>
#include <mutex>
#include <type_traits>
#include <vector>

#include <sys/mman.h>
#include <unistd.h>

// The leak checker scans the heap for pointers, not memory mapped apart: the
// record block, which holds the records' pointers to their values, is named
// to it as a root.
#include "base/SanitizerBuild.h"
#if defined(KM_LEAK_CHECKER)
#include <sanitizer/lsan_interface.h>
#endif

#include "adapter/OHardware.h"
#include "base/ByteOrder.h"
#include "base/CUtil.h"
#include "model/ParameterManagerDefs.h"

// Records of parameters created together; taken by the creating thread only.
struct CParameterBlock {
    // Comes from mmap and not from the framework's heap, so single records must not be passed to
    // frameworkFree. Null for a block of zero records.
    CParameter* records;
    std::size_t count;
    // Index of the next record to hand out. It only grows: the slot of a destroyed parameter is
    // not used again.
    std::size_t taken;
    std::atomic<std::size_t> holds;
};

namespace {

// Non-zero selects ctrl_platform. It decides which network manager serves a line, when a mapping
// gets its front, and whether the log selects by kind or by data type.
std::atomic<int> gPlatformVariant{0};
// Stored with release and loaded with acquire, so a thread that sees the pointer also sees the
// filled table. While it is null there is no write protection, no remote access and no log
// selection.
std::atomic<const ParameterManagerInterface*> gManagerInterface{nullptr};

struct ObserverEntry {
    ParamObserverCallback function;
    void* context;
    std::uint32_t calls;  // threads inside the function; under the parameter's observerLock
    bool removed;         // skipped by walks; unlinked once no walk is under way
    bool awaited;         // a removal waits for its calls to end: not unlinked meanwhile
};

// Woken when an observer call or a walk of any parameter ends while a removal waits.
std::condition_variable_any gObserverCallEnded;
// Removals waiting at the moment. A walk looks at it after each call and skips the notification
// when nobody waits.
std::atomic<int> gObserverRemovals{0};
// Removed entries that a walk under way kept from being unlinked at once.
std::atomic<int> gObserverTombstones{0};

// RiCOSMutex as a lock for the condition variable.
struct ObserverLockRef {
    RiCOSMutex* mutex;
    void lock() { frameworkMutexLock(mutex); }
    void unlock() { frameworkMutexUnlock(mutex); }
};

// Stands for "no SDO transfer under way" in transferHandle, and is also the answer of
// CANopenAccess_sdoRequest that is taken as "not started".
constexpr std::int16_t kNoTransfer = -1;
constexpr std::uint16_t kSdoTimeoutValue = 100;
// The stack's time base holds SDO time-outs up to this, ms.
constexpr int kLongestSdoTimeoutMs = 0x7FFF;
// The confirmation of a transfer is awaited for this many SDO time-outs.
constexpr int kSdoWaitFactor = 4;
// SDO time-out of every parameter transfer, ms (CParameter_setSdoTimeout).
std::atomic<int> gSdoTimeoutMs{kSdoTimeoutValue};

// A linked parameter that answers "not completed in time" is asked again
// when a parameter completes, at the latest after 100 us, for at most one
// second.
constexpr std::uint32_t kLinkedRetryWaitUs = 100;
// 10000 waits of 100 us make up the one second.
constexpr int kLinkedRetryLimit = 10000;

// Completions of all parameters, and the wake-up of callers waiting for one.
std::atomic<std::uint32_t> gAnyCompletion{0};
// Lets a completion skip the lock and the wake-up when no caller waits, the usual case for a plain
// write.
std::atomic<int> gCompletionWaiters{0};
// Guards no data of its own, since the counters are atomic; it only closes the gap between a
// waiter's check and its sleep.
std::mutex gCompletionLock;
std::condition_variable gCompletionSignal;
// Chains of linked parameters deeper than this (or a cycle) give nothing.
constexpr int kMaxLinkDepth = 8;
// Counted per thread, because a linked read may come back into readLinkedParameter on the same
// thread when the linked parameter has to be initialised from a link too.
thread_local int tLinkDepth = 0;

// Bits of the parameter-log flags: data types 2..6 (ctrl_generator) or
// kinds 2..6 (ctrl_platform), lowest bit first.
constexpr int kFirstLoggedSelector = 2;
// Selectors 2 to 6 use the bits 0 to 4 of the flags; every other selector is not logged.
constexpr int kLastLoggedSelector = 6;

// Node states of the network manager's node table.
bool nodeStateTransfers(std::uint8_t state) { return state == 4 || state == 6 || state == 7; }
bool nodeStateSkipsTransfer(std::uint8_t state) { return state == 1 || state == 2; }

// Bytes the transfer buffer holds at least: an element mapped onto a wider
// unsigned object travels with the object's size.
constexpr std::size_t kMinTransferBufferSize = 4;

const char kMappingFormat[] = "cop://%3u/%3u/%6x/%4x/%31s";
constexpr int kMappingFields = 5;
// The 31 characters of "%31s" plus the terminating zero; change both together or sscanf writes
// past the array.
constexpr int kMappingTypeNameSize = 32;

bool isParameterType(int code) {
    switch (code) {
    case IND: case SINT8: case SINT16: case SINT32: case UINT8: case UINT16: case UINT32:
    case FLOAT32: case FLOAT64: case FILE_SIZE: case TIME96: case VECTOR:
        return true;
    default:
        return false;
    }
}

// These types take exactly two limits, are compared by value and travel in big-endian order. The
// remaining types are copied byte for byte.
bool isNumericType(int code) {
    switch (code) {
    case SINT8: case SINT16: case SINT32: case UINT8: case UINT16: case UINT32:
    case FLOAT32: case FLOAT64: case FILE_SIZE:
        return true;
    default:
        return false;
    }
}

// FILE_SIZE is numeric but not listed, so it is never widened to a larger object.
bool isUnsignedCode(int code) { return code == UINT8 || code == UINT16 || code == UINT32; }

// Bytes of an element's object on its node: an unsigned element mapped onto
// a wider unsigned object travels with the object's size, zero-extended;
// every other element with its own size.
std::uint8_t objectSizeOf(const CParameter* me) {
    const int objectType = me->sdoRequest.dataType;
    if (isUnsignedCode(me->dataType) && isUnsignedCode(objectType)) {
        const int size = CDataType_getSize(objectType);
        // Only a wider object changes the size: a UINT8 element on a UINT16 object travels with 2
        // bytes, while a UINT32 element on a UINT8 object keeps its own 4.
        if (size > me->elementSize) {
            return static_cast<std::uint8_t>(size);
        }
    }
    return me->elementSize;
}

// Any size other than 1 and 2 is read as four bytes, so the size has to be that of an unsigned
// type. memcpy is used because the element need not be aligned for its type.
std::uint32_t unsignedElement(const std::uint8_t* element, std::uint8_t size) {
    switch (size) {
    case 1:
        return element[0];
    case 2: {
        std::uint16_t value;
        std::memcpy(&value, element, sizeof value);
        return value;
    }
    default: {
        std::uint32_t value;
        std::memcpy(&value, element, sizeof value);
        return value;
    }
    }
}

// Cuts the value to the element's size without a word; objectToElement therefore compares it with
// the largest value first.
void putUnsignedElement(std::uint8_t* element, std::uint8_t size, std::uint32_t value) {
    if (size == 1) {
        element[0] = static_cast<std::uint8_t>(value);
    } else if (size == 2) {
        const auto narrow = static_cast<std::uint16_t>(value);
        std::memcpy(element, &narrow, sizeof narrow);
    } else {
        std::memcpy(element, &value, sizeof value);
    }
}

// An element (host order) as its object takes it: numbers in the
// controller's byte order (big-endian), widened to the object's size where
// objectSizeOf says so; other types byte for byte.
void elementToObject(const CParameter* me, const std::uint8_t* element, std::uint8_t* object, std::uint8_t objectSize) {
    // The sizes differ only for an unsigned element on a wider object, which leaves 2 or 4 bytes
    // for the object. The UINT8 value 0x12 becomes 00 12 or 00 00 00 12.
    if (objectSize != me->elementSize) {
        const std::uint32_t value = unsignedElement(element, me->elementSize);
        if (objectSize == 2) {
            putBe16(object, static_cast<std::uint16_t>(value));
        } else {
            putBe32(object, value);
        }
        return;
    }
    // The conversion itself runs inside the condition. The plain copy serves the types without
    // byte order and is the fallback when the conversion reports an error.
    if (!isNumericType(me->dataType) || valueToBigEndian(me->dataType, element, object) != 0) {
        std::memcpy(object, element, me->elementSize);
    }
}

// The object's bytes back into an element: 0 stored; 1 when the object's
// value does not fit the element, which is then left unchanged.
int objectToElement(const CParameter* me, const std::uint8_t* object, std::uint8_t objectSize, std::uint8_t* element) {
    if (objectSize != me->elementSize) {
        const std::uint32_t value = objectSize == 2 ? getBe16(object) : getBe32(object);
        // Four bytes are a case of their own because shifting a 32-bit value by 32 is undefined.
        // For a UINT8 element the result is (1 << 8) - 1 = 255, so an object value of 256 is
        // refused.
        const std::uint32_t largest =
            me->elementSize >= 4 ? UINT32_MAX : (std::uint32_t{1} << (8 * me->elementSize)) - 1;
        if (value > largest) {
            return 1;
        }
        putUnsignedElement(element, me->elementSize, value);
        return 0;
    }
    if (!isNumericType(me->dataType) || valueFromBigEndian(me->dataType, object, element) != 0) {
        std::memcpy(element, object, me->elementSize);
    }
    return 0;
}

bool isNameCharacter(char c) {
    return (c >= '0' && c <= '9') || (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_' || c == '-';
}

const ParameterManagerInterface* managerInterface() { return gManagerInterface.load(std::memory_order_acquire); }

bool platformVariant() { return gPlatformVariant.load(std::memory_order_relaxed) != 0; }

// Holds a mutex for a scope. After an early unlock the pointer is null and the destructor does
// nothing, so the mutex is released exactly once.
class Guard {
public:
    explicit Guard(RiCOSMutex* mutex) : mutex_(mutex) { frameworkMutexLock(mutex_); }
    ~Guard() { unlock(); }
    void unlock() {
        if (mutex_ != nullptr) {
            frameworkMutexUnlock(mutex_);
            mutex_ = nullptr;
        }
    }
    Guard(const Guard&) = delete;
    Guard& operator=(const Guard&) = delete;

private:
    RiCOSMutex* mutex_;
};

// The parameter's lock for an access below level 9.
class AccessGuard {
public:
    // At the internal level no lock is taken, and such an access relies on valueLock alone for the
    // bytes. It is therefore not ordered against an access in progress at a lower level.
    AccessGuard(CParameter* me, AccessLevel level)
        : mutex_(level == kAccessLevelInternal ? nullptr : &me->lock) {
        if (mutex_ != nullptr) {
            frameworkMutexLock(mutex_);
        }
    }
    ~AccessGuard() { unlock(); }
    void unlock() {
        if (mutex_ != nullptr) {
            frameworkMutexUnlock(mutex_);
            mutex_ = nullptr;
        }
    }
    AccessGuard(const AccessGuard&) = delete;
    AccessGuard& operator=(const AccessGuard&) = delete;

private:
    RiCOSMutex* mutex_;
};

std::size_t totalSize(const CParameter* me) {
    return static_cast<std::size_t>(me->elementCount) * me->elementSize;
}

// Subindexes start at 1: with 4-byte elements, subindex 3 begins at byte 8. The caller must have
// checked 1..elementCount, since 0 would point in front of the value.
std::uint8_t* elementAt(CParameter* me, std::uint8_t subindex) {
    return me->value + static_cast<std::size_t>(subindex - 1) * me->elementSize;
}

// Without a manager or its function the answer is 0, no protection active, so the write is not
// held up.
std::uint8_t writeProtectFlags(const CParameter* me) {
    const ParameterManagerInterface* ops = managerInterface();
    if (ops == nullptr || ops->getWriteProtectFlags == nullptr || me->manager == nullptr) {
        return 0;
    }
    return ops->getWriteProtectFlags(me->manager);
}

// Without a manager or its function remote access counts as off, and reads and writes work on the
// local value alone.
bool remoteAccessEnabled(const CParameter* me) {
    const ParameterManagerInterface* ops = managerInterface();
    if (ops == nullptr || ops->isRemoteAccessEnabled == nullptr || me->manager == nullptr) {
        return false;
    }
    return ops->isRemoteAccessEnabled(me->manager) != 0;
}

void leaveManager(CParameter* me) {
    const ParameterManagerInterface* ops = managerInterface();
    if (me->manager != nullptr && ops != nullptr && ops->removeParameter != nullptr) {
        ops->removeParameter(me->manager, static_cast<std::uint16_t>(me->index), me);
    }
}

// The same function and context may be registered twice; they then get two entries and are called
// twice. The fields calls, removed and awaited are not set here, so the code counts on
// frameworkAlloc giving zeroed memory.
int addObserver(CParameter* me, RiCList* list, void* context, ParamObserverCallback function) {
    if (me == nullptr || context == nullptr || function == nullptr) {
        return 1;
    }
    auto* entry = static_cast<ObserverEntry*>(frameworkAlloc(sizeof(ObserverEntry)));
    if (entry == nullptr) {
        return 1;
    }
    entry->function = function;
    entry->context = context;
    Guard guard(&me->observerLock);
    frameworkListAdd(list, entry);
    return 0;
}

// Unlinks and frees the removed entries. Only while no walk is under way,
// since a walk's iterator may stand on any entry. Under observerLock.
// Returns how many went.
int purgeRemoved(RiCList* list) {
    // Collected first and unlinked afterwards, because removing an entry while the iterator stands
    // on it would break the iteration.
    std::vector<ObserverEntry*> gone;
    RiCIterator iterator;
    for (frameworkListIterFirst(list, &iterator); !frameworkListIterAtEnd(&iterator);
         frameworkListIterNext(&iterator)) {
        auto* entry = static_cast<ObserverEntry*>(frameworkListIterValue(&iterator));
        // An awaited entry is still read by the removeObserver call that waits for it, so freeing
        // it here would pull it away from that thread.
        if (entry->removed && entry->calls == 0 && !entry->awaited) {
            gone.push_back(entry);
        }
    }
    for (ObserverEntry* entry : gone) {
        frameworkListRemove(list, entry);
        frameworkFree(entry);
    }
    return static_cast<int>(gone.size());
}

// Calls the observers of the list in registration order until one returns
// non-zero. The observer lock is held only while the list is walked, so an
// observer may access the parameter or register further observers. A walk
// is counted while under way, and each entry while its function runs, so
// that a removal can wait for both.
int callObservers(CParameter* me, RiCList* list, std::uint8_t subindex, void* element, AccessLevel level,
                  std::uint8_t interfaceId) {
    RiCIterator iterator;
    {
        Guard guard(&me->observerLock);
        if (frameworkListIsEmpty(list)) {
            return 0;
        }
        frameworkListIterFirst(list, &iterator);
        // Raised in the same hold of the lock that places the iterator. Otherwise a removal in
        // between could see no walk and free the entry the iterator stands on.
        ++me->observerWalks;
    }
    int result = 0;
    for (;;) {
        ObserverEntry* entry;
        {
            Guard guard(&me->observerLock);
            if (frameworkListIterAtEnd(&iterator)) {
                break;
            }
            entry = static_cast<ObserverEntry*>(frameworkListIterValue(&iterator));
            frameworkListIterNext(&iterator);
            if (entry->removed) {
                continue;
            }
            // Counted in the same hold that found the entry not removed: a removal either comes
            // first and prevents the call, or sees the count and waits for it.
            ++entry->calls;
        }
        result = entry->function(entry->context, static_cast<std::uint16_t>(me->index), subindex, element, level,
                                 interfaceId);
        {
            Guard guard(&me->observerLock);
            --entry->calls;
        }
        // Looked at after the count went down. A removal raises gObserverRemovals while it holds
        // observerLock and before it checks the count, so it either finds zero calls or is woken
        // here.
        if (gObserverRemovals.load() != 0) {
            gObserverCallEnded.notify_all();
        }
        // The first non-zero answer ends the walk and becomes the result of the access, which is
        // how an observer asked before a read or write vetoes it.
        if (result != 0) {
            break;
        }
    }
    {
        Guard guard(&me->observerLock);
        // The walk that brings the count to zero may free entries, as no iterator is left. The
        // tombstone counter covers all parameters: it spares the search when nothing is removed
        // anywhere, and the search may find nothing in this list.
        if (--me->observerWalks == 0 && gObserverTombstones.load() != 0) {
            gObserverTombstones -= purgeRemoved(list);
        }
    }
    return result;
}

// Returns only when no call of the observer is running, so its context may be freed afterwards. It
// must not be called from inside that same observer: its own call would keep the count above zero
// and the wait would not end. Of an observer registered twice, one entry goes per call.
int removeObserver(CParameter* me, RiCList* list, void* context, ParamObserverCallback function) {
    if (me == nullptr || context == nullptr || function == nullptr) {
        return 1;
    }
    ObserverEntry* found = nullptr;
    ObserverLockRef lock{&me->observerLock};
    std::unique_lock<ObserverLockRef> guard(lock);
    RiCIterator iterator;
    for (frameworkListIterFirst(list, &iterator); !frameworkListIterAtEnd(&iterator);
         frameworkListIterNext(&iterator)) {
        auto* entry = static_cast<ObserverEntry*>(frameworkListIterValue(&iterator));
        if (!entry->removed && entry->context == context && entry->function == function) {
            found = entry;
            break;
        }
    }
    if (found == nullptr) {
        return 1;
    }
    // From here on walks skip the entry, so its call count can only fall and the wait below comes
    // to an end.
    found->removed = true;
    found->awaited = true;
    ++gObserverRemovals;
    // The wait gives up observerLock while it sleeps; the running call needs that lock to bring
    // its count down.
    gObserverCallEnded.wait(guard, [found] { return found->calls == 0; });
    --gObserverRemovals;
    found->awaited = false;
    if (me->observerWalks == 0) {
        // When this entry and two earlier tombstones are freed, purgeRemoved gives 3 and the
        // counter falls by 2. When only this entry goes, the counter stays as it is.
        gObserverTombstones -= purgeRemoved(list) - 1;  // this entry was not counted
    } else {
        ++gObserverTombstones;  // the last walk to end unlinks it
    }
    return 0;
}

// A numeric type's limits are kept in the record, any other type's in its list.
bool limitsInRecord(const CParameter* me) {
    // The one place that decides where limits are kept. Storing, counting and reading all ask it,
    // so the answer must not change while limits are present; setDataType drops them for that
    // reason.
    return isNumericType(me->dataType) && me->elementSize <= sizeof me->numericLimits[0];
}

std::size_t storedLimitCount(const CParameter* me) {
    return limitsInRecord(me) ? me->limitsGiven : frameworkListSize(&me->limits);
}

const void* firstLimit(const CParameter* me) {
    return limitsInRecord(me) ? me->numericLimits[0] : frameworkListGetFirst(&me->limits);
}

// Needs at least one limit, as the index would be -1 with none given. The callers check for two
// limits first.
const void* lastLimit(const CParameter* me) {
    return limitsInRecord(me) ? me->numericLimits[me->limitsGiven - 1]
                              : frameworkListGetLast(&me->limits);
}

void freeListEntries(RiCList* list) {
    while (!frameworkListIsEmpty(list)) {
        frameworkFree(frameworkListRemoveHead(list));
    }
}

// A value that fits the record lies in inlineValue and inlineDefault, which are no heap memory and
// must not be freed. The pointers are cleared so that a second call does not free them again.
void freeValueBuffers(CParameter* me) {
    if (me->value != nullptr && me->value != me->inlineValue) {
        frameworkFree(me->value);
    }
    if (me->defaultValue != nullptr && me->defaultValue != me->inlineDefault) {
        frameworkFree(me->defaultValue);
    }
    me->value = nullptr;
    me->defaultValue = nullptr;
    frameworkFree(me->transferBuffer);
    me->transferBuffer = nullptr;
}

// Leaves transferBuffer alone, since setRemoteAddress may carry it over to the new mapping. A
// caller that ends the mapping for good has to free it itself.
void dropMapping(CParameter* me) {
    frameworkFree(me->mappingText);
    me->mappingText = nullptr;
    me->sdoRequest = CCANopenSdoRequest{};
    // The reset above wiped the status pointer, which has to point into this record again before
    // the next request.
    me->sdoRequest.status = &me->requestStatus;
    me->bound = 0;
}

template <typename T>
T loadAs(const void* bytes) {
    T value;
    std::memcpy(&value, bytes, sizeof value);
    return value;
}

// The two limits may come in either order: 100 and -100 admit -100 to 100, both ends included. A
// floating-point NaN is refused whatever the limits are.
template <typename T>
bool withinLimits(const void* data, const void* first, const void* second) {
    T value = loadAs<T>(data);
    T a = loadAs<T>(first);
    T b = loadAs<T>(second);
    if constexpr (std::is_floating_point<T>::value) {
        if (std::isnan(value)) {
            return false;
        }
    }
    T lower = a < b ? a : b;
    T upper = a < b ? b : a;
    return value >= lower && value <= upper;
}

template <typename T>
bool notAbove(const void* a, const void* b) {
    T x;
    T y;
    std::memcpy(&x, a, sizeof x);
    std::memcpy(&y, b, sizeof y);
    return x <= y;
}

// a <= b compared in the data type.
bool numericNotAbove(int dataType, const void* a, const void* b) {
    switch (dataType) {
    case SINT8: return notAbove<std::int8_t>(a, b);
    case SINT16: return notAbove<std::int16_t>(a, b);
    case SINT32: return notAbove<std::int32_t>(a, b);
    case UINT8: return notAbove<std::uint8_t>(a, b);
    case UINT16: return notAbove<std::uint16_t>(a, b);
    case UINT32:
    case FILE_SIZE: return notAbove<std::uint32_t>(a, b);
    case FLOAT32: return notAbove<float>(a, b);
    case FLOAT64: return notAbove<double>(a, b);
    default: return true;
    }
}

// The type decides what the bytes mean: the byte 0xFF is -1 as SINT8 but 255 as UINT8. FILE_SIZE
// is compared as an unsigned 32-bit number.
bool numericWithinLimits(int dataType, const void* data, const void* first, const void* second) {
    switch (dataType) {
    case SINT8: return withinLimits<std::int8_t>(data, first, second);
    case SINT16: return withinLimits<std::int16_t>(data, first, second);
    case SINT32: return withinLimits<std::int32_t>(data, first, second);
    case UINT8: return withinLimits<std::uint8_t>(data, first, second);
    case UINT16: return withinLimits<std::uint16_t>(data, first, second);
    case UINT32:
    case FILE_SIZE: return withinLimits<std::uint32_t>(data, first, second);
    case FLOAT32: return withinLimits<float>(data, first, second);
    case FLOAT64: return withinLimits<double>(data, first, second);
    default: return false;
    }
}

// Reads every element of the linked parameter into fresh; true when the
// last element was read.
bool readLinkedParameter(CParameter* me, std::uint8_t* fresh) {
    const ParameterManagerInterface* ops = managerInterface();
    if (me->linkedIndex == 0 || me->manager == nullptr || ops == nullptr || ops->getValueInternal == nullptr ||
        tLinkDepth >= kMaxLinkDepth) {
        return false;
    }
    // With a limit of 8, the ninth nested call on one thread gives false. That ends a cycle of
    // links, and the caller falls back to the default if there is one.
    ++tLinkDepth;
    int result = eParamFailure;
    for (int subindex = 1; subindex <= me->elementCount; ++subindex) {
        std::uint8_t* element = fresh + static_cast<std::size_t>(subindex - 1) * me->elementSize;
        auto readElement = [&] {
            return ops->getValueInternal(me->manager, me->linkedIndex, static_cast<std::uint8_t>(subindex), element,
                                         me->elementSize);
        };
        // With a null parameter the wait ends at the completion of any parameter. The extra ask is
        // needed because the last try is not followed by a wait: 10001 asks have 10000 waits
        // between them.
        result = CParameter_askUntilCompleteWith(nullptr, kLinkedRetryLimit + 1, kLinkedRetryWaitUs, readElement);
    }
    --tLinkDepth;
    return result == eParamDone;
}

// CParameter_initValue; with onlyFirst set it does nothing (and succeeds)
// when another access initialised the value meanwhile.
int initValue(CParameter* me, int sources, bool onlyFirst) {
    if (me->value == nullptr || me->defaultValue == nullptr) {
        return 1;
    }
    const std::size_t total = totalSize(me);
    // Gathered without valueLock, because a linked read can wait up to a second for each element.
    // If no source delivers, the current value has not been touched.
    std::vector<std::uint8_t> fresh(total, 0);
    bool found = false;
    int segmentRead = -1;  // not asked
    // The sources are tried in the order segment, linked parameter, default, and the first that
    // succeeds supplies all elements. segmentRead is kept because the reason for a failed read
    // later decides how the value is stored.
    if ((sources & kInitFromSegment) != 0 && me->segment != nullptr) {
        segmentRead = StorageSegment_read(me->segment, me->index, me->dataType, fresh.data(),
                                          static_cast<std::uint32_t>(total));
        found = segmentRead == 0;
    }
    bool fromLinked = false;
    if (!found && (sources & kInitFromLinked) != 0) {
        found = readLinkedParameter(me, fresh.data());
        fromLinked = found;
    }
    if (!found && (sources & kInitFromDefault) != 0 && me->noDefault == 0) {
        // The default holds a single element and is repeated for each one: three elements of 2
        // bytes are filled at the offsets 0, 2 and 4.
        for (std::size_t at = 0; at < total; at += me->elementSize) {
            std::memcpy(fresh.data() + at, me->defaultValue, me->elementSize);
        }
        found = true;
    }
    if (!found) {
        return 1;
    }
    bool wasInitialised;
    {
        Guard guard(&me->valueLock);
        // While fresh was being gathered another thread may have initialised or written the value.
        // Its value stands and must not be replaced by an initial one.
        if (onlyFirst && me->uninitialised == 0) {
            return 0;
        }
        wasInitialised = me->uninitialised == 0;
        std::memcpy(me->value, fresh.data(), total);
        // The first value taken from the segment's own record, or from the
        // default where the segment has no record, is what the next start
        // derives again when this record is lost: it is stored with the
        // segment's next flush. Any other value is stored at once.
        const bool derivedAgain =
            !wasInitialised && (segmentRead == 0 || (segmentRead == eParamUnknownIndex && !fromLinked));
        // Stored under valueLock, so the record matches the bytes in memory. The segment's answer
        // does not change the result: the initialisation counts as done once the value is in
        // memory.
        if (me->segment != nullptr && derivedAgain) {
            StorageSegment_writeUnflushed(me->segment, me->index, me->dataType, me->elementCount, me->value);
        } else if (me->segment != nullptr) {
            StorageSegment_write(me->segment, me->index, me->dataType, me->elementCount, me->value);
        }
        // Cleared in the same hold that copied the bytes, so a reader that finds the flag clear
        // also finds the complete value.
        me->uninitialised = 0;
    }
    // A first initialisation is not reported as a change. A reset of an existing value is, element
    // by element from the private copy and after valueLock is released, so that observers can read
    // the parameter. A non-zero answer stops the reports but does not undo the reset.
    if (wasInitialised) {
        for (int subindex = 1; subindex <= me->elementCount; ++subindex) {
            std::uint8_t* element = fresh.data() + static_cast<std::size_t>(subindex - 1) * me->elementSize;
            if (callObservers(me, &me->postWriteObservers, static_cast<std::uint8_t>(subindex), element,
                              kAccessLevelApplication, kInternalInterfaceId) != 0) {
                break;
            }
        }
    }
    return 0;
}

// Taking a record from a block and giving it back. The holds count the
// creator's and one per record not yet destroyed.
CParameter* takeBlockRecord(CParameterBlock* block) {
    // Null for a missing or used-up block; CParameter_CreateIn then takes the record from the
    // heap.
    if (block == nullptr || block->taken >= block->count) {
        return nullptr;
    }
    CParameter* me = &block->records[block->taken++];
    block->holds.fetch_add(1);
    me->block = block;
    return me;
}

// Bytes mapped for the records of a block (whole pages).
std::size_t blockMappedBytes(std::size_t count) {
    // Rounds up to whole pages: 10000 bytes with pages of 4096 give (10000 + 4095) / 4096 = 3
    // pages, 12288 bytes. Mapping and unmapping both use this function, so the block's count must
    // not change in between.
    const auto page = static_cast<std::size_t>(sysconf(_SC_PAGESIZE));
    return (count * sizeof(CParameter) + page - 1) / page * page;
}

void releaseBlockHold(CParameterBlock* block) {
    // fetch_sub gives the count before the subtraction, so 1 means that this was the last hold.
    // The creator may let go first; the mapping then lives until the last parameter taken from it
    // is destroyed.
    if (block->holds.fetch_sub(1) == 1) {
        if (block->records != nullptr) {
#if defined(KM_LEAK_CHECKER)
            __lsan_unregister_root_region(block->records, blockMappedBytes(block->count));
#endif
            munmap(block->records, blockMappedBytes(block->count));
        }
        frameworkFree(block);
    }
}

// Copies the element of an initialised value under the value lock; false
// (nothing done) while the value is uninitialised.
bool copyInitialisedValue(CParameter* me, std::uint8_t subindex, void* buffer, std::uint16_t length, int* result) {
    // The flag and the bytes are looked at in one hold, so no other access can change the value
    // between the check and the copy.
    Guard value(&me->valueLock);
    if (me->uninitialised != 0) {
        return false;
    }
    // A wrong length or a null buffer still returns true: the request is answered, with an error,
    // and the caller must not go on to the longer path.
    if (length != me->elementSize || buffer == nullptr) {
        *result = eParamBadReadRequest;
    } else {
        *result = CUtil_copyBytes(buffer, elementAt(me, subindex), me->elementSize) < me->elementSize
                      ? eParamShortCopy
                      : eParamDone;
    }
    return true;
}

// The answer may be out of date as soon as the lock is released. Callers therefore initialise with
// onlyFirst, which checks again under the lock.
bool isUninitialised(CParameter* me) {
    Guard guard(&me->valueLock);
    return me->uninitialised != 0;
}

CCANopenNetworkManager* networkManagerOf(const CParameter* me) {
    if (!platformVariant()) {
        return CANopenAccess_getNetworkManagerOfLine1();
    }
    switch (me->canLine) {
    case 1: return CANopenAccess_getNetworkManagerOfLine1();
    case 2: return CANopenAccess_getNetworkManagerOfLine2();
    default: return nullptr;
    }
}

// Binds the parameter to the front of its line (ctrl_platform): 0, or 1
// when the line has no front or the network variable cannot be registered.
int bindRemote(CParameter* me) {
    CCANopenFront* front = OHardware_getCanLine(me->canLine);
    if (front == nullptr) {
        return 1;
    }
    me->front = front;
    if (me->remoteMode == eRemoteNetworkVariable &&
        CANopenAccess_writeNetworkVariable(front, me->sdoRequest.index, me->sdoRequest.subindex,
                                           static_cast<std::uint16_t>(me->index)) != 0) {
        return 1;
    }
    // Until this is set, CParameter_transferRemote on ctrl_platform reports success without any
    // transfer.
    me->bound = 1;
    return 0;
}

}  // namespace

// --- firmware variant ---------------------------------------------------------

int CParameter_isPlatformVariant(void) { return platformVariant() ? 1 : 0; }

// To be chosen before parameters get their mapping: one variant looks up the line's front in
// CParameter_setRemoteAddress, the other leaves that to CParameter_syncRemote.
void CParameter_selectPlatformVariant(int platform) {
    gPlatformVariant.store(platform != 0 ? 1 : 0, std::memory_order_relaxed);
}

// Only the pointer is kept, so the table has to stay in place for as long as parameters are used.
void CParameter_setManagerInterface(const ParameterManagerInterface* interface) {
    gManagerInterface.store(interface, std::memory_order_release);
}

// --- creation and attributes -----------------------------------------------------

CParameter* CParameter_Create(std::uint16_t index, int dataType, int elementCount) {
    return CParameter_CreateIn(nullptr, index, dataType, elementCount);
}

CParameter* CParameter_CreateIn(CParameterBlock* block, std::uint16_t index, int dataType, int elementCount) {
    CParameter* me = takeBlockRecord(block);
    if (me == nullptr) {
        me = static_cast<CParameter*>(frameworkAlloc(sizeof(CParameter)));
        if (me == nullptr) {
            return nullptr;
        }
    }
    // CParameter_Destroy looks at me->block, so a record is given back to where it came from, the
    // block or the heap.
    if (CParameter_Init(me, index, dataType, elementCount) != 0) {
        CParameter_Destroy(me);
        return nullptr;
    }
    return me;
}

CParameterBlock* CParameterBlock_Create(std::size_t count) {
    auto* block = static_cast<CParameterBlock*>(frameworkAlloc(sizeof(CParameterBlock)));
    if (block == nullptr) {
        return nullptr;
    }
    block->records = nullptr;
    // mmap refuses a length of zero, so an empty block maps nothing. It hands out no records, and
    // its parameters come from the heap.
    if (count > 0) {
        // Zero pages mapped in one call: every record is written at once by
        // its parameter's creation, and a fault per page on that first write
        // costs about twice as much as filling the mapping up front.
        void* records = mmap(nullptr, blockMappedBytes(count), PROT_READ | PROT_WRITE,
                             MAP_PRIVATE | MAP_ANONYMOUS | MAP_POPULATE, -1, 0);
        if (records == MAP_FAILED) {
            frameworkReportError("CParameterBlock_Create: Error: no memory for %zu records", count);
            frameworkFree(block);
            return nullptr;
        }
        block->records = static_cast<CParameter*>(records);
#if defined(KM_LEAK_CHECKER)
        __lsan_register_root_region(records, blockMappedBytes(count));
#endif
    }
    block->count = count;
    block->taken = 0;
    // The creator's own hold, given back by CParameterBlock_release. It keeps the mapping in place
    // while parameters are still being created and destroyed.
    block->holds.store(1);
    return block;
}

// Gives back only the creator's hold, so parameters taken from the block stay valid. To be called
// once, and no record may be taken from the block afterwards.
void CParameterBlock_release(CParameterBlock* block) {
    if (block != nullptr) {
        releaseBlockHold(block);
    }
}

// Expects a zeroed record and sets only the fields whose starting value is not zero, or that must
// point into the record. The levels and kind set here do not count as given: their definition bits
// stay clear until the setters are called.
int CParameter_Init(CParameter* me, std::uint16_t index, int dataType, int elementCount) {
    me->kind = eNewParameter;
    me->readLevel = kAccessLevelController;
    me->writeLevel = kAccessLevelController;
    me->uninitialised = 1;
    // Has to be set, as the zero of a fresh record would read as a transfer under way and keep
    // observers from being called.
    me->transferHandle = kNoTransfer;
    me->noDefault = 1;
    me->recipeExcluded = 1;
    me->sdoRequest.status = &me->requestStatus;
    me->observerWalks = 0;
    // The limit and observer lists of the zeroed record are empty; each
    // gets its storage with its first element (most parameters have no
    // observer).
    me->writeObserved.store(0, std::memory_order_relaxed);
    // RiCOSMutex_init reports failure with 0, the reverse of the functions here, where 0 is
    // success.
    if (RiCOSMutex_init(&me->lock) == 0 || RiCOSMutex_init(&me->valueLock) == 0 ||
        RiCOSMutex_init(&me->observerLock) == 0) {
        return 1;
    }
    // The results are not checked on purpose of the flags: a bad index or data type leaves its bit
    // in definitionFlags clear, and the record exists but counts as incomplete.
    CParameter_setIndex(me, index);
    CParameter_setDataType(me, dataType, elementCount);
    return 0;
}

void CParameter_Cleanup(CParameter* me) {
    // The manager lets go first, while index and contents are still whole. None of the parameter's
    // locks is taken, so no other thread may still be using the parameter.
    leaveManager(me);
    me->manager = nullptr;
    freeValueBuffers(me);
    dropMapping(me);
    freeListEntries(&me->limits);
    freeListEntries(&me->postReadObservers);
    freeListEntries(&me->postWriteObservers);
    freeListEntries(&me->preReadObservers);
    freeListEntries(&me->preWriteObservers);
    frameworkListCleanup(&me->limits);
    frameworkListCleanup(&me->postReadObservers);
    frameworkListCleanup(&me->postWriteObservers);
    frameworkListCleanup(&me->preReadObservers);
    frameworkListCleanup(&me->preWriteObservers);
    RiCOSMutex_cleanup(&me->lock);
    RiCOSMutex_cleanup(&me->valueLock);
    RiCOSMutex_cleanup(&me->observerLock);
}

void CParameter_Destroy(CParameter* me) {
    if (me == nullptr) {
        return;
    }
    CParameter_Cleanup(me);
    if (me->block != nullptr) {
        releaseBlockHold(me->block);
    } else {
        frameworkFree(me);
    }
}

// The segment is only referred to: cleaning up the parameter does not free it, so it has to
// outlive the parameter's use of it.
void CParameter_setSegment(CParameter* me, StorageSegment* segment) { me->segment = segment; }

StorageSegment* CParameter_getSegment(const CParameter* me) { return me->segment; }

// Applies the attributes in a fixed order and stops at the first one refused; those before it stay
// set. The order matters: the remote mode needs the mapping, and the limit count needs the data
// type set at creation. refusedAttribute is written only on a refusal.
int CParameter_setAttributes(CParameter* me, const char* name, int kind, AccessLevel readLevel,
                             AccessLevel writeLevel, const char* mappingText, int remoteMode, int limitCount,
                             std::uint16_t linkedIndex, std::uint8_t writeLockMask, int writableWithoutControl,
                             int alwaysNotify, int recipeExcluded, const char** refusedAttribute) {
    const char* attribute = nullptr;
    int result;
    if ((result = CParameter_setName(me, name)) != 0) {
        attribute = "name";
    } else if ((result = CParameter_setKind(me, kind)) != 0) {
        attribute = "kind";
    } else if ((result = CParameter_setReadLevel(me, readLevel)) != 0) {
        attribute = "read level";
    } else if ((result = CParameter_setWriteLevel(me, writeLevel)) != 0) {
        attribute = "write level";
    } else if ((result = CParameter_setRemoteAddress(me, mappingText)) != 0) {
        attribute = "CANopen mapping";
    } else if ((result = CParameter_setRemoteMode(me, remoteMode)) != 0) {
        attribute = "remote mode";
    } else if ((result = CParameter_setLimitCount(me, limitCount)) != 0) {
        attribute = "limit count";
    } else if ((result = CParameter_setLinkedParameter(me, linkedIndex)) != 0) {
        attribute = "linked parameter";
    } else if ((result = CParameter_setWriteLockMask(me, writeLockMask)) != 0) {
        attribute = "write-lock mask";
    } else if ((result = CParameter_setWritableWithoutControl(me, writableWithoutControl)) != 0) {
        attribute = "writable without control";
    } else if ((result = CParameter_setAlwaysNotify(me, alwaysNotify)) != 0) {
        attribute = "always notify";
    } else if ((result = CParameter_setRecipeExcluded(me, recipeExcluded)) != 0) {
        attribute = "recipe excluded";
    }
    if (attribute != nullptr && refusedAttribute != nullptr) {
        *refusedAttribute = attribute;
    }
    return result;
}

int CParameter_addLimit(CParameter* me, const void* bytes, std::uint16_t length) {
    // The limit count has to be set first: with a count of 0 every limit is refused, and with 2
    // the third one is.
    if (bytes == nullptr || length == 0 || length != me->elementSize || me->limitsGiven >= me->limitCount) {
        return 1;
    }
    if (limitsInRecord(me)) {
        std::memcpy(me->numericLimits[me->limitsGiven], bytes, length);
        ++me->limitsGiven;
        return 0;
    }
    auto* limit = static_cast<std::uint8_t*>(frameworkAlloc(length));
    if (limit == nullptr) {
        return 1;
    }
    std::memcpy(limit, bytes, length);
    frameworkListAdd(&me->limits, limit);
    // Counted for limits in the list too, because CParameter_isIncomplete compares this number
    // with the announced count.
    ++me->limitsGiven;
    return 0;
}

// Takes one element, not the whole value; initValue repeats it for arrays. The data type has to be
// set before, as it provides the buffer and the length expected here.
int CParameter_setDefault(CParameter* me, const void* bytes, std::uint16_t length) {
    if (bytes == nullptr || me->defaultValue == nullptr || length == 0 || length != me->elementSize) {
        return 1;
    }
    std::memcpy(me->defaultValue, bytes, length);
    me->definitionFlags |= kParamDefDefault;
    me->noDefault = 0;
    return 0;
}

// A numeric parameter with only one of its two limits stays incomplete even when all definition
// bits are set. Reads and writes are refused until this gives 0.
int CParameter_isIncomplete(const CParameter* me) {
    return (me->definitionFlags != kParamDefComplete || me->limitsGiven != me->limitCount) ? 1 : 0;
}

int CParameter_setIndex(CParameter* me, std::uint16_t index) {
    me->index = index;
    // Index 0 is stored but does not count as given, so the parameter becomes incomplete even if
    // it had a valid index before.
    if (index == 0) {
        me->definitionFlags &= static_cast<std::uint16_t>(~kParamDefIndex);
        return 1;
    }
    me->definitionFlags |= kParamDefIndex;
    return 0;
}

int CParameter_setDataType(CParameter* me, int dataType, int elementCount) {
    if (!isParameterType(dataType) || elementCount < 1 || elementCount > kParameterMaxElements) {
        me->definitionFlags &= static_cast<std::uint16_t>(~kParamDefDataType);
        return 1;
    }
    // Limits and default are bytes of the old type and mean nothing in the new one. They go
    // together with the buffers and have to be given again after a change of type.
    freeValueBuffers(me);
    freeListEntries(&me->limits);
    me->limitsGiven = 0;
    me->noDefault = 1;
    me->definitionFlags &= static_cast<std::uint16_t>(~(kParamDefDataType | kParamDefDefault));
    me->dataType = dataType;
    me->elementCount = static_cast<std::uint8_t>(elementCount);
    me->elementSize = static_cast<std::uint8_t>(dataType == TIME96 ? kTime96ElementSize : CDataType_getSize(dataType));
    const std::size_t total = totalSize(me);
    // The size of all elements decides for both buffers: the default is a single element but goes
    // to the heap together with the value. The inline areas may hold bytes of an earlier type and
    // are cleared.
    if (total <= sizeof me->inlineValue) {
        std::memset(me->inlineValue, 0, sizeof me->inlineValue);
        std::memset(me->inlineDefault, 0, sizeof me->inlineDefault);
        me->value = me->inlineValue;
        me->defaultValue = me->inlineDefault;
    } else {
        me->value = static_cast<std::uint8_t*>(frameworkAlloc(total));
        me->defaultValue = static_cast<std::uint8_t*>(frameworkAlloc(me->elementSize));
    }
    // freeValueBuffers has also dropped the transfer buffer, so an existing mapping needs a new
    // one for the new element size. A 1-byte element still gets 4 bytes, enough for an object of
    // up to 32 bits.
    if (me->mappingText != nullptr) {
        me->transferBuffer = static_cast<std::uint8_t*>(
            frameworkAlloc(std::max<std::size_t>(me->elementSize, kMinTransferBufferSize)));
        me->sdoRequest.data = me->transferBuffer;
        me->sdoRequest.size = me->elementSize;
    }
    if (me->value == nullptr || me->defaultValue == nullptr ||
        (me->mappingText != nullptr && me->transferBuffer == nullptr)) {
        // All or nothing: after a failed allocation no buffer is left and the data type's bit
        // stays clear.
        freeValueBuffers(me);
        return 1;
    }
    me->definitionFlags |= kParamDefDataType;
    return 0;
}

int CParameter_setName(CParameter* me, const char* name) {
    // Cleared before the checks, so a refused name makes the parameter incomplete even if it had a
    // good one. The old characters stay in the record.
    me->definitionFlags &= static_cast<std::uint16_t>(~kParamDefName);
    if (name == nullptr || name[0] == '\0') {
        return 1;
    }
    std::size_t length = 0;
    for (const char* at = name; *at != '\0'; ++at, ++length) {
        if (!isNameCharacter(*at)) {
            return 1;
        }
    }
    // The field is cleared first so that no rest of a longer name remains. A name as long as the
    // field fills it without a terminating zero and a longer one is cut, so readers must stop at
    // the field's size.
    std::memset(me->name, 0, sizeof me->name);
    std::memcpy(me->name, name, std::min(length, sizeof me->name));
    me->definitionFlags |= kParamDefName;
    return 0;
}

// A refused kind clears the definition bit but leaves the former kind in place. The two level
// setters below work the same way.
int CParameter_setKind(CParameter* me, int kind) {
    if (CUtil_checkKind(kind) != 0) {
        me->definitionFlags &= static_cast<std::uint16_t>(~kParamDefKind);
        return 1;
    }
    me->kind = kind;
    me->definitionFlags |= kParamDefKind;
    return 0;
}

int CParameter_setReadLevel(CParameter* me, AccessLevel level) {
    if (CUtil_checkLevel(level) != 0) {
        me->definitionFlags &= static_cast<std::uint16_t>(~kParamDefReadLevel);
        return 1;
    }
    me->readLevel = level;
    me->definitionFlags |= kParamDefReadLevel;
    return 0;
}

int CParameter_setWriteLevel(CParameter* me, AccessLevel level) {
    if (CUtil_checkLevel(level) != 0) {
        me->definitionFlags &= static_cast<std::uint16_t>(~kParamDefWriteLevel);
        return 1;
    }
    me->writeLevel = level;
    me->definitionFlags |= kParamDefWriteLevel;
    return 0;
}

int CParameter_setRemoteAddress(CParameter* me, const char* mappingText) {
    // No mapping is a valid setting: the parameter is then local and has no use for a transfer
    // buffer.
    if (mappingText == nullptr) {
        dropMapping(me);
        frameworkFree(me->transferBuffer);
        me->transferBuffer = nullptr;
        return 0;
    }
    const std::size_t length = std::strlen(mappingText);
    auto* copy = static_cast<char*>(frameworkAlloc(length + 1));
    if (copy == nullptr) {
        return 1;
    }
    std::memcpy(copy, mappingText, length + 1);
    unsigned line = 0;
    unsigned node = 0;
    unsigned objectIndex = 0;
    unsigned objectSubindex = 0;
    char typeName[kMappingTypeNameSize] = {};
    // Bounded widths: an over-long number breaks the match, an over-long
    // type name is cut and then names no type.
    int fields = std::sscanf(copy, kMappingFormat, &line, &node, &objectIndex, &objectSubindex, typeName);
    // The widths alone do not bound the values: three digits admit 999 and six hexadecimal digits
    // 0xFFFFFF, which the narrowing casts below would cut to another node or object.
    if (fields < kMappingFields || line > UINT8_MAX || node > UINT8_MAX || objectIndex > UINT16_MAX ||
        objectSubindex > UINT8_MAX) {
        frameworkFree(copy);
        return 1;
    }
    CCANopenFront* front = nullptr;
    // On ctrl_platform the front is left null here and is looked up by bindRemote when
    // CParameter_syncRemote runs.
    if (!platformVariant()) {
        front = OHardware_getCanLine(static_cast<std::uint8_t>(line));
        if (front == nullptr) {
            frameworkFree(copy);
            return 1;
        }
    }
    auto* transferBuffer = me->transferBuffer;
    // With an element size of 0 no data type is set yet. CParameter_setDataType then allocates the
    // buffer, as it finds the mapping text in place.
    if (transferBuffer == nullptr && me->elementSize > 0) {
        transferBuffer = static_cast<std::uint8_t*>(
            frameworkAlloc(std::max<std::size_t>(me->elementSize, kMinTransferBufferSize)));
        if (transferBuffer == nullptr) {
            frameworkFree(copy);
            return 1;
        }
    }
    // Everything that can fail lies above this line, so a refused mapping leaves the former one in
    // force.
    dropMapping(me);
    me->mappingText = copy;
    me->transferBuffer = transferBuffer;
    me->front = front;
    me->canLine = static_cast<std::uint8_t>(line);
    me->bound = 0;
    me->sdoRequest.nodeId = static_cast<std::uint8_t>(node);
    me->sdoRequest.index = static_cast<std::uint16_t>(objectIndex);
    me->sdoRequest.subindex = static_cast<std::uint8_t>(objectSubindex);
    me->sdoRequest.direction = kSdoRead;
    me->sdoRequest.flags = 0;
    // The type of the object on the node, not of the parameter. objectSizeOf compares the two to
    // decide whether elements are widened.
    me->sdoRequest.dataType = CDataType_fromName(typeName);
    me->sdoRequest.status = &me->requestStatus;
    me->sdoRequest.data = me->transferBuffer;
    me->sdoRequest.size = me->elementSize;
    me->sdoRequest.timeout = static_cast<std::uint16_t>(gSdoTimeoutMs.load());
    return 0;
}

int CParameter_setRemoteMode(CParameter* me, int mode) {
    // The mode is kept even when the registration below fails. The mapping has to be set before,
    // otherwise no network variable is registered here; on ctrl_platform bindRemote does that
    // later.
    me->remoteMode = mode;
    if (!platformVariant() && mode == eRemoteNetworkVariable && me->mappingText != nullptr && me->front != nullptr &&
        CANopenAccess_writeNetworkVariable(me->front.load(), me->sdoRequest.index, me->sdoRequest.subindex,
                                           static_cast<std::uint16_t>(me->index)) != 0) {
        return 1;
    }
    return 0;
}

int CParameter_setLimitCount(CParameter* me, int limitCount) {
    bool accepted;
    // IND, TIME96 and VECTOR take no limits, the numeric types exactly two. The data type must be
    // set first, since a count is judged by the type the parameter has at this moment.
    if (me->dataType == IND || me->dataType == TIME96 || me->dataType == VECTOR) {
        accepted = limitCount == 0;
    } else if (isNumericType(me->dataType)) {
        accepted = limitCount == 2;
    } else {
        accepted = limitCount >= 0 && limitCount <= UINT16_MAX;
    }
    if (!accepted) {
        me->definitionFlags &= static_cast<std::uint16_t>(~kParamDefLimitCount);
        return 1;
    }
    me->limitCount = static_cast<std::uint16_t>(limitCount);
    me->definitionFlags |= kParamDefLimitCount;
    return 0;
}

// Index 0 means no link, which readLinkedParameter refuses. It still has to be given, because only
// this call sets the definition bit.
int CParameter_setLinkedParameter(CParameter* me, std::uint16_t linkedIndex) {
    me->linkedIndex = linkedIndex;
    me->definitionFlags |= kParamDefLinked;
    return 0;
}

int CParameter_setWriteLockMask(CParameter* me, std::uint8_t mask) {
    me->writeLockMask = mask;
    me->definitionFlags |= kParamDefWriteLockMask;
    return 0;
}

int CParameter_setWritableWithoutControl(CParameter* me, int flag) {
    // This attribute has no definition bit, so a refused or omitted value does not make the
    // parameter incomplete. The same holds for the two setters below.
    if (flag != 0 && flag != 1) {
        return 1;
    }
    me->writableWithoutControl = static_cast<std::uint8_t>(flag);
    return 0;
}

int CParameter_setAlwaysNotify(CParameter* me, int flag) {
    me->alwaysNotify = flag != 0 ? 1 : 0;
    return 0;
}

int CParameter_setRecipeExcluded(CParameter* me, int flag) {
    if (flag != 0 && flag != 1) {
        return 1;
    }
    me->recipeExcluded = static_cast<std::uint8_t>(flag);
    return 0;
}

// --- access -------------------------------------------------------------------

int CParameter_read(CParameter* me, std::uint8_t subindex, AccessLevel level, std::uint8_t interfaceId,
                    void* buffer, std::uint16_t length) {
    if (CParameter_isIncomplete(me) != 0) {
        return eParamIncomplete;
    }
    // Subindex 0 asks for the number of elements. It is answered before the level check, so every
    // level may ask, and one byte is written however long the buffer is.
    if (subindex == 0) {
        if (buffer == nullptr || length == 0) {
            return eParamBadReadRequest;
        }
        *static_cast<std::uint8_t*>(buffer) = me->elementCount;
        return eParamDone;
    }
    if (subindex > me->elementCount) {
        return eParamBadSubindex;
    }
    if (CUtil_checkAccessLevel(me->readLevel, level) != 0) {
        return eParamLevelTooLow;
    }
    const bool internal = level == kAccessLevelInternal;
    // The acquire pairs with the release in the functions that add read observers. The flag is not
    // cleared when an observer is removed; reads then merely keep to the longer path.
    const bool unobserved = me->mappingText == nullptr && me->readObserved.load(std::memory_order_acquire) == 0;
    int copied = eParamDone;
    // Without observers and remote transfer, a write changes the value inside
    // the value lock and does nothing else under the access lock: the value
    // lock alone serves the read, and readers of one parameter do not queue.
    if (unobserved && me->writeObserved.load(std::memory_order_acquire) == 0 &&
        copyInitialisedValue(me, subindex, buffer, length, &copied)) {
        return copied;
    }
    AccessGuard access(me, level);
    // Without read observers and remote transfer: one hold of the value lock
    // finds the value initialised and copies it.
    if ((internal || unobserved) && copyInitialisedValue(me, subindex, buffer, length, &copied)) {
        return copied;
    }
    int initResult = 0;
    // Another access may finish the initialisation between this check and the call. onlyFirst
    // turns the call into a success without effect in that case.
    if (isUninitialised(me)) {
        initResult = initValue(me, kInitFromAll, true);
    }
    if (length != me->elementSize || initResult != 0 || buffer == nullptr) {
        return eParamBadReadRequest;
    }
    // The observers run before the transfer and before the buffer is filled, so they can refuse
    // the read or act on it but do not see the value yet.
    if (!internal && me->transferHandle == kNoTransfer) {
        int observed = callObservers(me, &me->preReadObservers, subindex, buffer, level, interfaceId);
        if (observed != 0) {
            return observed;
        }
    }
    int result = eParamDone;
    // The transfer brings the object's value into the parameter, from where it is copied below.
    // When it fails, the copy still takes place: the caller gets the last known value together
    // with the error code.
    if (me->mappingText != nullptr && !internal && me->remoteMode != eRemoteNetworkVariable &&
        remoteAccessEnabled(me)) {
        result = CParameter_transferRemote(me, subindex, kSdoRead);
    }
    {
        Guard value(&me->valueLock);
        copied = CUtil_copyBytes(buffer, elementAt(me, subindex), me->elementSize);
    }
    // Taken while the access lock is held, because another access may start its own transfer as
    // soon as the lock is free.
    const bool noTransfer = !internal && me->transferHandle == kNoTransfer;
    // The observers after a read run without the access lock, so a slow one does not hold up other
    // accesses to the parameter.
    access.unlock();
    if (copied < me->elementSize) {
        result = eParamShortCopy;
    }
    if (noTransfer && result == eParamDone) {
        result = callObservers(me, &me->postReadObservers, subindex, buffer, level, interfaceId);
    }
    return result;
}

int CParameter_write(CParameter* me, std::uint8_t subindex, AccessLevel level, std::uint8_t interfaceId,
                     const void* data, std::uint16_t length) {
    if (CParameter_isIncomplete(me) != 0) {
        return eParamIncomplete;
    }
    if (subindex == 0 || subindex > me->elementCount) {
        return eParamBadSubindex;
    }
    // The privileged level passes the write protection only; it still has to meet the level check
    // and the range check below.
    if (CParameter_isWriteAllowed(me, writeProtectFlags(me)) == 0 && level != kAccessLevelPrivileged) {
        return eParamWriteProtected;
    }
    if (CUtil_checkAccessLevel(me->writeLevel, level) != 0) {
        return eParamLevelTooLow;
    }
    if (CParameter_checkRange(me, data, length) != 0) {
        return eParamOutOfRange;
    }
    const bool internal = level == kAccessLevelInternal;
    // The callback type takes a plain pointer, as it also serves reads. Here it points at the
    // caller's own data, not at the stored element.
    void* element = const_cast<void*>(data);
    // Always asked below level 9: whether another thread's transfer of this
    // parameter is under way cannot be told without the lock, and a veto
    // must not depend on it.
    if (!internal) {
        int observed = callObservers(me, &me->preWriteObservers, subindex, element, level, interfaceId);
        if (observed != 0) {
            return observed;
        }
    }
    AccessGuard access(me, level);
    // Clearing the uninitialised flag below covers all elements, and the segment stores the whole
    // value. The elements not written now need their initial values first, or they would count as
    // valid while still zero. A single element is overwritten entirely and needs no such step.
    if (me->elementCount > 1 && isUninitialised(me)) {
        initValue(me, kInitFromAll, true);
    }
    int result = eParamDone;
    {
        Guard value(&me->valueLock);
        std::uint8_t* target = elementAt(me, subindex);
        const bool changed = me->alwaysNotify != 0 || CUtil_compareBytes(target, data, me->elementSize) != 0;
        // Writing the value already present ends here, with no storing, transfer, observers or
        // completion. alwaysNotify makes such a write take the full path.
        if (!changed) {
            me->uninitialised = 0;
            return eParamDone;
        }
        if (CUtil_copyBytes(target, data, me->elementSize) < me->elementSize) {
            result = eParamShortCopy;
        }
        me->uninitialised = 0;
        if (me->segment != nullptr) {
            // All elements are stored, not just the changed one, and valueLock keeps the record
            // equal to memory. If storing fails, the new value stays in memory, the caller gets
            // the segment's code, and transfer and observers are skipped.
            int stored = StorageSegment_write(me->segment, me->index, me->dataType, me->elementCount, me->value);
            if (stored != 0) {
                result = stored;
            }
        }
    }
    if (result == eParamDone && me->mappingText != nullptr && !internal &&
        me->remoteMode != eRemoteNetworkVariable && remoteAccessEnabled(me)) {
        result = CParameter_transferRemote(me, subindex, kSdoWrite);
    }
    // Unlike after a read, the access lock is still held here, so writes below level 9 are
    // reported in the order in which they changed the value.
    if (!internal && me->transferHandle == kNoTransfer && result == eParamDone) {
        result = callObservers(me, &me->postWriteObservers, subindex, element, level, interfaceId);
    }
    access.unlock();
    // After the unlock, so that a caller woken by the completion does not run straight into the
    // lock.
    CParameter_signalCompletion(me);
    // eParamChanged is a success as well: it tells the caller that the write went through and that
    // the parameter is selected for the log.
    if (result == eParamDone && CParameter_checkLogSelection(me) == 0) {
        result = eParamChanged;
    }
    return result;
}

int CParameter_initValue(CParameter* me, int sources) { return initValue(me, sources, false); }

int CParameter_reset(CParameter* me, int command) {
    if (CUtil_checkResetCommand(command) != 0) {
        return 1;
    }
    // Other kinds are not meant to be reset. They are left as they are and count as success, so a
    // reset over many parameters is not reported as failed because of them.
    if (me->kind != eConfigurationParameter && me->kind != eSetPoint) {
        return 0;
    }
    // The segment is left out as a source, because it holds the very value that is to be replaced.
    // The linked parameter goes before the default unless the command asks for the default alone.
    int sources = kInitFromLinked | kInitFromDefault;
    switch (command) {
    case kParameterResetFromDefault:
        sources = kInitFromDefault;
        break;
    case kParameterResetUpToLevel3:
        // A parameter above the level the command reaches keeps its value and answers 1. The level
        // 2 command below follows the same rule with its own limit.
        if (me->writeLevel > kResetUpToLevel3MaxWriteLevel) {
            return 1;
        }
        break;
    case kParameterResetUpToLevel2:
        if (me->writeLevel > kResetUpToLevel2MaxWriteLevel) {
            return 1;
        }
        break;
    default:
        break;
    }
    return initValue(me, sources, false) == 0 ? 0 : 1;
}

int CParameter_syncRemote(CParameter* me) {
    if (me->mappingText == nullptr) {
        return 0;
    }
    // On ctrl_platform this is where the mapping gets its front; accesses before it stay local.
    if (platformVariant() && bindRemote(me) != 0) {
        return 1;
    }
    int direction;
    switch (me->remoteMode) {
    case eRemoteSdo:
    // Nothing to move now: the SDO mode transfers at each access, and the network variable has no
    // SDO transfer at all.
    case eRemoteNetworkVariable:
        return 0;
    case eRemoteSdoSyncWrite:
        direction = kSdoWrite;
        break;
    case eRemoteSdoSyncRead:
        direction = kSdoRead;
        break;
    default:
        return 1;
    }
    // Also before a read: a value read into an uninitialised parameter would
    // be replaced by its initial value at the first access.
    if (isUninitialised(me)) {
        initValue(me, kInitFromAll, true);
    }
    for (int subindex = 1; subindex <= me->elementCount; ++subindex) {
        // The lock is taken anew for each element, so other accesses can come in between. The
        // first failure ends the loop, and the elements before it stay transferred.
        AccessGuard access(me, kAccessLevelApplication);
        int result = CParameter_transferRemote(me, static_cast<std::uint8_t>(subindex), direction);
        if (result != 0) {
            return result;
        }
    }
    return 0;
}

void CParameter_setSdoTimeout(int ms) {
    // Zero, negative values and values above 32767 give the preset 100 ms. The setting reaches
    // existing mappings too, as each new transfer reads it again.
    gSdoTimeoutMs.store(ms > 0 && ms <= kLongestSdoTimeoutMs ? ms : kSdoTimeoutValue);
}

int CParameter_transferRemote(CParameter* me, std::uint8_t subindex, int direction) {
    if (me->mappingText == nullptr || me->transferBuffer == nullptr || subindex == 0 ||
        subindex > me->elementCount) {
        return eParamFailure;
    }
    // Not bound yet counts as done, so reads and writes before CParameter_syncRemote succeed on
    // the local value.
    if (platformVariant() && me->bound == 0) {
        return eParamDone;
    }
    CCANopenNetworkManager* networkManager = networkManagerOf(me);
    CCANopenMasterNode* master =
        networkManager == nullptr ? nullptr : CANopenAccess_getMasterNode(networkManager);
    if (networkManager == nullptr || master == nullptr) {
        return eParamFailure;
    }
    const std::uint8_t node = me->sdoRequest.nodeId;
    const std::uint8_t state = CANopenAccess_getSlaveState(networkManager, node);
    // States 4, 6 and 7 go on to the transfer, 1 and 2 count as done with the local value, and any
    // other state is an error. The master's own node is addressed whatever its state.
    if (!nodeStateTransfers(state) && node != CANopenAccess_getMasterNodeId(master)) {
        return nodeStateSkipsTransfer(state) ? eParamDone : eParamRemoteNotOperational;
    }
    CCANopenFront* front = me->front;
    if (front == nullptr) {
        return eParamFailure;
    }
    std::uint8_t* element = elementAt(me, subindex);
    const std::uint8_t objectSize = objectSizeOf(me);
    int result = eParamDone;
    // Held from the request to its confirmation, so transfers through one front run one after the
    // other.
    CANopenAccess_lock(front);
    if (me->transferHandle == kNoTransfer) {
        me->sdoRequest.direction = direction;
        // The elements of an array lie at the object's subindexes 1, 2, 3 and so on, whatever the
        // mapping says. A single element uses the subindex from its mapping text.
        if (me->elementCount > 1) {
            me->sdoRequest.subindex = subindex;
        }
        me->sdoRequest.size = objectSize;
        if (direction == kSdoWrite) {
            // Held only for the conversion into the buffer and not during the transfer, so
            // accesses that need just the value can go on meanwhile.
            Guard value(&me->valueLock);
            elementToObject(me, element, me->transferBuffer, objectSize);
        }
        me->sdoRequest.data = me->transferBuffer;
        me->sdoRequest.timeout = static_cast<std::uint16_t>(gSdoTimeoutMs.load());
        me->transferHandle = static_cast<std::int16_t>(CANopenAccess_sdoRequest(front, &me->sdoRequest));
        if (me->transferHandle == kNoTransfer) {
            result = eParamRemoteNotStarted;
        }
    }
    if (me->transferHandle != kNoTransfer) {
        // With the preset time-out of 100 ms the confirmation is awaited for 4 * 100 = 400 ms.
        int confirmed =
            CANopenAccess_sdoResult(front, me->transferHandle, kSdoWaitFactor * me->sdoRequest.timeout, nullptr);
        if (confirmed == kSdoResultDone) {
            // Only the value in memory changes: a transferred value is neither written to the
            // segment nor reported to the post-write observers.
            if (direction == kSdoRead) {
                Guard value(&me->valueLock);
                if (objectToElement(me, me->transferBuffer, objectSize, element) != 0) {
                    // Never cut short: the element keeps its value.
                    result = eParamOutOfRange;
                }
            }
        } else if (confirmed == kSdoResultNotComplete) {
            result = eParamRemoteTimeout;
        } else {
            result = CANopenAccess_getLastError(front) == kSdoResultAborted ? eParamRemoteAborted : eParamFailure;
        }
        // Given up after every outcome, a time-out included, so the next ask starts a new request.
        me->transferHandle = kNoTransfer;
    }
    CANopenAccess_unlock(front);
    // A time-out is no completion. If it were signalled, CParameter_askUntilComplete would find
    // the count changed by its own failed try and ask again without waiting.
    if (result != eParamRemoteTimeout) {
        CParameter_signalCompletion(me);
    }
    return result;
}

std::uint32_t CParameter_getCompletionCount(const CParameter* me) {
    return me != nullptr ? me->completions.load() : gAnyCompletion.load();
}

void CParameter_signalCompletion(CParameter* me) {
    if (me != nullptr) {
        me->completions.fetch_add(1);
    }
    // The counters go up before the number of waiters is read, while a waiter announces itself
    // before it reads the counter. So either the waiter sees the new count or it is seen here and
    // woken.
    gAnyCompletion.fetch_add(1);
    if (gCompletionWaiters.load() > 0) {
        // Taken once so that a waiter between its check and its wait is not missed.
        { std::lock_guard<std::mutex> lock(gCompletionLock); }
        gCompletionSignal.notify_all();
    }
}

int CParameter_waitForCompletion(const CParameter* me, std::uint32_t seen, std::uint32_t waitUs) {
    const std::atomic<std::uint32_t>& count = me != nullptr ? me->completions : gAnyCompletion;
    gCompletionWaiters.fetch_add(1);
    bool changed;
    {
        std::unique_lock<std::mutex> lock(gCompletionLock);
        // Returns at once when the count has already moved on from the one seen. Completions of
        // other parameters wake the thread too, but the condition sends it back to sleep. Testing
        // for inequality keeps this right when the counter wraps to 0.
        changed = gCompletionSignal.wait_for(lock, std::chrono::microseconds(waitUs),
                                             [&] { return count.load() != seen; });
    }
    gCompletionWaiters.fetch_sub(1);
    return changed ? 1 : 0;
}

int CParameter_askUntilComplete(CParameter* me, int asks, std::uint32_t waitUs, int (*access)(void* context),
                                void* context) {
    for (int asked = 1;; ++asked) {
        // Read before the ask: a completion that arrives between the answer and the wait then
        // differs from it and ends the wait at once.
        const std::uint32_t seen = CParameter_getCompletionCount(me);
        const int result = access(context);
        // Only the time-out answer is asked again; any other result is final. A limit of 1 or less
        // still gives one ask.
        if (result != eParamRemoteTimeout || asked >= asks) {
            return result;
        }
        CParameter_waitForCompletion(me, seen, waitUs);
    }
}

int CParameter_getLimit(const CParameter* me, int which, void* out) {
    if (which != 1 && which != 2) {
        return 1;
    }
    // out must have room for one element. Types without numeric limits, or with the two limits not
    // yet given, yield zeros and still return 0.
    std::memset(out, 0, me->elementSize);
    if (!isNumericType(me->dataType) || storedLimitCount(me) != 2) {
        return 0;
    }
    const void* first = firstLimit(me);
    const void* last = lastLimit(me);
    // Sorted at each call because limits are kept as given: with 100 first and -100 second, which
    // = 1 gives -100 and which = 2 gives 100.
    const bool ordered = numericNotAbove(me->dataType, first, last);
    const void* lower = ordered ? first : last;
    const void* upper = ordered ? last : first;
    std::memcpy(out, which == 1 ? lower : upper, me->elementSize);
    return 0;
}

int CParameter_checkRange(const CParameter* me, const void* data, std::uint16_t length) {
    if (data == nullptr || length == 0 || length != me->elementSize) {
        return 1;
    }
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    // Only the bytes 0 and 1 are accepted; any other byte is out of range.
    if (me->dataType == IND) {
        return bytes[0] <= 1 ? 0 : 1;
    }
    if (me->dataType == TIME96) {
        return 0;
    }
    if (me->dataType == VECTOR) {
        // The count byte must fit the text area, or readers of the text run past it.
        return bytes[kVectorLengthByte] <= kVectorMaxLength ? 0 : 1;
    }
    if (isNumericType(me->dataType)) {
        // Without both limits no number is in range, so the check refuses instead of letting the
        // value through.
        if (storedLimitCount(me) != 2) {
            return 1;
        }
        return numericWithinLimits(me->dataType, data, firstLimit(me), lastLimit(me)) ? 0 : 1;
    }
    RiCList* limits = const_cast<RiCList*>(&me->limits);
    if (me->limitCount == 0) {
        return 0;
    }
    if (frameworkListSize(limits) != me->limitCount) {
        return 1;
    }
    RiCIterator iterator;
    for (frameworkListIterFirst(limits, &iterator); !frameworkListIterAtEnd(&iterator);
         frameworkListIterNext(&iterator)) {
        if (CUtil_compareBytes(frameworkListIterValue(&iterator), data, length) == 0) {
            return 0;
        }
    }
    return 1;
}

int CParameter_checkLogSelection(const CParameter* me) {
    const ParameterManagerInterface* ops = managerInterface();
    if (ops == nullptr || ops->getLogActivationFlags == nullptr || me->manager == nullptr) {
        return 1;
    }
    // The same flag bits are read as kinds on ctrl_platform and as data types otherwise.
    const int selector = platformVariant() ? me->kind : me->dataType;
    if (selector < kFirstLoggedSelector || selector > kLastLoggedSelector) {
        return 1;
    }
    // Selector 2 tests bit 0 and selector 4 tests 1 << 2 = 4. Note the result: 0 means selected, 1
    // not selected.
    const std::uint16_t bit = static_cast<std::uint16_t>(1u << (selector - kFirstLoggedSelector));
    return (ops->getLogActivationFlags(me->manager) & bit) != 0 ? 0 : 1;
}

int CParameter_addPreReadObserver(CParameter* me, void* context, ParamObserverCallback function) {
    if (me != nullptr) {
        // Set before the entry is added, so no read that starts after the registration takes the
        // short path past the observer. If adding fails the flag stays set, which costs reads only
        // the access lock.
        me->readObserved.store(1, std::memory_order_release);
    }
    return addObserver(me, &me->preReadObservers, context, function);
}

int CParameter_addPostReadObserver(CParameter* me, void* context, ParamObserverCallback function) {
    if (me != nullptr) {
        me->readObserved.store(1, std::memory_order_release);
    }
    return addObserver(me, &me->postReadObservers, context, function);
}

int CParameter_addPreWriteObserver(CParameter* me, void* context, ParamObserverCallback function) {
    // No flag is needed here: a write below level 9 looks at this list every time.
    return addObserver(me, &me->preWriteObservers, context, function);
}

int CParameter_addPostWriteObserver(CParameter* me, void* context, ParamObserverCallback function) {
    if (me != nullptr) {
        // Sends reads through the access lock, which a write below level 9 holds while its
        // post-write observers run. Such a read then waits until the observers have been told of
        // the new value.
        me->writeObserved.store(1, std::memory_order_release);
    }
    return addObserver(me, &me->postWriteObservers, context, function);
}

int CParameter_removePostWriteObserver(CParameter* me, void* context, ParamObserverCallback function) {
    return removeObserver(me, &me->postWriteObservers, context, function);
}

int CParameter_removePreReadObserver(CParameter* me, void* context, ParamObserverCallback function) {
    return removeObserver(me, &me->preReadObservers, context, function);
}

// --- accessors -------------------------------------------------------------------

std::uint16_t CParameter_getIndex(const CParameter* me) { return static_cast<std::uint16_t>(me->index); }
int CParameter_getDataType(const CParameter* me) { return me->dataType; }
int CParameter_getKind(const CParameter* me) { return me->kind; }
AccessLevel CParameter_getReadLevel(const CParameter* me) { return me->readLevel; }
AccessLevel CParameter_getWriteLevel(const CParameter* me) { return me->writeLevel; }
std::uint8_t CParameter_getElementCount(const CParameter* me) { return me->elementCount; }
std::uint8_t CParameter_getElementSize(const CParameter* me) { return me->elementSize; }
int CParameter_isUninitialised(CParameter* me) { return isUninitialised(me) ? 1 : 0; }
int CParameter_hasNoDefault(const CParameter* me) { return me->noDefault; }
int CParameter_isWritableWithoutControl(const CParameter* me) { return me->writableWithoutControl; }
int CParameter_isRecipeExcluded(const CParameter* me) { return me->recipeExcluded; }
int CParameter_hasRemoteMapping(const CParameter* me) { return me->mappingText != nullptr ? 1 : 0; }

int CParameter_isWriteAllowed(const CParameter* me, std::uint8_t writeProtectFlags) {
    // One common bit is enough to refuse: mask 0x05 with flags 0x04 gives 0, while flags 0x02
    // leave the write allowed.
    return (me->writeLockMask & writeProtectFlags) == 0 ? 1 : 0;
}

CCANopenFront* CParameter_getItsCANopenFront(const CParameter* me) { return me->front; }

void CParameter_setItsCANopenFront(CParameter* me, CCANopenFront* front) { me->front = front; }

CParameterManager* CParameter_getItsParameterManager(const CParameter* me) { return me->manager; }

void CParameter_setItsParameterManager(CParameter* me, CParameterManager* manager) {
    // Setting the same manager again must not remove the parameter from it. The new manager is not
    // told here; only the reference is stored.
    if (manager != me->manager) {
        leaveManager(me);
    }
    me->manager = manager;
}
