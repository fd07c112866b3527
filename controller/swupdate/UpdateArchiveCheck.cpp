/*
 * Takes a received update archive to the point where its content is known to fit this system. The
 * first step unpacks into staging and moves the files into the update folder; the second works on
 * the definition list held in the updater's record, so the definition must have been read in
 * between. Both turn failures into error reports themselves and return just 0 or 1, which leaves
 * the caller to decide how the run goes on.
 */
#include "swupdate/UpdateArchiveCheck.h"

#include <cstdio>
#include <string>

#include "adapter/CAdapter.h"
#include "adapter/OHardware.h"
#include "base/ErrorNumbers.h"
#include "sim/SimBoard.h"
#include "sim/SimCommand.h"
#include "swupdate/UpdateArchive.h"
#include "swupdate/UpdateSources.h"
#include "system/errors/CErrorHandler.h"
#include "update/CGenericSoftwareUpdaterRecord.h"
#include "update/CUpdateDefinitionEntry.h"
#include "update/UpdateDefs.h"
#include "update/UpdateFileAccess.h"

namespace {

constexpr std::uint32_t kUpdateArchiveCheckValueNone = 0;
constexpr std::uint32_t kValueFile = 1;
constexpr std::uint32_t kSourceNone = 0;

}  // namespace

int CGenericSoftwareUpdater_extractArchive(CGenericSoftwareUpdater* me) {
    std::string why;
    const std::string staging = simBoardPath(kUpdateStagingFolder);
    int result = updateArchiveExtract(simBoardPath(kUpdateArchivePath), staging, &why);
    // The move runs only after a complete unpacking. Its own -1 is mapped to the write failure, so
    // the code below has one result to test.
    if (result == eArchiveOk && updateMoveInto(staging, simBoardPath(kUpdateFolderPath), &why) != 0) {
        result = eArchiveWriteFailed;
    }
    if (result != eArchiveOk) {
        // The error report carries just a number, so the reason in words goes to the console.
        std::printf("CGenericSoftwareUpdater: archive not unpacked: %s\n", why.c_str());
        CErrorHandler_reportError(me->itsCErrorHandler, me->definitionRules.reportClass, kErrorUpdateUnpackFailed,
                                  kUpdateArchiveCheckValueNone, kSourceNone);
        return 1;
    }
    // Has the moved files written out to the storage before the run goes on; the command's answer
    // is not evaluated.
    simRunCommand({"sync"});
    return 0;
}

int CGenericSoftwareUpdater_checkSystemIdentity(CGenericSoftwareUpdater* me) {
    const UpdateDefinitionRules& rules = me->definitionRules;
    if (rules.completeAttributes != 0) {
        // an incomplete header or component refuses the definition at once
        if (me->updateInformationFlags != kUpdatePresenceComplete) {
            CErrorHandler_reportError(me->itsCErrorHandler, rules.reportClass, kErrorUpdateIdentity, kValueFile,
                                      me->updateInformationFlags);
            return 1;
        }
    }
    int result = 0;
    CAdapter* adapter = OHardware_getAdapter();
    for (const CUpdateDefinitionEntry* entry : me->definitionList) {
        // This return ends the loop, unlike an unreadable file. Entries ahead of the incomplete
        // one have been opened by then and may already have been reported.
        if (rules.completeAttributes != 0 && entry->presenceMask != kUpdatePresenceComplete) {
            CErrorHandler_reportError(me->itsCErrorHandler, rules.reportClass, kErrorUpdateIdentity, kValueFile,
                                      entry->presenceMask);
            return 1;
        }
        std::int32_t fd = -1;
        std::int32_t size = -1;
        // The file is opened only to prove that it can be and to learn its size, hence the close
        // right after. An entry without a file name counts as not opened.
        const bool opened = entry->fileName != nullptr && updateOpenFile(adapter, entry->fileName, &fd, &size);
        if (opened) {
            CAdapter_close(adapter, fd);
        }
        // A file that opens with size 0 is treated like one that does not open. The loop goes on,
        // so one run reports each unreadable file.
        if (!opened || size <= 0) {
            CErrorHandler_reportError(me->itsCErrorHandler, rules.reportClass, kErrorUpdateFileUnreadable, kValueFile,
                                      entry->deviceTypeZQ);
            result = 1;
        }
    }
    // Runs even after unreadable files, so both kinds of error can be reported in the same run.
    if (CGenericSoftwareUpdater_isDefinitionForThisSystem(me) != 1) {
        CErrorHandler_reportError(me->itsCErrorHandler, rules.reportClass, kErrorUpdateForeignSystem, kUpdateArchiveCheckValueNone,
                                  rules.completeAttributes != 0 ? me->systemDeviceTypeZQ : kSourceNone);
        result = 1;
    }
    return result;
}
