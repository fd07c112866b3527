/*
 * Erases stored data on request, one area at a time, in a thread of its own. The pre-write
 * observer decides whether a parameter write may pass; the post-write observer counts it,
 * publishes its selector and queues an event, which the dispatch function turns into one erase.
 * Each erase helper reduces its steps to done or failed, and that value becomes the published
 * status. The status and the count of open requests are atomic because the observer and the
 * handler's thread both change them. The initial transition registers the observers, so no request
 * arrives before the behavior has been started.
 */
#include "system/startup/CFactoryReset.h"

#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "adapter/core/AdapterTypes.h"
#include "adapter/CAdapter.h"
#include "framework/FrameworkActiveObject.h"
#include "system/errors/CErrorHandler.h"
#include "system/services/SystemServiceTables.h"
#include "system/logging/CLoggingManager.h"
#include "model/CParameterManager.h"
#include "system/logging/HistoryDefs.h"
#include "base/ModelEvents.h"
#include "adapter/OHardware.h"
#include "model/ParameterStorageFormat.h"
#include "model/ParameterStorageIo.h"
#include "sim/SimBoard.h"
#include "system/services/SystemEventQueue.h"

namespace {

// The history files, which the logging manager deletes.
constexpr const char* kHistoryFiles[] = {kEventHistoryPath, kErrorHistoryPath, kParameterHistoryPath,
                                         kCyclicParameterHistoryPath};

// This program's temporary files: the interfaces' bus logs and transfer
// files, and the soft-oscilloscope datasets.
constexpr const char* kInterfaceNames[] = {"ServiceIFC",   "CustomerIFC",  "EthernetIfc0", "EthernetIfc1",
                                           "EthernetIfc2", "EthernetIfc3", "EthernetIfc4"};
// The bus logs are spelled "ServiceIfc" but the transfer files end in "ServiceIFC", so on a
// case-sensitive file system neither list can be derived from the other.
constexpr const char* kTemporaryFiles[] = {
    "/tmp/ServiceIfc.busLog",    "/tmp/CustomerIfc.busLog",   "/tmp/EthernetIfc0.busLog", "/tmp/EthernetIfc1.busLog",
    "/tmp/EthernetIfc2.busLog",  "/tmp/EthernetIfc3.busLog",  "/tmp/EthernetIfc4.busLog", "/tmp/GenericReadFile",
    "/tmp/GenericReadFileLocal", "/tmp/GenericReadFileRemote"};
// The interfaces' bus logs in their private folder: every "*.busLog" there.
constexpr const char kBusLogFolderPath[] = "/tmp/busLog";
constexpr const char kBusLogSuffix[] = ".busLog";
constexpr const char kReadTransferStem[] = "/tmp/readTempFile";
constexpr const char kWriteTransferStem[] = "/tmp/writeTempFile";

// Clear mode of a history that deletes its file.
constexpr std::int32_t kHistoryDeleteFileMode = eHistoryDeleteFile;

bool boardFileExists(const std::string& boardPath) {
    // errno is looked at only after access has failed. An error other than ENOENT, such as a
    // denied search permission, counts as "still there", so an unclear state is reported as a
    // failed erase and not as a done one.
    return ::access(simBoardPath(boardPath).c_str(), F_OK) == 0 || errno != ENOENT;
}

// Takes one snapshot of the atomic status, because the parameter manager is handed the address and
// size of a plain byte.
void publish(CFactoryReset* me) {
    const std::uint8_t status = me->status.load();
    CParameterManager_setValue(me->itsCParameterManager, kParamEraseMemoryResult, kEraseMemorySubindex, &status,
                               sizeof status);
}

// The error image (its switch is off, so nothing writes it again) and the
// four histories' files, each history telling whether its file is gone.
std::uint8_t eraseLogs(CFactoryReset* me) {
    // Every step runs even after an earlier one failed, so one stuck file does not keep the
    // others; a single failure is enough for kEraseFailed.
    int failures = 0;
    CErrorHandler_deleteImage(me->itsCErrorHandler);
    // The deletion is judged by its effect, whether the file is still found, and adds 1 if it is.
    failures += boardFileExists(kErrorImagePath);
    for (LoggerKind kind : {eEventLogger, eErrorHistoryLogger, eParameterLogger, eCyclicParameterLogger}) {
        // Without a logging manager the call is skipped and each of the four rounds counts as a
        // failure, so the result is kEraseFailed even when the image is gone.
        failures += me->itsCLoggingManager == nullptr ||
                    CLoggingManager_clearLogger(me->itsCLoggingManager, kind, kHistoryDeleteFileMode) != 0;
    }
    return failures == 0 ? kEraseDone : kEraseFailed;
}

std::uint8_t eraseParameterFiles() {
    int failures = 0;
    for (const char* segment : {kFlashSegmentPath, kPowerFailSegmentPath}) {
        failures += parameterStorageRemoveGenerations(segment) != 0;
    }
    // The upper bound is included: numbers 0 to kSetMaxNumber are tried for both stems, and set 3
    // is the stem followed by "3".
    for (int n = 0; n <= kSetMaxNumber; ++n) {
        failures += parameterStorageRemoveGenerations(kParameterSetStem + std::to_string(n)) != 0;
        failures += parameterStorageRemoveGenerations(kRecipeStem + std::to_string(n)) != 0;
    }
    failures += parameterStorageRemoveGenerations(kSramSegmentPath) != 0;
    return failures == 0 ? kEraseDone : kEraseFailed;
}

// Writes zeros over the whole chip through the adapter, holding the EEPROM
// lock from open to close (each chip has one descriptor).
std::uint8_t eraseEeprom(int hardware) {
    CAdapter* adapter = OHardware_getAdapter();
    // Returns before the lock is taken, so this path has nothing to unlock.
    if (adapter == nullptr) {
        return kEraseFailed;
    }
    // Static, so the 1 KiB block stays off the thread's stack; the same zeros serve every piece.
    static const char zeros[kEepromErasePiece] = {};
    parameterStorageLockEeprom();
    bool complete = false;
    AdapterFd fd = CAdapter_open(adapter, hardware, "", nullptr, nullptr);
    if (fd >= 0) {
        // One seek to the start is enough, as the pieces are written back to back: piece 0 covers
        // bytes 0 to 1023, piece 63 covers 64512 to 65535. The first short write ends the loop,
        // and the pieces already written stay zero.
        complete = CAdapter_lseek(adapter, fd, 0, SEEK_SET) == 0;
        for (int piece = 0; complete && piece < kEepromErasePieces; ++piece) {
            complete = CAdapter_write(adapter, fd, zeros, kEepromErasePiece) == kEepromErasePiece;
        }
        // The close stands left of the && so that it runs even when a write failed; the other way
        // round, the short circuit would leave the descriptor open.
        complete = CAdapter_close(adapter, fd) == 0 && complete;
    }
    // Reached after a failed open as well, so the lock taken above is released on each path.
    parameterStorageUnlockEeprom();
    return complete ? kEraseDone : kEraseFailed;
}

// Board paths of the bus logs now in their folder (links are names too).
std::vector<std::string> busLogFiles() {
    // The names are collected first and removed by the caller afterwards, so the folder does not
    // change while it is being listed.
    std::vector<std::string> files;
    std::error_code ec;
    const std::string suffix = kBusLogSuffix;
    // With an error code passed, a folder that cannot be opened gives an empty range instead of an
    // exception, and the list stays empty.
    for (const auto& entry : std::filesystem::directory_iterator(simBoardPath(kBusLogFolderPath), ec)) {
        const std::string name = entry.path().filename().string();
        // The length test keeps the subtraction from wrapping below zero and leaves out a file
        // named just ".busLog". For "a.busLog", 8 characters against 7, the comparison starts at
        // index 1.
        if (name.size() > suffix.size() && name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0) {
            // Keeps the board path and not the translated path the iterator delivers, so both
            // lists reach parameterStorageRemoveFile in the same form.
            files.push_back(std::string(kBusLogFolderPath) + "/" + name);
        }
    }
    return files;
}

std::uint8_t eraseTemporaryFiles() {
    int failures = 0;
    for (const std::string& file : CFactoryReset_temporaryFiles()) {
        failures += parameterStorageRemoveFile(file) != 0;
    }
    for (const std::string& file : busLogFiles()) {
        failures += parameterStorageRemoveFile(file) != 0;
    }
    return failures == 0 ? kEraseDone : kEraseFailed;
}

void factoryResetInitialTransition(void* owner) {
    auto* me = static_cast<CFactoryReset*>(owner);
    CParameterManager_addPreWriteObserver(me->itsCParameterManager, kParamEraseMemory, me,
                                          CFactoryReset_checkEraseAccess);
    CParameterManager_addPostWriteObserver(me->itsCParameterManager, kParamEraseMemory, me,
                                           CFactoryReset_callback_ParameterCatalog);
    me->rootState.store(eFactoryResetReady);
    publish(me);
}

int factoryResetDispatchEvent(void* owner, std::int16_t id) {
    auto* me = static_cast<CFactoryReset*>(owner);
    // The id is tested before the cast below, which holds only for an evEraseMemory. Before the
    // initial transition has set the ready state, the event is not consumed.
    if (id != evEraseMemory_id || me->rootState.load() != eFactoryResetReady) {
        return eventNotConsumed;
    }
    const auto* event = reinterpret_cast<const evEraseMemory*>(frameworkCurrentEvent(&me->ric_reactive));
    CFactoryReset_eraseMemory(me, event->selector);
    return eventConsumed;
}

const RiCReactiveVtbl kFactoryResetVtbl =
    frameworkReactiveTable<factoryResetDispatchEvent, factoryResetInitialTransition, CFactoryReset_Destroy,
                           CFactoryReset_Cleanup>;

}  // namespace

