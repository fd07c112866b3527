#include "platform_test/testapp/PanelConsole.h"

#include <fcntl.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>

namespace {

// Clears from the cursor to the end of the line (a shorter text leaves
// nothing of the last one).
constexpr char kClearToEnd[] = "\033[K";

std::mutex g_lineLock;  // guards g_lineOpen and the order of the writes
bool g_lineOpen = false;
std::atomic<bool> g_installed{false};

bool writeAll(int fd, const char* data, std::size_t size) {
    while (size > 0) {
        const ssize_t written = ::write(fd, data, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return false;
        }
        data += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

// Under g_lineLock: ends an open panel line (on the standard output's
// terminal, whichever stream writes next).
void endOpenLine() {
    if (g_lineOpen) {
        writeAll(STDOUT_FILENO, "\n", 1);
        g_lineOpen = false;
    }
}

ssize_t consoleWrite(void* cookie, const char* data, std::size_t size) {
    const int fd = static_cast<int>(reinterpret_cast<std::intptr_t>(cookie));
    std::lock_guard<std::mutex> lock(g_lineLock);
    endOpenLine();
    return writeAll(fd, data, size) ? static_cast<ssize_t>(size) : -1;
}

// A stream of the console on a duplicate of the descriptor; null when it
// cannot be made.
FILE* consoleStream(int fd, int buffering) {
    const int own = ::fcntl(fd, F_DUPFD_CLOEXEC, 3);
    if (own < 0) {
        return nullptr;
    }
    cookie_io_functions_t functions{};
    functions.write = consoleWrite;
    FILE* stream = fopencookie(reinterpret_cast<void*>(static_cast<std::intptr_t>(own)), "w", functions);
    if (stream == nullptr) {
        ::close(own);
        return nullptr;
    }
    std::setvbuf(stream, nullptr, buffering, 0);
    return stream;
}

void endLineAtExit() {
    std::fflush(stdout);
    std::lock_guard<std::mutex> lock(g_lineLock);
    endOpenLine();
}

}  // namespace

bool PanelConsole_install(void) {
    if (g_installed.load() || ::isatty(STDOUT_FILENO) != 1) {
        return g_installed.load();
    }
    FILE* out = consoleStream(STDOUT_FILENO, _IOLBF);
    if (out == nullptr) {
        return false;
    }
    std::fflush(stdout);
    stdout = out;
    if (::isatty(STDERR_FILENO) == 1) {
        if (FILE* err = consoleStream(STDERR_FILENO, _IONBF)) {
            std::fflush(stderr);
            stderr = err;
        }
    }
    std::atexit(endLineAtExit);
    g_installed.store(true);
    return true;
}

bool PanelConsole_isInstalled(void) { return g_installed.load(); }

void PanelConsole_showLine(const char* text) {
    if (!g_installed.load()) {
        return;
    }
    // what other output waits in the buffer goes first (and ends the line)
    std::fflush(stdout);
    std::string line = "\r";
    line += text;
    line += kClearToEnd;
    std::lock_guard<std::mutex> lock(g_lineLock);
    writeAll(STDOUT_FILENO, line.data(), line.size());
    g_lineOpen = true;
}
