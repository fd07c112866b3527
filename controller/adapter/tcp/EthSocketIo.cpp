/*
 * Wraps the IPv4 stream socket calls for the TCP devices: address text to socket address, complete
 * sends, single receives, waking and closing. An address passes through ethParseAddress and then
 * ethSocketAddress. Sending and receiving retry after signals and share ethPeerWentAway, which
 * separates a departed peer from a real error and so decides what is printed. No state is kept
 * here; the caller owns the socket number.
 */
#include "adapter/tcp/EthSocketIo.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>

#include "adapter/core/AdapterPrint.h"
#include "base/DeveloperOutput.h"
#include "framework/RepeatedLines.h"

int ethParseAddress(const char* who, const char* address, EthAddress* parsed) {
    const char* text = address == nullptr ? "" : address;
    const char* colon = std::strchr(text, ':');
    if (colon == nullptr) {
        adapterPrint("%s: Error during addr parsing; no :\n", who);
        return -1;
    }
    std::size_t ipLength = static_cast<std::size_t>(colon - text);
    // The buffer has one character more than this limit, which leaves room for the terminator.
    if (ipLength > static_cast<std::size_t>(kEthIpTextMax)) {
        adapterPrint("%s: Error during addr parsing; ipstr to long\n", who);
        return -1;
    }
    const char* portText = colon + 1;
    if (std::strlen(portText) > static_cast<std::size_t>(kEthPortTextMax)) {
        adapterPrint("%s: Error during addr parsing; portstr to long\n", who);
        return -1;
    }
    std::memcpy(parsed->ip, text, ipLength);
    parsed->ip[ipLength] = '\0';
    // at most 5 characters: the number always fits a long
    long port = std::strtol(portText, nullptr, 10);
    parsed->port = htons(static_cast<std::uint16_t>(static_cast<unsigned long>(port) & 0xFFFFUL));
    return 0;
}

int ethSocketAddress(const EthAddress* parsed, sockaddr_in* socketAddress) {
    std::memset(socketAddress, 0, sizeof *socketAddress);
    socketAddress->sin_family = AF_INET;
    socketAddress->sin_port = parsed->port;
    // An empty IP means every local interface, which suits a listening socket: ":8080" listens on
    // all of them.
    if (parsed->ip[0] == '\0') {
        socketAddress->sin_addr.s_addr = htonl(INADDR_ANY);
        return 1;
    }
    if (inet_aton(parsed->ip, &socketAddress->sin_addr) == 0) {
        socketAddress->sin_addr.s_addr = htonl(INADDR_NONE);
        return 0;
    }
    return 1;
}

int ethNewSocket(void) { return ::socket(AF_INET, SOCK_STREAM | SOCK_CLOEXEC, 0); }

// A failure after a partial send also gives -1, so the caller cannot tell how many bytes went out.
int ethSendAll(const char* who, int socketFd, const void* data, int length) {
    if (socketFd < 0) {
        adapterPrint("%s: Error no socketnr\n", who);
        return -1;
    }
    if (length < 0) {
        adapterPrint("%s: Error: send failed\n", who);
        return -1;
    }
    const char* bytes = static_cast<const char*>(data);
    int sent = 0;
    while (sent < length) {
        // MSG_NOSIGNAL: a reset peer makes the send fail instead of ending the process
        ssize_t result = ::send(socketFd, bytes + sent, static_cast<std::size_t>(length - sent), MSG_NOSIGNAL);
        if (result < 0 && errno == EINTR) {
            continue;
        }
        if (result < 0 && ethPeerWentAway(errno)) {
            // the peer closed: its answers have no reader, which is no fault
            // here (developer output, limited like the error: a client that
            // floods and goes makes one per answer)
            if (developerOutputOn()) {
                printLimited("%s: peer closed, send dropped\n", who);
            }
            return -1;
        }
        if (result < 0) {
            printLimited("%s: Error: send failed\n", who);
            return -1;
        }
        sent += static_cast<int>(result);
    }
    return length;
}

int ethReceive(const char* who, int socketFd, void* buffer, int length) {
    ssize_t result;
    do {
        // A negative length is treated as 0. Asking for 0 bytes returns 0, which looks like a
        // closed peer, so callers need a length of at least 1.
        result = ::recv(socketFd, buffer, length < 0 ? 0 : static_cast<std::size_t>(length), 0);
    } while (result < 0 && errno == EINTR);
    if (result < 0 && ethPeerWentAway(errno)) {
        // the peer reset the connection: the end of its connection, no
        // fault here (developer output, limited like the error)
        const int error = errno;
        if (developerOutputOn()) {
            printLimited("%s: peer reset, receive ended\n", who);
        }
        errno = error;
        return -1;
    }
    if (result < 0) {
        // Printing may change errno, so it is put back for the caller.
        const int error = errno;
        printLimited("%s: Error: recv failed\n", who);
        errno = error;
        return -1;
    }
    return static_cast<int>(result);
}

bool ethPeerWentAway(int error) { return error == EPIPE || error == ECONNRESET; }

// Shutting down instead of closing keeps the number reserved while another thread still uses it.
// The effect lasts, so a thread that reaches its receive or accept only afterwards does not block
// either.
void ethWakeSocket(int socketFd) {
    if (socketFd >= 0) {
        ::shutdown(socketFd, SHUT_RDWR);
    }
}

void ethCloseSocket(const char* who, int* socketFd) {
    if (*socketFd < 0) {
        return;
    }
    // The number is given up even when close reports an error, because a second close could hit a
    // socket that has since received the same number.
    if (::close(*socketFd) != 0) {
        adapterPrint("%s: Error: close failed\n", who);
    }
    *socketFd = -1;
}