CFactoryReset* CFactoryReset_Create(void) {
    auto* me = static_cast<CFactoryReset*>(frameworkAlloc(sizeof(CFactoryReset)));
    if (me != nullptr) {
        CFactoryReset_Init(me);
        frameworkSetStatusFlag(&me->ric_reactive, 1);
    }
    return me;
}

void CFactoryReset_Init(CFactoryReset* me) {
    frameworkTaskInitEx(&me->ric_task, "CFactoryReset", 0, 0, 0);
    // The reactive part is bound to the object's own task, so erases run in that thread and not in
    // the one that wrote the parameter.
    frameworkReactiveInit(&me->ric_reactive, me, &me->ric_task, &kFactoryResetVtbl);
    me->status.store(0);
    me->pending.store(0);
    me->itsCParameterManager = CParameterManager_getInstance();
    me->itsCErrorHandler = CErrorHandler_getInstance();
    me->itsCLoggingManager = CLoggingManager_getInstance();
    // Keeps the dispatch function from accepting an erase until the initial transition has run.
    me->rootState.store(eFactoryResetNone);
}

void CFactoryReset_Cleanup(CFactoryReset* me) {
    frameworkReactiveCleanup(&me->ric_reactive);
    frameworkTaskCleanup(&me->ric_task);
    // The pointers are cleared only after the task cleanup, because an erase in the handler's
    // thread uses them.
    me->itsCParameterManager = nullptr;
    me->itsCErrorHandler = nullptr;
    me->itsCLoggingManager = nullptr;
}

