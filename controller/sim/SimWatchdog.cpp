/*
 * Answers keep-alive requests on the simulated watchdog device and logs the time of each accepted
 * one; expiry is worked out from that log only when asked. Preparing registers the handler, and
 * the handler, queries and test switches share the log and refusal flag under one mutex.
 */
#include "sim/SimWatchdog.h"

#include <cerrno>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <string>
#include <system_error>

#include "sim/WatchdogIoctl.h"
#include "framework/Framework.h"
#include "sim/SimBoard.h"
#include "sim/SimDevice.h"

namespace {

std::mutex g_watchdogMutex;  // guards the two below
std::vector<std::uint64_t> g_keepAlives;
bool g_refuse = false;

int watchdogIoctl(void* /*model*/, unsigned long request, void* /*argument*/) {
    if (request != kWatchdogKeepAliveRequest) {
        errno = ENOTTY;
        return -1;
    }
    std::uint64_t now = frameworkNowMs();
    std::lock_guard<std::mutex> lock(g_watchdogMutex);
    if (g_refuse) {
        errno = EIO;
        return -1;
    }
    g_keepAlives.push_back(now);
    return 0;
}

}  // namespace

void simWatchdogPrepare(void) {
    std::string path = simBoardPath(kSimWatchdogPath);
    std::error_code ec;
    // An existing file is left alone, since opening it for output would truncate it.
    if (!std::filesystem::exists(path, ec)) {
        std::ofstream create(path);
    }
    simDeviceRegister(kSimWatchdogPath, watchdogIoctl, nullptr);
}

unsigned simWatchdogKeepAliveCount(void) {
    std::lock_guard<std::mutex> lock(g_watchdogMutex);
    return static_cast<unsigned>(g_keepAlives.size());
}

std::vector<std::uint64_t> simWatchdogKeepAliveTimes(void) {
    std::lock_guard<std::mutex> lock(g_watchdogMutex);
    return g_keepAlives;
}

void simWatchdogRefuseKeepAlive(bool refuse) {
    std::lock_guard<std::mutex> lock(g_watchdogMutex);
    g_refuse = refuse;
}

bool simWatchdogHardwareExpired(void) {
    std::uint64_t now = frameworkNowMs();
    std::lock_guard<std::mutex> lock(g_watchdogMutex);
    // The time is read before the lock, so a newer keep-alive may slip in; the second test stops
    // the unsigned subtraction wrapping. With the last at 1000, 61000 is not expired, 61001 is.
    return !g_keepAlives.empty() && now > g_keepAlives.back() &&
           now - g_keepAlives.back() > kSimWatchdogHardwareTimeoutMs;
}

void simWatchdogReset(void) {
    std::lock_guard<std::mutex> lock(g_watchdogMutex);
    g_keepAlives.clear();
    g_refuse = false;
}
