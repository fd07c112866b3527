#ifndef C_PARAMETER_OBSERVER_TESTER_H
#define C_PARAMETER_OBSERVER_TESTER_H

// Shows the pre-read observers at work: a call-back before every read of
// parameter 4000 (KM09_GENERATOR_STATUS) below level 9 counts its calls
// (modulo 256) and writes the count into that parameter at level 9, so
// each reader gets a number one higher than the reader before it. A read at
// level 9 or of subindex 0 runs no observer and leaves the count.
//
// An active object with its own thread and one state, Observing, that takes
// no event. The call-back runs in each reader's thread while the reader
// holds the parameter's lock, which serialises the counting.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "model/ParameterTypes.h"

struct CAccessCodeCalculator;
struct CParameterManager;

enum ParameterObserverTesterState : int { ePotNone = 0, ePotObserving = 1 };

constexpr std::uint16_t kParamKm09GeneratorStatus = 4000;  // KM09_GENERATOR_STATUS, UNSIGNED8
constexpr std::uint8_t kPotSubindex = 1;

struct CParameterObserverTester {
    RiCTask ric_task;
    RiCReactive ric_reactive;
    std::atomic<std::uint8_t> callCount;  // modulo 256
    CAccessCodeCalculator* itsCAccessCodeCalculator;
    CParameterManager* itsCParameterManager;
    std::atomic<int> rootState_subState;  // ParameterObserverTesterState
    // Result of the registration at the start (0 registered, 12 no
    // parameter 4000, 1 refused); -1 before.
    int observerRegistration;
};

// A new tester (the task is not used: it runs on its own); null when out of
// memory or when its thread cannot be prepared.
CParameterObserverTester* CParameterObserverTester_Create(RiCTask* task);
// Own task, count 0, statechart cleared; then the parameter manager and the
// access-code calculator singletons (which it creates when nobody has). 1
// ok, 0 when the task could not be made.
int CParameterObserverTester_Init(CParameterObserverTester* me, RiCTask* task);
// Takes the default transition (the registration) in the caller's thread,
// then starts the thread. The framework's result; 0 for null.
int CParameterObserverTester_startBehavior(CParameterObserverTester* me);
// Withdraws the call-back (waiting for a reader inside it), stops the
// thread, clears both relations. Not from the tester's own thread.
void CParameterObserverTester_Cleanup(CParameterObserverTester* me);
// Cleanup, then frees. Null does nothing.
void CParameterObserverTester_Destroy(CParameterObserverTester* me);

void CParameterObserverTester_setItsAccessCodeCalculator(CParameterObserverTester* me,
                                                         CAccessCodeCalculator* calculator);
CAccessCodeCalculator* CParameterObserverTester_getItsAccessCodeCalculator(const CParameterObserverTester* me);
void CParameterObserverTester_setItsParameterManager(CParameterObserverTester* me, CParameterManager* manager);
CParameterManager* CParameterObserverTester_getItsParameterManager(const CParameterObserverTester* me);

// Registers the counting call-back as pre-read observer of 4000: 0, 12 when
// the manager has no parameter 4000, 1 when refused. A refusal is printed.
int CParameterObserverTester_registerCallback(CParameterObserverTester* me);
// The counting call-back: the next count written at level 9; the write's
// result (a non-zero one ends the read that called it).
int CParameterObserverTester_parameterCallback(void* context, std::uint16_t index, std::uint8_t subindex,
                                               void* value, AccessLevel level, std::uint8_t interfaceId);

void CParameterObserverTester_initialTransition(CParameterObserverTester* me);
// Consumes no event: 0.
int CParameterObserverTester_dispatchEvent(CParameterObserverTester* me, std::int16_t id);
int CParameterObserverTester_isInObserving(const CParameterObserverTester* me);

#endif
