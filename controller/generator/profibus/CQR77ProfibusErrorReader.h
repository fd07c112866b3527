#ifndef CQR77_PROFIBUS_ERROR_READER_H
#define CQR77_PROFIBUS_ERROR_READER_H

// A cursor over a snapshot of the active errors of one error class, with
// which the Profibus DP application hands the active errors to the PLC page
// by page. The application holds one as a member and is its owner; the
// reader reaches the error handler through the owner.
//
// Open takes a new snapshot (the owner closes the previous one first);
// getNextRecord walks it one record at a time. A class without an active
// error opens as an empty snapshot, without a report. Once the walk has run
// past the last item (end reached), getNextRecord gives nothing more until
// the next open.
//
// Threads: used only by its owner, from one thread at a time (the DP
// link's); no lock of its own.

#include <cstdint>

#include "framework/FrameworkList.h"
#include "model/ModelServices.h"

struct CLoggingManager;
struct CQR77ProfibusApplication;
struct ErrorHistoryRecord;

struct CQR77ProfibusErrorReader {
    std::uint8_t endReached;   // 1 once a walk ran past the last item; cleared by Init and open
    std::uint16_t position;    // getNextRecord calls since the open that moved the cursor
    std::uint16_t count;       // items of the snapshot of the last open
    RiCList* snapshot;         // CErrorSnapshotItem, owned from open to close; null while closed
    RiCIterator cursor;
    std::uint8_t cursorOnItem; // 1 while the cursor stands on an item
    CQR77ProfibusApplication* itsCQR77ProfibusApplication;
    CLoggingManager* itsCLoggingManager;
};

// All fields 0 or null, the logging manager singleton; logs kTracePbErrorReaderCreated.
void CQR77ProfibusErrorReader_Init(CQR77ProfibusErrorReader* me);
// Drops the owner and logging-manager references (closes nothing).
void CQR77ProfibusErrorReader_Cleanup(CQR77ProfibusErrorReader* me);
// Allocates and Init; null when out of memory.
CQR77ProfibusErrorReader* CQR77ProfibusErrorReader_Create(void);
// Closes, Cleanup and free; null does nothing.
void CQR77ProfibusErrorReader_Destroy(CQR77ProfibusErrorReader* me);

// Takes a snapshot of the class (0 warnings, 1 alarms, 3 informations, 4
// all): 1 opened (position and count from it, end reached cleared), also
// with no active error of the class (count 0); 0 for another class or
// without an owner's error handler (warning 61501 place 16, end reached
// unchanged).
int CQR77ProfibusErrorReader_open(CQR77ProfibusErrorReader* me, ErrorClass errorClass);
// Destroys the snapshot: 1 closed (or nothing open); 0 when an item could
// not be taken (warning 61501 place 17, the snapshot kept). Position,
// count and end reached keep their values.
int CQR77ProfibusErrorReader_close(CQR77ProfibusErrorReader* me);
// Fills the record from the next item: 1 filled; 0 at the end (end
// reached set, the position counts that call), 0 after the end without
// counting, 0 with warning 61501 place 18 while closed.
int CQR77ProfibusErrorReader_getNextRecord(CQR77ProfibusErrorReader* me, ErrorHistoryRecord* record);

std::uint8_t CQR77ProfibusErrorReader_isEndReached(const CQR77ProfibusErrorReader* me);
std::uint16_t CQR77ProfibusErrorReader_getPosition(const CQR77ProfibusErrorReader* me);
std::uint16_t CQR77ProfibusErrorReader_getCount(const CQR77ProfibusErrorReader* me);
// 1 while the cursor stands on no item (closed, empty, before the first
// record or past the last), else 0.
int CQR77ProfibusErrorReader_isAtEnd(const CQR77ProfibusErrorReader* me);

CQR77ProfibusApplication* CQR77ProfibusErrorReader_getItsCQR77ProfibusApplication(const CQR77ProfibusErrorReader* me);
void CQR77ProfibusErrorReader_setItsCQR77ProfibusApplication(CQR77ProfibusErrorReader* me,
                                                            CQR77ProfibusApplication* owner);
CLoggingManager* CQR77ProfibusErrorReader_getItsCLoggingManager(const CQR77ProfibusErrorReader* me);
void CQR77ProfibusErrorReader_setItsCLoggingManager(CQR77ProfibusErrorReader* me, CLoggingManager* manager);

#endif
