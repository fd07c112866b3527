/*
 * Formats one message into a 512-byte stack buffer, cutting longer text, and flushes it out.
 */
#include "adapter/core/AdapterPrint.h"

#include <cstdarg>
#include <cstdio>

void adapterPrint(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    std::fputs(line, stdout);
    std::fflush(stdout);
}