void CFactoryReset_Destroy(CFactoryReset* me) { frameworkDestroy(me, CFactoryReset_Cleanup); }

int CFactoryReset_startBehavior(CFactoryReset* me) {
    // The thread starts only if the initial transition was carried out, so it does not run without
    // registered observers.
    if (me == nullptr || frameworkStartBehavior(&me->ric_reactive) != 1) {
        return 0;
    }
    return frameworkTaskStart(&me->ric_task);
}

int CFactoryReset_callback_ParameterCatalog(void* context, std::uint16_t /*index*/, std::uint8_t /*subindex*/,
                                            void* value, AccessLevel /*level*/, std::uint8_t /*interfaceId*/) {
    auto* me = static_cast<CFactoryReset*>(context);
    if (me != nullptr && value != nullptr) {
        // 462 shows the request from its acceptance on: a reader after the
        // write's answer never takes the last erase's result for this one's
        const std::uint8_t selector = *static_cast<const std::uint8_t*>(value);
        // Count and status must be set before the event is queued. Otherwise the handler could
        // finish first: it would find a count of 0, the late increment would then leave 1 behind
        // for good, and the late selector would overwrite the result.
        me->pending.fetch_add(1);
        me->status.store(selector);
        publish(me);
        systemQueueEvent(&me->ric_reactive, evEraseMemory_Create(selector));
    }
    return eParamDone;
}

