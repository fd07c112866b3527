/*
 * Installs the controller's own program from a local archive as one of the component updaters of
 * an update run. The run creates the object, sets its name and partners, and registers it so that
 * the file size enters the progress total. It then calls backupProgram, installArchive and finish
 * in this order, each only if the one before returned 0, and destroys the object in any case.
 * Files are reached through board paths, and outside commands through simRunCommand.
 */
#include "swupdate/CLocalTarBzUpdater.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <new>
#include <string>
#include <vector>

#include "adapter/CAdapter.h"
#include "adapter/OHardware.h"
#include "base/ErrorNumbers.h"
#include "base/ModelEvents.h"
#include "framework/FrameworkMemory.h"
#include "sim/SimBoard.h"
#include "sim/SimCommand.h"
#include "swupdate/UpdateArchive.h"
#include "system/errors/CErrorHandler.h"
#include "update/CGenericSoftwareUpdaterRecord.h"
#include "update/CUpdateDefinitionEntry.h"
#include "update/CUpdateProgress.h"
#include "update/UpdateDefs.h"
#include "update/UpdateFileAccess.h"

namespace {

constexpr int kDone = 0;
constexpr int kFailed = 1;
constexpr std::uint32_t kLocalTarBzUpdaterValueNone = 0;
// A failed installation is reported with this source, a failed backup with the component's number.
constexpr std::uint32_t kSourceController = 0;

void report(CLocalTarBzUpdater* me, std::uint32_t number, std::uint32_t source) {
    CErrorHandler_reportError(me->itsCErrorHandler, kErrorClassInformation, number, kLocalTarBzUpdaterValueNone, source);
}

// The program folder's entries as board paths (the firmware expands the
// glob itself); sorted, so the command is the same on every run.
std::vector<std::string> programEntries() {
    std::vector<std::string> entries;
    // A folder that cannot be opened sets the error code and gives an empty list, which
    // backupProgram treats as a failure.
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(simBoardPath(kProgramFolder), error)) {
        entries.push_back(std::string(kProgramFolder) + "/" + entry.path().filename().string());
    }
    std::sort(entries.begin(), entries.end());
    return entries;
}

}  // namespace

CLocalTarBzUpdater* CLocalTarBzUpdater_Create(void) {
    void* memory = frameworkAlloc(sizeof(CLocalTarBzUpdater));
    if (memory == nullptr) {
        return nullptr;
    }
    auto* me = new (memory) CLocalTarBzUpdater();
    CLocalTarBzUpdater_Init(me);
    return me;
}

void CLocalTarBzUpdater_Init(CLocalTarBzUpdater* me) {
    // Stays -1 until register has found a real size; finish then reports 0 bytes instead of a
    // negative figure.
    me->fileSize = -1;
    me->itsCErrorHandler = CErrorHandler_getInstance();
}

void CLocalTarBzUpdater_Destroy(CLocalTarBzUpdater* me) {
    if (me == nullptr) {
        return;
    }
    frameworkFree(me->fileName);
    me->itsCErrorHandler = nullptr;
    me->itsCUpdateProgress = nullptr;
    // No destructor is run, so the record may only have members that need none. Of its pointers it
    // owns just the file name; the error handler and the tracker belong to others.
    frameworkFree(me);
}

void CLocalTarBzUpdater_setItsCUpdateProgress(CLocalTarBzUpdater* me, CUpdateProgress* progress) {
    me->itsCUpdateProgress = progress;
}
void CLocalTarBzUpdater_setItsCErrorHandler(CLocalTarBzUpdater* me, CErrorHandler* handler) {
    me->itsCErrorHandler = handler;
}

void CLocalTarBzUpdater_setFileName(CLocalTarBzUpdater* me, const char* name) {
    if (name == nullptr) {
        return;
    }
    // The old name is freed before the new one is copied, so name must not point to the name
    // already stored here.
    frameworkFree(me->fileName);
    me->fileName = updateCopyName(name, kUpdateFileNameMax);
}

