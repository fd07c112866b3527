#ifndef C_SIGNAL_OUTPUT_H
#define C_SIGNAL_OUTPUT_H

// The two status signal outputs (status lamps), as the package singletons
// create and start them. The signal-output driver implements these
// operations.

struct CSignalOutput;

// A new object on the main task, not started. Null when out of memory.
CSignalOutput* CSignalOutput_Create(void);
// Opens both outputs, sets them to their resting level and enters off.
// 1 started.
int CSignalOutput_startBehavior(CSignalOutput* me);

// The signal outputs, created and started on first use; null when out of
// memory.
CSignalOutput* CSignalOutput_getInstance(void);

#endif
