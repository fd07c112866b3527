#ifndef REPEATED_LINES_H
#define REPEATED_LINES_H

// Diagnostic lines that a fault can repeat many times a second (a failed
// send per frame, a refused event per block): the first line of a kind goes
// out; further lines of the same kind within kRepeatedLineIntervalMs are held
// back and counted, and the next line after the interval goes out followed by
// "(N more like this held back)". A kind is the line's text without its
// numbers (decimal, and hexadecimal after "0x"): lines that differ only in a
// count, an id or a code are one kind.

#include <cstdint>
#include <string>

constexpr long kRepeatedLineIntervalMs = 1000;

// The kind of a line: its text with every number left out.
std::string repeatedLineKind(const char* text);

// The decision for one line of the kind at nowMs (any monotonic
// milliseconds): 1 when the line is to be printed, with *heldBack set to the
// lines of this kind held back since the last one printed; 0 when it is held
// back (and counted).
int repeatedLineAllowed(const std::string& kind, std::uint64_t nowMs, unsigned long* heldBack);

// Prints one formatted line to standard output under the limit above,
// flushed at once; the format should end with its own "\n".
void printLimited(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The same for a line already formatted.
void printLimitedText(const char* text);

// Test aid: forgets every kind and its count.
void repeatedLinesReset(void);

#endif