void CLocalTarBzUpdater_setComponentNumber(CLocalTarBzUpdater* me, std::uint8_t number) {
    me->componentNumber = number;
}
void CLocalTarBzUpdater_setNewSoftwareVersion(CLocalTarBzUpdater* me, std::uint32_t version) {
    me->newSoftwareVersion = version;
}
std::uint8_t CLocalTarBzUpdater_getComponentNumber(const CLocalTarBzUpdater* me) { return me->componentNumber; }

void CLocalTarBzUpdater_register(CLocalTarBzUpdater* me) {
    CAdapter* adapter = OHardware_getAdapter();
    std::int32_t fd = -1;
    std::int32_t size = -1;
    // The file is opened just to learn its size. With 1000 bytes the total grows by 1000; with an
    // unreadable file or an empty one it stays as it is.
    if (updateOpenFile(adapter, me->fileName, &fd, &size)) {
        CAdapter_close(adapter, fd);
    }
    me->fileSize = size;
    if (me->itsCUpdateProgress != nullptr && size > 0) {
        CUpdateProgress_addTotalBytes(me->itsCUpdateProgress, static_cast<std::uint32_t>(size));
    }
}

int CLocalTarBzUpdater_backupProgram(CLocalTarBzUpdater* me) {
    const char* startup = std::getenv(kStartupResultVariable);
    // Only a value beginning with '0' leads to a backup. Otherwise an earlier backup stays
    // untouched and the update goes on.
    if (startup == nullptr || startup[0] != '0') {
        return kDone;  // the present program did not start well: nothing worth keeping
    }
    std::vector<std::string> copy = {"cp", "-r", "-f"};
    const std::vector<std::string> entries = programEntries();
    copy.insert(copy.end(), entries.begin(), entries.end());
    copy.push_back(kProgramBackupFolder);
    // The target folder must exist before the copy, and the empty list is caught before cp would
    // run without a source. Failing here keeps installArchive from replacing a program that has no
    // fresh copy.
    if (simRunCommand({"mkdir", "-p", kProgramBackupFolder}) != 0 || entries.empty() || simRunCommand(copy) != 0) {
        report(me, kErrorUpdatePrepareFailed, me->componentNumber);
        return kFailed;
    }
    simRunCommand({"sync"});
    return kDone;
}

int CLocalTarBzUpdater_installArchive(CLocalTarBzUpdater* me) {
    std::string why;
    int result = eArchiveUnreadable;
    if (CGenericSoftwareUpdater_isConfinedFileName(me->fileName) == 1) {
        const std::string staging = simBoardPath(kProgramStagingFolder);
        // Unpacks into the staging folder first, so a damaged archive fails before the program
        // folder is touched. Only a complete extraction is moved over.
        result = updateArchiveExtract(simBoardPath(me->fileName), staging, &why);
        if (result == eArchiveOk && updateMoveInto(staging, simBoardPath(kProgramFolder), &why) != 0) {
            result = eArchiveWriteFailed;
        }
    } else {
        why = "the archive is not below ./UpdateFiles";
    }
    if (result != eArchiveOk) {
        std::printf("CLocalTarBzUpdater: program archive not installed: %s\n", why.c_str());
        report(me, kErrorUpdateTransferFailed, kSourceController);
        return kFailed;
    }
    simRunCommand({"sync"});
    return kDone;
}

int CLocalTarBzUpdater_finish(CLocalTarBzUpdater* me) {
    // The archive is installed in one step, so its whole size is reported at once, together with
    // one more updated component.
    if (me->itsCUpdateProgress != nullptr) {
        CUpdateProgress_sendValue(me->itsCUpdateProgress, evProgressValue_id, eProgressDoneBytes,
                                  me->fileSize > 0 ? me->fileSize : 0);
        CUpdateProgress_sendValue(me->itsCUpdateProgress, evProgressValue_id, eProgressUpdatedComponents, 1);
    }
    return kDone;
}
