/*
 * Opens the real-time clock device and sets it from the board's current time, leaving the device
 * access to a CDFile that it owns. The CDFile also holds the descriptor, so the calls here ask it
 * for the number instead of keeping a copy. The clock has to be opened before the time is written,
 * as the request goes to that descriptor.
 */
#include "adapter/files/CRtc.h"

#include <fcntl.h>
#include <linux/rtc.h>
#include <sys/time.h>

#include <ctime>

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"
#include "sim/SimClock.h"

namespace {
const char kRtcDevice[] = "/dev/rtc";
}  // namespace

CRtc* CRtc_Create(Cfd* table) {
    auto* me = static_cast<CRtc*>(frameworkAlloc(sizeof(CRtc)));
    if (me == nullptr) {
        return nullptr;
    }
    me->itsCfd = table;
    // A CDFile that cannot be created is reported but does not fail the creation. The object then
    // exists with a null pointer, and open, close, getFd and the time setting each check for it
    // and answer kAdapterError.
    me->itsCDFile = CDFile_Create(table);
    if (me->itsCDFile == nullptr) {
        adapterPrint("%s: Error: CDFile_Create() failed\n", "Init");
    }
    return me;
}

void CRtc_Destroy(CRtc* me) {
    if (me == nullptr) {
        return;
    }
    if (me->itsCDFile != nullptr) {
        CDFile_destroyMe(me->itsCDFile, CDFile_getFd(me->itsCDFile));
        me->itsCDFile = nullptr;
    }
    frameworkFree(me);
}

CDFile* CRtc_getItsCDFile(const CRtc* me) { return me == nullptr ? nullptr : me->itsCDFile; }

AdapterFd CRtc_open(CRtc* me, const char* /*address*/, int callbackFlag) {
    CDFile* file = CRtc_getItsCDFile(me);
    if (file == nullptr) {
        adapterPrint("%s: Error: CRtc_getItsCDFile() failed\n", "CRtc_open");
        return kAdapterError;
    }
    if (CDFile_isReading(file)) {
        adapterPrint("%s: Error: CRtc allready opened!!!\n", "CRtc_open");
        return kAdapterError;
    }
    return CDFile_open(file, kRtcDevice, O_WRONLY, callbackFlag);
}

// The descriptor passed in is ignored; the one that the CDFile holds is closed.
int CRtc_close(CRtc* me, AdapterFd /*fd*/) {
    CDFile* file = CRtc_getItsCDFile(me);
    if (file == nullptr) {
        adapterPrint("%s: Error: CRtc_getItsCDFile() failed\n", "CRtc_close");
        return kAdapterError;
    }
    AdapterFd fd = CDFile_getFd(file);
    if (Cfd_getFileOp(me->itsCfd, fd) == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CRtc_close");
        return kAdapterError;
    }
    if (fd < 0) {
        return kAdapterError;
    }
    if (CDFile_close(file, fd) != 0) {
        adapterPrint("%s: Error: CDFile_close() failed\n", "CRtc_close");
        return kAdapterError;
    }
    return 0;
}

AdapterFd CRtc_getFd(CRtc* me) {
    CDFile* file = CRtc_getItsCDFile(me);
    if (file == nullptr) {
        adapterPrint("%s: Error: CRtc_getItsCDFile() failed\n", "CRtc_getFd");
        return kAdapterError;
    }
    return CDFile_getFd(file);
}

int CRtc_setSysTimeToRtc(CRtc* me) {
    CDFile* file = CRtc_getItsCDFile(me);
    if (file == nullptr) {
        adapterPrint("%s: Error: CRtc_getItsCDFile() failed\n", "CRtc_setSysTimeToRtc");
        return kAdapterError;
    }
    timeval now{};
    simClockNow(&now);
    // Only whole seconds are passed on; the fraction of the board's time is dropped.
    time_t seconds = now.tv_sec;
    tm calendar{};
    if (gmtime_r(&seconds, &calendar) == nullptr) {
        adapterPrint("%s: Error: gettimeofday() failed\n", "CRtc_setSysTimeToRtc");
        return kAdapterError;
    }
    // Both structures count alike, months from 0 and years from 1900, so the fields are copied
    // without conversion: 1 March 2024 is tm_mon 2 and tm_year 124 in each. The daylight-saving
    // flag is 0 because the calendar was made with gmtime_r.
    rtc_time clock{};
    clock.tm_sec = calendar.tm_sec;
    clock.tm_min = calendar.tm_min;
    clock.tm_hour = calendar.tm_hour;
    clock.tm_mday = calendar.tm_mday;
    clock.tm_mon = calendar.tm_mon;
    clock.tm_year = calendar.tm_year;
    clock.tm_wday = calendar.tm_wday;
    clock.tm_yday = calendar.tm_yday;
    clock.tm_isdst = 0;
    return CDFile_ioctl(file, CDFile_getFd(file), RTC_SET_TIME, &clock);
}
