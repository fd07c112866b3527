// dspboard: steers the simulated master DSP board of a running firmware on
// the same board root. Usage:
//   dspboard [--root DIR] status
//   dspboard [--root DIR] alarm on|off | warning on|off | trigger
//   dspboard [--root DIR] fault none|absent|fail|checkword|header
//   dspboard [--root DIR] reset | help
// Prints the board's answer line; exit status 0 for "ok", 1 for a refused
// command, 2 for a usage error or when no firmware serves the board.

#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>

#include "sim/SimBoard.h"
#include "sim/SimDspBoard.h"

int main(int argc, char** argv) {
    std::string root = simBoardResolveRoot(argc, argv);
    std::string line;
    for (int i = 1; i < argc; ++i) {
        std::string arg = argv[i];
        if (arg == kSimBoardRootOption) {
            ++i;
            continue;
        }
        if (arg.compare(0, std::strlen(kSimBoardRootOption) + 1, std::string(kSimBoardRootOption) + "=") == 0) {
            continue;
        }
        line += (line.empty() ? "" : " ") + arg;
    }
    if (line.empty() || root.empty()) {
        std::fprintf(stderr, "usage: dspboard [--root DIR] status|alarm on|off|warning on|off|trigger|"
                             "fault none|absent|fail|checkword|header|reset|help\n");
        return 2;
    }
    const std::string path = root + kSimDspBoardSocket;
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    if (path.size() >= sizeof addr.sun_path) {
        std::fprintf(stderr, "dspboard: socket path too long: %s\n", path.c_str());
        return 2;
    }
    std::memcpy(addr.sun_path, path.c_str(), path.size() + 1);
    int fd = ::socket(AF_UNIX, SOCK_STREAM | SOCK_CLOEXEC, 0);
    if (fd < 0 || ::connect(fd, reinterpret_cast<sockaddr*>(&addr), sizeof addr) != 0) {
        std::fprintf(stderr, "dspboard: no board served at %s\n", path.c_str());
        return 2;
    }
    line += "\n";
    if (::send(fd, line.data(), line.size(), MSG_NOSIGNAL) != static_cast<ssize_t>(line.size())) {
        ::close(fd);
        return 2;
    }
    std::string answer;
    char buffer[256];
    ssize_t n;
    while ((n = ::read(fd, buffer, sizeof buffer)) > 0) {
        answer.append(buffer, static_cast<std::size_t>(n));
    }
    ::close(fd);
    std::fputs(answer.c_str(), stdout);
    return answer.compare(0, 2, "ok") == 0 ? 0 : 1;
}
