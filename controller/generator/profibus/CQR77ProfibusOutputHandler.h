#ifndef CQR77_PROFIBUS_OUTPUT_HANDLER_H
#define CQR77_PROFIBUS_OUTPUT_HANDLER_H

// The Profibus output data handler: carries the channel descriptions that
// the PLC set in the process-data table into the item parameters of the
// DSP boards (the module-data download). Every item parameter is bound to
// an object of its DSP node, so every write is also an SDO transfer.
//
// The download runs on the first error reset after start (evPbErrorReset)
// and on any later one while the system state (5110) is 3 or 4 (ready, or
// ready but locked by safe mode). When the system state falls from 3 or 4
// to starting (a power module's node left operation: a DSP board
// that restarted has lost its item values), the download is due again: the
// 5110 observer queues evPbErrorReset, and the handler, idle, waits for the
// system CAN and downloads everything once more (5130 = 1 until then, so
// the generator is not ready before the modules have their data). It waits until
// the system-CAN application is ready (5129 = 1, tried every 500 ms), then
// writes the analog inputs, the analog outputs and the digital channels,
// one step each, 500 ms after the step's state is entered. A step writes
// its channels in ascending order, each channel's items in item order,
// with a 5 ms pause after every channel written; the first failure ends
// the step, which is repeated from its first channel 500 ms later
// (pbMdfStatus 3, alarm 61501 place 75, withdrawn after every successful
// step). pbMdfStatus (5130): 1 started, 2 complete, 3 a step failed. Once a
// download is complete, evPbOutputWritten writes the correction factor of
// that analog output alone. Events of the DP application that arrive while
// the handler waits or downloads are ignored.
//
// A module count (5112) outside 1..8 is found after the system block of the
// analog step: alarm 61500 (source = the count) and alarm 61501 place 75
// are reported once and the step is not repeated until 5112 is written
// with another count; the handler then withdraws the count's alarm and
// repeats the step.
//
// Threads: an active object; statechart, steps and correction factors run
// on its own thread. The observers of 5110 and 5112 run in the writer's
// thread and only store a byte (and queue evModuleCountChanged, or
// evPbErrorReset when 5110 falls from 3 or 4 to starting).

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "generator/profibus/CQR77ProfibusCallbackList.h"
#include "model/ParameterTypes.h"

struct CErrorHandler;
struct CLoggingManager;
struct CParameterManager;
struct CQR77ProcessDataTable;

enum ProfibusOutputHandlerState : std::int32_t {
    ePbOutputNone = 0,
    ePbOutputInitial,
    ePbOutputWaitSystemCan,
    ePbOutputDownloadAi,
    ePbOutputDownloadAo,
    ePbOutputDownloadDio,
    ePbOutputIdle
};

struct CQR77ProfibusOutputHandler {
    RiCTask ric_task;
    RiCReactive ric_reactive;
    std::atomic<std::int32_t> rootState;  // ProfibusOutputHandlerState
    std::uint8_t interfaceId;
    std::atomic<std::uint8_t> pbMdfStatus;  // last value written to 5130
    std::uint8_t moduleCount;             // handler thread once started
    std::atomic<std::uint8_t> systemState;         // last 5110 seen; 2 until then
    std::atomic<std::uint8_t> downloadAgain;       // 1: 5110 fell to starting, the next idle reset downloads
    std::atomic<std::uint8_t> writtenModuleCount;  // last 5112 seen by the observer
    std::uint8_t moduleCountAlarm;        // 1 while alarm 61500 of moduleCount stands
    std::uint8_t stepHalted;              // 1: no repeat until 5112 changes
    CQR77ProfibusCallbackList callbacks;  // newest first
    CErrorHandler* itsCErrorHandler;
    CQR77ProcessDataTable* itsCQR77ProcessDataTable;
    CLoggingManager* itsCLoggingManager;
    CParameterManager* itsCParameterManager;
};

// --- life ------------------------------------------------------------------------------

// Allocates and initialises the handler; null when out of memory.
CQR77ProfibusOutputHandler* CQR77ProfibusOutputHandler_Create(CQR77ProcessDataTable* table,
                                                              std::uint8_t interfaceId);
// Framework parts, empty callback list, the relations (the table given, the
// singletons), then the module count from 5112 (unreadable: 1, printed and
// reported); logs kTracePbOutputCreated.
void CQR77ProfibusOutputHandler_Init(CQR77ProfibusOutputHandler* me, CQR77ProcessDataTable* table,
                                     std::uint8_t interfaceId);
