/*
 * Offers the board's clock as a 12-byte record behind one descriptor that all opens share. The
 * first open takes that descriptor and fills its file-operation record, which carries the CDate as
 * instance for the later read, write and close calls. A read takes the simulated clock directly,
 * while a write passes through setClocks, which sets that clock and then has the CRtc copy the
 * system time on. openMutex covers the opening and writeMutex the clock writes.
 */
#include "adapter/files/CDate.h"

#include <sys/time.h>

#include <cstdint>
#include <cstring>

#include "adapter/core/AdapterPrint.h"
#include "framework/FrameworkMemory.h"
#include "sim/SimClock.h"

namespace {

void CDate_Cleanup(CDate* me) {
    CRtc_Destroy(me->itsCRtc);
    me->itsCRtc = nullptr;
    // fd is still -1 when the device was never opened, and then there is nothing to release. The
    // table is used here, so it must outlive the device.
    if (me->fd >= 0 && Cfd_removeFd(me->itsCfd, me->fd) != 0) {
        adapterPrint("%s: Error: Cfd_removeFd failed\n", "Cleanup");
    }
    me->fd = -1;
    RiCOSMutex_cleanup(&me->writeMutex);
    RiCOSMutex_cleanup(&me->openMutex);
}

// Sets the board's clock, then the real-time clock. 0 ok, -1 after the message.
int setClocks(CDate* me, std::int64_t seconds, std::uint32_t micro) {
    timeval wanted{};
    wanted.tv_sec = static_cast<time_t>(seconds);
    wanted.tv_usec = static_cast<suseconds_t>(micro);
    // The range check comes first, so a bad record leaves the clock untouched: 999999 microseconds
    // pass, 1000000 are refused before simClockSet is called.
    if (micro >= 1000000U || simClockSet(&wanted) != 0) {
        adapterPrint("%s: Error: settimeofday() failed\n", "CDate_write");
        return kAdapterError;
    }
    // From here on the board's clock already has the new time, and no failure below takes it back.
    CRtc* rtc = CDate_getItsCRtc(me);
    if (rtc == nullptr) {
        adapterPrint("%s: Error: CDate_getItsCRtc() failed\n", "CDate_write");
        return kAdapterError;
    }
    // This descriptor is needed just for the one copy, so the success path and the failure path
    // after it both close it.
    AdapterFd rtcFd = CRtc_open(rtc, "", 0);
    if (rtcFd == kAdapterError) {
        adapterPrint("%s: Error: CRtc_open() failed\n", "CDate_write");
        return kAdapterError;
    }
    if (CRtc_setSysTimeToRtc(rtc) == kAdapterError) {
        adapterPrint("%s: Error: CRtc_setSysTimeToRtc() failed\n", "CDate_write");
        CRtc_close(rtc, rtcFd);
        return kAdapterError;
    }
    CRtc_close(rtc, rtcFd);
    return 0;
}

AdapterFd openLocked(CDate* me);

}  // namespace

CDate* CDate_Create(Cfd* table) {
    auto* me = static_cast<CDate*>(frameworkAlloc(sizeof(CDate)));
    if (me == nullptr) {
        return nullptr;
    }
    me->fd = -1;
    me->itsCfd = table;
    if (RiCOSMutex_init(&me->writeMutex) == 0 || RiCOSMutex_init(&me->openMutex) == 0) {
        adapterPrint("%s: Error: RiCOSMutex_init() failed\n", "Init");
        RiCOSMutex_cleanup(&me->writeMutex);
        frameworkFree(me);
        return nullptr;
    }
    me->itsCRtc = CRtc_Create(table);
    // A missing CRtc does not stop creation: the device is returned, reads work, and writes set
    // the board's clock but then report an error.
    if (me->itsCRtc == nullptr) {
        adapterPrint("%s: Error: CRtc_Create() failed\n", "Init");
    }
    return me;
}

void CDate_Destroy(CDate* me) {
    if (me == nullptr) {
        return;
    }
    CDate_Cleanup(me);
    frameworkFree(me);
}

