#ifndef ERROR_HANDLER_PLATFORM_H
#define ERROR_HANDLER_PLATFORM_H

// What the error handler needs of the platform: the board's time of day, and
// for the error image the adapter facade with its file device, the board's
// path mapping, the CRC-16 routine and the big-endian field helpers.

#include <sys/time.h>

#include "ByteOrder.h"
#include "CAdapter.h"
#include "CCrc16.h"
#include "OHardware.h"
#include "SimBoard.h"
#include "SimClock.h"

// The board's time of day.
inline void errorHandlerTimeOfDay(struct timeval* now) { simClockNow(now); }

#endif
