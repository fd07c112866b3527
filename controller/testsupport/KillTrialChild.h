#ifndef TESTSUPPORT_KILL_TRIAL_CHILD_H
#define TESTSUPPORT_KILL_TRIAL_CHILD_H

// The child of a kill trial: a test that kills a writing process at an
// arbitrary moment runs the writer as this test program started again
// (/proc/self/exe) with only the writer's test selected. The child takes its
// board and the write end of its progress pipe from the environment and
// reports each completed step on the pipe; the parent reads the read end
// and kills the child with SIGKILL whenever it likes.
//
//     KillTrialChild child = startKillTrialChild("model_tests", "SegmentFlushChild.FlushLoop",
//                                                {{kRootVariable, root}}, kFdVariable);
//     ::read(child.progress, &step, sizeof step);
//     ::kill(child.pid, SIGKILL);
//     ::waitpid(child.pid, &status, 0);
//     ::close(child.progress);

#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

struct KillTrialChild {
    pid_t pid = -1;     // -1: no child
    int progress = -1;  // the read end of its progress pipe
};

// Starts the test `test` of this program as a child, named programName in its
// argument 0, with its standard output sent to /dev/null and, in its
// environment, the given entries and fdVariable set to the number of the
// pipe's write end.
inline KillTrialChild startKillTrialChild(const char* programName, const std::string& test,
                                          const std::vector<std::pair<std::string, std::string>>& environment,
                                          const char* fdVariable) {
    KillTrialChild child;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return child;
    }
    const std::string filter = "--gtest_filter=" + test;
    const std::string fd = std::to_string(pipeFds[1]);
    child.pid = ::fork();
    if (child.pid == 0) {
        ::close(pipeFds[0]);
        const int quiet = ::open("/dev/null", O_WRONLY);
        ::dup2(quiet, STDOUT_FILENO);
        for (const auto& entry : environment) {
            ::setenv(entry.first.c_str(), entry.second.c_str(), 1);
        }
        ::setenv(fdVariable, fd.c_str(), 1);
        ::execl("/proc/self/exe", programName, filter.c_str(), static_cast<char*>(nullptr));
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    child.progress = pipeFds[0];
    return child;
}

#endif
