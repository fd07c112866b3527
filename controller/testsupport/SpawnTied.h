#ifndef TESTSUPPORT_SPAWN_TIED_H
#define TESTSUPPORT_SPAWN_TIED_H

// Starts a program for a test, tied to the thread that starts it: when that
// thread ends (with the test process, also when it crashes), the kernel
// kills the program. A crashed test therefore leaves no CAN hub, slave
// simulation or firmware running, which would keep the test's output (and
// the runner waiting on it) open until the test's time limit.

#include <fcntl.h>
#include <signal.h>
#include <sys/prctl.h>
#include <sys/types.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <utility>
#include <vector>

// Runs argv[0] with argv and envp after the dup2 pairs (from, to); the
// program's pid, or -1 when it could not be started (errno tells why).
inline pid_t spawnTiedToThread(char* const* argv, char* const* envp, const std::vector<std::pair<int, int>>& dups) {
    int report[2];
    if (pipe2(report, O_CLOEXEC) != 0) return -1;
    const pid_t parent = getpid();
    const pid_t pid = fork();
    if (pid == 0) {
        // Only calls that are safe after a fork in a threaded process.
        int error = 0;
        if (prctl(PR_SET_PDEATHSIG, SIGKILL) != 0 || getppid() != parent) {
            error = errno != 0 ? errno : ECHILD;
        } else {
            for (const auto& d : dups) {
                if (dup2(d.first, d.second) < 0) {
                    error = errno;
                    break;
                }
            }
            if (error == 0) {
                execve(argv[0], argv, envp);
                error = errno;
            }
        }
        ssize_t written = write(report[1], &error, sizeof error);
        (void)written;
        _exit(127);
    }
    close(report[1]);
    if (pid < 0) {
        close(report[0]);
        return -1;
    }
    int error = 0;
    ssize_t n;
    do {
        n = read(report[0], &error, sizeof error);
    } while (n < 0 && errno == EINTR);
    close(report[0]);
    if (n > 0) {  // the program did not start: the child ended instead
        waitpid(pid, nullptr, 0);
        errno = error;
        return -1;
    }
    return pid;
}

#endif
