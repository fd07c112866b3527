// The end of a test that ran the real parameter manager or logging manager:
// each goes with everything it made.
#pragma once

struct CLoggingManager;
struct CParameterManager;

// The parameter manager, every parameter of its map and its six segments.
// Null does nothing.
void testDestroyParameterManager(CParameterManager* manager);

// The logging manager, the four histories it made and the buffers their
// activations made (a history leaves its buffer when destroyed; the error
// handler's start-up activates the error history). Waits (bounded, 5 s)
// until every task is idle once the manager is gone, before the histories
// go. Null does nothing.
void testDestroyLoggingManager(CLoggingManager* manager);
