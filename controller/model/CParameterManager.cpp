/*
 * Holds the table that maps a 16-bit index to its parameter and routes reads and writes to
 * CParameter with an access level and an interface number. Init loads the storage segments, builds
 * the dictionary from them and then hooks observers onto the manager's own parameters; start later
 * connects the error, interface and logging services and reports what Init recorded. Writing one
 * of those own parameters is how a client triggers a reset, a save or a set command: the observer
 * does the work inside the write. Lookups take no lock, while changes to the table and segment
 * flushes each have a mutex.
 */
#include "model/CParameterManager.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <type_traits>

#include "adapter/OHardware.h"
#include "base/ByteOrder.h"
#include "model/CANopenAccess.h"
#include "model/ModelServices.h"
#include "model/CParameterDictionary.h"
#include "base/CUtil.h"
#include "framework/FrameworkMemory.h"
#include "model/ParameterStorageFormat.h"
#include "model/ParameterStorageIo.h"
#include "model/SegmentLock.h"

namespace {

// The one line whose front receives onNetworkVariable as its value callback in Init.
constexpr std::uint8_t kCanLine1 = 1;

// --- what parameters need of their manager ------------------------------------------

std::uint8_t interfaceWriteProtectFlags(CParameterManager* me) {
    return CParameterManager_getWriteProtectFlags(me);
}

std::uint16_t interfaceLogActivationFlags(CParameterManager* me) {
    return CParameterManager_getLogActivationFlags(me);
}

int interfaceRemoteAccessEnabled(CParameterManager* me) { return CParameterManager_isRemoteAccessEnabled(me); }

// Reads at level 9, which takes only the short value lock and runs no observers or remote
// transfer, so the call does not wait for the lock that accesses at levels 1..8 hold.
int interfaceGetValueInternal(CParameterManager* me, std::uint16_t index, std::uint8_t subindex, void* buffer,
                              std::uint16_t length) {
    return CParameterManager_getValueInternal(me, index, subindex, buffer, length);
}

// Clears the slot only while it still holds this parameter. If A was registered under index 100
// and B has since replaced it, removing A finds B in the slot, the exchange fails and B stays
// registered. A null table, as Cleanup leaves it, makes the call do nothing.
void interfaceRemoveParameter(CParameterManager* me, std::uint16_t index, CParameter* parameter) {
    if (index == 0 || me->parameters == nullptr) {
        return;
    }
    SegmentLock lock(&me->mapMutex);
    CParameter* expected = parameter;
    me->parameters[index].compare_exchange_strong(expected, nullptr);
}

// The entries are matched to the members of ParameterManagerInterface by position, so their order
// has to follow that struct.
const ParameterManagerInterface kManagerInterface = {
    interfaceWriteProtectFlags, interfaceLogActivationFlags, interfaceRemoteAccessEnabled,
    interfaceGetValueInternal,  interfaceRemoveParameter,
};

// --- helpers ---------------------------------------------------------------------------

CParameterManager* managerOf(void* context) { return static_cast<CParameterManager*>(context); }

// Turns a changed write into 0 after the change was handed to the logging manager.
int finishWrite(CParameterManager* me, int result, std::uint8_t interfaceId, AccessLevel level,
                std::uint16_t index, std::uint8_t subindex) {
    // Everything but eParamChanged passes through untouched, so errors and a plain 0 reach the
    // caller as CParameter_write gave them.
    if (result != eParamChanged) {
        return result;
    }
    // Before start connects the logging manager a change is not recorded, but the write still
    // answers eParamDone.
    if (me->itsLoggingManager != nullptr) {
        ModelServices_logParameterChange(me->itsLoggingManager, interfaceId, level, index, subindex);
    }
    return eParamDone;
}

int readAt(CParameterManager* me, std::uint16_t index, std::uint8_t subindex, AccessLevel level,
           std::uint8_t interfaceId, void* buffer, std::uint16_t length) {
    // The lookup returns null for index 0 as well; testing it first is what gives index 0 its own
    // result code instead of eParamUnknownIndex.
    if (index == 0) {
        return eParamIndexZero;
    }
    CParameter* parameter = CParameterManager_findParameter(me, index);
    if (parameter == nullptr) {
        return eParamUnknownIndex;
    }
    return CParameter_read(parameter, subindex, level, interfaceId, buffer, length);
}

int writeAt(CParameterManager* me, std::uint16_t index, std::uint8_t subindex, AccessLevel level,
            std::uint8_t interfaceId, const void* data, std::uint16_t length) {
    if (index == 0) {
        return eParamIndexZero;
    }
    CParameter* parameter = CParameterManager_findParameter(me, index);
    if (parameter == nullptr) {
        return eParamUnknownIndex;
    }
    // One attempt only: an answer 13 (remote value not there in time) goes straight back to the
    // caller, whereas writeFound asks again.
    int result = CParameter_write(parameter, subindex, level, interfaceId, data, length);
    return finishWrite(me, result, interfaceId, level, index, subindex);
}

// Refreshes an own parameter from the manager's state at level 9 (no
// observers, no change record).
void refresh(CParameterManager* me, std::uint16_t index, std::uint8_t subindex, const void* data,
             std::uint16_t length) {
    // Runs inside a pre-read observer, while the read in progress holds the parameter's lock.
    // Level 9 needs just the value lock, which is never held while observers run, so this write
    // does not block on its own read. An index the dictionary lacks is skipped, and the write's
    // result is dropped.
    CParameter* parameter = CParameterManager_findParameter(me, index);
    if (parameter != nullptr) {
        CParameter_write(parameter, subindex, kAccessLevelInternal, kInternalInterfaceId, data, length);
    }
}

// Events raised before start has set the logging manager are dropped.
void logEvent(CParameterManager* me, std::uint32_t number, std::int32_t value1, std::int32_t value2) {
    if (me->itsLoggingManager != nullptr) {
        ModelServices_logEvent(me->itsLoggingManager, parameterEventCode(number), value1, value2);
    }
}

// Failure and success use the same class, number and source, so a later success withdraws exactly
// what an earlier failure with these arguments reported.
void reportOrWithdraw(CParameterManager* me, bool failed, ErrorClass errorClass, std::uint32_t number,
                      std::uint32_t source) {
    if (failed) {
        ModelServices_reportError(me->itsErrorHandler, errorClass, number, 0, source);
    } else {
        ModelServices_unreportError(me->itsErrorHandler, errorClass, number, 0, source);
    }
}

// --- observers of the own parameters ----------------------------------------------------------

// 99: reset command.
int onResetCommand(void* context, std::uint16_t, std::uint8_t subindex, void* value, AccessLevel level,
                   std::uint8_t interfaceId) {
    // Runs after the command was written. The command selects three things together: the
    // per-parameter command, the access level needed and the event to log. A value without a case
    // leaves perParameter at 0, so nothing is reset and the write answers eParamFailure.
    CParameterManager* me = managerOf(context);
    std::int32_t command;
    // Copied rather than cast, because the pointer leads to plain value bytes with no promise of
    // alignment for a 32-bit integer.
    std::memcpy(&command, value, sizeof command);
    int perParameter = 0;
    AccessLevel needed = 0;
    std::uint32_t event = 0;
    switch (command) {
    case kResetWriteLevel2:
        perParameter = kParameterResetUpToLevel2;
        needed = kResetPartialLevel;
        event = eEventResetWriteLevel2;
        break;
    case kResetWriteLevel3:
        perParameter = kParameterResetUpToLevel3;
        needed = kResetPartialLevel;
        event = eEventResetWriteLevel3;
        break;
    case kResetAll:
        perParameter = kParameterResetAll;
        needed = kResetFullLevel;
        event = eEventResetAll;
        break;
    case kResetToDefaults:
        perParameter = kParameterResetFromDefault;
        needed = kResetFullLevel;
        event = eEventResetToDefaults;
        break;
    default:
        break;
    }
    int result = eParamFailure;
    if (perParameter != 0) {
        // The level checked is the one the write came in with, so a caller may be allowed to write
        // the parameter and still be refused a particular command.
        if (CUtil_checkAccessLevel(needed, level) != 0) {
            result = eParamLevelTooLow;
        } else {
            result = CParameterManager_resetParameters(me, perParameter);
            logEvent(me, event, level, interfaceId);
        }
    }
    // Puts the command back to 0 after a refused or unknown command too. The write goes in at
    // level 9, where no observers run; at a level that runs them it would call this function again
    // from within itself.
    const std::int32_t zero = 0;
    CParameterManager_setValueInternal(me, kParamResetParameters, subindex, &zero, sizeof zero);
    return result;
}

// 451: write-protect flags.
int onWriteProtectPreRead(void* context, std::uint16_t, std::uint8_t subindex, void*, AccessLevel,
                          std::uint8_t) {
    // The manager's atomic is the master copy: setWriteProtectFlags and clearWriteProtectFlags
    // change it without touching the parameter. The parameter is therefore brought up to date just
    // before it is read. A level 9 read skips observers and sees the value last written or
    // refreshed.
    CParameterManager* me = managerOf(context);
    const std::uint8_t flags = me->writeProtectFlags.load();
    refresh(me, kParamWriteProtectFlags, subindex, &flags, sizeof flags);
    return 0;
}

int onWriteProtectPreWrite(void*, std::uint16_t, std::uint8_t, void*, AccessLevel level, std::uint8_t) {
    // The level is checked in the pre-write step because the post-write observer makes no check of
    // its own and copies the value it is given into the live flags.
    return CUtil_checkAccessLevel(kWriteProtectFlagsWriteLevel, level) != 0 ? eParamLevelTooLow : 0;
}

int onWriteProtectPostWrite(void* context, std::uint16_t, std::uint8_t, void* value, AccessLevel, std::uint8_t) {
    // Replaces the whole byte, unlike setWriteProtectFlags and clearWriteProtectFlags, which leave
    // the other bits as they are.
    managerOf(context)->writeProtectFlags.store(*static_cast<std::uint8_t*>(value));
    return 0;
}

// 452: save command.
int onSaveCommand(void* context, std::uint16_t, std::uint8_t subindex, void* value, AccessLevel level,
                  std::uint8_t) {
    // The value is a mask of segments to flush, one bit for each, not a command number.
    CParameterManager* me = managerOf(context);
    std::uint8_t flags = *static_cast<std::uint8_t*>(value);
    // Too low a level removes just the restricted bits and the remaining segments are still saved.
    // If the restricted mask were 0x30, a request of 0x31 would shrink to 0x01. With no bit left,
    // syncSegments flushes no segment and returns 0.
    if (CUtil_checkAccessLevel(kSaveEepromLevel, level) != 0) {
        flags = static_cast<std::uint8_t>(flags & ~kSegmentsNeedSaveEepromLevel);
    }
    int result = CParameterManager_syncSegments(me, flags);
    // Cleared at level 9 so that the write does not start another save from inside this observer;
    // the outcome of the save is what the writer gets back.
    const std::uint8_t zero = 0;
    CParameterManager_setValueInternal(me, kParamSaveParameters, subindex, &zero, sizeof zero);
    return result;
}

// 453: remote-access switch.
int onOmitRemoteAccess(void* context, std::uint16_t, std::uint8_t, void* value, AccessLevel, std::uint8_t) {
    // Stored as written; isRemoteAccessEnabled reacts to the value 1 alone.
    managerOf(context)->omitRemoteAccess.store(*static_cast<std::uint8_t*>(value));
    return 0;
}

// 454: duration of the last flush.
int onMaxSaveTimePreRead(void* context, std::uint16_t, std::uint8_t subindex, void*, AccessLevel, std::uint8_t) {
    // The duration lives in lastFlushTime and reaches the parameter only when it is read. No write
    // observer is registered for this index, so a value written by a client lasts until the next
    // observed read overwrites it.
    CParameterManager* me = managerOf(context);
    const std::uint32_t nanoseconds = me->lastFlushTime.load();
    refresh(me, kParamMaxSaveTime, subindex, &nanoseconds, sizeof nanoseconds);
    return 0;
}

// 470: parameter-log flags.
int onLogFlagsPreRead(void* context, std::uint16_t, std::uint8_t subindex, void*, AccessLevel, std::uint8_t) {
    // Same pattern as the write-protect flags: the manager's atomic is authoritative and the
    // parameter is a copy refreshed on reading. The local has to be 16 bits wide, because a write
    // must have exactly the element's size.
    CParameterManager* me = managerOf(context);
    const std::uint16_t flags = me->logActivationFlags.load();
    refresh(me, kParamLogActivationFlags, subindex, &flags, sizeof flags);
    return 0;
}

int onLogFlagsPostWrite(void* context, std::uint16_t, std::uint8_t, void* value, AccessLevel, std::uint8_t) {
    std::uint16_t flags;
    std::memcpy(&flags, value, sizeof flags);
    // From here the new flags count for the other parameters: they fetch them through
    // kManagerInterface, and the flags decide which changed writes answer eParamChanged and so get
    // logged.
    managerOf(context)->logActivationFlags.store(flags);
    return 0;
}

// 481 to 483, 491 to 493: set and recipe commands.
struct SetCommand {
    // Parameter index that triggers the command; also the search key in onSetCommand.
    std::uint16_t index;
    // Receives the written number; 0 means success and selects the event below.
    int (*operation)(CParameterManager* me, int n);
    // Event number logged when the operation returned 0.
    std::uint32_t succeeded;
    // Event number logged for any other result.
    std::uint32_t failed;
};

// The table drives both registerOwnObservers and onSetCommand, so a new command needs only a row
// here to be hooked up and dispatched.
const SetCommand kSetCommands[] = {
    {kParamSaveParameterSet, CParameterManager_saveParameterSet, eEventSetSaved, eEventSetSaveFailed},
    {kParamSaveRecipe, CParameterManager_saveRecipe, eEventRecipeSaved, eEventRecipeSaveFailed},
    {kParamLoadParameterSet, CParameterManager_loadParameterSet, eEventSetLoaded, eEventSetLoadFailed},
    {kParamLoadRecipe, CParameterManager_loadRecipe, eEventRecipeLoaded, eEventRecipeLoadFailed},
    {kParamDeleteParameterSet, CParameterManager_deleteParameterSet, eEventSetDeleted, eEventSetDeleteFailed},
    {kParamDeleteRecipe, CParameterManager_deleteRecipe, eEventRecipeDeleted, eEventRecipeDeleteFailed},
};

// One observer serves every row of kSetCommands and tells them apart by the index it was called
// for. The written byte is the set number, 0..255. Unlike the reset and save commands, the
// parameter keeps the number after the command ran.
int onSetCommand(void* context, std::uint16_t index, std::uint8_t, void* value, AccessLevel, std::uint8_t interfaceId) {
    CParameterManager* me = managerOf(context);
    const int n = *static_cast<std::uint8_t*>(value);
    for (const SetCommand& command : kSetCommands) {
        if (command.index == index) {
            int result = command.operation(me, n);
            // Logged for success and failure alike, with the set number and the requesting
            // interface as the event's values.
            logEvent(me, result == 0 ? command.succeeded : command.failed, n, interfaceId);
            return result;
        }
    }
    // Reached only if the observer is registered for an index that has no row in the table.
    return eParamFailure;
}

// Values of mapped network variables of CAN line 1.
// Shortest gap between two reports of refused process-image values.
constexpr std::int64_t kRefusalReportIntervalMs = 1000;

// Taken from the steady clock, so that setting the system time neither stretches nor shortens the
// gap between two reports.
std::int64_t steadyMs() {
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// A received value the range check refused is counted, and reported at
// most once per interval: the parameter keeps its value, but the refusal
// leaves a trace.
void noteRefusedNetworkValue(CParameterManager* me, std::uint16_t parameterIndex) {
    // fetch_add returns the count before the addition; the 1 makes this refusal part of the
    // printed total.
    const std::uint32_t refused = me->refusedNetworkValues.fetch_add(1) + 1;
    const std::int64_t now = steadyMs();
    std::int64_t last = me->refusalReportedAt.load();
    // 0 means nothing was reported yet, so the first refusal is printed however small the clock
    // value is. After a report at 5000 ms, a refusal at 5400 is only counted, while one at 6000 is
    // printed, since 1000 is no longer below the interval.
    if (last != 0 && now - last < kRefusalReportIntervalMs) {
        return;
    }
    // Several threads can pass the test above with the same last value. The exchange succeeds for
    // one of them, which prints; the others find the time already changed and stay silent.
    if (me->refusalReportedAt.compare_exchange_strong(last, now)) {
        std::printf("CParameterManager: Error: value of process-image parameter %u refused by its range check "
                    "(%u refused so far)\n",
                    static_cast<unsigned>(parameterIndex), static_cast<unsigned>(refused));
    }
}

// The process image holds its values in the controller's byte order
// (big-endian); the parameters hold host order.
int onNetworkVariable(void* instance, std::uint16_t parameterIndex, const void* data, std::uint16_t length) {
    // Converts by length alone, without looking at the parameter's type. The result of the write
    // goes back to whoever delivered the value.
    auto* me = static_cast<CParameterManager*>(instance);
    std::uint8_t value[4] = {};
    const auto* bytes = static_cast<const std::uint8_t*>(data);
    if (bytes != nullptr && length == 2) {
        // The bytes 0x12 0x34 become the number 0x1234, which is then stored in the host's own
        // byte order.
        const std::uint16_t host = getBe16(bytes);
        std::memcpy(value, &host, sizeof host);
    } else if (bytes != nullptr && length == 4) {
        const std::uint32_t host = getBe32(bytes);
        std::memcpy(value, &host, sizeof host);
    } else if (bytes != nullptr && length == 1) {
        value[0] = bytes[0];
    } else {
        // Null data and other lengths are handed on as received, so the answer comes from the
        // lookup and CParameter_write rather than from here.
        return CParameterManager_setValue(me, parameterIndex, 1, data, length);
    }
    const int result = CParameterManager_setValue(me, parameterIndex, 1, value, length);
    // Other failures, such as an unknown index, are returned without being counted.
    if (result == eParamOutOfRange) {
        noteRefusedNetworkValue(me, parameterIndex);
    }
    return result;
}

// Has to run after the dictionary was built, because an observer attaches to an existing
// parameter. The results are not looked at: an own parameter that the dictionary lacks simply gets
// no observer, and its command or flag is then without effect.
void registerOwnObservers(CParameterManager* me) {
    CParameterManager_addPostWriteObserver(me, kParamResetParameters, me, onResetCommand);
    CParameterManager_addPreReadObserver(me, kParamWriteProtectFlags, me, onWriteProtectPreRead);
    CParameterManager_addPreWriteObserver(me, kParamWriteProtectFlags, me, onWriteProtectPreWrite);
    CParameterManager_addPostWriteObserver(me, kParamWriteProtectFlags, me, onWriteProtectPostWrite);
    CParameterManager_addPostWriteObserver(me, kParamSaveParameters, me, onSaveCommand);
    CParameterManager_addPostWriteObserver(me, kParamOmitRemoteAccess, me, onOmitRemoteAccess);
    CParameterManager_addPreReadObserver(me, kParamMaxSaveTime, me, onMaxSaveTimePreRead);
    CParameterManager_addPreReadObserver(me, kParamLogActivationFlags, me, onLogFlagsPreRead);
    CParameterManager_addPostWriteObserver(me, kParamLogActivationFlags, me, onLogFlagsPostWrite);
    for (const SetCommand& command : kSetCommands) {
        CParameterManager_addPostWriteObserver(me, command.index, me, onSetCommand);
    }
}

// This and the next function reduce both segment kinds to the common StorageSegment, so that
// loading, flushing and signalling need one code path each.
StorageSegment* fileSegment(CFileSegment* segment) { return CFileSegment_getStorageSegment(segment); }
StorageSegment* eepromSegment(CEepromSegment* segment) { return CEepromSegment_getStorageSegment(segment); }

// A segment that does not exist counts as a failed flush, so requesting it shows up as an error
// instead of passing unnoticed.
int flushSegment(StorageSegment* segment) { return segment == nullptr ? 1 : StorageSegment_flush(segment); }
int loadSegment(StorageSegment* segment) { return segment == nullptr ? 1 : StorageSegment_load(segment); }

// A missing segment is skipped, so the remaining ones are still told.
void tellSegment(StorageSegment* segment, bool failing) {
    if (segment == nullptr) {
        return;
    }
    if (failing) {
        StorageSegment_signalVuvudFail(segment);
    } else {
        StorageSegment_unreportVuvudFail(segment);
    }
}

// The four segments that follow the power-fail condition, in order.
void tellPowerFail(CParameterManager* me, bool failing) {
    // EEPROM regions 2 and 3 are told neither about the failure nor about its end.
    tellSegment(fileSegment(me->powerFailSegment), failing);
    tellSegment(fileSegment(me->sramSegment), failing);
    tellSegment(fileSegment(me->flashSegment), failing);
    tellSegment(eepromSegment(me->eepromRegion1), failing);
}

// Removes what an interrupted save left behind: "<file>.tmp" of the segment
// files and of every parameter-set and recipe file. The files themselves
// were never touched by such a save.
void removeInterruptedSaves() {
    // The names are built as path, ".", generation number and suffix. They must match what the
    // saving code writes, or leftovers stay on disk.
    const std::string generation = "." + std::to_string(kSegmentGeneration);
    for (const char* segment : {kPowerFailSegmentPath, kSramSegmentPath, kFlashSegmentPath}) {
        parameterStorageRemoveFile(segment + generation + kFreshFileSuffix);
    }
    const std::string setGeneration = "." + std::to_string(kSetGeneration);
    for (const char* stem : {kParameterSetStem, kRecipeStem}) {
        // Both ends are included: a highest number of 9 would give ten names, 0 to 9, for each
        // stem. Most of these files normally do not exist, and the result of the removal is not
        // used.
        for (int n = 0; n <= kSetMaxNumber; ++n) {
            parameterStorageRemoveFile(stem + std::to_string(n) + setGeneration + kFreshFileSuffix);
        }
    }
}

}  // namespace

// --- life cycle ----------------------------------------------------------------------------------

int CParameterManager_Init(CParameterManager* me) {
    // Non-zero means not loaded. Each flag starts at 1 and becomes 0 only when the load of its
    // segment returns 0; start turns the flags into error reports. Init does not set
    // valueCallbackLine or the service pointers at all, so they must already be null in the memory
    // it is given.
    me->eepromRegion3Loaded = 1;
    me->eepromRegion1Loaded = 1;
    me->flashSegmentLoaded = 1;
    me->eepromRegion2Loaded = 1;
    me->logActivationFlags.store(0);
    me->dictionaryCount = 0;
    me->omitRemoteAccess.store(0);
    me->powerFailSegmentLoaded = 1;
    me->sramSegmentLoaded = 1;
    me->writeProtectFlags.store(0);
    me->lastFlushTime.store(0);
    me->skippedRecords.store(0);
    me->refusedNetworkValues.store(0);
    me->refusalReportedAt.store(0);
    CTimeMeasurement_Init(&me->flushTime);
    // RiCOSMutex_init answers 1 for success, the reverse of the 0 that most functions here return.
    if (RiCOSMutex_init(&me->mapMutex) != 1 || RiCOSMutex_init(&me->flushMutex) != 1) {
        return 1;
    }
    // Zeroed by the allocator: a large block comes as fresh zero pages, so
    // only the pages of indices in use are ever touched (a value-initialised
    // array would write every page of the 512 KB table at start).
    static_assert(std::is_trivially_default_constructible<std::atomic<CParameter*>>::value,
                  "index slots start as zero bytes");
    // 512 KB at 8 bytes a slot makes 65536 slots, one for every 16-bit index, so lookups need no
    // bounds check.
    me->parameters =
        static_cast<std::atomic<CParameter*>*>(std::calloc(kParameterIndexCount, sizeof(std::atomic<CParameter*>)));
    if (me->parameters == nullptr) {
        return 1;
    }
    // One table serves the parameters of every manager, as each call passes the manager it is
    // meant for. It is installed before the dictionary is built, so that parameters can reach
    // their manager from the moment they are registered.
    CParameter_setManagerInterface(&kManagerInterface);

    me->itsAdapter = parameterStorageAdapter();
    // Done before any segment exists, so no save of this manager can be writing a temporary file
    // while they are being removed.
    removeInterruptedSaves();
    // The argument 1 goes to the segments that ParameterSegment describes as written through:
    // power-fail, SRAM and EEPROM region 2. The other three get 0.
    me->powerFailSegment = CFileSegment_Create(kPowerFailSegmentPath, 1, 0);
    me->sramSegment = CFileSegment_Create(kSramSegmentPath, 1, 0);
    me->flashSegment = CFileSegment_Create(kFlashSegmentPath, 0, 0);
    me->eepromRegion1 = CEepromSegment_Create(0, kEepromRegion1Offset, kEepromRegion1Size);
    me->eepromRegion2 = CEepromSegment_Create(1, kEepromRegion2Offset, kEepromRegion2Size);
    me->eepromRegion3 = CEepromSegment_Create(0, kEepromRegion3Offset, kEepromRegion3Size);

    // The results are kept rather than reported, because the error handler is connected only in
    // start. Loading comes before the dictionary, whose builder takes each row's segment from the
    // fields set above.
    me->flashSegmentLoaded = loadSegment(fileSegment(me->flashSegment));
    me->sramSegmentLoaded = loadSegment(fileSegment(me->sramSegment));
    me->powerFailSegmentLoaded = loadSegment(fileSegment(me->powerFailSegment));
    me->eepromRegion3Loaded = loadSegment(eepromSegment(me->eepromRegion3));
    me->eepromRegion1Loaded = loadSegment(eepromSegment(me->eepromRegion1));
    me->eepromRegion2Loaded = loadSegment(eepromSegment(me->eepromRegion2));

    me->dictionaryCount = CParameterDictionary_createParameters(me);
    // Skipped for ctrl_platform, where a parameter is bound to its line only at the
    // synchronisation. The callback is installed after the dictionary, so a value that arrives at
    // once finds its parameter. valueCallbackLine is set only if the front accepted the callback,
    // and Cleanup withdraws it only in that case.
    if (CParameter_isPlatformVariant() == 0) {
        CCANopenFront* front = OHardware_getCanLine(kCanLine1);
        if (front != nullptr && CANopenAccess_setValueCallback(front, me, onNetworkVariable) == 0) {
            me->valueCallbackLine = front;
        }
    }

    registerOwnObservers(me);
    // The observer reacts to later writes only, so the value the parameter already has must be
    // taken over once here. If it cannot be read, the switch stays 0 and remote access stays
    // enabled.
    std::uint8_t omit = 0;
    if (CParameterManager_getValueInternal(me, kParamOmitRemoteAccess, 1, &omit, sizeof omit) == eParamDone) {
        me->omitRemoteAccess.store(omit);
    }
    CTimeMeasurement_reset(&me->flushTime);
    return 0;
}

CParameterManager* CParameterManager_Create(void) {
    auto* me = static_cast<CParameterManager*>(frameworkAlloc(sizeof(CParameterManager)));
    if (me == nullptr) {
        return nullptr;
    }
    // Init can stop halfway, which is why Cleanup tests the callback line and the table before
    // using them.
    if (CParameterManager_Init(me) != 0) {
        CParameterManager_Cleanup(me);
        frameworkFree(me);
        return nullptr;
    }
    return me;
}

void CParameterManager_Cleanup(CParameterManager* me) {
    // The line's thread may be writing a received value: withdrawing the
    // callback waits for that write before the map goes.
    if (me->valueCallbackLine != nullptr) {
        CANopenAccess_setValueCallback(me->valueCallbackLine, nullptr, nullptr);
        me->valueCallbackLine = nullptr;
    }
    if (me->parameters != nullptr) {
        // The slot is emptied before the parameter is detached, so the removal that detaching may
        // trigger finds null there and changes nothing. A parameter that meanwhile belongs to
        // another manager is left alone. Parameters are detached, not destroyed; only the table is
        // freed.
        for (std::uint32_t index = 1; index < kParameterIndexCount; ++index) {
            CParameter* parameter = me->parameters[index].exchange(nullptr);
            if (parameter != nullptr && CParameter_getItsParameterManager(parameter) == me) {
                CParameter_setItsParameterManager(parameter, nullptr);
            }
        }
        std::free(me->parameters);
        // Tells interfaceRemoveParameter that there is no table any more, should a parameter still
        // ask to be removed.
        me->parameters = nullptr;
    }
    CTimeMeasurement_Cleanup(&me->flushTime);
    RiCOSMutex_cleanup(&me->mapMutex);
    RiCOSMutex_cleanup(&me->flushMutex);
}

void CParameterManager_Destroy(CParameterManager* me) {
    if (me == nullptr) {
        return;
    }
    CParameterManager_Cleanup(me);
    frameworkFree(me);
}

void CParameterManager_start(CParameterManager* me) {
    // Second phase of the start-up, to be called after Init. The error handler comes first because
    // the reports below go to it.
    me->itsErrorHandler = ModelServices_getErrorHandler();
    // The expected number depends on the firmware variant. Any difference raises the warning, so
    // adding or removing a dictionary row means changing the matching constant as well.
    const std::uint16_t expected =
        CParameter_isPlatformVariant() != 0 ? kPlatformDictionaryEntries : kGeneratorDictionaryEntries;
    reportOrWithdraw(me, me->dictionaryCount != expected, kErrorClassWarning, kErrorDictionaryIncomplete, 0);
    me->itsInterfaceManager = ModelServices_getInterfaceManager();
    // Replays the load results that Init stored.
    reportOrWithdraw(me, me->flashSegmentLoaded != 0, kErrorClassAlarm, kErrorFlashSegment, kSegmentErrorSourceLoad);
    reportOrWithdraw(me, me->eepromRegion1Loaded != 0, kErrorClassAlarm, kErrorEepromSegment,
                     kSegmentErrorSourceLoad);
    reportOrWithdraw(me, me->sramSegmentLoaded != 0, kErrorClassWarning, kErrorSramSegment, kSegmentErrorSourceLoad);
    reportOrWithdraw(me, me->powerFailSegmentLoaded != 0, kErrorClassWarning, kErrorSramSegment,
                     kSegmentErrorSourceLoad);
    reportOrWithdraw(me, me->eepromRegion3Loaded != 0, kErrorClassAlarm, kErrorEepromSegment,
                     kSegmentErrorSourceLoad);
    reportOrWithdraw(me, me->eepromRegion2Loaded != 0, kErrorClassAlarm, kErrorEepromSegment,
                     kSegmentErrorSourceLoad);
    // From here on changed values and events are logged; until now finishWrite and logEvent had no
    // receiver.
    me->itsLoggingManager = ModelServices_getLoggingManager();
    CParameterManager_listParameterSets(me);
    CParameterManager_listRecipes(me);
}

// --- the map ------------------------------------------------------------------------------------------

CParameter* CParameterManager_findParameter(CParameterManager* me, std::uint16_t index) {
    // Lock-free: the acquire load pairs with the release store in addParameter, so a thread that
    // sees the pointer also sees the finished parameter behind it. The pointer carries no
    // reference count, so a parameter must not be destroyed while a caller may still be using it.
    if (me == nullptr || index == 0) {
        return nullptr;
    }
    return me->parameters[index].load(std::memory_order_acquire);
}

int CParameterManager_addParameter(CParameterManager* me, std::uint16_t index, CParameter* parameter) {
    if (index == 0 || parameter == nullptr) {
        return 1;
    }
    // A different parameter under the same index is detached, not destroyed, and whoever owns it
    // must still free it. Adding the same parameter again is allowed.
    CParameter* previous = CParameterManager_findParameter(me, index);
    if (previous != nullptr && previous != parameter) {
        CParameter_setItsParameterManager(previous, nullptr);
    }
    // Called before mapMutex is taken, because detaching from a previous manager goes through
    // interfaceRemoveParameter, which takes that mutex itself. Storing last also means other
    // threads find the parameter only once its manager is set.
    CParameter_setItsParameterManager(parameter, me);
    SegmentLock lock(&me->mapMutex);
    me->parameters[index].store(parameter, std::memory_order_release);
    return 0;
}

void CParameterManager_removeParameter(CParameterManager* me, std::uint16_t index) {
    CParameter* parameter = CParameterManager_findParameter(me, index);
    if (parameter == nullptr) {
        return;
    }
    // Detaching may already clear the slot through the interface; the explicit removal after it
    // then finds null and does nothing. The parameter itself stays allocated.
    CParameter_setItsParameterManager(parameter, nullptr);
    interfaceRemoveParameter(me, index, parameter);
}

int CParameterManager_getDataType(CParameterManager* me, std::uint16_t index) {
    CParameter* parameter = CParameterManager_findParameter(me, index);
    // 0 is not a valid data type code, so it clearly marks an unknown index.
    return parameter == nullptr ? 0 : CParameter_getDataType(parameter);
}

// Entry for values that arrive by another way than the installed callback. The data must be
// big-endian, as in the process image, and refused values are counted in the same way.
int CParameterManager_writeNetworkVariable(void* instance, std::uint16_t parameterIndex, const void* data,
                                           std::uint16_t length) {
    return instance != nullptr ? onNetworkVariable(instance, parameterIndex, data, length) : eParamFailure;
}

std::uint16_t CParameterManager_getDictionaryCount(const CParameterManager* me) { return me->dictionaryCount; }

std::uint32_t CParameterManager_getRefusedNetworkValues(const CParameterManager* me) {
    return me->refusedNetworkValues.load();
}

// --- access ---------------------------------------------------------------------------------------------

int CParameterManager_getValue(CParameterManager* me, std::uint16_t index, std::uint8_t subindex, void* buffer,
                               std::uint16_t length) {
    return readAt(me, index, subindex, kAccessLevelApplication, kInternalInterfaceId, buffer, length);
}

// Level 9 gives the value as it is stored: no observer refreshes it first and no remote transfer
// is made.
int CParameterManager_getValueInternal(CParameterManager* me, std::uint16_t index, std::uint8_t subindex,
                                       void* buffer, std::uint16_t length) {
    return readAt(me, index, subindex, kAccessLevelInternal, kInternalInterfaceId, buffer, length);
}

int CParameterManager_getValueFromInterface(CParameterManager* me, std::uint16_t index, std::uint8_t subindex,
                                            std::uint8_t interfaceId, void* buffer, std::uint16_t length) {
    if (index == 0) {
        return eParamIndexZero;
    }
    // Checked before the access level is asked for, so an unknown index answers the same for every
    // interface.
    if (CParameterManager_findParameter(me, index) == nullptr) {
        return eParamUnknownIndex;
    }
    // Without an interface manager, as before start, each interface is given level 1, the lowest.
    const AccessLevel level = me->itsInterfaceManager == nullptr
                                  ? 1
                                  : ModelServices_getAccessLevel(me->itsInterfaceManager, interfaceId);
    return readAt(me, index, subindex, level, interfaceId, buffer, length);
}

int CParameterManager_setValue(CParameterManager* me, std::uint16_t index, std::uint8_t subindex,
                               const void* data, std::uint16_t length) {
    return writeAt(me, index, subindex, kAccessLevelApplication, kInternalInterfaceId, data, length);
}

int CParameterManager_setValuePrivileged(CParameterManager* me, std::uint16_t index, std::uint8_t subindex,
                                         const void* data, std::uint16_t length) {
    return writeAt(me, index, subindex, kAccessLevelPrivileged, kInternalInterfaceId, data, length);
}

// Level 9 runs no observers, which is what lets an observer of a parameter write that same
// parameter, as the reset and save commands do.
int CParameterManager_setValueInternal(CParameterManager* me, std::uint16_t index, std::uint8_t subindex,
                                       const void* data, std::uint16_t length) {
    return writeAt(me, index, subindex, kAccessLevelInternal, kInternalInterfaceId, data, length);
}

int CParameterManager_setValueFromInterface(CParameterManager* me, std::uint16_t index, std::uint8_t subindex,
                                            std::uint8_t interfaceId, const void* data, std::uint16_t length) {
    if (index == 0) {
        return eParamIndexZero;
    }
    // The parameter is looked up here instead of in writeAt, because the control check needs it
    // before the access level is known. The write is tried once; writeFromInterface is the variant
    // that asks again after an answer 13.
    CParameter* parameter = CParameterManager_findParameter(me, index);
    if (parameter == nullptr) {
        return eParamUnknownIndex;
    }
    // Without the interface manager no interface can hold control access.
    if (CParameter_isWritableWithoutControl(parameter) == 0 &&
        (me->itsInterfaceManager == nullptr ||
         ModelServices_isNotInControl(me->itsInterfaceManager, interfaceId) == 1)) {
        return eParamNotInControl;
    }
    const AccessLevel level = me->itsInterfaceManager == nullptr
                                  ? 1
                                  : ModelServices_getAccessLevel(me->itsInterfaceManager, interfaceId);
    int result = CParameter_write(parameter, subindex, level, interfaceId, data, length);
    return finishWrite(me, result, interfaceId, level, index, subindex);
}

ParameterAccess CParameterManager_readFromInterface(CParameterManager* me, std::uint16_t index,
                                                    std::uint8_t subindex, std::uint8_t interfaceId, void* buffer,
                                                    std::uint16_t capacity) {
    if (index == 0) {
        return {eParamIndexZero, 0, 0};
    }
    CParameter* parameter = CParameterManager_findParameter(me, index);
    if (parameter == nullptr) {
        return {eParamUnknownIndex, 0, 0};
    }
    // Filled in before the read, so a caller whose buffer is too small still learns the type and
    // the size needed. A TIME96 element with a capacity of 8 returns size 16 and
    // eParamBadReadRequest, with nothing read. Subindex 0 is the element count and needs one byte.
    ParameterAccess access{eParamBadReadRequest, CParameter_getDataType(parameter),
                           static_cast<std::uint16_t>(subindex == 0 ? 1 : CParameter_getElementSize(parameter))};
    if (access.size > capacity || buffer == nullptr) {
        return access;
    }
    const AccessLevel level = me->itsInterfaceManager == nullptr
                                  ? 1
                                  : ModelServices_getAccessLevel(me->itsInterfaceManager, interfaceId);
    auto read = [&] { return CParameter_read(parameter, subindex, level, interfaceId, buffer, access.size); };
    // Asks up to 100 times while the answer is 13 and waits at most 1000 microseconds between two
    // asks, so the waits add up to 99 ms at most, plus the time of the reads themselves. The
    // access level is fetched once and applies to every ask.
    access.result = CParameter_askUntilCompleteWith(parameter, kRemoteBusyAsks, kRemoteBusyWaitUs, read);
    return access;
}

namespace {

// A write from an interface of the parameter found under index.
ParameterAccess writeFound(CParameterManager* me, CParameter* parameter, std::uint16_t index, std::uint8_t subindex,
                           std::uint8_t interfaceId, const void* data, std::uint16_t length) {
    if (parameter == nullptr) {
        return {eParamUnknownIndex, 0, 0};
    }
    // Preset to the refusal, so the control check can return it as it stands. The size reported is
    // the caller's length, not the element size.
    ParameterAccess access{eParamNotInControl, CParameter_getDataType(parameter), length};
    // Without the interface manager no interface can hold control access.
    if (CParameter_isWritableWithoutControl(parameter) == 0 &&
        (me->itsInterfaceManager == nullptr ||
         ModelServices_isNotInControl(me->itsInterfaceManager, interfaceId) == 1)) {
        return access;
    }
    const AccessLevel level = me->itsInterfaceManager == nullptr
                                  ? 1
                                  : ModelServices_getAccessLevel(me->itsInterfaceManager, interfaceId);
    auto write = [&] { return CParameter_write(parameter, subindex, level, interfaceId, data, length); };
    const int result = CParameter_askUntilCompleteWith(parameter, kRemoteBusyAsks, kRemoteBusyWaitUs, write);
    // Applied to the last answer only, so a change is logged once however many asks it took.
    access.result = finishWrite(me, result, interfaceId, level, index, subindex);
    return access;
}

}  // namespace

ParameterAccess CParameterManager_writeFromInterface(CParameterManager* me, std::uint16_t index,
                                                     std::uint8_t subindex, std::uint8_t interfaceId,
                                                     const void* data, std::uint16_t length) {
    if (index == 0) {
        return {eParamIndexZero, 0, 0};
    }
    return writeFound(me, CParameterManager_findParameter(me, index), index, subindex, interfaceId, data, length);
}

// For callers that already hold the parameter, which saves the lookup. A null parameter answers
// eParamUnknownIndex, not eParamIndexZero, although its index is taken as 0.
ParameterAccess CParameterManager_writeParameterFromInterface(CParameterManager* me, CParameter* parameter,
                                                              std::uint8_t subindex, std::uint8_t interfaceId,
                                                              const void* data, std::uint16_t length) {
    const auto index = static_cast<std::uint16_t>(parameter != nullptr ? CParameter_getIndex(parameter) : 0);
    return writeFound(me, parameter, index, subindex, interfaceId, data, length);
}

// --- observers ----------------------------------------------------------------------------------------------

namespace {

// Shared by the four registrations, which differ only in the list that add appends to. Bad
// arguments answer 1 and a missing parameter eParamUnknownIndex. The observer belongs to the
// parameter, not to the index: a parameter that later takes over the slot starts without it.
int addObserver(CParameterManager* me, std::uint16_t index, void* context, ParamObserverCallback function,
                int (*add)(CParameter*, void*, ParamObserverCallback)) {
    if (index == 0 || context == nullptr || function == nullptr) {
        return 1;
    }
    CParameter* parameter = CParameterManager_findParameter(me, index);
    if (parameter == nullptr) {
        return eParamUnknownIndex;
    }
    return add(parameter, context, function);
}

}  // namespace

int CParameterManager_addPreReadObserver(CParameterManager* me, std::uint16_t index, void* context,
                                         ParamObserverCallback function) {
    return addObserver(me, index, context, function, CParameter_addPreReadObserver);
}

int CParameterManager_addPostReadObserver(CParameterManager* me, std::uint16_t index, void* context,
                                          ParamObserverCallback function) {
    return addObserver(me, index, context, function, CParameter_addPostReadObserver);
}

int CParameterManager_addPreWriteObserver(CParameterManager* me, std::uint16_t index, void* context,
                                          ParamObserverCallback function) {
    return addObserver(me, index, context, function, CParameter_addPreWriteObserver);
}

int CParameterManager_addPostWriteObserver(CParameterManager* me, std::uint16_t index, void* context,
                                           ParamObserverCallback function) {
    return addObserver(me, index, context, function, CParameter_addPostWriteObserver);
}

namespace {

// Unlike addObserver, it answers 1 for an unknown index and accepts a null manager. The removal
// waits until no thread is inside the observer, so calling it from an observer of the same
// parameter would wait for itself.
int removeObserver(CParameterManager* me, std::uint16_t index, void* context, ParamObserverCallback function,
                   int (*remove)(CParameter*, void*, ParamObserverCallback)) {
    if (me == nullptr || index == 0) {
        return 1;
    }
    CParameter* parameter = CParameterManager_findParameter(me, index);
    if (parameter == nullptr) {
        return 1;
    }
    return remove(parameter, context, function);
}

}  // namespace

int CParameterManager_removePostWriteObserver(CParameterManager* me, std::uint16_t index, void* context,
                                              ParamObserverCallback function) {
    return removeObserver(me, index, context, function, CParameter_removePostWriteObserver);
}

int CParameterManager_removePreReadObserver(CParameterManager* me, std::uint16_t index, void* context,
                                            ParamObserverCallback function) {
    return removeObserver(me, index, context, function, CParameter_removePreReadObserver);
}

// --- flags and switches -------------------------------------------------------------------------------------------

std::uint8_t CParameterManager_getWriteProtectFlags(CParameterManager* me) { return me->writeProtectFlags.load(); }

std::uint8_t CParameterManager_setWriteProtectFlags(CParameterManager* me, std::uint8_t bits) {
    // fetch_or returns the flags from before the change, so the bits are added again to give the
    // new value: 0x01 with bits 0x04 returns 0x05. The atomic step keeps changes that other
    // threads make to other bits.
    return static_cast<std::uint8_t>(me->writeProtectFlags.fetch_or(bits) | bits);
}

std::uint8_t CParameterManager_clearWriteProtectFlags(CParameterManager* me, std::uint8_t bits) {
    // The complement is computed as an int and cut back to a byte: for bits 0x02 the mask is 0xFD,
    // and flags of 0x07 become 0x05. As above, the new value is returned, not the old one.
    return static_cast<std::uint8_t>(me->writeProtectFlags.fetch_and(static_cast<std::uint8_t>(~bits)) & ~bits);
}

std::uint16_t CParameterManager_getLogActivationFlags(CParameterManager* me) {
    return me->logActivationFlags.load();
}

int CParameterManager_isRemoteAccessEnabled(CParameterManager* me) {
    // Only the value 1 switches remote access off; 0 and values such as 2 leave it on.
    return me->omitRemoteAccess.load() == 1 ? 0 : 1;
}

// --- commands ---------------------------------------------------------------------------------------------------------

int CParameterManager_resetParameters(CParameterManager* me, int command) {
    // The counter is 32 bits wide because a 16-bit one would wrap from 65535 to 0 and never reach
    // the end of the table. Results of single parameters are ignored, since a reset applies to
    // kinds 2 and 3 only and the others may refuse it.
    for (std::uint32_t index = 1; index < kParameterIndexCount; ++index) {
        CParameter* parameter = me->parameters[index].load(std::memory_order_acquire);
        if (parameter != nullptr) {
            CParameter_reset(parameter, command);
        }
    }
    return 0;
}

int CParameterManager_syncSegments(CParameterManager* me, std::uint8_t segmentFlags) {
    struct Step {
        // Bit in segmentFlags that requests this segment.
        std::uint8_t bit;
        StorageSegment* segment;
        // Error reported if the flush fails and withdrawn if it succeeds.
        std::uint32_t errorNumber;
    };
    // Segments are flushed in the order of this table, whatever the order of their bits.
    const Step steps[] = {
        {kSegmentPowerFail, fileSegment(me->powerFailSegment), kErrorSramSegment},
        {kSegmentSram, fileSegment(me->sramSegment), kErrorSramSegment},
        {kSegmentFlash, fileSegment(me->flashSegment), kErrorFlashSegment},
        {kSegmentEepromRegion1, eepromSegment(me->eepromRegion1), kErrorEepromSegment},
        {kSegmentEepromRegion3, eepromSegment(me->eepromRegion3), kErrorEepromSegment},
        {kSegmentEepromRegion2, eepromSegment(me->eepromRegion2), kErrorEepromSegment},
    };
    // Held for the whole run: flushTime is shared, and a second save starting in between would
    // spoil the measurement.
    SegmentLock lock(&me->flushMutex);
    CTimeMeasurement_start(&me->flushTime);
    int result = 0;
    for (const Step& step : steps) {
        if ((segmentFlags & step.bit) == 0) {
            continue;
        }
        const bool failed = flushSegment(step.segment) != 0;
        reportOrWithdraw(me, failed, kErrorClassAlarm, step.errorNumber, kSegmentErrorSourceFlush);
        // A failure is remembered but does not end the loop, so the segments after it are still
        // flushed. The result is 1 if at least one requested segment failed.
        if (failed) {
            result = 1;
        }
    }
    // Comes after the last flush and before the clock stops, so its time is part of the reported
    // duration. It runs even when no segment was requested.
    parameterStorageSyncAll();
    CTimeMeasurement_stop(&me->flushTime);
    // Kept in an atomic as well, so that a read of the save time need not wait for a running
    // flush.
    me->lastFlushTime.store(CTimeMeasurement_getLastTime(&me->flushTime));
    return result;
}

void CParameterManager_signalVuvudFail(CParameterManager* me) { tellPowerFail(me, true); }

void CParameterManager_unreportVuvudFail(CParameterManager* me) { tellPowerFail(me, false); }

// Waits for flushes already under way. It does not keep new ones from starting, so whatever
// triggers flushes has to be stopped beforehand.
void CParameterManager_finishFlushes(CParameterManager* me) {
    if (me == nullptr) {
        return;
    }
    // a flush holds its segment's mutex from its first write to its last
    for (CFileSegment* segment : {me->powerFailSegment, me->sramSegment, me->flashSegment}) {
        if (segment != nullptr) {
            // Taking the mutex is the whole purpose: it is released again at the end of this
            // block.
            SegmentLock wait(&segment->mutex);
        }
    }
    for (CEepromSegment* segment : {me->eepromRegion1, me->eepromRegion3, me->eepromRegion2}) {
        if (segment != nullptr) {
            SegmentLock wait(&segment->mutex);
        }
    }
}

int CParameterManager_syncRemoteParameters(CParameterManager* me) {
    for (std::uint32_t index = 1; index < kParameterIndexCount; ++index) {
        CParameter* parameter = me->parameters[index].load(std::memory_order_acquire);
        // A failing parameter is reported with its index as the source and the walk goes on, so
        // one unreachable device does not keep the others from being synchronised. The function
        // returns 0 in either case.
        if (parameter != nullptr && CParameter_syncRemote(parameter) != 0) {
            ModelServices_reportError(me->itsErrorHandler, kErrorClassWarning, kErrorRemoteSyncFailed, 0, index);
        }
    }
    return 0;
}

std::uint32_t CParameterManager_getSkippedRecords(const CParameterManager* me) { return me->skippedRecords.load(); }

// --- relations ---------------------------------------------------------------------------------------------------------

CFileSegment* CParameterManager_getPowerFailSegment(const CParameterManager* me) { return me->powerFailSegment; }
CFileSegment* CParameterManager_getSramSegment(const CParameterManager* me) { return me->sramSegment; }
CFileSegment* CParameterManager_getFlashSegment(const CParameterManager* me) { return me->flashSegment; }
CEepromSegment* CParameterManager_getEepromRegion1(const CParameterManager* me) { return me->eepromRegion1; }
CEepromSegment* CParameterManager_getEepromRegion2(const CParameterManager* me) { return me->eepromRegion2; }
CEepromSegment* CParameterManager_getEepromRegion3(const CParameterManager* me) { return me->eepromRegion3; }
// Like the setters below, it only swaps the pointer. Later syncs use the new segment, while
// parameters already built keep the one attached when the dictionary was processed.
void CParameterManager_setPowerFailSegment(CParameterManager* me, CFileSegment* segment) {
    me->powerFailSegment = segment;
}
void CParameterManager_setSramSegment(CParameterManager* me, CFileSegment* segment) { me->sramSegment = segment; }
void CParameterManager_setFlashSegment(CParameterManager* me, CFileSegment* segment) { me->flashSegment = segment; }
void CParameterManager_setEepromRegion1(CParameterManager* me, CEepromSegment* segment) {
    me->eepromRegion1 = segment;
}
void CParameterManager_setEepromRegion2(CParameterManager* me, CEepromSegment* segment) {
    me->eepromRegion2 = segment;
}
void CParameterManager_setEepromRegion3(CParameterManager* me, CEepromSegment* segment) {
    me->eepromRegion3 = segment;
}
CAdapter* CParameterManager_getItsAdapter(const CParameterManager* me) { return me->itsAdapter; }
void CParameterManager_setItsAdapter(CParameterManager* me, CAdapter* adapter) { me->itsAdapter = adapter; }
CErrorHandler* CParameterManager_getItsErrorHandler(const CParameterManager* me) { return me->itsErrorHandler; }
// start fetches the handler again and overwrites what was set here before it.
void CParameterManager_setItsErrorHandler(CParameterManager* me, CErrorHandler* errorHandler) {
    me->itsErrorHandler = errorHandler;
}
CInterfaceManager* CParameterManager_getItsInterfaceManager(const CParameterManager* me) {
    return me->itsInterfaceManager;
}
// With null, interfaces fall back to level 1 and can write only parameters that are writable
// without control.
void CParameterManager_setItsInterfaceManager(CParameterManager* me, CInterfaceManager* interfaceManager) {
    me->itsInterfaceManager = interfaceManager;
}
CLoggingManager* CParameterManager_getItsLoggingManager(const CParameterManager* me) {
    return me->itsLoggingManager;
}
// Null turns off the logging of events and value changes; writes themselves go on as before.
void CParameterManager_setItsLoggingManager(CParameterManager* me, CLoggingManager* loggingManager) {
    me->itsLoggingManager = loggingManager;
}
// Gives out the live measurement, which syncSegments updates under flushMutex; the finished
// duration of the last run is in lastFlushTime.
CTimeMeasurement* CParameterManager_getFlushTime(CParameterManager* me) { return &me->flushTime; }
