#ifndef ERROR_HANDLER_PLATFORM_H
#define ERROR_HANDLER_PLATFORM_H

// What the error handler needs of the platform: the board's time of day, and
// for the error image the adapter facade with its file device, the board's
// path mapping, the CRC-16 routine and the big-endian field helpers. While
// the adapter facade and the simulated board are not part of the build, their
// operations are declared here with the names and signatures of those
// services (the test program links stand-ins), and the time of day is the
// host's.

#include <cstdint>
#include <string>

#include <sys/time.h>

#if __has_include("CAdapter.h") && __has_include("OHardware.h")
#include "CAdapter.h"
#include "OHardware.h"
#else
#define ERROR_IMAGE_ADAPTER_DECLARED 1
struct CAdapter;
typedef int AdapterFd;
typedef int (*AdapterCallbackFkt)(void* callbackInstance, void* data, int length);
constexpr int kHwFile = 4;
CAdapter* OHardware_getAdapter(void);
AdapterFd CAdapter_open(CAdapter* me, int hardware, const char* address, AdapterCallbackFkt callbackFkt,
                        void* callbackInstance);
int CAdapter_close(CAdapter* me, AdapterFd fd);
int CAdapter_read(CAdapter* me, AdapterFd fd, void* buffer, int size);
int CAdapter_write(CAdapter* me, AdapterFd fd, const void* data, int length);
int CAdapter_lseek(CAdapter* me, AdapterFd fd, int offset, int whence);
int CAdapter_getSize(CAdapter* me, AdapterFd fd);
#endif

#if __has_include("SimClock.h")
#include "SimClock.h"
#define ERROR_HANDLER_SIM_CLOCK 1
#endif

#if __has_include("SimBoard.h")
#include "SimBoard.h"
#else
#define ERROR_IMAGE_SIM_BOARD_DECLARED 1
std::string simBoardPath(const std::string& boardPath);
#endif

#include "ByteOrder.h"
#include "CCrc16.h"

// The board's time of day.
inline void errorHandlerTimeOfDay(struct timeval* now) {
#ifdef ERROR_HANDLER_SIM_CLOCK
    simClockNow(now);
#else
    gettimeofday(now, nullptr);
#endif
}

#endif
