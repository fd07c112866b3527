#ifndef CQR77_PROFIBUS_APPL_STATUS_H
#define CQR77_PROFIBUS_APPL_STATUS_H

// Brings the Profibus DP slave up and tells the controller when it is up.
// Its start creates the DP application and the DP link (which creates and
// starts the connection supervision), links the two both ways and starts
// both; each part reports its start status once through a status callback,
// which queues evPbApplicationReady or evPbLinkReady to this object's task.
//
// Ready (5127 = 1, trace 0x08000001, the callbacks hear 1) only when both
// parts reported 1. A part that reported 2, or could not be created, makes
// the status Failed: alarm 61501 (place 54 the application, 55 the link),
// the callbacks hear 2, and 5127 stays 0.
//
// States: WaitingForReady -> ApplicationReady | LinkReady -> Ready | Failed.
// Threads: a reactive object without a thread of its own; its events run on
// the task given at creation (none: the framework's main task). The start
// runs in the caller's thread; the parts' callbacks only store their status
// (atomic) and queue an event.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "framework/FrameworkList.h"

struct CErrorHandler;
struct CLoggingManager;
struct CParameterManager;
struct CQR77ProfibusApplication;
struct CQR77ProfibusLink;
struct CQR77SafeModeHandler;

enum ProfibusApplStatusState : std::int32_t {
    ePbApplStatusNone = 0,
    ePbApplStatusApplicationReady = 1,
    ePbApplStatusLinkReady = 2,
    ePbApplStatusWaitingForReady = 3,
    ePbApplStatusReady = 4,
    ePbApplStatusFailed = 5  // a part failed: never ready
};

struct CQR77ProfibusApplStatus {
    RiCReactive ric_reactive;
    RiCList callbacks;  // CQR77ProfibusApplStatusCallbackEntry, newest first
    CErrorHandler* itsCErrorHandler;
    CQR77ProfibusApplication* itsCQR77ProfibusApplication;
    CQR77ProfibusLink* itsCQR77ProfibusLink;
    CQR77SafeModeHandler* itsCQR77SafeModeHandler;
    CLoggingManager* itsCLoggingManager;
    CParameterManager* itsCParameterManager;
    std::atomic<std::int32_t> rootState;          // ProfibusApplStatusState
    std::atomic<std::uint8_t> applicationStatus;  // as reported; 0 before
    std::atomic<std::uint8_t> linkStatus;         // as reported; 0 before
};

// Allocates and initialises; the task runs the events (null: the main
// task). Null when out of memory.
CQR77ProfibusApplStatus* CQR77ProfibusApplStatus_Create(CQR77SafeModeHandler* safeModeHandler, RiCTask* task);
void CQR77ProfibusApplStatus_Init(CQR77ProfibusApplStatus* me, CQR77SafeModeHandler* safeModeHandler, RiCTask* task);
// Ends the statechart, empties the callbacks, drops the references.
void CQR77ProfibusApplStatus_Cleanup(CQR77ProfibusApplStatus* me);
// Closes the Profibus device and destroys the link, the supervision, the
// application with its table and handlers, then the object. Null: nothing.
void CQR77ProfibusApplStatus_Destroy(CQR77ProfibusApplStatus* me);
// The initial transition with the start-up in the caller's thread: 1 taken,
// 0 when taken before or null.
int CQR77ProfibusApplStatus_startBehavior(CQR77ProfibusApplStatus* me);

// Adds (function, instance) at the head: 0; -1 and warning 61501 place 38
// when either is null or no entry can be made.
int CQR77ProfibusApplStatus_registerCallback(CQR77ProfibusApplStatus* me, void* instance,
                                             int (*function)(void*, std::uint8_t));
// From the head, until a callback answers non-zero; that answer (0 empty).
int CQR77ProfibusApplStatus_notifyCallbacks(CQR77ProfibusApplStatus* me, std::uint8_t status);
void CQR77ProfibusApplStatus_removeCallback(CQR77ProfibusApplStatus* me, void* entry);
void CQR77ProfibusApplStatus_clearCallbacks(CQR77ProfibusApplStatus* me);

// The parts' status callbacks (instance: the status object).
int CQR77ProfibusApplStatus_callbackApplicationReady(void* instance, std::uint8_t status);
int CQR77ProfibusApplStatus_callbackLinkReady(void* instance, std::uint8_t status);

int CQR77ProfibusApplStatus_isIn(const CQR77ProfibusApplStatus* me, ProfibusApplStatusState state);
CQR77ProfibusApplication* CQR77ProfibusApplStatus_getItsCQR77ProfibusApplication(const CQR77ProfibusApplStatus* me);
CQR77ProfibusLink* CQR77ProfibusApplStatus_getItsCQR77ProfibusLink(const CQR77ProfibusApplStatus* me);

#endif
