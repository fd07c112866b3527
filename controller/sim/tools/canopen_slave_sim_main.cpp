// canopen-slave-sim: simulated CANopen slaves on the user-space CAN line.
// Usage:
//   canopen-slave-sim [--root DIR] [--bitrate BPS] [--log FILE] [--no-block]
//                     IFNAME --node N [--node M ...] --objects FILE
//                     [--node K ... --objects FILE2 ...]
// Every --objects FILE serves the nodes named since the previous --objects.
// The nodes boot at once (boot-up messages) and then follow the line; the
// program runs until SIGINT or SIGTERM, or ends with status 1 when the line
// goes. When no hub serves the interface yet, one is started in this process
// (and goes with it). --no-block: the nodes refuse block transfers from the
// start. --log FILE: the SDO access log is appended to FILE instead of
// standard output. The bit rate defaults to 125000.
//
// Commands, one per line on standard input (see SimCanopenSlave.h):
//   emcy NODE CODE [REGISTER [B0 B1 B2 B3 B4]], silence NODE on|off,
//   block NODE on|off, delay NODE MS, patience NODE MS, set NODE INDEX SUB VALUE,
//   get NODE INDEX SUB, tpdo NODE N, state NODE, read SERVER INDEX SUB,
//   bootloader NODE normal|refuse|stay, restart NODE [MS], help.
// Each is answered by one line on standard output ("ok ..." or "error: ...");
// the answer of read comes when the other node has answered.
// The end of standard input ends only the commands.

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/signalfd.h>
#include <time.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

#include "sim/SimBoard.h"
#include "sim/SimCanLine.h"
#include "sim/SimCanopenSlave.h"

namespace {

struct Args {
    std::string root;
    std::string ifname;
    std::uint32_t bitRate = 125000;
    std::string logPath;
    bool noBlock = false;
    std::vector<std::pair<int, std::string>> nodes;  // node id, objects file
    std::string error;
};

bool parseLong(const std::string& text, long min, long max, long* out) {
    char* end = nullptr;
    errno = 0;
    long v = std::strtol(text.c_str(), &end, 0);
    if (text.empty() || *end != '\0' || errno != 0 || v < min || v > max) return false;
    *out = v;
    return true;
}

Args parseArgs(int argc, char** argv) {
    Args a;
    a.root = simBoardResolveRoot(argc, argv);
    std::vector<int> waiting;  // nodes named since the last --objects
    for (int i = 1; i < argc && a.error.empty(); ++i) {
        std::string arg = argv[i];
        std::string value;
        auto take = [&](const char* option) {
            std::string prefix = std::string(option) + "=";
            if (arg == option) {
                if (i + 1 >= argc) {
                    a.error = std::string(option) + " needs a value";
                    return true;
                }
                value = argv[++i];
                return true;
            }
            if (arg.compare(0, prefix.size(), prefix) == 0) {
                value = arg.substr(prefix.size());
                return true;
            }
            return false;
        };
        long n = 0;
        if (take(kSimBoardRootOption)) {
            continue;
        } else if (take("--bitrate")) {
            if (!parseLong(value, 1, 1000000, &n)) a.error = "bad bit rate: " + value;
            a.bitRate = static_cast<std::uint32_t>(n);
        } else if (take("--log")) {
            a.logPath = value;
        } else if (take("--node")) {
            if (!parseLong(value, 1, 127, &n)) a.error = "bad node id (1..127): " + value;
            waiting.push_back(static_cast<int>(n));
        } else if (take("--objects")) {
            if (waiting.empty()) a.error = "--objects " + value + " follows no --node";
            for (int node : waiting) a.nodes.emplace_back(node, value);
            waiting.clear();
        } else if (arg == "--no-block") {
            a.noBlock = true;
        } else if (arg.size() > 1 && arg[0] == '-') {
            a.error = "unknown option " + arg;
        } else if (a.ifname.empty()) {
            a.ifname = arg;
        } else {
            a.error = "one interface only: " + arg;
        }
    }
    if (a.error.empty() && !waiting.empty()) a.error = "--node " + std::to_string(waiting.back()) + " has no --objects";
    if (a.error.empty() && a.ifname.empty()) a.error = "no interface";
    if (a.error.empty() && a.nodes.empty()) a.error = "no --node";
    if (a.error.empty() && a.root.empty()) a.error = "--root needs a folder";
    return a;
}

std::uint64_t nowMs() {
    timespec ts{};
    clock_gettime(CLOCK_MONOTONIC, &ts);
    return static_cast<std::uint64_t>(ts.tv_sec) * 1000u + static_cast<std::uint64_t>(ts.tv_nsec) / 1000000u;
}

// context: the address of the endpoint pointer (the files are read before
// the line is joined).
void sendFrame(void* context, const SimCanFrame* frame) {
    SimCanEndpoint* ep = *static_cast<SimCanEndpoint**>(context);
    if (ep != nullptr) SimCanEndpoint_send(ep, frame);
}

void writeLine(void* context, const char* line) {
    std::FILE* out = static_cast<std::FILE*>(context);
    std::fprintf(out, "%s\n", line);
    std::fflush(out);
}

int usage(const std::string& why) {
    std::fprintf(stderr,
                 "canopen-slave-sim: %s\nusage: canopen-slave-sim [--root DIR] [--bitrate BPS] [--log FILE] "
                 "[--no-block] IFNAME --node N [--node M ...] --objects FILE [...]\n",
                 why.c_str());
    return 2;
}

}  // namespace

