/*
 * Carries one sub-component through its download once it has been told to stop:
 * slaveEraseInBootLoader, then slaveTransferPieces, then slaveStartProgram, each returning 0
 * before the next makes sense. The file format stays behind SlavePieceReader, so the same loop
 * serves lines and blocks. The steps keep no state of their own; what they learn goes out through
 * parameter 38, the error handler and the progress tracker.
 */
#include "update/SlaveDownloadSteps.h"

#include "base/ByteOrder.h"
#include "base/ErrorNumbers.h"
#include "base/ModelEvents.h"
#include "model/CParameterManager.h"
#include "system/errors/CErrorHandler.h"
#include "update/CANopenNodeAccess.h"
#include "update/CSdoClient.h"
#include "update/CUpdateProgress.h"
#include "update/UpdateDefs.h"

namespace {

constexpr std::uint8_t kNoBlock = 0;
constexpr std::uint8_t kBlockAllowed = 1;
constexpr std::uint32_t kCANopenTypeDomain = 15;
constexpr std::uint32_t kLongestSdoTimeout = 0xFFFF;

}  // namespace

std::uint16_t slaveStepTimeout(CSdoClient* client, std::uint32_t definitionTimeout) {
    if (definitionTimeout == 0) {
        return CSdoClient_getTimeout(client);
    }
    // Limits before narrowing: 70000 becomes 65535, where the cast alone would wrap it to 4464.
    return static_cast<std::uint16_t>(definitionTimeout > kLongestSdoTimeout ? kLongestSdoTimeout : definitionTimeout);
}

int slaveWriteU8(CSdoClient* client, std::uint16_t timeout, std::uint16_t index, std::uint8_t subIndex,
                 std::uint8_t value) {
    return CSdoClient_writeWithTimeout(client, timeout, index, subIndex, kCANopenTypeUnsigned8, kNoBlock, 1, &value);
}

int slaveWriteU32(CSdoClient* client, std::uint16_t timeout, std::uint16_t index, std::uint8_t subIndex,
                  std::uint32_t value) {
    std::uint8_t bytes[4];
    putBe32(bytes, value);
    return CSdoClient_writeWithTimeout(client, timeout, index, subIndex, kCANopenTypeUnsigned32, kNoBlock,
                                       sizeof bytes, bytes);
}

int slaveWriteProgramData(CSdoClient* client, std::uint16_t timeout, std::uint8_t subIndex, const void* data,
                          std::uint8_t size) {
    return CSdoClient_writeWithTimeout(client, timeout, kObjProgramData, subIndex, kCANopenTypeDomain, kBlockAllowed,
                                       size, data);
}

bool slaveWaitForState(CSdoClient* client, std::uint8_t subIndex, bool bootLoader) {
    // The loop has no pause of its own, so the longest wait is the time that the 20 reads take,
    // time-outs included.
    for (int attempt = 0; attempt < kBootLoaderStatusReads; ++attempt) {
        std::uint32_t status = 0;
        if (CANopenNode_readU32(client, kObjComponentStatus, subIndex, &status) != 0) {
            continue;
        }
        // Only bit 31 decides: 0x80000005 matches when bootLoader is true, 0x00000005 when it is
        // false.
        if (((status & kBootLoaderActiveBit) != 0) == bootLoader) {
            return true;
        }
    }
    return false;
}

void slavePublishBootLoader(std::uint8_t componentNumber, std::uint8_t active) {
    CParameterManager_setValue(CParameterManager_getInstance(), kParamComponentBootLoaderActive, componentNumber,
                               &active, sizeof active);
}

void slaveReport(CErrorHandler* errors, std::uint32_t number, std::uint32_t value, std::uint8_t componentNumber) {
    CErrorHandler_reportError(errors, kErrorClassInformation, number, value, componentNumber);
}

// The value is an increment, not a running total. The tracker adds it later in its own task, and
// only while it is timing.
void slaveProgress(CUpdateProgress* progress, std::int32_t type, std::int32_t value) {
    if (progress != nullptr) {
        CUpdateProgress_sendValue(progress, evProgressValue_id, type, value);
    }
}

int slaveEraseInBootLoader(const SlaveDownloadTarget& target) {
    if (!slaveWaitForState(target.client, target.subIndex, true)) {
        slavePublishBootLoader(target.componentNumber, 0);
        slaveReport(target.errors, kErrorUpdateBootLoaderNotActive, 0, target.componentNumber);
        return 1;
    }
    slavePublishBootLoader(target.componentNumber, 1);
    // When the erase write fails, parameter 38 stays 1, since the boot loader did answer; no error
    // is reported here.
    return slaveWriteU8(target.client, slaveStepTimeout(target.client, target.timeoutForErase), kObjProgramControl,
                        target.subIndex, kProgramControlErase) != 0
               ? 1
               : 0;
}

int slaveTransferPieces(const SlaveDownloadTarget& target, const SlavePieceReader* pieces) {
    bool failed = target.client == nullptr || pieces == nullptr;
    if (!failed) {
        const std::uint16_t timeout = slaveStepTimeout(target.client, target.timeoutForTransfer);
        // The first read comes before any isAtEnd call, so the reader must cope with an empty file
        // here.
        SlavePiece piece = pieces->read(pieces->context, true);
        for (;;) {
            if (piece.length < 0) {
                slaveReport(target.errors, kErrorUpdateFileUnreadable, 1, target.componentNumber);
                failed = true;
                break;
            }
            // A piece with send false skips the write but still counts its readBytes below, so
            // that progress can reach the file's full size. The length travels as 8 bits, so a
            // reader must keep its pieces to 255 bytes or fewer.
            if (piece.send && slaveWriteProgramData(target.client, timeout, target.subIndex, piece.data,
                                                    static_cast<std::uint8_t>(piece.length)) != 0) {
                failed = true;
                break;
            }
            slaveProgress(target.progress, eProgressDoneBytes, piece.readBytes);
            // Asked only after the current piece is sent and counted; testing before the write
            // would lose the last piece.
            if (pieces->isAtEnd(pieces->context)) {
                break;
            }
            piece = pieces->read(pieces->context, false);
        }
    }
    if (failed) {
        // Every failure ends here, so an unreadable piece leaves two reports: its own, then this
        // one.
        slaveReport(target.errors, kErrorUpdateTransferFailed, 0, target.componentNumber);
        return 1;
    }
    return 0;
}

int slaveStartProgram(const SlaveDownloadTarget& target) {
    if (target.client != nullptr) {
        // The result of the write is not used: the status reads below decide whether the program
        // runs.
        slaveWriteU8(target.client, slaveStepTimeout(target.client, target.timeoutForTransfer), kObjProgramControl,
                     target.subIndex, kProgramControlStart);
        slaveProgress(target.progress, eProgressUpdatedComponents, 1);
        if (slaveWaitForState(target.client, target.subIndex, false)) {
            slavePublishBootLoader(target.componentNumber, 0);
            return 0;
        }
    }
    // Reached without a client as well as after 20 reads without a running program; both leave the
    // component marked as in its boot loader.
    slavePublishBootLoader(target.componentNumber, 1);
    slaveReport(target.errors, kErrorUpdateApplicationNotStarted, 0, target.componentNumber);
    return 1;
}
