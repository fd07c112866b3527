#ifndef C_ACTUAL_VALUE_SIMULATOR_H
#define C_ACTUAL_VALUE_SIMULATOR_H

// Stands in for a controlled process: an actual value (parameter 1002,
// ActualValue) that follows the set point (1001, SetPoint) by one unit every
// 10 ms, never passes it, and is written only when it moved.
//
// An active object with its own thread and a queue of 20 events. The
// default transition (in the thread that calls startBehavior) registers the
// post-write observer of the set point and reads both values at level 9;
// every step and every set-point change run on the simulator's thread. The
// observer runs in the writer's thread and only queues evSetPointChanged;
// the set point is read afterwards, at level 7, on the simulator's thread.
// Reads and writes are not checked: a failed read keeps the value held, a
// refused write of 1002 leaves the parameter while the simulator's own
// actual value moves on.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "model/ParameterTypes.h"

struct CParameterManager;

// The states; 0: none (before the start, after Cleanup).
enum ActualValueSimulatorState : int { eAvsNone = 0, eAvsSimulating = 1, eAvsRamping = 2 };

constexpr int kAvsQueueLength = 20;
constexpr long kAvsStepMs = 10;
constexpr int kAvsStepTimeoutId = 1;
constexpr std::uint16_t kAvsInitialTarget = 100;

struct CActualValueSimulator {
    RiCTask ric_task;          // own thread, queue of 20
    RiCReactive ric_reactive;
    std::uint16_t actualValue;                // simulator's thread once started
    std::uint16_t actualValueParameterIndex;  // 1002
    std::uint16_t target;                     // the set point last read
    std::uint16_t setPointParameterIndex;     // 1001
    CParameterManager* itsCParameterManager;
    std::atomic<int> rootState_subState;      // eAvsSimulating once started
    std::atomic<int> rootState_active;        // the leaf: eAvsRamping
    std::atomic<int> simulating_subState;     // eAvsRamping, 0 while a change is taken
    // Result of the observer's registration at the start (0 registered,
    // 12 no set-point parameter, 1 refused); -1 before the start.
    int observerRegistration;
};

// A new simulator (the task is not used: it runs on its own). Null when out
// of memory or when its thread cannot be prepared.
CActualValueSimulator* CActualValueSimulator_Create(RiCTask* task);
// Own task and statechart; actual value 0, target 100, indices 1002 and
// 1001, no parameter manager. 1 ok, 0 when the task could not be made.
int CActualValueSimulator_Init(CActualValueSimulator* me, RiCTask* task);
// Takes the default transition in the caller's thread and, when the
// framework reports it started (1), starts the simulator's thread. The
// framework's result; 0 for null.
int CActualValueSimulator_startBehavior(CActualValueSimulator* me);
// Withdraws the set-point observer (waiting for a writer inside it), stops
// the thread and clears the relation. Not from the simulator's own thread.
void CActualValueSimulator_Cleanup(CActualValueSimulator* me);
// Cleanup, then frees. Null does nothing.
void CActualValueSimulator_Destroy(CActualValueSimulator* me);

void CActualValueSimulator_setItsParameterManager(CActualValueSimulator* me, CParameterManager* manager);
CParameterManager* CActualValueSimulator_getItsParameterManager(const CActualValueSimulator* me);

// Post-write observer of the set point: queues evSetPointChanged to the
// simulator (context); nothing for a null context or when the event cannot
// be made. Always 0: the write that called it is not affected.
int CActualValueSimulator_parameterCallback(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                            AccessLevel level, std::uint8_t interfaceId);

void CActualValueSimulator_initialTransition(CActualValueSimulator* me);
// A step on the 10 ms time-out, a set-point change; 1 consumed, 0 not.
int CActualValueSimulator_dispatchEvent(CActualValueSimulator* me, std::int16_t id);
// State tests.
int CActualValueSimulator_isInSimulating(const CActualValueSimulator* me);
int CActualValueSimulator_isInRamping(const CActualValueSimulator* me);

#endif
