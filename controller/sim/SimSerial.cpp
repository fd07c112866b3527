#include "sim/SimSerial.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <mutex>
#include <string>
#include <system_error>

#include "sim/SimBoard.h"

namespace {

const char* const kPortPaths[kSimSerialPortCount] = {"/dev/ttyPSC0", "/dev/ttyPSC1", "/dev/ttyPSC2"};

struct PortPair {
    int lineFd = -1;      // pty master: the line
    int terminalFd = -1;  // the model's own descriptor of the terminal side
    std::string terminalPath;
    dev_t terminalDevice = 0;
    termios lastSettings{};
    unsigned setCount = 0;
};

std::mutex g_serialMutex;  // guards everything below
PortPair g_ports[kSimSerialPortCount];
std::string g_pairsRoot;   // the root the pairs were made for

void closePair(PortPair& pair) {
    if (pair.lineFd >= 0) {
        ::close(pair.lineFd);
    }
    if (pair.terminalFd >= 0) {
        ::close(pair.terminalFd);
    }
    pair = PortPair{};
}

bool openPair(PortPair& pair) {
    int line = posix_openpt(O_RDWR | O_NOCTTY | O_CLOEXEC);
    if (line < 0) {
        return false;
    }
    char name[128];
    if (grantpt(line) != 0 || unlockpt(line) != 0 || ptsname_r(line, name, sizeof name) != 0) {
        ::close(line);
        return false;
    }
    int terminal = ::open(name, O_RDWR | O_NOCTTY | O_CLOEXEC);
    struct stat info {};
    if (terminal < 0 || fstat(terminal, &info) != 0) {
        if (terminal >= 0) {
            ::close(terminal);
        }
        ::close(line);
        return false;
    }
    // a quiet line: no echo, no line editing, until the firmware sets the port
    termios raw{};
    if (tcgetattr(terminal, &raw) == 0) {
        cfmakeraw(&raw);
        tcsetattr(terminal, TCSANOW, &raw);
    }
    pair.lineFd = line;
    pair.terminalFd = terminal;
    pair.terminalPath = name;
    pair.terminalDevice = info.st_rdev;
    return true;
}

// Points the board path at the pair's terminal side (replacing a link left
// by an earlier process, which may name another process's pty).
void linkPort(const char* boardPath, const PortPair& pair) {
    std::string path = simBoardPath(boardPath);
    std::error_code ec;
    std::filesystem::path link(path);
    if (std::filesystem::is_symlink(link, ec)) {
        if (std::filesystem::read_symlink(link, ec) == pair.terminalPath) {
            return;
        }
    }
    std::filesystem::remove(link, ec);
    std::filesystem::create_symlink(pair.terminalPath, link, ec);
    if (ec) {
        std::printf("simSerialPrepare: Error: cannot link %s: %s\n", path.c_str(), ec.message().c_str());
    }
}

// The port whose terminal side fd refers to, or -1; with g_serialMutex held.
int portOfLocked(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0 || !S_ISCHR(info.st_mode)) {
        return -1;
    }
    for (int port = 0; port < kSimSerialPortCount; ++port) {
        if (g_ports[port].terminalFd >= 0 && g_ports[port].terminalDevice == info.st_rdev) {
            return port;
        }
    }
    return -1;
}

bool validPort(int port) { return port >= 0 && port < kSimSerialPortCount; }

}  // namespace

const char* simSerialPortPath(int port) { return validPort(port) ? kPortPaths[port] : nullptr; }

void simSerialPrepare(void) {
    std::string root = simBoardRoot();
    std::lock_guard<std::mutex> lock(g_serialMutex);
    if (root != g_pairsRoot) {
        for (PortPair& pair : g_ports) {
            closePair(pair);
        }
        g_pairsRoot = root;
    }
    for (int port = 0; port < kSimSerialPortCount; ++port) {
        if (g_ports[port].lineFd < 0 && !openPair(g_ports[port])) {
            std::printf("simSerialPrepare: Error: no pseudo-terminal for %s: %s\n", kPortPaths[port],
                        std::strerror(errno));
            continue;
        }
        linkPort(kPortPaths[port], g_ports[port]);
    }
}

int simSerialLineFd(int port) {
    std::lock_guard<std::mutex> lock(g_serialMutex);
    return validPort(port) ? g_ports[port].lineFd : -1;
}

int simSerialLastSettings(int port, struct termios* settings) {
    std::lock_guard<std::mutex> lock(g_serialMutex);
    if (!validPort(port) || g_ports[port].setCount == 0) {
        return 0;
    }
    if (settings != nullptr) {
        *settings = g_ports[port].lastSettings;
    }
    return 1;
}

unsigned simSerialSetCount(int port) {
    std::lock_guard<std::mutex> lock(g_serialMutex);
    return validPort(port) ? g_ports[port].setCount : 0;
}

int simSerialPortSettings(int port, struct termios* settings) {
    std::lock_guard<std::mutex> lock(g_serialMutex);
    if (!validPort(port) || g_ports[port].terminalFd < 0) {
        return -1;
    }
    return tcgetattr(g_ports[port].terminalFd, settings);
}

int simSerialGetAttr(int fd, struct termios* settings) { return tcgetattr(fd, settings); }

int simSerialSetAttr(int fd, int optionalActions, const struct termios* settings) {
    int result = tcsetattr(fd, optionalActions, settings);
    int error = errno;
    if (settings != nullptr) {
        std::lock_guard<std::mutex> lock(g_serialMutex);
        int port = portOfLocked(fd);
        if (port >= 0) {
            g_ports[port].lastSettings = *settings;
            ++g_ports[port].setCount;
        }
    }
    errno = error;
    return result;
}

int simSerialFlush(int fd, int queueSelector) { return tcflush(fd, queueSelector); }
