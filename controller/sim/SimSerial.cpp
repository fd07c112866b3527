#include "sim/SimSerial.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>


#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <memory>
#include <mutex>
#include <string>
#include <system_error>
#include <thread>

#include "sim/SimBoard.h"

namespace {

const char* const kPortPaths[kSimSerialPortCount] = {"/dev/ttyPSC0", "/dev/ttyPSC1", "/dev/ttyPSC2"};
const char* const kFarPaths[kSimSerialPortCount] = {"/dev/ttyPSC0.far", "/dev/ttyPSC1.far", "/dev/ttyPSC2.far"};
constexpr std::size_t kRelayBufferSize = 4096;
// Most bytes written to the (blocking) line at once.
constexpr std::size_t kRelayLinePiece = 256;

struct PortPair {
    int lineFd = -1;      // pty master: the line
    int terminalFd = -1;  // the model's own descriptor of the terminal side
    std::string terminalPath;
    dev_t terminalDevice = 0;
    termios lastSettings{};
    unsigned setCount = 0;
};

// The relay of one port's far end: the far pair, the stop pipe, the thread.
struct FarEnd {
    PortPair pair;
    int lineFd = -1;                 // the port's line (not owned)
    int stopPipe[2] = {-1, -1};
    std::thread thread;
    // a relay still running when the process ends is stopped, not abandoned
    ~FarEnd() {
        if (thread.joinable()) {
            if (stopPipe[1] >= 0) {
                ssize_t ignored = ::write(stopPipe[1], "x", 1);
                (void)ignored;
            }
            thread.join();
        }
    }
};

std::mutex g_serialMutex;  // guards everything below
PortPair g_ports[kSimSerialPortCount];
std::string g_pairsRoot;   // the root the pairs were made for
std::unique_ptr<FarEnd> g_farEnds[kSimSerialPortCount];

// One direction of a relay: bytes read from `from` wait here until `to`
// takes them; nothing more is read meanwhile.
struct RelayBuffer {
    std::uint8_t bytes[kRelayBufferSize];
    std::size_t start = 0;
    std::size_t end = 0;
    bool empty() const { return start == end; }
};

// false when the source has ended or failed.
bool relayRead(int from, RelayBuffer& buffer) {
    ssize_t got = ::read(from, buffer.bytes, sizeof buffer.bytes);
    if (got > 0) {
        buffer.start = 0;
        buffer.end = static_cast<std::size_t>(got);
        return true;
    }
    return got < 0 && (errno == EAGAIN || errno == EINTR);
}

bool relayWrite(int to, RelayBuffer& buffer, std::size_t piece) {
    ssize_t put = ::write(to, buffer.bytes + buffer.start, std::min(piece, buffer.end - buffer.start));
    if (put > 0) {
        buffer.start += static_cast<std::size_t>(put);
        return true;
    }
    return put < 0 && (errno == EAGAIN || errno == EINTR);
}

// One thread relays both ways. A block read from one side is written to
// the other in the same turn (the far side is non-blocking; the line gets
// one piece, which a pty takes at once unless its reader has fallen far
// behind); only what is left waits for poll to report room. So a block costs
// the one wait, one read and one write.
void relay(int line, int far, int stop) {
    RelayBuffer toFar;
    RelayBuffer toLine;
    for (;;) {
        pollfd fds[3] = {{stop, POLLIN, 0},
                         {line, static_cast<short>(toFar.empty() ? POLLIN : 0), 0},
                         {far, static_cast<short>(toLine.empty() ? POLLIN : 0), 0}};
        if (!toLine.empty()) {
            fds[1].events |= POLLOUT;
        }
        if (!toFar.empty()) {
            fds[2].events |= POLLOUT;
        }
        if (::poll(fds, 3, -1) < 0) {
            if (errno == EINTR) {
                continue;
            }
            return;
        }
        if (fds[0].revents != 0) {
            return;
        }
        bool ok = true;
        bool lineWritable = (fds[1].revents & POLLOUT) != 0;
        bool farWritable = (fds[2].revents & POLLOUT) != 0;
        if ((fds[1].revents & POLLIN) != 0 && toFar.empty()) {
            ok = relayRead(line, toFar);
            farWritable = true;
        }
        if (ok && (fds[2].revents & POLLIN) != 0 && toLine.empty()) {
            ok = relayRead(far, toLine);
            lineWritable = true;
        }
        if (ok && lineWritable && !toLine.empty()) {
            ok = relayWrite(line, toLine, kRelayLinePiece);
        }
        if (ok && farWritable && !toFar.empty()) {
            ok = relayWrite(far, toFar, kRelayBufferSize);
        }
        if (!ok) {
            std::printf("simSerialFarEnd: Error: relay ended: %s\n", std::strerror(errno));
            return;
        }
    }
}

// Ends a relay: stops and joins its thread, closes its pair and pipe and
// removes its link. With g_serialMutex held.
void stopFarEndLocked(int port) {
    std::unique_ptr<FarEnd> far = std::move(g_farEnds[port]);
    if (!far) {
        return;
    }
    if (far->stopPipe[1] >= 0) {
        ssize_t ignored = ::write(far->stopPipe[1], "x", 1);
        (void)ignored;
    }
    if (far->thread.joinable()) {
        far->thread.join();
    }
    for (int fd : far->stopPipe) {
        if (fd >= 0) {
            ::close(fd);
        }
    }
    if (far->pair.lineFd >= 0) {
        ::close(far->pair.lineFd);
    }
    if (far->pair.terminalFd >= 0) {
        ::close(far->pair.terminalFd);
    }
    std::error_code ec;
    std::filesystem::path link(simBoardPath(kFarPaths[port]));
    if (std::filesystem::is_symlink(link, ec) && std::filesystem::read_symlink(link, ec) == far->pair.terminalPath) {
        std::filesystem::remove(link, ec);
    }
}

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
        for (int port = 0; port < kSimSerialPortCount; ++port) {
            stopFarEndLocked(port);
        }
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

const char* simSerialFarEndPath(int port) { return validPort(port) ? kFarPaths[port] : nullptr; }

int simSerialStartFarEnd(int port) {
    std::lock_guard<std::mutex> lock(g_serialMutex);
    if (!validPort(port) || g_ports[port].lineFd < 0) {
        return -1;
    }
    if (g_farEnds[port]) {
        return 0;
    }
    auto far = std::make_unique<FarEnd>();
    if (!openPair(far->pair)) {
        std::printf("simSerialStartFarEnd: Error: no pseudo-terminal for %s: %s\n", kFarPaths[port],
                    std::strerror(errno));
        return -1;
    }
    far->lineFd = g_ports[port].lineFd;
    // the line stays blocking (tests write to it too): the relay writes
    // it only when poll says there is room, in small pieces
    if (pipe2(far->stopPipe, O_CLOEXEC) != 0 || fcntl(far->pair.lineFd, F_SETFL, O_NONBLOCK) != 0) {
        std::printf("simSerialStartFarEnd: Error: %s\n", std::strerror(errno));
        g_farEnds[port] = std::move(far);
        stopFarEndLocked(port);
        return -1;
    }
    linkPort(kFarPaths[port], far->pair);
    far->thread = std::thread(relay, far->lineFd, far->pair.lineFd, far->stopPipe[0]);
    g_farEnds[port] = std::move(far);
    return 0;
}

void simSerialStopFarEnd(int port) {
    std::lock_guard<std::mutex> lock(g_serialMutex);
    if (validPort(port)) {
        stopFarEndLocked(port);
    }
}
