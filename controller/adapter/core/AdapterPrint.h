#ifndef ADAPTER_PRINT_H
#define ADAPTER_PRINT_H

// Diagnostics of the adapter and its devices: one line to standard output,
// flushed at once so that lines of several threads stay whole and arrive
// before the process may end.
void adapterPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif
