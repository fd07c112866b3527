/*
 * Forks a child whose standard output and error share one pipe, reads that pipe to its end, then
 * reaps the child and returns the text with the exit status.
 */
#ifndef GPF_TESTS_RUNPROGRAM_H
#define GPF_TESTS_RUNPROGRAM_H

// Runs a program from an argument vector (no shell) and collects its
// standard output and error.

#include <sys/wait.h>
#include <unistd.h>

#include <string>
#include <vector>

struct ProgramResult {
    int status = -1;   // exit status, -1 when it did not exit normally
    std::string output;
};

inline ProgramResult runProgram(const std::vector<std::string>& args) {
    ProgramResult result;
    int pipeFds[2];
    if (::pipe(pipeFds) != 0) {
        return result;
    }
    std::vector<char*> argv;
    for (const std::string& arg : args) {
        argv.push_back(const_cast<char*>(arg.c_str()));
    }
    // execvp finds the end of the arguments by this null pointer.
    argv.push_back(nullptr);
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeFds[1], STDOUT_FILENO);
        ::dup2(pipeFds[1], STDERR_FILENO);
        ::close(pipeFds[0]);
        ::close(pipeFds[1]);
        ::execvp(argv[0], argv.data());
        ::_exit(127);
    }
    ::close(pipeFds[1]);
    char chunk[4096];
    ssize_t n = 0;
    // Draining the pipe before waitpid matters: a child with much output would block on a full
    // pipe and never exit.
    while ((n = ::read(pipeFds[0], chunk, sizeof chunk)) > 0) {
        result.output.append(chunk, static_cast<std::size_t>(n));
    }
    ::close(pipeFds[0]);
    int status = 0;
    // A child ended by a signal keeps status at -1, while a failed execvp shows as 127.
    if (child > 0 && ::waitpid(child, &status, 0) == child && WIFEXITED(status)) {
        result.status = WEXITSTATUS(status);
    }
    return result;
}

#endif
