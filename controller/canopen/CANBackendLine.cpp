// Backend on the user-space CAN line of the simulated board: a line's
// socket is an endpoint of the interface's hub (a hub is started in this
// process when none answers; a rejoin only joins a hub that is there); the
// interface state (started, bit rate) is
// kept here per interface name and given to every endpoint of it.

#include <cstdio>
#include <cstring>
#include <map>
#include <mutex>
#include <string>

#include "canopen/CANBackend.h"
#include "sim/SimCanLine.h"
#include "base/DeveloperOutput.h"

namespace {

struct InterfaceState {
    bool started = false;
    std::uint32_t bitRate = 0;
};

std::mutex g_canBackendLineLock;  // guards everything below
std::map<std::string, InterfaceState> g_interfaces;
struct Socket {
    SimCanEndpoint* endpoint = nullptr;
    std::string ifname;
};
std::map<int, Socket> g_sockets;  // by descriptor

// Gives a joined endpoint the interface's state and keeps it; its descriptor,
// or -1 (the endpoint closed) when the hub went meanwhile.
int takeEndpoint(SimCanEndpoint* ep, const std::string& ifname) {
    std::lock_guard<std::mutex> guard(g_canBackendLineLock);
    const InterfaceState& state = g_interfaces[ifname];
    if (SimCanEndpoint_setBitRate(ep, state.bitRate) != 0 || SimCanEndpoint_setStarted(ep, state.started) != 0) {
        std::printf("bind: %s: line gone\n", ifname.c_str());
        SimCanEndpoint_close(ep);
        return -1;
    }
    int fd = SimCanEndpoint_fd(ep);
    g_sockets[fd] = Socket{ep, ifname};
    return fd;
}

int lineOpen(std::uint8_t /*line*/, CAN_LineRecord* record) {
    std::string ifname = record->name;
    developerPrint(" Use Socket CAN : %s\n", ifname.c_str());
    if (simCanEnsureHub(ifname.c_str()) != 0) {
        std::printf("socket: no CAN line %s\n", ifname.c_str());
        return -1;
    }
    SimCanEndpoint* ep = SimCanEndpoint_open(ifname.c_str(), "ctrl");
    if (ep == nullptr) {
        std::printf("socket: %s: %s\n", ifname.c_str(), std::strerror(errno));
        return -1;
    }
    return takeEndpoint(ep, ifname);
}

int lineRejoin(std::uint8_t /*line*/, CAN_LineRecord* record) {
    SimCanEndpoint* ep = SimCanEndpoint_open(record->name, "ctrl");
    return ep != nullptr ? takeEndpoint(ep, record->name) : -1;
}

void lineClose(std::uint8_t, int fd) {
    std::lock_guard<std::mutex> guard(g_canBackendLineLock);
    auto found = g_sockets.find(fd);
    if (found != g_sockets.end()) {
        SimCanEndpoint_close(found->second.endpoint);
        g_sockets.erase(found);
    }
}

SimCanEndpoint* endpointOf(int fd) {
    auto found = g_sockets.find(fd);
    return found != g_sockets.end() ? found->second.endpoint : nullptr;
}

int lineReceive(std::uint8_t, int fd, CAN_Frame* frame) {
    SimCanEndpoint* ep;
    {
        std::lock_guard<std::mutex> guard(g_canBackendLineLock);
        ep = endpointOf(fd);
    }
    // The receive lock of the line keeps the socket open meanwhile.
    if (ep == nullptr) return -1;
    SimCanFrame f;
    int rc = SimCanEndpoint_receive(ep, &f, 0);
    if (rc == 1) std::memcpy(frame, &f, sizeof *frame);
    return rc;
}

int lineSend(std::uint8_t, int fd, const CAN_Frame* frame) {
    std::lock_guard<std::mutex> guard(g_canBackendLineLock);
    SimCanEndpoint* ep = endpointOf(fd);
    SimCanFrame f;
    std::memcpy(&f, frame, sizeof f);
    return ep != nullptr ? SimCanEndpoint_send(ep, &f) : -1;
}

// Applies the interface's state to its open sockets.
int apply(const std::string& ifname) {
    const InterfaceState& state = g_interfaces[ifname];
    int rc = 0;
    for (auto& s : g_sockets) {
        if (s.second.ifname == ifname) {
            if (SimCanEndpoint_setBitRate(s.second.endpoint, state.bitRate) != 0 ||
                SimCanEndpoint_setStarted(s.second.endpoint, state.started) != 0) {
                rc = -1;
            }
        }
    }
    return rc;
}

int lineStop(const char* ifname) {
    std::lock_guard<std::mutex> guard(g_canBackendLineLock);
    g_interfaces[ifname].started = false;
    return apply(ifname);
}

int lineStart(const char* ifname) {
    std::lock_guard<std::mutex> guard(g_canBackendLineLock);
    g_interfaces[ifname].started = true;
    return apply(ifname);
}

int lineBitRate(const char* ifname, std::uint32_t bitRate) {
    std::lock_guard<std::mutex> guard(g_canBackendLineLock);
    g_interfaces[ifname].bitRate = bitRate;
    return apply(ifname);
}

}  // namespace

const CAN_Backend CAN_LineBackend = {"line", lineOpen, lineRejoin, lineClose, lineReceive, lineSend, lineStop, lineStart, lineBitRate};
