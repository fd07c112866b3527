#ifndef C_ERROR_ENTRY_H
#define C_ERROR_ENTRY_H

// One distinct active error of the error handler, keyed by (error number,
// value, source). Its statechart decides what a repeated report, a
// withdrawal (unreport) and an error reset do to the error. The entry has no
// thread: the handler dispatches its class-local events synchronously in
// its own thread, under its mutex, and reads each event's answer byte back.
//
//   Inactive        cleared; the handler's next recount removes the entry
//   Present         reported and held by its reporter (needs-unreport errors)
//   AwaitingReset   active until the next error reset clears it
//   ResetRequested  a reset came while present; a withdrawal before the end
//                   of the reset window clears it, else it is present again

#include <cstdint>

#include "system/errors/ErrorHandlerTypes.h"
#include "framework/Framework.h"

enum ErrorEntryState : std::int32_t {
    eErrorEntryInactive = 0,
    eErrorEntryPresent = 1,
    eErrorEntryAwaitingReset = 2,
    eErrorEntryResetRequested = 3
};

struct CErrorEntry {
    RiCReactive ric_reactive;       // statechart, bound to no task of its own
    ErrorClass errorClass;          // from the creating report, raised by escalations
    std::uint32_t errorNumber;
    std::uint32_t value;
    std::uint32_t source;
    std::int32_t reportSeconds;     // first report or last escalation
    std::uint32_t reportMicroseconds;
    std::int32_t unreportSeconds;   // withdrawal
    std::uint32_t unreportMicroseconds;
    std::int32_t resetSeconds;      // reset in progress, or the one that cleared it
    std::uint32_t resetMicroseconds;
    std::uint8_t needsUnreport;     // 1: stays until withdrawn and reset
    std::uint8_t present;           // reported and not withdrawn
    std::uint8_t enteredOnFullList; // 1: made room on a full list; the overflow warning never takes its place
    ErrorEntryState state;
};

// --- class-local events (answer byte behind the payload) ---------------------

enum : std::int16_t {
    evEntryReport_id = 31000,
    evEntryUnreport_id = 31001,
    evEntryReset_id = 31002,
    evEntryResetWindowEnd_id = 31003,
    evEntryDelete_id = 31004
};

struct evEntryReport {
    CModelEvent ric_event;
    ErrorClass errorClass;
    std::int32_t seconds;
    std::uint32_t microseconds;
    std::uint8_t answer;  // notify: 1 when the report is new or escalates
};

struct evEntryUnreport {
    CModelEvent ric_event;
    std::int32_t seconds;
    std::uint32_t microseconds;
    std::uint8_t answer;  // always 0
};

struct evEntryReset {
    CModelEvent ric_event;
    std::int32_t seconds;
    std::uint32_t microseconds;
    std::uint8_t answer;  // always 0
};

struct evEntryResetWindowEnd {
    CModelEvent ric_event;
    std::uint8_t answer;  // always 0
};

struct evEntryDelete {
    CModelEvent ric_event;
};

void evEntryReport_Init(evEntryReport* me, ErrorClass errorClass, std::int32_t seconds,
                        std::uint32_t microseconds);
void evEntryUnreport_Init(evEntryUnreport* me, std::int32_t seconds, std::uint32_t microseconds);
void evEntryReset_Init(evEntryReset* me, std::int32_t seconds, std::uint32_t microseconds);
void evEntryResetWindowEnd_Init(evEntryResetWindowEnd* me);
void evEntryDelete_Init(evEntryDelete* me);

// --- the entry ---------------------------------------------------------------

// 1 when a report of class reported raises an entry of class held:
// information to warning or alarm, warning to alarm.
int CErrorEntry_escalates(ErrorClass held, ErrorClass reported);

// A new entry (class and key from the arguments, needs-unreport 1, present 1,
// times 0) whose statechart the framework destroys once it terminates; task
// must be null (entries run in the caller's thread). Null when out of memory.
CErrorEntry* CErrorEntry_Create(ErrorClass errorClass, std::uint32_t errorNumber, std::uint32_t value,
                                std::uint32_t source, RiCTask* task);
// Cleans up the statechart and frees the entry. Null does nothing.
void CErrorEntry_Destroy(CErrorEntry* me);
void CErrorEntry_Init(CErrorEntry* me, ErrorClass errorClass, std::uint32_t errorNumber,
                      std::uint32_t value, std::uint32_t source, RiCTask* task);
void CErrorEntry_Cleanup(CErrorEntry* me);

// Enters Inactive with all three times cleared. 1 started.
int CErrorEntry_startBehavior(CErrorEntry* me);
// Stores the needs-unreport flag (the number is not used).
void CErrorEntry_setNeedsUnreport(CErrorEntry* me, std::uint32_t errorNumber, std::uint8_t flag);

// Dispatch one event each and answer its answer byte.
std::uint8_t CErrorEntry_report(CErrorEntry* me, ErrorClass errorClass, std::int32_t seconds,
                                std::uint32_t microseconds);
std::uint8_t CErrorEntry_unreport(CErrorEntry* me, std::int32_t seconds, std::uint32_t microseconds);
std::uint8_t CErrorEntry_reset(CErrorEntry* me, std::int32_t seconds, std::uint32_t microseconds);
std::uint8_t CErrorEntry_endResetWindow(CErrorEntry* me);
// The entry terminates and is freed; the pointer is invalid afterwards.
void CErrorEntry_delete(CErrorEntry* me);

// Report: 1 when the entry is not present or the class escalates it.
// Unreport: 1 when it is present and not awaiting its reset. Else 0.
int CErrorEntry_needsMove(const CErrorEntry* me, ErrorReportKind kind, ErrorClass errorClass);
// 1 in Inactive.
int CErrorEntry_isInactive(const CErrorEntry* me);
ErrorEntryState CErrorEntry_getState(const CErrorEntry* me);

#endif
