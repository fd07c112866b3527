#ifndef CQR77_PROFIBUS_INPUT_HANDLER_H
#define CQR77_PROFIBUS_INPUT_HANDLER_H

// The Profibus input data handler: keeps the actual value of every analog
// input of the process-data table equal to the channel's source parameter
// (5103, 5104, the DSP boards' process-image values 1000..1147 and each
// module's ST3_X and ST4_Y), so that the DP application can answer the PLC
// with the generator's measured values. A source of 8 bits is widened to
// the 16-bit actual value: INTEGER8 sign-extended, UNSIGNED8 zero-extended;
// 16-bit sources are taken as they are; any other type is refused
// (warning 61501 place 3).
//
// At creation every channel of the module count (5112) is refreshed once;
// the default transition registers a post-write observer on the source of
// every channel (a count outside 1..8: the system channels only, alarm
// 61500). A write of a source then updates its channel in the writer's
// thread. Reads outside the observer (creation, evPbInputHandlerStart) take
// the parameter's lock (level 7); the observer, which runs under the lock
// the writer holds, reads at level 9.
//
// Threads: an active object with one state, Active. The observer runs in
// the thread of whoever writes a source, several at once; it stores under
// the table record's lock and keeps the last written source atomically.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "generator/profibus/CQR77ProfibusCallbackList.h"
#include "model/ParameterTypes.h"

struct CErrorHandler;
struct CLoggingManager;
struct CParameterManager;
struct CQR77ProcessDataTable;

enum ProfibusInputHandlerState : std::int32_t { ePbInputNone = 0, ePbInputActive = 1 };

struct CQR77ProfibusInputHandler {
    RiCTask ric_task;
    RiCReactive ric_reactive;
    std::atomic<std::int32_t> rootState;              // ProfibusInputHandlerState
    std::atomic<std::uint32_t> lastWrittenSource;     // index of the last observed write; 0 none
    std::uint8_t interfaceId;
    std::uint8_t moduleCount;                          // from 5112 at creation; 1 when unreadable
    CQR77ProfibusCallbackList callbacks;  // newest first
    CErrorHandler* itsCErrorHandler;
    CQR77ProcessDataTable* itsCQR77ProcessDataTable;
    CLoggingManager* itsCLoggingManager;
    CParameterManager* itsCParameterManager;
};

// --- life ------------------------------------------------------------------------------

// Allocates and initialises the handler; null when out of memory.
CQR77ProfibusInputHandler* CQR77ProfibusInputHandler_Create(CQR77ProcessDataTable* table, std::uint8_t interfaceId);
// Framework parts, relations, the module count (unreadable: reported, 1, no
// refresh), then the refresh of channels 0 .. 14 + 19 count - 1 in
// ascending order (a module channel whose source cannot be read yet, its
// CAN slave not being up, is left to the source's observer without a
// report); logs kTracePbInputCreated.
void CQR77ProfibusInputHandler_Init(CQR77ProfibusInputHandler* me, CQR77ProcessDataTable* table,
                                    std::uint8_t interfaceId);
// Removes the observers, ends the statechart and the thread, empties the
// callback list and clears the relations.
void CQR77ProfibusInputHandler_Cleanup(CQR77ProfibusInputHandler* me);
// Cleanup and free; null does nothing.
void CQR77ProfibusInputHandler_Destroy(CQR77ProfibusInputHandler* me);
// Registers the observers, enters Active and starts the thread: 1 started;
// 0 when started before or null.
int CQR77ProfibusInputHandler_startBehavior(CQR77ProfibusInputHandler* me);

// --- callbacks ---------------------------------------------------------------------------------

// Adds (function, target) at the head: 0; -1 and warning 61501 place 38 when
// either is null or no entry can be made (the list unchanged).
int CQR77ProfibusInputHandler_registerCallback(CQR77ProfibusInputHandler* me, void* target,
                                               int (*function)(void*, std::uint8_t));
// Removes the first entry of (function, target): 0; 1 when there is none.
int CQR77ProfibusInputHandler_removeCallback(CQR77ProfibusInputHandler* me, void* target,
                                             int (*function)(void*, std::uint8_t));
void CQR77ProfibusInputHandler_removeAllCallbacks(CQR77ProfibusInputHandler* me);
// Calls the entries from the head with (target, value) until one answers
// non-zero: that answer; 0 for an empty list or when all answered 0.
int CQR77ProfibusInputHandler_notifyCallbacks(CQR77ProfibusInputHandler* me, std::uint8_t value);

// --- channels ------------------------------------------------------------------------------------

// The first analog input (ascending) whose source is the index; -1 and
// warning 61501 place 2 when none is.
int CQR77ProfibusInputHandler_findChannel(CQR77ProfibusInputHandler* me, std::uint16_t sourceIndex);
// Reads the channel's source (level 7, or 9 from inside its observer) and
// stores it as the actual value, widened by the source's type. 1 stored.
int CQR77ProfibusInputHandler_refreshChannel(CQR77ProfibusInputHandler* me, int channel, AccessLevel level);
// 1 for an index the observer serves: 1000..1147, 5103, 5104 and each
// module's 5461 + 330 m and 5462 + 330 m (m = 1..8).
int CQR77ProfibusInputHandler_isSource(std::uint16_t index);

// Post-write observer of the sources, in the writer's thread: keeps the
// index as last written source; a source refreshes its channel, any other
// index reports warning 61501 place 30. 0 (never vetoes).
int CQR77ProfibusInputHandler_callback_ParameterCatalog(void* context, std::uint16_t index, std::uint8_t subindex,
                                                        void* value, AccessLevel level, std::uint8_t interfaceId);

// --- state and relations --------------------------------------------------------------------------

int CQR77ProfibusInputHandler_isIn(const CQR77ProfibusInputHandler* me, ProfibusInputHandlerState state);

CErrorHandler* CQR77ProfibusInputHandler_getItsCErrorHandler(const CQR77ProfibusInputHandler* me);
void CQR77ProfibusInputHandler_setItsCErrorHandler(CQR77ProfibusInputHandler* me, CErrorHandler* handler);
CQR77ProcessDataTable* CQR77ProfibusInputHandler_getItsCQR77ProcessDataTable(const CQR77ProfibusInputHandler* me);
void CQR77ProfibusInputHandler_setItsCQR77ProcessDataTable(CQR77ProfibusInputHandler* me,
                                                           CQR77ProcessDataTable* table);
CLoggingManager* CQR77ProfibusInputHandler_getItsCLoggingManager(const CQR77ProfibusInputHandler* me);
void CQR77ProfibusInputHandler_setItsCLoggingManager(CQR77ProfibusInputHandler* me, CLoggingManager* manager);
CParameterManager* CQR77ProfibusInputHandler_getItsCParameterManager(const CQR77ProfibusInputHandler* me);
void CQR77ProfibusInputHandler_setItsCParameterManager(CQR77ProfibusInputHandler* me, CParameterManager* manager);

#endif
