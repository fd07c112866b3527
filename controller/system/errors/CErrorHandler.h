#ifndef C_ERROR_HANDLER_H
#define C_ERROR_HANDLER_H

// The error handler: the controller's one collector of error reports.
//
// Every subsystem reports an error (error number, value, source) with its
// class, withdraws (unreports) it when the condition is gone, and reads the
// overall state back; an error reset clears what may be cleared. Reporting
// is asynchronous: report, unreport and reset only queue an event, and the
// handler's own thread does all list work in queue order. The handler keeps
// one CErrorEntry per distinct active error (at most 40), derives the
// counters and the overall state from them, writes them to parameters 201 to
// 204 after every step, enters new and escalated reports in the error
// history and tells its report and state callbacks.
//
// Callbacks and the filter hook run in the handler's thread while it holds
// its mutex. They may call every operation of the handler but Cleanup and
// Destroy: the queueing operations queue (the queue never blocks), and the
// ones that take the mutex see that the thread holds it already and go on
// without taking it again. Parameters 201 to 204 are written after the mutex
// is released.
//
// When the list is full, a new report makes room by removing the oldest
// entry of the lowest class that is not above its own (information before
// warning before alarm); when every entry is of a higher class, the report is
// refused. Either way the overflow is printed, counted and reported as
// warning kErrorSoftwareFault (value 2, source 0), so an alarm never goes silently and the
// overall state never drops because of an overflow. That warning follows the
// same rule, except that it never takes the place of an entry that made room
// on a full list (the report it announces): when no other entry may go, it is
// only printed and counted.

#include <atomic>
#include <cstdint>
#include <thread>

#include "system/errors/CErrorDefinitionTable.h"
#include "system/errors/ErrorHandlerTypes.h"
#include "framework/Framework.h"

struct CAdapter;
struct CLoggingManager;
struct CParameterManager;
struct CCANopenNetworkManager;
struct CCANopenErrorRecord;

// State of the handler's statechart.
enum ErrorHandlerState : std::int32_t {
    eErrorHandlerIdle = 0,
    eErrorHandlerResetWindow = 1
};

struct CErrorHandler {
    RiCTask ric_task;                    // own thread and queue
    RiCReactive ric_reactive;            // the handler's statechart
    std::uint32_t activeCount;           // entries in the active list
    std::uint32_t errorDefinitionIds[kErrorDefinitionCount];
    std::uint32_t errorDefinitionFlags[kErrorDefinitionCount];
    int errorDefinitionRows;             // rows of the two arrays in use
    ErrorFilterHookFkt filterHookFkt;    // guarded by mutex
    void* filterHookContext;
    RiCOSMutex mutex;                    // guards list, counters, hook and image
    std::atomic<std::thread::id> mutexOwner;  // thread that holds mutex, if any
    std::uint8_t imageEnabled;           // the image switch, off at creation
    char imagePath[64];
    std::uint32_t imageCapacity;
    std::uint32_t maxEntries;
    std::int32_t loggerKind;             // the history the handler switches on
    std::atomic<std::uint16_t> alarmCount;       // as of the last recount
    std::atomic<std::uint16_t> informationCount;
    std::atomic<std::uint16_t> warningCount;
    std::atomic<std::int32_t> errorState;
    std::atomic<std::uint8_t> vuvudFail;  // power failure signalled: image writes are queued
    std::uint8_t imagePending;           // queued image writes wait
    std::atomic<std::uint32_t> overflowCount;  // reports that met a full list
    std::uint8_t parametersDue;          // a recount ran; 201 to 204 are to be written
    RiCList activeList;                  // CErrorEntry, newest first
    RiCList reportCallbacks;             // CErrorReportCallbackEntry, last registered first
    RiCList stateCallbacks;              // CErrorStateCallbackEntry, last registered first
    RiCList imageQueue;                  // CErrorImageQueueItem
    CAdapter* itsAdapter;
    CLoggingManager* itsLoggingManager;
    std::atomic<CParameterManager*> itsParameterManager;  // linked while the thread runs
    std::atomic<CCANopenNetworkManager*> itsNetworkManager;
    std::atomic<CCANopenNetworkManager*> itsNetworkManagerOfLine2;  // kept only; no callback
    ErrorHandlerState rootState;
};

// --- life cycle ------------------------------------------------------------

