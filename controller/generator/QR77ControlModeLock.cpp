/*
 * Hands every caller the same mutex, constructed thread-safely on first use.
 */
#include "generator/QR77ControlModeLock.h"

std::mutex& QR77ControlModeLock_get(void) {
    static std::mutex lock;
    return lock;
}
