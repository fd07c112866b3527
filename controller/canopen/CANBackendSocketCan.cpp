// SocketCAN backend: a raw CAN socket per line and libsocketcan for the
// interface state.

#include <libsocketcan.h>
#include <linux/can/error.h>
#include <linux/can/raw.h>
#include <sys/ioctl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>

#include "canopen/CANBackend.h"
#include "base/DeveloperOutput.h"

namespace {

// Serves both as open and as rejoin, since it sets up no interface. The name is turned into an
// index, which the bind needs; a step that fails after the socket is made closes it again.
int socketOpen(std::uint8_t /*line*/, CAN_LineRecord* record) {
    int fd = ::socket(PF_CAN, SOCK_RAW | SOCK_CLOEXEC, CAN_RAW);
    if (fd < 0) {
        std::perror("socket");
        return -1;
    }
    record->address.can_family = AF_CAN;
    std::memset(&record->request, 0, sizeof record->request);
    // The zeroed request keeps a name cut at IFNAMSIZ - 1 characters terminated.
    std::strncpy(record->request.ifr_name, record->name, IFNAMSIZ - 1);
    developerPrint(" Use Socket CAN : %s\n", record->name);
    if (::ioctl(fd, SIOCGIFINDEX, &record->request) < 0) {
        std::perror("SIOCGIFINDEX");
        ::close(fd);
        return -1;
    }
    record->address.can_ifindex = record->request.ifr_ifindex;
    // A raw socket gets no error frames unless it asks for them, and the receive path takes
    // bus-off and controller states from these.
    can_err_mask_t mask = CAN_ERR_MASK;
    ::setsockopt(fd, SOL_CAN_RAW, CAN_RAW_ERR_FILTER, &mask, sizeof mask);
    if (::bind(fd, reinterpret_cast<struct sockaddr*>(&record->address), sizeof record->address) < 0) {
        std::perror("bind");
        ::close(fd);
        return -1;
    }
    return fd;
}

void socketClose(std::uint8_t, int fd) { ::close(fd); }

int socketReceive(std::uint8_t, int fd, CAN_Frame* frame) {
    // The caller holds the line's receive lock, so this must not wait. An empty queue or an
    // interrupted call is 0; a short read or another error is -1, which makes CAN_RxLoop rejoin
    // the line.
    ssize_t n = ::recv(fd, frame, sizeof *frame, MSG_DONTWAIT);
    if (n == sizeof *frame) return 1;
    if (n < 0 && (errno == EAGAIN || errno == EWOULDBLOCK || errno == EINTR)) return 0;
    return -1;
}

int socketSend(std::uint8_t, int fd, const CAN_Frame* frame) {
    return ::write(fd, frame, sizeof *frame) == sizeof *frame ? 0 : -1;
}

int socketStop(const char* ifname) { return can_do_stop(ifname) < 0 ? -1 : 0; }
int socketStart(const char* ifname) { return can_do_start(ifname) < 0 ? -1 : 0; }
// The kernel refuses a new bit rate while the interface is up, so CAN_SetBitRate stops it first.
int socketBitRate(const char* ifname, std::uint32_t bitRate) { return can_set_bitrate(ifname, bitRate) < 0 ? -1 : 0; }

}  // namespace

const CAN_Backend CAN_SocketCanBackend = {"socketcan", socketOpen, socketOpen, socketClose, socketReceive,
                                          socketSend,  socketStop, socketStart, socketBitRate};
