#ifndef CQR77_PROFIBUS_SUPERVISION_H
#define CQR77_PROFIBUS_SUPERVISION_H

// Supervision of the cyclic data exchange with the Profibus DP master: the
// DP link queues evPbDataReceived for every package it lets through, and
// each one restarts a timer of 10 s. When it runs out the connection
// counts as lost: alarm 60610 (source 27), 5116 = 0, and control access
// given up when the Profibus interface (its id in 5114) holds it; an
// established connection that is lost first asks the software watchdog for
// a controlled reset when 5126 (read once at creation) is non-zero. The
// first data after the start write 5116 = 1 and withdraw the alarm; data
// after a loss also request control access for the Profibus interface (a
// refusal: warning 61501 place 14). No data since the start: the loss
// without a reset.
//
// States: WaitingForData (timer 1) -> Connected (timer 2) -> ConnectionLost.
// Threads: an active object; events and timeouts run on its own thread.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"

struct CErrorHandler;
struct CLoggingManager;
struct CParameterManager;
struct CSoftwareWatchdog;

enum ProfibusSupervisionState : std::int32_t {
    ePbSupervisionNone = 0,
    ePbSupervisionWaitingForData = 1,
    ePbSupervisionConnected = 2,
    ePbSupervisionConnectionLost = 3
};

struct CQR77ProfibusSupervision {
    RiCTask ric_task;
    RiCReactive ric_reactive;
    std::uint8_t watchdogActive;  // 5126 at creation; 0 when unreadable
    CErrorHandler* itsCErrorHandler;
    CLoggingManager* itsCLoggingManager;
    CParameterManager* itsCParameterManager;
    CSoftwareWatchdog* itsCSoftwareWatchdog;
    std::atomic<std::int32_t> rootState;  // ProfibusSupervisionState
};

// Allocates and initialises (the argument is not used); null when out of memory.
CQR77ProfibusSupervision* CQR77ProfibusSupervision_Create(void* unused);
// Framework parts, the singletons, 5126 (unreadable: printed, reported, 0);
// logs 0x0B000000.
void CQR77ProfibusSupervision_Init(CQR77ProfibusSupervision* me);
// Ends the statechart and the thread, drops the references.
void CQR77ProfibusSupervision_Cleanup(CQR77ProfibusSupervision* me);
// Cleanup and free; null does nothing.
void CQR77ProfibusSupervision_Destroy(CQR77ProfibusSupervision* me);
// WaitingForData with timer 1 (in the caller's thread), then the thread: 1
// started; 0 when started before or null.
int CQR77ProfibusSupervision_startBehavior(CQR77ProfibusSupervision* me);
// Queues evPbDataReceived (the DP link, for every package let through).
int CQR77ProfibusSupervision_dataReceived(CQR77ProfibusSupervision* me, void* sender);

// Steps of the transitions (the supervision's thread).
void CQR77ProfibusSupervision_setConnected(CQR77ProfibusSupervision* me);
void CQR77ProfibusSupervision_resetIfWatchdogActive(CQR77ProfibusSupervision* me);

int CQR77ProfibusSupervision_isIn(const CQR77ProfibusSupervision* me, ProfibusSupervisionState state);

CErrorHandler* CQR77ProfibusSupervision_getItsCErrorHandler(const CQR77ProfibusSupervision* me);
void CQR77ProfibusSupervision_setItsCErrorHandler(CQR77ProfibusSupervision* me, CErrorHandler* handler);
CLoggingManager* CQR77ProfibusSupervision_getItsCLoggingManager(const CQR77ProfibusSupervision* me);
void CQR77ProfibusSupervision_setItsCLoggingManager(CQR77ProfibusSupervision* me, CLoggingManager* manager);
CParameterManager* CQR77ProfibusSupervision_getItsCParameterManager(const CQR77ProfibusSupervision* me);
void CQR77ProfibusSupervision_setItsCParameterManager(CQR77ProfibusSupervision* me, CParameterManager* manager);
CSoftwareWatchdog* CQR77ProfibusSupervision_getItsCSoftwareWatchdog(const CQR77ProfibusSupervision* me);
void CQR77ProfibusSupervision_setItsCSoftwareWatchdog(CQR77ProfibusSupervision* me, CSoftwareWatchdog* watchdog);

#endif
