/*
 * Brings an Intel-HEX file to one sub-component of a slave, a record at a time, on top of the
 * shared slave download steps. Node, file name and tracker are set first; register then opens the
 * file and adds its size to the tracker's total. After that, prepare checks the whole file, gets
 * the SDO client, stops the program and erases, transfer hands over the lines, and finish starts
 * the program and closes the file. The order matters because the steps share the reader from
 * register and the client from prepare.
 */
#include "update/CIntelHexUpdater.h"

#include <cstdio>
#include <new>

#include "base/ErrorNumbers.h"
#include "framework/FrameworkMemory.h"
#include "system/errors/CErrorHandler.h"
#include "update/CCANopenNetworkManager.h"
#include "update/CIntelHexFileReader.h"
#include "update/CUpdateDefinitionEntry.h"
#include "update/CUpdateProgress.h"
#include "update/SlaveDownloadSteps.h"
#include "update/UpdateDefs.h"

namespace {

constexpr int kDone = 0;
constexpr int kIntelHexUpdaterFailed = 1;
constexpr std::uint32_t kValueNone = 0;
constexpr std::uint32_t kValueFile = 1;

// One line: 1 a record to send, 0 a blank line, -1 unreadable or no record.
int checkLine(const char* line, int length) {
    if (length < 0) {
        return -1;
    }
    if (length == 0) {
        return 0;
    }
    return intelHexRecordIsValid(line, length) == 1 ? 1 : -1;
}

// Reads every line of the file once: true when all are records or blank.
bool fileIsSound(CIntelHexUpdater* me) {
    CIntelHexFileReader* reader = me->itsCIntelHexFileReader;
    // A missing reader, a file that could not be opened (size -1) and an empty file are refused
    // here alike.
    if (reader == nullptr || CIntelHexFileReader_getSize(reader) <= 0) {
        return false;
    }
    char line[kIntelHexLineRoom];
    int length = CIntelHexFileReader_readFirstLine(reader, line, sizeof line);
    for (;;) {
        // This test must come before the one for the end: a failed reader also reports that it is
        // at its end, so the other order would take a read error for a sound file.
        if (checkLine(line, length) < 0) {
            std::printf("CIntelHexUpdater: component %u: %s is no sound Intel-HEX file (near byte %d)\n",
                        static_cast<unsigned>(me->componentNumber), me->fileName != nullptr ? me->fileName : "(none)",
                        static_cast<int>(CIntelHexFileReader_getPosition(reader)));
            return false;
        }
        // With one 11-character record and an LF the size is 12 and the position is 12 after the
        // first line, so the final line end causes no further read.
        if (CIntelHexFileReader_isAtEnd(reader)) {
            return true;
        }
        length = CIntelHexFileReader_readNextLine(reader, line, sizeof line);
    }
}

// Built anew for each step, because the client is only known once prepare has stored it; a target
// kept from earlier would carry the old pointer.
SlaveDownloadTarget hexTarget(const CIntelHexUpdater* me) {
    return SlaveDownloadTarget{me->itsCSdoClient,   me->itsCErrorHandler, me->itsCUpdateProgress, me->subIndex,
                               me->componentNumber, me->timeoutForErase,  me->timeoutForTransfer};
}

// The file line by line, for the transfer: blank lines are not sent but
// count for the tracker.
struct HexPieces {
    CIntelHexUpdater* me;
    // Reader position after the last good piece; the difference to the new position is what the
    // next piece reports as read.
    std::int32_t previous;
    // Pieces are built on this array and the next read overwrites it, so a piece must be used
    // before another is asked for.
    char line[kIntelHexLineRoom];
};

SlavePiece readHexPiece(void* context, bool first) {
    auto* pieces = static_cast<HexPieces*>(context);
    CIntelHexFileReader* reader = pieces->me->itsCIntelHexFileReader;
    // The first piece has to rewind, since the check in prepare has left the reader at the end of
    // the file.
    const int length = first ? CIntelHexFileReader_readFirstLine(reader, pieces->line, sizeof pieces->line)
                             : CIntelHexFileReader_readNextLine(reader, pieces->line, sizeof pieces->line);
    const int kind = checkLine(pieces->line, length);
    if (kind < 0) {
        return SlavePiece{pieces->line, -1, false, 0};
    }
    const std::int32_t position = CIntelHexFileReader_getPosition(reader);
    // Line ends are included: an 11-character record with CR LF has length 11 but counts 13, and a
    // blank line with LF counts 1. Over the whole file the counts thus add up to the size that
    // register announced.
    const std::int32_t read = position - pieces->previous;
    pieces->previous = position;
    return SlavePiece{pieces->line, length, kind > 0, read};
}

bool hexAtEnd(void* context) { return CIntelHexFileReader_isAtEnd(static_cast<HexPieces*>(context)->me->itsCIntelHexFileReader); }

int prepareFailed(CIntelHexUpdater* me) {
    slaveReport(me->itsCErrorHandler, kErrorUpdatePrepareFailed, kValueNone, me->componentNumber);
    return kIntelHexUpdaterFailed;
}

}  // namespace