CRtc* CDate_getItsCRtc(const CDate* me) { return me == nullptr ? nullptr : me->itsCRtc; }

AdapterFd CDate_open(CDate* me, const char* /*address*/, int /*callbackFlag*/) {
    // Checking for an existing descriptor and taking a new one must be a single step; two
    // simultaneous first opens could otherwise each take one.
    frameworkMutexLock(&me->openMutex);
    AdapterFd fd = openLocked(me);
    frameworkMutexUnlock(&me->openMutex);
    return fd;
}

namespace {

// The record is filled once, when the descriptor is taken: later opens
// only hand the descriptor out, so they never write the record that reads
// and writes in other threads are dispatched through.
AdapterFd openLocked(CDate* me) {
    if (me->fd >= 0) {
        return me->fd;
    }
    const AdapterFd fd = Cfd_getNewFd(me->itsCfd);
    if (fd < 0) {
        adapterPrint("%s: Error: Cfd_getNewFd() failed\n", "CDate_open");
        return kAdapterError;
    }
    FileOp* op = Cfd_getFileOp(me->itsCfd, fd);
    if (op == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp() failed\n", "CDate_open");
        // The descriptor goes back to the table and me->fd stays -1, so the next open tries again
        // from the start.
        Cfd_removeFd(me->itsCfd, fd);
        return kAdapterError;
    }
    op->instance = me;
    op->write = CDate_write;
    op->read = CDate_read;
    op->close = CDate_close;
    op->fd = -1;
    // Stored last, once the record is complete, because a value of 0 or more makes later opens
    // skip the filling.
    me->fd = fd;
    return fd;
}

}  // namespace

int CDate_read(void* /*instance*/, AdapterFd /*fd*/, void* buffer, int length) {
    if (buffer == nullptr || length < kDateRecordSize) {
        adapterPrint("%s: Error: size of buf to small\n", "CDate_read");
        return kAdapterError;
    }
    timeval now{};
    simClockNow(&now);
    std::int64_t seconds = now.tv_sec;
    std::uint32_t micro = static_cast<std::uint32_t>(now.tv_usec);
    auto* bytes = static_cast<unsigned char*>(buffer);
    // Copying field by field gives 8 + 4 = 12 bytes without the padding a struct could add, and
    // works for a buffer of any alignment.
    std::memcpy(bytes, &seconds, sizeof seconds);
    std::memcpy(bytes + sizeof seconds, &micro, sizeof micro);
    // The result is the requested length, not the bytes filled: a 20-byte read returns 20 with
    // bytes 12 to 19 left as they were.
    return length;
}

int CDate_write(void* instance, AdapterFd /*fd*/, const void* data, int length) {
    auto* me = static_cast<CDate*>(instance);
    if (data == nullptr || length < kDateRecordSize) {
        adapterPrint("%s: Error: size of buf to small\n", "CDate_write");
        return kAdapterError;
    }
    std::int64_t seconds;
    std::uint32_t micro;
    const auto* bytes = static_cast<const unsigned char*>(data);
    std::memcpy(&seconds, bytes, sizeof seconds);
    std::memcpy(&micro, bytes + sizeof seconds, sizeof micro);
    // The lock spans both clocks, so two writers cannot interleave and leave the real-time clock
    // with one time and the board's clock with the other.
    frameworkMutexLock(&me->writeMutex);
    int result = setClocks(me, seconds, micro) == 0 ? length : kAdapterError;
    frameworkMutexUnlock(&me->writeMutex);
    return result;
}

int CDate_close(void* instance, AdapterFd fd) {
    auto* me = static_cast<CDate*>(instance);
    // The descriptor and its record stay with the device (the record has
    // no host descriptor to give back), so a close writes nothing.
    if (Cfd_getFileOp(me->itsCfd, fd) == nullptr) {
        adapterPrint("%s: Error: Cfd_getFileOp failed\n", "CDate_close");
        return kAdapterError;
    }
    return 0;
}
