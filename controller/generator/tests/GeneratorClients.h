// Clients of the running firmware's interfaces for the process tests: TCP
// connections on loopback, the serial far end and the framed exchange of the
// service protocol.
#pragma once

#include <arpa/inet.h>
#include <fcntl.h>
#include <netinet/in.h>
#include <netinet/tcp.h>
#include <poll.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <termios.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <filesystem>
#include <fstream>
#include <string>
#include <vector>

#include "interfaces/AccessCode.h"
#include "interfaces/ServiceProtocol.h"

namespace generatortest {

using Bytes = std::vector<std::uint8_t>;

// Reads until `count` bytes came or the time is up.
inline Bytes readBytes(int fd, std::size_t count, int timeoutMs = 5000) {
    Bytes got;
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (got.size() < count) {
        const long left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - std::chrono::steady_clock::now()).count();
        pollfd ready{fd, POLLIN, 0};
        if (left <= 0 || poll(&ready, 1, static_cast<int>(left)) <= 0) {
            break;
        }
        std::uint8_t buffer[512];
        const ssize_t n = read(fd, buffer, std::min(sizeof buffer, count - got.size()));
        if (n <= 0) {
            break;
        }
        got.insert(got.end(), buffer, buffer + n);
    }
    return got;
}

// A TCP connection to the port on loopback, without delay; -1 when refused.
inline int connectTo(std::uint16_t port) {
    const int fd = socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0);
    sockaddr_in address{};
    address.sin_family = AF_INET;
    address.sin_port = htons(port);
    address.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    if (fd < 0 || connect(fd, reinterpret_cast<sockaddr*>(&address), sizeof address) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    int one = 1;
    setsockopt(fd, IPPROTO_TCP, TCP_NODELAY, &one, sizeof one);
    return fd;
}

// A framed exchange: the answer frame (length byte and payload), empty when
// none came in time.
inline Bytes frameExchange(int fd, const Bytes& frame, int timeoutMs = 5000) {
    if (write(fd, frame.data(), frame.size()) != static_cast<ssize_t>(frame.size())) {
        return {};
    }
    Bytes length = readBytes(fd, 1, timeoutMs);
    if (length.empty()) {
        return {};
    }
    Bytes payload = readBytes(fd, length[0], timeoutMs);
    payload.insert(payload.begin(), length[0]);
    return payload;
}

// index.sub read over a service connection: the value (its bytes little
// end first), -1 when not read.
inline long serviceReadValue(int fd, std::uint16_t index, std::uint8_t sub = 1) {
    const Bytes answer = frameExchange(fd, {0x06, 0x00, SERVICE_READ_PARAMETERS, static_cast<std::uint8_t>(index & 0xFF),
                                            static_cast<std::uint8_t>(index >> 8), sub, 0xFF});
    if (answer.size() < 9 || answer[6] != 0x00) {
        return -1;
    }
    long result = 0;
    for (std::size_t i = answer.size(); i > 8; --i) {
        result = (result << 8) | answer[i - 1];
    }
    return result;
}

// index.1 written over a service connection as a value of the data type
// `type`: the item's result byte (255 done), -1 without an answer.
inline int serviceWriteValue(int fd, std::uint16_t index, std::uint8_t type, std::uint32_t v) {
    const Bytes answer = frameExchange(
        fd, {0x0B, 0x00, SERVICE_WRITE_PARAMETERS, static_cast<std::uint8_t>(index & 0xFF),
             static_cast<std::uint8_t>(index >> 8), 0x01, 0x00, type, static_cast<std::uint8_t>(v),
             static_cast<std::uint8_t>(v >> 8), static_cast<std::uint8_t>(v >> 16), static_cast<std::uint8_t>(v >> 24)});
    return answer.size() >= 7 ? answer[6] : -1;
}

// The far end of a serial interface, raw at 115200 baud; -1 when it does
// not open.
inline int openFarEnd(const std::string& path) {
    const int fd = open(path.c_str(), O_RDWR | O_NOCTTY | O_CLOEXEC);
    termios settings{};
    if (fd < 0 || tcgetattr(fd, &settings) != 0) {
        if (fd >= 0) {
            close(fd);
        }
        return -1;
    }
    cfmakeraw(&settings);
    cfsetspeed(&settings, B115200);
    tcsetattr(fd, TCSANOW, &settings);
    return fd;
}

// Test constant set T1 (tests only; never shipped to a device) and its
// settings file.
constexpr AccessCodeConstants kT1 = {0x1F3D, 0x2A5B, 0x3C47, 0x0D19, 0x00B5, 0x4E1F, 0x7A31, 0x5AA5};
constexpr const char kT1Text[] =
    "M1 = 0x1F3D\nA1 = 0x2A5B\nM2 = 0x3C47\nA2 = 0x0D19\n"
    "M3 = 0x00B5\nM4 = 0x4E1F\nA3 = 0x7A31\nK = 0x5AA5\n";

// Puts the settings T1 into the board at boardRoot before the program
// starts: true when the file is there with mode 0600.
inline bool installAccessCodeSettingsT1(const std::string& boardRoot) {
    const std::string config = boardRoot + "/opt/ZQ/prog/config";
    std::error_code ec;
    std::filesystem::create_directories(config, ec);
    const std::string file = config + "/AccessCode.conf";
    std::ofstream(file) << kT1Text;
    return chmod(file.c_str(), 0600) == 0;
}

}  // namespace generatortest