int CFactoryReset_checkEraseAccess(void* /*context*/, std::uint16_t /*index*/, std::uint8_t /*subindex*/,
                                   void* /*value*/, AccessLevel level, std::uint8_t interfaceId) {
    // The level is tested first, so a caller below it gets this answer whether or not it has
    // control.
    if (level < kEraseMemoryAccessLevel) {
        return eParamLevelTooLow;
    }
    // Control is asked for only when the write comes from an interface other than the internal one
    // and its level is below kAccessLevelController.
    if (interfaceId != kInternalInterfaceId && level < kAccessLevelController &&
        SystemServices_isNotInControl(SystemServices_getInterfaceManager(), interfaceId) != 0) {
        return eParamNotInControl;
    }
    return eParamDone;
}

void CFactoryReset_eraseMemory(CFactoryReset* me, std::uint8_t selector) {
    // Stored again although the observer has done so: if selector 1 and then 2 were queued
    // quickly, the status shows 2 while erase 1 is about to start.
    me->status.store(selector);
    publish(me);
    // Failure is the starting value, so a selector without a case ends as kEraseFailed.
    std::uint8_t result = kEraseFailed;
    switch (selector) {
    case eEraseLogs:
        result = eraseLogs(me);
        break;
    case eEraseParameterFiles:
        result = eraseParameterFiles();
        break;
    case eEraseBoardEeprom:
        result = eraseEeprom(kHwEepromKM09);
        break;
    case eEraseExternalEeprom:
        result = eraseEeprom(kHwEepromEXT);
        break;
    case eEraseTemporaryFiles:
        result = eraseTemporaryFiles();
        break;
    default:
        break;
    }
    // a request queued behind this one keeps 462 on a selector until it ends
    if (me->pending.load() <= 1) {
        me->status.store(result);
    }
    // A direct call that was not counted by the observer finds 0 and must not push the count below
    // zero.
    if (me->pending.load() > 0) {
        me->pending.fetch_sub(1);
    }
    publish(me);
}

std::uint8_t CFactoryReset_getStatus(const CFactoryReset* me) { return me == nullptr ? 0 : me->status.load(); }

// Builds 24 paths: the 10 fixed ones, then a read and a write transfer file for each of the 7
// interfaces, such as "/tmp/readTempFileServiceIFC".
std::vector<std::string> CFactoryReset_temporaryFiles(void) {
    std::vector<std::string> files(std::begin(kTemporaryFiles), std::end(kTemporaryFiles));
    for (const char* name : kInterfaceNames) {
        files.push_back(std::string(kReadTransferStem) + name);
        files.push_back(std::string(kWriteTransferStem) + name);
    }
    return files;
}

// Only lists the paths, error image first; eraseLogs does not use this list but goes through the
// error handler and the logging manager.
std::vector<std::string> CFactoryReset_logFiles(void) {
    std::vector<std::string> files{kErrorImagePath};
    files.insert(files.end(), std::begin(kHistoryFiles), std::end(kHistoryFiles));
    return files;
}
