#ifndef REPEATED_LINES_H
#define REPEATED_LINES_H

// Diagnostic lines that a fault can repeat many times a second (a failed
// send per frame, a refused event per block): the first line of a kind goes
// out; further lines of the same kind within kRepeatedLineIntervalMs are held
// back and counted, and the next line after the interval goes out followed by
// "(N more like this held back)". A kind is its format text (the literal's
// address), so every call site counts on its own.

#include <cstdint>

constexpr long kRepeatedLineIntervalMs = 1000;

// The decision for one line of kind `key` at nowMs (any monotonic
// milliseconds): 1 when the line is to be printed, with *heldBack set to the
// lines of this kind held back since the last one printed; 0 when it is held
// back (and counted).
int repeatedLineAllowed(const void* key, std::uint64_t nowMs, unsigned long* heldBack);

// Prints one formatted line to standard output under the limit above,
// flushed at once. The format is the kind; it should end with its own "\n".
void printLimited(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same for a line already formatted, whose kind is `key`.
void printLimitedText(const void* key, const char* text);

// Test aid: forgets every kind and its count.
void repeatedLinesReset(void);

#endif
