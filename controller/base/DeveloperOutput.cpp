/*
 * Prints developer lines through vprintf behind one switch, which is taken from the environment at
 * the first call and then kept for the life of the process.
 */
#include "base/DeveloperOutput.h"

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr const char kDeveloperOutputEnv[] = "KM09_VERBOSE";

bool developerOutputFromEnvironment() {
    const char* value = std::getenv(kDeveloperOutputEnv);
    return value != nullptr && value[0] != '\0' && std::strcmp(value, "0") != 0;
}

}  // namespace

bool developerOutputOn(void) {
    // The static is initialised once, even when several threads call first together; later changes
    // to the environment have no effect.
    static const bool on = developerOutputFromEnvironment();
    return on;
}

void developerPrint(const char* format, ...) {
    if (!developerOutputOn()) {
        return;
    }
    va_list args;
    va_start(args, format);
    std::vprintf(format, args);
    va_end(args);
    std::fflush(stdout);
}
