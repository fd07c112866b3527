/*
 * Hands out zero-filled memory and routes failure messages to a replaceable hook or, without one,
 * to rate-limited standard output. Two atomic countdowns let tests make chosen allocations fail:
 * the pass count is used up first, then the fail count, and after that calls allocate normally.
 */
#include "framework/FrameworkMemory.h"

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "framework/RepeatedLines.h"

namespace {
std::atomic<FrameworkErrorHook> g_hook{nullptr};
std::atomic<int> g_failAllocations{0};
std::atomic<int> g_passAllocations{0};  // served before the failing ones
}  // namespace

void* frameworkAlloc(std::size_t size) {
    int pass = g_passAllocations.load();
    while (pass > 0) {
        // A failed exchange reloads pass, so two threads never use up the same unit. With pass 2
        // and count 1, calls one and two are served, the third fails and the fourth is served.
        if (g_passAllocations.compare_exchange_weak(pass, pass - 1)) {
            return std::calloc(1, size == 0 ? 1 : size);
        }
    }
    int pending = g_failAllocations.load();
    while (pending > 0) {
        if (g_failAllocations.compare_exchange_weak(pending, pending - 1)) {
            frameworkReportError("frameworkAlloc: Error: no memory for %zu bytes", size);
            return nullptr;
        }
    }
    // A size of 0 becomes 1, because calloc may return null for 0 and that would look like a
    // shortage.
    void* memory = std::calloc(1, size == 0 ? 1 : size);
    if (memory == nullptr) {
        frameworkReportError("frameworkAlloc: Error: no memory for %zu bytes", size);
    }
    return memory;
}

void frameworkFree(void* memory) { std::free(memory); }

void frameworkSetErrorHook(FrameworkErrorHook hook) { g_hook.store(hook); }

void frameworkReportError(const char* format, ...) {
    char line[512];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof line, format, args);
    va_end(args);
    // Loaded once, so a hook cleared by another thread between the check and the call cannot lead
    // to a null call.
    FrameworkErrorHook hook = g_hook.load();
    if (hook != nullptr) {
        hook(line);
    } else {
        std::strncat(line, "\n", sizeof line - std::strlen(line) - 1);
        printLimitedText(line);  // a fault that repeats per event prints once per interval
    }
}

void frameworkTestFailAllocations(int count) { frameworkTestFailAllocationsAfter(0, count); }

void frameworkTestFailAllocationsAfter(int pass, int count) {
    g_failAllocations.store(count < 0 ? 0 : count);
    // Without calls to fail, the pass count is dropped too.
    g_passAllocations.store(pass < 0 || count <= 0 ? 0 : pass);
}