CIntelHexUpdater* CIntelHexUpdater_Create(void) {
    void* memory = frameworkAlloc(sizeof(CIntelHexUpdater));
    if (memory == nullptr) {
        return nullptr;
    }
    auto* me = new (memory) CIntelHexUpdater();
    CIntelHexUpdater_Init(me);
    return me;
}

void CIntelHexUpdater_Init(CIntelHexUpdater* me) {
    me->itsCCANopenNetworkManager = CCANopenNetworkManager_getInstanceOfLine1();
    me->itsCErrorHandler = CErrorHandler_getInstance();
}

void CIntelHexUpdater_Cleanup(CIntelHexUpdater* me) {
    // The reader and the file name are owned and released here, while the other pointers are only
    // dropped. Clearing the reader pointer keeps a later register or Cleanup from destroying the
    // same reader twice.
    CIntelHexFileReader_Destroy(me->itsCIntelHexFileReader);
    me->itsCIntelHexFileReader = nullptr;
    frameworkFree(me->fileName);
    me->fileName = nullptr;
    me->itsCSdoClient = nullptr;
    me->itsCCANopenNetworkManager = nullptr;
    me->itsCErrorHandler = nullptr;
    me->itsCUpdateProgress = nullptr;
}

void CIntelHexUpdater_Destroy(CIntelHexUpdater* me) {
    if (me == nullptr) {
        return;
    }
    CIntelHexUpdater_Cleanup(me);
    frameworkFree(me);
}

// Only stores the values: prepare looks up the client by nodeId, and the rest goes into the target
// of each step, so this belongs before prepare.
void CIntelHexUpdater_setNode(CIntelHexUpdater* me, std::uint8_t nodeId, std::uint8_t subIndex,
                              std::uint32_t timeoutForErase, std::uint32_t timeoutForTransfer) {
    me->nodeId = nodeId;
    me->subIndex = subIndex;
    me->timeoutForErase = timeoutForErase;
    me->timeoutForTransfer = timeoutForTransfer;
}

void CIntelHexUpdater_setFileName(CIntelHexUpdater* me, const char* name) {
    // Null leaves the name set earlier in place.
    if (name == nullptr) {
        return;
    }
    // The old name is freed before the new one is copied, so name must not point to the updater's
    // own fileName.
    frameworkFree(me->fileName);
    me->fileName = updateCopyName(name, kUpdateFileNameMax);
}

