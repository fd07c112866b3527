/*
 * Writes with SIGPIPE blocked in the calling thread and takes back the signal of a broken pipe
 * before the old mask returns.
 */
#include "base/WriteNoSigpipe.h"

#include <pthread.h>
#include <signal.h>
#include <unistd.h>

#include <cerrno>
#include <ctime>

ssize_t writeNoSigpipe(int fd, const void* data, std::size_t length) {
    sigset_t pipeOnly;
    sigset_t previous;
    sigemptyset(&pipeOnly);
    sigaddset(&pipeOnly, SIGPIPE);
    sigset_t pendingBefore;
    sigpending(&pendingBefore);
    // A SIGPIPE pending before the write belongs to someone else and must stay pending.
    bool alreadyPending = sigismember(&pendingBefore, SIGPIPE) == 1;
    pthread_sigmask(SIG_BLOCK, &pipeOnly, &previous);
    ssize_t result = ::write(fd, data, length);
    int saved = errno;
    if (result < 0 && saved == EPIPE && !alreadyPending) {
        timespec zero{};
        while (sigtimedwait(&pipeOnly, nullptr, &zero) < 0 && errno == EINTR) {
        }
    }
    pthread_sigmask(SIG_SETMASK, &previous, nullptr);
    // The signal calls may change errno; the caller needs the one from write.
    errno = saved;
    return result;
}
