#ifndef FRAMEWORK_MEMORY_H
#define FRAMEWORK_MEMORY_H

#include <cstddef>

// Zero-filled memory for records and events; null when memory is short
// (the failure is passed to the framework's error hook).
void* frameworkAlloc(std::size_t size);

// Frees memory of frameworkAlloc; null is ignored.
void frameworkFree(void* memory);

// Receives the framework's own failures (allocation, dropped events,
// runaway null transitions) as one text line each. Null restores the
// default hook, which prints to standard output.
typedef void (*FrameworkErrorHook)(const char* text);
void frameworkSetErrorHook(FrameworkErrorHook hook);

// Passes one line to the error hook.
void frameworkReportError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Test aid: the next `count` calls of frameworkAlloc fail (0 turns it off).
void frameworkTestFailAllocations(int count);
// Test aid: the next `pass` calls are served, then `count` calls fail.
void frameworkTestFailAllocationsAfter(int pass, int count);

#endif
