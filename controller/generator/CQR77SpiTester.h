#ifndef CQR77_SPI_TESTER_H
#define CQR77_SPI_TESTER_H

// The SPI tester: a test aid for the road to the master DSP board. Once
// started it waits 4 s, closes the interlock (5102 bit 8), sets the RF-on
// request (bit 2) and then switches RF on with nominal values 34/17 (5100,
// 5101) and off with 0/0 in one-second steps, by writing the parameters a
// PLC or a PC would write. After every fifth cycle it reports the test
// alarm kErrorSpiTesterCycle (value 4, source 0) and starts the next RF-on
// step afresh. Nothing in the delivered program creates it.
//
// A reactive object without a thread of its own (its statechart runs on the
// task given at creation, the framework's main task when none). States:
// Waiting (timer 1, 4000 ms), ClosingInterlock, SwitchingRfOn, RfOn (timer
// 3, 1000 ms), RfOff (timer 2, 1000 ms); the completion transitions of
// ClosingInterlock, SwitchingRfOn and RfOn (cycle count 5) are taken on
// entry. Its observer of 5102, 5105, 5103, 5100, 5104 and 5101 runs in the
// writer's thread and only reads at level 9.

#include <atomic>
#include <cstdint>

#include "framework/Framework.h"
#include "model/ParameterTypes.h"

struct CErrorHandler;
struct CParameterManager;

enum QR77SpiTesterState : std::int32_t {
    eSpiTesterNone = 0,
    eSpiTesterWaiting = 1,
    eSpiTesterRfOff = 2,
    eSpiTesterRfOn = 3,
    eSpiTesterSwitchingRfOn = 4,
    eSpiTesterClosingInterlock = 6
};

struct CQR77SpiTester {
    RiCReactive ric_reactive;
    CErrorHandler* itsCErrorHandler;
    CParameterManager* itsCParameterManager;
    std::atomic<std::uint16_t> controlMode;  // last 5102 read
    std::atomic<std::uint16_t> status;       // last 5105 read
    std::atomic<std::int32_t> cycleCount;
    std::atomic<std::int32_t> rootState;     // QR77SpiTesterState
};

// Allocates (zero-filled) and runs Init; null when out of memory. The first
// argument is not used.
CQR77SpiTester* CQR77SpiTester_Create(void* unused, CErrorHandler* errorHandler, CParameterManager* parameterManager,
                                      RiCTask* task);
// Binds the statechart (null task: main task), stores the relations, clears
// the copies and the count, registers the observer of 5102, 5105, 5103,
// 5100, 5104 and 5101 in this order.
void CQR77SpiTester_Init(CQR77SpiTester* me, CErrorHandler* errorHandler, CParameterManager* parameterManager,
                         RiCTask* task);
// Takes the observers back, unbinds the statechart (its timers cancelled)
// and clears the relations. Call it while the statechart's task is idle.
void CQR77SpiTester_Cleanup(CQR77SpiTester* me);
// Cleanup, then free; null does nothing.
void CQR77SpiTester_Destroy(CQR77SpiTester* me);
// frameworkStartBehavior only (timer 1, Waiting); its answer.
int CQR77SpiTester_startBehavior(CQR77SpiTester* me);

// The post-write observer (context: the tester). Always 0.
int CQR77SpiTester_callback_ParameterCatalog(void* context, std::uint16_t index, std::uint8_t subindex, void* value,
                                             AccessLevel level, std::uint8_t interfaceId);
// Sets one bit of 5102 or 5105 (selector 0: bit 8, 1: bit 2, another: the
// value written back unchanged; the lowest bit of bitValue is written): read
// at level 7 into the copy, then written at level 7 whether or not the read
// succeeded. The write's result when it failed, else the read's, else 0;
// nothing is reported. Another index: a message and 0.
int CQR77SpiTester_writeParameter(CQR77SpiTester* me, std::uint16_t index, int selector, int bitValue);

QR77SpiTesterState CQR77SpiTester_getState(const CQR77SpiTester* me);
std::int32_t CQR77SpiTester_getCycleCount(const CQR77SpiTester* me);

#endif
