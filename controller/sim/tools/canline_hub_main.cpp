// canline-hub: the user-space CAN line of one or more interfaces as a
// program of its own. Usage:
//   canline-hub [--root DIR] [--socketcand-port N] [--bitrate BPS] can0 [can1 ...]
// Runs until SIGINT or SIGTERM. The socketcand server of the first
// interface listens on 127.0.0.1:N (0, the default, picks a free port; -1
// none); its clients run at BPS (default 125000).

#include <signal.h>

#include <cstdio>
#include <vector>

#include "sim/tools/CanLineToolArgs.h"
#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"

int main(int argc, char** argv) {
    CanLineToolArgs args = canLineParseArgs(argc, argv);
    if (!args.error.empty() || args.words.empty()) {
        std::fprintf(stderr, "canline-hub: %s\nusage: canline-hub [--root DIR] [--socketcand-port N] "
                     "[--bitrate BPS] IFNAME...\n", args.error.empty() ? "no interface" : args.error.c_str());
        return 2;
    }
    if (simBoardSetRoot(args.root) != 0) {
        return 1;
    }
    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // the hubs' threads inherit it

    std::vector<SimCanHub*> hubs;
    for (std::size_t i = 0; i < args.words.size(); ++i) {
        std::string error;
        SimCanHub* hub = SimCanHub_start(args.words[i].c_str(), i == 0 ? args.socketcandPort : -1, args.bitRate, &error);
        if (hub == nullptr) {
            std::fprintf(stderr, "canline-hub: %s: %s\n", args.words[i].c_str(), error.c_str());
            for (SimCanHub* h : hubs) SimCanHub_stop(h);
            return 1;
        }
        hubs.push_back(hub);
        if (SimCanHub_socketcandPort(hub) != 0) {
            std::printf("canline-hub: %s at %s, socketcand on 127.0.0.1:%d\n", args.words[i].c_str(),
                        simCanSocketPath(args.words[i]).c_str(), SimCanHub_socketcandPort(hub));
        } else {
            std::printf("canline-hub: %s at %s\n", args.words[i].c_str(), simCanSocketPath(args.words[i]).c_str());
        }
    }
    std::fflush(stdout);
    int sig = 0;
    sigwait(&stop, &sig);
    for (SimCanHub* h : hubs) SimCanHub_stop(h);
    return 0;
}
