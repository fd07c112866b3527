#ifndef C_QR77_FAN_HOUR_COUNTER_H
#define C_QR77_FAN_HOUR_COUNTER_H

// The fan hour counters: the operating time of the generator's four fans,
// in minutes although the parameters' names speak of hours. Every minute
// each count goes up by one and is written to its counter parameter
// (5186..5189, SRAM segment); a count that is a multiple of 60 is also
// written to its backup (5190..5193, flash segment). At start a count lost
// from the SRAM segment (0) is restored from its backup, and a backup above
// 2999999 minutes is reported (warning 61501, places 99..102). Writing 1 to
// a fan's reset command (5182..5185) resets that fan's count and backup;
// the command goes back to 0 at once.
//
// The user's write of a reset command succeeds once the reset is queued; a
// failure of the command's write-back is reported on its own.
//
// An active object with its own thread and a one-minute timer; the
// post-write observer runs in the writer's thread and only queues the reset.

#include <atomic>
#include <cstdint>

#include "base/HistoryEventCodes.h"
#include "framework/Framework.h"
#include "model/ParameterTypes.h"

struct CErrorHandler;
struct CLoggingManager;
struct CParameterManager;

constexpr int kFanCount = 4;
// Fan n (1..4): reset command kParamFanHourCounterReset + n - 1, count
// kParamFanHourCounter + n - 1, backup kParamFanHourCounterBackup + n - 1.
constexpr std::uint16_t kParamFanHourCounterReset = 5182;   // QR77_FAN_1_OPERATING_HOUR_COUNTER_RESET, UNSIGNED8
constexpr std::uint16_t kParamFanHourCounter = 5186;        // QR77_FAN_1_OPERATING_HOUR_COUNTER, minutes, SRAM
constexpr std::uint16_t kParamFanHourCounterBackup = 5190;  // QR77_FAN_1_OPERATING_HOUR_COUNTER_BACKUP, flash
constexpr std::uint8_t kFanResetCommand = 1;
// Backups are written when a count is a multiple of this.
constexpr std::uint32_t kFanBackupMinutes = 60;
// A backup above this at start is reported.
constexpr std::uint32_t kFanPlausibleMinutes = 2999999;
constexpr int kFanTimerId = 1;
constexpr long kFanTickMs = 60000;
// Places (source) of the internal failure 61501.
constexpr std::uint32_t kFanPlaceUnknownObserver = 30;
constexpr std::uint32_t kFanPlaceImplausibleBackup = 99;  // + fan - 1
// Place of a reset command that could not be queued (the write answers 1).
constexpr std::uint32_t kFanPlaceResetNotQueued = 103;

enum FanHourCounterState : std::int32_t { eFanHourCounterNone = 0, eFanHourCounterCounting = 1 };

struct CQR77FanHourCounter {
    RiCTask ric_task;
    RiCReactive ric_reactive;
    std::uint32_t counter[kFanCount];  // minutes; counter thread only once started
    CErrorHandler* itsCErrorHandler;
    CLoggingManager* itsCLoggingManager;
    CParameterManager* itsCParameterManager;
    std::atomic<std::int32_t> rootState;  // FanHourCounterState
};

// Allocates and initialises the counter (the task argument is not used: it
// runs on its own thread): restores the counts, checks the backups. Null
// when out of memory.
CQR77FanHourCounter* CQR77FanHourCounter_Create(RiCTask* task);
void CQR77FanHourCounter_Init(CQR77FanHourCounter* me);
void CQR77FanHourCounter_Cleanup(CQR77FanHourCounter* me);
// Cleanup, then frees. Null does nothing.
void CQR77FanHourCounter_Destroy(CQR77FanHourCounter* me);
// Registers the reset observers, enters Counting, arms the one-minute
// timer and starts the thread. The framework's result: 1 started.
int CQR77FanHourCounter_startBehavior(CQR77FanHourCounter* me);
void CQR77FanHourCounter_registerObservers(CQR77FanHourCounter* me);

// Post-write observer of 5182..5185. A first byte of 1 queues the fan's
// reset and writes the command back to 0. 0 once the reset is queued (or
// nothing was asked), also when the write-back failed, which is printed and
// reported by itself; 1 when the reset could not be queued. Another index
// reports 61501 (warning, place 30) and answers 0.
int CQR77FanHourCounter_callback_ParameterCatalog(void* context, std::uint16_t index, std::uint8_t subindex,
                                                  void* value, AccessLevel level, std::uint8_t interfaceId);

// On the counter's thread: one minute for every fan; the reset of one fan.
void CQR77FanHourCounter_incrementCounters(CQR77FanHourCounter* me);
void CQR77FanHourCounter_resetFan1Counter(CQR77FanHourCounter* me);
void CQR77FanHourCounter_resetFan2Counter(CQR77FanHourCounter* me);
void CQR77FanHourCounter_resetFan3Counter(CQR77FanHourCounter* me);
void CQR77FanHourCounter_resetFan4Counter(CQR77FanHourCounter* me);

int CQR77FanHourCounter_isIn(const CQR77FanHourCounter* me, FanHourCounterState state);

CErrorHandler* CQR77FanHourCounter_getItsCErrorHandler(const CQR77FanHourCounter* me);
void CQR77FanHourCounter_setItsCErrorHandler(CQR77FanHourCounter* me, CErrorHandler* handler);
CLoggingManager* CQR77FanHourCounter_getItsCLoggingManager(const CQR77FanHourCounter* me);
void CQR77FanHourCounter_setItsCLoggingManager(CQR77FanHourCounter* me, CLoggingManager* manager);
CParameterManager* CQR77FanHourCounter_getItsCParameterManager(const CQR77FanHourCounter* me);
void CQR77FanHourCounter_setItsCParameterManager(CQR77FanHourCounter* me, CParameterManager* manager);

#endif