int main(int argc, char** argv) {
    Args args = parseArgs(argc, argv);
    if (!args.error.empty()) return usage(args.error);
    if (!simCanValidName(args.ifname)) return usage("bad interface name " + args.ifname);
    if (simBoardSetRoot(args.root) != 0) return 1;

    std::FILE* log = stdout;
    if (!args.logPath.empty()) {
        log = std::fopen(args.logPath.c_str(), "a");
        if (log == nullptr) {
            std::fprintf(stderr, "canopen-slave-sim: %s: cannot open the log: %s\n", args.logPath.c_str(),
                         std::strerror(errno));
            return 1;
        }
    }

    sigset_t stop;
    sigemptyset(&stop);
    sigaddset(&stop, SIGINT);
    sigaddset(&stop, SIGTERM);
    pthread_sigmask(SIG_BLOCK, &stop, nullptr);  // a hub thread started below inherits it
    int sigFd = signalfd(-1, &stop, SFD_CLOEXEC);
    signal(SIGPIPE, SIG_IGN);
    signal(SIGTTIN, SIG_IGN);  // started in the background of a terminal: no commands, no stop

    SimCanEndpoint* ep = nullptr;
    SimCoSim* sim = SimCoSim_Create(sendFrame, &ep);
    int rc = 0;
    for (const auto& node : args.nodes) {
        std::string error;
        if (SimCoSim_addNode(sim, node.first, node.second, &error) != 0) {
            std::fprintf(stderr, "canopen-slave-sim: %s\n", error.c_str());
            rc = 1;
            break;
        }
    }
    if (rc == 0) {
        ep = SimCanEndpoint_open(args.ifname.c_str(), "canopen-slave-sim");
        if (ep == nullptr && simCanEnsureHub(args.ifname.c_str()) == 0) {
            std::printf("canopen-slave-sim: %s: no hub answered; this process serves the line until it ends\n",
                        args.ifname.c_str());
            ep = SimCanEndpoint_open(args.ifname.c_str(), "canopen-slave-sim");
        }
        if (ep == nullptr || SimCanEndpoint_setBitRate(ep, args.bitRate) != 0 || SimCanEndpoint_setStarted(ep, 1) != 0) {
            std::fprintf(stderr, "canopen-slave-sim: %s: no line: %s\n", args.ifname.c_str(), std::strerror(errno));
            rc = 1;
        }
    }
    if (rc != 0) {
        SimCanEndpoint_close(ep);
        SimCoSim_Destroy(sim);
        if (log != stdout) std::fclose(log);
        return rc;
    }
    SimCoSim_setLog(sim, writeLine, log);
    SimCoSim_setOutput(sim, writeLine, stdout);
    if (args.noBlock) {
        for (const auto& node : args.nodes) SimCoSim_command(sim, "block " + std::to_string(node.first) + " off", 0);
    }

    std::string names;
    for (const auto& node : args.nodes) names += (names.empty() ? "" : ", ") + std::to_string(node.first);
    std::printf("canopen-slave-sim: %s: node%s %s at %u bit/s\n", args.ifname.c_str(), args.nodes.size() > 1 ? "s" : "",
                names.c_str(), args.bitRate);
    SimCoSim_start(sim, nowMs());
    std::printf("ready\n");
    std::fflush(stdout);

    bool commands = true;
    std::string pending;
    for (;;) {
        std::uint64_t now = nowMs();
        std::uint64_t due = SimCoSim_nextDue(sim);
        int timeout = due <= now ? 0 : (due - now > 1000 ? 1000 : static_cast<int>(due - now));
        pollfd fds[3] = {{SimCanEndpoint_fd(ep), POLLIN, 0}, {sigFd, POLLIN, 0}, {commands ? 0 : -1, POLLIN, 0}};
        int n = poll(fds, 3, timeout);
        if (n < 0 && errno != EINTR) break;
        if (fds[1].revents != 0) break;
        now = nowMs();
        SimCanFrame frame;
        int got = 0;
        while ((got = SimCanEndpoint_receive(ep, &frame, 0)) == 1) SimCoSim_receive(sim, &frame, now);
        if (got < 0) {
            std::fprintf(stderr, "canopen-slave-sim: %s: line gone\n", args.ifname.c_str());
            rc = 1;
            break;
        }
        if (commands && fds[2].revents != 0) {
            char buf[1024];
            ssize_t r = read(0, buf, sizeof buf);
            if (r <= 0) {
                commands = false;
            } else {
                pending.append(buf, static_cast<std::size_t>(r));
                std::size_t nl;
                while ((nl = pending.find('\n')) != std::string::npos) {
                    std::string line = pending.substr(0, nl);
                    pending.erase(0, nl + 1);
                    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
                    std::string answer = SimCoSim_command(sim, line, nowMs());
                    if (!answer.empty()) writeLine(stdout, answer.c_str());
                }
            }
        }
        SimCoSim_tick(sim, nowMs());
    }
    SimCoSim_Destroy(sim);
    SimCanEndpoint_close(ep);
    if (sigFd >= 0) close(sigFd);
    if (log != stdout) std::fclose(log);
    return rc;
}
