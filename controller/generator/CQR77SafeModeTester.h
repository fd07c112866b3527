#ifndef CQR77_SAFE_MODE_TESTER_H
#define CQR77_SAFE_MODE_TESTER_H

// The safe-mode tester: a test aid that stands in for the master DSP
// board's answers to the safe-mode handler. It watches the control mode
// 5102 and writes the status word 5105 as the board would: the
// close-interlock request (5102 bit 8) closes the simulated interlock
// (5105 bit 8); the RF-on request (bit 2) switches the simulated RF on
// (5105 bit 2) only while that interlock is closed; taking back either
// request switches the RF off, taking back the close-interlock request
// also opens the interlock. Only the safe-mode handler creates it, and only
// when the test switch (CUtil_noOperation) answers non-zero.
//
// A reactive object without a thread of its own: its statechart runs on the
// task given at creation (the framework's main task when none). Two
// orthogonal regions inside the top state Simulating: interlock
// (SimInterlockOpen initial, SimInterlockClosed) and RF (SimRfOff initial,
// SimRfOn). An event goes to the interlock region first, then to the RF
// region; only when neither takes it does the top state try its own
// transition (evSafeModeTesterError: error kErrorSafeModeTesterFault, then
// both regions entered afresh, which opens the interlock and switches RF
// off).
//
// The observer of 5102 and 5105 runs in the writer's thread while it holds
// that parameter's lock: it reads at level 9 into the copies (atomic 16-bit
// values) and only queues events. The tester's own writes do not come back
// to it as events: fed back, an event of its own state could sit behind an
// opposite request in the queue, and the two would switch the simulated
// interlock back and forth for ever.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "model/ParameterTypes.h"

struct CErrorHandler;
struct CParameterManager;

enum QR77SafeModeTesterInterlockState : std::int32_t {
    eSimInterlockNone = 0,
    eSimInterlockOpen = 1,
    eSimInterlockClosed = 2
};
enum QR77SafeModeTesterRfState : std::int32_t { eSimRfNone = 0, eSimRfOff = 1, eSimRfOn = 2 };

// Bit selectors of writeParameter.
enum QR77TesterBit : int { eTesterBitInterlock = 0, eTesterBitRf = 1 };

struct CQR77SafeModeTester {
    RiCReactive ric_reactive;
    CErrorHandler* itsCErrorHandler;
    CParameterManager* itsCParameterManager;
    std::atomic<std::uint16_t> controlMode;  // last 5102 read
    std::atomic<std::uint16_t> status;       // last 5105 read
    std::atomic<std::int32_t> interlockState;  // QR77SafeModeTesterInterlockState
    std::atomic<std::int32_t> rfState;         // QR77SafeModeTesterRfState
};

// Allocates (zero-filled) and runs Init; null when out of memory. The owner
// is not kept.
CQR77SafeModeTester* CQR77SafeModeTester_Create(void* owner, CErrorHandler* errorHandler,
                                                CParameterManager* parameterManager, RiCTask* task);
// Binds the statechart to the task (null: main task), stores the relations
// and registers the observer of 5102, then of 5105.
void CQR77SafeModeTester_Init(CQR77SafeModeTester* me, CErrorHandler* errorHandler,
                              CParameterManager* parameterManager, RiCTask* task);
// Takes the observers back, unbinds the statechart, clears the relations.
// Call it while the statechart's task is idle.
void CQR77SafeModeTester_Cleanup(CQR77SafeModeTester* me);
// Cleanup, then free; null does nothing.
void CQR77SafeModeTester_Destroy(CQR77SafeModeTester* me);
// frameworkStartBehavior only: the default transition in the caller's thread
// writes the two initial status bits (interlock open, RF off). Its answer.
int CQR77SafeModeTester_startBehavior(CQR77SafeModeTester* me);

// Post-write observer of 5102 and 5105 (context: the tester). Always 0.
int CQR77SafeModeTester_callback_ParameterCatalog(void* context, std::uint16_t index, std::uint8_t subindex,
                                                  void* value, AccessLevel level, std::uint8_t interfaceId);
// Sets one bit of 5102 or 5105 (selector eTesterBitInterlock: bit 8,
// eTesterBitRf: bit 2, another: the value written back unchanged; the lowest
// bit of bitValue is written) at level 7. 5102: a failed read is reported
// and answers 0; 5105: it answers the read's result. A failed write is
// reported and its result answered; else 0. Another index: a message and 0.
int CQR77SafeModeTester_writeParameter(CQR77SafeModeTester* me, std::uint16_t index, int selector, int bitValue);

QR77SafeModeTesterInterlockState CQR77SafeModeTester_getInterlockState(const CQR77SafeModeTester* me);
QR77SafeModeTesterRfState CQR77SafeModeTester_getRfState(const CQR77SafeModeTester* me);

#endif
