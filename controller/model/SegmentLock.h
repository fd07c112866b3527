#ifndef SEGMENT_LOCK_H
#define SEGMENT_LOCK_H

// Holds a framework mutex for the life of the object (parameter storage).

#include "framework/RiCOS.h"

class SegmentLock {
public:
    explicit SegmentLock(RiCOSMutex* mutex) : mutex_(mutex) { frameworkMutexLock(mutex_); }
    ~SegmentLock() { frameworkMutexUnlock(mutex_); }
    SegmentLock(const SegmentLock&) = delete;
    SegmentLock& operator=(const SegmentLock&) = delete;

private:
    RiCOSMutex* mutex_;
};

#endif
