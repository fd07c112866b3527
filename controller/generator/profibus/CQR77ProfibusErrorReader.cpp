/*
 * Hands out the active errors of a class one record per call, from a list taken at one moment.
 * open asks the error handler, reached through the owning application, for the list and keeps it;
 * getNextRecord moves a cursor along it and fills the caller's record; close destroys the items
 * and then the list. The owner has to be set before open, and close has to come before another
 * open, which overwrites the snapshot pointer. endReached and cursorOnItem together tell a walk
 * not yet begun from a finished one.
 */
#include "generator/profibus/CQR77ProfibusErrorReader.h"

#include "base/ErrorNumbers.h"
#include "base/HistoryEntries.h"
#include "framework/FrameworkMemory.h"
#include "generator/GeneratorSupportDefs.h"
#include "generator/profibus/CQR77ProfibusApplication.h"
#include "generator/profibus/ProfibusApplicationDefs.h"
#include "system/errors/CErrorHandler.h"
#include "system/errors/CErrorSnapshotItem.h"
#include "system/logging/CLoggingManager.h"

namespace {

// Looked up at each use instead of being stored, so a change of owner takes effect at once; null
// without an owner.
CErrorHandler* errorHandlerOf(const CQR77ProfibusErrorReader* me) {
    return me->itsCQR77ProfibusApplication == nullptr
               ? nullptr
               : CQR77ProfibusApplication_getItsCErrorHandler(me->itsCQR77ProfibusApplication);
}

// Class, number and value are the same in each report; only the place tells which operation
// failed.
void warn(const CQR77ProfibusErrorReader* me, std::uint32_t place) {
    CErrorHandler_reportError(errorHandlerOf(me), kErrorClassWarning, kErrorSoftwareFault, kSoftwareFaultValue,
                              place);
}

bool classServed(ErrorClass errorClass) {
    return errorClass == kErrorClassWarning || errorClass == kErrorClassAlarm ||
           errorClass == kErrorClassInformation || errorClass == kErrorClassAll;
}

}  // namespace

void CQR77ProfibusErrorReader_Init(CQR77ProfibusErrorReader* me) {
    me->endReached = 0;
    me->position = 0;
    me->count = 0;
    me->snapshot = nullptr;
    // Has a meaning only while cursorOnItem is 1; getNextRecord positions it at the start of a
    // walk.
    me->cursor = RiCIterator{};
    me->cursorOnItem = 0;
    me->itsCQR77ProfibusApplication = nullptr;
    me->itsCLoggingManager = CLoggingManager_getInstance();
    CLoggingManager_logEvent(me->itsCLoggingManager, kTracePbErrorReaderCreated, 0, 0);
}

void CQR77ProfibusErrorReader_Cleanup(CQR77ProfibusErrorReader* me) {
    me->itsCQR77ProfibusApplication = nullptr;
    me->itsCLoggingManager = nullptr;
}

CQR77ProfibusErrorReader* CQR77ProfibusErrorReader_Create(void) {
    auto* me = static_cast<CQR77ProfibusErrorReader*>(frameworkAlloc(sizeof(CQR77ProfibusErrorReader)));
    if (me != nullptr) {
        CQR77ProfibusErrorReader_Init(me);
    }
    return me;
}

void CQR77ProfibusErrorReader_Destroy(CQR77ProfibusErrorReader* me) {
    if (me == nullptr) {
        return;
    }
    // Close goes before Cleanup: its warning reaches the error handler through the owner
    // reference, which Cleanup clears.
    CQR77ProfibusErrorReader_close(me);
    CQR77ProfibusErrorReader_Cleanup(me);
    frameworkFree(me);
}

