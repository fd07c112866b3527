/*
 * Carries one binary file into a slave's sub-component in four steps that the caller runs in
 * order: register, prepare, transfer and finish. Register opens the file reader and adds the file
 * size to the progress total, prepare looks up the SDO client and stops and erases the component,
 * transfer feeds the file to slaveTransferPieces through two callbacks, and finish starts the
 * program and closes the reader. The setters must have supplied the file name before register, and
 * the node and block size before prepare.
 */
#include "update/CBinaryUpdater.h"

#include <cstdio>
#include <new>

#include "base/ErrorNumbers.h"
#include "framework/FrameworkMemory.h"
#include "system/errors/CErrorHandler.h"
#include "update/CBinaryFileReader.h"
#include "update/CCANopenNetworkManager.h"
#include "update/CUpdateDefinitionEntry.h"
#include "update/CUpdateProgress.h"
#include "update/SlaveDownloadSteps.h"
#include "update/UpdateDefs.h"

namespace {

constexpr int kBinaryUpdaterDone = 0;
constexpr int kBinaryUpdaterFailed = 1;
constexpr std::uint32_t kBinaryUpdaterValueNone = 0;
constexpr std::uint32_t kBinaryUpdaterValueFile = 1;

// Refusals in prepare end here, so an unreadable file gives two reports: first
// kErrorUpdateFileUnreadable, then kErrorUpdatePrepareFailed.
int prepareFailed(CBinaryUpdater* me) {
    slaveReport(me->itsCErrorHandler, kErrorUpdatePrepareFailed, kBinaryUpdaterValueNone, me->componentNumber);
    return kBinaryUpdaterFailed;
}

bool blockSizeFits(std::uint16_t blockSize) { return blockSize >= kBinaryBlockMin && blockSize <= kBinaryBlockMax; }

// Copies the current fields, so it must be called after prepare has stored itsCSdoClient; later
// setter calls do not reach a target already built.
SlaveDownloadTarget binaryTarget(const CBinaryUpdater* me) {
    return SlaveDownloadTarget{me->itsCSdoClient,   me->itsCErrorHandler, me->itsCUpdateProgress, me->subIndex,
                               me->componentNumber, me->timeoutForErase,  me->timeoutForTransfer};
}

// The file block by block, for the transfer.
struct BinaryPieces {
    CBinaryUpdater* me;
    std::uint8_t block[kBinaryBlockMax];
};

// Reads into the one block held by BinaryPieces, so the data of a piece lasts only until the next
// read. With blockSize 112, a 250-byte file gives pieces of 112, 112 and 26 bytes when each read
// is filled. A reader failure is passed on as count -1.
SlavePiece readBinaryPiece(void* context, bool first) {
    auto* pieces = static_cast<BinaryPieces*>(context);
    CBinaryUpdater* me = pieces->me;
    const int count = first ? CBinaryFileReader_readFirstBlock(me->itsCBinaryFileReader, pieces->block, me->blockSize)
                            : CBinaryFileReader_readNextBlock(me->itsCBinaryFileReader, pieces->block, me->blockSize);
    return SlavePiece{pieces->block, count, true, count};
}

// Also true after a failed read, because the reader's size is then -1; only the count of the piece
// tells the two cases apart.
bool binaryAtEnd(void* context) { return CBinaryFileReader_isAtEnd(static_cast<BinaryPieces*>(context)->me->itsCBinaryFileReader); }

}  // namespace

CBinaryUpdater* CBinaryUpdater_Create(void) {
    void* memory = frameworkAlloc(sizeof(CBinaryUpdater));
    if (memory == nullptr) {
        return nullptr;
    }
    // The empty parentheses zero the struct, so the reader and file name are null when register
    // and setFileName first release the old ones.
    auto* me = new (memory) CBinaryUpdater();
    CBinaryUpdater_Init(me);
    return me;
}

void CBinaryUpdater_Init(CBinaryUpdater* me) {
    me->itsCCANopenNetworkManager = CCANopenNetworkManager_getInstanceOfLine1();
    me->itsCErrorHandler = CErrorHandler_getInstance();
}

// Frees only the reader and the file name; the other pointers are borrowed and merely forgotten.
// The object needs Init and its setters again before another update.
void CBinaryUpdater_Cleanup(CBinaryUpdater* me) {
    CBinaryFileReader_Destroy(me->itsCBinaryFileReader);
    me->itsCBinaryFileReader = nullptr;
    frameworkFree(me->fileName);
    me->fileName = nullptr;
    me->itsCSdoClient = nullptr;
    me->itsCCANopenNetworkManager = nullptr;
    me->itsCErrorHandler = nullptr;
    me->itsCUpdateProgress = nullptr;
}

void CBinaryUpdater_Destroy(CBinaryUpdater* me) {
    if (me == nullptr) {
        return;
    }
    CBinaryUpdater_Cleanup(me);
    frameworkFree(me);
}

void CBinaryUpdater_setNode(CBinaryUpdater* me, std::uint8_t nodeId, std::uint8_t subIndex,
                            std::uint32_t timeoutForErase, std::uint32_t timeoutForTransfer) {
    me->nodeId = nodeId;
    me->subIndex = subIndex;
    me->timeoutForErase = timeoutForErase;
    me->timeoutForTransfer = timeoutForTransfer;
}

void CBinaryUpdater_setBlockSize(CBinaryUpdater* me, std::uint16_t blockSize) { me->blockSize = blockSize; }

