#ifndef SIM_TESTS_CHILD_PROCESS_H
#define SIM_TESTS_CHILD_PROCESS_H

// A program started by a test as an argument vector (no shell), with its
// standard output on a pipe the test reads line by line. On request its
// standard input is a pipe the test writes (writeInput), and its standard
// error joins the standard output. The program ends at the latest with the
// thread that started it (SpawnTied.h).

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <string>
#include <vector>

#include "base/WriteNoSigpipe.h"
#include "testsupport/TimeScale.h"
#include "testsupport/SpawnTied.h"

extern char** environ;

class ChildProcess {
public:
    explicit ChildProcess(const std::vector<std::string>& argv, bool withInput = false, bool withStderr = false) {
        int out[2];
        int in[2] = {-1, -1};
        if (pipe2(out, O_CLOEXEC) != 0) return;
        if (withInput && pipe2(in, O_CLOEXEC) != 0) {
            close(out[0]);
            close(out[1]);
            return;
        }
        std::vector<std::pair<int, int>> dups{{out[1], 1}};
        if (withStderr) dups.emplace_back(out[1], 2);
        if (withInput) dups.emplace_back(in[0], 0);
        std::vector<char*> args;
        for (const auto& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_ = spawnTiedToThread(args.data(), environ, dups);
        close(out[1]);
        fd_ = out[0];
        if (withInput) {
            close(in[0]);
            in_ = in[1];
        }
    }
    ~ChildProcess() {
        closeInput();
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
        }
        if (fd_ >= 0) close(fd_);
    }
    ChildProcess(const ChildProcess&) = delete;
    ChildProcess& operator=(const ChildProcess&) = delete;

    bool started() const { return pid_ > 0; }

    // Writes text to the program's standard input (made withInput); false
    // when it cannot be written whole.
    bool writeInput(const std::string& text) {
        std::size_t done = 0;
        while (in_ >= 0 && done < text.size()) {
            ssize_t n = writeNoSigpipe(in_, text.data() + done, text.size() - done);
            if (n <= 0) return false;
            done += static_cast<std::size_t>(n);
        }
        return in_ >= 0;
    }

    // Ends the program's standard input.
    void closeInput() {
        if (in_ >= 0) close(in_);
        in_ = -1;
    }
    pid_t pid() const { return pid_; }

    // The next line of output (without the line feed); false when none came
    // within timeoutMs or the output ended.
    bool readLine(std::string* line, int timeoutMs) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
        for (;;) {
            std::size_t nl = buffer_.find('\n');
            if (nl != std::string::npos) {
                *line = buffer_.substr(0, nl);
                buffer_.erase(0, nl + 1);
                return true;
            }
            int left = static_cast<int>(std::chrono::duration_cast<std::chrono::milliseconds>(
                                            end - std::chrono::steady_clock::now()).count());
            pollfd p{fd_, POLLIN, 0};
            if (left <= 0 || poll(&p, 1, left) != 1) return false;
            char buf[512];
            ssize_t n = read(fd_, buf, sizeof buf);
            if (n <= 0) return false;
            buffer_.append(buf, static_cast<std::size_t>(n));
        }
    }

    // Waits for the end of the program: its exit status, -1 when it did not
    // end within timeoutMs (stretched by the test time scale; it is killed
    // then) or ended by a signal.
    int wait(int timeoutMs) {
        auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(scaledMs(timeoutMs));
        int status = 0;
        while (waitpid(pid_, &status, WNOHANG) == 0) {
            if (std::chrono::steady_clock::now() > end) {
                kill(pid_, SIGKILL);
                waitpid(pid_, &status, 0);
                pid_ = -1;
                return -1;
            }
            usleep(2000);
        }
        pid_ = -1;
        return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    }

    void killNow() {
        if (pid_ > 0) {
            kill(pid_, SIGKILL);
            waitpid(pid_, nullptr, 0);
            pid_ = -1;
        }
    }

private:
    pid_t pid_ = -1;
    int fd_ = -1;
    int in_ = -1;
    std::string buffer_;
};

#endif
