#ifndef C_INTERFACE_SUPERVISION_H
#define C_INTERFACE_SUPERVISION_H

// Supervision of the interface that holds control access: while it runs it
// expects a retrigger within the supervision time; when the time passes
// without one it calls its time-out callback (the interface manager takes
// control access away), reports alarm kErrorInterfaceSupervision with the supervised interface
// id as source and schedules the next time-out. A retrigger restarts the
// time and withdraws the alarm.
//
// Active object with its own thread. start, stop and retrigger only queue an
// event; the setters of time and id are read when the next event is taken.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"

struct CErrorHandler;

typedef int (*InterfaceSupervisionCallback)(void* context);

enum InterfaceSupervisionState : int { eSupervisionStopped = 0, eSupervisionRunning = 1 };

struct CInterfaceSupervision {
    RiCTask ric_task;
    RiCReactive ric_reactive;
    std::atomic<InterfaceSupervisionCallback> timeoutCallback;
    std::atomic<void*> callbackContext;
    std::atomic<std::uint8_t> interfaceId;       // source of kErrorInterfaceSupervision; 0 after creation
    std::atomic<std::uint16_t> supervisionTime;  // ms; 0 after creation
    CErrorHandler* itsErrorHandler;
    // Own thread only:
    int state;                                   // InterfaceSupervisionState
    int alarmActive;                             // kErrorInterfaceSupervision reported and not withdrawn since
    std::uint8_t alarmSource;                    // source it was reported with
};

// A new supervision with its own thread (not started); the argument is not
// used. Null when out of memory.
CInterfaceSupervision* CInterfaceSupervision_Create(int argument);
int CInterfaceSupervision_Init(CInterfaceSupervision* me);
// Ends the thread and drops queued events.
void CInterfaceSupervision_Cleanup(CInterfaceSupervision* me);
// Cleanup, then free. Null does nothing.
void CInterfaceSupervision_Destroy(CInterfaceSupervision* me);

// Stores the callback and its context; it is called only when both are set.
void CInterfaceSupervision_setTimeoutCallback(CInterfaceSupervision* me, InterfaceSupervisionCallback function,
                                              void* context);
// Enters the stopped state and starts the thread. 1 started.
int CInterfaceSupervision_startBehavior(CInterfaceSupervision* me);
// Time in ms used at the next scheduling; id used at the next report or
// withdrawal. Null does nothing.
void CInterfaceSupervision_setSupervisionTime(CInterfaceSupervision* me, std::uint16_t timeMs);
void CInterfaceSupervision_setInterfaceId(CInterfaceSupervision* me, std::uint8_t interfaceId);
// Queue evSupervisionStart, evSupervisionStop, evSupervisionRetrigger. Null
// does nothing.
void CInterfaceSupervision_start(CInterfaceSupervision* me);
void CInterfaceSupervision_stop(CInterfaceSupervision* me);
void CInterfaceSupervision_retrigger(CInterfaceSupervision* me);

#endif
