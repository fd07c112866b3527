#ifndef WATCHDOG_IOCTL_H
#define WATCHDOG_IOCTL_H

// The board's watchdog driver as both its model (SimWatchdog.h) and the
// firmware's watchdog device (adapter/watchdog/CWatchdog.h) see it.

// The keep-alive request as the board's watchdog driver numbers it
// (WDIOC_KEEPALIVE of the board's processor).
constexpr unsigned long kWatchdogKeepAliveRequest = 0x40045705UL;

#endif
