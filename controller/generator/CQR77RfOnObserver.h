#ifndef C_QR77_RF_ON_OBSERVER_H
#define C_QR77_RF_ON_OBSERVER_H

// The RF-on observer: makes the operating-time counter count the time the
// RF output is on. It watches the status word of the master DSP board
// (5105, bit 2 RF on) and the system state (5110); once the system state
// has reached ready (3) it starts the counter on every change from RF off
// to RF on and stops it on every change back. Repeated writes of the same
// status give one start. Once ready it stays ready.
//
// When the system becomes ready it reads 5105 itself: RF that is already
// on then starts the counter at once, so no RF-on time is lost to a status
// word that the arbiter writes only on change.
//
// An active object with its own thread; the post-write observer runs in the
// writer's thread and only keeps the value and queues an event.

#include <atomic>
#include <cstdint>

#include "base/HistoryEventCodes.h"
#include "framework/Framework.h"
#include "generator/GeneratorSupportDefs.h"
#include "model/ParameterTypes.h"

struct CErrorHandler;
struct CLoggingManager;
struct CParameterManager;
struct COperatingTimeCounter;

// The system-state copy before any write: starting.
constexpr std::uint8_t kRfOnInitialSystemState = kSystemStateStarting;
// Place (source) of the internal failure 61501: an observer call for another parameter.
constexpr std::uint32_t kRfOnObserverPlaceUnknownObserver = 30;

enum RfOnObserverState : std::int32_t {
    eRfOnObserverNone = 0,
    eRfOnObserverWaitForSystemReady = 1,
    eRfOnObserverSystemReady = 2,
    eRfOnObserverRfOn = 3,
    eRfOnObserverRfOff = 4
};

struct CQR77RfOnObserver {
    RiCTask ric_task;
    RiCReactive ric_reactive;
    std::atomic<std::uint16_t> status;      // last 5105 written
    std::atomic<std::uint8_t> systemState;  // last 5110 written
    CErrorHandler* itsCErrorHandler;
    CLoggingManager* itsCLoggingManager;
    CParameterManager* itsCParameterManager;
    COperatingTimeCounter* itsCOperatingTimeCounter;
    std::atomic<std::int32_t> rootState;    // RfOnObserverState
};

// Allocates and initialises the observer (the task argument is not used: it
// runs on its own thread); null when out of memory. The operating-time
// counter is created and started on first use.
CQR77RfOnObserver* CQR77RfOnObserver_Create(RiCTask* task);
void CQR77RfOnObserver_Init(CQR77RfOnObserver* me);
// Ends the statechart and the thread and drops the references.
void CQR77RfOnObserver_Cleanup(CQR77RfOnObserver* me);
// Cleanup, then frees. Null does nothing.
void CQR77RfOnObserver_Destroy(CQR77RfOnObserver* me);
// Registers the observers of 5105 and 5110, enters WaitForSystemReady and
// starts the thread. The framework's result: 1 started.
int CQR77RfOnObserver_startBehavior(CQR77RfOnObserver* me);
void CQR77RfOnObserver_registerObservers(CQR77RfOnObserver* me);

// Post-write observer of 5105 and 5110; always 0. Another index reports
// 61501 (warning, place 30).
int CQR77RfOnObserver_callback_ParameterCatalog(void* context, std::uint16_t index, std::uint8_t subindex,
                                                void* value, AccessLevel level, std::uint8_t interfaceId);

// 1 when the statechart is in that state.
int CQR77RfOnObserver_isIn(const CQR77RfOnObserver* me, RfOnObserverState state);

CErrorHandler* CQR77RfOnObserver_getItsCErrorHandler(const CQR77RfOnObserver* me);
void CQR77RfOnObserver_setItsCErrorHandler(CQR77RfOnObserver* me, CErrorHandler* handler);
CLoggingManager* CQR77RfOnObserver_getItsCLoggingManager(const CQR77RfOnObserver* me);
void CQR77RfOnObserver_setItsCLoggingManager(CQR77RfOnObserver* me, CLoggingManager* manager);
CParameterManager* CQR77RfOnObserver_getItsCParameterManager(const CQR77RfOnObserver* me);
void CQR77RfOnObserver_setItsCParameterManager(CQR77RfOnObserver* me, CParameterManager* manager);
// Without a counter the statechart still changes state but sends nothing.
COperatingTimeCounter* CQR77RfOnObserver_getItsCOperatingTimeCounter(const CQR77RfOnObserver* me);
void CQR77RfOnObserver_setItsCOperatingTimeCounter(CQR77RfOnObserver* me, COperatingTimeCounter* counter);

#endif
