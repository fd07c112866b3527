/*
 * Answers the clock's set and read requests from one calendar time kept in process memory.
 * simRtcPrepare registers rtcIoctl for the clock's path, and the handler shares the stored time,
 * the set flag and the count with the query functions under one mutex. Preparing again clears none
 * of these; simRtcReset does.
 */
#include "sim/SimRtc.h"

#include <cerrno>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <system_error>

#include "sim/SimBoard.h"
#include "sim/SimClock.h"
#include "sim/SimDevice.h"

namespace {

std::mutex g_rtcMutex;  // guards the three below
rtc_time g_time{};
bool g_set = false;
unsigned g_setCount = 0;

int rtcIoctl(void* /*model*/, unsigned long request, void* argument) {
    if (argument == nullptr) {
        errno = EFAULT;
        return -1;
    }
    std::lock_guard<std::mutex> lock(g_rtcMutex);
    if (request == RTC_SET_TIME) {
        g_time = *static_cast<const rtc_time*>(argument);
        g_set = true;
        ++g_setCount;
        return 0;
    }
    if (request == RTC_RD_TIME) {
        // The stored time does not advance: a read returns exactly the fields last set, however
        // much later it comes.
        if (g_set) {
            *static_cast<rtc_time*>(argument) = g_time;
        } else {
            timeval now{};
            simClockNow(&now);
            time_t seconds = now.tv_sec;
            tm utc{};
            gmtime_r(&seconds, &utc);
            rtc_time* out = static_cast<rtc_time*>(argument);
            *out = rtc_time{};
            out->tm_sec = utc.tm_sec;
            out->tm_min = utc.tm_min;
            out->tm_hour = utc.tm_hour;
            out->tm_mday = utc.tm_mday;
            // No conversion is needed, since both structures count months from 0 and years from
            // 1900: March 2024 is tm_mon 2 and tm_year 124 in each.
            out->tm_mon = utc.tm_mon;
            out->tm_year = utc.tm_year;
            out->tm_wday = utc.tm_wday;
            out->tm_yday = utc.tm_yday;
        }
        return 0;
    }
    errno = ENOTTY;
    return -1;
}

}  // namespace

void simRtcPrepare(void) {
    std::string path = simBoardPath(kSimRtcPath);
    std::error_code ec;
    // An existing file is left untouched.
    if (!std::filesystem::exists(path, ec)) {
        std::ofstream create(path);
    }
    simDeviceRegister(kSimRtcPath, rtcIoctl, nullptr);
}

int simRtcLastSet(struct rtc_time* time) {
    std::lock_guard<std::mutex> lock(g_rtcMutex);
    if (!g_set) {
        return 0;
    }
    if (time != nullptr) {
        *time = g_time;
    }
    return 1;
}

unsigned simRtcSetCount(void) {
    std::lock_guard<std::mutex> lock(g_rtcMutex);
    return g_setCount;
}

void simRtcReset(void) {
    std::lock_guard<std::mutex> lock(g_rtcMutex);
    g_set = false;
    g_setCount = 0;
    g_time = rtc_time{};
}