// Removes the observers, ends the statechart and the thread, empties the
// callback list and clears the relations.
void CQR77ProfibusOutputHandler_Cleanup(CQR77ProfibusOutputHandler* me);
// Cleanup and free; null does nothing.
void CQR77ProfibusOutputHandler_Destroy(CQR77ProfibusOutputHandler* me);
// Takes the default transition (registers the observers of 5110 and 5112,
// enters Initial) and starts the thread: 1 started; 0 when started before
// or null.
int CQR77ProfibusOutputHandler_startBehavior(CQR77ProfibusOutputHandler* me);

// --- callbacks (kept, never called by the handler) ----------------------------------------

// Adds (function, target) at the head: 0; -1 and warning 61501 place 38 when
// either is null or no entry can be made (the list unchanged).
int CQR77ProfibusOutputHandler_registerCallback(CQR77ProfibusOutputHandler* me, void* target,
                                                int (*function)(void*, std::uint8_t));
// Removes the first entry of (function, target): 0; 1 when there is none.
int CQR77ProfibusOutputHandler_removeCallback(CQR77ProfibusOutputHandler* me, void* target,
                                              int (*function)(void*, std::uint8_t));
void CQR77ProfibusOutputHandler_removeAllCallbacks(CQR77ProfibusOutputHandler* me);

// --- steps (on the handler's thread; 1 every channel written, 0 failed) ---------------------

// Writes one channel's items in item order at level 7 (digital channels:
// CHANNEL_IDENT, TIME_VALUE, TIME_FACTOR, FLAG); the first failure is
// reported (warning 61501, place by result) and ends the channel.
int CQR77ProfibusOutputHandler_writeAiChannel(CQR77ProfibusOutputHandler* me, int channel);
int CQR77ProfibusOutputHandler_writeAoChannel(CQR77ProfibusOutputHandler* me, int channel);
int CQR77ProfibusOutputHandler_writeDioChannel(CQR77ProfibusOutputHandler* me, int channel);
// One block: the system block (module 0) or module 1..8's, ascending, with
// the pause after every channel written.
int CQR77ProfibusOutputHandler_writeAiBlock(CQR77ProfibusOutputHandler* me, int module);
int CQR77ProfibusOutputHandler_writeDioBlock(CQR77ProfibusOutputHandler* me, int module);
int CQR77ProfibusOutputHandler_writeAoChannels(CQR77ProfibusOutputHandler* me);
// The system block, then modules 1..count; a count outside 1..8 fails after
// the system block (reported by the statechart).
int CQR77ProfibusOutputHandler_downloadAiChannels(CQR77ProfibusOutputHandler* me);
int CQR77ProfibusOutputHandler_downloadDioChannels(CQR77ProfibusOutputHandler* me);
// The correction factor of analog output 0..3 alone, no pause: 1 written.
int CQR77ProfibusOutputHandler_writeCorrectionFactor(CQR77ProfibusOutputHandler* me, int channel);

// --- observers (writer's thread) ------------------------------------------------------------

// 5110: keeps the first byte as the system state; 5112: keeps the count and
// queues evModuleCountChanged; another index: warning 61501 place 30. 0.
int CQR77ProfibusOutputHandler_callback_ParameterCatalog(void* context, std::uint16_t index,
                                                         std::uint8_t subindex, void* value, AccessLevel level,
                                                         std::uint8_t interfaceId);

// --- state and relations ----------------------------------------------------------------------

int CQR77ProfibusOutputHandler_isIn(const CQR77ProfibusOutputHandler* me, ProfibusOutputHandlerState state);
std::uint8_t CQR77ProfibusOutputHandler_getPbMdfStatus(const CQR77ProfibusOutputHandler* me);

CErrorHandler* CQR77ProfibusOutputHandler_getItsCErrorHandler(const CQR77ProfibusOutputHandler* me);
void CQR77ProfibusOutputHandler_setItsCErrorHandler(CQR77ProfibusOutputHandler* me, CErrorHandler* handler);
CQR77ProcessDataTable* CQR77ProfibusOutputHandler_getItsCQR77ProcessDataTable(const CQR77ProfibusOutputHandler* me);
void CQR77ProfibusOutputHandler_setItsCQR77ProcessDataTable(CQR77ProfibusOutputHandler* me,
                                                            CQR77ProcessDataTable* table);
CLoggingManager* CQR77ProfibusOutputHandler_getItsCLoggingManager(const CQR77ProfibusOutputHandler* me);
void CQR77ProfibusOutputHandler_setItsCLoggingManager(CQR77ProfibusOutputHandler* me, CLoggingManager* manager);
CParameterManager* CQR77ProfibusOutputHandler_getItsCParameterManager(const CQR77ProfibusOutputHandler* me);
void CQR77ProfibusOutputHandler_setItsCParameterManager(CQR77ProfibusOutputHandler* me,
                                                        CParameterManager* manager);

#endif
