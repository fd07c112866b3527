#ifndef ERROR_HANDLER_PLATFORM_H
#define ERROR_HANDLER_PLATFORM_H

// What the error handler needs of the platform: the board's time of day, and
// for the error image the adapter facade with its file device, the board's
// path mapping, the CRC-16 routine and the big-endian field helpers.

#include <sys/time.h>

#include "base/ByteOrder.h"
#include "adapter/CAdapter.h"
#include "base/CCrc16.h"
#include "adapter/OHardware.h"
#include "sim/SimBoard.h"
#include "sim/SimClock.h"

// The board's time of day.
inline void errorHandlerTimeOfDay(struct timeval* now) { simClockNow(now); }

#endif
