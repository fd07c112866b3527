#ifndef SIM_WATCHDOG_H
#define SIM_WATCHDOG_H

// Model of the board's watchdog "/dev/watchdog": a file under the board root
// whose keep-alive request (the board's WDIOC_KEEPALIVE) is answered here.
// The model records every keep-alive with the framework's time. It also
// knows when the watchdog hardware would have reset the board (no keep-alive
// for longer than the driver's time-out), but it only answers that
// question: nothing is ever reset or rebooted on the host.

#include <cstdint>
#include <vector>

constexpr const char kSimWatchdogPath[] = "/dev/watchdog";
// The driver's time-out on the board; the firmware does not change it.
constexpr std::uint64_t kSimWatchdogHardwareTimeoutMs = 60000;

// Creates "/dev/watchdog" under the root when absent and registers the model.
void simWatchdogPrepare(void);

// Keep-alive requests answered since start or simWatchdogReset.
unsigned simWatchdogKeepAliveCount(void);
// Their times (frameworkNowMs), oldest first.
std::vector<std::uint64_t> simWatchdogKeepAliveTimes(void);
// true: every keep-alive request fails (errno EIO), as a broken driver
// would answer; refused requests are not recorded. Test aid.
void simWatchdogRefuseKeepAlive(bool refuse);
// true when keep-alives have come and the last one is longer than the
// driver's time-out ago: the hardware would have reset the board now.
bool simWatchdogHardwareExpired(void);
// Forgets the keep-alives and accepts requests again (test aid).
void simWatchdogReset(void);

#endif
