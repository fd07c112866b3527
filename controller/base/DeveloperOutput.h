#ifndef DEVELOPER_OUTPUT_H
#define DEVELOPER_OUTPUT_H

// The lines a program prints for its developers (which device file it found,
// which id a descriptor got, the watchdog's banners): printed only while
// KM09_VERBOSE is set to something other than "" or "0" in the environment
// (read once). A start without it prints what a user needs: where the
// program serves, the problems it meets, system ready and its end.

// Whether developer output is on.
bool developerOutputOn(void);

// printf to standard output, flushed at once, when developer output is on.
void developerPrint(const char* format, ...) __attribute__((format(printf, 1, 2)));

#endif
