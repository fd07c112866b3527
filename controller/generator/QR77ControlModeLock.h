#ifndef QR77_CONTROL_MODE_LOCK_H
#define QR77_CONTROL_MODE_LOCK_H

// The lock of the read-modify-write of the control word 5102 by the
// generator's own writers (the power bridge, the Profibus DP application):
// each reads 5102, changes its bits and writes it back while holding it.
// Taken in the writer's thread, never inside an observer of 5102.

#include <mutex>

std::mutex& QR77ControlModeLock_get(void);

#endif
