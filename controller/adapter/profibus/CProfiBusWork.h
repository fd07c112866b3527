#ifndef CPROFIBUSWORK_H
#define CPROFIBUSWORK_H

// The worker of the Profibus DP device (CProfiBus.h): an active object that
// starts the chip, then runs one DP cycle per chip interrupt and delivers
// new output data to the device's receive callback. Its thread runs from
// its creation; the device stops and starts it with close and open.

#include "adapter/core/AdapterTypes.h"
#include "adapter/core/Cfd.h"
#include "framework/Framework.h"

struct CProfiBus;

// Worker states.
constexpr int kProfiBusWorkTerminated = 0;
constexpr int kProfiBusWorkRunning = 2;
constexpr int kProfiBusWorkStopped = 3;

struct CProfiBusWork {
    RiCTask task;
    RiCReactive reactive;
    CProfiBus* itsCProfiBus;
    Cfd* itsCfd;
    int state;                // kProfiBusWork...; the worker's thread writes it
    RiCOSSemaphore stopDone;  // posted when the worker has taken a stop
    CModelEvent stopEvent;    // evDevStop; one stop at a time, reused
};

// Allocates (zero-filled), initialises and starts the worker's thread.
// Null on failure.
CProfiBusWork* CProfiBusWork_Create(Cfd* table);
int CProfiBusWork_Init(CProfiBusWork* me, Cfd* table);
// Ends the thread (joined) and the statechart.
void CProfiBusWork_Cleanup(CProfiBusWork* me);
// Cleanup, then free. Null does nothing.
void CProfiBusWork_Destroy(CProfiBusWork* me);
int CProfiBusWork_startBehavior(CProfiBusWork* me);

// Starts the chip of the device: data-exchange state cleared, modules,
// initialisation, start; then a first DP cycle. 0, or -1 after the fatal
// report ("FATAL ERROR File 16, Line 278").
int CProfiBusWork_open(CProfiBusWork* me);
// One DP cycle, and the delivery of new output data when due.
void CProfiBusWork_doWork(CProfiBusWork* me);
// Stops the worker and waits until it has taken the stop (from its own
// thread: stops it at once).
void CProfiBusWork_stop(CProfiBusWork* me);

CProfiBus* CProfiBusWork_getItsCProfiBus(const CProfiBusWork* me);
void CProfiBusWork_setItsCProfiBus(CProfiBusWork* me, CProfiBus* device);
Cfd* CProfiBusWork_getItsCfd(const CProfiBusWork* me);

#endif
