#ifndef ERROR_HANDLER_LOCK_H
#define ERROR_HANDLER_LOCK_H

// Scoped hold of the error handler's mutex. The mutex is not recursive, and
// the handler calls callbacks, the filter hook and parameter observers while
// it holds it; when such code calls back into the handler on the same thread,
// the lock sees that this thread holds the mutex already and takes it no
// second time. Other threads wait as usual.

#include <thread>

#include "system/errors/CErrorHandler.h"

class ErrorHandlerLock {
public:
    explicit ErrorHandlerLock(CErrorHandler* handler) : handler_(handler) {
        const std::thread::id self = std::this_thread::get_id();
        if (handler_->mutexOwner.load() == self) {
            nested_ = true;
            return;
        }
        frameworkMutexLock(&handler_->mutex);
        handler_->mutexOwner.store(self);
    }

    ~ErrorHandlerLock() {
        if (!nested_) {
            handler_->mutexOwner.store(std::thread::id());
            frameworkMutexUnlock(&handler_->mutex);
        }
    }

    ErrorHandlerLock(const ErrorHandlerLock&) = delete;
    ErrorHandlerLock& operator=(const ErrorHandlerLock&) = delete;

private:
    CErrorHandler* handler_;
    bool nested_ = false;
};

#endif