// A new handler: own thread (priority 80, queue of 10) not yet started, empty
// list, state 1, no hook, image switch off; it switches the error history on.
// The task argument is not used (the handler always runs its own thread).
// Null when out of memory.
CErrorHandler* CErrorHandler_Create(RiCTask* task);
void CErrorHandler_Init(CErrorHandler* me, RiCTask* task);
// Stops the thread, frees the entries, callback entries and queued image
// writes, clears the relations. Must not run on the handler's own thread.
void CErrorHandler_Cleanup(CErrorHandler* me);
// Cleanup, then frees the handler. Null does nothing.
void CErrorHandler_Destroy(CErrorHandler* me);
// Enters Idle and starts the thread. 1 started.
int CErrorHandler_startBehavior(CErrorHandler* me);

// --- reporting (any thread; only queue an event) ------------------------------

// Reports the error (number, value, source) with its class, stamped with the
// board's time of day. 0 queued; 1 nothing queued (null handler, no memory,
// handler stopping).
int CErrorHandler_reportError(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber,
                              std::uint32_t value, std::uint32_t source);
// Withdraws the error; matched by (number, value, source) alone. 0 queued, 1 not.
int CErrorHandler_unreportError(CErrorHandler* me, ErrorClass errorClass, std::uint32_t errorNumber,
                                std::uint32_t value, std::uint32_t source);
// Requests an error reset. 0 queued, 1 not.
int CErrorHandler_resetErrors(CErrorHandler* me);

// The error handler, created and started on first use (package singleton);
// null when out of memory.
CErrorHandler* CErrorHandler_getInstance(void);

// --- queries and registration (any thread) --------------------------------

// The overall state as of the last recount (NoActiveReport for null).
ErrorState CErrorHandler_getErrorState(CErrorHandler* me);
// Counters and state as of the last recount (zeros and state 1 for null).
ErrorCounters CErrorHandler_getErrorCounters(CErrorHandler* me);
// A new list of new CErrorSnapshotItem, one per active error of the class
// (0, 1 or 3; 4 for all) in list order; the caller owns list and items.
// Null when that class has no active error, for any other selector, or
// without memory.
RiCList* CErrorHandler_getErrorSnapshotList(CErrorHandler* me, ErrorClass selector);
// Registers function(context, old state, new state). 0 done; 1 for a null
// context or function or without memory.
int CErrorHandler_addErrorStateCallback(CErrorHandler* me, void* context, ErrorStateCallbackFkt function);
// Registers function(context, class, number, value, source). 0 done; 1 as above.
int CErrorHandler_addErrorReportCallback(CErrorHandler* me, void* context, ErrorReportCallbackFkt function);
// Withdraws the registration of function with context, so that it is not
// called any more once this returns. 0 removed; 1 when there is none. Not
// from inside a call-back of the handler.
int CErrorHandler_removeErrorStateCallback(CErrorHandler* me, void* context, ErrorStateCallbackFkt function);
int CErrorHandler_removeErrorReportCallback(CErrorHandler* me, void* context, ErrorReportCallbackFkt function);
// Both given: installs the hook (0), or 4 when one is installed already.
// Both null: removes the hook (0), or 4 when none is installed. Exactly one
// null: 1.
int CErrorHandler_setFilterHook(CErrorHandler* me, void* context, ErrorFilterHookFkt function);
// Reports that met a full list since creation.
std::uint32_t CErrorHandler_getOverflowCount(CErrorHandler* me);

// --- wiring ------------------------------------------------------------------

// Links the parameter manager; when not null, writes 201 to 204 at once.
void CErrorHandler_setItsParameterManager(CErrorHandler* me, CParameterManager* parameterManager);
// Links the CANopen network manager of line 1; when not null, installs
// CErrorHandler_onNetworkError as its error callback.
void CErrorHandler_setItsNetworkManager(CErrorHandler* me, CCANopenNetworkManager* networkManager);
void CErrorHandler_setItsLoggingManager(CErrorHandler* me, CLoggingManager* loggingManager);
void CErrorHandler_setItsAdapter(CErrorHandler* me, CAdapter* adapter);
CParameterManager* CErrorHandler_getItsParameterManager(const CErrorHandler* me);
CCANopenNetworkManager* CErrorHandler_getItsNetworkManager(const CErrorHandler* me);
// Keeps the CANopen network manager of line 2; installs no callback.
void CErrorHandler_setItsNetworkManagerOfLine2(CErrorHandler* me, CCANopenNetworkManager* networkManager);
CCANopenNetworkManager* CErrorHandler_getItsNetworkManagerOfLine2(const CErrorHandler* me);
CLoggingManager* CErrorHandler_getItsLoggingManager(const CErrorHandler* me);
CAdapter* CErrorHandler_getItsAdapter(const CErrorHandler* me);