void CIntelHexUpdater_setComponentNumber(CIntelHexUpdater* me, std::uint8_t number) { me->componentNumber = number; }
void CIntelHexUpdater_setNewSoftwareVersion(CIntelHexUpdater* me, std::uint32_t version) {
    me->newSoftwareVersion = version;
}
void CIntelHexUpdater_setItsCUpdateProgress(CIntelHexUpdater* me, CUpdateProgress* progress) {
    me->itsCUpdateProgress = progress;
}
void CIntelHexUpdater_setItsCCANopenNetworkManager(CIntelHexUpdater* me, CCANopenNetworkManager* manager) {
    me->itsCCANopenNetworkManager = manager;
}
void CIntelHexUpdater_setItsCErrorHandler(CIntelHexUpdater* me, CErrorHandler* handler) {
    me->itsCErrorHandler = handler;
}
std::uint8_t CIntelHexUpdater_getComponentNumber(const CIntelHexUpdater* me) { return me->componentNumber; }

// Returns no result: a file that cannot be opened adds nothing to the total and comes to light in
// prepare. File name and tracker must be set by now. A reader left from an earlier call is closed
// first.
void CIntelHexUpdater_register(CIntelHexUpdater* me) {
    CIntelHexFileReader_Destroy(me->itsCIntelHexFileReader);
    me->itsCIntelHexFileReader = CIntelHexFileReader_Create(me->fileName);
    if (me->itsCIntelHexFileReader != nullptr && me->itsCUpdateProgress != nullptr &&
        CIntelHexFileReader_getSize(me->itsCIntelHexFileReader) > 0) {
        // The size was tested to be above 0, so the cast cannot turn the -1 of an unusable reader
        // into 4294967295.
        CUpdateProgress_addTotalBytes(me->itsCUpdateProgress,
                                      static_cast<std::uint32_t>(CIntelHexFileReader_getSize(me->itsCIntelHexFileReader)));
    }
}

int CIntelHexUpdater_prepare(CIntelHexUpdater* me) {
    // A bad file must not cost the slave its program: checked before the stop.
    if (!fileIsSound(me)) {
        // A bad file gives two reports, this one with the cause and then the general one from
        // prepareFailed.
        slaveReport(me->itsCErrorHandler, kErrorUpdateFileUnreadable, kValueFile, me->componentNumber);
        return prepareFailed(me);
    }
    // Kept in the record because hexTarget takes the client from there, for the erase below as
    // well as for transfer and finish.
    me->itsCSdoClient = CCANopenNetworkManager_getSdoClient(me->itsCCANopenNetworkManager, me->nodeId);
    CSdoClient* client = me->itsCSdoClient;
    if (client == nullptr) {
        return prepareFailed(me);
    }
    const std::uint16_t ownTimeout = slaveStepTimeout(client, 0);
    slaveWriteU8(client, ownTimeout, kObjProgramControl, me->subIndex, kProgramControlStop);
    // Whether prepare succeeds rests on this step; the result of the stop request before it is not
    // evaluated.
    if (slaveEraseInBootLoader(hexTarget(me)) != 0) {
        return prepareFailed(me);
    }
    return kDone;
}

int CIntelHexUpdater_transfer(CIntelHexUpdater* me) {
    // Starts at previous 0, matching the rewind of the first piece. It lives on the stack, so the
    // piece reader made from it is valid only during this call.
    HexPieces pieces{me, 0, {}};
    const SlavePieceReader reader{&pieces, readHexPiece, hexAtEnd};
    // Without a reader, null is passed on in place of the callbacks, which would otherwise work on
    // a null reader.
    return slaveTransferPieces(hexTarget(me), me->itsCIntelHexFileReader != nullptr ? &reader : nullptr) == 0
               ? kDone
               : kIntelHexUpdaterFailed;
}

int CIntelHexUpdater_finish(CIntelHexUpdater* me) {
    const int result = slaveStartProgram(hexTarget(me)) == 0 ? kDone : kIntelHexUpdaterFailed;
    // The file is closed whether or not the program started, so another run has to begin with
    // register.
    CIntelHexFileReader_Destroy(me->itsCIntelHexFileReader);
    me->itsCIntelHexFileReader = nullptr;
    return result;
}
