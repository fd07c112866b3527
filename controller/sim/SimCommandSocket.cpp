// The control socket of a simulated board peer (see sim/SimCommandSocket.h).

#include "sim/SimCommandSocket.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>

#include "sim/SimBoard.h"

namespace {

constexpr int kLineSilenceMs = 1000;
constexpr int kListenBacklog = 4;

// Reads one request a byte at a time and sends one answer. A newline, the length limit, end of
// file or silence ends the request, and whatever has arrived by then goes to the handler, even an
// empty line. The silence limit restarts with each byte.
void serveOne(const SimCommandSocket* me, int client) {
    std::string line;
    char c = 0;
    while (line.size() < me->lineLimit) {
        struct pollfd p{client, POLLIN, 0};
        if (::poll(&p, 1, kLineSilenceMs) <= 0 || ::read(client, &c, 1) != 1 || c == '\n') {
            break;
        }
        line += c;
    }
    const std::string answer = me->handler(line) + "\n";
    // MSG_NOSIGNAL turns a client that has already left into a failed send instead of a SIGPIPE,
    // which would by default end the process.
    ssize_t ignored = ::send(client, answer.data(), answer.size(), MSG_NOSIGNAL);
    (void)ignored;
}

void serveLoop(const SimCommandSocket* me, int listenFd, int stopFd) {
    for (;;) {
        // Clients are served one after another on this thread. The stop pipe is polled too because
        // the wait has no timeout, and something must wake it.
        struct pollfd p[2] = {{listenFd, POLLIN, 0}, {stopFd, POLLIN, 0}};
        if (::poll(p, 2, -1) < 0) {
            if (errno == EINTR) continue;
            return;
        }
        // Checked before the listening socket, so a client still queued when the stop arrives is
        // not served.
        if (p[1].revents != 0) {
            return;
        }
        if ((p[0].revents & POLLIN) != 0) {
            int client = ::accept4(listenFd, nullptr, nullptr, SOCK_CLOEXEC);
            if (client >= 0) {
                serveOne(me, client);
                ::close(client);
            }
        }
    }
}

bool socketAddress(const std::string& path, sockaddr_un* addr) {
    *addr = sockaddr_un{};
    addr->sun_family = AF_UNIX;
    // The terminating zero must fit too: with the 108 bytes of Linux, the longest path is 107
    // characters.
    if (path.size() >= sizeof addr->sun_path) {
        return false;
    }
    std::memcpy(addr->sun_path, path.c_str(), path.size() + 1);
    return true;
}

}  // namespace

int SimCommandSocket_serve(SimCommandSocket* me) {
    std::lock_guard<std::mutex> lock(me->lock);
    if (me->listenFd >= 0) {
        return 0;
    }
    const std::string path = simBoardPath(me->socket);
    std::error_code ignored;
    std::filesystem::create_directories(std::filesystem::path(path).parent_path(), ignored);
    sockaddr_un addr;
    if (!socketAddress(path, &addr)) {
        std::printf("%s: Error: socket path too long: %s\n", me->owner, path.c_str());
        return -1;
    }
    ::unlink(path.c_str());
    // The old socket file had to be removed first, since bind fails when the path already exists.
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::bind(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0 ||
        ::listen(fd, kListenBacklog) != 0 || ::pipe2(me->stopPipe, O_CLOEXEC) != 0) {
        std::printf("%s: Error: %s: %s\n", me->owner, path.c_str(), std::strerror(errno));
        if (fd >= 0) {
            ::close(fd);
        }
        return -1;
    }
    // Set only once every step has succeeded, since a value of 0 or more is what marks the socket
    // as being served.
    me->listenFd = fd;
    // The loop gets its descriptors by value and does not take the lock, so stop can hold the lock
    // while joining. A handler must not call stop, as the thread would then join itself.
    me->thread = std::thread(serveLoop, me, me->listenFd, me->stopPipe[0]);
    if (me->stopAtExit != nullptr && !me->stopAtExitRegistered) {
        me->stopAtExitRegistered = std::atexit(me->stopAtExit) == 0;
    }
    return 0;
}

void SimCommandSocket_stop(SimCommandSocket* me) {
    std::lock_guard<std::mutex> lock(me->lock);
    if (me->listenFd < 0) {
        return;
    }
    const char stop = 1;
    ssize_t ignored = ::write(me->stopPipe[1], &stop, 1);
    (void)ignored;
    // The thread must have ended before the descriptors are closed, because it may still be
    // polling them.
    me->thread.join();
    ::close(me->listenFd);
    ::close(me->stopPipe[0]);
    ::close(me->stopPipe[1]);
    me->listenFd = -1;
    me->stopPipe[0] = me->stopPipe[1] = -1;
    ::unlink(simBoardPath(me->socket).c_str());
}

std::string simCommandSocketSend(const std::string& root, const char* socket, const std::string& line) {
    sockaddr_un addr;
    if (!socketAddress(root + socket, &addr)) {
        return "";
    }
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0) {
        return "";
    }
    if (::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        ::close(fd);
        return "";
    }
    const std::string sent = line + "\n";
    // A partial send counts as a failure too.
    if (::send(fd, sent.data(), sent.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(sent.size())) {
        ::close(fd);
        return "";
    }
    std::string answer;
    char buffer[256];
    ssize_t n;
    // The server closes the connection after its answer, and that end of file marks the answer as
    // complete.
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    // An answer of newlines alone becomes "", which callers cannot tell from a failure.
    while (!answer.empty() && answer.back() == '\n') {
        answer.pop_back();
    }
    return answer;
}

// Joins the arguments with single spaces, leaving out the root option in both forms: "--root /b
// state 5" and "--root=/b state 5" both give "state 5".
std::string simToolCommandLine(int argc, char** argv) {
    const std::string joined = std::string(kSimBoardRootOption) + "=";
    std::string line;
    for (int i = 1; i < argc; ++i) {
        const std::string arg = argv[i];
        if (arg == kSimBoardRootOption) {
            ++i;
            continue;
        }
        if (arg.compare(0, joined.size(), joined) == 0) {
            continue;
        }
        line += (line.empty() ? "" : " ") + arg;
    }
    return line;
}

int simCommandToolMain(int argc, char** argv, const SimCommandTool& tool) {
    const std::string root = simBoardResolveRoot(argc, argv);
    const std::string line = simToolCommandLine(argc, argv);
    if (line.empty() || root.empty()) {
        std::fprintf(stderr, "usage: %s [--root DIR] %s\n", tool.name, tool.usage);
        return 2;
    }
    const std::string answer = simCommandSocketSend(root, tool.socket, line);
    if (answer.empty()) {
        std::fprintf(stderr, "%s: nothing served at %s%s\n", tool.name, root.c_str(), tool.socket);
        return 2;
    }
    std::printf("%s\n", answer.c_str());
    // Exit status 0 needs an answer starting with "ok"; any other answer gives 1, and 2 is kept
    // for wrong usage or no answer.
    return answer.compare(0, 2, "ok") == 0 ? 0 : 1;
}
