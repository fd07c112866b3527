#ifndef C_TEST_SIGNAL_GENERATOR_H
#define C_TEST_SIGNAL_GENERATOR_H

// Eight test signals, one step a second, for the operating panels of both
// CAN lines: written to SOP_LED_CTRL..SOP_RESERVED2 (6001..6008, node 1 of
// line 1) and SOP_LED_CTRL2..SOP_RESERVED22 (7001..7008, node 7 of line 2),
// which the parameter manager passes on to the nodes' object 0xA040. The
// signals: a counter, a 0..10 sawtooth, a 10..0 down-counter, a 0..10..0
// triangle that holds each turning value for two ticks, and counters that
// step by 3, 2, 1 and 1; all 8-bit, wrapping at 256.
//
// A reactive object without a thread of its own: it runs on the task it is
// created on (none: the framework's main task), which alone touches its
// fields. A tick makes all sixteen writes whatever each answers; without a
// parameter manager the signals still advance and nothing is written.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"

struct CParameterManager;

enum TestSignalGeneratorState : int { eTsgNone = 0, eTsgRunning = 1 };

constexpr long kTsgTickMs = 1000;
constexpr int kTsgTickTimeoutId = 1;
constexpr int kTsgSignalCount = 8;
constexpr std::uint16_t kTsgLine1First = 6001;  // SOP_LED_CTRL
constexpr std::uint16_t kTsgLine2First = 7001;  // SOP_LED_CTRL2
constexpr std::uint8_t kTsgSubindex = 1;
constexpr std::uint8_t kTsgSawtoothTop = 10;    // sawtooth, down-counter and triangle run 0..10

struct CTestSignalGenerator {
    RiCReactive ric_reactive;
    std::uint8_t sawtooth;
    std::uint8_t downCounter;
    std::uint8_t triangle;
    std::uint8_t triangleDirection;  // 0 rising, 1 falling
    std::uint8_t counter;
    std::uint8_t step3;
    std::uint8_t step2;
    std::uint8_t step1a;
    std::uint8_t step1b;
    CParameterManager* itsCParameterManager;
    std::atomic<int> rootState_subState;  // TestSignalGeneratorState
};

// A new generator on the task (none: the framework's main task); null when
// out of memory.
CTestSignalGenerator* CTestSignalGenerator_Create(RiCTask* task);
// Statechart on the task, every signal 0; then the parameter manager
// singleton.
void CTestSignalGenerator_Init(CTestSignalGenerator* me, RiCTask* task);
// Takes the default transition (Running, first tick armed) in the caller's
// thread. The framework's result; 0 for null.
int CTestSignalGenerator_startBehavior(CTestSignalGenerator* me);
// Ends the statechart (its tick is cancelled) and clears the relation. On
// the generator's task, or once that task is idle.
void CTestSignalGenerator_Cleanup(CTestSignalGenerator* me);
// Cleanup, then frees. Null does nothing.
void CTestSignalGenerator_Destroy(CTestSignalGenerator* me);

void CTestSignalGenerator_setItsParameterManager(CTestSignalGenerator* me, CParameterManager* manager);
CParameterManager* CTestSignalGenerator_getItsParameterManager(const CTestSignalGenerator* me);

// One tick: every signal one step on, then the sixteen writes (6001..6008,
// then 7001..7008, level 7, one byte each).
void CTestSignalGenerator_nextSignals(CTestSignalGenerator* me);
// The eight signals in the order of their parameters (counter, sawtooth,
// down-counter, triangle, step 3, step 2, step 1, step 1).
void CTestSignalGenerator_getSignals(const CTestSignalGenerator* me, std::uint8_t signals[kTsgSignalCount]);

void CTestSignalGenerator_initialTransition(CTestSignalGenerator* me);
// The tick on its time-out; 1 consumed, 0 not.
int CTestSignalGenerator_dispatchEvent(CTestSignalGenerator* me, std::int16_t id);
int CTestSignalGenerator_isInRunning(const CTestSignalGenerator* me);

#endif