// A slave error of the CANopen network (context: the handler): kinds 10 and
// 12 report an alarm and a warning, 11 and 13 withdraw them, 14 reports an
// information; the node id is the value. Other kinds do nothing.
void CErrorHandler_onNetworkError(void* context, const CCANopenErrorRecord* record);

// --- list work (handler thread, mutex held) --------------------------------

// Enters a report or unreport in the active list: a new triple gets a new
// entry, a known one takes the event; new entries and escalations call the
// report callbacks and, with history 1, the error history; then recounts.
void CErrorHandler_addOrModifyErrorEntry(CErrorHandler* me, ErrorReportKind kind, ErrorClass errorClass,
                                         std::uint32_t errorNumber, std::uint32_t value,
                                         std::uint32_t source, std::int32_t seconds,
                                         std::uint32_t microseconds, std::uint8_t history);
// Removes Inactive entries, counts the classes, sets the overall state and
// calls the state callbacks on a change.
void CErrorHandler_updateErrorState(CErrorHandler* me);
// Writes parameters 201 to 204 when a recount ran since the last write; runs
// without the handler mutex held.
void CErrorHandler_publishErrorState(CErrorHandler* me);

// --- error-number table and image ------------------------------------------

// 1 for a number with the needs-unreport flag (it belongs in the image), 0
// for one without; an unknown number prints a message and answers 0.
int CErrorHandler_checkErrorValidity(CErrorHandler* me, std::uint32_t errorNumber);
// Turns the image switch on (1) or off (0). Off at creation.
void CErrorHandler_setImageSwitch(CErrorHandler* me, std::uint8_t on);
// Power failure signalled: image writes are queued from now on (no mutex).
void CErrorHandler_signalVuvudFail(CErrorHandler* me);
// Power failure over: writes the queued image records.
void CErrorHandler_unreportVuvudFail(CErrorHandler* me);
// Removes the image file, unless a power failure is signalled.
void CErrorHandler_deleteImage(CErrorHandler* me);
// Writes one record into the image: operation add, or modify (kind report:
// report again, kind unreport: mark withdrawn). 1 written, 0 failed (a file
// with a bad check word is recreated empty and the record is lost).
int CErrorHandler_writeImage(CErrorHandler* me, ErrorReportKind kind, ErrorClass errorClass,
                             std::uint32_t errorNumber, std::uint32_t value, std::uint32_t source,
                             std::int32_t seconds, std::uint32_t microseconds, ErrorImageOperation operation);
// Validates the image and replays its records into the active list (report
// callbacks run, no history, no image writes). A bad file (check word,
// version, capacity) is recreated empty. 1 done, 0 failed.
int CErrorHandler_restoreImage(CErrorHandler* me);

// Steps of the image operations; 1 done, 0 failed.
int CErrorHandler_createImage(CErrorHandler* me);
enum ErrorImageCrcMode : int { eErrorImageCrcVerify = 0, eErrorImageCrcUpdate = 1 };
int CErrorHandler_checkImageCrc(CErrorHandler* me, ErrorImageCrcMode mode);
// One image record (seven 32-bit words).
struct ErrorImageRecord {
    std::uint32_t state;  // ErrorReportKind, or kErrorImageFreedState
    std::int32_t seconds;
    std::uint32_t microseconds;
    ErrorClass errorClass;
    std::uint32_t errorNumber;
    std::uint32_t value;
    std::uint32_t source;
};
int CErrorHandler_imageAdd(CErrorHandler* me, const ErrorImageRecord* record);
int CErrorHandler_imageRereport(CErrorHandler* me, const ErrorImageRecord* record);
int CErrorHandler_imageUnreport(CErrorHandler* me, const ErrorImageRecord* record);
int CErrorHandler_imageRemove(CErrorHandler* me, std::uint32_t errorNumber, std::uint32_t value,
                              std::uint32_t source);
int CErrorHandler_loadImage(CErrorHandler* me);
int CErrorHandler_discardOldImage(CErrorHandler* me);

#endif