int CQR77ProfibusErrorReader_open(CQR77ProfibusErrorReader* me, ErrorClass errorClass) {
    // Reset ahead of the checks, so an open refused for its class or for want of a handler leaves
    // position and count at 0 but does not touch an existing snapshot.
    me->cursorOnItem = 0;
    me->count = 0;
    me->position = 0;
    CErrorHandler* handler = errorHandlerOf(me);
    if (!classServed(errorClass) || handler == nullptr) {
        warn(me, ePbPlaceReaderOpen);
        return 0;
    }
    // no list: no active error of the class, an empty snapshot
    RiCList* list = CErrorHandler_getErrorSnapshotList(handler, errorClass);
    // After this line a null means that no list could be made, not that there are no errors.
    me->snapshot = list != nullptr ? list : frameworkListCreate();
    if (me->snapshot == nullptr) {
        warn(me, ePbPlaceReaderOpen);
        return 0;
    }
    me->count = static_cast<std::uint16_t>(frameworkListSize(me->snapshot));
    me->endReached = 0;
    return 1;
}

int CQR77ProfibusErrorReader_close(CQR77ProfibusErrorReader* me) {
    if (me->snapshot == nullptr) {
        return 1;
    }
    // The snapshot owns its items, so each is unlinked and destroyed before the list itself goes.
    // An early return leaves the remaining items in place for a later close.
    while (!frameworkListIsEmpty(me->snapshot)) {
        auto* item = static_cast<CErrorSnapshotItem*>(frameworkListGetLast(me->snapshot));
        if (item == nullptr) {
            warn(me, ePbPlaceReaderClose);
            return 0;
        }
        frameworkListRemove(me->snapshot, item);
        CErrorSnapshotItem_Destroy(item);
    }
    frameworkListDestroy(me->snapshot);
    me->snapshot = nullptr;
    me->cursorOnItem = 0;
    return 1;
}

int CQR77ProfibusErrorReader_getNextRecord(CQR77ProfibusErrorReader* me, ErrorHistoryRecord* record) {
    if (me->snapshot == nullptr) {
        warn(me, ePbPlaceReaderNoSnapshot);
        return 0;
    }
    // Needed because reaching the end puts cursorOnItem back to 0, which would otherwise start the
    // walk again at the first item.
    if (me->endReached != 0) {
        return 0;  // nothing more until the next open
    }
    if (me->cursorOnItem == 0) {
        frameworkListIterFirst(me->snapshot, &me->cursor);
    } else {
        frameworkListIterNext(&me->cursor);
    }
    // Counted before the end test: with two items the calls give positions 1 and 2, then 3 with
    // result 0, and a fourth call leaves it at 3.
    me->position = static_cast<std::uint16_t>(me->position + 1);
    if (frameworkListIterAtEnd(&me->cursor)) {
        me->cursorOnItem = 0;
        me->endReached = 1;
        return 0;
    }
    me->cursorOnItem = 1;
    CErrorSnapshotItem_getRecord(static_cast<const CErrorSnapshotItem*>(frameworkListIterValue(&me->cursor)), record);
    return 1;
}

std::uint8_t CQR77ProfibusErrorReader_isEndReached(const CQR77ProfibusErrorReader* me) { return me->endReached; }
std::uint16_t CQR77ProfibusErrorReader_getPosition(const CQR77ProfibusErrorReader* me) { return me->position; }
std::uint16_t CQR77ProfibusErrorReader_getCount(const CQR77ProfibusErrorReader* me) { return me->count; }

// Not the same as isEndReached: right after opening a snapshot of five items this gives 1 while
// isEndReached gives 0.
int CQR77ProfibusErrorReader_isAtEnd(const CQR77ProfibusErrorReader* me) {
    return me->snapshot == nullptr || me->cursorOnItem == 0 ? 1 : 0;
}

CQR77ProfibusApplication* CQR77ProfibusErrorReader_getItsCQR77ProfibusApplication(const CQR77ProfibusErrorReader* me) {
    return me->itsCQR77ProfibusApplication;
}
void CQR77ProfibusErrorReader_setItsCQR77ProfibusApplication(CQR77ProfibusErrorReader* me,
                                                            CQR77ProfibusApplication* owner) {
    me->itsCQR77ProfibusApplication = owner;
}
CLoggingManager* CQR77ProfibusErrorReader_getItsCLoggingManager(const CQR77ProfibusErrorReader* me) {
    return me->itsCLoggingManager;
}
void CQR77ProfibusErrorReader_setItsCLoggingManager(CQR77ProfibusErrorReader* me, CLoggingManager* manager) {
    me->itsCLoggingManager = manager;
}
