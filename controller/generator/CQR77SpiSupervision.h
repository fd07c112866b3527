#ifndef CQR77_SPI_SUPERVISION_H
#define CQR77_SPI_SUPERVISION_H

// Supervision of the SPI connection to the master DSP board: an active
// object (own thread and queue) that gets evSpiAlive from the SPI link for
// every good reply (12 bytes, right check word, reply header). 5 s without
// one, from the start or from the last good reply, the connection counts as
// lost: error 60610 (alarm, value 1, source 66) and 5131 = 0. The next good
// reply withdraws the error and writes 5131 = 1. 5131 is not written before
// the first good reply or the first timeout.
//
// States: Starting (timeout 1), Connected (timeout 2), Lost. Traces
// 0x0D000000 created, 0x0D000001 started, 0x0D000002 connected,
// 0x0D000003 lost. The statechart runs on the supervision's own thread,
// which also writes 5131 and reports; the link only notes alives and queues
// events (while connected, an alive is a noted time, no event).

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"

struct CErrorHandler;
struct CLoggingManager;
struct CParameterManager;

enum QR77SpiSupervisionState : std::int32_t {
    eSpiSupervisionNone = 0,
    eSpiSupervisionStarting = 1,
    eSpiSupervisionConnected = 2,
    eSpiSupervisionLost = 3
};

struct CQR77SpiSupervision {
    RiCTask ric_task;
    RiCReactive ric_reactive;
    CErrorHandler* itsCErrorHandler;
    CLoggingManager* itsCLoggingManager;
    CParameterManager* itsCParameterManager;
    std::atomic<std::int32_t> rootState;
    std::atomic<std::uint64_t> lastAliveMs;  // framework time of the last alive (the link's thread notes it)
};

// Allocates (zero-filled), runs Init and sets the framework status flag;
// null when out of memory. Init makes the object active, binds the
// statechart, fetches the error handler, logging and parameter managers and
// logs 0x0D000000 (0, 0).
CQR77SpiSupervision* CQR77SpiSupervision_Create(void);
void CQR77SpiSupervision_Init(CQR77SpiSupervision* me);
// Stops its thread and drops the relations.
void CQR77SpiSupervision_Cleanup(CQR77SpiSupervision* me);
// Cleanup, then free; null does nothing.
void CQR77SpiSupervision_Destroy(CQR77SpiSupervision* me);
// Takes the default transition (Starting, 0x0D000001, timeout 1 of 5 s) and
// then starts the thread. 1 started, 0 not (null, or started before).
int CQR77SpiSupervision_startBehavior(CQR77SpiSupervision* me);
// Writes 5131 = 1, then withdraws error 60610.
void CQR77SpiSupervision_setConnected(CQR77SpiSupervision* me);
// What the link does for a good reply: notes the time of the alive and,
// unless the supervision is connected (where an alive only moves the
// time-out on), queues evSpiAlive. 1 noted or queued.
int CQR77SpiSupervision_sendAlive(CQR77SpiSupervision* me, void* sender);
// 1 when the statechart is in that state.
int CQR77SpiSupervision_isIn(const CQR77SpiSupervision* me, QR77SpiSupervisionState state);

CErrorHandler* CQR77SpiSupervision_getItsCErrorHandler(const CQR77SpiSupervision* me);
CLoggingManager* CQR77SpiSupervision_getItsCLoggingManager(const CQR77SpiSupervision* me);
CParameterManager* CQR77SpiSupervision_getItsCParameterManager(const CQR77SpiSupervision* me);

#endif