void CBinaryUpdater_setFileName(CBinaryUpdater* me, const char* name) {
    if (name == nullptr) {
        return;
    }
    frameworkFree(me->fileName);
    me->fileName = updateCopyName(name, kUpdateFileNameMax);
}

void CBinaryUpdater_setComponentNumber(CBinaryUpdater* me, std::uint8_t number) { me->componentNumber = number; }
void CBinaryUpdater_setNewSoftwareVersion(CBinaryUpdater* me, std::uint32_t version) {
    me->newSoftwareVersion = version;
}
void CBinaryUpdater_setItsCUpdateProgress(CBinaryUpdater* me, CUpdateProgress* progress) {
    me->itsCUpdateProgress = progress;
}
void CBinaryUpdater_setItsCCANopenNetworkManager(CBinaryUpdater* me, CCANopenNetworkManager* manager) {
    me->itsCCANopenNetworkManager = manager;
}
void CBinaryUpdater_setItsCErrorHandler(CBinaryUpdater* me, CErrorHandler* handler) {
    me->itsCErrorHandler = handler;
}
std::uint8_t CBinaryUpdater_getComponentNumber(const CBinaryUpdater* me) { return me->componentNumber; }

// Call once per update, since each call with a usable file adds its size to the progress total. An
// open failure is not reported here; prepare finds it through the missing reader or the size.
void CBinaryUpdater_register(CBinaryUpdater* me) {
    CBinaryFileReader_Destroy(me->itsCBinaryFileReader);
    me->itsCBinaryFileReader = CBinaryFileReader_Create(me->fileName);
    if (me->itsCBinaryFileReader != nullptr && me->itsCUpdateProgress != nullptr &&
        CBinaryFileReader_getSize(me->itsCBinaryFileReader) > 0) {
        CUpdateProgress_addTotalBytes(me->itsCUpdateProgress,
                                      static_cast<std::uint32_t>(CBinaryFileReader_getSize(me->itsCBinaryFileReader)));
    }
}

int CBinaryUpdater_prepare(CBinaryUpdater* me) {
    // A block size the buffer cannot hold, or one that never reaches the end,
    // and an unusable file are refused before the slave is touched.
    if (!blockSizeFits(me->blockSize)) {
        std::printf("CBinaryUpdater: component %u: block size %u outside %u..%u\n",
                    static_cast<unsigned>(me->componentNumber), static_cast<unsigned>(me->blockSize),
                    static_cast<unsigned>(kBinaryBlockMin), static_cast<unsigned>(kBinaryBlockMax));
        return prepareFailed(me);
    }
    // Covers both a failed open (size -1) and an empty file (size 0).
    if (me->itsCBinaryFileReader == nullptr || CBinaryFileReader_getSize(me->itsCBinaryFileReader) <= 0) {
        slaveReport(me->itsCErrorHandler, kErrorUpdateFileUnreadable, kBinaryUpdaterValueFile, me->componentNumber);
        return prepareFailed(me);
    }
    // Kept in the object because transfer and finish build their targets from it.
    me->itsCSdoClient = CCANopenNetworkManager_getSdoClient(me->itsCCANopenNetworkManager, me->nodeId);
    CSdoClient* client = me->itsCSdoClient;
    if (client == nullptr) {
        return prepareFailed(me);
    }
    const std::uint16_t ownTimeout = slaveStepTimeout(client, 0);
    bool stopped = false;
    // The first accepted stop command ends the loop; only when all kBinaryStopAttempts tries fail
    // is the update given up, before anything has been erased.
    for (int attempt = 0; attempt < kBinaryStopAttempts && !stopped; ++attempt) {
        stopped = slaveWriteU8(client, ownTimeout, kObjProgramControl, me->subIndex, kProgramControlStop) == 0;
    }
    if (!stopped) {
        return prepareFailed(me);
    }
    if (slaveEraseInBootLoader(binaryTarget(me)) != 0) {
        return prepareFailed(me);
    }
    if (slaveWriteU32(client, ownTimeout, kObjComponentSwVersion, me->subIndex, me->newSoftwareVersion) != 0) {
        return prepareFailed(me);
    }
    return kBinaryUpdaterDone;
}

int CBinaryUpdater_transfer(CBinaryUpdater* me) {
    // The callbacks point into this stack object, so they are valid only during the
    // slaveTransferPieces call below.
    BinaryPieces pieces{me, {}};
    const SlavePieceReader reader{&pieces, readBinaryPiece, binaryAtEnd};
    // Checked again because the setter can change the block size after prepare, and a larger one
    // would overrun the block in BinaryPieces.
    const bool ready = me->itsCBinaryFileReader != nullptr && blockSizeFits(me->blockSize);
    return slaveTransferPieces(binaryTarget(me), ready ? &reader : nullptr) == 0 ? kBinaryUpdaterDone
                                                                                : kBinaryUpdaterFailed;
}

// The reader is released whether or not the program starts, so another prepare fails until
// register has opened the file again.
int CBinaryUpdater_finish(CBinaryUpdater* me) {
    const int result = slaveStartProgram(binaryTarget(me)) == 0 ? kBinaryUpdaterDone : kBinaryUpdaterFailed;
    CBinaryFileReader_Destroy(me->itsCBinaryFileReader);
    me->itsCBinaryFileReader = nullptr;
    return result;
}
